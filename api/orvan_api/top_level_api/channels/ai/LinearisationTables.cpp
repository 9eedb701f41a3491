#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "LinearisationTables.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "XMLBase.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"
#include "uni_convert.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kTableRoot = "Variable/LinearizationTables/";

// A decimal number filling the whole text (white space around it allowed).
std::optional<double> ParseNumber(std::string_view text)
{
    while (!text.empty() && uni::IsCSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && uni::IsCSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The channel's table node in the board's property document, or an empty
// node with the code that tells why.
pugi::xml_node TableNode(const BOARD_AI_CHANNEL_PROP& prop, int board, int32_t& rc)
{
    std::string path;
    rc = LinTablePath(prop.LinearisationTable, path);
    if (rc != ERR_NONE)
        return pugi::xml_node();
    const XmlDocumentPtr document = OrvanBoardMgr::Instance().getBoard(board)->getPropertiesXML();
    pugi::xml_node node;
    if (document)
        node = SelectSingleNode(document->document_element(), path);
    rc = node ? ERR_NONE : ERR_TARGET_UNKNOWN;
    return node;
}

bool IsEntry(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element && std::string_view(node.name()) == "Entry";
}

// A number attribute of an entry: 100008 when it is missing, 1 (or 100008
// with strict false) when it is no number.
int32_t EntryNumber(const pugi::xml_node& entry, const char* name, double& value, int32_t notNumber)
{
    const pugi::xml_attribute attribute = entry.attribute(name);
    if (!attribute)
        return ERR_TARGET_UNKNOWN;
    const auto number = ParseNumber(attribute.value());
    if (!number)
        return notNumber;
    value = *number;
    return ERR_NONE;
}

// The table node of an RTD channel with its "Res0" and at least one child.
pugi::xml_node RtdTableNode(const BOARD_AI_CHANNEL_PROP& prop, int board, Scalar* res0, int32_t& rc)
{
    const pugi::xml_node node = TableNode(prop, board, rc);
    if (rc != ERR_NONE)
        return pugi::xml_node();
    const pugi::xml_attribute res0Attribute = node.attribute("Res0");
    if (!res0Attribute || !xpugi::has_children(node)) {
        rc = ERR_TARGET_UNKNOWN;
        return pugi::xml_node();
    }
    if (res0)
        *res0 = ParseScalar(xpugi::value_of(res0Attribute).c_str(), KeywordLookup());
    return node;
}

double Base(const VALUEUNIT& value) { return Scalar(value).ToBaseUnit().Val; }

// value (in the base unit of unit's quantity) expressed in unit.
VALUEUNIT FromBase(double value, UnitCode unit)
{
    const Scalar base(static_cast<float>(value), unit & UNIT_QUANTITY_MASK);
    const Scalar converted = base.ConvertTo(unit);
    return VALUEUNIT{converted.Val, unit};
}

// The Val of the line through two points at the physical value x (base
// units); none when the two physical values are equal.
std::optional<double> ValOnLine(const LinTablePoint& a, const LinTablePoint& b, double x)
{
    const double xa = Base(a.PhyVal), xb = Base(b.PhyVal);
    if (xa == xb)
        return std::nullopt;
    const double ya = Base(a.Val), yb = Base(b.Val);
    return ya + (yb - ya) * (x - xa) / (xb - xa);
}

} // namespace

int32_t LinTablePath(uint32_t linearisationTable, std::string& path)
{
    static const char* const kNames[] = {"PTX",  "PTX",  "PT_TEST", "TC_K", "TC_J", "TC_T", "TC_E",
                                         "TC_N", "TC_R", "TC_S",    "TC_B", "TC_L", "TC_C", "TC_U"};
    path.clear();
    if (linearisationTable < 1 || linearisationTable > std::size(kNames))
        return ERR_TARGET_UNKNOWN;
    path = std::string(kTableRoot) + kNames[linearisationTable - 1];
    return ERR_NONE;
}

int32_t OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(const BOARD_AI_CHANNEL_PROP& AiChnProp,
                                                                      int boardno, lintable_t& lintable)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.Append(" BOARD_AI_CHANNEL_PROP AiChnProp = {...},");
        args.AppendFormat(" int boardno = %d,", boardno);
        args.Append(" lintable_t lintable = {...},");
    }
    ORVAN_LOG_SCOPE("OrvanLinearization::TableBaseLinearization::FillLinTableFromXML", args.c_str());
    lintable.points.clear();
    int32_t rc = ERR_NONE;
    const pugi::xml_node node = TableNode(AiChnProp, boardno, rc);
    if (rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        return rc;
    }
    for (const pugi::xml_attribute& attribute : node.attributes())
        lintable.namedValues[attribute.name()] = xpugi::value_of(attribute);

    const auto fail = [&](int32_t code) {
        ORVAN_LOG_RESULT(code);
        return code;
    };
    const pugi::xml_attribute phyName = node.attribute("PhyValUnit");
    const pugi::xml_attribute valName = node.attribute("ValUnit");
    if (!phyName || !valName)
        return fail(ERR_INTERNAL_ERROR);
    const UnitCode phyUnit = UnitCodeFromName(xpugi::value_of(phyName));
    const UnitCode valUnit = UnitCodeFromName(xpugi::value_of(valName));
    if (phyUnit == UNIT_NONE || valUnit == UNIT_NONE)
        return fail(ERR_INTERNAL_ERROR);
    if (!xpugi::has_children(node))
        return fail(ERR_INTERNAL_ERROR);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsEntry(child))
            continue;
        if (!xpugi::has_attributes(child))
            return fail(ERR_INTERNAL_ERROR);
        double phy = 0.0, val = 0.0;
        int32_t entry = EntryNumber(child, "PhyVal", phy, ERR_TARGET_UNKNOWN);
        if (entry == ERR_NONE)
            entry = EntryNumber(child, "Val", val, ERR_TARGET_UNKNOWN);
        if (entry != ERR_NONE)
            return fail(entry);
        lintable.points.push_back(
            {VALUEUNIT{static_cast<float>(phy), phyUnit}, VALUEUNIT{static_cast<float>(val), valUnit}});
    }
    return ERR_NONE;
}

