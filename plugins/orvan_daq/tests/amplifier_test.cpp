// Balance, self test and sensor chips of the analog channels through the
// host's messages against the fake device API: the channel groups and
// checks written (read from its call log), the answers evaluated, the RTF
// report and the TEDS memory.

#include <clocale>
#include <filesystem>
#include <fstream>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;
using com::Variant;

namespace {

using orvan_test::Answer;
using orvan_test::Replace;
using Writes = std::vector<std::vector<std::string>>;  // target, item, value

// Fixture of the tests below. Start loads the plug-in over a scripted device and connects it to a
// host; Ask and Send pass it a message as the host would; Written, Reads and UpdatedChannel0 then
// look the resulting device calls up in the fake's log. A test that runs a table of cases calls
// EndCase after each one, so that the next Start begins with a freshly loaded plug-in.
class Amplifier : public orvan_test::LoggedOrvanTest {
protected:
    void TearDown() override
    {
        // The members are released here and not left to the destructor, because that would run
        // only after the base class has torn down its part.
        daq_ = nullptr;
        app_ = nullptr;
        boards_.clear();
        LoggedOrvanTest::TearDown();
    }
    // The plug-in over the fake with scenario rows and `boards` boards of
    // the 16-input fixture in use, under a host of the given version.
    void Start(const std::string& rows, int boards = 1, const std::string& version = "7.1.3")
    {
        // The rows are the scripted answers, normally built with Answer() and joined by plain
        // concatenation.
        Scenario("<Scenario boards='0'>" + rows + "</Scenario>");
        std::ofstream(log_, std::ios::trunc);  // each case reads its own calls
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        ASSERT_TRUE(daq_->Loaded());
        app_ = com::MakeObject<host::harness::HostApp>();
        app_->version = version;
        // The host gets 16 analog channels per board, so channel c of board n has the host index
        // 16 * n + c: index 18 is channel 2 of board 1. The tests for refused indices rest on this
        // count.
        for (int i = 0; i < 16 * boards; ++i)
            app_->Data().Analog().Add();
        ASSERT_EQ(daq_->SetApp(app_.Get()), com::S_OK);
        // An ASSERT inside AddUsedBoard leaves only that function; the wrapper makes Start stop as
        // well instead of adding further boards to a broken setup.
        for (int n = 0; n < boards; ++n)
            ASSERT_NO_FATAL_FAILURE(orvan_test::AddUsedBoard(daq_->Boards(), boards_, n, orvan_test::Fixture("ai16_modes.xml")));
    }
    // Before the next case of a table: the plug-in and the library go.
    void EndCase()
    {
        // The host object stays until the next Start replaces it.
        daq_ = nullptr;
        boards_.clear();
        UnloadDeviceApi();
    }
    // Valid only after a Start with at least one board, as boards_ is indexed without a check.
    TAIProps& AI0() { return *boards_[0]->AI(0); }
    void Select(const std::string& mode) { orvan_test::SelectMode(AI0(), mode); }
    // The writes in the order of the log. Several tests compare the whole list, so an additional
    // or reordered write fails them, and so would one made during Start.
    Writes Written() const
    {
        Writes writes;
        for (auto& c : CallsOf("VantSetParamStruct_str"))
            writes.push_back({c[1], c[2], c[3]});
        return writes;
    }
    // Looks at the item alone, whatever the target and value. This suits checks that something was
    // not written at all.
    bool WroteItem(const std::string& item) const
    {
        for (const auto& w : Written())
            if (w[1] == item)
                return true;
        return false;
    }
    // Counts the reads of an item over all targets, which shows whether an answer was fetched
    // again or taken from what the plug-in had kept.
    size_t Reads(const std::string& item) const
    {
        size_t n = 0;
        for (auto& c : CallsOf("VantGetParamStruct_str"))
            n += c[2] == item ? 1 : 0;
        return n;
    }
    // The log holds text, so the fields are compared as strings. ShortAll looks for the same first
    // two fields with 100000 in the third.
    bool UpdatedChannel0() const
    {
        for (auto& c : CallsOf("VantSetParam_i32"))
            if (c[1] == "0" && c[2] == "23" && c[3] == "0")
                return true;
        return false;
    }
    // The reply goes both ways: what the caller puts in it reaches the plug-in, which may replace
    // it with the answer. The separate result value is dropped; tests judge by the returned code.
    com::HRESULT Send(int32_t id, const Variant& param, Variant& reply)
    {
        int32_t result = -1;
        return daq_->HandleMessage(id, param, &reply, &result);
    }
    // For messages that must succeed. The initial reply matters: a group balance answers its wait
    // only into an integer, and the TEDS message takes its input array from it. A failure is
    // recorded with the message number and the test goes on.
    Variant Ask(int32_t id, const Variant& param, Variant reply = Variant())
    {
        EXPECT_EQ(Send(id, param, reply), com::S_OK) << id;
        return reply;
    }
    // Keeps the given order, which shows up again in the group written: {3, 1} becomes "3;1".
    static Variant Channels(std::vector<int32_t> list)
    {
        std::vector<Variant> items;
        for (int32_t ch : list)
            items.emplace_back(ch);
        return Variant(std::move(items));
    }

