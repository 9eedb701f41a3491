// The simulated boards inside the simulated system: CAN replay, the buffer
// wait, the generators a board gets, synchronised starts and the answers of
// the entry points. Time comes from a fake clock; nothing sleeps.

#include "orvan_dev_sim.h"
#include "orvan_system_sim.h"
#include "sample_generators_sim.h"
#include "../../tests/unit_support/simulated_boards.h"

#include "orvan_board.h"
#include "orvan_dev.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <vector>

namespace {

class FakeClock : public orvan_api_sim::IfMonotonicClock {
public:
    uint64_t counts() const override { return now; }
    uint64_t frequency() const override { return 1000000; }
    uint64_t now = 7000000;
};

// The buffer wait's sleep: recorded, and the fake clock moves instead.
FakeClock* s_sleepClock = nullptr;
std::vector<uint32_t> s_sleeps;
void FakeSleep(uint32_t ms)
{
    s_sleeps.push_back(ms);
    s_sleepClock->now += uint64_t{ms} * 1000;
}

// Digital inputs 0..7 and 32..39 of 64-bit scans: two digital groups.
class DigitalDescriptor : public ScanDescriptorBase {
public:
    bool isAvalonLayout() const override { return false; }
    int32_t buildLayout(const ScanLayoutInputs&, ScanDescriptorEntries& entries, uint32_t& scanBytes) override
    {
        for (uint32_t bit : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u})
            InsertScanEntry(entries, SCAN_ENTRY_DISCRET, "Discret" + std::to_string(bit), bit, bit, 1);
        scanBytes = 8;
        return 0;
    }
};

XmlDocumentPtr Document(const char* text)
{
    auto document = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(document->load_string(text)) << text;
    return document;
}

class SimulatedBoardTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        simulator().getEngine().setClock(&clock);
        for (int b = 0; b < kBoards; ++b)
            BoardProps[b].AcqProp.ExtTrigger = kExtTriggerFalse;
    }
    void TearDown() override
    {
        orvan_api_sim::SetWaitSleep(nullptr);
        s_sleepClock = nullptr;
        SimulatedBoardsTest::TearDown();
    }
    static orvan_api_sim::OrvanSystemSim& simulator() { return orvan_api_sim::OrvanSystemSim::Instance(); }
    static orvan_api_sim::OrvanBoardSim& board(int b) { return *simulator().getBoard(b); }
    // A ring of 4-byte scans registered with board b's engine.
    void attachRing(int b, uint32_t blockSize, uint32_t blockCount)
    {
        ring.assign(uint64_t{blockSize} * blockCount, 0);
        ASSERT_EQ(board(b).dmaBufferInit(reinterpret_cast<uint64_t>(ring.data()), 4, blockSize, blockCount),
                  ApiSuccess);
    }
    void advanceMs(uint64_t ms) { clock.now += ms * 1000; }

    FakeClock clock;
    std::vector<uint32_t> ring;
};

// --- CAN replay -------------------------------------------------------------

