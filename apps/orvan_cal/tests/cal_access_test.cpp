// The calibration server's device access against the real device API with
// the demo boards, and against the scripted fake device API whose call log
// shows what reached the library. Every case runs in a process of its own.

#include "OrvanAccess.h"
#include "cal_fake_api.h"
#include "vtpxi_api_loader.h"

#include <gmock/gmock.h>

#include <QMetaObject>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The one call each wrapper makes, with the arguments it is given.
std::vector<std::pair<std::string, int>> AllWrappers(OrvanAccess& access)
{
    // These only give the reads a place to write; their contents are not checked afterwards. A
    // braced list is evaluated from left to right, so the calls run in the order listed and a
    // later read may overwrite what an earlier one left in s.
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint32_t len = 0;
    std::string s = "kept";
    return {
        {"setParam_i32", access.setParam_i32(0, 1, 0)},
        {"getParam_i32", access.getParam_i32(0, 10, i32)},
        {"setParam_i64", access.setParam_i64(0, 1, 0)},
        {"getParam_i64", access.getParam_i64(0, 32, i64)},
        {"setParamStruct_Str", access.setParamStruct_Str("BoardID0", "x", "y")},
        {"getParamStruct_Str", access.getParamStruct_Str("BoardID0", "x", s)},
        {"getParamStruct_StrLen", access.getParamStruct_StrLen("BoardID0", "x", len)},
        {"setParamXML_Str", access.setParamXML_Str("BoardID0", "x", "y")},
        {"getParamXML_Str", access.getParamXML_Str("BoardID0", "x", s)},
        {"getParamXML_StrLen", access.getParamXML_StrLen("BoardID0", "x", len)},
        {"getBoardString", access.getBoardString(0, "AcqProp", "SampleRate", s)},
        {"getBoardString input", access.getBoardString(0, "AcqProp", "SampleRate", "in", s)},
        {"setBoardString", access.setBoardString(0, "AcqProp", "SampleRate", "1")},
        {"getBoardStringXML", access.getBoardStringXML(0, "", "BoardProperties", s)},
        {"setBoardStringXML", access.setBoardStringXML(0, "", "BoardProperties", "<a/>")},
        {"setChannelString", access.setChannelString(0, "AI", 0, "scalevalue", "1")},
        {"getChannelString", access.getChannelString(0, "AI", 0, "scalevalue", s)},
        {"getAPIVersion", access.getAPIVersion(s)},
        {"getDriverVersion", access.getDriverVersion(s)},
    };
}

// Serves three states: before a load, after a failed one and after closeSystem. The wrappers then
// answer with one common code, so a caller can check for that code instead of knowing whether a
// library is there.
void ExpectNotLoaded(OrvanAccess& access)
{
    for (const auto& [name, rc] : AllWrappers(access))
        EXPECT_EQ(rc, VTPXI_ERR_API_NOT_LOADED) << name;
    // Without a library the code cannot be looked up, so a fixed text comes back.
    // OperationsAreInvokableByName checks the other side: with a library loaded, 256 gives a
    // different text.
    EXPECT_EQ(access.toError(256), "Api not loaded");
    BOARD_DATA data;
    // The result is 0 here as well, so it does not tell a caller that the library is missing. The
    // empty fields do.
    EXPECT_EQ(access.getBoardData(&data, 0), 0);
    EXPECT_EQ(data.BoardName, "");
}

