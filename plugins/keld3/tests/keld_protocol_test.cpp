// The module CAN protocol: identifier decoding, data frames and scaling,
// and the bytes of every command the plug-in sends.

#include <gtest/gtest.h>

#include "KELDUnit.h"
#include "KELDUtils.h"
#include "platform/host/harness.h"
#include "platform/vcl.h"

namespace {

using host::harness::CanFrame;
using host::harness::HostCANPort;
using host::harness::ScriptedCanBus;
using keld::TCANIdent;
using keld::TQOBModule;

// The table fixes how an identifier is split: the type from bit 25 up, 24 bits of ident, and the
// lowest bit as ChBit. Type 0 is data by address (0x0B is address 5 with ChBit set), type 14
// (0x1C000000) is broadcast, sync or reply, and type 15 (0x1E000000) is data by serial number.
// Within type 14 the ident decides: 0 is broadcast, 1 to 199999 sync, 200000 and up a module.
TEST(KeldProtocol, DecodeArbIDTable)
{
    struct Case {
        uint32_t id;
        uint8_t kind;
        uint32_t ident;
        // The data flag is true for frames with measured values; chBit selects the upper four
        // channels.
        bool data, chBit;
    } cases[] = {
        {0x1C000000u, keld::kKindBroadcast, 0, false, false},
        {0x1C000002u, keld::kKindSync, 1, false, false},
        {0x1C000000u + 2 * 199999, keld::kKindSync, 199999, false, false},
        {0x1C000000u + 2 * 200000, keld::kKindSerial, 200000, false, false},
        {0x1C000000u + 2 * 200000 + 1, keld::kKindSerial, 200000, false, true},
        {0x1E000000u + 2 * 200000 + 1, keld::kKindSerial, 200000, true, true},
        {0x0Bu, keld::kKindAddress, 5, true, true},
        {0x0Au, keld::kKindAddress, 5, true, false},
        {0x1FFFFFEu, keld::kKindAddress, 0xFFFFFF, true, false},
        // outside the plan: neither data nor a reply
        {0x0A000000u + 2 * 200000, keld::kKindForeign, 200000, false, false},
        {0x1A000001u, keld::kKindForeign, 0, false, true},
    };
    for (const Case& c : cases) {
        // A new object per case keeps results of the previous identifier from hiding a field that
        // was not set.
        TCANIdent ident;
        keld::DecodeArbID(c.id, ident);
        EXPECT_EQ(ident.Kind, c.kind) << std::hex << c.id;
        EXPECT_EQ(ident.Ident, c.ident) << std::hex << c.id;
        EXPECT_EQ(ident.IsData, c.data) << std::hex << c.id;
        EXPECT_EQ(ident.ChBit, c.chBit) << std::hex << c.id;
    }
}

// One TCANIdent is reused for several frames, so decoding has to overwrite Kind and IsData for
// foreign types as well. Otherwise a foreign frame after a data frame would be read as measured
// values.
TEST(KeldProtocol, AForeignFrameLeavesNothingOfThePreviousOne)
{
    // Types 1 to 13 are all the foreign ones, as 0, 14 and 15 are in use.
    for (uint32_t t = 1; t <= 13; ++t) {
        TCANIdent ident;
        keld::DecodeArbID(0x1E000000u + 2 * 200000, ident);  // data
        ASSERT_TRUE(ident.IsData);
        keld::DecodeArbID((t << 25) | 0x100u, ident);
        EXPECT_FALSE(ident.IsData) << t;
        EXPECT_EQ(ident.Kind, keld::kKindForeign) << t;
        keld::DecodeArbID(0x1C000000u + 2 * 200000, ident);  // a reply
        keld::DecodeArbID((t << 25) | 0x100u, ident);
        EXPECT_EQ(ident.Kind, keld::kKindForeign) << t;
    }
}

TEST(KeldProtocol, DataFramesInBothByteOrdersAndScaling)
{
    TQOBModule module;
    module.ModuleCode = 13;
    module.SelectedRangeCode = {8, 8, 8, 8, 50, 50, 50, 50};  // +/- 10 V, +/- 50 V
    module.RefreshVariables();
    // Read as Intel words this is 0x3412, 0, 0xFFFF and 0x8000; read as Motorola words it is
    // 0x1234, 0, 0xFFFF and 0x0080. The first and last word tell the two orders apart.
    const std::array<uint8_t, 8> frame{0x12, 0x34, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80};

    module.ReadData(frame, false);  // no channels: nothing decoded
    EXPECT_EQ(module.SetupValues[0], 0.0);

    // Null entries are enough: decoding needs a channel list that is not empty, but fills
    // SetupValues without touching a channel object.
    module.Channels.assign(8, nullptr);
    module.ReadData(frame, false);  // Intel
    // 0x3412 is 13330, so the value is -10 + 0.2034 * 20, about -5.93 V.
    EXPECT_DOUBLE_EQ(module.SetupValues[0], -10.0 + 0x3412 / 65536.0 * 20.0);
    EXPECT_DOUBLE_EQ(module.SetupValues[1], -10.0);
    EXPECT_DOUBLE_EQ(module.SetupValues[2], -10.0 + 65535.0 / 65536.0 * 20.0);
    // The divisor is 65536, not 65535, so the highest raw value stays one step below the upper end
    // of the range, at about 9.9997 V.
    EXPECT_LT(module.SetupValues[2], 10.0);
    EXPECT_DOUBLE_EQ(module.SetupValues[3], 0.0);
    // With the second argument false only channels 0 to 3 are written, so channel 4 keeps its
    // initial 0.
    EXPECT_EQ(module.SetupValues[4], 0.0);

    module.SetMotorolaFormat(true);
    module.ReadData(frame, true);
    // 0x1234 is 4660, which gives -50 + 7.11, about -42.89 V. The argument true directs the
    // frame's words to channels 4 to 7.
    EXPECT_DOUBLE_EQ(module.SetupValues[4], -50.0 + 0x1234 / 65536.0 * 100.0);
    EXPECT_DOUBLE_EQ(module.SetupValues[7], -50.0 + 0x0080 / 65536.0 * 100.0);
}

TEST(KeldProtocol, MessageIdAndBaudCodes)
{
    TQOBModule module;
    module.CANAddress = 0x100;
    EXPECT_EQ(module.GetMessageArbID(), 0x200);
    module.SetExtendedIdent(true);
    // An extended identifier is marked by bit 31. The expected value is a 64-bit literal, so the
    // result has to be positive and not a negative 32-bit number.
    EXPECT_EQ(module.GetMessageArbID(), 0x80000200LL);
    // 255 stands for a rate without a code. That includes 800, which SendBaudChange refuses
    // further down.
    const std::pair<int, int> codes[] = {{50, 0},  {100, 1}, {125, 2},  {200, 3},  {250, 4},
                                         {500, 6}, {1000, 7}, {800, 255}, {0, 255}, {20, 255}};
    for (auto [kbaud, code] : codes)
        EXPECT_EQ(keld::BaudRateCode(kbaud), code) << kbaud;
}

// Records, at each wait, how many frames had been sent by then.
class RecordingSleeper final : public platform::Sleeper {
public:
    // The sleeper keeps only a reference, so the bus has to be declared before it and outlive it.
    explicit RecordingSleeper(const ScriptedCanBus& bus) : bus_(bus) {}
    void SleepMilliseconds(uint32_t ms) override
    {
        // Nothing really waits here. The number of frames sent so far shows on which side of a
        // frame the pause lies: a wait before the first frame records 0.
        waits.emplace_back(ms, bus_.Sent().size());
    }
    std::vector<std::pair<uint32_t, size_t>> waits;

private:
    const ScriptedCanBus& bus_;
};

struct Sent {
    uint32_t id;
    std::vector<uint8_t> bytes;
};

std::vector<Sent> Frames(const ScriptedCanBus& bus)
{
    std::vector<Sent> out;
    for (const CanFrame& f : bus.Sent())
        out.push_back({f.id, std::vector<uint8_t>(f.data.begin(), f.data.begin() + f.length)});
    return out;
}

TEST(KeldProtocol, CommandFramesEachAfterAPause)
{
    ScriptedCanBus bus;
    auto port = com::MakeObject<HostCANPort>(bus);
    RecordingSleeper sleeper(bus);
    TQOBModule module(sleeper);
    module.SNoIdent = 0x1C000000 + 2 * 200123;
    // An address with three different bytes shows their order on the bus: 0x030201 goes out as 1,
    // 2, 3.
    module.CANAddress = 0x030201;
    module.SampleRateCode = 11;
    module.SampleRateCode3 = 14;
    module.DataFormat = 0x05;
    module.SelectedRangeCode = {1, 2, 3, 4, 5, 6, 7, 8};

    // The generation selects the rate code to send: 2 takes SampleRateCode, here 11, and 3 takes
    // SampleRateCode3, here 14.
    module.SendSmlRateAndDataFormatMsg(port.Get(), 2);
    module.SendSmlRateAndDataFormatMsg(port.Get(), 3);
    module.SendSmlRateAndDataFormatMsg(port.Get(), 0);  // no generation: nothing
    module.SendRangeCodeMsg(port.Get(), false);
    module.SendRangeCodeMsg(port.Get(), true);
    module.SendLedMsg(port.Get(), 3);

    const uint32_t id = 0x1C000000u + 2 * 200123;
    const std::vector<Sent> expected = {
        {id, {2, 11, 1, 2, 3, 5}}, {id, {2, 14, 1, 2, 3, 5}}, {id, {5, 1, 2, 3, 4}},
        {id + 1, {5, 5, 6, 7, 8}}, {id, {6, 3}},
    };
    const std::vector<Sent> sent = Frames(bus);
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, expected[i].id) << i;
        EXPECT_EQ(sent[i].bytes, expected[i].bytes) << i;
    }
    // one 50 ms wait before each frame, none for the command not sent
    ASSERT_EQ(sleeper.waits.size(), 5u);
    for (size_t i = 0; i < sleeper.waits.size(); ++i) {
        EXPECT_EQ(sleeper.waits[i].first, 50u);
        // Exactly i frames had gone out at wait i, so every pause comes before its own frame.
        EXPECT_EQ(sleeper.waits[i].second, i);
    }
}

