// Fuzz target of the configuration reader: the input is the configuration
// file "vtpxi_api_config.xml" in the temporary folder, read by
// ReadApiConfig as a start reads it (logger settings, verbosity, forced
// updates, simulation mode and the descriptions of simulated enclosures and
// boards), without the rest of the start. The configuration store and the
// managers the reader fills are made anew for every input.

#include "fuzz_support.h"

#include "ApiConfig.h"
#include "DocumentCache.h"
#include "DriverInitXML.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"

#include <filesystem>

namespace {

std::filesystem::path g_configFile;

void CreateManagers()
{
    OrvanConfig::Obtain();
    OrvanBoardMgr::CreateInstance();
    OrvanEnclosureMgr::CreateInstance();
    DocumentCache::CreateInstance();
}

void ReleaseManagers()
{
    DocumentCache::ReleaseInstance();
    OrvanEnclosureMgr::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
    OrvanConfig::ReleaseInstance();
    for (auto& record : BoardProps)
        InitBoardProp(record);
    BoardCount = 0;
    LogThreshold = LOG_OFF;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_configFile = orvan_fuzz::SetUpPrivateFolders().temp / kApiConfigFileName;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvan_fuzz::WriteFileOrDie(g_configFile, data, size);
    CreateManagers();
    ReadApiConfig();
    ReleaseManagers();
    return 0;
}