// The real device API with the demo configuration in the test's own
// temporary folder.
class CalAccessDemo : public CalLogTest {
protected:
    // The configuration and the library path have to be in place before a test calls initSystem,
    // which does the loading. copy_file without options fails if the target exists, so the folder
    // must not hold a configuration yet.
    void SetUp() override
    {
        CalLogTest::SetUp();
        fs::copy_file(DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        SetEnv("VTPXI_API_LIBRARY", REAL_API);
    }

    // Reads straight from the library, past OrvanAccess, so that an expected value does not come
    // from the code under test. A failed read gives "?", which cannot be mistaken for an empty
    // answer. The buffer holds up to 255 characters and the terminating zero.
    static std::string BareStruct(const std::string& target, const char* item)
    {
        vtpxi_api_guard api;
        char buffer[256] = {};
        return api->VantGetParamStruct_str(target.c_str(), item, buffer, sizeof buffer) == 0 ? buffer : "?";
    }
    // The same for XML items, where the item may be a path such as SystemInfo/SlotNo.
    static std::string BareXml(const std::string& target, const char* item)
    {
        vtpxi_api_guard api;
        char buffer[256] = {};
        return api->VantGetParamXML_str(target.c_str(), item, buffer, sizeof buffer) == 0 ? buffer : "?";
    }

    OrvanAccess access;
};

TEST_F(CalAccessDemo, StartSetsUpEveryBoardAndLogsItsIdentity)
{
    ASSERT_EQ(access.initSystem(true), 0);
    ASSERT_EQ(access.getBoardCount(), 7);
    {
        // The library itself reports the demo boards as -7, where getBoardCount gives 7: the sign
        // is dropped on the way through OrvanAccess.
        int count = 0;
        vtpxi_api_guard api;
        api->VantDriverInit(&count);
        EXPECT_EQ(count, -7);
    }
    const auto texts = CalTexts(logLines());
    EXPECT_THAT(texts, Contains("BOARDCOUNT: 7"));
    EXPECT_THAT(texts, Contains(HasSubstr("API DLL Loaded -> ")));

    // The position is carried on from board to board, so the identity blocks must stand in the log
    // in board order; a block logged too early would not be found.
    size_t at = 0;
    for (int b = 0; b < 7; ++b) {
        const std::string id = "BoardId" + std::to_string(b);
        const std::string head = "BOARD[" + std::to_string(b) + "] " + BareStruct(id, "boardname");
        while (at < texts.size() && texts[at] != head)
            ++at;
        // Covers a head line that was not found, where at equals texts.size(), and a log that ends
        // inside the block. It has to stop the test, since the next lines index up to at + 5.
        ASSERT_LT(at + 5, texts.size()) << head;
        EXPECT_THAT(texts[at + 1], HasSubstr("FW Version: "));
        EXPECT_EQ(texts[at + 2], "Mode:       Slave");
        EXPECT_EQ(texts[at + 3], "SerialNr:   " + BareStruct(id, "serialnumber"));
        EXPECT_EQ(texts[at + 4], "SlotNr:     " + BareXml(id + "/boardproperties", "SystemInfo/SlotNo"));
        // Board 6 is the last of the seven and closes the listing with 38 equals signs; the others
        // end in 37 dashes.
        EXPECT_EQ(texts[at + 5], b == 6 ? std::string(38, '=') : std::string(37, '-'));

        int32_t count = 0, size = 0, total = 0, scan = 0;
        std::string rate;
        EXPECT_EQ(access.getParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_COUNT, count), 0);
        EXPECT_EQ(count, 300) << b;
        EXPECT_EQ(access.getBoardString(b, "AcqProp", "SampleRate", rate), 0);
        EXPECT_EQ(access.getParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_SIZE, size), 0);
        // A block holds a hundredth of the sample rate. The rate is cut to a whole number before
        // the division, so 12345.9 would give 12345 / 100 = 123.
        EXPECT_EQ(size, static_cast<int32_t>(static_cast<uint32_t>(std::stod(rate)) / 100)) << b << " " << rate;
        // These two are read for the printed line; their result codes are not checked.
        access.getParam_i32(b, VTPXI_CMD_BUFFER_TOTAL_MEM_SIZE, total);
        access.getParam_i32(b, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, scan);
        std::printf("board %d %s: SampleRate %s, block %d scans of %d bytes, ring %d bytes\n", b,
                    BareStruct(id, "boardname").c_str(), rate.c_str(), size, scan, total);
    }

    BOARD_DATA data;
    EXPECT_EQ(access.getBoardData(&data, 2), 0);
    for (const std::string* field : {&data.BoardName, &data.SerialNumber, &data.SlotNumber, &data.ConSerialNumber,
                                     &data.ChassisName, &data.ChassisNumber})
        EXPECT_NE(*field, "");
    EXPECT_EQ(data.BoardName, BareStruct("BoardId2", "boardname"));
    EXPECT_EQ(data.ConSerialNumber, BareXml("BoardId2/ConEEPROM/BoardInfo", "SerialNumber"));
    // Index 7 is one past the last board. The call still answers 0 and leaves the fields empty, so
    // a caller has to look at the fields.
    BOARD_DATA none;
    EXPECT_EQ(access.getBoardData(&none, 7), 0);
    for (const std::string* field : {&none.BoardName, &none.SerialNumber, &none.SlotNumber, &none.ConSerialNumber,
                                     &none.ChassisName, &none.ChassisNumber})
        EXPECT_EQ(*field, "");
    access.closeSystem();
}

