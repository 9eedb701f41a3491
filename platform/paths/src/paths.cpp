#include "platform/paths.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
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

} // namespace

bool CommonDocumentsFolder(std::string& path)
{
    std::string folder = Env("ORVAN_COMMON_DOCUMENTS");
    if (folder.empty()) {
        folder = Env("XDG_DATA_HOME");
        // Relative values are invalid by the XDG rules and are ignored.
        if (!folder.empty() && folder.front() != '/')
            folder.clear();
    }
    if (folder.empty()) {
        std::string home = HomeFolder();
        if (home.empty())
            return false;
        StripTrailingSeparators(home);
        folder = (home == "/" ? std::string() : home) + "/.local/share";
    }
    StripTrailingSeparators(folder);
    path = folder;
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
