#include "SystemXmlParser.h"
#include "xpugi/xpugi.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using v2e::SystemXmlParser;

std::string EnclosureProperties(const std::string& slots, const std::string& encType = "2",
                                const std::string& extra = "")
{
    return "<Properties><EnclosureInfo><Name>ORVAN-ENC-17</Name><SerialNumber>00001711</SerialNumber>"
           "<UserData>0000</UserData><UserSlotCnt>" + slots + "</UserSlotCnt><SlotNoOffset>1</SlotNoOffset>"
           "<EncType>" + encType + "</EncType><EncVersion>1</EncVersion><Sync>SYNC</Sync>" + extra +
           "</EnclosureInfo></Properties>";
}

v2e::EnclosureOptionTables SyncTables()
{
    v2e::EnclosureOptionTable table;
    table.type = 2;
    table.version = 1;
    table.options.push_back(v2e::EnclosureOption{1, "Sync", 1, {{1, "SYNC"}, {2, "NOSYNC"}}});
    table.options.push_back(v2e::EnclosureOption{2, "FanMode", 0, {{0, "AUTO"}}});
    v2e::EnclosureOptionTables tables;
    tables[2][1] = table;
    return tables;
}

TEST(ExplorerParser, EnclosureFiller)
{
    struct Case {
        const char* what;
        std::string properties;
        std::string key;
        int result;
        int children;      // detail node + slots
        int32_t typeCode;
        int32_t encType;
        size_t options;
    } cases[] = {
        {"no user slots: detail node only", EnclosureProperties("0"), "<KEY EncName='01001710'/>", 0, 1, 0x01001710, 2, 1},
        {"eight user slots", EnclosureProperties("8"), "<KEY EncName='1A'/>", 0, 33, 26, 2, 1},
        {"key without EncName", EnclosureProperties("8"), "<KEY/>", 0, 33, 0, 2, 1},
        {"slot count not a number", EnclosureProperties("x7"), "<KEY EncName='1A'/>", 1000, 0, 0, 0, 0},
        {"EncType not a number", EnclosureProperties("8", "abc"), "<KEY EncName='1A'/>", 0, 33, 26, -1, 0},
        {"no EnclosureInfo", "<Properties/>", "<KEY/>", 1000, 0, 0, 0, 0},
        {"key not well-formed", EnclosureProperties("8"), "<KEY", 1000, 0, 0, 0, 0},
    };
    v2e::EnclosureOptionTables tables = SyncTables();
    SystemXmlParser parser(&tables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnclosureNode enclosure(SYSTEM_LOCAL);
        EXPECT_EQ(parser.fillEnclosure(&enclosure, 3, c.properties, c.key, true), c.result);
        EXPECT_EQ(enclosure.getChildCount(), c.children);
        EXPECT_EQ(enclosure.typeCode, c.typeCode);
        EXPECT_EQ(enclosure.encType, c.encType);
        EXPECT_EQ(enclosure.options.size(), c.options);
        if (c.properties.find("ORVAN-ENC-17") != std::string::npos && c.key != "<KEY") {
            // Name, numbers and flag are set before the slot count converts.
            EXPECT_EQ(enclosure.lines, std::vector<std::string>{"ORVAN-ENC-17"});
            EXPECT_EQ(enclosure.number, 3);
            EXPECT_EQ(enclosure.position, 3);
            EXPECT_EQ(enclosure.simulated, 1);
        }
    }
}

