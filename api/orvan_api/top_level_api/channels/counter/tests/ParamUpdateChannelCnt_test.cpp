// The counter and board-counter hardware updates: the register words, the
// registers and I2C transfers each board model gets (on the simulator's
// recorded traffic), the level DACs from the base EEPROM's calibration
// points, the change flags and the board's buffer slots.

#include "ParamUpdateChannelBdCnt.h"
#include "ParamUpdateChannelCnt.h"

#include "../../../../tests/unit_support/simulated_boards.h"
#include "ApiErrorCodes.h"
#include "CalAccess.h"
#include "CntThresHold.h"
#include "../../../tests/board_traffic.h"
#include "orvan_i2c_device_sim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

constexpr uint32_t kNotUsed = 0x7FFFFC00u;
constexpr float kNotUsedFloat = 2147482624.0f;

// Calibration of the counter board: threshold 0..5 V on codes 1000..3010,
// retrigger 0..5 V on codes 0..4000 for every counter. The dACC ranges are
// 10, 5, 2, 1 V with their codes at the range value and at 0 V.
std::string BaseEEProm(bool coincidingThresholdPoints = false)
{
    std::string counters;
    for (int n = 0; n < 8; ++n) {
        counters += "<CNT" + std::to_string(n) + "><Threshold><ID0>1000</ID0><ID1>3010</ID1></Threshold>" +
                    "<ReTrigger><ID0>0</ID0><ID1>4000</ID1></ReTrigger><Range>";
        for (int k = 0; k < 4; ++k)
            counters += "<ID" + std::to_string(k) + "><Threshold><ID0>" + std::to_string(4000 + k) +
                        "</ID0><ID1>2000</ID1></Threshold><ReTrigger><ID0>" + std::to_string(3000 + k) +
                        "</ID0><ID1>1000</ID1></ReTrigger></ID" + std::to_string(k) + ">";
        counters += "</Range></CNT" + std::to_string(n) + ">";
    }
    const std::string ranges = "<ID0>10</ID0><ID1>5</ID1><ID2>2</ID2><ID3>1</ID3>";
    return std::string("<BaseEEPROM><CalMethod><CNT_Threshold><Table><ID0>0</ID0><ID1>") +
           (coincidingThresholdPoints ? "0" : "5") + "</ID1></Table><Range>" + ranges +
           "</Range></CNT_Threshold><CNT_ReTrigger><Table><ID0>0</ID0><ID1>5</ID1></Table><Range>" + ranges +
           "</Range></CNT_ReTrigger></CalMethod><BaseCal>" + counters + "</BaseCal></BaseEEPROM>";
}

// An 8-bit register chip (register pointer, then data), as the expander of
// the counter board's high-pass filters.
class RegisterChip : public orvan_api_sim::IfI2CDevice {
public:
    pugi::xml_node describe(pugi::xml_node) override { return {}; }
    bool setAddress(uint8_t address) override
    {
        m_address = address;
        return true;
    }
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool) override
    {
        if (start)
            m_pointerNext = true;
        else if (m_pointerNext) {
            m_pointer = byte;
            m_pointerNext = false;
        } else
            registers[m_pointer] = byte;
        return ApiSuccess;
    }
    int32_t read(uint8_t& byte, bool, bool) override
    {
        byte = registers[m_pointer];
        return ApiSuccess;
    }
    std::map<uint8_t, uint8_t> registers;

private:
    uint8_t m_address = 0x3E;
    uint8_t m_pointer = 0;
    bool m_pointerNext = false;
};

// A counter with every input and mode field given, levels 2.5 V and 1 V.
BOARD_CNT_CHANNEL_PROP Counter()
{
    BOARD_CNT_CHANNEL_PROP record{};
    record.Mode = 1;
    record.Threshold = 2.5f;
    record.ReTrigger = 1.0f;
    record.SourceA = record.SourceB = record.SourceZ = 0xF0;
    record.InvertedA = record.InvertedB = record.InvertedZ = 0;
    record.Reset = 0;
    record.InputSub = 3;
    record.HPFilterA = 0.0f;
    return record;
}

class CounterUpdateTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        Name(0, "ORVAN-CNT-8");
        for (int b = 0; b < kBoards; ++b) {
            BoardProps[b].open = 1;
            BoardProps[b].propChannelCount[KIND_CNT] = 8;
            BoardProps[b].propChannelCount[KIND_BOARDCNT] = 1;
            for (auto& record : BoardProps[b].channels.cnt)
                record = Counter();
        }
        Base(BaseEEProm());
        m_chip = std::make_shared<RegisterChip>();
        orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getI2CSim().addDevice(0x400, 0x3E, m_chip);
        m_traffic = std::make_unique<BoardTraffic>();
    }

    void TearDown() override
    {
        m_traffic.reset();
        GetApiConfigData().forceUpdateChannel[2] = 0;
        GetApiConfigData().forceUpdateChannel[3] = 0;
        SimulatedBoardsTest::TearDown();
    }

    static void Name(int b, const char* name)
    {
        std::strncpy(BoardProps[b].identity.boardName, name, sizeof BoardProps[b].identity.boardName - 1);
    }
    static void Base(const std::string& text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text.c_str()));
        Board(0)->setBaseE2PromXML(document, E2PROM_SOURCE_SIMULATION);
    }
    static BOARD_CNT_CHANNEL_PROP& Cnt(int b, int n) { return BoardProps[b].channels.cnt[n]; }
    static uint8_t& Changed(int b, int n) { return BoardProps[b].channelStates.cnt[n].Changed; }
    static Lines Traffic() { return BoardTraffic::Take(); }
    static std::vector<uint32_t> Slots(int b)
    {
        std::vector<uint32_t> out;
        for (const auto& pair : Board(b)->getAcqBufferSettings().pairs)
            out.insert(out.end(), {pair[0], pair[1]});
        return out;
    }

    std::shared_ptr<RegisterChip> m_chip;
    std::unique_ptr<BoardTraffic> m_traffic;
};

} // namespace

// The register words against the bit layout of both counter kinds.
TEST(CounterRegisterWords, DataModeOfModesResetsAndFilters)
{
    const auto with = [](auto change) {
        BOARD_CNT_CHANNEL_PROP record = Counter();
        change(record);
        return record;
    };
    const struct {
        const char* what;
        BOARD_CNT_CHANNEL_PROP record;
        uint32_t counter;
        uint32_t boardCounter;
    } cases[] = {
        {"events count up", Counter(), 0x01 | 15 << 2, 0x01 | 15 << 2},
        {"events reset on signal",
         with([](auto& r) { r.Reset = 3; }), 0x01 | 14 << 2, 0x01 | 14 << 2},
        {"gated events reset on signal",
         with([](auto& r) { r.Mode = 2, r.Reset = 3; }), 0x01 | 14 << 2, 0x01 | 15 << 2},
        {"period counting down",
         with([](auto& r) { r.Mode = 3, r.CountDown = 1; }), 6 << 2, 0x01 | 6 << 2},
        {"period repeating the last value",
         with([](auto& r) { r.Mode = 3, r.RepeatLastValue = 1; }), 0x01 | 7 << 2, 0x01 | 7 << 2},
        {"pulse width", with([](auto& r) { r.Mode = 4; }), 0x01 | 4 << 2, 0x01 | 4 << 2},
        {"edge separation repeating",
         with([](auto& r) { r.Mode = 5, r.RepeatLastValue = 1; }), 0x01 | 9 << 2, 0x01 | 9 << 2},
        {"encoder X4 reset on A and B high",
         with([](auto& r) { r.Mode = 6, r.EncoderMode = 2, r.Reset = 3, r.EncoderReset = 0x11; }),
         0x01 | 2 << 2 | 0x1C0, 0x01 | 2 << 2 | 0x1C0},
        {"encoder reset on A high only",
         with([](auto& r) { r.Mode = 6, r.EncoderMode = 7, r.Reset = 3, r.EncoderReset = 0x10; }),
         0x01 | 3 << 2 | 0x140, 0x01 | 3 << 2 | 0x140},
        {"up/down counting down", with([](auto& r) { r.Mode = 7, r.CountDown = 1; }), 0x02 | 15 << 2, 0x02 | 15 << 2},
        {"no mode counting down", with([](auto& r) { r.Mode = 0, r.CountDown = 1; }), 0, 0x01},
        {"reset on restart", with([](auto& r) { r.Reset = 2; }), 0x01 | 15 << 2 | 1 << 13, 0x01 | 15 << 2 | 1 << 13},
        {"reset", with([](auto& r) { r.Reset = 1; }), 0x01 | 15 << 2 | 1 << 14, 0x01 | 15 << 2 | 1 << 14},
        {"filters B 5, Z 0.1, A 100",
         with([](auto& r) { r.FilterB = 5.0f, r.FilterZ = 0.1f, r.FilterA = 100.0f; }),
         0x01 | 15 << 2 | 5 << 16 | 1 << 19 | 7 << 22, 0x01 | 15 << 2 | 5 << 16 | 1 << 19 | 7 << 22},
        {"filter values off the table",
         with([](auto& r) { r.FilterB = 4.0f, r.FilterZ = kNotUsedFloat, r.FilterA = 2147480064.0f; }),
         0x01 | 15 << 2, 0x01 | 15 << 2},
        {"sub-counter in use, input automatic, edge separation",
         with([](auto& r) { r.Mode = 4, r.UsedSub = 1, r.ModeSub = 1; }),
         0x01 | 4 << 2 | 2 << 9 | 1 << 11, 0x01 | 4 << 2 | 2 << 9 | 1 << 11},
        {"sub-counter of the encoder",
         with([](auto& r) { r.Mode = 6, r.UsedSub = 1, r.ModeSub = 2, r.EncoderMode = 0; }),
         0x01 | 3 << 9 | 2 << 11, 0x01 | 3 << 9 | 2 << 11},
        {"sub-counter against time main",
         with([](auto& r) { r.UsedSub = 1, r.InputSub = 1; }), 0x01 | 15 << 2 | 2 << 9, 0x01 | 15 << 2 | 2 << 9},
        {"sub-counter settings while it is unused",
         with([](auto& r) { r.InputSub = 1, r.ModeSub = 2; }), 0x01 | 15 << 2, 0x01 | 15 << 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildCntDataMode(CntRegisterKind::Counter, c.record), c.counter) << c.what;
        EXPECT_EQ(BuildCntDataMode(CntRegisterKind::BoardCounter, c.record), c.boardCounter) << c.what;
    }
}

