// An analog channel's settings written to the fake device API (read from
// its call log), the update with the read-back, the channel selections and
// queries, the low-pass choice with its host reports and the board-list
// answers, over a board whose first input has a voltage and a bridge mode.

#include <clocale>
#include <functional>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;
using com::Variant;

namespace {

using orvan_test::Replace;
using Items = std::vector<std::pair<std::string, std::string>>;

// Base of the tests below. Start builds the plug-in, host and boards, and a test then sends host
// messages through Ask or calls the plug-in directly, and checks the channel state or the fake's
// call log. daq_, app_ and boards_ are empty until Start has run.
class Settings : public orvan_test::LoggedOrvanTest {
protected:
    // The plug-in goes first, because it was given the host and its board list was filled together
    // with boards_, which owns the board objects. The base class tears down last, when nothing
    // here uses the fake device API any more.
    void TearDown() override
    {
        daq_ = nullptr;
        app_ = nullptr;
        boards_.clear();
        LoggedOrvanTest::TearDown();
    }
    // The plug-in over the fake with scenario rows, a host with `channels`
    // analog channels, and the boards of the fixture texts in use.
    void Start(const std::vector<std::string>& documents, const std::string& rows = "", int channels = 16)
    {
        // The scenario rows are set before Initialize so that the fake has its answers ready when
        // the plug-in starts to use it. The boards under test come from the documents, added
        // further down.
        Scenario("<Scenario boards='0'>" + rows + "</Scenario>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        // ASSERT macros leave the function with a plain return, which is why both Start overloads
        // are void.
        ASSERT_TRUE(daq_->Loaded());
        app_ = com::MakeObject<host::harness::HostApp>();
        // The host's channels are added before SetApp, so the plug-in meets a host that already
        // has its full channel list.
        for (int i = 0; i < channels; ++i)
            app_->Data().Analog().Add();
        ASSERT_EQ(daq_->SetApp(app_.Get()), com::S_OK);
        // The position in documents becomes the board number, so the first text is boards_[0]. A
        // failure inside the helper stops the remaining boards from being added.
        for (size_t n = 0; n < documents.size(); ++n)
            ASSERT_NO_FATAL_FAILURE(orvan_test::AddUsedBoard(daq_->Boards(), boards_, static_cast<int>(n), documents[n]));
    }
    void Start(const std::string& document = orvan_test::Fixture("ai16_modes.xml"), const std::string& rows = "")
    {
        // The vector is spelled out to pick the other overload; a bare string here would call this
        // same function again.
        Start(std::vector<std::string>{document}, rows);
    }
    // Valid once Start has been given at least one document; with no boards the index would be out
    // of bounds.
    TAIProps& AI0() { return *boards_[0]->AI(0); }
    void Select(const std::string& mode) { orvan_test::SelectMode(AI0(), mode); }
    // The string items written, in order.
    Items Written() const
    {
        Items items;
        // A logged call holds the function name, the target, the item and the value, in that
        // order, so 2 and 3 are the item and its value.
        for (auto& c : CallsOf("VantSetParamStruct_str"))
            items.emplace_back(c[2], c[3]);
        return items;
    }
    Variant Ask(int32_t id, const Variant& param, com::HRESULT expected = com::S_OK)
    {
        // The reply starts empty, so a test that expects an empty reply sees that the handler put
        // nothing in it. The HRESULT is checked here, while the handler's separate result number
        // is not.
        Variant reply;
        int32_t result = -1;
        EXPECT_EQ(daq_->HandleMessage(id, param, &reply, &result), expected) << id;
        return reply;
    }
    static Variant Args(std::vector<Variant> items) { return Variant(std::move(items)); }
    std::string AdvSettings(int ch)
    {
        std::string xml;
        app_->Data().Analog().At(ch).Get_AdvSettings(&xml);
        return xml;
    }

    com::ComPtr<TOrvanDAQ> daq_;
    com::ComPtr<host::harness::HostApp> app_;
    std::vector<std::unique_ptr<TBoard>> boards_;
};

// items holds wanted in this order (other items may come between).
bool InOrder(const Items& items, const Items& wanted)
{
    // One pass with a single cursor: for items Mode, Range, InputType and wanted Mode, InputType
    // the cursor goes 0, 1, stays at 1 for Range, then reaches 2, which is a match. An empty
    // wanted matches anything, and a pair wanted twice must occur twice.
    size_t at = 0;
    for (const auto& item : items)
        if (at < wanted.size() && item == wanted[at])
            ++at;
    return at == wanted.size();
}

// Text for failure messages: each pair as item=value, in the order written.
std::string Show(const Items& items)
{
    std::string text;
    for (const auto& [item, value] : items)
        text += item + "=" + value + "; ";
    return text;
}

// Tests put this in place of kDeclared to get a board whose low-pass is given as an IIR filter.
// The channel then writes IIRFilter_Type, IIRFilter_Order and IIRFilter_Val instead of
// LPFilter_Val. kDeclared must match the fixture text character for character to be found.
const std::string kIIR = "<IIRFilter_Type Count=\"1\"><ID0>Bessel</ID0></IIRFilter_Type>";
const std::string kDeclared = "<LPFilter_Type Count=\"1\"><ID0>Bessel</ID0></LPFilter_Type>";

// One row of the table below. document edits the fixture text before the board is built from it,
// and choose then changes the channel of the finished board, so the first decides what the board
// offers and the second what is selected.
struct WriteCase {
    const char* name;
    std::function<std::string(std::string)> document;
    std::function<void(TAIProps&)> choose;
    Items wanted;     // in this order
    Items absent;     // never written
    // With exact and an empty wanted, the case demands that no item at all is written; the CAN
    // case depends on this.
    bool exact;       // wanted is the whole sequence
};

// Runs WriteChannelSettings for one channel per case. The point is how the selected mode turns
// into device items: CURRENT on a board that declares voltage is written as Mode VOLTAGE without a
// shunt, while a declared CURRENT is written as itself, with ShuntType INTERNAL ahead of Mode.
TEST_F(Settings, ChannelItemsInTheirOrder)
{
    const auto same = [](std::string text) { return text; };
    // Returns a function that selects a mode by name. The name is captured by value because the
    // returned function is stored in the table and runs long after this call is over. If no mode
    // has that name, the selection stays as it was.
    const auto mode = [](const char* name) {
        return [name](TAIProps& ai) {
            for (int32_t i = 0; i < ai.ModeCount(); ++i)
                if (ai.Mode(i)->Name == name)
                    ai.SelectMode(i);
        };
    };
    // The wanted lists follow the order in which the items reach the device, so moving a pair
    // changes what is checked. Cases with exact false leave out items that don't matter to them.
    const WriteCase cases[] = {
        {"voltage", same, [](TAIProps&) {},
         {{"Mode", "VOLTAGE"}, {"Excitation", "0 V"}, {"Range", "10 V"}, {"LPFilter_Val", "Auto"},
          {"HPFilter_Val", "0.1 Hz"}, {"InputType", "DIFF"}},
         {}, true},
        {"CAN", same, [](TAIProps& ai) { ai.CANCapable = ai.UsedAsCAN = true; }, {}, {}, true},
        {"current from voltage", same, mode("CURRENT"), {{"Mode", "VOLTAGE"}}, {{"ShuntType", "INTERNAL"}}, false},
        {"declared current", [](std::string t) { return Replace(t, "Mode=\"BRIDGE\"", "Mode=\"CURRENT\""); },
         mode("CURRENT"), {{"ShuntType", "INTERNAL"}, {"Mode", "CURRENT"}}, {}, false},
        {"temperature from resistance",
         [](std::string t) { return Replace(t, "Mode=\"BRIDGE\"", "Mode=\"RESISTANCE\""); }, mode("TEMPERATURE"),
         {{"Mode", "RESISTANCE"}}, {{"Mode", "TEMPERATURE"}}, false},
        {"bridge with the shunt switch off", same, mode("BRIDGE"),
         {{"Mode", "BRIDGE"}, {"Excitation", "5 V"}, {"InputType", "BRFULL"}, {"BridgeRes", "350 Ohm"},
          {"ShuntType", "OFF"}, {"ShuntResistance", "100000 Ohm"}},
         {{"ShuntType", "INTERNAL"}}, false},
        {"bridge with the shunt switch on", same,
         [&](TAIProps& ai) {
             // The same selection as in the case before, so ShuntOn is the one difference: it
             // turns the written ShuntType from OFF into INTERNAL.
             mode("BRIDGE")(ai);
             ai.ShuntOn = true;
         },
         {{"ShuntType", "INTERNAL"}}, {{"ShuntType", "OFF"}}, false},
        {"short without the input-short feature", same, [](TAIProps& ai) { ai.InputShortOn = true; },
         {{"InputType", "DIFF"}}, {{"InputType", "SHORT"}}, false},
        {"IIR choice not flagged", [](std::string t) { return Replace(t, kDeclared, kIIR); },
         [](TAIProps& ai) { ai.LPOrder()->CurrentValue = kNoValue; },
         {{"IIRFilter_Type", "Bessel"}, {"IIRFilter_Order", "2"}, {"IIRFilter_Val", "Off"}}, {{"LPFilter_Val", "Auto"}},
         false},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new plug-in and a new board, so no choice from one case carries over
        // into the next.
        Start(c.document(orvan_test::Fixture("ai16_modes.xml")));
        c.choose(AI0());
        // The call log keeps growing from case to case. The count taken here marks where this
        // case's own writes begin, and the items in front of it are erased below.
        const size_t before = Written().size();
        daq_->WriteChannelSettings(0, "TOrvanDAQ.AmplUpdate.");
        Items items = Written();
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(before));
        if (c.exact)
            EXPECT_EQ(items, c.wanted) << Show(items);
        else
            EXPECT_TRUE(InOrder(items, c.wanted)) << Show(items);
        // The absent items are looked for in this case's writes alone, since an earlier case may
        // well have written the same pair.
        for (const auto& item : c.absent)
            EXPECT_EQ(std::find(items.begin(), items.end(), item), items.end()) << item.first << "=" << item.second;
        // The plug-in is dropped before the boards it was given, and boards_ is emptied so that
        // AI0() finds the next case's board at index 0. The device API is unloaded last, after its
        // users are gone.
        daq_ = nullptr;
        boards_.clear();
        UnloadDeviceApi();
    }
}

TEST_F(Settings, NumbersAreWrittenWithAPointUnderACommaLocale)
{
    // Copied into a string because the pointer that setlocale returns may refer to a buffer that
    // the next setlocale call overwrites.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Systems spell the locale name in either way. A failed setlocale leaves the locale as it was,
    // so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    Start();
    Select("BRIDGE");
    // Item(-1) is the entry in use. Entry 0 of the bridge excitations is 2.5 V; the default of 5 V
    // has no decimal separator and would prove nothing. Formatted by the locale, the value would
    // come out as 2,5 V.
    AI0().Excitations()->Item(-1)->SelectExcitation(0);
    daq_->WriteChannelSettings(0, "TOrvanDAQ.AmplUpdate.");
    // Put back right after the write: the values are already text in the log, and the locale is
    // global to the process, so later tests would inherit it.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(InOrder(Written(), {{"Excitation", "2.5 V"}})) << Show(Written());
}

TEST_F(Settings, AFailingItemIsLoggedAndTheRestIsWritten)
{
    // The row makes the fake return result 100007 for the Range item of this one channel.
    // InputType comes after Range in the writing order, so finding it shows that the error did not
    // end the sequence.
    Start(orvan_test::Fixture("ai16_modes.xml"), "<Answer target='BoardID0/AI0' item='Range' value='' result='100007'/>");
    daq_->WriteChannelSettings(0, "TOrvanDAQ.AmplUpdate.");
    EXPECT_TRUE(InOrder(Written(), {{"Range", "10 V"}, {"InputType", "DIFF"}})) << Show(Written());
    // The log line starts with the prefix passed to WriteChannelSettings and names the function
    // VantSetParam_str, whereas the call list records it as VantSetParamStruct_str.
    EXPECT_NE(DaqLog().find("TOrvanDAQ.AmplUpdate.VantSetParam_str(BoardID0/AI0, Range, 10 V)"), std::string::npos);
}

// Message 8 selects the second range, message 35 writes it, updates the
// channel on its board and reads the board's settings back.
TEST_F(Settings, ApplyWritesUpdatesAndReadsBack)
{
    Start();
    // The answer is the gain of the range now selected, 1.0 for position 1. At this point the
    // choice is held in the channel, and message 33 reports it as not yet applied until message 35
    // has run.
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(1), Variant(0)})).AsDouble(), 1.0);
    EXPECT_TRUE(Ask(33, Variant(0)).AsBoolean());
    EXPECT_TRUE(Ask(35, Variant(0)).AsBoolean());
    // The read-back has kept the second range, so the position is still 1 after the round trip.
    EXPECT_EQ(Ask(7, Variant(0)).AsInteger(), 1);
    EXPECT_FALSE(Ask(33, Variant(0)).AsBoolean());
    const auto calls = Calls();
    // calls.size() stands for not found. range and update end up at the last match and readBack at
    // the first, so the checks demand that no Range is written after the last update and none is
    // read before it. A missing update fails too, because readBack can't be larger than
    // calls.size().
    size_t range = calls.size(), update = calls.size(), readBack = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i][0] == "VantSetParamStruct_str" && calls[i][2] == "Range")
            range = i;
        if (calls[i][0] == "VantSetParam_i32" && calls[i][1] == "0" && calls[i][2] == "23" && calls[i][3] == "0")
            update = i;
        if (calls[i][0] == "VantGetParamStruct_str" && calls[i][2] == "Range" && readBack == calls.size())
            readBack = i;
    }
    ASSERT_LT(range, calls.size());
    EXPECT_LT(range, update);
    EXPECT_LT(update, readBack);
    EXPECT_LT(readBack, calls.size());
}

