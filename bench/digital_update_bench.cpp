// The digital update of a simulated board with 64 used channels: the bus
// enable, ten filter codes looked up in the board's filter list, the
// direction masks and the expander write, and the buffer slot.

#include "bench_environment.h"

#include "ParamUpdateChannelDi.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kFilterList[] = "<Board><Variable><DIOLPFlt><ID0>0</ID0><ID1>0.001</ID1><ID2>0.01</ID2>"
                               "<ID3>0.1</ID3></DIOLPFlt></Variable></Board>";
constexpr float kNotUsed = 2147482624.0f;

void BM_DigitalUpdate(benchmark::State& state)
{
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim::Instance().init(1);
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.handle = 1;
    record.open = 1;
    std::strncpy(record.identity.boardName, "ORVAN-DI64", sizeof record.identity.boardName - 1);
    record.propChannelCount[KIND_DI] = 64;
    record.propChannelCount[KIND_FOURTH] = 32;
    SimulationActive = true;
    // Every channel used; ten of them with a filter, every fourth driving.
    for (int n = 0; n < 64; ++n) {
        BOARD_DI_CHANNEL_PROP& di = record.channels.di[n];
        di.Used = 1;
        di.Direction = n % 4 == 0 ? 2u : 1u;
        di.Filter = n % 7 == 0 ? 0.01f : kNotUsed;
    }
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_string(kFilterList))
        std::abort();
    OrvanBoardMgr::Instance().getBoard(0)->setPropertiesXML(document);
    if (ParamUpdateChannelDI(0, 100000) != 0)
        state.SkipWithError("the update does not answer 0");
    for (auto _ : state)
        benchmark::DoNotOptimize(ParamUpdateChannelDI(0, 100000));
    SimulationActive = false;
    BoardCount = 0;
    InitBoardProp(record);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_DigitalUpdate);

} // namespace

BENCHMARK_MAIN();
