// The setup and acquisition polls against simulated modules on virtual
// time: discovery and configuration, channels, rates, placeholders and
// time-stamped values.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>

#include "keld_bus_fixture.h"

namespace {

using namespace keld_test;

// NewSetup, called before the scan, lets modules found on the bus go straight into the assigned
// list; without it they wait in the unassigned list unless a placeholder takes them.
TEST_F(KeldPoll, TheExchangeEndToEndAssignsTheModuleWithItsChannels)
{
    bus.AddModule(V8(200005, 5));
    bus.AddModule(V8(200009, 9));
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    Scan();
    Polls(6);
    // frames to the first module, in order
    const uint32_t id = kScan + 2 * 200005;
    // The identifier is the doubled serial number on top of kScan, which leaves the lowest bit
    // free, so each module owns two identifiers: id and id + 1. The filter takes both, plus the
    // scan request that goes to all modules.
    std::vector<std::pair<uint32_t, uint8_t>> toFirst;
    for (const auto& f : bus.Written())
        if (f.id == kScan || f.id == id || f.id == id + 1)
            toFirst.emplace_back(f.id, f.data[0]);
    // This must be an ASSERT, because begin() + 5 below would run past the end of a shorter
    // vector.
    ASSERT_GE(toFirst.size(), 5u);
    // The first data byte is the command: 0 scans, 1 asks for rate and data format, 3 for the
    // available ranges and 4 for the selected ranges. The selected ranges take two requests, since
    // one reply holds four codes: channels 0 to 3 on id, 4 to 7 on id + 1.
    const std::vector<std::pair<uint32_t, uint8_t>> exchange = {{kScan, 0}, {id, 1}, {id, 3}, {id, 4}, {id + 1, 4}};
    EXPECT_EQ(std::vector(toFirst.begin(), toFirst.begin() + 5), exchange);

    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    for (TQOBModule* m : *plugin->ModuleList) {
        EXPECT_TRUE(m->Initialized());
        EXPECT_EQ(m->ModuleName, "KELD3-V8");
        for (int i = 0; i < 8; ++i) {
            HostChannel* ch = Channel(m, i);
            ASSERT_TRUE(ch);
            const auto p = ch->Properties();
            EXPECT_EQ(p.name, "Channel " + std::to_string(i));
            // A mounted channel starts out unused; acquisition fills it only after Set_Used,
            // although the setup polls below write to it anyway.
            EXPECT_FALSE(p.used);
            EXPECT_TRUE(p.stored);
            EXPECT_EQ(p.kindCode, 5);
            EXPECT_TRUE(p.async);
            EXPECT_EQ(p.presetValue, 100.0f);
            EXPECT_EQ(p.color, keld::KeldPaletteColor(i, m->CANAddress));
            EXPECT_EQ(p.unit, "V");
        }
    }
    // the palette: address 5 starts at entry 40, address 9 at entry 8
    EXPECT_EQ(Channel(plugin->ModuleList->GetItem(0), 0)->Properties().color, 0x2E03BE);
    EXPECT_EQ(Channel(plugin->ModuleList->GetItem(0), 7)->Properties().color, 0x02DBCB);
    EXPECT_EQ(Channel(plugin->ModuleList->GetItem(1), 0)->Properties().color, 0xFF8080);
    // setup values through the range scaling, in unused channels too
    Polls(2);
    const auto samples = Channel(plugin->ModuleList->GetItem(0), 0)->AsyncSamples();
    ASSERT_FALSE(samples.empty());
    // The simulated input stands at 0.75 of the range, so this is -10 + 15 = 5 V. Channel 6 has
    // the same raw level in the wider range: -50 + 75 = 25 V.
    EXPECT_NEAR(samples.back().value, -10.0 + 0.75 * 20.0, 1e-4);  // "+/- 10 V"
    const auto samples6 = Channel(plugin->ModuleList->GetItem(0), 6)->AsyncSamples();
    ASSERT_FALSE(samples6.empty());
    EXPECT_NEAR(samples6.back().value, 25.0, 1e-4);  // "+/- 50 V"
    // mounting twice creates no second set
    const int made = app->Data().Async().Size();
    plugin->MountChannels(true);
    EXPECT_EQ(app->Data().Async().Size(), made);
}

// The scan request has the same identifier base as module replies, so an echo of it comes back to
// the poll as a received frame. Neither list may gain an entry from it, and the two foreign frames
// must not lead to channels either.
TEST_F(KeldPoll, AnEchoedScanRequestMakesNoModule)
{
    bus.SetEchoScanRequest(true);
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    Scan();
    Polls(3);
    EXPECT_EQ(plugin->ModuleList->Count(), 0);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    bus.InjectForeignFrame(3);
    bus.InjectForeignFrame(13);
    Polls(1);
    EXPECT_EQ(app->Data().Async().Size(), 0);
}

// The match is made on model code and address: the placeholder has 13 and 5, as the simulated
// module does, and no serial number of its own yet.
TEST_F(KeldPoll, WithoutANewSetupAModuleFillsItsPlaceholder)
{
    // a placeholder as a setup document restores it
    auto* placeholder = new TQOBModule(clock);
    placeholder->ModuleCode = 13;
    placeholder->CANAddress = 5;
    placeholder->SelectedRangeCode = {9, 9, 9, 9, 8, 8, 8, 8};
    placeholder->RefreshVariables();
    // The list holds the raw pointer from here on; the test never deletes the module itself.
    plugin->ModuleList->Add(placeholder);
    bus.AddModule(V8(200005, 5));
    Scan();
    Polls(6);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    // Pointers are compared, not contents: the placeholder object itself must be filled and stay
    // in the list, rather than be replaced by the module that was found.
    EXPECT_EQ(plugin->ModuleList->GetItem(0), placeholder);
    EXPECT_EQ(placeholder->SerialNumber, 200005);
    EXPECT_TRUE(placeholder->Initialized());
    // the placeholder's ranges went to the module
    EXPECT_EQ(bus.Module(0).selectedRanges, (std::array<uint8_t, 8>{9, 9, 9, 9, 8, 8, 8, 8}));
}

// Code and address match here, but a single range name that the module does not offer is enough to
// refuse the fill. The found module then stays unassigned and the placeholder stays empty.
TEST_F(KeldPoll, APlaceholderWithARangeTheModuleLacksStays)
{
    auto* placeholder = new TQOBModule(clock);
    placeholder->ModuleCode = 13;
    placeholder->CANAddress = 5;
    placeholder->RefreshVariables();
    // The name is set after RefreshVariables so that it is the last change made to the placeholder
    // before the list gets it.
    placeholder->RangeName[2] = "+/- 20 V";
    plugin->ModuleList->Add(placeholder);
    bus.AddModule(V8(200005, 5));
    Scan();
    Polls(6);
    EXPECT_TRUE(placeholder->IsEmpty());
    ASSERT_EQ(plugin->UnassignedList->Count(), 1);
    EXPECT_EQ(plugin->UnassignedList->GetItem(0)->SerialNumber, 200005);
}

// With true, SetSampleRate only compares and leaves the modules' codes alone; with false it sets
// and sends them. In both cases the result says whether the codes were already right before the
// call, so the first sending call returns false and a repeated one returns true.
TEST_F(KeldPoll, SampleRates)
{
    // an empty assigned list: codes stay 0, True
    EXPECT_TRUE(plugin->SetSampleRate(false));
    EXPECT_EQ(plugin->FSampleRateCode, 0);
    // The modules are created directly from settings replies, without any bus exchange. Their
    // addresses are 1 to 3 and the list is ordered by address, so 200001 becomes the first entry
    // and with it the sync master.
    for (int32_t i = 0; i < 3; ++i)
        plugin->ModuleList->UpdateSettings(int32_t(kScan) + 2 * (200001 + i), 200001 + i,
                                           {0, uint8_t(i + 1), 0, 0, 13, 0, 0, 1});
    plugin->UnassignedList->UpdateSettings(int32_t(kScan) + 2 * 200009, 200009, {0, 9, 0, 0, 13, 0, 0, 1});
    for (TQOBModule* m : *plugin->ModuleList)
        m->RefreshVariables();
    plugin->FSampleRateCode3 = 12;
    plugin->FIsSynchronized = true;
    EXPECT_FALSE(plugin->SetSampleRate(true));
    // Only 200001 exists on the simulated bus. Frames to the other modules still count as written,
    // but this is the one module whose received rate can be read back.
    bus.AddModule(V8(200001, 1));
    const size_t before = bus.Written().size();
    EXPECT_FALSE(plugin->SetSampleRate(false));
    const TQOBModule* first = plugin->ModuleList->GetItem(0);
    EXPECT_TRUE(first->SendsSyncIdent());
    EXPECT_EQ(first->SampleRateCode3, 10);
    EXPECT_EQ(first->SampleRateCode, 10);
    for (int i = 1; i < 3; ++i) {
        EXPECT_FALSE(plugin->ModuleList->GetItem(i)->SendsSyncIdent());
        EXPECT_EQ(plugin->ModuleList->GetItem(i)->SampleRateCode, 1);
        EXPECT_EQ(plugin->ModuleList->GetItem(i)->SampleRateCode3, 1);
    }
    // The unassigned module is sent a frame too, yet its own code in the list stays at 0.
    EXPECT_EQ(plugin->UnassignedList->GetItem(0)->SampleRateCode, 0);
    EXPECT_EQ(bus.Written().size() - before, 4u);  // three assigned, one unassigned
    EXPECT_EQ(bus.Module(0).sampleRateCode3, 10);  // read back from the module
    EXPECT_TRUE(plugin->SetSampleRate(true));
    const size_t again = bus.Written().size();
    EXPECT_TRUE(plugin->SetSampleRate(false));  // sent even when nothing changed
    EXPECT_EQ(bus.Written().size() - again, 4u);

    // the synchronised master runs at each master code capped at 10, the
    // others at 1; not synchronised every module runs at the codes as given
    struct Case {
        bool sync;
        uint8_t master, master3;  // the plug-in's codes
        uint8_t first, first3;    // what the first module runs at
    };
    // Each of the two codes is capped separately: 15/9 gives 10/9 and 9/15 gives 9/10. Without
    // synchronisation there is no cap, so 15/13 passes unchanged.
    const Case cases[] = {
        {true, 12, 12, 10, 10}, {true, 15, 9, 10, 9}, {true, 9, 15, 9, 10}, {true, 11, 11, 10, 10},
        {true, 10, 10, 10, 10}, {true, 2, 3, 2, 3},   {false, 15, 13, 15, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.master) + "/" + std::to_string(c.master3) + (c.sync ? " synchronised" : ""));
        plugin->FIsSynchronized = c.sync;
        plugin->FSampleRateCode = c.master;
        plugin->FSampleRateCode3 = c.master3;
        (void)plugin->SetSampleRate(false);
        // The result of the sending call is dropped because it depends on the case before: 10/10
        // follows 11/11, which was already capped to 10/10, so nothing changes there. The
        // comparing call must succeed in every case.
        EXPECT_TRUE(plugin->SetSampleRate(true));
        const TQOBModule* master = plugin->ModuleList->GetItem(0);
        EXPECT_EQ(master->SampleRateCode, c.first);
        EXPECT_EQ(master->SampleRateCode3, c.first3);
        EXPECT_EQ(master->SendsSyncIdent(), c.sync);
        const TQOBModule* other = plugin->ModuleList->GetItem(2);
        EXPECT_EQ(other->SampleRateCode, c.sync ? 1 : c.master);
        EXPECT_EQ(other->SampleRateCode3, c.sync ? 1 : c.master3);
        // the master codes themselves stay as given
        EXPECT_EQ(plugin->FSampleRateCode, c.master);
        EXPECT_EQ(plugin->FSampleRateCode3, c.master3);
    }
    EXPECT_EQ(bus.Module(0).sampleRateCode3, 13);  // the last case, told to the module
}

