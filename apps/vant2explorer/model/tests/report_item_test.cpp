/*
 * Checks how test results become a report tree and how results and texts are written to files.
 * Result documents are read into a ReportItem root, and Dump flattens the tree into one line so
 * that a whole case compares as a single string. The file tests work in the scratch folder and
 * list it afterwards, so a leftover temporary file shows up as well as wrong content.
 */
#include "ReportItem.h"
#include "SystemXmlParser.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using v2e::SystemXmlParser;

// The verdict "before" is a marker: if it is still there after a call, the reader did not touch
// the root's verdict.
std::shared_ptr<ReportItem> Root()
{
    auto root = std::make_shared<ReportItem>();
    root->name = "board";
    root->verdict = "before";
    return root;
}

TEST(ExplorerReportItems, Constructors)
{
    // The demo flag decides the first verdict: true gives "NOT PERFORMED", false leaves it empty.
    const ReportItem demo(2, 5, true, "ORVAN-3120");
    EXPECT_EQ(demo.board, 2);
    EXPECT_EQ(demo.slot, 5);
    EXPECT_EQ(demo.demoSystem, 1);
    EXPECT_EQ(demo.name, "ORVAN-3120");
    EXPECT_EQ(demo.verdict, "NOT PERFORMED");
    EXPECT_EQ(ReportItem(2, 5, false, "x").verdict, "");

    ReportItem item(1, 1, true, "x");
    item.remark = "r";
    auto child = std::make_shared<ReportItem>();
    item.children.push_back(child);
    // The weak pointer watches the child without owning it. Once the local pointer is dropped, the
    // children list holds the last reference, so the child must live until item.reset() and expire
    // right after it.
    const std::weak_ptr<ReportItem> weak = child;
    child.reset();
    ASSERT_FALSE(weak.expired()) << "the parent keeps its children";
    item.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(item.board, -1);
    EXPECT_EQ(item.slot, -1);
    EXPECT_EQ(item.demoSystem, 0);
    EXPECT_TRUE(item.name.empty() && item.verdict.empty() && item.remark.empty());
    EXPECT_EQ(item.node, nullptr);
}

TEST(ExplorerReportItems, VerdictTexts)
{
    // Case is ignored but blanks are not trimmed, so " true" counts as unknown. Unknown and empty
    // values end as " NOT APPLICABLE". The leading blank belongs to each text.
    const std::pair<const char*, const char*> table[] = {
        {"TRUE", " PASSED"},          {"false", " FAILED!!"},        {"Undone", " NOT PERFORMED"},
        {"overLimit", " CALIBRATION ERROR"}, {"SETUPERROR", " CONFIG ERROR"},
        {"hardwareerror", " HARDWARE FAILURE"}, {"na", " NOT APPLICABLE"}, {"maybe", " NOT APPLICABLE"},
        {"", " NOT APPLICABLE"},      {" true", " NOT APPLICABLE"},
    };
    for (const auto& [value, verdict] : table)
        EXPECT_EQ(SystemXmlParser::verdictText(value), verdict) << value;
}

// The item's name and verdict, and its children's in brackets.
std::string Dump(const ReportItem& item)
{
    std::string text = item.name + "=" + item.verdict;
    // Without children no brackets are written, so "board= PASSED" also proves that the root got
    // no children. The child pointers are followed unchecked and must not be null.
    if (!item.children.empty()) {
        text += "[";
        for (size_t i = 0; i < item.children.size(); ++i)
            text += (i ? "|" : "") + Dump(*item.children[i]);
        text += "]";
    }
    return text;
}