TEST(CounterRegisterWords, InputSelectCodesOfBothKinds)
{
    const struct {
        uint32_t source;
        uint32_t inverted;
        uint32_t counter;
        uint32_t boardCounter;
    } cases[] = {
        {0x10, 0, 0x81, 0x80},         // "Input_B" (no board-counter line)
        {0x10, 1, 0xC1, 0xC0},
        {0x20, kNotUsed, 0xC2, 0x00},  // an unused inversion inverts only on the counters
        {0x0C, 1, 0x00, 0x00},         // "High": fixed
        {0xF0, 0, 0x40, 0x40},         // "Low": fixed
        {kNotUsed, 1, 0x40, 0x40},     // no input
        {0xA0, 0, 0x8A, 0x80},         // the counters' "AUX"
        {0x0A00, 0, 0x80, 0x8A},       // the board counter's "AUX"
        {0x130, 1, 0xD3, 0xC0},        // "40MHz"
        {0x0300, 0, 0x80, 0x83},       // "Trig3" / "TRIG3"
        {0x00FF, 0, 0x80, 0x80},       // "Trig0"
        {0x1700, kNotUsed, 0xC0, 0x17},  // "PPS"
        {0x1B00, 1, 0xC0, 0xDB},       // "ExtSync03"
        {0x0C00, 0, 0x80, 0x80},       // no line 12
        {0x1500, 0, 0x80, 0x80},       // nor 21
        {0x0F, 7, 0x00, 0x00},         // "Input_A" with an inversion of no meaning
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CntInputSelectCode(CntRegisterKind::Counter, c.source, c.inverted), c.counter) << std::hex << c.source;
        EXPECT_EQ(CntInputSelectCode(CntRegisterKind::BoardCounter, c.source, c.inverted), c.boardCounter)
            << std::hex << c.source;
    }
}

