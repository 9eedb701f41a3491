#pragma once
// The 7402-MULTI channel update: the blocks that turn a channel's settings
// into its 24-bit TCA6424 word (both variants), the excitation (TCA6424 bits
// plus the two codes of the channel's AD5627R DAC from the base-EEPROM
// calibration tables), the per-channel calibration values behind the
// channel factor and offset, and the two updater classes the factory makes.

#include "ChannelUpdateAI.h"
#include "Scalar.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace paramupdateai {

// The model classes the front-end variants derive from; they hold nothing.
class orvan7402_multi_common {};
class orvan7402_multi_std : public orvan7402_multi_common {};
class orvan7402_multi_custa : public orvan7402_multi_common {};

// Excitation current (mA) -> line voltage (mV), first point of a current kept.
using LineVoltageTable = std::map<double, double>;
using IdPairTable = std::map<double, double>;

// A calibration text as a number: a whole finite decimal number, blanks
// around it allowed; nothing for anything else.
std::optional<double> ReadCalNumber(std::string_view text);
std::optional<double> ReadCalNumber(const pugi::xml_node& node);

// An excitation value with the DAC code that produces it; a fresh record has
// the value 0 with no unit and code 0.
struct tagExcVals {
    VALUEUNIT Exc{0.0f, UNIT_NONE};
    uint32_t DacCode = 0;
};

// Calibration points of a table description: (n of "ID<n>", value).
using CalWindow = std::vector<std::pair<int, float>>;

// The "Tag" of a table no lookup has set yet (neither of the two current
// ranges).
constexpr int kExcTableTagUnset = -1;

// Each block takes the word, clears the bits it owns, sets those of the
// current setting and answers an API code; a failed lookup still leaves a
// complete word (the "other" row of its table).
class ChannelUpdateAI_7402_MULTI_common : public IfChannelUpdate, public orvan7402_multi_common {
public:
    // The interface's operations both variants share.
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) override;
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }

    // Variant slots, after the interface's own.
    virtual int32_t GetRangePortExpanderVal(int boardno, int channelno, int* i2cval);
    virtual int32_t GetExcitationVoltageForCurrent(const Scalar& current, Scalar* voltage) = 0;
    virtual int32_t GetExcitationCurrentLimitForVoltage(const Scalar& voltage, Scalar* current) = 0;
    virtual int32_t GetSourceSelectPortExpanderVal(int boardno, int channelno, int* i2cval) = 0;
    virtual int GetSourceSelectChannel() = 0;

    // Low-pass bits 16, 17 (both variants).
    int32_t GetLPFPortExpanderVal(int boardno, int channelno, int* i2cval);

    // The channel's TCA6424 (address byte 0x44) on its own bus: 769 for a
    // channel without one (above 7), else the driver's answer.
    int32_t SetPortExpander(int boardno, int channelno, uint32_t i2c_val);

    // The two DAC codes of the channel's excitation: DAC A the voltage (or
    // the compliance voltage of a current), DAC B the current (or the
    // current limit of a voltage), with the "Tag" of each table used.
    int32_t GetExcitationDACValues(int boardno, int channelno, tagExcVals* dac_a, tagExcVals* dac_b, int* TableTag_a,
                                   int* TableTag_b);
    int32_t GetExcitationDACValues_Volt(int boardno, int channelno, Scalar excvu, bool current_given,
                                        tagExcVals* dacout_a, tagExcVals* dacout_b, int* TableTag_a,
                                        int* TableTag_b);
    int32_t GetExcitationDACValues_Current(int boardno, int channelno, Scalar excvu, bool voltage_given,
                                           tagExcVals* dacout_a, tagExcVals* dacout_b, int* TableTag_a,
                                           int* TableTag_b);
    // The two calibration points around the value in the table of its
    // quantity, with their DAC codes.
    int32_t GetExcitationTablePoints(int boardno, int channelno, Scalar excvu, tagExcVals* upperExc,
                                     tagExcVals* lowerExc, int* TableTag_a, int* TableTag_b);
    // The two points of a table description around val (points stored in
    // falling order; the outermost segment at either end).
    static int32_t GetCalValWindow(CalWindow& out, pugi::xml_node basenode, float val);

    // Calibration values of the base-EEPROM and self-calibration documents;
    // a missing node or a text that is no number gives the default.
    static float GetExcCurMonitorGain(int boardno, int channelno);
    static float GetExcVoltMonitorGain(int boardno, int channelno);
    static float GetExcCurMonitorOffset(int boardno, int channelno);
    static float GetExcVoltMonitorOffset(int boardno, int channelno);
    // The line voltage (mV) of a three-wire channel at its excitation current.
    static float GetThreeWireLineResOffset(int boardno, int channelno);
    static Scalar GetLineResBaseCalValue(int channel_no, Scalar excitation, pugi::xml_node root);
    static Scalar GetLineResSelfCalValue(int channel_no, Scalar excitation, pugi::xml_node root);
    static int32_t LoadLineResBaseCalTable(int channel_no, pugi::xml_node root, LineVoltageTable& out);
    static int32_t LoadLineResSelfCalTable(int channel_no, pugi::xml_node root, LineVoltageTable& out);
    static int32_t ReadIdPairTable(pugi::xml_node calMethod, pugi::xml_node calValues, IdPairTable& out);
    static Scalar InterpolateLineResVoltage(const LineVoltageTable& table, Scalar excitation);

    // The channel's FPGA linearisation: off (bit n of BAR 1 0x250 cleared),
    // the RTD table, or the table of the channel's 129-point list.
    int32_t UpdateLinearization(int boardno, int channelno);
    int32_t UpdateLinearizationRTD(int boardno, int channelno);
    int32_t UpdateLinearizationTable(int boardno, int channelno);

