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

using Items = std::vector<std::pair<std::string, std::string>>;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class Settings : public orvan_test::LoggedOrvanTest {
protected:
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
        Scenario("<Scenario boards='0'>" + rows + "</Scenario>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        ASSERT_TRUE(daq_->Loaded());
        app_ = com::MakeObject<host::harness::HostApp>();
        for (int i = 0; i < channels; ++i)
            app_->Data().Analog().Add();
        ASSERT_EQ(daq_->SetApp(app_.Get()), com::S_OK);
        for (size_t n = 0; n < documents.size(); ++n) {
            auto board = std::make_unique<TBoard>();
            board->Target = "BoardID" + std::to_string(n);
            board->BoardID = static_cast<uint8_t>(n);
            TXMLSetup doc(TXMLSetup::Lenient);
            doc.LoadFromString(documents[n]);
            ASSERT_TRUE(board->ReadProperties(doc));
            daq_->Boards().Add(board.get());
            daq_->Boards().AddUsed(board.get());
            boards_.push_back(std::move(board));
        }
    }
    void Start(const std::string& document = orvan_test::Fixture("ai16_modes.xml"), const std::string& rows = "")
    {
        Start(std::vector<std::string>{document}, rows);
    }
    TAIProps& AI0() { return *boards_[0]->AI(0); }
    void Select(const std::string& mode)
    {
        for (int32_t i = 0; i < AI0().ModeCount(); ++i)
            if (AI0().Mode(i)->Name == mode)
                AI0().SelectMode(i);
        ASSERT_EQ(AI0().Mode(-1)->Name, mode);
    }
    // The string items written, in order.
    Items Written() const
    {
        Items items;
        for (auto& c : CallsOf("VantSetParamStruct_str"))
            items.emplace_back(c[2], c[3]);
        return items;
    }
    Variant Ask(int32_t id, const Variant& param, com::HRESULT expected = com::S_OK)
    {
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
    size_t at = 0;
    for (const auto& item : items)
        if (at < wanted.size() && item == wanted[at])
            ++at;
    return at == wanted.size();
}

std::string Show(const Items& items)
{
    std::string text;
    for (const auto& [item, value] : items)
        text += item + "=" + value + "; ";
    return text;
}

const std::string kIIR = "<IIRFilter_Type Count=\"1\"><ID0>Bessel</ID0></IIRFilter_Type>";
const std::string kDeclared = "<LPFilter_Type Count=\"1\"><ID0>Bessel</ID0></LPFilter_Type>";

struct WriteCase {
    const char* name;
    std::function<std::string(std::string)> document;
    std::function<void(TAIProps&)> choose;
    Items wanted;     // in this order
    Items absent;     // never written
    bool exact;       // wanted is the whole sequence
};

TEST_F(Settings, ChannelItemsInTheirOrder)
{
    const auto same = [](std::string text) { return text; };
    const auto mode = [](const char* name) {
        return [name](TAIProps& ai) {
            for (int32_t i = 0; i < ai.ModeCount(); ++i)
                if (ai.Mode(i)->Name == name)
                    ai.SelectMode(i);
        };
    };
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
        Start(c.document(orvan_test::Fixture("ai16_modes.xml")));
        c.choose(AI0());
        const size_t before = Written().size();
        daq_->WriteChannelSettings(0, "TOrvanDAQ.AmplUpdate.");
        Items items = Written();
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(before));
        if (c.exact)
            EXPECT_EQ(items, c.wanted) << Show(items);
        else
            EXPECT_TRUE(InOrder(items, c.wanted)) << Show(items);
        for (const auto& item : c.absent)
            EXPECT_EQ(std::find(items.begin(), items.end(), item), items.end()) << item.first << "=" << item.second;
        daq_ = nullptr;
        boards_.clear();
        UnloadDeviceApi();
    }
}

TEST_F(Settings, NumbersAreWrittenWithAPointUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    Start();
    Select("BRIDGE");
    AI0().Excitations()->Item(-1)->SelectExcitation(0);
    daq_->WriteChannelSettings(0, "TOrvanDAQ.AmplUpdate.");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(InOrder(Written(), {{"Excitation", "2.5 V"}})) << Show(Written());
}

