/*
 * Follows a configuration through OrvanCfgHandler: the built-in default, loading from a file,
 * reading and writing the logger settings, and saving. Documents are compared through Contents,
 * which flattens a tree into lines of path and text, so that a moved, missing or extra comment or
 * value shows up as a difference. A file that cannot be used is replaced by the default in memory,
 * and its text is put aside in a .bak file at the first save, so the order of load and save
 * matters in the file tests.
 */
#include "OrvanCfgHandler.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using v2e::OrvanCfgHandler;

// Binary mode leaves line ends as they are on disk. A file that cannot be opened gives an empty
// text and no error, so a comparison with the expected content has to catch it.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a handler loads the file.
    std::ofstream(path, std::ios::binary) << text;
}

// Every comment of the document with the path of its parent, and every
// element that holds a text with its path and text, in document order.
std::vector<std::string> Contents(const pugi::xml_node& top)
{
    std::vector<std::string> contents;
    // The traversal goes depth first, which yields document order. A text node has no name of its
    // own, so the path is taken from its parent: the text in ID5 becomes
    // '/vtpxi_api_config/Definition/Logger/LogLevel/ID5 = LogOff'. Elements without text leave no
    // line.
    struct Walker : pugi::xml_tree_walker {
        std::vector<std::string>* out;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_comment)
                out->push_back(node.parent().path() + " #" + node.value());
            else if (node.type() == pugi::node_pcdata)
                out->push_back(node.parent().path() + " = " + node.value());
            // Returning false would end the whole traversal at this node.
            return true;
        }
    } walker;
    walker.out = &contents;
    // traverse is not a const member, so it is called on a copy of the handle, which still refers
    // to the same tree.
    pugi::xml_node start = top;
    start.traverse(walker);
    return contents;
}

TEST(ExplorerConfigHandler, DefaultConfiguration)
{
    const std::string text = OrvanCfgHandler::defaultConfiguration();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments));
    const std::string d = "/vtpxi_api_config/Definition";
    const std::string c = "/vtpxi_api_config/Configuration";
    // Blanks inside the comments count, as does the place of a comment relative to its neighbours.
    // The ID entries under Definition are more than help text for this handler: the logger test
    // below gets its lists of permitted values from the same names.
    const std::vector<std::string> expected = {
        d + " #This section contains In-XML-help and Information about how to read the section Configuration ",
        d + " #This section is not evaluated/used by the software and serves only documentation purposes ",
        d + "/Logger/LogLevel/ID0 = LogDeveloperDebug",
        d + "/Logger/LogLevel/ID1 = LogFuncCalls",
        d + "/Logger/LogLevel/ID2 = LogCommand",
        d + "/Logger/LogLevel/ID3 = LogOnWarning",
        d + "/Logger/LogLevel/ID4 = LogOnError",
        d + "/Logger/LogLevel/ID5 = LogOff",
        d + "/Logger/LogType/ID0 = Normal",
        d + "/Logger/LogType #Asynchronous, with OS-Write-Caching ",
        d + "/Logger/LogType/ID1 = FailSafe",
        d + "/Logger/LogType #Synchronous, with OS-Write-Caching (slower, but helps on App-Crashes) ",
        d + "/Logger/LogType/ID2 = CrashSafe",
        d + "/Logger/LogType #Synchronous, no OS-Caching (very slow, all data immediately flushed to HDD-Buffer) ",
        d + "/Logger/LogAppend/ID0 = Append",
        d + "/Logger/LogAppend/ID1 = Overwrite",
        d + "/ParamUpdate/ForceUpdateChannel/ID0 = False",
        d + "/ParamUpdate/ForceUpdateChannel/ID1 = True",
        d + "/ParamUpdate/ForceUpdateAcquisition/ID0 = False",
        d + "/ParamUpdate/ForceUpdateAcquisition/ID1 = True",
        d + "/Misc/CacheMergeResult/ID0 = True",
        d + "/Misc/CacheMergeResult #Default setting. Boarddata is precached for faster startup ",
        d + "/Misc/CacheMergeResult/ID1 = False",
        d + "/Misc/CacheMergeResult #no precaching, failsafe ",
        d + "/Misc/ResultType #Verbosity level of configuration result xml",
        d + "/Misc/ResultType/ID0 = Verbose",
        d + "/Misc/ResultType #Default setting. All results, even OK, are logged",
        d + "/Misc/ResultType/ID1 = Terse",
        d + "/Misc/ResultType #Terse output. Only errors and warnings are logged",
        c + " #The actual configuration section ",
        c + " #This section is actually used by the software ",
        c + "/Logger/LogLevel = LogOnError",
        c + "/Logger/LogType = Normal",
        c + "/Logger/LogAppend = Append",
        c + "/Logger #LogFile can either be: ",
        c + "/Logger #nothing -> file will be put in AllUsers/Documents with automated filename ",
        c + "/Logger #a singe Filename-> will be put in AllUsers/Documents ",
        c + "/Logger #just a Path -> will be put in the path with an automated filename ",
        c + "/Logger #full qualified path/filename -> will be put exactly there ",
        c + "/Logger/LogFile = VantOrvan_Dev.Log",
        c + "/Logger/CmdLogFile = VantOrvan.log",
        c + "/ParamUpdate/ForceUpdateChannel = False",
        c + "/ParamUpdate/ForceUpdateAcquisition = False",
        c + "/Misc/ResultType = Verbose",
        c + "/Simulation #SimulationMode Setting:",
        c + "/Simulation # SIMMODE_NORMAL: Simulate if no physical boards are detected",
        c + "/Simulation # SIMMODE_OFF   : Don't simulate anything",
        c + "/Simulation # SIMMODE_FORCE : Always use simulation",
        c + "/Simulation/SimulationMode = SIMMODE_NORMAL",
        c + "/Simulation # deprecated: old simulation switch for compatibility. Values are: true, false, force ",
        c + "/Simulation/Enabled = true",
        c + "/Simulation/SimulatedEnclosures #Enclosure simulation info",
        c + "/Simulation/SimulatedBoards #set Peak Scale of AI simulated Signals to a %-Level of full scale ",
        c + "/Simulation/SimulatedBoards/AIScale = 80",
        c + "/Simulation/SimulatedBoards #Simulated Boards will be added to the system in the sequence of their "
            "definition (by ID) ",
        c + "/Simulation/SimulatedBoards #When using simulated Boards, physical boards won't be used ",
    };
    EXPECT_EQ(Contents(document), expected);
    // The elements, in document order, and nothing else.
    std::vector<std::string> sections;
    // Contents does not report elements that are empty, so the structure is compared separately.
    // Nothing is filtered here, so a comment directly under the root would fail as an entry with
    // an empty name.
    for (const pugi::xml_node& child : document.document_element().children())
        sections.push_back(child.name());
    EXPECT_EQ(sections, (std::vector<std::string>{"Definition", "Configuration"}));
    std::vector<std::string> configuration;
    // Configuration does hold comments of its own, hence the filter for elements.
    for (const pugi::xml_node& child : document.document_element().child("Configuration").children())
        if (child.type() == pugi::node_element)
            configuration.push_back(child.name());
    EXPECT_EQ(configuration, (std::vector<std::string>{"Logger", "ParamUpdate", "Misc", "Simulation"}));
}