// A module without an SNoIdent has no identifier to send to. The commands must return before the
// pause too, or a list of placeholders would cost 50 ms for each of them.
TEST(KeldProtocol, APlaceholderWithoutIdGetsNoCommand)
{
    ScriptedCanBus bus;
    auto port = com::MakeObject<HostCANPort>(bus);
    platform::VirtualClock clock;
    TQOBModule module(clock);
    module.SendSmlRateAndDataFormatMsg(port.Get(), 2);
    module.SendRangeCodeMsg(port.Get(), true);
    module.SendLedMsg(port.Get(), 1);
    const keld::RS485Frame frames[2] = {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}};
    EXPECT_FALSE(module.SendSetToRS485(port.Get(), frames));
    EXPECT_TRUE(bus.Sent().empty());
    EXPECT_EQ(clock.Slept(), 0u);
}

TEST(KeldProtocol, BusModeFramesBackToBack)
{
    ScriptedCanBus bus;
    auto port = com::MakeObject<HostCANPort>(bus);
    platform::VirtualClock clock;
    TQOBModule module(clock);
    module.SNoIdent = 0x1C000000 + 2 * 200000;
    EXPECT_FALSE(module.SendSetToRS485(port.Get(), {}));  // no frames, nothing sent
    EXPECT_TRUE(bus.Sent().empty());
    // the shipped frames: two of eight bytes, the bus-mode command
    ASSERT_EQ(keld::kRS485Frames.size(), 2u);
    EXPECT_TRUE(module.SendSetToRS485(port.Get()));
    std::vector<Sent> sent = Frames(bus);
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].bytes, std::vector<uint8_t>(keld::kRS485Frames[i].begin(), keld::kRS485Frames[i].end()));
        EXPECT_EQ(sent[i].bytes[0], 8);
    }
    // frames given in place of the shipped ones go out as given
    const keld::RS485Frame frames[2] = {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}};
    EXPECT_TRUE(module.SendSetToRS485(port.Get(), frames));
    // The bus keeps all frames sent so far, so the first two, from the earlier call, are removed
    // before comparing.
    sent = Frames(bus);
    ASSERT_EQ(sent.size(), 4u);
    sent.erase(sent.begin(), sent.begin() + 2);
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>(frames[0].begin(), frames[0].end()));
    EXPECT_EQ(sent[1].bytes, std::vector<uint8_t>(frames[1].begin(), frames[1].end()));
    EXPECT_EQ(sent[1].id, 0x1C000000u + 2 * 200000);
    EXPECT_EQ(clock.Slept(), 0u);  // no pause
}

