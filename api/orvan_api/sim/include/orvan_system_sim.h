#pragma once
// The simulator: one simulated board per simulated board number and one for
// the virtual board 128. Created at start, released at stop.
//
// A simulated board keeps what the board driver would keep for it: the
// register space of BAR 1 with the hooks of its acquisition state machine,
// timing registers and I2C controller, the chips on its I2C buses, and the
// DMA bookkeeping of its ring. Every answer is a device status (512
// success) as the driver would give it. The simulated acquisition
// (acq_sim.h) fills the ring; the board keeps the ring descriptor and the
// sample layout it fills by, and replays the board's CAN frame table.

#include "acq_sim.h"
#include "orvan_bar_sim.h"
#include "orvan_i2c_sim.h"
#include "orvan_timing_sim.h"
#include "uni_singleton.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct DevCanConfiguration;
struct BoardFeatures;
class IfScanDescriptor;

namespace orvan_api_sim {

class OrvanSystemSim;

// A CAN channel as configured; the simulator stores the values as given.
struct CanChannelSimConfig {
    uint16_t cnf12 = 0;
    uint8_t cnf3 = 0;
    uint8_t listenOnly = 0;
    uint32_t counter = 0;
    uint8_t running = 0;
};

// The replay state of a board's simulated CAN frame table.
struct CanFrameReplay {
    size_t cursor = 0;
    double timeOffset = 0.0;
    uint64_t timestampBase = 0;
    bool restart = false;
};

// One simulated board.
class OrvanBoardSim {
public:
    static constexpr uint32_t kRegisterCells = 0x7000;

    OrvanBoardSim() = default;
    // A board tied to an identity hands its base EEPROM's memory over to
    // the process's keeping (tieBaseE2PromTo).
    ~OrvanBoardSim();
    OrvanBoardSim(const OrvanBoardSim&) = delete;
    OrvanBoardSim& operator=(const OrvanBoardSim&) = delete;

    // Binds the simulated board to its board number with fresh registers,
    // their hooks, the base chips and no ring; true when set up.
    bool init(int boardNumber, OrvanSystemSim* system = nullptr);
    int getBoardNumber() const { return m_boardNumber; }
    bool isInitialized() const { return m_initialized; }
    // The chip at a bus selector (12 bits) and 7-bit address; empty when no
    // chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(uint32_t busSelector, uint8_t address) const;
    // Adds the chips of the board's model: the model name of the board
    // object's property document ("BoardInfo/BoardName"), its analog input
    // count ("BoardFeatures/AI/Channels") and its features' channel modules
    // (OrvanI2CSim::populate); false, with the reason logged, when the
    // model's chips cannot be set up.
    bool rebuildI2CDevices();
    // The input relays of the board's channels (OrvanI2CSim::inputRelays),
    // or empty when its model has none.
    std::shared_ptr<const OrvanI2CSim::InputRelays> inputRelays() const;
    // Ties the base EEPROM to a board identity: the memory the process keeps
    // for that identity, when there is one, replaces the EEPROM's memory
    // now, and the memory goes back into the process's keeping when this
    // board is released. An empty identity unties the board.
    void tieBaseE2PromTo(const std::string& identity);

    // The parts of the board.
    OrvanBarSim& getBarSim() { return m_bar; }
    // The shift register's control register (BAR 1) and its busy bit.
    static constexpr uint32_t kShiftControlReg = 0x204;
    static constexpr uint32_t kShiftBusyBit = 0x10000000;
    void onShiftControlWritten(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);
    OrvanI2CSim& getI2CSim() { return m_i2c; }
    OrvanAcqSM& getAcqSM() { return m_acqSM; }
    OrvanTimingSim& getTimingSim() { return m_timing; }

    // Registers: BAR 1, one cell per byte offset 0 .. 0x6FFF, all 0 after
    // init. An access elsewhere, or before init, is not valid: a read then
    // gives 0, a write stores nothing; both answer 512.
    int32_t regRead(uint32_t bar, uint32_t offset, uint32_t& value);
    int32_t regWrite(uint32_t bar, uint32_t offset, uint32_t value);
    // The scans elapsed since the acquisition start by the simulated clock
    // (times the oversampling factor); 512.
    int32_t elapsedSamplesScaled(uint64_t& count) const;

    // DMA bookkeeping: state 0 unconfigured, 1 configured, 2 open, 3 started.
    int32_t dmaBufferInit(uint64_t address, uint32_t scanSize, uint32_t blockSize, uint32_t blockCount);
    int32_t dmaOpen();
    int32_t dmaStart();
    int32_t dmaClose();
    int getDmaState() const;

    // Driver parameters: 258 block size, 1296 ring start, 1297 ring end,
    // 1299 ring size, 1301 scan size; every other id reads 0. Only 258 can
    // be set; the ring parameters are refused, other ids are ignored.
    int32_t getParam(uint32_t id, uint64_t& value) const;
    int32_t setParam(uint32_t id, int32_t value);

