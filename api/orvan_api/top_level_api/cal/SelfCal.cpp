/*
 * Reads, changes and resets the self-calibration values that a board keeps as an XML document, and
 * holds two helpers for high-pass limits and string splitting. GetSelfCalData and SetSelfCalData
 * both use getHWRangeNode to turn a range value into the ID of a range entry and then work on that
 * entry's elements. SetSelfCalAdminData writes date, time and temperatures into the document's
 * info part. ResetSelfCal builds a new document from the board's default and gives it to the board
 * as its last step, so a failure on the way leaves the current one in place.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfCal.h"

#include "ApiErrorCodes.h"
#include "ApiSupport.h"
#include "Board.h"
#include "CalAccess.h"
#include "CalText.h"
#include "XMLImportResolver.h"
#include "XMLSupport.h"
#include "default_e2promloader.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <charconv>
#include <exception>
#include <memory>

namespace {

void BoardChannelArguments(LogArgBuffer& args, int board, int channel)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
}

void PointerArgument(LogArgBuffer& args, const char* name, const float* value)
{
    // A null pointer is logged as "*NA*" and not read, since callers may leave out outputs they do
    // not need.
    if (value)
        args.AppendFormat(" float* %s = %f (0x%p),", name, static_cast<double>(*value),
                          static_cast<const void*>(value));
    else
        args.AppendFormat(" float* %s = %s (0x%p),", name, "*NA*", static_cast<const void*>(value));
}

void ValueArguments(LogArgBuffer& args, int board, int channel, float fRange, const float* gain, const float* offset,
                    const float* offsetAC)
{
    BoardChannelArguments(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" float fRange = %f,", static_cast<double>(fRange));
        PointerArgument(args, "pfGain", gain);
        PointerArgument(args, "pfOffset", offset);
        PointerArgument(args, "pfOffsetAC", offsetAC);
    }
}

// The element of a range below "SelfCal": "AI<c>/ADC/Range/ID<n>".
pugi::xml_node RangeElement(const pugi::xml_node& selfCal, int channel, int id)
{
    return selfCal.child(("AI" + std::to_string(channel)).c_str())
        .child("ADC")
        .child("Range")
        .child(("ID" + std::to_string(id)).c_str());
}

// The first "<child>" below a "<parent>" of node (the first match of the
// path "parent/child").
pugi::xml_node FirstBelow(const pugi::xml_node& node, const char* parent, const char* child)
{
    // Looks through each parent of that name, not just the first, so a "BoardInfo" without the
    // child does not hide a later one that has it.
    for (const pugi::xml_node candidate : node.children(parent))
        if (const pugi::xml_node found = candidate.child(child))
            return found;
    return pugi::xml_node();
}

// A value as "%g" writes it: six significant digits, exponent as needed.
std::string FormatValue(float value)
{
    char text[32];
    // to_chars ignores the locale, so the decimal separator is a point, which the readers in
    // CalText expect. 0.0001234567 becomes "0.000123457"; digits past the sixth are lost when a
    // value is stored.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                         std::chars_format::general, 6);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

int32_t getHWRangeNode(int board, int channel, float fHWRange, _sValNode* pValNode)
{
    LogArgBuffer args;
    BoardChannelArguments(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" float fHWRange = %f,", static_cast<double>(fHWRange));
        args.AppendFormat(" _sValNode pValNode = 0x%p,,", static_cast<void*>(pValNode));
    }
    ORVAN_LOG_SCOPE("getHWRangeNode", args.c_str());
    const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
    // This pointer keeps the document alive while its nodes are walked below.
    const XmlDocumentPtr base = object ? object->getBaseE2PromXML().document : XmlDocumentPtr();
    if (!base) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    if (!pValNode) {
        ORVAN_LOG_RESULT(ERR_PARAM_INVALID);
        return ERR_PARAM_INVALID;
    }
    // Reset before the search, so an ID of -1 after the call means that no entry was found. The
    // fVal member keeps its old content in that case.
    pValNode->ID = -1;
    const pugi::xml_node list = cal::GetCalAccess(board)->getCalMethodNode(channel, base->document_element()).child("Range");
    // The first entry at or above the request wins, so the list has to rise in value for this to
    // be the smallest fitting range. With 0.25, 1 and 10, a request of 0.5 gives the entry of 1,
    // and a request of 20 ends in the error below.
    for (const pugi::xml_node item : list.children()) {
        if (item.type() != pugi::node_element)
            continue;
        const std::optional<int> id = cal::IdOfName(item.name());
        // An element with another kind of name is logged and skipped, so it does not end the
        // search.
        if (!id) {
            if (LogRecordWanted(LOG_LEVEL_ERROR)) {
                LogArgBuffer name;
                name.AppendFormat(" const char* (pItem.name()) = '%s' (0x%p),", item.name(),
                                  static_cast<const void*>(item.name()));
                ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "getHWRangeNode", name.c_str(), "ID not parsable");
            }
            continue;
        }
        const std::optional<double> value = cal::ParseNumber(cal::NodeText(item));
        // ParseNumber wants the whole text to be a number, so an entry like "10 V" is passed over
        // and not read as 10.
        if (!value)
            continue;
        // Compared as float on purpose: the text "0.1" as a double is slightly smaller than 0.1f,
        // and a request for exactly that range would miss its own entry.
        if (static_cast<float>(*value) >= fHWRange) {
            *pValNode = _sValNode{*id, static_cast<float>(*value)};
            return ERR_NONE;
        }
    }
    ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
    return ERR_INTERNAL_ERROR;
}

int32_t GetSelfCalData(int board, int channel, float fRange, float* pfGain, float* pfOffset, float* pfOffsetAC)
{
    LogArgBuffer args;
    ValueArguments(args, board, channel, fRange, pfGain, pfOffset, pfOffsetAC);
    ORVAN_LOG_SCOPE("GetSelfCalData", args.c_str());
    if (!IsBoardRecordIndex(board)) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    _sValNode node{-1, 0.0f};
    const int32_t range = getHWRangeNode(board, channel, fRange, &node);
    ORVAN_LOG_RESULT(range);
    // Whatever positive result the range lookup gave, the caller sees ERR_INTERNAL_ERROR; the
    // original code goes to the log only.
    if (range > 0)
        return ERR_INTERNAL_ERROR;
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr keep = object->getSelfCalE2PromXML().document;
    const pugi::xml_node selfCal = object->getSelfCalNode();
    // A board without self-calibration data is no error, but the outputs are not written. The
    // caller has to preset them, for example with gain 1 and offset 0.
    if (!selfCal) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Retrieved calibration data");
        return ERR_NONE;
    }
    const pugi::xml_node element = RangeElement(selfCal, channel, node.ID);
    if (!element) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // A missing "Gain" element means factor 1, while one with unreadable text is an error that
    // returns before the offsets are written.
    if (pfGain) {
        *pfGain = 1.0f;
        if (const pugi::xml_node gain = element.child("Gain")) {
            const std::optional<double> value = cal::ScanNumber(cal::NodeText(gain));
            if (!value) {
                ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
                return ERR_INTERNAL_ERROR;
            }
            *pfGain = static_cast<float>(*value);
        }
    }
    // Offsets are treated more mildly than the gain: a missing element and unreadable text both
    // give 0, and a null output is skipped.
    const auto readOffset = [&element](float* out, const char* name) {
        if (!out)
            return;
        *out = 0.0f;
        if (const pugi::xml_node offset = element.child(name))
            if (const std::optional<double> value = cal::ScanNumber(cal::NodeText(offset)))
                *out = static_cast<float>(*value);
    };
    readOffset(pfOffset, "Offset");
    readOffset(pfOffsetAC, "OffsetAC");
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Retrieved calibration data");
    return ERR_NONE;
}

int32_t SetSelfCalData(int board, int channel, float fRange, const float* pfGain, const float* pfOffset,
                       const float* pfOffsetAC)
{
    LogArgBuffer args;
    ValueArguments(args, board, channel, fRange, pfGain, pfOffset, pfOffsetAC);
    ORVAN_LOG_SCOPE("SetSelfCalData", args.c_str());
    _sValNode node{-1, 0.0f};
    const int32_t range = getHWRangeNode(board, channel, fRange, &node);
    ORVAN_LOG_RESULT(range);
    // An unknown board ends here too, because getHWRangeNode finds no base document for it. The
    // code is then ERR_INTERNAL_ERROR, not the ERR_BOARD_NOT_FOUND that GetSelfCalData returns for
    // a bad index.
    if (range > 0)
        return ERR_INTERNAL_ERROR;
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr keep = object->getSelfCalE2PromXML().document;
    const pugi::xml_node selfCal = object->getSelfCalNode();
    // Without self-calibration data nothing is stored, and the call still reports success.
    if (!selfCal)
        return ERR_NONE;
    const pugi::xml_node element = RangeElement(selfCal, channel, node.ID);
    if (!element) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // A null pointer leaves its element as it is, so a caller can update just the offset, for
    // example.
    const struct {
        const float* value;
        const char* name;
    } values[] = {{pfGain, "Gain"}, {pfOffset, "Offset"}, {pfOffsetAC, "OffsetAC"}};
    for (const auto& v : values) {
        if (!v.value)
            continue;
        const pugi::xml_node target = element.child(v.name);
        // Elements are changed but not created. The values are written in table order, so if
        // "Offset" is missing, "Gain" has already been changed when the error is returned.
        if (!target) {
            ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
            return ERR_INTERNAL_ERROR;
        }
        xpugi::set_text(target, FormatValue(*v.value));
    }
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Stored Offset");
    return ERR_NONE;
}

int32_t SetSelfCalAdminData(int board, const std::string& sBaseTemp, const std::string& sConTemp,
                            const std::string& sDate, const std::string& sTime)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" std::string sBaseTemp = '%s',", sBaseTemp.c_str());
        args.AppendFormat(" std::string sConTemp = '%s',", sConTemp.c_str());
        args.AppendFormat(" std::string sDate = '%s',", sDate.c_str());
        args.AppendFormat(" std::string sTime = '%s',", sTime.c_str());
    }
    ORVAN_LOG_SCOPE("SetSelfCalAdminData", args.c_str());
    if (!IsBoardRecordIndex(board)) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    const XmlDocumentPtr document = OrvanBoardMgr::Instance().getBoardAt(board)->getSelfCalE2PromXML().document;
    const pugi::xml_node info =
        document ? FirstBelow(document->document_element(), "BoardInfo", "SelfCal") : pugi::xml_node();
    if (!info) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // The table refers to the caller's strings and does not copy them, which is enough because it
    // is used up within this call.
    const struct {
        const char* name;
        const std::string& text;
    } items[] = {{"Date", sDate}, {"Time", sTime}, {"BaseBoardTemp", sBaseTemp}, {"ConPanelTemp", sConTemp}};
    int32_t rc = ERR_NONE;
    for (const auto& item : items) {
        const pugi::xml_node element = info.child(item.name);
        // Unlike SetSelfCalData, a missing element does not stop the loop: the others are still
        // written, and the error is reported at the end.
        if (!element) {
            ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
            rc = ERR_INTERNAL_ERROR;
            continue;
        }
        xpugi::set_text(element, item.text);
    }
    return rc;
}

int32_t ResetSelfCal(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_SCOPE("ResetSelfCal", args.c_str());
    if (!IsBoardRecordIndex(board)) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    // The log macro works on the scope object declared by ORVAN_LOG_SCOPE, which is why the lambda
    // captures it by reference.
    const auto fail = [&orvanLogScope]() {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return static_cast<int32_t>(ERR_INTERNAL_ERROR);
    };
    if (!OrvanBoardMgr::Exists())
        return fail();
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr current = object->getSelfCalE2PromXML().document;
    if (!current)
        return fail();

    // The board's own feature set survives the reset.
    pugi::xml_document kept;
    // Copied into a document of its own, so the copy depends neither on the old document nor on
    // the one being built.
    if (const pugi::xml_node featureSet =
            current->child("BaseEEPROM").child("BoardInfo").child("SelfCal").child("FeatureSet"))
        kept.append_copy(featureSet);

    pugi::xml_document defaults;
    if (!DefaultE2PromLoader::FindDefault(*object, false, defaults) || !defaults.document_element())
        return fail();
    const pugi::xml_node defaultRoot = defaults.document_element();
    const pugi::xml_node selfCal = defaultRoot.child("SelfCal");
    if (!selfCal)
        return fail();

    // The new document starts with the default's root name, its attributes and the "SelfCal" part.
    // Other children of the default root are left behind, apart from the info part added further
    // down.
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = document->append_child(defaultRoot.name());
    for (const pugi::xml_attribute attribute : defaultRoot.attributes())
        root.append_copy(attribute);
    if (!root.append_copy(selfCal))
        return fail();
    std::string path;
    // Held in a variable until the resolver is done, because the context handed to it is a node of
    // this document. If the listing cannot be loaded, resolving goes on without it, and an import
    // left over is caught afterwards.
    const xpugi::shared_document listing = LoadListingXML("BoardListing.xml", path);
    try {
        XMLImportResolver resolver(0);
        if (listing)
            resolver.addContext(listing->document_element().child("GlobalUsedListing"), "GlobalUsedListing");
        resolver.resolve(root);
    } catch (const std::exception& error) {
        ORVAN_LOG(LOG_LEVEL_ERROR, error.what());
        return fail();
    }
    // An import left open would store a half-built document.
    if (root.select_node(".//ImportFrom"))
        return fail();
    // The info part is optional in the default, but if it exists, a failed copy ends the reset.
    if (const pugi::xml_node info = FirstBelow(defaultRoot, "BoardInfo", "SelfCal"))
        if (!root.append_child("BoardInfo").append_copy(info))
            return fail();
    // The board's feature set replaces the default's, or is appended if the default has an info
    // part without one. The copy is inserted before the old element is removed, since that element
    // marks the position.
    if (const pugi::xml_node featureSet = kept.first_child()) {
        pugi::xml_node base = document->child("BaseEEPROM");
        if (pugi::xml_node target = base.child("BoardInfo").child("SelfCal").child("FeatureSet")) {
            target.parent().insert_copy_after(featureSet, target);
            target.parent().remove_child(target);
        } else if (pugi::xml_node info = base.child("BoardInfo").child("SelfCal")) {
            info.append_copy(featureSet);
        }
    }
    // The first change to the board itself. Each failure above returned earlier and left its
    // current document as it was.
    object->setSelfCalE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    return ERR_NONE;
}

int32_t GetHighestLowestHPF_Val(int board, int channel, float* pfHPF_Val_min, float* pfHPF_Val_max)
{
    LogArgBuffer args;
    BoardChannelArguments(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        PointerArgument(args, "pfHPF_Val_min", pfHPF_Val_min);
        PointerArgument(args, "pfHPF_Val_max", pfHPF_Val_max);
    }
    ORVAN_LOG_SCOPE("GetHighestLowestHPF_Val", args.c_str());
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    if (!pfHPF_Val_min || !pfHPF_Val_max)
        return ERR_PARAM_INVALID;
    // The limits come from the board model's property for the "Calibration" mode, whatever mode
    // the channel is set to at the moment.
    const Prop::Property* property =
        Prop::findChannelModeProperty(GetBoardModel(board), channel, CHANNEL_TYPE_AI, "Calibration", "hpfilter_val");
    if (!property) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return WARNING_AI_HPFILTER_VAL_NOT_USED;
    }
    const PropMinMax extremes = GetMinMaxPropValue(*property);
    // A negative index means that the property offered no value to compare. The outputs are
    // written only on success.
    if (extremes.minIndex < 0)
        return WARNING_AI_HPFILTER_VAL_NOT_USED;
    *pfHPF_Val_min = extremes.minValue;
    *pfHPF_Val_max = extremes.maxValue;
    return ERR_NONE;
}

int SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& list,
                bool keepEmpty)
{
    // An empty separator would be found at the same place again and again, and the loop would not
    // end. Empty text gives no part even with keepEmpty.
    if (text.empty() || separator.empty())
        return 0;
    int appended = 0;
    const auto append = [&](std::string part) {
        // Parts are added behind what the list already holds, and the function's result counts
        // just the new ones. "a,,b" split at "," adds three parts with keepEmpty and two without.
        if (keepEmpty || !part.empty()) {
            list.push_back(std::move(part));
            ++appended;
        }
    };
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        append(text.substr(start, at - start));
        // The search goes on behind the whole separator, so matches do not overlap: "a---b" split
        // at "--" gives "a" and "-b".
        start = at + separator.size();
    }
    // The rest after the last separator, or the whole text if there was none. For "a," it is empty
    // and is added only with keepEmpty.
    append(text.substr(start));
    return appended;
}