TEST_F(CalAccessDemo, RestartOpensTheBoardsAgainAndCloseUnloads)
{
    ASSERT_EQ(access.initSystem(false), 0);
    std::string before;
    ASSERT_EQ(access.getBoardString(0, "", "boardname", before), 0);
    // A changed block count shows that the restart set the board up again.
    ASSERT_EQ(access.setParam_i32(1, VTPXI_CMD_BUFFER_BLOCK_COUNT, 20), 0);

    EXPECT_EQ(access.restartSystem(), 0);
    EXPECT_THAT(CalTexts(logLines()), Contains("CMD STAT HW OPEN: 0"));
    EXPECT_EQ(access.getBoardCount(), 7);
    std::string after;
    EXPECT_EQ(access.getBoardString(0, "", "boardname", after), 0);
    EXPECT_EQ(after, before);
    int32_t count = 0;
    EXPECT_EQ(access.getParam_i32(1, VTPXI_CMD_BUFFER_BLOCK_COUNT, count), 0);
    // 300 is the count that initSystem sets; a 20 here would mean that the restart had left the
    // board as it was.
    EXPECT_EQ(count, 300);

    access.closeSystem();
    ExpectNotLoaded(access);
}

TEST_F(CalAccessFake, VersionDecidesTheWorkerPool)
{
    // The pool is switched on from version 2.4 upwards. The parts are compared as numbers, so 2.10
    // is newer than 2.4, and the empty part in 2..5 does no harm. Without a usable minor (2, 2.x),
    // or when the read fails with 775, the pool stays off and initSystem still succeeds.
    const struct {
        std::string version;
        int result;
        bool pool;
    } cases[] = {
        {"2.4", 0, true}, {"2.10", 0, true}, {"3.0", 0, true}, {"2..5", 0, true},  {"2.3", 0, false},
        {"2", 0, false},  {"abc", 0, false}, {"", 0, false},   {"2.4", 775, false}, {"2.x", 0, false},
    };
    for (const auto& c : cases) {
        Scenario(1, Answer("driver/api", "Version", c.version, c.result));
        EXPECT_EQ(access.initSystem(false), 0) << c.version;
        // Compared with the flag, so that a pool switched on for an old version fails as well as
        // one left off for a new version.
        EXPECT_EQ(Called("VantSetParamStruct_str\tdriver/api/config/thread\tEnabled\ttrue"), c.pool)
            << c.version << " " << c.result;
        // This setting and the next do not depend on the version.
        EXPECT_TRUE(Called("VantSetParamStruct_str\tdriver/api/config/xml\tAllowCachedMergeResult\tfalse"));
        EXPECT_TRUE(Called("VantSetParam_i32\t0\t263\t300")) << c.version;
        access.closeSystem();
    }
}

