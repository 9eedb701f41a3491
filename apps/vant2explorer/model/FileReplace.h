#pragma once
// Writes a file whole or not at all: the text goes into a new file beside
// the target, which replaces the target only when every byte was written
// (platform::ReplaceFile: no link another user put on the way is
// followed). A failed write leaves the old file as it was.

#include <string>

namespace v2e {

// False when the path is empty, its folder cannot take a new file, or the
// text could not be written and renamed over the target in full.
bool replaceFileContents(const std::string& path, const std::string& text);

} // namespace v2e
