/*
 * Resolves a path one component at a time from the root folder, keeping the folder it has reached
 * open by descriptor, so that a check on a folder and a later open, create or rename in it concern
 * the same folder even when names change meanwhile. Walk leaves its result in a Walked, and the
 * public functions then act on that descriptor and last name with the *at calls. OpenTrustedFile
 * alone refuses a path for an untrusted folder noted on the way; the writing functions rely on the
 * refusal of links and on checks of what they open or make.
 */
#include "platform/trusted_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace platform {

namespace {

// Bounds the links followed in one walk, so that links pointing at each other end it with ELOOP at
// the 41st.
constexpr int kMaxLinks = 40;

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

// A file another user shares with this one through a group of this user's
// and its group write bit (the members of the data folder's group share
// their files so). Root's groups are its own: root writes only root's files.
bool SharedWithMe(const struct stat& info)
{
    if ((info.st_mode & S_IWGRP) == 0)
        return false;
    // Tested by itself because getgroups need not list the effective group.
    if (info.st_gid == getegid())
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // A failure here gives -1, so the loop does not run and the file counts as not shared.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == info.st_gid)
            return true;
    return false;
}

// A folder no one but root or the effective user can change the entries of.
bool TrustedFolder(const struct stat& info)
{
    // The owner matters even with the sticky bit, since the owner of a sticky folder may still
    // rename or remove its entries. A folder of root passes with mode 1777 but not with 2775; a
    // folder of a third user fails with any mode.
    return TrustedOwner(info.st_uid) && ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// Drops the file type and keeps the set-id and sticky bits: a folder's st_mode of 042775 gives
// "2775".
std::string Mode(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The empty list is the root folder and gives "/", the one result ending in a slash; FilePath
// therefore adds a separator only when the list is not empty.
std::string Join(const std::vector<std::string>& parts)
{
    if (parts.empty())
        return "/";
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    return path;
}

// Empty components vanish, so "/a//b/" gives a and b, while "." and ".." are kept for Walk to
// handle. With front the components go before those still waiting, as the target of a link must be
// walked before the rest of the path.
void Split(std::string_view path, std::deque<std::string>& parts, bool front)
{
    std::vector<std::string> found;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            found.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    // Inserted as one block, which keeps their order; pushing them to the front one by one would
    // reverse it.
    if (front)
        parts.insert(parts.begin(), found.begin(), found.end());
    else
        parts.insert(parts.end(), found.begin(), found.end());
}

// Where a walk of a path ended: the open folder holding its last component.
struct Walked {
    FileHandle folder;
    // Refreshed by OpenFolder together with folder, so the trust check on a link judges the folder
    // that holds it.
    struct stat folderInfo {};
    std::string name;           // the last component (not a link)
    bool exists = false;        // the last component is there
    struct stat info {};        // its lstat, when it exists
    std::vector<std::string> real;  // the folder's path, links resolved
    std::string untrustedFolder;    // the first folder on the way others could change; empty when none
    uid_t untrustedOwner = 0;
    mode_t untrustedMode = 0;
};

// Must run after walk.real names the new folder, as the text is taken from there. Only the first
// untrusted folder is kept, and it stays noted when a link leads the walk elsewhere, because
// whoever can change that folder can change where the path leads.
void NoteFolder(Walked& walk, const struct stat& info)
{
    if (walk.untrustedFolder.empty() && !TrustedFolder(info)) {
        walk.untrustedFolder = Join(walk.real);
        walk.untrustedOwner = info.st_uid;
        walk.untrustedMode = info.st_mode;
    }
}

bool OpenFolder(int at, const char* name, Walked& walk, std::string& error)
{
    // O_PATH asks for no read permission on the folder. O_NOFOLLOW with O_DIRECTORY makes the open
    // fail if the name was swapped for a link after Walk looked at it.
    const int fd = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = std::string(std::strerror(code));
        errno = code;
        return false;
    }
    walk.folder = FileHandle(fd);
    if (fstat(fd, &walk.folderInfo) != 0) {
        error = std::string(std::strerror(errno));
        return false;
    }
    return true;
}

// A folder made in a sticky folder others may write is made sticky too
// when others may write it.
void InheritSticky(int parent, const struct stat& parentInfo, const char* name)
{
    // A parent of mode 3775 or 1777 goes on; 0755 (no one else writes) and 2775 (not sticky) stop
    // here.
    if (!(parentInfo.st_mode & S_ISVTX) || !(parentInfo.st_mode & (S_IWGRP | S_IWOTH)))
        return;
    // Opened for reading rather than with O_PATH, because fchmod does not work on an O_PATH
    // descriptor.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat made {};
    // The mode is read back since the umask has already cut it: 0755 stays as it is, 2775 becomes
    // 3775 with its set-group-ID bit kept.
    if (fstat(fd, &made) == 0 && (made.st_mode & (S_IWGRP | S_IWOTH)))
        fchmod(fd, (made.st_mode & 07777) | S_ISVTX);
    close(fd);
}

// Walks path up to its last component, following only trusted links (also
// at the last component); with makeFolders a missing folder on the way is
// made (InheritSticky). False with error when a component cannot be
// passed. Without followLast a link at the last component is where the
// walk ends (its lstat in info).
bool Walk(const std::string& path, Walked& walk, std::string& error, bool makeFolders = false,
          bool followLast = true)
{
    if (path.empty()) {
        errno = ENOENT;
        error = "no file name";
        return false;
    }
    std::deque<std::string> parts;
    // A relative path is put behind the current folder, so the folders above that one are checked
    // too: "a/b" in /home/u is walked as home, u, a, b.
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            error = std::string("no current folder: ") + std::strerror(errno);
            return false;
        }
        Split(cwd, parts, false);
    }
    Split(path, parts, false);
    if (parts.empty() || parts.back() == "." || parts.back() == "..") {
        errno = EISDIR;
        error = path + " names a folder";
        return false;
    }
    if (!OpenFolder(AT_FDCWD, "/", walk, error))
        return false;
    NoteFolder(walk, walk.folderInfo);
    int links = 0;
    // parts is the work still to do: each round takes the front component, and a followed link
    // puts its target's components in its place.
    while (!parts.empty()) {
        const std::string name = parts.front();
        parts.pop_front();
        if (name == ".")
            continue;
        const bool last = parts.empty();
        const std::string here = Join(walk.real) + (walk.real.empty() ? "" : "/") + name;
        struct stat info {};
        // Made without looking first, which leaves no gap between a check and the making. When
        // mkdirat fails, also because the name exists, the fstatat below decides what happens. The
        // last component is left to the caller.
        if (!last && makeFolders && name != ".." && mkdirat(walk.folder.get(), name.c_str(), 0777) == 0)
            InheritSticky(walk.folder.get(), walk.folderInfo, name.c_str());
        if (fstatat(walk.folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            // A missing last component is a success with exists false, so that the caller can
            // create it. This also holds for a trusted link whose target is missing: the walk then
            // ends in the target's folder with the target's name.
            if (last && code == ENOENT) {
                walk.name = name;
                walk.exists = false;
                return true;
            }
            error = here + ": " + std::strerror(code);
            errno = code;
            return false;
        }
        if (S_ISLNK(info.st_mode) && (followLast || !last)) {
            // The link's owner is not enough: in a folder others may write without the sticky bit,
            // they could rename a link of ours to a name it was not made for.
            if (!TrustedOwner(info.st_uid) || !TrustedFolder(walk.folderInfo)) {
                errno = ELOOP;
                error = here + " is a link " +
                        (TrustedOwner(info.st_uid) ? std::string("in a folder others may write")
                                                   : "of user " + std::to_string(info.st_uid)) +
                        "; it is not followed";
                return false;
            }
            if (++links > kMaxLinks) {
                errno = ELOOP;
                error = here + ": " + std::strerror(ELOOP);
                return false;
            }
            // One byte more than the size reported, so a result that fills the buffer shows that
            // the target has grown and is refused instead of being used cut short. Some links,
            // such as those in /proc, report size 0, hence PATH_MAX.
            std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
            const ssize_t n = readlinkat(walk.folder.get(), name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size()) {
                error = here + ": cannot read the link";
                return false;
            }
            const std::string_view to(target.data(), static_cast<size_t>(n));
            // An absolute target starts again at the root folder, and real is cleared before
            // NoteFolder reads it. A relative target goes on from walk.folder, which is still the
            // folder holding the link.
            if (!to.empty() && to.front() == '/') {
                walk.real.clear();
                if (!OpenFolder(AT_FDCWD, "/", walk, error))
                    return false;
                NoteFolder(walk, walk.folderInfo);
            }
            Split(to, parts, true);
            // Checked again because a link at the end of the path brings its own last component,
            // for example a target of "..".
            if (parts.empty() || parts.back() == "." || parts.back() == "..") {
                errno = EISDIR;
                error = here + " names a folder";
                return false;
            }
            continue;
        }
        if (last) {
            walk.name = name;
            walk.exists = true;
            walk.info = info;
            return true;
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            error = here + ": " + std::strerror(ENOTDIR);
            return false;
        }
        // Keeps the parent open until the child has been opened relative to it, then closes it at
        // the end of the round.
        FileHandle above = std::move(walk.folder);
        if (!OpenFolder(above.get(), name.c_str(), walk, error)) {
            const int code = errno;
            error = here + ": " + error;
            errno = code;
            return false;
        }
        // real holds no links, so dropping its last entry matches the parent just opened. At the
        // root folder ".." is the root itself and real stays empty.
        if (name == "..") {
            if (!walk.real.empty())
                walk.real.pop_back();
        } else {
            walk.real.push_back(name);
        }
        NoteFolder(walk, walk.folderInfo);
    }
    errno = ENOENT;
    error = path + ": no file name";
    return false;
}

std::string FilePath(const Walked& walk) { return Join(walk.real) + (walk.real.empty() ? "" : "/") + walk.name; }

} // namespace

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Assigning a handle to itself would otherwise close the descriptor it is to keep.
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.release();
    }
    return *this;
}