class CanReplayTest : public SimulatedBoardTest {
protected:
    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        BoardFeatures* features = GetBoardFeatures(0);
        ASSERT_NE(features, nullptr);
        SimulatedCanFrame first;
        first.identifier = 0x923;  // bits above the 11 of a standard identifier are dropped
        first.timestamp = 0.1;
        first.length = 3;
        first.data[0] = 0x11, first.data[1] = 0x22, first.data[2] = 0x33;
        SimulatedCanFrame second;
        second.identifier = 0x7FF;
        second.timestamp = 0.5;
        second.length = 8;
        for (uint8_t k = 0; k < 8; ++k)
            second.data[k] = static_cast<uint8_t>(0xA0 + k);
        features->simulatedCanFrames = {first, second};
        BoardProps[0].propChannelCount[KIND_CAN] = 2;
        BoardProps[0].channels.can[0].Used = 1;
        BoardProps[0].channels.can[0].SyncCounter = 2;  // 100-ns timestamps
        BoardProps[0].channels.can[1].Used = 1;
        BoardProps[0].channels.can[1].SyncCounter = 0;  // no timestamp
        BoardProps[0].AcqProp.SampleRate = 1000;
        BoardProps[0].dmaNeeded = 1;  // the acquisition fills the ring below
        simulator().getEngine().setSampleRate(0, 1000);
        attachRing(0, 100, 16);
        ASSERT_EQ(board(0).canStartChannel(0), ApiSuccess);
        ASSERT_EQ(board(0).canStartChannel(1), ApiSuccess);
        ASSERT_TRUE(simulator().getEngine().arm(0));
        ASSERT_TRUE(simulator().getEngine().start(0));
    }
    void configureFrames(uint32_t count)
    {
        frames.assign(count * 8, 0xEEEEEEEE);
        ASSERT_EQ(board(0).asyncConfigureMemory(reinterpret_cast<uint64_t>(frames.data()), 32, count), ApiSuccess);
    }
    // The poll sees the time of the engine's last generation step.
    void stepTo(uint64_t msAfterStart)
    {
        clock.now = 7000000 + msAfterStart * 1000;
        int32_t count = 0;
        ASSERT_EQ(board(0).bufferGetAvailSamples(count), ApiSuccess);
    }
    uint32_t poll(uint32_t& overflow)
    {
        uint32_t first = 9, count = 9;
        EXPECT_EQ(board(0).asyncPollFrames(first, count, overflow), ApiSuccess);
        EXPECT_EQ(first, 0u);
        return count;
    }
    std::vector<uint32_t> frames;
};

TEST_F(CanReplayTest, FramesDueOnTwoStartedChannelsAreWrittenInTheRawLayout)
{
    configureFrames(8);
    stepTo(600);
    uint32_t overflow = 9;
    ASSERT_EQ(poll(overflow), 4u);
    EXPECT_EQ(overflow, 0u);
    const uint32_t e = 0xEEEEEEEE;
    const std::vector<std::vector<uint32_t>> expected = {
        // identifier << 18, channel bit | length << 24, timestamp, data reversed, untouched rest
        {0x123u << 18, 0x10000000 | 3u << 24, 1000000, 0xEE112233, e, e, e, e},
        {0x123u << 18, 0x20000000 | 3u << 24, e, 0xEE112233, e, e, e, e},
        {0x7FFu << 18, 0x10000000 | 8u << 24, 5000000, 0xA4A5A6A7, 0xA0A1A2A3, e, e, e},
        {0x7FFu << 18, 0x20000000 | 8u << 24, e, 0xA4A5A6A7, 0xA0A1A2A3, e, e, e},
    };
    for (size_t f = 0; f < expected.size(); ++f)
        EXPECT_EQ(std::vector<uint32_t>(frames.begin() + f * 8, frames.begin() + f * 8 + 8), expected[f]) << f;
    EXPECT_EQ(frames[32], e) << "nothing past the frames due";

    // The table wrapped: its second pass is shifted by the last frame's time.
    EXPECT_EQ(board(0).getCanReplay().cursor, 0u);
    EXPECT_DOUBLE_EQ(board(0).getCanReplay().timeOffset, 0.5);
    EXPECT_EQ(poll(overflow), 0u) << "the first frame again is due only after 0.6 s";
    stepTo(610);
    ASSERT_EQ(poll(overflow), 2u);
    EXPECT_EQ(frames[2], 6000000u) << "the second pass's timestamp";

    // A stopped channel gets no frames.
    ASSERT_EQ(board(0).canStopChannel(1), ApiSuccess);
    stepTo(1200);
    EXPECT_EQ(poll(overflow), 1u);
    EXPECT_EQ(frames[1], 0x10000000 | 8u << 24);
}

