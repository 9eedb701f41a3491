#include "orvan_system_sim.h"

#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_i2c_chips_sim.h"
#include "sample_generators_sim.h"
#include "scandescriptor.h"
#include "source_tag.h"
#include "uni_kept.h"
#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

ORVAN_SOURCE_TAG();

namespace orvan_api_sim {

namespace {
bool IsRecord(int boardNumber) { return boardNumber >= 0 && boardNumber < kBoardRecordCount; }

// The base EEPROM memories of released simulated boards, by board identity,
// shared with the chip that takes one in until that chip writes.
// Kept until the library is unloaded, not destroyed with the static objects:
// a simulator released late in the process still finds it.
struct KeptBaseE2Proms {
    std::mutex lock;
    std::map<std::string, I2CDevice_24LCXX::Image> memories;
};

KeptBaseE2Proms& Kept()
{
    static KeptBaseE2Proms* const kept = uni::KeptUntilUnload(new KeptBaseE2Proms);
    return *kept;
}

std::shared_ptr<I2CDevice_24LCXX> BaseE2Prom(const OrvanI2CSim& i2c)
{
    return std::dynamic_pointer_cast<I2CDevice_24LCXX>(
        i2c.findDevice(kBaseEEPromBusSelector, static_cast<uint8_t>(0x50 << 1)));
}

// The configured identity a simulated board's base EEPROM is kept under.
std::string ConfiguredIdentity(int boardNumber, const BoardIdentity& identity)
{
    const std::string name(identity.boardName, strnlen(identity.boardName, sizeof identity.boardName));
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%d;%08X;%08X;%08X;%08X;%08X;%08X;%08X;", boardNumber,
                  identity.baseSerialNumber, identity.conSerialNumber, static_cast<uint32_t>(identity.baseModelId),
                  static_cast<uint32_t>(identity.baseVersion), static_cast<uint32_t>(identity.conModelId),
                  static_cast<uint32_t>(identity.conVersion), static_cast<uint32_t>(identity.featureSet));
    return numbers + name;
}
} // namespace

void ForgetKeptBaseE2Proms()
{
    KeptBaseE2Proms& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.lock);
    kept.memories.clear();
}

OrvanBoardSim::~OrvanBoardSim()
{
    std::lock_guard<std::mutex> lock(m_lock);
    keepBaseE2PromLocked();
}

void OrvanBoardSim::keepBaseE2PromLocked()
{
    if (m_e2promIdentity.empty())
        return;
    if (const auto eeprom = BaseE2Prom(m_i2c)) {
        KeptBaseE2Proms& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.lock);
        kept.memories[m_e2promIdentity] = eeprom->sharedContents();
    }
    m_e2promIdentity.clear();
}

void OrvanBoardSim::tieBaseE2PromTo(const std::string& identity)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_e2promIdentity = identity;
    if (identity.empty())
        return;
    const auto eeprom = BaseE2Prom(m_i2c);
    if (!eeprom)
        return;
    KeptBaseE2Proms& kept = Kept();
    std::lock_guard<std::mutex> keptLock(kept.lock);
    const auto memory = kept.memories.find(identity);
    if (memory != kept.memories.end())
        eeprom->shareContents(memory->second);
}

bool OrvanBoardSim::init(int boardNumber, OrvanSystemSim* system)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The chips are made anew: a tied EEPROM's memory goes into keeping first.
    keepBaseE2PromLocked();
    m_system = system;
    m_boardNumber = boardNumber;
    m_bar.init(static_cast<uint32_t>(boardNumber));
    m_i2c.init(this);
    m_acqSM = OrvanAcqSM{};
    m_acqSM.init(this);
    m_timing.init(this);
    m_bar.addWriteCallback(OrvanBarSim::kBar, kShiftControlReg, this, &OrvanBoardSim::onShiftControlWritten);
    m_dmaState = 0;
    m_bufferAddress = 0;
    m_scanSize = 0;
    m_blockSize = 0;
    m_blockCount = 0;
    m_layout = orvan_api_sim::ScanDescriptor{};
    for (CanChannelSimConfig& slot : m_can)
        slot = CanChannelSimConfig{};
    m_canReplay = CanFrameReplay{};
    m_initialized = true;
    return true;
}

// The shift register shifts its word out at once: the busy bit of a
// transfer the control register starts reads clear again right away.
void OrvanBoardSim::onShiftControlWritten(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value)
{
    if (value & kShiftBusyBit)
        bar.writeReg(barIndex, offset, value & ~kShiftBusyBit, false);
}

