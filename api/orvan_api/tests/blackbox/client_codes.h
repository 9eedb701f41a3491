#pragma once
// The command ids and result codes a client of the device API writes, each
// named after what it does or means. The numbers are written out: a client
// compiled against an older header keeps sending them, so a renumbering
// must fail here. The checks below hold them to the public header.

#include "vtpxi_api.h"

// Command ids of VantSetParam_i32/_i64 and VantGetParam_i32/_i64.
inline constexpr int kOpenBoard = 1;
inline constexpr int kCloseBoard = 2;
inline constexpr int kResetBoard = 3;
inline constexpr int kStartAcquisition = 4;
inline constexpr int kStopAcquisition = 5;
inline constexpr int kSampleCount = 10;
inline constexpr int kUpdateAll = 16;
inline constexpr int kUpdateChannels = 18;
inline constexpr int kUpdateAcquisition = 19;
inline constexpr int kUpdateAi = 23;
inline constexpr int kUpdateCounters = 24;
inline constexpr int kUpdateCan = 27;
inline constexpr int kAsyncPollingTime = 28;
inline constexpr int kAsyncFrameSize = 29;
inline constexpr int kStartPointer = 32;
inline constexpr int kAvailableSamples = 37;
inline constexpr int kSamplePosition = 38;
inline constexpr int kFreeSamples = 39;
inline constexpr int kOneScanSize = 42;  // bytes
inline constexpr int kAcqState = 50;
inline constexpr int kUpdateAref = 51;
inline constexpr int kUpdateUart = 82;
inline constexpr int kBlockSize = 258;
inline constexpr int kBlockCount = 263;
inline constexpr int kBoardSampleCount = 769;
inline constexpr int kResetSelfCal = 773;
inline constexpr int kBaseWrite = 1025;
inline constexpr int kConWrite = 1026;
inline constexpr int kSelfCalWrite = 1027;
inline constexpr int kRestoreBackup = 1028;
inline constexpr int kEraseBase = 1044;
inline constexpr int kEraseCon = 1045;
inline constexpr int kOpenAllBoards = 1104;
inline constexpr int kCloseAllBoards = 1105;
inline constexpr int kDestroyBase = 1120;
inline constexpr int kBoardReinit = 1056;  // close, rebuild from the EEPROM, open again
inline constexpr int kRegisterBar1 = 1282;  // the register's offset in the high 16 bits

// Every channel of a family, as the value of a channel update.
inline constexpr int kAllChannels = 100000;

// Result codes: 0 is success, a positive code an error, a negative one a warning.
inline constexpr int kBoardInitFail = 257;  // a board name no bring-up is known for
inline constexpr int kBoardNotOpen = 261;
inline constexpr int kDaqAlreadyStarted = 514;
inline constexpr int kInvalidBoardNo = 768;
inline constexpr int kInvalidParamId = 772;
inline constexpr int kSetValue = 776;
inline constexpr int kInternalError = 100010;
inline constexpr int kFunctionNotImplemented = 100011;
inline constexpr int kBoardNameUnknown = 100012;
inline constexpr int kCommandNotAllowed = 100015;
inline constexpr int kDmaNotAssigned = 100301;
inline constexpr int kBufferTooSmall = 230001;
// The open of a board applies its default configuration, which cannot be
// built (not found) or applied in full (failed) for every model.
inline constexpr int kDefaultConfigNotFound = 400002;
inline constexpr int kDefaultConfigFailed = 400003;
inline constexpr int kI32CalledInsteadOfI64 = 600000;
inline constexpr int kWarningBaseEEPromRead = -100013;
inline constexpr int kWarningBoardNotOpen = -100401;
inline constexpr int kWarningDaqNotStarted = -100402;
inline constexpr int kWarningFrameSize = -147010;
inline constexpr int kWarningPollingTime = -283014;

