/*
 * Converts an analog input channel's settings record between its logical range (RangeMin and
 * RangeMax in RangeUnit) and the amplifier range in volts (HWRangeMin, HWRangeMax, HWInputOffset).
 * A switch on the record's Mode picks the converter for each direction, and the converters work in
 * place on the record they are given. Forward conversion ends by deriving AmplRange from the HW
 * fields, so that step has to follow the converter. Modes that use an adapter first fetch its data
 * through a replaceable lookup function, the one piece of mutable state kept here. Results are
 * codes in which ERR_NONE means success.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "AmplifierRange.h"

#include "AiRangeChecks.h"
#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "BoardIdentityReads.h"
#include "ChannelPropSupport.h"
#include "IfZNXData.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"

#include <cmath>
#include <cstring>

namespace amplifierrange {

namespace {

// AI mode indices.
enum AiMode : uint32_t {
    // These values are compared with the Mode field of the record, so they must keep the numbers
    // used there. Modes 13 to 35 have no names here; the predicates below sort them into adapter
    // kinds.
    Calibration = 0,
    Voltage = 1,
    Resistance = 2,
    RtdTemperature = 3,
    Iepe = 4,
    Bridge = 5,
    Current = 6,
    Charge = 7,
    Potentiometer = 8,
    Frequency = 9,
    ExcCurrentMonitor = 10,
    ExcVoltMonitor = 11,
    Can = 12,
};

// Thermocouple modes form two blocks because 16 to 25 belong to voltage and charge. Together the
// four predicates cover 13 to 35 without overlap, so the mode switches may test them in any order.
bool IsZnxThermocouple(uint32_t mode) { return (mode >= 13 && mode <= 15) || (mode >= 26 && mode <= 33); }
bool IsZnxVoltage(uint32_t mode) { return mode >= 16 && mode <= 20; }
bool IsZnxCharge(uint32_t mode) { return mode >= 21 && mode <= 25; }
bool IsZnxRtd(uint32_t mode) { return mode == 34 || mode == 35; }

constexpr UnitCode kMilliAmpere = 0x21003;
constexpr UnitCode kMilliVolt = 0x11003;
constexpr UnitCode kPicoCoulomb = 0xB100C;
// The adapters excite an RTD with 1.25 mA.
constexpr float kZnxRtdCurrent = 0.00125f;

Scalar RangeLow(const BOARD_AI_CHANNEL_PROP& p) { return Scalar(p.RangeMin, p.RangeUnit); }
Scalar RangeHigh(const BOARD_AI_CHANNEL_PROP& p) { return Scalar(p.RangeMax, p.RangeUnit); }

// A converted pair of range ends, or none when either does not convert.
struct Ends {
    float low, high;
};
std::optional<Ends> RangeIn(const BOARD_AI_CHANNEL_PROP& p, UnitCode unit)
{
    // Both ends are converted before either is judged, so a caller gets a complete pair or nothing
    // and never has to handle half a range.
    const Scalar low = RangeLow(p).ConvertTo(unit);
    const Scalar high = RangeHigh(p).ConvertTo(unit);
    if (!low.IsValid() || !high.IsValid())
        return std::nullopt;
    return Ends{low.Val, high.Val};
}

// Writes the logical range, given in unit, in the record's range unit.
bool SetRangeFrom(BOARD_AI_CHANNEL_PROP& p, float low, float high, UnitCode unit)
{
    // The results are held in locals until both are known to be valid. A failed conversion
    // therefore leaves the old logical range in the record, and RangeUnit itself is not changed.
    const Scalar l = Scalar(low, unit).ConvertTo(p.RangeUnit);
    const Scalar h = Scalar(high, unit).ConvertTo(p.RangeUnit);
    if (!l.IsValid() || !h.IsValid())
        return false;
    p.RangeMin = l.Val;
    p.RangeMax = h.Val;
    return true;
}

// The input offset of the record in the given unit. A marker counts as 0 in InputOffsetValue, so
// callers can multiply the result without testing for a marker first.
float OffsetIn(const BOARD_AI_CHANNEL_PROP& p, UnitCode unit)
{
    return airangechecks::InputOffsetValue(p).ConvertTo(unit).Val;
}

// y on the line through (x0, y0) and (x1, y1); none for x0 == x1, or outside
// the two points when extrapolation is not wanted.
std::optional<double> OnLine(double x0, double y0, double x1, double y1, double x, bool extrapolate = true)
{
    // Two points with the same x have no slope, and the division below would have a zero divisor.
    if (x0 == x1)
        return std::nullopt;
    if (!extrapolate && (x < std::min(x0, x1) || x > std::max(x0, x1)))
        return std::nullopt;
    // For the line from (-10, -5) to (10, 5), x = 5 gives -5 + 10 * 15 / 20 = 2.5. Doubles are
    // used here; callers narrow to float when they store the result.
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Logs the code under the caller's name and hands the same code back, so an error path can be a
// single return statement.
int32_t Fail(int32_t code, const char* function)
{
    LogResultCode(code, s_SourceTag, function);
    return code;
}

// The board's "BoardName" item; false when it cannot be read.
bool ReadBoardName(int board, std::string& name) { return ReadBoardNameItem(board, name) <= 0; }

// The adapter limits and the adapter's physical range as a two-point line in
// the limits' unit (keys) and volts (values).
struct AdapterLine {
    double limitLow, limitHigh;  // in the conversion unit
    double physLow, physHigh;    // volts
};
std::optional<AdapterLine> AdapterLineIn(const ZnxAdapter& module, UnitCode unit)
{
    // The limits follow from the adapter's type number, the physical ends from its own data. Types
    // without limits, such as the thermocouple types, yield no line, and so does one value that
    // does not convert.
    Scalar lower, upper;
    if (!ZNXTypeLimits(module.type, &lower, &upper))
        return std::nullopt;
    const Scalar l = lower.ConvertTo(unit), u = upper.ConvertTo(unit);
    const Scalar pl = module.physMin.ConvertTo(UNIT_VOLT), pu = module.physMax.ConvertTo(UNIT_VOLT);
    if (!l.IsValid() || !u.IsValid() || !pl.IsValid() || !pu.IsValid())
        return std::nullopt;
    return AdapterLine{l.Val, u.Val, pl.Val, pu.Val};
}

// Logical ends in unit -> adapter output volts.
int32_t ZnxLineToAmplifier(BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module, bool (ZnxAdapter::*kind)() const,
                           UnitCode unit, const char* function)
{
    OrvanBoardMgr::Instance();
    // Without adapter data the result is a warning, and the HW fields keep their former values.
    // This test must come before the kind test, which calls a method on the adapter.
    if (!module)
        return WARNING_AI_MODE_ZNX_NO_ZNX_DATA;
    // The member pointer decides which kind of adapter is accepted, so voltage and charge share
    // this function and differ in the predicate and the unit they pass.
    if (!(module->*kind)())
        return Fail(ERROR_AI_MODE_NOT_VALID, function);
    const auto line = AdapterLineIn(*module, unit);
    if (!line)
        return Fail(ERR_INTERNAL_ERROR, function);
    const auto ends = RangeIn(p, unit);
    if (!ends)
        return Fail(ERR_INTERNAL_ERROR, function);
    // Extrapolation is on: a range end outside the adapter limits is carried along the same line
    // instead of being refused. With limits of -10 to 10 V and a physical range of -5 to 5 V, an
    // end at 12 V becomes 6 V.
    const auto high = OnLine(line->limitLow, line->physLow, line->limitHigh, line->physHigh, ends->high);
    const auto low = OnLine(line->limitLow, line->physLow, line->limitHigh, line->physHigh, ends->low);
    if (!high || !low)
        return Fail(ERR_INTERNAL_ERROR, function);
    // The record is written once both ends are known, so an error above leaves it untouched. The
    // offset is set to 0 because the line covers the range ends alone.
    p.HWRangeMax = static_cast<float>(*high);
    p.HWRangeMin = static_cast<float>(*low);
    p.HWInputOffset = 0.0f;
    return ERR_NONE;
}

// Adapter output volts -> logical ends in unit, which becomes the range unit.
int32_t ZnxLineToLogical(BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module, bool (ZnxAdapter::*kind)() const,
                         UnitCode unit, const char* function)
{
    // Missing adapter data is an error on the way back, while the forward direction answers it
    // with a warning.
    if (!module || !(module->*kind)())
        return Fail(ERROR_AI_MODE_NOT_VALID, function);
    const auto line = AdapterLineIn(*module, unit);
    if (!line)
        return Fail(ERR_INTERNAL_ERROR, function);
    // The same line with its axes swapped: volts are now the x values and the limits the y values.
    // With a physical range of -5 to 5 V and limits of -10 to 10, an amplifier end of 2.5 V gives
    // 5.
    const auto high = OnLine(line->physLow, line->limitLow, line->physHigh, line->limitHigh, p.HWRangeMax);
    const auto low = OnLine(line->physLow, line->limitLow, line->physHigh, line->limitHigh, p.HWRangeMin);
    if (!high || !low)
        return Fail(ERR_INTERNAL_ERROR, function);
    p.RangeMax = static_cast<float>(*high);
    p.RangeMin = static_cast<float>(*low);
    // The range unit is replaced together with the ends. The values on the line are in this unit,
    // and the old unit would misstate them.
    p.RangeUnit = unit;
    return ERR_NONE;
}

// The channel's table, rescaled onto the adapter's output when there is one.
int32_t AdapterTable(int board, const BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module, lintable_t& table)
{
    if (OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(p, board, table) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    // Without an adapter the table keeps the values it was loaded with; with one, its values are
    // fitted to the physical range the adapter reports.
    if (module) {
        const VALUEUNIT range[2] = {module->physMin, module->physMax};
        if (FitLinTableValRange(table, range) != ERR_NONE)
            return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

// The temperature range of a table cut: the logical range plus the offset.
void TemperatureRange(const BOARD_AI_CHANNEL_PROP& p, VALUEUNIT range[2])
{
    // The offset shifts both ends and is thereby already part of the cut. That is why the
    // converters using this range store an HWInputOffset of 0; storing the offset as well would
    // count it twice.
    const Scalar offset = airangechecks::InputOffsetValue(p);
    range[0] = RangeLow(p) + offset;
    range[1] = RangeHigh(p) + offset;
}

// The excitation of a bridge in the unit its range unit asks for.
int32_t BridgeExcitation(const BOARD_AI_CHANNEL_PROP& p, float& excitation)
{
    const Scalar e(p.Excitation);
    UnitCode rangeQuantity = 0;
    UnitCode unit = 0;
    // The excitation's quantity fixes what the range must be: a voltage goes with mV/V, a current
    // with mV/mA. Any other quantity is refused as an invalid excitation.
    if (e.Quantity() == UNIT_VOLT) {
        rangeQuantity = UNIT_MV_PER_V;
        unit = UNIT_VOLT;
    } else if (e.Quantity() == UNIT_AMPERE) {
        rangeQuantity = UNIT_MV_PER_MA;
        unit = kMilliAmpere;
    } else {
        return ERROR_AI_EXCITATION_NOT_VALID;
    }
    // Masking reduces the range unit to its quantity, so a scaled unit of the right quantity still
    // passes. A mV/V range with a current excitation is rejected, since their product would not be
    // mV.
    if ((p.RangeUnit & UNIT_QUANTITY_MASK) != rangeQuantity)
        return ERROR_AI_RANGE_NOT_VALID;
    excitation = e.ConvertTo(unit).Val;
    return ERR_NONE;
}

std::optional<float> ExcitationCurrent(const BOARD_AI_CHANNEL_PROP& p)
{
    // An excitation that is not a current, for example one given in volts, does not convert and
    // yields none; callers report that as an invalid excitation.
    const Scalar i = Scalar(p.Excitation).ConvertTo(UNIT_AMPERE);
    if (!i.IsValid())
        return std::nullopt;
    return i.Val;
}

// The factor that turns a resistance of the RTD table (in the unit of its
// "Res0") into ohm of the channel's sensor.
std::optional<double> RtdTableToSensor(const BOARD_AI_CHANNEL_PROP& p, const VALUEUNIT& res0)
{
    // Both nominal resistances are brought to ohm so that their ratio has no unit. The table's
    // Res0 is required, while an unusable sensor value falls back to a scale of 1.
    const Scalar tableRes0 = Scalar(res0).ConvertTo(UNIT_OHM);
    const Scalar sensorRes0 = Scalar(p.SensorRes0).ConvertTo(UNIT_OHM);
    if (!tableRes0.IsValid() || res0.Val == 0.0f)
        return std::nullopt;
    // The table is written for its Res0; a sensor of another nominal
    // resistance scales it, as the way back (RTDResistanceToTemperature) does.
    const double scale = sensorRes0.IsValid() && sensorRes0.Val != 0.0f && tableRes0.Val != 0.0f
                             ? static_cast<double>(sensorRes0.Val) / tableRes0.Val
                             : 1.0;
    // The first quotient is the number of ohms in one table unit, the second factor the sensor's
    // scale. A table Res0 of 0.1 kOhm and a sensor of 1000 ohm give 100 / 0.1 * 10 = 10000, so a
    // table value of 0.2 stands for 2000 ohm.
    return tableRes0.Val / static_cast<double>(res0.Val) * scale;
}

} // namespace

namespace {

// The adapter data the sensor identification left in the board for the
// channel (the last extended TEDS read); none without data or for a type
// that is no known adapter model.
std::optional<ZnxAdapter> BoardChannelModule(int board, int channel)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    // The index is checked before the board is looked up, and a null at any stage ends in no
    // adapter instead of a dereference.
    const OrvanBoard* object = IsBoardRecordIndex(board) ? manager.getBoardAt(board) : nullptr;
    const std::shared_ptr<IfZNXData> data = object ? object->getTedsData(channel) : nullptr;
    // Types 2 to 24 are exactly those that ZNXTypeMatchesMode assigns to modes; any other number
    // is treated like missing data.
    if (!data || data->getZNXType() < 2 || data->getZNXType() > 24)
        return std::nullopt;
    return ZnxAdapter{data->getZNXType(), data->getMinPhysVal(), data->getMaxPhysVal()};
}

// Holds the lookup behind ChannelModule and starts with the board's own data. It must not become
// null, because ChannelModule calls it without a test.
ChannelModuleSource g_moduleSource = BoardChannelModule;

} // namespace

std::optional<ZnxAdapter> ChannelModule(int board, int channel) { return g_moduleSource(board, channel); }

// Replaces the adapter lookup for all boards and channels at once. Passing null restores the board
// lookup, which keeps the pointer callable.
void SetChannelModuleSource(ChannelModuleSource source) { g_moduleSource = source ? source : BoardChannelModule; }

// Gives the measuring limits belonging to an adapter type. Types without an entry, among them 2 to
// 4 and 16 to 23, return false and leave both outputs untouched; either output pointer may be
// null.
bool ZNXTypeLimits(int type, Scalar* lower, Scalar* upper)
{
    float low = 0.0f, high = 0.0f;
    UnitCode unit = UNIT_NONE;
    if (type >= 5 && type <= 8) {
        low = -10.0f, high = 10.0f, unit = UNIT_VOLT;
    } else if (type == 9) {
        low = -200.0f, high = 200.0f, unit = UNIT_VOLT;
    } else if (type == 10) {
        low = 0.0f, high = 6000.0f, unit = UNIT_OHM;
    } else if (type == 11) {
        low = 0.0f, high = 4000.0f, unit = UNIT_OHM;
    } else if (type >= 12 && type <= 15) {
        low = -50000.0f, high = 50000.0f, unit = kPicoCoulomb;
    } else if (type == 24) {
        low = -100000.0f, high = 100000.0f, unit = kPicoCoulomb;
    } else {
        return false;
    }
    if (lower)
        *lower = Scalar(low, unit);
    if (upper)
        *upper = Scalar(high, unit);
    return true;
}

bool ZNXTypeMatchesMode(uint32_t mode, int type)
{
    // Adapter types 2 .. 24 by mode index 13 .. 35.
    static constexpr int kTypeOfMode[] = {2,  3,  4,  5,  6,  7,  8,  9,  12, 13, 14, 15,
                                          24, 16, 17, 18, 19, 20, 21, 22, 23, 10, 11};
    // This keeps the index below within the 23 entries of the table. Modes without an adapter
    // match no type at all.
    if (mode < 13 || mode > 35)
        return false;
    // Mode 25 reads entry 12, which is type 24, and mode 34 reads entry 21, which is type 10. The
    // order follows the modes, so a type inserted out of place would shift all later pairs.
    return kTypeOfMode[mode - 13] == type;
}

// Gives the factor between shunt voltage and amplifier voltage. The forward conversion multiplies
// by it and the way back divides by it, so both must call this with the same board and mode.
int32_t CurrentMonitorFactor(int board, uint32_t mode, float* factor)
{
    std::string name;
    // The name is read before the mode is looked at, so an unreadable name also fails the plain
    // current mode, whose factor would be 1 in any case.
    if (!ReadBoardName(board, name))
        return ERR_INTERNAL_ERROR;
    float f = 1.0f;
    // Both conditions are needed: the monitor mode and a board model with multiple excitation
    // monitors. Otherwise the factor stays 1.
    if (mode == ExcCurrentMonitor && board_model::Find(name)->multiExcitationMonitors)
        f = 50.0f;
    if (factor)
        *factor = f;
    return ERR_NONE;
}

// Counterpart of CurrentMonitorFactor for the voltage monitor, with the same use: multiply towards
// the amplifier, divide on the way back. An unreadable board name is an error and leaves the
// output unset.
int32_t VoltMonitorFactor(int board, uint32_t mode, float* factor)
{
    std::string name;
    if (!ReadBoardName(board, name))
        return ERR_INTERNAL_ERROR;
    float f = 1.0f;
    if (mode == ExcVoltMonitor && board_model::Find(name)->multiExcitationMonitors)
        f = 1.0f / 3.3f;
    if (factor)
        *factor = f;
    return ERR_NONE;
}

int32_t UpdateAmplRange(BOARD_AI_CHANNEL_PROP& p)
{
    // The larger magnitude that either end reaches once the offset is added. Ends of -5 and 10 V
    // with an offset of -2 V become -7 and 8 V, so the result is 8. It must be recomputed whenever
    // one of the three HW fields changes.
    p.AmplRange = std::max(std::fabs(p.HWRangeMax + p.HWInputOffset), std::fabs(p.HWRangeMin + p.HWInputOffset));
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Logical to amplifier

int32_t LogicalToAmplifierVolt(BOARD_AI_CHANNEL_PROP& p)
{
    const auto ends = RangeIn(p, UNIT_VOLT);
    if (!ends)
        return ERROR_AI_RANGE_NOT_VALID;
    p.HWRangeMin = ends->low;
    p.HWRangeMax = ends->high;
    // The offset goes into its own field and is not added to the ends; UpdateAmplRange brings the
    // two together.
    p.HWInputOffset = OffsetIn(p, UNIT_VOLT);
    return ERR_NONE;
}

int32_t LogicalToAmplifierResistance(BOARD_AI_CHANNEL_PROP& p)
{
    const auto current = ExcitationCurrent(p);
    if (!current)
        return ERROR_AI_EXCITATION_NOT_VALID;
    const auto ends = RangeIn(p, UNIT_OHM);
    if (!ends)
        return ERROR_AI_RANGE_NOT_VALID;
    // Ohm's law turns the range into the voltage across the resistor: 1000 ohm at 0.001 A gives 1
    // V.
    p.HWRangeMax = *current * ends->high;
    // When both ends have the same magnitude, the low end is taken as the negated high end: -100
    // to 100 ohm at 0.01 A becomes -1 to 1 V.
    p.HWRangeMin = std::fabs(ends->low) == std::fabs(ends->high) ? -p.HWRangeMax : *current * ends->low;
    p.HWInputOffset = *current * OffsetIn(p, UNIT_OHM);
    return ERR_NONE;
}

int32_t LogicalToAmplifierRTD(int board, BOARD_AI_CHANNEL_PROP& p)
{
    const auto current = ExcitationCurrent(p);
    if (!current)
        return ERROR_AI_EXCITATION_NOT_VALID;
    double low = 0.0, high = 0.0;
    VALUEUNIT res0{0.0f, UNIT_NONE};
    // The resistances come back in the unit of the table's Res0, not necessarily in ohm, so res0
    // is fetched along with them for the factor below.
    const int32_t rc = GetRTDResistanceRange(p, board, &low, &high, &res0);
    if (rc != ERR_NONE)
        return rc;
    const auto toOhm = RtdTableToSensor(p, res0);
    if (!toOhm)
        return ERR_TARGET_UNKNOWN;
    // Current times table resistance times the factor to the sensor's ohms. At 0.001 A, a table
    // value of 138.5 ohm with equal nominal resistances gives 0.1385 V.
    p.HWRangeMax = static_cast<float>(*current * high * *toOhm);
    p.HWRangeMin = static_cast<float>(*current * low * *toOhm);
    p.HWInputOffset = 0.0f;
    return ERR_NONE;
}

int32_t LogicalToAmplifierBridge(BOARD_AI_CHANNEL_PROP& p)
{
    float excitation = 0.0f;
    const int32_t rc = BridgeExcitation(p, excitation);
    if (rc != ERR_NONE)
        return rc;
    // mV/V (mV/mA) times V (mA) is mV.
    double low = RangeLow(p).ToBaseUnit().Val;
    double high = RangeHigh(p).ToBaseUnit().Val;
    // The stored offset is already in the base unit, as the two ends are after ToBaseUnit, so all
    // three can be scaled by the same excitation.
    double offset = airangechecks::InputOffsetValue(p).Val;
    // An excitation of 0 leaves the values unscaled. AmplifierToLogicalBridge makes the same test
    // and there avoids a division by zero; the two tests have to stay alike.
    if (p.Excitation.Val != 0.0f) {
        low *= excitation;
        high *= excitation;
        offset *= excitation;
    }
    // A low end of -2 mV/V at 5 V is -10 mV by now and is stored as -0.01 V.
    p.HWRangeMin = Scalar(static_cast<float>(low), kMilliVolt).ConvertTo(UNIT_VOLT).Val;
    p.HWRangeMax = Scalar(static_cast<float>(high), kMilliVolt).ConvertTo(UNIT_VOLT).Val;
    p.HWInputOffset = Scalar(static_cast<float>(offset), kMilliVolt).ConvertTo(UNIT_VOLT).Val;
    return ERR_NONE;
}

int32_t LogicalToAmplifierCurrent(int board, BOARD_AI_CHANNEL_PROP& p)
{
    const auto ends = RangeIn(p, UNIT_AMPERE);
    const Scalar shunt = Scalar(p.ShuntResistance).ConvertTo(UNIT_OHM);
    if (!ends || !shunt.IsValid())
        return ERROR_AI_RANGE_NOT_VALID;
    // The factor differs from 1 only in the monitor mode, which lets both current modes share this
    // converter.
    float factor = 1.0f;
    if (CurrentMonitorFactor(board, p.Mode, &factor) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    const float rs = shunt.Val;
    const float high = rs * ends->high;
    const float low = std::fabs(ends->low) == std::fabs(ends->high) ? -high : ends->low * rs;
    // The shunt turns current into voltage and the factor is applied last: 0.02 A through 10 ohm
    // is 0.2 V, and a factor of 50 makes that 10 V.
    p.HWRangeMax = high * factor;
    p.HWRangeMin = low * factor;
    p.HWInputOffset = rs * OffsetIn(p, UNIT_AMPERE) * factor;
    return ERR_NONE;
}

int32_t LogicalToAmplifierPotentiometer(BOARD_AI_CHANNEL_PROP& p)
{
    const float e = Scalar(p.Excitation).ConvertTo(UNIT_VOLT).Val;
    const float low = RangeLow(p).ConvertTo(UNIT_PERCENT).Val;
    const float high = RangeHigh(p).ConvertTo(UNIT_PERCENT).Val;
    // The percentage is taken of the excitation and then measured from its midpoint. At 5 V, a
    // range of 0 to 100 percent becomes -2.5 to 2.5 V.
    p.HWRangeMin = low * e / 100.0f - e * 0.5f;
    p.HWRangeMax = high * e / 100.0f - e * 0.5f;
    // A percent offset has no volt value.
    p.HWInputOffset = 0.0f;
    return ERR_NONE;
}

int32_t LogicalToAmplifierVoltMonitor(int board, BOARD_AI_CHANNEL_PROP& p)
{
    const auto ends = RangeIn(p, UNIT_VOLT);
    if (!ends)
        return ERROR_AI_RANGE_NOT_VALID;
    float factor = 1.0f;
    if (VoltMonitorFactor(board, p.Mode, &factor) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    // Ends and offset take the same factor, so their proportion is kept. With a factor of 1/3.3,
    // an end of 33 V becomes 10 V.
    p.HWRangeMin = ends->low * factor;
    p.HWRangeMax = ends->high * factor;
    p.HWInputOffset = OffsetIn(p, UNIT_VOLT) * factor;
    return ERR_NONE;
}

int32_t LogicalTempZNXTermToAmplifierRange(int board, BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module,
                                           lintable_t* moduleTable)
{
    constexpr const char* kFunction = "amplifierrange::LogicalTempZNXTermToAmplifierRange";
    // Only an adapter of the wrong kind is refused. A missing one is accepted: the range is then
    // computed from the unscaled table, and the warning at the end says so.
    if (module && !module->isThermocouple())
        return Fail(ERROR_AI_MODE_NOT_VALID, kFunction);
    lintable_t table;
    if (AdapterTable(board, p, module, table) != ERR_NONE)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    VALUEUNIT range[2];
    TemperatureRange(p, range);
    lintable_t cut, sampled;
    // Cutting first limits the table to the wanted temperatures, so all resampled points fall
    // inside that span.
    if (CutLinTable(cut, table, range) != ERR_NONE || ResampleLinTable(sampled, cut, kLinTablePoints) != ERR_NONE)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    // The last point is taken as the high end and the first as the low end, which relies on the
    // table's values rising with temperature.
    const Scalar high = Scalar(sampled.points.back().Val).ConvertTo(UNIT_VOLT);
    const Scalar low = Scalar(sampled.points.front().Val).ConvertTo(UNIT_VOLT);
    if (!high.IsValid() || !low.IsValid())
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    p.HWRangeMax = high.Val;
    p.HWRangeMin = low.Val;
    p.HWInputOffset = 0.0f;
    // The table is moved out, not copied, so this has to stay after the reads of its first and
    // last points. Callers who do not need the table pass null.
    if (moduleTable)
        *moduleTable = std::move(sampled);
    return module ? ERR_NONE : WARNING_AI_MODE_ZNX_NO_ZNX_DATA;
}

int32_t LogicalZNXVoltageToAmplifierRange(BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module)
{
    return ZnxLineToAmplifier(p, module, &ZnxAdapter::isVoltage, UNIT_VOLT,
                              "amplifierrange::LogicalZNXVoltageToAmplifierRange");
}

int32_t LogicalZNXChargeToAmplifierRange(BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module)
{
    return ZnxLineToAmplifier(p, module, &ZnxAdapter::isCharge, kPicoCoulomb,
                              "amplifierrange::LogicalZNXChargeToAmplifierRange");
}

int32_t LogicalTempZNXRTDToAmplifierRange(int board, BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module,
                                          lintable_t* moduleTable)
{
    constexpr const char* kFunction = "amplifierrange::LogicalTempZNXRTDToAmplifierRange";
    if (!module)
        return WARNING_AI_MODE_ZNX_NO_ZNX_DATA;
    // Both RTD adapter types (10, 11) have resistance limits.
    if (module->type != 10 && module->type != 11)
        return Fail(ERROR_AI_MODE_NOT_VALID, kFunction);
    // The table is loaded directly and not through AdapterTable, because here the fit is made in
    // ohm and not to the adapter's physical range in volts.
    lintable_t table;
    if (OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(p, board, table) != ERR_NONE)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    Scalar lower, upper;
    const Scalar physLow = module->physMin.ConvertTo(UNIT_VOLT), physHigh = module->physMax.ConvertTo(UNIT_VOLT);
    if (!ZNXTypeLimits(module->type, &lower, &upper) || !lower.ConvertTo(UNIT_OHM).IsValid() ||
        !upper.ConvertTo(UNIT_OHM).IsValid() || !physLow.IsValid() || !physHigh.IsValid() || table.points.empty())
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    // The adapter's resistance span, and its limits on that span.
    const double spanLow = physLow.Val / kZnxRtdCurrent, spanHigh = physHigh.Val / kZnxRtdCurrent;
    const double limitLow = lower.ConvertTo(UNIT_OHM).Val, limitHigh = upper.ConvertTo(UNIT_OHM).Val;
    // Lowest and highest value are searched over all points, so this step does not depend on the
    // table's order.
    double tableMin = Scalar(table.points.front().Val).ToBaseUnit().Val, tableMax = tableMin;
    for (const LinTablePoint& point : table.points) {
        tableMin = std::min<double>(tableMin, Scalar(point.Val).ToBaseUnit().Val);
        tableMax = std::max<double>(tableMax, Scalar(point.Val).ToBaseUnit().Val);
    }
    // Maps the table's extremes from the adapter limits to its resistance span. With limits of 0
    // to 4000 ohm and an output of 0 to 2.5 V, the span ends at 2000 ohm and a table value of 390
    // becomes 195. Extrapolation is off, so a table reaching beyond the limits is an error.
    const auto newMin = OnLine(limitLow, spanLow, limitHigh, spanHigh, tableMin, false);
    const auto newMax = OnLine(limitLow, spanLow, limitHigh, spanHigh, tableMax, false);
    if (!newMin || !newMax)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    const VALUEUNIT fit[2] = {{static_cast<float>(*newMin), UNIT_OHM}, {static_cast<float>(*newMax), UNIT_OHM}};
    if (FitLinTableValRange(table, fit) != ERR_NONE)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    VALUEUNIT range[2];
    TemperatureRange(p, range);
    lintable_t cut;
    if (CutLinTable(cut, table, range) != ERR_NONE)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    // Res0 is kept as text among the table's named values and has to be parsed. Without that entry
    // a default Scalar goes into the check below.
    const auto res0Text = table.namedValues.find("Res0");
    const Scalar res0 = res0Text == table.namedValues.end() ? Scalar()
                                                            : ParseScalar(res0Text->second.c_str(), KeywordLookup());
    const Scalar sensorRes0 = Scalar(p.SensorRes0).ToBaseUnit();
    if (res0.Quantity() != UNIT_OHM || res0.Val == 0.0f || sensorRes0.Quantity() != UNIT_OHM)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    // The ratio of nominal resistances: a sensor of 1000 ohm on a table written for 100 ohm scales
    // the points by 10.
    const double scale = static_cast<double>(sensorRes0.Val) / res0.ToBaseUnit().Val;
    for (LinTablePoint& point : cut.points) {
        const Scalar base = Scalar(point.Val).ToBaseUnit();
        // Each point is scaled in the base unit and converted back to its own unit, so the cut
        // table keeps the units it came with.
        point.Val = Scalar(static_cast<float>(base.Val * scale), base.Unit).ConvertTo(point.Val.Unit);
    }
    lintable_t sampled;
    if (ResampleLinTable(sampled, cut, kLinTablePoints) != ERR_NONE)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    // Resistance times the adapter's excitation current gives volts again: 2000 ohm corresponds to
    // 2.5 V.
    p.HWRangeMax = Scalar(sampled.points.back().Val).ConvertTo(UNIT_OHM).Val * kZnxRtdCurrent;
    p.HWRangeMin = Scalar(sampled.points.front().Val).ConvertTo(UNIT_OHM).Val * kZnxRtdCurrent;
    p.HWInputOffset = 0.0f;
    if (moduleTable)
        *moduleTable = std::move(sampled);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Amplifier to logical

int32_t AmplifierToLocicalVolt(BOARD_AI_CHANNEL_PROP& p)
{
    // The stored input offset is already in volts (the base unit of the
    // range's quantity), so only the range ends are converted.
    if (!SetRangeFrom(p, p.HWRangeMin, p.HWRangeMax, UNIT_VOLT)) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "amplifierrange::AmplifierToLocicalVolt", "",
                       "Wrong Amplifier-To-Logical-Converter used?");
        return ERROR_AI_RANGE_NOT_VALID;
    }
    return ERR_NONE;
}

int32_t AmplifierToLogicalResistance(BOARD_AI_CHANNEL_PROP& p)
{
    const auto current = ExcitationCurrent(p);
    if (!current)
        return ERROR_AI_EXCITATION_NOT_VALID;
    // Reverses the forward product by dividing volts by the current. SetRangeFrom then converts
    // from ohm, so the record keeps its range unit.
    SetRangeFrom(p, p.HWRangeMin / *current, p.HWRangeMax / *current, UNIT_OHM);
    return ERR_NONE;
}

int32_t AmplifierToLogicalRTD(int board, BOARD_AI_CHANNEL_PROP& p)
{
    const auto current = ExcitationCurrent(p);
    if (!current)
        return ERROR_AI_EXCITATION_NOT_VALID;
    double tHigh = p.RangeMax, tLow = p.RangeMin;
    // Both the resistances and the resulting temperatures are passed high end first; exchanging
    // one pair would turn the range around.
    const int32_t rc = RTDResistanceToTemperature(p, board, p.HWRangeMax / *current, p.HWRangeMin / *current,
                                                  &tHigh, &tLow);
    if (rc != ERR_NONE)
        return rc;
    // The temperatures of the moved amplifier range become the logical range.
    p.RangeMax = static_cast<float>(tHigh);
    p.RangeMin = static_cast<float>(tLow);
    return ERR_NONE;
}

int32_t AmplifierToLogicalBridge(BOARD_AI_CHANNEL_PROP& p)
{
    float excitation = 0.0f;
    const int32_t rc = BridgeExcitation(p, excitation);
    if (rc != ERR_NONE)
        return rc;
    float low = Scalar(p.HWRangeMin, UNIT_VOLT).ConvertTo(kMilliVolt).Val;
    float high = Scalar(p.HWRangeMax, UNIT_VOLT).ConvertTo(kMilliVolt).Val;
    if (p.Excitation.Val != 0.0f) {
        // Undoes the forward scaling: 10 mV at an excitation of 5 V is 2 mV/V again.
        low /= excitation;
        high /= excitation;
    }
    // The masked unit is the base unit of the range's quantity. BridgeExcitation has already made
    // sure that it is mV/V or mV/mA, which is what the quotient above yields.
    SetRangeFrom(p, low, high, p.RangeUnit & UNIT_QUANTITY_MASK);
    return ERR_NONE;
}

int32_t AmplifierToLogicalCurrent(int board, BOARD_AI_CHANNEL_PROP& p)
{
    float factor = 1.0f;
    if (CurrentMonitorFactor(board, p.Mode, &factor) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    const Scalar shunt = Scalar(p.ShuntResistance).ConvertTo(UNIT_OHM);
    // The shunt is a divisor below, so zero and negative values are refused along with invalid
    // ones.
    if (!shunt.IsValid() || shunt.Val <= 0.0f)
        return ERR_INTERNAL_ERROR;
    // Takes the monitor factor out first and then the shunt: 10 V with a factor of 50 and 10 ohm
    // gives 0.02 A.
    SetRangeFrom(p, p.HWRangeMin / factor / shunt.Val, p.HWRangeMax / factor / shunt.Val, UNIT_AMPERE);
    return ERR_NONE;
}

int32_t AmplifierToLogicalPotentiometer(BOARD_AI_CHANNEL_PROP& p)
{
    const float e = Scalar(p.Excitation).ConvertTo(UNIT_VOLT).Val;
    // Adds back the midpoint that the forward conversion subtracted. At 5 V, an amplifier end of
    // -2.5 V becomes 0 percent and 2.5 V becomes 100 percent.
    SetRangeFrom(p, (e * 0.5f + p.HWRangeMin) * 100.0f / e, (e * 0.5f + p.HWRangeMax) * 100.0f / e, UNIT_PERCENT);
    return ERR_NONE;
}

int32_t AmplifierToLogicalVoltMonitor(int board, BOARD_AI_CHANNEL_PROP& p)
{
    float factor = 1.0f;
    if (VoltMonitorFactor(board, p.Mode, &factor) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    SetRangeFrom(p, p.HWRangeMin / factor, p.HWRangeMax / factor, UNIT_VOLT);
    p.HWInputOffset = OffsetIn(p, UNIT_VOLT) / factor;
    return ERR_NONE;
}

int32_t AmplifierToLocicalTempZNXTerm(int board, BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module)
{
    if (!module || !module->isThermocouple())
        return ERROR_AI_MODE_NOT_VALID;
    lintable_t table;
    if (AdapterTable(board, p, module, table) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t AmplifierToLocicalZNXVoltage(BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module)
{
    return ZnxLineToLogical(p, module, &ZnxAdapter::isVoltage, UNIT_VOLT, "amplifierrange::AmplifierToLocicalZNXVoltage");
}

int32_t AmpifierToLogicalZNXCharge(BOARD_AI_CHANNEL_PROP& p, const ZnxAdapter* module)
{
    return ZnxLineToLogical(p, module, &ZnxAdapter::isCharge, kPicoCoulomb, "amplifierrange::AmpifierToLogicalZNXCharge");
}

// ---------------------------------------------------------------------------
// By mode

int32_t LogicalRangeToAmplifierRange(int board, int channel, BOARD_AI_CHANNEL_PROP& p)
{
    constexpr const char* kFunction = "amplifierrange::LogicalRangeToAmplifierRange";
    const uint32_t mode = p.Mode;
    // This mode leaves before the switch and before UpdateAmplRange, so the record's HW fields and
    // AmplRange stay as they are.
    if (mode == Can)
        return ERR_NONE;
    int32_t rc = ERR_NONE;
    switch (mode) {
    case Calibration:
    case Voltage:
    case Iepe:
        rc = LogicalToAmplifierVolt(p);
        break;
    case Resistance:
        rc = LogicalToAmplifierResistance(p);
        break;
    case RtdTemperature:
        rc = LogicalToAmplifierRTD(board, p);
        break;
    case Bridge:
        rc = LogicalToAmplifierBridge(p);
        break;
    case Current:
    case ExcCurrentMonitor:
        rc = LogicalToAmplifierCurrent(board, p);
        break;
    case Potentiometer:
        rc = LogicalToAmplifierPotentiometer(p);
        break;
    case ExcVoltMonitor:
        rc = LogicalToAmplifierVoltMonitor(board, p);
        break;
    default: {
        if (!IsZnxThermocouple(mode) && !IsZnxVoltage(mode) && !IsZnxCharge(mode) && !IsZnxRtd(mode)) {
            rc = ERR_INTERNAL_ERROR;  // Charge, Frequency and unknown modes
            break;
        }
        // The optional owns the adapter data and the pointer below refers into it, so the pointer
        // is valid in this case block only. It is null without data, and each converter decides
        // what that means.
        const std::optional<ZnxAdapter> module = ChannelModule(board, channel);
        const ZnxAdapter* adapter = module ? &*module : nullptr;
        // The table built for an adapter serves this conversion only.
        lintable_t table;
        // The mode alone selects the converter; whether the adapter found is of that kind is
        // checked inside it.
        if (IsZnxThermocouple(mode))
            rc = LogicalTempZNXTermToAmplifierRange(board, p, adapter, &table);
        else if (IsZnxVoltage(mode))
            rc = LogicalZNXVoltageToAmplifierRange(p, adapter);
        else if (IsZnxCharge(mode))
            rc = LogicalZNXChargeToAmplifierRange(p, adapter);
        else
            rc = LogicalTempZNXRTDToAmplifierRange(board, p, adapter, &table);
        break;
    }
    }
    LogResultCode(rc, s_SourceTag, kFunction);
    // AmplRange is refreshed even after a failed conversion, then from the HW values the record
    // holds at that point. It thus stays consistent with the fields stored beside it.
    rc = CombineResults(rc, UpdateAmplRange(p));
    // The test comes first so that the text is not formatted when debug records are not wanted.
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[160];
        FormatString(text, sizeof text, "Amplifiersettings HWRangeMax = %f, HWRangeMin = %f, HWInputOffset = %f, "
                                        "AmplRange = %f",
                     p.HWRangeMax, p.HWRangeMin, p.HWInputOffset, p.AmplRange);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, "", text);
    }
    return rc;
}

int32_t AmplifierRangeToLogicalRange(int board, int channel, BOARD_AI_CHANNEL_PROP& p)
{
    // Expects HWRangeMin and HWRangeMax to be set, in volts, and rewrites the logical range from
    // them. AmplRange is neither read nor updated on this path.
    const uint32_t mode = p.Mode;
    int32_t rc = ERR_NONE;
    switch (mode) {
    case Calibration:
    case Voltage:
    case Iepe:
        rc = AmplifierToLocicalVolt(p);
        break;
    case Resistance:
        rc = AmplifierToLogicalResistance(p);
        break;
    case RtdTemperature:
        rc = AmplifierToLogicalRTD(board, p);
        break;
    case Bridge:
        rc = AmplifierToLogicalBridge(p);
        break;
    case Current:
    case ExcCurrentMonitor:
        rc = AmplifierToLogicalCurrent(board, p);
        break;
    case Potentiometer:
        rc = AmplifierToLogicalPotentiometer(p);
        break;
    case ExcVoltMonitor:
        rc = AmplifierToLogicalVoltMonitor(board, p);
        break;
    default: {
        if (IsZnxRtd(mode)) {
            rc = ERR_FUNCTION_NOT_IMPLEMENTED;
            break;
        }
        // Anything without a converter ends here, before the adapter lookup. Mode 12 is included,
        // although the forward direction accepts it and returns ERR_NONE.
        if (!IsZnxThermocouple(mode) && !IsZnxVoltage(mode) && !IsZnxCharge(mode)) {
            rc = ERR_INTERNAL_ERROR;  // Charge, Frequency, CAN and unknown modes
            break;
        }
        const std::optional<ZnxAdapter> module = ChannelModule(board, channel);
        const ZnxAdapter* adapter = module ? &*module : nullptr;
        // The check above has left three kinds, so the last branch can only be a charge mode. A
        // new adapter kind needs its own branch here.
        if (IsZnxThermocouple(mode))
            rc = AmplifierToLocicalTempZNXTerm(board, p, adapter);
        else if (IsZnxVoltage(mode))
            rc = AmplifierToLocicalZNXVoltage(p, adapter);
        else
            rc = AmpifierToLogicalZNXCharge(p, adapter);
        break;
    }
    }
    LogResultCode(rc, s_SourceTag, "amplifierrange::AmplifierRangeToLogicalRange");
    return rc;
}

} // namespace amplifierrange
