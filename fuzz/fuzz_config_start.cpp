// Fuzz target of the configuration file through a whole start: the input is
// "vtpxi_api_config.xml" in the temporary folder, then VantDriverInit and
// VantDriverDeInit run, so that the file's settings reach the logs, the
// simulated boards and their CAN data files. Much slower than
// fuzz_config_file, which reads the same file without the start.

#include "fuzz_support.h"

#include "DocumentCache.h"
#include "XMLSupport.h"
#include "vtpxi_api.h"

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path g_configFile;
std::filesystem::path g_logFolder;

// A log file named with a folder is written there: the run would write
// files anywhere on the machine, so such inputs are left out. A bare name
// stays in the log-file folder of the private data folder. The file is
// parsed the way the library loads it.
bool NamesALogFolder(const uint8_t* data, size_t size)
{
    pugi::xml_document document;
    if (!document.load_buffer(data, size, pugi::parse_default))
        return false;
    for (const char* name : {"LogFile", "CmdLogFile"})
        for (const pugi::xpath_node& found : document.select_nodes((std::string("//") + name).c_str()))
            if (xpugi::node_text(found.node()).find('/') != std::string::npos)
                return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const orvan_fuzz::PrivateFolders& folders = orvan_fuzz::SetUpPrivateFolders();
    g_configFile = folders.temp / kApiConfigFileName;
    g_logFolder = folders.data / "LogFiles";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (NamesALogFolder(data, size))
        return 0;
    orvan_fuzz::WriteFileOrDie(g_configFile, data, size);
    int count = 0;
    VantDriverInit(&count);
    VantDriverDeInit();
    // Appended logs would grow over the run.
    std::error_code ec;
    std::filesystem::remove_all(g_logFolder, ec);
    return 0;
}
