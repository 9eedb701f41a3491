#pragma once
// The per-board records: a table of 129 (boards 0 to 127 and the virtual
// board 128) with the detected-board count beside it, and the library-wide
// device-layer state that every board-bound call reads.

#include "Scalar.h"
#include "vtpxi_api.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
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

// Change state of one channel: Changed is raised by the channel's setters
// and cleared by its hardware update, which owns the other fields.
struct ChannelUpdateState {
    uint8_t Changed;
    uint8_t PostUpdateNeeded;
    uint32_t WaitMs;
    uint32_t HwShadow0;
    uint32_t HwShadow1;
};

// Accepted settings of one analog input channel. Value fields hold the index
// of a value name (its category is implied by the field); any field may hold
// a keyword marker whole (a float field as the float equal to the marker).
struct BOARD_AI_CHANNEL_PROP {
    uint32_t Used;
    uint32_t Mode;
    float RangeMax;
    float RangeMin;
    uint32_t RangeUnit;
    float HWRangeMin;
    float HWRangeMax;
    float AmplRange;
    float ChannelFactor;
    float ChannelOffset;
    float LPFilterVal;
    uint32_t LPFilterType;
    uint32_t LPFilterOrder;
    float HPFilterVal;
    uint32_t HPFilterType;
    uint32_t HPFilterOrder;
    float IIRFilterVal;
    uint32_t IIRFilterType;
    uint32_t IIRFilterOrder;
    uint32_t InputType;
    VALUEUNIT Excitation;
    float BridgeResistance;
    uint32_t ShuntType;
    VALUEUNIT ShuntResistance;
    VALUEUNIT PowerPeak;
    VALUEUNIT PowerContinous;
    uint32_t Reserved;
    float InputOffset;        // in the base unit of RangeUnit's quantity
    float HWInputOffset;
    uint32_t SensorType;
    uint32_t LinearisationTable;
    VALUEUNIT SensorRes0;
    uint32_t AdcMode;
    uint32_t AdcMaxSampleRate;
};

// Settings of one counter input; the same record serves the board counter.
struct BOARD_CNT_CHANNEL_PROP {
    uint32_t Used;
    uint32_t UsedSub;
    uint32_t Mode;
    float Threshold;
    float ReTrigger;
    uint32_t Reserved;
    uint32_t SourceA;
    uint32_t InvertedA;
    float FilterA;
    float ThresholdA;
    float ReTriggerA;
    float HPFilterA;
    uint32_t SourceB;
    uint32_t InvertedB;
    float FilterB;
    float ThresholdB;
    float ReTriggerB;
    float HPFilterB;
    uint32_t SourceZ;
    uint32_t InvertedZ;
    float FilterZ;
    float ThresholdZ;
    float ReTriggerZ;
    float HPFilterZ;
    uint32_t CountDown;
    uint32_t Reset;
    uint32_t RepeatLastValue;
    uint32_t EncoderMode;
    uint32_t EncoderReset;
    uint32_t ModeSub;
    uint32_t InputSub;
    uint32_t SupportTEDS;     // board counter only
};

// Settings of one digital channel (seven 32-bit words).
struct BOARD_DI_CHANNEL_PROP {
    uint8_t Used;
    uint8_t UsedPadding[3];
    uint32_t Mode;
    uint32_t Reserved;
    float Filter;
    uint32_t Direction;
    float Threshold;
    float ReTrigger;
};

// Settings of one analog reference channel.
struct BOARD_AREF_CHANNEL_PROP {
    uint32_t ARefMode;
    float ARefValue;
    uint32_t ARefUnit;
};

constexpr int kAiChannels = 32;
constexpr int kDiChannels = 64;
constexpr int kCntChannels = 8;          // the board counter follows them
constexpr int kBoardCounterSlot = kCntChannels;
constexpr int kCanChannels = 4;
constexpr int kARefChannels = 16;
constexpr int kUartChannels = 4;

// Per-channel settings kept in the record.
struct BoardChannelSet {
    BOARD_AI_CHANNEL_PROP ai[kAiChannels];
    uint8_t aiBlock[56];
    BOARD_DI_CHANNEL_PROP di[kDiChannels];
    BOARD_CNT_CHANNEL_PROP cnt[kCntChannels + 1];
    BOARD_CAN_CHANNEL_PROP can[kCanChannels];
    BOARD_AREF_CHANNEL_PROP aref[kARefChannels];
    BOARD_UART_CHANNEL_PROP uart[kUartChannels];
};

