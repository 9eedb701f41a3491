#include "platform/paths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

// An environment value, or "" when the variable is unset or empty.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        home = result->pw_dir;
    return home;
}

void StripTrailingSeparators(std::string& path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// The per-user folder: $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataFolder()
{
    std::string folder = Env("XDG_DATA_HOME");
    // Relative values are invalid by the XDG rules and are ignored.
    if (!folder.empty() && folder.front() != '/')
        folder.clear();
    if (folder.empty()) {
        std::string home = HomeFolder();
        if (home.empty())
            return std::string();
        StripTrailingSeparators(home);
        folder = (home == "/" ? std::string() : home) + "/.local/share";
    }
    return folder;
}

// A folder this process can keep its files in: one it may write, or a
// missing one it could make.
bool UsableFolder(const std::string& folder)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return false;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || stat(folder.c_str(), &info) != 0)
            return false;
    }
    return S_ISDIR(info.st_mode) && faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Both trivially destructible: log writers may still ask for folders while
// the program's static objects go, and a library unloaded after a start
// keeps nothing on the heap. The folder is allocated only while a setting
// replaces the default.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex machineFolderLock;
std::string* machineFolderSetting = nullptr;

} // namespace

void SetMachineDocumentsFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(machineFolderLock);
    if (folder.empty()) {
        delete machineFolderSetting;
        machineFolderSetting = nullptr;
    } else if (machineFolderSetting) {
        *machineFolderSetting = folder;
    } else {
        machineFolderSetting = new std::string(folder);
    }
}

std::string MachineDocumentsFolder()
{
    std::lock_guard<std::mutex> lock(machineFolderLock);
    return machineFolderSetting ? *machineFolderSetting : std::string(kMachineDocumentsFolder);
}

bool LocateCommonDocuments(CommonDocuments& where)
{
    CommonDocuments found;
    found.path = Env("ORVAN_COMMON_DOCUMENTS");
    if (found.path.empty()) {
        found.path = MachineDocumentsFolder();
        if (!UsableFolder(found.path)) {
            found.path = UserDataFolder();
            found.machineWide = false;
            if (found.path.empty())
                return false;
        }
    }
    StripTrailingSeparators(found.path);
    where = found;
    return true;
}

bool CommonDocumentsFolder(std::string& path)
{
    CommonDocuments where;
    if (!LocateCommonDocuments(where))
        return false;
    path = where.path;
    return true;
}

std::string TempFolder()
{
    const std::string folder = Env("TMPDIR");
    return folder.empty() ? std::string("/tmp") : folder;
}

std::string DeviceFolder()
{
    std::string folder = Env("ORVAN_DEVICE_DIR");
    if (folder.empty())
        return "/dev";
    StripTrailingSeparators(folder);
    return folder;
}

std::string ModuleFileOf(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The program itself has an empty name in the link map.
    std::string name = (map && map->l_name && map->l_name[0]) ? map->l_name : "/proc/self/exe";
    char resolved[PATH_MAX];
    if (!realpath(name.c_str(), resolved))
        return {};
    return resolved;
}

} // namespace platform
