// Fuzz target of the simulated CAN data file: the input is the file a
// simulated board's "CANDataFile" names, read from the data folder by
// LoadSimulatedCanData as a start reads it (one frame per line: identifier,
// time stamp and up to eight data bytes, separated by tabs).

#include "fuzz_support.h"

#include "ApiMain.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kFileName[] = "fuzz_can_frames.txt";
std::filesystem::path g_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_file = orvan_fuzz::SetUpPrivateFolders().data / kFileName;
    OrvanBoardMgr::CreateInstance();
    BoardFeatures& features = *GetBoardFeatures(0);
    std::memcpy(features.canDataFile, kFileName, sizeof kFileName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvan_fuzz::WriteFileOrDie(g_file, data, size);
    if (!LoadSimulatedCanData(0))
        std::abort();  // the file was just written: it must be found
    for (const SimulatedCanFrame& frame : GetBoardFeatures(0)->simulatedCanFrames) {
        // A frame carries at most eight data bytes; beyond the count they are 0.
        if (frame.length > 8)
            std::abort();
        for (size_t i = frame.length; i < sizeof frame.data; ++i)
            if (frame.data[i] != 0)
                std::abort();
    }
    return 0;
}
