#include "FilePaths.h"

#include "ApiErrorCodes.h"
#include "platform/paths.h"
#include "platform/trusted_files.h"
#include "source_tag.h"
#include "uni_kept.h"

#include <cstring>
#include <filesystem>
#include <system_error>

ORVAN_SOURCE_TAG();

namespace {

// An object of this library whose address names the library's own file.
const char s_moduleAnchor = 0;

// The library's own file, resolved once. The loader may know the file by the
// relative name it was opened with, which names another file once the
// program changes its current folder.
const std::string& ModuleFile()
{
    static const std::string* const path =
        uni::KeptUntilUnload(new std::string(platform::ModuleFileOf(&s_moduleAnchor)));
    return *path;
}

// Resolved while the library is being loaded, before any caller can change
// the current folder.
[[maybe_unused]] const bool s_moduleFileResolved = !ModuleFile().empty();

int32_t DataSubFolder(const char* suffix, std::string& path)
{
    std::string documents;
    if (GetCommonDocumentsFolder(documents) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    path = documents + suffix;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        try {
            CreateFolderTree(path.c_str());
        } catch (const std::exception&) {
            // Not reported: a caller that writes there finds out.
        }
    }
    return ERR_NONE;
}

} // namespace

int32_t GetCommonDocumentsFolder(std::string& path)
{
    std::string folder;
    if (!platform::CommonDocumentsFolder(folder))
        return ERR_INTERNAL_ERROR;
    path = folder;
    return ERR_NONE;
}

bool CommonDocumentsAreMachineWide(std::string& machineFolder)
{
    machineFolder = platform::MachineDocumentsFolder();
    platform::CommonDocuments where;
    return !platform::LocateCommonDocuments(where) || where.machineWide;
}

int32_t GetDataFolder(std::string& path) { return DataSubFolder("/Vantelis/Orvan", path); }
int32_t GetBackupFolder(std::string& path) { return DataSubFolder("/Vantelis/Orvan/Backup", path); }
int32_t GetHWTestResultsFolder(std::string& path) { return DataSubFolder("/Vantelis/Orvan/HWTest_Results", path); }
int32_t GetLogFilesFolder(std::string& path) { return DataSubFolder("/Vantelis/Orvan/LogFiles", path); }
int32_t GetSystemXMLFolder(std::string& path) { return DataSubFolder("/Vantelis/Orvan/SystemXML", path); }

char* GetApiModuleFileName(char* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return nullptr;
    const std::string& path = ModuleFile();
    if (path.empty())
        return nullptr;
    const size_t limit = static_cast<size_t>(size) - 1;
    const size_t length = path.size() < limit ? path.size() : limit;
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    buffer[size - 1] = '\0';
    return buffer;
}

char* GetTempFolder(char* buffer, uint32_t size)
{
    if (!buffer)
        return nullptr;
    std::string folder = platform::TempFolder();
    if (folder.empty() || size == 0 || folder.size() > size - 1) {
        std::memset(buffer, 0, size);
        return nullptr;
    }
    // Up to two trailing separators go; the root folder stays "/".
    for (int i = 0; i < 2 && folder.size() > 1 && folder.back() == '/'; ++i)
        folder.pop_back();
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        try {
            CreateFolderTree(buffer);
        } catch (const std::exception&) {
        }
    }
    return buffer;
}

bool CreateFolderTree(const char* path)
{
    if (!path)
        return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return false;
    if (!platform::CreateFolders(path, ec))
        throw std::filesystem::filesystem_error("cannot create the folder", path, ec);
    return true;
}