TEST_F(CanReplayTest, AFramesBufferTooSmallReportsOverflowAndKeepsTheFramesForTheNextPoll)
{
    configureFrames(2);  // 64 bytes for the four frames due
    stepTo(600);
    uint32_t overflow = 0;
    EXPECT_EQ(poll(overflow), 0u);
    EXPECT_EQ(overflow, 1u);
    EXPECT_EQ(board(0).getCanReplay().cursor, 0u);
    configureFrames(4);
    EXPECT_EQ(poll(overflow), 4u);
    EXPECT_EQ(overflow, 0u);
}

TEST_F(CanReplayTest, NothingBeforeTheFirstFrameIsDue)
{
    configureFrames(8);
    uint32_t overflow = 0;
    for (uint64_t ms : {0u, 50u, 100u}) {
        stepTo(ms);
        EXPECT_EQ(poll(overflow), 0u) << ms;
    }
    stepTo(101);
    EXPECT_EQ(poll(overflow), 2u);
}

TEST_F(CanReplayTest, ABoardWithoutASampleRingReplaysOnThePollsAlone)
{
    // A board that fills a sample ring sees time through the buffer queries'
    // steps; one whose scan holds nothing (no ring, or a ring the record no
    // longer needs) gets no steps, so its polls read the clock themselves.
    const struct {
        const char* what;
        bool ring;
        uint8_t dmaNeeded;
        uint32_t framesAfter150Ms;
    } cases[] = {
        {"ring filled by the acquisition", true, 1, 0},
        {"ring the record does not need", true, 0, 2},
        {"no ring", false, 1, 2},
        {"no ring, none needed", false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configureFrames(8);
        BoardProps[0].dmaNeeded = c.dmaNeeded;
        if (c.ring)
            attachRing(0, 100, 16);
        else
            ASSERT_EQ(board(0).dmaBufferInit(0, 4, 100, 16), ApiFailed);
        ASSERT_TRUE(simulator().getEngine().start(0));
        ASSERT_EQ(board(0).canStartChannel(0), ApiSuccess);
        ASSERT_EQ(board(0).canStartChannel(1), ApiSuccess);
        uint32_t overflow = 9;
        EXPECT_EQ(poll(overflow), 0u) << "nothing is due at the start";
        advanceMs(150);
        EXPECT_EQ(poll(overflow), c.framesAfter150Ms);
        EXPECT_EQ(overflow, 0u);
        if (c.framesAfter150Ms > 0) {
            EXPECT_EQ(frames[2], 1000000u) << "the first frame's 100-ns stamp";
        }
    }
}

// --- the buffer wait --------------------------------------------------------

TEST_F(SimulatedBoardTest, TheBufferWaitSleepsAtMost100MsPerPassAndGivesUpAfter19Passes)
{
    struct Case {
        float recordRate;
        uint32_t engineRate;
        int32_t status, count;
        std::vector<uint32_t> sleeps;
    };
    const Case cases[] = {
        {1000, 1000, ApiSuccess, 100, {100}},
        {200, 200, ApiSuccess, 100, {100, 100, 100, 100, 100}},
        {100000, 100000, ApiSuccess, 100, {1}},
        {1000000, 1000000, ApiSuccess, 1000, {1}},  // at least 1 ms per pass
        {0, 0, ApiSuccess, 0, std::vector<uint32_t>(19, 100)},
        {0.5f, 0, ApiSuccess, 0, std::vector<uint32_t>(19, 100)},
    };
    s_sleepClock = &clock;
    orvan_api_sim::SetWaitSleep(&FakeSleep);
    for (const Case& c : cases) {
        BoardProps[0].AcqProp.SampleRate = c.recordRate;
        simulator().getEngine().setSampleRate(0, c.engineRate);
        attachRing(0, 100, 32);
        ASSERT_TRUE(simulator().getEngine().start(0));
        s_sleeps.clear();
        int32_t count = -1;
        EXPECT_EQ(board(0).bufferWaitAvailSamples(count), c.status) << c.recordRate;
        EXPECT_EQ(count, c.count) << c.recordRate;
        EXPECT_EQ(s_sleeps, c.sleeps) << c.recordRate;
        simulator().getEngine().stop(0);
    }
    // A board whose acquisition does not run answers its error state (none:
    // 512) without sleeping.
    s_sleeps.clear();
    int32_t count = -1;
    EXPECT_EQ(board(0).bufferWaitAvailSamples(count), ApiSuccess);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(s_sleeps.empty());
}

// --- generators per board ---------------------------------------------------

struct Expected {
    uint32_t type;
    const std::type_info& kind;
};

void ExpectGenerators(const orvan_api_sim::OrvanSystemSim& simulator, int b, const std::vector<Expected>& expected)
{
    const auto generators = const_cast<orvan_api_sim::OrvanSystemSim&>(simulator).getEngine().board(b)->generators();
    ASSERT_EQ(generators.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(generators[i].type, expected[i].type) << i;
        const orvan_api_sim::IfSampleDataGenerator& generator = *generators[i].generator;
        EXPECT_EQ(typeid(generator), expected[i].kind) << i << " is " << typeid(generator).name();
    }
}

TEST_F(SimulatedBoardTest, GeneratorsFollowTheChannelKindsAndTheSimulationType)
{
    for (int ch = 0; ch < 10; ++ch)
        BoardProps[0].channels.ai[ch].Used = 1;
    BoardProps[0].channels.cnt[2].Used = 1;
    BoardProps[0].channels.cnt[2].UsedSub = 1;
    BoardProps[0].channels.cnt[kBoardCounterSlot].Used = 1;
    ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
    using namespace orvan_api_sim;
    const std::type_info& modulated = typeid(ModulatedAnalogSampleGenerator);
    const std::type_info& triangle = typeid(TriangularAnalogSampleGenerator);
    const std::type_info& sawtooth = typeid(SawtoothAnalogSampleGenerator);
    const std::type_info& impulses = typeid(ImpulseTrainAnalogSampleGenerator);
    const std::type_info& counter = typeid(DefaultCounterSampleGenerator);
    ExpectGenerators(simulator(), 0,
                     {{0, modulated}, {0, modulated}, {0, triangle}, {0, triangle}, {0, sawtooth}, {0, sawtooth},
                      {0, impulses}, {0, impulses}, {0, modulated}, {0, modulated},
                      {SCAN_ENTRY_COUNTER, counter}, {SCAN_ENTRY_COUNTER + 1, typeid(DefaultSubCounterSampleGenerator)},
                      {SCAN_ENTRY_BOARDCOUNTER, counter}});
    const auto generators = simulator().getEngine().board(0)->generators();
    EXPECT_EQ(generators[10].generator->getParameter("SET_INCREMENT"), "3");
    EXPECT_EQ(generators[10].generator->getParameter("SET_DIVIDER"), "3");
    EXPECT_EQ(generators[11].generator->getParameter("SET_SUBCOUNTER_VALUE"), "80");
    EXPECT_EQ(generators[12].generator->getParameter("SET_INCREMENT"), "1");
    EXPECT_EQ(generators[12].generator->getParameter("SET_DIVIDER"), "1");

    // "preinit" and "preinit+marker" boards get none; the next start signal
    // of a board without a simulation type gets them back.
    for (int32_t type : {1, 2}) {
        GetBoardFeatures(0)->simulationType = type;
        ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
        EXPECT_EQ(simulator().getEngine().board(0)->generatorCount(), 0u) << type;
    }
    GetBoardFeatures(0)->simulationType = 0;
    ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
    EXPECT_EQ(simulator().getEngine().board(0)->generatorCount(), 13u);
}

TEST_F(SimulatedBoardTest, APreinitBoardsRingKeepsItsZeros)
{
    BoardProps[0].channels.ai[0].Used = 1;
    GetBoardFeatures(0)->simulationType = 1;
    BoardProps[0].AcqProp.SampleRate = 1000;
    attachRing(0, 100, 8);
    std::fill(ring.begin(), ring.end(), 0xFFFFFFFFu);
    ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
    ASSERT_EQ(simulator().acqStart(0), ApiSuccess);
    advanceMs(500);
    int32_t count = 0;
    ASSERT_EQ(board(0).bufferGetAvailSamples(count), ApiSuccess);
    EXPECT_EQ(count, 500);
    EXPECT_EQ(std::count(ring.begin(), ring.end(), 0u), static_cast<long>(ring.size()));
}

TEST_F(SimulatedBoardTest, DigitalGroupsInModeDioReadBackTheOutputRegister)
{
    const std::type_info& toggling = typeid(orvan_api_sim::DefaultDigitalSampleGenerator);
    const std::type_info& inOut = typeid(orvan_api_sim::DigitalInOutSampleGenerator);
    struct Case {
        const char* configuration;
        const char* properties;
        const std::type_info& group0;
        const std::type_info& group1;
    };
    const Case cases[] = {
        {R"(<C><Channel><Discret0 DiGroup="di0" Mode="dio"/><Discret1 DiGroup="DI1" Mode="DI"/></Channel></C>)",
         "<P/>", inOut, toggling},
        {R"(<C><Channel><Discret0 DiGroup="DI0" Mode="DI"/><Discret1 DiGroup="Di1" Mode="DIO"/></Channel></C>)",
         "<P/>", toggling, inOut},
        // A node without a group applies to every group.
        {R"(<C><Channel><Discret0 Mode="Dio"/></Channel></C>)", "<P/>", inOut, inOut},
        // The property document's group of the same position wins.
        {R"(<C><Channel><Discret0 DiGroup="DI0" Mode="DIO"/></Channel></C>)",
         R"(<P><ChannelProperties><AI0/><Discret0 DiGroup="DI1"/></ChannelProperties></P>)", toggling, inOut},
        // Other nodes and other paths do not count.
        {R"(<C><Channel><AI0 Mode="DIO"/></Channel><Other><Discret0 Mode="DIO"/></Other></C>)", "<P/>", toggling,
         toggling},
        {"<C/>", "<P/>", toggling, toggling},
    };
    auto descriptor = std::make_shared<DigitalDescriptor>();
    ASSERT_EQ(descriptor->buildFrom(ScanLayoutInputs{}), 0);
    Board(0)->setScanDescriptor(descriptor);
    for (const Case& c : cases) {
        Board(0)->setConfigXML(Document(c.configuration));
        Board(0)->setPropertiesXML(Document(c.properties));
        ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
        ExpectGenerators(simulator(), 0, {{SCAN_ENTRY_DISCRET, c.group0}, {SCAN_ENTRY_DISCRET, c.group1}});
    }

    // The read-back generator is attached to the board's own output register.
    Board(0)->setConfigXML(Document(R"(<C><Channel><Discret0 Mode="DIO"/></Channel></C>)"));
    ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
    ASSERT_EQ(board(0).regWrite(1, orvan_api_sim::DigitalInOutSampleGenerator::kOutputLow, 0x5A), ApiSuccess);
    std::vector<uint32_t> memory(4, 0);
    orvan_api_sim::MeasurementBuffer buffer;
    ASSERT_TRUE(buffer.configure(8, 2, 1, reinterpret_cast<uint64_t>(memory.data())));
    simulator().getEngine().board(0)->generators()[0].generator->generate(buffer, 2);
    EXPECT_EQ(memory[0] & 0xFF, 0x5Au);
    EXPECT_EQ(memory[2] & 0xFF, 0x5Au);
}

TEST_F(SimulatedBoardTest, TheStartSignalRebuildsTheConfigurationBeforeChoosingTheDigitalGenerators)
{
    // The rebuild stands for the library's: it gives board 0 a document whose
    // group is in mode "DIO", replacing the stale one the board held.
    static std::vector<int> rebuilt;
    rebuilt.clear();
    const auto rebuild = [](int board) -> int32_t {
        rebuilt.push_back(board);
        Board(board)->setConfigXML(Document(R"(<C><Channel><Discret0 Mode="DIO"/></Channel></C>)"));
        return 0;
    };
    auto descriptor = std::make_shared<DigitalDescriptor>();
    ASSERT_EQ(descriptor->buildFrom(ScanLayoutInputs{}), 0);
    Board(0)->setScanDescriptor(descriptor);
    Board(0)->setPropertiesXML(Document("<P/>"));
    Board(0)->setConfigXML(Document(R"(<C><Channel><Discret0 Mode="DI"/></Channel></C>)"));
    simulator().setConfigRebuild(rebuild);
    const int32_t started = simulator().acqGenerateStartSig(0);
    simulator().setConfigRebuild(nullptr);
    ASSERT_EQ(started, ApiSuccess);
    EXPECT_EQ(rebuilt, std::vector<int>{0});
    const std::type_info& inOut = typeid(orvan_api_sim::DigitalInOutSampleGenerator);
    ExpectGenerators(simulator(), 0, {{SCAN_ENTRY_DISCRET, inOut}, {SCAN_ENTRY_DISCRET, inOut}});
}

// --- starts -----------------------------------------------------------------

TEST_F(SimulatedBoardTest, AMasterStartsItsArmedSlaveWithIt)
{
    BoardProps[0].AcqProp.OperationMode = kOperationModeMaster;
    BoardProps[1].AcqProp.ExtTrigger = 1;  // waits for an edge
    for (int b = 0; b < kBoards; ++b)
        ASSERT_EQ(simulator().acqGenerateStartSig(b), ApiSuccess);
    // The slave alone does not run.
    EXPECT_EQ(simulator().acqStart(1), ApiSuccess);
    EXPECT_EQ(board(1).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Armed);
    EXPECT_FALSE(simulator().getEngine().board(1)->isRunning());

    ASSERT_EQ(simulator().acqStart(0), ApiSuccess);
    for (int b = 0; b < kBoards; ++b) {
        EXPECT_EQ(board(b).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Running) << b;
        EXPECT_TRUE(simulator().getEngine().board(b)->isRunning()) << b;
        EXPECT_EQ(BoardProps[b].acqRunning, 1) << b;
    }
    EXPECT_EQ(simulator().getEngine().timeBase(1), simulator().getEngine().timeBase(0)) << "one clock for the group";

    ASSERT_EQ(simulator().acqFinishStop(0), ApiSuccess);
    for (int b = 0; b < kBoards; ++b) {
        EXPECT_EQ(board(b).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Idle) << b;
        EXPECT_FALSE(simulator().getEngine().board(b)->isRunning()) << b;
        EXPECT_EQ(BoardProps[b].acqRunning, 0) << b;
    }

    // A start asked of a slave that is itself in master mode starts nothing.
    BoardProps[1].AcqProp.OperationMode = kOperationModeMaster;
    for (int b = 0; b < kBoards; ++b)
        ASSERT_EQ(simulator().acqGenerateStartSig(b), ApiSuccess);
    EXPECT_EQ(simulator().acqStart(1), ApiSuccess);
    for (int b = 0; b < kBoards; ++b)
        EXPECT_EQ(board(b).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Armed) << b;
}

TEST_F(SimulatedBoardTest, TheRunningFlagIsSetOnlyByAStartThatTookPlace)
{
    // Not armed: the start is refused and nothing runs.
    EXPECT_EQ(simulator().acqStart(0), ApiFailed);
    EXPECT_EQ(BoardProps[0].acqRunning, 0);
    EXPECT_FALSE(simulator().getEngine().board(0)->isRunning());
    EXPECT_EQ(board(0).acqStartMaster(), ApiFailed);
    EXPECT_EQ(BoardProps[0].acqRunning, 0);

    ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess);
    ASSERT_EQ(simulator().acqStart(0), ApiSuccess);
    EXPECT_EQ(BoardProps[0].acqRunning, 1);
    // A second start of a running board fails and leaves it running.
    EXPECT_EQ(simulator().acqStart(0), ApiFailed);
    EXPECT_EQ(BoardProps[0].acqRunning, 1);
}

