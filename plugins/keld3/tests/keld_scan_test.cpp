// Module lists, the scan thread with its alive time-outs, and the LEDs,
// against the simulated modules on virtual time.

#include <gtest/gtest.h>

#include <thread>

#include "KELDImpl.h"
#include "KELDUnit.h"
#include "ModuleSim.h"
#include "platform/host/harness.h"
#include "platform/vcl.h"

namespace {

using com::ComPtr;
using com::S_OK;
using keld::TModuleList;
using keld::TQOBModule;

// Builds the settings reply of a module: the address in bytes 1 to 3 with the low byte first, the
// model code in byte 4, the module info in byte 6 and the hardware revision in byte 7. Address
// 0x030201 becomes 1, 2, 3.
std::array<uint8_t, 8> Settings(int32_t address, uint8_t code, uint8_t info = 0, uint8_t hw = 1)
{
    return {0, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), code, 0, info, hw};
}

// The list stays ordered by address whatever the order of arrival: replies from 9, 3 and 5 end up
// as 3, 5, 9. UpdateSettings returns true when the module is new or something about it changed.
TEST(KeldLists, SettingsRepliesLandAtTheirAddressesPlace)
{
    platform::VirtualClock clock;
    TModuleList list(true, clock);
    EXPECT_TRUE(list.UpdateSettings(0x1C000000 + 2 * 200001, 200001, Settings(9, 13)));
    EXPECT_TRUE(list.UpdateSettings(0x1C000000 + 2 * 200002, 200002, Settings(3, 13)));
    EXPECT_TRUE(list.UpdateSettings(0x1C000000 + 2 * 200003, 200003, Settings(5, 12)));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(0)->SerialNumber, 200002);
    EXPECT_EQ(list.GetItem(1)->SerialNumber, 200003);
    EXPECT_EQ(list.GetItem(2)->SerialNumber, 200001);
    EXPECT_FALSE(list.GetItem(1)->IsEmpty());

    // a held module: SNoIdent stays, changes are reported
    TQOBModule* held = list.FindModule(200003);
    // An identical reply changes nothing and returns false; the differing first argument 12345 is
    // ignored for a module already in the list.
    EXPECT_FALSE(list.UpdateSettings(12345, 200003, Settings(5, 12)));
    EXPECT_EQ(held->SNoIdent, 0x1C000000 + 2 * 200003);
    EXPECT_TRUE(list.UpdateSettings(12345, 200003, Settings(5, 12, 0, 7)));
    EXPECT_EQ(held->HWRevision, 7);

    // two modules of one address: the first in list order
    list.UpdateSettings(0x1C000000 + 2 * 200004, 200004, Settings(5, 13));
    // FindModuleData matches an address only for modules marked in this way, so both candidates
    // need the mark before the search can have to choose between them.
    held->SetCanAddressIdent(true);
    list.FindModule(200004)->SetCanAddressIdent(true);
    EXPECT_EQ(list.FindModuleData(5), list.GetItem(list.IndexOf(held) < list.IndexOf(list.FindModule(200004))
                                                       ? list.IndexOf(held)
                                                       : list.IndexOf(list.FindModule(200004))));
    EXPECT_EQ(list.FindModuleData(200001), list.FindModule(200001));  // by serial number
    EXPECT_EQ(list.FindModuleData(9), nullptr);                       // 200001 is not identified by address
    // FindModuleByAddress needs no such mark: 200002 was never given one.
    EXPECT_EQ(list.FindModuleByAddress(3), list.FindModule(200002));

    // A reply from a serial number that is not in the list is refused and creates no entry.
    EXPECT_FALSE(list.UpdateSmplRateAndDataFormat(999999, {1, 11, 5, 0, 0, 4, 0, 0}));
    // Byte 1 is the rate code and byte 5 the data format. Bit 0x08 in that format is what makes
    // the whole list count as synchronised.
    EXPECT_TRUE(list.UpdateSmplRateAndDataFormat(200002, {1, 11, 3, 0, 0, 0x08, 0, 0}));
    EXPECT_TRUE(list.IsSynchronized());
    list.UpdateAvailableRangeCodes(200002, {3, 1, 2, 3, 4, 5, 6, 7});
    // The argument true places the four codes at channels 4 to 7; the lower four keep their 0.
    list.UpdateSelectedRangeCode(200002, {4, 9, 8, 7, 6, 0, 0, 0}, true);
    EXPECT_EQ(list.FindModule(200002)->AvailableRangeCodes, (std::array<uint8_t, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(list.FindModule(200002)->SelectedRangeCode, (std::array<uint8_t, 8>{0, 0, 0, 0, 9, 8, 7, 6}));
    // Four modules with eight channels each. A module that is not expanded drops out of the sum,
    // which gives 24 next.
    EXPECT_EQ(list.AllChannels(), 32);
    list.FindModule(200002)->FIsExpanded = false;
    EXPECT_EQ(list.AllChannels(), 24);
    list.RemoveModule(list.FindModule(200002));
    EXPECT_EQ(list.Count(), 3);
    // The module just removed was the only one with the sync bit, so the list is no longer
    // synchronised.
    EXPECT_FALSE(list.IsSynchronized());
}

// A matching pair to start from: an empty placeholder with its own ranges and rate, and a found
// module of the same model and address with an identity. Both are plain members and not in the
// list, as FillEmpty works on the pointers it is given. The clock is declared before the modules
// and the list that use it.
class FillEmptyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        placeholder.ModuleCode = 13;
        placeholder.CANAddress = 5;
        placeholder.SelectedRangeCode = {8, 8, 9, 9, 10, 10, 50, 50};
        placeholder.SampleRateCode3 = 11;
        placeholder.RefreshVariables();
        found.ModuleCode = 13;
        found.CANAddress = 5;
        found.SNoIdent = 0x1C000000 + 2 * 200777;
        found.SerialNumber = 200777;
        found.FIsEmpty = false;
        found.RefreshVariables();
    }
    platform::VirtualClock clock;
    host::harness::ScriptedCanBus bus;
    ComPtr<host::harness::HostCANPort> port = com::MakeObject<host::harness::HostCANPort>(bus);
    TQOBModule placeholder{clock}, found{clock};
    TModuleList list{true, clock};
};