int32_t FitLinTableValRange(lintable_t& table, const VALUEUNIT newRange[2])
{
    if (table.points.size() < 2)
        return ERR_INTERNAL_ERROR;
    double min = std::numeric_limits<double>::infinity();
    double max = -min;
    for (const LinTablePoint& p : table.points) {
        min = std::min(min, Base(p.Val));
        max = std::max(max, Base(p.Val));
    }
    const double newMin = Base(newRange[0]);
    const double newMax = Base(newRange[1]);
    if (min == newMin && max == newMax)
        return ERR_NONE;
    if (min == max)
        return ERR_INTERNAL_ERROR;
    for (LinTablePoint& p : table.points)
        p.Val = FromBase((Base(p.Val) - min) * (newMax - newMin) / (max - min) + newMin, p.Val.Unit);
    return ERR_NONE;
}

int32_t CutLinTable(lintable_t& out, const lintable_t& in, const VALUEUNIT range[2])
{
    const std::vector<LinTablePoint>& points = in.points;
    if (points.size() < 2)
        return ERR_INTERNAL_ERROR;
    out.points.clear();
    const double low = Base(range[0]);
    const double high = Base(range[1]);
    const size_t n = points.size();

    // Lower end: on the segment that ends at the first point not below low
    // (the first segment before the table, the last one behind it).
    size_t first = 0;
    while (first < n && Base(points[first].PhyVal) < low)
        ++first;
    if (first == n || Base(points[first].PhyVal) != low) {
        const size_t b = std::clamp<size_t>(first, 1, n - 1);
        const auto v = ValOnLine(points[b - 1], points[b], low);
        if (!v)
            return ERR_INTERNAL_ERROR;
        out.points.push_back({range[0], FromBase(*v, points[b - 1].Val.Unit)});
    }
    for (const LinTablePoint& p : points) {
        const double x = Base(p.PhyVal);
        if (x >= low && x <= high)
            out.points.push_back(p);
    }
    // Upper end: on the segment that starts at the last point not above high.
    size_t last = n;
    while (last > 0 && Base(points[last - 1].PhyVal) > high)
        --last;
    if (last == 0)
        return ERR_NONE;
    const size_t a = std::min(last - 1, n - 2);
    if (Base(points[last - 1].PhyVal) != high) {
        const auto v = ValOnLine(points[a], points[a + 1], high);
        if (!v)
            return ERR_INTERNAL_ERROR;
        out.points.push_back({range[1], FromBase(*v, points[a].Val.Unit)});
    }
    return ERR_NONE;
}

