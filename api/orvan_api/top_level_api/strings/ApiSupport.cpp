#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiSupport.h"

#include "ApiErrorCodes.h"
#include "DocumentCache.h"
#include "RTuart.h"
#include "ServiceQueries.h"
#include "manifest.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "orvan_dev_transport.h"
#include "orvan_enc_bridge.h"
#include "orvan_pci_devices.h"
#include "orvan_system_sim.h"
#include "XMLSupport.h"

#include <strings.h>

#include <mutex>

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

// The enclosure filter driver's version document. The filter runs in the
// driver host: with simulation off and the host's transport in use, the
// host answers the filter's version and file; otherwise (simulation, no
// host, a host that does not answer) the version stays "Unknown". The
// caches keep a version once one was read and are never reset.
bool GetEnclosureDriverVersionXml(std::string& text)
{
    static std::mutex s_mutex;
    static std::string s_version = "Unknown";
    static std::string s_description = "Unknown";
    static std::string s_path;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_version.rfind("Unknown", 0) == 0 && !SimulationActive) {
        DevEnsureTransportChosen();
        const std::string folder = HostTransportFolder();
        std::string version, path;
        if (!folder.empty() && HostFilterVersion(folder, version, path)) {
            s_version = version;
            s_path = path;
        }
    }
    if (s_description.rfind("Unknown", 0) == 0)
        s_description = "VANT2Enclosure Access";
    pugi::xml_document document;
    document.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    document.first_child().append_attribute("encoding") = "UTF-8";
    pugi::xml_node entry = document.append_child("Versions").append_child("ID0");
    entry.append_attribute("Description") = s_description.c_str();
    entry.append_attribute("FileName") = "vtencdrv.sys";
    entry.append_attribute("FilePath") = s_path.c_str();
    entry.append_attribute("Version") = s_version.c_str();
    text = xpugi::document_to_string(document, false);
    return true;
}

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

bool GetDriverHostProgram(std::string& path)
{
    path.clear();
    if (SimulationActive)
        return false;
    DevEnsureTransportChosen();
    const std::string folder = HostTransportFolder();
    // The host answers the bridge filter's version with the file it runs
    // from, which is the host's own program.
    std::string filterVersion;
    return !folder.empty() && HostFilterVersion(folder, filterVersion, path) && !path.empty();
}

int32_t DescribeSimulatedI2CChip(int board, uint32_t bus, uint32_t address, std::string& description)
{
    if (!orvan_api_sim::OrvanSystemSim::Exists())
        return ERR_INTERNAL_ERROR;
    const std::shared_ptr<orvan_api_sim::IfI2CDevice> chip = orvan_api_sim::OrvanSystemSim::Instance().getI2CDevice(
        board, (bus >> 16) & 0xFFF, static_cast<uint8_t>(address));
    if (!chip)
        return ERR_INTERNAL_ERROR;
    pugi::xml_document document;
    const pugi::xml_node described = chip->describe(document);
    if (!described)
        return ERR_INTERNAL_ERROR;
    description = xpugi::node_to_string(described, true);
    return ERR_NONE;
}