TEST(ExplorerConfigHandler, LoggerSettings)
{
    OrvanCfgHandler handler;
    ASSERT_TRUE(handler.load(""));
    ApiLoggerSettings settings;
    ASSERT_TRUE(handler.readLoggerSettings(&settings));
    // The choices come from the ID entries in the Definition section, in their order, and the
    // current values from Configuration.
    EXPECT_EQ(settings.logLevels, (std::vector<std::string>{"LogDeveloperDebug", "LogFuncCalls", "LogCommand",
                                                            "LogOnWarning", "LogOnError", "LogOff"}));
    EXPECT_EQ(settings.logTypes, (std::vector<std::string>{"Normal", "FailSafe", "CrashSafe"}));
    EXPECT_EQ(settings.logAppends, (std::vector<std::string>{"Append", "Overwrite"}));
    EXPECT_EQ(settings.logLevel, "LogOnError");
    EXPECT_EQ(settings.logType, "Normal");
    EXPECT_EQ(settings.logAppend, "Append");
    EXPECT_EQ(settings.cmdLogFile, "VantOrvan.log");
    EXPECT_FALSE(handler.readLoggerSettings(nullptr));
    EXPECT_FALSE(handler.writeLoggerSettings(nullptr));

    // Reads the document itself, not the settings object, to show what was written. An absent
    // element would appear as an empty string.
    const auto logger = [&handler](const char* name) {
        return std::string(handler.configuration().document_element().child("Configuration").child("Logger").child_value(name));
    };
    // The rows share one handler, so a row starts from what the one before left behind. LogFile is
    // derived from the command log: /data/logs/run.txt loses its folder and gets _Dev before the
    // extension, giving run_Dev.txt. A name without an extension changes neither file, so the
    // third row still shows the values of the second. The default spells its name
    // VantOrvan_Dev.Log, so the lower-case .log in the first row proves a rewrite.
    const struct {
        const char* cmdLogFile;
        const char* logLevel;
        const char* logFile;     // expected
        const char* cmdLogText;  // expected
        const char* level;       // expected
    } cases[] = {
        {"VantOrvan.log", "LogOff", "VantOrvan_Dev.log", "VantOrvan.log", "LogOff"},
        {"/data/logs/run.txt", "", "run_Dev.txt", "/data/logs/run.txt", "LogOff"},
        {"noextension", "LogCommand", "run_Dev.txt", "/data/logs/run.txt", "LogCommand"},
        {"", "LogCommand", "run_Dev.txt", "/data/logs/run.txt", "LogCommand"},
    };
    for (const auto& c : cases) {
        // Starts from the settings first read, so fields that a row does not set, such as logType,
        // are written back with their old values.
        ApiLoggerSettings changed = settings;
        changed.cmdLogFile = c.cmdLogFile;
        changed.logLevel = c.logLevel;
        ASSERT_TRUE(handler.writeLoggerSettings(&changed));
        EXPECT_EQ(logger("LogFile"), c.logFile) << c.cmdLogFile;
        EXPECT_EQ(logger("CmdLogFile"), c.cmdLogText) << c.cmdLogFile;
        EXPECT_EQ(logger("LogLevel"), c.level) << c.cmdLogFile;
        EXPECT_EQ(logger("LogType"), "Normal");
    }
    // The lists are appended to.
    ASSERT_TRUE(handler.readLoggerSettings(&settings));
    // Three types from the first read and three from this one. A caller that wants the list once
    // has to pass a new settings object.
    EXPECT_EQ(settings.logTypes.size(), 6u);
}

