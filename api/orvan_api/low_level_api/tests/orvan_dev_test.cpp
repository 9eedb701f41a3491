/*
 * Runs the device layer against simulated boards, from ring memory and DMA states up to opening
 * and closing boards and driving register bits. Calls that take a board number go through the
 * record in BoardProps, while the Dev and SimDev calls take the handle stored in that record, so
 * changing a handle changes which board answers. The tests share process-wide state such as
 * BoardProps, BoardCount and LastDeviceError and change it in place. Output variables often start
 * at a value the call must not return, which shows whether the call wrote them.
 */
#include "../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "Registers.h"
#include "orvan_dev.h"
#include "orvan_dev_sim.h"
#include "orvan_dma_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(DmaAllocatorTest, LowMemoryIsZeroedWholeAndAddressableIn32Bits)
{
    orvan::Allocator ring;
    auto* bytes = static_cast<unsigned char*>(ring.allocateLow(100000));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(ring.size(), 100000u);
    EXPECT_TRUE(ring.fitsIn32Bits());
    // The end address is exclusive, so a block that ends exactly at 4 GiB still passes.
    EXPECT_LE(reinterpret_cast<uintptr_t>(bytes) + 100000, uint64_t{1} << 32);
    // One byte per 4096 is looked at, offsets 0 to 98304. The last sample lies in the tail of 1696
    // bytes that does not fill a whole page, where a size rounded down would show.
    for (size_t i = 0; i < 100000; i += 4096)
        EXPECT_EQ(bytes[i], 0) << i;
    std::memset(bytes, 0xFF, 100000);
    // A request for zero bytes returns null and also gives up the block held so far, so bytes must
    // not be used after this call.
    EXPECT_EQ(ring.allocateLow(0), nullptr);
    EXPECT_EQ(ring.data(), nullptr);
    EXPECT_EQ(ring.size(), 0u);
}

class DeviceLayerTest : public SimulatedBoardsTest {
protected:
    // The pointer from getBoard is dereferenced at once, so b has to be the number of a board that
    // the simulation has.
    static orvan_api_sim::OrvanBoardSim& SimBoard(int b)
    {
        return *orvan_api_sim::OrvanSystemSim::Instance().getBoard(b);
    }
};

TEST_F(DeviceLayerTest, SimulatedDmaFollowsItsStates)
{
    orvan_api_sim::OrvanBoardSim& board = SimBoard(0);
    // The rows form one sequence, and each starts in the state the row before left, so they cannot
    // be reordered. Setting the block size leads from 0 to 1, open to 2, start to 3 and close back
    // to 1. The refused calls leave the state as it was. The last row starts straight from state
    // 1, so an open is not required before a start.
    const struct {
        int32_t (*step)(orvan_api_sim::OrvanBoardSim&);
        int32_t status;
        int state;
    } steps[] = {
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaOpen(); }, ApiMemoryError, 0},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaStart(); }, ApiFixmeError, 0},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaClose(); }, ApiFixmeError, 0},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.setParam(PARAM_BUFFER_BLOCK_SIZE, 32); }, ApiSuccess, 1},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaOpen(); }, ApiSuccess, 2},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaOpen(); }, ApiMemoryError, 2},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaStart(); }, ApiSuccess, 3},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaStart(); }, ApiFixmeError, 3},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaClose(); }, ApiSuccess, 1},
        {[](orvan_api_sim::OrvanBoardSim& b) { return b.dmaStart(); }, ApiSuccess, 3},
    };
    int i = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(s.step(board), s.status) << "step " << i;
        EXPECT_EQ(board.getDmaState(), s.state) << "step " << i;
        ++i;
    }
}

