// The board listing look-ups of a board's preparation: the listing entry and
// its sub-types, the merged listing document and its file, the connector
// EEPROM default and the listing indexes kept from the start.

#include "BoardPropertyXML.h"

#include "ApiErrorCodes.h"
#include "DocumentCache.h"
#include "XMLRead.h"

#include "../../../tests/unit_support/managers_env.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kListing = R"(<BoardListing>
  <XMLVersion>7</XMLVersion>
  <Key2Name>
    <KEY BaseModel="02000009" ConModel="00000000" FeatureSet="00000000" BaseVersion="00100">
      <FamilyName>ORVAN</FamilyName><Type>T1</Type>
    </KEY>
    <KEY BaseModel="02000010" ConModel="04000001" BaseVersion="00100">
      <FamilyName>ORVAN</FamilyName><Type>5202</Type><ConBv>BV</ConBv>
    </KEY>
    <KEY BaseModel="02000011"><Type>5202</Type><ConBv>BV</ConBv></KEY>
    <KEY><FamilyName>ORVAN</FamilyName><Type></Type><ConBv>BV</ConBv></KEY>
  </Key2Name>
  <Listing>
    <Board FamilyName="ORVAN" BoardName="T1" BaseModel="02000009">
      <General><Shared>general</Shared></General>
      <SubType BaseVersion="0x100"><Pick>100</Pick></SubType>
      <SubType BaseVersion="200"><Pick>200a</Pick></SubType>
      <SubType BaseVersion="0x200"><Pick>200b</Pick></SubType>
      <SubType BaseVersion="0X300"><Pick>300</Pick></SubType>
      <SubType BaseVersion="0x100" FeatureSet="00000103"><Pick>F100</Pick></SubType>
      <SubType ConBv="BV"><Con>BV</Con></SubType>
      <SubType ConVersion="0x2"><ConPick>2</ConPick></SubType>
    </Board>
  </Listing>
  <BaseEEPromDefault>
    <BaseEEPROM Name="Base A"><BoardInfo><BaseModel> 02000009 </BaseModel><BaseVersion>00100</BaseVersion></BoardInfo></BaseEEPROM>
    <BaseEEPROM><BoardInfo><BaseModel>02000010</BaseModel></BoardInfo></BaseEEPROM>
  </BaseEEPromDefault>
  <ConEEPromDefault>
    <ConEEPROM Name="a"><BoardInfo><ConModel>04000001</ConModel><ConVersion>2</ConVersion></BoardInfo></ConEEPROM>
    <ConEEPROM Name="b"><BoardInfo><ConModel>04000001</ConModel><ConVersion>3</ConVersion></BoardInfo>
      <Variable><Group><Label><X>from variable</X></Label></Group></Variable><Text><ImportFrom src="Variable:Group/Label"/></Text></ConEEPROM>
    <ConEEPROM Name="c"><BoardInfo><ConModel>04000001</ConModel><ConVersion>6</ConVersion></BoardInfo></ConEEPROM>
    <ConEEPROM Name="d"><BoardInfo><ConModel>04000002</ConModel><ConVersion>3</ConVersion></BoardInfo></ConEEPROM>
    <ConEEPROM Name="e"><BoardInfo><ConModel>04000002</ConModel><ConVersion>3</ConVersion></BoardInfo></ConEEPROM>
    <ConEEPROM Name="f"><BoardInfo><ConModel>04000003</ConModel><ConVersion>2</ConVersion></BoardInfo></ConEEPROM>
    <ConEEPROM Name="g"><BoardInfo><ConModel>04000003</ConModel><ConVersion>5</ConVersion></BoardInfo></ConEEPROM>
  </ConEEPromDefault>
</BoardListing>)";

class BoardListingTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        Install(kListing);
    }
    static void Install(const char* text)
    {
        auto listing = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(listing->load_string(text));
        DocumentCache::Instance().boardListing.setDocument(listing);
    }
    static OrvanBoard& Board(int n) { return *OrvanBoardMgr::Instance().getBoardAt(n); }
    static std::string Names(const pugi::xml_node& parent)
    {
        std::string names;
        for (const pugi::xml_node child : parent.children())
            names += std::string(child.name()) + "=" + child.text().get() + ";";
        return names;
    }
};

TEST_F(BoardListingTest, BaseSubTypeIsTheGreatestVersionNotAboveTheBoardsLaterAmongEquals)
{
    const struct {
        uint32_t version;
        uint32_t featureSet;
        const char* pick;  // "" for no base sub-type
    } cases[] = {
        {0x250, 0xFFFFFFFF, "200b"}, {0x0FF, 0xFFFFFFFF, ""},     {0x300, 0xFFFFFFFF, "300"},
        {0x100, 0xFFFFFFFF, "F100"}, {0x250, 0x00000103, "F100"}, {0x0FF, 0x00000103, ""},
        {0x250, 0x00000001, ""},
    };
    _sBoardNameParts parts("ORVAN", "T1", "BV", "ORVAN-T1.BV");
    for (const auto& c : cases) {
        pugi::xml_node general, base, con, conVersion;
        ASSERT_EQ(BoardFromName(general, base, con, conVersion, &parts, c.version, 0x3, 0x02000009, c.featureSet), 1);
        EXPECT_STREQ(general.child_value("Shared"), "general");
        EXPECT_STREQ(base.child_value("Pick"), c.pick) << std::hex << c.version << " " << c.featureSet;
        EXPECT_EQ(static_cast<bool>(base), *c.pick != '\0');
        EXPECT_STREQ(con.child_value("Con"), "BV");
        // A feature set hides the connector-version sub-type without one.
        EXPECT_STREQ(conVersion.child_value("ConPick"), c.featureSet == 0xFFFFFFFF ? "2" : "");
    }
}

TEST_F(BoardListingTest, BoardFromNameFindsNoEntryOfAnotherNameOrModel)
{
    const struct {
        _sBoardNameParts parts;
        uint32_t model;
    } cases[] = {
        {{"ORVAN", "T2", "", ""}, 0x02000009},
        {{"ORVAN", "T1", "", ""}, 0x02000008},
        {{"ORVAN' or '1'='1", "T1", "", ""}, 0x02000009},
    };
    for (const auto& c : cases) {
        _sBoardNameParts parts = c.parts;
        pugi::xml_node general, base, con, conVersion;
        EXPECT_EQ(BoardFromName(general, base, con, conVersion, &parts, 0x250, 0, c.model, 0xFFFFFFFF), 0)
            << parts.sFamilyName << " " << parts.sType;
        EXPECT_FALSE(general);
    }
}

TEST_F(BoardListingTest, MergedListingEndsWithTheBoardsIdentityAndIsWrittenToItsFile)
{
    BoardIdentity& identity = BoardProps[0].identity;
    identity.baseModelId = 0x2000009;
    identity.baseVersion = 0x102;
    identity.conModelId = 0;
    identity.conVersion = 0;
    identity.featureSet = -1;
    Board(0);
    const xpugi::shared_document merged = ProcessBoardListing_Merge(0);
    ASSERT_TRUE(merged);
    const pugi::xml_node root = merged->document_element();
    // The later of the two 0x100 sub-types.
    EXPECT_STREQ(root.child_value("Pick"), "F100") << Names(root);
    EXPECT_STREQ(root.child_value("Shared"), "general");
    std::vector<std::string> tail;
    for (pugi::xml_node child = root.last_child(); child && tail.size() < 6; child = child.previous_sibling())
        tail.insert(tail.begin(), std::string(child.name()) + "=" + child.text().get());
    ASSERT_EQ(tail.size(), 6u);
    EXPECT_EQ(tail[0], "XMLVersion=7");
    EXPECT_EQ(tail[1].rfind("APIVersion=", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 2, tail.end()),
              (std::vector<std::string>{"BaseModel=02000009", "BaseVersion=00102", "ConModel=00000000",
                                        "ConVersion=00000"}));

    pugi::xml_document written;
    ASSERT_TRUE(written.load_file((dataFolder / "SystemXML" / "Board0_MergeResult.XML").c_str()));
    EXPECT_EQ(Names(written.document_element()), Names(root));
}

