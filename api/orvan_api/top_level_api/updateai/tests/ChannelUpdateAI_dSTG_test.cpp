// The AI updates of the strain-gauge boards, the 7402-V and the development
// board, checked against the recorded register, I2C and SPI traffic.

#include "ChannelUpdateAI.h"
#include "ChannelUpdateAIModels.h"

#include "../../../tests/unit_support/simulated_boards.h"
#include "../../tests/board_traffic.h"
#include "ApiErrorCodes.h"
#include "CalAccess.h"
#include "orvan_dev.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace paramupdateai;
using ::testing::Contains;
using Lines = std::vector<std::string>;

struct FakeCalAccess : cal::CalAccessBase {
    std::map<int, _sValNode> nodes;
    int32_t getHWRangeNode(int, int channel, int32_t, _sValNode& node) override
    {
        const auto it = nodes.find(channel);
        if (it == nodes.end())
            return ERR_INTERNAL_ERROR;
        node = it->second;
        return ERR_NONE;
    }
};

// Base EEPROM: current table 10, 8, 6, 4, 2 mA with codes 50000..10000 and
// voltage table 10, 5, 1 V with codes 60000, 30000, 6000 on every channel.
std::string BaseEeprom(const std::string& version)
{
    std::string channels;
    for (int c = 0; c < 8; ++c) {
        const std::string n = std::to_string(c);
        channels += "<AI" + n +
                    "><ExcCur><Table><ID0>50000</ID0><ID1>40000</ID1><ID2>30000</ID2><ID3>20000</ID3><ID4>10000</ID4>"
                    "</Table></ExcCur><ExcVoltage><Table><ID0>60000</ID0><ID1>30000</ID1><ID2>6000</ID2></Table>"
                    "</ExcVoltage></AI" +
                    n + ">";
    }
    return "<BaseEEPROM><BoardInfo>" + version +
           "</BoardInfo><CalMethod><AI_ExcCur><Table><ID0>10</ID0><ID1>8</ID1><ID2>6</ID2><ID3>4</ID3><ID4>2</ID4>"
           "</Table></AI_ExcCur><AI_ExcVoltage><Table><ID0>10</ID0><ID1>5</ID1><ID2>1</ID2></Table></AI_ExcVoltage>"
           "</CalMethod><BaseCal>" +
           channels + "</BaseCal></BaseEEPROM>";
}

constexpr const char* kProperties =
    "<Board><Variable><LPFlt><ID0>0</ID0><ID1>100</ID1><ID2>1000</ID2><ID3>10000</ID3><ID4>20000</ID4></LPFlt>"
    "<HPFlt><ID0>0</ID0><ID1>0.5</ID1><ID2>1</ID2><ID3>2</ID3><ID4>3</ID4><ID5>4</ID5></HPFlt>"
    "<ShuntRes><ID0>100000</ID0><ID1>50000</ID1></ShuntRes><BridgeRes><ID0>120</ID0><ID1>350</ID1></BridgeRes>"
    "</Variable></Board>";

class OtherUpdatersTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        m_traffic = std::make_unique<BoardTraffic>();
        m_cal = std::make_shared<FakeCalAccess>();
        cal::SetCalAccessFactory([cal = m_cal](int) { return cal; });
    }
    void TearDown() override
    {
        cal::SetCalAccessFactory(nullptr);
        m_traffic.reset();
        SimulatedBoardsTest::TearDown();
    }
    void Describe(const char* name, int32_t baseModel = 0, const std::string& version = "")
    {
        BOARD_PROP& record = BoardProps[0];
        std::memset(record.identity.boardName, 0, sizeof record.identity.boardName);
        std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
        record.identity.baseModelId = baseModel;
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = 8;
        record.open = 1;
        record.AcqProp.SampleRate = 10000.0f;
        for (BOARD_AI_CHANNEL_PROP& ai : record.channels.ai) {
            ai = BOARD_AI_CHANNEL_PROP{};
            ai.InputType = kAiInputDIFF;
            ai.Mode = 1;   // "Voltage"
            ai.LPFilterVal = ai.HPFilterVal = ai.BridgeResistance = MarkerFloat(KEYWORD_PARAM_NOT_USED);
            ai.Excitation = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
            ai.ShuntType = static_cast<uint32_t>(KEYWORD_OFF);
        }
        for (ChannelUpdateState& state : record.channelStates.ai)
            state = ChannelUpdateState{};
        auto base = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(base->load_string(BaseEeprom(version).c_str()));
        Board(0)->setBaseE2PromXML(base, E2PROM_SOURCE_DEFAULT);
        auto properties = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(properties->load_string(kProperties));
        Board(0)->setPropertiesXML(properties);
        for (int c = 0; c < 8; ++c)
            m_cal->nodes[c] = {0, 10.0f};
        Traffic();
    }
    static BOARD_AI_CHANNEL_PROP& Ai(int c) { return BoardProps[0].channels.ai[c]; }
    static ChannelUpdateState& State(int c) { return BoardProps[0].channelStates.ai[c]; }
    static Lines Traffic() { return BoardTraffic::Take(); }
    // BAR 1 writes at an offset: the values written.
    static std::vector<uint32_t> RegWrites(const Lines& lines, uint32_t offset)
    {
        char head[16];
        std::snprintf(head, sizeof head, "reg %X ", offset);
        std::vector<uint32_t> out;
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0)
                out.push_back(static_cast<uint32_t>(std::stoul(l.substr(std::strlen(head)), nullptr, 16)));
        return out;
    }
    // The words written to channel c's PCA9535 (register 2, low byte first).
    static std::vector<uint32_t> Words(const Lines& lines, int c)
    {
        char head[16];
        std::snprintf(head, sizeof head, "W %02X 02 ", 0x40 + 2 * c);
        std::vector<uint32_t> out;
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0 && l.size() == 13)
                out.push_back(std::stoul(l.substr(11, 2), nullptr, 16) << 8 | std::stoul(l.substr(8, 2), nullptr, 16));
        return out;
    }
    // The DAC8568 codes written to the voltage ('V') or current ('I')
    // excitation DAC (start value 1 or 2 in register 0x94).
    static std::vector<uint32_t> Dac(const Lines& lines, char kind)
    {
        const std::string start = kind == 'V' ? "reg 94 00000001" : "reg 94 00000002";
        std::vector<uint32_t> out;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].rfind("reg 90 ", 0) == 0 && lines[i + 1] == start)
                out.push_back((std::stoul(lines[i].substr(7), nullptr, 16) >> 4) & 0xFFFF);
        return out;
    }
    // The first register the IIR block writes after its select register.
    static std::string FirstCoefficient(const Lines& lines)
    {
        const auto select = std::find_if(lines.begin(), lines.end(),
                                         [](const std::string& l) { return l.rfind("reg 2F0 ", 0) == 0; });
        const auto next = select == lines.end() ? select
                                                : std::find_if(select + 1, lines.end(), [](const std::string& l) {
                                                      return l.rfind("reg ", 0) == 0;
                                                  });
        return next == lines.end() ? "" : next->substr(0, next->find(' ', 4));
    }
    // The byte written to register 1 of a panel expander (address byte).
    static int PanelByte(const Lines& lines, const std::string& address)
    {
        for (const std::string& l : lines)
            if (l.rfind("W " + address + " 01 ", 0) == 0)
                return static_cast<int>(std::stoul(l.substr(8), nullptr, 16));
        return -1;
    }

    std::unique_ptr<BoardTraffic> m_traffic;
    std::shared_ptr<FakeCalAccess> m_cal;
};

