// The enclosure listing indexes, the enclosure property document and the
// enclosure record store.

#include "../../../tests/unit_support/memory_log.h"
#include "../../../tests/unit_support/scratch_env.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "DocumentCache.h"
#include "FilePaths.h"
#include "XMLRead.h"
#include "orvan_dev_enc.h"
#include "orvan_enc_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const char* const kListing = R"(<EnclosureListing><BaseRevision>1</BaseRevision>
<EnclosureOptions><Table Type="2" Version="1">
<Option Value="1" Tag="Sync" Default="2"><Key Value="1">NONE</Key><Key Value="3">IRIG</Key></Option>
<Option Value="2" Tag="FanMode"><Key Value="0">Auto</Key><Key>Lost</Key></Option>
<Option Tag="NoValue"/></Table></EnclosureOptions>
<Key2Name>
<KEY EncName="01FFFFF0" EncOption="00000000"><Name>DEFAULT</Name><UserSlotCnt>16</UserSlotCnt><SystemInfo/></KEY>
<KEY EncName="01001710" EncOption="00000000"><Name> ENC-17 </Name><UserSlotCnt>16</UserSlotCnt><StarHubSlot>2</StarHubSlot><SlotNoOffset>1</SlotNoOffset><Sync>irig</Sync><SystemInfo/></KEY>
<KEY EncName="01000600"><Name>ENC-6</Name></KEY>
</Key2Name></EnclosureListing>)";

class EnclosureXMLTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        DocumentCache::CreateInstance();
        auto listing = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(listing->load_string(kListing));
        DocumentCache::Instance().enclosureListing.setDocument(listing);
        OrvanEnclosureMgr& manager = OrvanEnclosureMgr::CreateInstance();
        manager.setEnclosureCount(1);
        record = &manager.getEnclosure(0);
        record->encName = 0x01001710u;
        record->vendorId = 0x12D8;
        record->deviceId = 0xE110;
        record->bridgeDevice = 3;
        record->busCount = 3;
        record->slotBus[0] = 4;
        record->slotBus[1] = 5;
        record->slotBus[2] = 26;
    }
    void TearDown() override
    {
        OrvanEnclosureMgr::ReleaseInstance();
        DocumentCache::ReleaseInstance();
        ScratchEnvTest::TearDown();
    }
    static std::string Text(const pugi::xml_node& node, const char* path)
    {
        return node.first_element_by_path(path).text().get();
    }
    EnclosureRecord* record = nullptr;
};

} // namespace

TEST_F(EnclosureXMLTest, PropertyDocumentOfAnEnclosureWithoutType)
{
    const auto document = GenerateEnclosurePropertyXML(0);
    ASSERT_TRUE(document);
    const pugi::xml_node properties = document->document_element();
    EXPECT_STREQ(properties.name(), "Properties");
    EXPECT_STREQ(properties.attribute("EnclosureID").value(), "0");
    EXPECT_EQ(Text(properties, "BaseRevision"), "1");
    const pugi::xml_node info = properties.child("EnclosureInfo");
    EXPECT_FALSE(info.attribute("EncName"));
    EXPECT_STREQ(info.attribute("EncOption").value(), "00000000");
    EXPECT_EQ(Text(info, "EncType"), "-1");
    EXPECT_EQ(Text(info, "SerialNumber"), "FFFFFFFF");
    EXPECT_FALSE(info.child("Sync").next_sibling("Sync")); // only the listing's own
    EXPECT_EQ(Text(info, "SystemInfo/VendorId"), "12D8");
    EXPECT_EQ(Text(info, "SystemInfo/DeviceId"), "E110");
    EXPECT_EQ(Text(info, "SystemInfo/PCIDevNo"), "3");
    EXPECT_EQ(Text(info, "SystemInfo/PCIBusNumbers/ID2"), "26");
    EXPECT_FALSE(info.first_element_by_path("SystemInfo/PCIBusNumbers/ID3"));

    std::string folder;
    ASSERT_EQ(GetSystemXMLFolder(folder), 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "Enc0_Properties.xml"));

    // The manager keeps the document and takes its settings; the next call
    // answers it again. The virtual enclosure is built on every call.
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    ASSERT_EQ(manager.applyEnclosureInfoXML(0, document), 0);
    EXPECT_EQ(record->sync, 3u);
    EXPECT_EQ(manager.getStarHubSlotPosition(0), 1);
    EXPECT_EQ(GenerateEnclosurePropertyXML(0), document);
    EXPECT_NE(GenerateEnclosurePropertyXML(64), GenerateEnclosurePropertyXML(64));
    EXPECT_FALSE(GenerateEnclosurePropertyXML(1));
}

