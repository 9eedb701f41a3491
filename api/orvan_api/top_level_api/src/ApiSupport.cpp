#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiSupport.h"

#include "ApiErrorCodes.h"
#include "orvan_dev_enc.h"

// The board manager, the document cache, the device layer and the
// simulator are not reached from here yet; until they are, their queries
// answer that the service does not exist. The enclosure manager answers
// while it exists (between start and stop).

namespace {

std::shared_ptr<OrvanEnclosureMgr> EnclosureManager()
{
    try {
        return OrvanEnclosureMgr::SharedInstance();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

} // namespace

xpugi::shared_document GetBoardXmlDocument(int /*board*/, BoardDocument /*which*/) { return nullptr; }

xpugi::shared_document GetEnclosureXmlDocument(int enclosure)
{
    const auto manager = EnclosureManager();
    if (!manager || !manager->isValidEnclosure(enclosure))
        return nullptr;
    return manager->getEnclosure(enclosure).getInfoXML();
}

bool GetEnclosureCount(int& count)
{
    const auto manager = EnclosureManager();
    if (!manager)
        return false;
    count = manager->getEnclosureCount();
    return true;
}

bool GetEnclosureDriverVersionXml(std::string& /*text*/) { return false; }

xpugi::shared_document LoadListingXML(const std::string& /*fileName*/, std::string& path)
{
    path.clear();
    return nullptr;
}

// Without the device layer device 0 cannot be opened, which reads as "".
std::string GetSysDriverVersionText() { return std::string(); }

int32_t DescribeSimulatedI2CChip(int /*board*/, uint32_t /*bus*/, uint32_t /*address*/, std::string& /*description*/)
{
    return ERR_INTERNAL_ERROR;
}
