// The acquisition poll over 32 simulated modules at 100 Hz (two frames
// each, 6400 frames per simulated second), as frames per second delivered
// to the host channels, beside a loop that reads the same frames from the
// port and appends their values to the channels directly (the reference;
// goal: within 2x of it). The label says whether any 50 ms command wait
// landed in the acquisition path (the virtual sleeper's total must stay 0).
#include <benchmark/benchmark.h>

#include "KELDImpl.h"
#include "ModuleSim.h"
#include "platform/host/harness.h"

namespace {

constexpr int kModules = 32;

struct Rig {
    platform::VirtualClock clock;
    platform::VirtualClock waits;
    keld::sim::ModuleBus bus{clock};
    com::ComPtr<host::harness::HostApp> app = com::MakeObject<host::harness::HostApp>();
    com::ComPtr<keld::TPlugin> plugin = com::MakeObject<keld::TPlugin>();

    Rig()
    {
        for (int i = 0; i < kModules; ++i) {
            keld::sim::ModuleConfig c;
            c.serialNumber = 200000 + i;
            c.canAddress = i + 1;
            c.moduleCode = 13;
            c.sampleRateCode3 = 14;
            c.dataFormat = 0x04;
            c.selectedRanges.fill(8);
            c.sources.fill({keld::sim::SourceKind::Sine, 32768, 1000, 1});
            bus.AddModule(c);
        }
        app->CanPorts().Add(bus);
        plugin->CommandSleeper = &waits;
        plugin->Init(app.Get());
        plugin->SetCANPort(0);
        plugin->NewSetup();
        keld::SendScanRequest(plugin->FPort.Get());
        for (int i = 0; i < 8; ++i) {
            clock.Advance(100);
            plugin->ProcessSetupMessages();
        }
        // every module back at 100 Hz, every channel used
        for (keld::TQOBModule* m : *plugin->ModuleList) {
            m->SampleRateCode3 = 14;
            m->SendSmlRateAndDataFormatMsg(plugin->FPort.Get(), 3);
            for (auto& ch : m->Channels)
                ch->Set_Used(com::WordTrue);
        }
        plugin->PrepareAcquisition(com::Variant());
        host::harness::CanFrame drop;
        while (bus.Receive(drop)) {
        }
    }
};

void BM_AcquisitionPoll(benchmark::State& state)
{
    Rig rig;
    const uint64_t waited = rig.waits.Slept();
    for (auto _ : state) {
        rig.clock.Advance(100);  // 640 frames
        rig.plugin->ProcessAcqMessages();
    }
    state.SetItemsProcessed(state.iterations() * kModules * 2 * 10);
    state.SetLabel(rig.waits.Slept() == waited ? "no command wait in the poll; goal: within 2x of the reference"
                                               : "COMMAND WAITS IN THE ACQUISITION PATH");
}
BENCHMARK(BM_AcquisitionPoll);

void BM_DirectReadAndAppend(benchmark::State& state)
{
    Rig rig;
    std::vector<host::IChannel*> channels;
    for (keld::TQOBModule* m : *rig.plugin->ModuleList)
        for (auto& ch : m->Channels)
            channels.push_back(ch.Get());
    host::ICANPort* port = rig.plugin->FPort.Get();
    for (auto _ : state) {
        rig.clock.Advance(100);
        int32_t count = 0;
        port->Get_MessageCount(&count);
        port->BeginRead();
        for (int32_t n = 0; n < count; ++n) {
            double stamp = 0;
            uint32_t id = 0, lo = 0, hi = 0;
            com::WordBool valid = 0;
            port->ReadMessage(&stamp, &id, &lo, &hi, &valid);
            const size_t first = ((id >> 1) - 1) % kModules * 8 + (id & 1) * 4;
            for (size_t k = 0; k < 4; ++k)
                channels[first + k]->AddAsyncSingleSample(static_cast<float>((k < 2 ? lo : hi) & 0xFFFF), stamp);
        }
        port->EndRead();
    }
    state.SetItemsProcessed(state.iterations() * kModules * 2 * 10);
    state.SetLabel("reference");
}
BENCHMARK(BM_DirectReadAndAppend);

}  // namespace

BENCHMARK_MAIN();
