// The analog reference update (CMD_UPDATE_PARAM_AREF) of one simulated board
// of each family, with the eight-point table of the EEPROM defaults, and
// its two parts on their own: the base-EEPROM look-ups (the PWM table or the
// reference steps, read anew on every update) and the hardware writes (the
// PWM register, with the AI update's last expander write on the 5202
// family; the bus selections and the expander word on dACC and dSTG).

#include "bench_environment.h"

#include "ARefReferences.h"
#include "ARefUpdaters.h"
#include "ChannelUpdateAI.h"
#include "I2C_SPI.h"
#include "ParamUpdateChannelARef.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The shape of the defaults: eight pairs (PWM boards), eight steps (dACC,
// dSTG), among the board's other calibration nodes.
constexpr char kPwmDocument[] = R"(<BaseEEPROM><BoardInfo><BaseModel>02000001</BaseModel></BoardInfo>
  <CalMethod><IntRef><ID0>0</ID0><ID1>0.5</ID1><ID2>1</ID2><ID3>1.5</ID3><ID4>2</ID4><ID5>2.5</ID5><ID6>4</ID6>
    <ID7>5</ID7></IntRef></CalMethod>
  <BaseCal><Date>2024-01-01</Date><BaseBoardTemp>25</BaseBoardTemp>
    <IntRef><ID0>0</ID0><ID1>50000</ID1><ID2>100000</ID2><ID3>150000</ID3><ID4>200000</ID4><ID5>250000</ID5>
      <ID6>400000</ID6><ID7>500000</ID7></IntRef>
    <AI0><CMRCap><ID0>10</ID0></CMRCap></AI0><AI1><CMRCap><ID0>10</ID0></CMRCap></AI1></BaseCal></BaseEEPROM>)";
constexpr char kStepDocument[] = R"(<BaseEEPROM><BoardInfo><BaseModel>020D5202</BaseModel></BoardInfo>
  <BaseCal><Date>2024-01-01</Date><BaseBoardTemp>25</BaseBoardTemp>
    <IntRef><ID0>0</ID0><ID1>0.5</ID1><ID2>1</ID2><ID3>1.5</ID3><ID4>2</ID4><ID5>2.5</ID5><ID6>4</ID6>
      <ID7>5</ID7></IntRef>
    <AI0><CMRCap><ID0>10</ID0></CMRCap></AI0><AI1><CMRCap><ID0>10</ID0></CMRCap></AI1></BaseCal></BaseEEPROM>)";

struct Family {
    const char* name;
    int32_t baseModel;
    const char* document;
};
constexpr Family kFamilies[] = {
    {"ORVAN-3120-LV-6-BNC", 0x02000001, kPwmDocument},
    {"ORVAN-5202-dLV-16-D", 0x02205202, kPwmDocument},
    {"ORVAN-5220-POWER-8", 0x02000009, kPwmDocument},
    {"ORVAN-7402-dACC-8-D", 0x020D5202, kStepDocument},
    {"ORVAN-7402-dSTG-8-D", 0x020E5202, kStepDocument},
};

// One simulated open board of the family with reference channel 0 at 2.2 V
// ("RefPosOutEn"), for the benchmark's lifetime.
class Board {
public:
    explicit Board(const Family& family)
    {
        OrvanBoardMgr::CreateInstance();
        orvan_api_sim::OrvanSystemSim::CreateInstance();
        orvan_api_sim::OrvanSystemSim::Instance().init(1);
        BoardCount = 1;
        BOARD_PROP& record = BoardProps[0];
        record.handle = 1;
        record.open = 1;
        std::strncpy(record.identity.boardName, family.name, sizeof record.identity.boardName - 1);
        record.identity.baseModelId = family.baseModel;
        record.propChannelCount[KIND_AREF] = 1;
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = 16;
        record.channels.aref[0] = {4, 2.2f, UNIT_VOLT};
        SimulationActive = true;
        auto document = std::make_shared<pugi::xml_document>();
        if (!document->load_string(family.document))
            std::abort();
        OrvanBoardMgr::Instance().getBoard(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }
    ~Board()
    {
        SimulationActive = false;
        BoardCount = 0;
        InitBoardProp(BoardProps[0]);
        orvan_api_sim::OrvanSystemSim::ReleaseInstance();
        OrvanBoardMgr::ReleaseInstance();
    }

private:
    bench::Environment m_environment;
};

void BM_ARefUpdate(benchmark::State& state)
{
    const Family& family = kFamilies[state.range(0)];
    state.SetLabel(family.name);
    Board board(family);
    for (auto _ : state) {
        BoardProps[0].channelStates.aref[0].Changed = 1;
        if (ParamUpdateChannelARef(0, 100000) != 0) {
            state.SkipWithError("the update does not answer 0");
            break;
        }
    }
}
BENCHMARK(BM_ARefUpdate)->DenseRange(0, 4);

// The base-EEPROM part: the table (PWM boards) or the steps, and the choice.
void BM_ARefLookups(benchmark::State& state)
{
    const Family& family = kFamilies[state.range(0)];
    state.SetLabel(family.name);
    Board board(family);
    const board_model::ARefUpdaterKind kind = aref_references::UpdaterKind(0);
    std::vector<aref_references::Reference> references;
    for (auto _ : state) {
        if (aref_references::IsPwmKind(kind)) {
            aref_references::ReadPwmTable(0, kind, references);
            benchmark::DoNotOptimize(aref_references::InterpolatePwm(references, 2.2));
        } else {
            aref_references::CalibratedReferences(0, references);
            benchmark::DoNotOptimize(aref_references::HighestAtOrBelow(references, 2.2f));
        }
    }
}
BENCHMARK(BM_ARefLookups)->DenseRange(0, 4);

// The hardware part: what the update writes once the code or word is known.
void BM_ARefWrites(benchmark::State& state)
{
    const Family& family = kFamilies[state.range(0)];
    state.SetLabel(family.name);
    Board board(family);
    const board_model::ARefUpdaterKind kind = aref_references::UpdaterKind(0);
    const std::shared_ptr<param_update_a_ref::IfUpdateARef> updater = param_update_a_ref::GetARefUpdater(0);
    paramupdateai::ChannelUpdatePtr ai;
    if (kind == board_model::ARefUpdaterKind::Pwm5202 || kind == board_model::ARefUpdaterKind::PwmPower)
        paramupdateai::GetChannelUpdater(0, 0, ai);
    for (auto _ : state) {
        if (aref_references::IsPwmKind(kind)) {
            benchmark::DoNotOptimize(updater->setCalPWM(0, 220000));
            if (ai)
                benchmark::DoNotOptimize(ai->finalizeUpdate(0));
        } else {
            benchmark::DoNotOptimize(I2C_SetChnClkSource(0, 0x4000000));
            benchmark::DoNotOptimize(I2C_SetChnClkSource(0, 0x4000000));
            benchmark::DoNotOptimize(i2c_generic::PCA9554::SetPCA9554(0, 1, 0x4000000, 1, 0xCB));
        }
    }
}
BENCHMARK(BM_ARefWrites)->DenseRange(0, 4);

} // namespace

BENCHMARK_MAIN();
