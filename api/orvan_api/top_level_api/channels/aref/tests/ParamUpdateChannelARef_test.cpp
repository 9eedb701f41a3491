// The analog reference's hardware update on simulated boards, with every
// register write and I2C transaction written down: the updater each model
// gets, the channel loop, the PWM code from the calibration table, the
// reference select word, the direct PWM command and the internal
// calibration source of the older commands.

#include "../../../tests/board_traffic_fixture.h"
#include "../../../../tests/unit_support/memory_log.h"

#include "ARefUpdaters.h"
#include "ApiErrorCodes.h"
#include "CommandIds.h"
#include "DriverInitXML.h"
#include "IntCal.h"
#include "ParamUpdateChannelARef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace param_update_a_ref;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Lines = std::vector<std::string>;

constexpr uint32_t kRefPosOutEn = 4;
constexpr uint32_t kDisable = 10;
constexpr uint32_t kMilliVolt = 0x11003;

// PWM boards: 1.0 V is code 1000, 2.0 V code 2000; the calibration node of
// the 31xx family is "BaseCal/IntRef" of the document, the other PWM
// families read the same node below the board's "BaseCal".
constexpr char kTwoPoints[] = R"(<BaseEEPROM>
  <CalMethod><IntRef><ID0>1.0</ID0><ID1>2.0</ID1></IntRef></CalMethod>
  <BaseCal><IntRef><ID0>1000</ID0><ID1>2000</ID1></IntRef></BaseCal>
</BaseEEPROM>)";

// dACC and dSTG boards: the calibrated reference steps themselves.
constexpr char kSteps[] = R"(<BaseEEPROM><BaseCal>
  <IntRef><ID0>1.0</ID0><ID1>2.0</ID1><ID2>5.0</ID2></IntRef>
</BaseCal></BaseEEPROM>)";

class ARefUpdateTest : public BoardTrafficTest {
protected:
    void SetUp() override
    {
        BoardTrafficTest::SetUp();
        MarkOpen(0);
    }
    void TearDown() override
    {
        GetApiConfigData().forceUpdateChannel[1] = 0;
        BoardTrafficTest::TearDown();
    }

    // Board 0 as a model with reference channels (channel 0 changed) and
    // analog inputs, and its base-EEPROM document.
    static void Describe(const char* name, const char* baseEEProm = nullptr, int32_t baseModel = 0,
                         uint32_t references = 1, uint32_t inputs = 16)
    {
        BOARD_PROP& record = BoardProps[0];
        SetBoardName(record, name);
        record.identity.baseModelId = baseModel;
        record.propChannelCount[KIND_AREF] = references;
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = inputs;
        for (ChannelUpdateState& state : record.channelStates.aref)
            state = ChannelUpdateState{};
        record.channelStates.aref[0].Changed = 1;
        Want(2.5f);
        if (baseEEProm) {
            auto document = std::make_shared<pugi::xml_document>();
            ASSERT_TRUE(document->load_string(baseEEProm));
            Board(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
        } else {
            Board(0)->setBaseE2PromXML(nullptr, E2PROM_SOURCE_DEFAULT);
        }
    }
    static void Want(float value, uint32_t mode = kRefPosOutEn, uint32_t unit = UNIT_VOLT)
    {
        BoardProps[0].channels.aref[0] = {mode, value, unit};
    }
    static uint8_t& Changed(int channel = 0) { return BoardProps[0].channelStates.aref[channel].Changed; }
    static Lines Traffic() { return BoardTraffic::Take(); }
    // The I2C transactions and the register writes other than bus selections.
    static Lines Writes(const Lines& lines)
    {
        Lines out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [](const std::string& l) { return l.rfind("W ", 0) == 0 || l.rfind("reg ", 0) == 0; });
        return out;
    }
    static std::string RegisterWrite(uint32_t offset, uint32_t value)
    {
        char text[40];
        std::snprintf(text, sizeof text, "reg %X %08X", offset, value);
        return text;
    }
};

} // namespace