// The backup copy of the first six blocks of the channel set, for the push
// and pop of channel settings.
struct BoardChannelBackupSet {
    BOARD_AI_CHANNEL_PROP ai[kAiChannels];
    uint8_t aiBlock[56];
    BOARD_DI_CHANNEL_PROP di[kDiChannels];
    BOARD_CNT_CHANNEL_PROP cnt[kCntChannels + 1];
    BOARD_CAN_CHANNEL_PROP can[kCanChannels];
};

// Change states of the channels that have them.
struct BoardChannelStates {
    ChannelUpdateState ai[kAiChannels];
    ChannelUpdateState aref[kARefChannels];
    ChannelUpdateState cnt[kCntChannels + 1];
    ChannelUpdateState di[kDiChannels];
    uint8_t canChanged[kCanChannels];
};

// Acquisition settings. Choice fields hold the value of an acquisition
// keyword (low 16 bits) or a marker whole; the last seven fields are results
// of the clock computation.
struct BOARD_SYSTEM_TIME {
    float Year;
    float Day;
    float Sec;
    uint32_t Reserved;
    float SubSec;
};

struct BOARD_TIMING_PROP {
    uint32_t TimeSource;
    uint32_t OptionIrig;
    uint32_t OptionGPS;
    float OptionGPSUart;
    uint32_t OptionExtClkSrc;
    float OptionExtClkDiv;
    uint32_t IrigOut;
    BOARD_SYSTEM_TIME SystemTime;
    uint32_t Enable;
    float PropCoef;
    float IntCoef;
    float ControlValue;
    VALUEUNIT CorrLimit{0.0f, 0xFFFF0000u};
    uint32_t Reserved;
    float DelayComp;
    float IrigOutDelayComp;
};

struct BOARD_ACQUISITION_PROP {
    float SystemClk;
    float SampleRate;
    uint32_t SampleRateDivider;
    uint32_t Oversampling;
    uint32_t StartCounter;
    VALUEUNIT StartDelay{0.0f, 0xFFFF0000u};
    int32_t ResolutionAI;
    int32_t ADCDelay;
    uint32_t OperationMode;
    uint32_t ExtTrigger;
    uint32_t ExtClk;
    uint32_t StartCondition;
    BOARD_TIMING_PROP Timing;
    uint32_t PllP;
    uint32_t PllQ;
    uint32_t PllPDiv;
    double PllClk;
    uint32_t AcqSrcDiv;
    uint32_t Skipper;
    uint32_t OversamplingFactor;
};

// One routed signal line.
struct BOARD_SIG_ROUTE_PROP {
    uint32_t Source;
    bool Inverted;
    uint32_t GlitchFilt;
};

// The routed lines of a board, in record order (67 records).
struct BoardSignalRoutes {
    BOARD_SIG_ROUTE_PROP AcqClk;
    BOARD_SIG_ROUTE_PROP AcqStart;
    BOARD_SIG_ROUTE_PROP AcqSync;
    BOARD_SIG_ROUTE_PROP Trig[8];
    BOARD_SIG_ROUTE_PROP Star[13];
    BOARD_SIG_ROUTE_PROP Lbr[8];
    BOARD_SIG_ROUTE_PROP ExtSync[32];
    BOARD_SIG_ROUTE_PROP IrigIO;
    BOARD_SIG_ROUTE_PROP Aux;
    BOARD_SIG_ROUTE_PROP StarHub;
};

// One internal signal.
struct BOARD_INT_SIG_PROP {
    uint32_t Source;
    bool Inverted;
    uint32_t GlitchFilt;
    uint32_t Divider;
    uint32_t DivHigh;
    bool InvertedInput;
    bool StartSync;
};

// Board state block: first word device assigned, second the operation mode.
struct BoardState {
    int32_t deviceAssigned;
    int32_t operationMode;
};

// Operation modes and the external-trigger value of the acquisition settings.
constexpr uint32_t kOperationModeMaster = 1;
constexpr uint32_t kOperationModeTiming = 3;
constexpr uint32_t kExtTriggerFalse = 15;   // no external trigger: the board starts itself

// Directions of digital channels.
constexpr uint32_t kDigitalDirectionDO = 2;
constexpr uint32_t kDigitalDirectionDIO = 3;

// A byte flag of the record that the polls of a data loop read without the
// API mutex while locked calls change it: every access is atomic. A copy
// takes the value.
class AtomicRecordFlag {
public:
    AtomicRecordFlag() = default;
    AtomicRecordFlag(const AtomicRecordFlag& other) : m_value(other.m_value.load()) {}
    AtomicRecordFlag& operator=(const AtomicRecordFlag& other) { return *this = other.m_value.load(); }
    AtomicRecordFlag& operator=(uint8_t value)
    {
        m_value.store(value);
        return *this;
    }
    operator uint8_t() const { return m_value.load(); }

private:
    std::atomic<uint8_t> m_value{0};
};

