/*
 * Drives the harness's host objects through the interfaces a plug-in calls, then reads the outcome
 * back through harness accessors such as Data(), Calls() and Requests(). Tests build their own
 * host objects, so no state passes between them except the static count of calls from outside the
 * apartment, which is compared with a value read beforehand. Where a later step depends on a
 * result, ASSERT_ ends the test at once; EXPECT_ records the failure and goes on. Failures can be
 * armed by slot number, the same numbers that stand beside the methods in the interface headers.
 */
#include "platform/host/harness.h"

#include <gtest/gtest.h>

using namespace host;
using namespace host::harness;
using com::ComPtr;
using com::S_OK;

namespace {

// Walks from the application to its data, its groups and then group 8. com::Check throws on a
// failed step, so no later step runs on a pointer that was not filled. Get_Item gives a plain
// IUnknown, hence the query at the end; it yields a null pointer if the interface is not answered,
// which the caller tests.
ComPtr<IAsyncGroup> AsyncGroupOf(IApp* app)
{
    ComPtr<IData> data;
    ComPtr<IChannelGroups> groups;
    ComPtr<IUnknown> group;
    com::Check(app->Get_Data(data.Put()));
    com::Check(data->Get_Groups(groups.Put()));
    com::Check(groups->Get_Item(8, group.Put()));
    return com::QueryAs<IAsyncGroup>(group.Get());
}

// Wraps the numbers as an integer array, one entry per level, the form CreateChannel and
// NameDevice take.
Variant Keys(std::vector<int32_t> keys) { return Variant(std::move(keys)); }

}  // namespace

TEST(HostAsyncGroup, GivesTheSameChannelForTheSameOwnerAndKeys)
{
    auto app = com::MakeObject<HostApp>();
    ComPtr<IAsyncGroup> group = AsyncGroupOf(app.Get());
    ASSERT_TRUE(group);
    const std::string owner = "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}";
    ComPtr<IChannel> a, again, other, byVariants, slot19;
    ASSERT_EQ(group->CreateChannel(owner, 2, Keys({5, 0}), a.Put()), S_OK);
    ASSERT_EQ(group->CreateChannel(owner, 2, Keys({5, 0}), again.Put()), S_OK);
    ASSERT_EQ(group->CreateChannel(owner, 2, Keys({5, 1}), other.Put()), S_OK);
    // The same two keys as for the first channel, but each integer sits in a Variant of its own,
    // so the group must compare key values and not the array's type.
    ASSERT_EQ(group->CreateChannel(owner, 2, Variant(std::vector<Variant>{Variant(int32_t(5)), Variant(int32_t(0))}),
                                   byVariants.Put()),
              S_OK);
    // The overload with the extra reserved argument. One level with key 5 is a different name from
    // two levels 5, 0, though both begin with the same number.
    ASSERT_EQ(group->CreateChannel(owner, 1, Keys({5}), -1, slot19.Put()), S_OK);
    EXPECT_EQ(a, again);
    EXPECT_EQ(a, byVariants) << "an array of variants names the same keys";
    EXPECT_FALSE(a == other);
    EXPECT_FALSE(a == slot19);
    // Five creations name three distinct key lists: {5, 0} three times, {5, 1} once and {5} once.
    EXPECT_EQ(app->Data().Async().Size(), 3);

    // A stored property stays with the channel the keys name.
    ASSERT_EQ(a->Set_Name("Channel 0"), S_OK);
    ComPtr<IChannel> later;
    ASSERT_EQ(group->CreateChannel(owner, 2, Keys({5, 0}), later.Put()), S_OK);
    std::string name;
    ASSERT_EQ(later->Get_Name(&name), S_OK);
    EXPECT_EQ(name, "Channel 0");

    // Keys that do not match their levels, or are no integers, fail.
    ComPtr<IChannel> bad;
    // Three refusals: two levels with one key, a text in place of an array, and an array whose
    // element is a text.
    EXPECT_NE(group->CreateChannel(owner, 2, Keys({5}), bad.Put()), S_OK);
    EXPECT_NE(group->CreateChannel(owner, 1, Variant("5"), bad.Put()), S_OK);
    EXPECT_NE(group->CreateChannel(owner, 1, Variant(std::vector<Variant>{Variant("x")}), bad.Put()), S_OK);

    ASSERT_EQ(group->NameDevice(owner, 1, Keys({5}), "[5] KELD3-TC8"), S_OK);
    ASSERT_EQ(app->Data().Async().NamedDevices().size(), 1u);
    EXPECT_EQ(app->Data().Async().NamedDevices()[0].name, "[5] KELD3-TC8");

    // DeleteChannel releases the reference it is given and nulls the pointer. Detach hands that
    // reference over first; if the ComPtr kept it, its destructor would release it a second time.
    IChannel* raw = other.Detach();
    ASSERT_EQ(group->DeleteChannel(&raw), S_OK);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(app->Data().Async().Find(owner, {5, 1}), nullptr);
    EXPECT_EQ(app->Data().Async().Deleted(), 1);
}