TEST_F(Settings, ReadBackKeepsTheMadeUpModeAndUnreadableNumbers)
{
    // The board declares RESISTANCE, and TEMPERATURE is a mode the plug-in derives from it. The
    // device knows just the declared one.
    const std::string document =
        Replace(orvan_test::Fixture("ai16_modes.xml"), "Mode=\"BRIDGE\"", "Mode=\"RESISTANCE\"");
    // The device reports RESISTANCE although TEMPERATURE is selected, and an excitation that has
    // no number in it. The first must not switch the channel's mode and the second must leave the
    // old value in place.
    Start(document, "<Answer target='BoardID0/AI0' item='Mode' value='RESISTANCE'/>"
                    "<Answer target='BoardID0/AI0' item='Excitation' value='x V'/>");
    Select("TEMPERATURE");
    // Taken before the update, so the check compares with the value in use rather than a fixed
    // number.
    const double excitation = AI0().Excitations()->Item(-1)->Excitation(-1);
    EXPECT_TRUE(daq_->AmplUpdate(0));
    EXPECT_EQ(AI0().Mode(-1)->Name, "TEMPERATURE");
    EXPECT_EQ(AI0().Excitations()->Item(-1)->Excitation(-1), excitation);
}

TEST_F(Settings, RangeAndHighPassSelections)
{
    Start();
    // A reference into the channel's current mode, so the fields set here are the ones that
    // message 8 works with. The limits allow gains from 0.1 to 100.
    TRangeList& ranges = *AI0().Ranges();
    ranges.Programmable = true;
    ranges.MinGain = 0.1;
    ranges.MaxGain = 100;
    // Position 204 takes the third argument as a custom range. A range of 10 gives gain 0.5, which
    // lies inside the limits and is also what the listed position 0 answers.
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(204), Variant(10.0)})).AsDouble(), 0.5);
    EXPECT_EQ(ranges.SelectedPosition(), 204);
    // Both flags are cleared so that the repeat of the same selection can be seen to leave Changed
    // false: asking again for what is already set must not mark the channel for writing.
    AI0().Changed = AI0().Changed2 = false;
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(204), Variant(10.0)})).AsDouble(), 0.5);
    EXPECT_FALSE(AI0().Changed);
    // Going back to a listed range has to drop the custom gain and the output offset. Changed is
    // set although the gain is 0.5 before and after, so the selection counts and not just the
    // gain.
    ranges.OutputOffset = 50;
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(0), Variant(0)})).AsDouble(), 0.5);
    EXPECT_EQ(ranges.CustomGain(), kNoValue);
    EXPECT_EQ(ranges.OutputOffset, 0);
    EXPECT_TRUE(AI0().Changed);
    Ask(8, Args({Variant(0), Variant(204), Variant(0.0)}), com::E_INVALIDARG);  // no finite gain

    AI0().Changed = false;
    // The answer is the value in use: 0.3 is refused and 0.1 stays, without an error and without
    // marking the channel as changed.
    EXPECT_EQ(Ask(38, Args({Variant(0), Variant(0.3)})).AsDouble(), 0.1);  // not offered
    EXPECT_FALSE(AI0().Changed);
    EXPECT_EQ(Ask(38, Args({Variant(0), Variant(1.0)})).AsDouble(), 1.0);
    EXPECT_TRUE(AI0().Changed);
}

