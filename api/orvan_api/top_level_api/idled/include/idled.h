#pragma once
// The identification LED of a board: an updater chosen by the board's model
// drives the LED's two outputs on an I/O expander.

#include <cstdint>
#include <memory>

namespace idled_board {

// Colour codes: 0 off, 1 and 2 one half of the LED, 3 both halves.
constexpr uint32_t kIDLedColourCount = 4;

class IfIDLEDUpdate {
public:
    virtual ~IfIDLEDUpdate() = default;
    // Switches the LED of the board to the colour: 0, a warning or an error.
    virtual int32_t UpdateIDLed(int boardno, uint32_t ledcol) = 0;
};

// Boards without an LED driver: no hardware, -100502.
class NullIDLEDUpdate : public IfIDLEDUpdate {
public:
    int32_t UpdateIDLed(int boardno, uint32_t ledcol) override;
};

// The 24-output TCA6424 at 0x44 on bus 0x10000.
class IDLEDUpdate_5202_Family : public IfIDLEDUpdate {
public:
    int32_t UpdateIDLed(int boardno, uint32_t ledcol) override;
};

// The 8-output PCA9554 at hardware address 2 (0x74) on bus 0x4000000.
class IDLEDUpdate_DIO8800 : public IfIDLEDUpdate {
public:
    int32_t UpdateIDLed(int boardno, uint32_t ledcol) override;
};

class IDLEDUpdate_MULTI7402 : public IfIDLEDUpdate {
public:
    int32_t UpdateIDLed(int boardno, uint32_t ledcol) override;
};

// The output values of a colour code on the TCA6424 (24 bits) and on the
// PCA9554 (8 bits); false for a code above 3.
bool IDLedTCA6424Value(uint32_t ledcol, uint32_t* value);
bool IDLedPCA9554Value(uint32_t ledcol, uint8_t* value);

// The updater of the board's model, chosen by the beginning of the board
// name (letter case ignored) and, for the 7402-MULTI, its base model id;
// never none. Answers 0.
int32_t CreateIDLEDUpdate(int boardno, std::shared_ptr<IfIDLEDUpdate>* updater);

// Switches the LED to the colour; 0 switches it off.
int32_t UpdateIDLed(int board, uint32_t colour);

} // namespace idled_board