TEST(CounterRegisterWords, DataSelPlacesTheInputsAndTheUsedBits)
{
    BOARD_CNT_CHANNEL_PROP record = Counter();
    record.SourceA = 0x10;   // Input_B
    record.SourceZ = 0x20;   // Input_Z
    record.InvertedZ = 1;
    record.SourceB = 0x0F;   // Input_A
    record.Used = 1;
    EXPECT_EQ(CntUsedBits(record), kCntUsedBit);
    EXPECT_EQ(BuildCntDataSel(CntRegisterKind::Counter, record, CntUsedBits(record)), 0x04810000u | 0xC2 << 8 | 0x80);
    // The sub-counter measuring edge separation takes Z, unless Z resets.
    record.ModeSub = 1;
    record.UsedSub = 1;
    EXPECT_EQ(BuildCntDataSel(CntRegisterKind::Counter, record, CntUsedBits(record)), 0x0C814080u);
    record.Reset = 3;
    EXPECT_EQ(BuildCntDataSel(CntRegisterKind::Counter, record, 0), 0x0081C280u);
    // Only bits 26 and 27 of the given bits count.
    EXPECT_EQ(BuildCntDataSel(CntRegisterKind::Counter, record, 0xFFFFFFFF) & 0xF3000000, 0x00000000u);
}

// What one changed counter of each kind of board writes.
TEST_F(CounterUpdateTest, EachModelWritesItsRegistersAndLevelDacs)
{
    Cnt(0, 3).HPFilterA = 1.0f;
    m_chip->registers[1] = 0x21;
    // Inputs "Low", counter unused (0x00404040); events counting up (0x3D).
    const struct {
        const char* name;
        int32_t result;
        Lines writes;
    } cases[] = {
        // Threshold 2.5 V -> code 2005 written as 2000 (0x7D0); retrigger
        // 1 V -> 800 (0x320); counter 3's bus, then the filter bit 3 set.
        {"ORVAN-CNT-8", ERR_NONE,
         {"reg 400C 00404040", "reg 404C 0000003D", "bus 00080000", "W 18 18 07 D0", "W 18 19 03 20", "bus 04000000",
          "W 7C 01", "R 7D ??", "bus 04000000", "W 7C 01 29"}},
        {"ORVAN-BASE-BASECP", ERR_NONE, {"reg 400C 00404040", "reg 404C 0000003D"}},
        {"ORVAN-VGPS", ERR_NONE, {"reg 400C 00404040", "reg 404C 0000003D"}},
        {"orvan-can-4", ERR_NONE, {"reg 400C 00404040", "reg 404C 0000003D"}},
        // The test's base document names no calibration method, so the
        // analog input has no hardware range and the level DACs stay.
        {"ORVAN-5216-dACC", ERR_INTERNAL_ERROR, {"reg 400C 00404040", "reg 404C 0000003D"}},
        // No writer for the model.
        {"ORVAN-3120-LV", ERR_INTERNAL_ERROR, {"reg 400C 00404040", "reg 404C 0000003D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(BoardProps[0].identity.boardName, 0, sizeof BoardProps[0].identity.boardName);
        Name(0, c.name);
        Changed(0, 3) = 1;
        Traffic();
        EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_CNT, 3), c.result);
        EXPECT_THAT(Traffic(), ElementsAreArray(c.writes));
        EXPECT_EQ(Changed(0, 3), 1) << "the counter update leaves the change flags";
    }
}