TEST_F(SimulatedBoardTest, AStandaloneBoardWaitingForItsTriggerIsIdleAfterTheStop)
{
    BoardProps[1].AcqProp.OperationMode = 0;
    BoardProps[1].AcqProp.ExtTrigger = 1;  // waits for an edge that never comes
    ASSERT_EQ(simulator().acqGenerateStartSig(1), ApiSuccess);
    ASSERT_EQ(simulator().acqStart(1), ApiSuccess);
    ASSERT_EQ(board(1).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Armed);

    ASSERT_EQ(simulator().acqFinishStop(1), ApiSuccess);
    EXPECT_EQ(board(1).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Idle);
    EXPECT_FALSE(simulator().getEngine().board(1)->isRunning());
    // The next start arms it again.
    EXPECT_EQ(simulator().acqGenerateStartSig(1), ApiSuccess);
    EXPECT_EQ(simulator().acqStart(1), ApiSuccess);
    EXPECT_EQ(board(1).getAcqSM().state(), orvan_api_sim::OrvanAcqSM::Armed);
}

TEST_F(SimulatedBoardTest, AcquisitionsWithoutAUsableRateStartAndDeliverNothing)
{
    for (float rate : {0.0f, 0.999f, -5.0f, NAN, 1e12f}) {
        BoardProps[0].AcqProp.SampleRate = rate;
        attachRing(0, 100, 8);
        ASSERT_EQ(simulator().acqGenerateStartSig(0), ApiSuccess) << rate;
        ASSERT_EQ(simulator().acqStart(0), ApiSuccess) << rate;
        EXPECT_EQ(BoardProps[0].acqRunning, 1);
        EXPECT_EQ(simulator().getEngine().board(0)->sampleRate(), 0u) << rate;
        advanceMs(10000);
        int32_t count = -1;
        EXPECT_EQ(board(0).bufferGetAvailSamples(count), ApiSuccess) << rate;
        EXPECT_EQ(count, 0) << rate;
        uint64_t elapsed = 1;
        EXPECT_EQ(board(0).elapsedSamplesScaled(elapsed), ApiSuccess);
        EXPECT_EQ(elapsed, 0u) << rate;
        ASSERT_EQ(simulator().acqFinishStop(0), ApiSuccess);
    }
}

