/*
 * Computes the gain and offset of an analog input channel from the board's calibration documents
 * and the channel's record in BoardProps. determineCalData first has getHWRangeNode pick the
 * converter range, then merges the base board, connector and self-calibration values into one
 * AmpParameters. CalAccess_52xxPower takes the line from a TEDS template when the channel has one
 * and otherwise hands over to the base computation. The record's amplifier fields must be up to
 * date beforehand, because the range choice and the formulas read them. GetCalAccess picks the
 * object that answers for a board.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "CalAccess.h"

#include "AiRangeChecks.h"
#include "ApiErrorCodes.h"
#include "CalPoints.h"
#include "CalText.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace cal {

namespace {

// These are the 2^24 - 1 steps between the lowest and the highest code. A range of +-10 V
// therefore has steps of 20 V / 16777215, about 1.192 microvolts.
constexpr double kConverterSteps = 16777215.0;  // 24-bit converter values

// The record of a channel the access may read; null outside the records.
const BOARD_AI_CHANNEL_PROP* ChannelRecord(int board, int channel)
{
    // The board index is tested before BoardProps is indexed with it. The channel is tested
    // against the fixed kAiChannels, not against the number of channels this board has.
    if (!IsBoardRecordIndex(board) || channel < 0 || channel >= kAiChannels)
        return nullptr;
    return &BoardProps[board].channels.ai[channel];
}

void BoardChannelArguments(LogArgBuffer& args, int board, int channel)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
}

// The first "RangeDef" below a "Variable" of the property document.
pugi::xml_node RangeDefinitions(const pugi::xml_node& root)
{
    // A Variable without a RangeDef is passed over. The empty node of an unsuccessful search tests
    // false, which getHWRangeNode turns into ERR_INTERNAL_ERROR.
    for (const pugi::xml_node variable : root.children("Variable"))
        if (const pugi::xml_node list = variable.child("RangeDef"))
            return list;
    return pugi::xml_node();
}

// The walk over a range list: the first "ID<n>" element whose value reaches
// wanted, else the largest (the first of equal largest ones).
int32_t ChooseRange(const pugi::xml_node& list, float wanted, _sValNode& out, LogScope& scope)
{
    // The order of the list decides, not the closest fit: for a wanted value of 3, the list 1, 5,
    // 10 gives 5, but 10, 5, 1 gives 10 because the walk ends at the first value that reaches it.
    bool any = false;
    _sValNode largest{-1, 0.0f};
    for (const pugi::xml_node item : list.children()) {
        if (item.type() != pugi::node_element)
            continue;
        const std::optional<int> id = IdOfName(item.name());
        if (!id)
            continue;
        const std::optional<double> value = ParseNumber(NodeText(item));
        if (!value) {
            if (LogRecordWanted(LOG_LEVEL_ERROR)) {
                LogArgBuffer text;
                text.AppendFormat(" std::string xpugi::getText(pItem) = '%s',", std::string(NodeText(item)).c_str());
                ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, scope.function, text.c_str(), "Value no parsable");
            }
            continue;
        }
        // Both sides are compared in single precision. In double precision a listed 0.1 would lie
        // just below a wanted 0.1f, and the exactly matching range would be passed over.
        const float v = static_cast<float>(*value);
        if (!any || v > largest.fVal)
            largest = _sValNode{*id, v};
        any = true;
        if (v >= wanted) {
            out = _sValNode{*id, v};
            return ERR_NONE;
        }
    }
    if (!any)
        return ERR_INTERNAL_ERROR;
    // No range reaches the wanted value, yet the answer is still ERR_NONE. A caller who must know
    // whether the range covers the amplifier range has to compare fVal itself.
    out = largest;
    return ERR_NONE;
}

// The first "Template" with Number 55 below "AI<c>/TEDSInfo" of the
// extended-TEDS document.
pugi::xml_node PowerTemplate(const pugi::xml_node& root, int channel)
{
    const std::string name = "AI" + std::to_string(channel);
    for (const pugi::xml_node ai : root.children(name.c_str()))
        for (const pugi::xml_node info : ai.children("TEDSInfo"))
            for (const pugi::xml_node entry : info.children("Template")) {
                // The number is compared by value and not as text; an entry whose Number does not
                // parse is passed over.
                const std::optional<double> number = ParseNumber(entry.attribute("Number").value());
                if (number && *number == 55.0)
                    return entry;
            }
    return pugi::xml_node();
}

pugi::xml_node TemplateProperty(const pugi::xml_node& entry, const char* name)
{
    for (const pugi::xml_node property : entry.children("Property"))
        if (std::strcmp(property.attribute("Name").value(), name) == 0)
            return property;
    return pugi::xml_node();
}

// The scaling of a gain and an offset, the offset in single precision as
// the FPGA takes it; false for a value that is not finite or does not fit.
bool ScalingOf(double gain, double offset, AmpParameters& out)
{
    // The size is tested before the cast below, since converting a double beyond the float range
    // is undefined. The gain stays in double precision, and out is written only when both values
    // pass.
    if (!std::isfinite(gain) || !std::isfinite(offset) || std::fabs(offset) > FLT_MAX)
        return false;
    out = AmpParameters{gain, static_cast<double>(static_cast<float>(offset))};
    return true;
}

} // namespace

// The range wanted is the channel's AmplRange, capped by the limit of its range property; source
// selects the list that is searched for it. The base calibration document must exist for either
// source. Without it the call returns before out is touched; later failures leave out.ID at -1.
int32_t CalAccessBase::getHWRangeNode(int board, int channel, int32_t source, _sValNode& out)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
        args.AppendFormat(" int HWRangeSource = %d,", source);
        args.AppendFormat(" _sValNode &valNode = 0x%p,,", static_cast<void*>(&out));
    }
    ORVAN_LOG_SCOPE("cal::CalAccessBase::getHWRangeNode", args.c_str());
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    const XmlDocumentPtr base = object ? object->getBaseE2PromXML().document : XmlDocumentPtr();
    if (!base) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    out.ID = -1;
    const BOARD_AI_CHANNEL_PROP* ai = ChannelRecord(board, channel);
    if (!ai) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    OffsetLimits limits;
    const int32_t read = airangechecks::SelectRangeLimits(airangechecks::FindRangeProp(board, channel, *ai), *ai, limits);
    // A failed read of the limits does not end the search. It is logged, and whatever was partly
    // filled in is replaced by the default limits.
    if (read != ERR_NONE) {
        ORVAN_LOG_RESULT(read);
        limits = OffsetLimits();
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer low;
        low.AppendFormat(" float pProp->HWRangeMin = %f,", static_cast<double>(ai->HWRangeMin));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, orvanLogScope.function, low.c_str(), "fHWRangeMin Raw");
        LogArgBuffer high;
        high.AppendFormat(" float pProp->HWRangeMax = %f,", static_cast<double>(ai->HWRangeMax));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, orvanLogScope.function, high.c_str(), "fHWRangeMax Raw");
        LogArgBuffer offset;
        offset.AppendFormat(" float pProp->HWInputOffset = %f,", static_cast<double>(ai->HWInputOffset));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, orvanLogScope.function, offset.c_str(), "HWInuputOffset");
        LogArgBuffer max;
        max.AppendFormat(" float OffLimits.AmplRangeMax = %f,", static_cast<double>(limits.AmplRangeMax));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, orvanLogScope.function, max.c_str(), "AmplRangeMax");
    }
    const float wanted = limits.AmplRangeMax < ai->AmplRange ? limits.AmplRangeMax : ai->AmplRange;
    pugi::xml_node list;
    // A pugixml node does not own its document, so this pointer is declared outside the branch and
    // holds the property document until ChooseRange has walked the list.
    XmlDocumentPtr properties;
    if (source == eHWRBASECAL) {
        list = getCalMethodNode(channel, base->document_element()).child("Range");
    } else if (source == eHWRPROPERTIES) {
        properties = object->getPropertiesXML();
        if (properties)
            list = RangeDefinitions(properties->document_element());
    } else {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // In pugixml, asking an empty node for a child gives an empty node again, so this one test
    // covers every step of both lookups.
    if (!list) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const int32_t rc = ChooseRange(list, wanted, out, orvanLogScope);
    ORVAN_LOG_RESULT(rc);
    if (rc == ERR_NONE && LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer node;
        node.AppendFormat(" int valNode.ID = %d,", out.ID);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, orvanLogScope.function, node.c_str(), " Node");
        LogArgBuffer value;
        value.AppendFormat(" float valNode.fVal = %f,", static_cast<double>(out.fVal));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, orvanLogScope.function, value.c_str(), " Val");
    }
    return rc;
}

// Gains multiply and offsets add up in millivolts; the sum is then expressed in converter steps
// and divided by the gain product. The result is written at the very end, so the caller's values
// stand after any error.
int32_t CalAccessBase::determineCalData(int board, int channel, AmpParameters& out)
{
    LogArgBuffer args;
    BoardChannelArguments(args, board, channel);
    ORVAN_LOG_SCOPE("cal::CalAccessBase::determineCalData", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    _sValNode node{-1, 0.0f};
    const int32_t range = getHWRangeNode(board, channel, eHWRBASECAL, node);
    if (range != ERR_NONE) {
        ORVAN_LOG_RESULT(range);
        return range;
    }
    // The pointer cannot be null here: getHWRangeNode does not answer ERR_NONE for a channel
    // without a record.
    const BOARD_AI_CHANNEL_PROP& ai = *ChannelRecord(board, channel);
    const float fVal = node.ID == -1 ? 0.0f : node.fVal;
    const float half = (ai.HWRangeMax - ai.HWRangeMin) / 2.0f;
    // Both values are used as divisors below, half for the gain and fVal through the step size for
    // the offset.
    if (fVal == 0.0f || half == 0.0f) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    AmpParameters base;
    const int32_t b = getBaseBoardCal(board, channel, base);
    // Only a positive code stops the computation; with a negative one the values read are used.
    // The same holds for the connector calibration below.
    if (b > 0) {
        ORVAN_LOG_RESULT(b);
        return b;
    }
    AmpParameters con;
    const int32_t c = getConCal(board, channel, con);
    if (c > 0) {
        ORVAN_LOG_RESULT(c);
        return c;
    }
    AmpParameters self;
    // The returned code is not needed: the method sets gain 1 and offset 0 before it reads
    // anything, so a board without self-calibration data contributes neutral terms.
    getBaseBoardSelfCal(board, channel, self);
    const double g = con.gain * base.gain * self.gain;
    // One converter step in microvolts for a range of +-fVal and 24-bit values.
    const double step = static_cast<double>(fVal) * 2.0 / kConverterSteps * 1000000.0;
    // The negative centre of the amplifier output range, millivolts.
    const double z = -(static_cast<double>(ai.HWRangeMin) + ai.HWRangeMax) / 2.0 * 1000.0;
    // Whether there is an input offset is read from the logical field's unused mark, while the
    // amount comes from the amplifier field, converted from volts to millivolts.
    const double input = IsParamNotUsed(ai.InputOffset) ? 0.0 : static_cast<double>(ai.HWInputOffset) * 1000.0;
    // With an amplifier range of 0 to 10 V, fVal 10, factor 1 and no other offsets, z is -5000 mV
    // and a step is 20000 / 16777215 mV. The result is -4194303.75 steps, a quarter of the
    // converter span.
    const double offset = ((z - ai.ChannelOffset) / ai.ChannelFactor - input - self.offset - (con.offset + base.offset)) /
                          (step / 1000.0) / g;
    // An amplifier range of +-5 V in a converter range of 10 V has half = 5, so the gain is 10 / 5
    // = 2 when the channel factor and the gain product are 1.
    const double gain = static_cast<double>(fVal / half) * static_cast<double>(ai.ChannelFactor) * g;
    AmpParameters result;
    // Damaged calibration data (a factor 0, a text reading as a huge
    // number) must not reach the scaling registers.
    if (!ScalingOf(gain, offset, result)) {
        ORVAN_LOG_RESULT(ERR_PARAM_INVALID);
        return ERR_PARAM_INVALID;
    }
    out = result;
    return ERR_NONE;
}

// Self-calibration values are stored per converter range under AI<channel>/ADC/Range/ID<n>. The n
// comes from the range that getHWRangeNode selects in the base calibration, so the IDs of both
// documents must belong together.
int32_t CalAccessBase::getBaseBoardSelfCal(int board, int channel, AmpParameters& out)
{
    LogArgBuffer args;
    BoardChannelArguments(args, board, channel);
    ORVAN_LOG_SCOPE("cal::CalAccessBase::getBaseBoardSelfCal", args.c_str());
    // The neutral values are set before the first early return, which lets determineCalData go on
    // after a failure.
    out = AmpParameters{1.0, 0.0};
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    const XmlDocumentPtr document = object ? object->getSelfCalE2PromXML().document : XmlDocumentPtr();
    if (!document) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    _sValNode node{-1, 0.0f};
    const int32_t rc = getHWRangeNode(board, channel, eHWRBASECAL, node);
    if (rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        return rc;
    }
    const pugi::xml_node selfCal = object->getSelfCalNode();
    if (!selfCal)
        return ERR_NONE;
    // A level that is absent yields an empty node, neither test below succeeds, and the neutral
    // values remain.
    const pugi::xml_node range = selfCal.child(("AI" + std::to_string(channel)).c_str())
                                     .child("ADC")
                                     .child("Range")
                                     .child(("ID" + std::to_string(node.ID)).c_str());
    if (const pugi::xml_node gain = range.child("Gain"))
        out.gain = ScanNumber(NodeText(gain)).value_or(1.0);
    // AC-coupled channels have an offset of their own. The factor 1000 brings it to the millivolts
    // of determineCalData's sum: 0.002 becomes 2.
    if (const pugi::xml_node offset = range.child(IsACCoupled(BoardProps[board], channel) ? "OffsetAC" : "Offset"))
        out.offset = ScanNumber(NodeText(offset)).value_or(0.0) * 1000.0;
    return ERR_NONE;
}

// The connector contributes an offset only; its gain stays 1. A channel without a valid
// calibration point is not an error and gets the neutral pair.
int32_t CalAccessBase::getConCal(int board, int channel, AmpParameters& out)
{
    LogArgBuffer args;
    BoardChannelArguments(args, board, channel);
    ORVAN_LOG_SCOPE("cal::CalAccessBase::getConCal", args.c_str());
    out = AmpParameters{1.0, 0.0};
    CalPointInfo point;
    const int32_t rc = GetCalPointInfoConnector(board, channel, point);
    if (rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        return rc;
    }
    if (!point.valid)
        return ERR_NONE;
    const BOARD_AI_CHANNEL_PROP* ai = ChannelRecord(board, channel);
    if (!ai || !OrvanBoardMgr::Instance().findBoardAt(board)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // The conversion writes to a local variable, so after a failure out still holds offset 0.
    double offset = 0.0;
    const int32_t converted = ConvertConOffset(*ai, point.offset, offset);
    if (converted != ERR_NONE) {
        ORVAN_LOG_RESULT(converted);
        return converted;
    }
    out.offset = offset;
    return ERR_NONE;
}

pugi::xml_node CalAccessBase::getCalMethodNode(int /*channel*/, pugi::xml_node baseRoot)
{
    if (!baseRoot)
        return pugi::xml_node();
    // The query starts at the document's root element and returns the first match, whatever the
    // channel is.
    return baseRoot.select_node("CalMethod/AI_ADC").node();
}