TEST_F(Settings, AFailingItemIsLoggedAndTheRestIsWritten)
{
    Start(orvan_test::Fixture("ai16_modes.xml"), "<Answer target='BoardID0/AI0' item='Range' value='' result='100007'/>");
    daq_->WriteChannelSettings(0, "TOrvanDAQ.AmplUpdate.");
    EXPECT_TRUE(InOrder(Written(), {{"Range", "10 V"}, {"InputType", "DIFF"}})) << Show(Written());
    EXPECT_NE(DaqLog().find("TOrvanDAQ.AmplUpdate.VantSetParam_str(BoardID0/AI0, Range, 10 V)"), std::string::npos);
}

// Message 8 selects the second range, message 35 writes it, updates the
// channel on its board and reads the board's settings back.
TEST_F(Settings, ApplyWritesUpdatesAndReadsBack)
{
    Start();
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(1), Variant(0)})).AsDouble(), 1.0);
    EXPECT_TRUE(Ask(33, Variant(0)).AsBoolean());
    EXPECT_TRUE(Ask(35, Variant(0)).AsBoolean());
    EXPECT_EQ(Ask(7, Variant(0)).AsInteger(), 1);
    EXPECT_FALSE(Ask(33, Variant(0)).AsBoolean());
    const auto calls = Calls();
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
    const std::string document =
        Replace(orvan_test::Fixture("ai16_modes.xml"), "Mode=\"BRIDGE\"", "Mode=\"RESISTANCE\"");
    Start(document, "<Answer target='BoardID0/AI0' item='Mode' value='RESISTANCE'/>"
                    "<Answer target='BoardID0/AI0' item='Excitation' value='x V'/>");
    Select("TEMPERATURE");
    const double excitation = AI0().Excitations()->Item(-1)->Excitation(-1);
    EXPECT_TRUE(daq_->AmplUpdate(0));
    EXPECT_EQ(AI0().Mode(-1)->Name, "TEMPERATURE");
    EXPECT_EQ(AI0().Excitations()->Item(-1)->Excitation(-1), excitation);
}

TEST_F(Settings, RangeAndHighPassSelections)
{
    Start();
    TRangeList& ranges = *AI0().Ranges();
    ranges.Programmable = true;
    ranges.MinGain = 0.1;
    ranges.MaxGain = 100;
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(204), Variant(10.0)})).AsDouble(), 0.5);
    EXPECT_EQ(ranges.SelectedPosition(), 204);
    AI0().Changed = AI0().Changed2 = false;
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(204), Variant(10.0)})).AsDouble(), 0.5);
    EXPECT_FALSE(AI0().Changed);
    ranges.OutputOffset = 50;
    EXPECT_EQ(Ask(8, Args({Variant(0), Variant(0), Variant(0)})).AsDouble(), 0.5);
    EXPECT_EQ(ranges.CustomGain(), kNoValue);
    EXPECT_EQ(ranges.OutputOffset, 0);
    EXPECT_TRUE(AI0().Changed);
    Ask(8, Args({Variant(0), Variant(204), Variant(0.0)}), com::E_INVALIDARG);  // no finite gain

    AI0().Changed = false;
    EXPECT_EQ(Ask(38, Args({Variant(0), Variant(0.3)})).AsDouble(), 0.1);  // not offered
    EXPECT_FALSE(AI0().Changed);
    EXPECT_EQ(Ask(38, Args({Variant(0), Variant(1.0)})).AsDouble(), 1.0);
    EXPECT_TRUE(AI0().Changed);
}

TEST_F(Settings, ShuntAndOffsetQueriesStayInsideTheirLists)
{
    const std::string document = Replace(orvan_test::Fixture("ai16_modes.xml"), "AmplRangeMin=\"0.1\"",
                                         "MinInputOffset=\"-50\" MaxInputOffset=\"50\" AmplRangeMin=\"0.1\"");
    Start(document);
    Select("BRIDGE");
    EXPECT_EQ(Ask(67, Args({Variant(0), Variant(0)})).AsDouble(), 100000);
    for (int32_t i : {-1, 1}) {
        Ask(65, Args({Variant(0), Variant(i)}), com::E_INVALIDARG);
        Ask(67, Args({Variant(0), Variant(i)}), com::E_INVALIDARG);
    }
    EXPECT_EQ(AI0().ShuntTypes()->Selected, 0);
    EXPECT_EQ(Ask(65, Args({Variant(0), Variant(0)})).AsInteger(), 0);
    EXPECT_TRUE(Ask(10007, Variant(0)).AsBoolean());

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
    const std::string multi = Replace(orvan_test::Fixture("ai16_modes.xml"), "ORVAN-3120-LV", "ORVAN-7402-MULTI-8-D");
    Start({multi, orvan_test::Fixture("ai16_modes.xml")});
    app_->Requests().SetRequest7Answer(Variant(true));
    EXPECT_TRUE(Ask(99, Variant(0)).AsBoolean());
    EXPECT_TRUE(app_->Requests().Sent().empty());
    EXPECT_FALSE(Ask(99, Variant(16)).AsBoolean());
    ASSERT_EQ(app_->Requests().Sent().size(), 1u);
    EXPECT_EQ(app_->Requests().Sent()[0].messageId, 7);
}