TEST_F(DeviceLayerTest, SimulatedRingParameters)
{
    orvan_api_sim::OrvanBoardSim& board = SimBoard(0);
    // The total is 64 * 1000 * 8 = 512000 bytes, from the scan size, the block size and the block
    // count. The end position is the start plus this total, the first address after the ring.
    ASSERT_EQ(board.dmaBufferInit(0x10000, 64, 1000, 8), ApiSuccess);
    const struct {
        uint32_t id;
        uint64_t value;
    } params[] = {{PARAM_BUFFER_TOTAL_MEM_SIZE, 512000}, {PARAM_BUFFER_START_POS, 0x10000},
                  {PARAM_BUFFER_END_POS, 0x10000 + 512000}, {PARAM_BUFFER_ONE_SCAN_SIZE, 64},
                  {PARAM_BUFFER_BLOCK_SIZE, 1000}, {PARAM_DRIVER_PARAM0, 0}};
    for (const auto& p : params) {
        uint64_t value = 1;
        EXPECT_EQ(board.getParam(p.id, value), ApiSuccess) << p.id;
        EXPECT_EQ(value, p.value) << p.id;
    }
    // The same value 5 is refused for these four and accepted for PARAM_DRIVER_PARAM0 below, so
    // the id decides and not the value.
    for (uint32_t refused : {1296u, 1297u, 1299u, 1301u})
        EXPECT_EQ(board.setParam(refused, 5), ApiFixmeError) << refused;
    EXPECT_EQ(board.setParam(PARAM_DRIVER_PARAM0, 5), ApiSuccess);
}

TEST_F(DeviceLayerTest, PointersAndPositionsTravelWholeAs64Bits)
{
    const uint32_t handle = BoardProps[0].handle;
    uint64_t address = 7;
    uint64_t position = 7;
    EXPECT_EQ(DevBufferGetCurStartPos(handle, &position), ApiSuccess) << "no ring registered";
    EXPECT_EQ(position, 0u);

    // The ring is 0x20000 bytes long and crosses 4 GiB: 0xFFFF0000 + 0x20000 = 0x100010000. An end
    // position cut to 32 bits would read 0x10000.
    ASSERT_EQ(orvan_api_sim::SimDevDmaBufferInit(handle, 0xFFFF0000u, 256, 256, 2), ApiSuccess);
    EXPECT_EQ(DevGetParamPtr(handle, PARAM_BUFFER_START_POS, &address), ApiSuccess);
    EXPECT_EQ(address, 0xFFFF0000u);
    EXPECT_EQ(DevGetParamPtr(handle, PARAM_BUFFER_END_POS, &address), ApiSuccess);
    EXPECT_EQ(address, 0xFFFF0000ull + 256 * 256 * 2) << "not cut to 32 bits";
    // The call fails but still writes the position, here the start of the ring, so the output
    // changes on this failure too.
    EXPECT_EQ(DevBufferGetCurStartPos(handle, &position), ApiFailed) << "registered, not started";
    EXPECT_EQ(position, 0xFFFF0000u);

    // A second init replaces the first ring. The low 32 bits of this address are zero, so a cut
    // position would read 0.
    ASSERT_EQ(orvan_api_sim::SimDevDmaBufferInit(handle, 0x200000000ull, 16, 16, 16), ApiSuccess);
    EXPECT_EQ(DevBufferGetCurStartPos(handle, &position), ApiFailed);
    EXPECT_EQ(position, 0x200000000ull);
}

TEST_F(DeviceLayerTest, HandlesThatNoRecordHolds)
{
    EXPECT_EQ(orvan_api_sim::BoardNumberOfHandle(BoardProps[1].handle), 1);
    EXPECT_EQ(orvan_api_sim::BoardNumberOfHandle(99), -1);
    // For a handle that no record holds, the DMA start and the register read fail, while the
    // acquisition start reports success.
    EXPECT_EQ(orvan_api_sim::SimDevDmaStart(99), ApiFailed);
    EXPECT_EQ(orvan_api_sim::SimDevAcqStart(99), ApiSuccess);
    uint32_t value = 5;
    EXPECT_EQ(orvan_api_sim::SimDevBarGet(99, 1, 0, &value), ApiFailed);
    // This has to come last: once the instance is released, even a handle that a record holds
    // makes the call throw instead of returning a status.
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    EXPECT_THROW(orvan_api_sim::SimDevDmaStart(BoardProps[0].handle), std::runtime_error);
}

