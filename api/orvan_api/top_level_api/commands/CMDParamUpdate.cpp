/*
 * Pushes a board record's settings to the hardware, with one handler per update command. The
 * combined handlers don't call their parts directly: they issue further command ids through
 * InternalSetParam_i32 and pass lockHeld on unchanged. So an update of everything fans out to the
 * channel group and the acquisition group, and these fan out to single updates. Most single
 * updates end in a ParamUpdate function, and some of them first consult change or enable flags in
 * BoardProps.
 */
#include "CMDParamUpdate.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "CMDSupport.h"
#include "CntThresHold.h"
#include "CommandIds.h"
#include "DriverInitXML.h"
#include "ParamUpdateAcq.h"
#include "ParamUpdateAcqSampleRate.h"
#include "ParamUpdateChannelCan.h"
#include "ParamUpdateChannelAi.h"
#include "fpga_linear_scaling.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_system_sim.h"

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

using namespace cmd_support;

int32_t CmdUpdateParamAll(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamAll", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // The value 0 selects nothing here, since the channel group handler supplies kAllChannels to
    // each of its updates itself.
    int32_t rc = InternalSetParam_i32(board, CMD_UPDATE_PARAM_CHN_ALL, 0, lockHeld);
    rc = CombineResultsErrorsStick(rc, InternalSetParam_i32(board, CMD_UPDATE_PARAM_ACQ_ALL, 0, lockHeld));
    // Calibration data and trigger thresholds are written after both groups, even if one failed.
    // Their results are only logged and don't change the returned code.
    LogResult(fpga_linear_scaling::SetCalData(board, kAllChannels), "CmdUpdateParamAll", board);
    LogResult(SetThresholdTriggerALLDAC(board), "CmdUpdateParamAll", board);
    return rc;
}

int32_t CmdUpdateParamAcqAll(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamAcqAll", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    // A failing step doesn't end the loop. On a running board, for example, the acquisition step
    // answers ERR_COMMAND_NOT_ALLOWED, yet the mux and both internal signal updates are still
    // issued.
    for (uint32_t id : {CMD_UPDATE_PARAM_ACQ, CMD_UPDATE_PARAM_MUX, CMD_UPDATE_PARAM_INTSIG0, CMD_UPDATE_PARAM_INTSIG1}) {
        const int32_t step = InternalSetParam_i32(board, id, 0, lockHeld);
        LogResult(step, "CmdUpdateParamAcqAll", board);
        rc = CombineResultsErrorsStick(rc, step);
    }
    return rc;
}

int32_t CmdUpdateParamChnAll(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamChnAll", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    for (uint32_t id : {CMD_UPDATE_PARAM_AI, CMD_UPDATE_PARAM_AREF, CMD_UPDATE_PARAM_CNT, CMD_UPDATE_PARAM_DI,
                        CMD_UPDATE_PARAM_BOARD_CNT, CMD_UPDATE_PARAM_CAN, CMD_UPDATE_PARAM_UART})
        rc = CombineResults(rc, InternalSetParam_i32(board, id, kAllChannels, lockHeld));
    return rc;
}

int32_t CmdUpdateParamAcq(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamAcq", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    // Refused before anything is written, so a running acquisition keeps its routing, sample rate
    // and DMA setup.
    if (record.acqRunning) {
        LogResult(ERR_COMMAND_NOT_ALLOWED, "CmdUpdateParamAcq", board);
        return ERR_COMMAND_NOT_ALLOWED;
    }
    // Either the configured force flag or a changed acquisition property triggers the routing,
    // sample rate and ADC steps; the mux command and the DMA setup below run regardless.
    const bool update = GetApiConfigData().forceUpdateAcquisition[0] || record.AcqPropChanged == 1;
    int32_t rc = ERR_NONE;
    if (update)
        rc = CombineResultsErrorsStick(rc, ParamUpdateAcqSigRoute(board, kRouteAcquisition, nullptr));
    rc = CombineResultsErrorsStick(rc, InternalSetParam_i32(board, CMD_UPDATE_PARAM_MUX, 0, lockHeld));
    if (update) {
        // The sample rate update fills this in for the ADC configuration that follows, so these
        // two calls must keep their order.
        int32_t adc = 0;
        rc = CombineResultsErrorsStick(rc, ParamUpdateAcqSampleRate(board, &adc));
        rc = CombineResultsErrorsStick(rc, ParamUpdateAcqADC_Con(board, adc));
    }
    const int32_t dma = DevInitDma(board);
    LogResult(dma, "CmdUpdateParamAcq", board);
    return CombineResultsErrorsStick(rc, dma);
}

int32_t CmdUpdateParamMux(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamMux", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // Index 1 of the force flags belongs to the mux, index 0 to the acquisition update.
    if (!GetApiConfigData().forceUpdateAcquisition[1] && BoardProps[board].SigRouteChanged != 1)
        return ERR_NONE;
    // Only the second routing call decides the returned code; a failure of the group routing shows
    // up in the log alone.
    LogResult(ParamUpdateAcqSigRoute(board, kRouteMuxGroup, nullptr), "CmdUpdateParamMux", board);
    return ParamUpdateAcqSigRoute(board, kRouteMux, nullptr);
}

int32_t CmdUpdateParamIntsig(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamIntsig", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    // Both internal signal commands share this handler, and the id picks the signal. With
    // IntSigEnable {1, 0}, the command for signal 0 routes it, while the one for signal 1 returns
    // ERR_NONE without touching the routing.
    if (commandId == CMD_UPDATE_PARAM_INTSIG0 && record.IntSigEnable[0] == 1)
        return ParamUpdateAcqSigRoute(board, kRouteIntSig0, nullptr);
    if (commandId == CMD_UPDATE_PARAM_INTSIG1 && record.IntSigEnable[1] == 1)
        return ParamUpdateAcqSigRoute(board, kRouteIntSig1, nullptr);
    return ERR_NONE;
}

int32_t CmdUpdateParamCAN(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamCAN", board, commandId, value);
    // Here the value is the channel selection, and the board index goes on without a check in this
    // handler.
    return ParamUpdateChannelCAN(board, value);
}

int32_t CmdUpdateParamTiming(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamTiming", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return ParamUpdateAcqTiming(board);
}

int32_t CmdUpdateParamAcqSigRoute(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamAcqSigRoute", board, commandId, value);
    // Routes unconditionally: unlike CmdUpdateParamAcq, it consults neither acqRunning nor the
    // change flag.
    return ParamUpdateAcqSigRoute(board, kRouteAcquisition, nullptr);
}

int32_t CmdUpdateParamAI(int board, int value)
{
    const int32_t rc = ParamUpdateChannelAI(board, value);
    // The index check must precede the BoardProps access. The refresh doesn't depend on rc, which
    // is returned unchanged.
    if (SimulationActive && IsBoardRecordIndex(board) && BoardProps[board].acqRunning &&
        orvan_api_sim::OrvanSystemSim::Exists())
        orvan_api_sim::OrvanSystemSim::Instance().refreshFrontEnd(board);
    return rc;
}