std::shared_ptr<IfI2CDevice> OrvanBoardSim::getI2CDevice(uint32_t busSelector, uint8_t address) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_i2c.findDevice(busSelector, static_cast<uint8_t>(address << 1));
}

std::shared_ptr<const OrvanI2CSim::InputRelays> OrvanBoardSim::inputRelays() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_i2c.inputRelays();
}

bool OrvanBoardSim::rebuildI2CDevices()
{
    // The model is the one the board object's property document names, with
    // the analog input count of its board features: the record carries the
    // catalogue's name, which names a family and not its chips. Both are
    // read before the board's lock: the manager's lookup takes a lock of its
    // own, and polls that hold the sample-count lock take the board's.
    const int number = m_boardNumber;
    if (!IsRecord(number))
        return false;
    static const std::map<std::string, std::string> kNoModules;
    std::string name;
    int channels = 0;
    const BoardFeatures* features = nullptr;
    const char* failure = nullptr;
    OrvanBoard* object = OrvanBoardMgr::Exists() ? OrvanBoardMgr::Instance().findBoardAt(number) : nullptr;
    if (object) {
        features = &object->getBoardFeatures();
        name = object->getBoardName();
        try {
            channels = object->getNumberOfAIChannels();
        } catch (const std::exception&) {
            failure = "BoardFeatures/AI/Channels is not a number";
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_initialized)
        return false;
    try {
        if (failure)
            throw std::runtime_error(failure);
        m_i2c.populate(name, static_cast<uint32_t>(channels), features ? features->channelModules : kNoModules);
    } catch (const std::exception& e) {
        // The chips added before the failure stay.
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", m_boardNumber);
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "sim::OrvanBoardSim::rebuildI2CDevices", args.c_str(), e.what());
        return false;
    }
    return true;
}

int32_t OrvanBoardSim::regRead(uint32_t bar, uint32_t offset, uint32_t& value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    value = 0;
    if (m_initialized && OrvanBarSim::isValidAccess(bar, offset))
        m_bar.readReg(bar, offset, value);
    return ApiSuccess;
}

int32_t OrvanBoardSim::regWrite(uint32_t bar, uint32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_initialized && OrvanBarSim::isValidAccess(bar, offset))
        m_bar.writeReg(bar, offset, value, true);
    return ApiSuccess;
}

namespace {

// How the buffer wait sleeps between polls; tests replace it.
std::atomic<WaitSleepFunction> s_waitSleep{nullptr};

void WaitSleep(uint32_t ms)
{
    if (const WaitSleepFunction sleep = s_waitSleep.load())
        sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

float RecordSampleRate(int boardNumber) { return IsRecord(boardNumber) ? BoardProps[boardNumber].AcqProp.SampleRate : 0.0f; }

constexpr int kStandalone = 0;
constexpr int kMaster = 1;
constexpr int kSlave = 2;

} // namespace

void SetWaitSleep(WaitSleepFunction sleep) { s_waitSleep.store(sleep); }

int32_t statusFromErrorState(int32_t state)
{
    switch (state) {
    case 0:
        return ApiSuccess;
    case 1:
        return ApiOverwrite;
    default:
        return ApiFixmeError;
    }
}

AcqSystemSim* OrvanBoardSim::engine() const { return m_system ? &m_system->getEngine() : nullptr; }

int32_t OrvanBoardSim::errorStatusLocked() const
{
    const AcqSystemSim* e = engine();
    return statusFromErrorState(e ? e->errorState(index()) : 2);
}

int32_t OrvanBoardSim::elapsedSamplesScaled(uint64_t& count) const
{
    const AcqSystemSim* e = engine();
    count = e ? e->elapsedSampleCount(index()) : 0;
    if (IsRecord(m_boardNumber)) {
        const uint32_t factor = BoardProps[m_boardNumber].AcqProp.OversamplingFactor;
        if (factor != 0)
            count *= factor;
    }
    return ApiSuccess;
}

int32_t OrvanBoardSim::markDmaConfiguredLocked()
{
    if (m_dmaState == 0)
        m_dmaState = 1;
    return ApiSuccess;
}

int32_t OrvanBoardSim::dmaBufferInit(uint64_t address, uint32_t scanSize, uint32_t blockSize, uint32_t blockCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_scanSize = scanSize;
    m_blockSize = blockSize;
    m_blockCount = blockCount;
    if (!m_buffer.configure(scanSize, blockSize, blockCount, address))
        return ApiFailed;
    m_bufferAddress = address;
    AcqSystemSim* e = engine();
    if (!e || !e->attachBuffer(index(), false, &m_buffer))
        return ApiFailed;
    return markDmaConfiguredLocked();
}

int32_t OrvanBoardSim::dmaOpen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dmaState != 1)
        return ApiMemoryError;
    m_dmaState = 2;
    return ApiSuccess;
}

