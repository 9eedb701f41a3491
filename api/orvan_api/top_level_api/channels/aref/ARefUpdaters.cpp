/*
 * Brings the analog-reference hardware of a board in line with the reference stored in BoardProps.
 * GetARefUpdater picks the updater from the board's model row, and the caller then runs
 * updateHardware on it. OrvanDAcc and OrvanDStg look up the highest calibrated reference not above
 * the wanted voltage and write a select word to the expander; the PWM classes interpolate a code,
 * write it through setCalPWM and end with finish. The updaters hold no state of their own:
 * settings come from BoardProps and references are read anew from the calibration document. The
 * 5202 and power families also need the finisher given to InstallAIUpdateFinisher beforehand.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ARefUpdaters.h"

#include "ARefReferences.h"
#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "InstalledOnce.h"
#include "Scalar.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

#include <array>

namespace param_update_a_ref {

namespace {

using board_model::ARefUpdaterKind;

// constinit has the holder ready before any dynamic initialisation runs, so an install made during
// start-up cannot be overwritten by a later constructor.
constinit InstalledOnce<AIUpdateFinisher> g_aiFinisher;

int32_t FinishAIUpdate(int board, int32_t* finalized)
{
    const AIUpdateFinisher* finisher = g_aiFinisher.get();
    // Two things are tested: that a finisher was installed and that the installed function pointer
    // is not null.
    return finisher && *finisher ? (*finisher)(board, finalized) : ERR_INTERNAL_ERROR;
}

constexpr uint32_t kReferenceBus = 0x4000000;
constexpr uint8_t kExpanderPins = 1;
constexpr uint8_t kOutputPort = 1;
constexpr uint32_t kModeDisable = 10;
constexpr uint32_t kInputTypeExcCur = 26;
// Serves both as the largest code updateHardware accepts, 1048575, and as the mask of the bits
// setCalPWM replaces.
constexpr uint32_t kPwmMask = 0xFFFFF;

// Step code of step ID n.
constexpr std::array<int32_t, 8> kStepCodes{6, 7, 0, 1, 2, 3, 4, 5};
// Mode code of modes 1..10 (9 has no name; 10 is "Disable").
constexpr std::array<int32_t, 10> kModeCodes{0xC0, 0xE0, 0xD0, 0xC8, 0xE8, 0xD8, 0xB8, 0xF8, 0x00, 0x00};

void BoardChannelArgs(LogArgBuffer& args, int level, int board, int channel)
{
    if (LogArgsWanted(level)) {
        args.AppendFormat(" int board_no = %d,", board);
        args.AppendFormat(" int channel_no = %d,", channel);
    }
}

// The channel's wanted reference in volts; none when its unit is no voltage.
std::optional<float> WantedVolts(const BOARD_AREF_CHANNEL_PROP& reference)
{
    const Scalar wanted(reference.ARefValue, reference.ARefUnit);
    if (!wanted.IsValid() || !wanted.IsConvertibleTo(UNIT_VOLT))
        return std::nullopt;
    const Scalar volts = wanted.ConvertTo(UNIT_VOLT);
    if (!volts.IsValid())
        return std::nullopt;
    return volts.Val;
}

// Logs a non-zero step result by its sign and merges it.
int32_t Merge(LogScope& scope, int32_t running, int32_t step)
{
    if (step != 0)
        ORVAN_LOG_IN(scope, step < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(step));
    return CombineResults(running, step);
}

} // namespace

void InstallAIUpdateFinisher(AIUpdateFinisher finisher) { g_aiFinisher.install(finisher); }

// ID 0 gives 6, ID 2 gives 0 and ID 7 gives 5. Since 0 is a real code, an ID outside the table is
// marked by -1.
int32_t ReferenceStepCode(int32_t id) { return id >= 0 && id < 8 ? kStepCodes[static_cast<size_t>(id)] : -1; }

int32_t ReferenceModeCode(uint32_t mode)
{
    // Mode 1 reads entry 0. Mode 0 is kept out by the lower bound, as mode - 1 would wrap around
    // for an unsigned value.
    return mode >= 1 && mode <= kModeCodes.size() ? kModeCodes[mode - 1] : -1;
}

// Makes a new updater at each call. The result is null for an index without a board record and for
// a model whose kind is None, so callers must test it.
std::shared_ptr<IfUpdateARef> GetARefUpdater(int board)
{
    if (!IsBoardRecordIndex(board))
        return nullptr;
    switch (BoardModelOf(board)->aref) {
    case ARefUpdaterKind::Dacc:
        return std::make_shared<OrvanDAcc>();
    case ARefUpdaterKind::Dstg:
        return std::make_shared<OrvanDStg>();
    case ARefUpdaterKind::Pwm31xx:
        return std::make_shared<Orvan31xx>();
    case ARefUpdaterKind::Pwm5202:
        return std::make_shared<Orvan5202Family>();
    case ARefUpdaterKind::PwmPower:
        return std::make_shared<Orvan52xxPowerFamily>();
    case ARefUpdaterKind::None:
        break;
    }
    return nullptr;
}

// --- Reference select word ---------------------------------------------------

OrvanDAcc::Names OrvanDAcc::names() const
{
    // updateHardware is shared with OrvanDStg, so the names in its log records come from this
    // virtual method.
    return {"param_update_a_ref::OrvanDAcc::updateHardware",
            "int __thiscall param_update_a_ref::OrvanDAcc::updateHardware(int,int)"};
}

OrvanDStg::Names OrvanDStg::names() const
{
    return {"param_update_a_ref::OrvanDStg::updateHardware",
            "int __thiscall param_update_a_ref::OrvanDStg::updateHardware(int,int)"};
}

int32_t OrvanDAcc::modeCode(int /*board_no*/, uint32_t mode, int32_t* code) const
{
    // Modes 11..15 select nothing on these boards.
    *code = mode <= kModeDisable ? ReferenceModeCode(mode) : -1;
    // The sign carries the failure: mode 0 ends here as well, because ReferenceModeCode answers -1
    // for it.
    return *code < 0 ? static_cast<int32_t>(ERROR_INTCAL_REF_MODE_NOT_VALID) : static_cast<int32_t>(ERR_NONE);
}