int32_t ResampleLinTable(lintable_t& out, const lintable_t& in, uint32_t n)
{
    if (in.points.size() < 2)
        return ERR_PARAM_INVALID;
    std::map<double, double> byVal;
    const LinTablePoint* lowestPhy = &in.points.front();
    const LinTablePoint* lowestVal = &in.points.front();
    for (const LinTablePoint& p : in.points) {
        if (!byVal.emplace(Base(p.Val), Base(p.PhyVal)).second)
            return ERR_INTERNAL_ERROR;
        if (Base(p.PhyVal) < Base(lowestPhy->PhyVal))
            lowestPhy = &p;
        if (Base(p.Val) < Base(lowestVal->Val))
            lowestVal = &p;
    }
    if (n == 0)
        return ERR_PARAM_INVALID;
    const float vmin = static_cast<float>(byVal.begin()->first);
    const float vmax = static_cast<float>(byVal.rbegin()->first);
    const float step = (vmax - vmin) / static_cast<float>(n);
    out.points.clear();
    for (uint32_t i = 0; i <= n; ++i) {
        const double v = vmin + static_cast<float>(i) * step;
        // The pair of keys around v, or the first (last) two outside them.
        auto upper = byVal.lower_bound(v);
        double phy = 0.0;
        if (upper != byVal.end() && upper->first == v) {
            phy = upper->second;
        } else {
            if (upper == byVal.begin())
                ++upper;
            else if (upper == byVal.end())
                --upper;
            const auto lower = std::prev(upper);
            phy = lower->second + (upper->second - lower->second) * (v - lower->first) / (upper->first - lower->first);
        }
        if (!std::isfinite(phy))
            return ERR_INTERNAL_ERROR;
        out.points.push_back({FromBase(phy, lowestPhy->PhyVal.Unit), FromBase(v, lowestVal->Val.Unit)});
    }
    return ERR_NONE;
}

int32_t GetRTDResistanceRange(const BOARD_AI_CHANNEL_PROP& AiChnProp, int board, double* rLow, double* rHigh,
                              VALUEUNIT* res0)
{
    int32_t rc = ERR_NONE;
    Scalar res0Value;
    const pugi::xml_node node = RtdTableNode(AiChnProp, board, &res0Value, rc);
    if (rc != ERR_NONE)
        return rc;
    if (res0)
        *res0 = res0Value;
    const float tLow = AiChnProp.RangeMin + AiChnProp.InputOffset;
    const float tHigh = AiChnProp.RangeMax + AiChnProp.InputOffset;
    // The resistance at t: the entry's own value at the first entry at or
    // above t outside -200 .. 850 degrees, else on the line from the entry
    // before it.
    const auto resistanceAt = [&](double t, double* out) -> int32_t {
        bool havePrevious = false;
        double prevPhy = 0.0, prevVal = 0.0;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (!IsEntry(child))
                continue;
            double phy = 0.0, val = 0.0;
            int32_t entry = EntryNumber(child, "PhyVal", phy, ERR_TARGET_UNKNOWN);
            if (entry == ERR_NONE)
                entry = EntryNumber(child, "Val", val, ERR_TARGET_UNKNOWN);
            if (entry != ERR_NONE)
                return entry;
            if (phy >= t) {
                if (out) {
                    if (phy <= -200.0 || phy >= 850.0 || !havePrevious)
                        *out = val;
                    else
                        *out = prevVal + (val - prevVal) * (t - prevPhy) / (phy - prevPhy);
                }
                return ERR_NONE;
            }
            havePrevious = true;
            prevPhy = phy;
            prevVal = val;
        }
        return ERR_NONE;
    };
    rc = resistanceAt(tLow, rLow);
    if (rc == ERR_NONE)
        rc = resistanceAt(tHigh, rHigh);
    return rc;
}