// The open flag of a board record (0 or 1). The polls read it without the
// API mutex, beside the calls that open and close the board, and the flag
// counts the polls that found the board open and are still running: a poll
// is let in only while the flag is set, without waiting; closing clears the
// flag and then waits for the polls let in before, so that nothing a poll
// uses (the ring, the device handle) is torn down under it. Code that runs
// inside a poll must therefore never wait for the API mutex.
class BoardOpenFlag {
public:
    BoardOpenFlag() = default;
    // A copy takes the flag, not the polls of the other record.
    BoardOpenFlag(const BoardOpenFlag& other) : m_word(other.isSet() ? kOpenBit : 0) {}
    BoardOpenFlag& operator=(const BoardOpenFlag& other) { return *this = other.isSet() ? 1 : 0; }
    // Sets (non-zero) or clears the flag without waiting for polls.
    BoardOpenFlag& operator=(uint8_t value);
    operator uint8_t() const { return isSet() ? 1 : 0; }

    // A poll's entry: true, and counted until leavePoll, while the flag is set.
    bool enterPoll();
    void leavePoll();
    // Clears the flag, then waits until every poll let in before has left.
    void clearAndWaitForPolls();

private:
    static constexpr uint32_t kOpenBit = 0x80000000u;     // the flag
    static constexpr uint32_t kWaiterUnit = 0x01000000u;  // bits 24..30: closes waiting for polls
    static constexpr uint32_t kWaiterMask = 0x7F000000u;
    static constexpr uint32_t kPollMask = 0x00FFFFFFu;    // polls inside
    bool isSet() const { return (m_word.load() & kOpenBit) != 0; }

    std::atomic<uint32_t> m_word{0};
};

struct BOARD_PROP {
    uint32_t handle = 0;              // device handle; in simulation board number + 1
    char driverName[20] = {};
    uint32_t blockSize = 0;
    AtomicRecordFlag acqRunning;
    BoardOpenFlag open;
    uint32_t reserved6 = 0;
    uint64_t ringStart = 0;           // user-space addresses of the DMA ring
    uint64_t ringEnd = 0;
    uint32_t totalMemSize = 0;
    AtomicRecordFlag dmaNeeded;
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
    // Non-zero once the board's channel hardware is described (simulated
    // boards: at their set-up); string targets of a board without it are
    // refused.
    uint32_t channelAvailability = 0;
    uint64_t reserved20 = 0;
    BOARD_ACQUISITION_PROP AcqProp{};
    BoardSignalRoutes SigRoute{};
    BOARD_INT_SIG_PROP IntSig[2] = {};
    BoardChannelSet channels{};
    BoardChannelBackupSet backupChannels{};
    BoardChannelStates channelStates{};
    BoardState state{};
    // Raised by the acquisition, routing and internal-signal setters, read
    // and cleared by the acquisition updates.
    int32_t AcqPropChanged = 0;
    int32_t SigRouteChanged = 0;
    int32_t IntSigChanged[2] = {};
    // Enable bytes of internal signals 0 and 1: only an enabled signal's
    // routing is written by its update command.
    uint8_t IntSigEnable[2] = {};
    // Enable flags of the two digital buses (0 or 1), recomputed by every
    // digital update and read back for the board's buffer configuration.
    uint8_t DioBusEnable[2] = {};
    std::vector<int32_t> channelGroups[6];  // by BoardChannelGroup
    int32_t deviceNumber = -1;
    int32_t refValue = 0;             // analog reference value and mode (commands 513, 514)
    int32_t refMode = 0;
    uint64_t sampleCount = 0;         // guarded by the sample-count mutex

    BOARD_PROP() { InitBoardIdentity(identity); }
};

// The simulation switch. Setting it chooses the back end of the device
// function layer (the simulator while on, the board driver while off) for
// every operation that follows, in every thread. Reads and writes are
// atomic: the polls that run without the API mutex read it in threads of
// their own.
class SimulationFlag {
public:
    SimulationFlag& operator=(bool on);
    SimulationFlag& operator=(const SimulationFlag& other) { return *this = static_cast<bool>(other); }
    // The value in force for the calling thread: its ThreadScope's while one
    // is open, else the process-wide one.
    operator bool() const;

    // For its lifetime the calling thread alone sees the switch as on (or
    // off), and its device operations go to that back end; every other
    // thread keeps the process-wide value and back end. A virtual-board run
    // takes one, so that a poll or an acquisition of a real board in another
    // thread never reaches the simulator. Scopes of a thread nest.
    class ThreadScope {
    public:
        explicit ThreadScope(bool on);
        ~ThreadScope();
        ThreadScope(const ThreadScope&) = delete;
        ThreadScope& operator=(const ThreadScope&) = delete;