// A rate code of 0 in a module's reply takes it out of the assigned list and puts it in the
// unassigned one, and the next mount removes its channels.
TEST_F(KeldPoll, ARateOfZeroMovesAnAssignedModuleOut)
{
    bus.AddModule(V8(200005, 5));
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    Scan();
    Polls(6);
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    TQOBModule* m = plugin->ModuleList->GetItem(0);
    // the module is set to rate 0 and asked for it; its reply lands in the
    // KELD2 code while the generation is not known
    m->ModuleType = 0;
    // Command 2 carries the rate code, the address in three bytes with the low byte first, and the
    // data format. Here the rate is 0 and the address 5.
    keld::WriteFrame(plugin->FPort.Get(), kScan + 2 * 200005, std::array<uint8_t, 6>{2, 0, 5, 0, 0, 4}.data(), 6);
    // A code other than 0 is put in first, so that the 0 which moves the module can only come from
    // the reply.
    m->SampleRateCode = 7;
    const uint8_t request[1] = {1};
    keld::WriteFrame(plugin->FPort.Get(), kScan + 2 * 200005, request, 1);
    const int deletedBefore = app->Data().Async().Deleted();
    clock.Advance(100);
    ASSERT_EQ(plugin->ProcessSetupMessages(), S_OK);
    EXPECT_EQ(plugin->ModuleList->Count(), 0);
    ASSERT_EQ(plugin->UnassignedList->Count(), 1);
    plugin->MountChannels(true);
    // One deletion for each of the module's eight channels.
    EXPECT_EQ(app->Data().Async().Deleted() - deletedBefore, 8);
}

