// Pick lists of the demo editor: natural order, sorted insertion, and the
// builders of the board and enclosure lists from the device API's listings.

#include "ModelPickerItem.h"

#include "SystemXmlParser.h"
#include "SystemXmlParserSupport.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The token at the position: a run of digits (with its value, 0 when it
// does not fit 64 bits) or a run of other characters.
struct Token {
    bool number = false;
    std::string_view text;
    uint64_t value = 0;
};

// Cuts one run off the name and leaves the position behind it, so repeated calls walk the whole
// name: "A12-b3" gives "A", 12, "-b" and 3. A token is never empty, which guarantees that the
// callers' loops advance.
bool nextToken(std::string_view name, size_t& position, Token& token)
{
    if (position >= name.size())
        return false;
    const size_t start = position;
    token.number = isDigit(name[position]);
    token.value = 0;
    if (token.number) {
        bool overflow = false;
        for (; position < name.size() && isDigit(name[position]); ++position) {
            const uint64_t digit = static_cast<uint64_t>(name[position] - '0');
            // Tested before multiplying, as the product could wrap round. For 18446744073709551616
            // the value before the last digit is 1844674407370955161, the limit is
            // 1844674407370955160, and so it overflows; with a last digit of 5 the limit is one
            // higher and the number fits.
            if (token.value > (UINT64_MAX - digit) / 10)
                overflow = true;
            token.value = token.value * 10 + digit;
        }
        // The loop runs on after an overflow so that the whole run is consumed. The wrapped value
        // is dropped here.
        if (overflow)
            token.value = 0;
    } else {
        while (position < name.size() && !isDigit(name[position]))
            ++position;
    }
    token.text = name.substr(start, position - start);
    return true;
}

} // namespace

ModelPickerList::~ModelPickerList()
{
    destroyPickerItems(*this);
}

// Compares run by run, numbers by value, so "A2" comes before "A10". Names that differ only in
// leading zeros, such as "A07" and "A7", are equal: neither is less than the other.
bool naturalLess(const std::string& left, const std::string& right)
{
    size_t leftAt = 0;
    size_t rightAt = 0;
    for (;;) {
        Token a;
        Token b;
        const bool hasLeft = nextToken(left, leftAt, a);
        const bool hasRight = nextToken(right, rightAt, b);
        // When the left name ends first it is less, so "A" comes before "A1". If both end together
        // they are equal and the result is false, as a strict order for lower_bound requires.
        if (!hasLeft)
            return hasRight;
        if (!hasRight)
            return false;
        // At the same place a number comes before text, so "A1" precedes "AB": after the common
        // start, "1" meets a longer text run only if the runs split alike.
        if (a.number != b.number)
            return a.number;
        if (a.number) {
            if (a.value != b.value)
                return a.value < b.value;
        } else if (a.text != b.text) {
            return a.text < b.text;
        }
    }
}

bool naturalLess(const ModelPickerItem* left, const ModelPickerItem* right)
{
    return naturalLess(left->name, right->name);
}

void insertPickerItemSorted(ModelPickerList& list, ModelPickerItem* item)
{
    // Takes ownership at once, so the item is freed if the insertion throws. It is released only
    // after the list holds the pointer, or it would be deleted twice.
    std::unique_ptr<ModelPickerItem> owned(item);
    // The list is in order, so the first item whose name is not less than
    // the new one is found by halving.
    const auto at = std::lower_bound(list.items.begin(), list.items.end(), item,
                                     [](const ModelPickerItem* a, const ModelPickerItem* b) { return naturalLess(a, b); });
    // The list must already be in this order. Among equal names the new item goes in front of the
    // older ones.
    list.items.insert(at, item);
    owned.release();
}

// Keeps the order of first appearance, which leaves an "All" put in beforehand at the front. The
// comparison is exact, and the result is 0 whether or not the text was added.
int addUniqueString(std::vector<std::string>& list, const std::string& text)
{
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
    return 0;
}

// The list owns its items, so pointers to them kept elsewhere dangle after this.
void clearPickerItems(ModelPickerList& list)
{
    for (ModelPickerItem* item : list.items)
        delete item;
    list.items.clear();
}

void destroyPickerItems(ModelPickerList& list)
{
    clearPickerItems(list);
    list.items.shrink_to_fit();
}

