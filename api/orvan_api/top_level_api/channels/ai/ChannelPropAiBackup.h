#pragma once
// The one-slot backup of an AI channel's settings: the sensor identification
// saves a channel before it reconfigures it to read a sensor's data sheet
// and restores it afterwards through the setters, so that the restored
// settings are checked against the board's model like any other setting.

#include "orvan_board_prop.h"

#include <cstdint>
#include <span>

// Copies the channel's settings into its backup slot. 256 for a board outside
// 0..128, 120012 for a channel outside 0..31, else 0.
int32_t PushChannelPropAi(int nBoardNo, int nChannelNo);

// Re-applies the backup slot through the setters, in the order of
// AiRestoreSteps(). Every setter runs and each non-zero answer is logged.
// The answers of the settings the backup holds as used are merged
// (CombineResults) into the answer; a setting the backup holds as
// PARAM_NOT_USED had nothing to restore (the mode step put the mode's state
// back), so its setter's NOT_USED or "no such property" answer does not
// count. The token is only logged. 256 / 120012 as above.
int32_t PopChannelPropAi(int nBoardNo, int nChannelNo, uint32_t* dwToken);

using AiRecordSetterFn = int32_t (*)(int, int, BOARD_AI_CHANNEL_PROP);

struct AiRestoreStep {
    const char* function;  // the setter's name, as the log shows it
    AiRecordSetterFn setter;
    // True when the backed-up setting is PARAM_NOT_USED; null: always used.
    bool (*notUsed)(const BOARD_AI_CHANNEL_PROP&);
};

// The restore steps in their order: the mode first (it loads the mode's
// defaults), the range unit before the range, and Used last. The table is
// writable so that a test can put recording setters in.
std::span<AiRestoreStep> AiRestoreSteps();
