#include "uni_lockfile.h"

#include "platform/threads.h"
#include "source_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

ORVAN_SOURCE_TAG();

namespace uni {

namespace {

// How often the lock is tried again when its file was replaced or removed
// between opening and locking it.
constexpr int kOpenAttempts = 16;

// Who may open the lock file: the users who may make and remove files in
// its folder. A folder its group may write is shared with that group (the
// machine-wide data folder: group "orvan", setgid); any other folder is its
// owner's alone.
struct FolderAccess {
    bool shared = false;
    gid_t group = 0;
};

FolderAccess AccessOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    FolderAccess access;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && (info.st_mode & S_IWGRP) != 0) {
        access.shared = true;
        access.group = info.st_gid;
    }
    return access;
}

// Gives the file the folder's group and read and write access for its
// owner, and for the group where the folder is shared; nobody else. A file
// of another user keeps what it has (only its owner may change it).
void SetAccess(int fd, const FolderAccess& folder)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return;
    const bool group = folder.shared && (info.st_gid == folder.group ||
                                         fchown(fd, static_cast<uid_t>(-1), folder.group) == 0);
    const mode_t mode = group ? 0660 : 0600;
    if ((info.st_mode & 07777) != mode) {
        [[maybe_unused]] int rc = fchmod(fd, mode);
    }
}

// True when users who may not use the folder can open the file: access for
// others, or for a group that is not the folder's sharing group.
bool OpenToOutsiders(int fd, const FolderAccess& folder)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return true;
    if ((info.st_mode & S_IRWXO) != 0)
        return true;
    return (info.st_mode & S_IRWXG) != 0 && !(folder.shared && info.st_gid == folder.group);
}

bool IsRegularFile(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A lock on the whole file, owned by the open file description, so that a
// second descriptor of the same process is refused as well. Holders take
// the write lock; a read lock is taken only while the file is replaced.
bool LockWholeFile(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True while fd is the file at path. A holder removes its file while it
// still holds the lock, and a replaced file is moved away under a lock: a
// file locked after that is no longer the one on disk.
bool StillAt(int fd, const std::string& path)
{
    struct stat opened {}, current {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &current) == 0 && opened.st_dev == current.st_dev &&
           opened.st_ino == current.st_ino;
}

// True when the file holds at least one byte: an earlier holder ended
// without releasing it.
bool HoldsContent(int fd)
{
    char content[100];
    return pread(fd, content, sizeof content, 0) > 0;
}

// Replaces the content by the process id line, written through to disk.
void WriteHolder(int fd)
{
    [[maybe_unused]] int rc = ftruncate(fd, 0);
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(platform::CurrentProcessId()));
    if (length > 0) {
        [[maybe_unused]] ssize_t written = pwrite(fd, line, static_cast<size_t>(length), 0);
    }
    fsync(fd);
}

class LockFileImpl final : public LockFile {
public:
    explicit LockFileImpl(std::string path);

    bool IsLocked() const override { return m_fd >= 0; }
    bool WasStale() const override { return m_stale; }
    std::string Problem() const override { return m_problem; }
    void Release() override;

private:
    enum class Outcome { Locked, Busy, Retry };
    Outcome TryOnce();
    Outcome Replace(int old, const FolderAccess& access);
    Outcome Refuse(int fd, const std::string& what, int error);

    std::string m_path;
    int m_fd = -1;
    bool m_stale = false;
    std::string m_problem;
};

LockFileImpl::LockFileImpl(std::string path) : m_path(std::move(path))
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const Outcome outcome = TryOnce();
        if (outcome != Outcome::Retry)
            break;
    }
    if (m_fd < 0)
        m_stale = false;
    else
        m_problem.clear();
}

// Not taken for a reason other than a holder: said with the file's path.
LockFileImpl::Outcome LockFileImpl::Refuse(int fd, const std::string& what, int error)
{
    if (fd >= 0)
        close(fd);
    m_problem = what + ": " + std::strerror(error);
    return Outcome::Busy;
}

