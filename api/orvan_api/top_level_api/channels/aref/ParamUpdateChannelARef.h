#pragma once
// Writes the analog reference of the board record to the hardware.

#include <cstdint>

#include <memory>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelARef(int board, int channel);

namespace param_update_a_ref {

// The analog-reference updater of a board family.
class IfARefUpdater {
public:
    virtual ~IfARefUpdater() = default;
    // Writes the calibration PWM.
    virtual int32_t UpdateCalPWM(int board, int32_t value) = 0;
};

// The board's updater, or null when its family has none.
std::shared_ptr<IfARefUpdater> GetARefUpdater(int board);

} // namespace param_update_a_ref