TEST_F(Settings, ShuntAndOffsetQueriesStayInsideTheirLists)
{
    // The added attributes give the bridge ranges an input offset from -50 to 50. The voltage
    // ranges get none, which the end of this test relies on.
    const std::string document = Replace(orvan_test::Fixture("ai16_modes.xml"), "AmplRangeMin=\"0.1\"",
                                         "MinInputOffset=\"-50\" MaxInputOffset=\"50\" AmplRangeMin=\"0.1\"");
    Start(document);
    Select("BRIDGE");
    EXPECT_EQ(Ask(67, Args({Variant(0), Variant(0)})).AsDouble(), 100000);
    // The shunt list has one entry, so 1 is just past its end. For these messages -1 is an error
    // as well and does not mean the current entry, as it does in the list methods.
    for (int32_t i : {-1, 1}) {
        Ask(65, Args({Variant(0), Variant(i)}), com::E_INVALIDARG);
        Ask(67, Args({Variant(0), Variant(i)}), com::E_INVALIDARG);
    }
    // The rejected calls must not have moved the selection.
    EXPECT_EQ(AI0().ShuntTypes()->Selected, 0);
    EXPECT_EQ(Ask(65, Args({Variant(0), Variant(0)})).AsInteger(), 0);
    EXPECT_TRUE(Ask(10007, Variant(0)).AsBoolean());

    // Message 76 depends on the range as well as on the offset: with a usable gain it answers a
    // number, and with gain 0 the same offset of 10 gives kNoValue.
    AI0().Ranges()->InputOffset = 10;
    EXPECT_NE(Ask(76, Variant(0)).AsDouble(), kNoValue);
    AI0().Ranges()->Range(-1)->Gain = 0;  // a range without span
    EXPECT_EQ(Ask(76, Variant(0)).AsDouble(), kNoValue);
    Select("VOLTAGE");  // its ranges take no input offset
    for (int32_t id : {76, 77, 78})
        EXPECT_EQ(Ask(id, Variant(0)).AsDouble(), kNoValue) << id;
}

