/*
 * Settles which configuration documents are accepted and which are refused, from the whole
 * document down to single simulation elements. The texts are put together from a valid base with
 * one part swapped, so that a refusal can be traced to that part, then parsed by pugixml and
 * handed on as nodes. Whole documents go to OrvanCfgCheck, while the element checkers are called
 * directly on a root element named like the list they judge. Comments are kept when whole
 * documents and lists are parsed, because the default configuration carries them and they must not
 * disturb the verdict.
 */
#include "ElementCheckers.h"
#include "OrvanCfgCheck.h"
#include "OrvanCfgHandler.h"
#include "xpugi/xpugi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using v2e::OrvanCfgHandler;

// A configuration that passes, with parts to change for each case.
struct Config {
    std::string logger = "<LogLevel>LogOnError</LogLevel><LogType>Normal</LogType><LogAppend>Append</LogAppend>"
                         "<LogFile>a_Dev.log</LogFile><CmdLogFile>a.log</CmdLogFile>";
    std::string misc = "<ResultType>Verbose</ResultType>";
    std::string mode = "SIMMODE_FORCE";
    // Both lists have to be there even when they hold no entries: leaving out SimulatedBoards
    // makes the document fail, while the empty SimulatedEnclosures here is accepted.
    std::string simulation = "<SimulatedEnclosures/><SimulatedBoards><AIScale>80</AIScale></SimulatedBoards>";
    // This Logger lacks LogType, LogFile and more, yet the document passes, because the full set
    // of children is demanded under Configuration only. Any case built from an unchanged Config
    // relies on that.
    std::string definition = "<Logger><LogLevel><ID0>LogOff</ID0></LogLevel></Logger>";

    // Joins the parts as they are, without escaping, so a part must be a well-formed fragment. A
    // stray '<' in one would fail the parse in Check and never reach the rule under test.
    std::string text() const
    {
        return "<?xml version=\"1.0\"?><vtpxi_api_config><Definition>" + definition +
               "</Definition><Configuration><Logger>" + logger +
               "</Logger><ParamUpdate><ForceUpdateChannel>False</ForceUpdateChannel>"
               "<ForceUpdateAcquisition>False</ForceUpdateAcquisition></ParamUpdate><Misc>" +
               misc + "</Misc><Simulation><SimulationMode>" + mode + "</SimulationMode>" + simulation +
               "</Simulation></Configuration></vtpxi_api_config>";
    }
};

bool Check(v2e::OrvanCfgCheck& check, const std::string& text)
{
    // The document lives only for this call. A check object that is used again must therefore keep
    // no node from an earlier call.
    pugi::xml_document document;
    // parse_default drops comments, hence the added flag. A failed parse is recorded but does not
    // stop the function, and the text is printed to show which case was malformed.
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    return check.check(document);
}