int32_t OrvanDStg::modeCode(int board_no, uint32_t mode, int32_t* code) const
{
    // With an excitation-current measurement on channel 0 the mode bits stay 0.
    if (BoardProps[board_no].channels.ai[0].InputType == kInputTypeExcCur) {
        *code = 0;
        return ERR_NONE;
    }
    return OrvanDAcc::modeCode(board_no, mode, code);
}

// Composes the select word from a step code and a mode code and writes it to the expander's output
// port. The voltage, the reference and the mode are all settled before the write, so a setting
// that cannot be met leaves the expander's output as it was.
int32_t OrvanDAcc::updateHardware(int board_no, int channel_no)
{
    OrvanBoardMgr::Instance();  // "Singleton not instantiated" without a board manager
    const Names name = names();
    LogArgBuffer args;
    BoardChannelArgs(args, LOG_LEVEL_FUNC, board_no, channel_no);
    ORVAN_LOG_SCOPE(name.function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(board_no))
        return ERR_BOARD_NOT_FOUND;
    if (channel_no != 0)
        return ERR_AREF_CHANNEL_NOT_VALID;
    // Only a positive result is kept and merged into the final one; a negative one is dropped
    // here. Neither stops the update.
    int32_t result = I2C_SetChnClkSource(board_no, kReferenceBus);
    if (result > 0)
        ORVAN_LOG_RESULT(result);
    else
        result = ERR_NONE;
    const BOARD_AREF_CHANNEL_PROP& reference = BoardProps[board_no].channels.aref[0];
    int32_t step = 0;
    // In mode 10 the step stays 0 and no voltage is looked up, so a disabled channel needs neither
    // a voltage unit nor calibration data.
    if (reference.ARefMode != kModeDisable) {
        const std::optional<float> volts = WantedVolts(reference);
        if (!volts)
            return ERR_INTERNAL_ERROR;
        std::vector<aref_references::Reference> steps;
        if (aref_references::CalibratedReferences(board_no, steps) != ERR_NONE)
            return ERR_INTERNAL_ERROR;
        const aref_references::Reference* chosen = aref_references::HighestAtOrBelow(steps, *volts);
        // The code is looked up by the number in the node's name, not by its position in the list,
        // so extra elements in the list do not shift it.
        const std::optional<int32_t> id = chosen ? aref_references::StepId(chosen->node) : std::nullopt;
        if (!id)
            return ERR_INTERNAL_ERROR;
        step = ReferenceStepCode(*id);
        if (step < 0) {
            ORVAN_LOG_RESULT(ERROR_INTCAL_REF_VAL_NOT_VALID);
            return ERROR_INTCAL_REF_VAL_NOT_VALID;
        }
    }
    int32_t mode = 0;
    if (const int32_t rc = modeCode(board_no, reference.ARefMode, &mode); rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        return rc;
    }
    // The mode codes leave bits 0..2 clear and the step codes are 0..7, so the sum cannot carry.
    // ID 7 in mode 5 gives 5 + 0xE8 = 0xED.
    const uint32_t word = static_cast<uint32_t>(step + mode);
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer value;
        value.AppendFormat(" uint32 dwI2CVal = 0x%08X,", word);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, name.signature, value.c_str(), "Reference select word");
    }
    // The bus is selected again directly before the expander access. A failure is merged into the
    // result, but the write is still tried.
    result = Merge(orvanLogScope, result, I2C_SetChnClkSource(board_no, kReferenceBus));
    result = Merge(orvanLogScope, result,
                   i2c_generic::PCA9554::SetPCA9554(board_no, kExpanderPins, kReferenceBus, kOutputPort,
                                                    static_cast<uint8_t>(word)));
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer done;
        done.AppendFormat(" int ReturnError = %d,", result);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, name.function, done.c_str(), "Done :");
    }
    return result;
}

