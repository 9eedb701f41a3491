// The host's numbered messages through IDaqDeviceMsg.HandleMessage against a
// board whose first analog input has a voltage and a bridge mode.

#include <gtest/gtest.h>

#include "OrvanDAQ.h"
#include "orvan_test_support.h"

using namespace orvan;
using com::Variant;

namespace {

class Messages : public orvan_test::OrvanTest {
protected:
    void SetUp() override
    {
        OrvanTest::SetUp();
        const std::string xml = orvan_test::Fixture("ai16_modes.xml");
        board_ = std::make_unique<TBoard>();
        board_->Target = "BoardID0";
        TXMLSetup doc(TXMLSetup::Lenient);
        doc.LoadFromString(xml);
        ASSERT_TRUE(board_->ReadProperties(doc));
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Boards().Add(board_.get());
        daq_->Boards().AddUsed(board_.get());
    }
    void TearDown() override
    {
        daq_ = nullptr;
        OrvanTest::TearDown();
    }
    // The HRESULT of message id; reply keeps the answer.
    com::HRESULT Send(int32_t id, const Variant& param, Variant& reply)
    {
        int32_t result = -1;
        const com::HRESULT hr = daq_->HandleMessage(id, param, &reply, &result);
        EXPECT_EQ(result, 0);
        return hr;
    }
    Variant Ask(int32_t id, const Variant& param)
    {
        Variant reply;
        EXPECT_EQ(Send(id, param, reply), com::S_OK) << id;
        return reply;
    }
    static Variant Pair(int32_t ch, Variant second) { return Variant(std::vector<Variant>{Variant(ch), std::move(second)}); }
    TAIProps& AI0() { return *board_->AI(0); }