TEST_F(ARefUpdateTest, EachModelGetsTheUpdaterOfItsFamily)
{
    enum Kind { None, Dacc, Dstg, Pwm };
    const struct {
        const char* name;
        Kind kind;
        uint32_t pwmRegister;  // Pwm: where setCalPWM writes
    } cases[] = {
        {"ORVAN-7402-dACC-8", Dacc, 0},
        {"ORVAN-5216-dACC-8", Dacc, 0},
        {"ORVAN-7400-dSTG-OEM", Dstg, 0},
        {"ORVAN-7402-dSTG-8-D", Dstg, 0},
        {"ORVAN-3120-LV-6-BNC", Pwm, 0x140},
        {"ORVAN-7402-MULTI-8-D", Pwm, 0x140},
        {"ORVAN-5202-dLV-16-D", Pwm, 0xF0},
        {"orvan-3100-dlv-32-d", Pwm, 0xF0},
        {"ORVAN-5220-POWER", Pwm, 0xF0},
        {"ORVAN-5210M-POWER-8", Pwm, 0xF0},
        {"ORVAN-DI64", None, 0},
        {"ORVAN-7402-V-8-D", None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Describe(c.name);
        const std::shared_ptr<IfUpdateARef> updater = GetARefUpdater(0);
        switch (c.kind) {
        case None:
            EXPECT_EQ(updater, nullptr);
            break;
        case Dacc:
            EXPECT_NE(dynamic_cast<OrvanDAcc*>(updater.get()), nullptr);
            EXPECT_EQ(dynamic_cast<OrvanDStg*>(updater.get()), nullptr);
            break;
        case Dstg:
            EXPECT_NE(dynamic_cast<OrvanDStg*>(updater.get()), nullptr);
            break;
        case Pwm:
            ASSERT_NE(updater, nullptr);
            Traffic();
            EXPECT_EQ(updater->setCalPWM(0, 0x12345), ERR_NONE);
            EXPECT_THAT(Writes(Traffic()), ElementsAre(RegisterWrite(c.pwmRegister, 0x12345)));
            break;
        }
        // The 5202 and power families are one family each, whatever the panel.
        if (c.pwmRegister == 0xF0) {
            EXPECT_NE(dynamic_cast<Orvan5202Family*>(updater.get()), nullptr);
            EXPECT_EQ(dynamic_cast<Orvan52xxPowerFamily*>(updater.get()) != nullptr,
                      std::string(c.name).find("POWER") != std::string::npos);
        }
    }
    // A model without an updater: the changed channel answers 100004 and
    // nothing is written.
    Describe("ORVAN-DI64", kTwoPoints);
    Traffic();
    EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_BOARD_TYPE_NOT_VALID);
    EXPECT_THAT(Traffic(), IsEmpty());
    EXPECT_EQ(GetARefUpdater(129), nullptr);
    EXPECT_EQ(GetARefUpdater(-1), nullptr);
    EXPECT_EQ(ParamUpdateChannelARef(129, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(ParamUpdateChannelARef(-1, 100000), ERR_BOARD_NOT_FOUND);
}

TEST_F(ARefUpdateTest, OnlyChannelZeroExistsOnEveryFamily)
{
    for (const char* name : {"ORVAN-7402-dACC-8", "ORVAN-7400-dSTG-8-D", "ORVAN-3120-LV-6-BNC", "ORVAN-5202-dLV-16-D",
                             "ORVAN-5220-POWER"}) {
        SCOPED_TRACE(name);
        Describe(name, kSteps, 0, 2);
        BoardProps[0].channelStates.aref[1].Changed = 1;
        EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 1), ERR_AREF_CHANNEL_NOT_VALID);
        EXPECT_EQ(GetARefUpdater(0)->updateHardware(129, 0), ERR_BOARD_NOT_FOUND);
        Traffic();
        EXPECT_EQ(ParamUpdateChannelARef(0, 1), ERR_AREF_CHANNEL_NOT_VALID);
        EXPECT_THAT(Writes(Traffic()), IsEmpty());
    }
}

