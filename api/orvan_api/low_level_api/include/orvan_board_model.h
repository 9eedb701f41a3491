#pragma once
// The board models the library knows: one row per model of the catalogue
// (each KEY of the board listing) and one for the unknown model. A row holds
// the model's names and ids, the numbers and flags the code branches on and
// which handler each subsystem uses for it; each subsystem maps a handler
// kind to its own functions in its own source. No code outside this table
// compares a board name with a model name.
//
// A board name selects the row whose name is its longest beginning, letter
// case ignored; of the rows of one name (one catalogue name can stand for
// several connector panels or base models) the one of the board's base and
// connector model ids. The match tells whether the board name was the row's
// whole name: the lookups the code keys on whole names (bring-up function,
// trigger multiplexer, skipper, temperature sensor, converter register)
// take the row only then, the family lookups (AI updater, digital updater,
// identification LED, counter writers, firmware updater, CMR/C-trim, scan
// layout, analog-reference updater, internal calibration) take it either
// way.

#include <cstdint>
#include <span>
#include <string_view>

struct BoardIdentity;

namespace board_model {

// Register set of the board's FPGA, as the listing gives it ("Generation").
enum class Generation : uint8_t { Cyclone3, Avalon };

// The board's temperature sensor: LM73 at 0x92 on bus 0x4000000, or TMP112
// at 0x90 on bus 0x20000.
enum class TemperatureSensor : uint8_t { LM73, TMP112 };

// How the acquisition's converter mode reaches a channel's front end.
enum class AdcModeField : uint8_t { None, ShiftRegister, Expander };

// --- Handler kinds, one enumeration per subsystem ----------------------------

// Bring-up function (the per-model initialisation).
enum class InitKind : uint8_t {
    None, Base, Can, Cnt, Lv3120, Lv3120L1B, Family5202, Dacc5216, Power52xx,
    Multi7402, Dacc7402, Dstg7402, AvalonDev, Di48, Dio64, Hv,
};
// The 7402-MULTI bring-up variant of a base model.
enum class Multi7402Variant : uint8_t { None, Std, CustA };
// AI updater family; see the AI update's factory for the rules on ids.
enum class AiUpdaterKind : uint8_t {
    None, Lv31xx, Dv5202, Power52xx, Dacc7402, Dacc5216, Dstg7402, Hv7402, AvalonDev, Multi7402,
};
enum class DiUpdaterKind : uint8_t { None, Dv5202, Cyclone3 };
// Writer of the counters' threshold DACs.
enum class CounterDacKind : uint8_t { None, Base, Dacc, Can, Cnt };
// Writer of the board counters.
enum class BoardCounterKind : uint8_t { None, Generic };
enum class IdLedKind : uint8_t { Null, Dio8800, Family5202, Multi7402 };
enum class FirmwareKind : uint8_t { Cyclone3, AvalonSectors };
enum class CmrKind : uint8_t { None, Dacc7402, Lv31xx, Power52xx, Multi7402 };
enum class CTrimKind : uint8_t { None, Lv31xx, Power52xx };
enum class CalAccessKind : uint8_t { Base, Power52xx };
// Analog-reference updater: a reference-select word on an expander (dACC,
// dSTG) or a PWM code from the calibration table (31xx at 0x140, the 5202
// and power families at 0xF0, followed by the AI update's last step).
enum class ARefUpdaterKind : uint8_t { None, Dacc, Dstg, Pwm31xx, Pwm5202, PwmPower };
// Routine of the internal calibration source (the older reference command).
enum class IntCalKind : uint8_t { None, Dacc };
// How the CAN hardware update switches a port's bus termination: the
// 7402-MULTI expander (found by base model id), the CAN board's expander
// (by the family of the board name; the kind also marks the CAN boards), the
// 5202 family's expander (by base model id).
enum class CanTerminationKind : uint8_t { None, Multi7402, CanBoard, Family5202 };
// TEDS hardware access (by base model id): how the channel's TEDS line
// reaches the board's 1-Wire bridge.
enum class TedsAccessKind : uint8_t { None, Lv3120, Multi7402, Power52xx, Dacc7402, Dstg7402 };
// Line selection of the "TedsInOut" items (by the family of the board name).
enum class TedsItemLineKind : uint8_t { None, Dstg, Dacc, Multi, Lv31xx, Power52xx };
// The TEDS line the simulator gives a board of the model: a bridge on bus
// 11 behind the PCA9554s at 1 and 3, a bridge on bus 10 behind the PCA9554
// at 2, or that with one PCA9535 per channel.
enum class SimTedsLine : uint8_t { None, Lv31xx, Dstg, Dacc };
// Hardware checks: no model has a family of its own yet.
enum class HwCheckKind : uint8_t { None };
// The chips the simulator gives a board of the model (besides the clock
// synthesiser and base EEPROM every simulated board has); the last is the
// 7402-MULTI's: a 1-Wire master and a common-mode potentiometer on the bus
// of each analog input.
enum class SimChipSet : uint8_t {
    None,
    ExpanderPerChannel,
    OneExpander,
    PowerSubModules,
    OneWireMastersAndPotentiometers
};

struct Row {
    // --- Names and ids ---
    // Catalogue name: the KEY's DisplayName, which the board record carries
    // from the open on.
    const char* name = "";
    // BoardInfo/BoardName of the board's property document (the connector
    // sub-type's name in the listing).
    const char* modelName = "";
    const char* family = "ORVAN";   // the KEY's FamilyName
    const char* type = "";          // the KEY's Type
    int32_t baseModelId = 0;
    int32_t conModelId = 0;
    Generation generation = Generation::Cyclone3;