TEST(HostChannel, AddSamplesWrapsTheRingPositionModuloItsSize)
{
    // lastFails speaks of the final add alone, while position is read after the whole sequence, so
    // a refused add must leave the position where the earlier ones put it.
    struct Case {
        std::vector<int32_t> adds;
        int32_t position;
        bool lastFails;
    };
    // With a ring of 10, adding 7 and 5 gives 12, which wraps to 2; 9, 1 and 1 give 11, which
    // wraps to 1; exactly 10 comes back to 0. An add of 11 exceeds the ring and -1 is negative, so
    // both are refused and the position stays at 3.
    const Case cases[] = {
        {{7}, 7, false},       {{7, 5}, 2, false},  {{10}, 0, false}, {{9, 1, 1}, 1, false},
        {{3, 11}, 3, true},    {{3, -1}, 3, true},
    };
    for (const Case& c : cases) {
        // A new channel for each case, so every sequence starts at position 0.
        auto channel = com::MakeObject<HostChannel>(10);
        HRESULT last = S_OK;
        for (int32_t n : c.adds)
            last = channel->AddSamples(n);
        EXPECT_EQ(com::Failed(last), c.lastFails) << "adds ending in " << c.adds.back();
        int32_t position = -1;
        ASSERT_EQ(channel->Get_DataPos(&position), S_OK);
        EXPECT_EQ(position, c.position) << "adds ending in " << c.adds.back();
    }

    // The ring is real memory of BufferSize x 8 bytes the caller writes into.
    auto channel = com::MakeObject<HostChannel>(4);
    void* buffer = nullptr;
    int32_t size = 0;
    ASSERT_EQ(channel->Get_DataBuffer(&buffer), S_OK);
    ASSERT_EQ(channel->Get_BufferSize(&size), S_OK);
    ASSERT_EQ(size, 4);
    // Index 3 is the last of the four samples, at byte offset 24. RingSample must find the value
    // in the same memory, with no AddSamples call in between.
    static_cast<double*>(buffer)[3] = 1.25;
    EXPECT_EQ(channel->RingSample<double>(3), 1.25);
}