TEST(ExplorerParser, EnclosureSlotsAndDetail)
{
    v2e::EnclosureOptionTables tables = SyncTables();
    SystemXmlParser parser(&tables);
    RootNode root(SYSTEM_LOCAL);
    EXPECT_EQ(parser.addEnclosureFromNode(nullptr, 0, "x", "y", false), 6);
    EXPECT_EQ(parser.addEnclosureFromNode(&root, 0, "", "<KEY/>", false), 6);
    EXPECT_EQ(parser.addEnclosureFromNode(&root, 0, EnclosureProperties("x"), "<KEY/>", false), 1000);
    EXPECT_EQ(root.getChildCount(), 0) << "a failed enclosure is discarded";
    ASSERT_EQ(parser.addEnclosureFromNode(&root, 0, EnclosureProperties("8"), "<KEY EncName='01001710'/>", false), 0);
    ASSERT_EQ(root.getChildCount(), 1);
    auto* enclosure = static_cast<EnclosureNode*>(root.getChild(0));
    EXPECT_EQ(enclosure->parent, &root);
    EXPECT_EQ(enclosure->serialNumber, "00001711");
    EXPECT_EQ(enclosure->userData, "0000");
    EXPECT_EQ(enclosure->userSlotCount, 8);
    EXPECT_EQ(enclosure->slotNumberOffset, 1);
    EXPECT_EQ(enclosure->firstSlotChild, 1);
    ASSERT_EQ(enclosure->options.size(), 1u);
    EXPECT_EQ(enclosure->options[0].optionValue, 1);
    EXPECT_EQ(enclosure->options[0].keyValue, 1);
    EXPECT_EQ(enclosure->options[0].text, "SYNC");

    const ModelNode* detail = enclosure->getChild(0);
    EXPECT_EQ(detail->nodeKind, NODE_DETAIL);
    EXPECT_EQ(detail->text, "") << "EnclosureInfo below an enclosure keeps an empty caption";
    for (int n = 2; n <= 33; ++n) {
        auto* slot = static_cast<SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + n - 2));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->slotNumber, n);
        EXPECT_EQ(slot->position, n);
        EXPECT_EQ(slot->nodeKind, NODE_EMPTY_SLOT);
        EXPECT_EQ(slot->beyondUserSlots, n > 9 ? 1 : 0) << n;
        EXPECT_EQ(slot->parent, enclosure);
    }
}

std::string BoardProperties(const std::string& name, const std::string& eeprom, bool channels = true,
                            const std::string& systemInfo = "")
{
    return "<Properties><BoardInfo><BoardName>" + name + "</BoardName><SerialNumber>10000001</SerialNumber>"
           "<BaseBoard><BaseModel>02000001</BaseModel><BaseVersion>00100</BaseVersion>"
           "<SerialNumber>10000001</SerialNumber></BaseBoard>"
           "<ConPanel><ConModel>04000101</ConModel><SerialNumber>20000001</SerialNumber><FWRevision>1</FWRevision>"
           "</ConPanel><E2PromStatus>" + eeprom + "</E2PromStatus></BoardInfo>"
           "<BoardFeatures><Feature>1</Feature></BoardFeatures>" + systemInfo +
           (channels ? "<ChannelProperties><AI><ID0>ch0</ID0></AI></ChannelProperties>" : "") + "</Properties>";
}

std::string Eeprom(const char* which, const char* status, const char* header, const char* backup)
{
    return std::string("<") + which + "><Status>" + status + "</Status><HeaderStatus>" + header +
           "</HeaderStatus><AutoBackupFile>" + backup + "</AutoBackupFile></" + which + ">";
}

std::vector<std::string> Captions(const ModelNode* node)
{
    std::vector<std::string> captions;
    for (const ModelNode* child : node->children)
        captions.push_back(child->text);
    return captions;
}

