// Searches over a property's element list.

#include "Element.h"

#include <gtest/gtest.h>

#include <initializer_list>

using Prop::Attribute;
using Prop::IDElementVec;

namespace {

void Add(IDElementVec& list, Attribute value) { list.emplace_back().value = std::move(value); }

IDElementVec Floats(std::initializer_list<float> values)
{
    IDElementVec list;
    for (const float v : values)
        Add(list, Attribute(v));
    return list;
}

// The position of an answer, -1 for end.
long Position(const IDElementVec& list, IDElementVec::const_iterator it)
{
    // The iterator must come from this same list, since iterators of different lists cannot be
    // compared or subtracted.
    return it == list.end() ? -1 : it - list.begin();
}

} // namespace

TEST(ElementSearchTest, FindAndIndexOfTakeTheFirstEqual)
{
    // Unsorted and with 5 twice, so the tests show that position, not order of size, settles a
    // tie.
    const IDElementVec list = Floats({10, 5, 5, 20});
    EXPECT_EQ(Position(list, Prop::findElement(list, Attribute(5.0f))), 1);
    EXPECT_EQ(Prop::indexOfElement(list, Attribute(5.0f)), 1);
    // Matching uses Attribute's ==, so the symmetric span 20 and -20 finds the float 20, while the
    // uint32 5 below does not find the float 5.
    EXPECT_EQ(Prop::indexOfElement(list, Attribute(Prop::ValueSpan{20, -20})), 3);
    EXPECT_EQ(Prop::indexOfElement(list, Attribute(5u)), -1);
    EXPECT_EQ(Prop::indexOfElement(IDElementVec(), Attribute(5.0f)), -1);
}

TEST(ElementSearchTest, NearestNotBelowTheWantedNumber)
{
    const IDElementVec list = Floats({10, 5, 5, 20});
    // The answer is the smallest element not below the wanted number: 6 skips both fives and takes
    // 10 at position 0, and 21 finds nothing. A wanted text gives no answer even if it reads as a
    // number.
    const struct {
        const char* name;
        Attribute wanted;
        long position;
    } cases[] = {
        {"equal value: the first of two", Attribute(5.0f), 1},
        {"between: the next above", Attribute(6.0f), 0},
        {"above all: none", Attribute(21.0f), -1},
        {"below all: the smallest", Attribute(1u), 1},
        {"numeric text: none", Attribute("6"), -1},
        {"text: none", Attribute("abc"), -1},
        {"span: its upper bound", Attribute(Prop::ValueSpan{8, -8}), 0},
        {"empty: none", Attribute(), -1},
        {"value with unit: none", Attribute(Scalar(5.0f, UNIT_VOLT)), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Position(list, Prop::findNearestElement(list, c.wanted)), c.position) << c.name;
}

TEST(ElementSearchTest, NearestSkipsElementsWithoutNumber)
{
    // The text "7" would fit exactly but is skipped. Of the rest, the span counts with its upper
    // bound 8, which is nearer to 7 than 9 is.
    IDElementVec list;
    Add(list, Attribute("7"));
    Add(list, Attribute(9u));
    Add(list, Attribute(Prop::ValueSpan{8, 0}));
    EXPECT_EQ(Position(list, Prop::findNearestElement(list, Attribute(7.0f))), 2);
    // Named because Position needs the iterator and the end from one object.
    const IDElementVec empty;
    EXPECT_EQ(Position(empty, Prop::findNearestElement(empty, Attribute(7.0f))), -1);
}

TEST(ElementSearchTest, MaxTakesTheLastOfEqualMaxima)
{
    const IDElementVec sevens = Floats({3, 7, 7});
    EXPECT_EQ(Position(sevens, Prop::findMaxElement(sevens)), 2);
    const IDElementVec falling = Floats({9, 7, 3});
    EXPECT_EQ(Position(falling, Prop::findMaxElement(falling)), 0);

    // Without any number in the list the last element is returned, not end.
    IDElementVec texts;
    Add(texts, Attribute("a"));
    Add(texts, Attribute("b"));
    EXPECT_EQ(Position(texts, Prop::findMaxElement(texts)), 1);

    // Even a very low float takes part in the comparison, and the text behind the 2 must not
    // displace it as the maximum.
    IDElementVec mixed = Floats({-3e38f});
    Add(mixed, Attribute(2u));
    Add(mixed, Attribute("z"));
    EXPECT_EQ(Position(mixed, Prop::findMaxElement(mixed)), 1);

    const IDElementVec empty;
    EXPECT_EQ(Position(empty, Prop::findMaxElement(empty)), -1);
}