int32_t CalAccess_52xxPower::getHWRangeNode(int board, int channel, int32_t source, _sValNode& out)
{
    out.ID = -1;
    // The sign is tested before the cast, because -1 would become 4294967295 as an unsigned
    // number. Both the board's channel count and the size of the record array have to hold.
    if (!IsBoardRecordIndex(board) || channel < 0 ||
        static_cast<uint32_t>(channel) >= BoardProps[board].propChannelCount[KIND_AI] || channel >= kAiChannels) {
        LogArgBuffer args;
        BoardChannelArguments(args, board, channel);
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "cal::CalAccess_52xxPower::getHWRangeNode", args.c_str(),
                       ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    // In ADC mode 1 the converter always runs in its 10 V range.
    if (BoardProps[board].channels.ai[channel].AdcMode == 1) {
        // The ID is 0 and not -1, because determineCalData reads -1 as no range found.
        out = _sValNode{0, 10.0f};
        return ERR_NONE;
    }
    return CalAccessBase::getHWRangeNode(board, channel, source, out);
}

int32_t CalAccess_52xxPower::determineCalData(int board, int channel, AmpParameters& out)
{
    LogArgBuffer args;
    BoardChannelArguments(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" cal::AmpParameters out = {%f, %f},", out.gain, out.offset);
    ORVAN_LOG_SCOPE("cal::CalAccess_52xxPower::determineCalData", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // Unlike the base method, this one resets out first, so an error leaves gain 1 and offset 0
    // behind.
    out = AmpParameters{1.0, 0.0};
    if (!IsBoardRecordIndex(board) || channel < 0 ||
        static_cast<uint32_t>(channel) >= BoardProps[board].propChannelCount[KIND_AI] || channel >= kAiChannels) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    const XmlDocumentPtr teds = object ? object->getTedsExXML() : XmlDocumentPtr();
    const pugi::xml_node entry = teds ? PowerTemplate(teds->document_element(), channel) : pugi::xml_node();
    if (!entry)
        return CalAccessBase::determineCalData(board, channel, out);
    double values[4] = {};
    const char* names[4] = {"AdcMinValue", "AdcMaxValue", "AdcDisplayedMinValue", "AdcDisplayedMaxValue"};
    for (int i = 0; i < 4; ++i) {
        const pugi::xml_node property = TemplateProperty(entry, names[i]);
        // All four values are required. An absent property and one that is not a number end in the
        // same error.
        const std::optional<double> value = property ? ParseNumber(NodeText(property)) : std::nullopt;
        if (!value) {
            ORVAN_LOG_RESULT(ERROR_TEDS_DATA_INVALID);
            return ERROR_TEDS_DATA_INVALID;
        }
        values[i] = *value;
    }
    const double a = values[0];
    const double b = values[1];
    const double c = values[2];
    const double d = values[3];
    // Two converter points that practically coincide define no line, and their difference is the
    // divisor of both k and m.
    if (std::fabs(a - b) < 1.1920928955078125e-7) {
        ORVAN_LOG_RESULT(ERR_PARAM_INVALID);
        return ERR_PARAM_INVALID;
    }
    // The displayed value is k x converter value + m through both points.
    const double k = (c - d) / (a - b);
    // Converter values 0 and 10 displayed as 4 and 24 give k = -20 / -10 = 2 and m = (0 * 24 - 10
    // * 4) / -10 = 4.
    const double m = (a * d - b * c) / (a - b);
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
    // k is 0 when the displayed minimum equals the maximum. k and the channel factor are both
    // divisors below.
    if (k == 0.0 || ai.ChannelFactor == 0.0f) {
        ORVAN_LOG_RESULT(ERR_PARAM_INVALID);
        return ERR_PARAM_INVALID;
    }
    const double gain = static_cast<double>(ai.ChannelFactor) / k;
    // Step 9 of the base calibration with the template's line: no centre,
    // input or self-calibration term, m / k in place of the offsets and 1 / k
    // in place of the gain product.
    const double step = (d - c) / kConverterSteps * 1000000.0;
    const double offset = ((0.0 - ai.ChannelOffset) / ai.ChannelFactor - m / k * 1000.0) / (step / 1000.0) / (1.0 / k);
    AmpParameters result;
    if (!ScalingOf(gain, offset, result)) {
        ORVAN_LOG_RESULT(ERR_PARAM_INVALID);
        return ERR_PARAM_INVALID;
    }
    out = result;
    return ERR_NONE;
}

// The channel's entry below BaseCal names a tag, and the calibration method with the same tag is
// the one returned. For channel 2 the tag is read from BaseCal/AI2/ADC/@Tag.
pugi::xml_node CalAccess_52xxPower::getCalMethodNode(int channel, pugi::xml_node baseRoot)
{
    if (!baseRoot)
        return pugi::xml_node();
    const std::string path = "BaseCal/AI" + std::to_string(channel) + "/ADC/@Tag";
    const pugi::xpath_node tag = baseRoot.select_node(path.c_str());
    if (!tag.attribute())
        return pugi::xml_node();
    // The tag is text of the EEPROM document: it reaches the expression as
    // a variable, so that no text of it changes what the query selects.
    pugi::xpath_variable_set variables;
    variables.set("tag", tag.attribute().value());
    // The query refers to the variable set and does not copy it, so variables must live until
    // select_node has run.
    const pugi::xpath_query query("CalMethod/AI_ADC[@Tag = $tag]", &variables);
    return baseRoot.select_node(query).node();
}

// The board must exist, since its model is read at once. Models not marked Power52xx get the base
// access.
std::shared_ptr<IfCalAccess> CreateCalAccess(int board)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    switch (board_model::FindByBaseModel(object->getBaseModelId()).calAccess) {
    case board_model::CalAccessKind::Power52xx:
        return std::make_shared<CalAccess_52xxPower>();
    case board_model::CalAccessKind::Base:
        break;
    }
    return std::make_shared<CalAccessBase>();
}

namespace {

std::mutex& FactoryMutex()
{
    // A function-local static is built on first use, so a factory can be set during static
    // initialisation of another file.
    static std::mutex mutex;
    return mutex;
}

CalAccessFactory& Factory()
{
    static CalAccessFactory factory;
    return factory;
}

} // namespace

CalAccessPtr GetCalAccess(int board)
{
    CalAccessFactory factory;
    {
        // The factory is copied under the lock and called after it is released. A factory that
        // itself calls SetCalAccessFactory would otherwise lock the same mutex twice.
        std::lock_guard<std::mutex> lock(FactoryMutex());
        factory = Factory();
    }
    // An installed factory has the last word: its answer is returned even if it is null.
    if (factory)
        return factory(board);
    if (OrvanBoardMgr::Exists()) {
        try {
            if (OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board))
                if (CalAccessPtr own = object->getBackends().getCalAccess())
                    return own;
        } catch (const std::out_of_range&) {
            // not a board object: the base access answers
        }
    }
    return std::make_shared<CalAccessBase>();
}

// An empty factory brings back the built-in choice, because GetCalAccess tests the copy before
// calling it.
void SetCalAccessFactory(CalAccessFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

} // namespace cal