TEST(ExplorerParser, BoardSlot)
{
    struct Case {
        const char* what;
        int32_t system;
        std::string properties;
        std::string baseTemperature;
        int result;
        int32_t baseState;
        int32_t conState;
        std::vector<std::string> captions;
        std::string baseLine;
    } cases[] = {
        {"damaged content, good header and a backup: repairable", SYSTEM_LOCAL,
         BoardProperties("X E2PROM-ERROR", Eeprom("BaseE2Prom", "BAD", "OK", "/b/base.xml")), "41.5", 0, 2, 0,
         {"BaseBoard", "ConPanel ", "BoardInfo", "BoardFeatures", "ChannelProperties"}, "41.5degC"},
        {"header without OK", SYSTEM_LOCAL,
         BoardProperties("X E2PROM-ERROR", Eeprom("BaseE2Prom", "BAD", "BAD", "/b/base.xml") +
                                               Eeprom("ConE2Prom", "BAD", "OK", "ERROR_CONEEPROM_NO_BACKUP_FILE")),
         "", 0, 1, 1, {"BaseBoard", "ConPanel ", "BoardInfo", "BoardFeatures", "ChannelProperties"}, "N.A."},
        {"no E2PROM-ERROR in the name", SYSTEM_REMOTE,
         BoardProperties("X", Eeprom("BaseE2Prom", "BAD", "BAD", "")), "N.A.", 0, 0, 0,
         {"BaseBoard", "ConPanel ", "BoardInfo", "BoardFeatures", "ChannelProperties"}, "N.A."},
        {"demo slot: no temperature nodes", SYSTEM_DEMO, BoardProperties("X", ""), "41.5", 0, 0, 0,
         {"BoardInfo", "BoardFeatures", "ChannelProperties"}, ""},
        {"no ChannelProperties", SYSTEM_LOCAL, BoardProperties("X", "", false), "", 1000, 0, 0,
         {"BaseBoard", "ConPanel ", "BoardInfo", "BoardFeatures"}, "N.A."},
        {"not well-formed: only the temperatures", SYSTEM_LOCAL, "<Properties>", "", 1000, 0, 0,
         {"BaseBoard", "ConPanel "}, "N.A."},
    };
    SystemXmlParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlotNode slot(c.system);
        slot.nameSuffix = " (FW!)";
        slot.baseTemperature = c.baseTemperature;
        slot.baseEepromState = 7;
        EXPECT_EQ(parser.fillBoardSlot(&slot, c.properties, "<KEY/>"), c.result);
        EXPECT_EQ(Captions(&slot), c.captions);
        if (c.system != SYSTEM_DEMO) {
            EXPECT_EQ(slot.getChild(0)->lines, std::vector<std::string>{c.baseLine});
            EXPECT_EQ(slot.getChild(0)->nodeKind, NODE_TEMPERATURE);
            EXPECT_EQ(slot.getChild(1)->lines, std::vector<std::string>{"N.A."});
            EXPECT_EQ(slot.conTemperature, "N.A.");
        }
        if (c.properties == "<Properties>")
            continue;
        EXPECT_EQ(slot.baseEepromState, c.baseState);
        EXPECT_EQ(slot.conEepromState, c.conState);
        EXPECT_EQ(slot.nodeKind, NODE_BOARD_SLOT);
        EXPECT_EQ(slot.key, "<KEY/>");
        EXPECT_EQ(slot.serialNumber, "10000001");
        EXPECT_EQ(slot.baseModel, "02000001");
        EXPECT_EQ(slot.conPanelSerial, "20000001");
        const std::string name = c.properties.find("E2PROM-ERROR") != std::string::npos ? "X E2PROM-ERROR" : "X";
        EXPECT_EQ(slot.lines[0], c.system == SYSTEM_DEMO ? name : name + " (FW!)");
    }
}

TEST(ExplorerParser, EepromVerdict)
{
    struct Case {
        const char *status, *header, *backup;
        int verdict;
    } cases[] = {
        {"OK", "OK", "/b/f.xml", 0},
        {"CRC", "HEADER OK", "/b/f.xml", 2},
        {"CRC", "BAD", "/b/f.xml", 1},
        {"", "OK", "/b/f.xml", 1},
        {"CRC", "OK", "", 1},
        {"CRC", "OK", "ERROR_BASEEEPROM_NO_BACKUP_FILE", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemXmlParser::eepromVerdict(c.status, c.header, c.backup), c.verdict)
            << c.status << "|" << c.header << "|" << c.backup;
}

TEST(ExplorerParser, OrphanBoardKeepsItsKind)
{
    SystemXmlParser parser;
    RootNode root(SYSTEM_LOCAL);
    SlotNode* orphan = root.addOrphanSlot();
    orphan->systemKind = SYSTEM_LOCAL;
    orphan->nodeKind = NODE_ORPHAN_BOARD;
    EXPECT_EQ(parser.fillBoardSlot(orphan, BoardProperties("X", ""), "<KEY/>"), 0);
    EXPECT_EQ(orphan->nodeKind, NODE_ORPHAN_BOARD);
    EXPECT_EQ(parser.fillBoardSlot(nullptr, "<Properties/>", ""), 6);
    EXPECT_EQ(parser.fillBoardSlot(orphan, "", ""), 6);
}

// A subtree built from the element text below a parent of the given kind.
struct Built {
    std::unique_ptr<ModelNode> parent;
    ModelNode* node = nullptr;
    int result = -1;
};

Built BuildUnder(int32_t parentKind, const std::string& element)
{
    static pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(element.c_str()));
    Built built;
    built.parent = std::make_unique<ModelNode>(SYSTEM_LOCAL, parentKind);
    auto node = std::make_unique<ModelNode>(SYSTEM_LOCAL, NODE_DETAIL);
    node->parent = built.parent.get();
    SystemXmlParser parser;
    built.result = parser.buildSubtree(node.get(), doc.document_element());
    built.node = node.get();
    built.parent->children.push_back(node.release());
    return built;
}