// These boards choose a reference by the select word and have no PWM code to set, so the command
// is refused.
int32_t OrvanDAcc::setCalPWM(int /*board_no*/, int /*val*/) { return ERR_COMMAND_INVALID; }

// --- PWM from the calibration table --------------------------------------------

const char* Orvan31xx::updateName() const { return "param_update_a_ref::Orvan31xx::updateHardware"; }
const char* Orvan31xx::pwmName() const { return "param_update_a_ref::Orvan31xx::setCalPWM"; }
const char* Orvan5202Family::updateName() const { return "param_update_a_ref::Orvan5202Family::updateHardware"; }
const char* Orvan5202Family::pwmName() const { return "param_update_a_ref::Orvan5202Family::setCalPWM"; }
// The power family takes its register and its closing AI step from the 5202 family; its kind and
// its record names are its own.
const char* Orvan52xxPowerFamily::updateName() const
{
    return "param_update_a_ref::Orvan52xxPowerFamily::updateHardware";
}
const char* Orvan52xxPowerFamily::pwmName() const { return "param_update_a_ref::Orvan52xxPowerFamily::setCalPWM"; }

// The sequence shared by the PWM families; a subclass supplies the kind, the register, the record
// names and the closing step. A table that cannot be read skips the PWM write but still goes on to
// finish with the error, whereas the earlier checks and a code that cannot be used return without
// finish.
int32_t PwmARefUpdater::updateHardware(int board_no, int channel_no)
{
    const bool family31xx = kind() == ARefUpdaterKind::Pwm31xx;
    LogArgBuffer args;
    BoardChannelArgs(args, family31xx ? LOG_LEVEL_FUNC : LOG_LEVEL_DEBUG, board_no, channel_no);
    ORVAN_LOG_SCOPE(updateName(), args.c_str());
    if (family31xx)
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(board_no))
        return ERR_BOARD_NOT_FOUND;
    if (channel_no != 0)
        return ERR_AREF_CHANNEL_NOT_VALID;
    const std::optional<float> volts = WantedVolts(BoardProps[board_no].channels.aref[0]);
    if (!volts)
        return ERR_INTERNAL_ERROR;
    std::vector<aref_references::Reference> table;
    int32_t result = aref_references::ReadPwmTable(board_no, kind(), table);
    ORVAN_LOG_RESULT(result);
    if (result == ERR_NONE) {
        const std::optional<double> code = aref_references::InterpolatePwm(table, *volts);
        if (!code) {
            ORVAN_LOG(LOG_LEVEL_DEBUG, "Unable to interpolate CalPWM");
            return ERR_INTERNAL_ERROR;
        }
        // The line goes on beyond the table; a code the register cannot
        // hold is refused rather than cut to its low bits.
        if (!(*code >= 0.0 && *code <= kPwmMask)) {
            // A NaN fails both comparisons and so ends here too, before the conversion to int,
            // which would be undefined for it.
            ORVAN_LOG(LOG_LEVEL_ERROR, "CalPWM outside the register's range");
            return ERR_INTERNAL_ERROR;
        }
        // InterpolatePwm has already rounded the code and the range is checked, so the conversion
        // to int loses nothing.
        result = Merge(orvanLogScope, result, setCalPWM(board_no, static_cast<int>(*code)));
    }
    return finish(board_no, result);
}

// Can also be called directly with a code. It does not check the range but keeps the low 20 bits,
// so 0x100005 writes 5.
int32_t PwmARefUpdater::setCalPWM(int board_no, int val)
{
    LogArgBuffer args;
    if (kind() == ARefUpdaterKind::Pwm31xx && LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board_no);
        args.AppendFormat(" int val = %d,", val);
    }
    ORVAN_LOG_SCOPE(pwmName(), args.c_str());
    if (!IsBoardRecordIndex(board_no))
        return ERR_BOARD_NOT_FOUND;
    // The register is read first to preserve its upper bits: 0xABC12345 with code 0x00400 becomes
    // 0xABC00400.
    const uint32_t before = BoardRegRead(board_no, 1, pwmRegister());
    const uint32_t value = (before & ~kPwmMask) | (static_cast<uint32_t>(val) & kPwmMask);
    if (!BoardRegWrite(board_no, 1, pwmRegister(), value)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t Orvan5202Family::finish(int board_no, int32_t result)
{
    ORVAN_LOG_SCOPE(updateName(), "");
    int32_t finalized = ERR_NONE;
    const int32_t made = FinishAIUpdate(board_no, &finalized);
    // Here finalized holds no result, so the failure to make the AI updater replaces the result so
    // far. A PWM code written before stays in the register.
    if (made != ERR_NONE) {
        ORVAN_LOG_RESULT(made);
        return ERR_BOARD_TYPE_NOT_VALID;
    }
    return Merge(orvanLogScope, result, finalized);
}

} // namespace param_update_a_ref