    com::ComPtr<TOrvanDAQ> daq_;
    com::ComPtr<host::harness::HostApp> app_;
    // The index is the board number, in the order in which Start added them.
    std::vector<std::unique_ptr<TBoard>> boards_;
};

// Balance

TEST_F(Amplifier, GroupBalanceSetsEachNamedBoardsGroupAndAnswersTheWait)
{
    const struct {
        int32_t message;
        const char* item;
        const char* averaging;
    } balances[] = {{111, "AmplifierOffset", "66msec"}, {110, "SensorOffset", "100 msec"}};
    for (const auto& b : balances) {
        SCOPED_TRACE(b.item);
        // The balance is answered for the group of all boards, not for a single channel, so one
        // scripted answer serves both boards.
        Start(Answer("BoardIDAll/AIGrp", b.item, "<Check EstDuration='1500'/>"), 2);
        // Channels 3 and 1 of board 0, channel 2 of board 1.
        EXPECT_EQ(Ask(b.message, Channels({3, 1, 18}), Variant(0)).AsInteger(), 3000);
        // The order counts: the group is first written empty to all boards, then each board gets
        // its own channels by their local numbers (18 - 16 = 2), and the balance itself comes
        // last, on the finished groups.
        const Writes wanted = {{"BoardIDAll", "GroupAI", ""},
                               {"BoardID0", "GroupAI", "3;1"},
                               {"BoardID1", "GroupAI", "2"},
                               {"BoardIDAll/AIGrp", b.item, b.averaging}};
        EXPECT_EQ(Written(), wanted);
        // The answer is read a single time, and its estimate of 1500 is doubled to the 3000
        // expected above.
        EXPECT_EQ(Reads(b.item), 1u);
        EndCase();
    }
}

TEST_F(Amplifier, GroupBalanceStartsWithoutAnIntegerReplyAndRefusesUnknownChannels)
{
    Start(Answer("BoardIDAll/AIGrp", "SensorOffset", "<Check EstDuration='1500'/>"), 2);
    // An empty Reply: the balance starts, nothing is answered.
    EXPECT_EQ(Ask(110, Channels({0})).Type(), com::VarType::Empty);
    // The empty group, the list of board 0 and the balance. Board 1 has no channel in the list and
    // gets no write of its own.
    EXPECT_EQ(Written().size(), 3u);
    // One index outside the channels: nothing more is written.
    Variant reply(0);
    // Two boards have the indices 0 to 31, so 32 is the first one outside. The valid channel 0
    // beside it is not written either: the list is refused as a whole, and the reply keeps its 0.
    EXPECT_EQ(Send(111, Channels({0, 32}), reply), com::E_INVALIDARG);
    EXPECT_EQ(Written().size(), 3u);
    EXPECT_EQ(reply.AsInteger(), 0);
}

TEST_F(Amplifier, EstimatedDurationOfTheBalanceAnswer)
{
    // An integer estimate is doubled. One that is present but not an integer gives the fallback of
    // 2 * 2500 + 6000 = 11000, while a missing attribute or an unreadable document gives no wait
    // at all. Message 90 answers the same 11000.
    Start("", 2);
    const struct {
        const char* answer;
        int32_t wait;
    } cases[] = {
        {"<Check EstDuration='1500'/>", 3000},
        {"<Check EstDuration='abc'/>", 2 * 2500 + 6000},
        {"<Check EstDuration='1.5'/>", 2 * 2500 + 6000},
        {"<Check/>", 0},
        {"no document", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daq_->EstimatedDuration(c.answer), c.wait) << c.answer;
    EXPECT_EQ(Ask(90, Variant()).AsInteger(), 6000 + 2 * 2500);
}

TEST_F(Amplifier, FinalSensorBalanceStepWritesTheMeasuredOffsetAndUpdates)
{
    // The lower-case boardid0 and sensorbalance check that names are matched without regard to
    // case. The excitation entry comes first and has an Offset of its own, so taking simply the
    // first Offset would write 9 V.
    const std::string withOffset =
        "<SensorOffset><boardid0><Check Passed='True'>"
        "<Entry Device='Excitation' Passed='True'><Offset>9 V</Offset></Entry>"
        "<Entry Device='sensorbalance' Passed='True' Range='2 mV/V' Limit='1'><Offset>-0.01234 mV/V</Offset></Entry>"
        "</Check></boardid0></SensorOffset>";
    const struct {
        const char* name;
        std::string answer;
        bool offsetWritten;
    } cases[] = {
        {"sensor balance entry", withOffset, true},
        {"no sensor balance entry", Replace(withOffset, "sensorbalance", "Other"), false},
        {"no document", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Answer("BoardID0/AI0", "SensorOffset", c.answer));
        Select("BRIDGE");
        // The step answers true in all three cases, even when no offset could be found.
        EXPECT_TRUE(Ask(89, Variant(0)).AsBoolean());
        const Writes writes = Written();
        // The blank between number and unit is gone in the value written.
        const std::vector<std::string> offset{"BoardID0/AI0", "InputOffset", "-0.01234mV/V"};
        EXPECT_EQ(std::find(writes.begin(), writes.end(), offset) != writes.end(), c.offsetWritten);
        if (!c.offsetWritten) {
            // The search above is for one exact triple; this also rules out an offset written with
            // another value or to another channel.
            EXPECT_FALSE(WroteItem("InputOffset"));
        }
        // The update does not depend on an offset having been found.
        EXPECT_TRUE(UpdatedChannel0());
        EXPECT_NE(DaqLog().find("Sensor Offsets"), std::string::npos);
        EndCase();
    }
}

TEST_F(Amplifier, TheSensorOffsetIsWrittenWithAPointUnderACommaLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Systems spell the locale name differently, so both forms are tried. A failed setlocale
    // changes nothing, so there is nothing to restore before the skip.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // The device's answer has a decimal comma here, yet the value written back must have a point:
    // "-0,5 mV/V" becomes "-0.5mV/V".
    Start(Answer("BoardID0/AI0", "SensorOffset",
                 "<R><BoardID0><Check><E Device='SensorBalance'><Offset>-0,5 mV/V</Offset></E></Check></BoardID0></R>"));
    Select("BRIDGE");
    Ask(89, Variant(0));
    // The locale belongs to the whole process, so it is put back before the checks and cannot
    // reach later tests.
    std::setlocale(LC_ALL, previous.c_str());
    const Writes writes = Written();
    const std::vector<std::string> offset{"BoardID0/AI0", "InputOffset", "-0.5mV/V"};
    EXPECT_NE(std::find(writes.begin(), writes.end(), offset), writes.end());
}

TEST_F(Amplifier, ShortAllSwitchesTheInputTypesAndUpdatesEachBoard)
{
    Start("");
    Select("BRIDGE");
    Ask(108, Variant(false));
    const Writes writes = Written();
    // Each write is looked for by itself, as the message may write other items and channels too.
    const std::vector<std::vector<std::string>> wanted = {{"BoardID0/AI0", "InputType", "BRFULL"},
                                                          {"BoardID0/AI0", "BridgeRes", "350 Ohm"}};
    for (const auto& w : wanted)
        EXPECT_NE(std::find(writes.begin(), writes.end(), w), writes.end()) << w[1];
    bool all = false;
    for (auto& c : CallsOf("VantSetParam_i32"))
        all = all || (c[1] == "0" && c[2] == "23" && c[3] == "100000");
    EXPECT_TRUE(all);
    // True sets the short flag of the channel; the false sent before wrote its normal bridge input
    // type.
    Ask(108, Variant(true));
    EXPECT_TRUE(AI0().InputShortOn);
}

// Self test

struct SelfTestCase {
    const char* name;
    std::string document;
    // True while the document holds only an estimate, so that asking for results must read it
    // again.
    bool pending;
    // value 2 and state of the excitation, gain and offset groups
    float values[3];
    // In the cases below 3 stands for passed and 1 for failed or no result; 2 occurs only for an
    // excitation whose cross quantity is missing or over its limit.
    uint8_t states[3];
};

// The passed argument is the verdict of the whole check; each entry carries its own besides.
std::string ModeCheck(const std::string& entries, const char* passed = "True")
{
    return std::string("<ModeCheck><BoardId0><Check Passed='") + passed + "'>" + entries +
           "</Check></BoardId0></ModeCheck>";
}

// The upper-case TRUE must count as passed just like True elsewhere. The failing variants replace
// exactly this spelling, so a change here has to be made there too.
const std::string kAdc = "<T Device='ADC' Passed='TRUE' HWRange='10 V'><Offset>0.000123 V</Offset><Gain>1.0001 V/V</Gain></T>";

TEST_F(Amplifier, SelfTestResultsOfTheResultDocument)
{
    // Left without its closing tag, so that each case can add a cross quantity or none before
    // closing it. The 0.5 expected for it equals 5 % of 10.0 V.
    const std::string excitation = "<X Device='Excitation' Passed='True' Range='5 %'><ExcitationVoltage>10.0 V</ExcitationVoltage>";
    // A failed ADC keeps its measured numbers and only loses the state. An offset without a blank
    // before its unit is not read as a number, so it stays at -9999, but its state is still 3. A
    // document that names only board 1 gives nothing for a channel of board 0.
    const SelfTestCase cases[] = {
        {"still running", "<ModeCheck EstDuration='2000'/>", true, {-9999, -9999, -9999}, {1, 1, 1}},
        {"ADC passed", ModeCheck(kAdc), false, {-9999, 1.0001f, 0.000123f}, {1, 3, 3}},
        {"ADC failed", ModeCheck(Replace(kAdc, "'TRUE'", "'False'")), false, {-9999, 1.0001f, 0.000123f}, {1, 1, 1}},
        {"offset without a blank", ModeCheck(Replace(kAdc, "0.000123 V", "0.000123V")), false,
         {-9999, 1.0001f, -9999}, {1, 3, 3}},
        {"excitation, cross quantity over its limit",
         ModeCheck(excitation + "<ExcitationVoltage-Current RawMeas='30' Limit='25'>1</ExcitationVoltage-Current></X>"),
         false, {0.5f, -9999, -9999}, {2, 1, 1}},
        {"excitation, cross quantity inside its limit",
         ModeCheck(excitation + "<ExcitationVoltage-Current RawMeas='20' Limit='25'>1</ExcitationVoltage-Current></X>"),
         false, {0.5f, -9999, -9999}, {3, 1, 1}},
        {"excitation without a cross quantity", ModeCheck(excitation + "</X>"), false, {0.5f, -9999, -9999}, {2, 1, 1}},
        {"no board element", "<ModeCheck><BoardId1><Check>" + kAdc + "</Check></BoardId1></ModeCheck>", false,
         {-9999, -9999, -9999}, {1, 1, 1}},
    };
    for (const SelfTestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Answer("BoardID0/AI0", "ModeCheck", c.document));
        Ask(10009, Channels({0}));
        const Writes start = {{"BoardIDAll", "GroupAI", ""}, {"BoardID0", "GroupAI", "0"}, {"BoardIDAll/AIGrp", "ModeCheck", ""}};
        EXPECT_EQ(Written(), start);
        // Messages 10013, 10012 and 10011: excitation, gain and offset.
        const int32_t messages[] = {10013, 10012, 10011};
        // The index g runs over the messages, values and states alike, so the three lists must
        // keep the same order.
        for (int g = 0; g < 3; ++g) {
            const Variant group = Ask(messages[g], Variant(0));
            ASSERT_EQ(group.Length(), 3u);
            EXPECT_EQ(group.Element(0).AsDouble(), -9999) << g;
            // Compared as float, since 1.0001f and the double 1.0001 are not the same number.
            EXPECT_FLOAT_EQ(static_cast<float>(group.Element(1).AsDouble()), c.values[g]) << g;
            EXPECT_EQ(group.Element(2).Type(), com::VarType::UI1);
            EXPECT_EQ(group.Element(2).AsInteger(), c.states[g]) << g;
        }
        // A final document is read once; an estimate is asked for again.
        const size_t reads = Reads("ModeCheck");
        Ask(10011, Variant(0));
        EXPECT_EQ(Reads("ModeCheck") > reads, c.pending);
        EXPECT_EQ(AI0().SelfTestPending, c.pending);
        EndCase();
    }
}

TEST_F(Amplifier, TheResultDocumentIsSavedOnlyWithTheLogOn)
{
    const std::string saved = root_ + "/docs/Vantelis/Orvan/VS.Daq/SelfTest.XML";
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        // A file left by an earlier run would make the case without logging fail.
        std::filesystem::remove(saved);
        Start(Answer("BoardID0/AI0", "ModeCheck", ModeCheck(kAdc)));
        TDaqLogger::SetLogging(logging);
        Ask(10009, Channels({0}));
        Ask(10011, Variant(0));
        EXPECT_EQ(std::filesystem::exists(saved), logging);
        if (logging) {
            EXPECT_NE(ReadFile(saved).find("0.000123 V"), std::string::npos);
        }
        EndCase();
    }
}

