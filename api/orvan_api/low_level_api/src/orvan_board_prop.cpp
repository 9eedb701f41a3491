/*
 * Holds the process-wide table of board records, the board count and the simulation switch, with
 * the helpers that set up, copy and check records. An index is checked against BoardCount first
 * and the record's open flag after that. The flag packs an open bit, a count of polls inside and a
 * count of waiting closes into one atomic word, so a close can shut the door and then wait until
 * running polls have left. BoardOpenCheck ties that protocol to a scope, and one mutex guards the
 * sample count accessors.
 */
#include "orvan_board_prop.h"

#include "ApiErrorCodes.h"
#include "orvan_dev_backend.h"
#include "source_tag.h"

#include <cstring>

ORVAN_SOURCE_TAG();

BOARD_PROP BoardProps[kBoardRecordCount];
DetectedBoardCount BoardCount;
SimulationFlag SimulationActive;

// Stores the flag and also switches the table the device layer calls; changing m_on alone would
// leave operations going to the former back end.
SimulationFlag& SimulationFlag::operator=(bool on)
{
    m_on.store(on, std::memory_order_release);
    DevSelectBackend(on);
    return *this;
}

SimulationFlag::operator bool() const
{
    // The thread's own choice wins: with m_on true and a ThreadScope(false) alive, this thread
    // reads false while threads without a choice read true.
    if (const std::optional<bool> own = DevThreadSimulation())
        return *own;
    return m_on.load(std::memory_order_acquire);
}

// Keeps the choice held before, or none, so nested scopes unwind correctly. The choice is
// thread-local, so the scope must end on the thread that began it.
SimulationFlag::ThreadScope::ThreadScope(bool on) : m_previous(DevSetThreadSimulation(on)) {}

SimulationFlag::ThreadScope::~ThreadScope() { DevSetThreadSimulation(m_previous); }
std::atomic<int32_t> LastDeviceError{0};

namespace {
std::mutex g_sampleCountLock;
}

void InitBoardIdentity(BoardIdentity& identity)
{
    std::memset(&identity, 0, sizeof identity);
    identity.baseModelId = -1;
    identity.baseVersion = -1;
    identity.conModelId = -1;
    identity.conVersion = -1;
    identity.boardIdLow = -1;
    identity.nameResult = -1;
    identity.featureSet = -1;
}

void InitBoardProp(BOARD_PROP& record)
{
    record = BOARD_PROP{};
    SetBoardSampleCount(&record, 0);
    record.deviceNumber = -1;
    record.logicalResetDone = 0;
}

void CopyBoardPropIdentity(BOARD_PROP* destination, const BOARD_PROP& source)
{
    if (!destination)
        return;
    BOARD_PROP& record = *destination;
    record.handle = source.handle;
    std::memcpy(record.driverName, source.driverName, sizeof record.driverName);
    // The whole array is copied, so a source name that fills it would otherwise end without a
    // terminator.
    record.driverName[sizeof record.driverName - 1] = '\0';
    record.deviceNumber = source.deviceNumber;
    record.state.deviceAssigned = source.state.deviceAssigned;
    std::memcpy(record.reserved13, source.reserved13, sizeof record.reserved13);
    record.pciBus = source.pciBus;
    record.pciDevice = source.pciDevice;
    record.slot = source.slot;
    record.enclosure = source.enclosure;
    record.channelAvailability = source.channelAvailability;
    record.channels = source.channels;
    // Without simulation only deviceAssigned is taken from the state, and the destination keeps
    // its own identity, feature words and channel counts.
    if (SimulationActive) {
        record.identity = source.identity;
        std::memcpy(record.featureWords, source.featureWords, sizeof record.featureWords);
        std::memcpy(record.hwChannelCount, source.hwChannelCount, sizeof record.hwChannelCount);
        std::memcpy(record.propChannelCount, source.propChannelCount, sizeof record.propChannelCount);
        record.state = source.state;
    }
}

void CopyBoardProp(BOARD_PROP& destination, const BOARD_PROP& source)
{
    if (&destination != &source)
        destination = source;
}

void SwapBoardProp(BOARD_PROP& a, BOARD_PROP& b)
{
    if (&a == &b)
        return;
    BOARD_PROP temporary(a);
    CopyBoardProp(a, b);
    CopyBoardProp(b, temporary);
    FreeBoardPropVectors(temporary);
}

// Clearing keeps each list's capacity for refilling; FreeBoardSubPropVectors swaps with an empty
// vector to give the memory back.
void InitBoardPropVectors(BoardPropVectors& block)
{
    for (auto& list : block.lists)
        list.clear();
}

void FreeBoardSubPropVectors(BoardPropVectors& block)
{
    for (auto& list : block.lists)
        std::vector<int32_t>().swap(list);
}

