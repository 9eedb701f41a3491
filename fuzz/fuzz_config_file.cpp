// Fuzz target of the configuration reader: the input is the configuration
// file "vtpxi_api_config.xml" in the temporary folder, read by
// ReadApiConfig as a start reads it (logger settings, verbosity, forced
// updates, simulation mode and the descriptions of simulated enclosures and
// boards), without the rest of the start. The configuration store, the
// enclosure manager, the document cache and the board descriptions the
// reader fills are made anew for every input; the board manager, whose
// board records the reader does not touch, lives through the run.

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
    OrvanEnclosureMgr::CreateInstance();
    DocumentCache::CreateInstance();
}

void ReleaseManagers()
{
    DocumentCache::ReleaseInstance();
    OrvanEnclosureMgr::ReleaseInstance();
    OrvanConfig::ReleaseInstance();
    for (int board = 0; board < kBoardRecordCount; ++board)
        *GetBoardFeatures(board) = BoardFeatures();
    BoardCount = 0;
    LogThreshold = LOG_OFF;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_configFile = orvan_fuzz::SetUpPrivateFolders().temp / kApiConfigFileName;
    OrvanBoardMgr::CreateInstance();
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
