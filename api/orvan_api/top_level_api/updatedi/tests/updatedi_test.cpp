// The digital update through its command: the registers and I2C writes of
// each model kind in the simulator's recording, the filter codes from the
// board's "Variable/DIOLPFlt" list, failed register writes, and the digital
// slot of the board's acquisition buffer settings.

#include "updatedi.h"

#include "../../tests/board_traffic_fixture.h"
#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "orvan_board.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
constexpr int kAllChannels = 100000;

// Values of the digital slot that no update writes.
constexpr uint32_t kUntouched = 0xEEEE;

class DigitalUpdateTest : public BoardTrafficTest {
protected:
    // Board 0 of the model with its digital and "DIO" counts; every channel
    // unused, without direction and filter; the digital slot preset.
    static void Board0(const char* name, uint32_t channels, uint32_t dio)
    {
        BOARD_PROP& record = BoardProps[0];
        SetBoardName(record, name);
        record.propChannelCount[KIND_DI] = channels;
        record.propChannelCount[KIND_FOURTH] = dio;
        for (BOARD_DI_CHANNEL_PROP& di : record.channels.di) {
            di = BOARD_DI_CHANNEL_PROP{};
            di.Direction = kParamNotUsed;
            di.Filter = kNotUsed;
        }
        record.open = 1;
        AcqBufferSettings settings;
        for (auto& pair : settings.pairs)
            pair[0] = pair[1] = kUntouched;
        Board(0)->setAcqBufferSettings(settings);
        BoardTraffic::Take();
    }
    static BOARD_DI_CHANNEL_PROP& Di(int channel) { return BoardProps[0].channels.di[channel]; }

    static int32_t Update() { return Set(0, CMD_UPDATE_PARAM_DI, kAllChannels); }

    // The digital slot (count, size) of the board's buffer settings.
    static std::pair<uint32_t, uint32_t> Slot()
    {
        const AcqBufferSettings& settings = Board(0)->getAcqBufferSettings();
        return {settings.pairs[3][0], settings.pairs[3][1]};
    }
};

TEST_F(DigitalUpdateTest, EachModelWritesItsBusesDirectionsAndBufferSlot)
{
    const struct {
        const char* name;
        uint32_t channels;
        uint32_t dio;
        std::vector<int> used;
        std::map<int, uint32_t> directions;
        int32_t result;
        Lines traffic;
        std::pair<uint32_t, uint32_t> slot;
    } cases[] = {
        // Two buses of the dLV boards: channels 0..7 and 8 up, a byte each.
        {"ORVAN-5202-dLV", 16, 0, {3, 9}, {}, ERR_NONE, {"reg 40A0 00000003"}, {2, 1}},
        {"ORVAN-3100-dLV-32-D", 16, 0, {9}, {}, ERR_NONE, {"reg 40A0 00000002"}, {1, 1}},
        {"orvan-5202-dlv-16-d", 16, 0, {7}, {{7, kDigitalDirectionDO}}, ERR_NONE, {"reg 40A0 00000001"}, {1, 1}},
        {"ORVAN-5202-dLV", 16, 0, {}, {}, ERR_NONE, {"reg 40A0 00000000"}, {0, 0}},
        // Cyclone3: buses of 32 channels, a word each; the expander of the
        // bidirectional lines holds the inverted directions of 0..7.
        {"ORVAN-DI64",
         64,
         32,
         {0, 40},
         {},
         ERR_NONE,
         {"reg 40A0 00000003", "reg 40A4 00000000", "reg 40A8 00000000", "bus 08000000", "bus 08000000",
          "W 70 01 FF"},
         {2, 4}},
        {"ORVAN-DIO-32",
         32,
         8,
         {5},
         {{2, kDigitalDirectionDIO}, {3, 1}},
         ERR_NONE,
         {"reg 40A0 00000001", "reg 40A4 00000004", "reg 40A8 00000000", "bus 08000000", "bus 08000000",
          "W 70 01 FB"},
         {1, 4}},
        {"ORVAN-BASE",
         40,
         0,
         {35},
         {{1, kDigitalDirectionDO}, {33, kDigitalDirectionDO}, {39, kDigitalDirectionDIO}},
         ERR_NONE,
         {"reg 40A0 00000002", "reg 40A4 00000002", "reg 40A8 00000082"},
         {1, 4}},
        {"ORVAN-TIMING", 8, 0, {}, {}, ERR_NONE, {"reg 40A0 00000000", "reg 40A4 00000000", "reg 40A8 00000000"},
         {0, 4}},
        // No digital update for the model; nothing written, the slot kept.
        {"ORVAN-3120-LV", 8, 0, {1}, {}, ERR_INTERNAL_ERROR, {}, {kUntouched, kUntouched}},
        // A board without digital channels has nothing to update.
        {"ORVAN-DI64", 0, 32, {}, {}, ERR_NONE, {}, {kUntouched, kUntouched}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.channels));
        Board0(c.name, c.channels, c.dio);
        for (const int n : c.used)
            Di(n).Used = 1;
        for (const auto& [n, direction] : c.directions)
            Di(n).Direction = direction;
        EXPECT_EQ(Update(), c.result);
        EXPECT_THAT(BoardTraffic::Take(), ElementsAreArray(c.traffic));
        EXPECT_EQ(Slot(), c.slot);
    }
}

TEST_F(DigitalUpdateTest, UsedChannelsBeyondTheBoardsCountEnableNoBus)
{
    // Records beyond the channel count are not the board's channels.
    Board0("ORVAN-DI64", 32, 0);
    Di(40).Used = 1;
    Di(12).Used = 1;
    EXPECT_EQ(Update(), ERR_NONE);
    EXPECT_THAT(BoardTraffic::Take(),
                ElementsAreArray(Lines{"reg 40A0 00000001", "reg 40A4 00000000", "reg 40A8 00000000"}));
    EXPECT_EQ(BoardProps[0].DioBusEnable[0], 1);
    EXPECT_EQ(BoardProps[0].DioBusEnable[1], 0);
    EXPECT_EQ(Slot(), (std::pair<uint32_t, uint32_t>{1, 4}));
}

