#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiSupport.h"

#include "ApiErrorCodes.h"

// The board manager, the enclosure manager, the document cache, the device
// layer and the simulator are not part of this build yet; until they are,
// every query answers that its service does not exist.

xpugi::shared_document GetBoardXmlDocument(int /*board*/, BoardDocument /*which*/) { return nullptr; }

xpugi::shared_document GetEnclosureXmlDocument(int /*enclosure*/) { return nullptr; }

bool GetEnclosureCount(int& /*count*/) { return false; }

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
