#pragma once
// Items of the demo editor's pick lists: the hardware types a listing knows.
// The model tree takes a chosen item into an enclosure or a slot.

#include <cstdint>
#include <string>
#include <vector>

struct ModelPickerItem {
    enum : int32_t { KIND_BOARD = 1, KIND_ENCLOSURE = 2 };
    explicit ModelPickerItem(int32_t itemKind) : kind(itemKind) {}
    virtual ~ModelPickerItem() = default;

    int32_t kind;
    std::string name;  // shown in the list, sorted by
    std::string key;   // the listing's KEY element as XML text with a 1.0 declaration
};

struct BoardListItem : ModelPickerItem {
    BoardListItem() : ModelPickerItem(KIND_BOARD) {}
    std::string family;
    std::string type;
    std::string conBv;
};

struct EnclosureListItem : ModelPickerItem {
    EnclosureListItem() : ModelPickerItem(KIND_ENCLOSURE) {}
    std::string slotCountText = "0";
    int32_t slotCount = 0;
    int32_t slotNumberOffset = 0;
};

// A pick list: the items in ascending natural order of their names. The list
// owns its items through plain pointers; the owner deletes whatever is left
// when it goes, so neither an early return nor an exception leaks them.
class ModelPickerList {
public:
    ModelPickerList() = default;
    ~ModelPickerList();
    ModelPickerList(const ModelPickerList&) = delete;
    ModelPickerList& operator=(const ModelPickerList&) = delete;

    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    ModelPickerItem* operator[](size_t index) const { return items[index]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

    std::vector<ModelPickerItem*> items;
};

// The natural order of names: runs of digits compare by their value (a run
// too long for 64 bits counts as 0), runs of other characters byte by byte,
// a number before a text, and a name that ends first before a longer one.
bool naturalLess(const std::string& left, const std::string& right);
bool naturalLess(const ModelPickerItem* left, const ModelPickerItem* right);

// Takes the item into the list in front of the first item whose name is not
// less than its own, so equal names keep the reverse order of arrival.
void insertPickerItemSorted(ModelPickerList& list, ModelPickerItem* item);

// Appends the text unless the list already holds it (exact, case-sensitive).
int addUniqueString(std::vector<std::string>& list, const std::string& text);

// Deletes every item and empties the list; the first keeps the storage, the
// second releases it.
void clearPickerItems(ModelPickerList& list);
void destroyPickerItems(ModelPickerList& list);