TEST(ExplorerConfigCheck, Documents)
{
    // Applies one change to a new Config and returns the finished text, so no change leaks from
    // one case into the next.
    const auto with = [](auto change) {
        Config config;
        change(config);
        return config.text();
    };
    // The mode is compared with regard to case but not to blanks around it: ' SIMMODE_OFF ' passes
    // and 'simmode_normal' fails. For the Logger the presence of the children counts, not their
    // content, so four empty children fail just because LogFile is not among them.
    const struct {
        const char* what;
        std::string text;
        bool passes;
    } cases[] = {
        {"valid", Config().text(), true},
        {"the default", OrvanCfgHandler::defaultConfiguration(), true},
        {"Misc without ResultType", with([](Config& c) { c.misc = "<CacheMergeResult>True</CacheMergeResult>"; }),
         false},
        {"mode in lower case", with([](Config& c) { c.mode = "simmode_normal"; }), false},
        {"mode with blanks", with([](Config& c) { c.mode = " SIMMODE_OFF "; }), true},
        {"an unknown mode", with([](Config& c) { c.mode = "SIMMODE_SOMETIMES"; }), false},
        {"Definition/Logger without LogFile", Config().text(), true},
        {"Configuration/Logger without LogFile",
         with([](Config& c) { c.logger = "<LogLevel/><LogType/><LogAppend/><CmdLogFile/>"; }), false},
        {"an empty Logger outside the path", with([](Config& c) { c.definition = "<Logger/><Misc/><ParamUpdate/>"; }),
         true},
        {"no Simulation",
         "<vtpxi_api_config><Definition/><Configuration><Logger><LogLevel/><LogType/><LogAppend/><LogFile/>"
         "<CmdLogFile/></Logger><ParamUpdate><ForceUpdateChannel/><ForceUpdateAcquisition/></ParamUpdate>"
         "<Misc><ResultType/></Misc></Configuration></vtpxi_api_config>",
         false},
        {"Simulation without board list", with([](Config& c) { c.simulation = "<SimulatedEnclosures/>"; }), false},
        {"no Definition", "<vtpxi_api_config><Configuration/></vtpxi_api_config>", false},
        {"a bad board list", with([](Config& c) { c.simulation = "<SimulatedEnclosures/><SimulatedBoards>"
                                                                  "<AIScale>x</AIScale></SimulatedBoards>"; }),
         false},
    };
    for (const auto& c : cases) {
        v2e::OrvanCfgCheck check;
        EXPECT_EQ(Check(check, c.text), c.passes) << c.what;
    }

    // One check object judges each document by itself.
    v2e::OrvanCfgCheck check;
    // Two valid runs in a row would expose a record of found elements that is not reset, and the
    // valid run after the refused one would expose a failure that sticks.
    EXPECT_TRUE(Check(check, Config().text()));
    EXPECT_TRUE(Check(check, Config().text()));
    EXPECT_FALSE(Check(check, with([](Config& c) { c.mode = "x"; })));
    EXPECT_TRUE(Check(check, Config().text()));
}

TEST(ExplorerConfigCheck, TheShippedDemoConfigurationPasses)
{
    v2e::OrvanCfgHandler handler;
    ASSERT_TRUE(handler.load(ORVAN_DEMO_CONFIG));
    EXPECT_TRUE(handler.check());
    // A true result from load and check does not prove that the demo file was read, since load
    // puts the default in place of a file that fails, and the default passes as well. The default
    // has no board entries, so ID5 can only come from the file.
    const pugi::xml_node boards = xpugi::select_element(handler.configuration().document_element(),
                                                        "Configuration/Simulation/SimulatedBoards");
    EXPECT_TRUE(boards.child("ID5")) << "the demo system, not the default";
}

TEST(ExplorerConfigCheck, NodeFilter)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<vtpxi_api_config><Logger/><Other/><!--c--></vtpxi_api_config>",
                                     pugi::parse_default | pugi::parse_comments));
    // The verdict is a number: 1 for the root and for Logger, 3 for the rest. Logger sits directly
    // under the root here, outside Configuration, and still gets 1, so the filter does not judge
    // by the path.
    v2e::OrvanCfgNodeFilter filter;
    const pugi::xml_node root = document.document_element();
    EXPECT_EQ(filter.acceptNode(root), 1);
    EXPECT_EQ(filter.acceptNode(root.child("Logger")), 1);
    EXPECT_EQ(filter.acceptNode(root.child("Other")), 3);
    // The last child is the comment only because comments were kept. Without that flag it would be
    // Other, and the line would still see 3 without having tried a comment.
    EXPECT_EQ(filter.acceptNode(root.last_child()), 3);
    EXPECT_EQ(filter.acceptNode(pugi::xml_node()), 3);
}

// The four attribute values differ, so that Replace can hit one of them alone. ConBv may be empty
// but must be present, while an empty Type is refused.
const char* const kBoardKey = "<KEY BaseModel='1' BaseVersion='2' ConModel='3' ConVersion='4'><FamilyName>F</FamilyName>"
                              "<Type>T</Type><ConBv>C</ConBv><DisplayName>D</DisplayName></KEY>";
