/*
 * Turns a board's settings into a configuration XML document and back. Building walks the board's
 * property document and reads each property through the string items; applying walks a
 * configuration document and writes each value through them. Both walks also produce a result
 * document, and the board object keeps the latest configuration and result. The item handlers at
 * the end wrap these two walks for text, files, the last saved configuration and the defaults. The
 * defaults are obtained by resetting the live settings, building the document and putting the
 * settings back.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "BoardSaveLoad.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "BoardReset.h"
#include "NestedCalls.h"
#include "ChannelPropSupport.h"
#include "CommandIds.h"
#include "DriverInitXML.h"
#include "FilePaths.h"
#include "XMLBase.h"
#include "boardInfoSystemInfo.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "uni_files.h"

#include <strings.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

bool OutsideRecords(int board) { return board < 0 || board >= kBoardRecordCount; }

OrvanBoard* Board(int board) { return OrvanBoardMgr::Instance().getBoardAt(board); }

// A document object without a root element counts as no document.
bool HasDocument(const XmlDocumentPtr& document) { return document && document->document_element(); }

bool SameNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// "BoardId%02d": the target the configuration reads and writes through.
std::string ConfigTarget(int board)
{
    char text[32];
    // The width is a minimum: board 5 gives "BoardId05" and board 128 gives "BoardId128".
    std::snprintf(text, sizeof text, "BoardId%02d", board);
    return text;
}

// A property node is simple when it has no children or only one text child.
bool IsSimple(const pugi::xml_node& node)
{
    // The two walks use this differently: BuildConfigNode ignores simple nodes, as they only
    // describe a property, while ApplyConfigNode writes them as values.
    const pugi::xml_node first = node.first_child();
    return !first || (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata));
}

std::string FormatConfigResult(int32_t rc)
{
    // Negative codes are warnings and positive ones errors, so 100010 gives a text starting with
    // "Error 100010, ".
    if (rc == ERR_NONE)
        return "OK";
    char text[1024];
    std::snprintf(text, sizeof text, rc < 0 ? "Warning %d, %s" : "Error %d, %s", rc, ErrorConstantToString(rc));
    return text;
}

void AppendConfigResultNode(pugi::xml_node resultNode, const char* name, int32_t rc)
{
    // Successful settings are recorded only in verbose mode, so by default the result document
    // lists just warnings and errors.
    if ((rc == ERR_NONE && !IsResultTypeVerbose()) || !name || !*name || !resultNode)
        return;
    xpugi::set_text(resultNode.append_child(name), FormatConfigResult(rc));
}

// Builds the configuration and result elements of one property-document
// node; merges every read into rc and answers whether something was
// reported. handled tells the caller that the node counted.
bool BuildConfigNode(const pugi::xml_node& node, pugi::xml_node configParent, pugi::xml_node resultParent,
                     const std::string& target, bool topLevel, bool& handled, int32_t& rc)
{
    handled = false;
    const pugi::xml_attribute config = node.attribute("Config");
    // A node marked this way is left out with everything below it and does not count as handled
    // for its parent.
    if (config && (SameNoCase(config.value(), "Derived") || SameNoCase(config.value(), "False")))
        return false;
    // Stays unhandled on purpose: a parent whose element children are all simple finds no handled
    // child and is therefore read as a property itself.
    if (IsSimple(node))
        return false;

    pugi::xml_node configNode = configParent;
    pugi::xml_node resultNode = resultParent;
    std::string nodeTarget = target;
    // Top-level nodes, meaning the sections and the Mode blocks, add neither an element nor a path
    // part; their children land directly in the parent's element. Any other node extends the
    // target, so "BoardId05" and a node "AcqProp" give "BoardId05/AcqProp".
    if (!topLevel) {
        configNode = configParent.append_child(node.name());
        resultNode = resultParent.append_child(node.name());
        if (const pugi::xml_attribute unit = node.attribute("Unit"))
            configNode.append_attribute("Unit") = unit.value();
        nodeTarget = target + "/" + node.name();
    }

    bool reported = false;
    bool childHandled = false;
    bool modeSeen = false;
    bool modeError = false;
    bool blockMatch = false;
    std::string mode;
    int32_t modeResult = ERR_NONE;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const bool isMode = SameNoCase(child.name(), "Mode");
        bool visited = true;
        bool childReported = false;
        bool handledChild = false;
        if (isMode) {
            // A channel can have several Mode blocks, one for each mode. The current mode is read
            // once, at the first block, and the later blocks are compared with that value.
            if (!modeSeen) {
                modeSeen = true;
                modeResult = nested::GetParamStruct_str(nodeTarget, "Mode", mode);
                AppendConfigResultNode(resultNode, "Mode", modeResult);
                if (modeResult == ERR_NONE)
                    xpugi::set_text(configNode.append_child("Mode"), mode);
                else {
                    // A warning counts here too. Without a known mode no block can be chosen, so
                    // all Mode blocks are passed over.
                    modeError = true;
                    reported = true;
                }
            }
            if (!modeError)
                if (const pugi::xml_attribute blockMode = child.attribute("Mode"))
                    blockMatch = SameNoCase(blockMode.value(), mode.c_str());
            // Only the block of the current mode is walked, so properties of the other modes do
            // not appear in the configuration.
            if (modeError || !blockMatch)
                visited = false;
            else
                childReported = BuildConfigNode(child, configNode, resultNode, nodeTarget, true, handledChild, rc);
        } else {
            childReported = BuildConfigNode(child, configNode, resultNode, nodeTarget, false, handledChild, rc);
        }
        if (!visited)
            continue;
        reported = reported || childReported;
        childHandled = childHandled || handledChild;
        rc = CombineResults(rc, modeResult);
    }

    // At least one child counted, so this node is a group and has no value of its own. Its result
    // element is dropped when nothing below it was reported, unless verbose results are wanted.
    if (childHandled) {
        if (!topLevel && !reported && !IsResultTypeVerbose())
            resultParent.remove_child(resultNode);
        handled = true;
        return reported;
    }
    // A Mode block counts as handled even when it holds no properties. Its parent is then treated
    // as a group and is not read as a property.
    handled = true;
    if (topLevel)
        return reported;

    // A property: its value is read through the parent's target.
    std::string value;
    // The node's own name is the item here, so the read uses the parent's target and not
    // nodeTarget.
    const int32_t read = nested::GetParamStruct_str(target, node.name(), value);
    // A value of another quantity than the property's unit belongs to
    // another mode of the channel: the property is left out of both
    // documents.
    if (read <= 0) {
        const Scalar scalar = ParseScalar(value.c_str(), KeywordLookup());
        const UnitCode unit = UnitCodeFromCStr(node.attribute("Unit").value());
        // A property with unit "V" whose read answers a current, for example, is left out. Values
        // that do not parse as a scalar and properties without a unit pass this check.
        if (scalar.IsValid() && unit != UNIT_NONE && !scalar.IsConvertibleTo(unit)) {
            configParent.remove_child(configNode);
            resultParent.remove_child(resultNode);
            return reported;
        }
    }
    rc = CombineResults(rc, read);
    // An unused parameter disappears from the configuration, though a warning from its read can
    // still show in the results. After any other warning or an error, the element stays in the
    // configuration without a value.
    if (read <= 0 && SameNoCase(value.c_str(), "PARAM_NOT_USED"))
        configParent.remove_child(configNode);
    else if (read == ERR_NONE)
        xpugi::set_text(configNode, value);
    else
        reported = true;
    // The element was created before it was known whether this node is a group or a property. For
    // a property it is replaced by one that carries the result text, or by none when the read
    // succeeded without verbose mode.
    resultParent.remove_child(resultNode);
    AppendConfigResultNode(resultParent, node.name(), read);
    return reported || read != ERR_NONE;
}

// Applies one configuration node; merges every setting into rc and answers
// whether something was reported.
bool ApplyConfigNode(const pugi::xml_node& node, pugi::xml_node resultParent, const std::string& target,
                     bool topLevel, bool parentHasMode, bool groupDone, int32_t& rc)
{
    if (!IsSimple(node)) {
        // The parent has already applied "AcqProp" ahead of its other children, so the regular
        // loop must not apply it a second time.
        if (groupDone && SameNoCase(node.name(), "AcqProp"))
            return false;
        pugi::xml_node resultNode = resultParent;
        std::string nodeTarget = target;
        if (!topLevel) {
            resultNode = resultParent.append_child(node.name());
            nodeTarget = target + "/" + node.name();
        }
        // The mode is written before anything else in the node, because the remaining values were
        // read under that mode. If it fails, the rest of the node is skipped and its result
        // element stays to show the error.
        const pugi::xml_node mode = node.child("Mode");
        if (mode) {
            const int32_t set = nested::SetParamStruct_str(nodeTarget, "Mode", xpugi::node_text(mode));
            AppendConfigResultNode(resultNode, "Mode", set);
            rc = CombineResults(rc, set);
            if (set > 0)
                return true;
        }
        bool reported = false;
        // Applied ahead of the other children wherever it stands in the document. The flag passed
        // in the loop below makes that loop skip it.
        const pugi::xml_node acquisition = node.child("AcqProp");
        if (acquisition)
            reported = ApplyConfigNode(acquisition, resultNode, nodeTarget, false, static_cast<bool>(mode), false, rc);
        for (const pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (ApplyConfigNode(child, resultNode, nodeTarget, false, static_cast<bool>(mode),
                                static_cast<bool>(acquisition), rc))
                reported = true;
        }
        // Removes the group's result element again when nothing below it was reported, so the
        // result document holds no empty branches outside verbose mode.
        if (!reported && !topLevel && !IsResultTypeVerbose())
            resultParent.remove_child(resultNode);
        return reported;
    }
    // The parent has already written the mode, and writing it again could disturb the values set
    // since.
    if (parentHasMode && SameNoCase(node.name(), "Mode"))
        return false;
    int32_t set = nested::SetParamStruct_str(target, node.name(), xpugi::node_text(node));
    // Settings refused because the acquisition is running count as applied, so they appear neither
    // as an error in the result document nor in the merged result.
    if (set == ERR_DAQ_ALREADY_STARTED)
        set = ERR_NONE;
    AppendConfigResultNode(resultParent, node.name(), set);
    rc = CombineResults(rc, set);
    return set != ERR_NONE;
}

// Writes the document to the path the caller gave; the result text is
// emptied. false when it could not be written.
bool SaveToGivenPath(const pugi::xml_document& document, std::string& result)
{
    // The string carries the path in and the answer out, so the path must be copied before the
    // string is emptied. An empty path fails without an attempt to write.
    const std::string path = result;
    result.clear();
    return !path.empty() && SaveXML(document, path);
}

// Parses the text as the board's new configuration and applies it.
int32_t ApplyConfigText(int board, const char* text)
{
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result parsed = document->load_string(text, pugi::parse_default);
    // A text that does not parse leaves the board's earlier configuration in place.
    if (!parsed) {
        LogParsingErrors(parsed);
        return ERR_INTERNAL_ERROR;
    }
    // GetBoardResultsXML takes the configuration from the board object, so the document has to be
    // stored there first.
    Board(board)->setConfigXML(document);
    return GetBoardResultsXML(board);
}

} // namespace

// --- board configurations -------------------------------------------------------

int32_t GetBoardConfigXML(int board)
{
    // Builds the configuration and result documents from the current settings and stores both in
    // the board object. The answer merges the results of all reads, so an error can come back
    // although both documents were built and stored.
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = Board(board);
    const XmlDocumentPtr properties = object->getPropertiesXML();
    if (!HasDocument(properties))
        return ERR_INTERNAL_ERROR;
    try {
        auto config = std::make_shared<pugi::xml_document>();
        pugi::xml_node root = config->append_child("Configuration");
        root.append_child("Acquisition");
        root.append_child("Channel");
        auto results = std::make_shared<pugi::xml_document>();
        // The copy is taken while the configuration holds just its two empty parts, so the results
        // get the same frame. BoardInfo is appended afterwards and therefore stays out of the
        // result document.
        results->reset(*config);
        root.append_child("BoardInfo");
        const std::string target = ConfigTarget(board);

        const pugi::xml_node propertyRoot = properties->document_element();
        int32_t rc = ERR_NONE;
        // Pairs each section of the property document with the part of the configuration it fills.
        static const struct {
            const char* section;
            const char* part;
        } kSections[] = {{"AcquisitionProperties", "Acquisition"}, {"ChannelProperties", "Channel"}};
        for (const auto& entry : kSections) {
            const pugi::xml_node section = propertyRoot.child(entry.section);
            const pugi::xml_node configPart = root.child(entry.part);
            const pugi::xml_node resultPart = results->document_element().child(entry.part);
            if (!section || !configPart || !resultPart)
                return ERR_INTERNAL_ERROR;
            bool handled = false;
            BuildConfigNode(section, configPart, resultPart, target, true, handled, rc);
        }
        pugi::xml_node boardInfo = root.child("BoardInfo");
        // Identity elements missing from the property document are passed over. The board name
        // copied here is what FindLastBoardConfigFile later compares to decide whether a saved
        // file belongs to the board.
        for (const char* path : {"BoardInfo/BoardName", "BoardInfo/SerialNumber", "BoardInfo/BaseBoard/BaseModel",
                                 "BoardInfo/BaseBoard/BaseVersion", "BoardInfo/ConPanel/ConModel",
                                 "BoardInfo/ConPanel/ConVersion"})
            if (const pugi::xml_node found = SelectSingleNode(propertyRoot, path))
                boardInfo.append_copy(found);
        // The board object is changed only once both documents are complete, so an early return
        // above leaves the earlier pair untouched.
        object->setConfigXML(config);
        object->setConfigResultXML(results);
        return rc;
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
}

// Applies the stored configuration to the board and stores what came of it as the result document.
// A board without a configuration answers 0 and nothing is written.
int32_t GetBoardResultsXML(int board)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = Board(board);
    const XmlDocumentPtr config = object->getConfigXMLShared();
    if (!HasDocument(config))
        return ERR_NONE;
    try {
        auto results = std::make_shared<pugi::xml_document>();
        pugi::xml_node root = results->append_child("Results");
        root.append_child("Acquisition");
        root.append_child("Channel");
        const std::string target = ConfigTarget(board);
        int32_t rc = ERR_NONE;
        for (const char* part : {"Acquisition", "Channel"}) {
            const pugi::xml_node configPart = config->document_element().child(part);
            const pugi::xml_node resultPart = root.child(part);
            if (!configPart || !resultPart)
                return ERR_INTERNAL_ERROR;
            // An empty part counts as a simple node, and ApplyConfigNode would write it as an item
            // named "Acquisition" or "Channel". The check prevents that.
            if (configPart.first_child())
                ApplyConfigNode(configPart, resultPart, target, true, false, false, rc);
        }
        object->setConfigResultXML(results);
        return rc;
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
}

namespace {

// The settings of a record that a logical reset changes, back from a saved
// copy; the device handle, ring, flags, identity and sample count stay as
// they are (the polls read them meanwhile).
void RestoreBoardSettings(BOARD_PROP& to, const BOARD_PROP& from)
{
    // This list has to cover every setting that ResetBoardLogical changes. A setting missing here
    // would keep its default value after a mere query for the default configuration.
    to.AcqProp = from.AcqProp;
    to.SigRoute = from.SigRoute;
    for (int i = 0; i < 2; ++i) {
        to.IntSig[i] = from.IntSig[i];
        to.IntSigChanged[i] = from.IntSigChanged[i];
        to.IntSigEnable[i] = from.IntSigEnable[i];
    }
    to.channels = from.channels;
    to.backupChannels = from.backupChannels;
    to.channelStates = from.channelStates;
    to.AcqPropChanged = from.AcqPropChanged;
    to.SigRouteChanged = from.SigRouteChanged;
    for (int i = 0; i < 6; ++i)
        to.channelGroups[i] = from.channelGroups[i];
    to.refValue = from.refValue;
    to.refMode = from.refMode;
    // The logical reset raises this flag, so it is put back too; asking for the defaults does not
    // mark the board as reset.
    to.logicalResetDone = from.logicalResetDone;
}

} // namespace


int32_t GetDefaultBoardConfigXML(int board, std::string& text)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    text.clear();
    // The defaults are taken from the board's own settings reset in place and
    // put back afterwards, so the board's settings are the same before and
    // after; only its configuration documents show the defaults.
    const bool virtualBoard = board == kVirtualBoard;
    // Polls read the record's handle, ring and flags without the API mutex
    // and its sample count and oversampling factor under the sample-count
    // mutex: the record is saved under that mutex, and only the settings a
    // logical reset changes are put back, under it too.
    BOARD_PROP saved;
    // The virtual board's record is neither saved nor put back.
    if (!virtualBoard) {
        // The lock covers just the copy and is released before the logical reset starts. The
        // destructor below takes the same mutex again for the restore.
        std::lock_guard<std::mutex> lock(BoardSampleCountMutex());
        CopyBoardProp(saved, BoardProps[board]);
    }
    // Puts the settings back on every way out of the function, including the early returns. It
    // refers to the saved copy, which is declared before it and so outlives it.
    struct Restore {
        bool active;
        BOARD_PROP& from;
        BOARD_PROP& to;
        ~Restore()
        {
            if (!active)
                return;
            std::lock_guard<std::mutex> lock(BoardSampleCountMutex());
            RestoreBoardSettings(to, from);
        }
    } restore{!virtualBoard, saved, BoardProps[board]};
    // A failing logical reset is only logged: the document shows what the
    // defaults gave. A failing build is answered, so that the document of an
    // earlier call is never passed off as the defaults.
    LogBoardResult(ResetBoardLogical(board), s_SourceTag, "GetDefaultBoardConfigXML", board, __LINE__);
    const int32_t built = GetBoardConfigXML(board);
    LogBoardResult(built, s_SourceTag, "GetDefaultBoardConfigXML", board, __LINE__);
    // Only errors end the call. A warning from the build is logged, and the call still answers 0
    // with the text filled.
    if (built > 0)
        return built;
    const XmlDocumentPtr config = Board(board)->getConfigXMLShared();
    if (!HasDocument(config))
        return ERR_INTERNAL_ERROR;
    text = xpugi::node_to_string(*config, false);
    return ERR_NONE;
}

// The number is not padded, unlike in ConfigTarget: board 5 gives "Board5_Config.XML".
std::string BoardConfigFileName(int board) { return "Board" + std::to_string(board) + "_Config.XML"; }

int32_t FindLastBoardConfigFile(int board, std::string& path)
{
    // Emptied first, so the path is set only when a matching file was found.
    path.clear();
    std::string folder;
    if (GetSystemXMLFolder(folder) != ERR_NONE)
        return WARNING_LAST_CONFIG_NOT_FOUND;
    const std::string candidate = folder + "/" + BoardConfigFileName(board);
    pugi::xml_document saved;
    // A file that exists but does not parse is treated as if there were none.
    if (!uni::FileExists(candidate) || !saved.load_file(candidate.c_str(), pugi::parse_default))
        return WARNING_LAST_CONFIG_NOT_FOUND;
    const pugi::xml_node savedName = SelectSingleNode(saved.document_element(), "BoardInfo/BoardName");
    if (!savedName)
        return WARNING_LAST_CONFIG_NOT_FOUND;
    std::string current;
    // This value is the fallback for a board without a property document or without a model name
    // in it. The read must succeed even when the model name replaces it below.
    if (ReadBoardNameItem(board, current) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    // The saved name is the model name of the property document the file
    // was written from (the catalogue name with its channel count or panel),
    // while the board's name item answers its catalogue name: the file
    // belongs to the board when it names the model of the board's own
    // property document.
    const XmlDocumentPtr properties = Board(board)->getPropertiesXML();
    if (HasDocument(properties))
        if (const pugi::xml_node model = SelectSingleNode(properties->document_element(), "BoardInfo/BoardName"))
            current = xpugi::node_text(model);
    if (xpugi::node_text(savedName) != current)
        return WARNING_LAST_CONFIG_NOT_FOUND;
    path = candidate;
    return ERR_NONE;
}

int32_t SaveBoardConfigFile(int board)
{
    std::string folder;
    if (GetSystemXMLFolder(folder) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    std::string path = folder + "/" + BoardConfigFileName(board);
    // The path goes in through the result string of a read, the same convention that
    // SaveToGivenPath follows.
    return nested::GetParamStruct_str("BoardId" + std::to_string(board), "configfile", path);
}

// --- items -------------------------------------------------------------------------

int32_t GetConfig_Str(int board, int, std::string& result)
{
    // The build checks the range itself, so for an unknown board its error is what the next check
    // hands back. If the build fails for a valid board, a configuration stored earlier is still
    // returned, together with the error code.
    const int32_t rc = GetBoardConfigXML(board);
    if (OutsideRecords(board))
        return rc;
    const XmlDocumentPtr config = Board(board)->getConfigXMLShared();
    if (!HasDocument(config))
        return ERROR_CONFIG_XML_NULL;
    result = xpugi::node_to_string(*config, false);
    return rc;
}

int32_t GetConfigFile_Str(int board, int, std::string& result)
{
    const int32_t rc = GetBoardConfigXML(board);
    if (OutsideRecords(board))
        return rc;
    const XmlDocumentPtr config = Board(board)->getConfigXMLShared();
    if (!HasDocument(config))
        return ERROR_CONFIG_XML_NULL;
    // A failed write takes precedence over the result of the build. On entry the result string
    // holds the destination path.
    if (!SaveToGivenPath(*config, result))
        return ERR_INTERNAL_ERROR;
    return rc;
}

int32_t SetConfig_Str(int board, int, const char* value)
{
    if (!value)
        return ERR_PARAM_INVALID;
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    return ApplyConfigText(board, value);
}

int32_t SetConfigFile_Str(int board, int, const char* value)
{
    if (!value)
        return ERR_PARAM_INVALID;
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    if (!uni::FileExists(value))
        return ERROR_CONFIG_FILE_NOT_FOUND;
    const XmlDocumentPtr loaded = OpenXML(value);
    OrvanBoard* object = Board(board);
    // Stored before the null check, so a file that could not be loaded clears the board's earlier
    // configuration. SetConfig_Str differs here, as it keeps the earlier one when the text does
    // not parse.
    object->setConfigXML(loaded);
    if (!loaded)
        return ERR_INTERNAL_ERROR;
    return GetBoardResultsXML(board);
}

int32_t GetLastConfig_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    std::string path;
    // Every failure of the search, including an unreadable board name, is answered as the same
    // warning with an empty result.
    if (FindLastBoardConfigFile(board, path) != ERR_NONE || path.empty()) {
        result.clear();
        return WARNING_LAST_CONFIG_NOT_FOUND;
    }
    pugi::xml_document saved;
    if (!saved.load_file(path.c_str(), pugi::parse_default))
        return WARNING_LAST_CONFIG_NOT_FOUND;
    result = xpugi::document_to_string(saved, false);
    return ERR_NONE;
}

int32_t GetLastConfigFile_Str(int board, int, std::string& result)
{
    std::string path;
    if (FindLastBoardConfigFile(board, path) != ERR_NONE || path.empty())
        return WARNING_LAST_CONFIG_NOT_FOUND;
    // The file is parsed and written out anew instead of being copied, so only well-formed XML
    // reaches the given path.
    pugi::xml_document saved;
    if (!saved.load_file(path.c_str(), pugi::parse_default))
        return WARNING_LAST_CONFIG_NOT_FOUND;
    return SaveToGivenPath(saved, result) ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int32_t SetLastConfig_Str(int board, int, const char*)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    std::string path;
    if (FindLastBoardConfigFile(board, path) != ERR_NONE || path.empty())
        return ERROR_LAST_CONFIG_NOT_FOUND;
    // The saved file is applied through the board's own "configfile" item. A warning counts as
    // failure here, since every result other than 0 is turned into the error.
    if (nested::SetParamStruct_str("BoardId" + std::to_string(board), "configfile", path) != ERR_NONE)
        return ERROR_LAST_CONFIG_FAILED;
    return ERR_NONE;
}

int32_t GetDefaultConfig_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    std::string text;
    const int32_t rc = GetDefaultBoardConfigXML(board, text);
    // On an error the caller's string keeps its earlier content.
    if (rc <= 0)
        result = text;
    return rc;
}

int32_t GetDefaultConfigFile_Str(int board, int, std::string& result)
{
    std::string text;
    // The text was taken while the defaults were in place, and the board's settings have been put
    // back by the time this call returns.
    if (GetDefaultBoardConfigXML(board, text) != ERR_NONE)
        return ERROR_DEFAULT_CONFIG_NOT_FOUND;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(text.c_str(), pugi::parse_default);
    if (!parsed) {
        LogParsingErrors(parsed);
        return ERROR_DEFAULT_CONFIG_FAILED;
    }
    return SaveToGivenPath(document, result) ? ERR_NONE : ERROR_DEFAULT_CONFIG_FAILED;
}

// The value is only logged. The defaults come from the property model, not from the caller.
int32_t SetDefaultConfig_Str(int board, int, const char* value)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" void* String = 0x" ORVAN_PTR ",", ORVAN_PTR_ARG(value));
        ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "SetDefaultConfig_Str", args.c_str(), "Call");
    }
    std::string text;
    // This call leaves the settings as they were before, so the defaults take effect only when the
    // parsed document is applied at the end.
    if (GetDefaultBoardConfigXML(board, text) != ERR_NONE)
        return ERROR_DEFAULT_CONFIG_NOT_FOUND;
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result parsed = document->load_string(text.c_str(), pugi::parse_default);
    Board(board)->setConfigXML(document);
    if (!parsed) {
        LogParsingErrors(parsed);
        return ERROR_DEFAULT_CONFIG_FAILED;
    }
    // Warnings from applying are answered as success; the result document still lists them.
    return GetBoardResultsXML(board) > 0 ? ERROR_DEFAULT_CONFIG_FAILED : ERR_NONE;
}

int32_t GetConfigResult_Str(int board, int, std::string& result)
{
    // The stored document belongs to whichever walk ran last. Reading the configuration after
    // applying one therefore replaces the results of the applying with those of the reading.
    const XmlDocumentPtr results = Board(board)->getConfigResultXML();
    if (!HasDocument(results))
        return ERROR_CONFIG_RESULT_NULL;
    result = xpugi::node_to_string(*results, false);
    return ERR_NONE;
}

int32_t GetConfigResultFile_Str(int board, int, std::string& result)
{
    const XmlDocumentPtr results = Board(board)->getConfigResultXML();
    if (!HasDocument(results))
        return ERROR_CONFIG_RESULT_NULL;
    // The caller passes the destination path in the result string, which comes back empty.
    return SaveToGivenPath(*results, result) ? ERR_NONE : ERR_INTERNAL_ERROR;
}
