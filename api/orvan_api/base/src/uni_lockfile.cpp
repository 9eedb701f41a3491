#include "uni_lockfile.h"

#include "platform/threads.h"
#include "source_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

ORVAN_SOURCE_TAG();

namespace uni {

namespace {

// How often the lock is tried again when its file was replaced or removed
// between opening and locking it.
constexpr int kOpenAttempts = 16;

class LockFileImpl final : public LockFile {
public:
    explicit LockFileImpl(std::string path);

    bool IsLocked() const override { return m_fd >= 0; }
    bool WasStale() const override { return m_stale; }
    void Release() override;

private:
    enum class Outcome { Locked, Busy, Retry };
    Outcome TryOnce();

    std::string m_path;
    int m_fd = -1;
    bool m_stale = false;
};

// Write lock on the whole file, owned by the open file description, so that
// a second descriptor of the same process is refused as well.
bool LockWholeFile(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

LockFileImpl::LockFileImpl(std::string path) : m_path(std::move(path))
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const Outcome outcome = TryOnce();
        if (outcome != Outcome::Retry)
            break;
    }
    if (m_fd < 0)
        m_stale = false;
}

LockFileImpl::Outcome LockFileImpl::TryOnce()
{
    m_stale = false;
    bool existed = false;
    int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_SYNC, 0666);
    if (fd < 0 && errno == EEXIST) {
        existed = true;
        fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_SYNC);
        if (fd < 0 && errno == ENOENT)
            return Outcome::Retry;  // removed by its holder in between
    }
    if (fd < 0)
        return Outcome::Busy;
    if (!LockWholeFile(fd)) {
        close(fd);
        return Outcome::Busy;
    }
    // The holder removes the file while it still holds the lock; a file
    // locked after that is no longer the one on disk.
    struct stat opened {}, current {};
    if (fstat(fd, &opened) != 0 || stat(m_path.c_str(), &current) != 0 || opened.st_dev != current.st_dev ||
        opened.st_ino != current.st_ino) {
        close(fd);
        return Outcome::Retry;
    }
    if (existed) {
        char content[100];
        const ssize_t got = read(fd, content, sizeof content);
        if (got > 0) {
            m_stale = true;
            lseek(fd, 0, SEEK_SET);
            [[maybe_unused]] int rc = ftruncate(fd, 0);
        }
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(platform::CurrentProcessId()));
    if (length > 0) {
        [[maybe_unused]] ssize_t written = write(fd, line, static_cast<size_t>(length));
    }
    fsync(fd);
    m_fd = fd;
    return Outcome::Locked;
}

void LockFileImpl::Release()
{
    if (m_fd < 0)
        return;
    lseek(m_fd, 0, SEEK_SET);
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
