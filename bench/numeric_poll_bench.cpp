// The polling commands of a data loop (available samples, acquisition
// state) through the exports, on simulated boards set up in-process: once
// with the API mutex free and once while another thread holds it in a long
// call (a freeing of samples whose background consumer waits).

#include "ApiConfig.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_system_sim.h"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class FixedScan : public IfScanDescriptor {
public:
    uint32_t getScanSize() const override { return 16; }
};

// Two simulated boards: board 1 acquires into its ring, board 0 carries the
// background consumer that keeps the holder's call inside the API mutex.
class Boards {
public:
    Boards()
    {
        OrvanConfig::Obtain();
        OrvanBoardMgr::CreateInstance();
        sim::OrvanSystemSim::CreateInstance();
        sim::OrvanSystemSim::Instance().init(2);
        SimulationActive = true;
        BoardCount = 2;
        for (int b = 0; b < 2; ++b) {
            BoardProps[b].handle = static_cast<uint32_t>(b + 1);
            BoardProps[b].open = 1;
        }
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(1);
        board->setScanDescriptor(std::make_shared<FixedScan>());
        AcqBufferSettings settings;
        settings.pairs[0][0] = 1;
        settings.pairs[0][1] = 16;
        board->setAcqBufferSettings(settings);
        InternalSetParam_i32(1, CMD_BUFFER_BLOCK_SIZE, 1024, true);
        InternalSetParam_i32(1, CMD_BUFFER_BLOCK_COUNT, 8, true);
        if (InternalSetParam_i32(1, CMD_UPDATE_PARAM_ACQ, 0, true) != 0 ||
            InternalSetParam_i32(1, CMD_START_ACQUISITION, 0, true) != 0)
            std::abort();

        BackgroundFreeSamplesHook hook;
        hook.consumer = [this](int32_t, BackgroundAvgContext*) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_inside = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_hold; });
            m_inside = false;
            return 0;
        };
        OrvanBoardMgr::Instance().getBoardAt(0)->setBackgroundAcqState(hook);
    }

    // Starts a call that stays inside the API mutex until Release.
    void Hold()
    {
        if (m_holder.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_hold = true;
        }
        m_holder = std::thread([] { VantSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 1); });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_inside; });
    }

    void Release()
    {
        if (!m_holder.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_hold = false;
        }
        m_changed.notify_all();
        m_holder.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_inside = false;
    std::thread m_holder;
};

Boards& TheBoards()
{
    static Boards boards;
    return boards;
}

void Poll(benchmark::State& state, int command)
{
    Boards& boards = TheBoards();
    if (state.range(0))
        boards.Hold();
    else
        boards.Release();
    int value = 0;
    for (auto _ : state) {
        const int rc = VantGetParam_i32(1, command, &value);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(value);
    }
    boards.Release();
    state.SetLabel(state.range(0) ? "API mutex held by another call" : "API mutex free");
}

void BM_PollAvailableSamples(benchmark::State& state) { Poll(state, CMD_BUFFER_AVAIL_NO_SAMPLE); }
BENCHMARK(BM_PollAvailableSamples)->Arg(0)->Arg(1);

void BM_PollAcquisitionState(benchmark::State& state) { Poll(state, CMD_ACQ_STATE); }
BENCHMARK(BM_PollAcquisitionState)->Arg(0)->Arg(1);

} // namespace
BENCHMARK_MAIN();
