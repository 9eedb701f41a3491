/*
 * Binds the device library at run time and keeps its handle, its table of entry points and a user
 * count for the whole process. LoadDeviceApi finds the file, opens it and fills the table;
 * UnloadDeviceApi clears both again. AcquireDeviceApi and ReleaseDeviceApi wrap that pair in a
 * count under a mutex, so the library stays loaded while a counted user remains. The string
 * wrappers and GetBuildInfo work through the same table, and the wrappers call its pointers
 * unchecked, so a load must have succeeded before them.
 */
#include "VantPxiNet_Load.h"
#include "platform/trusted_files.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/locale.h"
#include "platform/paths.h"

#ifndef ORVAN_INSTALLED_LIBDIR
#define ORVAN_INSTALLED_LIBDIR "/usr/local/lib"
#endif

namespace orvan {

namespace {

void* gLibrary = nullptr;
// Successful acquires not yet released; read and changed under gUsersMutex.
int gUsers = 0;
std::mutex gUsersMutex;

bool FileExists(const std::string& path)
{
    std::error_code error;
    // With the error code overload a path that is missing or cannot be examined gives false
    // instead of an exception.
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

NetApiTable& NetApi()
{
    static NetApiTable table;
    return table;
}

bool DeviceApiLoaded() { return gLibrary != nullptr; }

int BoundFunctionCount()
{
    int count = 0;
#define ORVAN_NETAPI_COUNT(name) count += NetApi().name != nullptr;
    ORVAN_NETAPI_FUNCTIONS(ORVAN_NETAPI_COUNT)
#undef ORVAN_NETAPI_COUNT
    return count;
}

std::string NetApiLibraryPath()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("ORVAN_NETAPI_PATH"); env && *env) {
        // Only an absolute path: a relative one would follow the current folder.
        return env[0] == '/' ? std::string(env) : std::string();
    }
    // The function's own address identifies the module this code was linked into, whatever program
    // loaded it.
    const std::string self = platform::ModuleFileOf(reinterpret_cast<const void*>(&NetApiLibraryPath));
    if (!self.empty()) {
        const std::string beside = std::filesystem::path(self).parent_path() / kNetApiFileName;
        if (FileExists(beside))
            return beside;
    }
    return std::string(ORVAN_INSTALLED_LIBDIR) + "/" + kNetApiFileName;
}

bool LoadDeviceApi()
{
    if (gLibrary)
        return true;
    // The floating-point exception masks of the library's platform are the
    // default here already: nothing to mask or restore.
    const std::string path = NetApiLibraryPath();
    // A relative override ends the load here; the other places are not tried instead.
    if (path.empty())
        return false;
    // RTLD_NOW makes unresolved functions fail here rather than at a first call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded later.
    gLibrary = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!gLibrary)
        return false;
    // One missing name makes this false for good, and the partly filled table is then dropped as a
    // whole.
    bool all = true;
    NetApiTable& table = NetApi();
#define ORVAN_NETAPI_BIND(name)                                                  \
    table.name = reinterpret_cast<decltype(table.name)>(::dlsym(gLibrary, #name)); \
    all = all && table.name != nullptr;
    ORVAN_NETAPI_FUNCTIONS(ORVAN_NETAPI_BIND)
#undef ORVAN_NETAPI_BIND
    if (!all)
        UnloadDeviceApi();
    return all;
}

void UnloadDeviceApi()
{
    if (gLibrary)
        ::dlclose(gLibrary);
    gLibrary = nullptr;
    // The old pointers lead into the closed library, so they must not outlive the handle.
    NetApi() = NetApiTable{};
}

bool AcquireDeviceApi()
{
    std::lock_guard lock(gUsersMutex);
    if (!LoadDeviceApi())
        return false;
    // A failed load is not counted, so only a true result is to be paired with ReleaseDeviceApi.
    ++gUsers;
    return true;
}

void ReleaseDeviceApi()
{
    std::lock_guard lock(gUsersMutex);
    // With two users the count drops to 1 and the library stays; the next release reaches 0 and
    // goes on. A release at 0 changes nothing.
    if (gUsers == 0 || --gUsers > 0)
        return;
    // Must run before the unload, which clears this pointer.
    if (NetApi().VantDriverDeInit)
        NetApi().VantDriverDeInit();
    UnloadDeviceApi();
}

int VantSetParam_str(const std::string& target, const std::string& item, const std::string& value, bool toPoint)
{
    std::string text = value;
    // With a comma as separator "0,5" is sent as "0.5"; every occurrence in the text is replaced.
    if (toPoint) {
        const char separator = platform::locale::decimalSeparator();
        for (char& c : text)
            if (c == separator)
                c = '.';
    }
    return NetApi().VantSetParamStruct_str(target.c_str(), item.c_str(), text.c_str());
}

int VantGetParam_str(const std::string& target, const std::string& item, std::string& value)
{
    NetApiTable& api = NetApi();
    int rc;
    // 99 characters plus the terminating zero just fill the 100 bytes. The incoming value is
    // handed over in the buffer, so it is input as well as output.
    if (value.size() <= 99) {
        // The common case: a cleared buffer of 100 on the stack.
        char small[100] = {};
        std::memcpy(small, value.data(), value.size());
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), small, sizeof small);
        // strnlen stops at the buffer's end even if no zero was written.
        value.assign(small, strnlen(small, sizeof small));
    } else {
        std::vector<char> buffer(value.size() + 1, '\0');
        std::memcpy(buffer.data(), value.data(), value.size());
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        value.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
    // Only this result leads to a second read, with a buffer sized by the length the library
    // reports.
    if (rc != 230001)
        return rc;
    int len = 0;
    // A negative length would become a huge size below. Without a usable length the first result
    // stands.
    if (api.VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &len) != 0 || len < 0 || len == INT_MAX)
        return rc;
    std::vector<char> buffer(static_cast<size_t>(len) + 1, '\0');
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), static_cast<size_t>(len)));
    rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
    value.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return rc;
}