    // Ring traffic through the simulated acquisition: one generation step,
    // then the scans available (544 after an overflow).
    int32_t bufferGetAvailSamples(int32_t& count);
    // Polls up to 19 times for a whole block, sleeping between polls for
    // the time the block still needs (1 to 100 ms).
    int32_t bufferWaitAvailSamples(int32_t& count);
    int32_t bufferSetFreeSamples(int32_t count);
    int32_t bufferGetCurStartPos(uint64_t& position) const;

    // Acquisition steps: the start signal arms the engine and the state
    // machine; the starts and stops move the state machine and the engine.
    int32_t acqGenerateStartSig();
    int32_t acqStartStandalone();
    int32_t acqStartMaster();
    int32_t acqStartSlave();
    int32_t acqStopStandalone();
    int32_t acqStopMaster();
    int32_t acqStopSlave();

    // The acquisition reset pulse stopped the board: the engine stops too.
    // Runs inside a register write, with the board's lock held.
    void onAcquisitionReset();

    // The sample layout the generators place samples by: from the board
    // object's scan descriptor, or from a given one.
    bool setupScanLayout();
    bool setupScanLayoutFrom(const IfScanDescriptor& descriptor);
    const ScanDescriptor& getScanLayout() const { return m_layout; }
    MeasurementBuffer& getSampleBuffer() { return m_buffer; }

    // CAN channels 0..3 (513 for others) and the frames memory.
    int32_t canConfigureChannel(uint32_t channel, const CanChannelSimConfig& config);
    int32_t canStartChannel(uint32_t channel);
    int32_t canStopChannel(uint32_t channel);
    const CanChannelSimConfig& getCanChannel(uint32_t channel) const { return m_can[channel & 3]; }
    int32_t asyncConfigureMemory(uint64_t address, uint32_t sizeInBytes, uint32_t count);
    // Writes the frames due since the last poll from the start of the
    // frames memory; overflow 1 and no frames when they do not fit.
    int32_t asyncPollFrames(uint32_t& first, uint32_t& count, uint32_t& overflow);
    const CanFrameReplay& getCanReplay() const { return m_canReplay; }

    // I2C bytes: answered by the chip of the current transaction.
    int32_t readByteI2C(bool start, bool stop, uint8_t& byte);
    int32_t writeByteI2C(bool start, bool stop, uint8_t byte);

    // The settle times of the board's hardware pass on the board's own
    // clock: they are added up, and nothing waits for them.
    void settle(uint32_t ms) { m_settledMs += ms; }
    uint64_t settledMs() const { return m_settledMs.load(); }

private:
    // Hands a tied base EEPROM's memory over to the process's keeping and
    // unties it.
    void keepBaseE2PromLocked();
    int32_t markDmaConfiguredLocked();
    AcqSystemSim* engine() const;
    uint32_t index() const { return static_cast<uint32_t>(m_boardNumber); }
    int32_t errorStatusLocked() const;
    // True while the buffer queries step this board's clock: a valid sample
    // ring that the board's acquisition fills.
    bool fillsSampleRingLocked() const;
    int32_t startLocked(int variant);
    int32_t stopLocked(int variant);

    OrvanSystemSim* m_system = nullptr;
    int m_boardNumber = -1;
    std::string m_e2promIdentity;  // empty: the base EEPROM is not kept
    bool m_initialized = false;
    std::atomic<uint64_t> m_settledMs{0};
    // Polling calls read the board while locked calls change it; it guards
    // the registers with their hooks and the I2C controller (the chips have
    // locks of their own).
    mutable std::mutex m_lock;
    OrvanBarSim m_bar;
    OrvanI2CSim m_i2c;
    OrvanAcqSM m_acqSM;
    OrvanTimingSim m_timing;
    int m_dmaState = 0;
    uint64_t m_bufferAddress = 0;
    uint32_t m_scanSize = 0;
    uint32_t m_blockSize = 0;
    uint32_t m_blockCount = 0;
    ScanDescriptor m_layout;
    MeasurementBuffer m_buffer;
    MeasurementBuffer m_frames;
    CanChannelSimConfig m_can[4];
    CanFrameReplay m_canReplay;
};

// How the buffer wait sleeps between its polls (milliseconds); null
// restores the real sleep. Tests advance a fake clock instead.
using WaitSleepFunction = void (*)(uint32_t ms);
void SetWaitSleep(WaitSleepFunction sleep);

// Drops the base EEPROM memories the process keeps (tests start clean).
void ForgetKeptBaseE2Proms();

// 512 for error state 0, 544 for 1 (overflow), else 772.
int32_t statusFromErrorState(int32_t state);

class OrvanSystemSim : public uni::Singleton<OrvanSystemSim> {
public:
    static constexpr int kVirtualBoard = 128;