TEST(ExplorerReportItems, ReadTestResults)
{
    // The board's Passed value is turned into a verdict text, while checks and channels keep
    // theirs as written: Passed='x' on a check dumps as T=x. An element counts as a board when its
    // name contains BoardId, so xBoardId1 does and Board does not. With two boards the later
    // verdict wins.
    const struct {
        const char* what;
        // A channel's name joins Device and Range: "Excitation" becomes EXC, giving "EXC 10V", and
        // without a Device the blank stays, giving " 5V". With neither it is EmptyNode, and a
        // missing or empty Passed reads EmptyState. Id3 is no channel, as the ID prefix is
        // case-sensitive.
        const char* document;
        int rc;
        // Measurements hang below their channel with the limit in brackets. Under SelfJustage a
        // Gain shows New_Gain, 1.01 in place of 0.99, and adds the measured and previous gains if
        // present. Under HardwareCheck the same attributes are ignored, as is New_Gain on an
        // Offset.
        const char* tree;
    } cases[] = {
        {"no board element", "<HardwareCheck><Board Passed='true'><Check Target='x'/></Board></HardwareCheck>", 0,
         "board=before"},
        {"board verdict", "<HardwareCheck><BoardId0 Passed='TRUE'/></HardwareCheck>", 0, "board= PASSED"},
        {"unknown verdict", "<HardwareCheck><BoardId0 Passed='maybe'/></HardwareCheck>", 0,
         "board= NOT APPLICABLE"},
        {"the last board decides",
         "<R><BoardId0 Passed='false'/><xBoardId1 Passed='true'><Check Target='T' Passed='x'/></xBoardId1></R>", 0,
         "board= PASSED[T=x]"},
        {"a check without channels",
         "<HardwareCheck><BoardId0 Passed='true'><Check Target=' Base' Passed='True '/><Other/></BoardId0>"
         "</HardwareCheck>",
         0, "board= PASSED[ Base=True ]"},
        {"channels",
         "<HardwareCheck><BoardId0 Passed='true'><Check Target='AI0' Passed='True'>"
         "<ID0 Device=' Excitation ' Range='10V' Passed='True'/>"
         "<ID1 Range='5V' Passed=''/>"
         "<ID2/>"
         "<Id3 Device='lower case id'/><Info Device='not a channel'/>"
         "</Check></BoardId0></HardwareCheck>",
         0, "board= PASSED[AI0=True[EXC 10V=True| 5V=EmptyState|EmptyNode=EmptyState]]"},
        {"measurements with limits",
         "<HardwareCheck><BoardId0 Passed='false'><Check Target='AI0'><ID0 Device='Amp' Passed='False'>"
         "<Offset Limit='2'> 1.5 </Offset><Noise>0.1</Noise>"
         "<Gain Limit='5' New_Gain='1.01' Meas_Gain='1.02' Old_Gain='1.00'>0.99</Gain>"
         "</ID0></Check></BoardId0></HardwareCheck>",
         0,
         "board= FAILED!![AI0=[Amp=False[Offset=1.5 (Limit: 2)|Noise=0.1|Gain=0.99 (Limit: 5)]]]"},
        {"the gain of a self-adjustment",
         "<SelfJustage><BoardId0 Passed='true'><Check Target='AI0' Passed='True'><ID0 Device='Amp' Passed='True'>"
         "<Gain Limit='5' New_Gain='1.01' Meas_Gain='1.02' Old_Gain='1.00'>0.99</Gain>"
         "<Gain New_Gain='1.03'>0.98</Gain><Offset Limit='1' New_Gain='9'>0.5</Offset>"
         "</ID0></Check></BoardId0></SelfJustage>",
         0,
         "board= PASSED[AI0=True[Amp=True[Gain=1.01 (Limit: 5)(Meas_Gain: 1.02 Prev_Gain: 1.00)|Gain=1.03|"
         "Offset=0.5 (Limit: 1)]]]"},
        {"not XML", "<HardwareCheck><BoardId0 Passed='true'>", 1000, "board=before"},
    };
    // One parser serves all cases while each gets a new root, so a result must not depend on the
    // documents read before it.
    SystemXmlParser parser;
    for (const auto& c : cases) {
        const auto root = Root();
        EXPECT_EQ(parser.readTestResults(c.document, root), c.rc) << c.what;
        EXPECT_EQ(Dump(*root), c.tree) << c.what;
    }
    EXPECT_EQ(parser.readTestResults("<R/>", nullptr), 6);
}