// Which counters an update writes, and the buffer slots it leaves.
TEST_F(CounterUpdateTest, ChangedOrForcedCountersAreWrittenAndCountedIntoTheBufferSlots)
{
    Name(0, "ORVAN-BASE-BASECP");  // registers only
    const auto written = [](const Lines& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("reg ", 0) == 0 && std::stoul(line.substr(4, 4), nullptr, 16) < 0x4040)
                out.push_back(line.substr(4, 4));  // the CNT_SEL of a counter
        return out;
    };
    Cnt(0, 0).Used = 1;
    Cnt(0, 2).Used = 1;
    Cnt(0, 2).UsedSub = 1;
    Cnt(0, 7).UsedSub = 1;
    Changed(0, 1) = 1;
    Changed(0, 5) = 1;
    BoardProps[0].channelGroups[GROUP_CNT] = {5, 6};

    const struct {
        int channel;
        std::vector<std::string> registers;
    } cases[] = {
        {3, {}},                          // unchanged: nothing
        {1, {"4004"}},
        {100000, {"4004", "4014"}},
        {100001, {"4014"}},               // 6 is in the group but unchanged
        {8, {}},                          // beyond the counters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        Board(0)->setAcqBufferSettings({});
        Traffic();
        EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_CNT, c.channel), ERR_NONE);
        EXPECT_EQ(written(Traffic()), c.registers);
        // Slots: AI, counter main and sub, DI, board counter main and sub.
        if (c.registers.empty())
            EXPECT_THAT(Slots(0), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        else
            EXPECT_THAT(Slots(0), ElementsAre(0, 0, 2, 4, 2, 4, 0, 0, 0, 0, 0, 0));
    }

    // The force switch of the configuration writes every selected counter.
    GetApiConfigData().forceUpdateChannel[2] = 1;
    Traffic();
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_CNT, 3), ERR_NONE);
    EXPECT_EQ(written(Traffic()), std::vector<std::string>{"400C"});
    // A board without counters writes nothing.
    BoardProps[1].propChannelCount[KIND_CNT] = 0;
    EXPECT_EQ(Set(1, CMD_UPDATE_PARAM_CNT, 100000), ERR_NONE);
    EXPECT_THAT(Traffic(), IsEmpty());
    EXPECT_EQ(ParamUpdateChannelCNT(129, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(UpdateCntRegister(0, 8), ERR_CNT_CHANNEL_NOT_VALID);
}

TEST_F(CounterUpdateTest, RunningAcquisitionKeepsTheUsedBitsOfTheRegister)
{
    Name(0, "ORVAN-BASE-BASECP");
    Cnt(0, 2).Used = 1;   // the record says used, the running board says sub only
    ASSERT_TRUE(BoardRegWrite(0, 1, 0x4008, 0x08000000 | 0x00123456));
    BoardProps[0].acqRunning = 1;
    Traffic();
    EXPECT_EQ(UpdateCntRegister(0, 2), ERR_NONE);
    EXPECT_THAT(Traffic(), ElementsAre("read 4008", "reg 4008 08404040", "reg 4048 0000003D"));

    BoardTraffic::State().failReadAt = 0x4008;
    EXPECT_EQ(UpdateCntRegister(0, 2), ERR_INTERNAL_ERROR);
    EXPECT_THAT(Traffic(), ElementsAre("read 4008")) << "nothing written";
    BoardProps[0].acqRunning = 0;
}

// The counter board's level DACs and high-pass filter bits.
TEST_F(CounterUpdateTest, CounterBoardLevelsAndFilterBits)
{
    const auto levelWrites = [](const Lines& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind("W 18 ", 0) == 0)
                out.push_back(line);
        return out;
    };
    // The retrigger above the threshold doubles it: 3 V -> 1000 + 6 x 402.
    Cnt(0, 1).Threshold = 1.0f;
    Cnt(0, 1).ReTrigger = 1.5f;
    Traffic();
    EXPECT_EQ(UpdateCNTOrvan_CNT(0, 1), ERR_NONE);
    EXPECT_THAT(levelWrites(Traffic()), ElementsAre("W 18 18 08 90", "W 18 19 04 B0"));  // 2206 & 0xFFF0, 1200

    int threshold = -1, retrigger = -1;
    EXPECT_EQ(OrvanCNT_SetThresholdRetrigger(0, 4, 2.5f, 5.0f, &threshold, &retrigger), ERR_NONE);
    EXPECT_EQ(threshold, 2005);
    EXPECT_EQ(retrigger, 4000);

    // Levels the mode does not use leave the DACs alone; the filter is set.
    Cnt(0, 1).Threshold = kNotUsedFloat;
    Cnt(0, 1).ReTrigger = kNotUsedFloat;
    EXPECT_EQ(UpdateCNTOrvan_CNT(0, 1), ERR_NONE);
    Lines lines = Traffic();
    EXPECT_THAT(levelWrites(lines), IsEmpty());
    EXPECT_EQ(lines.back(), "W 7C 01 00");

    // Coinciding calibration points give no code: 771 and no DAC write.
    Base(BaseEEProm(true));
    Cnt(0, 1) = Counter();
    EXPECT_EQ(OrvanCNT_SetThresholdRetrigger(0, 1, 2.5f, 1.0f, &threshold, &retrigger), ERR_INVALID_VALUE);
    EXPECT_EQ(threshold, 2005) << "left as it was";
    EXPECT_EQ(UpdateCNTOrvan_CNT(0, 1), ERR_INVALID_VALUE);
    EXPECT_THAT(levelWrites(Traffic()), IsEmpty());

    // A missing calibration table is the result; its values read as 0.
    Base("<BaseEEPROM/>");
    EXPECT_EQ(OrvanCNT_SetThresholdRetrigger(0, 1, 2.5f, 1.0f, &threshold, &retrigger), ERR_INVALID_VALUE);
    Base(BaseEEProm());

    // Filter bits: a zero filter clears bit n for counters 0 to 5 only.
    const struct {
        int counter;
        float filter;
        uint8_t before;
        uint8_t after;
    } bits[] = {
        {2, 0.0f, 0xFF, 0xFB}, {5, 0.0f, 0xFF, 0xDF}, {6, 0.0f, 0xFF, 0xFF},
        {7, 0.0f, 0x80, 0x80}, {7, 1.0f, 0x00, 0x80}, {0, 100.0f, 0x10, 0x11},
    };
    for (const auto& c : bits) {
        SCOPED_TRACE(c.counter);
        Cnt(0, c.counter).HPFilterA = c.filter;
        m_chip->registers[1] = c.before;
        EXPECT_EQ(UpdateCNTOrvan_CNT(0, c.counter), ERR_NONE);
        EXPECT_EQ(m_chip->registers[1], c.after);
    }
}