TEST_F(CalAccessFake, BoardCountIsTheReportedMagnitude)
{
    Scenario(-3, "");
    EXPECT_EQ(access.initSystem(false), 0);
    EXPECT_EQ(access.getBoardCount(), 3);
    // Three boards have the indices 0 to 2, so board 2 is the last one set up and nothing may go
    // to board 3. The tab behind the index ends it, so that a longer index does not match.
    EXPECT_TRUE(Called("VantSetParam_i32\t2\t16\t0"));
    EXPECT_FALSE(Called("VantSetParam_i32\t3\t"));
    access.closeSystem();

    // Finding no boards is not an error: initSystem answers 0, logs the fact and sends no board
    // command.
    Scenario(0, "");
    EXPECT_EQ(access.initSystem(true), 0);
    EXPECT_EQ(access.getBoardCount(), 0);
    EXPECT_THAT(CalTexts(logLines()), Contains("No Boards found"));
    for (const std::string& line : Calls())
        EXPECT_EQ(line.find("VantSetParam_i32"), std::string::npos) << line;
    EXPECT_FALSE(Called("VantSetParamStruct_str\tBoardID"));
}

TEST_F(CalAccessFake, BlockSizeFollowsTheAcceptedRate)
{
    // The block size is the rate, cut to a whole number, divided by 100: 50000000 gives 500000 and
    // 1e3 gives 10. A rate of 99 would give 0, so like a text or a negative rate it sets no size.
    const struct {
        std::string rate;
        int block;  // 0: no block-size set
    } cases[] = {
        {"50000000", 500000}, {"12345.9", 123}, {"100", 1}, {"abc", 0}, {"99", 0}, {"", 0}, {"-5000", 0},
        {"1e3", 10},
    };
    for (const auto& c : cases) {
        // The scripted rate belongs to board 1. Board 0 must get its 500000 in each case, which
        // shows that a bad rate on one board does not disturb the other.
        Scenario(2, Answer("BoardID1/AcqProp", "SampleRate", c.rate));
        ASSERT_EQ(access.initSystem(false), 0);
        EXPECT_TRUE(Called("VantSetParam_i32\t0\t258\t500000\t0")) << c.rate;
        EXPECT_EQ(Called("VantSetParam_i32\t1\t258\t" + std::to_string(c.block) + "\t0"), c.block != 0) << c.rate;
        // With no value behind the command number this matches a block size of whatever value, so
        // for an unusable rate it proves that none was sent.
        EXPECT_EQ(Called("VantSetParam_i32\t1\t258\t"), c.block != 0) << c.rate;
        EXPECT_TRUE(Called("VantSetParam_i32\t1\t263\t300\t0")) << c.rate;
        // Board 1 is set up last, so its message must be the last line of the log. The comparison
        // works both ways: a usable rate must not produce the message.
        EXPECT_EQ(CalTexts(logLines()).back() == "SampleRate not usable: " + c.rate, c.block == 0) << c.rate;
        access.closeSystem();
    }
}

TEST_F(CalAccessFake, FailingOpenAndResetAreLoggedAndSetUpGoesOn)
{
    // Command 1104 fails with 768 and 1106 with 261, which the log reports as the open and the
    // reset. Neither ends the set-up: initSystem answers 0 and the settings that follow are still
    // sent.
    Scenario(1, "<I32 board=\"0\" command=\"1104\" result=\"768\"/><I32 board=\"0\" command=\"1106\" result=\"261\"/>");
    EXPECT_EQ(access.initSystem(false), 0);
    const auto texts = CalTexts(logLines());
    EXPECT_THAT(texts, Contains("BoardOpen Return: " + access.toError(768)));
    EXPECT_THAT(texts, Contains("BoardReset Return: " + access.toError(261)));
    // The expected lines are built with toError, so the test does not depend on the wording. If
    // both codes gave the same text, the checks above could not tell one failure from the other.
    EXPECT_NE(access.toError(768), access.toError(261));
    EXPECT_TRUE(Called("VantSetParamStruct_str\tBoardID0/AcqProp\tOperationMode\tSlave"));
    EXPECT_TRUE(Called("VantSetParam_i32\t0\t16\t0"));
}