TEST(ExplorerParser, SubtreeVisibleFilter)
{
    const Built b = BuildUnder(NODE_BOARD_SLOT,
                               "<AI><A Visible='0'/><B Visible='false'/><C Visible=''/><D Visible='true'/>"
                               "<E Visible='1'/><F Visible='Yes'/><G/><ID0 Visible='no'>x</ID0><ID1> y </ID1></AI>");
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.node->text, "AI");
    EXPECT_EQ(Captions(b.node), (std::vector<std::string>{"D", "E", "F", "G"}));
    EXPECT_EQ(b.node->lines, std::vector<std::string>{"y"});
}

TEST(ExplorerParser, SubtreeCaptionRules)
{
    // SystemInfo below a slot: "BoardLocation", PCIInfo merged into it.
    const Built location = BuildUnder(NODE_BOARD_SLOT,
                                      "<SystemInfo><SlotNo>3</SlotNo><PCIInfo><VendorID>0x10B5</VendorID>"
                                      "<BusNo>4</BusNo><PCIDeviceId>9056</PCIDeviceId></PCIInfo>"
                                      "<EnclosureInfo><Name>E</Name></EnclosureInfo><EthInfo/></SystemInfo>");
    EXPECT_EQ(location.node->text, "BoardLocation");
    EXPECT_EQ(Captions(location.node), (std::vector<std::string>{"SlotNo", "PCIVendorID", "PCIBusNo", "PCIDeviceId"}));
    EXPECT_EQ(location.node->getChild(1)->lines, std::vector<std::string>{"0x10B5"});

    struct Case {
        int32_t parentKind;
        const char* element;
        int result;
        const char* caption;
    } cases[] = {
        {NODE_DETAIL, "<EthInfo/>", 0, "Exclude"},
        {NODE_BOARD_SLOT, "<EthInfo/>", 0, ""},
        {NODE_DETAIL, "<SystemInfo/>", 0, "Exclude"},
        {NODE_ENCLOSURE, "<SystemInfo/>", 0, "EnclosureInfo"},
        {NODE_ROOT, "<SystemInfo/>", 0, "SystemInfo"},
        {NODE_EMPTY_SLOT, "<PCIInfo/>", 0, "BoardLocation"},
        {NODE_DETAIL, "<FWRevision/>", 0, "FWRevision"},
        {NODE_DETAIL, "<UserData>x</UserData>", 304, "UserData"},
        {NODE_DETAIL, "<Mode Mode='Voltage' Unit='V'/>", 0, "Mode"},
    };
    for (const Case& c : cases) {
        const Built b = BuildUnder(c.parentKind, c.element);
        EXPECT_EQ(b.result, c.result) << c.element;
        EXPECT_EQ(b.node->text, c.caption) << c.element;
    }
    const Built mode = BuildUnder(NODE_DETAIL, "<Mode Mode='Voltage' Unit='V'/>");
    EXPECT_EQ(mode.node->lines, std::vector<std::string>{"Voltage"});
    EXPECT_EQ(mode.node->unit, "V");

    // Excluded and UserData children of a detail node are dropped; a
    // FWRevision below a ConPanel node is excluded.
    const Built panel = BuildUnder(NODE_BOARD_SLOT,
                                   "<ConPanel><FWRevision>1</FWRevision><ConCal/><UserData>u</UserData>"
                                   "<ConModel>04000101</ConModel></ConPanel>");
    EXPECT_EQ(Captions(panel.node), std::vector<std::string>{"ConModel"});
}

TEST(ExplorerParser, AttributeListInItsOrder)
{
    const Built b = BuildUnder(NODE_DETAIL,
                               "<Range ProgMin=' -10 ' ProgMax='10' MaxTotalOffset='3' MinInputOffset='1' Other='x'/>");
    ASSERT_EQ(b.node->getChildCount(), 1);
    const ModelNode* list = b.node->getChild(0);
    EXPECT_EQ(list->text, "Attributes");
    EXPECT_EQ(list->parent, b.node);
    EXPECT_EQ(list->lines, (std::vector<std::string>{"MinInputOffset = 1", "MaxTotalOffset = 3", "ProgMax = 10",
                                                     "ProgMin = -10"}));
    EXPECT_EQ(BuildUnder(NODE_DETAIL, "<Range Other='x'/>").node->getChildCount(), 0);
}