TEST_F(ARefUpdateTest, TheLoopWritesChangedChannelsBelowSixteen)
{
    Describe("ORVAN-3120-LV-6-BNC", kTwoPoints, 0, 17);
    // Channel 16 is beyond the hardware (and the record): never written.
    Changed(0) = 0;
    GetApiConfigData().forceUpdateChannel[1] = 1;
    for (const int asked : {16, 100000}) {
        Traffic();
        if (asked == 100000) {
            // With the force flag every other channel is written; 1..15 do
            // not exist on the board.
            EXPECT_EQ(ParamUpdateChannelARef(0, asked), ERR_AREF_CHANNEL_NOT_VALID);
            EXPECT_THAT(Writes(Traffic()), ElementsAre(RegisterWrite(0x140, 2500)));
        } else {
            EXPECT_EQ(ParamUpdateChannelARef(0, asked), ERR_NONE);
            EXPECT_THAT(Traffic(), IsEmpty());
        }
    }
    GetApiConfigData().forceUpdateChannel[1] = 0;

    // Unchanged and not forced: nothing; changed: written and cleared; the
    // stored group selects.
    Describe("ORVAN-3120-LV-6-BNC", kTwoPoints, 0, 2);
    Changed(0) = 0;
    Traffic();
    EXPECT_EQ(ParamUpdateChannelARef(0, 100000), ERR_NONE);
    EXPECT_THAT(Traffic(), IsEmpty());
    Changed(0) = 1;
    BoardProps[0].channelGroups[GROUP_AREF] = {1};
    EXPECT_EQ(ParamUpdateChannelARef(0, 100001), ERR_NONE);
    EXPECT_THAT(Traffic(), IsEmpty());
    BoardProps[0].channelGroups[GROUP_AREF] = {0};
    EXPECT_EQ(ParamUpdateChannelARef(0, 100001), ERR_NONE);
    EXPECT_THAT(Writes(Traffic()), ElementsAre(RegisterWrite(0x140, 2500)));
    EXPECT_EQ(Changed(0), 0);

    // A failed write keeps the flag, so that the next update tries again.
    Changed(0) = 1;
    BoardTraffic::State().failWriteAt = 0x140;
    EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Changed(0), 1);
    BoardTraffic::State().failWriteAt = ~0u;
    EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_NONE);
    EXPECT_EQ(Changed(0), 0);
}

TEST_F(ARefUpdateTest, TheLoopAnswersTheLastErrorAndDropsWarnings)
{
    // Both channels fail on the 31xx board: channel 0 without its table
    // (100010), then channel 1 (300012); the later error is the answer.
    Describe("ORVAN-3120-LV-6-BNC", "<BaseEEPROM/>", 0, 2);
    BoardProps[0].channelStates.aref[1].Changed = 1;
    EXPECT_EQ(ParamUpdateChannelARef(0, 100000), ERR_AREF_CHANNEL_NOT_VALID);

    // An updater's warning is neither returned nor kept in the flag.
    struct Warns : IfUpdateARef {
        int32_t updateHardware(int, int) override { return -301211; }
        int32_t setCalPWM(int, int) override { return ERR_NONE; }
    };
    Changed(0) = Changed(1) = 1;
    EXPECT_EQ(UpdateARefChannels(0, 100000, [](int) { return std::make_shared<Warns>(); }), ERR_NONE);
    EXPECT_EQ(Changed(0), 0);
    EXPECT_EQ(Changed(1), 0);
}

TEST_F(ARefUpdateTest, BoardsWithoutReferenceChannelsAnswerZero)
{
    for (const char* name : {"ORVAN-DI64", "ORVAN-CNT", "ORVAN-CAN"}) {
        Describe(name, nullptr, 0, 0);
        Traffic();
        EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_AREF, 100000), ERR_NONE) << name;
        EXPECT_THAT(Traffic(), IsEmpty()) << name;
    }
}

TEST_F(ARefUpdateTest, PwmCodeIsTheLineThroughTheTable)
{
    const struct {
        float value;
        uint32_t unit;
        uint32_t code;
    } cases[] = {
        {2.5f, UNIT_VOLT, 2500},   // above the table: the last segment goes on
        {0.5f, UNIT_VOLT, 500},    // below it: the first segment
        {1.5f, UNIT_VOLT, 1500},
        {1500.25f, kMilliVolt, 1500},
    };
    Describe("ORVAN-3120-LV-6-BNC", kTwoPoints);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Bits 20..31 keep what they hold.
        SetRegister(0, 0x140, 0xABC12345);
        Traffic();
        Want(c.value, kRefPosOutEn, c.unit);
        EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_NONE);
        EXPECT_THAT(Writes(Traffic()), ElementsAre(RegisterWrite(0x140, 0xABC00000 | c.code)));
        EXPECT_EQ(Register(0, 0x140), 0xABC00000 | c.code);
    }
    // Halves round away from zero: 0 V is 0, 2 V is 1.
    Describe("ORVAN-3120-LV-6-BNC", R"(<BaseEEPROM>
      <CalMethod><IntRef><ID0>0</ID0><ID1>2</ID1></IntRef></CalMethod>
      <BaseCal><IntRef><ID0>0</ID0><ID1>1</ID1></IntRef></BaseCal></BaseEEPROM>)");
    for (const auto& [volts, code] : {std::pair{1.0f, 1u}, std::pair{3.0f, 2u}, std::pair{0.9f, 0u}}) {
        Want(volts);
        EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_NONE) << volts;
        EXPECT_EQ(Register(0, 0x140) & 0xFFFFF, code) << volts;
    }
}

