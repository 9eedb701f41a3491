#include "SystemXmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using v2e::SystemXmlParser;

TEST(ExplorerListings, EnclosureListing)
{
    SystemXmlParser parser;
    std::vector<v2e::EnclosureListingEntry> entries(1);
    EXPECT_EQ(parser.readEnclosureListing("<L><KEY><Name>Standard-Enclosure</Name></KEY>"
                                          "<KEY EncName='1A'><Name>VANT2-Unknown</Name></KEY></L>",
                                          entries),
              0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(parser.readEnclosureListing("<L><KEY EncName='1A'><Name> ORVAN-ENC-6 </Name></KEY>"
                                          "<KEY EncName='zz'><Name>standard-enclosure</Name></KEY></L>",
                                          entries),
              0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].typeCode, 26);
    EXPECT_EQ(entries[0].name, "ORVAN-ENC-6");
    EXPECT_EQ(entries[0].key, "<KEY EncName=\"1A\"><Name> ORVAN-ENC-6 </Name></KEY>");
    EXPECT_EQ(entries[1].typeCode, 0);
    EXPECT_EQ(parser.readEnclosureListing("<L>", entries), 1000);
}

const char* const kOptions =
    "<EnclosureListing><EnclosureOptions>"
    "<Table Type='2' Version='1'><Option Value='1' Tag='Sync' Default='-1'>"
    "<Key Value='1'>SYNC</Key><Key>NOVALUE</Key><Key Value='2'> NOSYNC </Key></Option></Table>"
    "<Table Type='2' Version='1'><Option Value='9' Tag='Other' Default='0'/></Table>"
    "<Table Type='2' Version='2'><Option Value='2' Tag='FanMode' Default='0'/></Table>"
    "</EnclosureOptions></EnclosureListing>";

TEST(ExplorerListings, EnclosureOptions)
{
    SystemXmlParser parser;
    v2e::EnclosureOptionTables tables;
    tables[7][7].type = 7;
    EXPECT_EQ(parser.readEnclosureOptions("<EnclosureListing/>", tables), 103);
    EXPECT_EQ(tables.count(7), 1u) << "tables unchanged";
    EXPECT_EQ(parser.readEnclosureOptions("<EnclosureListing", tables), 1000);
    EXPECT_EQ(tables.count(7), 1u);

    ASSERT_EQ(parser.readEnclosureOptions(kOptions, tables), 0);
    EXPECT_EQ(tables.count(7), 0u);
    ASSERT_EQ(tables[2].size(), 2u);
    const v2e::EnclosureOptionTable& first = tables[2][1];
    ASSERT_EQ(first.options.size(), 1u) << "the first table of a type and version wins";
    const v2e::EnclosureOption& sync = first.options[0];
    EXPECT_EQ(sync.optionValue, 1);
    EXPECT_EQ(sync.tag, "Sync");
    EXPECT_EQ(sync.defaultValue, 0xFFFFFFFFu);
    ASSERT_EQ(sync.keys.size(), 2u) << "a Key without Value is no key";
    EXPECT_EQ(sync.keys[1].value, 2u);
    EXPECT_EQ(sync.keys[1].text, "NOSYNC");
    EXPECT_EQ(first.typeText, "2");

    SystemXmlParser model(&tables);
    ASSERT_NE(model.findOptionTable(2, 2), nullptr);
    EXPECT_EQ(model.findOptionTable(2, 2)->at(0).tag, "FanMode");
    EXPECT_EQ(model.findOptionTable(3, 1), nullptr);

    // A number that does not convert ends the reading with the complete
    // tables before it.
    const std::string bad = "<L><EnclosureOptions><Table Type='1' Version='1'/>"
                            "<Table Type='2' Version='x1'/><Table Type='3' Version='1'/></EnclosureOptions></L>";
    EXPECT_EQ(parser.readEnclosureOptions(bad, tables), 1000);
    EXPECT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables.count(1), 1u);
    EXPECT_EQ(parser.readEnclosureOptions(
                  "<L><EnclosureOptions><Table Type='1' Version='1'><Option Value='1' Tag='T' Default=''/>"
                  "</Table></EnclosureOptions></L>",
                  tables),
              1000);
}

TEST(ExplorerListings, FirmwareAndVersionDocuments)
{
    SystemXmlParser parser;
    std::string installed = "x", latest = "x", file = "x";
    EXPECT_EQ(parser.readFirmwareInfo("<FW InstalledVersion='0102' FileName='f.rbf'/>", &installed, &latest, &file), 0);
    EXPECT_EQ(installed, "0102");
    EXPECT_EQ(latest, "");
    EXPECT_EQ(file, "f.rbf");
    EXPECT_EQ(parser.readFirmwareInfo("<FW LatestVersion='0103'/>", nullptr, &latest, nullptr), 0);
    EXPECT_EQ(latest, "0103");
    EXPECT_EQ(parser.readFirmwareInfo("<FW", &installed, nullptr, nullptr), 1000);

    std::vector<std::string> files = {"old"};
    EXPECT_EQ(parser.readFirmwareFileList("<L><File> a.rbf </File><Other>x</Other><File>b.rbf</File></L>", files), 0);
    EXPECT_EQ(files, (std::vector<std::string>{"a.rbf", "b.rbf"}));

    std::vector<v2e::BaseEepromEntry> eeproms;
    EXPECT_EQ(parser.readBaseEepromList("<E><T Name='N' BaseModel='02000001'/></E>", eeproms), 0);
    EXPECT_EQ(parser.readBaseEepromList("<E><T BaseVersion='00100'/></E>", eeproms), 0);
    ASSERT_EQ(eeproms.size(), 2u);
    EXPECT_EQ(eeproms[0].name, "N");
    EXPECT_EQ(eeproms[0].baseModel, "02000001");
    EXPECT_EQ(eeproms[1].baseVersion, "00100");

    const std::string versions = "<V><C Description='lib' FileName='libvtpxi_api.so' Version='1.0' Comment='c'/>"
                                 "<C Description='drv' Version='2.0'/></V>";
    std::vector<v2e::VersionInfo> list;
    EXPECT_EQ(parser.readVersionList(versions, list), 0);
    EXPECT_EQ(parser.readVersionList(versions, list), 0);
    ASSERT_EQ(list.size(), 4u) << "not emptied: every component twice";
    EXPECT_EQ(list[2].fileName, "libvtpxi_api.so");
    EXPECT_EQ(list[2].comment, "c");
    EXPECT_EQ(list[3].description, "drv");
    EXPECT_EQ(parser.readVersionList("<V", list), 1000);
}

