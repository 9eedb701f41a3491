#pragma once
// Items of the demo editor's pick lists: the hardware types a listing knows.
// The model tree takes a chosen item into an enclosure or a slot.

#include <cstdint>
#include <string>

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