TEST_F(OtherUpdatersTest, FactoryRows)
{
    enum Kind { Dstg, HvV, Dev, None };
    const struct {
        const char* name;
        int32_t model;
        Kind kind;
    } cases[] = {
        {"ORVAN-7402-dSTG-8-D", 0, Dstg},     {"ORVAN-7400-dSTG-8", 0, Dstg},
        {"ORVAN-7400-dSTG-OEM", 0, Dstg},     {"ORVAN-7402-V-8-D", 0, HvV},
        {"ORVAN-AVALON-DEV", 0x200000A, Dev}, {"ORVAN-AVALON-DEV", 0x2000001, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Describe(c.name, c.model);
        ChannelUpdatePtr updater;
        EXPECT_EQ(GetChannelUpdater(0, 0, updater), c.kind == None ? ERR_INTERNAL_ERROR : ERR_NONE);
        EXPECT_EQ(dynamic_cast<ChannelUpdateAI_7402_dSTG*>(updater.get()) != nullptr, c.kind == Dstg);
        EXPECT_EQ(dynamic_cast<ChannelUpdateAI_7402_V*>(updater.get()) != nullptr, c.kind == HvV);
        EXPECT_EQ(dynamic_cast<ChannelUpdateAI_Avalon_Dev*>(updater.get()) != nullptr, c.kind == Dev);
        Ai(0).Used = 1;
        State(0).Changed = 1;
        const int32_t loop = paramupdateai::ParamUpdateChannelAI(0, 0);
        if (c.kind == None)
            EXPECT_EQ(loop, ERR_BOARD_TYPE_NOT_VALID);
        else
            EXPECT_NE(loop, ERR_BOARD_TYPE_NOT_VALID);
        Traffic();
    }
}

TEST_F(OtherUpdatersTest, ShiftRegisterWordOf7402V)
{
    Describe("ORVAN-7402-V-8-D");
    ChannelUpdateAI_7402_V updater;
    m_cal->nodes[2] = {5, 1.0f};
    const float notUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
    const struct {
        float lowPass;
        uint32_t word;
    } cases[] = {{0.0f, 0x1D}, {100.0f, 0x15}, {1000.0f, 0x0D}, {10000.0f, 0x05}, {notUsed, 0x1D}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lowPass);
        // Bits 6 and 7 of the previous word survive, bits 3..4 are rebuilt.
        State(2).HwShadow0 = 0xC0 | 0x18 | 0x7;
        Ai(2).LPFilterVal = c.lowPass;
        BoardRegWrite(0, 1, 0x204, 0xABCD0000u);
        Traffic();
        EXPECT_EQ(updater.UpdateChannel(0, 2), ERR_NONE);
        EXPECT_EQ(State(2).HwShadow0, 0xC0 | c.word);
        const Lines lines = Traffic();
        EXPECT_EQ(RegWrites(lines, 0x200), (std::vector<uint32_t>{0xC0 | c.word | 0x20}));
        EXPECT_EQ(RegWrites(lines, 0x204), (std::vector<uint32_t>{0xABCD0000u | 0x4 | 0x10000000u}));
        EXPECT_EQ(State(2).PostUpdateNeeded, 0);
    }
    // A failed range lookup: the filter bits, the write and the IIR block
    // (select register 0x2F0, coefficients from 0x20C) still happen.
    m_cal->nodes.erase(2);
    State(2).HwShadow0 = 0;
    Ai(2).LPFilterVal = 100.0f;
    EXPECT_EQ(updater.UpdateChannel(0, 2), ERROR_AI_RANGE_NOT_VALID);
    const Lines lines = Traffic();
    EXPECT_EQ(RegWrites(lines, 0x200), (std::vector<uint32_t>{0x10 | 0x20}));
    EXPECT_EQ(FirstCoefficient(lines), "reg 20C");
    // "Auto" is looked up through the setter and stays "Auto".
    m_cal->nodes[2] = {5, 1.0f};
    Ai(2).LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    updater.UpdateChannel(0, 2);
    EXPECT_EQ(Ai(2).LPFilterVal, MarkerFloat(KEYWORD_AUTO));
    EXPECT_EQ(updater.UpdateChannel(0, 40), ERR_AI_CHANNEL_NOT_VALID);
}

TEST_F(OtherUpdatersTest, DevelopmentBoardRangeBitAndInputTypeShadow)
{
    Describe("ORVAN-AVALON-DEV", 0x200000A);
    ChannelUpdateAI_Avalon_Dev updater;
    const struct {
        int id;
        uint32_t before, after;
        int32_t result;
    } ranges[] = {{0, 0xFF, 0xF7, ERR_NONE}, {1, 0x00, 0x08, ERR_NONE}, {2, 0x55, 0x55, ERROR_AI_RANGE_NOT_VALID}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.id);
        m_cal->nodes[3] = {r.id, 10.0f};
        BoardRegWrite(0, 1, 0xF4, r.before);
        Traffic();
        EXPECT_EQ(updater.UpdateRange(0, 3), r.result);
        EXPECT_EQ(RegWrites(Traffic(), 0xF4), (std::vector<uint32_t>{r.after}));
    }
    const struct {
        uint32_t inputType;
        uint32_t shadow;
        int32_t result;
    } types[] = {{kAiInputShort, 0x12340000u | 0x80000 | 0x8, ERR_NONE},
                 {kAiInputDIFF, 0x12340000u | 0x80000, ERR_NONE},
                 {kAiInputSE, 0x1234ABCDu, ERR_INTERNAL_ERROR}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.inputType);
        State(3).HwShadow0 = 0x1234ABCDu;
        Ai(3).InputType = t.inputType;
        EXPECT_EQ(updater.UpdateInputType(0, 3), t.result);
        EXPECT_EQ(State(3).HwShadow0, t.shadow);
    }
    // "Short" on one channel and "CalSource" on another.
    Ai(3).InputType = kAiInputShort;
    Ai(5).InputType = kAiInputCalSource;
    EXPECT_EQ(updater.UpdateInputType(0, 3), ERROR_AI_INPUTTYPE_NOT_VALID);
    // The whole update: no second pass, the IIR block from 0x200, and the
    // input-type word stays in the shadow (no register takes it).
    Ai(5).InputType = kAiInputDIFF;
    m_cal->nodes[3] = {1, 10.0f};
    Traffic();
    EXPECT_EQ(updater.UpdateChannel(0, 3), ERR_NONE);
    const Lines lines = Traffic();
    EXPECT_EQ(State(3).PostUpdateNeeded, 0);
    EXPECT_EQ(FirstCoefficient(lines), "reg 200");
}

