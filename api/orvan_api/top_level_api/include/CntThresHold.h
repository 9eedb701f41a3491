#pragma once
// The levels of the counter inputs: the effective threshold and retrigger
// the hardware uses, derived from the stored levels, and the threshold DACs.
//
// A counter whose channel property "SignalSource" begins with "AI" is
// analog-sourced: its levels are bound to the hardware input range of the AI
// channel with the counter's number, and its property model may give the
// programmable limits of the levels as that range ("AI_Range").

#include "Property.h"

#include <cstdint>

// The threshold when it is above the retrigger, else twice the retrigger
// (equal levels too). A null output receives nothing. Always 0.
int32_t GetEffectiveThresHold(float threshold, float retrigger, float* effective);

// A counter's threshold as the hardware uses it: limited to the AI channel's
// hardware range when the counter is analog-sourced (-131211 then, whether or
// not the value changed), else unchanged (0). 256, 130012 for bad indices.
int32_t GetEffectiveThresholdCNT(int board, int channel, float threshold, float* effective);

// A counter's retrigger as the hardware uses it: an analog-sourced counter's
// retrigger pushed to a range end keeps its ratio to the threshold (-131311
// in every analog-sourced case); otherwise unchanged (0). 256, 130012.
int32_t GetEffectiveReTriggerCNT(int board, int channel, float threshold, float retrigger, float* effective);

// The board counter's effective threshold from its stored levels: 256 for a
// board outside 0..128, 130012 for a channel other than 0.
int32_t GetEffectiveThresHoldBdCNT(int board, int channel, float* effective);

// True when the counter's "SignalSource" begins with "AI" (case ignored).
bool IsAnalogSourcedCNT(int board, int channel);

// A copy of the property whose "ProgMin"/"ProgMax" reading "AI_Range" (case
// ignored) are replaced by the AI channel's HWRangeMin/HWRangeMax, formatted
// as counter values. Only a property with both limits is changed.
Prop::Property ApplyAIRangeToProgLimits(const Prop::Property& property, int board, int channel);

// Writes the threshold DACs of all counter inputs.
int32_t SetThresholdTriggerALLDAC(int board);
