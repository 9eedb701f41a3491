// Properties, groups, channels and the board model with its lookups.

#include "Board.h"

#include <gtest/gtest.h>

using Prop::Attribute;
using Prop::Board;
using Prop::Property;

namespace {

// Channel types of the tests. The type forms the upper half of a channel key, so channel 3 exists
// once for each type.
constexpr int32_t kAI = 0;
constexpr int32_t kCNT = 1;

// Gives the property one element, so it has a value as well as the "Unit" text that the search by
// unit reads.
Property WithUnit(const char* unit)
{
    Property p;
    p.attributes["Unit"] = Attribute(unit);
    p.elements.emplace_back().value = Attribute(1.0f);
    return p;
}

// A board with AI channel 3, mode "Voltage" holding range properties, and
// the group "AcqProp" with "Timing" and its child "SampleRate".
Board MakeBoard()
{
    Board board(7);
    // On success addChannel returns the channel index, here 3, whereas addChannelMode returns 0.
    EXPECT_EQ(board.addChannel(3, kAI), 3);
    EXPECT_EQ(board.addChannelMode(3, kAI, "Voltage"), 0);
    Prop::PropertyMap& mode = board.findChannelMode(3, kAI, "Voltage")->properties;
    // The keys are chosen for the prefix and unit tests. "Range 1 A" sorts before "Range 10 V"
    // because a blank precedes '0', so a search for volts has to pass the ampere entry first.
    // "Ranges" starts with the same letters but lacks the blank.
    mode["Range 1 A"] = WithUnit("A");
    mode["Range 10 V"] = WithUnit("V");
    mode["Ranges"] = WithUnit("V");
    // The default refers to position 0, which the next line fills with "DC". The property already
    // exists then, so the new element joins it and the attribute stays.
    mode["Coupling"].attributes["Default"] = Attribute("0");
    Prop::addPropertyElement(mode, "Coupling", Attribute("DC"));
    board.findChannel(3, kAI)->properties["Name"].attributes["Label"] = Attribute("ai3");
    Property& timing = board.groups["AcqProp"].properties["Timing"];
    timing.attributes["Kind"] = Attribute("clock");
    // The subscript creates the child, which is a full property with elements and attributes of
    // its own.
    timing.children["SampleRate"].elements.push_back({Attribute(1000.0f), {}});
    timing.children["SampleRate"].attributes["Unit"] = Attribute("Hz");
    return board;
}

} // namespace

