/*
 * Reads gain and offset points from the XML documents of a board's EEPROMs and computes the
 * correction of one analog input channel from them. CalAccessBase::getBaseBoardCal drives the
 * base-board side: it finds the range in use, the sample-rate points around the real conversion
 * rate and the polynomial, then hands them to the arithmetic of CalcSRGain and CalcRangeSROffset.
 * The connector side stands apart: GetCalPointInfoConnector selects the entry that fits the
 * channel's settings and ConvertConOffset adapts an offset to the channel's mode. Boards come from
 * OrvanBoardMgr and settings from BoardProps, and a document must be held by shared pointer while
 * its nodes are read.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "CalPoints.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "CalAccess.h"
#include "CalText.h"
#include "ChannelPropSupport.h"
#include "ParamUpdateAcqSampleRate.h"
#include "Scalar.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <strings.h>

#include <string>

namespace cal {

namespace {

constexpr uint32_t kModeCalibration = 0;
constexpr uint32_t kModeVoltage = 1;
constexpr uint32_t kModeResistance = 2;
constexpr uint32_t kModeIEPE = 4;
// This is both the code of a mode and the upper bound in ConvertConOffset: a mode up to 9 without
// a case of its own gives offset 0, a higher one is an error.
constexpr uint32_t kModeFrequency = 9;

// The number follows the prefix without padding, so Name("AI", 3) gives "AI3" and
// Name("CoeffSR_ID", 0) gives "CoeffSR_ID0", the form of the element names in the documents.
std::string Name(const char* prefix, int number) { return prefix + std::to_string(number); }

void Arguments(LogArgBuffer& args, int board, int channel)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
}

// The board's base-EEPROM root and the channel's calibration method; empty
// nodes for a board without document (or without method).
struct BaseDocument {
    XmlDocumentPtr document;  // keeps the nodes alive
    pugi::xml_node root;
    pugi::xml_node method;
};

BaseDocument BaseOf(const OrvanBoard& object, int board, int channel)
{
    BaseDocument base;
    base.document = object.getBaseE2PromXML().document;
    // The root and method stay empty nodes here. pugixml answers a lookup on an empty node with
    // another empty node, so callers can chain child() calls and test the end of the chain.
    if (!base.document)
        return base;
    base.root = base.document->document_element();
    base.method = GetCalAccess(board)->getCalMethodNode(channel, base.root);
    return base;
}

// The shared part of the range and sample-rate point readers.
int32_t ReadPoint(int board, int channel, int32_t id, const char* list, bool range, const char* function,
                  CalPointInfo& out)
{
    LogArgBuffer args;
    Arguments(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(range ? " int RID = %d," : " int SRID = %d,", id);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // Set before the first exit, so a point object that is used again does not keep an old valid
    // flag when this call fails.
    out.valid = false;
    out.ID = id;
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const BaseDocument base = BaseOf(*object, board, channel);
    const pugi::xml_node channelNode = object->getBaseCalNode().child(Name("AI", channel).c_str());
    if (!base.document || !channelNode) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const std::string idName = Name("ID", id);
    // Two places describe a point: the method's list says which volts or hertz the ID stands for,
    // the channel's own element below "ADC" holds the measured gain and offset. An ID missing from
    // the method's list is an error, one missing from the channel's element is not.
    const pugi::xml_node listed = base.method.child(list).child(idName.c_str());
    if (!listed) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // Filled before the channel's entry is looked up, so a point that comes back with valid false
    // still carries its value. CalcSRGain needs that, because it uses the distance between both
    // values even when just one of the points is valid.
    out.value = static_cast<float>(LeadingNumber(NodeText(listed)));
    const pugi::xml_node point = channelNode.child("ADC").child(list).child(idName.c_str());
    if (!point)
        return ERR_NONE;
    const pugi::xml_node gain = point.child("Gain");
    const pugi::xml_node offset = point.child("Offset");
    if (!gain || !offset) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    out.gain = LeadingNumber(NodeText(gain));
    // Volts become millivolts: the text "0.0025" gives 2.5. Text without a leading number reads as
    // 0 and is not reported as an error.
    out.offset = LeadingNumber(NodeText(offset)) * 1000.0;
    // Sample-rate points leave offsetAC at what the caller passed in. For a range point without an
    // "OffsetAC" element the empty text reads as 0.
    if (range)
        out.offsetAC = LeadingNumber(NodeText(point.child("OffsetAC"))) * 1000.0;
    out.valid = true;
    return ERR_NONE;
}

// The board's real conversion rate: its sample rate through the
// oversampling.
bool RealRate(int board, double& rate)
{
    const double set = static_cast<double>(BoardProps[board].AcqProp.SampleRate);
    // A non-zero result of calc_oversampling counts as failure, and callers then must not use
    // rate.
    return calc_oversampling(board, set, &rate, nullptr) == ERR_NONE;
}

// An item of the channel read through the string interface.
int32_t ReadItem(const std::string& target, const char* item, std::string& value)
{
    // Cleared first so that the text of an item read earlier cannot be taken for this one's.
    value.clear();
    return nested::GetParamStruct_str(target, item, value);
}

} // namespace

int32_t GetCalPointInfoRange(int board, int channel, int32_t RID, CalPointInfo& out)
{
    return ReadPoint(board, channel, RID, "Range", true, "cal::GetCalPointInfoRange", out);
}

int32_t GetCalPointInfoSR(int board, int channel, int32_t SRID, CalPointInfo& out)
{
    return ReadPoint(board, channel, SRID, "SampleRate", false, "cal::GetCalPointInfoSR", out);
}

int32_t GetCalPointDefaults(int board, int channel, CalPointDefaults& out)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const BaseDocument base = BaseOf(*object, board, channel);
    if (!base.document)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node ranges = base.method.child("Range");
    const pugi::xml_node rates = base.method.child("SampleRate");
    const pugi::xml_attribute rangeDefault = ranges.attribute("Default");
    const pugi::xml_attribute rateDefault = rates.attribute("Default");
    if (!rangeDefault || !rateDefault)
        return ERR_INTERNAL_ERROR;
    // The "Default" attribute holds the number of a list entry, not a value: Default="2" selects
    // the child "ID2". The IDs are written to out before the entries are checked, so after an
    // error out may be partly filled.
    out.rangeID = LeadingInt(rangeDefault.value());
    out.sampleRateID = LeadingInt(rateDefault.value());
    const pugi::xml_node range = ranges.child(Name("ID", out.rangeID).c_str());
    const pugi::xml_node rate = rates.child(Name("ID", out.sampleRateID).c_str());
    if (!range || !rate)
        return ERR_INTERNAL_ERROR;
    out.rangeValue = static_cast<float>(LeadingNumber(NodeText(range)));
    out.sampleRateValue = static_cast<float>(LeadingNumber(NodeText(rate)));
    return ERR_NONE;
}

int32_t GetSampleRateCalPoints(int board, int channel, SampleRateCalPoints& out)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const BaseDocument base = BaseOf(*object, board, channel);
    const pugi::xml_node rates = base.method.child("SampleRate");
    if (!base.document || !rates)
        return ERR_INTERNAL_ERROR;
    double r = 0.0;
    if (!RealRate(board, r))
        return ERR_INTERNAL_ERROR;
    bool lower = false;
    bool upper = false;
    // The walk relies on the list rising in value, since it stops at the first point that the rate
    // does not exceed. With ID0 = 1000, ID1 = 50000 and ID2 = 200000, a rate of 60000 passes ID0
    // and ID1 and ends with ID1 as lower and ID2 as upper point.
    for (const pugi::xml_node point : rates.children()) {
        if (point.type() != pugi::node_element)
            continue;
        const std::optional<int> id = IdOfName(point.name());
        if (!id)
            continue;
        const float v = static_cast<float>(LeadingNumber(NodeText(point)));
        // A rate equal to a point makes that point the upper one, except for ID 0, which also
        // accepts equality. Otherwise a rate exactly on the first point would have no lower
        // neighbour and fail.
        if ((*id == 0 && r >= v) || r > v) {
            out.lowerID = *id;
            out.lowerValue = v;
            lower = true;
        } else {
            out.upperID = *id;
            out.upperValue = v;
            upper = true;
            break;
        }
    }
    // A rate below the first point leaves lower unset and one above the last point leaves upper
    // unset. Both are errors, so the gain is not extrapolated past the list.
    return lower && upper ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int32_t GetPolCoefficients(int board, int channel, int32_t SRID, SRGainCoefficients& out)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int SRID = %d,", SRID);
    }
    ORVAN_LOG_SCOPE("cal::GetPolCoefficients", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const BaseDocument base = BaseOf(*object, board, channel);
    const pugi::xml_node coefficients = base.method.child("Gain").child(Name("CoeffSR_ID", SRID).c_str());
    const pugi::xml_node c0 = coefficients.child("ID0");
    const pugi::xml_node c1 = coefficients.child("ID1");
    const pugi::xml_node c2 = coefficients.child("ID2");
    // All three coefficients must be present. An absent document needs no earlier exit, because
    // the lookups above then yield empty nodes.
    if (!base.document || !c0 || !c1 || !c2) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    out.c0 = LeadingNumber(NodeText(c0));
    out.c1 = LeadingNumber(NodeText(c1));
    out.c2 = LeadingNumber(NodeText(c2));
    return ERR_NONE;
}

int32_t CalcSRGain(const SRGainCoefficients& c, double x, const CalPointInfo& L, const CalPointInfo& H,
                   double* gain)
{
    if (!gain)
        return ERR_PARAM_INVALID;
    if (!L.valid && !H.valid)
        return ERR_INTERNAL_ERROR;
    // P(0) is 1, so the curve passes exactly through the gain of the point it is anchored at.
    const auto P = [&c](double d) { return 1.0 + c.c0 * d + c.c1 * d * d + c.c2 * d * d * d; };
    double e = 0.0;
    if (L.valid && H.valid) {
        if (L.gain == 0.0)
            return ERR_INTERNAL_ERROR;
        // The error of the bare polynomial at the upper point, taken off below in proportion to
        // the distance from L. With values 1000 and 2000, gains 1.0 and 1.02, c0 = 0.00001 and the
        // others 0, P(1000) is 1.01 and e is -0.01. At x = 1500 the result is 1.005 + 0.5 * 0.01 =
        // 1.01, at x = 2000 it is 1.02, the upper gain.
        e = P(static_cast<double>(H.value) - L.value) - H.gain / L.gain;
    }
    // With a single valid point e stays 0 and the polynomial runs from that point alone, without
    // the bend.
    const CalPointInfo& A = L.valid ? L : H;
    // Needed with one valid point too: the division by H.value - L.value below still takes place,
    // and a zero distance would turn the product with e into NaN.
    if (H.value == L.value)
        return ERR_INTERNAL_ERROR;
    *gain = (P(x - A.value) - (x - L.value) / (static_cast<double>(H.value) - L.value) * e) * A.gain;
    return ERR_NONE;
}

int32_t CalcRangeSROffset(double x, bool ac, const CalPointInfo& D, const CalPointInfo& L, const CalPointInfo& H,
                          const CalPointInfo& R, const CalPointInfo& Q, float* out)
{
    // Cleared before the checks, so a caller that ignores the result code gets 0 and not an old
    // value. A null out is allowed and merely drops the result.
    if (out)
        *out = 0.0f;
    if (!D.valid || !R.valid || !Q.valid)
        return ERR_INTERNAL_ERROR;
    double b = 0.0;
    // Between two valid points the offset is interpolated linearly, with one it is taken as it
    // stands. With neither, H.offset is used, which is 0 in a point that was default-initialised
    // and found no entry.
    if (L.valid && H.valid) {
        if (L.value == H.value)
            return ERR_INTERNAL_ERROR;
        b = L.offset + (H.offset - L.offset) / (static_cast<double>(H.value) - L.value) * (x - L.value);
    } else if (L.valid) {
        b = L.offset;
    } else {
        b = H.offset;
    }
    // Only the drift away from the default sample rate counts, since the range point's own offset
    // is added separately below.
    b -= D.offset;
    const double d = ac ? R.offsetAC : R.offset;
    if (Q.value == 0.0f || Q.gain == 0.0)
        return ERR_INTERNAL_ERROR;
    // The drift belongs to range Q and is scaled by the ratio of the range values and of the
    // gains. With an interpolated offset of 0.3, D.offset 0.2, a Q of 10 V, an R of 1 V and equal
    // gains, the drift of 0.1 mV shrinks to 0.01 mV before the offset of R is added.
    if (out)
        *out = static_cast<float>(static_cast<double>(R.value) / Q.value * b * (R.gain / Q.gain) + d);
    return ERR_NONE;
}

int32_t CalAccessBase::getBaseBoardCal(int board, int channel, AmpParameters& out)
{
    LogArgBuffer args;
    Arguments(args, board, channel);
    ORVAN_LOG_SCOPE("cal::CalAccessBase::getBaseBoardCal", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // A step's non-zero result ends the work.
    int32_t rc = ERR_NONE;
    // Logs and stores the step's result and tells whether to stop. Because it sets rc, the calls
    // can be joined with || and the first failure is the one returned.
    const auto failed = [&](int32_t step) {
        rc = step;
        ORVAN_LOG_RESULT(step);
        return step != ERR_NONE;
    };
    _sValNode node{-1, 0.0f};
    if (failed(getHWRangeNode(board, channel, eHWRBASECAL, node)))
        return rc;
    const float v = node.ID == -1 ? 0.0f : node.fVal;
    // Gain 1 and offset 0 go out before the remaining steps, so a later failure leaves the caller
    // with a neutral correction. If the range lookup above fails, out is not touched.
    out = AmpParameters{1.0, 0.0};
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
    // Without a range value, or with a hardware range of zero width, there is nothing to scale,
    // and the neutral correction is returned as success.
    if (v == 0.0f || (ai.HWRangeMax - ai.HWRangeMin) * 0.5f == 0.0f)
        return ERR_NONE;
    CalPointDefaults defaults;
    SampleRateCalPoints bracket;
    if (failed(GetCalPointDefaults(board, channel, defaults)) || failed(GetSampleRateCalPoints(board, channel, bracket)))
        return rc;
    SRGainCoefficients coefficients;
    // The coefficients are stored per sample-rate ID, and the lower neighbour's set is the one
    // that applies between the two points.
    if (failed(GetPolCoefficients(board, channel, bracket.lowerID, coefficients)))
        return rc;
    // Q is the default range, R the range in use, D the default sample rate, L and H the
    // neighbours of the real rate. The reads may succeed with a point that is not valid;
    // CalcSRGain accepts this for one of L and H, CalcRangeSROffset refuses it for Q, R and D.
    CalPointInfo Q, R, D, L, H;
    if (failed(GetCalPointInfoRange(board, channel, defaults.rangeID, Q)) ||
        failed(GetCalPointInfoRange(board, channel, node.ID, R)) ||
        failed(GetCalPointInfoSR(board, channel, defaults.sampleRateID, D)) ||
        failed(GetCalPointInfoSR(board, channel, bracket.lowerID, L)) ||
        failed(GetCalPointInfoSR(board, channel, bracket.upperID, H)))
        return rc;
    double x = 0.0;
    // failed() runs only when RealRate gives no rate; it is there to log the error and put it in
    // rc.
    if (!RealRate(board, x) && failed(ERR_INTERNAL_ERROR))
        return rc;
    double s = 1.0;
    if (failed(CalcSRGain(coefficients, x, L, H, &s)))
        return rc;
    // The gain follows the real (oversampled) rate, the offset the rate as set.
    float offset = 0.0f;
    const double setRate = static_cast<double>(BoardProps[board].AcqProp.SampleRate);
    if (failed(CalcRangeSROffset(setRate, IsACCoupled(BoardProps[board], channel), D, L, H, R, Q, &offset)))
        return rc;
    // The gain is rounded to float precision before it is stored as double, which matches the
    // offset, computed as float.
    out = AmpParameters{static_cast<double>(static_cast<float>(R.gain * s)), static_cast<double>(offset)};
    return ERR_NONE;
}

pugi::xml_node GetConCalNode(int board, int channel)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    if (!object || !object->getConE2PromXML().document)
        return pugi::xml_node();
    // The node does not keep its document alive. A caller has to hold the board's document pointer
    // for as long as it uses the node.
    return object->getConE2PromXML().document->document_element().child("ConCal").child(Name("AI", channel).c_str());
}

int32_t GetCalPointInfoConnector(int board, int channel, CalPointInfo& out)
{
    LogArgBuffer args;
    Arguments(args, board, channel);
    ORVAN_LOG_SCOPE("cal::GetCalPointInfoConnector", args.c_str());
    out.valid = false;
    out.offset = 0.0;
    // The connector document stays alive while its node is used.
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    const XmlDocumentPtr keep = object ? object->getConE2PromXML().document : XmlDocumentPtr();
    const pugi::xml_node n = GetConCalNode(board, channel);
    if (!n)
        return ERR_NONE;
    const std::string target = "BoardId" + std::to_string(board) + "/AI" + std::to_string(channel);
    std::string value;
    // Read as a probe: if even "Mode" cannot be read, the call ends with that result. The text
    // itself is replaced in the loop below.
    const int32_t mode = ReadItem(target, "Mode", value);
    if (mode != ERR_NONE) {
        ORVAN_LOG_RESULT(mode);
        return mode;
    }
    // Starting at -1 lets a "Range" without attributes win with 0 matches, so it serves as a
    // fallback. Entries with more matches beat it, and on a tie the earlier one stays.
    int best = -1;
    pugi::xml_node chosen;
    for (const pugi::xml_node range : n.children("Range")) {
        int matches = 0;
        bool rejected = false;
        for (const pugi::xml_attribute attribute : range.attributes()) {
            if (strcasecmp(attribute.name(), "Unit") == 0)
                continue;
            // An attribute whose item cannot be read is passed over; it neither counts as a match
            // nor rejects the entry.
            if (ReadItem(target, attribute.name(), value) > 0)
                continue;
            // One differing value rules the entry out, however many others agree. If the channel's
            // Mode is Voltage and its Range 5, an entry with Mode="Voltage" Range="10" is dropped
            // and one with just Mode="Voltage" is chosen.
            if (strcasecmp(attribute.value(), value.c_str()) != 0) {
                rejected = true;
                break;
            }
            ++matches;
        }
        if (!rejected && matches > best) {
            best = matches;
            chosen = range;
        }
    }
    if (!chosen)
        return ERR_NONE;
    pugi::xml_node point;
    for (const pugi::xml_node child : chosen.children()) {
        if (child.type() == pugi::node_element &&
            (strcasecmp(child.name(), "IDAILL") == 0 || strcasecmp(child.name(), "IDALL") == 0)) {
            point = child;
            break;
        }
    }
    if (!point) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "No matching ID node could be found?");
        return ERR_NONE;
    }
    // A missing or unreadable "Offset" counts as 0 and the point is still valid. The gain, value
    // and ID of out are not set here.
    out.offset = ScanNumber(NodeText(point.child("Offset"))).value_or(0.0);
    out.valid = true;
    return ERR_NONE;
}

int32_t ConvertConOffset(const BOARD_AI_CHANNEL_PROP& channel, double dOffset, double& lfOffsetV)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" BOARD_AI_CHANNEL_PROP channel = {%u, %u},", channel.Used, channel.Mode);
        args.AppendFormat(" float (float)dOffset = %f,", static_cast<double>(static_cast<float>(dOffset)));
        args.AppendFormat(" float (float)lfOffsetV = %f,", static_cast<double>(static_cast<float>(lfOffsetV)));
    }
    ORVAN_LOG_SCOPE("cal::ConvertConOffset", args.c_str());
    // Zeroed ahead of the switch, so the error paths and the modes without a connector offset give
    // 0.
    lfOffsetV = 0.0;
    switch (channel.Mode) {
    case kModeCalibration:
    case kModeVoltage:
    case kModeIEPE:
        lfOffsetV = dOffset;
        return ERR_NONE;
    case kModeResistance: {
        // Brought to the base unit first so that Val is in amperes when it is multiplied. An
        // excitation of 0.004 A and an offset of 5 give 0.004 * 5 * 1000 = 20.
        const Scalar excitation = Scalar(channel.Excitation).ToBaseUnit();
        if (!excitation.IsValid() || !excitation.IsConvertibleTo(UNIT_AMPERE)) {
            ORVAN_LOG_RESULT(ERROR_AI_RANGE_NOT_VALID);
            return ERROR_AI_RANGE_NOT_VALID;
        }
        lfOffsetV = static_cast<double>(excitation.Val) * dOffset * 1000.0;
        return ERR_NONE;
    }
    default:
        if (channel.Mode <= kModeFrequency)
            return ERR_NONE;
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
}

bool IsACCoupled(const BOARD_PROP& board, int channel)
{
    // A channel outside the record's array counts as not AC coupled, so the array is not indexed
    // with it.
    if (channel < 0 || channel >= kAiChannels)
        return false;
    const float value = board.channels.ai[channel].HPFilterVal;
    return value != 0.0f && value != MarkerFloat(KEYWORD_OFF) && value != MarkerFloat(KEYWORD_PARAM_NOT_USED);
}

} // namespace cal
