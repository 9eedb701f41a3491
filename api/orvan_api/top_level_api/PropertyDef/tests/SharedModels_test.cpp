// Boards of one kind share one read-only property model.

#include "SharedModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Prop::Attribute;
using Prop::Board;

namespace {

constexpr int32_t kAI = 0;
// Volts with the power of ten -3: the flag makes the 3 negative.
constexpr UnitCode kMilliVolt = UNIT_VOLT | UNIT_NEGATIVE_POWER | 3u;

// A model with an AI channel and its "Voltage" mode holding a range
// property with elements, a group and default acquisition control.
std::shared_ptr<Board> MakeModel(int32_t boardId)
{
    auto board = std::make_shared<Board>(boardId);
    board->addChannel(0, kAI);
    board->addChannelMode(0, kAI, "Voltage");
    Prop::Property range;
    range.attributes["Unit"] = Attribute("V");
    Prop::Element ten;
    // The model mixes values with units, spans, floats, integers and texts, so the comparison is
    // exercised on each of these types.
    ten.value = Attribute(Scalar(10.0f, UNIT_VOLT));
    ten.attributes["ID"] = Attribute(0u);
    range.elements.push_back(ten);
    range.elements.emplace_back().value = Attribute(Prop::ValueSpan{5.0f, -5.0f});
    // The map receives a copy, so range has to be complete before this line.
    board->findChannelMode(0, kAI, "Voltage")->properties["Range"] = range;
    board->groups["AcqProp"].properties["Timing"].attributes["Max"] = Attribute(1.5f);
    // The non-const call creates the entry for role 1 before its attribute is set.
    Prop::getDefaultAcqCtrl(board.get(), 1)->attributes["Trigger"] = Attribute("Free");
    return board;
}

TEST(SharedModelsTest, IdenticalModelsShareOneAndEveryDifferenceKeepsThemApart)
{
    // Each change makes the model differ from the reference in one place.
    const std::pair<const char*, std::function<void(Board&)>> changes[] = {
        {"a text", [](Board& b) { b.groups["AcqProp"].properties["Timing"].attributes["Max"] = Attribute("1.5"); }},
        {"a float's bits", [](Board& b) { b.groups["AcqProp"].properties["Timing"].attributes["Max"] = Attribute(std::nextafter(1.5f, 2.0f)); }},
        // 10 V written as 10000 mV: equal amounts, another unit.
        {"a unit", [](Board& b) { b.findChannelMode(0, kAI, "Voltage")->properties["Range"].elements[0].value = Attribute(Scalar(10000.0f, kMilliVolt)); }},
        {"a span", [](Board& b) { b.findChannelMode(0, kAI, "Voltage")->properties["Range"].elements[1].value = Attribute(Prop::ValueSpan{5.0f, -4.0f}); }},
        {"an element attribute", [](Board& b) { b.findChannelMode(0, kAI, "Voltage")->properties["Range"].elements[0].attributes["ID"] = Attribute(1u); }},
        {"an extra element", [](Board& b) { b.findChannelMode(0, kAI, "Voltage")->properties["Range"].elements.emplace_back(); }},
        {"an extra channel", [](Board& b) { b.addChannel(1, kAI); }},
        {"a mode name", [](Board& b) { b.addChannelMode(0, kAI, "Current"); }},
        {"a default role", [](Board& b) { Prop::getDefaultAcqCtrl(&b, 2); }},
    };
    // Must stay held for the whole test, because the shared list alone would not keep the model
    // alive.
    const std::shared_ptr<const Board> first = Prop::ShareModel(MakeModel(3));
    // The same content read for another board: the first model serves it.
    EXPECT_EQ(Prop::ShareModel(MakeModel(4)), first);
    // The number is not part of the comparison, so a user of board 4 reads 3 here and must not
    // take its own number from the shared model.
    EXPECT_EQ(first->boardId, 3);
    for (const auto& [what, change] : changes) {
        // A fresh copy for each row keeps the changes from adding up, so each failure points to
        // one difference.
        std::shared_ptr<Board> other = MakeModel(5);
        change(*other);
        EXPECT_FALSE(Prop::Identical(*first, *other)) << what;
        // Passes a copy of the pointer and keeps other, whose address the next check needs.
        const std::shared_ptr<const Board> shared = Prop::ShareModel(other);
        EXPECT_EQ(shared.get(), other.get()) << what;
    }
    EXPECT_EQ(Prop::ShareModel(nullptr), nullptr);
}

TEST(SharedModelsTest, AModelNoBoardHoldsAnyMoreIsNotServedAgain)
{
    // Counted relative to the start, since models held elsewhere would be included.
    const size_t before = Prop::LiveSharedModels();
    std::shared_ptr<Board> model = MakeModel(1);
    model->addChannel(7, kAI);  // apart from the other test's models
    // Moving gives up the test's own reference; otherwise the reset below would not release the
    // model.
    std::shared_ptr<const Board> held = Prop::ShareModel(std::move(model));
    EXPECT_EQ(Prop::LiveSharedModels(), before + 1);
    held.reset();
    // The expired entry may still be in the list, but it is not counted.
    EXPECT_EQ(Prop::LiveSharedModels(), before);
    std::shared_ptr<Board> again = MakeModel(2);
    again->addChannel(7, kAI);
    // Taken before the move empties again, and used only to compare addresses.
    const Board* fresh = again.get();
    EXPECT_EQ(Prop::ShareModel(std::move(again)).get(), fresh);
}

TEST(SharedModelsTest, AReadOnlyModelAnswersAnEmptyEntryForARoleItHasNot)
{
    const std::shared_ptr<const Board> model = MakeModel(1);
    // The const pointer selects the overload that cannot insert entries.
    const auto* known = Prop::getDefaultAcqCtrl(model.get(), 1);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->attributes.size(), 1u);
    // Role 9 is absent, yet the answer is an empty group rather than null, so a reader needs no
    // separate check for a missing role.
    const auto* unknown = Prop::getDefaultAcqCtrl(model.get(), 9);
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->attributes.empty() && unknown->properties.empty());
    ASSERT_NE(Prop::getDefaultAcqCtrlModes(model.get(), 9), nullptr);
    EXPECT_TRUE(Prop::getDefaultAcqCtrlModes(model.get(), 9)->empty());
    // Confirms that neither request for role 9 added an entry, which matters because other boards
    // may share the model.
    EXPECT_EQ(model->defaultAcqCtrl.count(9), 0u);
    // Null is reserved for a missing board; the cast again selects the overload.
    EXPECT_EQ(Prop::getDefaultAcqCtrl(static_cast<const Board*>(nullptr), 1), nullptr);
}

} // namespace