TEST(HostChannel, AnswersSamplesAndPresentValueFromTheAsynchronousSamples)
{
    auto channel = com::MakeObject<HostChannel>();
    // Stores 0.5, 1.5, 2.5 and 3.5 with timestamps 10 to 13.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(channel->AddAsyncSingleSample(float(i) + 0.5f, 10.0 + i), S_OK);
    int32_t count = 0;
    ASSERT_EQ(channel->Get_SampleCount(&count), S_OK);
    EXPECT_EQ(count, 4);

    Variant samples;
    // Start index 2 and count 2 select 2.5 and 3.5, so element 1 is the newest sample.
    ASSERT_EQ(channel->GetSamples(2, 2, &samples), S_OK);
    ASSERT_EQ(samples.Length(), 2u);
    EXPECT_EQ(samples.Element(0).Type(), com::VarType::R8);
    EXPECT_EQ(samples.Element(1).AsDouble(), 3.5);
    // A copy of the properties is changed and handed back through Configure. Data type 7 means
    // 64-bit floats and other values 32-bit, so with 4 the elements come back as R4 instead of R8.
    ChannelProperties properties = channel->Properties();
    properties.dataType = 4;
    channel->Configure(properties);
    ASSERT_EQ(channel->GetSamples(0, 1, &samples), S_OK);
    EXPECT_EQ(samples.Element(0).Type(), com::VarType::R4);
    // Start 3 plus count 2 would need five samples and there are four; the call fails instead of
    // giving a shorter array.
    EXPECT_NE(channel->GetSamples(3, 2, &samples), S_OK) << "beyond the samples there are";

    int32_t position = -1;
    float value = 0;
    // Start and count of -1 ask for the present value: the newest sample, 3.5. The position comes
    // back as 4, the number of samples added so far.
    ASSERT_EQ(channel->GetDCValue(-1, &position, -1, &value), S_OK);
    EXPECT_EQ(value, 3.5f);
    EXPECT_EQ(position, 4);
    ASSERT_EQ(channel->AddAsyncText("$GPRMC,1", 2.5), S_OK);
    ASSERT_EQ(channel->AsyncTexts().size(), 1u);
    EXPECT_EQ(channel->AsyncTexts()[0].timestamp, 2.5);
}

TEST(HostCalls, AHostCallSetToFailRaisesInTheCaller)
{
    auto app = com::MakeObject<HostApp>();
    ComPtr<IData> data;
    // Slot 7 of IApp is Get_Data. The armed failure is used up by the first call, so the second
    // one fills data, which the end of this test still needs.
    app->Calls().FailOnce(7);
    EXPECT_THROW(com::Check(app->Get_Data(data.Put()), "IApp.Get_Data"), com::EComError);
    EXPECT_NO_THROW(com::Check(app->Get_Data(data.Put()), "IApp.Get_Data")) << "failed once only";

    app->Calls().FailAlways(84, com::E_NOTIMPL);
    // Two rounds, because a failure set with FailAlways must outlast its first use. The exception
    // carries the very code that was armed.
    for (int i = 0; i < 2; ++i) {
        try {
            com::Check(app->AddDebugText("x"));
            FAIL() << "AddDebugText set to fail always";
        } catch (const com::EComError& e) {
            EXPECT_EQ(e.Code(), com::E_NOTIMPL);
        }
    }
    EXPECT_EQ(app->AddLogMessage("log"), S_OK) << "other slots still work";
    app->Calls().Clear();
    EXPECT_EQ(app->AddDebugText("debug"), S_OK);
    // One log text and one debug text: the two refused AddDebugText calls left nothing behind.
    ASSERT_EQ(app->Texts().size(), 2u);
    EXPECT_EQ(app->Texts()[0].kind, TextKind::Log);
    EXPECT_EQ(app->Texts()[1].text, "debug");

    // The data object has its own call table, apart from the application's. Slot 34 there is
    // ApplyChannels.
    app->Data().Calls().FailOnce(34);
    EXPECT_NE(data->ApplyChannels(), S_OK);
    EXPECT_EQ(data->ApplyChannels(), S_OK);
    EXPECT_EQ(app->Data().Applied(), 1) << "only calls that went through count";
}