int32_t OrvanBoardSim::dmaStart()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dmaState != 1 && m_dmaState != 2)
        return ApiFixmeError;
    m_dmaState = 3;
    return ApiSuccess;
}

int32_t OrvanBoardSim::dmaClose()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_dmaState == 0)
        return ApiFixmeError;
    m_dmaState = 1;
    // A closed DMA gives the ring back to its owner, who may free it: the
    // acquisition must not write into it until a ring is set up again.
    m_buffer.configure(0, 0, 0, 0);
    if (AcqSystemSim* e = engine())
        e->attachBuffer(index(), false, &m_buffer);
    return ApiSuccess;
}

int OrvanBoardSim::getDmaState() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dmaState;
}

int32_t OrvanBoardSim::getParam(uint32_t id, uint64_t& value) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const uint64_t total = uint64_t{m_scanSize} * m_blockSize * m_blockCount;
    switch (id) {
    case PARAM_BUFFER_BLOCK_SIZE:
        value = m_blockSize;
        break;
    case PARAM_BUFFER_START_POS:
        value = m_bufferAddress;
        break;
    case PARAM_BUFFER_END_POS:
        value = m_bufferAddress + total;
        break;
    case PARAM_BUFFER_TOTAL_MEM_SIZE:
        value = total;
        break;
    case PARAM_BUFFER_ONE_SCAN_SIZE:
        value = m_scanSize;
        break;
    default:
        value = 0;
        break;
    }
    return ApiSuccess;
}

int32_t OrvanBoardSim::setParam(uint32_t id, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    switch (id) {
    case PARAM_BUFFER_BLOCK_SIZE:
        m_blockSize = static_cast<uint32_t>(value);
        return markDmaConfiguredLocked();
    case PARAM_BUFFER_START_POS:
    case PARAM_BUFFER_END_POS:
    case PARAM_BUFFER_TOTAL_MEM_SIZE:
    case PARAM_BUFFER_ONE_SCAN_SIZE:
        return ApiFixmeError;
    default:
        return ApiSuccess;
    }
}

int32_t OrvanBoardSim::bufferGetAvailSamples(int32_t& count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    count = 0;
    AcqSystemSim* e = engine();
    if (e && e->update(index(), count))
        return ApiSuccess;
    return errorStatusLocked();
}

int32_t OrvanBoardSim::bufferWaitAvailSamples(int32_t& count)
{
    count = 0;
    for (int pass = 0; pass < 19; ++pass) {
        int32_t due = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            AcqSystemSim* e = engine();
            if (!e || !e->samplesDue(index(), due))
                return errorStatusLocked();
        }
        if (due >= static_cast<int32_t>(m_blockSize) && m_blockSize != 0)
            return bufferGetAvailSamples(count);
        // The time the block still needs, at least 1 ms and at most 100 ms
        // per pass; a board without a usable rate waits the longest pass.
        const float rate = RecordSampleRate(m_boardNumber);
        uint32_t ms = 100;
        if (rate >= 1.0f) {
            const double needed = (static_cast<double>(m_blockSize) - due) * 1000.0 / rate;
            ms = static_cast<uint32_t>(std::clamp(needed, 1.0, 100.0));
        }
        WaitSleep(ms);
    }
    return ApiSuccess;
}

int32_t OrvanBoardSim::bufferSetFreeSamples(int32_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    AcqSystemSim* e = engine();
    return e && e->freeSamples(index(), count) ? ApiSuccess : ApiFailed;
}

int32_t OrvanBoardSim::bufferGetCurStartPos(uint64_t& position) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    AcqSystemSim* e = engine();
    position = 0;
    if (!m_buffer.isValid())
        return ApiSuccess;
    return e && e->currentStartPosition(index(), position) ? ApiSuccess : ApiFailed;
}

int32_t OrvanBoardSim::acqGenerateStartSig()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (AcqSystemSim* e = engine())
        e->arm(index());
    return m_acqSM.arm();
}

int32_t OrvanBoardSim::startLocked(int variant)
{
    if (m_acqSM.start() != ApiSuccess)
        return ApiFailed;
    // The record's running flag follows a start that took place only.
    if (IsRecord(m_boardNumber))
        BoardProps[m_boardNumber].acqRunning = 1;
    if (AcqSystemSim* e = engine()) {
        if (variant == kStandalone)
            e->start(index());
        else if (variant == kMaster)
            e->startMasterWithSlaves();
    }
    m_canReplay.restart = true;
    return ApiSuccess;
}