LockFileImpl::Outcome LockFileImpl::TryOnce()
{
    m_stale = false;
    m_problem.clear();
    const FolderAccess access = AccessOf(m_path);
    // Made without access for anybody but its owner until its group is set.
    int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_SYNC, 0600);
    const bool created = fd >= 0;
    if (created) {
        SetAccess(fd, access);
    } else {
        const int error = errno;
        if (error != EEXIST)
            return Refuse(-1, "cannot create the lock file " + m_path, error);
        fd = open(m_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_SYNC);
        if (fd < 0 && (errno == EACCES || errno == EPERM)) {
            // Another user's file this process may not write: what is left of
            // a start of another user of a shared folder, or a file made
            // open to every user. Replaced below when nobody holds it.
            const int error = errno;
            m_problem = "cannot open the lock file " + m_path + " for writing: " + std::strerror(error);
            fd = open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) {
            const int error = errno;
            if (error == ENOENT)
                return Outcome::Retry;  // removed by its holder in between
            return Refuse(-1, "cannot open the lock file " + m_path, error);
        }
    }
    if (!IsRegularFile(fd))
        return Refuse(fd, "cannot use the lock file " + m_path, EINVAL);
    const bool writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (!writable || !LockWholeFile(fd, F_WRLCK)) {
        // A holder has the write lock: busy. Without one, the file is kept
        // from its holders only by read locks (of a process that may read
        // the file) or by its access: with a read lock of its own, which
        // keeps every holder out, this process replaces it.
        if (!LockWholeFile(fd, F_RDLCK)) {
            close(fd);
            m_problem.clear();
            return Outcome::Busy;
        }
        if (!StillAt(fd, m_path)) {
            close(fd);
            return Outcome::Retry;
        }
        return Replace(fd, access);
    }
    if (!StillAt(fd, m_path)) {
        close(fd);
        return Outcome::Retry;
    }
    if (!created) {
        m_stale = HoldsContent(fd);
        // Taken over: the file gets the access it would have been made with,
        // or is replaced by one that has it when it belongs to another user.
        if (OpenToOutsiders(fd, access))
            SetAccess(fd, access);
        if (OpenToOutsiders(fd, access))
            return Replace(fd, access);
    }
    WriteHolder(fd);
    m_fd = fd;
    return Outcome::Locked;
}

// Puts a new lock file in place of the one open as old, which this process
// has locked (read or write) so that no holder can take it meanwhile. The
// new file is made beside it, under a name of its own whose write lock
// keeps a second process that replaces the same file out, and is moved over
// the old one once it holds the process id.
LockFileImpl::Outcome LockFileImpl::Replace(int old, const FolderAccess& access)
{
    const bool stale = HoldsContent(old);
    const std::string side = m_path + ".new";
    const std::string what = "cannot replace the lock file " + m_path + " by " + side;
    const int fd = open(side.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_SYNC, 0600);
    if (fd < 0) {
        const int error = errno;
        close(old);
        return Refuse(-1, what, error);
    }
    if (!IsRegularFile(fd)) {
        close(old);
        return Refuse(fd, what, EINVAL);
    }
    if (!LockWholeFile(fd, F_WRLCK)) {
        // Another start replaces the same file: it is the holder.
        close(fd);
        close(old);
        m_problem.clear();
        return Outcome::Busy;
    }
    if (!StillAt(fd, side)) {
        close(fd);
        close(old);
        return Outcome::Retry;
    }
    SetAccess(fd, access);
    // A file left by another user's replacement that cannot be given the
    // access, or an old file that was replaced meanwhile: removed (this
    // process holds the side file) and tried again.
    if (OpenToOutsiders(fd, access) || !StillAt(old, m_path)) {
        unlink(side.c_str());
        close(fd);
        close(old);
        return Outcome::Retry;
    }
    WriteHolder(fd);
    if (rename(side.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        unlink(side.c_str());
        close(old);
        return Refuse(fd, what, error);
    }
    close(old);
    m_fd = fd;
    m_stale = stale;
    return Outcome::Locked;
}

void LockFileImpl::Release()
{
    if (m_fd < 0)
        return;
    [[maybe_unused]] int rc = ftruncate(m_fd, 0);
    // Removed while still locked, then closed: no other process can lock
    // this file in between and believe it holds the lock.
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
}

} // namespace

std::shared_ptr<LockFile> LockFile::Create(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "_" + name + ".lock_file";
    return std::make_shared<LockFileImpl>(std::move(path));
}

} // namespace uni
