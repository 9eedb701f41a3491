/*
 * Tests for and removes files, reporting errors as false instead of throwing.
 */
#include "uni_files.h"

#include "source_tag.h"

#include <system_error>

ORVAN_SOURCE_TAG();

namespace uni {

namespace fs = std::filesystem;

bool FileExists(const fs::path& path)
{
    std::error_code ec;
    // Follows symbolic links, so a link whose target is gone counts as absent and RemoveFile
    // leaves it.
    return fs::exists(path, ec) && !ec;
}

bool RemoveFile(const std::string& path)
{
    if (!FileExists(path))
        return false;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec)
        return false;
    // Links are excepted because permissions would change their target.
    if (status.type() != fs::file_type::symlink && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
        if (ec)
            return false;
    }
    return fs::remove(path, ec) && !ec;
}

bool RemovePath(const fs::path& path) { return RemoveFile(path.string()); }

} // namespace uni