int32_t OrvanBoardSim::stopLocked(int variant)
{
    if (IsRecord(m_boardNumber))
        BoardProps[m_boardNumber].acqRunning = 0;
    if (m_acqSM.stop() != ApiSuccess)
        return ApiFailed;
    if (AcqSystemSim* e = engine()) {
        if (variant == kStandalone)
            e->stop(index());
        else if (variant == kMaster)
            e->stopAll();
    }
    return ApiSuccess;
}

void OrvanBoardSim::onAcquisitionReset()
{
    if (AcqSystemSim* e = engine())
        e->stop(index());
}

#define ORVAN_SIM_LOCKED(call)                      \
    std::lock_guard<std::mutex> lock(m_lock); \
    return call
int32_t OrvanBoardSim::acqStartStandalone() { ORVAN_SIM_LOCKED(startLocked(kStandalone)); }
int32_t OrvanBoardSim::acqStartMaster() { ORVAN_SIM_LOCKED(startLocked(kMaster)); }
int32_t OrvanBoardSim::acqStartSlave() { ORVAN_SIM_LOCKED(startLocked(kSlave)); }
int32_t OrvanBoardSim::acqStopStandalone() { ORVAN_SIM_LOCKED(stopLocked(kStandalone)); }
int32_t OrvanBoardSim::acqStopMaster() { ORVAN_SIM_LOCKED(stopLocked(kMaster)); }
int32_t OrvanBoardSim::acqStopSlave() { ORVAN_SIM_LOCKED(stopLocked(kSlave)); }
#undef ORVAN_SIM_LOCKED

bool OrvanBoardSim::setupScanLayout()
{
    if (!OrvanBoardMgr::Exists())
        throw std::runtime_error("Singleton not instantiated");
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(m_boardNumber);
    const std::shared_ptr<IfScanDescriptor> descriptor = object ? object->getScanDescriptor() : nullptr;
    if (!descriptor) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_layout = orvan_api_sim::ScanDescriptor{};
        return true;
    }
    return setupScanLayoutFrom(*descriptor);
}

bool OrvanBoardSim::setupScanLayoutFrom(const IfScanDescriptor& descriptor)
{
    std::vector<SampleField> fields;
    std::vector<SampleField> digital;
    for (const auto& [name, entry] : descriptor.getEntries()) {
        if (entry.type == SCAN_ENTRY_DISCRET)
            digital.push_back(entry.getBitField());
        else
            fields.push_back(entry.getBitField());
        for (const ScanDescriptorEntry& sub : entry.subEntries)
            fields.push_back(sub.getBitField());
    }
    const uint32_t width = descriptor.isAvalonLayout() ? 8 : 32;
    std::stable_sort(digital.begin(), digital.end(),
                     [](const SampleField& a, const SampleField& b) { return a.bitPosition < b.bitPosition; });
    std::map<uint32_t, SampleField> groups;
    for (const SampleField& member : digital) {
        const uint32_t key = width == 32 ? member.bitPosition / 32 : member.index / 8;
        SampleField& group = groups.try_emplace(key, SampleField{SCAN_ENTRY_DISCRET, 0, 0, 0, 0, -1}).first->second;
        if (width == 32)
            mergeField(group, member, member.index / 32, key * 32, width);
        else
            mergeField(group, member, key, (member.bitPosition / 8) * 8, width);
    }
    for (const auto& [key, group] : groups)
        fields.push_back(group);
    std::stable_sort(fields.begin(), fields.end(),
                     [](const SampleField& a, const SampleField& b) { return a.bitPosition < b.bitPosition; });
    std::lock_guard<std::mutex> lock(m_lock);
    m_layout.assign(descriptor.getScanSize(), std::move(fields));
    return true;
}

int32_t OrvanBoardSim::canConfigureChannel(uint32_t channel, const CanChannelSimConfig& config)
{
    if (channel >= 4)
        return ApiFailed;
    std::lock_guard<std::mutex> lock(m_lock);
    m_can[channel] = config;
    m_can[channel].running = 0;
    return ApiSuccess;
}

int32_t OrvanBoardSim::canStartChannel(uint32_t channel)
{
    if (channel >= 4)
        return ApiFailed;
    std::lock_guard<std::mutex> lock(m_lock);
    m_can[channel].running = 1;
    m_canReplay.restart = true;
    m_canReplay.cursor = 0;
    m_canReplay.timeOffset = 0.0;
    return ApiSuccess;
}