TEST_F(ARefUpdateTest, PwmTablesThatGiveNoCodeWriteNothing)
{
    const struct {
        const char* what;
        const char* document;
        float value;
        uint32_t unit;
    } cases[] = {
        {"one point", R"(<BaseEEPROM><CalMethod><IntRef><ID0>1.0</ID0><ID1>x</ID1></IntRef></CalMethod>
            <BaseCal><IntRef><ID0>1000</ID0><ID1>2000</ID1></IntRef></BaseCal></BaseEEPROM>)",
         2.5f, UNIT_VOLT},
        {"a value in ampere", kTwoPoints, 2.5f, UNIT_AMPERE},
        {"a value without unit", kTwoPoints, 2.5f, UNIT_KEYWORD},
        {"no method node", "<BaseEEPROM><BaseCal><IntRef><ID0>1</ID0></IntRef></BaseCal></BaseEEPROM>", 2.5f,
         UNIT_VOLT},
        {"no calibration node", "<BaseEEPROM><CalMethod><IntRef><ID0>1</ID0></IntRef></CalMethod></BaseEEPROM>",
         2.5f, UNIT_VOLT},
        {"no document", nullptr, 2.5f, UNIT_VOLT},
        // The line goes on past 0 and past 0xFFFFF: such codes are refused.
        {"a code below 0", kTwoPoints, -1.0f, UNIT_VOLT},
        {"a code above 20 bits", kTwoPoints, 1100.0f, UNIT_VOLT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Describe("ORVAN-3120-LV-6-BNC", c.document);
        Want(c.value, kRefPosOutEn, c.unit);
        Traffic();
        DevLogCapture log(LOG_DEVELOPER_DEBUG);
        EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_INTERNAL_ERROR);
        EXPECT_THAT(Writes(Traffic()), IsEmpty());
        EXPECT_EQ(log.text().find("Unable to interpolate CalPWM") != std::string::npos,
                  std::string(c.what) == "one point");
    }
    // Of two points of one voltage the first stays: 1.5 V lies between the
    // first 1.0 V point and 2.0 V.
    Describe("ORVAN-3120-LV-6-BNC", R"(<BaseEEPROM>
      <CalMethod><IntRef><ID0>1.0</ID0><ID1>1.0</ID1><ID2>2.0</ID2></IntRef></CalMethod>
      <BaseCal><IntRef><ID0>1000</ID0><ID1>3000</ID1><ID2>2000</ID2></IntRef></BaseCal></BaseEEPROM>)");
    Want(1.5f);
    SetRegister(0, 0x140, 0);
    EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_NONE);
    EXPECT_EQ(Register(0, 0x140), 1500u);
    // A failed register write is reported.
    BoardTraffic::State().failWriteAt = 0x140;
    EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_INTERNAL_ERROR);
}