TEST(PropertyTest, EmptyPropertyAndElements)
{
    const Property& empty = Property::emptyProperty();
    EXPECT_TRUE(empty.isEmpty());
    // Equal addresses, not just equal contents: callers may test for the shared empty property by
    // pointer.
    EXPECT_EQ(&empty, &Property::emptyProperty());

    Prop::PropertyMap map;
    EXPECT_EQ(Prop::addPropertyElement(map, "Gain", Attribute(1u)), 0);
    // A second call with the same key appends a value instead of replacing the first.
    EXPECT_EQ(Prop::addPropertyElement(map, "Gain", Attribute(10u)), 0);
    const Property* gain = Prop::findProperty(&map, "Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_FALSE(gain->isEmpty());
    ASSERT_EQ(gain->elements.size(), 2u);
    EXPECT_EQ(gain->elements[1].value.toUInt32(), 10u);
    EXPECT_TRUE(gain->elements[1].attributes.empty());
    EXPECT_EQ(Prop::findProperty(nullptr, "Gain"), nullptr);
    EXPECT_EQ(Prop::findProperty(&map, "gain"), nullptr);
    // The static member takes the group as a pointer so that a failed group lookup can be passed
    // straight on.
    EXPECT_EQ(Prop::PropertyGroup::findProperty(nullptr, "Gain"), nullptr);
}

TEST(PropertyTest, DefaultElementFromTheDefaultAttribute)
{
    // The map gets three elements, so "2" is the last valid position and "3" is one past it. "x"
    // converts to 0 and selects the first element, whereas a missing attribute selects none.
    const struct {
        const char* defaultText;  // null: no attribute
        long position;            // -1: none
    } cases[] = {{"2", 2}, {"0", 0}, {"3", -1}, {"-1", -1}, {"x", 0}, {nullptr, -1}};
    for (const auto& c : cases) {
        Prop::PropertyMap map;
        for (const char* v : {"a", "b", "c"})
            Prop::addPropertyElement(map, "Mode", Attribute(v));
        // Only the third element has an attribute, so the row "2" shows that the copy carries
        // attributes along with the value.
        map["Mode"].elements[2].attributes["Tag"] = Attribute("third");
        if (c.defaultText)
            map["Mode"].attributes["Default"] = Attribute(c.defaultText);
        const Prop::Element* element = Prop::getDefaultElement(&map, "Mode");
        const Prop::Element copy = Prop::copyDefaultElement(&map, "Mode");
        if (c.position < 0) {
            // In the last row defaultText is null, which gtest prints as "(null)".
            EXPECT_EQ(element, nullptr) << c.defaultText;
            EXPECT_EQ(Prop::getDefaultElementAttributes(&map, "Mode"), nullptr);
            // Without a default the copying variant cannot answer null, so it returns an element
            // whose value has type None.
            EXPECT_EQ(copy.value.type(), Attribute::None);
            EXPECT_TRUE(copy.attributes.empty());
        } else {
            // The name is present, so the subscript adds nothing and the pointer from above stays
            // usable.
            ASSERT_EQ(element, &map["Mode"].elements[static_cast<size_t>(c.position)]) << c.defaultText;
            EXPECT_EQ(Prop::getDefaultElementAttributes(&map, "Mode"), &element->attributes);
            EXPECT_EQ(copy.value, element->value);
            EXPECT_EQ(copy.attributes.size(), element->attributes.size());
        }
    }
    EXPECT_EQ(Prop::getDefaultElement(nullptr, "Mode"), nullptr);
}

TEST(BoardTest, ChannelsAndModes)
{
    Board board(4);
    EXPECT_EQ(board.addChannel(3, kAI), 3);
    // A channel that exists already is refused with -1, as is the negative index below.
    EXPECT_EQ(board.addChannel(3, kAI), -1);
    EXPECT_EQ(board.addChannel(-1, kAI), -1);
    EXPECT_EQ(board.addChannel(3, kCNT), 3);
    ASSERT_EQ(board.channels.size(), 2u);
    // The key holds the type in the upper 16 bits and the index in the lower 16. Index 3 of type 1
    // gives 0x00010003, so the map orders channels by type first, then by index.
    EXPECT_EQ(board.channels.begin()->first, 0x00000003);
    EXPECT_EQ(board.channels.rbegin()->first, 0x00010003);
    // Only the low 16 bits of the index survive: 0x10005 becomes 5, and type 9 goes above it.
    EXPECT_EQ(Prop::ChannelKey(0x10005, 9), 0x00090005);

    // A mode can be added only to an existing channel, and only once per name.
    EXPECT_EQ(board.addChannelMode(5, kAI, "Voltage"), -1);
    EXPECT_EQ(board.addChannelMode(3, kAI, "Voltage"), 0);
    EXPECT_EQ(board.addChannelMode(3, kAI, "Voltage"), -1);
    EXPECT_NE(board.findChannelMode(3, kAI, "Voltage"), nullptr);
    EXPECT_EQ(board.findChannelMode(3, kCNT, "Voltage"), nullptr);
    EXPECT_EQ(board.findChannelMode(3, kAI, "voltage"), nullptr);
    // A negative index finds the channel its low 16 bits name.
    EXPECT_EQ(Prop::findChannel(&board, 3 - 0x10000, kAI), board.findChannel(3, kAI));
    EXPECT_EQ(Prop::findChannel(nullptr, 3, kAI), nullptr);
}

TEST(BoardTest, GroupAndAcquisitionLookups)
{
    // The const board restricts this test to the lookups that leave the model unchanged.
    const Board board = MakeBoard();
    EXPECT_NE(Prop::findGroup(&board, "AcqProp"), nullptr);
    const Property* timing = Prop::findAcqProperty(&board, "Timing");
    ASSERT_NE(timing, nullptr);
    // The short form and the lookup with an explicit group name must end at the same object.
    EXPECT_EQ(Prop::findGroupProperty(&board, "AcqProp", "Timing"), timing);
    EXPECT_EQ(Prop::getGroupPropertyElements(&board, "AcqProp", "Timing"), &timing->elements);
    EXPECT_EQ(Prop::getGroupPropertyAttribute(&board, "AcqProp", "Timing", "Kind")->toString(), "clock");
    // Searches the children of "Timing" in "AcqProp", one level deeper than findAcqProperty.
    const Property* rate = Prop::findAcqTimingProperty(&board, "SampleRate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(Prop::findGroupSubProperty(&board, "AcqProp", "Timing", "SampleRate"), rate);
    EXPECT_EQ(Prop::getGroupSubPropertyElements(&board, "AcqProp", "Timing", "SampleRate")->size(), 1u);
    EXPECT_EQ(Prop::getGroupSubPropertyAttribute(&board, "AcqProp", "Timing", "SampleRate", "Unit")->toString(), "Hz");

    // The answers have different pointer types; const void* lets them share one table. Each row
    // breaks the path at another step, several by letter case alone.
    const struct {
        const char* name;
        const void* answer;
    } missing[] = {
        {"null board", Prop::findAcqProperty(nullptr, "Timing")},
        {"group", Prop::findGroup(&board, "acqprop")},
        {"property", Prop::findGroupProperty(&board, "AcqProp", "timing")},
        {"child", Prop::findAcqTimingProperty(&board, "Rate")},
        {"attribute", Prop::getGroupPropertyAttribute(&board, "AcqProp", "Timing", "kind")},
        {"elements of a missing child", Prop::getGroupSubPropertyElements(&board, "AcqProp", "Timing", "x")},
        {"sub attribute", Prop::getGroupSubPropertyAttribute(&board, "AcqProp", "Timing", "SampleRate", "unit")},
    };
    for (const auto& m : missing)
        EXPECT_EQ(m.answer, nullptr) << m.name;

    Board noTiming(1);
    // The subscript alone creates an empty group, so the search gets past the group and fails at
    // "Timing".
    noTiming.groups["AcqProp"];
    EXPECT_EQ(Prop::findAcqTimingProperty(&noTiming, "SampleRate"), nullptr);
}

TEST(BoardTest, ChannelLookups)
{
    const Board board = MakeBoard();
    ASSERT_NE(Prop::getChannelProperties(&board, 3, kAI), nullptr);
    EXPECT_NE(Prop::findChannelProperty(&board, 3, kAI, "Name"), nullptr);
    const Prop::PropertyMap* mode = Prop::getChannelModeProperties(&board, 3, kAI, "Voltage");
    ASSERT_NE(mode, nullptr);
    const Property* coupling = Prop::findChannelModeProperty(&board, 3, kAI, "Voltage", "Coupling");
    ASSERT_NE(coupling, nullptr);
    EXPECT_EQ(Prop::getChannelModePropertyAttributes(&board, 3, kAI, "Voltage", "Coupling"), &coupling->attributes);
    EXPECT_EQ(Prop::getChannelModePropertyElements(&board, 3, kAI, "Voltage", "Coupling"), &coupling->elements);
    EXPECT_EQ(Prop::getChannelModePropertyAttribute(&board, 3, kAI, "Voltage", "Coupling", "Default")->toInt(), 0);
    // The mode's property map can be passed directly to the default-element search: "Default" is
    // "0", which selects "DC".
    EXPECT_EQ(Prop::getDefaultElement(mode, "Coupling")->value.toString(), "DC");

    EXPECT_EQ(Prop::getChannelProperties(&board, 4, kAI), nullptr);
    EXPECT_EQ(Prop::getChannelModeProperties(&board, 3, kAI, "Current"), nullptr);
    // A null board passes through the chain of lookups and comes out as null.
    EXPECT_EQ(Prop::findChannelModeProperty(nullptr, 3, kAI, "Voltage", "Coupling"), nullptr);
    EXPECT_EQ(Prop::getChannelModePropertyAttribute(&board, 3, kAI, "Voltage", "Coupling", "default"), nullptr);
}

TEST(BoardTest, CollectByPrefixIgnoresCase)
{
    const Board board = MakeBoard();
    // The blank at the end of the prefix matters: "range " takes in both "Range 1 A" and "Range 10
    // V" but leaves out "Ranges".
    const Prop::PropertyMap ranges = Prop::collectChannelModeProperties(&board, 3, kAI, "Voltage", "range ");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges.begin()->first, "Range 1 A");
    EXPECT_EQ(ranges.rbegin()->first, "Range 10 V");
    // The result is a map returned by value, so a missing mode or board shows as an empty map, not
    // as null.
    EXPECT_TRUE(Prop::collectChannelModeProperties(&board, 3, kAI, "Current", "Range").empty());
    EXPECT_TRUE(Prop::collectChannelModeProperties(nullptr, 3, kAI, "Voltage", "Range").empty());
}

TEST(BoardTest, PropertyByUnitChoosesTheFirstOfTheQuantity)
{
    const Board board = MakeBoard();
    // Fetched by exact name first, so that the answers below can be checked by address.
    const Property* tenVolts = Prop::findChannelModeProperty(&board, 3, kAI, "Voltage", "Range 10 V");
    const Property* oneAmp = Prop::findChannelModeProperty(&board, 3, kAI, "Voltage", "Range 1 A");
    EXPECT_EQ(&Prop::findChannelModePropertyByUnit(&board, 3, kAI, "Voltage", "Range", UNIT_VOLT), tenVolts);
    // The further bits in the code do not affect the choice; the quantity, here volts, decides.
    EXPECT_EQ(&Prop::findChannelModePropertyByUnit(&board, 3, kAI, "Voltage", "Range", UNIT_VOLT | 0x1003), tenVolts);
    EXPECT_EQ(&Prop::findChannelModePropertyByUnit(&board, 3, kAI, "Voltage", "range", UNIT_AMPERE), oneAmp);

    // The row with the key "Ranges" shows that a property named exactly like the key is not a
    // candidate, although its unit would fit.
    const struct {
        const char* name;
        const Board* board;
        const char* mode;
        const char* key;
        UnitCode unit;
    } none[] = {
        {"no fitting unit", &board, "Voltage", "Range", UNIT_OHM},
        {"\"Ranges\" is no candidate", &board, "Voltage", "Ranges", UNIT_VOLT},
        {"missing mode", &board, "Current", "Range", UNIT_VOLT},
        {"null board", nullptr, "Voltage", "Range", UNIT_VOLT},
    };
    for (const auto& c : none) {
        const Property& answer = Prop::findChannelModePropertyByUnit(c.board, 3, kAI, c.mode, c.key, c.unit);
        // The function returns a reference, so failure is reported through the shared empty
        // property.
        EXPECT_EQ(&answer, &Property::emptyProperty()) << c.name;
        EXPECT_TRUE(answer.isEmpty()) << c.name;
    }
}

TEST(BoardTest, PropertyByUnitStopsAtAnUnknownUnitName)
{
    Board board(0);
    board.addChannel(0, kAI);
    board.addChannelMode(0, kAI, "Voltage");
    Prop::PropertyMap& mode = board.findChannelMode(0, kAI, "Voltage")->properties;
    mode["Range 1"] = WithUnit("parsec");  // names no unit: UNIT_NONE
    mode["Range 2"] = WithUnit("V");
    mode["Range 3"];                        // no "Unit": skipped
    // "Range 1" has a unit text that converts to UNIT_NONE, yet asking for UNIT_NONE does not
    // return it. A search for volts, in contrast, moves past it to "Range 2".
    EXPECT_EQ(&Prop::findChannelModePropertyByUnit(&board, 0, kAI, "Voltage", "Range", UNIT_NONE),
              &Property::emptyProperty());
    EXPECT_EQ(&Prop::findChannelModePropertyByUnit(&board, 0, kAI, "Voltage", "Range", UNIT_VOLT), &mode["Range 2"]);
}

TEST(BoardTest, DefaultAcqCtrlEntriesAreCreatedOnRequest)
{
    Board board(2);
    // Through a non-const board the request inserts the missing entry, so a mere lookup can change
    // the model.
    Prop::PropertyGroup* defaults = Prop::getDefaultAcqCtrl(&board, 5);
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->properties.empty());
    ASSERT_EQ(board.defaultAcqCtrl.count(5), 1u);
    EXPECT_EQ(defaults, &board.defaultAcqCtrl.at(5).defaults);
    EXPECT_EQ(Prop::getDefaultAcqCtrlModes(&board, 5), &board.defaultAcqCtrl.at(5).modes);
    // Asking for the modes of the same role reuses the entry that the first call created.
    EXPECT_EQ(board.defaultAcqCtrl.size(), 1u);
    // A bare nullptr would fit both the const and the non-const overload; the cast selects one.
    EXPECT_EQ(Prop::getDefaultAcqCtrl(static_cast<Board*>(nullptr), 5), nullptr);
    EXPECT_EQ(Prop::getDefaultAcqCtrlModes(static_cast<Board*>(nullptr), 5), nullptr);
}

TEST(BoardTest, ClearKeepsTheBoardNumber)
{
    Board board = MakeBoard();
    // Adds an entry so that clear has something to remove from each of the three containers.
    Prop::getDefaultAcqCtrl(&board, 1);
    board.clear();
    EXPECT_EQ(board.boardId, 7);
    EXPECT_TRUE(board.channels.empty());
    EXPECT_TRUE(board.groups.empty());
    EXPECT_TRUE(board.defaultAcqCtrl.empty());
    // Lookups on a cleared board behave as on a new one: null, or the shared empty property for
    // the search by unit.
    EXPECT_EQ(Prop::findAcqProperty(&board, "Timing"), nullptr);
    EXPECT_EQ(Prop::getChannelModeProperties(&board, 3, kAI, "Voltage"), nullptr);
    EXPECT_EQ(&Prop::findChannelModePropertyByUnit(&board, 3, kAI, "Voltage", "Range", UNIT_VOLT),
              &Property::emptyProperty());
}
