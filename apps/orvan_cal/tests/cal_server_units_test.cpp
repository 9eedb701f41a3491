// The calibration server's pieces without a window: the per-run log's
// name, the port and rate lists, the folders, the IPC file and script
// files.

#include "CalScriptFile.h"
#include "OrvanCalApplicationData.h"
#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Takes calendar values and stores them as std::tm counts them, years from 1900 and months from 0:
// Time(2031, 11, 5, ...) gives tm_year 131 and tm_mon 10. The weekday and day of the year stay 0.
std::tm Time(int year, int month, int day, int h, int m, int s)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

TEST(CalServerUnits, PerRunLogNameHasATwoDigitMonthAndAPlainDay)
{
    // The month fills two digits and the day is not padded, so 5 November 2031 reads 2031115 and 1
    // January 2030 reads 2030011.
    EXPECT_EQ(perRunLogFileName(Time(2031, 11, 5, 14, 3, 9)), "ORVAN_CAL_Log__2031115_14h03m09s.txt");
    EXPECT_EQ(perRunLogFileName(Time(2030, 1, 1, 0, 0, 0)), "ORVAN_CAL_Log__2030011_00h00m00s.txt");
    EXPECT_EQ(perRunLogFileName(Time(2031, 12, 31, 23, 59, 59)), "ORVAN_CAL_Log__20311231_23h59m59s.txt");
}

TEST(CalServerUnits, PortsSortByTheirNumberAndRatesAreThirty)
{
    // The number decides, not the text before it: ttyUSB1 comes before ttyS10, and a name without
    // digits comes first. Names with equal numbers, B2 and A2, keep the order they came in.
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"COM10", "COM2", "COM1"}, {"COM1", "COM2", "COM10"}},
        {{"/dev/ttyUSB1", "/dev/ttyS10", "usb", "/dev/ttyS0"}, {"usb", "/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyS10"}},
        {{"B2", "A2"}, {"B2", "A2"}},
    };
    // Each case is copied because sortPortNames sorts in place and the table is const.
    for (auto c : cases) {
        sortPortNames(c.in);
        EXPECT_EQ(c.in, c.out);
    }
    OrvanCalApplicationData data;
    // The first result is dropped on purpose: if a second call added the rates again, the count
    // below would be 60.
    data.baudRateModel();
    const QStringList rates = data.baudRateModel()->stringList();
    ASSERT_EQ(rates.size(), 30);
    EXPECT_EQ(rates.front(), "50");
    EXPECT_EQ(rates.back(), "4000000");
    EXPECT_TRUE(rates.contains("115200"));
}

class CalServerFolders : public UniScratchTest {};

TEST_F(CalServerFolders, TableAndFoldersBelowTheCommonDocuments)
{
    const fs::path docs = documents;
    // A file in place of the log folder is left alone.
    fs::create_directories(docs / "Vantelis" / "ORVAN_CAL");
    std::ofstream(docs / "Vantelis" / "ORVAN_CAL" / "Logs") << "a file";
    FolderTable table;
    // The file at Logs does not make the call fail, and the table still names that path.
    EXPECT_EQ(initFolders(table), 0);
    EXPECT_EQ(table.at("SystemXMLPath").toStdString(), (docs / "Vantelis/Orvan/SystemXML").string());
    EXPECT_EQ(table.at("CalServerPath").toStdString(), (docs / "Vantelis/ORVAN_CAL").string());
    EXPECT_EQ(table.at("LogPath").toStdString(), (docs / "Vantelis/ORVAN_CAL/Logs").string());
    EXPECT_EQ(table.at("IPCFileName").toStdString(), (docs / "Vantelis/ORVAN_CAL/_IPC.txt").string());
    EXPECT_TRUE(fs::is_directory(docs / "Vantelis/Orvan/SystemXML"));
    EXPECT_EQ(ReadFile(docs / "Vantelis/ORVAN_CAL/Logs"), "a file");

    const std::string ipc = table.at("IPCFileName").toStdString();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // signal. It is longer than the new word: without truncation the file would read "STOPPED and
    // more".
    std::ofstream(ipc) << "RUNNING and more";
    EXPECT_TRUE(signalIpcFile("STOPPED", ipc));
    EXPECT_EQ(ReadFile(ipc), "STOPPED");
    EXPECT_FALSE(signalIpcFile("STOPPED", ""));
    EXPECT_FALSE(signalIpcFile("STOPPED", (docs / "missing" / "_IPC.txt").string()));
}

TEST_F(CalServerFolders, ScriptFilesForRunAndCheck)
{
    const struct {
        const char* what;
        std::string text;
        // Comments and blank lines count too, as does a last line without a newline, hence 5 in
        // the second case.
        int runCommands;         // -1: throws
        std::string runError;    // its message
        // The message ends in the offending line and its number, counted from 1. Checking is
        // stricter than reading for a run: "MS_WAIT ; 5" passes the run and fails the check.
        std::string checkError;  // "" when the check passes
    } cases[] = {
        {"unknown third line", "VersionCALSERVER\n// c\nMS_WAIT ; 5\n", 3, "", "Error in file MS_WAIT ; 5:3"},
        {"blank and empty lines", "VersionCALSERVER\r\n   \r\n\r\n\nMS_WAIT 1", 5, "", ""},
        {"form feed", "VersionCALSERVER\n\f\n", -1, "Error in file \f:2", "Error in file \f:2"},
        {"empty", "", 0, "", ""},
    };
    for (const auto& c : cases) {
        const fs::path file = temp / "script.orvancal";
        // Binary mode keeps the \r\n endings as written.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        try {
            const auto commands = readScriptFile(file.string(), false);
            ASSERT_TRUE(commands.has_value()) << c.what;
            // A case that should have thrown fails here, since no size equals -1.
            EXPECT_EQ(static_cast<int>(commands->size()), c.runCommands) << c.what;
        } catch (const ParseError& e) {
            EXPECT_EQ(c.runCommands, -1) << c.what;
            EXPECT_EQ(e.what(), c.runError) << c.what;
        }
        try {
            EXPECT_TRUE(readScriptFile(file.string(), true).has_value()) << c.what;
            EXPECT_EQ(c.checkError, "") << c.what;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.what(), c.checkError) << c.what;
        }
    }
    // A missing file gives no value in either mode, unlike an empty file, which gives a list of 0
    // commands.
    EXPECT_FALSE(readScriptFile((temp / "missing.orvancal").string(), false).has_value());
    EXPECT_FALSE(readScriptFile((temp / "missing.orvancal").string(), true).has_value());
}

} // namespace