class ExplorerConfigFiles : public UniScratchTest {};

TEST_F(ExplorerConfigFiles, LoadKeepsCommentsAndSavesWithTabs)
{
    const auto file = temp / "vtpxi_api_config.xml";
    // The file is the default with two marks, the value Terse and an added comment. Neither is in
    // the default, so finding them later shows that the file was loaded and not replaced.
    pugi::xml_document valid;
    ASSERT_TRUE(valid.load_string(OrvanCfgHandler::defaultConfiguration(), pugi::parse_default | pugi::parse_comments));
    valid.document_element().child("Configuration").child("Misc").child("ResultType").text().set("Terse");
    valid.document_element().child("Configuration").append_child(pugi::node_comment).set_value(" mine ");
    valid.save_file(file.c_str());

    OrvanCfgHandler handler;
    ASSERT_TRUE(handler.load(file.string()));
    EXPECT_EQ(handler.configurationPath(), file.string());
    EXPECT_STREQ(handler.configuration().document_element().child("Configuration").child("Misc").child_value("ResultType"),
                 "Terse");
    const auto out = temp / "out.xml";
    ASSERT_TRUE(handler.save(out.string()));
    const std::string saved = Read(out);
    EXPECT_NE(saved.find("<!-- mine -->"), std::string::npos);
    EXPECT_NE(saved.find("\n\t<Configuration>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n\t\t<Logger>"), std::string::npos);
    // A folder that does not exist makes the save fail.
    EXPECT_FALSE(handler.save((temp / "missing" / "x.xml").string()));
    // The loaded file was accepted, so there was nothing to put aside.
    EXPECT_FALSE(std::filesystem::exists(temp / "vtpxi_api_config.xml.bak"));
}

TEST_F(ExplorerConfigFiles, FailedFilesGiveWayToTheDefaultAndAreKept)
{
    // Three ways to fail: no file, a text that does not parse, and one that parses but is refused
    // by the check. The descriptions also serve as folder names, so they must be distinct and
    // valid as such.
    const struct {
        const char* what;
        const char* content;  // null: no file
    } cases[] = {
        {"missing", nullptr},
        {"not XML", "<vtpxi_api_config><Configuration>"},
        {"failing the check", "<vtpxi_api_config><Definition/><Configuration/></vtpxi_api_config>"},
    };
    pugi::xml_document defaults;
    ASSERT_TRUE(defaults.load_string(OrvanCfgHandler::defaultConfiguration(), pugi::parse_default | pugi::parse_comments));
    for (const auto& c : cases) {
        const auto folder = temp / c.what;
        std::filesystem::create_directory(folder);
        const auto file = folder / "vtpxi_api_config.xml";
        const auto backup = folder / "vtpxi_api_config.xml.bak";
        if (c.content)
            Write(file, c.content);
        // An earlier backup is laid down first, to tell whether a save replaces it or leaves it
        // alone.
        Write(backup, "older");

        OrvanCfgHandler handler;
        // load reports success although the file was of no use. Callers cannot learn from the
        // result that they are working on the default.
        ASSERT_TRUE(handler.load(file.string())) << c.what;
        EXPECT_EQ(handler.configurationPath(), file.string());
        EXPECT_EQ(Contents(handler.configuration()), Contents(defaults)) << c.what;
        EXPECT_TRUE(handler.check()) << c.what;

        ASSERT_TRUE(handler.save(file.string())) << c.what;
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_file(file.c_str(), pugi::parse_default | pugi::parse_comments));
        EXPECT_EQ(Contents(saved), Contents(defaults)) << c.what;
        // A given-up file takes the place of the older backup. With no file there is nothing to
        // keep, and the older backup survives.
        EXPECT_EQ(Read(backup), c.content ? c.content : "older") << c.what;

        // Only the first save keeps the given-up file.
        ASSERT_TRUE(handler.save(file.string()));
        // By now the file on disk is the default itself. Backing it up again would destroy the
        // only copy of the text that was given up.
        EXPECT_EQ(Read(backup), c.content ? c.content : "older") << c.what;
    }
}

} // namespace
