#pragma once
// Writes the analog reference of the board record to the hardware: the
// update loop over the reference channels and the updater of each board
// family (chosen by the board's model row).

#include <cstdint>

#include <functional>
#include <memory>

// One channel 0..15, 100000 all, 100001 the stored reference group. Writes
// each selected channel whose change flag is raised (every one when the
// configuration forces it); 256 for a board outside 0..128, else the last
// error of a channel (warnings are not returned), 0 when none failed. A
// channel whose write failed keeps its change flag, so the next update
// tries it again.
int32_t ParamUpdateChannelARef(int nBoardNo, int nChannelNo);

namespace param_update_a_ref {

// The analog-reference hardware of a board family. Stateless; made anew for
// each use.
class IfUpdateARef {
public:
    virtual ~IfUpdateARef() = default;
    // Writes the settings of reference channel channel_no (only 0 exists;
    // another answers 300012).
    virtual int32_t updateHardware(int board_no, int channel_no) = 0;
    // Writes a PWM code directly (bits 0..19 of the family's register);
    // 100009 on the boards whose reference is a select word, 100010 when the
    // register write fails.
    virtual int32_t setCalPWM(int board_no, int val) = 0;
};

// The updater of the board's family, or empty for a board outside 0..128 or
// a model without an analog reference.
std::shared_ptr<IfUpdateARef> GetARefUpdater(int board);

// The loop of ParamUpdateChannelARef with the updater each written channel
// gets from make (called anew for every channel; null answers 100004 for the
// channel). The board must be in 0..128.
using ARefUpdaterSource = std::function<std::shared_ptr<IfUpdateARef>(int board)>;
int32_t UpdateARefChannels(int board, int channel, const ARefUpdaterSource& make);

// The reference-select word's parts: the step code of step ID n (0..7) and
// the code of a reference mode (1..10); -1 outside these.
int32_t ReferenceStepCode(int32_t id);
int32_t ReferenceModeCode(uint32_t mode);

} // namespace param_update_a_ref
