/*
 * Loads, saves, searches and edits pugixml documents. The save functions build their path with
 * MakeXMLFilePath and end in WriteWholeFile, which prints into memory and replaces the file on
 * disk only when its content differs. FindChildNode turns a name and attributes into an XPath
 * expression, and the version readers are built on it; a failed lookup answers an empty node. The
 * checkpoint functions at the end change the caller's tree in place and recognise elements partly
 * by the names "Checkpoint" and "Invalid", so the order in which they are called matters.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "XMLBase.h"

#include "ApiErrorCodes.h"
#include "FilePaths.h"
#include "logging.h"
#include "platform/trusted_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Longest expression FindChildNode evaluates: 1024 characters still pass, 1025 do not.
constexpr size_t kMaxXPathLength = 1024;

void LogError(const char* function, const std::string& message)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", message.c_str());
}

// Collects the printed document in memory.
class TextWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// Whether the regular file at path (not a link) holds exactly text. A
// durable check also waits until the disk holds what the file holds.
bool FileHolds(const std::string& path, const std::string& text, bool durable)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Comparing the sizes first spares reading a file that cannot match. S_ISREG keeps devices,
    // pipes and directories out.
    bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) == text.size();
    char buffer[16384];
    size_t offset = 0;
    while (same && offset < text.size()) {
        // Each read asks for at most what is left of text, so the memcmp below never runs past its
        // end. A read of 0 here means the file shrank after fstat and counts as different.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, text.size() - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(buffer, text.data() + offset, static_cast<size_t>(n)) != 0) {
            same = false;
            break;
        }
        offset += static_cast<size_t>(n);
    }
    if (same) {
        // Nothing past the end (the file grew meanwhile).
        ssize_t n;
        do
            n = ::read(fd, buffer, 1);
        while (n < 0 && errno == EINTR);
        same = n == 0;
    }
    // Matching bytes may come from an earlier save that did not wait for the disk, so a durable
    // check syncs even though it writes nothing. If the sync fails, the answer is false and the
    // caller writes the file anew.
    if (same && durable)
        same = fsync(fd) == 0;
    close(fd);
    return same;
}

// Writes what print produces to a new file beside path, which replaces path
// only when it was written completely: a failed save never leaves a
// half-written file behind. The file takes the process's umask. A durable
// write waits until the disk holds the new file before it replaces the old.
// A file that already holds exactly the printed bytes is left as it is (a
// start saves the same documents again and again; replacing an existing
// file costs far more than reading it).
bool WriteWholeFile(const char* function, const std::string& path,
                    const std::function<void(pugi::xml_writer&)>& print, bool durable = true)
{
    // The whole output is needed in memory before the disk is touched: it is first compared with
    // the old file and then handed over in one piece.
    TextWriter printed;
    print(printed);
    if (FileHolds(path, printed.text, durable))
        return true;
    // The data folder is shared: the new file gets a name of its own and
    // no link another user put on the way is followed.
    std::string error;
    if (!platform::ReplaceFile(path, printed.text, 0666, error, {.applyUmask = true, .durable = durable})) {
        LogError(function, "Write operation failed: " + path);
        return false;
    }
    return true;
}

// An XPath string literal of the text; false when the text holds both
// quote characters and so cannot be written as one literal.
bool QuoteLiteral(const std::string& text, std::string& out)
{
    // Single quotes are preferred; double quotes are taken only when the text contains a single
    // one. AI becomes 'AI', and a'b becomes "a'b". XPath 1.0 literals have no escape character, so
    // a text with both kinds cannot be written. out is left alone on failure.
    const char quote = text.find('\'') == std::string::npos ? '\'' : '"';
    if (quote == '"' && text.find('"') != std::string::npos)
        return false;
    out = quote + text + quote;
    return true;
}

} // namespace

xpugi::shared_document OpenXML(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // The document is handed out only after a complete parse; on failure the partly filled one is
    // dropped and the caller gets null.
    auto document = xpugi::create_document();
    const pugi::xml_parse_result result = document->load_file(path.c_str(), pugi::parse_default);
    if (!result) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" const char* szFileName.c_str() = '%s' (0x" ORVAN_PTR "),", path.c_str(),
                              ORVAN_PTR_ARG(path.c_str()));
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "OpenXML", args.c_str(), "Error Loading XML: ");
        LogParsingErrors(result);
        return nullptr;
    }
    return document;
}

void LogParsingErrors(const pugi::xml_parse_result& result)
{
    // Checked first so that no argument text is built for a record nobody wants.
    if (!LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    LogArgBuffer args;
    const char* description = result.description();
    args.AppendFormat(" int parse_result.status = %d,", static_cast<int>(result.status));
    if (description)
        args.AppendFormat(" const char* xml_err = '%s' (0x" ORVAN_PTR "),", description, ORVAN_PTR_ARG(description));
    else
        args.AppendFormat(" const char* xml_err = %s (0x" ORVAN_PTR "),", "*NA*", ORVAN_PTR_ARG(description));
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "LogParsingErrors", args.c_str(), "XML Error:");
}

std::filesystem::path MakeXMLFilePath(const std::string& name)
{
    std::filesystem::path path(name);
    // Only a bare name is moved to the log files folder; a name with a folder part stays where it
    // points. If the log folder cannot be had, the bare name stays relative to the working
    // directory.
    if (!path.has_parent_path()) {
        std::string folder;
        if (GetLogFilesFolder(folder) == ERR_NONE)
            path = std::filesystem::path(folder) / path;
    }
    // "report" becomes "report.xml" and "report.XML" stays as it is. Any other extension is
    // replaced, not extended: "report.v2" becomes "report.xml", so two names that differ only
    // there end up as the same file.
    if (strcasecmp(path.extension().string().c_str(), ".xml") != 0)
        path.replace_extension("xml");
    return path;
}

bool SaveXML(const pugi::xml_document& document, const std::string& path, unsigned flags)
{
    // MakeXMLFilePath would turn an empty name into a file called ".xml", so it has to be refused
    // before.
    if (path.empty())
        return false;
    return WriteWholeFile("SaveXML", MakeXMLFilePath(path).string(), [&](pugi::xml_writer& writer) {
        document.save(writer, "\t", flags, pugi::encoding_auto);
    });
}

// Differs from SaveXML only in the last argument: the write is not durable, so the call does not
// wait for the disk, and a crash of the system may lose the newest content.
bool SaveGeneratedXML(const pugi::xml_document& document, const std::string& path, unsigned flags)
{
    if (path.empty())
        return false;
    return WriteWholeFile(
        "SaveXML", MakeXMLFilePath(path).string(),
        [&](pugi::xml_writer& writer) { document.save(writer, "\t", flags, pugi::encoding_auto); }, false);
}

std::string GeneratedXMLText(const pugi::xml_document& document, unsigned flags)
{
    struct TextWriter : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    } writer;
    document.save(writer, "\t", flags, pugi::encoding_auto);
    // The text is a member of a local object, so a plain return would copy it; the move hands over
    // its memory.
    return std::move(writer.text);
}

bool SaveGeneratedText(const std::string& text, const std::string& path)
{
    if (path.empty())
        return false;
    // Takes text that is already printed, such as that of GeneratedXMLText, and writes it byte for
    // byte, without parsing it. With the same flags the file equals what SaveGeneratedXML writes.
    return WriteWholeFile(
        "SaveXML", MakeXMLFilePath(path).string(),
        [&](pugi::xml_writer& writer) { writer.write(text.data(), text.size()); }, false);
}

bool SaveXMLOfNode(const pugi::xml_node& node, const std::string& path)
{
    // Beside an empty node this refuses one without a parent, which is the document node itself;
    // whole documents go through SaveXML.
    if (!node || path.empty() || !node.parent())
        return false;
    return WriteWholeFile("SaveXMLOfNode", MakeXMLFilePath(path).string(), [&](pugi::xml_writer& writer) {
        node.print(writer, "", pugi::format_raw, pugi::encoding_auto, 0);
    });
}

int StoreXML(const pugi::xml_document& document, const std::string& fileName)
{
    // Having nothing to store, be it no file name or a document without children, counts as
    // success and leaves an existing file untouched.
    if (fileName.empty() || !document.first_child())
        return ERR_NONE;
    return SaveXML(document, fileName, pugi::format_raw) ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int StoreXML(xpugi::shared_document document, const std::string& fileName)
{
    const int rc = document ? StoreXML(*document, fileName) : ERR_NONE;
    // Drops only this function's own reference, taken by value; the document lives on while the
    // caller or someone else still holds one.
    document.reset();
    return rc;
}

xpugi::shared_document CopyXMLDocument(const pugi::xml_document& source) { return xpugi::clone_document(source); }

pugi::xml_node FindChildNode(const pugi::xml_node& parent, const std::string& name,
                             const XmlAttributeList* attributes)
{
    if (!parent)
        return pugi::xml_node();
    // The name goes into the expression as it stands, so it may carry a predicate of its own, as
    // the version readers below use it. An empty name matches any element.
    std::string expression = name.empty() ? "*" : name;
    if (attributes && !attributes->empty()) {
        expression += '[';
        bool firstTest = true;
        // The tests are joined into one predicate: name "Setting" with the pairs Type=AI and
        // Item=3 gives Setting[@Type='AI' and @Item='3'].
        for (const auto& [attribute, value] : *attributes) {
            if (!firstTest)
                expression += " and ";
            firstTest = false;
            // A pair without value is a predicate of its own.
            if (value.empty()) {
                expression += attribute;
                continue;
            }
            std::string literal;
            // A value that cannot be quoted selects nothing; leaving its test out would let a
            // wrong node match.
            if (!QuoteLiteral(value, literal))
                return pugi::xml_node();
            expression += '@' + attribute + '=' + literal;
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
    // A pugi::xml_node is a handle, so the rename changes the caller's tree although node is
    // passed by value.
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

namespace {

// The attributes that tell elements of one name apart.
struct KeyAttributeRow {
    const char* node;
    std::vector<const char*> attributes;
};

// Searched from the top, and the first row with the element's name ends the search. The order
// within a row is the order of the keys in the result.
const KeyAttributeRow kKeyAttributes[] = {
    {"Mode", {"Mode"}},
    {"range", {"Unit"}},
    {"Excitation", {"Unit"}},
    {"PropertyTemplateDiscret", {"Type"}},
    {"HardwareCheck", {"Target", "TestType"}},
    {"Checkpoint", {"Range", "Unit", "Excitation"}},
    {"Setting", {"Type", "Path", "Item"}},
};

bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter name; the names are equal only if both ended there,
    // so "Mode" does not match "ModeCheck".
    return *a == *b;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A whole decimal integer with an optional sign, blanks around it allowed.
bool ParseVersion(const std::string& text, int32_t& value)
{
    const std::string number = Trimmed(text);
    const char* begin = number.data();
    const char* end = begin + number.size();
    if (begin != end && *begin == '+')
        ++begin;
    // from_chars takes a minus but no plus, which is why a plus was skipped above. A minus that is
    // no longer the first character came after that plus, so "+-5" is refused here.
    if (begin == end || (*begin == '-' && begin != number.data()))
        return false;
    const auto [last, error] = std::from_chars(begin, end, value);
    // The whole text must be used up: " +12 " gives 12, while "1.5" stops at the point and fails.
    // value may already have been written then (1 in this case), so callers overwrite it on
    // failure. A number beyond int32_t fails as well.
    return error == std::errc() && last == end;
}

void ReadVersion(const pugi::xml_node& found, int32_t* version)
{
    if (!version)
        return;
    *version = 0;
    // No attribute leaves 0, an unreadable one gives -1, so a caller can tell the two apart.
    if (const pugi::xml_attribute attribute = found.attribute("Version"))
        if (!ParseVersion(attribute.value(), *version))
            *version = -1;
}

// The definition below the root's "Variable" element, or an empty node.
pugi::xml_node FindDefinition(const pugi::xml_node& definition, const std::string& name)
{
    if (!definition)
        return pugi::xml_node();
    const pugi::xml_node variable = FindChildNode(definition, "Variable");
    if (!variable)
        return pugi::xml_node();
    return FindChildNode(variable, name);
}

} // namespace

AttribList GetNodeKeyAttributes(const pugi::xml_node& node)
{
    AttribList keys;
    if (!node)
        return keys;
    for (const KeyAttributeRow& row : kKeyAttributes) {
        if (!SameNameIgnoringCase(node.name(), row.node))
            continue;
        // Element names match whatever their case, but attribute names must match exactly.
        // Attributes the node lacks are left out, so the list can be shorter than the row.
        for (const char* name : row.attributes)
            if (const pugi::xml_attribute attribute = node.attribute(name))
                keys.emplace_back(name, attribute.value());
        break;
    }
    return keys;
}

pugi::xml_node GetHardwareCheckVersion(const pugi::xml_node& definition, int32_t* version, const std::string& testType)
{
    std::string literal;
    if (!QuoteLiteral(testType, literal))
        return pugi::xml_node();
    // For the test type Gain the last step is HardwareCheck[@Target='AI' and @TestType='Gain'],
    // looked up directly below "Variable". When no such element exists, version keeps the value
    // the caller gave it.
    const pugi::xml_node found = FindDefinition(definition, "HardwareCheck[@Target='AI' and @TestType=" + literal + "]");
    if (found)
        ReadVersion(found, version);
    return found;
}

pugi::xml_node GetModeCheckVersion(const pugi::xml_node& definition, int32_t* version)
{
    const pugi::xml_node found = FindDefinition(definition, "ModeCheck[@Target='AI']");
    if (found)
        ReadVersion(found, version);
    return found;
}

pugi::xml_node GetGainSelfJustageVersion(const pugi::xml_node& definition, int32_t* version)
{
    const pugi::xml_node found = FindDefinition(definition, "GainSelfJustage");
    if (found)
        ReadVersion(found, version);
    return found;
}

pugi::xml_node GetThreeWireInternalLineResistanceVersion(const pugi::xml_node& definition, int32_t* version)
{
    const pugi::xml_node found = FindDefinition(definition, "ThreeWireInternalLineResistance");
    if (!found || !version)
        return found;
    const pugi::xml_attribute attribute = found.attribute("Version");
    // Unlike ReadVersion, a missing attribute gives -1 here too, not 0.
    if (!attribute || !ParseVersion(attribute.value(), *version))
        *version = -1;
    return found;
}

pugi::xml_node InvalidateCheckpointByUnit(pugi::xml_node node, const std::map<std::string, std::string>& unitByChannel,
                                          const std::string& channelKey)
{
    const auto unit = unitByChannel.find(channelKey);
    if (unit == unitByChannel.end())
        return node;
    // Looks at any child with both attributes, whatever its name, and renames only the first whose
    // unit matches. The child's unit is trimmed but the map's value is not, so blanks around the
    // latter prevent a match.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const xpugi::xml_element element(child);
        if (!element.attribute("Excitation") || !element.attribute("Unit"))
            continue;
        if (Trimmed(element.attribute("Unit").value()) == unit->second) {
            SetNodeName(element, "Invalid");
            break;
        }
    }
    return node;
}

pugi::xml_node RenameInvalidNodesToCheckpoint(pugi::xml_node node)
{
    if (!node)
        return node;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const xpugi::xml_element element(child);
        // Any name that contains "Invalid" counts, in exactly this case, and every such child with
        // attributes is renamed. This brings back what InvalidateCheckpointByUnit renamed, and
        // also elements that had such a name before.
        if (xpugi::has_attributes(element) && std::strstr(element.name(), "Invalid"))
            SetNodeName(element, "Checkpoint");
    }
    return node;
}

pugi::xml_node SetCheckpointExcitation(pugi::xml_node node, const std::map<std::string, std::string>& values,
                                       const std::string& key)
{
    if (!node)
        return node;
    const auto value = values.find(key);
    if (value == values.end())
        return node;
    // Without a blank the value names no unit, and a checkpoint without a
    // unit would no longer be found by it.
    const size_t blank = value->second.find(' ');
    if (blank == std::string::npos)
        return node;
    // "2.5 mA" has its blank at 3 and splits into excitation "2.5" and unit "mA"; further blanks
    // between the two are trimmed away.
    const std::string excitation = Trimmed(value->second.substr(0, blank));
    const std::string unit = Trimmed(value->second.substr(blank));
    for (pugi::xml_node child : node.children()) {
        // An element renamed to "Invalid" no longer contains "Checkpoint" and is passed over, so
        // after InvalidateCheckpointByUnit the next checkpoint is the one that gets the values.
        if (child.type() != pugi::node_element || !std::strstr(child.name(), "Checkpoint") ||
            !child.attribute("Excitation") || !child.attribute("Unit"))
            continue;
        const std::string current = child.attribute("Unit").value();
        // Only a unit with a "V" in it (also "mV") or with "mA" is overwritten. The break below
        // ends the search at the first checkpoint with both attributes even if its unit is another
        // one, so later checkpoints are not changed.
        if (current.find('V') != std::string::npos || current.find("mA") != std::string::npos) {
            child.attribute("Excitation").set_value(excitation.c_str());
            child.attribute("Unit").set_value(unit.c_str());
        }
        break;
    }
    return node;
}