TEST_F(Amplifier, ABalanceResetsTheResults)
{
    // The self test is answered per channel, the balance for the group, so the two answers need
    // different targets.
    Start(Answer("BoardID0/AI0", "ModeCheck", ModeCheck(kAdc)) + Answer("BoardIDAll/AIGrp", "AmplifierOffset", "<C/>"));
    Ask(10009, Channels({0}));
    EXPECT_EQ(Ask(10011, Variant(0)).Element(2).AsInteger(), 3);
    Ask(111, Channels({0}), Variant(0));
    // The ModeCheck answer is still in the scenario, so this also shows that asking for results
    // after a balance does not fetch the old document again.
    EXPECT_EQ(Ask(10011, Variant(0)).Element(2).AsInteger(), 1);
    EXPECT_EQ(Ask(10011, Variant(0)).Element(1).AsDouble(), -9999);
    Variant reply;
    // With one board the channels end at 15.
    EXPECT_EQ(Send(10011, Variant(16), reply), com::E_INVALIDARG);
}

// The report

const std::string kHeader = "{{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern;\\colortbl;\\red205\\green0\\blue0;\\red0\\green100\\blue0;}}";
// The report ends with a NUL character that counts in its length. It is appended as a char,
// because a string literal would be cut off there. The two closing braces match the two that
// kHeader leaves open.
const std::string kTrailer = std::string("{\\f0\\fs10\\cf0}\r\n\\par }}\r\n") + '\0';

