#include "orvan_system_sim.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace sim {

bool OrvanBoardSim::init(int boardNumber)
{
    m_boardNumber = boardNumber;
    m_initialized = true;
    return true;
}

std::shared_ptr<IfI2CDevice> OrvanBoardSim::getI2CDevice(uint32_t /*busSelector*/, uint8_t /*address*/) const
{
    // The simulated board population (expanders, EEPROMs, sensors) is built
    // per board model; a board without it has no chip on any bus.
    return {};
}

bool OrvanSystemSim::init(int count)
{
    m_boards.clear();
    if (count <= 0)
        return true;
    m_boards.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!m_boards[static_cast<size_t>(i)].init(i))
            return false;
    return true;
}

bool OrvanSystemSim::attachVirtualBoard() { return m_virtualBoard.init(kVirtualBoard); }

std::shared_ptr<IfI2CDevice> OrvanSystemSim::getI2CDevice(int boardNumber, uint32_t busSelector, uint8_t address) const
{
    if (boardNumber < 0 || boardNumber >= getBoardCount())
        return {};
    return m_boards[static_cast<size_t>(boardNumber)].getI2CDevice(busSelector & 0xFFF, address);
}

} // namespace sim