static_assert(kOpenBoard == VTPXI_CMD_OPEN_BOARD && kCloseBoard == VTPXI_CMD_CLOSE_BOARD &&
              kResetBoard == VTPXI_CMD_RESET_BOARD && kStartAcquisition == VTPXI_CMD_START_ACQUISITION &&
              kStopAcquisition == VTPXI_CMD_STOP_ACQUISITION && kSampleCount == VTPXI_CMD_ACT_SAMPLE_COUNT &&
              kUpdateAll == VTPXI_CMD_UPDATE_PARAM_ALL && kUpdateChannels == VTPXI_CMD_UPDATE_PARAM_CHN_ALL &&
              kUpdateAcquisition == VTPXI_CMD_UPDATE_PARAM_ACQ &&
              kUpdateAi == VTPXI_CMD_UPDATE_PARAM_AI && kUpdateCounters == VTPXI_CMD_UPDATE_PARAM_CNT &&
              kUpdateCan == VTPXI_CMD_UPDATE_PARAM_CAN &&
              kAsyncPollingTime == VTPXI_CMD_ASYNC_POLLING_TIME && kAsyncFrameSize == VTPXI_CMD_ASYNC_FRAME_SIZE &&
              kStartPointer == VTPXI_CMD_BUFFER_START_POINTER &&
              kAvailableSamples == VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE &&
              kSamplePosition == VTPXI_CMD_BUFFER_ACT_SAMPLE_POS && kFreeSamples == VTPXI_CMD_BUFFER_FREE_NO_SAMPLE &&
              kOneScanSize == VTPXI_CMD_BUFFER_ONE_SCAN_SIZE &&
              kAcqState == VTPXI_CMD_ACQ_STATE && kUpdateAref == VTPXI_CMD_UPDATE_PARAM_AREF &&
              kUpdateUart == VTPXI_CMD_UPDATE_PARAM_UART &&
              kBlockSize == VTPXI_CMD_BUFFER_BLOCK_SIZE && kBlockCount == VTPXI_CMD_BUFFER_BLOCK_COUNT &&
              kBoardSampleCount == VTPXI_CMD_BOARD_ACT_SAMPLE_COUNT &&
              kResetSelfCal == VTPXI_CMD_BOARD_RESET_SELFCAL && kBaseWrite == VTPXI_CMD_BOARD_BASEEEPROM_WRITE &&
              kConWrite == VTPXI_CMD_BOARD_CONEEPROM_WRITE &&
              kSelfCalWrite == VTPXI_CMD_BOARD_BASEEEPROM_SELFCAL_WRITE &&
              kRestoreBackup == VTPXI_CMD_BOARD_BASEEEPROM_RESTORE_BACKUP &&
              kEraseBase == VTPXI_CMD_BOARD_BASEEEPROM_ERASE && kEraseCon == VTPXI_CMD_BOARD_CONEEPROM_ERASE &&
              kOpenAllBoards == VTPXI_CMD_OPEN_BOARD_ALL && kCloseAllBoards == VTPXI_CMD_CLOSE_BOARD_ALL &&
              kDestroyBase == VTPXI_CMD_BOARD_BASEEEPROM_DESTROY && kRegisterBar1 == VTPXI_CMD_REGISTER_BAR1,
              "the command ids of the public header");
static_assert(kBoardInitFail == VTPXI_ERR_BOARD_INIT_FAIL && kBoardNotOpen == VTPXI_ERR_BOARD_NOT_OPEN &&
                  kDaqAlreadyStarted == VTPXI_ERR_DAQ_ALREADY_STARTED &&
                  kInvalidBoardNo == VTPXI_ERR_INVALID_BOARD_NO && kInvalidParamId == VTPXI_ERR_INVALID_PARAM_ID &&
                  kSetValue == VTPXI_ERR_SET_VALUE && kInternalError == VTPXI_ERR_INTERNAL_ERROR &&
                  kFunctionNotImplemented == VTPXI_ERR_FUNCTION_NOT_IMPLEMENTED &&
                  kBoardNameUnknown == VTPXI_ERROR_BOARD_NAME_UNKNOWN &&
                  kCommandNotAllowed == VTPXI_ERR_COMMAND_NOT_ALLOWED &&
                  kDmaNotAssigned == VTPXI_ERROR_DMA_NOT_ASSIGNED && kBufferTooSmall == VTPXI_ERROR_BUFFER_TOO_SMALL &&
                  kDefaultConfigNotFound == VTPXI_ERROR_DEFAULT_CONFIG_NOT_FOUND &&
                  kDefaultConfigFailed == VTPXI_ERROR_DEFAULT_CONFIG_FAILED &&
                  kI32CalledInsteadOfI64 == VTPXI_ERROR_I32_CALLED_INSTEAD_I64 &&
                  kWarningBaseEEPromRead == VTPXI_WARNING_BASE_EEPROM_READ &&
                  kWarningBoardNotOpen == VTPXI_WARNING_BOARD_NOT_OPEN &&
                  kWarningDaqNotStarted == VTPXI_WARNING_DAQ_NOT_STARTED &&
                  kWarningFrameSize == VTPXI_WARNING_CAN_FRAMESIZE_NOT_USED &&
                  kWarningPollingTime == VTPXI_WARNING_ASYNC_POLLING_TIME_DEPRECATED,
              "the result codes of the public header");