int32_t RTDResistanceToTemperature(const BOARD_AI_CHANNEL_PROP& AiChnProp, int board, double rHigh, double rLow,
                                   double* tHigh, double* tLow)
{
    int32_t rc = ERR_NONE;
    Scalar res0;
    const pugi::xml_node node = RtdTableNode(AiChnProp, board, &res0, rc);
    if (rc != ERR_NONE)
        return rc;
    const Scalar sensorRes0(AiChnProp.SensorRes0);
    const Scalar tableRes0 = res0.ConvertTo(sensorRes0.Unit);
    if (!tableRes0.IsValid() || !sensorRes0.IsValid())
        return ERR_TARGET_UNKNOWN;
    const auto temperatureOf = [&](double r, double* out) -> int32_t {
        const double scaled = r / sensorRes0.Val * tableRes0.Val;
        bool havePrevious = false;
        double prevPhy = 0.0, prevVal = 0.0;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (!IsEntry(child))
                continue;
            double phy = 0.0, val = 0.0;
            int32_t entry = EntryNumber(child, "Val", val, ERR_TARGET_UNKNOWN);
            if (entry == ERR_NONE)
                entry = EntryNumber(child, "PhyVal", phy, ERR_TARGET_UNKNOWN);
            if (entry != ERR_NONE)
                return entry;
            std::optional<double> t;
            if (std::fabs(val - scaled) <= 1e-4)
                t = phy;
            else if (val > scaled)
                t = havePrevious ? prevPhy + (phy - prevPhy) * (scaled - prevVal) / (val - prevVal) : phy;
            if (t) {
                if (out)
                    *out = std::floor(static_cast<float>(1000.0 * *t + 0.5)) / 1000.0f - AiChnProp.InputOffset;
                return ERR_NONE;
            }
            havePrevious = true;
            prevPhy = phy;
            prevVal = val;
        }
        return ERR_NONE;
    };
    rc = temperatureOf(rLow, tLow);
    if (rc == ERR_NONE)
        rc = temperatureOf(rHigh, tHigh);
    return rc;
}

