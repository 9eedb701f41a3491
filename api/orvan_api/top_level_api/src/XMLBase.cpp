/*
 * Loads, searches, edits and saves XML documents on top of pugixml. Loading hands out a shared
 * document, or null after logging the reason. Both StoreXML and SaveXMLOfNode end in SaveXML,
 * which prints through FileWriter into a temporary file and renames it over the target. The search
 * functions return an empty node for a missing parent or an unusable expression, so callers test
 * the node and not an error code.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "XMLBase.h"

#include "ApiErrorCodes.h"
#include "FilePaths.h"
#include "logging.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// Upper limit for a finished expression in FindChildNode; exactly 1024 characters still pass.
constexpr size_t kMaxXPathLength = 1024;

// Writes the printed document to a file descriptor, remembering failures.
class FileWriter : public pugi::xml_writer {
public:
    // Borrows the descriptor: SaveXML opens it, and closes it after the last write.
    explicit FileWriter(int fd) : m_fd(fd) {}
    void write(const void* data, size_t size) override
    {
        const char* bytes = static_cast<const char*>(data);
        // One write may take only part of the data, so the loop goes on from the first byte not
        // yet written. After a failure, later calls from pugixml write nothing, because m_ok stays
        // false.
        while (m_ok && size > 0) {
            const ssize_t n = ::write(m_fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 counts as a failure too, or the loop could spin without progress.
            if (n <= 0) {
                m_ok = false;
                break;
            }
            bytes += n;
            size -= static_cast<size_t>(n);
        }
    }
    bool ok() const { return m_ok; }

private:
    int m_fd;
    bool m_ok = true;
};

void LogError(const char* function, const std::string& message)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", message.c_str());
}

// An XPath string literal of the text; false when the text holds both
// quote characters and so cannot be written as one literal.
bool QuoteLiteral(const std::string& text, std::string& out)
{
    // Single quotes are preferred; text with an apostrophe gets double quotes, so O'Neil becomes
    // "O'Neil".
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
    // A default-constructed result describes an internal error, so an empty path gets its own
    // text.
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
    // The document goes into a new file beside the target, which replaces
    // the target only when it was written completely: a failed save never
    // leaves a half-written document behind.
    static std::atomic<unsigned> s_counter{0};
    // The process id and the counter keep simultaneous saves apart, across processes and threads:
    // a.xml may be written as a.xml.4711.0.tmp. The file must lie in the target's folder because
    // rename does not work across file systems.
    const std::string temporary =
        path + "." + std::to_string(getpid()) + "." + std::to_string(s_counter.fetch_add(1)) + ".tmp";
    // O_EXCL and O_NOFOLLOW make the open fail on an existing file or link instead of writing into
    // it.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        LogError("SaveXML", "Could not create the file: " + path);
        return false;
    }
    FileWriter writer(fd);
    document.save(writer, "\t", flags, pugi::encoding_auto);
    // The data is forced to disk before the rename, so that the target's name does not come to
    // stand for contents still unwritten.
    const bool written = writer.ok() && fsync(fd) == 0;
    // Closed in a statement of its own, so that the descriptor is released even when writing
    // failed.
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        LogError("SaveXML", "Write operation failed: " + path);
        return false;
    }
    return true;
}

// Saves the whole document the node belongs to, not just the node's subtree. The root is only a
// node handle, so its children are copied into a document that SaveXML can take.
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
    // Nothing to store counts as success, and no file is created.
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
    // Any letter case of the extension is kept: BOARD.XML stays, while board.log and board both
    // become board.xml.
    if (strcasecmp(path.extension().string().c_str(), ".xml") != 0)
        path.replace_extension("xml");
    return SaveXML(document, path.string()) ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int StoreXML(const xpugi::shared_document& document, const std::string& fileName)
{
    return document ? StoreXML(*document, fileName) : ERR_NONE;
}

// Builds an XPath test from the name and the attributes, all of which must match: KEY with
// BaseModel 1A gives KEY[@BaseModel='1A']. An empty name matches any element, and a null or empty
// list adds no test.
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

// The node is a handle, so renaming the copy renames the element in the document.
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
