#pragma once
// Building blocks of the 7402-MULTI channel update: the blocks that turn a
// channel's settings into its 24-bit TCA6424 word (both variants) and the
// per-channel calibration values behind the channel factor and offset.
// The channel update, its excitation and the board-wide step build on them.

#include "ChannelUpdateAI.h"
#include "Scalar.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>

namespace paramupdateai {

// The model classes the front-end variants derive from; they hold nothing.
class orvan7402_multi_common {};
class orvan7402_multi_std : public orvan7402_multi_common {};
class orvan7402_multi_custa : public orvan7402_multi_common {};

// Excitation current (mA) -> line voltage (mV), first point of a current kept.
using LineVoltageTable = std::map<double, double>;
using IdPairTable = std::map<double, double>;

// Each block takes the word, clears the bits it owns, sets those of the
// current setting and answers an API code; a failed lookup still leaves a
// complete word (the "other" row of its table).
class ChannelUpdateAI_7402_MULTI_common : public IfChannelUpdate, public orvan7402_multi_common {
public:
    // Variant slots, after the interface's own.
    virtual int32_t GetRangePortExpanderVal(int boardno, int channelno, int* i2cval);
    virtual int32_t GetExcitationVoltageForCurrent(const Scalar& current, Scalar* voltage) = 0;
    virtual int32_t GetExcitationCurrentLimitForVoltage(const Scalar& voltage, Scalar* current) = 0;
    virtual int32_t GetSourceSelectPortExpanderVal(int boardno, int channelno, int* i2cval) = 0;
    virtual int GetSourceSelectChannel() = 0;

    // Low-pass bits 16, 17 (both variants).
    int32_t GetLPFPortExpanderVal(int boardno, int channelno, int* i2cval);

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
    // Bits 22 ("CalSource") and 23 ("ExtRef") of the board-wide source.
    int32_t GetSourceSelectPortExpanderVal(int boardno, int channelno, int* i2cval) override;
    int GetSourceSelectChannel() override { return 6; }

    int32_t GetShuntPortExpanderVal(int boardno, int channelno, int* i2cval);
    int32_t GetCurrentShuntPortExpanderVal(int boardno, int channelno, int* i2cval);

protected:
    const char* Name() const override { return "paramupdateai::ChannelUpdateAI_7402_MULTI_S1"; }
    int32_t ModeInputBits(uint32_t inputType, uint32_t* bits) override;
};

} // namespace paramupdateai
