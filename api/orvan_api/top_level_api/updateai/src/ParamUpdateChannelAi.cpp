/*
 * Runs the complete update of an analog input: the channel hardware first, then the calibration
 * registers, then the board's ADC enable and the channel count given to the driver, with the step
 * results combined into one answer.
 */
#include "ParamUpdateChannelAi.h"

#include "ApiErrorCodes.h"
#include "ChannelUpdateAI.h"
#include "fpga_linear_scaling.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

int32_t ParamUpdateChannelAI(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("ParamUpdateChannelAI", args.c_str());
    OrvanBoardMgr::Instance().getBoard(nBoardNo);
    // Every step runs whatever the one before answered.
    int32_t result = ERR_NONE;
    auto merge = [&](int32_t step) {
        ORVAN_LOG_RESULT(step);
        result = CombineResults(result, step);
    };
    merge(paramupdateai::ParamUpdateChannelAI(nBoardNo, nChannelNo));
    merge(fpga_linear_scaling::SetCalData(nBoardNo, nChannelNo));
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Update the ADC_EN");
    // From here the steps depend on the board alone, so they run once per call even when the
    // channel number stands for several channels.
    merge(UpdateADC_EN(nBoardNo));
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Update the ChannelCount for Sys-Driver");
    const auto [count, size] = CountUsedAIChannels(nBoardNo);
    merge(UpdateChannelConfig(nBoardNo, CHANNEL_TYPE_AI, BOARD_CHANNEL_CONFIG{count, size}, BOARD_CHANNEL_CONFIG{0, 0}));
    return result;
}
