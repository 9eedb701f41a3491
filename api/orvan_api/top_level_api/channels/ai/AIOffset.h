#pragma once
// The sensor and amplifier offset items of the AI channels: writing them
// starts (or, on the all-boards target, cancels) a balance check of the
// channel, reading them answers the check's results. They receive the board
// and channel indices unexpanded.
//
// The balance checks run on the background measurement, which is not part
// of this build: a well-formed request answers 100011.

#include <cstdint>
#include <string>

// A duration with unit, or a text beginning with "cancel": 774 for "cancel"
// on one board, 771 for a value that is no time.
int32_t SetChannelPropAiSensorOffset_Str(int board, int channel, const char* text);

// The balance runners the offset items start: the check of one board and
// channel for a duration in milliseconds, and the cancelling of all running
// checks. The built-in ones stand in for the background measurement and
// answer 100011; a test puts recording ones in, null puts them back.
struct BalanceRunners {
    int32_t (*amplifierBalance)(int board, int channel, uint32_t milliseconds);
    int32_t (*sensorBalance)(int board, int channel, uint32_t milliseconds);
    int32_t (*cancelAll)();
};
void SetBalanceRunners(const BalanceRunners* runners);

int32_t SetChannelPropAiAmplifierOffset_Str(int board, int channel, const char* text);

int32_t GetSensorBalanceResults_Str(int board, int channel, std::string& result);
int32_t GetAmplifierBalanceResults_Str(int board, int channel, std::string& result);
