#include "orvan_system_sim.h"

#include "orvan_dev.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace sim {

bool OrvanBoardSim::init(int boardNumber)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_boardNumber = boardNumber;
    // Pages already made are cleared, not freed: a read may still hold one.
    for (const std::unique_ptr<Page>& page : m_registerPages)
        if (page)
            for (uint32_t cell = 0; cell < kPageCells; ++cell)
                page[cell].store(0, std::memory_order_relaxed);
    m_dmaState = 0;
    m_bufferAddress = 0;
    m_scanSize = 0;
    m_blockSize = 0;
    m_blockCount = 0;
    m_initialized.store(true, std::memory_order_release);
    return true;
}

std::shared_ptr<IfI2CDevice> OrvanBoardSim::getI2CDevice(uint32_t /*busSelector*/, uint8_t /*address*/) const
{
    // The simulated board population (expanders, EEPROMs, sensors) is built
    // per board model; a board without it has no chip on any bus.
    return {};
}

int32_t OrvanBoardSim::regRead(uint32_t bar, uint32_t offset, uint32_t& value) const
{
    value = 0;
    if (isInitialized() && bar == 1 && offset < kRegisterCells) {
        if (const std::atomic<uint32_t>* page = m_publishedPages[offset / kPageCells].load(std::memory_order_acquire))
            value = page[offset % kPageCells].load(std::memory_order_relaxed);
    }
    return ApiSuccess;
}

int32_t OrvanBoardSim::regWrite(uint32_t bar, uint32_t offset, uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!isInitialized() || bar != 1 || offset >= kRegisterCells)
        return ApiSuccess;
    std::unique_ptr<Page>& page = m_registerPages[offset / kPageCells];
    if (!page) {
        if (value == 0)
            return ApiSuccess;
        page = std::make_unique<Page>(kPageCells);
        m_publishedPages[offset / kPageCells].store(page.get(), std::memory_order_release);
    }
    page[offset % kPageCells].store(value, std::memory_order_relaxed);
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
    if (address == 0)
        return ApiFailed;
    m_bufferAddress = address;
    m_scanSize = scanSize;
    m_blockSize = blockSize;
    m_blockCount = blockCount;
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

int32_t OrvanBoardSim::bufferGetAvailSamples(int32_t& count) const
{
    count = 0;
    return ApiSuccess;
}

int32_t OrvanBoardSim::bufferWaitAvailSamples(int32_t& count) const
{
    count = 0;
    return ApiSuccess;
}

int32_t OrvanBoardSim::bufferSetFreeSamples(int32_t /*count*/)
{
    // No sample was ever handed out, so none can be given back.
    return ApiFailed;
}

int32_t OrvanBoardSim::bufferGetCurStartPos(uint64_t& position) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    position = m_bufferAddress;
    // A registered ring that no acquisition has started has no read position yet.
    return m_bufferAddress ? ApiFailed : ApiSuccess;
}

int32_t OrvanBoardSim::acqGenerateStartSig() { return ApiSuccess; }
int32_t OrvanBoardSim::acqStart() { return ApiSuccess; }
int32_t OrvanBoardSim::acqFinishStop() { return ApiSuccess; }

int32_t OrvanBoardSim::readByteI2C(bool /*start*/, bool /*stop*/, uint8_t& /*byte*/)
{
    // No chip acknowledges on any bus.
    return ApiFailed;
}

int32_t OrvanBoardSim::writeByteI2C(bool /*start*/, bool /*stop*/, uint8_t /*byte*/) { return ApiFailed; }

bool OrvanSystemSim::init(int count)
{
    m_boards.clear();
    if (count <= 0)
        return true;
    for (int i = 0; i < count; ++i) {
        m_boards.push_back(std::make_unique<OrvanBoardSim>());
        if (!m_boards.back()->init(i))
            return false;
    }
    return true;
}

bool OrvanSystemSim::attachVirtualBoard() { return m_virtualBoard.init(kVirtualBoard); }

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

} // namespace sim