// --- entry points -----------------------------------------------------------

TEST_F(SimulatedBoardTest, EntryPointsForABoardTheSimulatorDoesNotHold)
{
    using namespace orvan_api_sim;
    using Call = std::function<int32_t(uint32_t)>;
    uint8_t byte = 0x77;
    uint32_t word = 0;
    uint64_t wide = 0;
    int32_t count = 0;
    const struct {
        const char* name;
        Call call;
        int32_t answer;
    } cases[] = {
        {"AcqStart", [](uint32_t h) { return SimDevAcqStart(h); }, ApiSuccess},
        {"FinishAcqStop", [](uint32_t h) { return SimDevFinishAcqStop(h); }, ApiSuccess},
        {"GenerateAcqStartSig", [](uint32_t h) { return SimDevGenerateAcqStartSig(h); }, ApiSuccess},
        {"BufferWaitAvailSamples", [&](uint32_t h) { return SimDevBufferWaitAvailSamples(h, &count); },
         ApiSuccess},
        {"DmaAlloc", [](uint32_t h) { return SimDevDmaAlloc(h); }, ApiFailed},
        {"DmaBufferInit", [](uint32_t h) { return SimDevDmaBufferInit(h, 0x1000, 4, 10, 2); }, ApiFailed},
        {"DmaPartialClose", [](uint32_t h) { return SimDevDmaPartialClose(h); }, ApiFailed},
        {"DmaStart", [](uint32_t h) { return SimDevDmaStart(h); }, ApiFailed},
        {"BufferGetAvailSamples", [&](uint32_t h) { return SimDevBufferGetAvailSamples(h, &count); },
         ApiFailed},
        {"BufferSetFreeSamples", [](uint32_t h) { return SimDevBufferSetFreeSamples(h, 1); }, ApiFailed},
        {"BufferGetCurStartPos", [&](uint32_t h) { return SimDevBufferGetCurStartPos(h, &wide); }, ApiFailed},
        {"ParamGet", [&](uint32_t h) { return SimDevParamGet(h, PARAM_BUFFER_BLOCK_SIZE, &wide); }, ApiFailed},
        {"ParamSet", [](uint32_t h) { return SimDevParamSet(h, PARAM_BUFFER_BLOCK_SIZE, 4); }, ApiFailed},
        {"BarGet", [&](uint32_t h) { return SimDevBarGet(h, 1, 0, &word); }, ApiFailed},
        {"BarSet", [](uint32_t h) { return SimDevBarSet(h, 1, 0, 1); }, ApiFailed},
        {"I2CReadByteNoStartNoStop", [&](uint32_t h) { return SimDevI2CReadByteNoStartNoStop(h, &byte); },
         ApiFailed},
        {"I2CReadByteNoStartStop", [&](uint32_t h) { return SimDevI2CReadByteNoStartStop(h, &byte); },
         ApiFailed},
        {"I2CWriteByteNoStartNoStop", [](uint32_t h) { return SimDevI2CWriteByteNoStartNoStop(h, 1); },
         ApiFailed},
        {"I2CWriteByteNoStartStop", [](uint32_t h) { return SimDevI2CWriteByteNoStartStop(h, 1); }, ApiFailed},
        {"I2CWriteByteStartNoStop", [](uint32_t h) { return SimDevI2CWriteByteStartNoStop(h, 0xA0); },
         ApiFailed},
        {"AsyncDmaStartStop", [](uint32_t h) { return SimDevAsyncDmaStartStop(h); }, ApiFailed},
        {"AsyncPollFrames", [&](uint32_t h) { return SimDevAsyncPollFrames(h, &word, &word); }, ApiFailed},
        {"CanConfigureChannel", [](uint32_t h) { return SimDevCanConfigureChannel(h, 0, {}); }, ApiFailed},
        {"CanStartChannel", [](uint32_t h) { return SimDevCanStartChannel(h, 0); }, ApiFailed},
        {"CanStopChannel", [](uint32_t h) { return SimDevCanStopChannel(h, 0); }, ApiFailed},
        {"AsyncConfigureMemory", [](uint32_t h) { return SimDevAsyncConfigureMemory(h, 0x1000, 32, 4); },
         ApiFailed},
        {"AsyncConsumeFrames", [](uint32_t h) { return SimDevAsyncConsumeFrames(h, 1); }, ApiFailed},
    };
    // A handle that no record holds, and the handle of a board once the
    // simulator holds no boards.
    for (const auto& c : cases)
        EXPECT_EQ(c.call(99), c.answer) << c.name << " unknown handle";
    ASSERT_TRUE(simulator().init(0));
    for (const auto& c : cases)
        EXPECT_EQ(c.call(BoardProps[0].handle), c.answer) << c.name << " without boards";
    EXPECT_EQ(byte, 0x77) << "a failed byte read leaves the byte";
    EXPECT_EQ(count, 0);
}

} // namespace