int32_t OrvanBoardSim::canStopChannel(uint32_t channel)
{
    if (channel >= 4)
        return ApiFailed;
    std::lock_guard<std::mutex> lock(m_lock);
    m_can[channel].running = 0;
    return ApiSuccess;
}

int32_t OrvanBoardSim::asyncConfigureMemory(uint64_t address, uint32_t sizeInBytes, uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_frames.configure(sizeInBytes, 1, count, address);
    return ApiSuccess;
}

int32_t OrvanBoardSim::asyncPollFrames(uint32_t& first, uint32_t& count, uint32_t& overflow)
{
    first = count = overflow = 0;
    // The features record is found before the board's lock: the manager's
    // lookup takes a lock of its own.
    BoardFeatures* features = OrvanBoardMgr::Exists() ? GetBoardFeatures(m_boardNumber) : nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    AcqSystemSim* e = engine();
    const std::shared_ptr<AcqBoardTimeBase> base = e ? e->timeBase(index()) : nullptr;
    if (!base)
        return ApiSuccess;
    // The buffer queries step the clock of a board that fills a sample ring;
    // a board with nothing in its scan (a CAN-only board) has no ring and no
    // steps, so its replay reads the clock itself.
    if (!fillsSampleRingLocked())
        base->refresh();
    if (m_canReplay.restart) {
        m_canReplay.restart = false;
        m_canReplay.timestampBase = base->startCount();
    }
    const uint64_t last = base->lastCount();
    const uint64_t start = base->startCount();
    const double elapsed =
        last > start ? static_cast<double>(last - start) / static_cast<double>(base->frequency()) : 0.0;
    if (!features || features->simulatedCanFrames.empty() || !IsRecord(m_boardNumber) || !m_frames.isValid())
        return ApiSuccess;
    const std::vector<SimulatedCanFrame>& table = features->simulatedCanFrames;
    const BOARD_PROP& record = BoardProps[m_boardNumber];
    const uint32_t channels = std::min<uint32_t>(record.propChannelCount[KIND_CAN], 4);
    size_t cursor = std::min(m_canReplay.cursor, table.size() - 1);
    uint32_t written = 0;
    uint8_t* memory = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m_frames.base()));
    while (elapsed > m_canReplay.timeOffset + table[cursor].timestamp) {
        const SimulatedCanFrame& frame = table[cursor];
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const BOARD_CAN_CHANNEL_PROP& settings = record.channels.can[ch];
            if (!m_can[ch].running || settings.Used == 0)
                continue;
            if (uint64_t{written + 1} * 32 > m_frames.totalSize()) {
                overflow = 1;
                count = 0;
                return ApiSuccess;
            }
            uint8_t* slot = memory + uint64_t{written} * 32;
            const uint32_t id = (frame.identifier & 0x7FF) << 18;
            const uint32_t length = frame.length & 0xF;
            const uint32_t control = (0x10000000u << ch) | (length << 24);
            std::memcpy(slot, &id, 4);
            std::memcpy(slot + 4, &control, 4);
            const double seconds = m_canReplay.timeOffset + frame.timestamp;
            uint64_t stamp = 0;
            const bool stamped = settings.SyncCounter == 2 || settings.SyncCounter == 1;
            if (settings.SyncCounter == 2)
                stamp = static_cast<uint64_t>(seconds * 10000000.0);
            else if (settings.SyncCounter == 1)
                stamp = static_cast<uint64_t>(seconds * record.AcqProp.SampleRate);
            if (stamped) {
                const uint32_t low = static_cast<uint32_t>(stamp);
                std::memcpy(slot + 8, &low, 4);
            }
            const uint32_t bytes = std::min<uint32_t>(length, 8);
            for (uint32_t k = 0; k < bytes && 12 + k < 32; ++k)
                slot[12 + k] = frame.data[bytes - 1 - k];
            ++written;
        }
        ++cursor;
        if (cursor == table.size()) {
            cursor = 0;
            const double lastTime = table.back().timestamp;
            m_canReplay.timestampBase += static_cast<uint64_t>(record.AcqProp.SampleRate * lastTime);
            m_canReplay.timeOffset += lastTime;
            break;
        }
    }
    m_canReplay.cursor = cursor;
    count = written;
    return ApiSuccess;
}

bool OrvanBoardSim::fillsSampleRingLocked() const
{
    return m_buffer.isValid() && IsRecord(m_boardNumber) && BoardProps[m_boardNumber].dmaNeeded != 0;
}

int32_t OrvanBoardSim::readByteI2C(bool start, bool stop, uint8_t& byte)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_i2c.i2cReadByte(start, stop, byte);
}

