#include "../../tests/unit_support/memory_log.h"
#include "enc_bridge_fake.h"
#include "orvan_dev_enc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

std::shared_ptr<pugi::xml_document> InfoDocument(const char* info)
{
    auto document = std::make_shared<pugi::xml_document>();
    const std::string text = std::string("<Enclosure><EnclosureInfo>") + info + "</EnclosureInfo></Enclosure>";
    EXPECT_TRUE(document->load_string(text.c_str()));
    return document;
}

class EnclosureMgrTest : public ::testing::Test {
protected:
    void SetUp() override { OrvanEnclosureMgr::CreateInstance(); }
    void TearDown() override { OrvanEnclosureMgr::ReleaseInstance(); }
    OrvanEnclosureMgr& manager() { return OrvanEnclosureMgr::Instance(); }
};

} // namespace

TEST_F(EnclosureMgrTest, RecordsStartResetAndIndexesAreChecked)
{
    const EnclosureRecord& first = manager().getEnclosure(0);
    EXPECT_EQ(first.encName, 0xFFFFFFF0u);
    EXPECT_EQ(first.encType, -1);
    EXPECT_EQ(first.encVersion, -1);
    EXPECT_EQ(first.serialNumber, -1);
    EXPECT_EQ(first.vendorId, 0xFFFFu);
    EXPECT_EQ(&manager().getEnclosure(65), &manager().getEnclosure(-1));
    EXPECT_NE(&manager().getEnclosure(64), &manager().getEnclosure(65));

    EXPECT_TRUE(manager().isValidEnclosure(64));
    EXPECT_FALSE(manager().isValidEnclosure(0));
    EXPECT_FALSE(manager().isValidEnclosure(63));
    manager().setEnclosureCount(64);
    EXPECT_TRUE(manager().isValidEnclosure(63));
    EXPECT_FALSE(manager().isValidEnclosure(65));
    EXPECT_FALSE(manager().isValidEnclosure(-1));
}

TEST_F(EnclosureMgrTest, SlotMarksAndFreeSlots)
{
    manager().setEnclosureCount(1);
    EnclosureRecord& record = manager().getEnclosure(0);
    EXPECT_EQ(manager().findFreeSlot(0), -1);  // no user slots
    record.userSlotCount = 4;
    record.setSlotUsed(2, true);
    record.setSlotUsed(3, true);
    EXPECT_EQ(manager().findFreeSlot(0), 4);
    record.setSlotUsed(4, true);
    record.setSlotUsed(5, true);
    EXPECT_EQ(manager().findFreeSlot(0), -1);

    record.setSlotUsed(40, true);  // beyond the marks: ignored
    EXPECT_FALSE(record.isSlotUsed(40));
    EXPECT_FALSE(record.isSlotUsed(-1));
    EXPECT_EQ(record.getSlotBus(16), -1);

    manager().resetSlotUsage();
    EXPECT_FALSE(record.isSlotUsed(2));
    EXPECT_EQ(manager().findFreeSlot(0), 2);
}

TEST_F(EnclosureMgrTest, BusLookupUsesTheFirstSixteenPositions)
{
    manager().setEnclosureCount(2);
    EnclosureRecord& second = manager().getEnclosure(1);
    second.busCount = 20;
    for (int p = 0; p < 16; ++p)
        second.setSlotBus(p, 100 + p);
    second.setSlotBus(16, 500);  // not stored
    EXPECT_EQ(manager().findEnclosureOfBus(107), 1);
    EXPECT_EQ(manager().findEnclosureOfBus(115), 1);
    EXPECT_EQ(manager().findEnclosureOfBus(500), -1);
    EXPECT_EQ(manager().findEnclosureOfBus(3), -1);
    manager().setEnclosureCount(1);
    EXPECT_EQ(manager().findEnclosureOfBus(107), -1);  // only enclosures below the count
}

