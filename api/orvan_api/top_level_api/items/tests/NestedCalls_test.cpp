// The subsystems' nested calls reach the dispatch the library installed:
// each answers what the dispatch's own function answers, for a good call
// and for the errors.

#include "../../../tests/unit_support/scratch_env.h"

#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "NestedCalls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using NestedCallsTest = ScratchEnvTest;

// One target and item pair that is put to the nested call and to the dispatch in turn.
struct StringCase {
    const char* target;
    const char* item;
};

constexpr StringCase kStringCases[] = {
    {"driver/api", "version"},    // answered
    {"driver/api", "NoSuchItem"}, // unknown item
    {"NoSuchTarget", "version"},  // unknown target
    {"BoardId0", "BoardName"},    // no board
};

} // namespace

// The expected values come from the dispatch itself and not from constants, so the test holds
// whatever code an error has, as long as both ways agree.
TEST_F(NestedCallsTest, StringCallsAnswerAsTheDispatch)
{
    for (const StringCase& c : kStringCases) {
        // Both texts start out equal because a getter also reads the caller's text; a call that
        // leaves it alone then still compares equal.
        std::string direct = "in", nestedText = "in";
        const int32_t directRc = InternalGetParamStruct_str(c.target, c.item, direct);
        EXPECT_EQ(nested::GetParamStruct_str(c.target, c.item, nestedText), directRc) << c.target << " " << c.item;
        EXPECT_EQ(nestedText, direct) << c.target << " " << c.item;
        // The std::string overloads are separate functions and get their own pass, with fresh
        // texts so that the first answer cannot leak in.
        std::string directString = "in", nestedString = "in";
        EXPECT_EQ(nested::GetParamStruct_str(std::string(c.target), std::string(c.item), nestedString),
                  InternalGetParamStruct_str(std::string(c.target), std::string(c.item), directString));
        EXPECT_EQ(nestedString, directString);

        // The start value -1 is no possible length, so a length written by only one of the two
        // ways shows up.
        int directLength = -1, nestedLength = -1;
        EXPECT_EQ(nested::GetParamStruct_strLEN(c.target, c.item, &nestedLength),
                  InternalGetParamStruct_strLEN(c.target, c.item, &directLength));
        EXPECT_EQ(nestedLength, directLength);

        std::string directXml, nestedXml;
        EXPECT_EQ(nested::GetParamXML_str(c.target, c.item, nestedXml), InternalGetParamXML_str(c.target, c.item, directXml));
        EXPECT_EQ(nestedXml, directXml);
    }
    // The setters refuse an unknown item and a missing board alike.
    EXPECT_EQ(nested::SetParamStruct_str("driver/api", "NoSuchItem", "1"),
              InternalSetParamStruct_str("driver/api", "NoSuchItem", "1"));
    // This takes the std::string overload of the setter, the call before it the C string one.
    EXPECT_EQ(nested::SetParamStruct_str(std::string("BoardId0"), std::string("Used"), std::string("True")),
              InternalSetParamStruct_str(std::string("BoardId0"), std::string("Used"), std::string("True")));
    EXPECT_EQ(nested::SetParamXML_str("BoardId0", "Config", "<a/>"), InternalSetParamXML_str("BoardId0", "Config", "<a/>"));
}

// Covers the three numeric forwarders with two known commands and with 0xFFFF.
TEST_F(NestedCallsTest, NumericCallsAnswerAsTheDispatch)
{
    // Without boards: the board guard's answer, and an id without a row.
    for (uint32_t command : {uint32_t{CMD_STOP_ACQUISITION}, uint32_t{CMD_GET_UART_STATUS}, 0xFFFFu}) {
        EXPECT_EQ(nested::SetParam_i32(0, command, 1, false), InternalSetParam_i32(0, command, 1, false)) << command;
        // Both values start at 7, so a getter that writes on one way only, or presets its answer
        // on one way only, is caught even when the codes agree.
        int32_t direct = 7, nestedValue = 7;
        EXPECT_EQ(nested::GetParam_i32(0, command, &nestedValue), InternalGetParam_i32(0, command, &direct)) << command;
        EXPECT_EQ(nestedValue, direct) << command;
        uint32_t directPtr = 7, nestedPtr = 7;
        EXPECT_EQ(nested::GetParam_Ptr(0, command, &nestedPtr), InternalGetParam_Ptr(0, command, &directPtr)) << command;
        EXPECT_EQ(nestedPtr, directPtr) << command;
    }
}