// The board of a handle is the record holding it, also when records hold
// handles other than their board number + 1, after a record gave its handle
// up, and for the handle 0 of records without a device.
TEST_F(DeviceLayerTest, HandlesFindTheRecordHoldingThem)
{
    ASSERT_GE(static_cast<int>(BoardCount), 2);
    const uint32_t first = BoardProps[0].handle;
    const uint32_t second = BoardProps[1].handle;
    const auto lookups = [](std::initializer_list<std::pair<uint32_t, int>> cases) {
        for (const auto& [handle, board] : cases)
            EXPECT_EQ(orvan_api_sim::BoardNumberOfHandle(handle), board) << "handle " << handle;
    };
    lookups({{first, 0}, {second, 1}, {0, -1}, {static_cast<uint32_t>(static_cast<int>(BoardCount)) + 1, -1}});

    // Swapped handles: each is found where it is now, twice (the second time
    // from what the first lookup remembered).
    std::swap(BoardProps[0].handle, BoardProps[1].handle);
    lookups({{first, 1}, {second, 0}, {first, 1}, {second, 0}});
    // A remembered record that gave its handle up is not answered again.
    BoardProps[1].handle = 77;
    // After the swap, record 1 held the value of first. Overwriting it with 77 leaves first in no
    // record, hence -1, while record 0 still answers for second.
    lookups({{first, -1}, {77, 1}, {77, 1}, {second, 0}});
    // A record without a device holds handle 0.
    BoardProps[1].handle = 0;
    lookups({{0, 1}, {77, -1}});
    // With the old handles back, 0 is held by no record again and must give -1, although it was
    // just answered with board 1.
    BoardProps[0].handle = first;
    BoardProps[1].handle = second;
    lookups({{first, 0}, {second, 1}, {0, -1}});
}