// Kept apart from the KEY so that an entry without one can be built from these fields alone.
const char* const kBoardFields =
    "<EncNumber>0</EncNumber><SlotNumber>2</SlotNumber><FWRevision>0x1</FWRevision><SerialNumber>0x2</SerialNumber>";
const char* const kEnclosureKey = "<KEY EncName='0x01001710'><Name>E</Name><SubVersion>1</SubVersion>"
                                  "<UserSlotCnt>16</UserSlotCnt><SlotNoOffset>1</SlotNoOffset>"
                                  "<StarHubSlot>2</StarHubSlot><SystemInfo/></KEY>";
// UserData may be empty but not absent, unlike EncType, which needs a value.
const char* const kEnclosureFields =
    "<SerialNumber>1</SerialNumber><UserData>x</UserData><EncType>2</EncType><EncVersion>1</EncVersion>";

// Changes the first occurrence only, so the pattern must be unique or come first. Replacing
// '<EncNumber>0<' by '<EncNumber>3a<' gives '<EncNumber>3a</EncNumber>'.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // The expectation above does not end the function, and std::string::replace throws when given
    // npos, so the position is tested again.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Option and channel-module tags from a listing become element names only
// when they are plain XML names.
TEST(ExplorerConfigCheck, PlainXmlNames)
{
    // Digits, '-' and '.' may follow but not begin a name. The colon is refused too, although XML
    // itself would admit it.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"Option1", true}, {"_opt", true}, {"a-b.c_d", true}, {"AI0", true},
        {"", false},       {"1st", false}, {"-a", false},     {".a", false},
        {"a b", false},    {"a<b", false}, {"a&b", false},    {"a\"b", false},
        {"a/b", false},    {"a:b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v2e::isPlainXmlName(c.name), c.plain) << '"' << c.name << '"';
}

TEST(ExplorerConfigCheck, Checkers)
{
    const std::string board = std::string(kBoardKey) + kBoardFields;
    const std::string enclosure = std::string(kEnclosureKey) + kEnclosureFields;
    const auto boards = [](const std::string& entries) { return "<SimulatedBoards>" + entries + "</SimulatedBoards>"; };
    const auto entry = [](const std::string& content) { return "<ID0>" + content + "</ID0>"; };
    // Puts a text in place of the board's EncNumber. Blanks around the number and one sign are
    // accepted, but 4294967296, which is 2^32 and one more than 32 bits can hold, is refused.
    const auto withNumber = [&](const char* number) {
        return boards(entry(Replace(board, "<EncNumber>0<", std::string("<EncNumber>") + number + "<")));
    };
    const auto enclosures = [](const std::string& entries) {
        return "<SimulatedEnclosures>" + entries + "</SimulatedEnclosures>";
    };
    // The two lists differ in strictness: a foreign element beside the entries is tolerated among
    // boards and refused among enclosures. AIScale may be missing, but when present it must be a
    // whole number, so 80.5 fails. A board without KEY passes, whereas a KEY that is present must
    // be complete.
    const struct {
        const char* what;
        std::string element;
        bool passes;
    } cases[] = {
        {"AIScale 80 only", boards("<AIScale>80</AIScale>"), true},
        {"AIScale 80.5", boards("<AIScale>80.5</AIScale>"), false},
        {"AIScale empty", boards("<AIScale/>"), false},
        {"no AIScale", boards(""), true},
        {"a board", boards("<AIScale> 80 </AIScale>" + entry(board) + "<Other/>"), true},
        {"EncNumber ' 3 '", withNumber(" 3 "), true},
        {"EncNumber -0", withNumber("-0"), true},
        {"EncNumber +7", withNumber("+7"), true},
        {"EncNumber 3a", withNumber("3a"), false},
        {"EncNumber empty", withNumber(""), false},
        {"EncNumber 4294967296", withNumber("4294967296"), false},
        {"EncNumber +-7", withNumber("+-7"), false},
        {"no FWRevision", boards(entry(Replace(board, "<FWRevision>0x1</FWRevision>", ""))), false},
        {"empty SerialNumber", boards(entry(Replace(board, "<SerialNumber>0x2<", "<SerialNumber> <"))), false},
        {"no SlotNumber", boards(entry(Replace(board, "<SlotNumber>2</SlotNumber>", ""))), false},
        {"extra children", boards(entry(board + "<ConSerialNumber>0</ConSerialNumber><ChannelModules><AI0>m</AI0>"
                                                "</ChannelModules>")),
         true},
        {"no KEY", boards(entry(kBoardFields)), true},
        {"empty ConBv", boards(entry(Replace(board, "<ConBv>C</ConBv>", "<ConBv/>"))), true},
        {"no ConBv", boards(entry(Replace(board, "<ConBv>C</ConBv>", ""))), false},
        {"empty Type", boards(entry(Replace(board, "<Type>T</Type>", "<Type/>"))), false},
        {"no DisplayName", boards(entry(Replace(board, "<DisplayName>D</DisplayName>", ""))), false},
        {"empty ConModel", boards(entry(Replace(board, "ConModel='3'", "ConModel=''"))), false},
        {"no BaseVersion", boards(entry(Replace(board, "BaseVersion='2'", ""))), false},
        {"an enclosure", enclosures(entry(enclosure)), true},
        {"empty UserData", enclosures(entry(Replace(enclosure, "<UserData>x</UserData>", "<UserData/>"))), true},
        {"no UserData", enclosures(entry(Replace(enclosure, "<UserData>x</UserData>", ""))), false},
        {"empty EncType", enclosures(entry(Replace(enclosure, "<EncType>2<", "<EncType><"))), false},
        {"Options beside the entries", enclosures(entry(enclosure) + "<Options/>"), false},
        {"StarHubSlot two", enclosures(entry(Replace(enclosure, "<StarHubSlot>2<", "<StarHubSlot>two<"))), false},
        {"SystemInfo with content", enclosures(entry(Replace(enclosure, "<SystemInfo/>", "<SystemInfo>x</SystemInfo>"))),
         true},
        {"empty Name", enclosures(entry(Replace(enclosure, "<Name>E<", "<Name><"))), false},
        {"no EncName", enclosures(entry(Replace(enclosure, "EncName='0x01001710'", ""))), false},
        {"comments only", enclosures("<!-- Enclosure simulation info -->"), true},
        {"no entries", enclosures(""), true},
    };
    const v2e::SimulatedBoardCheck boardCheck;
    const v2e::SimulatedEnclosureCheck enclosureCheck;
    for (const auto& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.element.c_str(), pugi::parse_default | pugi::parse_comments)) << c.what;
        const pugi::xml_node element = document.document_element();
        // The operands of the conditional have different types, so one is cast to the base, to
        // which the other then converts. The result is a reference to one of the two checkers, not
        // a copy.
        const v2e::IfElementCheck& check = std::string(element.name()) == "SimulatedBoards"
                                               ? static_cast<const v2e::IfElementCheck&>(boardCheck)
                                               : enclosureCheck;
        EXPECT_EQ(check.check(element), c.passes) << c.what << ": " << c.element;
    }

    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<a><Logger/><b><Logger><X/></Logger></b></a>"));
    // Takes the required attributes, the required children and the path they apply to. The outer
    // Logger at /a/Logger has neither k nor X and still passes, being outside the path.
    const v2e::GenericElementCheckerWithPath atPath({"k"}, {"X"}, "/a/b/Logger");
    EXPECT_TRUE(atPath.check(document.child("a").child("Logger")));
    EXPECT_FALSE(atPath.check(document.child("a").child("b").child("Logger"))) << "attribute k missing";
    // Without a path the rule holds for whichever element is passed, so the same outer Logger now
    // fails for want of X.
    const v2e::GenericElementChecker generic({}, {"X"});
    EXPECT_TRUE(generic.check(document.child("a").child("b").child("Logger")));
    EXPECT_FALSE(generic.check(document.child("a").child("Logger")));
}

} // namespace