TEST_F(Settings, BalanceQuestionAsksTheHostOnlyForOtherBoards)
{
    // Two boards that differ in their name: the first is renamed to the multi type, which answers
    // message 99 by itself, and the second keeps its name and has to ask the host.
    const std::string multi = Replace(orvan_test::Fixture("ai16_modes.xml"), "ORVAN-3120-LV", "ORVAN-7402-MULTI-8-D");
    Start({multi, orvan_test::Fixture("ai16_modes.xml")});
    app_->Requests().SetRequest7Answer(Variant(true));
    EXPECT_TRUE(Ask(99, Variant(0)).AsBoolean());
    EXPECT_TRUE(app_->Requests().Sent().empty());
    // Channel 16 is on the second board. The plug-in sends the host request 7, and the host's true
    // comes back as false, so the reply is the opposite of the host's answer.
    EXPECT_FALSE(Ask(99, Variant(16)).AsBoolean());
    ASSERT_EQ(app_->Requests().Sent().size(), 1u);
    EXPECT_EQ(app_->Requests().Sent()[0].messageId, 7);
}

TEST_F(Settings, LowPassValuesAndTheirManualFlag)
{
    Start();
    // This value does not count as a manual choice, so the flag is False. The next call with
    // kNoValue does, and the flag turns True.
    daq_->SetLowPassFilter(0, 1e7);
    EXPECT_NE(AdvSettings(0).find("<FilterIsManual>False</FilterIsManual>"), std::string::npos) << AdvSettings(0);
    // rfind with position 0 tests for a prefix: the text handed to the host starts with the
    // element itself, without an XML declaration.
    EXPECT_EQ(AdvSettings(0).rfind("<AdvSettings", 0), 0u) << AdvSettings(0);
    // kNoValue is stored like any other manual value and appears in the host's text as -9999, so
    // reading it back succeeds and returns kNoValue instead of reporting that no value is there.
    EXPECT_EQ(daq_->SetLowPassFilter(0, kNoValue), kNoValue);
    EXPECT_NE(AdvSettings(0).find("<FilterIsManual>True</FilterIsManual>"), std::string::npos) << AdvSettings(0);
    EXPECT_NE(AdvSettings(0).find("<FilterValue>-9999</FilterValue>"), std::string::npos) << AdvSettings(0);
    double manual = 0;
    EXPECT_TRUE(daq_->ReadManualFilter(0, manual));
    EXPECT_EQ(manual, kNoValue);

    // The host runs at 1000 Hz, the board at 10000 Hz: with alias-free
    // filters the value is limited to 0.3 x the board's rate.
    boards_[0]->BoardSampleRate = 10000;
    boards_[0]->OverSamplingOn = false;
    daq_->SetAliasFree(true);
    // The request of 20000 is above 0.3 x 10000 = 3000, so it is lowered to 3000 and the lowered
    // value is the answer.
    EXPECT_EQ(daq_->SetLowPassFilter(0, 20000), 3000);

    // The other elements of the host's text stay.
    app_->Data().Analog().At(1).Set_AdvSettings("<AdvSettings><Board><SRDiv>2</SRDiv></Board></AdvSettings>");
    // The filter entries are merged into the text that is already there: SRDiv survives, and the
    // value 500 can be read back.
    daq_->WriteManualFilter(1, true, 500);
    EXPECT_NE(AdvSettings(1).find("<SRDiv>2</SRDiv>"), std::string::npos) << AdvSettings(1);
    EXPECT_TRUE(daq_->ReadManualFilter(1, manual));
    EXPECT_EQ(manual, 500);
}

// Another low-pass order or type keeps the value in use.
TEST_F(Settings, LowPassOrderAndTypeChangesKeepTheValue)
{
    // The IIR filter is used here because it offers several orders to choose from, which message
    // 39 confirms.
    Start(Replace(orvan_test::Fixture("ai16_modes.xml"), kDeclared, kIIR));
    EXPECT_GT(Ask(39, Variant(0)).AsInteger(), 1);
    const double value = Ask(41, Args({Variant(0), Variant(300.0)})).AsDouble();
    EXPECT_EQ(value, 300);
    // Message 44 takes the order itself, not its position in the list: 4 selects the entry whose
    // Order is 4. An order that is not offered, such as 7 below, leaves 4 in place and answers it.
    EXPECT_EQ(Ask(44, Args({Variant(0), Variant(4)})).AsInteger(), 4);
    EXPECT_EQ(AI0().LPFilters()->Type(-1)->Order(-1)->Order, 4);
    // With -1 message 40 just reports the value in use, still 300 after the change of order.
    EXPECT_EQ(Ask(40, Args({Variant(0), Variant(-1)})).AsDouble(), value);
    // The type is matched without regard to case and answered in capitals.
    EXPECT_EQ(Ask(47, Args({Variant(0), Variant("be")})).AsString(), "BE");
    EXPECT_EQ(Ask(44, Args({Variant(0), Variant(7)})).AsInteger(), 4);  // no such order
    EXPECT_EQ(Ask(40, Args({Variant(0), Variant(-1)})).AsDouble(), value);
}

TEST_F(Settings, FilterReportsToTheHost)
{
    Start(Replace(orvan_test::Fixture("ai16_modes.xml"), kDeclared, kIIR));
    boards_[0]->BoardSampleRate = 10000;
    // Channel -1 asks for the whole host list instead of one channel. A reported channel gets two
    // requests, 124 with an integer and then 10000 without a parameter, so two entries here mean
    // one channel.
    daq_->ReportFilters(-1, 1000);
    auto sent = app_->Requests().Sent();
    ASSERT_EQ(sent.size(), 2u);  // only channel 0 has modes
    EXPECT_EQ(sent[0].channel, 0);
    EXPECT_EQ(sent[0].messageId, 124);
    EXPECT_EQ(sent[0].param.Type(), com::VarType::I4);
    EXPECT_EQ(sent[1].messageId, 10000);
    EXPECT_TRUE(sent[1].param.IsEmpty());

    boards_[0]->BoardSampleRate = 0;  // no rate and no manual value: not reported
    daq_->ReportFilters(-1, 1000);
    // Sent() keeps all requests since the start, so an unchanged size means that nothing more was
    // sent.
    EXPECT_EQ(app_->Requests().Sent().size(), 2u);

    boards_[0]->BoardSampleRate = 10000;
    // The mode change sends nothing itself but leaves a report due. The next message delivers it,
    // 2 + 2 = 4 entries, and the second message 12 finds nothing left to report.
    Ask(4, Args({Variant(0), Variant("CURRENT")}));
    EXPECT_EQ(app_->Requests().Sent().size(), 2u);
    Ask(12, Variant());
    EXPECT_EQ(app_->Requests().Sent().size(), 4u);  // reported before that message
    Ask(12, Variant());
    EXPECT_EQ(app_->Requests().Sent().size(), 4u);
}

