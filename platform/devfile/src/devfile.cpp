/*
 * Finds, opens and controls the board's device files, and lets programs take turns on them. A
 * caller gets the folder from BoardDevicesFolder, turns it into the folder to lock with
 * BoardTurnFolder and holds a DeviceFolderTurn on that while it works. Failures of the plain file
 * calls are reported through errno or an error number, those of the turn through its outcome.
 */
#include "platform/devfile.h"

#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

// "orvan" followed by a decimal device number.
bool IsDeviceFileName(const char* name)
{
    // "orvan12" passes; "orvan" and "orvan1a" don't.
    if (std::strncmp(name, "orvan", 5) != 0)
        return false;
    const char* digits = name + 5;
    if (*digits == '\0')
        return false;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

std::string DeviceFilePath(int32_t deviceNumber)
{
    return DeviceFolder() + "/orvan" + std::to_string(deviceNumber);
}

int CountDeviceFiles()
{
    const std::string folder = DeviceFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsDeviceFileName(entry->d_name))
            continue;
        struct stat info {};
        const std::string path = folder + "/" + entry->d_name;
        // stat follows links, so a link to a device counts, while a dangling link, a file just
        // removed or a folder doesn't.
        if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            ++count;
    }
    closedir(dir);
    return count;
}

DeviceHandle OpenDeviceFile(int32_t deviceNumber)
{
    const int fd = open(DeviceFilePath(deviceNumber).c_str(), O_RDWR | O_CLOEXEC);
    return fd < 0 ? kInvalidDeviceHandle : static_cast<DeviceHandle>(fd);
}

bool IsValidDeviceHandle(DeviceHandle handle) { return handle != kInvalidDeviceHandle; }

bool CloseDeviceFile(DeviceHandle handle)
{
    if (!IsValidDeviceHandle(handle)) {
        errno = EBADF;
        return false;
    }
    return close(static_cast<int>(handle)) == 0;
}

int DeviceControl(DeviceHandle handle, unsigned long request, void* data)
{
    if (!IsValidDeviceHandle(handle))
        return EBADF;
    // Only EINTR repeats the request, with the same data pointer; other errors go back to the
    // caller at once.
    while (ioctl(static_cast<int>(handle), request, data) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool HoldsHostControlSocket(const std::string& folder)
{
    struct stat info {};
    return stat((folder + "/ctl").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string BoardDevicesFolder()
{
    static constexpr const char* kHostDefaultFolder = "/run/orvan";
    const std::string folder = DeviceFolder();
    const char* variable = std::getenv("ORVAN_DEVICE_DIR");
    // The tests run from the folder's own evidence to the fallback: the default folder is chosen
    // only if all of them fail. An empty variable counts as unset.
    if (HoldsHostControlSocket(folder) || (variable && *variable) || CountDeviceFiles() > 0 ||
        !HoldsHostControlSocket(kHostDefaultFolder))
        return folder;
    return kHostDefaultFolder;
}

std::string BoardTurnFolder(const std::string& devicesFolder)
{
    char resolved[PATH_MAX];
    // If the socket's path can't be resolved, the given folder is used as it stands.
    if (!HoldsHostControlSocket(devicesFolder) || !realpath((devicesFolder + "/ctl").c_str(), resolved))
        return devicesFolder;
    const std::string control(resolved);
    // Cuts the socket's name off: a "ctl" that links to "/run/x/ctl" gives "/run/x", so programs
    // that come by different links lock the same folder.
    return control.substr(0, control.rfind('/'));
}

DeviceFolderTurn::DeviceFolderTurn(const std::string& folder, std::chrono::milliseconds patience)
{
    // The lock belongs to this open folder; O_CLOEXEC keeps a program started meanwhile from
    // inheriting it and holding the turn longer.
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Opening a folder takes read permission: one that others may read,
    // any local user could lock.
    struct stat info {};
    if (fstat(fd_, &info) != 0 || (info.st_mode & S_IROTH)) {
        outcome_ = Outcome::OpenToEveryone;
        close(fd_);
        fd_ = -1;
        return;
    }
    // Tried again with a growing pause (a start lasts from a fraction of a
    // second to a few seconds), until the patience runs out.
    const auto until = std::chrono::steady_clock::now() + patience;
    std::chrono::milliseconds pause(1);
    for (;;) {
        // LOCK_NB, because a blocking flock couldn't be limited by the patience. The first try
        // comes before the clock is read, so even a patience of 0 gets a free lock.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            outcome_ = Outcome::Held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) {
            outcome_ = Outcome::TimedOut;
            break;
        }
        // The pauses are 1, 2, 4, 8, 16 and then 20 ms; the last is shortened to the time left,
        // and one more try follows it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    if (outcome_ != Outcome::TimedOut)
        outcome_ = Outcome::NoFolder; // a folder that cannot be locked shares nothing
    // Reached only without the lock, so fd_ is valid after construction exactly when the turn is
    // held.
    close(fd_);
    fd_ = -1;
}

DeviceFolderTurn::~DeviceFolderTurn()
{
    if (fd_ >= 0)
        close(fd_); // lets go of the lock
}

} // namespace platform