TEST(HostData, GivesGroupsOneSixSevenAndEightAsTheirInterfaces)
{
    auto app = com::MakeObject<HostApp>();
    app->Data().Analog().Add();
    // MakeSecond gives this counter a second value, so that Get_SecondChannel has a channel to
    // return further down.
    app->Data().Counters().Add().MakeSecond();
    app->Data().Digital().Add();
    ComPtr<IChannelGroups> groups;
    ASSERT_EQ(app->Data().Get_Groups(groups.Put()), S_OK);
    ComPtr<IUnknown> g1, g6, g7, g8, g2;
    ASSERT_EQ(groups->Get_Item(1, g1.Put()), S_OK);
    ASSERT_EQ(groups->Get_Item(6, g6.Put()), S_OK);
    ASSERT_EQ(groups->Get_Item(7, g7.Put()), S_OK);
    ASSERT_EQ(groups->Get_Item(8, g8.Put()), S_OK);
    EXPECT_NE(groups->Get_Item(2, g2.Put()), S_OK);
    auto analog = com::QueryAs<IChannelList>(g1.Get());
    auto counters = com::QueryAs<ICNTGroup>(g6.Get());
    auto digital = com::QueryAs<IDIGroup>(g7.Get());
    ASSERT_TRUE(analog && counters && digital && com::QueryAs<IAsyncGroup>(g8.Get()));
    // A query for an interface the group does not have gives a null pointer, so asking the wrong
    // group shows up here and not at a later call.
    EXPECT_FALSE(com::QueryAs<ICNTGroup>(g1.Get()));

    ComPtr<IChannel> channel, beyond;
    EXPECT_EQ(analog->Get_Item(0, channel.Put()), S_OK);
    EXPECT_TRUE(com::QueryAs<IChannelEx>(channel.Get()));
    EXPECT_NE(analog->Get_Item(1, beyond.Put()), S_OK);

    ComPtr<ICNTChannel> counter;
    ASSERT_EQ(counters->Get_Item(0, counter.Put()), S_OK);
    // The settings change after the counter's interface was fetched. The getters must therefore
    // read the present settings and not a copy taken in Get_Item.
    app->Data().Counters().At(0).settings.countingMode = 6;
    app->Data().Counters().At(0).Trig(0).threshold = 1500;
    int32_t mode = 0, threshold = 0;
    ComPtr<HostTrigSettings> trig;
    ComPtr<IChannel> second;
    ASSERT_EQ(counter->Get_CountingMode(&mode), S_OK);
    ASSERT_EQ(counter->Get_TrigSettings(0, trig.Put()), S_OK);
    ASSERT_EQ(trig->Get_Threshold(&threshold), S_OK);
    ASSERT_EQ(counter->Get_SecondChannel(second.Put()), S_OK);
    EXPECT_EQ(mode, 6);
    EXPECT_EQ(threshold, 1500);
    EXPECT_TRUE(second);

    ComPtr<IDIChannel> input;
    ASSERT_EQ(digital->Get_Item(0, input.Put()), S_OK);
    ASSERT_EQ(input->Commit(), S_OK);
    EXPECT_EQ(app->Data().Digital().At(0).Commits(), 1);
}

TEST(HostRequests, RecordsRequestsAndAnswersRequestSeven)
{
    auto app = com::MakeObject<HostApp>();
    app->Requests().SetRequest7Answer(Variant(true));
    ComPtr<HostRequestTarget> requests;
    ASSERT_EQ(app->Get_Requests(requests.Put()), S_OK);
    Variant answer;
    ASSERT_EQ(requests->Send(7, Variant(""), &answer), S_OK);
    EXPECT_TRUE(answer.AsBoolean());
    // answer still holds true from request 7, so finding it empty shows that Send overwrote it. A
    // request without a set answer succeeds all the same.
    ASSERT_EQ(requests->Send(8, Variant(), &answer), S_OK);
    EXPECT_TRUE(answer.IsEmpty());

    ComPtr<HostChannelTargets> targets;
    ComPtr<IUnknown> ofChannel, target;
    ASSERT_EQ(requests->Get_ChannelTargets(targets.Put()), S_OK);
    // Two steps lead to a channel's target: index 3 gives the targets of channel 3, then an empty
    // index gives the target itself. Both come as IUnknown and have to be queried.
    ASSERT_EQ(targets->Get_Item(Variant(int32_t(3)), ofChannel.Put()), S_OK);
    auto channelTargets = com::QueryAs<HostChannelTargets>(ofChannel.Get());
    ASSERT_TRUE(channelTargets);
    ASSERT_EQ(channelTargets->Get_Item(Variant(), target.Put()), S_OK);
    auto channelTarget = com::QueryAs<HostChannelTarget>(target.Get());
    ASSERT_TRUE(channelTarget);
    ASSERT_EQ(channelTarget->Send(124, Variant(int32_t(3)), &answer), S_OK);

    // The list holds the requests in the order sent. Channel -1 marks one sent through the general
    // target, while the third carries the 3 of the target it went through.
    const std::vector<SentRequest> sent = app->Requests().Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].channel, -1);
    EXPECT_EQ(sent[0].messageId, 7);
    EXPECT_EQ(sent[2].channel, 3);
    EXPECT_EQ(sent[2].messageId, 124);
    EXPECT_EQ(sent[2].param.AsInteger(), 3);

    // A target the plug-in keeps stays usable after the host lets go.
    channelTargets = nullptr;
    targets = nullptr;
    requests = nullptr;
    app = nullptr;
    EXPECT_EQ(channelTarget->Send(10000, Variant(), &answer), S_OK);
}