// Judges the folders by what Walk noted, then the file by fstat on the opened descriptor, not by
// the walk's lstat, because the name may have come to mean another file in between. The caller
// passes reason empty: any text in it at the last check counts as a refusal.
FileHandle OpenTrustedFile(const std::string& path, std::string& reason, std::string* realPath)
{
    Walked walk;
    std::string error;
    if (!Walk(path, walk, error)) {
        const int code = errno;
        reason = error;
        errno = code;
        return FileHandle();
    }
    if (!walk.exists) {
        reason = path + ": " + std::strerror(ENOENT);
        errno = ENOENT;
        return FileHandle();
    }
    if (!walk.untrustedFolder.empty()) {
        // With a trusted owner the folder can only have failed by its mode, so the text may say
        // "not sticky".
        reason = TrustedOwner(walk.untrustedOwner)
                     ? "others may write the folder " + walk.untrustedFolder + " (mode " + Mode(walk.untrustedMode) +
                           ", not sticky)"
                     : "the folder " + walk.untrustedFolder + " belongs to user " +
                           std::to_string(walk.untrustedOwner);
        errno = EPERM;
        return FileHandle();
    }
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; it is cleared
    // again once the file is known to be regular.
    FileHandle file(openat(walk.folder.get(), walk.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0) {
        reason = FilePath(walk) + ": " + std::strerror(errno);
        return FileHandle();
    }
    if (!S_ISREG(info.st_mode))
        reason = FilePath(walk) + " is not a regular file";
    else if (!TrustedOwner(info.st_uid))
        reason = FilePath(walk) + " belongs to user " + std::to_string(info.st_uid) +
                 ", neither root nor the user running this program";
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        reason = "others may write " + FilePath(walk) + " (mode " + Mode(info.st_mode) + ")";
    if (!reason.empty()) {
        errno = EPERM;
        return FileHandle();
    }
    fcntl(file.get(), F_SETFL, fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    if (realPath)
        *realPath = FilePath(walk);
    return file;
}

// The handle is closed at once, so the answer is for the moment of the call; code that goes on to
// read the file uses the handle of OpenTrustedFile.
std::string UntrustedFileReason(const std::string& path)
{
    std::string reason;
    OpenTrustedFile(path, reason);
    return reason;
}

FileHandle OpenForWriting(const std::string& path, int flags, mode_t mode, std::string& error)
{
    Walked walk;
    if (!Walk(path, walk, error))
        return FileHandle();
    // O_TRUNC is held back, since it would empty the file during the open, before its owner and
    // links are known.
    const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    FileHandle file(openat(walk.folder.get(), walk.name.c_str(), openFlags, mode));
    if (!file) {
        const int code = errno;
        error = FilePath(walk) + (code == ELOOP ? std::string(" is a link; it is not followed") : ": " + std::string(std::strerror(code)));
        errno = code;
        return FileHandle();
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        error = FilePath(walk) + ": " + std::strerror(errno);
        return FileHandle();
    }
    // The link count matters because a hard link in a shared folder can lead to a file of our own
    // elsewhere, which the owner check would accept.
    if (!S_ISREG(info.st_mode))
        error = FilePath(walk) + " is not a regular file";
    else if (info.st_nlink != 1)
        error = FilePath(walk) + " has other hard links";
    else if (!TrustedOwner(info.st_uid) && (geteuid() == 0 || !SharedWithMe(info)))
        error = FilePath(walk) + " belongs to user " + std::to_string(info.st_uid);
    if (!error.empty()) {
        errno = EPERM;
        return FileHandle();
    }
    fcntl(file.get(), F_SETFL, fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    if ((flags & O_TRUNC) && ftruncate(file.get(), 0) != 0) {
        error = FilePath(walk) + ": " + std::strerror(errno);
        return FileHandle();
    }
    return file;
}

// The old file is never opened: the rename swaps the name in one step, so a reader finds either
// the old contents or the new ones whole. The temporary file is in the same folder because a
// rename cannot cross file systems.
bool ReplaceFile(const std::string& path, std::string_view contents, mode_t mode, std::string& error,
                 ReplaceOptions options)
{
    Walked walk;
    if (!Walk(path, walk, error, false, false))
        return false;
    std::string temporary;
    FileHandle file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        unsigned char bytes[6];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            error = FilePath(walk) + ": " + std::strerror(errno);
            return false;
        }
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
        temporary = "." + walk.name + "." + suffix;
        // O_EXCL refuses a name that exists, even as a link, and only that case is tried again.
        // Without applyUmask the file stays 0600 until fchmod, so no one else can open it while it
        // is being filled.
        file = FileHandle(
            openat(walk.folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.applyUmask ? mode : 0600));
        if (!file && errno != EEXIST) {
            error = Join(walk.real) + "/" + temporary + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!file) {
        error = FilePath(walk) + ": no free temporary name";
        return false;
    }
    size_t written = 0;
    bool ok = true;
    while (ok && written < contents.size()) {
        const ssize_t n = write(file.get(), contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    // The mode is set before fsync, and both come before the rename.
    ok = ok && (options.applyUmask || fchmod(file.get(), mode) == 0) && (!options.durable || fsync(file.get()) == 0);
    // Closed by hand because the destructor ignores the result of close, and some file systems
    // report a failed write only there.
    const int fd = file.release();
    ok = close(fd) == 0 && ok;
    if (ok && renameat(walk.folder.get(), temporary.c_str(), walk.folder.get(), walk.name.c_str()) == 0)
        return true;
    error = FilePath(walk) + ": " + std::strerror(errno);
    unlinkat(walk.folder.get(), temporary.c_str(), 0);
    return false;
}

bool CreateFolders(const std::string& path, std::error_code& ec)
{
    ec.clear();
    Walked walk;
    std::string error;
    if (!Walk(path, walk, error, true)) {
        // An error_code of 0 would read as success, hence the fallback.
        ec = std::error_code(errno ? errno : ENOENT, std::generic_category());
        return false;
    }
    if (!walk.exists) {
        // EEXIST means another process made the name first; the check of its type below decides
        // whether that will do.
        if (mkdirat(walk.folder.get(), walk.name.c_str(), 0777) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
        InheritSticky(walk.folder.get(), walk.folderInfo, walk.name.c_str());
        if (fstatat(walk.folder.get(), walk.name.c_str(), &walk.info, AT_SYMLINK_NOFOLLOW) != 0) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    if (!S_ISDIR(walk.info.st_mode)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

// Reads from the descriptor's current position to the end. After a failure contents holds the part
// read so far.
bool ReadAll(int fd, std::string& contents)
{
    contents.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.append(chunk, static_cast<size_t>(n));
    }
}

} // namespace platform
