#pragma once
// The measurement settings and ring-buffer geometry that the measurement
// and the calculators share.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct MeasDetails {
    int totalBufferSize = 0;    // bytes of the board's ring buffer
    unsigned scanSize = 0;      // bytes per scan
    uint64_t bufferStart = 0;   // first address of the ring buffer
    uint64_t bufferEnd = 0;     // one past its last byte
    int blockSize = 100;        // scans per block
    int blockCount = 64;        // blocks in the ring
    int skipBase = 1000;        // a fifth of it is skipped once after a start
    int filterPoints = 2;       // FILTER_POINTS: samples kept per channel
    double filterTrigger = 0;   // FILTER_TRIGGER: level of the trigger result
    int averageBlockCount = 1;  // AVG_BLOCK_COUNT: blocks per result set
    std::vector<std::string> firstValues; // channels whose first values are recorded
    std::vector<std::string> triggerList; // channels whose trigger values are recorded
    pugi::xml_document boardProperties;
};
