#include "orvan_dev_enc.h"

#include "orvan_dev_transport.h"
#include "orvan_enc_bridge.h"
#include "orvan_pci_devices.h"

#include "FilePaths.h"
#include "KeywordTable.h"
#include "logging.h"
#include "source_tag.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <fstream>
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

// The option id of a name the enclosure's type does not list; no record
// field has it.
constexpr int32_t kUnlistedOption = 6;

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

void EnclosureRecord::assignFromBridgeEntry(const EnclosureBridgeEntry& entry)
{
    encType = entry.encType;
    encVersion = entry.encVersion;
    encName = entry.encName;
    encOption = entry.encOption;
    options = entry.options;
    serialNumber = entry.serialNumber;
    bridgeBus = entry.busNumber;
    bridgeDevice = entry.deviceNumber;
    userData = entry.userData;
    recordLength = entry.recordLength;
    recordOffset = entry.recordOffset;
    busCount = 1;
}

void EnclosureRecord::addMissingOptions(const EncTypeOptions* typeOptions)
{
    if (!typeOptions)
        return;
    for (const EncOptionDef& def : typeOptions->optionDefs) {
        const bool present =
            std::any_of(options.begin(), options.end(), [&](const EncOptionValue& v) { return v.id == def.id; });
        if (!present)
            options.push_back(EncOptionValue{def.id, def.defaultValue, {}});
    }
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

int OrvanEnclosureMgr::enumerateBridges(int& count, const uint8_t* image, size_t imageLength)
{
    DevEncEnumerateBridges(count, image, imageLength);
    return 0;
}

int OrvanEnclosureMgr::buildEnclosureList()
{
    std::vector<PciDeviceNode> devices;
    PciLocationMap locations;
    PciGetLocations(locations);
    for (const auto& [number, location] : locations) {
        if (location.bus < 0)
            continue;
        PciDeviceNode board;
        board.bus = location.bus;
        board.device = location.device;
        board.isBoard = 1;
        devices.push_back(std::move(board));
    }
    for (int i = 0; i < EncBridgeCount(); ++i) {
        EnclosureBridgeEntry entry;
        if (EncBridgeGetEntry(i, &entry) != 0 || entry.busNumber < 0)
            continue;
        PciDeviceNode bridge;
        bridge.bus = entry.busNumber;
        bridge.device = entry.deviceNumber;
        bridge.vendorId = static_cast<int32_t>(kEncBridgeVendor);
        bridge.deviceId = static_cast<int32_t>(entry.recordOffset != 0 ? kEncBridgeE112 : kEncBridgeE110);
        bridge.isEnclosureBridge = 1;
        devices.push_back(std::move(bridge));
    }
    std::unique_ptr<PciTopology> topology = MakeActivePciTopology();
    return buildEnclosureList(devices, *topology);
}

namespace {

PciDeviceNode* FindNode(PciDeviceNode& node, int32_t bus, int32_t device)
{
    if (node.bus == bus && node.device == device)
        return &node;
    for (auto& child : node.children)
        if (PciDeviceNode* found = FindNode(*child, bus, device))
            return found;
    return nullptr;
}

std::unique_ptr<PciDeviceNode> MakeNode(int32_t bus, int32_t device)
{
    auto node = std::make_unique<PciDeviceNode>();
    node->bus = bus;
    node->device = device;
    return node;
}

// A child on the bridge's secondary bus that keeps the devices of that bus
// below the bridge.
void AddBusMarker(PciDeviceNode& bridge, int32_t bus)
{
    for (const auto& child : bridge.children)
        if (child->bus == bus)
            return;
    bridge.children.push_back(MakeNode(bus, -1));
}

// Inserts the node with the bridges above it, walking up the bus chain; a
// bus whose bridge is unknown hangs below the root.
void InsertWithParents(PciDeviceNode& root, std::unique_ptr<PciDeviceNode> node, PciTopology& topology, int depth)
{
    bool inserted = false;
    bool handled = false;
    InsertPciDeviceNode(root, node, inserted, handled);
    if (inserted || handled)
        return;
    PciDeviceNode parent;
    if (depth < 256 && topology.parentOfBus(node->bus, parent) && parent.bus != node->bus) {
        auto bridge = MakeNode(parent.bus, parent.device);
        bridge->vendorId = parent.vendorId;
        bridge->deviceId = parent.deviceId;
        bridge->isEnclosureBridge = static_cast<uint8_t>(
            parent.vendorId == static_cast<int32_t>(kEncBridgeVendor) &&
            (parent.deviceId == static_cast<int32_t>(kEncBridgeE110) ||
             parent.deviceId == static_cast<int32_t>(kEncBridgeE112)));
        InsertWithParents(root, std::move(bridge), topology, depth + 1);
        if (PciDeviceNode* placed = FindNode(root, parent.bus, parent.device))
            AddBusMarker(*placed, node->bus);
        else
            AddBusMarker(root, node->bus);
    } else {
        AddBusMarker(root, node->bus);
    }
    InsertPciDeviceNode(root, node, inserted, handled);
}

bool FindParentOfBus(PciDeviceNode& node, int32_t bus, PciDeviceNode*& parent)
{
    for (auto& child : node.children) {
        if (child->bus == bus) {
            parent = &node;
            return true;
        }
        if (FindParentOfBus(*child, bus, parent))
            return true;
    }
    return false;
}

void Collect(const PciDeviceNode& node, bool inside, std::vector<EnclosureGroup>& groups)
{
    const EnclosureGroupEntry entry{node.bus, node.device, node.vendorId, node.deviceId, node.isEnclosureBridge};
    bool below = inside;
    if (!inside && (node.hasBoardChild || node.isEnclosureBridge)) {
        groups.push_back(EnclosureGroup{entry});
        below = true;
    } else if (inside && !groups.empty()) {
        EnclosureGroup& group = groups.back();
        if (std::none_of(group.begin(), group.end(), [&](const EnclosureGroupEntry& e) { return e.bus == node.bus; }))
            group.push_back(entry);
    }
    for (const auto& child : node.children)
        Collect(*child, below, groups);
}

class SysfsPciTopology final : public PciTopology {
public:
    explicit SysfsPciTopology(std::string root) : m_root(std::move(root)) {}
    bool parentOfBus(int32_t bus, PciDeviceNode& parent) override
    {
        char name[32];
        std::snprintf(name, sizeof name, "/0000:%02x/device", static_cast<unsigned>(bus) & 0xFFu);
        char resolved[PATH_MAX];
        if (!realpath((m_root + name).c_str(), resolved))
            return false;
        const std::string path(resolved);
        const std::string leaf = path.substr(path.rfind('/') + 1);
        unsigned domain = 0, parentBus = 0, device = 0, function = 0;
        char rest = 0;
        if (std::sscanf(leaf.c_str(), "%x:%x:%x.%x%c", &domain, &parentBus, &device, &function, &rest) != 4)
            return false;
        parent.bus = static_cast<int32_t>(parentBus);
        parent.device = static_cast<int32_t>(device);
        parent.vendorId = ReadId(path + "/vendor");
        parent.deviceId = ReadId(path + "/device");
        return true;
    }

private:
    static int32_t ReadId(const std::string& path)
    {
        std::ifstream file(path);
        std::string text;
        if (!(file >> text))
            return -1;
        return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 16));
    }
    std::string m_root;
};

} // namespace

