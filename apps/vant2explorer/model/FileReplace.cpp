#include "FileReplace.h"

#include "platform/trusted_files.h"

#include <sys/stat.h>

namespace v2e {

bool replaceFileContents(const std::string& path, const std::string& text)
{
    if (path.empty())
        return false;
    // The new file takes the old one's permissions, or the usual ones of a
    // document when there is none yet.
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    std::string error;
    return platform::ReplaceFile(path, text, mode, error);
}

} // namespace v2e