TEST_F(Settings, BoardListAnswers)
{
    std::string name;
    // An empty list gives a plug-in without boards. The queries still succeed, with an empty name
    // and -1 samples, so a caller has to look at the values and not just at the HRESULT.
    Start(std::vector<std::string>{});
    ASSERT_EQ(daq_->GetDeviceName(&name), com::S_OK);
    EXPECT_EQ(name, "");
    int32_t samples = 0;
    ASSERT_EQ(daq_->GetMaxBufferSamples(&samples), com::S_OK);
    EXPECT_EQ(samples, -1);
    EXPECT_EQ(Ask(50000, Args({Variant(0)})).AsString(), "");
    daq_ = nullptr;
    UnloadDeviceApi();

    // Moves the board to slot 4 and makes its channel numbers begin at 1, so that channel 2 is
    // answered as 4/3: slot 4, and 2 + 1.
    const std::string slot4 = Replace(Replace(orvan_test::Fixture("ai16_modes.xml"), "<SlotNo>3</SlotNo>",
                                              "<SlotNo>4</SlotNo>"),
                                      "<AI>0</AI>", "<AI>1</AI>");
    Start({slot4});
    ASSERT_EQ(daq_->GetDeviceName(&name), com::S_OK);
    EXPECT_EQ(name, "ORVAN-3120-LV");
    EXPECT_EQ(Ask(50000, Args({Variant(2)})).AsString(), "4/3");
    EXPECT_EQ(Ask(61, Args({Variant(0), Variant("BRFULL")})).AsString(), "UNKNOWN");  // VOLTAGE has none
    Select("BRIDGE");
    AI0().Changed = false;
    // 120 is not among the bridge resistances offered, so the answer is the 350 in use and the
    // channel is not marked as changed.
    EXPECT_EQ(Ask(63, Args({Variant(0), Variant(120.0)})).AsDouble(), 350);
    EXPECT_FALSE(AI0().Changed);
    daq_ = nullptr;
    boards_.clear();
    UnloadDeviceApi();

    const std::string doc = orvan_test::Fixture("ai16_modes.xml");
    Start({doc, doc, doc});
    // The products are 1024 x 8 = 8192 and 2048 x 2 = 4096. The answer is the largest product of
    // one board; pairing the largest size with the largest count would give 16384.
    boards_[0]->BlockSize = 1024;
    boards_[0]->BlockCount = 8;
    boards_[1]->BlockSize = 2048;
    boards_[1]->BlockCount = 2;
    ASSERT_EQ(daq_->GetDeviceName(&name), com::S_OK);
    EXPECT_EQ(name, "3 Orvans");
    ASSERT_EQ(daq_->GetMaxBufferSamples(&samples), com::S_OK);
    EXPECT_EQ(samples, 8192);
}

}  // namespace

// ---- counters and digital inputs -----------------------------------------------

namespace {

// The counter fixture board with a counter CNT0 of three modes, a board
// counter, and lines 0..7 (line 0 with levels and a coupling list).
std::string CounterBoard(const std::string& threshold = "<Threshold Unit=\"mV\" Programmable=\"true\" "
                                                        "ProgMin=\"AI_Range\" ProgMax=\"AI_Range\" Count=\"1\">"
                                                        "<ID0>1500</ID0></Threshold>")
{
    // The lists are uneven on purpose of the checks: OFF, 10 and 2.5 us become 0, 10000 and 2500
    // ns, and the high-pass list has its largest entry, 200, in the middle, so taking the last
    // entry would be noticed. PulseWidth alone has a Source_B.
    const std::string cnt0 =
        "<CNT0 Default=\"Events\"><Mode Mode=\"Events\">"
        "<Source_A Count=\"2\"><ID0>IN0</ID0><ID1>IN1</ID1></Source_A>"
        "<Filter_A Unit=\"us\" Count=\"3\"><ID0>OFF</ID0><ID1>10</ID1><ID2>2.5</ID2></Filter_A>" +
        threshold +
        "<Retrigger Unit=\"V\" Count=\"1\"><ID0>0.5</ID0></Retrigger>"
        "<HPFilter_Val_A Count=\"3\"><ID0>0</ID0><ID1>200</ID1><ID2>100</ID2></HPFilter_Val_A></Mode>"
        "<Mode Mode=\"PulseWidth\"><Source_A Count=\"1\"><ID0>IN0</ID0></Source_A>"
        "<Source_B Count=\"2\" Default=\"1\"><ID0>IN1</ID0><ID1>IN2</ID1></Source_B></Mode>"
        "<Mode Mode=\"Period\"><Source_A Count=\"1\"><ID0>IN2</ID0></Source_A></Mode>"
        "<Mode_Sub Count=\"1\"><ID0>PulseWidth</ID0></Mode_Sub></CNT0>"
        "<BoardCNT0><Mode Mode=\"Events\"><Source_A Count=\"1\"><ID0>ACQ_CLK</ID0></Source_A></Mode></BoardCNT0>";
    std::string doc = Replace(orvan_test::Fixture("counter.xml"), "<Discret0><Mode Mode=\"DI\"/></Discret0>",
                              "<Discret0><Mode Mode=\"DI\"/>" + threshold +
                                  "<Retrigger Count=\"1\"><ID0>0.2</ID0></Retrigger>"
                                  "<HPFilter_Val Count=\"2\"><ID0>0</ID0><ID1>10</ID1></HPFilter_Val></Discret0>");
    // The counter takes the place of a marker comment in counter.xml, so that comment must stay in
    // the fixture word for word.
    return Replace(doc, "<!-- Eight input lines. -->", cnt0);
}

// The element texts of the document's root children, in order, with the
// attributes of their Item children.
std::vector<std::string> Children(TXMLSetup& xml)
{
    // Turns each child into one line that can be compared as text: a Pins element with the item
    // IN0 at index 0 gives "Pins= [IN0:0]". Children that are not called Item are left out, which
    // is why TrigLevels shows up without content and is checked separately.
    std::vector<std::string> out;
    for (NodePtr child = xml.StartNode->FirstChild(); child; child = child->NextSibling()) {
        if (!TXMLSetup::IsElementNode(child))
            continue;
        std::string text = child->NodeName() + "=" + xml.GetNodeText(child);
        for (NodePtr item = child->FirstChild(); item; item = item->NextSibling()) {
            if (!TXMLSetup::IsElementNode(item) || item->NodeName() != "Item")
                continue;
            std::string attrs;
            // The attributes are read in this fixed order, so the result does not depend on their
            // order in the document.
            for (const char* name : {"Name", "Index", "ID", "Supports", "Value_ns"})
                if (xml.HasAttr(item, name))
                    attrs += (attrs.empty() ? "" : ":") + xml.ReadNodePropStr(item, name, "");
            text += " [" + attrs + "]";
        }
        out.push_back(text);
    }
    return out;
}

// A call's function, board, command and value.
std::vector<std::string> First4(std::vector<std::string> call)
{
    // A longer call is cut and a shorter one is padded with empty strings, so the comparison fails
    // cleanly instead of reading past the end.
    call.resize(4);
    return call;
}

}  // namespace