TEST_F(CalAccessFake, TargetTextsAndInputText)
{
    StartEmpty("");
    std::string out;
    // Type and number of a channel become one word behind the board, as in BoardID0/AI12. A null
    // or an empty sub-target leaves the bare BoardID3, without a slash at the end.
    access.getChannelString(0, "AI", 12, "scalevalue", out);
    access.getBoardString(3, nullptr, "boardname", out);
    access.getBoardString(3, "", "serialnumber", out);
    access.getBoardString(1, "AcqProp", "Query", "arg 7", out);
    access.setChannelString(2, "CNT", 1, "Mode", "Period");
    access.getBoardStringXML(4, "BaseEEPROM/BoardInfo", "BaseVersion", out);
    const auto calls = Calls();
    // Each wrapper makes one library call. The count has to hold before the lines are indexed.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_THAT(calls[0], HasSubstr("VantGetParamStruct_str\tBoardID0/AI12\tscalevalue\t"));
    EXPECT_THAT(calls[1], HasSubstr("VantGetParamStruct_str\tBoardID3\tboardname\t"));
    EXPECT_THAT(calls[2], HasSubstr("VantGetParamStruct_str\tBoardID3\tserialnumber\t"));
    EXPECT_THAT(calls[3], HasSubstr("\tBoardID1/AcqProp\tQuery\t"));
    // The library's read takes a target, an item, a buffer and its size, so the input text travels
    // in the buffer that later receives the answer.
    EXPECT_THAT(calls[3], HasSubstr(":arg 7\t"));
    EXPECT_THAT(calls[4], HasSubstr("VantSetParamStruct_str\tBoardID2/CNT1\tMode\tPeriod\t"));
    EXPECT_THAT(calls[5], HasSubstr("VantGetParamXML_str\tBoardID4/BaseEEPROM/BoardInfo\tBaseVersion\t"));
}

