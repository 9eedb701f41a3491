#pragma once
// The fixed data of the CAN modules: sample-rate names, model names, the
// range tables per module code and the tables of the input blocks. One row
// per range, in the order the ranges are offered and indexed.

#include <cstdint>

namespace keld {

struct TRangeRow {
    uint8_t Code;
    const char* Name;
    const char* Unit;
    double Min;
    double Max;
};

struct TRangeTable {
    const TRangeRow* Rows = nullptr;
    int Count = 0;
};

// Names of the sample-rate codes 0-15; codes above 14 read "Max".
const char* SampleRateName(int code);
// Model names of the module codes 0-13; any other code reads "Unknown".
const char* ModelName(int code);
// Range table of a module code (codes 0 and above 13: no rows).
TRangeTable ModuleRangeTable(int moduleCode);
// Table of an RTD or universal block by its RTDIndex 0-5 (no rows otherwise).
TRangeTable BlockRangeTable(int rtdIndex);
// Table of the current-loop block.
TRangeTable LARangeTable();

}  // namespace keld
