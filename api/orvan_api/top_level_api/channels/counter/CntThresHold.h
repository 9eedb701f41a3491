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

// --- Level DACs -------------------------------------------------------------
// The DAC codes of a counter's threshold and retrigger come from the two
// calibration points of the board's base EEPROM ("CalMethod/CNT_Threshold",
// "CNT_ReTrigger" and "BaseCal/CNT<n>"). Levels that hold a marker (the
// mode uses none) leave the DACs as they are. A pair of calibration points
// that spans no level (coinciding points) or a code outside the unsigned
// range gives no code: 771, nothing written.

// Runs the level-DAC writer of the board's model for one counter: 256 for a
// board outside 0..128, 100010 for a model without one.
int32_t SetThresholdTriggerDAC(int board, int channel);
// SetThresholdTriggerDAC for every counter of the board; the last failure.
int32_t SetThresholdTriggerALLDAC(int board);

// The codes of the counter board (the CNT model): the straight lines through the
// calibration points of threshold and retrigger. A failed read is the
// result (the last one) and reads as 0; 771 when no code results.
int32_t OrvanCNT_SetThresholdRetrigger(int board, int channel, float threshold, float retrigger, int* dacThreshold,
                                       int* dacRetrigger);
// The codes of the dACC boards: the calibration range at or below the
// analog range (range 8 when the list gives 0) with its code at the range
// value and at 0 V.
int32_t OrvandACC_SetThresholdRetrigger(int board, int channel, float range, float thresholdVolt,
                                        float retriggerVolt, int* dacThreshold, int* dacRetrigger);

// The writers. Base and CAN boards have no level DACs (0). The counter
// board writes the AD5627R (address 24) on the counter's I2C bus and
// switches the input's high-pass filter in the expander at 0x3E on the
// board's bus. The dACC boards write the AD5627R at 24 (counter 0) or 30 on
// the board's bus, bound to the analog input's hardware range.
int32_t UpdateCNTOrvan_Base(int board, int channel);
int32_t UpdateCNTOrvan_CAN(int board, int channel);
int32_t UpdateCNTOrvan_CNT(int board, int channel);
int32_t UpdateCNTOrvan_dACC(int board, int channel);
