#pragma once
// The per-model AI updaters that the factory hands out.

#include "ChannelUpdateAI.h"
#include "orvan_board_prop.h"

namespace paramupdateai {

// Eight channels: 0..3 voltage inputs with their own ADC settings, 4..7
// power channels behind a multiplexer, each with an expander whose bit 16
// switches an analog low-pass filter.
class ChannelUpdateAI_52xx_Power : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int boardno) override;
    int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) override;
    int32_t UpdateAfterSampleRate(int boardno, int channelno) override { return UpdateAdcConvertSkip(boardno, channelno); }

    int32_t UpdateRange(int boardno, int channelno);
    int32_t UpdateInputType(int boardno, int channelno);
    int32_t UpdateAdcMode(int boardno, int channelno);
    int32_t UpdateAdcConvertSkip(int boardno, int channelno);
};

// The 5202-dV family: one range bit per channel, a routing word per
// channel and one expander that carries all routing and the reference.
class ChannelUpdateAI_5202_dV_Common : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int boardno) override;
    int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) override;
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }

    int32_t UpdateRange(int boardno, int channelno);
    virtual int32_t UpdateInputType(int boardno, int channelno) = 0;
    virtual uint32_t GetReferenceSelectBits(int boardno) = 0;
    virtual uint32_t GetShortSelectBits() = 0;

protected:
    // The routing rule shared by both sizes: 122012 when one channel is
    // shorted while another takes the calibration source.
    static int32_t CheckMixedRouting(int boardno, const char* function);
};

class ChannelUpdateAI_5202_dV_16chn final : public ChannelUpdateAI_5202_dV_Common {
public:
    int32_t UpdateInputType(int boardno, int channelno) override;
    uint32_t GetReferenceSelectBits(int boardno) override;
    uint32_t GetShortSelectBits() override { return 0x80000; }
};

class ChannelUpdateAI_5202_dV_32chn final : public ChannelUpdateAI_5202_dV_Common {
public:
    int32_t UpdateInputType(int boardno, int channelno) override;
    uint32_t GetReferenceSelectBits(int boardno) override;
    uint32_t GetShortSelectBits() override { return 0; }
};

// The 31xx boards: one 24-bit TCA6424 word per channel on its own bus,
// written twice (the second pass releases the input switches).
class ChannelUpdateAI_31xx_xxx : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int boardno) override;
    int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) override;
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }

protected:
    virtual const char* Name() const { return "paramupdateai::ChannelUpdateAI_31xx_xxx"; }
    // The excitation bits and chips of the word; the plain boards set the
    // current bits only.
    virtual int32_t UpdateExcitation(int boardno, int channelno, uint32_t* word, const char* function);
    // The step between the board-wide bits and the port bits (l1b: shunt).
    virtual int32_t UpdateBeforePortBits(int, int, const char*) { return 0; }
    static void ApplyExcitationCurrent(const BOARD_AI_CHANNEL_PROP& ai, uint32_t* word);
};

// The -6-L1B variants: a voltage excitation through a DAC7678 and two
// PCA9554 expanders (excitation switch, internal shunt).
class ChannelUpdateAI_31xx_xxx_l1b final : public ChannelUpdateAI_31xx_xxx {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;

    struct ExcitationOutput {
        Scalar excitation;
        uint32_t dacCode = 0;
    };
    int32_t GetExcitationDACValues_Volt(int boardno, int channelno, Scalar excvu, ExcitationOutput* dacout);

protected:
    const char* Name() const override { return "paramupdateai::ChannelUpdateAI_31xx_xxx_l1b"; }
    int32_t UpdateExcitation(int boardno, int channelno, uint32_t* word, const char* function) override;
    int32_t UpdateBeforePortBits(int boardno, int channelno, const char* function) override;
};

// The 7402-dACC boards: eight voltage / IEPE inputs, each with a 16-bit
// PCA9535 word (gain, filters, coupling, excitation range), a DAC8568
// channel for the IEPE current, a pair of input limit monitors and the
// counter threshold DAC of the same input. A change of the range group
// (bit 16 of the word) switches the input relays in two steps.
class ChannelUpdateAI_7402_dACC : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int) override { return 0; }
    int32_t UpdateAiOrvanIIR(int, int, const IIRFilterSettings&) override { return 0; }
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }

    int32_t UpdateADCLimitMonitor(int boardno, int channelno);
};

// The 5216-dACC boards: the 7402-dACC's channel hardware with their own
// range codes and no low-pass field; every update takes two passes, the
// second clearing bit 8 and setting the relay bits.
class ChannelUpdateAI_5216_dACC : public ChannelUpdateAI_7402_dACC {
public:
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
};

