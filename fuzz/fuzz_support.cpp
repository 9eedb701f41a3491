/*
 * Keeps one folder tree per process behind a shared pointer that both the set-up and the exit
 * handler read. Set-up creates the tree, redirects the environment into it and last registers its
 * removal. Checked failures print a message and abort. The two text builders touch no files; one
 * returns board elements in the form the other takes.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace orvan_fuzz {

namespace {

// Null until set-up has made the root folder. The object is never deleted, so the reference handed
// out stays valid until the process ends.
PrivateFolders* g_folders = nullptr;

void RemoveFolders()
{
    if (!g_folders)
        return;
    // With an error code a failed removal is not thrown; an exception leaving an exit handler
    // would call std::terminate.
    std::error_code ec;
    std::filesystem::remove_all(g_folders->root, ec);
}

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what.c_str());
    // abort runs no atexit handlers, so a tree already made stays on disk.
    std::abort();
}

} // namespace

const PrivateFolders& SetUpPrivateFolders()
{
    // A second pass would nest a new tree in the first, since TMPDIR points there by then.
    if (g_folders)
        return *g_folders;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_fuzz_XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real path from here on.
    if (!mkdtemp(pattern.data()))
        Die("cannot create a folder from " + pattern);
    g_folders = new PrivateFolders;
    g_folders->root = pattern;
    g_folders->documents = g_folders->root / "documents";
    g_folders->temp = g_folders->root / "tmp";
    g_folders->data = g_folders->documents / "Vantelis" / "Orvan";
    std::error_code ec;
    std::filesystem::create_directories(g_folders->data, ec);
    std::filesystem::create_directories(g_folders->temp, ec);
    if (ec)
        Die("cannot create the folders below " + pattern);
    // mkdtemp gives 0700: the temporary folder below belongs to this user
    // and nobody else may write it, so the library trusts its configuration.
    std::filesystem::permissions(g_folders->temp, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    setenv("ORVAN_COMMON_DOCUMENTS", g_folders->documents.c_str(), 1);
    setenv("TMPDIR", g_folders->temp.c_str(), 1);
    setenv("ORVAN_DEVICE_DIR", (g_folders->root / "dev").c_str(), 1);
    std::atexit(RemoveFolders);
    return *g_folders;
}

void WriteFileOrDie(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing before the test flushes the buffer, so a write that fails only then is noticed too,
    // as is a failed open.
    out.close();
    if (!out)
        Die("cannot write " + path.string());
}

void WriteFileOrDie(const std::filesystem::path& path, std::string_view text)
{
    WriteFileOrDie(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string ForcedSimulationConfig(const std::string& boards)
{
    // boards goes in unescaped and must be well-formed XML.
    return "<?xml version='1.0'?><vtpxi_api_config><Configuration>"
           "<Logger><LogLevel>LogOff</LogLevel><LogFile>VantOrvan_Dev.log</LogFile>"
           "<CmdLogFile>VantOrvan.log</CmdLogFile></Logger>"
           "<Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode><SimulatedBoards>" +
           boards + "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>";
}

std::string TwoSimulatedBoards()
{
    std::string boards;
    for (const char* id : {"ID0", "ID1"})
        boards += std::string("<") + id +
                  "><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\" ConModel=\"0x20\" ConVersion=\"1\" "
                  "FeatureSet=\"0\"/><SerialNumber>0x100</SerialNumber></" + id + ">";
    return boards;
}

} // namespace orvan_fuzz