int32_t OrvanBoardSim::writeByteI2C(bool start, bool stop, uint8_t byte)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_i2c.i2cWriteByte(start, stop, byte);
}


OrvanSystemSim::OrvanSystemSim()
{
    m_engine.registerCreator("DigitalInOutSampleGenerator",
                             std::make_shared<GeneratorCreatorT<DigitalInOutSampleGenerator>>());
}

OrvanSystemSim::~OrvanSystemSim() { m_engine.init(0); }

bool OrvanSystemSim::init(int count)
{
    m_engine.init(count > 0 ? static_cast<uint32_t>(count) : 0);
    m_engine.setPolicy("SET_SAMPLE_FREE_POLICY", "FREE_SAMPLES_MANUALLY");
    m_engine.setPolicy("SET_OVERFLOW_ERROR_POLICY", "OVERFLOW_ERROR_CHECK");
    m_engine.setPolicy("SET_SAMPLE_GENERATION_BUFFER_POLICY", "GENERATE_WITH_TURN_AROUND");
    m_engine.setPolicy("SET_SAMPLE_GENERATION_METHOD", "SAMPLE_GEN_AUTO");
    m_boards.clear();
    if (count <= 0)
        return true;
    for (int i = 0; i < count; ++i) {
        m_boards.push_back(std::make_unique<OrvanBoardSim>());
        if (!m_boards.back()->init(i, this))
            return false;
    }
    // The chips of each board's model: the model is known from the board's
    // record (its configured name) as the boards are created.
    for (int i = 0; i < count; ++i)
        rebuildI2CDevices(i);
    return true;
}