void InsertPciDeviceNode(PciDeviceNode& root, std::unique_ptr<PciDeviceNode>& node, bool& inserted, bool& handled)
{
    inserted = false;
    handled = false;
    PciDeviceNode* parent = nullptr;
    if (!node || !FindParentOfBus(root, node->bus, parent))
        return;
    for (const auto& child : parent->children) {
        if (child->device == node->device && child->bus == node->bus) {
            handled = true;
            return;
        }
    }
    if (node->isBoard)
        parent->hasBoardChild = 1;
    parent->children.push_back(std::move(node));
    inserted = true;
    handled = true;
}

void SortPciDeviceTree(PciDeviceNode& node)
{
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const auto& a, const auto& b) { return a->device < b->device; });
    for (auto& child : node.children)
        SortPciDeviceTree(*child);
}

void CollectEnclosureGroups(const PciDeviceNode& root, std::vector<EnclosureGroup>& groups)
{
    Collect(root, false, groups);
}

std::unique_ptr<PciTopology> MakeSysfsPciTopology(const std::string& root)
{
    return std::make_unique<SysfsPciTopology>(root);
}

namespace {

// The PCI tree as the transport knows it (the driver host's PARENT).
class TransportPciTopology final : public PciTopology {
public:
    bool parentOfBus(int32_t bus, PciDeviceNode& parent) override
    {
        int32_t parentBus = -1, parentDevice = -1, vendor = -1, device = -1;
        if (!DevActiveTransport().parentOfBus(bus, &parentBus, &parentDevice, &vendor, &device))
            return false;
        parent.bus = parentBus;
        parent.device = parentDevice;
        parent.vendorId = vendor;
        parent.deviceId = device;
        return true;
    }
};

} // namespace

std::unique_ptr<PciTopology> MakeActivePciTopology()
{
    if (DevActiveTransport().parentOfBus)
        return std::make_unique<TransportPciTopology>();
    return MakeSysfsPciTopology();
}

