/*
 * Tests the board LED from the command down to the recorded bus traffic. Each case first gives
 * board record 0 a name and a base model id, since these decide which updater is chosen. The tests
 * then compare result codes, the type of the updater, the colour values and the exact lines
 * written to the expander.
 */
#include "idled.h"

#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "../../tests/board_traffic_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

class IDLedTest : public BoardTrafficTest {
protected:
    // Only the name, the base model id and the open flag are set, and always on record 0, which is
    // why the tests address board 0. The id matters just for the 7402-MULTI rows.
    static void Name(const char* name, int32_t modelId = 0)
    {
        BOARD_PROP& record = BoardProps[0];
        SetBoardName(record, name);
        record.identity.baseModelId = modelId;
        record.open = 1;
    }
};

TEST_F(IDLedTest, CommandsDriveTheExpanderOfTheModel)
{
    // Colour 0 on the TCA6424 is 0xC00000 and appears low byte first, as 00 00 C0. The PCA9554
    // rows expect the bus to be selected twice before the write, the TCA6424 rows once. Refused
    // colours, boards without the LED and the channel commands must cause no traffic.
    const struct {
        const char* name;
        int32_t modelId;
        uint32_t command;
        int32_t value;
        int32_t result;
        Lines traffic;
    } cases[] = {
        {"ORVAN-DI64", 0, CMD_IDLED_BOARD_ON, 3, ERR_NONE, {"bus 04000000", "bus 04000000", "W 74 01 00"}},
        {"ORVAN-DI64", 0, CMD_IDLED_BOARD_ON, 4, ERR_IDLEDBOARD_COLOR_SUPPORTED, {}},
        {"ORVAN-5202-dLV", 0, CMD_IDLED_BOARD_OFF, 0, ERR_NONE, {"bus 00010000", "W 44 84 00 00 C0"}},
        {"orvan-3100-dlv-16-d", 0, CMD_IDLED_BOARD_ON, 1, ERR_NONE, {"bus 00010000", "W 44 84 00 00 80"}},
        {"ORVAN-5202-dLV", 0, CMD_IDLED_BOARD_ON, 4, ERR_IDLEDBOARD_COLOR_SUPPORTED, {}},
        {"ORVAN-7402-MULTI", 0x2105202, CMD_IDLED_BOARD_ON, 2, ERR_NONE,
         {"bus 04000000", "bus 04000000", "W 74 01 40"}},
        {"ORVAN-7402-MULTI", 0x2000003, CMD_IDLED_BOARD_ON, 2, WARNING_IDLEDBOARD_NOT_SUPPORTED, {}},
        {"ORVAN-3120-LV", 0, CMD_IDLED_BOARD_ON, 2, WARNING_IDLEDBOARD_NOT_SUPPORTED, {}},
        {"ORVAN-DI64", 0, CMD_IDLED_CHANNEL_ON, 2, ERR_FUNCTION_NOT_IMPLEMENTED, {}},
        {"ORVAN-DI64", 0, CMD_IDLED_CHANNEL_OFF, 0, ERR_FUNCTION_NOT_IMPLEMENTED, {}},
    };
    for (const auto& c : cases) {
        Name(c.name, c.modelId);
        // Drops what was recorded before the command, so that the comparison below sees this
        // case's lines alone.
        BoardTraffic::Take();
        EXPECT_EQ(InternalSetParam_i32(0, c.command, c.value, true), c.result) << c.name << " " << c.value;
        EXPECT_THAT(BoardTraffic::Take(), ElementsAreArray(c.traffic)) << c.name << " " << c.value;
    }
}

TEST_F(IDLedTest, FactoryAndColourTable)
{
    const struct {
        const char* name;
        int32_t modelId;
        const char* type;
    } cases[] = {{"orvan-di64-64", 0, "DIO8800"},   {"ORVAN-5202-dLV-32-D", 0, "5202"},
                 {"ORVAN-3100-dLV", 0, "5202"},     {"ORVAN-7402-MULTI-8-D", 0x2105202, "MULTI7402"},
                 {"ORVAN-7402-MULTI", 1, "null"},   {"ORVAN-DI", 0, "null"}};
    for (const auto& c : cases) {
        Name(c.name, c.modelId);
        std::shared_ptr<idled_board::IfIDLEDUpdate> updater;
        EXPECT_EQ(idled_board::CreateIDLEDUpdate(0, &updater), ERR_NONE);
        ASSERT_TRUE(updater);
        const std::string type = dynamic_cast<idled_board::IDLEDUpdate_DIO8800*>(updater.get())      ? "DIO8800"
                                 : dynamic_cast<idled_board::IDLEDUpdate_5202_Family*>(updater.get()) ? "5202"
                                 : dynamic_cast<idled_board::IDLEDUpdate_MULTI7402*>(updater.get())   ? "MULTI7402"
                                 : dynamic_cast<idled_board::NullIDLEDUpdate*>(updater.get())         ? "null"
                                                                                                       : "?";
        EXPECT_EQ(type, c.type) << c.name;
    }
    const uint8_t expected[] = {0xC0, 0x80, 0x40, 0x00};
    for (uint32_t colour = 0; colour < 4; ++colour) {
        // 0xAA is none of the expected values, so a call that answers true without writing is
        // noticed.
        uint8_t value = 0xAA;
        EXPECT_TRUE(idled_board::IDLedPCA9554Value(colour, &value));
        EXPECT_EQ(value, expected[colour]) << colour;
    }
    // The refused code 4 must leave the 7 in place.
    uint32_t wide = 7;
    EXPECT_FALSE(idled_board::IDLedTCA6424Value(4, &wide));
    EXPECT_EQ(wide, 7u);
}

TEST_F(IDLedTest, FailedBusSelectionSkipsTheWrite)
{
    Name("ORVAN-DI64");
    BoardTraffic::State().failWriteAt = 80;  // the I2C controller register
    EXPECT_GT(idled_board::UpdateIDLed(0, 1), 0);
    // rfind from position 0 matches only a line that begins with "W ", so bus selections may still
    // appear but a data write may not.
    for (const std::string& line : BoardTraffic::Take())
        EXPECT_EQ(line.rfind("W ", 0), std::string::npos) << line;
}

} // namespace