// The colour is an index into the table in kHeader: 0 is the default, 1 red, 2 green. The text
// goes in as it is, so callers must pass it already escaped for RTF.
std::string Line(bool bold, int colour, const std::string& text)
{
    return std::string(bold ? "{\\b\\f0\\fs16\\cf" : "{\\f0\\fs16\\cf") + std::to_string(colour) + " " + text + "}\r\n\\par ";
}

TEST_F(Amplifier, ReportOfAPassedAndOfAFailedChannel)
{
    // Braces and backslashes are control characters in RTF. The unit a{b}\c must therefore appear
    // as a\{b\}\\c, or it would break the group structure of the report.
    const std::string passed = ModeCheck(kAdc + "<Volt Unit='a{b}\\c'>25</Volt>");
    const std::string failed = ModeCheck(Replace(kAdc, "'TRUE'", "'False'"), "False");
    Start(Answer("BoardID0/AI0", "ModeCheck", passed) + Answer("BoardID0/AI1", "ModeCheck", failed));
    // Both channels go into one self test; each report is then built from the document of its own
    // channel.
    Ask(10009, Channels({0, 1}));

    const std::string good = Ask(10010, Variant(0)).AsString();
    const std::string wanted = kHeader + Line(true, 0, "Check Passed: True") +
                               Line(true, 0, "- Sensor Excitation Fail:") + Line(true, 0, "Please check external wiring.") +
                               Line(false, 0, "") + Line(true, 0, "ADC 10 V") + Line(false, 0, "Offset ") +
                               Line(false, 0, std::string(24, ' ') + "Result: 0.000123 V") + Line(false, 0, "Gain   ") +
                               Line(false, 0, std::string(24, ' ') + "Result: 1.0001 V/V") +
                               Line(false, 0, "Volt" + std::string(19, ' ') + ":25 a\\{b\\}\\\\c") + kTrailer;
    EXPECT_EQ(good, wanted);
    // Nothing in red in a passed report. The colour table defines red without using \cf1, so the
    // header cannot match.
    EXPECT_EQ(good.find("\\cf1"), std::string::npos);

    const std::string bad = Ask(10010, Variant(1)).AsString();
    EXPECT_NE(bad.find(Line(true, 1, "- Internal Amplifier Error:")), std::string::npos) << bad;
    EXPECT_NE(bad.find(Line(true, 1, "ADC 10 V")), std::string::npos) << bad;
    EXPECT_EQ(bad.rfind(kHeader, 0), 0u);
    // Without this a report shorter than the trailer would make the unsigned subtraction below
    // wrap around.
    ASSERT_GE(bad.size(), kTrailer.size());
    EXPECT_EQ(bad.substr(bad.size() - kTrailer.size()), kTrailer);

    // A channel without a result document: header and trailer.
    EXPECT_EQ(Ask(10010, Variant(2)).AsString(), kHeader + kTrailer);
}