class ExplorerResultFiles : public UniScratchTest {
protected:
    // Binary mode keeps line ends as they are on disk, which the byte comparisons rely on. A file
    // that cannot be opened reads as empty text.
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Directory order is unspecified, so compare the result directly only when at most one entry
    // is expected.
    std::vector<std::filesystem::path> Files() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(temp))
            files.push_back(entry.path().filename());
        return files;
    }
};

TEST_F(ExplorerResultFiles, ResultsDocument)
{
    // The middle text does not parse. It is left out and the call still returns 0, so one bad
    // result does not cost the others.
    const std::vector<std::string> results = {
        "<?xml version=\"1.0\"?><HardwareCheck><BoardId0 Passed=\"True\"><Check Target=\"Base\"/></BoardId0>"
        "</HardwareCheck>",
        "<Broken>",
        "<SelfJustage><BoardId1 Passed=\"False\"/></SelfJustage>",
    };
    std::ostringstream out;
    EXPECT_EQ(SystemXmlParser::writeResults(results, out), 0);
    // The first result's own XML declaration is dropped, leaving the single one at the top.
    const std::string expected = "<?xml version=\"1.0\"?>\n"
                                 "<Results>\n"
                                 "\t<HardwareCheck>\n"
                                 "\t\t<BoardId0 Passed=\"True\">\n"
                                 "\t\t\t<Check Target=\"Base\" />\n"
                                 "\t\t</BoardId0>\n"
                                 "\t</HardwareCheck>\n"
                                 "\t<SelfJustage>\n"
                                 "\t\t<BoardId1 Passed=\"False\" />\n"
                                 "\t</SelfJustage>\n"
                                 "</Results>\n";
    EXPECT_EQ(out.str(), expected);

    const auto file = temp / "results.xml";
    EXPECT_EQ(SystemXmlParser::saveResults(results, file.string()), 0);
    EXPECT_EQ(Read(file), expected);
    EXPECT_EQ(Files(), std::vector<std::filesystem::path>{"results.xml"}) << "no temporary file stays";
}

TEST_F(ExplorerResultFiles, WritersReportFilesTheyCannotWrite)
{
    const std::vector<std::string> results = {"<R/>"};
    EXPECT_EQ(SystemXmlParser::saveText("text", ""), 1001);
    EXPECT_EQ(SystemXmlParser::saveResults(results, ""), 1001);
    // The parent folder does not exist and must not be created: the folder listing below has to
    // stay empty.
    const auto missing = temp / "missing" / "out.xml";
    EXPECT_EQ(SystemXmlParser::saveText("text", missing.string()), 1001);
    EXPECT_EQ(SystemXmlParser::saveResults(results, missing.string()), 1001);
    EXPECT_TRUE(Files().empty());

    // A target that cannot be replaced keeps what it holds, and no
    // temporary file is left beside it.
    const auto folder = temp / "a folder";
    // A folder with a file in it stands where the output should go, which makes the final
    // replacement fail after the path itself has proved valid.
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "inside") << "kept";
    EXPECT_EQ(SystemXmlParser::saveText("text", folder.string()), 1001);
    EXPECT_EQ(SystemXmlParser::saveResults(results, folder.string()), 1001);
    EXPECT_EQ(Read(folder / "inside"), "kept");
    EXPECT_EQ(Files(), std::vector<std::filesystem::path>{"a folder"});

    const auto file = temp / "report.txt";
    // Mixed line ends must reach the file unchanged.
    EXPECT_EQ(SystemXmlParser::saveText("first\nline\r\n", file.string()), 0);
    EXPECT_EQ(Read(file), "first\nline\r\n");
    // Saving empty text over an existing file is a success and must remove the earlier content.
    EXPECT_EQ(SystemXmlParser::saveText("", file.string()), 0);
    EXPECT_EQ(Read(file), "");
}

} // namespace