TEST_F(EnclosureMgrTest, EnclosureInformationIsReadFromItsDocument)
{
    struct Case {
        const char* info;
        uint32_t sync;
        int32_t slotNoOffset;
        int32_t starHubSlot;
    } cases[] = {
        {"<Sync>irig</Sync><SlotNoOffset>1</SlotNoOffset><StarHubSlot>5</StarHubSlot>", 3, 1, 5},
        {"<Sync>PTP</Sync>", 4, 9, 2},
        {"<Sync>bogus</Sync><SlotNoOffset>abc</SlotNoOffset><StarHubSlot>x</StarHubSlot>", 0x7FFFF800u, 1, 2},
        {"<SlotNoOffset>-2</SlotNoOffset>", 77, -2, 2},
    };
    for (const Case& c : cases) {
        EnclosureRecord& record = manager().getEnclosure(64);
        record.sync = 77;
        record.slotNoOffset = 9;
        record.starHubSlot = 0;
        auto document = InfoDocument(c.info);
        ASSERT_EQ(manager().applyEnclosureInfoXML(64, document), 0) << c.info;
        EXPECT_EQ(record.sync, c.sync) << c.info;
        EXPECT_EQ(record.slotNoOffset, c.slotNoOffset) << c.info;
        EXPECT_EQ(record.starHubSlot, c.starHubSlot) << c.info;
        EXPECT_EQ(manager().getEnclosureInfoXML(64), document);
    }
    EXPECT_EQ(manager().applyEnclosureInfoXML(0, InfoDocument("")), -1);  // no enclosure 0 yet
    EXPECT_EQ(manager().applyEnclosureInfoXML(64, nullptr), -1);
}

TEST_F(EnclosureMgrTest, ClearForgetsEverythingAndNoBridgeIsFound)
{
    manager().setEnclosureCount(1);
    manager().getEnclosure(0).userSlotCount = 6;
    manager().getEnclosure(0).encType = 3;
    manager().clear();
    EXPECT_EQ(manager().getEnclosure(0).encType, -1);

    int count = 5;
    const uint8_t image[256] = {};
    EXPECT_EQ(manager().enumerateBridges(count, image, sizeof image), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(manager().buildEnclosureList(), 0);
    EXPECT_EQ(manager().getEnclosureCount(), 0);
}

TEST_F(EnclosureMgrTest, OptionCatalogueLookups)
{
    EncTypeOptions type;
    type.encType = 2;
    type.encVersion = 1;
    type.optionDefs.push_back({3, "Sync", 1, {{1, "None"}, {2, "Irig"}}});
    manager().setOptionCatalogue({type});
    ASSERT_NE(manager().findTypeOptionsByType(2, 1), nullptr);
    EXPECT_EQ(manager().findTypeOptionsByType(2, 0), nullptr);
    EXPECT_EQ(manager().findChoiceValueByType(2, 1, 3, "IRIG"), 2);
    EXPECT_EQ(manager().findChoiceValueByType(2, 1, 3, "PTP"), 0);
    EXPECT_EQ(manager().findChoiceValueByType(2, 1, 4, "Irig"), 0);
    EXPECT_EQ(manager().findChoiceValueByType(9, 9, 3, "Irig"), 0);
}

TEST(BridgeUpdaterTest, MissingUpdaterIsReported)
{
    // No updater is installed beside the program that holds the library.
    EXPECT_EQ(LaunchBridgeUpdater(), -1);
}

// The updater runs hidden: nothing reaches the caller's standard output or
// error, its input is at its end from the start, and each line it prints is
// one debug record of the developer log.
TEST(BridgeUpdaterTest, TheUpdatersOutputGoesToTheDeveloperLog)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/orvan_updater_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string updater = folder + "/vt_bridge_updater";
    {
        std::ofstream script(updater);
        // Reads its input (at its end at once from /dev/null) before it prints.
        script << "#!/bin/sh\n"
                  "if read -r line; then echo \"INPUT: $line\"; fi\n"
                  "echo \"INFO: Add Bridge Entry Section launched ($1)\"\n"
                  "echo \"ERROR: Error acquiring class devices!\" >&2\n"
                  "printf 'last words'\n"
                  "exit 3\n";
    }
    ASSERT_EQ(chmod(updater.c_str(), 0755), 0);
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunHiddenUpdater(updater);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    std::vector<std::string> lines;
    for (const DevLogCapture::Record& record : log.records())
        if (record.level == "Dbg")
            lines.push_back(record.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"INFO: Add Bridge Entry Section launched (--add)",
                                               "ERROR: Error acquiring class devices!", "last words"}))
        << log.text();
    std::filesystem::remove_all(folder);
}

namespace {

// Buses hung below bridges: bus -> the bridge whose secondary bus it is.
class FakeTopology final : public PciTopology {
public:
    void add(int32_t bus, int32_t parentBus, int32_t parentDevice, int32_t vendor = 0x8086, int32_t id = 0x1234)
    {
        PciDeviceNode node;
        node.bus = parentBus;
        node.device = parentDevice;
        node.vendorId = vendor;
        node.deviceId = id;
        m_parents[bus] = std::move(node);
    }
    bool parentOfBus(int32_t bus, PciDeviceNode& parent) override
    {
        const auto found = m_parents.find(bus);
        if (found == m_parents.end())
            return false;
        parent.bus = found->second.bus;
        parent.device = found->second.device;
        parent.vendorId = found->second.vendorId;
        parent.deviceId = found->second.deviceId;
        return true;
    }

private:
    std::map<int32_t, PciDeviceNode> m_parents;
};

PciDeviceNode Board(int32_t bus, int32_t device)
{
    PciDeviceNode node;
    node.bus = bus;
    node.device = device;
    node.isBoard = 1;
    return node;
}

} // namespace