// TEDS

struct TedsCase {
    const char* name;
    std::string rows;
    const char* version;
    // For the old host only the three leading bytes; the test adds the repeated rest.
    std::vector<uint8_t> memory;
    int32_t family;
    const char* id;
    // The exact pages in reading order, which shows where reading stopped as well as what was
    // found.
    std::vector<std::string> pagesRead;
};

// A result other than 0 makes the read of this page fail with that code.
std::string Page(int p, const std::string& text, int result = 0)
{
    return Answer("BoardID0/AI0", "TedsMem" + std::to_string(p), text, result);
}

TEST_F(Amplifier, TedsMemoryOfTheChip)
{
    // The first two hex digits are the chip's family, 0x23, and the last eight the id that is
    // answered, D4E5F6A7.
    const std::string ds2433 = Answer("BoardID0/AI0", "TedsType", "23A1B2C3D4E5F6A7");
    // The first two characters of a page are skipped, so "xx0102" gives 01 02. A page of zeros
    // adds nothing but reading goes on, while one of all F ends it before page 4. A page with an
    // odd number of digits or a non-hex one is dropped whole: "xx01zz" does not even give 01. The
    // old host's page holds 66 digits, or 33 pairs, of which 30 are answered.
    const TedsCase cases[] = {
        {"zeros, data, then erased", ds2433 + Page(0, "0000000000") + Page(1, "xx0102") + Page(2, "xxA0ff") +
                                         Page(3, "FFFFFFFF") + Page(4, "xx0909"),
         "7.1.3", {0x01, 0x02, 0xA0, 0xFF}, 0x23, "D4E5F6A7", {"TedsMem0", "TedsMem1", "TedsMem2", "TedsMem3"}},
        {"family 0x14 reads page 1", Answer("BoardID0/AI0", "TedsType", "14000000000000AB") + Page(0, "xx11") +
                                         Page(1, "xx2233"),
         "7.1.3", {0x22, 0x33}, 0x14, "000000AB", {"TedsMem1"}},
        {"an odd page ends the memory", ds2433 + Page(0, "xx0102") + Page(1, "xx123") + Page(2, "xx4455"), "7.1.3",
         {0x01, 0x02}, 0x23, "D4E5F6A7", {"TedsMem0", "TedsMem1"}},
        {"no hex digits end the memory", ds2433 + Page(0, "xx01zz") + Page(1, "xx4455"), "7.1.3", {}, 0x23, "D4E5F6A7",
         {"TedsMem0"}},
        {"a failing page ends the memory", ds2433 + Page(0, "xx0102") + Page(1, "", 100007), "7.1.3", {0x01, 0x02},
         0x23, "D4E5F6A7", {"TedsMem0", "TedsMem1"}},
        {"an unknown family reads nothing", Answer("BoardID0/AI0", "TedsType", "9900000000000001"), "7.1.3", {}, -1, "",
         {}},
        {"no chip", Answer("BoardID0/AI0", "TedsType", "", -200001), "7.1.3", {}, -1, "", {}},
        {"old host", Page(1, "xx" + std::string("0A0B0C") + std::string(60, '1')), "7.0.9",
         {0x0A, 0x0B, 0x0C}, -1, "", {"TedsMem1"}},
    };
    for (const TedsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.rows, 1, c.version);
        // The input travels in the reply. With element 4 set to 2 the memory comes back as bytes;
        // the cache test leaves the element out and gets text.
        std::vector<Variant> in(5);
        in[4] = Variant(2);
        const Variant reply = Ask(58, Variant(0), Variant(in));
        ASSERT_EQ(reply.Type(), com::VarType::Array);
        std::vector<uint8_t> memory = c.memory;
        if (std::string(c.version) == "7.0.9")
            memory.insert(memory.end(), 27, 0x11);  // 30 pairs in all
        // Element 0 tells whether memory was found, not whether a chip is there: the page without
        // hex digits gives false here, yet still a family and an id.
        EXPECT_EQ(reply.Element(0).AsBoolean(), !memory.empty());
        EXPECT_EQ(reply.Element(1).Bytes(), memory);
        if (std::string(c.version) != "7.0.9") {
            EXPECT_EQ(reply.Element(2).AsInteger(), c.family);
            EXPECT_EQ(reply.Element(3).AsString(), c.id);
        } else {
            EXPECT_EQ(reply.Element(2).Type(), com::VarType::Empty);
        }
        std::vector<std::string> pages;
        // Reads of other items, such as the chip type, are left out.
        for (auto& call : CallsOf("VantGetParamStruct_str"))
            if (call[2].rfind("TedsMem", 0) == 0)
                pages.push_back(call[2]);
        EXPECT_EQ(pages, c.pagesRead);
        EndCase();
    }
}

