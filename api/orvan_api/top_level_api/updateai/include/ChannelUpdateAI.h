#pragma once
// The hardware update of the analog input channels: the interface each
// board model implements, the factory that picks it by the board name and
// model ids, the channel loop and the helpers several models share.

#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"
#include "orvan_iir.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace paramupdateai {

// One board model's channel update. Stateless; made anew for each update.
class IfChannelUpdate {
public:
    virtual ~IfChannelUpdate() = default;
    virtual int32_t UpdateChannelFactor(int boardno, int channelno) = 0;
    virtual int32_t UpdateChannelOffset(int boardno, int channelno) = 0;
    virtual int32_t UpdateChannel(int boardno, int channelno) = 0;
    virtual int32_t PostUpdateChannel(int boardno, int channelno) = 0;
    virtual int32_t finalizeUpdate(int boardno) = 0;
    virtual int32_t UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings) = 0;
    virtual int32_t UpdateAfterSampleRate(int boardno, int channelno) = 0;
};

using ChannelUpdatePtr = std::shared_ptr<IfChannelUpdate>;

// The board model's updater: 0 and a new object in out, or 100010 with out
// left empty. The selector is 0 for every caller.
int32_t GetChannelUpdater(int board, int selector, ChannelUpdatePtr& out);
// Makes the board's updater and finalises its update: the code of making it
// (ERR_INTERNAL_ERROR for none made) and, when that is 0, the finalisation's
// result in *finalized (the analog references' last step).
int32_t FinalizeBoardUpdate(int board, int32_t* finalized);
// The digital filters of the board's AI channels follow a new sample rate
// through the board's updater (its making, then per channel the effective
// IIR filter, its update when it is in effect and the after-rate update),
// each step's result merged into result; without an updater only the
// making's result is merged.
int32_t FollowSampleRate(int board, int32_t result);

// The channel loop: one channel 0..31, 100000 all, 100001 the AI list.
int32_t ParamUpdateChannelAI(int boardno, int channelno);

// --- Behaviours shared by several models --------------------------------

// ChannelFactor := 1 (factor) or ChannelOffset := 0 (offset); the checked
// forms answer 256 for a board outside 0..128 and 120012 for a channel
// outside 0..31.
int32_t SetChannelFactorOne(int boardno, int channelno, bool checked);
int32_t SetChannelOffsetZero(int boardno, int channelno, bool checked);
// Writes the argument record at the level and answers 0.
int32_t LogArgumentsOnly(const char* function, int level, int boardno, int channelno);

// The IIR update of a model: 769 for a channel at or above the board's AI
// channel count, else the bypass or the designed filter at the model's
// coefficient base (select register 0x2F0).
int32_t StandardUpdateAiOrvanIIR(const char* function, uint32_t coefficientBase, int board_no, int chn_no,
                                 const IIRFilterSettings& settings);

// The IIR step that ends a model's channel update: the effective filter
// into a fresh record, then the model's UpdateAiOrvanIIR with it whatever
// the first answer was; both merged. The record is handed back.
int32_t RunChannelIIRStep(IfChannelUpdate& updater, int board, int channel, IIRFilterSettings* used = nullptr);

// The record of a board the manager knows; std::out_of_range for another
// number, std::runtime_error without a board manager.
BOARD_PROP& UpdaterRecord(int board);

// Logs a non-zero step result under the function and merges it.
int32_t MergeStep(int32_t running, int32_t step, const char* function);

} // namespace paramupdateai

// The value node of the channel's current setting under "Variable/LPFlt",
// "Variable/HPFlt", "Variable/BridgeRes" or "Variable/ShuntRes"; the node's
// ID is the hardware code.
int32_t GetLPFltValNode(int board, int channel, _sValNode* out);
int32_t GetHPFltValNode(int board, int channel, _sValNode* out);
int32_t GetBridgeResValNode(int board, int channel, _sValNode* out);
int32_t GetShuntResValNode(int board, int channel, _sValNode* out);

// The number below the root of the board's base-EEPROM document (source 1)
// or property document (source 3): 0, 100008 for no node or another
// source, 100010 (and 0) for a text that is no number.
int32_t ReadBoardXmlDouble(int board, const char* xpath, int source, double* out);

// The line through (x0, y0) and (x1, y1) at x, truncated to a 16-bit DAC
// code; nothing for equal x values or a value that is not finite or lies
// outside 0..0xFFFF.
std::optional<uint32_t> LinearDacCode(double x1, double x0, double y1, double y0, float x);
// The same code, 0 where LinearDacCode gives nothing.
uint32_t LinearDacValue(double x1, double x0, double y1, double y0, float x);

// Some channel below the feature-declared count has the input type
// "CalSource" (1) / "ExtRef" (28).
bool IsAnyChannelCalSource(int board);
bool IsAnyChannelExtRef(int board);
// The same for any input type.
bool IsAnyChannelInputType(int board, uint32_t inputType);

// The ADC enable bits of the used channels (the Avalon form for the 5202
// and power families, else the Cyclone III form).
int32_t UpdateADC_EN(int nBoardNo);
int32_t UpdateADC_EN_Avalon(int nBoardNo);
int32_t UpdateADC_EN_Cyclone3(int nBoardNo);

// (channel count, bytes per sample) of the used channels for the driver.
std::pair<uint32_t, uint32_t> CountUsedAIChannels(int board);
// The used main and sub counter channels; 100007 for a null record.
int32_t CountUsedCounterChannels(int board, BOARD_CHANNEL_CONFIG* main, BOARD_CHANNEL_CONFIG* sub);

// Keyword indices of the AI fields read by the updates.
constexpr uint32_t kAiModeCalibration = 0;
constexpr uint32_t kAiModeResistance = 2;
constexpr uint32_t kAiModeRTD = 3;
constexpr uint32_t kAiModeIEPE = 4;
constexpr uint32_t kAiModeCurrent = 6;
constexpr uint32_t kAiModeCAN = 12;
constexpr uint32_t kAiInputShort = 0;
constexpr uint32_t kAiInputCalSource = 1;
constexpr uint32_t kAiInputSE = 2;
constexpr uint32_t kAiInputDIFF = 3;
constexpr uint32_t kAiInputExtRef = 28;
constexpr uint32_t kShuntInternal = 0;
constexpr uint32_t kShuntExternal = 1;