// Adds a host with counters and digital lines to the base class, and a mark in the call log so
// that several runs in one test can be told apart.
class CounterSettings : public Settings {
protected:
    void StartCounters(const std::string& document = CounterBoard(), const std::string& rows = "")
    {
        Start(std::vector<std::string>{document}, rows, 0);
        // A slot number that the tests can recognise in names such as CNT 7/5 and 7/0.
        boards_[0]->SlotNo = 7;
        for (int i = 0; i < 3; ++i)
            app_->Data().Counters().Add();
        for (int i = 0; i < 8; ++i)
            app_->Data().Digital().Add();
    }
    // A new plug-in over the same call log; Mark() is where its calls begin.
    void Restart(const std::string& document = CounterBoard())
    {
        daq_ = nullptr;
        app_ = nullptr;
        boards_.clear();
        // Set before the new start, so Recent() also covers whatever the plug-in calls while
        // starting up. Unlike the case loop above, the device API stays loaded here.
        mark_ = Calls().size();
        StartCounters(document);
    }
    std::vector<std::vector<std::string>> Recent() const
    {
        auto calls = Calls();
        // Without a Restart the mark is 0 and the whole log is returned. The minimum keeps the
        // erase inside the list if the log is shorter than the mark.
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, calls.size())));
        return calls;
    }
    Items RecentItems() const
    {
        Items items;
        for (auto& c : Recent())
            if (c[0] == "VantSetParamStruct_str")
                items.emplace_back(c[2], c[3]);
        return items;
    }
    host::harness::HostCNTChannel& Host(int i) { return app_->Data().Counters().At(i); }
    size_t mark_ = 0;
};

TEST_F(CounterSettings, CounterCapabilityDocuments)
{
    StartCounters();
    const auto doc = daq_->BuildCNTCapability(0);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->StartNode->NodeName(), "CNTChannel");
    const std::vector<std::string> children = Children(*doc);
    // The order of the elements is part of the check. -1 marks a mode or sensor this counter does
    // not support, and Pins lists the Source_A names of the Events mode, so IN2 of the other modes
    // is missing.
    const std::vector<std::string> expected = {
        "CounterType=3", "CounterVersion=1", "NamePrefix=CNT 7/5", "SupportsTrigLevels=True",
        "PeriodBaseClock=80000000", "EdgeBaseClock=80000000", "DICount=2", "DefaultBaseMode=1",
        "DefaultCountingMode=0",
        "BaseModeSupport= [AngleSensor:Yes] [EventCounting:Yes] [Timing:Yes]",
        "CountingModeSupportID= [Simple:0] [Gated:-1] [UpDown:-1] [EncoderCount:-1]",
        "CNTSensorSupportId= [Encoder:-1] [Tacho:0] [Geartooth:0] [GeartoothWithZero:-1] "
        "[GeartoothWithMissingTeeth:0] [GeartoothWithDoubleTeeth:0] [LinearEncoder:-1] [LinearPulsesSensor:0]",
        "TimingModeSupportID= [Period:4] [PulseWidth:5] [DutyCycle:6] [EdgeSeparation:-1] [Frequency:-1]",
        "TrigLevels=", "Pins= [IN0:0] [IN1:1]", "Filters= [0:0] [1:10000] [2:2500]"};
    EXPECT_EQ(children, expected);
    const NodePtr input = doc->FindNode(doc->FindNode(doc->StartNode, "TrigLevels"), "Input");
    ASSERT_TRUE(input);
    EXPECT_EQ(doc->ReadNodePropStr(input, "Index", ""), "Global");
    // Levels are given in mV. The AI_Range limits come out as -300000 and 300000, and the single
    // retrigger entry of 0.5 V is both minimum and maximum, 500.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"Programmable", "True"}, {"MinTrigLevel", "-300000"}, {"MaxTrigLevel", "300000"},
             {"MinReTrigLevel", "500"}, {"MaxReTrigLevel", "500"}})
        EXPECT_EQ(doc->GetNodeText(doc->FindNode(input, name)), value) << name;

    // Index 2 is the board's own counter and index 3 is past the last one, which gives a null
    // document instead of an error.
    const auto board = daq_->BuildCNTCapability(2);
    ASSERT_TRUE(board);
    const std::vector<std::string> bc = Children(*board);
    ASSERT_GE(bc.size(), 4u);
    std::string saved;
    board->SaveToString(saved);
    // The prefix ends in a space, so it is looked for in the saved text together with its tags.
    EXPECT_NE(saved.find("<NamePrefix>BdCNT </NamePrefix>"), std::string::npos) << saved;
    EXPECT_EQ(bc[3], "SupportsTrigLevels=False");
    EXPECT_FALSE(daq_->BuildCNTCapability(3));
}