TEST_F(Amplifier, TedsCacheAndTextAnswer)
{
    // The four TedsType answers serve the four requests in turn: a chip, the same chip in lower
    // case, no chip, and the first chip again. Page 0 holds 41 42, the text "AB", and page 1 ends
    // the memory.
    Start(Answer("BoardID0/AI0", "TedsType", "2D000000000000C1") + Answer("BoardID0/AI0", "TedsType", "2D000000000000c1") +
          Answer("BoardID0/AI0", "TedsType", "", -200001) + Answer("BoardID0/AI0", "TedsType", "2D000000000000C1") +
          Page(0, "xx4142") + Page(1, "FF"));
    // Page 0 is read once each time the memory is fetched, so its count is the number of fetches.
    const auto memoryReads = [&] {
        size_t n = 0;
        for (auto& call : CallsOf("VantGetParamStruct_str"))
            n += call[2] == "TedsMem0" ? 1 : 0;
        return n;
    };
    // Element 4 missing: the memory as text.
    Variant reply = Ask(58, Variant(0), Variant(std::vector<Variant>(4)));
    EXPECT_EQ(reply.Element(1).AsString(), "AB");
    EXPECT_EQ(memoryReads(), 1u);
    // The same chip: answered from the cache.
    reply = Ask(58, Variant(0), Variant(std::vector<Variant>(4)));
    EXPECT_EQ(reply.Element(1).AsString(), "AB");
    // The id comes from the latest type read, in its lower case, while the memory is the cached
    // one: chips are compared without regard to case.
    EXPECT_EQ(reply.Element(3).AsString(), "000000c1");
    EXPECT_EQ(memoryReads(), 1u);
    // No chip clears the cache; the next chip is read again.
    reply = Ask(58, Variant(0), Variant(std::vector<Variant>(4)));
    EXPECT_FALSE(reply.Element(0).AsBoolean());
    EXPECT_EQ(reply.Element(1).AsString(), "");
    reply = Ask(58, Variant(0), Variant(std::vector<Variant>(4)));
    EXPECT_EQ(reply.Element(1).AsString(), "AB");
    EXPECT_EQ(memoryReads(), 2u);
}

}  // namespace
