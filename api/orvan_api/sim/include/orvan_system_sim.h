#pragma once
// The simulator: one simulated board per simulated board number and one for
// the virtual board 128. Created at start, released at stop.
//
// A simulated board keeps what the board driver would keep for it: the
// register space of BAR 1 and the DMA bookkeeping of its ring. Every answer
// is a device status (512 success) as the driver would give it. Chips on the
// I2C buses and the acquisition engine that fills the ring are not part of
// it yet: I2C traffic finds no chip and no samples become available.

#include "orvan_i2c_sim.h"
#include "uni_singleton.h"

#include <array>
#include <atomic>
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

    // Binds the simulated board to its board number with fresh registers and
    // no ring; true when set up.
    bool init(int boardNumber);
    int getBoardNumber() const { return m_boardNumber; }
    bool isInitialized() const { return m_initialized.load(std::memory_order_acquire); }
    // The chip at a bus selector (12 bits) and 7-bit address; empty when no
    // chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(uint32_t busSelector, uint8_t address) const;

    // Registers: BAR 1, one cell per byte offset 0 .. 0x6FFF, all 0 after
    // init. An access elsewhere, or before init, is not valid: a read then
    // gives 0, a write stores nothing; both answer 512.
    int32_t regRead(uint32_t bar, uint32_t offset, uint32_t& value) const;
    int32_t regWrite(uint32_t bar, uint32_t offset, uint32_t value);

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
    std::atomic<bool> m_initialized{false};
    mutable std::mutex m_lock;  // polling calls read the board while locked calls change it
    // The cells in pages, each made on the first write of a value other
    // than 0 to it: a page that was never written reads 0. Register reads
    // (the polls of a data loop) take no lock: a page, once published, stays
    // until the board is destroyed (init clears it), and each cell is read
    // and written whole.
    static constexpr uint32_t kPageCells = 1024;
    static_assert(kRegisterCells % kPageCells == 0);
    using Page = std::atomic<uint32_t>[];
    std::array<std::unique_ptr<Page>, kRegisterCells / kPageCells> m_registerPages;  // written under m_lock
    std::array<std::atomic<std::atomic<uint32_t>*>, kRegisterCells / kPageCells> m_publishedPages{};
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

private:
    std::vector<std::unique_ptr<OrvanBoardSim>> m_boards;
    OrvanBoardSim m_virtualBoard;
};

} // namespace sim