// Two modules run synchronised: the one at address 5 sends the sync frames and the other follows.
// Values of both must carry the stamps of those sync frames, not the arrival times of their own
// data frames.
TEST_F(KeldPoll, AcquisitionValuesUsedChannelsAndSyncStamps)
{
    auto master = V8(200005, 5);
    // Bit 0x08 of the data format marks a module that sends sync frames.
    master.dataFormat = 0x04 | 0x08;
    bus.AddModule(master);
    auto follower = V8(200009, 9);
    bus.AddModule(follower);
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    Scan();
    Polls(8);
    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    for (TQOBModule* m : *plugin->ModuleList)
        ASSERT_TRUE(m->Initialized());
    // synchronised operation chosen as the setup form does; the next poll
    // applies the rates
    plugin->FIsSynchronized = true;
    Polls(2);
    ASSERT_TRUE(plugin->ModuleList->GetItem(0)->SendsSyncIdent());
    ASSERT_EQ(bus.Module(1).sampleRateCode3, 1);
    TQOBModule* a = plugin->ModuleList->GetItem(0);
    TQOBModule* b = plugin->ModuleList->GetItem(1);
    // One channel per module is used, from the lower half on one and the upper half on the other,
    // so both data identifiers are covered. Channel 1 of the first module stays unused as the
    // counter-check.
    Channel(a, 0)->Set_Used(com::WordTrue);
    Channel(b, 4)->Set_Used(com::WordTrue);
    ASSERT_EQ(plugin->PrepareAcquisition(com::Variant()), S_OK);
    const auto& named = app->Data().Async().NamedDevices();
    ASSERT_GE(named.size(), 2u);
    // Only the last two names are compared, since the host's list may hold earlier entries.
    EXPECT_EQ(named[named.size() - 2].name, "[5] KELD3-V8");
    EXPECT_EQ(named.back().name, "[9] KELD3-V8");
    // The setup polls have already stored samples in these channels, so everything below counts
    // from these sizes instead of from zero.
    const size_t a0 = Channel(a, 0)->AsyncSamples().size(), a1 = Channel(a, 1)->AsyncSamples().size();
    const size_t b0 = Channel(b, 4)->AsyncSamples().size();
    // drain frames queued before the first sync frame of this acquisition
    AcqPolls(10);
    const auto sa = Channel(a, 0)->AsyncSamples();
    const auto sb = Channel(b, 4)->AsyncSamples();
    EXPECT_GT(sa.size(), a0);
    EXPECT_EQ(Channel(a, 1)->AsyncSamples().size(), a1);  // not used: nothing
    ASSERT_GT(sb.size(), b0);
    // every value carries a sync frame's stamp: the master's stamps, 200 ms
    // apart (rate code 10), and the follower's are among them
    std::set<double> masterStamps;
    for (size_t i = a0; i < sa.size(); ++i)
        masterStamps.insert(sa[i].timestamp);
    // The lookup compares doubles exactly. It succeeds only if a follower's value takes over the
    // sync stamp itself; a stamp computed separately could differ in the last digit.
    for (size_t i = b0; i < sb.size(); ++i)
        EXPECT_TRUE(masterStamps.count(sb[i].timestamp)) << sb[i].timestamp;
    // The set is sorted and holds each stamp once, so neighbours are successive sync frames. The
    // loop starts at the second entry to give std::prev something to point at.
    for (auto it = std::next(masterStamps.begin()); it != masterStamps.end(); ++it)
        EXPECT_NEAR(*it - *std::prev(it), 0.2, 1e-9);

    // invalid frames are skipped
    keld::sim::ModuleFaults faults;
    faults.invalid = true;
    bus.SetFaults(0, faults);
    bus.SetFaults(1, faults);
    const size_t now = Channel(a, 0)->AsyncSamples().size();
    AcqPolls(5);
    EXPECT_EQ(Channel(a, 0)->AsyncSamples().size(), now);
}

