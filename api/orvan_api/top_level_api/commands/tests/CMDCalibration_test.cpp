// The common-mode and capacitive trims of the calibration commands: which
// worker a board model gets, and the chip traffic each worker produces from
// the board's calibration data.

#include "CMDCalibration.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include "../../../tests/unit_support/i2c_bus_backend.h"
#include "../../../tests/unit_support/managers_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using ::testing::IsEmpty;

namespace {

using Transcript = std::vector<std::string>;

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The chip traffic as the transcript of the bus shows it; the byte layout of
// each chip is that of its driver.
Transcript Bus(uint32_t code) { return {"bus " + Hex(code, 8)}; }

std::string Bytes(uint32_t value, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + Hex((value >> (8 * i)) & 0xFF, 2);
    return text;
}

// The PCA9535 of a 7402-dACC channel (hardware address = channel) on bus 10.
constexpr uint32_t kDaccBus = 0x4000000;
uint8_t Pca9535Address(int channel) { return static_cast<uint8_t>((0x20 | channel) * 2); }
Transcript Pca9535In(int channel, uint16_t word)
{
    const uint8_t a = Pca9535Address(channel);
    return {"bus " + Hex(kDaccBus, 8), "W " + Hex(a, 2) + " 00", "R " + Hex(a + 1, 2) + Bytes(word, 2)};
}
Transcript Pca9535Out(int channel, uint16_t word)
{
    return {"bus " + Hex(kDaccBus, 8), "W " + Hex(Pca9535Address(channel), 2) + " 02" + Bytes(word, 2)};
}
// The AD5245 at hardware address 1 and the TPL0401A at address byte 92.
Transcript Ad5245(uint8_t wiper) { return {"W 5A 00" + Bytes(wiper, 1)}; }
Transcript Tpl0401a(uint8_t wiper) { return {"W 5C 00" + Bytes(wiper, 1)}; }
// The power boards' multiplexer (address byte 224) and expander (68) on
// bus 0x40000.
constexpr uint32_t kPowerBus = 0x40000;
Transcript Pca9546(int output) { return {"bus 00040000", "W E0" + Bytes(1u << (3 - output), 1)}; }
Transcript Tca6424In(uint32_t value) { return {"bus 00040000", "W 44 84", "R 45" + Bytes(value, 3)}; }
Transcript Tca6424Out(uint32_t value) { return {"bus 00040000", "W 44 84" + Bytes(value, 3)}; }

Transcript Join(std::initializer_list<Transcript> parts)
{
    Transcript all;
    for (const Transcript& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Transcript Repeat(const Transcript& part, int times)
{
    Transcript all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One open board (handle 7) whose model, AI channel count and calibration
// data the test chooses; its I2C buses are the test's.
class CalibrationTrimTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        BoardCount = 1;
        BoardProps[0].open = 1;
        BoardProps[0].handle = 7;
    }

    // The board's name in its property document, its AI count, and the
    // children of the BaseCal node of its base EEPROM document (null: the
    // board holds no base EEPROM document).
    static void Describe(const char* name, uint32_t aiChannels, const char* baseCal)
    {
        OrvanBoard& board = *OrvanBoardMgr::Instance().getBoardAt(0);
        auto properties = std::make_shared<pugi::xml_document>();
        properties->append_child("Board").append_child("BoardInfo").append_child("BoardName").text() = name;
        board.setPropertiesXML(properties);
        BoardProps[0].propChannelCount[KIND_AI] = aiChannels;
        XmlDocumentPtr base;
        if (baseCal) {
            base = std::make_shared<pugi::xml_document>();
            const std::string text = std::string("<BaseEEProm><BaseCal>") + baseCal + "</BaseCal></BaseEEProm>";
            EXPECT_TRUE(base->load_string(text.c_str())) << text;
        }
        board.setBaseE2PromXML(base, base ? E2PROM_SOURCE_E2PROM : E2PROM_SOURCE_NONE);
    }

    static int32_t Update(uint32_t command, int channel) { return InternalSetParam_i32(0, command, channel, true); }

    static i2c_bus::Bus& Chips() { return I2CBusBackend::Bus(); }

    using ChipValues = std::map<std::pair<uint32_t, uint8_t>, uint32_t>;

    // A command run of a case table: the channel argument, the board's
    // calibration data, an address byte that is not acknowledged (0: none),
    // the answer and the traffic.
    struct TrimCase {
        const char* what;
        int channel;
        const char* baseCal;
        uint8_t silent;
        int32_t result;
        Transcript traffic;
    };

    // Runs the command on a fresh bus whose chips read the given values and
    // where the address byte silent (0: none) is not acknowledged; checks
    // the result and the traffic.
    static void Expect(const char* what, uint32_t command, int channel, const ChipValues& chips, uint8_t silent,
                       int32_t result, const Transcript& traffic)
    {
        Chips() = i2c_bus::Bus{};
        Chips().chips = chips;
        if (silent)
            Chips().silent = {silent};
        EXPECT_EQ(Update(command, channel), result) << what;
        EXPECT_EQ(I2CBusBackend::Transcript(), traffic) << what;
    }

    I2CBusBackend bus;
};

TEST_F(CalibrationTrimTest, TheBoardModelChoosesTheWorker)
{
    // No calibration document and no channels: each worker shows itself by
    // its first step.
    const struct {
        const char* name;
        int32_t cmr;
        int32_t ctrimm;
        bool selectsBus10;  // the 7402-dACC worker selects its bus before anything else
    } cases[] = {
        {"ORVAN-7402-dACC", ERR_INTERNAL_ERROR, ERR_TARGET_UNKNOWN, true},
        {"orvan-7402-DACC", ERR_INTERNAL_ERROR, ERR_TARGET_UNKNOWN, true},
        {"ORVAN-7402-MULTI", ERR_INTERNAL_ERROR, ERR_TARGET_UNKNOWN, false},
        {"ORVAN-3120-LV", ERR_NONE, ERR_INTERNAL_ERROR, false},
        {"ORVAN-3103-LV", ERR_NONE, ERR_INTERNAL_ERROR, false},
        {"Orvan-3120-Acc", ERR_NONE, ERR_INTERNAL_ERROR, false},
        {"ORVAN-5220-POWER", ERR_NONE, ERR_NONE, false},
        {"ORVAN-5210M-POWER", ERR_NONE, ERR_NONE, false},
        {"ORVAN-7402-dSTG", ERR_TARGET_UNKNOWN, ERR_TARGET_UNKNOWN, false},
        {"ORVAN-3120", ERR_TARGET_UNKNOWN, ERR_TARGET_UNKNOWN, false},
        // the model names of the property documents begin with the family name
        {"ORVAN-3120-LV-6-BNC", ERR_NONE, ERR_INTERNAL_ERROR, false},
        {"ORVAN-5220-POWER-8", ERR_NONE, ERR_NONE, false},
        {"ORVAN-7402-dACC-8-D", ERR_INTERNAL_ERROR, ERR_TARGET_UNKNOWN, true},
        {"ORVAN-DI64-64", ERR_TARGET_UNKNOWN, ERR_TARGET_UNKNOWN, false},
    };
    for (const auto& c : cases) {
        Describe(c.name, 0, nullptr);
        Chips().transcript.clear();
        EXPECT_EQ(Update(CMD_UPDATE_CMR, INDEX_ALL_CHANNELS), c.cmr) << c.name;
        EXPECT_EQ(I2CBusBackend::Transcript(), c.selectsBus10 ? Bus(kDaccBus) : Transcript{}) << c.name;
        Chips().transcript.clear();
        EXPECT_EQ(Update(CMD_UPDATE_CTRIMM, INDEX_ALL_CHANNELS), c.ctrimm) << c.name;
        EXPECT_THAT(I2CBusBackend::Transcript(), IsEmpty()) << c.name;
    }
}

TEST_F(CalibrationTrimTest, The7402dAccWorkerRunsItsThreePasses)
{
    const char* const kBothChannels = "<AI0><CMR><ID0>+37</ID0></CMR></AI0><AI1><CMR><ID0> 200 </ID0></CMR></AI1>";
    // Pass 1 keeps each channel's input word and clears bits 12 and 13; pass
    // 2 sets them, writes the potentiometer and clears them again; pass 3
    // writes the kept words back.
    const Transcript pass2Channel0 = Join({Pca9535Out(0, 0x3234), Ad5245(37), Pca9535Out(0, 0x0234)});
    const Transcript pass2Channel1 = Join({Pca9535Out(1, 0xFFFF), Ad5245(200), Pca9535Out(1, 0xCFFF)});
    const TrimCase cases[] = {
        {"both channels", INDEX_ALL_CHANNELS, kBothChannels, 0, ERR_NONE,
         Join({Bus(kDaccBus), Pca9535In(0, 0x1234), Pca9535Out(0, 0x0234), Pca9535In(1, 0xFFFF),
               Pca9535Out(1, 0xCFFF), pass2Channel0, pass2Channel1, Pca9535Out(0, 0x1234), Pca9535Out(1, 0xFFFF)})},
        {"channel 1 alone", 1, kBothChannels, 0, ERR_NONE,
         Join({Bus(kDaccBus), Pca9535In(1, 0xFFFF), Pca9535Out(1, 0xCFFF), pass2Channel1, Pca9535Out(1, 0xFFFF)})},
        {"empty and unreadable values write 128", INDEX_ALL_CHANNELS,
         "<AI0><CMR><ID0/></CMR></AI0><AI1><CMR><ID0>1x</ID0></CMR></AI1>", 0, ERR_NONE,
         Join({Bus(kDaccBus), Pca9535In(0, 0x1234), Pca9535Out(0, 0x0234), Pca9535In(1, 0xFFFF),
               Pca9535Out(1, 0xCFFF), Pca9535Out(0, 0x3234), Ad5245(128), Pca9535Out(0, 0x0234),
               Pca9535Out(1, 0xFFFF), Ad5245(128), Pca9535Out(1, 0xCFFF), Pca9535Out(0, 0x1234),
               Pca9535Out(1, 0xFFFF)})},
        // A missing value ends the command where it is found: channel 1
        // keeps bits 12 and 13 set, and no word is written back.
        {"channel 1 without CMR", INDEX_ALL_CHANNELS, "<AI0><CMR><ID0>+37</ID0></CMR></AI0><AI1><CMRCap><ID0>3</ID0></CMRCap></AI1>",
         0, ERR_INTERNAL_ERROR,
         Join({Bus(kDaccBus), Pca9535In(0, 0x1234), Pca9535Out(0, 0x0234), Pca9535In(1, 0xFFFF),
               Pca9535Out(1, 0xCFFF), pass2Channel0, Pca9535Out(1, 0xFFFF)})},
        {"no calibration node for channel 1", INDEX_ALL_CHANNELS, "<AI0><CMR><ID0>+37</ID0></CMR></AI0>", 0,
         ERR_INTERNAL_ERROR,
         Join({Bus(kDaccBus), Pca9535In(0, 0x1234), Pca9535Out(0, 0x0234), Pca9535In(1, 0xFFFF),
               Pca9535Out(1, 0xCFFF), pass2Channel0, Pca9535Out(1, 0xFFFF)})},
        {"no base EEPROM document", INDEX_ALL_CHANNELS, nullptr, 0, ERR_INTERNAL_ERROR, Bus(kDaccBus)},
        // A potentiometer that does not answer costs its attempts, not the result.
        {"potentiometer does not answer", 1, kBothChannels, 0x5A, ERR_NONE,
         Join({Bus(kDaccBus), Pca9535In(1, 0xFFFF), Pca9535Out(1, 0xCFFF), Pca9535Out(1, 0xFFFF),
               Repeat({"NAK 5A"}, 11), Pca9535Out(1, 0xCFFF), Pca9535Out(1, 0xFFFF)})},
    };
    for (const auto& c : cases) {
        Describe("ORVAN-7402-dACC", 2, c.baseCal);
        Expect(c.what, CMD_UPDATE_CMR, c.channel,
               {{{kDaccBus, Pca9535Address(0)}, 0x1234}, {{kDaccBus, Pca9535Address(1)}, 0xFFFF}}, c.silent, c.result,
               c.traffic);
    }
}

TEST_F(CalibrationTrimTest, The7402MultiWorkerWritesEachChannelsPotentiometerOnItsOwnBus)
{
    const TrimCase cases[] = {
        // Channel 1 has no value and is skipped; an unreadable value writes 64.
        {"three channels", INDEX_ALL_CHANNELS,
         "<AI0><CMR><ID0>10</ID0></CMR></AI0><AI1/><AI2><CMR><ID0>abc</ID0></CMR></AI2>", 0, ERR_NONE,
         Join({Bus(0x10000), Tpl0401a(10), Bus(0x20000), Bus(0x40000), Tpl0401a(64)})},
        {"no calibration node for channel 1", INDEX_ALL_CHANNELS, "<AI0><CMR><ID0>10</ID0></CMR></AI0>", 0,
         ERR_INTERNAL_ERROR, Join({Bus(0x10000), Tpl0401a(10), Bus(0x20000)})},
        // Channel 8 has no bus of its own: it is skipped.
        {"channel without a bus", 8, "<AI8><CMR><ID0>10</ID0></CMR></AI8>", 0, ERR_NONE, {}},
        {"no base EEPROM document", 0, nullptr, 0, ERR_INTERNAL_ERROR, {}},
        {"potentiometer does not answer", 0, "<AI0><CMR><ID0>10</ID0></CMR></AI0>", 0x5C, ERR_NONE,
         Join({Bus(0x10000), Repeat({"NAK 5C"}, 10)})},
    };
    for (const auto& c : cases) {
        Describe("ORVAN-7402-MULTI", c.channel == 8 ? 9 : 3, c.baseCal);
        Expect(c.what, CMD_UPDATE_CMR, c.channel, {}, c.silent, c.result, c.traffic);
    }
}

TEST_F(CalibrationTrimTest, PowerBoardsPutTheNibblesIntoTheExpanderOfChannels4To7)
{
    // The expander of every channel reads 0xA5A5A5; the common-mode trims
    // go to bits 4-7 (low) and 12-15 (high), the tuning to bits 0-3 and 8-11.
    const struct {
        const char* what;
        uint32_t command;
        int channel;
        const char* baseCal;
        uint8_t silent;  // an address byte that is not acknowledged
        int32_t result;
        Transcript traffic;
    } cases[] = {
        {"common mode, both channels", CMD_UPDATE_CMR, INDEX_ALL_CHANNELS,
         "<AI4><CMR_Lo><ID0>3</ID0></CMR_Lo><CMR_Hi><ID0>12</ID0></CMR_Hi></AI4>"
         "<AI5><CMR_Lo><ID0></ID0></CMR_Lo><CMR_Hi><ID0>20</ID0></CMR_Hi></AI5>",
         0, WARNING_AI_CAL_CMR_ADJUSTED,
         Join({Pca9546(0), Tca6424In(0xA5A5A5), Tca6424Out(0xA5C535), Pca9546(1), Tca6424In(0xA5A5A5),
               Tca6424Out(0xA5F575)})},
        {"tuning, both channels", CMD_UPDATE_CTRIMM, INDEX_ALL_CHANNELS,
         "<AI4><HfTune_Lo><ID0> 9 </ID0></HfTune_Lo><HfTune_Hi><ID0>0</ID0></HfTune_Hi></AI4>"
         "<AI5><HfTune_Lo><ID0>-4</ID0></HfTune_Lo><HfTune_Hi><ID0>15</ID0></HfTune_Hi></AI5>",
         0, WARNING_AI_CAL_HF_TUNE_ADJUSTED,
         Join({Pca9546(0), Tca6424In(0xA5A5A5), Tca6424Out(0xA5A0A9), Pca9546(1), Tca6424In(0xA5A5A5),
               Tca6424Out(0xA5AFA0)})},
        // Missing values count as empty texts.
        {"no values", CMD_UPDATE_CTRIMM, 5, "", 0, ERR_NONE,
         Join({Pca9546(1), Tca6424In(0xA5A5A5), Tca6424Out(0xA5A7A7)})},
        // An unreadable value is an error that a later warning does not
        // replace; the nibble is 0 and the expander is still written.
        {"unreadable, then clamped", CMD_UPDATE_CMR, 4,
         "<AI4><CMR_Lo><ID0>x</ID0></CMR_Lo><CMR_Hi><ID0>99</ID0></CMR_Hi></AI4>", 0, ERR_INVALID_VALUE,
         Join({Pca9546(0), Tca6424In(0xA5A5A5), Tca6424Out(0xA5F505)})},
        {"channel without trims", CMD_UPDATE_CMR, 2, "", 0, ERR_NONE, {}},
        {"multiplexer does not answer", CMD_UPDATE_CMR, 4, "", 0xE0, ERR_SET_VALUE,
         Repeat({"bus 00040000", "NAK E0"}, 11)},
        {"expander does not answer", CMD_UPDATE_CMR, 4, "", 0x44, ERR_SET_VALUE,
         Join({Pca9546(0), Repeat({"bus 00040000", "NAK 44"}, 11)})},
    };
    for (const auto& c : cases) {
        Describe("ORVAN-5220-POWER", 6, c.baseCal);
        Expect(c.what, c.command, c.channel, {{{kPowerBus, 0x44}, 0xA5A5A5}}, c.silent, c.result, c.traffic);
    }
}

TEST_F(CalibrationTrimTest, LowVoltageBoardsHaveNoPotentiometersAndStepTheirCapacitiveTrims)
{
    Describe("ORVAN-3103-LV", 2, "<AI0><CMR><ID0>5</ID0></CMR></AI0><AI1/>");
    EXPECT_EQ(Update(CMD_UPDATE_CMR, INDEX_ALL_CHANNELS), ERR_NONE);
    // Channels without a trim value are skipped.
    EXPECT_EQ(Update(CMD_UPDATE_CTRIMM, INDEX_ALL_CHANNELS), ERR_NONE);
    // A channel without a calibration node ends the command.
    Describe("ORVAN-3103-LV", 3, "<AI0/><AI1/>");
    EXPECT_EQ(Update(CMD_UPDATE_CTRIMM, INDEX_ALL_CHANNELS), ERR_INTERNAL_ERROR);
    // The trim steps the channel's expander: data low and deselected, select
    // on the channel's bus, four pulses, deselect.
    Describe("ORVAN-3103-LV", 2, "<AI0/><AI1><CMRCap><ID0>4</ID0></CMRCap></AI1>");
    EXPECT_EQ(Update(CMD_UPDATE_CTRIMM, INDEX_ALL_CHANNELS), ERR_NONE);
    std::vector<std::string> trim = {"bus 00020000", "W 44 84 00 00 00", "bus 00020000", "W 44 84 10 00 00"};
    for (int step = 0; step < 4; ++step)
        trim.insert(trim.end(), {"W 44 84 30 00 00", "W 44 84 10 00 00"});
    trim.insert(trim.end(), {"bus 00020000", "W 44 84 00 00 00"});
    EXPECT_EQ(I2CBusBackend::Transcript(), trim);
    // A failed trim step answers 100010.
    Describe("ORVAN-3103-LV", 2, "<AI0/><AI1><CMRCap><ID0>4</ID0></CMRCap></AI1>");
    I2CBusBackend::Bus().silent.insert(0x44);
    EXPECT_EQ(Update(CMD_UPDATE_CTRIMM, INDEX_ALL_CHANNELS), ERR_INTERNAL_ERROR);
}

} // namespace