// The identity goes from the module to the placeholder, while the settings go from the placeholder
// to the module on the bus.
TEST_F(FillEmptyTest, APlaceholderTakesTheModulesIdentityAndPushesItsSettings)
{
    ASSERT_TRUE(TModuleList::CanFillEmpty(&placeholder, &found));
    // The order of the arguments matters: a module that already has an identity cannot be filled.
    EXPECT_FALSE(TModuleList::CanFillEmpty(&found, &placeholder));
    ASSERT_TRUE(list.FillEmpty(&placeholder, &found, port.Get()));
    EXPECT_EQ(placeholder.SerialNumber, 200777);
    EXPECT_EQ(placeholder.SNoIdent, found.SNoIdent);
    const auto sent = bus.Sent();
    // One frame for rate and data format, then two with four range codes each; the second of those
    // goes to the identifier plus one.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].data[0], 2);
    EXPECT_EQ(sent[0].data[1], 11);  // the placeholder's own rate
    EXPECT_EQ(sent[1].data[0], 5);
    EXPECT_EQ(sent[1].data[1], 8);
    EXPECT_EQ(sent[2].id, uint32_t(found.SNoIdent) + 1);
    EXPECT_EQ(sent[2].data[4], 50);
    // Three commands at 50 ms and two further pauses of 100 ms make 350 ms.
    EXPECT_EQ(clock.Slept(), 3 * 50u + 2 * 100u);
}

// Each condition is broken separately: model code, module info, then one range name. FillEmpty
// must refuse before it sends anything or copies the identity.
TEST_F(FillEmptyTest, NotFilledWhenTheModuleLacksARangeOrDiffers)
{
    TQOBModule other{clock};
    other.ModuleCode = 12;
    other.FIsEmpty = false;
    other.RefreshVariables();
    EXPECT_FALSE(TModuleList::CanFillEmpty(&placeholder, &other));  // another model
    found.ModuleInfo = 1;
    EXPECT_FALSE(TModuleList::CanFillEmpty(&placeholder, &found));  // a block on one only
    // The info is set back so that the range name is the only remaining difference.
    found.ModuleInfo = 0;
    placeholder.RangeName[3] = "+/- 20 V";  // a name the module does not offer
    EXPECT_FALSE(list.FillEmpty(&placeholder, &found, port.Get()));
    EXPECT_EQ(placeholder.SerialNumber, -1);
    EXPECT_TRUE(bus.Sent().empty());
}

