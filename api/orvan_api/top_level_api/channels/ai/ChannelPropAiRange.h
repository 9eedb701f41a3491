#pragma once
// The setters of an analog input channel's range, range unit, input offset
// and excitation. After storing they run the range check loop: the logical
// range and the offsets against the range property's limits, the logical
// range converted into the amplifier range, and, when the amplifier limits
// move that, the moved amplifier range converted back and checked again.
// In "Bridge" and "Resistance" mode the excitation follows the range.

#include "orvan_board_prop.h"

#include <cstdint>

// Each reads only its own fields of AiChnProp.
int32_t SetChannelPropAiRange(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiRangeUnit(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiInputOffset(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiExcitation(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiExcitationUnit(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);

// SetChannelPropAiRange for callers that hand on a whole record (the shunt
// and sensor-resistance setters, the settings restore): a range whose checks
// answer an error leaves the channel's record as it was, as the text form
// does. Answers the range setter's answer.
int32_t ApplyAiRangeKeepOnError(int nBoardNo, int nChannelNo, const BOARD_AI_CHANNEL_PROP& AiChnProp);
// The same with the channel's own stored range: re-applies it after a change
// the range depends on (shunt, sensor resistance).
int32_t ReapplyStoredAiRange(int nBoardNo, int nChannelNo);

// The text forms: "range" ("-10..10 V", "10 V"), a unit name, "inputoffset"
// (a number with a unit of the range's quantity, or a value name) and
// "Excitation" (a number with unit). A range whose checks answer an error
// leaves the whole record as it was.
int32_t SetChannelPropAiRange_Str(int board, int channel, const char* text);
int32_t SetChannelPropAiRangeUnit_Str(int board, int channel, const char* text);
int32_t SetChannelPropAiInputOffset_Str(int board, int channel, const char* text);
int32_t SetChannelPropAiExcitation_Str(int board, int channel, const char* text);

// The follow-up of a range change: "Resistance" takes the excitation listed
// at the position of its range, "Bridge" an excitation of the quantity its
// range unit asks for; other modes 0.
int32_t AiRangeFollowUp(int board, int channel);
int32_t BridgeExcitationFollowUp(int board, int channel);
int32_t ResistanceExcitationFollowUp(int board, int channel);
