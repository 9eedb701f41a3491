/*
 * Reads entries of the ZIP listing archive through libzip in three ways: parsed into a pugixml
 * document, as bytes in a string, or as a file on disk. Every request opens the archive anew,
 * locates its entry, reads it and closes the archive, so no archive handle outlives a call. The
 * two extractions without a folder argument look up the library's folder and hand on to their "In"
 * counterparts. Extracted files share one folder per process; its name is the only state kept
 * between calls and is guarded by a mutex.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ListingArchive.h"

#include "ApiErrorCodes.h"
#include "FilePaths.h"
#include "XMLBase.h"
#include "logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <mutex>

const char* const kListingArchiveName = "VtOrvan.lst";

namespace {

// Listings and templates are read into memory whole; an entry that claims
// more than this is refused instead of being allocated.
constexpr zip_uint64_t kMaxEntryInMemory = 64u * 1024 * 1024;

// zip_discard closes the archive without writing anything back. unique_ptr skips the deleter for a
// null pointer, so a failed open needs no cleanup.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// An open entry reads through its archive. The functions below keep the ZipEntry local while their
// caller still holds the ZipArchive, so the entry is closed first.
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipEntry = std::unique_ptr<zip_file_t, ZipFileCloser>;

ZipArchive OpenArchive(const std::string& folder)
{
    int error = 0;
    // A failed open gives an empty pointer. Callers test only for that; the libzip code in error
    // goes no further.
    return ZipArchive(zip_open(ListingArchivePath(folder).c_str(), ZIP_RDONLY, &error));
}

std::string EntryName(const std::string& subFolder, const std::string& entryName)
{
    // "XML" and "a.xml" give "XML/a.xml". An empty subFolder must not leave a leading slash, since
    // "/a.xml" is a different entry name.
    return subFolder.empty() ? entryName : subFolder + "/" + entryName;
}

std::string WithSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The entry's index and size; false when the archive has no file entry of
// that name.
bool LocateEntry(zip_t* archive, const std::string& name, zip_uint64_t& index, zip_uint64_t& size)
{
    const zip_int64_t found = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    // Tested while still signed: cast to unsigned, the -1 for "not found" would become a huge
    // index.
    if (found < 0)
        return false;
    zip_stat_t info;
    zip_stat_init(&info);
    // libzip marks the fields it filled in info.valid. Without ZIP_STAT_SIZE the size means
    // nothing, and callers allocate by it. index and size are set only on success.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(found), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE))
        return false;
    index = static_cast<zip_uint64_t>(found);
    size = info.size;
    return true;
}

// Reads exactly size bytes of the entry into buffer.
bool ReadEntry(zip_t* archive, zip_uint64_t index, char* buffer, zip_uint64_t size)
{
    const ZipEntry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return false;
    zip_uint64_t done = 0;
    // zip_fread may deliver less than asked for, so this goes on until size bytes are there. Data
    // that ends early (0) fails like a read error, so a short entry does not pass for a whole one.
    // For size 0 the loop does not run and the answer is true.
    while (done < size) {
        const zip_int64_t n = zip_fread(entry.get(), buffer + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<zip_uint64_t>(n);
    }
    return true;
}

void LogBadEntry(const char* function, const std::string& archive, const std::string& entry)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" const char* szArchive = '%s', const char* szEntry = '%s',", archive.c_str(),
                          entry.c_str());
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, args.c_str(), "Error Loading XML: ");
}

// This process's own folder for extracted files: made with mkdtemp below the
// temporary folder on first use, and again when it went away. Nobody else
// can put or replace a file there.
std::mutex s_extractionMutex;
// Empty while there is no folder. Read and changed only with s_extractionMutex held.
std::string s_extractionFolder;

bool PrivateExtractionFolder(std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_extractionMutex);
    struct stat info {};
    // The remembered folder is used again only while it is a real directory (lstat does not follow
    // a link), belongs to the effective user and gives group and others no rights: 0700 & 0077 is
    // 0, whereas 0750 & 0077 is 0050 and leads to a new folder.
    if (!s_extractionFolder.empty() && lstat(s_extractionFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid() && (info.st_mode & 0077) == 0) {
        folder = s_extractionFolder;
        return true;
    }
    char temp[PATH_MAX + 1];
    if (!GetTempFolder(temp, sizeof temp))
        return false;
    std::string pattern = std::string(temp) + "/orvan_extract_XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable string, and pattern holds the
    // real name afterwards.
    if (!mkdtemp(pattern.data()))
        return false;
    s_extractionFolder = pattern;
    folder = s_extractionFolder;
    return true;
}

// Removes the folder when nothing is left in it (rmdir refuses otherwise):
// a file a caller still uses keeps it.
void RemoveEmptyExtractionFolder()
{
    std::lock_guard<std::mutex> lock(s_extractionMutex);
    if (!s_extractionFolder.empty() && rmdir(s_extractionFolder.c_str()) == 0)
        s_extractionFolder.clear();
}

// Copies the entry into a new file at target, which must not exist.
bool WriteEntryToFile(zip_t* archive, zip_uint64_t index, const std::string& target)
{
    const ZipEntry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return false;
    // O_EXCL makes the open fail when anything, even a link, already has this name; the caller
    // therefore unlinks an older file first.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        const char* bytes = chunk;
        size_t left = static_cast<size_t>(n);
        // write may take only part of the bytes: when 40000 of 65536 are written, bytes moves on
        // by 40000 and the next round writes the other 25536. After EINTR the same bytes are tried
        // again.
        while (ok && left > 0) {
            const ssize_t written = write(fd, bytes, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                ok = false;
            else {
                bytes += written;
                left -= static_cast<size_t>(written);
            }
        }
        if (!ok)
            break;
    }
    // close can report a write error that no write call returned, so its result counts too. After
    // any failure the partial file is removed.
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        unlink(target.c_str());
    return ok;
}

} // namespace

bool GetApiModuleFolder(std::string& folder)
{
    char module[PATH_MAX + 1];
    if (!GetApiModuleFileName(module, sizeof module))
        return false;
    const std::string path = module;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    // "/usr/lib/x.so" gives "/usr/lib". For "/x.so" the slash is at 0 and cutting there would
    // leave an empty string, hence the case of its own.
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    return true;
}

std::string ListingArchivePath(const std::string& folder)
{
    // A folder that ends in a slash gets no second one. An empty folder gives the bare name, which
    // is relative to the working directory.
    if (folder.empty() || folder.back() == '/')
        return folder + kListingArchiveName;
    return folder + "/" + kListingArchiveName;
}

bool LoadXMLFromListingArchive(pugi::xml_document& document, const std::string& subFolder,
                               const std::string& entryName, const std::string& folder)
{
    const std::string name = EntryName(subFolder, entryName);
    const ZipArchive archive = OpenArchive(folder);
    if (!archive)
        return false;
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;
    if (!LocateEntry(archive.get(), name, index, size) || size > kMaxEntryInMemory)
        return false;
    // The document parses the bytes where they are and keeps the buffer.
    char* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size ? size : 1));
    if (!buffer)
        return false;
    // Until the parser takes it, the buffer belongs to this function, and it must go back through
    // the deallocation function that pairs with pugixml's allocation function.
    if (!ReadEntry(archive.get(), index, buffer, size)) {
        pugi::get_memory_deallocation_function()(buffer);
        return false;
    }
    // From here on the document owns the buffer, even when parsing fails, so it must not be freed
    // here again; reset() drops it together with a partly built tree.
    const pugi::xml_parse_result result = document.load_buffer_inplace_own(buffer, size, pugi::parse_default);
    if (!result) {
        LogBadEntry("LoadXMLFromListingArchive", ListingArchivePath(folder), name);
        LogParsingErrors(result);
        document.reset();
        return false;
    }
    return true;
}

int32_t ExtractTedsTemplateFromArchiveIn(const std::string& folder, const std::string& subFolder,
                                         const std::string& entryName, std::string& text)
{
    const std::string name = EntryName(subFolder, WithSlashes(entryName));
    // Cleared before anything can fail, so that no earlier content is left next to an error code
    // or a missing entry.
    text.clear();
    const ZipArchive archive = OpenArchive(folder);
    if (!archive)
        return ERROR_LISTING_FILE_ERROR;
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;
    if (!LocateEntry(archive.get(), name, index, size))
        return ERR_NONE;
    if (size > kMaxEntryInMemory)
        return ERROR_LISTING_FILE_ERROR;
    text.resize(size);
    if (!ReadEntry(archive.get(), index, text.data(), size)) {
        text.clear();
        return ERROR_LISTING_FILE_ERROR;
    }
    return ERR_NONE;
}

int32_t ExtractTedsTemplateFromArchive(const std::string& subFolder, const std::string& entryName, std::string& text)
{
    std::string folder;
    if (!GetApiModuleFolder(folder))
        return WARNING_FIRMWARE_PATH_NOT_FOUND;
    return ExtractTedsTemplateFromArchiveIn(folder, subFolder, entryName, text);
}

int32_t ExtractFirmwareFromArchiveIn(const std::string& folder, const std::string& subFolder,
                                     const std::string& entryName, std::string& path)
{
    const std::string name = EntryName(subFolder, WithSlashes(entryName));
    const size_t slash = name.rfind('/');
    // "a\b.bin" has become "a/b.bin" and gives "b.bin". An empty name (the entry name ended in a
    // slash), "." and ".." name a folder instead of a file in the private folder, so they are
    // refused before anything on disk is touched.
    const std::string fileName = slash == std::string::npos ? name : name.substr(slash + 1);
    if (fileName.empty() || fileName == "." || fileName == "..")
        return ERROR_LISTING_FILE_ERROR;
    std::string privateFolder;
    if (!PrivateExtractionFolder(privateFolder))
        return ERROR_LISTING_FILE_ERROR;
    const std::string target = privateFolder + "/" + fileName;
    struct stat info {};
    // lstat and unlink act on a link itself, not on the file it points to.
    if (lstat(target.c_str(), &info) == 0 && unlink(target.c_str()) != 0)
        return ERROR_FILE_DELETE_FAILED;
    const ZipArchive archive = OpenArchive(folder);
    if (!archive)
        return ERROR_LISTING_FILE_ERROR;
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;
    if (!LocateEntry(archive.get(), name, index, size) || !WriteEntryToFile(archive.get(), index, target)) {
        RemoveEmptyExtractionFolder();
        return ERROR_LISTING_FILE_ERROR;
    }
    // Set only on success; after an error the caller's path is unchanged.
    path = target;
    return ERR_NONE;
}

void RemoveExtractionFolder()
{
    std::lock_guard<std::mutex> lock(s_extractionMutex);
    if (s_extractionFolder.empty())
        return;
    // Only files this process extracted are there, under names it chose.
    std::error_code ec;
    // The overload with an error code reports failure there instead of throwing. The name is
    // forgotten whatever the outcome, so a later extraction starts with a new folder.
    std::filesystem::remove_all(s_extractionFolder, ec);
    s_extractionFolder.clear();
}

int32_t ExtractFirmwareFromArchive(const std::string& subFolder, const std::string& entryName, std::string& path)
{
    std::string folder;
    if (!GetApiModuleFolder(folder))
        return WARNING_FIRMWARE_PATH_NOT_FOUND;
    return ExtractFirmwareFromArchiveIn(folder, subFolder, entryName, path);
}
