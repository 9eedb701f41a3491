#pragma once
// The register space of a simulated board: BAR 1 as 0x7000 32-bit cells,
// one per byte offset (offset N is cell N), with callbacks hooked to the
// cells the hardware gives a meaning. The simulated chips and state
// machines of the board hook themselves here, so that the register traffic
// that drives a real board drives the simulated one.
//
// Memory: the values are kept in pages of 1024 cells, each made on the
// first write of a value other than 0 to it (a page never written reads 0);
// the callbacks live in a short list of hooked cells sorted by offset. A
// board whose software writes a few registers costs a few KiB instead of
// the 1.7 MB a value, callback list and read function per cell would take.
//
// No lock: the simulated board serialises the traffic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvan_api_sim {

class OrvanBoardSim;

class OrvanBarSim {
public:
    static constexpr uint32_t kCells = 0x7000;
    static constexpr uint32_t kBar = 1;

    using WriteFunction = std::function<void(OrvanBarSim&, uint32_t bar, uint32_t offset, uint32_t value)>;
    using ReadFunction = std::function<uint32_t(OrvanBarSim&, uint32_t bar, uint32_t offset)>;

    OrvanBarSim() = default;
    OrvanBarSim(const OrvanBarSim&) = delete;
    OrvanBarSim& operator=(const OrvanBarSim&) = delete;

    // BAR 1 and an offset below the cell count.
    static bool isValidAccess(uint32_t bar, uint32_t offset) { return bar == kBar && offset < kCells; }

    // False for another BAR or an offset outside the cells (value
    // untouched); otherwise the read callback's answer or the stored value.
    // Reading never runs write callbacks.
    bool readReg(uint32_t bar, uint32_t offset, uint32_t& value);
    // False for another BAR; otherwise stores the value (nothing outside the
    // cells) and, with notify, runs the cell's write callbacks in the order
    // they were added. Hooks write back with notify false.
    bool writeReg(uint32_t bar, uint32_t offset, uint32_t value, bool notify);

    // Appends a callback that calls owner->member with (register space,
    // BAR, offset, value); answers the owner, or null for another BAR or an
    // offset outside the cells.
    template <class Owner>
    Owner* addWriteCallback(uint32_t bar, uint32_t offset, Owner* owner,
                            void (Owner::*member)(OrvanBarSim&, uint32_t, uint32_t, uint32_t))
    {
        if (!isValidAccess(bar, offset))
            return nullptr;
        addWriteFunction(offset, owner, [owner, member](OrvanBarSim& bar, uint32_t b, uint32_t o, uint32_t v) {
            (owner->*member)(bar, b, o, v);
        });
        return owner;
    }
    // Removes every write callback of the cell whose owner is owner, keeping
    // the others in order; false for another BAR or when none was removed.
    bool removeWriteCallbacks(uint32_t bar, uint32_t offset, const void* owner);
    // Installs the cell's read callback when it has none (the first
    // installer wins); false otherwise or outside the cells.
    bool setReadCallback(uint32_t offset, ReadFunction callable);

    // Stores the board index and starts every cell afresh: value 0, no
    // callbacks.
    bool init(uint32_t boardIndex);
    uint32_t boardIndex() const { return m_boardIndex; }

    // Bytes held outside the object itself: value pages and hooks.
    size_t heapBytes() const;

private:
    static constexpr uint32_t kPageCells = 1024;
    static_assert(kCells % kPageCells == 0);

    struct WriteCallback {
        const void* owner;
        WriteFunction call;
    };
    struct HookedCell {
        uint32_t offset;
        std::vector<WriteCallback> writes;
        ReadFunction read;
    };

    void addWriteFunction(uint32_t offset, const void* owner, WriteFunction call);
    HookedCell* hooksAt(uint32_t offset);
    HookedCell& hooksFor(uint32_t offset);
    uint32_t load(uint32_t offset) const;
    void store(uint32_t offset, uint32_t value);

    std::array<std::unique_ptr<uint32_t[]>, kCells / kPageCells> m_pages;
    std::vector<HookedCell> m_hooks;  // sorted by offset
    uint32_t m_boardIndex = 0;
};

// Mirrors the simulated acquisition state into the acquisition control
// register (offset 124, bits 24-26), returns to idle on the acquisition
// reset bit (offset 8, bit 8), keeps bit 28 of the acquisition command
// register (offset 516) from staying set, and reports the scans elapsed
// since the acquisition start in the sample-count register (offset 24).
class OrvanAcqSM {
public:
    enum State : int32_t { Idle = 0, Armed = 1, Running = 3 };

    static constexpr uint32_t kAcqResetReg = 8;
    static constexpr uint32_t kAcqResetBit = 0x100;
    static constexpr uint32_t kSampleCountReg = 24;
    static constexpr uint32_t kAcqCtrlReg = 124;
    static constexpr uint32_t kAcqCmdReg = 516;

    // Remembers the board and its register space and hooks the three cells.
    void init(OrvanBoardSim* board);

    void setState(int32_t state);
    int32_t state() const { return m_state; }

    // The transitions; 512, or 772 where the state does not allow them:
    // arm from Running, start from Idle or Running.
    int32_t arm();
    int32_t start();
    int32_t stop();

    void onAcqCtrlRegChanged(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);
    void onAcqCmdRegChanged(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);
    // The acquisition reset bit takes an armed or running board back to idle.
    void onAcqResetRegChanged(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);

private:
    void mirrorState();

    OrvanBoardSim* m_board = nullptr;
    OrvanBarSim* m_bar = nullptr;
    int32_t m_state = Idle;
};

} // namespace orvan_api_sim
