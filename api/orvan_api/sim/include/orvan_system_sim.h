#pragma once
// The simulator: one simulated board per simulated board number and one for
// the virtual board 128. Created at start, released at stop.
//
// A simulated board keeps what the board driver would keep for it: the
// register space of BAR 1 with the hooks of its acquisition state machine,
// timing registers and I2C controller, the chips on its I2C buses, and the
// DMA bookkeeping of its ring. Every answer is a device status (512
// success) as the driver would give it. The acquisition engine that fills
// the ring is not part of it yet: no samples become available.

#include "orvan_bar_sim.h"
#include "orvan_i2c_sim.h"
#include "orvan_timing_sim.h"
#include "uni_singleton.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// One simulated board.
class OrvanBoardSim {
public:
    static constexpr uint32_t kRegisterCells = 0x7000;

    OrvanBoardSim() = default;
    OrvanBoardSim(const OrvanBoardSim&) = delete;
    OrvanBoardSim& operator=(const OrvanBoardSim&) = delete;

    // Binds the simulated board to its board number with fresh registers,
    // their hooks, the base chips and no ring; true when set up.
    bool init(int boardNumber);
    int getBoardNumber() const { return m_boardNumber; }
    bool isInitialized() const { return m_initialized; }
    // The chip at a bus selector (12 bits) and 7-bit address; empty when no
    // chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(uint32_t busSelector, uint8_t address) const;
    // Adds the chips of the board's model (OrvanI2CSim::populateFromCatalogue);
    // false, with the reason logged, when the model's chips cannot be set up.
    bool rebuildI2CDevices();

    // The parts of the board.
    OrvanBarSim& getBarSim() { return m_bar; }
    OrvanI2CSim& getI2CSim() { return m_i2c; }
    OrvanAcqSM& getAcqSM() { return m_acqSM; }
    OrvanTimingSim& getTimingSim() { return m_timing; }

    // Registers: BAR 1, one cell per byte offset 0 .. 0x6FFF, all 0 after
    // init. An access elsewhere, or before init, is not valid: a read then
    // gives 0, a write stores nothing; both answer 512.
    int32_t regRead(uint32_t bar, uint32_t offset, uint32_t& value);
    int32_t regWrite(uint32_t bar, uint32_t offset, uint32_t value);
    // The scans elapsed since the acquisition start (times the oversampling
    // factor); 512. Without an acquisition engine no scan elapses.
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

    // Ring traffic. Without an acquisition engine no sample is ever due.
    int32_t bufferGetAvailSamples(int32_t& count) const;
    int32_t bufferWaitAvailSamples(int32_t& count) const;
    int32_t bufferSetFreeSamples(int32_t count);
    int32_t bufferGetCurStartPos(uint64_t& position) const;

    // Acquisition steps.
    int32_t acqGenerateStartSig();
    int32_t acqStart();
    int32_t acqFinishStop();

    // I2C bytes: answered by the chip of the current transaction.
    int32_t readByteI2C(bool start, bool stop, uint8_t& byte);
    int32_t writeByteI2C(bool start, bool stop, uint8_t byte);

private:
    int32_t markDmaConfiguredLocked();

    int m_boardNumber = -1;
    bool m_initialized = false;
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
};

class OrvanSystemSim : public uni::Singleton<OrvanSystemSim> {
public:
    static constexpr int kVirtualBoard = 128;

    OrvanSystemSim() = default;

    // Replaces the simulated boards by count new ones (numbers 0 ..
    // count - 1); false when one of them cannot be set up.
    bool init(int count);
    // Sets the virtual board's simulated board up for board number 128.
    bool attachVirtualBoard();

    int getBoardCount() const { return static_cast<int>(m_boards.size()); }
    const OrvanBoardSim& getVirtualBoard() const { return m_virtualBoard; }

    // The simulated board of a board number, or null when there is none.
    OrvanBoardSim* getBoard(int boardNumber);

    // The simulated chip at that place, or empty when the board number is
    // not a simulated board or no chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(int boardNumber, uint32_t busSelector, uint8_t address) const;
    // Adds the chips of the model of every simulated board with that number
    // (not the virtual board).
    void rebuildI2CDevices(int boardNumber);

private:
    std::vector<std::unique_ptr<OrvanBoardSim>> m_boards;
    OrvanBoardSim m_virtualBoard;
};

} // namespace sim
