#pragma once
// The per-board records: a table of 129 (boards 0 to 127 and the virtual
// board 128) with the detected-board count beside it, and the library-wide
// device-layer state that every board-bound call reads.

#include "vtpxi_api.h"

#include <cstdint>
#include <mutex>
#include <vector>

constexpr int kMaxBoards = 128;          // detected or simulated boards 0..127
constexpr int kVirtualBoard = 128;       // the library's own virtual board
constexpr int kBoardRecordCount = 129;

// Channel kinds of the count arrays, in index order.
enum BoardChannelKind : int {
    KIND_AI = 0,
    KIND_CNT = 1,
    KIND_DI = 2,
    KIND_FOURTH = 3,
    KIND_CAN = 4,
    KIND_BOARDCNT = 5,
    KIND_AREF = 6,
    KIND_UART = 7,
    KIND_COUNT = 8,
};

// Index of each family's stored channel group in BOARD_PROP::channelGroups.
enum BoardChannelGroup : int {
    GROUP_AI = 0,
    GROUP_AREF = 1,
    GROUP_CNT = 2,
    GROUP_DI = 3,
    GROUP_BOARDCNT = 4,
    GROUP_UART = 5,   // behind the UART group target only; no board item
};

// The board's identity as read from its EEPROM.
struct BoardIdentity {
    char boardName[64];
    uint32_t baseSerialNumber;
    uint32_t conSerialNumber;
    int32_t baseModelId;
    int32_t prepareError;        // 100012 board name unknown, 100013 base EEPROM unreadable
    int32_t baseVersion;
    int32_t conModelId;
    int32_t conVersion;
    int32_t boardIdLow;          // low 16 bits of identity register 4
    int32_t nameResult;          // 0, or 100012 when no board name was found
    uint32_t boardIdRegister;    // identity register 0
    int32_t featureSet;
    struct {
        int32_t set;
        int32_t first;
    } channelNumberStarts[5];
};

void InitBoardIdentity(BoardIdentity& identity);

// Per-channel settings kept in the record.
struct BoardChannelSet {
    BOARD_CAN_CHANNEL_PROP can[4];
    BOARD_UART_CHANNEL_PROP uart[4];
};

// Board state block: first word device assigned, second the operation mode.
struct BoardState {
    int32_t deviceAssigned;
    int32_t operationMode;
};

struct BOARD_PROP {
    uint32_t handle = 0;              // device handle; in simulation board number + 1
    char driverName[20] = {};
    uint32_t blockSize = 0;
    uint8_t acqRunning = 0;
    uint8_t open = 0;
    uint32_t reserved6 = 0;
    uint32_t ringStart = 0;
    uint32_t ringEnd = 0;
    uint32_t totalMemSize = 0;
    uint8_t dmaNeeded = 0;
    uint8_t logicalResetDone = 0;
    BoardIdentity identity{};
    uint32_t featureWords[5] = {};    // board-feature words
    uint8_t reserved13[32] = {};
    int32_t pciBus = -1;
    int32_t pciDevice = -1;
    int32_t slot = -1;
    int32_t enclosure = -1;
    uint32_t hwChannelCount[KIND_COUNT] = {};
    uint32_t propChannelCount[KIND_COUNT] = {};
    uint64_t reserved20 = 0;
    BoardChannelSet channels{};
    BoardState state{};
    std::vector<int32_t> channelGroups[6];  // by BoardChannelGroup
    int32_t deviceNumber = -1;
    uint64_t sampleCount = 0;         // guarded by the table mutex

    BOARD_PROP() { InitBoardIdentity(identity); }
};

// The table and the library-wide device state.
extern BOARD_PROP BoardProps[kBoardRecordCount];
extern int BoardCount;                // detected boards; valid numbers 0..BoardCount-1
extern bool SimulationActive;         // while on, every device operation goes to the simulator
extern int32_t LastDeviceError;       // last device-layer result, driver parameter 2562

// Resets a record to its initial values.
void InitBoardProp(BOARD_PROP& record);

// 64-bit sample counter under the table mutex.
uint64_t GetBoardSampleCount(const BOARD_PROP* record);
void SetBoardSampleCount(BOARD_PROP* record, uint64_t value);

// The guard of every board-bound call: 256 when no board was detected, 768
// for a number outside 0..BoardCount-1 (negative numbers included), else 0.
int32_t CheckBoardNumber(int board);

// CheckBoardNumber, then 261 when the board's record is not open.
int32_t CheckBoardOpen(int board);
