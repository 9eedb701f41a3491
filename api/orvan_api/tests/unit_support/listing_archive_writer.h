#pragma once
// Tests: writes a small listing archive (a ZIP file) with the given entries.

#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;  // (name, content)

// Replaces file with an archive of the entries; false when it cannot be
// written.
inline bool WriteListingArchive(const std::filesystem::path& file, const ArchiveEntries& entries)
{
    std::filesystem::create_directories(file.parent_path());
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, content] : entries) {
        // The buffers stay alive until zip_close below.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