TEST_F(OtherUpdatersTest, StrainGaugeLayouts)
{
    const struct {
        const char* version;
        std::vector<uint32_t> words;
    } cases[] = {
        // Old layout (no version, and version 10): one write.
        {"", {0x8000 | 0x400 | 0x3100 | 0x4}},
        {"<BaseVersion>10</BaseVersion>", {0x8000 | 0x400 | 0x3100 | 0x4}},
        // New layout: bit 8 and the range's bits 12..14, then without bit 8,
        // then the low-pass code in bits 14..15.
        {"<BaseVersion>11</BaseVersion>",
         {0x100 | 0x7000 | 0x200 | 0x4, 0x7000 | 0x200 | 0x4, 0x3000 | 0x8000 | 0x200 | 0x4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Describe("ORVAN-7400-dSTG-OEM", 0, c.version);
        m_cal->nodes[1] = {4, 1.0f};
        Ai(1).LPFilterVal = 1000.0f;   // ID 2
        Ai(1).HPFilterVal = 0.5f;      // ID 1
        Ai(1).Used = 1;
        State(1).Changed = 1;
        const int32_t result = paramupdateai::ParamUpdateChannelAI(0, 1);
        // A missing version is reported as the read's code.
        EXPECT_EQ(result, *c.version ? ERR_NONE : ERR_TARGET_UNKNOWN);
        const Lines lines = Traffic();
        EXPECT_EQ(Words(lines, 1), c.words);
        // New layout: the loop's wait, the second pass's 1 ms, the loop's wait.
        const bool twoPasses = c.words.size() > 1;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "wait 1"), twoPasses ? 3 : 0);
        EXPECT_EQ(State(1).HwShadow0, c.words.back());
        EXPECT_EQ(State(1).PostUpdateNeeded, 0);
    }
    ChannelUpdateAI_7402_dSTG updater;
    EXPECT_EQ(updater.PostUpdateChannel(0, 32), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(updater.PostUpdateChannel(129, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(OtherUpdatersTest, StrainGaugeExcitation)
{
    Describe("ORVAN-7400-dSTG-OEM", 0, "<BaseVersion>11</BaseVersion>");
    ChannelUpdateAI_7402_dSTG updater;
    const struct {
        uint32_t mode;
        VALUEUNIT excitation;
        float rangeMax;
        uint32_t bits;
        int32_t result;
        std::vector<uint32_t> voltage, current;
    } cases[] = {
        // 5 mA in "Resistance" over -0.5..1 V: trunc((0.25 + 1 + 2) x 4369);
        // the current table's line through 6 and 4 mA.
        {kAiModeResistance, {0.005f, UNIT_AMPERE}, 1.0f, 0x10, ERR_NONE, {14199}, {25000}},
        {1, {0.005f, UNIT_AMPERE}, 1.0f, 0x10, ERR_NONE, {0xAAAA}, {25000}},
        // A voltage: the current DAC's fixed code and the voltage table.
        {1, {2.0f, UNIT_VOLT}, 1.0f, 0x30, ERR_NONE, {12000}, {20000}},
        {kAiModeIEPE, {0.004f, UNIT_AMPERE}, 1.0f, 0, ERR_NONE, {0}, {0}},
        // Neither a voltage nor a current: no DAC, bit 4 still set.
        {1, {350.0f, UNIT_OHM}, 1.0f, 0x10, ERR_NONE, {}, {}},
        // A code the voltage DAC cannot take is refused.
        {kAiModeResistance, {0.005f, UNIT_AMPERE}, 1.0e6f, 0x10, ERR_INTERNAL_ERROR, {}, {25000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.excitation.Val << " " << c.rangeMax);
        Ai(0).Mode = c.mode;
        Ai(0).Excitation = c.excitation;
        Ai(0).HWRangeMin = -0.5f;
        Ai(0).HWRangeMax = c.rangeMax;
        EXPECT_EQ(updater.UpdateChannel(0, 0), c.result);
        EXPECT_EQ(State(0).HwShadow0 & 0x30u, c.bits);
        const Lines lines = Traffic();
        EXPECT_EQ(Dac(lines, 'V'), c.voltage);
        EXPECT_EQ(Dac(lines, 'I'), c.current);
    }
    // Quarter bridge with a voltage excitation (bits 0, 2, 3); "EXCCUR"
    // switches the extra PCA9554 (hardware address 1) on the expander bus.
    Ai(0).Mode = 5;
    Ai(0).InputType = 7;
    Ai(0).Excitation = {2.0f, UNIT_VOLT};
    updater.UpdateChannel(0, 0);
    EXPECT_EQ(State(0).HwShadow0 & 0x0Fu, 0x0Du);
    Traffic();
    Ai(0).InputType = 26;
    updater.UpdateChannel(0, 0);
    const Lines lines = Traffic();
    const auto extra = std::find(lines.begin(), lines.end(), "W 72 01 E0");
    ASSERT_NE(extra, lines.end());
    EXPECT_EQ(*(extra - 1), "bus 04000000");
    EXPECT_EQ(State(0).HwShadow0 & 0xC3u, 0x83u);
    // The channel factor of the excitation-voltage monitor.
    for (const auto& [mode, factor] : {std::pair{11u, 2.0f}, std::pair{1u, 1.0f}}) {
        Ai(0).Mode = mode;
        EXPECT_EQ(updater.UpdateChannelFactor(0, 0), ERR_NONE);
        EXPECT_EQ(Ai(0).ChannelFactor, factor);
    }
}

TEST_F(OtherUpdatersTest, StrainGaugeConnectorPanel)
{
    Describe("ORVAN-7402-dSTG");
    ChannelUpdateAI_7402_dSTG updater;
    // Even channel, shunt "Off", bridge resistance 0: nibble 0x0F; the
    // panel expander of channels 2 and 3 is read and written on bus 0x8000000.
    Ai(2).BridgeResistance = 0.0f;
    EXPECT_EQ(updater.UpdateConPanel(0, 2), ERR_NONE);
    Lines lines = Traffic();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "bus 08000000");
    EXPECT_THAT(lines, Contains("R 73 ??"));
    ASSERT_GE(PanelByte(lines, "72"), 0);
    EXPECT_EQ(PanelByte(lines, "72") & 0x0F, 0x0F);
    EXPECT_EQ(State(2).HwShadow1, 0x0Fu);
    // Unchanged: no panel traffic.
    EXPECT_EQ(updater.UpdateConPanel(0, 2), ERR_NONE);
    EXPECT_EQ(PanelByte(Traffic(), "72"), -1);

    // Odd channel in "Bridge" with the internal shunt of ID1 and the bridge
    // of ID1: (0x04 | 0x02) << 4.
    Ai(3).Mode = 5;
    Ai(3).ShuntType = kShuntInternal;
    Ai(3).ShuntResistance = {50.0f, UNIT_OHM | 3};   // 50 kOhm
    Ai(3).BridgeResistance = 350.0f;
    EXPECT_EQ(updater.UpdateConPanel(0, 3), ERR_NONE);
    EXPECT_EQ(State(3).HwShadow1, 0x60u);
    EXPECT_EQ(PanelByte(Traffic(), "72") & 0xF0, 0x60);

    // A shunt matching neither value: written, and 122612.
    Ai(3).ShuntResistance = {1.0f, UNIT_OHM};
    EXPECT_EQ(updater.UpdateConPanel(0, 3), ERROR_AI_SHUNTRESISTANCE_NOT_VALID);
    EXPECT_EQ(PanelByte(Traffic(), "72") & 0xF0, 0x20);
    EXPECT_EQ(State(3).HwShadow1, 0x20u);

    // A panel that does not answer: the nibble is not remembered, so the
    // next update writes it again.
    Ai(4).BridgeResistance = 120.0f;
    BoardTraffic::State().failAddressByte = 0x74;
    EXPECT_NE(updater.UpdateConPanel(0, 4), ERR_NONE);
    EXPECT_EQ(State(4).HwShadow1, 0u);
    BoardTraffic::State().failAddressByte = -1;
    Traffic();
    EXPECT_EQ(updater.UpdateConPanel(0, 4), ERR_NONE);
    EXPECT_EQ(PanelByte(Traffic(), "74") & 0x0F, 0x0C);
    EXPECT_EQ(State(4).HwShadow1, 0x0Cu);

    // The OEM board has no panel at all.
    Describe("ORVAN-7400-dSTG-OEM");
    Ai(2).BridgeResistance = 0.0f;
    EXPECT_EQ(updater.UpdateConPanel(0, 2), ERR_NONE);
    EXPECT_TRUE(Traffic().empty());
}

} // namespace