TEST_F(ARefUpdateTest, The5202AndPowerFamiliesFinishWithTheAIUpdate)
{
    // The 5202-dV board's last AI step writes its TCA6424 expander.
    Describe("ORVAN-5202-dLV-16-D", kTwoPoints);
    SetRegister(0, 0xF0, 0x00300000);
    Traffic();
    EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_NONE);
    const Lines writes = Writes(Traffic());
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], RegisterWrite(0xF0, 0x00300000 | 2500));
    EXPECT_THAT(writes[1], ::testing::StartsWith("W 44 84 "));

    Describe("ORVAN-5220-POWER", kTwoPoints, 0x02000009, 1, 8);
    Traffic();
    EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_NONE);
    EXPECT_THAT(Writes(Traffic()), ElementsAre(RegisterWrite(0xF0, 0x00300000 | 2500)));

    // No AI updater for a 5202-dV board with 8 inputs: 100004, after the PWM.
    Describe("ORVAN-5202-dLV-16-D", kTwoPoints, 0, 1, 8);
    Traffic();
    EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_BOARD_TYPE_NOT_VALID);
    EXPECT_THAT(Writes(Traffic()), ElementsAre(RegisterWrite(0xF0, 0x00300000 | 2500)));
    // Without the table the AI step still runs and the table's error stays.
    Describe("ORVAN-5202-dLV-16-D", "<BaseEEPROM><BaseCal/></BaseEEPROM>");
    Traffic();
    EXPECT_EQ(GetARefUpdater(0)->updateHardware(0, 0), ERR_INTERNAL_ERROR);
    EXPECT_THAT(Writes(Traffic()), ElementsAre(::testing::StartsWith("W 44 84 ")));
}

TEST_F(ARefUpdateTest, SelectWordOfTheDAccBoards)
{
    const struct {
        const char* what;
        const char* document;
        float value;
        uint32_t mode;
        int32_t result;
        int word;  // -1: nothing written
    } cases[] = {
        {"4.9 V: step ID1", kSteps, 4.9f, kRefPosOutEn, ERR_NONE, 0xCF},
        {"5 V: step ID2", kSteps, 5.0f, 1, ERR_NONE, 0xC0},
        {"mode 9: the step alone", kSteps, 2.0f, 9, ERR_NONE, 0x07},
        {"below every step", kSteps, 0.5f, kRefPosOutEn, ERR_INTERNAL_ERROR, -1},
        {"no step list", "<BaseEEPROM><BaseCal/></BaseEEPROM>", 2.0f, kRefPosOutEn, ERR_INTERNAL_ERROR, -1},
        {"Disable: no lookup", nullptr, 0.5f, kDisable, ERR_NONE, 0x00},
        {"a step ID8", "<BaseEEPROM><BaseCal><IntRef><ID0>1</ID0><ID8>3</ID8></IntRef></BaseCal></BaseEEPROM>", 4.0f,
         kRefPosOutEn, ERROR_INTCAL_REF_VAL_NOT_VALID, -1},
        {"a step not named ID<n>", "<BaseEEPROM><BaseCal><IntRef><Top>3</Top></IntRef></BaseCal></BaseEEPROM>",
         4.0f, kRefPosOutEn, ERR_INTERNAL_ERROR, -1},
        {"mode 0", kSteps, 2.0f, 0, ERROR_INTCAL_REF_MODE_NOT_VALID, -1},
        {"mode 16", kSteps, 2.0f, 16, ERROR_INTCAL_REF_MODE_NOT_VALID, -1},
        {"mode 11", kSteps, 2.0f, 11, ERROR_INTCAL_REF_MODE_NOT_VALID, -1},
        // Steps of equal voltage: the first wins, as the value item shows it.
        {"equal steps", "<BaseEEPROM><BaseCal><IntRef><ID3>2</ID3><ID0>2</ID0></IntRef></BaseCal></BaseEEPROM>", 2.5f,
         kRefPosOutEn, ERR_NONE, 0xC9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Describe("ORVAN-7402-dACC-8", c.document);
        Want(c.value, c.mode);
        Traffic();
        EXPECT_EQ(ParamUpdateChannelARef(0, 0), c.result);
        const Lines lines = Traffic();
        if (c.word < 0) {
            EXPECT_THAT(Writes(lines), IsEmpty());
            continue;
        }
        // The bus is selected, then the expander at hardware address 1
        // (address byte 0x72) gets its output register.
        char write[24];
        std::snprintf(write, sizeof write, "W 72 01 %02X", c.word);
        EXPECT_THAT(lines, ElementsAre("bus 04000000", "bus 04000000", "bus 04000000", write));
    }
}

TEST_F(ARefUpdateTest, SelectWordOfTheDStgBoards)
{
    Describe("ORVAN-7400-dSTG-8-D", kSteps);
    Want(2.5f);
    Traffic();
    EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_NONE);
    EXPECT_THAT(Writes(Traffic()), ElementsAre("W 72 01 CF"));
    // An excitation-current measurement on input 0: the step code alone,
    // whatever the mode.
    BoardProps[0].channels.ai[0].InputType = 26;
    for (const uint32_t mode : {kRefPosOutEn, 0u}) {
        Want(2.5f, mode);
        Changed(0) = 1;
        EXPECT_EQ(ParamUpdateChannelARef(0, 0), ERR_NONE);
        EXPECT_THAT(Writes(Traffic()), ElementsAre("W 72 01 07"));
    }
}

