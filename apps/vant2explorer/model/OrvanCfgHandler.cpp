// Load, check, save and the logger settings of the device API configuration.

#include "OrvanCfgHandler.h"

#include "FileReplace.h"
#include "uni_log.h"
#include "xpugi/xpugi.h"

#include <filesystem>
#include <sstream>

UNI_LOG_CHANNEL_LOGGER(v2econfig)

namespace v2e {

namespace {

constexpr unsigned kLoadOptions = pugi::parse_default | pugi::parse_comments;

bool samePath(const std::string& left, const std::string& right)
{
    std::error_code ec;
    const auto a = std::filesystem::weakly_canonical(left, ec);
    if (ec)
        return left == right;
    const auto b = std::filesystem::weakly_canonical(right, ec);
    return ec ? left == right : a == b;
}

void appendTexts(const pugi::xml_node& element, std::vector<std::string>& list)
{
    for (const pugi::xml_node& child : element.children())
        if (child.type() == pugi::node_element)
            list.push_back(xpugi::get_text(child));
}

} // namespace

OrvanCfgHandler::OrvanCfgHandler() : cfgCheck(std::make_shared<OrvanCfgCheck>()) {}

bool OrvanCfgHandler::load(const std::string& filePath)
{
    document.reset();
    const pugi::xml_parse_result loaded = document.load_file(filePath.c_str(), kLoadOptions, pugi::encoding_auto);
    bool failed = !loaded || !cfgCheck->check(document);
    if (failed) {
        std::error_code ec;
        const bool exists = !filePath.empty() && std::filesystem::is_regular_file(filePath, ec);
        document.reset();
        if (!document.load_string(defaultConfiguration(), kLoadOptions))
            return false;
        cfgCheck->check(document);
        givenUpFile = exists ? filePath : std::string();
        if (exists)
            UNI_LOG(v2econfig, UNI_LOG_WARNING)
                << "The device API configuration " << filePath
                << (loaded ? " does not pass the check" : " is not well-formed") << "; the default is used";
    } else {
        givenUpFile.clear();
    }
    path = filePath;
    return true;
}

bool OrvanCfgHandler::save(const std::string& filePath)
{
    lastKeptBackup.clear();
    if (filePath.empty())
        return false;
    // A file given up at load keeps the user's content beside the one the
    // save writes.
    if (!givenUpFile.empty() && samePath(givenUpFile, filePath)) {
        std::error_code ec;
        const std::string backup = filePath + ".bak";
        if (std::filesystem::is_regular_file(filePath, ec)) {
            std::filesystem::rename(filePath, backup, ec);
            if (ec) {
                UNI_LOG(v2econfig, UNI_LOG_ERROR)
                    << "The device API configuration " << filePath << " cannot be kept as " << backup << ": "
                    << ec.message() << "; it is not overwritten";
                return false;
            }
            UNI_LOG(v2econfig, UNI_LOG_WARNING)
                << "The device API configuration " << filePath << " that did not pass the check is kept as " << backup;
            lastKeptBackup = backup;
        }
        givenUpFile.clear();
    }
    std::ostringstream text;
    document.save(text, "\t", pugi::format_indent, pugi::encoding_auto);
    return replaceFileContents(filePath, text.str());
}

bool OrvanCfgHandler::readLoggerSettings(ApiLoggerSettings* settings) const
{
    if (settings == nullptr)
        return false;
    const pugi::xml_node top = document.document_element();
    if (const pugi::xml_node definition = xpugi::select_element(top, "Definition/Logger")) {
        appendTexts(definition.child("LogLevel"), settings->logLevels);
        appendTexts(definition.child("LogType"), settings->logTypes);
        appendTexts(definition.child("LogAppend"), settings->logAppends);
    }
    const pugi::xml_node logger = xpugi::select_element(top, "Configuration/Logger");
    const std::pair<const char*, std::string*> fields[] = {{"LogLevel", &settings->logLevel},
                                                           {"LogType", &settings->logType},
                                                           {"LogAppend", &settings->logAppend},
                                                           {"CmdLogFile", &settings->cmdLogFile}};
    for (const auto& [name, field] : fields)
        if (const pugi::xml_node element = logger.child(name))
            *field = xpugi::get_text(element);
    return true;
}

bool OrvanCfgHandler::writeLoggerSettings(ApiLoggerSettings* settings)
{
    if (settings == nullptr)
        return false;
    const pugi::xml_node logger = xpugi::select_element(document.document_element(), "Configuration/Logger");
    const std::pair<const char*, const std::string*> fields[] = {
        {"LogLevel", &settings->logLevel}, {"LogType", &settings->logType}, {"LogAppend", &settings->logAppend}};
    for (const auto& [name, field] : fields)
        if (const pugi::xml_node element = logger.child(name))
            xpugi::set_text(element, *field);

    const std::filesystem::path commandLog(settings->cmdLogFile);
    const std::string stem = commandLog.stem().string();
    const std::string extension = commandLog.extension().string();
    if (!stem.empty() && !extension.empty()) {
        if (const pugi::xml_node logFile = logger.child("LogFile"))
            xpugi::set_text(logFile, stem + "_Dev" + extension);
        if (const pugi::xml_node cmdLogFile = logger.child("CmdLogFile"))
            xpugi::set_text(cmdLogFile, settings->cmdLogFile);
    }
    return true;
}

} // namespace v2e
