#pragma once
// The results of one measured channel, and the result kinds a station may
// ask for.

#include <cstdint>
#include <string>
#include <vector>

// Standard layout: the descriptor reaches the fields by offsetof. The
// field names are the names under which the formatters read them.
struct ChannelResults {
    double MIN = 0;
    double MAX = 0;
    double ACT = 0;
    double AVG = 0;
    double AVG2 = 0;
    double RMS = 0;
    double ACRMS = 0;
    double DIFF1_actual = 0;  // first value of the last block
    double DIFF2_actual = 0;  // last value
    double DIFF1_first = 0;   // first value, first time
    double DIFF2_first = 0;   // last value, first time
    double DIFF1_trigger = 0; // value at the trigger
    double DIFF2_trigger = 0; // last value at the trigger
    uint32_t DIFF_length = 0; // trigger length
    double PHASE = 0;         // degrees
};

struct ChannelData {
    ChannelResults results;
    std::vector<double> filterValues;
};

// Whether the item names one of the twelve result kinds ("ACT" ... "FILT");
// exact and case-sensitive.
bool isResultKind(const std::string& item);