// The plug-in with the simulated bus on port 0, commands on virtual time.
class KeldScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        app->CanPorts().Add(bus);
        plugin->CommandSleeper = &clock;
        ASSERT_EQ(plugin->Init(app.Get()), S_OK);
        ASSERT_EQ(plugin->SetCANPort(0), S_OK);
    }
    // The scan thread is stopped before the plug-in is released, while the bus and the clock it
    // works with still exist. Without a running scan the stop does nothing.
    void TearDown() override
    {
        plugin->StopModuleScan();
        plugin = nullptr;
    }
    int AddSimModule(int32_t serial, int32_t address)
    {
        keld::sim::ModuleConfig c;
        c.serialNumber = serial;
        c.canAddress = address;
        c.moduleCode = 13;
        return bus.AddModule(c);
    }
    // Creates the list entry directly from a settings reply, so that a test can have an entry with
    // or without a simulated module behind it.
    TQOBModule* Found(TModuleList& list, int32_t serial, int32_t address)
    {
        list.UpdateSettings(0x1C000000 + 2 * serial, serial, Settings(address, 13));
        return list.FindModule(serial);
    }
    int ScanRequests() const
    {
        int n = 0;
        for (const auto& f : bus.Written())
            n += f.id == 0x1C000000u && f.length == 1 && f.data[0] == 0;
        return n;
    }
    // Each tick waits until the thread has finished that wake, so n ticks give n wakes and none
    // are merged. The count is taken before the tick so that a quick wake cannot be missed.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            const uint64_t done = plugin->ScanModulesThread->Wakes();
            plugin->ScanModulesThread->WakeTimer.tick();
            ASSERT_TRUE(plugin->ScanModulesThread->WaitForWakes(done + 1));
        }
    }

    platform::VirtualClock clock;
    keld::sim::ModuleBus bus{clock};
    ComPtr<host::harness::HostApp> app = com::MakeObject<host::harness::HostApp>();
    ComPtr<keld::TPlugin> plugin = com::MakeObject<keld::TPlugin>();
};

// Starting sends one request and each wake one more: 1, then 1 + 3 = 4. After the second start a
// single tick adds only one, which shows that the first thread no longer runs.
TEST_F(KeldScan, ScanRequestsOnCreationAndEachWake)
{
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    EXPECT_EQ(ScanRequests(), 1);
    Tick(3);
    EXPECT_EQ(ScanRequests(), 4);
    // a second start replaces the first scan
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    EXPECT_EQ(ScanRequests(), 5);
    Tick();
    EXPECT_EQ(ScanRequests(), 6);
    ASSERT_EQ(plugin->StopModuleScan(), S_OK);
    EXPECT_FALSE(plugin->ScanModulesThread);
    EXPECT_EQ(plugin->StopModuleScan(), S_OK);  // without a scan: nothing
}

// Nothing on the bus answers, so every tick adds to the modules' silence. Unassigned modules are
// freed in the fourth tick at each baud rate, while the limit of an assigned module depends on the
// rate and turns it into a placeholder.
TEST_F(KeldScan, AliveTimeOutsOverTheBaud)
{
    struct Case {
        int32_t kbaud;
        int assignedTicks;  // ticks after which a silent assigned module is a placeholder
    } cases[] = {{125, 7}, {800, 4}, {50, 9}};
    for (const Case& c : cases) {
        // Both lists are emptied because all cases share one plug-in.
        plugin->ModuleList->FreeModules();
        plugin->UnassignedList->FreeModules();
        TQOBModule* assigned = Found(*plugin->ModuleList, 200001, 5);
        Found(*plugin->UnassignedList, 200002, 6);
        Found(*plugin->UnassignedList, 200003, 7);
        plugin->SetNewTimeout(c.kbaud);
        // The time-out has to be exceeded, not just reached: a limit of 6 at 125 kbaud lets go in
        // tick 7.
        EXPECT_EQ(assigned->Timeout(), c.assignedTicks - 1);
        ASSERT_EQ(plugin->StartModuleScan(), S_OK);
        Tick(3);
        EXPECT_EQ(plugin->UnassignedList->Count(), 2);
        Tick();  // both unassigned go in the fourth tick
        EXPECT_EQ(plugin->UnassignedList->Count(), 0);
        // At 800 kbaud the assigned module goes in the same fourth tick, so no further ticks are
        // needed. At 125 the two ticks below make six, with the module still held, and the last
        // one is the seventh.
        if (c.assignedTicks > 4) {
            Tick(c.assignedTicks - 5);
            EXPECT_FALSE(assigned->IsEmpty()) << c.kbaud;
            Tick();
        }
        EXPECT_TRUE(assigned->IsEmpty()) << c.kbaud;
        EXPECT_EQ(plugin->ModuleList->Count(), 1);  // stays, with its channels
        ASSERT_EQ(plugin->StopModuleScan(), S_OK);
    }
}