int OrvanEnclosureMgr::buildEnclosureList(const std::vector<PciDeviceNode>& devices, PciTopology& topology)
{
    std::vector<EnclosureRecord> local(kMaxEnclosures);
    PciDeviceNode root;
    root.children.push_back(MakeNode(0, -1));
    for (const PciDeviceNode& device : devices) {
        auto node = MakeNode(device.bus, device.device);
        node->vendorId = device.vendorId;
        node->deviceId = device.deviceId;
        node->isBoard = device.isBoard;
        node->isEnclosureBridge = device.isEnclosureBridge;
        InsertWithParents(root, std::move(node), topology, 0);
    }
    SortPciDeviceTree(root);
    std::vector<EnclosureGroup> groups;
    CollectEnclosureGroups(root, groups);

    const int bridges = std::clamp(m_enclosureCount, 0, kMaxEnclosures);
    orvan_enc::_GetEnclosuresData(local.data(), bridges);

    // Index 64 is the virtual enclosure: further groups are left out.
    const size_t kept = std::min<size_t>(groups.size(), kMaxEnclosures);
    for (size_t g = 0; g < kept; ++g) {
        const EnclosureGroup& group = groups[g];
        const EnclosureGroupEntry& first = group.front();
        if (first.device == -1)
            continue;
        EnclosureRecord& record = m_records[g];
        const auto match = std::find_if(local.begin(), local.begin() + bridges, [&](const EnclosureRecord& r) {
            return r.bridgeBus == first.bus && r.bridgeDevice == first.device;
        });
        if (match != local.begin() + bridges) {
            record = *match;
        } else {
            record.reset(first.isEnclosureBridge != 0);
            record.bridgeDevice = first.device;
        }
        record.vendorId = static_cast<uint32_t>(first.vendorId);
        record.deviceId = static_cast<uint32_t>(first.deviceId);
        for (size_t c = 0; c < group.size() && c < EnclosureRecord::kSlotBusPositions; ++c)
            record.slotBus[c] = group[c].bus;
        record.busCount = static_cast<uint32_t>(group.size());
    }
    m_enclosureCount = static_cast<int>(kept);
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

const EncTypeOptions* OrvanEnclosureMgr::findTypeOptions(int index)
{
    const EnclosureRecord& record = getEnclosure(index);
    return findTypeOptionsByType(record.encType, record.encVersion);
}

int32_t OrvanEnclosureMgr::findOptionIdByType(int32_t encType, int32_t encVersion, const std::string& name) const
{
    if (const EncTypeOptions* type = findTypeOptionsByType(encType, encVersion))
        for (const EncOptionDef& option : type->optionDefs)
            if (strcasecmp(option.name.c_str(), name.c_str()) == 0)
                return option.id;
    return kUnlistedOption;
}

int32_t OrvanEnclosureMgr::findOptionId(int index, const std::string& name)
{
    const EnclosureRecord& record = getEnclosure(index);
    return findOptionIdByType(record.encType, record.encVersion, name);
}

std::string OrvanEnclosureMgr::getOptionName(int index, int32_t optionId)
{
    if (const EncTypeOptions* type = findTypeOptions(index))
        for (const EncOptionDef& option : type->optionDefs)
            if (option.id == optionId)
                return option.name;
    return "Unknown";
}

std::string OrvanEnclosureMgr::getChoiceName(int index, int32_t optionId, int32_t value)
{
    if (const EncTypeOptions* type = findTypeOptions(index))
        for (const EncOptionDef& option : type->optionDefs)
            if (option.id == optionId)
                for (const EncOptionChoice& choice : option.choices)
                    if (choice.value == value)
                        return choice.name;
    return "Unknown";
}

int OrvanEnclosureMgr::getStarHubSlotPosition(int index)
{
    const EnclosureRecord& record = getEnclosure(index);
    return record.starHubSlot - record.slotNoOffset;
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

int RunHiddenUpdater(const std::string& path)
{
    ORVAN_LOG_SCOPE("LaunchBridgeUpdater", "");
    // The updater runs hidden: no input, and what it prints goes to the
    // developer log, one record per line.
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::string program = path;
    char* const argv[] = {program.data(), const_cast<char*>("--add"), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return 0;
    }
    std::string pending;
    auto logLines = [&](bool rest) {
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            ORVAN_LOG(LOG_LEVEL_DEBUG, line.c_str());
        }
        if (rest && !pending.empty()) {
            ORVAN_LOG(LOG_LEVEL_DEBUG, pending.c_str());
            pending.clear();
        }
    };
    // Reads what is there within the wait; false at the end of the output.
    auto readOutput = [&](int waitMs) {
        pollfd readable{output[0], POLLIN, 0};
        if (poll(&readable, 1, waitMs) <= 0)
            return true;
        char bytes[512];
        const ssize_t n = read(output[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0)
            return false;
        pending.append(bytes, static_cast<size_t>(n));
        logLines(false);
        return true;
    };
    // The start waits for the updater, but not for ever: one that hangs is
    // stopped after the bound and counts as not started.
    constexpr int kWaitSteps = 600; // 100 ms each
    int status = 0;
    int result = 0;
    bool ended = false;
    bool open = true;
    for (int step = 0; step < kWaitSteps && !ended; ++step) {
        if (open)
            open = readOutput(100);
        else
            usleep(100000);
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            ended = true;
        } else if (done < 0 && errno != EINTR) {
            ended = true;
        }
    }
    if (!ended) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // What the updater wrote before it ended; a descendant that keeps the
    // pipe open is not waited for.
    while (open) {
        pollfd readable{output[0], POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0)
            break;
        open = readOutput(0);
    }
    logLines(true);
    close(output[0]);
    return result;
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
    return RunHiddenUpdater(path);
}