TEST_F(CounterUpdateTest, UnreadableFilterExpanderIsNotWrittenBack)
{
    m_chip->registers[1] = 0xFF;
    BoardTraffic::State().failAddressByte = 0x7C;
    Traffic();
    const int32_t rc = UpdateCNTOrvan_CNT(0, 2);
    EXPECT_GT(rc, 0);
    for (const std::string& line : Traffic())
        EXPECT_NE(line.rfind("W 7C 01 ", 0), 0u) << line;
    EXPECT_EQ(m_chip->registers[1], 0xFF);
}

// The dACC boards' codes: the first calibration range at or below the
// analog range, its code at the range value and at 0 V.
TEST_F(CounterUpdateTest, AnalogCounterCodesFollowTheCalibrationRange)
{
    const struct {
        float range;
        float threshold;
        float retrigger;
        int32_t result;
        int dacThreshold;
        int dacRetrigger;
    } cases[] = {
        // Range 3 takes the 2 V range (codes 4002 at 2 V, 2000 at 0 V).
        {3.0f, 1.0f, 0.5f, ERR_NONE, 3001, 1000 + 2002 / 4},
        {10.0f, 5.0f, 10.0f, ERR_NONE, 3000, 3000},
        {1.0f, 0.0f, 1.0f, ERR_NONE, 2000, 3003},
        // Below every range: the list ends (ID4 is missing), range 8 does
        // not exist either: no code.
        {0.5f, 0.25f, 0.1f, ERR_INVALID_VALUE, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        int threshold = -1, retrigger = -1;
        EXPECT_EQ(OrvandACC_SetThresholdRetrigger(0, 3, c.range, c.threshold, c.retrigger, &threshold, &retrigger),
                  c.result);
        EXPECT_EQ(threshold, c.dacThreshold);
        EXPECT_EQ(retrigger, c.dacRetrigger);
    }
}

TEST_F(CounterUpdateTest, ThresholdDacsOfAllCountersByModel)
{
    Cnt(0, 1).HPFilterA = 1.0f;
    EXPECT_EQ(SetThresholdTriggerALLDAC(0), ERR_NONE);
    size_t levels = 0;
    for (const std::string& line : Traffic())
        levels += line.rfind("W 18 18 ", 0) == 0;
    EXPECT_EQ(levels, 8u);
    Name(1, "ORVAN-UNKNOWN");
    EXPECT_EQ(SetThresholdTriggerALLDAC(1), ERR_INTERNAL_ERROR);
    BoardProps[1].propChannelCount[KIND_CNT] = 0;
    EXPECT_EQ(SetThresholdTriggerALLDAC(1), ERR_NONE) << "a board without counters";
    EXPECT_EQ(SetThresholdTriggerDAC(-1, 0), ERR_BOARD_NOT_FOUND);
}

// The board counter's register pair.
TEST_F(CounterUpdateTest, BoardCounterUpdateByModel)
{
    BOARD_CNT_CHANNEL_PROP& bc = Cnt(0, kBoardCounterSlot);
    bc.Mode = 3;           // Period counting down: counts up all the same
    bc.CountDown = 1;
    bc.SourceA = 0x0300;   // TRIG3
    bc.SourceB = 0x1700;   // PPS with an unused inversion
    bc.InvertedB = kNotUsed;
    bc.Used = 1;
    const struct {
        const char* name;
        int32_t result;
        Lines writes;
    } cases[] = {
        {"ORVAN-CNT-8", ERR_NONE, {"reg 60 04834017", "reg 64 00000019"}},
        {"orvan-3120-lv-6-bnc", ERR_NONE, {"reg 60 04834017", "reg 64 00000019"}},
        {"ORVAN-DIO-32", ERR_NONE, {"reg 60 04834017", "reg 64 00000019"}},  // begins with "ORVAN-DI"
        {"ORVAN-X", ERR_BOARD_TYPE_NOT_VALID, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(BoardProps[0].identity.boardName, 0, sizeof BoardProps[0].identity.boardName);
        Name(0, c.name);
        Board(0)->setAcqBufferSettings({});
        Changed(0, kBoardCounterSlot) = 1;
        Traffic();
        EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_BOARD_CNT, 0), c.result);
        EXPECT_THAT(Traffic(), ElementsAreArray(c.writes));
        EXPECT_EQ(Changed(0, kBoardCounterSlot), 0) << "cleared also without a writer";
        const uint32_t main = c.writes.empty() ? 0 : 1;
        EXPECT_THAT(Slots(0), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, main, main ? 4 : 0, 0, main ? 4 : 0));
    }
    // Unchanged: nothing; forced: written.
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_BOARD_CNT, 100000), ERR_NONE);
    EXPECT_THAT(Traffic(), IsEmpty());
    Name(0, "ORVAN-CNT-8");
    GetApiConfigData().forceUpdateChannel[3] = 1;
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_BOARD_CNT, 100001), ERR_NONE) << "the group is empty";
    EXPECT_THAT(Traffic(), IsEmpty());
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_BOARD_CNT, 100000), ERR_NONE);
    EXPECT_EQ(Traffic().size(), 2u);
    EXPECT_EQ(updateBdCntOrvanGeneric(0, 1), ERR_BOARDCNT_CHANNEL_NOT_VALID);
    EXPECT_EQ(ParamUpdateChannelBdCNT(-1, 0), ERR_BOARD_NOT_FOUND);
}