int32_t LinTableCode(double value, double half, double rangeMax)
{
    const double code = std::trunc((value + half - rangeMax) / (half / kLinTableFullScale));
    if (std::isnan(code))
        return 0;
    return static_cast<int32_t>(std::clamp(code, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int32_t BuildRTDLinTable(const BOARD_AI_CHANNEL_PROP& AiChnProp, int board, double rLow, double rHigh,
                         int32_t points[kLinTablePoints])
{
    if (!points)
        return ERR_PARAM_INVALID;
    int32_t rc = ERR_NONE;
    const pugi::xml_node node = RtdTableNode(AiChnProp, board, nullptr, rc);
    if (rc != ERR_NONE)
        return rc;
    constexpr int32_t kNotNumber = 1;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        double val = 0.0;
        if (IsEntry(child) && (rc = EntryNumber(child, "Val", val, kNotNumber)) != ERR_NONE)
            return rc;
    }

    // The entries of the range: the one before the first above RangeMin (or
    // {0, 0}), then every entry up to the first above RangeMax, which closes
    // the last segment.
    struct Pair {
        double phy, val;
    };
    std::vector<Pair> segments;
    Pair previous{0.0, 0.0};
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsEntry(child))
            continue;
        Pair entry{};
        if ((rc = EntryNumber(child, "PhyVal", entry.phy, kNotNumber)) != ERR_NONE ||
            (rc = EntryNumber(child, "Val", entry.val, kNotNumber)) != ERR_NONE)
            return rc;
        if (segments.empty() && entry.phy <= AiChnProp.RangeMin) {
            previous = entry;
            continue;
        }
        if (segments.empty())
            segments.push_back(previous);
        segments.push_back(entry);
        if (entry.phy > AiChnProp.RangeMax)
            break;
    }
    if (segments.size() < 2)
        return ERR_INTERNAL_ERROR;

    const double half = (static_cast<double>(AiChnProp.RangeMax) - AiChnProp.RangeMin) * 0.5;
    // An empty range has no scale: refused before any division.
    if (half == 0.0)
        return ERR_INTERNAL_ERROR;
    int32_t codes[kLinTablePoints];
    for (int k = 0; k < kLinTablePoints; ++k) {
        const double x = rLow + k * (rHigh - rLow) / kLinTablePoints;
        // The first pair that brackets x; outside all of them the nearest
        // end pair carries its line on.
        size_t i = 0;
        while (i + 1 < segments.size() && !(segments[i].val <= x && x <= segments[i + 1].val))
            ++i;
        if (i + 1 == segments.size())
            i = x < segments.front().val ? 0 : segments.size() - 2;
        const Pair& a = segments[i];
        const Pair& b = segments[i + 1];
        const double t = b.val == a.val ? a.phy : a.phy + (b.phy - a.phy) / (b.val - a.val) * (x - a.val);
        // A temperature beyond the range saturates at the code limits.
        codes[k] = LinTableCode(t, half, AiChnProp.RangeMax);
    }
    for (int k = 0; k < kLinTablePoints; ++k)
        points[k] = codes[(k + kLinTablePoints / 2) % kLinTablePoints];
    return ERR_NONE;
}

int32_t WriteLinTable(const BOARD_AI_CHANNEL_PROP&, int boardno, int channelno,
                      const int32_t interpolation_points[kLinTablePoints])
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.Append(" BOARD_AI_CHANNEL_PROP AiChnProp = {...},");
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
        if (interpolation_points)
            args.AppendFormat(" int* interpolation_points = %d (0x" ORVAN_PTR "),", interpolation_points[0],
                              ORVAN_PTR_ARG(interpolation_points));
        else
            args.AppendFormat(" int* interpolation_points = %s (0x" ORVAN_PTR "),", "*NA*",
                              ORVAN_PTR_ARG(interpolation_points));
    }
    ORVAN_LOG_SCOPE("WriteLinTable", args.c_str());
    if (!interpolation_points)
        return ERR_PARAM_INVALID;
    // The block has the enable and select bits of channels 0 to 7 only.
    if (channelno < 0 || channelno > 7)
        return ERR_AI_CHANNEL_NOT_VALID;
    constexpr uint32_t kControl = 0x250, kData = 0x254;
    const uint32_t control = (BoardRegRead(boardno, 1, kControl) & 0xFFu) | (1u << (8 + channelno));
    for (uint32_t i = 0; i < kLinTablePoints; ++i) {
        const bool written =
            (i % 8 != 0 || BoardRegWrite(boardno, 1, kControl, (control & 0xFFFFu) | 0xFF000000u | (i << 16))) &&
            BoardRegWrite(boardno, 1, kData + 4 * (i % 8), static_cast<uint32_t>(interpolation_points[i]));
        if (!written) {
            ORVAN_LOG_RESULT(ERR_SET_VALUE);
            return ERR_SET_VALUE;
        }
    }
    if (!BoardRegWrite(boardno, 1, kControl, (control & 0xFFu) | (1u << channelno))) {
        ORVAN_LOG_RESULT(ERR_SET_VALUE);
        return ERR_SET_VALUE;
    }
    return ERR_NONE;
}