TEST(KeldProtocol, BroadcastFrames)
{
    ScriptedCanBus bus;
    auto port = com::MakeObject<HostCANPort>(bus);
    keld::SendScanRequest(port.Get());
    EXPECT_TRUE(keld::SendBaudChange(port.Get(), 1000));
    // A rate without a code is refused before anything is sent, which is why only two frames are
    // counted below.
    EXPECT_FALSE(keld::SendBaudChange(port.Get(), 800));
    const std::vector<Sent> sent = Frames(bus);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 0x1C000000u);
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>{0});
    // The first 7 is the command, the second the code for 1000 kbaud.
    EXPECT_EQ(sent[1].bytes, (std::vector<uint8_t>{7, 7}));
}

TEST(KeldProtocol, LogToHostPrefixesAndFallsBackToItsBox)
{
    auto app = com::MakeObject<host::harness::HostApp>();
    // Message boxes are recorded here instead of shown, so the test can count them.
    platform::PromptRecorder prompts;
    keld::LogToHost(app.Get(), "scan");
    auto texts = app->Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].kind, host::harness::TextKind::Debug);
    EXPECT_EQ(texts[0].text, "KELD(2.1) scan");
    EXPECT_EQ(texts[1].kind, host::harness::TextKind::Log);
    EXPECT_EQ(texts[1].text, "KELD(2.1) scan");
    EXPECT_TRUE(prompts.Prompts().empty());

    // With this call failing neither text reaches the host and the box is the only output. With
    // the failure armed further down one of the two texts still gets through, and a box appears as
    // well.
    app->Calls().FailOnce(84);
    keld::LogToHost(app.Get(), "lost");  // returns normally
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, "KELD 2.1 ERROR!!!!!");
    EXPECT_EQ(app->Texts().size(), 2u);
    app->Calls().FailOnce(119);
    keld::LogToHost(app.Get(), "half");
    EXPECT_EQ(prompts.Prompts().size(), 2u);
    EXPECT_EQ(app->Texts().back().text, "KELD(2.1) half");
}

}  // namespace