namespace {

// A calibration access that answers one analog range for every input.
struct RangeValueCalAccess : cal::CalAccessBase {
    int32_t rc = ERR_NONE;
    float value = 0.0f;
    int32_t getHWRangeNode(int, int, int32_t, _sValNode& node) override
    {
        if (rc == ERR_NONE)
            node = {0, value};
        return rc;
    }
};

} // namespace

// The dACC counters take the analog range from the calibration access: a
// range of 3 V selects the 2 V calibration range (k = 2) and both level
// DACs of the input are written; a failing access writes nothing.
TEST_F(CounterUpdateTest, DaccCounterLevelsFollowTheCalibrationAccess)
{
    Name(0, "ORVAN-7402-dACC-8-D");
    auto access = std::make_shared<RangeValueCalAccess>();
    cal::SetCalAccessFactory([access](int) { return access; });
    auto levelWrites = [] {
        Lines out;
        for (const std::string& line : Traffic())
            if (line.rfind("W 1E ", 0) == 0)
                out.push_back(line);
        return out;
    };
    access->value = 3.0f;
    EXPECT_EQ(SetThresholdTriggerDAC(0, 3), ERR_NONE);
    const Lines atThree = levelWrites();
    EXPECT_EQ(atThree.size(), 2u);
    access->value = 2.0f;   // the same calibration range
    EXPECT_EQ(SetThresholdTriggerDAC(0, 3), ERR_NONE);
    EXPECT_EQ(levelWrites(), atThree);
    access->value = 10.0f;   // another range, other codes
    EXPECT_EQ(SetThresholdTriggerDAC(0, 3), ERR_NONE);
    const Lines atTen = levelWrites();
    EXPECT_EQ(atTen.size(), 2u);
    EXPECT_NE(atTen, atThree);
    access->rc = ERR_INTERNAL_ERROR;
    EXPECT_EQ(SetThresholdTriggerDAC(0, 3), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(levelWrites().empty());
    cal::SetCalAccessFactory(nullptr);
}
