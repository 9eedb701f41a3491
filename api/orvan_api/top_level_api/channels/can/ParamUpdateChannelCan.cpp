#include "ParamUpdateChannelCan.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "ParamUpdateChannelCnt.h"
#include "RTcan.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

ORVAN_SOURCE_TAG();

namespace {

using board_model::CanTerminationKind;

// The expanders of the termination switches.
constexpr uint8_t kCanBoardExpanderPins = 3;  // PCA9554 at 0x3B
constexpr uint8_t kMultiExpanderPins = 0;     // PCA9554 at 0x38
constexpr uint8_t kMultiTerminationBit = 3;
constexpr uint8_t kExpanderOutputPort = 1;
constexpr uint8_t kFamily5202Expander = 0x44; // TCA6424, address byte
constexpr uint32_t kFamily5202TerminationBit = 0x100000;

// The record keeps no CAN group: the group selection names no port.
const std::vector<int32_t> kNoCanGroup;

void AppendBoardChannel(LogArgBuffer& args, const char* boardName, int board, const char* channelName, int channel)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int %s = %d,", boardName, board);
    args.AppendFormat(" int %s = %d,", channelName, channel);
}

bool AnyPortStarted(const orvan::CanBackend& can)
{
    return can.started != 0 ||
           std::any_of(std::begin(can.portStarted), std::end(can.portStarted), [](uint8_t f) { return f != 0; });
}

// A termination that is on drives its bit low.
uint8_t WithTerminationBit(uint8_t port, unsigned bit, int32_t termination)
{
    return termination == 1 ? static_cast<uint8_t>(port & ~(1u << bit)) : static_cast<uint8_t>(port | (1u << bit));
}

// Read-modify-write of the PCA9554's output port: only the port's bit
// changes. A failed read writes nothing, so the other bits on the expander
// (the other ports' terminations, other switches of the board) are never
// overwritten with a byte the read did not give.
int32_t UpdateTerminationExpander(const char* function, int board, int port, uint8_t pins, uint32_t bus, unsigned bit)
{
    LogArgBuffer args;
    AppendBoardChannel(args, "boardno", board, "channelno", port);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    uint8_t value = 0;
    const int32_t read = i2c_generic::PCA9554::GetPCA9554(board, pins, bus, kExpanderOutputPort, &value);
    if (read != ERR_NONE) {
        ORVAN_LOG_RESULT(read);
        return read;
    }
    value = WithTerminationBit(value, bit, BoardProps[board].channels.can[port].Termination);
    const int32_t write = i2c_generic::PCA9554::SetPCA9554(board, pins, bus, kExpanderOutputPort, value);
    ORVAN_LOG_RESULT(write);
    return CombineResults(read, write);
}

void LogPortResult(LogScope& scope, int32_t rc)
{
    if (rc != ERR_NONE)
        ORVAN_LOG_IN(scope, rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(rc));
}

} // namespace

bool IsOrvanCanBoard(int boardno) { return BoardModelOf(boardno)->canTermination == CanTerminationKind::CanBoard; }

int32_t update_Termination_CAN(int boardno, int channelno)
{
    if (channelno < 0 || channelno >= static_cast<int>(orvan::kCanPortCount))
        return ERR_INVALID_CHANNEL_NO;
    return UpdateTerminationExpander("update_Termination_CAN", boardno, channelno, kCanBoardExpanderPins,
                                     I2C_GetClkSourceBus10(), static_cast<unsigned>(channelno));
}

int32_t update_Termination_Multi(int boardno, int channelno)
{
    if (channelno < 0 || channelno >= static_cast<int>(orvan::kCanPortCount))
        return ERR_INVALID_CHANNEL_NO;
    return UpdateTerminationExpander("update_Termination_Multi", boardno, channelno, kMultiExpanderPins,
                                     I2C_ChannelToClkSource(0), kMultiTerminationBit);
}