std::string VersionOfFileName(const std::string& fileName)
{
    const size_t at = fileName.find(".so.");
    if (at == std::string::npos)
        return "Unknown";
    std::vector<std::string> numbers;
    std::string current;
    for (char c : fileName.substr(at + 4)) {
        if (c == '.') {
            numbers.push_back(current);
            current.clear();
        } else if (c >= '0' && c <= '9') {
            current += c;
        } else {
            return "Unknown";
        }
    }
    // The last number has no dot after it. A trailing dot adds an empty entry here, which ends as
    // "Unknown".
    numbers.push_back(current);
    if (numbers.size() > 4)
        return "Unknown";
    for (const std::string& n : numbers)
        if (n.empty())
            return "Unknown";
    while (numbers.size() < 4)
        numbers.emplace_back("0");
    return numbers[0] + "." + numbers[1] + "." + numbers[2] + "." + numbers[3];
}

std::string GetBuildInfo()
{
    try {
        Dl_info info{};
        if (!NetApi().VantDriverInit ||
            ::dladdr(reinterpret_cast<const void*>(NetApi().VantDriverInit), &info) == 0 || !info.dli_fname)
            return "Unknown";
        char real[PATH_MAX];
        // Follows links, as the plain ".so" name carries no version while the file it points to
        // may.
        if (!::realpath(info.dli_fname, real))
            return "Unknown";
        return VersionOfFileName(std::filesystem::path(real).filename().string());
    } catch (...) {
        return "Unknown";
    }
}

std::string GetCommonDocumentsFolder()
{
    std::string folder;
    if (!platform::CommonDocumentsFolder(folder) || folder.empty())
        throw std::runtime_error("Could not find MyDocuments folder location.");
    return folder;
}

std::string GetSettingsFolder()
{
    // The exception for a missing common folder passes through to the caller.
    const std::string common = GetCommonDocumentsFolder();
    const std::string folder = common + "/Vantelis/Orvan/VS.Daq";
    std::error_code error;
    platform::CreateFolders(folder, error);
    return folder;
}

}  // namespace orvan