    OrvanSystemSim();
    ~OrvanSystemSim() override;

    // Replaces the simulated boards by count new ones (numbers 0 ..
    // count - 1); false when one of them cannot be set up.
    bool init(int count);
    // Sets the virtual board's simulated board up for board number 128.
    bool attachVirtualBoard();
    // Ties the base EEPROM of every simulated board to the board's
    // configured identity (board number, name, model and version codes,
    // serial numbers): a real board's EEPROM keeps its contents without
    // power, so a stop and a start of the library in one process find
    // again what was written to a board of the same identity. Nothing is
    // written to disk. Needs the board manager.
    void tieBaseE2PromsToIdentities();

    int getBoardCount() const { return static_cast<int>(m_boards.size()); }
    const OrvanBoardSim& getVirtualBoard() const { return m_virtualBoard; }

    // The simulated board of a board number, or null when there is none.
    OrvanBoardSim* getBoard(int boardNumber);

    // The simulated chip at that place, or empty when the board number is
    // not a simulated board or no chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(int boardNumber, uint32_t busSelector, uint8_t address) const;
    // Adds the chips of the model of every simulated board with that number,
    // or of the virtual board once it is attached.
    void rebuildI2CDevices(int boardNumber);

    AcqSystemSim& getEngine() { return m_engine; }

    // Board-indexed steps of the entry points that involve the system: the
    // start signal (scan layout, generators, arming), the synchronous start
    // and the finish-stop; 512 for a board number without simulated board.
    int32_t acqGenerateStartSig(int boardNumber);
    int32_t acqStart(int boardNumber);
    int32_t acqFinishStop(int boardNumber);
    // Rebuilds a board's configuration document from its current settings;
    // the library above the simulator gives it, the start signal calls it
    // before the generators are chosen. None: the document the board holds
    // is read as it is.
    using ConfigRebuild = int32_t (*)(int boardNumber);
    void setConfigRebuild(ConfigRebuild rebuild) { m_configRebuild = rebuild; }
    // The generators of a board from its record's channel settings.
    void setupBoardGenerators(int boardNumber);

    // The analog front end: a channel of a board whose property model has a
    // "Calibration" mode, set to that mode with the input "Short", reads a
    // small offset chosen per board, channel and range (see
    // AnalogFrontEnd.cpp); with the input "CalSource" it reads the board's
    // reference "Aref0" times (1 + a gain error chosen per range), plus the
    // range's offset; in "Resistance" mode with the input "3Wire" it reads
    // the channel's line resistance at its excitation. The level
    // is a fraction of the channel's full scale; false for every other
    // channel (the built-in waveforms then play).
    // On a board with latching input relays (OrvanI2CSim::InputRelays) the
    // relay puts the channel on the calibration bus instead of the
    // settings, and channel 0's word chooses the grounded bus or the
    // reference.
    bool frontEndLevel(int boardNumber, uint32_t channel, double& level) const;
    std::shared_ptr<const OrvanI2CSim::InputRelays> inputRelaysOf(int boardNumber) const;
    // Follows channel settings changed while the board runs: each used
    // channel gets the front end's level, or its built-in waveform back.
    void refreshFrontEnd(int boardNumber);
    // Unit tests drive every shorted input beyond 0.9 of full scale.
    void setFrontEndOverdrive(bool on) { m_frontEndOverdrive = on; }
    // A channel in the excitation monitor modes ("ExcVoltMonitor",
    // "ExcCurrentMonitor") reads the excitation it is set to times (1 + a
    // chosen error), in the range's unit.
    // The chosen offset (fraction of the range) and gain error of a range.
    static double ShortOffsetFraction(int boardNumber, uint32_t channel, int rangeIndex);
    static double CalSourceGainError(int rangeIndex);
    // The chosen line resistance (Ohm) of a channel's three-wire input at
    // the excitation current.
    static double ThreeWireLineResistance(uint32_t channel, double excitationMilliAmpere);
    // The chosen errors of the excitation monitors.
    static constexpr double kExcVoltMonitorError = 2e-3;
    static constexpr double kExcCurrentMonitorError = -3e-3;
    // Peak noise of the front-end levels, a fraction of full scale.
    static constexpr double kFrontEndNoise = 2e-5;
    // The generators of the digital groups of the board's sample layout:
    // "DigitalInOutSampleGenerator" for the groups in mode "DIO", else the
    // toggling default.
    void setupDigitalGenerators(int boardNumber);

private:
    std::vector<std::unique_ptr<OrvanBoardSim>> m_boards;
    OrvanBoardSim m_virtualBoard;
    AcqSystemSim m_engine;
    ConfigRebuild m_configRebuild = nullptr;
    bool m_frontEndOverdrive = false;
};

} // namespace orvan_api_sim
