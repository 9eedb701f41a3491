#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiSupport.h"

#include "ApiErrorCodes.h"
#include "DocumentCache.h"
#include "RTuart.h"
#include "manifest.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"

#include <strings.h>

// The string interface reaches the managers through these queries. Each
// answers "not there" while its service does not exist (before start, after
// stop).

xpugi::shared_document GetBoardXmlDocument(int board, BoardDocument which)
{
    if (board < 0 || board > 128 || !OrvanBoardMgr::Exists())
        return nullptr;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    if (!object)
        return nullptr;
    switch (which) {
    case BoardDocument::BaseEEProm:
        return object->getBaseE2PromXML().document;
    case BoardDocument::ConEEProm:
        return object->getConE2PromXML().document;
    case BoardDocument::SelfCal:
        return object->getSelfCalE2PromXML().document;
    case BoardDocument::Properties:
        return object->getPropertiesXML();
    case BoardDocument::TedsEx:
        return object->getTedsExXML();
    }
    return nullptr;
}

xpugi::shared_document GetEnclosureXmlDocument(int enclosure)
{
    if (enclosure < 0 || !OrvanEnclosureMgr::Exists())
        return nullptr;
    return OrvanEnclosureMgr::Instance().getEnclosureInfoXML(enclosure);
}

bool GetEnclosureCount(int& count)
{
    if (!OrvanEnclosureMgr::Exists())
        return false;
    count = OrvanEnclosureMgr::Instance().getEnclosureCount();
    return true;
}

// The filter driver's version document needs the bridge filter, which this
// platform does not have.
bool GetEnclosureDriverVersionXml(std::string& /*text*/) { return false; }

xpugi::shared_document LoadListingXML(const std::string& fileName, std::string& path)
{
    path.clear();
    static const struct {
        const char* name;
        Listing listing;
    } kListings[] = {{"BoardListing.xml", Listing::Board},
                     {"EnclosureListing.xml", Listing::Enclosure},
                     {"FirmwareListing.xml", Listing::Firmware},
                     {"TedsListing.xml", Listing::Teds}};
    if (!DocumentCache::Exists())
        return nullptr;
    for (const auto& known : kListings)
        if (strcasecmp(fileName.c_str(), known.name) == 0)
            return LoadListingDocument(known.listing, path);
    return nullptr;
}

std::string GetSysDriverVersionText() { return orvan_version::GetSysDriverVersion(); }

// The simulator has no simulated chips yet.
int32_t DescribeSimulatedI2CChip(int /*board*/, uint32_t /*bus*/, uint32_t /*address*/, std::string& /*description*/)
{
    return ERR_INTERNAL_ERROR;
}

int32_t WriteBoardUart(int board, int uart, const char* text) { return VantWriteUart(board, uart, text); }

// The data-transfer, hardware and I2C check routines are not part of this
// build.
int32_t RunBoardCheck(const char* /*item*/, const TARGETINFO& /*target*/, const TARGETINFO& /*subTarget*/,
                      const char* /*value*/)
{
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t GetBoardCheckResult(const char* /*item*/, const TARGETINFO& /*target*/, const TARGETINFO& /*subTarget*/,
                            std::string& /*result*/)
{
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// The firmware listing that names a part's latest firmware is not part of
// this build.
bool GetFirmwareVersionInfoXml(int /*board*/, const char* /*part*/, std::string& /*text*/) { return false; }

int32_t RunBoardHardwareCheck(int /*board*/) { return ERR_FUNCTION_NOT_IMPLEMENTED; }

bool CollectHardwareCheckResultsXml(int /*board*/, std::string& /*text*/) { return false; }