TEST(ExplorerParser, DeepDocumentIsBounded)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<L>";
    deep += "x";
    for (int i = 0; i < 5000; ++i)
        deep += "</L>";
    const Built b = BuildUnder(NODE_DETAIL, deep);
    EXPECT_EQ(b.result, 0);
    int depth = 0;
    for (const ModelNode* n = b.node; n->getChildCount() > 0; n = n->getChild(0))
        ++depth;
    EXPECT_EQ(depth, SystemXmlParser::kMaxSubtreeDepth - 1);
}

TEST(ExplorerParser, ConfigNode)
{
    SystemXmlParser parser;
    SlotNode slot(SYSTEM_LOCAL);
    EXPECT_EQ(parser.addConfigNode(&slot, "<Cfg>"), 1000);
    EXPECT_EQ(slot.getChildCount(), 0);
    EXPECT_EQ(parser.addConfigNode(&slot, "<Cfg><Acquisition><Rate>1000</Rate></Acquisition></Cfg>"), 6);
    EXPECT_EQ(parser.addConfigNode(&slot, "<Cfg><Channel><AI/></Channel></Cfg>"), 0);
    ASSERT_EQ(slot.getChildCount(), 2);
    EXPECT_EQ(slot.getChild(0)->text, "Config");
    EXPECT_EQ(Captions(slot.getChild(0)), std::vector<std::string>{"Acquisition"});
    EXPECT_EQ(Captions(slot.getChild(1)), std::vector<std::string>{"Channel"});
}

TEST(ExplorerParser, BoardInfoRow)
{
    SystemXmlParser parser;
    std::vector<BoardInfoRow> table;
    EXPECT_EQ(parser.addBoardInfoRow("<Properties><BoardInfo/></Properties>", "", "", table), 1000);
    EXPECT_EQ(parser.addBoardInfoRow("<Properties", "", "", table), 1000);
    EXPECT_TRUE(table.empty());
    const std::string doc =
        "<Properties><BoardInfo><BoardName>B</BoardName><BaseBoard><BaseModel>M</BaseModel>"
        "<BaseCal><Date>2026-01-02</Date><BaseBoardTemp>30</BaseBoardTemp></BaseCal></BaseBoard>"
        "<ConPanel><ConModel>C</ConModel><ConTest><Passed>true</Passed><ConPanelTemp>31</ConPanelTemp></ConTest>"
        "</ConPanel></BoardInfo></Properties>";
    ASSERT_EQ(parser.addBoardInfoRow(doc, "11", "22", table), 0);
    ASSERT_EQ(table.size(), 1u);
    const BoardInfoRow& row = table[0];
    const std::pair<int, const char*> expected[] = {{1, "B"},  {4, "M"},  {6, "11"},  {8, "2026-01-02"},
                                                    {9, "30"}, {10, ""},  {14, "C"},  {16, "22"},
                                                    {20, "true"}, {22, "31"}, {3, ""}, {13, ""}};
    for (const auto& [column, text] : expected)
        EXPECT_EQ(row.column(column), text) << column;
}

TEST(ExplorerParser, AppendElement)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("r");
    pugi::xml_node child;
    EXPECT_EQ(SystemXmlParser::appendElement(pugi::xml_node(), "a", "t", child), 6);
    EXPECT_EQ(SystemXmlParser::appendElement(root, "", "t", child), 6);
    EXPECT_EQ(SystemXmlParser::appendElement(root, "a", "t", child), 0);
    EXPECT_EQ(SystemXmlParser::appendElement(root, "b", "", child), 0);
    EXPECT_EQ(child, root.last_child());
    EXPECT_EQ(xpugi::to_string(root, false), "<r><a>t</a><b/></r>");
}