// The strain-gauge boards (7402-dSTG, 7400-dSTG and its OEM variant): a
// 16-bit PCA9535 word per channel in the old or the new base-board layout
// (base version above 10), DAC8568 channels for the voltage and current
// excitation, and on boards with a connector panel half of a PCA9554 that
// switches the shunt and bridge completion. The new layout takes two
// passes: bit 8 first, then without it, then the low-pass bits.
class ChannelUpdateAI_7402_dSTG : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int) override { return 0; }
    int32_t UpdateAiOrvanIIR(int, int, const IIRFilterSettings&) override { return 0; }
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }

    int32_t UpdateConPanel(int boardno, int channelno);
    int32_t GetLPFPortExpanderVal(int boardno, int channelno, uint32_t* i2cval);
};

// The 7402-V boards: one shift-register word per channel (range, low-pass,
// and two bits the update keeps), IIR coefficients at 0x20C.
class ChannelUpdateAI_7402_V : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int) override { return 0; }
    int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) override;
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }
};

// The development board: one range bit per channel in BAR 1 0xF4 and an
// input-type word per channel kept in its shadow; IIR coefficients at 0x200.
class ChannelUpdateAI_Avalon_Dev : public IfChannelUpdate {
public:
    int32_t UpdateChannelFactor(int boardno, int channelno) override;
    int32_t UpdateChannelOffset(int boardno, int channelno) override;
    int32_t UpdateChannel(int boardno, int channelno) override;
    int32_t PostUpdateChannel(int boardno, int channelno) override;
    int32_t finalizeUpdate(int boardno) override;
    int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) override;
    int32_t UpdateAfterSampleRate(int, int) override { return 0; }

    int32_t UpdateRange(unsigned boardno, int channelno);
    int32_t UpdateInputType(int boardno, int channelno);
};

// The DAC code of the excitation current I (mA) from the board's current
// table and the channel's DAC table, around the low-range limit r1.
// valid says whether a code may be written: not for a degenerate table
// (fewer than two distinct entries) or a line value that is no 16-bit
// code; both answer 100010 in result. A table entry that cannot be read
// (other than a missing one) stops the search with 100010 when
// stopOnBadEntry, else reads as 0.
struct ExcitationDac {
    int32_t result = 0;
    bool valid = false;
    uint32_t code = 0;
};
ExcitationDac ExcitationTableDacValue(int board, int channel, float I, float r1, bool stopOnBadEntry = true);

// How a board reads its excitation table: the nominal values (mA or V, in
// falling order, "%i" the entry) and the channel's codes ("%i" the channel,
// then the entry); at most maxEntries entries; whether the low-range limit
// r1 picks the line of its own side; what an unreadable entry does.
struct ExcitationTableRule {
    enum class BadEntry : uint8_t { StopWithError, ReadAsZero, StopSilently };
    const char* nominalPath = "CalMethod/AI_ExcCur/Table/ID%i";
    const char* codePath = "BaseCal/AI%i/ExcCur/Table/ID%i";
    int maxEntries = 21;
    bool lowRangeRule = true;
    BadEntry badEntry = BadEntry::StopWithError;
};
ExcitationDac ExcitationTableDacValue(int board, int channel, float I, float r1, const ExcitationTableRule& rule);

// Steps the dACC, dSTG and 7402-V updates share (results not yet merged
// unless said). The channel's hardware range node (range definitions),
// merged under function.
int32_t HwRangeNode(int board, int channel, _sValNode* node, const char* function);
// The ID of the channel's low-pass node; "Auto" first stores the corner of
// the board's sample rate (x 29 / 5) through the item setter and is put
// back afterwards. The lookup's result.
int32_t LowPassNodeId(int board, int channel, int32_t* id, const char* function);
// The channel's PCA9535 (hardware address = channel, bus 0x4000000) :=
// the word's low 16 bits, with a debug record of the word; merged.
int32_t WriteChannelExpander(int board, int channel, uint32_t word, const char* function);

// The power board's effective filter: the corner limited by the channel's
// maximum ADC rate, never a bypass. Always 0.
int32_t GetEffectivePowerIIRFilter(int board, int channel, IIRFilterSettings* out);

// The convert-skip count of a voltage channel of the power boards.
int CalcConvertSkip(double rate, double adcRate, bool oversampling, bool adcRateIs1MHz);

// The internal shunt's correction factor of a channel in its current
// setting (1.0 unless the shunt is internal and calibrated).
float GetShuntCorrFactor(int boardno, int channelno);

} // namespace paramupdateai