    private:
        std::optional<bool> m_previous;
    };

private:
    std::atomic<bool> m_on{false};
};

// The number of detected boards. Reads and writes are atomic: the polls
// that run without the API mutex check their board number against it while
// a virtual-board run raises it.
class DetectedBoardCount {
public:
    DetectedBoardCount& operator=(int count)
    {
        m_count.store(count, std::memory_order_release);
        return *this;
    }
    DetectedBoardCount& operator++()
    {
        m_count.fetch_add(1, std::memory_order_acq_rel);
        return *this;
    }
    int operator++(int) { return m_count.fetch_add(1, std::memory_order_acq_rel); }
    operator int() const { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_count{0};
};

// The table and the library-wide device state.
extern BOARD_PROP BoardProps[kBoardRecordCount];
extern DetectedBoardCount BoardCount; // detected boards; valid numbers 0..BoardCount-1
extern SimulationFlag SimulationActive; // while on, every device operation goes to the simulator
// The last device-layer result, driver parameter 2562. Atomic: the pool
// workers of an all-boards command set it at once.
extern std::atomic<int32_t> LastDeviceError;

// Resets a record to its initial values.
void InitBoardProp(BOARD_PROP& record);

// Copies what identifies the board from source into record: device handle,
// driver name, device number, the device-assigned word, the reserved bytes
// before the PCI location, PCI location, slot, enclosure, channel
// availability and the channel settings; for a simulated board also its
// identity, channel counts and state, which a real board reads again from
// its EEPROM. Nothing for a null record.
void CopyBoardPropIdentity(BOARD_PROP* record, const BOARD_PROP& source);
inline void CopyBoardPropIdentity(BOARD_PROP& record, const BOARD_PROP& source) { CopyBoardPropIdentity(&record, source); }

// Whole-record assignment (the record's copy assignment: plain fields and
// sub-records by value, the channel-group lists element by element).
void CopyBoardProp(BOARD_PROP& destination, const BOARD_PROP& source);
// Exchanges two records through a temporary copy, their channel-group lists
// included.
void SwapBoardProp(BOARD_PROP& a, BOARD_PROP& b);

// The six channel-group lists as a block of their own.
struct BoardPropVectors {
    std::vector<int32_t> lists[6];
};
// Empties the lists of a block / releases their storage.
void InitBoardPropVectors(BoardPropVectors& block);
void FreeBoardSubPropVectors(BoardPropVectors& block);
// Releases the storage of a record's six lists (last list first); they stay empty.
void FreeBoardPropVectors(BOARD_PROP& record);

// The AI push and pop: one channel's settings to the backup set and back.
// False for a channel outside 0..31.
bool PushAiChannelProp(BOARD_PROP& record, int channel);
bool PopAiChannelProp(BOARD_PROP& record, int channel);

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

// The channels of a kind the record holds settings for.
constexpr uint32_t RecordChannelCapacity(BoardChannelKind kind)
{
    switch (kind) {
    case KIND_AI:
        return kAiChannels;
    case KIND_CNT:
        return kCntChannels;
    case KIND_DI:
        return kDiChannels;
    case KIND_CAN:
        return kCanChannels;
    case KIND_BOARDCNT:
        return kCntChannels + 1 - kBoardCounterSlot;
    case KIND_AREF:
        return kARefChannels;
    case KIND_UART:
        return kUartChannels;
    default:
        return 0;
    }
}

// The board's channel count of a kind (read from its EEPROM document, so
// any number), bounded by what the record can hold: the loops over a
// board's channels run over this.
inline uint32_t RecordChannelCount(const BOARD_PROP& record, BoardChannelKind kind)
{
    const uint32_t capacity = RecordChannelCapacity(kind);
    return record.hwChannelCount[kind] < capacity ? record.hwChannelCount[kind] : capacity;
}

// The guard of every board-bound call: 256 when no board was detected, 768
// for a number outside 0..BoardCount-1 (negative numbers included), else 0.
int32_t CheckBoardNumber(int board);

// CheckBoardNumber, then 261 when the board's record is not open.
int32_t CheckBoardOpen(int board);

// CheckBoardOpen for a call that runs without the API mutex (a poll): with
// holdBoard, an answer of 0 also holds the board until the check goes out of
// scope, and a close of the board waits with its teardown until then.
class BoardOpenCheck {
public:
    BoardOpenCheck(int board, bool holdBoard);
    ~BoardOpenCheck();
    BoardOpenCheck(const BoardOpenCheck&) = delete;
    BoardOpenCheck& operator=(const BoardOpenCheck&) = delete;

    int32_t result() const { return m_result; }

private:
    BoardOpenFlag* m_held = nullptr;
    int32_t m_result;
};