std::string SummaryDocument(const std::string& slotNo, const std::string& name)
{
    return "<Properties><BoardInfo><BoardName>" + name + "</BoardName><BaseBoard><BaseModel>02000001</BaseModel>"
           "<BaseVersion>00100</BaseVersion></BaseBoard><ConPanel><ConModel>04000101</ConModel>"
           "<ConVersion>00100</ConVersion></ConPanel></BoardInfo>"
           "<SystemInfo><SlotNo>" + slotNo + "</SlotNo><BoardID>5</BoardID><EnclosureInfo><EnclosureID>2</EnclosureID>"
           "<Name>ORVAN-ENC-17</Name><UserSlotCnt>16</UserSlotCnt><SlotNoOffset>1</SlotNoOffset><Other/>"
           "</EnclosureInfo></SystemInfo></Properties>";
}

TEST(ExplorerParser, Summary)
{
    {
        SystemXmlParser parser;
        EXPECT_FALSE(parser.readSummary(""));
        EXPECT_FALSE(parser.readSummary("<Properties>"));
        EXPECT_TRUE(parser.readSummary(SummaryDocument("0", "B")));
        EXPECT_EQ(parser.getSlotIndex(), -1);
        EXPECT_EQ(parser.getBoardName(), "") << "slot 0 stops after the slot index";
        EXPECT_EQ(parser.getEnclosureId(), 2);
    }
    SystemXmlParser parser;
    const std::string name = "A<B & \"C\"";
    pugi::xml_document doc;
    doc.append_child("n").text() = name.c_str();
    std::string escaped = xpugi::to_string(doc.document_element(), false);
    escaped = escaped.substr(3, escaped.size() - 7);
    ASSERT_TRUE(parser.readSummary(SummaryDocument("4", escaped)));
    EXPECT_EQ(parser.getSlotIndex(), 3);
    EXPECT_EQ(parser.getBoardId(), 5);
    EXPECT_EQ(parser.getBoardName(), name);
    EXPECT_EQ(parser.getEnclosureName(), "ORVAN-ENC-17");
    EXPECT_EQ(parser.getUserSlotCount(), 16);
    EXPECT_EQ(parser.getBoardDocument().find("<Properties>\n\t<BoardInfo>"), 0u);

    pugi::xml_document key;
    ASSERT_TRUE(key.load_string(parser.getBoardKey().c_str())) << parser.getBoardKey();
    const pugi::xml_node element = key.document_element();
    EXPECT_STREQ(element.name(), "KEY");
    EXPECT_STREQ(element.child_value("DisplayName"), name.c_str());
    std::vector<std::string> names;
    for (const pugi::xml_attribute& a : element.attributes())
        names.push_back(std::string(a.name()) + "=" + a.value());
    EXPECT_EQ(names, (std::vector<std::string>{"BaseModel=02000001", "BaseVersion=00100", "ConModel=04000101",
                                               "ConVersion=00100"}));
    EXPECT_STREQ(element.child_value("FamilyName"), "ORVAN");
    EXPECT_STREQ(element.child_value("Type"), "type");
    EXPECT_STREQ(element.child_value("ConBv"), "conBv");

    EXPECT_EQ(parser.getEnclosureKey(),
              "<KEY EncName=\"UNKNOWN\"><Name>ORVAN-ENC-17</Name><UserSlotCnt>16</UserSlotCnt>"
              "<SlotNoOffset>1</SlotNoOffset></KEY>");
    pugi::xml_document enclosure;
    ASSERT_TRUE(enclosure.load_string(parser.getEnclosureDocument().c_str()));
    EXPECT_STREQ(enclosure.document_element().attribute("EnclosureID").value(), "2");
    EXPECT_STREQ(enclosure.document_element().child("EnclosureInfo").child_value("Name"), "ORVAN-ENC-17");
}

TEST(ExplorerParser, SystemVersions)
{
    SystemXmlParser parser;
    EXPECT_EQ(parser.readSystemVersions("<V><C Description='x'/></V>"), 1000);
    EXPECT_EQ(parser.readSystemVersions(
                  "<V><C Description='ORVAN application library' Version='1.2'/>"
                  "<C Description='ORVAN system driver' Version='3.4'/>"
                  "<C Description='VANT2Enclosure bridge' Version='5.6'/><C Description='other' Version='9'/></V>"),
              0);
    EXPECT_EQ(parser.getApiVersion(), "1.2");
    EXPECT_EQ(parser.getDriverVersion(), "3.4");
    EXPECT_EQ(parser.getEnclosureVersion(), "5.6");
}

} // namespace