// Merges one after the other share one copy of the listing's shared
// definitions, in which the resolver works while it imports from there (an
// imported element that imports again is resolved where it lives): each
// merge finds them as the listing has them, and a listing put in since is
// read afresh.
TEST_F(BoardListingTest, MergesOneAfterTheOtherReadTheSharedDefinitionsAsTheListingHasThem)
{
    const auto listingWithGain = [](const char* gain) {
        std::string text = kListing;
        const std::string general = "<General><Shared>general</Shared></General>";
        text.replace(text.find(general), general.size(),
                     "<General><Shared>general</Shared>"
                     "<Imported><ImportFrom src=\"GlobalUsedListing:Cal/Derived\"/></Imported></General>");
        const std::string end = "</BoardListing>";
        text.replace(text.find(end), end.size(),
                     std::string("<GlobalUsedListing><Cal><Base><Gain>") + gain +
                         "</Gain></Base><Derived><G><ImportFrom src=\"GlobalUsedListing:Cal/Base\"/></G>"
                         "</Derived></Cal></GlobalUsedListing>" + end);
        return text;
    };
    const auto mergeText = [](int board, int32_t version = 0x102) {
        BoardIdentity& identity = BoardProps[board].identity;
        identity.baseModelId = 0x2000009;
        identity.baseVersion = version;
        identity.conModelId = 0;
        identity.conVersion = 0;
        identity.featureSet = -1;
        Board(board);
        const xpugi::shared_document merged = ProcessBoardListing_Merge(board);
        std::ostringstream text;
        if (merged)
            merged->save(text, "", pugi::format_raw);
        return text.str();
    };
    Install(listingWithGain("2").c_str());
    const std::string first = mergeText(0);
    EXPECT_NE(first.find("<Imported><G><Gain>2</Gain></G></Imported>"), std::string::npos) << first;
    EXPECT_EQ(mergeText(1), first);
    // Another version of the same sub-type merges anew over the same copy.
    std::string again = mergeText(3, 0x103);
    const std::string version = "<BaseVersion>00103</BaseVersion>";
    ASSERT_NE(again.find(version), std::string::npos) << again;
    again.replace(again.find(version), version.size(), "<BaseVersion>00102</BaseVersion>");
    EXPECT_EQ(again, first);

    Install(listingWithGain("3").c_str());
    const std::string third = mergeText(2);
    EXPECT_NE(third.find("<Imported><G><Gain>3</Gain></G></Imported>"), std::string::npos) << third;
}

