#pragma once
// The analog-reference updaters of the board families. The 31xx, 5202 and
// power boards make their reference voltage with a PWM whose code comes from
// the calibration table; the dACC and dSTG boards select one of their
// calibrated references with a word on the PCA9554 expander at hardware
// address 1 (register 1, bus 0x4000000).

#include "ParamUpdateChannelARef.h"

#include "orvan_board_model.h"

namespace param_update_a_ref {

// The last step of the analog inputs' update, which the 5202 family's
// reference update ends with: the AI updater of the board belongs to
// updateai/, above this folder, which installs it when the library's
// services are installed (the first call holds). The finisher answers the
// code of making the board's AI updater and, when that is 0, puts the
// result of its finalisation in *finalized; before the install the update
// fails as without an AI updater.
using AIUpdateFinisher = int32_t (*)(int board, int32_t* finalized);
void InstallAIUpdateFinisher(AIUpdateFinisher finisher);

// The reference select word.
class OrvanDAcc : public IfUpdateARef {
public:
    int32_t updateHardware(int board_no, int channel_no) override;
    int32_t setCalPWM(int board_no, int val) override;

protected:
    struct Names {
        const char* function;   // the records' function name
        const char* signature;  // the record of the word written
    };
    virtual Names names() const;
    // The mode code of the word: 210212 for a mode outside 1..10.
    virtual int32_t modeCode(int board_no, uint32_t mode, int32_t* code) const;
};

// As the dACC, but with AI channel 0 in input type "EXCCUR" the word is the
// step code alone and the mode is not checked.
class OrvanDStg : public OrvanDAcc {
protected:
    Names names() const override;
    int32_t modeCode(int board_no, uint32_t mode, int32_t* code) const override;
};

// The PWM code of the wanted voltage, from the table, in bits 0..19 of the
// family's register; bits 20..31 keep their value.
class PwmARefUpdater : public IfUpdateARef {
public:
    int32_t updateHardware(int board_no, int channel_no) override;
    int32_t setCalPWM(int board_no, int val) override;

protected:
    virtual board_model::ARefUpdaterKind kind() const = 0;
    virtual uint32_t pwmRegister() const = 0;
    virtual const char* updateName() const = 0;
    virtual const char* pwmName() const = 0;
    // The step after the PWM write, given the result so far.
    virtual int32_t finish(int board_no, int32_t result) { (void)board_no; return result; }
};

// Register 0x140; the table's calibration node is "BaseCal/IntRef".
class Orvan31xx : public PwmARefUpdater {
protected:
    board_model::ARefUpdaterKind kind() const override { return board_model::ARefUpdaterKind::Pwm31xx; }
    uint32_t pwmRegister() const override { return 0x140; }
    const char* updateName() const override;
    const char* pwmName() const override;
};

// Register 0xF0; the table's calibration node is "IntRef" below the board's
// calibration node; the AI update's last step follows the PWM write.
class Orvan5202Family : public PwmARefUpdater {
protected:
    board_model::ARefUpdaterKind kind() const override { return board_model::ARefUpdaterKind::Pwm5202; }
    uint32_t pwmRegister() const override { return 0xF0; }
    const char* updateName() const override;
    const char* pwmName() const override;
    int32_t finish(int board_no, int32_t result) override;
};

class Orvan52xxPowerFamily : public Orvan5202Family {
protected:
    board_model::ARefUpdaterKind kind() const override { return board_model::ARefUpdaterKind::PwmPower; }
    const char* updateName() const override;
    const char* pwmName() const override;
};

} // namespace param_update_a_ref
