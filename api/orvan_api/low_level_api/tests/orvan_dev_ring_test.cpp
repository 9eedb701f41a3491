#include "../../tests/unit_support/backend_scope.h"
#include "../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A driver that places the ring where it is given and writes down the DMA
// requests; one parameter can be made to fail.
namespace ring_driver {
std::vector<std::string> calls;
uint64_t registered = 0;
uint32_t registeredBytes = 0;
uint32_t refusedParam = 0;

int32_t Note(const std::string& call)
{
    calls.push_back(call);
    return ApiSuccess;
}

const DevBackend kTable = {
    .name = "ring",
    .usesDeviceFiles = false,
    .paramGet = [](uint32_t, uint32_t id, uint64_t* value) {
        calls.push_back("get " + std::to_string(id));
        if (id == refusedParam)
            return static_cast<int32_t>(ApiFailed);
        *value = id == PARAM_BUFFER_BLOCK_SIZE ? 10 : registeredBytes;
        return static_cast<int32_t>(ApiSuccess);
    },
    .paramGetPtr = [](uint32_t, uint32_t id, uint64_t* value) {
        calls.push_back("ptr " + std::to_string(id));
        if (id == refusedParam)
            return static_cast<int32_t>(ApiFailed);
        *value = id == PARAM_BUFFER_START_POS ? registered : registered + registeredBytes;
        return static_cast<int32_t>(ApiSuccess);
    },
    .dmaBufferInit = [](uint32_t, uint64_t address, uint32_t scan, uint32_t block, uint32_t count) {
        registered = address;
        registeredBytes = scan * block * count;
        return Note("init " + std::to_string(scan) + " " + std::to_string(block) + " " + std::to_string(count));
    },
    .dmaAlloc = [](uint32_t) { return Note("open"); },
    .dmaStart = [](uint32_t) { return Note("start"); },
    .dmaPartialClose = [](uint32_t) { return Note("close"); },
};
} // namespace ring_driver

// A layout of a fixed scan size.
class FixedLayout : public ScanDescriptorBase {
public:
    explicit FixedLayout(uint32_t bytes) : m_bytes(bytes) {}
    bool isAvalonLayout() const override { return false; }
    int32_t buildLayout(const ScanLayoutInputs&, ScanDescriptorEntries&, uint32_t& scanBytes) override
    {
        scanBytes = m_bytes;
        return 0;
    }

private:
    uint32_t m_bytes;
};

class RingSetUpTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {});
        ring_driver::calls.clear();
        ring_driver::registered = 0;
        ring_driver::refusedParam = 0;
        m_backend = std::make_unique<SimulationBackendScope>(&ring_driver::kTable);
        board()->attach(0, &BoardProps[0]);
        board()->setBlockCount(4);
        board()->setOwnsRing(true);
    }
    void TearDown() override
    {
        board()->releaseRingBuffer();
        m_backend.reset();
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    static OrvanBoard* board() { return OrvanBoardMgr::Instance().getBoardAt(0); }

    // A layout of the size and one item through the ring (or none).
    static void Prepare(uint32_t scanBytes, bool dmaNeeded = true)
    {
        board()->setScanDescriptor(std::make_shared<FixedLayout>(scanBytes));
        AcqBufferSettings settings;
        settings.pairs[0][0] = dmaNeeded ? 1 : 0;
        settings.pairs[0][1] = scanBytes;
        board()->setAcqBufferSettings(settings);
    }

    static const std::vector<std::string>& Calls() { return ring_driver::calls; }

private:
    std::unique_ptr<SimulationBackendScope> m_backend;
};

TEST_F(RingSetUpTest, ARingIsAllocatedRegisteredReadBackOpenedAndStarted)
{
    Prepare(16);
    ASSERT_EQ(DevInitDma(0), ERR_NONE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"get 258", "init 16 10 4", "ptr 1296", "ptr 1297", "get 1299",
                                                 "open", "start"}));
    const BOARD_PROP& record = BoardProps[0];
    EXPECT_EQ(record.dmaNeeded, 1);
    EXPECT_EQ(record.blockSize, 10u);
    EXPECT_EQ(board()->getRingSize(), 16u * 10 * 4);
    EXPECT_EQ(record.ringStart, board()->getRingAddress());
    EXPECT_EQ(record.ringEnd, board()->getRingAddress() + 640);
    EXPECT_EQ(record.totalMemSize, 640u);
    EXPECT_TRUE(board()->isDmaOpen());

    // The same size again: the DMA is closed first and the same ring registered.
    const uint64_t first = board()->getRingAddress();
    ring_driver::calls.clear();
    ASSERT_EQ(DevInitDma(0), ERR_NONE);
    EXPECT_EQ(Calls().front(), "close");
    EXPECT_EQ(ring_driver::registered, first);
}