    // --- Numbers and flags ---
    // First-generation (Avalon) scan layout, ADC enable, used-channel count,
    // converter register and sector-wise firmware programming.
    bool firstGenerationLayout = false;
    // The dLV register layout: UART ring layout of its own, 32-channel
    // resolution flag, no 24-bit ADC entries in version-1 feature tables.
    bool dlv = false;
    TemperatureSensor temperatureSensor = TemperatureSensor::LM73;
    uint8_t uartDmaChannel = 0;     // asynchronous DMA channel of the UART
    bool conEEProm = true;          // the board carries a connector-panel EEPROM
    // Lowest base version with the trigger multiplexer; -1: none.
    int32_t trgMuxMinBaseVersion = -1;
    uint32_t maxSkipper = 1;        // largest oversampling factor
    // Lowest FPGA version (identity register 4, low 16 bits) with the gain
    // shift; -1: none.
    int32_t gainShiftMinFpgaVersion = -1;
    bool boardSpecCalData = false;  // board-specific calibration data (31xx front ends)
    bool i2cBusyWait = false;       // the I2C controller reports busy after a bus switch
    // The excitation current and voltage monitors scale by 50 and 1/3.3.
    bool multiExcitationMonitors = false;
    AdcModeField adcModeField = AdcModeField::None;
    // The AI hardware check and self-adjustment compute the gain errors of
    // the large ranges from the measured ones (31xx front ends; whole-name
    // lookup).
    bool computedGainCases = false;

    // --- Handler kinds ---
    InitKind init = InitKind::None;
    Multi7402Variant multiVariant = Multi7402Variant::None;
    AiUpdaterKind aiUpdater = AiUpdaterKind::None;
    bool aiL1bOnOwnModel = false;   // l1b updater when the base model id is the row's
    bool aiNameFirst = false;       // the name decides before the base-model rule below
    bool aiL1bByBaseModel = false;  // a board of this base model gets the l1b updater
    // The strain-gauge front end's connector panel has the shunt and bridge
    // completion expanders (not the OEM boards, which have no panel).
    bool aiBridgePanel = false;
    DiUpdaterKind diUpdater = DiUpdaterKind::None;
    CounterDacKind counterDac = CounterDacKind::None;
    BoardCounterKind boardCounter = BoardCounterKind::None;
    IdLedKind idLed = IdLedKind::Null;
    FirmwareKind firmware = FirmwareKind::Cyclone3;
    CmrKind cmr = CmrKind::None;
    CTrimKind cTrim = CTrimKind::None;
    CalAccessKind calAccess = CalAccessKind::Base;
    ARefUpdaterKind aref = ARefUpdaterKind::None;
    IntCalKind intCal = IntCalKind::None;
    CanTerminationKind canTermination = CanTerminationKind::None;
    TedsAccessKind teds = TedsAccessKind::None;
    TedsItemLineKind tedsItemLine = TedsItemLineKind::None;
    HwCheckKind hwChecks = HwCheckKind::None;
    SimChipSet chipSet = SimChipSet::None;
    SimTedsLine simTedsLine = SimTedsLine::None;
};

// The row of the unknown model ("ORVAN-UNKNOWN"): every handler off.
const Row& Unknown();

// The rows of the catalogue, the unknown model last.
std::span<const Row> Rows();

// The row a board name selected, and whether the name was its whole name.
struct Match {
    const Row* row = &Unknown();
    bool wholeName = false;

    const Row& operator*() const { return *row; }
    const Row* operator->() const { return row; }
    // The row for the lookups keyed on whole names: the unknown model unless
    // the name was the row's whole name.
    const Row& whole() const { return wholeName ? *row : Unknown(); }
};

// The row of a board name (an empty or unknown name: the unknown model) and
// the board's ids.
Match Find(std::string_view name, int32_t baseModelId = 0, int32_t conModelId = 0);
// The same for a record's identity (its name ends at the first NUL or after
// the field's 64 characters).
Match Find(const BoardIdentity& identity);

// The first row of a base model id (the unknown model for an id no row
// has): for the lookups that key on the base model alone.
const Row& FindByBaseModel(int32_t baseModelId);

// The row whose property-document model name is name, compared whole with
// letter case ignored; null when none is.
const Row* FindByModelName(std::string_view name);

} // namespace board_model