TEST_F(ARefUpdateTest, TheDirectPwmCommand)
{
    Describe("ORVAN-3120-LV-6-BNC");
    SetRegister(0, 0x140, 0xFFF00000);
    EXPECT_EQ(Set(0, CMD_UPDATE_CALPWM, 0x123456), ERR_NONE);
    EXPECT_EQ(Register(0, 0x140), 0xFFF23456u);
    for (const char* name : {"ORVAN-7402-dACC-8", "ORVAN-7402-dSTG-8-D"}) {
        Describe(name);
        Traffic();
        EXPECT_EQ(Set(0, CMD_UPDATE_CALPWM, 1), ERR_COMMAND_INVALID) << name;
        EXPECT_THAT(Traffic(), IsEmpty());
    }
    Describe("ORVAN-DI64");
    EXPECT_EQ(Set(0, CMD_UPDATE_CALPWM, 1), ERR_INTERNAL_ERROR);
}

TEST_F(ARefUpdateTest, InternalCalibrationSourceFromStepAndMode)
{
    const struct {
        int32_t step, mode;
        int32_t result;
        int word;  // -1: no word written
    } cases[] = {
        {2, 4, ERR_NONE, 0xCF},
        {1, 1, ERR_NONE, 0xC6},
        {8, 8, ERR_NONE, 0xFD},
        {2, 9, ERR_NONE, 0x07},
        {2, 10, ERROR_INTCAL_REF_MODE_NOT_VALID, -1},
        {2, 0, ERROR_INTCAL_REF_MODE_NOT_VALID, -1},
        {0, 4, ERROR_INTCAL_REF_VAL_NOT_VALID, -1},
        {9, 4, ERROR_INTCAL_REF_VAL_NOT_VALID, -1},
        {9, 10, ERROR_INTCAL_REF_VAL_NOT_VALID, -1},
    };
    for (const char* name : {"ORVAN-7402-dACC-8", "ORVAN-5216-dACC-8", "ORVAN-7400-dSTG-OEM"}) {
        Describe(name);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " step " + std::to_string(c.step) + " mode " + std::to_string(c.mode));
            BoardProps[0].refValue = c.step;
            BoardProps[0].refMode = c.mode;
            Traffic();
            EXPECT_EQ(ParamUpdateIntCal(0), c.result);
            // The expander's pins are made outputs first, in every case.
            Lines expected = {"W 72 03 00", "W 72 02 00"};
            if (c.word >= 0) {
                char write[24];
                std::snprintf(write, sizeof write, "W 72 01 %02X", c.word);
                expected.push_back(write);
            }
            EXPECT_EQ(Writes(Traffic()), expected);
            // The command answers that it is deprecated, and logs a failure.
            DevLogCapture log(LOG_DEVELOPER_DEBUG);
            EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_INTCAL, 0), WARNING_FUNCTION_DEPRECATED);
            bool logged = false;
            for (const auto& record : log.records())
                logged |= record.head.rfind("CmdUpdateParamIntCal", 0) == 0 && record.level == "*E*" &&
                          c.result > 0 && record.message == ErrorConstantToString(c.result);
            EXPECT_EQ(logged, c.result > 0);
        }
    }
    // The family row without a routine, and models with no row: 100004 and
    // no traffic.
    for (const char* name : {"QELTA STG-8", "ORVAN-3120-LV-6-BNC", "ORVAN-DI64"}) {
        Describe(name);
        BoardProps[0].refValue = 2;
        BoardProps[0].refMode = 4;
        Traffic();
        EXPECT_EQ(ParamUpdateIntCal(0), ERR_BOARD_TYPE_NOT_VALID) << name;
        EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_INTCAL, 0), WARNING_FUNCTION_DEPRECATED) << name;
        EXPECT_THAT(Traffic(), IsEmpty()) << name;
    }
    EXPECT_EQ(ParamUpdateIntCal(129), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(_ParamUpdateIntCal_Orvan_dACC(-1), ERR_BOARD_NOT_FOUND);
}
