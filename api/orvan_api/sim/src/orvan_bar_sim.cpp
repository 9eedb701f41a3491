/*
 * Models one board's register bar as a paged array of 32-bit cells with optional read and write
 * hooks, and runs the acquisition state machine on top of it. A write stores its value and then
 * calls the cell's hooks; a read asks the cell's read hook first and falls back on the stored
 * value. The state machine registers its hooks in its init() and copies its state into the control
 * register with writes that do not notify. The bar's init() drops every hook, so it has to run
 * before the state machine's.
 */
#include "orvan_bar_sim.h"

#include "orvan_dev.h"
#include "orvan_system_sim.h"

#include <algorithm>

namespace orvan_api_sim {

// A page not yet allocated reads as zero. The offset is not checked here, so callers bound it
// first.
uint32_t OrvanBarSim::load(uint32_t offset) const
{
    const uint32_t* page = m_pages[offset / kPageCells].get();
    return page ? page[offset % kPageCells] : 0;
}

void OrvanBarSim::store(uint32_t offset, uint32_t value)
{
    std::unique_ptr<uint32_t[]>& page = m_pages[offset / kPageCells];
    if (!page) {
        // Zero is what a missing page reads as anyway, so no memory is spent on it.
        if (value == 0)
            return;
        page = std::make_unique<uint32_t[]>(kPageCells);
    }
    page[offset % kPageCells] = value;
}

// The binary search relies on m_hooks staying sorted by offset. The pointer holds only until
// hooksFor() inserts a cell or init() clears the list.
OrvanBarSim::HookedCell* OrvanBarSim::hooksAt(uint32_t offset)
{
    const auto it = std::lower_bound(m_hooks.begin(), m_hooks.end(), offset,
                                     [](const HookedCell& cell, uint32_t o) { return cell.offset < o; });
    return it != m_hooks.end() && it->offset == offset ? &*it : nullptr;
}

OrvanBarSim::HookedCell& OrvanBarSim::hooksFor(uint32_t offset)
{
    const auto it = std::lower_bound(m_hooks.begin(), m_hooks.end(), offset,
                                     [](const HookedCell& cell, uint32_t o) { return cell.offset < o; });
    if (it != m_hooks.end() && it->offset == offset)
        return *it;
    return *m_hooks.insert(it, HookedCell{offset, {}, {}});
}

bool OrvanBarSim::readReg(uint32_t bar, uint32_t offset, uint32_t& value)
{
    if (!isValidAccess(bar, offset))
        return false;
    if (HookedCell* cell = hooksAt(offset); cell && cell->read)
        value = cell->read(*this, bar, offset);
    else
        value = load(offset);
    return true;
}

bool OrvanBarSim::writeReg(uint32_t bar, uint32_t offset, uint32_t value, bool notify)
{
    if (bar != kBar)
        return false;
    // A write past the last cell is dropped without a callback but still counts as done; only a
    // wrong bar is refused.
    if (offset >= kCells)
        return true;
    // Stored before the callbacks run, so a callback can replace the value, as the command
    // register's does.
    store(offset, value);
    if (notify) {
        if (HookedCell* cell = hooksAt(offset)) {
            // Callbacks are added only while the board is set up, so the
            // list stays put while it runs.
            for (const WriteCallback& callback : cell->writes)
                callback.call(*this, bar, offset, value);
        }
    }
    return true;
}

void OrvanBarSim::addWriteFunction(uint32_t offset, const void* owner, WriteFunction call)
{
    hooksFor(offset).writes.push_back(WriteCallback{owner, std::move(call)});
}

bool OrvanBarSim::removeWriteCallbacks(uint32_t bar, uint32_t offset, const void* owner)
{
    if (bar != kBar)
        return false;
    HookedCell* cell = hooksAt(offset);
    if (!cell)
        return false;
    const size_t before = cell->writes.size();
    std::erase_if(cell->writes, [owner](const WriteCallback& callback) { return callback.owner == owner; });
    return cell->writes.size() != before;
}

// A cell takes one read hook: the first stays and a second is refused.
bool OrvanBarSim::setReadCallback(uint32_t offset, ReadFunction callable)
{
    if (offset >= kCells)
        return false;
    HookedCell& cell = hooksFor(offset);
    if (cell.read)
        return false;
    cell.read = std::move(callable);
    return true;
}

bool OrvanBarSim::init(uint32_t boardIndex)
{
    m_boardIndex = boardIndex;
    for (std::unique_ptr<uint32_t[]>& page : m_pages)
        page.reset();
    m_hooks.clear();
    return true;
}

size_t OrvanBarSim::heapBytes() const
{
    size_t bytes = m_hooks.capacity() * sizeof(HookedCell);
    for (const HookedCell& cell : m_hooks)
        bytes += cell.writes.capacity() * sizeof(WriteCallback);
    for (const std::unique_ptr<uint32_t[]>& page : m_pages)
        if (page)
            bytes += kPageCells * sizeof(uint32_t);
    return bytes;
}

// --- acquisition state machine -------------------------------------------------

void OrvanAcqSM::init(OrvanBoardSim* board)
{
    m_board = board;
    m_bar = &board->getBarSim();
    m_bar->addWriteCallback(OrvanBarSim::kBar, kAcqCtrlReg, this, &OrvanAcqSM::onAcqCtrlRegChanged);
    // The count is worked out at each read and cut to its low 32 bits, so 0x100000005 reads as 5.
    m_bar->setReadCallback(kSampleCountReg, [board](OrvanBarSim& bar, uint32_t, uint32_t offset) {
        uint64_t count = 0;
        board->elapsedSamplesScaled(count);
        const uint32_t value = static_cast<uint32_t>(count);
        bar.writeReg(OrvanBarSim::kBar, offset, value, false);
        return value;
    });
    m_bar->addWriteCallback(OrvanBarSim::kBar, kAcqCmdReg, this, &OrvanAcqSM::onAcqCmdRegChanged);
    m_bar->addWriteCallback(OrvanBarSim::kBar, kAcqResetReg, this, &OrvanAcqSM::onAcqResetRegChanged);
}

void OrvanAcqSM::mirrorState()
{
    if (!m_bar)
        return;
    uint32_t value = 0;
    m_bar->readReg(OrvanBarSim::kBar, kAcqCtrlReg, value);
    // Bits 24 to 26 hold the state: 0 when idle, 1 when armed, 3 when running. A stored 0x07001234
    // becomes 0x03001234 while running.
    value &= 0xF8FFFFFFu;
    if (m_state == Armed)
        value |= 0x1000000u;
    else if (m_state == Running)
        value |= 0x3000000u;
    // This register's own write callback calls mirrorState(), so a notifying write would recurse
    // without end.
    m_bar->writeReg(OrvanBarSim::kBar, kAcqCtrlReg, value, false);
}

void OrvanAcqSM::setState(int32_t state)
{
    m_state = state;
    mirrorState();
}

int32_t OrvanAcqSM::arm()
{
    if (m_state == Running)
        return ApiFixmeError;
    if (m_state == Idle)
        setState(Armed);
    return ApiSuccess;
}

// Only an armed machine starts, so arm() has to come before each start, also after a stop.
int32_t OrvanAcqSM::start()
{
    if (m_state != Armed)
        return ApiFixmeError;
    setState(Running);
    return ApiSuccess;
}

int32_t OrvanAcqSM::stop()
{
    if (m_state != Idle)
        setState(Idle);
    return ApiSuccess;
}

void OrvanAcqSM::onAcqResetRegChanged(OrvanBarSim&, uint32_t, uint32_t, uint32_t value)
{
    if ((value & kAcqResetBit) == 0 || m_state == Idle)
        return;
    // The state is already idle when the board hears of the reset, and a second reset is not
    // reported again.
    setState(Idle);
    if (m_board)
        m_board->onAcquisitionReset();
}

// A write from outside may have changed the state bits, so they are set again from m_state.
void OrvanAcqSM::onAcqCtrlRegChanged(OrvanBarSim&, uint32_t, uint32_t, uint32_t) { mirrorState(); }

void OrvanAcqSM::onAcqCmdRegChanged(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value)
{
    // Bit 28 never stays set: 0x10000003 is kept as 0x00000003. Without the false, this callback
    // would call itself.
    bar.writeReg(barIndex, offset, value & 0xEFFFFFFFu, false);
}

} // namespace orvan_api_sim