TEST(HostCANPort, CarriesFramesInTheDataLoDataHiLayout)
{
    auto app = com::MakeObject<HostApp>();
    ScriptedCanBus bus;
    app->CanPorts().Add(bus);
    ComPtr<ICANPorts> ports;
    ComPtr<ICANPort> port;
    int32_t count = 0;
    ASSERT_EQ(app->Get_CANPorts(ports.Put()), S_OK);
    ASSERT_EQ(ports->Get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(ports->Get_Item(0, port.Put()), S_OK);
    EXPECT_NE(ports->Get_Item(1, port.Put()), S_OK);
    // Fetched again because the failed call above was given port as its out parameter.
    ASSERT_EQ(ports->Get_Item(0, port.Put()), S_OK);

    int32_t result = -5;
    // DataLo 0x04030201 gives the bytes 1, 2, 3, 4 and DataHi 0x08070605 gives 5, 6, 7, 8. With
    // length 6, the bytes 7 and 8 are dropped and read back as 0.
    ASSERT_EQ(port->WriteMessage(-1, 0x18FF1234u, 0x04030201u, 0x08070605u, 6, &result), S_OK);
    EXPECT_NE(port->WriteMessage(-1, 0x100, 0, 0, 9, &result), S_OK) << "more than eight bytes";
    ASSERT_EQ(bus.Sent().size(), 1u);
    const CanFrame sent = bus.Sent()[0];
    EXPECT_EQ(sent.id, 0x18FF1234u);
    EXPECT_EQ(sent.length, 6);
    EXPECT_EQ((std::vector<uint8_t>(sent.data.begin(), sent.data.end())),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}))
        << "byte 0 the least significant of DataLo; bytes beyond the length are no part of the frame";

    // Five bytes fill DataLo with A0 to A3, read as 0xA3A2A1A0, and leave A4 in the lowest byte of
    // DataHi.
    bus.Queue(1.5, 0x123, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4}, true);
    bus.Queue(1.6, 0x124, {0x01}, false);
    bus.SetErrorCount(2);
    ASSERT_EQ(port->Get_MessageCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(port->BeginRead(), S_OK);
    double timestamp = 0;
    uint32_t id = 0, lo = 0, hi = 0;
    com::WordBool valid = 0;
    ASSERT_EQ(port->ReadMessage(&timestamp, &id, &lo, &hi, &valid), S_OK);
    EXPECT_EQ(timestamp, 1.5);
    EXPECT_EQ(id, 0x123u);
    EXPECT_EQ(lo, 0xA3A2A1A0u);
    EXPECT_EQ(hi, 0xA4u);
    EXPECT_EQ(valid, com::WordTrue);
    // Reading succeeds though the frame was queued as not valid: the return code tells whether a
    // frame was there, the flag whether that frame is good.
    ASSERT_EQ(port->ReadMessage(&timestamp, &id, &lo, &hi, &valid), S_OK);
    EXPECT_EQ(valid, com::WordFalse);
    EXPECT_NE(port->ReadMessage(&timestamp, &id, &lo, &hi, &valid), S_OK) << "no frame waits";
    ASSERT_EQ(port->EndRead(), S_OK);
    EXPECT_NE(port->EndRead(), S_OK) << "an EndRead without BeginRead";

    int32_t rx = 0, errors = 0, baud = 0;
    ASSERT_EQ(port->Get_RxCount(&rx), S_OK);
    ASSERT_EQ(port->Get_ErrorCount(&errors), S_OK);
    // Still 2 after both frames were read, so this counts frames received, not frames waiting.
    EXPECT_EQ(rx, 2);
    EXPECT_EQ(errors, 2);

    Variant rates;
    ASSERT_EQ(port->Get_BaudRates(&rates), S_OK);
    EXPECT_EQ(rates.Element(0).AsInteger(), 50);
    // Set_BaudRate takes bits per second while the list of rates is in kBaud, so 250000 stands for
    // the entry 250. The refused 300000 leaves this rate in force.
    EXPECT_EQ(port->Set_BaudRate(250000), S_OK);
    EXPECT_NE(port->Set_BaudRate(300000), S_OK) << "a rate the port does not offer";
    ASSERT_EQ(port->Get_BaudRate(&baud), S_OK);
    EXPECT_EQ(baud, 250000);
    ASSERT_EQ(port->Set_Active(com::WordTrue), S_OK);
    EXPECT_TRUE(bus.Active());
}