TEST_F(EnclosureXMLTest, OptionElementsAndTheDefaultKey)
{
    ASSERT_TRUE(BuildEnclosureOptionsIndex());
    record->encType = 2;
    record->encVersion = 1;
    record->options = {{1, 0, {3}}, {2, 0, {0x1A, 0x2}}, {2, 0, {}}, {1, 0, {9}}};
    auto document = GenerateEnclosurePropertyXML(0);
    ASSERT_TRUE(document);
    const pugi::xml_node info = document->document_element().child("EnclosureInfo");
    EXPECT_EQ(Text(info, "FanMode"), "001a0002");
    std::vector<std::string> syncs;
    for (const pugi::xml_node sync : info.children("Sync"))
        syncs.push_back(sync.text().get());
    EXPECT_EQ(syncs, (std::vector<std::string>{"irig", "IRIG", "Unknown"}));
    EXPECT_EQ(std::distance(info.children("FanMode").begin(), info.children("FanMode").end()), 1);

    // A model code the listing does not know takes the default key.
    OrvanEnclosureMgr::Instance().getEnclosure(64).encName = 0x01234560u;
    document = GenerateEnclosurePropertyXML(64);
    ASSERT_TRUE(document);
    EXPECT_EQ(Text(document->document_element(), "EnclosureInfo/Name"), "DEFAULT");
    EXPECT_EQ(Text(document->document_element(), "EnclosureInfo/PCIDevNo"), "");
}

TEST_F(EnclosureXMLTest, UnknownModelCodeLogsTheSwitchToTheDefaultKey)
{
    // A model code the listing knows finds its own key without a record.
    {
        DevLogCapture log(LOG_DEVELOPER_DEBUG);
        EXPECT_STREQ(Key2NodeEnclosure(0).attribute("EncName").value(), "01001710");
        EXPECT_TRUE(log.records().empty()) << log.text();
    }

    record->encName = 0x01234560u;
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    const pugi::xml_node key = Key2NodeEnclosure(0);
    EXPECT_STREQ(key.attribute("EncName").value(), "01FFFFF0");
    EXPECT_EQ(Text(key, "Name"), "DEFAULT");
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u) << log.text();
    EXPECT_EQ(records[0].tag, "EnclosureXML.cpp");
    EXPECT_EQ(records[0].level, "*E*");
    EXPECT_EQ(records[0].head, "Key2NodeEnclosure()");
    EXPECT_EQ(records[0].message,
              "Enclosure Key (EncName = 01234560) not found in EnclosureListing.XML. Switching to Default.");
}

TEST_F(EnclosureXMLTest, ListingIndexesAndCatalogue)
{
    const auto index = BuildEnclosureKey2NameIndex();
    ASSERT_TRUE(index);
    const pugi::xml_node second = index->document_element().child("Key2Name").next_sibling();
    EXPECT_STREQ(second.attribute("Name").value(), "ENC-17");
    EXPECT_STREQ(second.attribute("UserSlotCnt").value(), "16");
    EXPECT_FALSE(second.next_sibling().attribute("EncOption"));
    EXPECT_TRUE(ResolveEnclosureListingImports());

    ASSERT_TRUE(BuildEnclosureOptionsIndex());
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    const EncTypeOptions* type = manager.findTypeOptionsByType(2, 1);
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->optionDefs.size(), 2u);
    EXPECT_EQ(type->optionDefs[0].defaultValue, 2);
    EXPECT_EQ(type->optionDefs[1].defaultValue, 0);
    EXPECT_EQ(type->optionDefs[1].choices.size(), 1u);
    EXPECT_EQ(manager.findOptionIdByType(2, 1, "fanmode"), 2);
    EXPECT_EQ(manager.findOptionIdByType(2, 1, "none"), 6);

    // A malformed number refuses the whole catalogue.
    auto bad = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(bad->load_string(R"(<L><EnclosureOptions><Table Type="2 " Version="1"/></EnclosureOptions></L>)"));
    DocumentCache::Instance().enclosureListing.setDocument(bad);
    EXPECT_FALSE(BuildEnclosureOptionsIndex());
    EXPECT_NE(manager.findTypeOptionsByType(2, 1), nullptr);
    EXPECT_FALSE(ResolveEnclosureListingImports());
}

TEST_F(EnclosureXMLTest, KeyAndStoreDataToTheRedirectFile)
{
    std::string key;
    ASSERT_EQ(InternalGetParamStruct_str("EnclosureId0", "key", key), 0);
    EXPECT_NE(key.find("EncName=\"01001710\""), std::string::npos);

    std::string data;
    ASSERT_EQ(GetDataFolder(data), 0);
    const std::string store = (std::filesystem::path(data) / "enclosure.bin").string();
    OrvanConfig& config = OrvanConfig::Obtain();
    const std::string saved = config.getString(config_keys::EnclosureRedirectFile);
    ASSERT_TRUE(config.setValue(config_keys::EnclosureRedirectFile, store));
    record->encType = 1;
    record->encVersion = 0;
    ASSERT_EQ(InternalSetParamStruct_str(
                  "EnclosureId0", "enclosureproperties",
                  "<P><EnclosureInfo><SerialNumber>1A2B</SerialNumber><UserData>C0FFEE</UserData></EnclosureInfo></P>"),
              0);
    EXPECT_EQ(InternalSetParamStruct_str("EnclosureId0", "StoreData", ""), 0);
    std::ifstream file(store, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), kEncImageSize);
    EnclosureBridgeEntry parsed;
    parsed.recordLength = kEncImageSize;
    ASSERT_EQ(EncRecordParse(reinterpret_cast<const uint8_t*>(bytes.data()), &parsed), 0);
    EXPECT_EQ(parsed.serialNumber, 0x1A2B);
    EXPECT_EQ(parsed.userData, "C0FFEE");
    EXPECT_EQ(parsed.encName, 0x01001710u);
    EXPECT_EQ(record->serialNumber, -1); // the document is the source, the record stays
    config.setValue(config_keys::EnclosureRedirectFile, saved);
}
