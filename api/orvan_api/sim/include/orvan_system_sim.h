#pragma once
// The simulator: one simulated board per simulated board number and one for
// the virtual board 128. Created at start, released at stop.

#include "orvan_i2c_sim.h"
#include "uni_singleton.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

// One simulated board.
class OrvanBoardSim {
public:
    // Binds the simulated board to its board number; true when set up.
    bool init(int boardNumber);
    int getBoardNumber() const { return m_boardNumber; }
    bool isInitialized() const { return m_initialized; }
    // The chip at a bus selector (12 bits) and 7-bit address; empty when no
    // chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(uint32_t busSelector, uint8_t address) const;

private:
    int m_boardNumber = -1;
    bool m_initialized = false;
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

    // The simulated chip at that place, or empty when the board number is
    // not a simulated board or no chip answers there.
    std::shared_ptr<IfI2CDevice> getI2CDevice(int boardNumber, uint32_t busSelector, uint8_t address) const;

private:
    std::vector<OrvanBoardSim> m_boards;
    OrvanBoardSim m_virtualBoard;
};

} // namespace sim