// Boards whose merges have the same inputs share one merged listing: it
// and its file hold the bytes of a merge made afresh (the same listing text
// put in again), and the board's own channel modules, where the listing
// imports them, keep boards with other modules apart.
TEST_F(BoardListingTest, BoardsWithTheSameInputsShareTheMergedListingOfAFreshMerge)
{
    std::string text = kListing;
    const std::string general = "<General><Shared>general</Shared></General>";
    text.replace(text.find(general), general.size(),
                 "<General><Shared>general</Shared><Modules><ImportFrom src=\"ChannelConfig:*\" "
                 "default-src=\"GlobalUsedListing:NoModules/*\" Deferred=\"true\"/></Modules></General>");
    const std::string end = "</BoardListing>";
    text.replace(text.find(end), end.size(), "<GlobalUsedListing><NoModules><None/></NoModules></GlobalUsedListing>" + end);
    const auto modules = [](const char* name) {
        auto document = std::make_shared<pugi::xml_document>();
        document->append_child("ModularChannelConfig").append_child(name);
        return document;
    };
    const auto merge = [](int board, XmlDocumentPtr channelModules) {
        BoardIdentity& identity = BoardProps[board].identity;
        identity.baseModelId = 0x2000009;
        identity.baseVersion = 0x102;
        identity.conModelId = 0;
        identity.conVersion = 0;
        identity.featureSet = -1;
        Board(board).setModularChannelXml(std::move(channelModules));
        return ProcessBoardListing_Merge(board);
    };
    const auto printed = [](const xpugi::shared_document& document) {
        std::ostringstream out;
        if (document)
            document->save(out, "\t", pugi::format_raw);
        return out.str();
    };
    const auto file = [this](int board) {
        std::ifstream in(dataFolder / "SystemXML" / ("Board" + std::to_string(board) + "_MergeResult.XML"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    Install(text.c_str());
    const xpugi::shared_document first = merge(0, modules("AI0"));
    const xpugi::shared_document same = merge(1, modules("AI0"));
    const xpugi::shared_document none = merge(2, nullptr);
    const xpugi::shared_document other = merge(3, modules("AI1"));
    ASSERT_TRUE(first && same && none && other);
    EXPECT_EQ(same, first);
    EXPECT_NE(printed(first).find("<Modules><AI0/></Modules>"), std::string::npos) << printed(first);
    EXPECT_NE(printed(none).find("<Modules><None/></Modules>"), std::string::npos) << printed(none);
    EXPECT_NE(printed(other).find("<Modules><AI1/></Modules>"), std::string::npos) << printed(other);

    Install(text.c_str());
    const xpugi::shared_document fresh = merge(4, modules("AI0"));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(printed(first), printed(fresh));
    for (const int board : {0, 1, 4})
        EXPECT_EQ(file(board), printed(fresh)) << board;
}

TEST_F(BoardListingTest, BoardWithoutKeyOrEntryGetsNoMergedListing)
{
    BoardIdentity& identity = BoardProps[1].identity;
    identity.baseModelId = 0x2000077;
    identity.baseVersion = 0x100;
    identity.conModelId = 0;
    identity.featureSet = 0;
    Board(1);
    EXPECT_FALSE(ProcessBoardListing_Merge(1));
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "SystemXML" / "Board1_MergeResult.XML"));
}

TEST_F(BoardListingTest, NumbersOutsideTheBoardsGiveNoMergedListing)
{
    for (const int board : {-1, 129, 200}) {
        xpugi::shared_document merged;
        EXPECT_NO_THROW(merged = ProcessBoardListing_Merge(board)) << board;
        EXPECT_FALSE(merged && merged->document_element()) << board;
    }
}

TEST_F(BoardListingTest, ConnectorDefaultFollowsTheVersionRuleInAndOutOfSimulation)
{
    const struct {
        bool simulation;
        int32_t model;
        int32_t version;  // -1: not set
        const char* name;
        const char* versionText;
    } cases[] = {
        // Outside simulation the newest, the later among equals.
        {false, 0x04000002, -1, "e", "3"},
        {false, 0x04000003, -1, "g", "5"},
        {false, 0x04000001, 4, "c", "6"},
        // In simulation the record's version, else the newest below it;
        // the copy then carries the record's version.
        {true, 0x04000001, 4, "b", "    4"},
        {true, 0x04000001, 6, "c", "    6"},
        {true, 0x04000001, 1, "a", "    1"},
        {true, 0x04000001, -1, "c", "6"},
    };
    for (const auto& c : cases) {
        SimulationActive = c.simulation;
        Board(0).setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        BoardProps[0].identity.conModelId = c.model;
        BoardProps[0].identity.conVersion = c.version;
        ASSERT_EQ(LoadConEEPromDefaultXML(0), ERR_NONE);
        const E2PromXML& held = Board(0).getConE2PromXML();
        ASSERT_TRUE(held.document) << c.name;
        const pugi::xml_node root = held.document->document_element();
        EXPECT_STREQ(root.attribute("Name").value(), c.name);
        EXPECT_STREQ(root.child("BoardInfo").child("ConVersion").text().get(), c.versionText) << c.name;
        EXPECT_EQ(held.source, c.simulation ? E2PROM_SOURCE_SIMULATION : E2PROM_SOURCE_DEFAULT);
        // The document names its origin once.
        EXPECT_EQ(root.select_nodes("Source").size(), 1u) << c.name;
        EXPECT_STREQ(root.child_value("Source"), c.simulation ? "Simulation" : "Default") << c.name;
        if (std::string(c.name) == "b") {
            EXPECT_STREQ(root.child("Text").child_value("X"), "from variable") << Names(root) << Names(root.child("Text"));
        }
    }
}

TEST_F(BoardListingTest, ConnectorDefaultKeepsAHeldDocumentAndBuildsNothingForAnUnknownModel)
{
    auto own = std::make_shared<pugi::xml_document>();
    own->append_child("Own");
    Board(0).setConE2PromXML(own, E2PROM_SOURCE_E2PROM);
    BoardProps[0].identity.conModelId = 0x04000001;
    EXPECT_EQ(LoadConEEPromDefaultXML(0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Board(0).getConE2PromXML().document, own);

    Board(0).setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    BoardProps[0].identity.conModelId = 0x04000009;
    EXPECT_EQ(LoadConEEPromDefaultXML(0), ERR_NONE);
    EXPECT_FALSE(Board(0).getConE2PromXML().document);

    Install("<BoardListing/>");
    BoardProps[0].identity.conModelId = 0x04000001;
    EXPECT_EQ(LoadConEEPromDefaultXML(0), ERR_INTERNAL_ERROR);
}

TEST_F(BoardListingTest, StartIndexesListTheListingsEntries)
{
    const xpugi::shared_document base = BuildBaseEEPromDefaultIndex();
    ASSERT_TRUE(base);
    std::string text;
    for (const pugi::xml_node entry : base->document_element().children()) {
        text += entry.name();
        for (const pugi::xml_attribute attribute : entry.attributes())
            text += std::string(" ") + attribute.name() + "=" + attribute.value();
        text += ";";
    }
    EXPECT_EQ(text, "BaseEEPROM Name=Base A BaseModel=02000009 BaseVersion=00100;BaseEEPROM BaseModel=02000010;");

    const xpugi::shared_document con = BuildConEEPromDefaultIndex();
    ASSERT_TRUE(con);
    const pugi::xml_node first = con->document_element().first_child();
    EXPECT_STREQ(first.name(), "ConEEPROM");
    EXPECT_STREQ(first.attribute("Name").value(), "a");
    EXPECT_STREQ(first.attribute("ConModel").value(), "04000001");
    EXPECT_STREQ(first.attribute("ConVersion").value(), "2");
    EXPECT_EQ(std::distance(con->document_element().begin(), con->document_element().end()), 7);

    const xpugi::shared_document keys = BuildKey2NameIndex();
    ASSERT_TRUE(keys);
    std::vector<std::string> names;
    for (const pugi::xml_node entry : keys->document_element().children("Key2Name")) {
        ASSERT_TRUE(entry.attribute("Name"));
        names.push_back(entry.attribute("Name").value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ORVAN-T1", "ORVAN-5202.BV", "5202.BV", "ORVAN.BV"}));
    const pugi::xml_node second = keys->document_element().child("Key2Name").next_sibling();
    EXPECT_STREQ(second.attribute("BaseModel").value(), "02000010");
    EXPECT_STREQ(second.attribute("ConModel").value(), "04000001");
    EXPECT_STREQ(second.attribute("BaseVersion").value(), "00100");
    EXPECT_FALSE(second.attribute("ConVersion"));
}

TEST_F(BoardListingTest, StartIndexesAreEmptyWithoutTheirSections)
{
    Install("<BoardListing><Key2Name/></BoardListing>");
    EXPECT_FALSE(BuildBaseEEPromDefaultIndex());
    EXPECT_FALSE(BuildConEEPromDefaultIndex());
    EXPECT_FALSE(BuildKey2NameIndex());
}

} // namespace
