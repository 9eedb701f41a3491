// The XML path interface: the documents an XML target names, and the read
// (XPath query) and write (node, attribute or element replacement) on them.
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"

#include "ApiErrorCodes.h"
#include "ApiStrInternal.h"
#include "ApiSupport.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "ServiceQueries.h"

#include <cctype>
#include <string>

// The XML workers' records name the file of the string workers, as they did
// before the two were split.
namespace { [[maybe_unused]] const char* const s_SourceTag = "ApiStrCommands.cpp"; }

using namespace strcmd;

namespace {

// A valid XML element name (letters, digits, '.', '-', '_', ':' and any
// non-ASCII byte; not beginning with a digit, '.' or '-').
bool IsElementName(const std::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool start = std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
        const bool inner = start || std::isdigit(c) || c == '.' || c == '-';
        if (!(i == 0 ? start : inner))
            return false;
    }
    return true;
}

// The answer of one selected node of an XML read.
std::string NodeAnswer(const pugi::xpath_node& selected)
{
    if (selected.attribute())
        return xpugi::value_of(selected.attribute());
    const pugi::xml_node node = selected.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return xpugi::node_text(node);
    if (!node.first_child())
        return std::string();
    const pugi::xml_node only = node.first_child();
    if (node.type() == pugi::node_element && !only.next_sibling() &&
        (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return xpugi::node_text(node);
    return xpugi::node_to_string(node, false);
}

// The base node of an XML call: the root element, or the first node the rest
// selects below it. An invalid rest raises pugi::xpath_exception.
pugi::xml_node BaseNode(const pugi::xml_node& root, const std::string& rest, bool retry)
{
    if (rest.empty())
        return root;
    pugi::xml_node base = retry ? SelectSingleNode(root, rest) : pugi::xml_node();
    if (!base)
        base = FindChildNode(root, rest);
    return base;
}

} // namespace

// ---------------------------------------------------------------------------
// XML workers

int32_t SelectXmlDocument(SelectedXmlDocument* out, int index, int /*subIndex*/, int type)
{
    if (!out)
        return ERR_PARAM_INVALID;
    *out = SelectedXmlDocument();
    // Only the 129 board records exist.
    if (index < 0 || index >= kBoardRecordCount)
        return ERR_BOARD_NO_NOT_VALID;
    xpugi::shared_document document;
    int32_t missing = ERR_TARGET_UNKNOWN;
    switch (type) {
    case TARGETTYPE_XML_BASEEEPROM:
        document = GetBoardXmlDocument(index, BoardDocument::BaseEEProm);
        break;
    case TARGETTYPE_XML_CONEEPROM:
        document = GetBoardXmlDocument(index, BoardDocument::ConEEProm);
        break;
    case TARGETTYPE_XML_BASEEEPROMSELFCAL:
        document = GetBoardXmlDocument(index, BoardDocument::SelfCal);
        break;
    case TARGETTYPE_XML_BOARDPROPERTIES:
        document = GetBoardXmlDocument(index, BoardDocument::Properties);
        missing = ERR_INTERNAL_ERROR;
        break;
    case TARGETTYPE_XML_AITEDSEX:
        document = GetBoardXmlDocument(index, BoardDocument::TedsEx);
        missing = ERR_INTERNAL_ERROR;
        break;
    case TARGETTYPE_XML_ENCPROPERTIES:
        document = GetEnclosureXmlDocument(index);
        missing = ERR_INTERNAL_ERROR;
        break;
    default:
        break;
    }
    if (!document)
        return missing;
    out->document = document;
    out->root = document->document_element();
    return ERR_NONE;
}

int32_t EvaluateXmlRead(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                        std::string& result)
{
    result.clear();
    int32_t rc = ERR_NONE;
    try {
        const pugi::xml_node base = BaseNode(root, rest, false);
        if (!base)
            return ERR_TARGET_UNKNOWN;
        const pugi::xpath_query query(item.c_str());
        char text[512];
        switch (query.return_type()) {
        case pugi::xpath_type_node_set: {
            const pugi::xpath_node_set nodes = query.evaluate_node_set(base);
            if (nodes.empty())
                return ERR_TARGET_UNKNOWN;
            result = NodeAnswer(nodes.first());
            if (nodes.size() > 1)
                rc = WARNING_XML_XPATH_MULTIPLE_RESULT_NODES;
            break;
        }
        case pugi::xpath_type_number:
            // Fixed notation with six decimals; every double fits the buffer.
            FormatString(text, sizeof text, "%lf", query.evaluate_number(base));
            result = text;
            break;
        case pugi::xpath_type_string:
            result = query.evaluate_string(base);
            break;
        case pugi::xpath_type_boolean:
            FormatString(text, sizeof text, "%i", query.evaluate_boolean(base) ? 1 : 0);
            result = text;
            break;
        default:
            break;
        }
    } catch (const pugi::xpath_exception&) {
        return ERROR_XML_XPATH_COMPILATION_ERROR;
    }
    for (char& c : result)
        if (c == '\n' || c == '\r')
            c = ' ';
    return rc;
}

int32_t ApplyXmlWrite(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                      const std::string& value)
{
    try {
        pugi::xml_node base = BaseNode(root, rest, true);
        if (!base)
            return ERR_TARGET_UNKNOWN;
        pugi::xpath_node chosen = xpugi::select_node(base, item);
        if (!chosen) {
            // Only a plain element name may be created; a path or any other
            // expression that selects nothing names no node.
            if (item.find('/') != std::string::npos || !IsElementName(item))
                return ERR_TARGET_UNKNOWN;
            chosen = pugi::xpath_node(base.append_child(item.c_str()));
            if (!chosen)
                return ERR_INTERNAL_ERROR;
        }
        if (chosen.attribute()) {
            xpugi::set_value(chosen.attribute(), value);
            return ERR_NONE;
        }
        pugi::xml_node node = chosen.node();
        pugi::xml_document parsed;
        if (node.type() != pugi::node_element || !parsed.load_string(value.c_str(), pugi::parse_default)) {
            xpugi::set_text(node, value);
            return ERR_NONE;
        }
        // The replacement keeps a name that makes a well-formed document:
        // the item when it is an element name, else the name of the element
        // it replaces.
        pugi::xml_node replacement = parsed.document_element();
        SetNodeName(replacement, IsElementName(item) ? item : std::string(node.name()));
        return xpugi::replace_child(node.parent(), replacement, node) ? ERR_NONE : ERR_INTERNAL_ERROR;
    } catch (const pugi::xpath_exception&) {
        return ERROR_XML_XPATH_COMPILATION_ERROR;
    }
}

namespace {

// Parses an XML target and selects its document; 0 or the failure code.
int32_t SelectXmlTarget(const std::string& target, SelectedXmlDocument& selected, std::string& rest)
{
    TARGETINFO parsedTarget, parsedSub;
    int32_t rc = ParseTargetXML(target, &parsedTarget, &parsedSub, &rest);
    if (rc > 0)
        return rc;
    return SelectXmlDocument(&selected, parsedTarget.index, parsedSub.index, parsedSub.type);
}

} // namespace

int32_t InternalGetParamXML_str(const std::string& target, const std::string& item, std::string& result)
{
    static const char* const kFunction = "InternalGetParamXML_str";
    LogArgBuffer args;
    CallArgs(args, target.c_str(), item.c_str(), result.c_str());
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    result.clear();

    SelectedXmlDocument selected;
    std::string rest;
    int32_t rc = SelectXmlTarget(target, selected, rest);
    if (rc <= 0)
        rc = EvaluateXmlRead(selected.root, rest, item, result);
    ORVAN_LOG_RESULT(rc);
    return rc;
}

int32_t InternalGetParamXML_strLEN(const std::string& target, const std::string& item, int* length)
{
    if (!length)
        return ERR_PARAM_INVALID;
    std::string result;
    const int32_t rc = InternalGetParamXML_str(target, item, result);
    *length = rc <= 0 ? static_cast<int>(result.size()) : 0;
    return rc;
}

int32_t InternalSetParamXML_str(const std::string& target, const std::string& item, const std::string& value)
{
    static const char* const kFunction = "InternalSetParamXML_str";
    LogArgBuffer args;
    CallArgs(args, target.c_str(), item.c_str(), value.c_str());
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    SelectedXmlDocument selected;
    std::string rest;
    int32_t rc = SelectXmlTarget(target, selected, rest);
    if (rc <= 0)
        rc = ApplyXmlWrite(selected.root, rest, item, value);
    ORVAN_LOG_RESULT(rc);
    return rc;
}