TEST_F(CounterSettings, AFixedThresholdAndTheDigitalInputDocument)
{
    // No Programmable attribute and no unit: the threshold is fixed, and 2.5 is read as volts and
    // reported as 2500 mV.
    StartCounters(CounterBoard("<Threshold Count=\"1\"><ID0>2.5</ID0></Threshold>"));
    const auto doc = daq_->BuildCNTCapability(0);
    ASSERT_TRUE(doc);
    const NodePtr input = doc->FindNode(doc->FindNode(doc->StartNode, "TrigLevels"), "Input");
    EXPECT_EQ(doc->GetNodeText(doc->FindNode(input, "Programmable")), "False");
    EXPECT_EQ(doc->GetNodeText(doc->FindNode(input, "FixedTrigLevel")), "2500");
    EXPECT_EQ(doc->GetNodeText(doc->FindNode(input, "FixedReTrigLevel")), "500");

    const auto di = daq_->BuildDICapability(0);
    ASSERT_TRUE(di);
    EXPECT_EQ(di->StartNode->NodeName(), "DIChannel");
    const std::vector<std::string> children = Children(*di);
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0], "BasicInfo=7/0");
    EXPECT_EQ(children[1], "SupportsInvert=False");
    EXPECT_EQ(children[2], "SupportsTrigLevels=True");
    EXPECT_EQ(di->GetNodeText(di->FindNode(di->FindNode(di->StartNode, "Coupling"), "SupportsACDC")), "True");
    // Coupling comes from the high-pass list: the entry 0 turns into DC, and 10 into 10000 Hz.
    EXPECT_NE(children[3].find("[0:DC] [1:10000 Hz]"), std::string::npos) << children[3];
    EXPECT_EQ(children[4].rfind("TrigLevels=", 0), 0u);
    const NodePtr levels = di->FindNode(di->StartNode, "TrigLevels");
    EXPECT_EQ(di->GetNodeText(di->FindNode(levels, "MinTrigLevel")), "2500");
    EXPECT_EQ(di->GetNodeText(di->FindNode(levels, "MaxReTrigLevel")), "200");
}

TEST_F(CounterSettings, CapabilityMessagesAnswerANewDocumentEachTime)
{
    StartCounters();
    // The cast picks the channel interface through which the object is handed over as IUnknown.
    com::ComPtr<com::IUnknown> channel(static_cast<host::ICNTChannel*>(&Host(0)));
    const Variant first = Ask(20000, Args({Variant(channel), Variant(0)}));
    const Variant second = Ask(20000, Args({Variant(channel), Variant(0)}));
    ASSERT_EQ(first.Type(), com::VarType::Interface);
    EXPECT_NE(first.AsInterface().Get(), second.AsInterface().Get());
    // The reply holds the only reference: the plug-in keeps none, so the
    // host's release frees the document.
    com::IUnknown* document = first.AsInterface().Get();
    // Release returns the count that is left, so the pair reads it without changing it: 1 is the
    // reference held by first, which also keeps the plain pointer valid here.
    document->AddRef();
    EXPECT_EQ(document->Release(), 1u);
    ASSERT_TRUE(com::QueryAs<dom::IDOMDocument>(document));
    EXPECT_EQ(com::QueryAs<dom::IDOMDocument>(document)->DocumentElement()->NodeName(), "CNTChannel");
    // A number in place of the channel object gives an empty reply with S_OK, while a real channel
    // with an index past the counters is an invalid argument.
    EXPECT_TRUE(Ask(20000, Args({Variant(0), Variant(0)})).IsEmpty());
    Ask(20000, Args({Variant(channel), Variant(9)}), com::E_INVALIDARG);
    EXPECT_EQ(Ask(20101, Args({Variant(channel), Variant(0)})).Type(), com::VarType::Interface);
}

TEST_F(CounterSettings, CntSetHWWritesTheHostSettings)
{
    struct Case {
        const char* name;
        std::function<void(host::harness::CounterSettings&)> set;
        Items wanted;
        bool holdLast;
    } cases[] = {
        {"duty cycle",
         [](auto& s) {
             // Base mode 2 with counting mode 6 is DutyCycle in the capability document. The
             // device has no such mode here: it is written as PulseWidth with IN0 on both sources
             // and Period as the sub mode. Filter index 1 is the entry 10 and goes to all three
             // inputs.
             s.baseMode = 2;
             s.countingMode = 6;
             s.filterIndex = 1;
         },
         {{"CounterMode", "PulseWidth"}, {"Source_A", "IN0"}, {"Source_B", "IN0"}, {"ModeSub", "Period"},
          {"InputSub", "Event_Main"}, {"Filter_A", "10"}, {"Filter_B", "10"}, {"Filter_Z", "10"}},
         true},
        {"a source beyond the names and the off filter",
         [](auto& s) {
             // Index 9 is past the input names and is written as IN2. UsedSub is expected twice,
             // first False and then True, so both writes must be there in that order.
             s.source1 = 9;
             s.invert1 = true;
         },
         {{"CounterMode", "Events"}, {"Source_A", "IN2"}, {"Inverted_A", "True"}, {"RepeatLastValue", "True"},
          {"CountDown", "False"}, {"Reset", "False"}, {"UsedSub", "False"}, {"UsedSub", "True"},
          {"ModeSub", "TwoPulseEdgeSep"}, {"InputSub", "Auto"}, {"Filter_A", "Off"}, {"Filter_B", "Off"},
          {"Filter_Z", "Off"}},
         false},
        {"sub timing of an event counter",
         [](auto& s) {
             // Both options are negations or variants of a default: noRepeatLastValue turns
             // RepeatLastValue to False, and resetOnRestart changes Reset from False to OnRestart.
             s.subTiming = true;
             s.noRepeatLastValue = true;
             s.resetOnRestart = true;
         },
         {{"RepeatLastValue", "False"}, {"Reset", "OnRestart"}, {"ModeSub", "TwoPulseEdgeSep"}, {"InputSub", "Auto"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restart comes before the settings are made, because it creates a new host and Host(0)
        // then refers to its channel.
        Restart();
        c.set(Host(0).settings);
        ASSERT_TRUE(daq_->CntSetHW(0, false));
        EXPECT_TRUE(InOrder(RecentItems(), c.wanted)) << Show(RecentItems());
        const TCNTProps& counter = *boards_[0]->CNT(0);
        EXPECT_EQ(counter.HoldLast, c.holdLast);
        EXPECT_TRUE(counter.SecondWord);
        // The counter's update command comes last.
        ASSERT_FALSE(Recent().empty());
        EXPECT_EQ(First4(Recent().back()), (std::vector<std::string>{"VantSetParam_i32", "1", "24", "0"}));
    }
}

TEST_F(CounterSettings, ResetAtStartUpdatesAtOnceAndBadIndexesWriteNothing)
{
    StartCounters();
    Host(0).settings.resetAtStart = true;
    Host(0).settings.resetOnSignal = true;
    ASSERT_TRUE(daq_->CntSetHW(0, true));
    const auto calls = Calls();
    // 0 means not found, which the check reset > 0 relies on. update keeps the first update
    // command, so the order tested is Reset True, the immediate update, then Reset OnSignal.
    size_t reset = 0, update = 0, onSignal = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].size() > 3 && calls[i][2] == "Reset" && calls[i][3] == "True")
            reset = i;
        if (calls[i][0] == "VantSetParam_i32" && !update)
            update = i;
        if (calls[i].size() > 3 && calls[i][2] == "Reset" && calls[i][3] == "OnSignal")
            onSignal = i;
    }
    EXPECT_TRUE(reset > 0 && reset < update && update < onSignal) << reset << " " << update << " " << onSignal;
    EXPECT_EQ(CallsOf("VantSetParam_i32").size(), 3u);  // at once, after the trigger levels, and last
    // Every input of the counter has its level sub-channel with AllSubChannels.
    EXPECT_TRUE(boards_[0]->CNT(0)->SubChannelOn[0] && boards_[0]->CNT(0)->SubChannelOn[1]);
    // The Events mode has two inputs, so the third sub-channel stays off.
    EXPECT_FALSE(boards_[0]->CNT(0)->SubChannelOn[2]);

    // Each setting is one step outside its range: there are three base modes and three filters,
    // numbered 0 to 2, and -1 is below the first source. The settings are checked before anything
    // is written, so the device must not be left half configured.
    for (auto set : std::vector<std::function<void(host::harness::CounterSettings&)>>{
             [](auto& s) { s.baseMode = 3; }, [](auto& s) { s.source2 = -1; }, [](auto& s) { s.filterIndex = 3; }}) {
        Restart();
        set(Host(0).settings);
        EXPECT_THROW(daq_->CntSetHW(0, false), com::EComError);
        EXPECT_TRUE(RecentItems().empty()) << Show(RecentItems());
    }
}