int32_t update_Termination_Orvan5202Family(int boardno, int channelno)
{
    LogArgBuffer args;
    AppendBoardChannel(args, "boardno", boardno, "channelno", channelno);
    ORVAN_LOG_SCOPE("update_Termination_Orvan5202Family", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    if (channelno < 0 || channelno >= static_cast<int>(orvan::kCanPortCount))
        return ERR_INVALID_CHANNEL_NO;
    BOARD_PROP& record = BoardProps[boardno];
    const bool on = record.channels.can[channelno].Termination == 1;
    const uint32_t channels = std::min<uint32_t>(record.propChannelCount[KIND_AI], kAiChannels);
    uint32_t value = 0;
    for (uint32_t i = 0; i < channels; ++i) {
        uint32_t& word = record.channelStates.ai[i].HwShadow0;
        word = on ? (word | kFamily5202TerminationBit) : (word & ~kFamily5202TerminationBit);
        value |= word;
    }
    const int32_t rc = i2c_generic::Set_TCA6424_Data(boardno, kFamily5202Expander, I2C_ChannelToClkSource(0), value);
    ORVAN_LOG_RESULT(rc);
    return rc;
}

int32_t UpdateCanTermination(int boardno, int channelno)
{
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    // By base model first: the 7402-MULTI rows of the standard variants.
    const int32_t baseModel = BoardProps[boardno].identity.baseModelId;
    if (board_model::FindByBaseModel(baseModel).canTermination == CanTerminationKind::Multi7402)
        return update_Termination_Multi(boardno, channelno);
    if (IsOrvanCanBoard(boardno))
        return update_Termination_CAN(boardno, channelno);
    if (board_model::FindByBaseModel(baseModel).canTermination == CanTerminationKind::Family5202)
        return update_Termination_Orvan5202Family(boardno, channelno);
    return ERR_INTERNAL_ERROR;
}

int32_t UpdateCANOrvan_CAN(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    AppendBoardChannel(args, "nBoardNo", nBoardNo, "nChannelNo", nChannelNo);
    ORVAN_LOG_SCOPE("UpdateCANOrvan_CAN", args.c_str());
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (nChannelNo < 0 || nChannelNo >= static_cast<int>(orvan::kCanPortCount))
        return ERR_INVALID_CHANNEL_NO;
    const BOARD_PROP& record = BoardProps[nBoardNo];
    if (!record.open) {
        ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(ERR_BOARD_NOT_OPEN));
        return ERR_BOARD_NOT_OPEN;
    }
    orvan::CanBackend& can = OrvanBoardMgr::Instance().getBoard(nBoardNo)->getCanBackend();
    if (can.portStarted[nChannelNo]) {
        ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(ERR_CAN_ALREADY_STARTED));
        return ERR_CAN_ALREADY_STARTED;
    }
    int32_t rc = UpdateCanTermination(nBoardNo, nChannelNo);
    LogPortResult(orvanLogScope, rc);

    const BOARD_CAN_CHANNEL_PROP& port = record.channels.can[nChannelNo];
    orvan::CAN_PORT_CONFIG config{};
    config.used = port.Used != 0 ? 1 : 0;
    config.baudRate = port.BaudRate;
    config.listenOnly = port.ListenOnly != 0 ? 1 : 0;
    config.termination = static_cast<uint32_t>(port.Termination);
    config.phyLayer = static_cast<uint32_t>(port.PhyLayer);
    config.counter = static_cast<uint32_t>(port.SyncCounter);
    std::memcpy(config.reserved, &port.Reserved, sizeof config.reserved);
    config.achievedBaudRate = CalcCAN_MCP2515(port.BaudRate, &config.cnf1, &config.cnf2, &config.cnf3);
    if (can.configureChannel(static_cast<uint32_t>(nChannelNo), config) != ApiSuccess) {
        rc = ERR_INVALID_IOCTL;
        ORVAN_LOG_RESULT(rc);
    }
    return rc;
}

int32_t ParamUpdateChannelCAN(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    AppendBoardChannel(args, "nBoardNo", nBoardNo, "nChannelNo", nChannelNo);
    ORVAN_LOG_SCOPE("ParamUpdateChannelCAN", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!IsBoardRecordIndex(nBoardNo)) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Start Update Loop");
    orvan::CanBackend& can = OrvanBoardMgr::Instance().getBoard(nBoardNo)->getCanBackend();
    // The CAN calls run under their own mutex, not the API mutex: the CAN
    // state is held still while the ports are written, so that no port
    // starts under its configuration.
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (AnyPortStarted(can)) {
        ORVAN_LOG_RESULT(ERR_CAN_ALREADY_STARTED);
        return ERR_CAN_ALREADY_STARTED;
    }
    BOARD_PROP& record = BoardProps[nBoardNo];
    const int count = static_cast<int>(std::min<uint32_t>(record.propChannelCount[KIND_CAN], orvan::kCanPortCount));
    int32_t rc = ERR_NONE;
    for (int i = 0; i < count; ++i) {
        if (!IsUpdateChannelSelected(i, nChannelNo, kNoCanGroup))
            continue;
        uint8_t& changed = record.channelStates.canChanged[i];
        if (changed) {
            const int32_t port = UpdateCANOrvan_CAN(nBoardNo, i);
            LogPortResult(orvanLogScope, port);
            rc = CombineResults(rc, port);
            // A port that failed keeps its flag: the next update tries it again.
            if (port <= ERR_NONE)
                changed = 0;
        }
        if (nChannelNo == i)
            break;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer done;
        done.AppendFormat(" int ReturnError = %d,", rc);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "ParamUpdateChannelCAN", done.c_str(), "Done ");
    }
    return rc;
}
