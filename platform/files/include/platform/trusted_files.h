#pragma once
// Files in folders other users may write: taking a file as code or settings
// only when no other user can have made or changed it, and writing a file
// without following a link another user put at its name.
//
// A path is walked one component at a time. A link is followed only when
// it belongs to root or the effective user and lies in a trusted folder: a
// folder of root or the effective user that no one else may write, or that
// is sticky (then no one else can replace the entries of root or the user).
// Any other link is refused, so no other user can point a name of ours at a
// file elsewhere.

#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace platform {

// An open file descriptor, closed when it goes; -1 when none.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Opens path for reading when it may be taken as code or settings of this
// process: a regular file of root or the effective user that no one else
// may write, in a trusted folder, every folder above it trusted as well,
// and only trusted links on the way. Otherwise an invalid handle and why
// in reason ("... belongs to user 65534", "others may write ...").
// realPath, when given, receives the file's path with every link resolved
// (the name that reaches the same file for as long as it is trusted).
FileHandle OpenTrustedFile(const std::string& path, std::string& reason, std::string* realPath = nullptr);

// The reason OpenTrustedFile gives; empty when the file is trusted.
std::string UntrustedFileReason(const std::string& path);

// Opens path for writing (flags: O_WRONLY or O_RDWR, and O_CREAT, O_TRUNC,
// O_APPEND as wanted) without following a link another user put at any of
// its names. The file must be a regular file with no other hard link,
// owned by the effective user or root, or (for a user other than root)
// shared with the user through one of the user's groups and its group
// write bit; O_TRUNC is applied only after these checks. A failure gives an invalid handle and the reason in error (with
// errno set).
FileHandle OpenForWriting(const std::string& path, int flags, mode_t mode, std::string& error);

struct ReplaceOptions {
    bool applyUmask = false;  // the file gets mode less the umask, not exactly mode
    bool durable = true;      // the disk holds the new file before it replaces the old
};

// Writes contents to path through a temporary file of a new name in the
// same folder renamed over it (a link at path is replaced, never
// followed); the file gets exactly mode (see ReplaceOptions). False and
// the reason in error when it cannot; the old file is then unchanged.
bool ReplaceFile(const std::string& path, std::string_view contents, mode_t mode, std::string& error,
                 ReplaceOptions options = {});

// Makes the folder path and those above it that are missing (mode 0777
// less the umask), following only the links OpenForWriting follows. A
// folder made in a sticky folder others may write is made sticky as well
// when others may write it, so that the users sharing the tree can rename
// or remove none of each other's entries at any depth. True when path is a
// folder afterwards; false with ec set otherwise.
bool CreateFolders(const std::string& path, std::error_code& ec);

// The contents of a file opened for reading; false when it cannot be read.
bool ReadAll(int fd, std::string& contents);

} // namespace platform