    std::unique_ptr<TBoard> board_;
    com::ComPtr<TOrvanDAQ> daq_;
};

TEST_F(Messages, IdsWithoutHandlerLeaveReplyUnchanged)
{
    for (int32_t id : {102, 4711, 4712, 30000}) {
        Variant reply(7);
        EXPECT_EQ(Send(id, Variant(0), reply), com::S_OK) << id;
        EXPECT_EQ(reply.Type(), com::VarType::I4) << id;
        EXPECT_EQ(reply.AsInteger(), 7) << id;
    }
}

TEST_F(Messages, FixedAnswers)
{
    for (auto [id, value] : {std::pair{12, 5}, {13, 2}, {19, 3}, {20, 2}, {28, 5}, {29, 3}, {98, 19}}) {
        const Variant reply = Ask(id, Variant());
        EXPECT_EQ(reply.Type(), com::VarType::I4) << id;
        EXPECT_EQ(reply.AsInteger(), value) << id;
    }
    EXPECT_EQ(Ask(96, Variant()).AsString(), "Orvan");
    EXPECT_EQ(Ask(75, Variant()).AsDouble(), -9999);
    EXPECT_EQ(Ask(68, Variant()).AsInteger(), 1);
}

TEST_F(Messages, ChannelQuestions)
{
    EXPECT_EQ(Ask(3, Pair(0, Variant(-1))).AsString(), "VOLTAGE");
    EXPECT_EQ(Ask(3, Pair(0, Variant(1))).AsString(), "BRIDGE");
    EXPECT_EQ(Ask(5, Variant(0)).AsInteger(), 2);
    EXPECT_EQ(Ask(6, Pair(0, Variant(0))).AsDouble(), 0.5);
    EXPECT_EQ(Ask(7, Variant(0)).AsInteger(), 0);
    EXPECT_EQ(Ask(52, Variant(0)).AsString(), "V");
    EXPECT_EQ(Ask(51, Variant(0)).AsString(), "ORVAN-3120-LV");
    EXPECT_EQ(Ask(15, Pair(0, Variant(10.0))).AsInteger(), 13);
    EXPECT_EQ(Ask(21, Variant(0)).AsInteger(), 2);
    EXPECT_EQ(Ask(31, Pair(0, Variant(-1))).AsString(), "V");
    EXPECT_EQ(Ask(46, Pair(0, Variant(0))).AsString(), "BE");
    EXPECT_EQ(Ask(42, Variant(0)).AsInteger(), 2);
    EXPECT_EQ(Ask(43, Pair(0, Variant(1))).AsInteger(), 4);
    EXPECT_EQ(Ask(48, Variant(0)).AsInteger(), 2);
    EXPECT_EQ(Ask(50, Pair(0, Variant("SE"))).AsString(), "SE");
    EXPECT_EQ(Ask(10004, Variant(0)).AsString(), "SE");
    EXPECT_TRUE(Ask(100, Variant(0)).AsBoolean());
    EXPECT_TRUE(Ask(10006, Variant(0)).AsBoolean());
    EXPECT_EQ(Ask(16, Pair(0, Variant(0))).AsDouble(), 100);
    EXPECT_EQ(Ask(17, Pair(0, Variant(-50.0))).AsDouble(), -50);
    EXPECT_EQ(Ask(16, Pair(0, Variant(-1))).AsDouble(), -50);
}

TEST_F(Messages, ChannelUsedAsCAN)
{
    AI0().CANCapable = AI0().UsedAsCAN = true;
    EXPECT_EQ(Ask(3, Pair(0, Variant(-1))).AsString(), "Disabled");
    EXPECT_EQ(Ask(51, Variant(0)).AsString(), "Used as CAN channel");
    EXPECT_EQ(Ask(5, Variant(0)).AsInteger(), 1);
    EXPECT_EQ(Ask(7, Variant(0)).AsInteger(), 0);
    EXPECT_EQ(Ask(52, Variant(0)).AsString(), "");
}

TEST_F(Messages, ChannelBeyondTheChannels)
{
    const int32_t beyond = daq_->Boards().AIChannelCount();
    EXPECT_EQ(Ask(3, Pair(beyond, Variant(-1))).AsString(), "");
    EXPECT_EQ(Ask(6, Pair(beyond, Variant(0))).AsDouble(), 1.0);
    EXPECT_EQ(Ask(15, Pair(beyond, Variant(10.0))).AsInteger(), 0);
    EXPECT_EQ(Ask(51, Variant(beyond)).AsString(), "");
    for (int32_t id : {5, 7, 9, 33, 52}) {
        Variant reply;
        EXPECT_EQ(Send(id, Variant(beyond), reply), com::E_INVALIDARG) << id;
    }
    EXPECT_EQ(Ask(5, Variant(0)).AsInteger(), 2);  // the next message works
}

// A channel without modes: what needs its selected mode, its ranges or its
// excitation unit fails instead of reading a missing entry.
TEST_F(Messages, AChannelWithoutModesFailsWhatNeedsItsMode)
{
    for (int32_t id : {5, 10, 18, 25})
        EXPECT_FALSE(Ask(id, Variant(0)).IsEmpty()) << id;  // with modes they answer
    AI0().Modes.clear();
    for (int32_t id : {5, 10, 18, 25}) {
        Variant reply;
        EXPECT_EQ(Send(id, Variant(0), reply), com::E_INVALIDARG) << id;
    }
}

TEST_F(Messages, ModeChangeMarksAndArms)
{
    EXPECT_EQ(Ask(4, Pair(0, Variant("VOLTAGE"))).AsString(), "VOLTAGE");
    EXPECT_FALSE(Ask(33, Variant(0)).AsBoolean());
    EXPECT_FALSE(Ask(34, Variant(0)).AsBoolean());
    EXPECT_FALSE(daq_->FilterReevaluation().Pending);

    EXPECT_EQ(Ask(4, Pair(0, Variant("BRIDGE"))).AsString(), "BRIDGE");
    EXPECT_TRUE(daq_->FilterReevaluation().Pending);
    EXPECT_TRUE(daq_->FilterReevaluation().Armed);
    EXPECT_EQ(daq_->FilterReevaluation().Channel, 0);
    EXPECT_TRUE(Ask(33, Variant(0)).AsBoolean());
    EXPECT_FALSE(daq_->FilterReevaluation().Pending);  // run before that message
    EXPECT_TRUE(Ask(34, Variant(0)).AsBoolean());
    EXPECT_EQ(Ask(3, Pair(0, Variant(-1))).AsString(), "BRIDGE");
    EXPECT_EQ(Ask(52, Variant(0)).AsString(), "mV/V");
    EXPECT_EQ(Ask(64, Variant(0)).AsInteger(), 1);
    EXPECT_EQ(Ask(62, Pair(0, Variant(0))).AsDouble(), 350);
    EXPECT_EQ(Ask(4, Pair(0, Variant("NOSUCH"))).AsString(), "BRIDGE");
}

TEST_F(Messages, OffsetOutsideTheChoicesChangesNothing)
{
    AI0().Ranges()->SelectRange(1);  // "0 .. 10": a fixed offset
    const double before = Ask(16, Pair(0, Variant(-1))).AsDouble();
    AI0().Ranges()->SelectRange(0);
    AI0().Ranges()->Entry(0)->MinOutputOffset = AI0().Ranges()->Entry(0)->MaxOutputOffset = 0;
    EXPECT_EQ(Ask(15, Pair(0, Variant(10.0))).AsInteger(), 0);
    EXPECT_EQ(Ask(17, Pair(0, Variant(50.0))).AsDouble(), 0);
    EXPECT_FALSE(Ask(34, Variant(0)).AsBoolean());
    EXPECT_EQ(before, -100);
}

TEST_F(Messages, BoardInformation)
{
    Variant reply(std::vector<Variant>(15));
    EXPECT_EQ(Send(69, Variant(0), reply), com::S_OK);
    ASSERT_EQ(reply.Length(), 15u);
    EXPECT_EQ(reply.Element(0).AsString(), "ORVAN-3120-LV");
    EXPECT_TRUE(reply.Element(1).AsBoolean());
    EXPECT_EQ(reply.Element(2).AsString(), board_->SerialNumber);
    EXPECT_EQ(reply.Element(3).AsString(), daq_->DeviceInfo());
    EXPECT_EQ(reply.Element(9).AsInteger(), 16);

    Variant beyond(std::vector<Variant>(15, Variant(9)));
    EXPECT_EQ(Send(69, Variant(5), beyond), com::S_OK);
    EXPECT_EQ(beyond.Element(0).AsString(), "");
    EXPECT_EQ(beyond.Element(2).AsString(), "");
    EXPECT_EQ(beyond.Element(3).Type(), com::VarType::String);
    for (size_t i : {9u, 10u, 11u, 12u, 13u, 14u})
        EXPECT_EQ(beyond.Element(i).AsInteger(), 0) << i;

    Variant notArray(3);
    EXPECT_EQ(Send(69, Variant(0), notArray), com::S_OK);
    EXPECT_EQ(notArray.AsInteger(), 3);
}

// Every row that takes an entry index answers its neutral value, or fails,
// for an index of -2 and one past the end; never reads outside a list.
TEST_F(Messages, EntryIndexesOutsideTheLists)
{
    struct Row {
        int32_t id;
        int32_t pastEnd;
        Variant neutral;
    };
    const Row rows[] = {{3, 3, Variant("")},        {16, 13, Variant(-9999.0)}, {22, 2, Variant(-9999.0)},
                        {31, 1, Variant("")},       {37, 2, Variant(-9999.0)},  {43, 2, Variant(0)},
                        {46, 1, Variant("")},       {49, 2, Variant("")},       {60, 0, Variant("UNKNOWN")},
                        {62, 0, Variant(-9999.0)},  {66, 0, Variant("UNKNOWN")}, {6, 2, Variant()}};
    for (const Row& row : rows)
        for (int32_t i : {-2, row.pastEnd}) {
            SCOPED_TRACE(std::to_string(row.id) + " [0," + std::to_string(i) + "]");
            Variant reply;
            const com::HRESULT hr = Send(row.id, Pair(0, Variant(i)), reply);
            if (row.neutral.IsEmpty()) {
                EXPECT_EQ(hr, com::E_INVALIDARG);
                continue;
            }
            ASSERT_EQ(hr, com::S_OK);
            ASSERT_EQ(reply.Type(), row.neutral.Type());
            EXPECT_EQ(reply.AsString(), row.neutral.AsString());
        }
}

}  // namespace
