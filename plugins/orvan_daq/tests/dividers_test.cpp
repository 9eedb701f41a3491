// Board and channel sample-rate dividers, their record in a host channel's
// advanced settings, and the standard-rate snapping.

#include <gtest/gtest.h>

#include "OrvanDAQ.h"
#include "SampleRateDividers.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;

namespace {

// Zero and negative values give -1. Otherwise the largest allowed divider not above the value
// comes back, so 99 gives 80 and 257 gives 256. A value past the end of the table gives its last
// entry, as 1000 gives 500.
TEST(Dividers, RoundDownToAllowed)
{
    const std::pair<int32_t, int32_t> cases[] = {{0, -1}, {-3, -1}, {1, 1},     {3, 2},      {99, 80},
                                                 {130, 128}, {1000, 500}, {500, 500}, {257, 256}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(RoundDownToAllowed(value), expected) << value;
    // Pins the size of the table, so an entry added or dropped shows up here even when no case
    // above lands on it.
    EXPECT_EQ(AllowedDividers().size(), 24u);
}

TEST(Dividers, StandardRates)
{
    EXPECT_EQ(StandardRates().size(), 103u);
    // Snapping is not to the nearest rate. 10100 lies 1 % over 10000 and falls back to it, while
    // 10200 lies 2 % over and goes up to 12000 although 10000 is nearer.
    const std::pair<double, double> cases[] = {{10100, 10000}, {10200, 12000},     {44100, 44100},
                                               {3100000, 3000000}, {50, 100}, {2048, 2048}};
    for (auto [rate, expected] : cases)
        EXPECT_DOUBLE_EQ(SnapToStandardRate(rate), expected) << rate;
    // A standard rate must map to itself, so that snapping a second time changes nothing.
    for (double p : StandardRates())
        EXPECT_DOUBLE_EQ(SnapToStandardRate(p), p) << p;
}

// The search is strict: 1000 itself leads on to 10000. 0 stands for no higher rate, both at the
// end of the list and for an empty list.
TEST(Dividers, NextHigherRate)
{
    const std::vector<int32_t> rates = {100, 1000, 10000};
    EXPECT_EQ(NextHigherRate(rates, 999), 1000);
    EXPECT_EQ(NextHigherRate(rates, 1000), 10000);
    EXPECT_EQ(NextHigherRate(rates, 10000), 0);
    EXPECT_EQ(NextHigherRate({}, 1), 0);
}

TEST(Dividers, BoardDividerUnderTheLimit)
{
    struct Case {
        double rate, limit;
        int32_t stored;
        bool changed;
        int32_t divider;
        double boardRate;
    };
    // With a changed rate the divider brings the board to the limit or under it: 200000 / 4 =
    // 50000, and for 30000 it is 8, giving 25000. An unchanged rate keeps the stored divider.
    // Limit 100 is out of reach, so the divider is 0 and the rate 200000 / 500 = 400. Limit 0
    // leaves the full rate.
    const Case cases[] = {
        {200000, 50000, 1, true, 4, 50000},  {200000, 30000, 1, true, 8, 25000},
        {10000, 50000, 1, false, 1, 10000},  {200000, 50000, 2, false, 2, 50000},
        {200000, 100, 1, true, 0, 400},      {200000, 0, 1, true, 1, 200000},
    };
    for (const Case& c : cases) {
        const TBoardDivider d = ChooseBoardDivider(c.rate, c.limit, c.stored, c.changed);
        EXPECT_EQ(d.Divider, c.divider) << c.rate << " " << c.limit;
        EXPECT_DOUBLE_EQ(d.BoardRate, c.boardRate) << c.rate << " " << c.limit;
    }
}

TEST(Dividers, ChannelDividerCorrection)
{
    struct Case {
        int32_t current, board, stored;
        bool changed;
        int32_t expected;
        bool report;
    };
    // A changed rate rescales the channel by its ratio to the stored divider: 4 x (10 / 2) = 20,
    // and a stored 0 counts as 1. An unchanged rate takes the divider down to a multiple of the
    // board's, 10 to 8, or up to the board's own, 2 to 4, and reports it.
    const Case cases[] = {
        {3, 1, 1, false, 3, false}, {3, 1, 1, true, 2, false},  {10, 4, 4, false, 8, true},
        {10, 4, 2, true, 20, false}, {2, 4, 4, false, 4, true},  {8, 4, 4, false, 8, false},
        {10, 0, 1, false, 10, false}, {10, 4, 0, true, 40, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the function must write the flag in
        // both outcomes.
        bool report = !c.report;
        EXPECT_EQ(CorrectChannelDivider(c.current, c.board, c.stored, c.changed, report), c.expected) << c.current;
        EXPECT_EQ(report, c.report) << c.current;
    }
}

TEST(Dividers, AdvancedSettingsRoundTripKeepsOtherElements)
{
    const std::string original =
        "<AdvSettings><Chn><FilterIsManual>True</FilterIsManual></Chn><Board><SRDiv>7</SRDiv></Board></AdvSettings>";
    const std::string written = WriteBoardDividers(original, 4, 12500.5, 50002);
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.find("<FilterIsManual>True</FilterIsManual>"), std::string::npos) << written;
    TStoredDividers stored;
    ASSERT_TRUE(ReadStoredDividers(written, stored));
    EXPECT_EQ(stored.Divider, 4);
    EXPECT_DOUBLE_EQ(stored.BoardRate, 12500.5);
    EXPECT_DOUBLE_EQ(stored.HostRate, 50002);

    // Defaults are written too, and an empty text starts a document.
    const std::string fresh = WriteBoardDividers("", 1, 0, 0);
    EXPECT_NE(fresh.find("SRDiv"), std::string::npos);
    EXPECT_NE(fresh.find("DynSR"), std::string::npos);
    // The structure still holds 4 and 50002 from the read above, so this also shows that missing
    // elements overwrite old values with the defaults.
    ASSERT_TRUE(ReadStoredDividers("<AdvSettings/>", stored));
    EXPECT_EQ(stored.Divider, 1);
    EXPECT_EQ(stored.HostRate, -1);
    EXPECT_FALSE(ReadStoredDividers("not a document", stored));
    // A failed read leaves 0 rather than the 1 of the read before.
    EXPECT_EQ(stored.Divider, 0);
    // An empty result is the sign of failure: text that cannot be parsed is not replaced by a new
    // document.
    EXPECT_TRUE(WriteBoardDividers("<broken", 2, 1, 1).empty());
}

class BoardDivider : public orvan_test::LoggedOrvanTest {
protected:
    // The plug-in goes first because its board lists hold a plain pointer to the board that this
    // fixture owns.
    void TearDown() override
    {
        daq_ = nullptr;
        app_ = nullptr;
        board_.reset();
        LoggedOrvanTest::TearDown();
    }
    void Start(double limit)
    {
        // The scenario has no boards, so the board built below is the one that index 0 refers to.
        Scenario("<Scenario boards='0'></Scenario>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        ASSERT_TRUE(daq_->Loaded());
        app_ = com::MakeObject<host::harness::HostApp>();
        board_ = std::make_unique<TBoard>();
        board_->Target = "BoardID0";
        TXMLSetup doc(TXMLSetup::Lenient);
        doc.LoadFromString(orvan_test::Fixture("ai16.xml"));
        ASSERT_TRUE(board_->ReadProperties(doc));
        ASSERT_GT(board_->AICount(), 1);
        // One host channel per analog input, so that host channel i belongs to input i of the
        // board.
        for (int i = 0; i < board_->AICount(); ++i)
            app_->Data().Analog().Add();
        ASSERT_EQ(daq_->SetApp(app_.Get()), com::S_OK);
        // Set after the properties are read, so that the test's limit is the one in force.
        board_->SampleRates.Limit = limit;
        daq_->Boards().Add(board_.get());
        daq_->Boards().AddUsed(board_.get());
    }
    host::IChannel& Channel(int i) { return app_->Data().Analog().At(i); }
    std::vector<std::string> DebugTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& t : app_->Texts())
            if (t.kind == host::harness::TextKind::Debug)
                texts.push_back(t.text);
        return texts;
    }
    bool HasDebug(const std::string& part) const
    {
        for (const auto& t : DebugTexts())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }

    com::ComPtr<TOrvanDAQ> daq_;
    com::ComPtr<host::harness::HostApp> app_;
    std::unique_ptr<TBoard> board_;
};

TEST_F(BoardDivider, ChangedRateSetsDividersAndRecordsThem)
{
    Start(50000);
    Channel(0).Set_AdvSettings("<AdvSettings><Chn><FilterValue>5</FilterValue></Chn></AdvSettings>");
    Channel(1).Set_SRDiv(10);
    daq_->UpdateBoardDivider(0, true, 200000);
    EXPECT_EQ(board_->RateDivisor, 4);
    EXPECT_DOUBLE_EQ(board_->BoardSampleRate, 50000);
    int32_t div = 0;
    Channel(1).Get_SRDiv(&div);
    // The stored divider was the default 1, as channel 0 had no record yet.
    EXPECT_EQ(div, 40);  // 4 x (10 / stored 1)
    EXPECT_EQ(board_->AI(1)->RateDivider, 40);
    std::string text;
    Channel(0).Get_AdvSettings(&text);
    EXPECT_NE(text.find("<FilterValue>5</FilterValue>"), std::string::npos) << text;
    TStoredDividers stored;
    ASSERT_TRUE(ReadStoredDividers(text, stored));
    EXPECT_EQ(stored.Divider, 4);
    EXPECT_DOUBLE_EQ(stored.HostRate, 200000);

    // The same rate again counts as unchanged: the stored divider stays and
    // a channel divider that no longer fits is corrected with a message.
    Channel(2).Set_SRDiv(10);
    // 200000 equals the host rate recorded by the first call, which makes it unchanged despite the
    // true argument. 10 is no multiple of the board's 4 and drops to 8.
    daq_->UpdateBoardDivider(0, true, 200000);
    Channel(2).Get_SRDiv(&div);
    EXPECT_EQ(div, 8);
    EXPECT_TRUE(HasDebug(board_->AI(2)->Name + " SRDiv adjusted from 10 to 8"));
    Channel(1).Get_SRDiv(&div);
    // Already a multiple of 4, so it stays. Scaling it again would give 160.
    EXPECT_EQ(div, 40);
}

TEST_F(BoardDivider, UnreachableRateIsReportedAndNeverDividesByZero)
{
    // Even the largest divider, 500, leaves 400, which is above the limit of 100.
    Start(100);
    Channel(0).Set_SRDiv(3);
    daq_->UpdateBoardDivider(0, true, 200000);
    EXPECT_EQ(board_->RateDivisor, 0);
    EXPECT_DOUBLE_EQ(board_->BoardSampleRate, 400);
    EXPECT_TRUE(HasDebug("BoardID0: the sample rate 200000 is not supported"));
    int32_t div = 0;
    Channel(0).Get_SRDiv(&div);
    EXPECT_GE(div, 1);
}

}  // namespace
