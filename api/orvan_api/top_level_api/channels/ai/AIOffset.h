#pragma once
// The sensor and amplifier offset items of the AI channels: writing them
// starts (or, on the all-boards target, cancels) a balance check of the
// channel, reading them answers the check's results. They receive the board
// and channel indices unexpanded.
//
// The balance checks themselves live with the background measurement,
// which installs its runners at the library's start.

#include <cstdint>
#include <string>

// A duration with unit, or a text beginning with "cancel": 774 for "cancel"
// on one board, 771 for a value that is no time.
int32_t SetChannelPropAiSensorOffset_Str(int board, int channel, const char* text);

// The balance runners the offset items start: the check of one board and
// channel for a duration in milliseconds, the cancelling of all running
// checks and the result documents of the two kinds. Until the library's
// services are installed they answer 100011; a test puts recording ones in,
// null puts the installed ones back.
struct BalanceRunners {
    int32_t (*amplifierBalance)(int board, int channel, uint32_t milliseconds);
    int32_t (*sensorBalance)(int board, int channel, uint32_t milliseconds);
    int32_t (*cancelAll)();
    int32_t (*amplifierResults)(int board, int channel, std::string& text) = nullptr;
    int32_t (*sensorResults)(int board, int channel, std::string& text) = nullptr;
};
void SetBalanceRunners(const BalanceRunners* runners);
// The runners the library installs at its start.
void InstallDefaultBalanceRunners(const BalanceRunners& runners);

int32_t SetChannelPropAiAmplifierOffset_Str(int board, int channel, const char* text);

int32_t GetSensorBalanceResults_Str(int board, int channel, std::string& result);
int32_t GetAmplifierBalanceResults_Str(int board, int channel, std::string& result);