TEST_F(EnclosureMgrTest, EnclosuresAreGroupedFromThePciTree)
{
    FakeTopology topology;
    topology.add(2, 0, 28);                   // root port
    topology.add(3, 2, 0, 0x12D8, 0xE110);    // enclosure bridge
    topology.add(4, 3, 1);
    topology.add(5, 3, 2);
    topology.add(7, 0, 29);                   // a board outside any enclosure
    std::vector<PciDeviceNode> devices;
    for (const auto& [bus, device] : {std::pair{5, 0}, {4, 0}, {7, 0}, {4, 0}})
        devices.push_back(Board(bus, device));
    manager().setEnclosureCount(0);
    ASSERT_EQ(manager().buildEnclosureList(devices, topology), 0);
    ASSERT_EQ(manager().getEnclosureCount(), 2);
    const EnclosureRecord& chassis = manager().getEnclosure(0);
    EXPECT_EQ(chassis.busCount, 4u);
    EXPECT_EQ(chassis.getSlotBus(0), 2);
    EXPECT_EQ(chassis.getSlotBus(2), 4); // sorted by device: bus 4 below device 1 first
    EXPECT_EQ(chassis.encName, 0x1FFFFF0u);
    EXPECT_EQ(chassis.vendorId, 0x12D8u);
    EXPECT_EQ(chassis.bridgeDevice, 0);
    EXPECT_EQ(manager().getEnclosure(1).encName, 0xFFFFFFF0u);
    EXPECT_EQ(manager().findEnclosureOfBus(5), 0);
    EXPECT_EQ(manager().findEnclosureOfBus(7), 1);
    EXPECT_EQ(manager().findEnclosureOfBus(9), -1);
}

namespace {

// An enclosure bridge on the given bus (device 0, secondary bus bus + 1)
// whose table holds the record of the entry; a corrupt record has the low
// byte of its model-code word changed after the CRC was stored.
FakeBridges::Bridge BridgeWithRecord(int32_t bus, const EnclosureBridgeEntry& entry, bool corrupt)
{
    FakeBridges::Bridge bridge;
    bridge.device = {bus, 0, kEncBridgeVendor, kEncBridgeE110};
    Image image{};
    EXPECT_EQ(EncRecordBuild(&entry, image.data()), 0);
    if (corrupt)
        image[2] ^= 0x5A;
    bridge.table = image;
    return bridge;
}

PciDeviceNode BridgeNode(const EnclosureBridgeEntry& entry)
{
    PciDeviceNode node;
    node.bus = entry.busNumber;
    node.device = entry.deviceNumber;
    node.vendorId = static_cast<int32_t>(kEncBridgeVendor);
    node.deviceId = static_cast<int32_t>(kEncBridgeE110);
    node.isEnclosureBridge = 1;
    return node;
}

} // namespace

