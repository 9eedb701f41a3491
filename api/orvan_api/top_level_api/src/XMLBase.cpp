#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "XMLBase.h"

#include "ApiErrorCodes.h"
#include "FilePaths.h"
#include "logging.h"

#include <strings.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr size_t kMaxXPathLength = 1024;

void LogError(const char* function, const std::string& message)
{
    bool first = false;
    LogWrite(LOG_LEVEL_ERROR, message.c_str(), s_SourceTag, function, "", __LINE__, first);
}

// An XPath string literal of the text; false when the text holds both
// quote characters and so cannot be written as one literal.
bool QuoteLiteral(const std::string& text, std::string& out)
{
    const char quote = text.find('\'') == std::string::npos ? '\'' : '"';
    if (quote == '"' && text.find('"') != std::string::npos)
        return false;
    out = quote + text + quote;
    return true;
}

} // namespace

xpugi::shared_document OpenXML(const std::string& path)
{
    auto document = xpugi::create_document();
    const pugi::xml_parse_result result =
        path.empty() ? pugi::xml_parse_result() : document->load_file(path.c_str(), pugi::parse_default);
    if (path.empty() || !result) {
        LogError("OpenXML", std::string("Error Loading XML: ") +
                                (path.empty() ? "File was not found" : result.description()));
        return nullptr;
    }
    return document;
}

void LogParsingErrors(const pugi::xml_parse_result& result)
{
    LogError("LogParsingErrors", "XML Error: " + std::to_string(static_cast<int>(result.status)) + " " +
                                     result.description() + " at offset " + std::to_string(result.offset));
}

bool SaveXML(const pugi::xml_document& document, const std::string& path, unsigned flags)
{
    if (path.empty())
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        LogError("SaveXML", "Could not create the file: " + path);
        return false;
    }
    document.save(file, "\t", flags, pugi::encoding_auto);
    file.close();
    if (file.fail()) {
        LogError("SaveXML", "Write operation failed: " + path);
        return false;
    }
    return true;
}

bool SaveXMLOfNode(const pugi::xml_node& node, const std::string& path)
{
    const pugi::xml_node root = node.root();
    if (!root)
        return false;
    pugi::xml_document copy;
    xpugi::copy_children(copy, root, true);
    return SaveXML(copy, path);
}

int StoreXML(const pugi::xml_document& document, const std::string& fileName)
{
    if (fileName.empty() || !document.first_child())
        return ERR_NONE;
    std::filesystem::path path(fileName);
    if (!path.has_parent_path()) {
        std::string folder;
        if (GetLogFilesFolder(folder) != ERR_NONE) {
            LogError("StoreXML", "No log-file folder for " + fileName);
            return ERR_INTERNAL_ERROR;
        }
        path = std::filesystem::path(folder) / path;
    }
    if (strcasecmp(path.extension().string().c_str(), ".xml") != 0)
        path.replace_extension("xml");
    return SaveXML(document, path.string()) ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int StoreXML(const xpugi::shared_document& document, const std::string& fileName)
{
    return document ? StoreXML(*document, fileName) : ERR_NONE;
}

pugi::xml_node FindChildNode(const pugi::xml_node& parent, const std::string& name,
                             const XmlAttributeList* attributes)
{
    if (!parent)
        return pugi::xml_node();
    std::string expression = name.empty() ? "*" : name;
    if (attributes && !attributes->empty()) {
        expression += '[';
        bool firstTest = true;
        for (const auto& [attribute, value] : *attributes) {
            std::string literal;
            if (!QuoteLiteral(value, literal))
                return pugi::xml_node();
            if (!firstTest)
                expression += " and ";
            expression += '@' + attribute + '=' + literal;
            firstTest = false;
        }
        expression += ']';
    }
    // A cut expression could select a different node; select none instead.
    if (expression.size() > kMaxXPathLength)
        return pugi::xml_node();
    return xpugi::select_node(parent, expression).node();
}

pugi::xml_node SelectSingleNode(const pugi::xml_node& node, const std::string& xpath)
{
    if (!node)
        return pugi::xml_node();
    return xpugi::select_node(node, xpath).node();
}

pugi::xml_node SetNodeName(pugi::xml_node node, const std::string& name)
{
    node.set_name(name.c_str());
    return node;
}

bool SetOrAddAttribute(pugi::xml_node node, const std::string& name, const std::string& value)
{
    if (!node)
        return false;
    xpugi::set_attribute(node, name, value);
    return true;
}