TEST_F(CalAccessFake, StructReadGrowsItsBufferOnce)
{
    const std::string big(300 * 1024, 'b');
    const std::string medium(200 * 1024, 'm');
    StartEmpty(Answer("BoardID0", "big", big) + Answer("BoardID0", "medium", medium));
    std::string out;
    EXPECT_EQ(access.getParamStruct_Str("BoardID0", "big", out), 0);
    EXPECT_EQ(out, big);
    auto calls = Calls();
    // Read, ask for the length, read again. The text has 307200 characters, so the second read
    // offers 307201 bytes, one more for the terminating zero.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_THAT(calls[0], HasSubstr("VantGetParamStruct_str\tBoardID0\tbig\t"));
    EXPECT_THAT(calls[0], testing::EndsWith("\t230001"));
    EXPECT_EQ(calls[1], "VantGetParamStruct_strLEN\tBoardID0\tbig\t" + std::to_string(big.size()) + "\t0");
    EXPECT_THAT(calls[2], HasSubstr("VantGetParamStruct_str\tBoardID0\tbig\t" + std::to_string(big.size() + 1)));
    EXPECT_THAT(calls[2], testing::EndsWith("\t0"));

    // The journal is removed so that the count covers this read alone. The size reached for the
    // big text is kept: 204800 characters now fit at once, although a fresh buffer is too small
    // even for the 5000 of the next test.
    fs::remove(journal);
    EXPECT_EQ(access.getParamStruct_Str("BoardID0", "medium", out), 0);
    EXPECT_EQ(out, medium);
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(CalAccessFake, StructReadResultDecidesTheCallersText)
{
    // An error such as 775 leaves the caller's text alone, while the negative code is a warning:
    // it is returned as it is and the text is still delivered. For nolen the first read finds its
    // buffer too small and the length query fails, so the query's code comes back after two calls.
    StartEmpty(Answer("BoardID0", "fails", "x", 775) + Answer("BoardID0", "warns", "warn", -12) +
               Answer("BoardID0", "short", std::string(5000, 's')) +
               "<Length target=\"BoardID0\" item=\"short\" value=\"10\"/>" + Answer("BoardID0", "nolen", std::string(5000, 'n')) +
               "<Length target=\"BoardID0\" item=\"nolen\" result=\"100007\"/>");
    // short makes 1 + 4 x 2 = 9 calls: the first read, then four rounds of length query and read.
    // A reported length of 10 does not lead to a buffer for 5000 characters, and the limit on the
    // rounds keeps the read from going on for ever.
    const struct {
        const char* item;
        int result;
        std::string text;
        size_t calls;
    } cases[] = {
        {"fails", 775, "kept", 1},
        {"warns", -12, "warn", 1},
        // A length that keeps under-reporting: four rounds, then the code.
        {"short", 230001, "kept", 9},
        {"nolen", 100007, "kept", 2},
    };
    for (const auto& c : cases) {
        fs::remove(journal);
        std::string text = "kept";
        EXPECT_EQ(access.getParamStruct_Str("BoardID0", c.item, text), c.result) << c.item;
        EXPECT_EQ(text, c.text) << c.item;
        EXPECT_EQ(Calls().size(), c.calls) << c.item;
    }
}

TEST_F(CalAccessFake, XmlReadTakesWhatFitsItsBuffer)
{
    // Unlike the struct read, the XML read has a fixed buffer, 0x19000 = 102400 bytes. 100000
    // characters fit; 102400 leave no room for the terminating zero, so the error comes back and
    // the caller's text stays.
    const std::string fits(100000, 'x');
    const std::string large(0x19000, 'y');
    StartEmpty(Answer("BoardID0", "fits", fits) + Answer("BoardID0", "large", large));
    std::string text = "kept";
    EXPECT_EQ(access.getParamXML_Str("BoardID0", "fits", text), 0);
    EXPECT_EQ(text, fits);
    text = "kept";
    EXPECT_EQ(access.getParamXML_Str("BoardID0", "large", text), VTPXI_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(text, "kept");
    uint32_t len = 0;
    EXPECT_EQ(access.getParamXML_StrLen("BoardID0", "large", len), 0);
    // The length is given without the terminating zero, and it can be had even for a text that the
    // read refuses.
    EXPECT_EQ(len, large.size());
}

// A library that fills the whole buffer and ends nothing: the text stops
// at the buffer's last byte, nothing beyond it is read.
TEST_F(CalAccessFake, XmlReadOfABufferLeftUnendedStopsInsideIt)
{
    StartEmpty("<Answer target=\"BoardID0\" item=\"full\" value=\"z\" result=\"0\" fill=\"1\"/>");
    std::string text = "kept";
    EXPECT_EQ(access.getParamXML_Str("BoardID0", "full", text), 0);
    EXPECT_EQ(text, std::string(0x19000 - 1, 'z'));
}

TEST_F(CalAccessFake, ParallelStructReadsGetTheirOwnItem)
{
    StartEmpty(Answer("BoardID0", "one", std::string(40, '1')) + Answer("BoardID0", "two", std::string(900, '2')));
    // The environment is changed before the threads start, because changing it while another
    // thread reads it is a race.
    SetEnv("ORVAN_NETAPI_LOG", nullptr);
    std::atomic<int> wrong{0};
    // The two answers differ in digit and in length, so a buffer shared by the threads would show
    // as a wrong text. Clearing the text first keeps the answer of the round before from passing
    // for a new one.
    auto reader = [&](const char* item, const std::string& expected) {
        std::string text;
        for (int i = 0; i < 10000; ++i) {
            text.clear();
            if (access.getParamStruct_Str("BoardID0", item, text) != 0 || text != expected)
                ++wrong;
        }
    };
    std::thread a(reader, "one", std::string(40, '1'));
    std::thread b(reader, "two", std::string(900, '2'));
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CalAccessFake, CloseSendsCloseAllAndUnloads)
{
    Scenario(2, "");
    ASSERT_EQ(access.initSystem(false), 0);
    // Drops the calls of initSystem, so that the list below is the complete record of closeSystem.
    fs::remove(journal);
    access.closeSystem();
    // Command 1105 goes out once, with board 0, although there are two boards. The lists are
    // compared in order, so the close must come before the deinit.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VantSetParam_i32\t0\t1105\t0\t0", "VantDriverDeInit\t\t\t\t0"}));
    ExpectNotLoaded(access);
}

TEST_F(CalAccessFake, OperationsAreInvokableByName)
{
    Scenario(-4, Answer("BoardID0", "boardname", "NAME"));
    ASSERT_EQ(access.initSystem(false), 0);
    int count = -1;
    // invokeMethod looks the method up by name at run time and answers false if it finds none, so
    // a method that is no longer invokable fails here and not in the compiler. The direct
    // connection runs it at once in this thread, so count is filled in on return.
    ASSERT_TRUE(QMetaObject::invokeMethod(&access, "getBoardCount", Qt::DirectConnection, Q_RETURN_ARG(int, count)));
    EXPECT_EQ(count, 4);
    int rc = -1;
    ASSERT_TRUE(QMetaObject::invokeMethod(&access, "setParam_i32", Qt::DirectConnection, Q_RETURN_ARG(int, rc),
                                          Q_ARG(uint32_t, 1u), Q_ARG(uint32_t, 16u), Q_ARG(int32_t, 5)));
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(Called("VantSetParam_i32\t1\t16\t5\t0"));
    std::string text;
    ASSERT_TRUE(QMetaObject::invokeMethod(&access, "toError", Qt::DirectConnection, Q_RETURN_ARG(std::string, text),
                                          Q_ARG(uint32_t, 256u)));
    EXPECT_EQ(text, access.toError(256));
    EXPECT_NE(text, "Api not loaded");
}

TEST_F(CalAccessFake, IncompleteLibrariesAnswerNotLoaded)
{
    // Nothing loaded yet.
    ExpectNotLoaded(access);

    SetEnv("VTPXI_API_LIBRARY", FAKE_API_BROKEN);
    Scenario(2, "");
    EXPECT_EQ(access.initSystem(true), -1);
    EXPECT_THAT(CalTexts(logLines()), Contains("API DLL NOT LOADED"));
    // The library is refused as a whole: not one call reached it, so no journal file came into
    // being.
    EXPECT_FALSE(fs::exists(journal));
    ExpectNotLoaded(access);
    // A restart whose new load fails leaves the same answers.
    EXPECT_EQ(access.restartSystem(), -1);
    EXPECT_THAT(CalTexts(logLines()), Contains("Orvan system restart failed"));
    ExpectNotLoaded(access);

    // This load succeeds although the XML length function cannot be used. Its wrapper answers not
    // loaded while the XML read next to it works, so a caller has to expect that code even after a
    // successful initSystem.
    SetEnv("VTPXI_API_LIBRARY", FAKE_API_NOLEN);
    Scenario(1, Answer("BoardID0", "doc", "<a/>"));
    ASSERT_EQ(access.initSystem(false), 0);
    uint32_t len = 7;
    EXPECT_EQ(access.getParamXML_StrLen("BoardID0", "doc", len), VTPXI_ERR_API_NOT_LOADED);
    std::string text;
    EXPECT_EQ(access.getParamXML_Str("BoardID0", "doc", text), 0);
    EXPECT_EQ(text, "<a/>");
    access.closeSystem();
}

} // namespace