TEST_F(EnclosureMgrTest, BridgeWhoseRecordFailsItsCheckGivesTheDefaultIdentity)
{
    EnclosureBridgeEntry written;
    written.encType = 1;
    written.encVersion = 1;
    written.encName = 0x01001710u;
    written.encOption = 0x00010002u;
    written.serialNumber = 0x12345678;
    written.userData = "00A1FF";
    written.recordLength = 256;
    written.options = {{1, 0, {3}}};
    std::vector<FakeBridges::Bridge> bridges{BridgeWithRecord(2, written, true),
                                             BridgeWithRecord(10, written, false)};
    EncBridgeClearList();
    EncInstallBridgeAccess(std::make_unique<FakeBridges>(&bridges));

    FakeTopology topology;
    topology.add(2, 0, 28);                  // root port of the first enclosure
    topology.add(3, 2, 0, 0x12D8, 0xE110);   // its bridge, the corrupt record
    topology.add(4, 3, 1);
    topology.add(10, 0, 29);                 // root port of the second enclosure
    topology.add(11, 10, 0, 0x12D8, 0xE110); // its bridge, the good record
    topology.add(12, 11, 1);

    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    int count = 0;
    ASSERT_EQ(manager().enumerateBridges(count, nullptr, 0), 0);
    ASSERT_EQ(count, 2);
    std::vector<PciDeviceNode> devices;
    devices.push_back(Board(4, 0));
    devices.push_back(Board(12, 0));
    for (int i = 0; i < count; ++i) {
        EnclosureBridgeEntry entry;
        ASSERT_EQ(EncBridgeGetEntry(i, &entry), 0);
        devices.push_back(BridgeNode(entry));
    }
    manager().setEnclosureCount(count);
    ASSERT_EQ(manager().buildEnclosureList(devices, topology), 0);
    EncBridgeClearList();
    EncInstallBridgeAccess(nullptr);
    ASSERT_EQ(manager().getEnclosureCount(), 2);

    // The corrupt record gives the enclosure the default identity: the
    // listing's default model code, no type, version or serial number.
    const EnclosureRecord& invalid = manager().getEnclosure(0);
    EXPECT_EQ(invalid.encName, 0x1FFFFF0u);
    EXPECT_EQ(invalid.encType, -1);
    EXPECT_EQ(invalid.encVersion, -1);
    EXPECT_EQ(invalid.serialNumber, -1);
    EXPECT_EQ(invalid.encOption, 0u);
    EXPECT_TRUE(invalid.options.empty());
    EXPECT_TRUE(invalid.userData.empty());
    EXPECT_EQ(invalid.bridgeDevice, 0);
    EXPECT_EQ(invalid.vendorId, 0x12D8u);
    EXPECT_EQ(invalid.deviceId, 0xE110u);
    EXPECT_EQ(manager().findEnclosureOfBus(4), 0);

    // The good record beside it keeps its own identity.
    const EnclosureRecord& good = manager().getEnclosure(1);
    EXPECT_EQ(good.encName, 0x01001710u);
    EXPECT_EQ(good.encType, 1);
    EXPECT_EQ(good.encVersion, 1);
    EXPECT_EQ(good.serialNumber, 0x12345678);
    EXPECT_EQ(good.userData, "00A1FF");
    ASSERT_EQ(good.options.size(), 5u);
    EXPECT_EQ(good.options[1].id, 1);
    EXPECT_EQ(good.options[1].words, std::vector<uint16_t>{3});
    EXPECT_EQ(good.bridgeBus, 10);
    EXPECT_EQ(good.bridgeDevice, 0);
    EXPECT_EQ(good.bridgeIndex, 1);
    EXPECT_EQ(good.recordLength, 256u);
    EXPECT_EQ(manager().findEnclosureOfBus(12), 1);

    // Only the corrupt one is reported, as an entry the driver gave no
    // identity for.
    std::vector<std::string> reports;
    for (const auto& record : log.records())
        if (record.head.rfind("orvan_enc::GetSingleEnclosureData(", 0) == 0)
            reports.push_back(record.level + " " + record.message);
    EXPECT_EQ(reports, std::vector<std::string>{"*E* Driver access failure for enclosure no. 0"}) << log.text();
}

TEST_F(EnclosureMgrTest, MoreThanSixtyFourGroupsStopAtSixtyFour)
{
    FakeTopology topology;
    std::vector<PciDeviceNode> devices;
    for (int32_t bus = 1; bus <= 70; ++bus) {
        topology.add(bus, 0, bus);
        devices.push_back(Board(bus, 0));
    }
    ASSERT_EQ(manager().buildEnclosureList(devices, topology), 0);
    EXPECT_EQ(manager().getEnclosureCount(), 64);
    EXPECT_EQ(manager().findEnclosureOfBus(64), 63);
    EXPECT_EQ(manager().findEnclosureOfBus(65), -1);
    EXPECT_EQ(manager().getEnclosure(64).busCount, 0u); // the virtual enclosure is untouched
}

TEST_F(EnclosureMgrTest, InsertingADuplicateLeavesTheTreeUnchanged)
{
    PciDeviceNode root;
    root.children.push_back(std::make_unique<PciDeviceNode>());
    root.children.back()->bus = 0;
    auto first = std::make_unique<PciDeviceNode>(Board(0, 4));
    bool inserted = false, handled = false;
    InsertPciDeviceNode(root, first, inserted, handled);
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(root.hasBoardChild);
    auto again = std::make_unique<PciDeviceNode>(Board(0, 4));
    InsertPciDeviceNode(root, again, inserted, handled);
    EXPECT_FALSE(inserted);
    EXPECT_TRUE(handled);
    EXPECT_EQ(root.children.size(), 2u);
    auto elsewhere = std::make_unique<PciDeviceNode>(Board(9, 0));
    InsertPciDeviceNode(root, elsewhere, inserted, handled);
    EXPECT_FALSE(inserted || handled);
    ASSERT_TRUE(elsewhere);
}
