/*
 * Pulls a board's buffer layout and property document from the driver into the shared MeasDetails.
 * The code of every driver call is kept and folded into one by combineResults, so a failing call
 * does not stop the later ones. The details are written after the last call.
 */
#include "CalibrationFunctions.h"

#include "OrvanAccess.h"
#include "vtpxi_api.h"

CalibrationFunctions::CalibrationFunctions(std::shared_ptr<OrvanAccess> access, std::shared_ptr<MeasDetails> details,
                                           std::shared_ptr<MeasResults> results)
    : m_access(std::move(access)), m_details(std::move(details)), m_results(std::move(results))
{
}

int combineResults(std::initializer_list<int> results)
{
    int warning = 0;
    for (const int r : results) {
        if (r > 0)
            return r;
        // Positive codes are errors and end the search; negative ones are warnings, of which the
        // first is kept. {0, -3, -5, 7} gives 7, {0, -3, -5} gives -3.
        if (r < 0 && warning == 0)
            warning = r;
    }
    return warning;
}

int CalibrationFunctions::setupAcquisition(int board)
{
    OrvanAccess& a = *m_access;
    MeasDetails& d = *m_details;
    const uint32_t b = static_cast<uint32_t>(board);
    std::string resolution;
    const int r1 = a.getBoardString(b, "AcqProp", "ResolutionAI", resolution);
    // Must precede the geometry reads, which should describe the buffer after the settings took
    // effect.
    const int r2 = a.setParam_i32(b, VTPXI_CMD_UPDATE_PARAM_ALL, 0);
    // Seeded from the details, so a read that fails without touching its output leaves the earlier
    // value in place.
    int32_t blockSize = d.blockSize, blockCount = d.blockCount, total = d.totalBufferSize;
    int32_t scanSize = static_cast<int32_t>(d.scanSize);
    int64_t start = static_cast<int64_t>(d.bufferStart), end = static_cast<int64_t>(d.bufferEnd);
    const int r3 = a.getParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_SIZE, blockSize);
    const int r4 = a.getParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_COUNT, blockCount);
    const int r5 = a.getParam_i64(b, VTPXI_CMD_BUFFER_START_POINTER, start);
    const int r6 = a.getParam_i64(b, VTPXI_CMD_BUFFER_END_POINTER, end);
    const int r7 = a.getParam_i32(b, VTPXI_CMD_BUFFER_TOTAL_MEM_SIZE, total);
    const int r8 = a.getParam_i32(b, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, scanSize);
    std::string properties;
    const int r9 = a.getBoardString(b, nullptr, "BoardProperties", properties);
    d.blockSize = blockSize;
    d.blockCount = blockCount;
    d.bufferStart = static_cast<uint64_t>(start);
    d.bufferEnd = static_cast<uint64_t>(end);
    d.totalBufferSize = total;
    // A negative size would wrap to a huge unsigned number, so it is stored as 0.
    d.scanSize = scanSize > 0 ? static_cast<unsigned>(scanSize) : 0;
    d.boardProperties.reset();
    d.boardProperties.load_string(properties.c_str());
    return combineResults({r1, r2, r3, r4, r5, r6, r7, r8, r9});
}