TEST_F(DeviceLayerTest, SimulatedRegistersExistOnlyInBar1BelowTheCellCount)
{
    const uint32_t handle = BoardProps[0].handle;
    const struct {
        uint32_t bar;
        uint32_t offset;
        // Whether the cell exists. 0x6FFF is the last offset that keeps a value and 0x7000 the
        // first that does not. Access outside the cells still returns ApiSuccess: the write is
        // dropped and the read gives 0, so the status does not reveal a wrong offset.
        bool stored;
    } cases[] = {{1, 0, true}, {1, 0x6FFF, true}, {1, 0x7000, false}, {0, 0, false}, {2, 8, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(DevRegWrite(handle, c.bar, c.offset, 0xABCD), ApiSuccess);
        uint32_t value = 1;
        EXPECT_EQ(DevRegRead(handle, c.bar, c.offset, &value), ApiSuccess);
        EXPECT_EQ(value, c.stored ? 0xABCDu : 0u) << c.bar << " " << c.offset;
    }
}

TEST_F(DeviceLayerTest, I2CFlagCombinationsThatAreRefused)
{
    uint8_t byte = 3;
    // With the third argument set, a read is refused for either stop value and leaves the byte at
    // 3. The write below is refused with both flags set.
    for (bool stop : {false, true})
        EXPECT_EQ(DevReadByteI2C(BoardProps[0].handle, &byte, true, stop), ApiInvalidValue);
    EXPECT_EQ(byte, 3);
    EXPECT_EQ(DevWriteByteI2C(BoardProps[0].handle, 1, true, true), ApiInvalidValue);
}

TEST_F(DeviceLayerTest, DriverParametersOfTheBoardObject)
{
    // The last error can be read even with no boards, and reading it does not change it. Other
    // parameters need a board and report ERR_BOARD_NOT_FOUND here.
    BoardCount = 0;
    LastDeviceError = ERR_INVALID_VALUE;
    int32_t value = 0;
    EXPECT_TRUE(GetDriverParam(0, PARAM_LAST_ERROR, &value));
    EXPECT_EQ(value, ERR_INVALID_VALUE);
    EXPECT_FALSE(GetDriverParam(0, PARAM_BUFFER_BLOCK_COUNT, &value));
    EXPECT_EQ(LastDeviceError, ERR_BOARD_NOT_FOUND);
    BoardCount = kBoards;

    ASSERT_TRUE(SetDriverParam(0, PARAM_BUFFER_BLOCK_COUNT, 6));
    EXPECT_TRUE(Board(0)->ownsRing());
    // A refused count leaves the ring setting alone: the board still has the 6 blocks set before.
    EXPECT_FALSE(SetDriverParam(0, PARAM_BUFFER_BLOCK_COUNT, 0));
    EXPECT_EQ(LastDeviceError, ERR_INVALID_VALUE);
    EXPECT_EQ(Board(0)->getBlockCount(), 6u);
    // Cleared first to show that this refusal returns false without setting an error, so a caller
    // cannot detect it from LastDeviceError.
    LastDeviceError = 0;
    EXPECT_FALSE(SetDriverParam(0, PARAM_SYNC_BOARDS, 1));
    EXPECT_EQ(LastDeviceError, 0);
    for (int board : {2, -1, 1000}) {
        EXPECT_FALSE(SetDriverParam(board, PARAM_BUFFER_BLOCK_COUNT, 1)) << board;
        EXPECT_EQ(LastDeviceError, ERR_INVALID_BOARD_NO) << board;
    }
}

// The workers of an all-boards command read and set the last device error
// at once (ThreadSanitizer reports a plain variable here): every reader
// sees one of the values the writers set.
TEST_F(DeviceLayerTest, TheLastDeviceErrorIsSetAndReadFromManyThreadsAtOnce)
{
    BoardCount = kBoards;
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &unexpected] {
            for (int i = 0; i < 2000; ++i) {
                int32_t value = 0;
                // Threads 0 and 2 ask for board -1 and fail, threads 1 and 3 ask for board 0 and
                // succeed, so both outcomes overlap.
                if (t % 2 == 0) {
                    EXPECT_FALSE(GetDriverParam(-1, PARAM_BUFFER_BLOCK_COUNT, &value));
                } else {
                    EXPECT_TRUE(GetDriverParam(0, PARAM_BUFFER_BLOCK_COUNT, &value));
                }
                EXPECT_TRUE(GetDriverParam(0, PARAM_LAST_ERROR, &value));
                // Another thread's call may come between a thread's own call and this read, so
                // either value is accepted on each thread.
                if (value != ERR_NONE && value != ERR_INVALID_BOARD_NO)
                    ++unexpected;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
}

TEST_F(DeviceLayerTest, CloseReleasesTheRingAndOpenClearsTheRunningFlag)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 8, 10, 2), ERR_NONE);
    ASSERT_TRUE(Board(0)->isDmaOpen());
    ASSERT_EQ(SimBoard(0).getDmaState(), 3);
    ASSERT_TRUE(CloseBoardDevice(0));
    EXPECT_EQ(BoardProps[0].open, 0);
    EXPECT_FALSE(Board(0)->isDmaOpen());
    EXPECT_EQ(Board(0)->getRingAddress(), 0u);
    EXPECT_EQ(SimBoard(0).getDmaState(), 1);
    // Set by hand on a closed board to stand for a flag left over from earlier, which the open has
    // to clear.
    BoardProps[0].acqRunning = 1;
    ASSERT_TRUE(OpenBoardDevice(0));
    EXPECT_EQ(BoardProps[0].open, 1);
    EXPECT_EQ(BoardProps[0].acqRunning, 0);
}

// Long enough never to be reached by a working library; the waits end the
// test instead of letting it hang.
constexpr auto kGiveUp = std::chrono::seconds(20);