// The interval is counted in polls, not in time: the test never advances the clock between calls.
// With no module on the bus the placeholder stays empty, so requests go out on polls 1, 52 and so
// on.
TEST_F(KeldPoll, AMissingModuleIsScannedForAtOnceThenEvery51stPoll)
{
    auto* placeholder = new TQOBModule(clock);
    placeholder->ModuleCode = 13;
    placeholder->CANAddress = 5;
    placeholder->RefreshVariables();
    plugin->ModuleList->Add(placeholder);
    ASSERT_EQ(plugin->PrepareAcquisition(com::Variant()), S_OK);
    const auto scans = [&] {
        int n = 0;
        for (const auto& f : bus.Written())
            n += f.id == kScan && f.length == 1;
        return n;
    };
    ASSERT_EQ(plugin->ProcessAcqMessages(), S_OK);
    EXPECT_EQ(scans(), 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(plugin->ProcessAcqMessages(), S_OK);
    // 51 polls have run by now and the count is still 1; the next call is the 52nd.
    EXPECT_EQ(scans(), 1);
    ASSERT_EQ(plugin->ProcessAcqMessages(), S_OK);
    EXPECT_EQ(scans(), 2);
}

TEST_F(KeldPoll, NotSynchronisedEachFrameKeepsItsOwnStamp)
{
    bus.AddModule(V8(200005, 5));
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    Scan();
    Polls(6);
    ASSERT_FALSE(plugin->FIsSynchronized);
    TQOBModule* m = plugin->ModuleList->GetItem(0);
    Channel(m, 3)->Set_Used(com::WordTrue);
    ASSERT_EQ(plugin->PrepareAcquisition(com::Variant()), S_OK);
    const size_t before = Channel(m, 3)->AsyncSamples().size();
    AcqPolls(3);
    const auto s = Channel(m, 3)->AsyncSamples();
    // At least two new samples are needed, because the next line also reads the last but one.
    ASSERT_GT(s.size(), before + 1);
    EXPECT_LT(s[s.size() - 2].timestamp, s.back().timestamp);
    // The level of 0.75 gives -5 + 7.5 = 2.5 V in this range.
    EXPECT_NEAR(s.back().value, -5.0 + 0.75 * 10.0, 1e-4);  // "+/- 5 V"
}

// Setup polls on the host's thread while the scan thread counts and frees
// timed-out modules.
TEST_F(KeldPoll, SetupPollsBesideTheScanThread)
{
    // No NewSetup is called, so all six modules end up in the unassigned list, where a module that
    // falls silent is freed instead of kept as a placeholder.
    for (int i = 0; i < 6; ++i)
        bus.AddModule(V8(200010 + i, 10 + i));
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    Polls(8);
    keld::sim::ModuleFaults silent;
    silent.silent = true;
    // Modules 0, 2 and 4 fall silent; 1, 3 and 5 keep answering, which leaves the three expected
    // at the end.
    for (int i = 0; i < 6; i += 2)
        bus.SetFaults(i, silent);
    for (int round = 0; round < 40; ++round) {
        // The tick is not waited for, so that the thread's work can overlap with the poll that
        // follows.
        plugin->ScanModulesThread->WakeTimer.tick();
        Polls(1);
    }
    // ticks that came while the thread was busy count once; one more,
    // waited for, closes the run
    for (int i = 0; i < 4; ++i) {
        // The count is read before the tick. Read afterwards, it could already include this wake,
        // and the wait would then be for one that never comes. Four waited ticks are enough to
        // time out a silent unassigned module.
        const uint64_t done = plugin->ScanModulesThread->Wakes();
        plugin->ScanModulesThread->WakeTimer.tick();
        ASSERT_TRUE(plugin->ScanModulesThread->WaitForWakes(done + 1));
        Polls(1);
    }
    // The scan thread is still running and may change the list, so the count is read under the
    // settings lock.
    std::lock_guard lock(*plugin->FSettingsSync);
    EXPECT_EQ(plugin->UnassignedList->Count(), 3);  // the silent ones were freed
}

// The module is built by hand as already initialised, which skips the setup exchange and leaves
// the scripted frames as the only input. Data that arrives before the first sync frame has no
// stamp to take and must be dropped.
TEST(KeldPollScripted, SynchronisedDataWaitsForTheFirstSyncFrame)
{
    platform::VirtualClock clock;
    host::harness::ScriptedCanBus bus;
    auto app = com::MakeObject<host::harness::HostApp>();
    app->CanPorts().Add(bus);
    auto plugin = com::MakeObject<keld::TPlugin>();
    plugin->CommandSleeper = &clock;
    ASSERT_EQ(plugin->Init(app.Get()), S_OK);
    ASSERT_EQ(plugin->SetCANPort(0), S_OK);
    auto* m = new TQOBModule(clock);
    m->ModuleCode = 13;
    m->CANAddress = 5;
    m->SerialNumber = 200005;
    m->SNoIdent = int32_t(kScan) + 2 * 200005;
    m->DataFormat = 0x04 | 0x08;
    m->SelectedRangeCode.fill(8);
    m->RefreshVariables();
    m->FIsEmpty = false;
    m->FInitialized = true;
    plugin->ModuleList->Add(m);
    plugin->MountChannels(false);
    for (auto& ch : m->Channels)
        ch->Set_Used(com::WordTrue);
    ASSERT_EQ(plugin->PrepareAcquisition(com::Variant()), S_OK);
    // The test never sets this flag: it follows from bit 0x08 in the module's data format.
    ASSERT_TRUE(plugin->FIsSynchronized);
    // Identifier 0x0A is address 5 doubled, the lower four channels. The words are 0x8000, half of
    // the range or 0 V, so a value of 0 below would show that this early frame was kept.
    bus.Queue(1.0, 0x0A, {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80});
    bus.Queue(2.0, kScan + 2, {});
    // 0xC000 / 65536 = 0.75, which is 5 V at +/- 10 V. The frame comes at 3.0 but is stored with
    // 2.0, the stamp of the sync frame before it.
    bus.Queue(3.0, 0x0A, {0, 0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0});
    ASSERT_EQ(plugin->ProcessAcqMessages(), S_OK);
    for (int i = 0; i < 4; ++i) {
        auto* ch = app->Data().Async().Find(keld::kClassId, {m->FModuleChID, i});
        ASSERT_TRUE(ch);
        const auto samples = ch->AsyncSamples();
        ASSERT_EQ(samples.size(), 1u) << i;
        EXPECT_EQ(samples[0].timestamp, 2.0);
        EXPECT_NEAR(samples[0].value, 5.0, 1e-6);
    }
    EXPECT_EQ(bus.Sent().size(), 0u);  // all present: no rescan
}

}  // namespace
