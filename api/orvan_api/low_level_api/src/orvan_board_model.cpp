#include "orvan_board_model.h"

#include "orvan_board_prop.h"

#include <strings.h>

#include <array>
#include <cstring>

namespace board_model {

namespace {

// --- What each family of models does ------------------------------------------
// The rows below take one of these and add their names, ids and simulated
// chips. A family is what one catalogue name stands for; the names that
// carry a connector panel of their own ("...-L1B", "...-OEM") are families of
// their own where a lookup keyed on whole names tells them apart.

constexpr Row kLv3120{
    .type = "3120-LV",
    .trgMuxMinBaseVersion = 0x10,
    .maxSkipper = 0xFFFFF,
    .gainShiftMinFpgaVersion = 0x17,
    .boardSpecCalData = true,
    .computedGainCases = true,
    .init = InitKind::Lv3120,
    .aiUpdater = AiUpdaterKind::Lv31xx,
    .aiNameFirst = true,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Lv31xx,
    .cTrim = CTrimKind::Lv31xx,
    .aref = ARefUpdaterKind::Pwm31xx,
    .teds = TedsAccessKind::Lv3120,
    .tedsItemLine = TedsItemLineKind::Lv31xx,
    .simTedsLine = SimTedsLine::Lv31xx,
};

constexpr Row kLv3120L1B{
    .type = "3120-LV",
    .gainShiftMinFpgaVersion = 0x17,
    .boardSpecCalData = true,
    .init = InitKind::Lv3120L1B,
    .aiUpdater = AiUpdaterKind::Lv31xx,
    .aiL1bOnOwnModel = true,
    .aiNameFirst = true,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Lv31xx,
    .cTrim = CTrimKind::Lv31xx,
    .aref = ARefUpdaterKind::Pwm31xx,
    .teds = TedsAccessKind::Lv3120,
    .tedsItemLine = TedsItemLineKind::Lv31xx,
    .simTedsLine = SimTedsLine::Lv31xx,
};

constexpr Row kLv3103{
    .type = "3103-LV",
    .trgMuxMinBaseVersion = 0x10,
    .maxSkipper = 0xFFFFF,
    .gainShiftMinFpgaVersion = 0xA0C,
    .boardSpecCalData = true,
    .computedGainCases = true,
    .init = InitKind::Lv3120,
    .aiUpdater = AiUpdaterKind::Lv31xx,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Lv31xx,
    .cTrim = CTrimKind::Lv31xx,
    .aref = ARefUpdaterKind::Pwm31xx,
    .teds = TedsAccessKind::Lv3120,
    .tedsItemLine = TedsItemLineKind::Lv31xx,
    .simTedsLine = SimTedsLine::Lv31xx,
};

constexpr Row kLv3103L1B{
    .type = "3103-LV",
    .gainShiftMinFpgaVersion = 0xA0C,
    .boardSpecCalData = true,
    .init = InitKind::Lv3120L1B,
    .aiUpdater = AiUpdaterKind::Lv31xx,
    .aiL1bOnOwnModel = true,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Lv31xx,
    .cTrim = CTrimKind::Lv31xx,
    .aref = ARefUpdaterKind::Pwm31xx,
    .teds = TedsAccessKind::Lv3120,
    .tedsItemLine = TedsItemLineKind::Lv31xx,
    .simTedsLine = SimTedsLine::Lv31xx,
};

constexpr Row kAcc3120{
    .type = "3120-ACC",
    .trgMuxMinBaseVersion = 0x10,
    .maxSkipper = 0xFFFFF,
    .gainShiftMinFpgaVersion = 0x17,
    .boardSpecCalData = true,
    .computedGainCases = true,
    .init = InitKind::Lv3120,
    .aiUpdater = AiUpdaterKind::Lv31xx,
    .aiL1bByBaseModel = true,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Lv31xx,
    .cTrim = CTrimKind::Lv31xx,
    .aref = ARefUpdaterKind::Pwm31xx,
    .teds = TedsAccessKind::Lv3120,
    .simTedsLine = SimTedsLine::Lv31xx,
};

constexpr Row kAcc3120L1B{
    .type = "3120-ACC",
    .gainShiftMinFpgaVersion = 0x17,
    .boardSpecCalData = true,
    .init = InitKind::Lv3120L1B,
    .aiUpdater = AiUpdaterKind::Lv31xx,
    .aiL1bByBaseModel = true,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Lv31xx,
    .cTrim = CTrimKind::Lv31xx,
    .aref = ARefUpdaterKind::Pwm31xx,
    .teds = TedsAccessKind::Lv3120,
    .tedsItemLine = TedsItemLineKind::Lv31xx,
    .simTedsLine = SimTedsLine::Lv31xx,
};

constexpr Row kMulti7402Std{
    .type = "7402-MULTI",
    .trgMuxMinBaseVersion = 0x10,
    .maxSkipper = 4096,
    .gainShiftMinFpgaVersion = 0x29,
    .multiExcitationMonitors = true,
    .adcModeField = AdcModeField::Expander,
    .init = InitKind::Multi7402,
    .multiVariant = Multi7402Variant::Std,
    .aiUpdater = AiUpdaterKind::Multi7402,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Multi7402,
    .aref = ARefUpdaterKind::Pwm31xx,
    .canTermination = CanTerminationKind::Multi7402,
    .teds = TedsAccessKind::Multi7402,
    .tedsItemLine = TedsItemLineKind::Multi,
};

constexpr Row kMulti7402CustA = [] {
    Row row = kMulti7402Std;
    row.multiVariant = Multi7402Variant::CustA;
    row.idLed = IdLedKind::Multi7402;
    row.canTermination = CanTerminationKind::None;
    return row;
}();

constexpr Row kDacc7402{
    .type = "7402-dACC",
    .trgMuxMinBaseVersion = 0x20,
    .gainShiftMinFpgaVersion = 0x1117,
    .i2cBusyWait = true,
    .init = InitKind::Dacc7402,
    .aiUpdater = AiUpdaterKind::Dacc7402,
    .counterDac = CounterDacKind::Dacc,
    .boardCounter = BoardCounterKind::Generic,
    .cmr = CmrKind::Dacc7402,
    .aref = ARefUpdaterKind::Dacc,
    .intCal = IntCalKind::Dacc,
    .teds = TedsAccessKind::Dacc7402,
    .tedsItemLine = TedsItemLineKind::Dacc,
    .simTedsLine = SimTedsLine::Dacc,
};

constexpr Row kDacc5216{
    .type = "5216-dACC",
    .trgMuxMinBaseVersion = 0x10,
    .init = InitKind::Dacc5216,
    .aiUpdater = AiUpdaterKind::Dacc5216,
    .counterDac = CounterDacKind::Dacc,
    .boardCounter = BoardCounterKind::Generic,
    .aref = ARefUpdaterKind::Dacc,
    .intCal = IntCalKind::Dacc,
    .tedsItemLine = TedsItemLineKind::Dacc,
};

constexpr Row kDstg7402{
    .type = "7402-dSTG",
    .trgMuxMinBaseVersion = 0x20,
    .gainShiftMinFpgaVersion = 0x1118,
    .init = InitKind::Dstg7402,
    .aiUpdater = AiUpdaterKind::Dstg7402,
    .aiBridgePanel = true,
    .boardCounter = BoardCounterKind::Generic,
    .aref = ARefUpdaterKind::Dstg,
    .intCal = IntCalKind::Dacc,
    .teds = TedsAccessKind::Dstg7402,
    .tedsItemLine = TedsItemLineKind::Dstg,
    .simTedsLine = SimTedsLine::Dstg,
};

constexpr Row kDstg7400{
    .type = "7400-dSTG",
    .trgMuxMinBaseVersion = 0x20,
    .gainShiftMinFpgaVersion = 0x1118,
    .init = InitKind::Dstg7402,
    .aiUpdater = AiUpdaterKind::Dstg7402,
    .aiBridgePanel = true,
    .boardCounter = BoardCounterKind::Generic,
    .aref = ARefUpdaterKind::Dstg,
    .intCal = IntCalKind::Dacc,
    .tedsItemLine = TedsItemLineKind::Dstg,
};

// The OEM variant is brought up as its family is.
constexpr Row kDstg7400Oem{
    .type = "7400-dSTG",
    .gainShiftMinFpgaVersion = 0x1118,
    .init = InitKind::Dstg7402,
    .aiUpdater = AiUpdaterKind::Dstg7402,
    .boardCounter = BoardCounterKind::Generic,
    .aref = ARefUpdaterKind::Dstg,
    .intCal = IntCalKind::Dacc,
    .tedsItemLine = TedsItemLineKind::Dstg,
};

constexpr Row kHv7402{
    .type = "7402-V",
    .trgMuxMinBaseVersion = 0x10,
    .gainShiftMinFpgaVersion = 0x1009,
    .adcModeField = AdcModeField::ShiftRegister,
    .init = InitKind::Hv,
    .aiUpdater = AiUpdaterKind::Hv7402,
    .boardCounter = BoardCounterKind::Generic,
};

constexpr Row kDlv5202{
    .type = "5202-dLV",
    .generation = Generation::Avalon,
    .firstGenerationLayout = true,
    .dlv = true,
    .temperatureSensor = TemperatureSensor::TMP112,
    .uartDmaChannel = 1,
    .trgMuxMinBaseVersion = 0,
    .maxSkipper = 4096,
    .init = InitKind::Family5202,
    .aiUpdater = AiUpdaterKind::Dv5202,
    .diUpdater = DiUpdaterKind::Dv5202,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
    .idLed = IdLedKind::Family5202,
    .firmware = FirmwareKind::AvalonSectors,
    .aref = ARefUpdaterKind::Pwm5202,
    .canTermination = CanTerminationKind::Family5202,
};

constexpr Row kDlv3100 = [] {
    Row row = kDlv5202;
    row.type = "3100-dLV";
    return row;
}();

constexpr Row kPower5220{
    .type = "5220-POWER",
    .generation = Generation::Avalon,
    .firstGenerationLayout = true,
    .temperatureSensor = TemperatureSensor::TMP112,
    .trgMuxMinBaseVersion = 0,
    .maxSkipper = 0xFFFFF,
    .gainShiftMinFpgaVersion = 0,
    .init = InitKind::Power52xx,
    .aiUpdater = AiUpdaterKind::Power52xx,
    .boardCounter = BoardCounterKind::Generic,
    .firmware = FirmwareKind::AvalonSectors,
    .cmr = CmrKind::Power52xx,
    .cTrim = CTrimKind::Power52xx,
    .calAccess = CalAccessKind::Power52xx,
    .aref = ARefUpdaterKind::PwmPower,
    .teds = TedsAccessKind::Power52xx,
    .tedsItemLine = TedsItemLineKind::Power52xx,
};

constexpr Row kPower5210M = [] {
    Row row = kPower5220;
    row.type = "5210M-POWER";
    return row;
}();

constexpr Row kAvalonDev{
    .type = "AVALON-DEV",
    .generation = Generation::Avalon,
    .init = InitKind::AvalonDev,
    .aiUpdater = AiUpdaterKind::AvalonDev,
    .boardCounter = BoardCounterKind::Generic,
};

constexpr Row kCnt{
    .type = "CNT",
    .trgMuxMinBaseVersion = 0x100,
    .init = InitKind::Cnt,
    .counterDac = CounterDacKind::Cnt,
    .boardCounter = BoardCounterKind::Generic,
};

// The digital I/O board gets the common bring-up of the digital boards: the
// temperature sensor's alert pin off, no output of its own driven.
constexpr Row kDio{
    .type = "DIO",
    .init = InitKind::Di48,
    .diUpdater = DiUpdaterKind::Cyclone3,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
};

constexpr Row kCan{
    .type = "CAN",
    .trgMuxMinBaseVersion = 0x30,
    .init = InitKind::Can,
    .counterDac = CounterDacKind::Can,
    .boardCounter = BoardCounterKind::Generic,
    .canTermination = CanTerminationKind::CanBoard,
};

constexpr Row kBase{
    .type = "BASE",
    .trgMuxMinBaseVersion = 0x100,
    .init = InitKind::Base,
    .diUpdater = DiUpdaterKind::Cyclone3,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
};

constexpr Row kTiming = [] {
    Row row = kBase;
    row.type = "TIMING";
    return row;
}();

constexpr Row kVgps = [] {
    Row row = kBase;
    row.type = "VGPS";
    return row;
}();

constexpr Row kDi48{
    .type = "DI",
    .trgMuxMinBaseVersion = 0x100,
    .init = InitKind::Di48,
    .diUpdater = DiUpdaterKind::Cyclone3,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
};

constexpr Row kDi64{
    .type = "DI64",
    .init = InitKind::Dio64,
    .diUpdater = DiUpdaterKind::Cyclone3,
    .counterDac = CounterDacKind::Base,
    .boardCounter = BoardCounterKind::Generic,
    .idLed = IdLedKind::Dio8800,
};

constexpr Row kUnknownFamily{
    .name = "ORVAN-UNKNOWN",
    .modelName = "ORVAN-UNKNOWN",
    .type = "UNKNOWN",
    .baseModelId = -1,
    .conModelId = -1,
};

// One catalogue model: a family with its names, ids and simulated chips.
constexpr Row Model(Row row, const char* name, const char* modelName, uint32_t baseModelId, uint32_t conModelId,
                    SimChipSet chips = SimChipSet::None)
{
    row.name = name;
    row.modelName = modelName;
    row.baseModelId = static_cast<int32_t>(baseModelId);
    row.conModelId = static_cast<int32_t>(conModelId);
    row.chipSet = chips;
    return row;
}

constexpr SimChipSet kPerChannel = SimChipSet::ExpanderPerChannel;
constexpr SimChipSet kOneExpander = SimChipSet::OneExpander;

// The catalogue (docs/catalogue.md), in the order of the listing's KEYs.
// Rows of one name keep the order the ids refine them in.
constexpr std::array kRows{
    Model(kLv3120, "ORVAN-3120-LV", "ORVAN-3120-LV-6-BNC", 0x02000001, 0x04000101, kPerChannel),
    Model(kLv3120, "ORVAN-3120-LV", "ORVAN-3120-LV-6-D25", 0x02000001, 0x04000102),
    Model(kLv3120L1B, "ORVAN-3120-LV-6-L1B", "ORVAN-3120-LV-6-L1B", 0x02000001, 0x04000103, kPerChannel),
    Model(kLv3120, "ORVAN-3120-LV", "ORVAN-3120-LV-6-NoConnectorPanel", 0x02000001, 0x040001FF, kPerChannel),
    Model(kLv3103, "ORVAN-3103-LV", "ORVAN-3103-LV-6-BNC", 0x02000002, 0x04000201, kPerChannel),
    Model(kLv3103, "ORVAN-3103-LV", "ORVAN-3103-LV-6-D25", 0x02000002, 0x04000202, kPerChannel),
    Model(kLv3103L1B, "ORVAN-3103-LV-6-L1B", "ORVAN-3103-LV-6-L1B", 0x02000002, 0x04000203, kPerChannel),
    Model(kLv3103, "ORVAN-3103-LV", "ORVAN-3103-LV-6-NoConnectorPanel", 0x02000002, 0x040002FF, kPerChannel),
    Model(kAcc3120, "ORVAN-3120-ACC", "ORVAN-3120-ACC-6-BNC", 0x02000006, 0x04000601, kPerChannel),
    Model(kAcc3120L1B, "ORVAN-3120-ACC-6-L1B", "ORVAN-3120-ACC-6-L1B", 0x02000006, 0x04000603, kPerChannel),
    Model(kMulti7402Std, "ORVAN-7402-MULTI", "ORVAN-7402-MULTI-8-D", 0x02000003, 0x04000001,
          SimChipSet::OneWireMastersAndPotentiometers),
    Model(kMulti7402Std, "ORVAN-7402-MULTI", "ORVAN-7402-MULTI-8-D", 0x02000004, 0x04000001,
          SimChipSet::OneWireMastersAndPotentiometers),
    Model(kMulti7402CustA, "ORVAN-7402-MULTI", "ORVAN-7402-MULTI-8-D", 0x02105202, 0x04010001,
          SimChipSet::OneWireMastersAndPotentiometers),
    Model(kDacc7402, "ORVAN-7402-dACC", "ORVAN-7402-dACC-8-D", 0x020D5202, 0x040D5202),
    Model(kDacc5216, "ORVAN-5216-dACC", "ORVAN-5216-dACC-8-D", 0x020D5216, 0x040D5216),
    Model(kDstg7402, "ORVAN-7402-dSTG", "ORVAN-7402-dSTG-8-D", 0x020E5202, 0x040E5202),
    Model(kDstg7400, "ORVAN-7400-dSTG", "ORVAN-7400-dSTG-8-D", 0x020E7400, 0x040E7400),
    Model(kDstg7400Oem, "ORVAN-7400-dSTG-OEM", "ORVAN-7400-dSTG-OEM", 0x020E7400, 0x040E74FF),
    Model(kHv7402, "ORVAN-7402-V", "ORVAN-7402-V-8-D", 0x02005202, 0x04005202),
    Model(kDlv5202, "ORVAN-5202-dLV", "ORVAN-5202-dLV-16-D", 0x02205202, 0x04200016, kOneExpander),
    Model(kDlv5202, "ORVAN-5202-dLV", "ORVAN-5202-dLV-32-D", 0x02215202, 0x04200032, kOneExpander),
    Model(kDlv3100, "ORVAN-3100-dLV", "ORVAN-3100-dLV-16-D", 0x02203100, 0x04200016, kOneExpander),
    Model(kDlv3100, "ORVAN-3100-dLV", "ORVAN-3100-dLV-32-D", 0x02213100, 0x04200032, kOneExpander),
    Model(kPower5220, "ORVAN-5220-POWER", "ORVAN-5220-POWER-8", 0x02000009, 0x04005220, SimChipSet::PowerSubModules),
    Model(kPower5210M, "ORVAN-5210M-POWER", "ORVAN-5210M-POWER-8", 0x02000009, 0x04005210,
          SimChipSet::PowerSubModules),
    Model(kAvalonDev, "ORVAN-AVALON-DEV", "ORVAN-AVALON-DEV", 0x0200000A, 0x0400000A, kOneExpander),
    Model(kCnt, "ORVAN-CNT", "ORVAN-CNT-8", 0x03157405, 0x04157405),
    Model(kDio, "ORVAN-DIO", "ORVAN-DIO-32", 0x03157409, 0x04157409),
    Model(kCan, "ORVAN-CAN", "ORVAN-CAN-4", 0x03167409, 0x04167409),
    Model(kBase, "ORVAN-BASE", "ORVAN-BASE-BASECP", 0x03187405, 0x04009206),
    Model(kTiming, "ORVAN-TIMING", "ORVAN-TIMING", 0x03187409, 0x04187409),
    Model(kVgps, "ORVAN-VGPS", "ORVAN-VGPS", 0x03187405, 0x04187410),
    Model(kDi48, "ORVAN-DI", "ORVAN-DI-48", 0x03197448, 0x04197448),
    Model(kDi64, "ORVAN-DI64", "ORVAN-DI64-64", 0x03197464, 0x04197464),
    kUnknownFamily,
};

bool SameName(std::string_view name, const char* rowName)
{
    const size_t length = std::strlen(rowName);
    return name.size() == length && strncasecmp(name.data(), rowName, length) == 0;
}

bool BeginsWith(std::string_view name, const char* rowName)
{
    const size_t length = std::strlen(rowName);
    return name.size() >= length && strncasecmp(name.data(), rowName, length) == 0;
}

} // namespace

const Row& Unknown() { return kRows.back(); }

std::span<const Row> Rows() { return kRows; }

Match Find(std::string_view name, int32_t baseModelId, int32_t conModelId)
{
    // The longest row name the board name begins with.
    const Row* family = nullptr;
    size_t longest = 0;
    for (const Row& row : kRows) {
        const size_t length = std::strlen(row.name);
        if (length > longest && BeginsWith(name, row.name)) {
            family = &row;
            longest = length;
        }
    }
    if (!family)
        return Match{&Unknown(), false};
    // Of the rows of that name: both ids, then the base model id, then the first.
    const Row* byBase = nullptr;
    for (const Row& row : kRows) {
        if (!SameName(family->name, row.name))
            continue;
        if (row.baseModelId == baseModelId && row.conModelId == conModelId)
            return Match{&row, name.size() == longest};
        if (!byBase && row.baseModelId == baseModelId)
            byBase = &row;
    }
    return Match{byBase ? byBase : family, name.size() == longest};
}

Match Find(const BoardIdentity& identity)
{
    return Find(std::string_view(identity.boardName, strnlen(identity.boardName, sizeof identity.boardName)),
                identity.baseModelId, identity.conModelId);
}

const Row& FindByBaseModel(int32_t baseModelId)
{
    for (const Row& row : kRows)
        if (row.baseModelId == baseModelId)
            return row;
    return Unknown();
}

const Row* FindByModelName(std::string_view name)
{
    for (const Row& row : kRows)
        if (SameName(name, row.modelName))
            return &row;
    return nullptr;
}

} // namespace board_model
