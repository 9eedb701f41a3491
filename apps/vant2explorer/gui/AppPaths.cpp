/*
 * Works out where the program keeps its log and hooks the log file up. setupLogFile asks
 * getAppPath for the folder, which fills a template with what getShellFolderPath found, then has
 * createAppDirectory make it, and only then registers the sink and the crash attachment. Failures
 * travel as empty strings, false or error codes, so a log folder that cannot be made ends the
 * set-up early.
 */
#include "AppPaths.h"

#include "crash_monitor.h"
#include "platform/paths.h"
#include "platform/trusted_files.h"

#include <clocale>
#include <map>
#include <system_error>

namespace {

constexpr uint64_t kLogRotationSize = 52428800;  // 50 MiB

std::string pathTemplate(AppPathKind kind)
{
    switch (kind) {
    case APP_PATH_LOG:
        return "%COMMON_DOCUMENTS%/Vantelis/vant2explorer/log";
    }
    return {};
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool getShellFolderPath(int csidl, std::string& path)
{
    std::string folder;
    if (csidl == CSIDL_COMMON_DOCUMENTS && platform::CommonDocumentsFolder(folder)) {
        path = folder;
        return true;
    }
    // Any other identifier lands here too, not only a failed lookup. path is written only on
    // success.
    folder = platform::TempFolder();
    if (folder.empty())
        return false;
    path = folder;
    return true;
}

std::filesystem::path getAppPath(AppPathKind kind)
{
    std::map<std::string, std::string> placeholders;
    std::string documents;
    placeholders["%COMMON_DOCUMENTS%"] = getShellFolderPath(CSIDL_COMMON_DOCUMENTS, documents) ? documents : "";

    std::string path = pathTemplate(kind);
    for (const auto& [placeholder, replacement] : placeholders)
        replaceAll(path, placeholder, replacement);
    std::error_code ec;
    if (path.empty())
        return std::filesystem::current_path(ec);
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    return ec ? std::filesystem::path(path) : absolute;
}

bool createAppDirectory(const std::filesystem::path& path)
{
    try {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        // A status error also leads to an attempt to create the folder. What counts is whether a
        // folder is there afterwards, not ec; is_directory without an error code can throw, hence
        // the catch.
        if (ec || status.type() == std::filesystem::file_type::not_found) {
            // Sticky like the shared folder above it.
            platform::CreateFolders(path.string(), ec);
            return std::filesystem::is_directory(path);
        }
        return std::filesystem::is_directory(status);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

void setupLogFile(bool synchronous, UniLogSeverityLevel minSeverity)
{
    const std::filesystem::path folder = getAppPath(APP_PATH_LOG);
    const std::filesystem::path file = folder / kLogFileName;
    if (!createAppDirectory(folder))
        return;
    uni::log::addTextFileSink(file.string(), synchronous, minSeverity, kLogRotationSize, false, "", 0, 0, "");
    crash_monitor::addFile(file.string(), "Application Log File");
}

void fixNumberLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