TEST_F(Settings, LowPassValuesAndTheirManualFlag)
{
    Start();
    daq_->SetLowPassFilter(0, 1e7);
    EXPECT_NE(AdvSettings(0).find("<FilterIsManual>False</FilterIsManual>"), std::string::npos) << AdvSettings(0);
    EXPECT_EQ(AdvSettings(0).rfind("<AdvSettings", 0), 0u) << AdvSettings(0);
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
    EXPECT_EQ(daq_->SetLowPassFilter(0, 20000), 3000);

    // The other elements of the host's text stay.
    app_->Data().Analog().At(1).Set_AdvSettings("<AdvSettings><Board><SRDiv>2</SRDiv></Board></AdvSettings>");
    daq_->WriteManualFilter(1, true, 500);
    EXPECT_NE(AdvSettings(1).find("<SRDiv>2</SRDiv>"), std::string::npos) << AdvSettings(1);
    EXPECT_TRUE(daq_->ReadManualFilter(1, manual));
    EXPECT_EQ(manual, 500);
}

// Another low-pass order or type keeps the value in use.
TEST_F(Settings, LowPassOrderAndTypeChangesKeepTheValue)
{
    Start(Replace(orvan_test::Fixture("ai16_modes.xml"), kDeclared, kIIR));
    EXPECT_GT(Ask(39, Variant(0)).AsInteger(), 1);
    const double value = Ask(41, Args({Variant(0), Variant(300.0)})).AsDouble();
    EXPECT_EQ(value, 300);
    EXPECT_EQ(Ask(44, Args({Variant(0), Variant(4)})).AsInteger(), 4);
    EXPECT_EQ(AI0().LPFilters()->Type(-1)->Order(-1)->Order, 4);
    EXPECT_EQ(Ask(40, Args({Variant(0), Variant(-1)})).AsDouble(), value);
    EXPECT_EQ(Ask(47, Args({Variant(0), Variant("be")})).AsString(), "BE");
    EXPECT_EQ(Ask(44, Args({Variant(0), Variant(7)})).AsInteger(), 4);  // no such order
    EXPECT_EQ(Ask(40, Args({Variant(0), Variant(-1)})).AsDouble(), value);
}

TEST_F(Settings, FilterReportsToTheHost)
{
    Start(Replace(orvan_test::Fixture("ai16_modes.xml"), kDeclared, kIIR));
    boards_[0]->BoardSampleRate = 10000;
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
    EXPECT_EQ(app_->Requests().Sent().size(), 2u);

    boards_[0]->BoardSampleRate = 10000;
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
    Start(std::vector<std::string>{});
    ASSERT_EQ(daq_->GetDeviceName(&name), com::S_OK);
    EXPECT_EQ(name, "");
    int32_t samples = 0;
    ASSERT_EQ(daq_->GetMaxBufferSamples(&samples), com::S_OK);
    EXPECT_EQ(samples, -1);
    EXPECT_EQ(Ask(50000, Args({Variant(0)})).AsString(), "");
    daq_ = nullptr;
    UnloadDeviceApi();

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
    EXPECT_EQ(Ask(63, Args({Variant(0), Variant(120.0)})).AsDouble(), 350);
    EXPECT_FALSE(AI0().Changed);
    daq_ = nullptr;
    boards_.clear();
    UnloadDeviceApi();

    const std::string doc = orvan_test::Fixture("ai16_modes.xml");
    Start({doc, doc, doc});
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