protected:
    virtual const char* Name() const = 0;

    // 100010 when channels use more than one kind of internal source
    // ("Short", "CalSource", "ExtRef"), else 0; logged as an error.
    int32_t CheckExclusiveSource(int boardno, const char* function);

    // How a variant wires its excitation into the expander word.
    struct ExcitationWiring {
        uint32_t clearedBits;        // cleared first
        bool onInVoltageMode;        // bit 21 set in mode "Voltage" before any test
        uint32_t below27VBit;        // set for a voltage (or compliance voltage) below 27 V
        bool storeShadow;            // the word written becomes the channel's shadow
        uint32_t writtenExtraBits;   // ORed into the word written (not into the word kept)
        uint32_t expanderSettleMs;   // after the expander write
        uint32_t dacSettleMs;        // between DAC A and DAC B
    };
    int32_t SetExcitation(int boardno, int channelno, int* i2cval, const ExcitationWiring& wiring,
                          const char* function);
    // DAC A (input register only), the pause, DAC B (both outputs update).
    int32_t WriteExcitationDacs(int boardno, int channelno, uint32_t codeA, uint32_t codeB, uint32_t settleMs,
                                const char* function);
    int32_t ExcitationLine(int boardno, int channelno, Scalar excvu, UnitCode unit, tagExcVals* out, int* TableTag_a,
                           int* TableTag_b, const char* function);
    // Bits of the input configuration that both variants encode alike; the
    // variant's own rows are in its ModeInputBits.
    int32_t ModeInputCommon(int boardno, int channelno, int* i2cval, bool* handled);
    virtual int32_t ModeInputBits(uint32_t inputType, uint32_t* bits) = 0;

public:
    // Input configuration bits 5, 6, 7, 9, 11, 15, then the source select on
    // the source-select channel.
    int32_t GetModeInputPortExpanderVal(int boardno, int channelno, int* i2cval);
};

class ChannelUpdateAI_7402_MULTI_STD : public ChannelUpdateAI_7402_MULTI_common, public orvan7402_multi_std {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    // The board-wide source expander (PCA9554, address byte 0x70, bus of
    // channel 0, output register).
    int32_t finalizeUpdate(int boardno) override;
    // Current limit: 100 mA up to 5 V, else 500 mW / U. Compliance voltage:
    // 24 V up to 20 mA, 10 V up to 60 mA, else 5 V.
    int32_t GetExcitationVoltageForCurrent(const Scalar& current, Scalar* voltage) override;
    int32_t GetExcitationCurrentLimitForVoltage(const Scalar& voltage, Scalar* current) override;

    // Mode "CAN": the fixed word 0x60880F and 24 V with a 200 mA limit.
    int32_t UpdateChannelAsCAN(int boardno, int channelno);
    // Excitation bits 21, 22 and 12, then the DACs.
    int32_t GetDACPortExpanderVal_SetDAC(int boardno, int channelno, int* i2cval);

    int32_t GetSourceSelectPortExpanderVal(int, int, int*) override { return 0; }
    int GetSourceSelectChannel() override { return 0; }

    int32_t GetHPFPortExpanderVal(int boardno, int channelno, int* i2cval);
    int32_t GetQBridgePortExpanderVal(int boardno, int channelno, int* i2cval);
    int32_t GetShuntPortExpanderVal(int boardno, int channelno, int* i2cval);
    int32_t GetBridgeShuntPortExpanderVal(int boardno, int channelno, int* i2cval);

protected:
    const char* Name() const override { return "paramupdateai::ChannelUpdateAI_7402_MULTI_STD"; }
    int32_t ModeInputBits(uint32_t inputType, uint32_t* bits) override;
};

class ChannelUpdateAI_7402_MULTI_S1 : public ChannelUpdateAI_7402_MULTI_common, public orvan7402_multi_custa {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    // Channel 6 again (its word carries the board-wide source bits), 8 ms;
    // nothing (0) on a board whose features declare no channel 6.
    int32_t finalizeUpdate(int boardno) override;
    // Current limit: 120 mA up to 10 V, 50 up to 15 V, 40 up to 20 V, else
    // 30. Compliance voltage: 32 V up to 20 mA, 15 V up to 60 mA, else 10 V.
    int32_t GetExcitationVoltageForCurrent(const Scalar& current, Scalar* voltage) override;
    int32_t GetExcitationCurrentLimitForVoltage(const Scalar& voltage, Scalar* current) override;

    // Excitation bits 21, 1 and 12, then the DACs; the channel's shadow is
    // left alone.
    int32_t GetDACPortExpanderVal_SetDAC(int boardno, int channelno, int* i2cval);

    // Bits 22 ("CalSource") and 23 ("ExtRef") of the board-wide source.
    int32_t GetSourceSelectPortExpanderVal(int boardno, int channelno, int* i2cval) override;
    int GetSourceSelectChannel() override { return 6; }

    int32_t GetShuntPortExpanderVal(int boardno, int channelno, int* i2cval);
    int32_t GetCurrentShuntPortExpanderVal(int boardno, int channelno, int* i2cval);

protected:
    const char* Name() const override { return "paramupdateai::ChannelUpdateAI_7402_MULTI_S1"; }
    int32_t ModeInputBits(uint32_t inputType, uint32_t* bits) override;
};

// The updater of a 7402-MULTI board by its base and connector model ids:
// STD, S1, or null with 100010 in result.
ChannelUpdatePtr MakeMulti7402Updater(int32_t baseModelId, int32_t conModelId, int32_t* result);

} // namespace paramupdateai