TEST_F(CounterSettings, TriggerLevelsAreWrittenAndReadBack)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
    // One answer has a decimal point and the other a comma. Both must be understood, whatever the
    // locale in force.
    StartCounters(CounterBoard(), "<Answer target='BoardID0/CNT0' item='Threshold' value='1.498'/>"
                                  "<Answer target='BoardID0/CNT0' item='Retrigger' value='0,2'/>");
    // The reply goes in filled with the wanted levels in mV and comes back with the levels the
    // device reports, so Ask with its empty reply can't be used. 1500 is written as 1.5 and read
    // back as 1498, 500 is written as 0.5 and read back as 200.
    const Variant reply = [&] {
        Variant r(std::vector<Variant>{Variant(1500), Variant(500)});
        int32_t result = 0;
        EXPECT_EQ(daq_->HandleMessage(19001, Args({Variant(0), Variant(0), Variant(0)}), &r, &result), com::S_OK);
        return r;
    }();
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(InOrder(Written(), {{"Threshold", "1.5"}, {"Retrigger", "0.5"}})) << Show(Written());
    ASSERT_TRUE(reply.IsArray());
    EXPECT_EQ(reply.Element(0).AsInteger(), 1498);
    EXPECT_EQ(reply.Element(1).AsInteger(), 200);
    if (!comma)
        GTEST_LOG_(INFO) << "the de_DE.UTF-8 locale is not installed; checked under the C locale only";

    // Message 19000: the host's levels, the largest high-pass entry for a
    // counter's filter index above 0, then the update.
    Host(0).Trig(0).threshold = 2500;
    Host(0).Trig(0).retrigger = 100;
    Host(0).Trig(0).filterIndex = 1;
    Ask(19000, Args({Variant(0), Variant(0)}));
    EXPECT_TRUE(InOrder(Written(), {{"Threshold", "2.5"}, {"Retrigger", "0.1"}, {"HPFilter_Val_A", "200"}}))
        << Show(Written());
    EXPECT_EQ(First4(Calls().back()), (std::vector<std::string>{"VantSetParam_i32", "1", "24", "0"}));
    Ask(19000, Args({Variant(0), Variant(5)}), com::E_INVALIDARG);
}

TEST_F(CounterSettings, SourceListsAndTheDigitalLayout)
{
    StartCounters();
    // Counting mode 5 (PulseWidth); the host channel is in (Timing, PulseWidth),
    // so input 1 is B.
    Host(0).settings.baseMode = 2;
    // The meaning of an input number depends on the mode the host channel is in, so these settings
    // must be made before the question is asked.
    Host(0).settings.countingMode = 5;
    const Variant sources = Ask(20002, Args({Variant(0), Variant(1), Variant(5)}));
    ASSERT_TRUE(sources.IsArray());
    EXPECT_EQ(sources.Element(0).AsInteger(), 2);
    // The B sources IN1 and IN2 of the PulseWidth mode, given as input numbers.
    EXPECT_EQ(sources.Element(1).Ints(), (std::vector<int32_t>{1, 2}));
    // Input 2 exists but has no sources in this mode, which is an empty reply and no error. Input
    // 3 does not exist.
    EXPECT_TRUE(Ask(20002, Args({Variant(0), Variant(2), Variant(5)})).IsEmpty());
    Ask(20002, Args({Variant(0), Variant(3), Variant(5)}), com::E_INVALIDARG);

    // 64 and 6 inputs: 64 / 4 + 0 + 6 / 4 + 2.
    daq_ = nullptr;
    app_ = nullptr;
    boards_.clear();
    std::string lines6 = orvan_test::Fixture("counter.xml");
    lines6 = Replace(lines6, "<DIO>4</DIO><DI>4</DI>", "<DIO>0</DIO><DI>6</DI>");
    std::string lines64 = Replace(orvan_test::Fixture("counter.xml"), "<DIO>4</DIO><DI>4</DI>", "<DIO>0</DIO><DI>64</DI>");
    std::string inputs;
    for (int i = 8; i < 64; ++i)
        inputs += "<Discret" + std::to_string(i) + "><Mode Mode=\"DI\"/></Discret" + std::to_string(i) + ">";
    lines64 = Replace(lines64, "<!-- Eight input lines. -->", inputs);
    Start(std::vector<std::string>{lines64, lines6}, "", 0);
    const Variant layout = Ask(20100, Variant(0));
    // Each division drops its remainder: 16 + 0 + 1 + 2 = 19.
    EXPECT_EQ(layout.Ints(), (std::vector<int32_t>{19, 4}));
}
