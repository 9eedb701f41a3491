#pragma once
// Checks of an analog input channel's logical range and offsets against the
// limits of its range property (the property of the channel's mode keyed
// "range ..." whose "Unit" suits the range unit): the allowed ranges, the
// input, output and total offset limits and the amplifier-range limits.
//
// Two records take part: AiChnProp, the settings being checked (a working
// copy of the calling setter), and AiChnSettings, the channel's stored
// record. The stored input offset is in the base unit of the range unit's
// quantity; a marker in it counts as no offset.

#include "Property.h"
#include "Scalar.h"
#include "orvan_board_prop.h"

#include <cfloat>
#include <cstdint>

// The limits of a range property and one of its elements. Offsets in
// percent of the logical range's half span; the amplifier limits are
// magnitudes in the base unit of their quantity.
struct OffsetLimits {
    float MinInputOffset = 0.0f;
    float MaxInputOffset = 0.0f;
    float MinOutputOffset = 0.0f;  // read, not checked
    float MaxOutputOffset = 0.0f;
    float MinTotalOffset = 0.0f;
    float MaxTotalOffset = 0.0f;
    float AmplRangeMin = 0.0f;
    float AmplRangeMax = FLT_MAX;
};

// Fills the limits from the element's attributes, then the property's
// (names compared ignoring case; a limit missing in both reads as 0). The
// amplifier limits are set only with a valid "AmplRangeMinUnit" /
// "AmplRangeMaxUnit". 0, or 100007 for a missing record or list.
int32_t ReadOffsetLimits(OffsetLimits* limits, const Prop::AttributeList* property,
                         const Prop::AttributeList* element);

namespace airangechecks {

// The name of the channel's current mode (from the stored record).
const char* ModeName(int board, int channel);

// The input offset of a record as a value in the base unit of its range
// unit's quantity; 0 for a marker.
Scalar InputOffsetValue(const BOARD_AI_CHANNEL_PROP& prop);

// A copy of the channel's range property for AiChnProp's range unit, or an
// empty property. Throws "Singleton not instantiated" without a board
// manager.
Prop::Property FindRangeProp(int board, int channel, const BOARD_AI_CHANNEL_PROP& AiChnProp);

// The limits of the element that covers AiChnProp's range (the smallest
// value not below its larger magnitude), the property's limits under them.
// 121212 without "Unit" or for a range of another quantity.
int32_t SelectRangeLimits(const Prop::Property& rangeProp, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                          OffsetLimits& limits);

// The logical range is one of the allowed ranges (0), or is clamped to
// "ProgMin"/"ProgMax" (-121211 when an end moved); 121212 otherwise.
int32_t TestLogicalRange(const Prop::Property& rangeProp, BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t testRangeLimits(const Prop::Property& rangeProp, BOARD_AI_CHANNEL_PROP& AiChnProp);

// Output, input and total offset checks; may narrow AiChnProp's range and
// writes it into AiChnSettings. The stored input offset is not changed.
int32_t TestOffsetLimits(const Prop::Property& rangeProp, BOARD_AI_CHANNEL_PROP& AiChnProp,
                         BOARD_AI_CHANNEL_PROP& AiChnSettings);
int32_t CheckOffsetRanges(const OffsetLimits& limits, BOARD_AI_CHANNEL_PROP& AiChnProp,
                          BOARD_AI_CHANNEL_PROP& AiChnSettings);
// Narrows the end of smaller magnitude so that the output offset is the
// limit: -121219; 0 inside (or for a range of no span).
int32_t CheckOutputOffset(const OffsetLimits& limits, BOARD_AI_CHANNEL_PROP& AiChnProp);
// Clamps settings' input offset (percent of AiChnProp's half span) into
// the limits: -121218; 0 inside or for PARAM_NOT_USED.
int32_t CheckInputOffset(const OffsetLimits& limits, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                         BOARD_AI_CHANNEL_PROP& settings);

// The input offset of offsetRecord in percent of rangeRecord's half span
// (0 for PARAM_NOT_USED); the half span in base units goes to halfSpan.
float InputOffsetPercent(const BOARD_AI_CHANNEL_PROP& rangeRecord, const BOARD_AI_CHANNEL_PROP& offsetRecord,
                         float* halfSpan = nullptr);

// Output offset of a record's logical range in percent; NaN for no span.
float OutputOffsetPercent(const BOARD_AI_CHANNEL_PROP& prop);

// Moves AiChnSettings' amplifier range onto AmplRangeMin/AmplRangeMax:
// -121211 when moved.
int32_t TestAmplifierLimits(const Prop::Property& rangeProp, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                            BOARD_AI_CHANNEL_PROP& AiChnSettings);

// Output offset of AiChnProp plus input offset of AiChnSettings inside the
// total limits: 0, else -121219 (a range of no span fails).
int32_t TestTotalOffset(const OffsetLimits& limits, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                        const BOARD_AI_CHANNEL_PROP& AiChnSettings);

// One value clamped to the property's "ProgMin"/"ProgMax" (in its "Unit"):
// 0 and the value, -121211 and the limit in the value's unit, 121212
// without "Unit", limits or a convertible value, 100010 otherwise.
int32_t ClampToRangeProp(const Prop::Property& rangeProp, float value, UnitCode unit, Scalar* out);

} // namespace airangechecks