namespace {

// A generator parameter with every digit of the value.
std::string FullText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

void OrvanSystemSim::setupBoardGenerators(int boardNumber)
{
    const uint32_t board = static_cast<uint32_t>(boardNumber);
    // The digital set-up reads the modes of the configuration document: it
    // is made to show the settings of this start. A failed rebuild leaves
    // the document the board held.
    if (m_configRebuild)
        m_configRebuild(boardNumber);
    m_engine.clearGenerators(board);
    const BoardFeatures* features = OrvanBoardMgr::Exists() ? GetBoardFeatures(boardNumber) : nullptr;
    if (features && (features->simulationType == 1 || features->simulationType == 2))
        return;
    if (!IsRecord(boardNumber))
        return;
    const BOARD_PROP& record = BoardProps[boardNumber];
    static const char* const kAnalog[4] = {"ModulatedAnalogSampleGenerator", "TriangularAnalogSampleGenerator",
                                           "SawtoothAnalogSampleGenerator", "ImpulseTrainAnalogSampleGenerator"};
    for (uint32_t ch = 0; ch < static_cast<uint32_t>(kAiChannels); ++ch) {
        if (record.channels.ai[ch].Used != 1)
            continue;
        double level = 0.0;
        if (frontEndLevel(boardNumber, ch, level)) {
            if (auto generator = m_engine.createGenerator(board, SCAN_ENTRY_ANALOG, ch, "LevelAnalogSampleGenerator")) {
                generator->setParameter("SET_LEVEL", FullText(level));
                generator->setParameter("SET_NOISE", FullText(kFrontEndNoise));
            }
            continue;
        }
        m_engine.createGenerator(board, SCAN_ENTRY_ANALOG, ch, kAnalog[(ch % 8) / 2]);
    }
    const auto counter = [&](uint32_t type, uint32_t ch, const BOARD_CNT_CHANNEL_PROP& settings, int increment,
                             int divider) {
        if (settings.Used != 1)
            return;
        if (auto generator = m_engine.createGenerator(board, type, ch, "DefaultCounterSampleGenerator")) {
            generator->setParameter("SET_INCREMENT", std::to_string(increment));
            generator->setParameter("SET_DIVIDER", std::to_string(divider));
        }
        if (settings.UsedSub == 1)
            if (auto sub = m_engine.createGenerator(board, type + 1, ch, "DefaultSubCounterSampleGenerator"))
                sub->setParameter("SET_SUBCOUNTER_VALUE", "80");
    };
    for (uint32_t ch = 0; ch < static_cast<uint32_t>(kCntChannels); ++ch)
        counter(SCAN_ENTRY_COUNTER, ch, record.channels.cnt[ch], static_cast<int>(ch) + 1, 3);
    counter(SCAN_ENTRY_BOARDCOUNTER, 0, record.channels.cnt[kBoardCounterSlot], 1, 1);

    setupDigitalGenerators(boardNumber);
}

namespace {

// The Discret nodes under the document element at that path, in document
// order; none without a document.
pugi::xpath_node_set DiscretNodes(const XmlDocumentPtr& document, const char* query)
{
    if (!document)
        return {};
    return document->document_element().select_nodes(query);
}

// Whether digital group N reads back the output register: a Discret node of
// the configuration in mode "DIO" whose group ("DiGroup", taken from the
// property document's node of the same position where that one has it) is
// "DI<N>" or not given.
bool IsDigitalInOutGroup(const pugi::xpath_node_set& properties, const pugi::xpath_node_set& configured, uint32_t group)
{
    const std::string wanted = "DI" + std::to_string(group);
    for (size_t i = 0; i < configured.size(); ++i) {
        const pugi::xml_node node = configured[i].node();
        pugi::xml_attribute groupAttribute = node.attribute("DiGroup");
        if (i < properties.size())
            if (const pugi::xml_attribute own = properties[i].node().attribute("DiGroup"))
                groupAttribute = own;
        const char* name = groupAttribute ? groupAttribute.value() : "";
        if ((*name == '\0' || strcasecmp(name, wanted.c_str()) == 0) &&
            strcasecmp(node.attribute("Mode").value(), "DIO") == 0)
            return true;
    }
    return false;
}

} // namespace

void OrvanSystemSim::setupDigitalGenerators(int boardNumber)
{
    if (!OrvanBoardMgr::Exists())
        throw std::runtime_error("Singleton not instantiated");
    OrvanBoardSim* simulated = getBoard(boardNumber);
    if (!simulated)
        return;
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(boardNumber);
    const pugi::xpath_node_set properties =
        DiscretNodes(object ? object->getPropertiesXML() : nullptr,
                     "ChannelProperties/*[starts-with(local-name(), 'Discret')]");
    const pugi::xpath_node_set configured =
        DiscretNodes(object ? object->getConfigXMLShared() : nullptr, "Channel/*[starts-with(local-name(), 'Discret')]");
    const uint32_t board = static_cast<uint32_t>(boardNumber);
    uint32_t group = 0;
    for (const SampleField& field : simulated->getScanLayout().fields()) {
        if (field.type != SCAN_ENTRY_DISCRET)
            continue;
        const bool inOut = IsDigitalInOutGroup(properties, configured, group++);
        const char* name = inOut ? "DigitalInOutSampleGenerator" : "DefaultDigitalSampleGenerator";
        const auto generator = m_engine.createGenerator(board, SCAN_ENTRY_DISCRET, field.index, name);
        if (!generator)
            continue;
        // Two alternating values, each held for three scans.
        generator->setParameter("SET_TOGGLE_INTERVAL", "3");
        generator->setParameter("ADD_VALUE", "2863311530");
        generator->setParameter("ADD_VALUE", "1431655765");
        if (auto readBack = std::dynamic_pointer_cast<DigitalInOutSampleGenerator>(generator))
            readBack->attachRegisters(&simulated->getBarSim());
    }
}

int32_t OrvanSystemSim::acqGenerateStartSig(int boardNumber)
{
    if (boardNumber < 0 || boardNumber >= getBoardCount())
        return ApiSuccess;
    OrvanBoardSim& board = *m_boards[static_cast<size_t>(boardNumber)];
    // A rate below 1 scan per second counts as 0: the board starts, no scan
    // ever becomes due, and nothing divides by it.
    const float rate = RecordSampleRate(boardNumber);
    const uint32_t wholeRate = rate >= 1.0f && rate < 4294967296.0f ? static_cast<uint32_t>(rate) : 0;
    m_engine.setSampleRate(static_cast<uint32_t>(boardNumber), wholeRate);
    if (board.setupScanLayout())
        m_engine.setScanLayout(static_cast<uint32_t>(boardNumber), &board.getScanLayout());
    setupBoardGenerators(boardNumber);
    return board.acqGenerateStartSig() == ApiSuccess ? ApiSuccess : ApiFailed;
}

int32_t OrvanSystemSim::acqStart(int boardNumber)
{
    if (boardNumber < 0 || boardNumber >= getBoardCount())
        return ApiSuccess;
    if (!OrvanBoardMgr::Exists())
        throw std::runtime_error("Singleton not instantiated");
    const BOARD_ACQUISITION_PROP& acq = BoardProps[boardNumber].AcqProp;
    if (acq.OperationMode == kOperationModeMaster || acq.OperationMode == kOperationModeTiming) {
        for (int i = 0; i < getBoardCount(); ++i) {
            OrvanBoardSim& board = *m_boards[static_cast<size_t>(i)];
            if (board.getAcqSM().state() != OrvanAcqSM::Armed)
                continue;
            int32_t rc = ApiSuccess;
            if (BoardProps[i].AcqProp.ExtTrigger == kExtTriggerFalse) {
                if (i != boardNumber)
                    continue;
                m_engine.setSyncRole(static_cast<uint32_t>(i), 0);
                rc = board.acqStartMaster();
            } else {
                m_engine.setSyncRole(static_cast<uint32_t>(i), 1);
                if (i != boardNumber)
                    rc = board.acqStartSlave();
            }
            if (rc != ApiSuccess)
                return ApiFailed;
        }
        return ApiSuccess;
    }
    if (acq.ExtTrigger != kExtTriggerFalse)
        return ApiSuccess;  // waits for its master
    m_engine.setSyncRole(static_cast<uint32_t>(boardNumber), 1);
    return m_boards[static_cast<size_t>(boardNumber)]->acqStartStandalone() == ApiSuccess ? ApiSuccess : ApiFailed;
}

int32_t OrvanSystemSim::acqFinishStop(int boardNumber)
{
    if (boardNumber < 0 || boardNumber >= getBoardCount())
        return ApiSuccess;
    if (!OrvanBoardMgr::Exists())
        throw std::runtime_error("Singleton not instantiated");
    const BOARD_ACQUISITION_PROP& acq = BoardProps[boardNumber].AcqProp;
    if (acq.OperationMode == kOperationModeMaster || acq.OperationMode == kOperationModeTiming) {
        for (int i = 0; i < getBoardCount(); ++i) {
            OrvanBoardSim& board = *m_boards[static_cast<size_t>(i)];
            if (board.getAcqSM().state() == OrvanAcqSM::Idle)
                continue;
            int32_t rc = ApiSuccess;
            if (BoardProps[i].AcqProp.ExtTrigger == kExtTriggerFalse) {
                if (i == boardNumber)
                    rc = board.acqStopMaster();
            } else if (i != boardNumber) {
                rc = board.acqStopSlave();
            }
            if (rc != ApiSuccess)
                return ApiFailed;
        }
        return ApiSuccess;
    }
    OrvanBoardSim& board = *m_boards[static_cast<size_t>(boardNumber)];
    if (acq.ExtTrigger != kExtTriggerFalse) {
        // A board still waiting for its trigger is taken back to idle, so
        // that it does not stay armed and refuse the next start.
        if (board.getAcqSM().state() == OrvanAcqSM::Idle)
            return ApiSuccess;
        return board.acqStopSlave() == ApiSuccess ? ApiSuccess : ApiFailed;
    }
    return board.acqStopStandalone() == ApiSuccess ? ApiSuccess : ApiFailed;
}

bool OrvanSystemSim::attachVirtualBoard() { return m_virtualBoard.init(kVirtualBoard, this); }

void OrvanSystemSim::tieBaseE2PromsToIdentities()
{
    for (const auto& board : m_boards) {
        const int number = board->getBoardNumber();
        if (IsRecord(number))
            board->tieBaseE2PromTo(ConfiguredIdentity(number, GetBoardFeatures(number)->identity));
    }
}

OrvanBoardSim* OrvanSystemSim::getBoard(int boardNumber)
{
    if (boardNumber == kVirtualBoard)
        return m_virtualBoard.isInitialized() ? &m_virtualBoard : nullptr;
    if (boardNumber < 0 || boardNumber >= getBoardCount())
        return nullptr;
    return m_boards[static_cast<size_t>(boardNumber)].get();
}

std::shared_ptr<IfI2CDevice> OrvanSystemSim::getI2CDevice(int boardNumber, uint32_t busSelector, uint8_t address) const
{
    if (boardNumber < 0 || boardNumber >= getBoardCount())
        return {};
    return m_boards[static_cast<size_t>(boardNumber)]->getI2CDevice(busSelector & 0xFFF, address);
}

void OrvanSystemSim::rebuildI2CDevices(int boardNumber)
{
    // The virtual board gets the chips of the model its description names,
    // the TEDS chips of its channel modules among them, as a simulated board
    // of that model does: its documents show what the description gives.
    if (boardNumber == kVirtualBoard) {
        if (m_virtualBoard.isInitialized())
            m_virtualBoard.rebuildI2CDevices();
        return;
    }
    for (const std::unique_ptr<OrvanBoardSim>& board : m_boards)
        if (board->getBoardNumber() == boardNumber)
            board->rebuildI2CDevices();
}

} // namespace orvan_api_sim
