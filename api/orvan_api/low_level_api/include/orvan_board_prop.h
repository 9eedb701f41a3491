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

// The board's identity as read from its EEPROM.
struct BoardIdentity {
    char boardName[64];
    uint32_t baseSerialNumber;
    uint32_t conSerialNumber;
    int32_t baseModelId;
    int32_t identityError;
    int32_t baseVersion;
    int32_t conModelId;
    int32_t conVersion;
    int32_t boardIdLow;
    int32_t identityWord10;
    uint32_t boardIdRegister;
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

// Board state block: first word device assigned, second the operation mode
// of the acquisition (0 "Slave", 1 "Master", 3 "Timing").
struct BoardState {
    int32_t deviceAssigned;
    int32_t operationMode;
};

constexpr int32_t kOperationModeMaster = 1;
constexpr int32_t kOperationModeTiming = 3;
constexpr int32_t kExtTriggerFalse = 15;   // no external trigger: the board starts itself

// The acquisition settings that the update commands and the start sequence
// read; the acquisition setters store them and mark them changed.
struct BOARD_ACQUISITION_PROP {
    float sampleRate = 0.0f;
    int32_t extTrigger = 0;
    uint32_t startCounter = 0;
    int32_t oversamplingFactor = 0;   // hardware counter runs this much faster; 0 unknown
    int32_t acqSyncGlitchFilter = 0;  // glitch filter of the sync line routing
    int32_t acqChanged = 0;           // 1: acquisition settings changed since the last update
    int32_t routingChanged = 0;       // 1: routing settings changed since the last update
    uint8_t intSigEnable[2] = {};     // internal signals 0 and 1 in use
};

// Time of a board with a timing section, refreshed by CMD_TIMING_TIME.
struct BoardTimingTime {
    float year = 0.0f;
    float day = 0.0f;
    float sec = 0.0f;
    float subSec = 0.0f;
};

// Directions of digital channels.
constexpr uint8_t kDigitalDirectionDO = 2;
constexpr uint8_t kDigitalDirectionDIO = 3;
constexpr int kMaxDigitalChannels = 64;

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
    std::vector<int32_t> channelGroups[6];
    int32_t deviceNumber = -1;
    int32_t prepareError = 0;         // 100012 name unknown, 100013 base EEPROM unreadable
    int32_t refValue = 0;             // analog reference value and mode (commands 513, 514)
    int32_t refMode = 0;
    BOARD_ACQUISITION_PROP acq{};
    BoardTimingTime timingTime{};
    uint8_t digitalDirection[kMaxDigitalChannels] = {};
    uint64_t sampleCount = 0;         // guarded by the sample-count mutex

    BOARD_PROP() { InitBoardIdentity(identity); }
};

// The table and the library-wide device state.
extern BOARD_PROP BoardProps[kBoardRecordCount];
extern int BoardCount;                // detected boards; valid numbers 0..BoardCount-1
extern bool SimulationActive;         // while on, every device operation goes to the simulator
extern int32_t LastDeviceError;       // last device-layer result, driver parameter 2562

// Resets a record to its initial values.
void InitBoardProp(BOARD_PROP& record);

// Copies what identifies the board from source into record: device handle,
// driver name, device number and the channel settings; for a simulated
// board also its identity, location, channel counts and state, which a real
// board reads again from its EEPROM.
void CopyBoardPropIdentity(BOARD_PROP& record, const BOARD_PROP& source);

// 64-bit sample counter under the library-wide sample-count mutex.
uint64_t GetBoardSampleCount(const BOARD_PROP* record);
void SetBoardSampleCount(BOARD_PROP* record, uint64_t value);
// The same by board number (0..128; other numbers read 0 and write nothing).
uint64_t GetBoardTimestamp64(int board);
void SetBoardTimestamp64(int board, uint64_t value);
// The mutex itself, for a read-modify-write of a count.
std::mutex& BoardSampleCountMutex();

// True for the numbers of the record table, 0..128.
inline bool IsBoardRecordIndex(int board) { return board >= 0 && board < kBoardRecordCount; }

// The guard of every board-bound call: 256 when no board was detected, 768
// for a number outside 0..BoardCount-1 (negative numbers included), else 0.
int32_t CheckBoardNumber(int board);

// CheckBoardNumber, then 261 when the board's record is not open.
int32_t CheckBoardOpen(int board);
