#pragma once
// What every fuzz target of the device API shares: a private folder tree
// that the library's data folder, temporary folder and device folder point
// into, so that nothing a run writes lands outside it, and small file
// helpers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvan_fuzz {

struct PrivateFolders {
    std::filesystem::path root;       // removed when the process ends normally
    std::filesystem::path documents;  // ORVAN_COMMON_DOCUMENTS
    std::filesystem::path temp;       // TMPDIR: the configuration file goes here
    std::filesystem::path data;       // the library's data folder below documents
};

// Creates the tree once (below $TMPDIR, else /tmp) and points
// ORVAN_COMMON_DOCUMENTS, TMPDIR and ORVAN_DEVICE_DIR into it (the device
// folder is never created: no board driver is found). Call it first in
// LLVMFuzzerInitialize, before anything of the library runs.
const PrivateFolders& SetUpPrivateFolders();

// Replaces the file's content; aborts when it cannot be written, since a
// target that silently fuzzes an old file finds nothing.
void WriteFileOrDie(const std::filesystem::path& path, const uint8_t* data, size_t size);
void WriteFileOrDie(const std::filesystem::path& path, std::string_view text);

// A configuration file that forces simulation with the given board
// elements ("<ID0>...</ID0>...") and keeps the logs off, in files of the
// data folder.
std::string ForcedSimulationConfig(const std::string& boards);

// Two simulated boards with a model key each.
std::string TwoSimulatedBoards();

} // namespace orvan_fuzz