TEST_F(RingSetUpTest, AGrowingRingIsAllocatedAnewAndTheBoardsResetFreesIt)
{
    Prepare(16);
    ASSERT_EQ(DevInitDma(0), ERR_NONE);
    Prepare(64);
    ASSERT_EQ(DevInitDma(0), ERR_NONE);
    EXPECT_EQ(board()->getRingSize(), 64u * 10 * 4);
    EXPECT_EQ(ring_driver::registeredBytes, 64u * 10 * 4);

    // A board scanned again forgets that it owns the ring only after
    // freeing it.
    board()->reset();
    EXPECT_EQ(board()->getRingAddress(), 0u);
    EXPECT_EQ(board()->getRingSize(), 0u);
    EXPECT_FALSE(board()->ownsRing());
}

TEST_F(RingSetUpTest, NoDmaNeededAnswers0WithoutAllocating)
{
    Prepare(16, false);
    EXPECT_EQ(DevInitDma(0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].dmaNeeded, 0);
    EXPECT_EQ(board()->getRingAddress(), 0u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"get 258"})) << "nothing after parameter 258";
    EXPECT_FALSE(board()->isDmaOpen());
}

TEST_F(RingSetUpTest, ARingOfSize0WithoutBufferAnswers1792)
{
    Prepare(0);
    EXPECT_EQ(DevInitDma(0), ERR_BUFFER_NOT_ASSIGNED);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"get 258"}));
    EXPECT_FALSE(board()->isDmaOpen());
}

TEST_F(RingSetUpTest, ARefusedRingParameterAnswers773WithTheRingAddressesSet)
{
    Prepare(16);
    ring_driver::refusedParam = PARAM_BUFFER_TOTAL_MEM_SIZE;
    EXPECT_EQ(DevInitDma(0), ERR_INVALID_IOCTL);
    EXPECT_EQ(BoardProps[0].ringStart, board()->getRingAddress());
    EXPECT_EQ(BoardProps[0].ringEnd, board()->getRingAddress() + 640);
    EXPECT_EQ(Calls().back(), "get 1299") << "the DMA is not opened";
    EXPECT_FALSE(board()->isDmaOpen());
    EXPECT_NE(board()->getRingAddress(), 0u) << "the buffer stays with the board";

    for (const auto& [refused, rc] : {std::pair{PARAM_BUFFER_BLOCK_SIZE, ERR_INVALID_IOCTL},
                                      std::pair{PARAM_BUFFER_START_POS, ERR_INVALID_IOCTL}}) {
        ring_driver::refusedParam = refused;
        EXPECT_EQ(DevInitDma(0), rc) << refused;
    }
}

TEST_F(RingSetUpTest, WithoutLayoutTheRingCannotStart)
{
    Prepare(16);
    board()->setScanDescriptor(nullptr);
    EXPECT_EQ(DevInitDma(0), ERR_DMA_CANNOT_START);
}

TEST_F(RingSetUpTest, BoardsAreSplitByTheirAcquisitionState)
{
    BoardProps[3].acqRunning = 1;
    std::vector<int> idle, running;
    EXPECT_EQ(SplitBoardsByAcqState({0, 3, 200, 4}, idle, running), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(idle, (std::vector<int>{0}));
    EXPECT_EQ(running, (std::vector<int>{3}));
    idle.clear();
    running.clear();
    EXPECT_EQ(SplitBoardsByAcqState({128, 3, 1}, idle, running), ERR_NONE);
    EXPECT_EQ(idle, (std::vector<int>{128, 1}));
    EXPECT_EQ(running, (std::vector<int>{3}));
}

} // namespace