TEST(HostCalls, CountsThePassingCallsOfEverySlotWithAndWithoutFailuresArmed)
{
    HostCalls calls(true);
    // Slot 7 is counted without the lock, 1009 and -1 in the map.
    for (int slot : {7, 7, 1009, -1})
        ASSERT_EQ(calls.Enter(slot), S_OK);
    calls.FailOnce(7);
    calls.FailOnce(1009, com::E_NOTIMPL);
    EXPECT_EQ(calls.Enter(8), S_OK) << "a slot with no failure passes while others are armed";
    EXPECT_EQ(calls.Enter(7), com::E_FAIL);
    EXPECT_EQ(calls.Enter(7), S_OK) << "failed once only";
    EXPECT_EQ(calls.Enter(1009), com::E_NOTIMPL);
    calls.FailAlways(7);
    EXPECT_EQ(calls.Enter(7), com::E_FAIL);
    EXPECT_EQ(calls.Enter(7), com::E_FAIL);
    calls.Clear();
    EXPECT_EQ(calls.Enter(7), S_OK);
    // Slot 7 passed twice in the loop, once after FailOnce was used up and once after Clear. Its
    // three failures, one from FailOnce and two from FailAlways, are left out.
    EXPECT_EQ(calls.Calls(7), 4) << "failed calls are not counted";
    EXPECT_EQ(calls.Calls(8), 1);
    EXPECT_EQ(calls.Calls(1009), 1);
    EXPECT_EQ(calls.Calls(-1), 1);
    EXPECT_EQ(calls.Calls(9), 0);
}

TEST(HostCalls, ADebugBuildStopsACallFromOutsideTheHostsApartment)
{
#ifdef NDEBUG
    // A release build counts the call instead; a free-threaded slot is not
    // counted.
    auto app = com::MakeObject<HostApp>();
    // The count is static and shared by the whole process, so the test looks at the difference and
    // not at the absolute value.
    const int before = HostCalls::OutsideApartmentCalls();
    std::thread([&] {
        ComPtr<IMasterClock> clock;
        EXPECT_EQ(app->Get_MasterClock(clock.Put()), S_OK);
        app->AddDebugText("from a worker");
    }).join();
    // The worker made two calls, but Get_MasterClock is free-threaded, so AddDebugText alone adds
    // to the count.
    EXPECT_EQ(HostCalls::OutsideApartmentCalls(), before + 1);
    app->AddDebugText("from the host's thread");
    EXPECT_EQ(HostCalls::OutsideApartmentCalls(), before + 1);
#else
    auto app = com::MakeObject<HostApp>();
    double now = 0;
    std::thread([&] {
        // The data path is free-threaded: the master clock from a pool thread.
        ComPtr<IMasterClock> clock;
        EXPECT_EQ(app->Get_MasterClock(clock.Put()), S_OK);
        EXPECT_EQ(clock->Now(&now), S_OK);
    }).join();
    // EXPECT_DEATH runs the statement in a child process, so the stop does not end the test
    // program, and it looks for the word in the child's error output. The thread is started inside
    // the statement so that the offending call happens in that child.
    EXPECT_DEATH(std::thread([&] { app->AddDebugText("from a worker"); }).join(), "apartment");
#endif
}