TEST_F(DigitalUpdateTest, FilterCodesAreTheIndicesOfTheBoardsFilterList)
{
    Board0("ORVAN-DIO", 12, 0);
    auto document = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(document->load_string("<Board><Variable><DIOLPFlt><ID0>0</ID0><ID1>0.0001</ID1><ID2>0.001</ID2>"
                                      "<ID3>0.01</ID3><ID4>0.1</ID4><ID5>1</ID5><ID6>10</ID6><ID7>100</ID7>"
                                      "<ID8>1000</ID8></DIOLPFlt></Variable></Board>"));
    Board(0)->setPropertiesXML(document);
    const struct {
        std::map<int, float> filters;
        int32_t result;
        Lines writes;
    } cases[] = {
        // Channel 10 and 11 share the second register, 3 bits each; it is
        // written after each of them with what was gathered so far.
        {{{0, 0.0001f}, {10, 0.001f}, {11, 1.0f}},
         ERR_NONE,
         {"reg 4080 00000001", "reg 4084 00000002", "reg 4084 0000002A"}},
        {{{9, 100.0f}}, ERR_NONE, {"reg 4080 38000000"}},
        // A value that is not on the list, and one whose index is no 3-bit
        // code, fail the update but leave the other channels written.
        {{{1, 0.0001f}, {2, 0.5f}, {3, 1000.0f}, {4, 10.0f}},
         ERR_INTERNAL_ERROR,
         {"reg 4080 00000008", "reg 4080 00000008", "reg 4080 00000008", "reg 4080 00006008"}},
        // Channels without a filter write nothing.
        {{}, ERR_NONE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writes.size());
        for (BOARD_DI_CHANNEL_PROP& di : BoardProps[0].channels.di)
            di.Filter = kNotUsed;
        for (const auto& [n, filter] : c.filters)
            Di(n).Filter = filter;
        EXPECT_EQ(Update(), c.result);
        Lines writes = BoardTraffic::Take();
        writes.erase(std::remove_if(writes.begin(), writes.end(),
                                    [](const std::string& line) { return line.rfind("reg 408", 0) != 0; }),
                     writes.end());
        EXPECT_THAT(writes, ElementsAreArray(c.writes));
    }
}

TEST_F(DigitalUpdateTest, AFailedRegisterWriteDoesNotStopTheOthers)
{
    const struct {
        const char* name;
        uint32_t failAt;
        int32_t result;
        std::pair<uint32_t, uint32_t> slot;
    } cases[] = {
        // The dLV boards write the log record only.
        {"ORVAN-5202-dLV", 0x40A0, ERR_NONE, {1, 1}},
        {"ORVAN-DI64", 0x40A0, ERR_INTERNAL_ERROR, {1, 4}},
        {"ORVAN-DI64", 0x40A4, ERR_INTERNAL_ERROR, {1, 4}},
        {"ORVAN-DI64", 0x40A8, ERR_INTERNAL_ERROR, {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.failAt));
        Board0(c.name, 16, 0);
        Di(2).Used = 1;
        BoardTraffic::State().failWriteAt = c.failAt;
        EXPECT_EQ(Update(), c.result);
        BoardTraffic::State().failWriteAt = ~0u;
        const Lines traffic = BoardTraffic::Take();
        // Every register was still tried, and the slot holds the buses.
        const bool cyclone3 = std::strcmp(c.name, "ORVAN-DI64") == 0;
        EXPECT_EQ(traffic.size(), cyclone3 ? 3u : 1u);
        EXPECT_EQ(Slot(), c.slot);
    }
}

TEST_F(DigitalUpdateTest, FactoryChoosesByTheBeginningOfTheName)
{
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"ORVAN-3100-dLV-16-D", "5202"}, {"orvan-5202-DLV", "5202"}, {"ORVAN-BASE-8", "cyclone3"},
        {"ORVAN-TIMING", "cyclone3"},    {"ORVAN-VGPS", "cyclone3"}, {"ORVAN-DIO-32", "cyclone3"},
        {"ORVAN-DI", "cyclone3"},        {"Orvan-di64", "cyclone3"}, {"ORVAN-5202-dV", nullptr},
        {"ORVAN-CNT", nullptr},          {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board0(c.name, 8, 0);
        std::shared_ptr<paramupdatedi::IfUpdateDI> updater;
        const int32_t rc = paramupdatedi::CreateUpdateDI(0, updater);
        if (!c.kind) {
            EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
            EXPECT_EQ(updater, nullptr);
            continue;
        }
        EXPECT_EQ(rc, ERR_NONE);
        if (std::strcmp(c.kind, "5202") == 0)
            EXPECT_NE(dynamic_cast<paramupdatedi::UpdateDI_5202_dV*>(updater.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<paramupdatedi::UpdateDI_Cyclone3*>(updater.get()), nullptr);
    }
}

TEST_F(DigitalUpdateTest, TheChannelArgumentDoesNotNarrowTheUpdate)
{
    for (const int channel : {0, 5, kAllChannels, 100001}) {
        SCOPED_TRACE(channel);
        Board0("ORVAN-5202-dLV", 16, 0);
        Di(12).Used = 1;
        EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_DI, channel), ERR_NONE);
        EXPECT_THAT(BoardTraffic::Take(), ElementsAreArray(Lines{"reg 40A0 00000002"}));
    }
}

} // namespace