// The modes are read from the simulated modules, so they show what arrived on the bus and not what
// the plug-in believes it sent.
TEST_F(KeldScan, LedsReadBackFromTheModules)
{
    const int a = AddSimModule(200001, 5), b = AddSimModule(200002, 6), u = AddSimModule(200003, 7);
    Found(*plugin->ModuleList, 200001, 5);
    Found(*plugin->ModuleList, 200002, 6);
    Found(*plugin->UnassignedList, 200003, 7);
    const auto leds = [&] {
        return std::array<int, 3>{bus.Module(a).ledMode, bus.Module(b).ledMode, bus.Module(u).ledMode};
    };
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    // A start sets assigned modules to mode 1 and the unassigned one to 0. Selecting 200002 then
    // changes only that module to 3.
    EXPECT_EQ(leds(), (std::array<int, 3>{1, 1, 0}));
    plugin->BlinkSelectedLedAssigned(200002);
    EXPECT_EQ(leds(), (std::array<int, 3>{1, 3, 0}));
    plugin->LedOnModule(200003);
    // LedOnModule also switches off every other module, assigned or not.
    EXPECT_EQ(leds(), (std::array<int, 3>{0, 0, 3}));
    const uint64_t slept = clock.Slept();
    ASSERT_EQ(plugin->StopModuleScan(), S_OK);
    EXPECT_EQ(leds(), (std::array<int, 3>{3, 3, 3}));
    // The stop sends each of the three modules one LED command, each after a pause of 50 ms.
    EXPECT_EQ(clock.Slept() - slept, 3 * 50u);
}

// An index without a port is kept but not treated as an error: the calls return S_OK and no thread
// is created. LedMeasure finds no port either and must not report it again.
TEST(KeldScanNoPort, APortIndexBeyondTheListDoesNothingAndSaysSoOnce)
{
    auto app = com::MakeObject<host::harness::HostApp>();
    auto plugin = com::MakeObject<keld::TPlugin>();
    ASSERT_EQ(plugin->Init(app.Get()), S_OK);
    ASSERT_EQ(plugin->SetCANPort(3), S_OK);
    EXPECT_EQ(plugin->FPortIndex, 3);
    EXPECT_EQ(plugin->StartModuleScan(), S_OK);
    EXPECT_FALSE(plugin->ScanModulesThread);
    plugin->LedMeasure();
    const auto texts = app->Texts();
    ASSERT_EQ(texts.size(), 2u);  // debug and log, once
    // rfind with position 0 can only match at the very start, so a result of 0 means the text has
    // this prefix.
    EXPECT_EQ(texts[0].text.rfind("KELD(2.1) ", 0), 0u);
}

// The host's thread edits the lists under the settings lock while the scan
// thread counts and frees timed-out modules.
TEST_F(KeldScan, TicksAndListEditsFromTwoThreads)
{
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    // The flag is atomic because the host thread sets it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int round = 0; round < 200; ++round) {
            // The lock is taken anew in each round, which lets the scan thread in between two
            // edits.
            std::lock_guard lock(*plugin->FSettingsSync);
            const int32_t serial = 300000 + round;
            plugin->UnassignedList->UpdateSettings(0x1C000000 + 2 * serial, serial, Settings(round % 50, 13));
            for (TQOBModule* m : *plugin->UnassignedList)
                m->RefreshVariables();
            // Every third round clears the alive counters of the assigned modules, the same
            // counters the scan thread raises with its ticks.
            if (round % 3 == 0)
                for (TQOBModule* m : *plugin->ModuleList)
                    m->AliveTimer = 0;
        }
        done = true;
    });
    Found(*plugin->ModuleList, 200001, 5);
    while (!done)
        Tick();
    host.join();
    // The host thread has ended, so nothing is added any more, and four ticks are enough to time
    // out even the modules added last.
    Tick(4);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
}

}  // namespace