void FreeBoardPropVectors(BOARD_PROP& record)
{
    for (int i = 5; i >= 0; --i)
        std::vector<int32_t>().swap(record.channelGroups[i]);
}

// One level of saving: a second push for a channel overwrites the first, and a pop leaves the
// backup in place, so it can be repeated.
bool PushAiChannelProp(BOARD_PROP& record, int channel)
{
    if (channel < 0 || channel >= kAiChannels)
        return false;
    record.backupChannels.ai[channel] = record.channels.ai[channel];
    return true;
}

bool PopAiChannelProp(BOARD_PROP& record, int channel)
{
    if (channel < 0 || channel >= kAiChannels)
        return false;
    record.channels.ai[channel] = record.backupChannels.ai[channel];
    return true;
}

uint64_t GetBoardSampleCount(const BOARD_PROP* record)
{
    if (!record)
        return 0;
    std::lock_guard<std::mutex> lock(g_sampleCountLock);
    return record->sampleCount;
}

void SetBoardSampleCount(BOARD_PROP* record, uint64_t value)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> lock(g_sampleCountLock);
    record->sampleCount = value;
}

uint64_t GetBoardTimestamp64(int board)
{
    return IsBoardRecordIndex(board) ? GetBoardSampleCount(&BoardProps[board]) : 0;
}

void SetBoardTimestamp64(int board, uint64_t value)
{
    if (IsBoardRecordIndex(board))
        SetBoardSampleCount(&BoardProps[board], value);
}

// The mutex is not recursive: a caller that holds it must not call GetBoardSampleCount or
// SetBoardSampleCount, which would lock it again.
std::mutex& BoardSampleCountMutex() { return g_sampleCountLock; }

int32_t CheckBoardNumber(int board)
{
    if (BoardCount <= 0)
        return ERR_BOARD_NOT_FOUND;
    // With a count of 2, boards 0 and 1 pass and 2 is refused; the last test keeps the index
    // inside the table whatever the count says.
    if (board < 0 || board > BoardCount - 1 || board >= kBoardRecordCount)
        return ERR_INVALID_BOARD_NO;
    return ERR_NONE;
}

int32_t CheckBoardOpen(int board)
{
    const int32_t rc = CheckBoardNumber(board);
    if (rc != ERR_NONE)
        return rc;
    return BoardProps[board].open ? ERR_NONE : ERR_BOARD_NOT_OPEN;
}

// Changes the open bit alone, because the poll and waiter counts share the word. Clearing it here
// does not wait for polls.
BoardOpenFlag& BoardOpenFlag::operator=(uint8_t value)
{
    if (value)
        m_word.fetch_or(kOpenBit);
    else
        m_word.fetch_and(~kOpenBit);
    return *this;
}

bool BoardOpenFlag::enterPoll()
{
    // Counted only on a word whose flag is set: once the flag is cleared no
    // poll gets in, so the count a close waits for can only go down.
    uint32_t word = m_word.load();
    while (word & kOpenBit) {
        // A failed exchange reloads word, so the loop tests the open bit afresh before it tries
        // again.
        if (m_word.compare_exchange_weak(word, word + 1))
            return true;
    }
    return false;
}

void BoardOpenFlag::leavePoll()
{
    // The last poll out wakes the closes that wait for it; with none
    // waiting, nothing is woken.
    const uint32_t before = m_word.fetch_sub(1);
    if ((before & kPollMask) == 1 && (before & kWaiterMask) != 0)
        m_word.notify_all();
}

void BoardOpenFlag::clearAndWaitForPolls()
{
    uint32_t word = m_word.fetch_and(~kOpenBit);
    if ((word & kPollMask) == 0)
        return;
    // Counted as waiting before the count is looked at again: a poll that
    // leaves after this sees the waiter and wakes it.
    word = m_word.fetch_add(kWaiterUnit) + kWaiterUnit;
    while ((word & kPollMask) != 0) {
        // Returns at once if the word has changed since it was read, so a poll that leaves in
        // between is not missed.
        m_word.wait(word);
        word = m_word.load();
    }
    m_word.fetch_sub(kWaiterUnit);
}

// Without holdBoard the flag is only sampled, and the board may close right afterwards. With it,
// clearAndWaitForPolls blocks until this object is destroyed, so the holding thread must not make
// that call itself.
BoardOpenCheck::BoardOpenCheck(int board, bool holdBoard) : m_result(CheckBoardNumber(board))
{
    if (m_result != ERR_NONE)
        return;
    BoardOpenFlag& flag = BoardProps[board].open;
    if (!holdBoard) {
        m_result = flag ? ERR_NONE : ERR_BOARD_NOT_OPEN;
    } else if (flag.enterPoll()) {
        m_held = &flag;
    } else {
        m_result = ERR_BOARD_NOT_OPEN;
    }
}

BoardOpenCheck::~BoardOpenCheck()
{
    if (m_held)
        m_held->leavePoll();
}
