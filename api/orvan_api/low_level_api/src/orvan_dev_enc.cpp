#include "orvan_dev_enc.h"

#include "FilePaths.h"
#include "KeywordTable.h"
#include "source_tag.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

extern char** environ;

ORVAN_SOURCE_TAG();

namespace {

const KeywordTableEntry kSyncNames[] = {
    {1, "NONE"},
    {2, "SYNC"},
    {3, "IRIG"},
    {4, "PTP"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

// A "%d" reading of an element's text.
bool ReadDecimal(const pugi::xml_node& node, int32_t& value)
{
    int parsed = 0;
    if (std::sscanf(node.text().get(), "%d", &parsed) != 1)
        return false;
    value = parsed;
    return true;
}

} // namespace

void EnclosureRecord::reset(bool isEnclosureBridge)
{
    encName = isEnclosureBridge ? 0x1FFFFF0u : 0xFFFFFFF0u;
    encOption = 0;
    options.clear();
    bridgeDevice = -1;
    encType = -1;
    encVersion = -1;
    serialNumber = -1;
    vendorId = 0xFFFF;
    deviceId = 0xFFFF;
    if (infoDocument)
        infoDocument->reset();
}

int32_t EnclosureRecord::getSlotBus(int position) const
{
    return (position >= 0 && position < kSlotBusPositions) ? slotBus[position] : -1;
}

void EnclosureRecord::setSlotBus(int position, int32_t bus)
{
    if (position >= 0 && position < kSlotBusPositions)
        slotBus[position] = bus;
}

bool EnclosureRecord::isSlotUsed(int position) const
{
    return position >= 0 && position < kSlotMarks && slotUsed[position] != 0;
}

void EnclosureRecord::setSlotUsed(int position, bool used)
{
    if (position >= 0 && position < kSlotMarks)
        slotUsed[position] = used ? 1 : 0;
}

OrvanEnclosureMgr::OrvanEnclosureMgr() { clear(); }

EnclosureRecord& OrvanEnclosureMgr::getEnclosure(int index)
{
    static EnclosureRecord outside;
    if (index < 0 || static_cast<size_t>(index) >= m_records.size())
        return outside;
    return m_records[static_cast<size_t>(index)];
}

bool OrvanEnclosureMgr::isValidEnclosure(int index) const
{
    return index == kVirtualEnclosure || (index >= 0 && index < m_enclosureCount);
}

int OrvanEnclosureMgr::enumerateBridges(int& count, const uint8_t* /*image*/, size_t /*imageLength*/)
{
    // The enclosure bridges are reached through the bridge filter's device
    // interface, which this platform does not offer: no bridge is found,
    // and an image has no bridge to stand in for.
    count = 0;
    return 0;
}

int OrvanEnclosureMgr::buildEnclosureList()
{
    // Enclosures are grouped from the PCI device tree of the boards and
    // bridges; without bridges and PCI locations of the boards the tree
    // holds no enclosure.
    m_enclosureCount = 0;
    return 0;
}

void OrvanEnclosureMgr::clear()
{
    m_records.clear();
    m_records.resize(kEnclosureRecordCount);
    for (EnclosureRecord& record : m_records)
        record.reset(false);
}

int OrvanEnclosureMgr::findEnclosureOfBus(int32_t bus) const
{
    for (int e = 0; e < m_enclosureCount && static_cast<size_t>(e) < m_records.size(); ++e) {
        const EnclosureRecord& record = m_records[static_cast<size_t>(e)];
        const uint32_t positions = record.busCount < EnclosureRecord::kSlotBusPositions ? record.busCount
                                                                                        : EnclosureRecord::kSlotBusPositions;
        for (uint32_t p = 0; p < positions; ++p)
            if (record.slotBus[p] == bus)
                return e;
    }
    return -1;
}

void OrvanEnclosureMgr::resetSlotUsage()
{
    for (int e = 0; e < m_enclosureCount && static_cast<size_t>(e) < m_records.size(); ++e)
        for (uint8_t& mark : m_records[static_cast<size_t>(e)].slotUsed)
            mark = 0;
}

int OrvanEnclosureMgr::findFreeSlot(int index)
{
    const EnclosureRecord& record = getEnclosure(index);
    // Slots 2 .. count + 1, compared as position - 1 <= count: the count
    // comes from the configuration and may be INT_MAX.
    for (int position = 2; position - 1 <= record.userSlotCount; ++position)
        if (!record.isSlotUsed(position))
            return position;
    return -1;
}

std::shared_ptr<pugi::xml_document> OrvanEnclosureMgr::getEnclosureInfoXML(int index)
{
    return getEnclosure(index).infoDocument;
}

int OrvanEnclosureMgr::applyEnclosureInfoXML(int index, std::shared_ptr<pugi::xml_document> document)
{
    if (!isValidEnclosure(index) || !document)
        return -1;
    EnclosureRecord& record = getEnclosure(index);
    record.infoDocument = document;
    const pugi::xml_node info = document->document_element().child("EnclosureInfo");
    if (const pugi::xml_node sync = info.child("Sync"))
        record.sync = static_cast<uint32_t>(GetTableKeywordId(sync.text().get(), KEYWORD_FILTER_NONE, kSyncNames));
    if (const pugi::xml_node offset = info.child("SlotNoOffset")) {
        if (!ReadDecimal(offset, record.slotNoOffset))
            record.slotNoOffset = 1;
    }
    const pugi::xml_node starHub = info.child("StarHubSlot");
    if (!starHub || !ReadDecimal(starHub, record.starHubSlot))
        record.starHubSlot = 2;
    return 0;
}

const EncTypeOptions* OrvanEnclosureMgr::findTypeOptionsByType(int32_t encType, int32_t encVersion) const
{
    for (const EncTypeOptions& entry : m_catalogue)
        if (entry.encType == encType && entry.encVersion == encVersion)
            return &entry;
    return nullptr;
}

int32_t OrvanEnclosureMgr::findChoiceValueByType(int32_t encType, int32_t encVersion, int32_t optionId,
                                                  const std::string& name) const
{
    const EncTypeOptions* type = findTypeOptionsByType(encType, encVersion);
    if (!type)
        return 0;
    for (const EncOptionDef& option : type->optionDefs) {
        if (option.id != optionId)
            continue;
        for (const EncOptionChoice& choice : option.choices)
            if (strcasecmp(choice.name.c_str(), name.c_str()) == 0)
                return choice.value;
    }
    return 0;
}

int LaunchBridgeUpdater()
{
    char module[PATH_MAX + 1];
    if (!GetApiModuleFileName(module, sizeof module))
        return 0;
    std::string path(module);
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vt_bridge_updater";
    if (access(path.c_str(), F_OK) != 0)
        return -1;
    char* const argv[] = {path.data(), const_cast<char*>("--add"), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return 0;
    // The start waits for the updater, but not for ever: one that hangs is
    // stopped after the bound and counts as not started.
    constexpr int kWaitSteps = 600;  // 100 ms each
    int status = 0;
    for (int step = 0; step < kWaitSteps; ++step) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        if (done < 0 && errno != EINTR)
            return 0;
        usleep(100000);
    }
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}