namespace v2e {

using namespace parser;

namespace {

// Only the text is lowered, so the word has to be given in lower case. Different lengths compare
// unequal, so "falsey" does not match "false".
bool equalsNoCase(const std::string& text, const char* word)
{
    return std::equal(text.begin(), text.end(), word, word + std::char_traits<char>::length(word),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Visits the KEY elements directly below the root in document order. Deeper ones are not reached,
// and a document without a root gives no visit.
template <class F>
void forEachKey(const pugi::xml_document& document, F&& visit)
{
    for (const pugi::xml_node& key : document.document_element().children("KEY"))
        visit(key);
}

} // namespace

namespace {

struct StringWriter : pugi::xml_writer {
    explicit StringWriter(std::string& target) : text(target) {}
    // Appends, because the printer may hand over one element in several pieces, and the
    // declaration already stands in the text.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string& text;
};

} // namespace

int SystemXmlParser::elementToString(const pugi::xml_node& element, std::string& text)
{
    // The text a fresh document holding only a copy of the element writes:
    // the declaration, then the element, raw.
    text = "<?xml version=\"1.0\"?>";
    StringWriter writer(text);
    // Raw format adds no indentation or line breaks, so the stored key stays on one line if its
    // own text does. Printing an element writes no declaration, which is why the text starts with
    // one.
    element.print(writer, "", pugi::format_raw);
    return PARSER_OK;
}

int SystemXmlParser::buildBoardPickerList(ModelPickerList* pickList, std::vector<std::string>* typeList,
                                          const std::string& listing)
{
    if (pickList == nullptr || typeList == nullptr)
        return PARSER_MISSING_INPUT;
    // The type list is reset to "All" before the listing is examined, so it holds that entry even
    // when the call then fails. The pick list is not cleared: new items join those already there.
    typeList->clear();
    typeList->push_back("All");
    if (listing.empty())
        return PARSER_MISSING_INPUT;
    pugi::xml_document document;
    if (!parse(document, listing))
        return PARSER_BAD_DOCUMENT;

    // Remembers the last DisplayName to drop repeats that follow one another: X, X, Y, X gives X,
    // Y, X. Keys without a DisplayName leave it unchanged, so they do not interrupt a run.
    std::string previousDisplayName = "...";
    forEachKey(document, [&](const pugi::xml_node& key) {
        const std::string visible = key.attribute("Visible").value();
        // A key without the attribute is shown, as is one with a value other than "0" or "false"
        // in any case.
        if (key.attribute("Visible") && (visible == "0" || equalsNoCase(visible, "false")))
            return;
        const pugi::xml_node conBvElement = key.child("ConBv");
        const std::string conBv = xpugi::get_text(conBvElement);
        // Keys without a ConBv stay in the list.
        if (conBvElement && (contains(conBv, "TE") || contains(conBv, "NoConnectorPanel")))
            return;
        const pugi::xml_node familyElement = key.child("FamilyName");
        const std::string family = xpugi::get_text(familyElement);
        // The family is required even when a DisplayName would supply the name.
        if (!familyElement || family.empty())
            return;
        const std::string type = xpugi::get_text(key.child("Type"));

        std::string name;
        if (const pugi::xml_node displayName = key.child("DisplayName")) {
            name = xpugi::get_text(displayName);
            if (name == previousDisplayName)
                return;
            previousDisplayName = name;
        } else {
            // The name is put together from the parts there are: family "A", type "B" and ConBv
            // "C" give "A-B-C", and without a type "A-C".
            name = family;
            if (!type.empty())
                name += "-" + type;
            if (!conBv.empty())
                name += "-" + conBv;
        }

        auto item = std::make_unique<BoardListItem>();
        item->name = std::move(name);
        elementToString(key, item->key);
        item->family = family;
        item->type = type;
        item->conBv = conBv;
        // The item belongs to the list from here and the pointer is empty, so the next line uses
        // the local type and not the item's.
        insertPickerItemSorted(*pickList, item.release());
        addUniqueString(*typeList, type);
    });
    return PARSER_OK;
}

// Unlike the board list, this one leaves out no key and drops no repeated name.
int SystemXmlParser::buildEnclosurePickerList(ModelPickerList* pickList, std::vector<std::string>* slotCountList,
                                              const std::string& listing)
{
    if (pickList == nullptr || slotCountList == nullptr)
        return PARSER_MISSING_INPUT;
    slotCountList->clear();
    slotCountList->push_back("All");
    pugi::xml_document document;
    if (!parse(document, listing))
        return PARSER_BAD_DOCUMENT;

    forEachKey(document, [&](const pugi::xml_node& key) {
        auto item = std::make_unique<EnclosureListItem>();
        item->name = xpugi::get_text(key.child("Name"));
        elementToString(key, item->key);
        const std::string slotCount = xpugi::get_text(key.child("UserSlotCnt"));
        // A missing or empty count leaves the item's initial values in place. The offset is
        // treated the same way.
        if (!slotCount.empty()) {
            item->slotCountText = slotCount;
            wholeNumber(slotCount, item->slotCount);
        }
        const std::string offset = xpugi::get_text(key.child("SlotNoOffset"));
        if (!offset.empty())
            wholeNumber(offset, item->slotNumberOffset);
        // Copied before the item is handed over, since it cannot be reached through the pointer
        // afterwards. The filter list compares texts, so "8" and "08" would be two entries.
        const std::string countText = item->slotCountText;
        insertPickerItemSorted(*pickList, item.release());
        addUniqueString(*slotCountList, countText);
    });
    return PARSER_OK;
}

} // namespace v2e