// A poll that found the board open holds it: the close clears the open flag
// at once, so that later polls find the board closed, but tears the ring
// down only when the poll has ended.
TEST_F(DeviceLayerTest, CloseWaitsForAPollThatHoldsTheBoardBeforeReleasingTheRing)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 8, 10, 2), ERR_NONE);
    const uint64_t ring = Board(0)->getRingAddress();
    ASSERT_NE(ring, 0u);
    // Held through a pointer so that the test can end the poll at a chosen point with reset().
    auto poll = std::make_unique<BoardOpenCheck>(0, true);
    ASSERT_EQ(poll->result(), ERR_NONE);

    // The async policy forces a second thread. A deferred close would not run before get(), and
    // the loop below would wait for a flag that nobody clears.
    auto closing = std::async(std::launch::async, [] { return CloseBoardDevice(0); });
    const auto until = std::chrono::steady_clock::now() + kGiveUp;
    while (BoardProps[0].open && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(BoardProps[0].open, 0) << "the close never cleared the open flag";
    EXPECT_EQ(BoardOpenCheck(0, true).result(), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(CheckBoardOpen(0), ERR_BOARD_NOT_OPEN);
    // A timeout is the wanted result: the close is still waiting for the poll after 50 ms.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(Board(0)->getRingAddress(), ring) << "the ring was released under the poll";
    EXPECT_TRUE(Board(0)->isDmaOpen());

    poll.reset();
    ASSERT_EQ(closing.wait_for(kGiveUp), std::future_status::ready) << "the close did not end with the poll";
    EXPECT_TRUE(closing.get());
    EXPECT_EQ(Board(0)->getRingAddress(), 0u);
    EXPECT_FALSE(Board(0)->isDmaOpen());
}

TEST_F(DeviceLayerTest, OnlyAnOpenBoardIsHeldAndACopyOfTheRecordHoldsNothing)
{
    const struct {
        int board;
        bool open;
        bool hold;
        int32_t result;
    } cases[] = {
        {0, true, true, ERR_NONE},
        {0, true, false, ERR_NONE},
        {0, false, true, ERR_BOARD_NOT_OPEN},
        {0, false, false, ERR_BOARD_NOT_OPEN},
        {kBoards, true, true, ERR_INVALID_BOARD_NO},
        {-1, true, true, ERR_INVALID_BOARD_NO},
    };
    for (const auto& c : cases) {
        BoardProps[0].open = c.open ? 1 : 0;
        {
            // The inner block ends this check before the flag is cleared. A hold still alive in
            // this same thread would make clearAndWaitForPolls wait for itself.
            const BoardOpenCheck check(c.board, c.hold);
            EXPECT_EQ(check.result(), c.result) << c.board << " " << c.open << " " << c.hold;
        }
        // Nothing is held any more: clearing the flag does not wait.
        BoardProps[0].open.clearAndWaitForPolls();
        EXPECT_EQ(BoardProps[0].open, 0);
    }

    BoardProps[0].open = 1;
    const BoardOpenCheck poll(0, true);
    ASSERT_EQ(poll.result(), ERR_NONE);
    BOARD_PROP kept = BoardProps[0];
    EXPECT_EQ(kept.open, 1);
    kept.open.clearAndWaitForPolls();  // the poll holds the table's record, not the copy
    EXPECT_EQ(kept.open, 0);
    EXPECT_EQ(BoardProps[0].open, 1);
    // Assigning a record copies the value of the flag and does not wait, even though the poll
    // still holds the table's record.
    BoardProps[0] = kept;
    EXPECT_EQ(BoardProps[0].open, 0);
}

TEST_F(DeviceLayerTest, BitSequencesDriveTheMaskedBits)
{
    // The mask is 0x100. From 0xFF00, "10" sets the bit and then clears it, giving 0xFE00 with the
    // other bits kept. In "1x0" the x does not end the sequence, so the final 0 still applies. An
    // empty string leaves the register as it was. The end value is compared, not the steps
    // between.
    const struct {
        const char* bits;
        uint32_t start;
        uint32_t end;
    } cases[] = {{"10", 0xFF00, 0xFE00}, {"1", 0, 0x100}, {"1x0", 0x100, 0}, {"", 0x1234, 0x1234}};
    for (const auto& c : cases) {
        ASSERT_TRUE(BoardRegWrite(0, 1, 8, c.start));
        EXPECT_EQ(Registers_WriteBitSequence(0, 1, 8, 0x100, c.bits, 0), ERR_NONE) << c.bits;
        EXPECT_EQ(BoardRegRead(0, 1, 8), c.end) << c.bits;
    }
    EXPECT_EQ(Registers_WriteBitSequence(0, 1, 8, 0x100, nullptr, 0), ERR_PARAM_INVALID);
    EXPECT_EQ(Registers_WriteBitSequence(129, 1, 8, 0x100, "1", 0), ERR_BOARD_NOT_FOUND);
    // Register sequences fail from here on, so this case stands last.
    SimulationActive = false;
    EXPECT_EQ(Registers_WriteBitSequence(0, 1, 8, 0x100, "1", 0), ERR_INTERNAL_ERROR);
}

} // namespace
