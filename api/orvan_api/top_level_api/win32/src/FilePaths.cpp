/*
 * Builds the library's folder paths from environment variables, creating the data and log folders
 * on first use, and finds the module's own file through the dynamic linker. The folder functions
 * assign path only on success, working in a local string until then.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "FilePaths.h"

#include "ApiErrorCodes.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// A variable set to an empty string counts as unset, so the next one in the chain is tried.
const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

int FolderBelowDocuments(const char* suffix, std::string& path)
{
    std::string folder;
    const int rc = GetCommonDocumentsFolder(folder);
    if (rc != ERR_NONE)
        return rc;
    folder += suffix;
    std::error_code ec;
    // The error_code overload does not throw; a failed query reads as missing and leads to a
    // creation attempt.
    if (!std::filesystem::exists(folder, ec)) {
        try {
            CreateFolderTree(folder.c_str());
        } catch (const std::exception&) {
            // Not reported: a caller that writes into the folder finds out then.
        }
    }
    path = folder;
    return ERR_NONE;
}

} // namespace

int GetCommonDocumentsFolder(std::string& path)
{
    std::string folder;
    if (const char* documents = NonEmptyEnv("ORVAN_COMMON_DOCUMENTS"))
        folder = documents;
    else if (const char* data = NonEmptyEnv("XDG_DATA_HOME"))
        folder = data;
    else if (const char* home = NonEmptyEnv("HOME"))
        folder = std::string(home) + "/.local/share";
    else
        return ERR_INTERNAL_ERROR;
    // "/data//" becomes "/data", ready for a suffix that starts with its own slash; a lone "/" is
    // kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The limit applies to the documents folder alone, before a suffix is added.
    if (folder.size() > 259)
        return ERR_INTERNAL_ERROR;
    path = folder;
    return ERR_NONE;
}

int GetDataFolder(std::string& path) { return FolderBelowDocuments("/Vantelis/Orvan", path); }

int GetLogFilesFolder(std::string& path) { return FolderBelowDocuments("/Vantelis/Orvan/LogFiles", path); }

bool CreateFolderTree(const char* path)
{
    if (!path)
        return false;
    return std::filesystem::create_directories(path);
}

char* GetApiModuleFileName(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return nullptr;
    // Its address lies inside this module, which is how dladdr knows which loaded file to report.
    static const int anchor = 0;
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return nullptr;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(info.dli_fname, ec);
    const std::string text = ec ? std::string(info.dli_fname) : full.string();
    std::strncpy(buffer, text.c_str(), static_cast<size_t>(size));
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set here.
    buffer[size - 1] = '\0';
    return buffer;
}