TEST(ExplorerListings, SimulatedBoardDocument)
{
    SystemXmlParser parser;
    SlotNode slot(SYSTEM_DEMO);
    slot.key = "<?xml version=\"1.0\"?><KEY BaseModel=\"02000009\" BaseVersion=\"00100\" ConModel=\"0x04005220\" "
               "ConVersion=\"00100\" FeatureSet=\"1a\"><FamilyName>ORVAN</FamilyName>"
               "<DisplayName>ORVAN-5220-POWER-8</DisplayName></KEY>";
    std::string document;
    EXPECT_EQ(parser.makeSimulatedBoardDocument(nullptr, document), 6);
    ASSERT_EQ(parser.makeSimulatedBoardDocument(&slot, document), 0);
    EXPECT_EQ(document,
              "<?xml version=\"1.0\"?><SimulatedBoards><IDDEMO><KEY BaseModel=\"0x02000009\" BaseVersion=\"0x00100\" "
              "ConModel=\"0x04005220\" ConVersion=\"0x00100\" FeatureSet=\"0x1a\"><FamilyName>ORVAN</FamilyName>"
              "<DisplayName>ORVAN-5220-POWER-8</DisplayName></KEY><FWRevision>0x0000</FWRevision></IDDEMO>"
              "</SimulatedBoards>");
    slot.serialNumber = "10000002";
    ASSERT_EQ(parser.makeSimulatedBoardDocument(&slot, document), 0);
    EXPECT_NE(document.find("<FWRevision>0x0000</FWRevision><SerialNumber>0x10000002</SerialNumber></IDDEMO>"),
              std::string::npos);
    slot.key = "<KEY";
    EXPECT_EQ(parser.makeSimulatedBoardDocument(&slot, document), 1000);
}

TEST(ExplorerListings, SimulatedEnclosureDocuments)
{
    SystemXmlParser parser;
    EnclosureNode enclosure(SYSTEM_DEMO);
    enclosure.key = "<KEY EncName=\"01001710\"><Name>ORVAN-ENC-17</Name></KEY>";
    enclosure.encType = 2;
    enclosure.encVersion = 1;
    enclosure.options = {{1, "Sync", 1, "SYNC"}, {2, "FanMode", 0, "AUTO"}};
    std::string document;
    ASSERT_EQ(parser.makeSimulatedEnclosureDocument(&enclosure, document), 0);
    EXPECT_EQ(document,
              "<?xml version=\"1.0\"?><SimulatedEnclosures><IDDEMO><KEY EncName=\"0x01001710\"><Name>ORVAN-ENC-17</Name>"
              "</KEY><EncType>2</EncType><EncVersion>1</EncVersion><Sync>SYNC</Sync><FanMode>AUTO</FanMode></IDDEMO>"
              "</SimulatedEnclosures>");
    enclosure.serialNumber = "00001711";
    enclosure.userData = "0000";
    ASSERT_EQ(parser.makeSimulatedEnclosureDocument(&enclosure, document), 0);
    EXPECT_NE(document.find("</KEY><SerialNumber>0x00001711</SerialNumber><UserData>0000</UserData><EncType>"),
              std::string::npos);
    EXPECT_EQ(parser.makeSimulatedEnclosureDocument(nullptr, document), 6);
    enclosure.key = "";
    EXPECT_EQ(parser.makeSimulatedEnclosureDocument(&enclosure, document), 1000);

    EXPECT_EQ(parser.makeSimulatedEnclosureDocumentFromKey("", "", "", &document), 6);
    EXPECT_EQ(parser.makeSimulatedEnclosureDocumentFromKey("<KEY/>", "", "", nullptr), 6);
    EXPECT_EQ(parser.makeSimulatedEnclosureDocumentFromKey("<KEY", "", "", &document), 1000);
    ASSERT_EQ(parser.makeSimulatedEnclosureDocumentFromKey("<KEY EncName=\"0x01000600\"/>", "1234", "", &document), 0);
    EXPECT_EQ(document, "<?xml version=\"1.0\"?><SimulatedEnclosures><IDDEMO><KEY EncName=\"0x01000600\"/>"
                        "<SerialNumber>0x1234</SerialNumber></IDDEMO></SimulatedEnclosures>");
}

TEST(ExplorerListings, HexCodesForSimulation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"02000009", "0x02000009"}, {"0000", "0x0000"}, {"1a", "0x1a"}, {"0x10", "0x10"},
        {"", ""},                   {"UNKNOWN", "UNKNOWN"}, {"12 ", "12 "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(v2e::hexCodeForSimulation(in), out) << in;
}

} // namespace
