#pragma once
// File queries and removal that report failures as false, never by an
// exception.

#include <filesystem>
#include <string>

namespace uni {

// True when the path exists; an error of the query counts as missing.
bool FileExists(const std::filesystem::path& path);

// Deletes a file, also one without write permission for its owner (the
// permission is added first). False when it does not exist or cannot be
// removed.
bool RemoveFile(const std::string& path);
bool RemovePath(const std::filesystem::path& path);

} // namespace uni
