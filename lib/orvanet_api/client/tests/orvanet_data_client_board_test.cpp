#include "orvanet_data_client_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

// A failed ring allocation is one of the cases: under the sanitizers, too
// large a request then answers null instead of ending the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using orvanet_api::ORVANetDataClientBoard;
using Bytes = std::vector<uint8_t>;

Bytes Block(size_t size, uint8_t first = 0)
{
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// A board with a DATA ring of 4096 bytes, scans of 8 bytes, started.
struct DataBoard {
    DataBoard()
    {
        EXPECT_EQ(board.configureData(0, 8, 4096, 0), 0);
        board.start();
    }
    bool Put(size_t size, uint32_t counter = 1)
    {
        const Bytes bytes = Block(size);
        log.clear();
        return board.putData(bytes.data(), static_cast<uint32_t>(size), counter, log);
    }
    int Available(uint64_t& count) { return board.availableScans(count); }
    ORVANetDataClientBoard board;
    std::string log;
};

struct DataCase {
    std::string name;
    std::function<void(DataBoard&)> steps;
    uint64_t sampleCount;
    uint64_t available;
    int availableResult;
};

TEST(ORVANetDataClientBoard, DataStream)
{
    const std::vector<DataCase> cases = {
        {"1000 bytes of 8-byte scans", [](DataBoard& b) { EXPECT_TRUE(b.Put(1000)); }, 125, 125, 0},
        {"1001 bytes", [](DataBoard& b) { EXPECT_TRUE(b.Put(1001)); }, 125, 125, 0},
        {"scan size 0 drops the block",
         [](DataBoard& b) {
             b.board.configureData(0, 0, 4096, 0);
             EXPECT_TRUE(b.Put(1000));
             b.board.configureData(0, 8, 4096, 0); // the same ring: what it holds stays
         },
         0, 0, 0},
        {"a block that exactly fills the ring", [](DataBoard& b) { EXPECT_TRUE(b.Put(4096)); }, 512, 512, 0},
        {"a block that exactly fills what is left",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(4000));
             EXPECT_TRUE(b.Put(96));
         },
         512, 512, 0},
        {"a block beyond the free space",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(4000));
             EXPECT_FALSE(b.Put(200)); // 96 bytes fit
             EXPECT_TRUE(b.Put(8));    // dropped silently
         },
         525, 512, 1794},
        {"start after the overflow empties the ring and accepts blocks",
         [](DataBoard& b) {
             EXPECT_FALSE(b.Put(5000));
             b.board.start();
             EXPECT_TRUE(b.Put(80));
         },
         10, 10, 0},
        {"a stopped board drops blocks and keeps its contents",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(80));
             b.board.stop();
             EXPECT_TRUE(b.Put(80));
         },
         10, 10, 0},
        {"a server overflow",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(80));
             b.log.clear();
             b.board.reportServerOverflow(2, b.log);
             EXPECT_EQ(b.log, " DATA: server buffer overflow");
         },
         10, 10, 1794},
        {"the same ring size keeps contents, resets the count",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(80));
             b.board.reportServerOverflow(2, b.log);
             EXPECT_EQ(b.board.configureData(0, 8, 4096, 0), 0);
         },
         0, 10, 1794},
        {"another ring size empties it and clears the server overflow",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(80));
             b.board.reportServerOverflow(2, b.log);
             EXPECT_EQ(b.board.configureData(0, 8, 8192, 0), 0);
         },
         0, 0, 0},
        {"a failed resize keeps the old ring",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(80));
             EXPECT_EQ(b.board.configureData(0, 8, uint64_t{1} << 62, 0), 700006);
             uint64_t end = 0, start = 0;
             b.board.dataStart(start);
             b.board.dataEnd(end);
             EXPECT_EQ(end - start, 4096u);
             // Asking for the old size again keeps what the ring holds.
             EXPECT_EQ(b.board.configureData(0, 8, 4096, 0), 0);
         },
         0, 10, 0},
        {"freeing scans",
         [](DataBoard& b) {
             EXPECT_TRUE(b.Put(800));
             b.board.freeData(30);
         },
         100, 70, 0},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataBoard b;
        c.steps(b);
        EXPECT_EQ(b.board.sampleCount(), c.sampleCount);
        uint64_t count = 99;
        EXPECT_EQ(b.Available(count), c.availableResult);
        EXPECT_EQ(count, c.available);
    }
}

TEST(ORVANetDataClientBoard, DataLogTextAndLentStorage)
{
    DataBoard b;
    EXPECT_TRUE(b.Put(1000, 7));
    EXPECT_EQ(b.log, " DATA:  pkt:7 SMPL_CNT: 125  free:3096");

    // The scans lie in place at the read position, across the end of the
    // storage after a wrap.
    uint64_t start = 0, end = 0, read = 0;
    ASSERT_EQ(b.board.dataStart(start), 0);
    ASSERT_EQ(b.board.dataEnd(end), 0);
    ASSERT_EQ(b.board.readPosition(read), 0);
    EXPECT_EQ(read, start);
    EXPECT_EQ(end - start, 4096u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(read)[999], static_cast<uint8_t>(999));
    b.board.freeData(125);
    const Bytes wrapping = Block(4000, 3);
    EXPECT_TRUE(b.board.putData(wrapping.data(), 4000, 8, b.log));
    ASSERT_EQ(b.board.readPosition(read), 0);
    EXPECT_EQ(read, start + 1000);
    const uint8_t* storage = reinterpret_cast<const uint8_t*>(start);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(read)[0], 3);
    EXPECT_EQ(storage[0], static_cast<uint8_t>(3 + 3096)); // the part from the start
}

// A board with CAN and UART opened and started.
struct RecordBoard {
    RecordBoard()
    {
        board.openCan();
        board.startCan();
        board.openUart();
        board.startUart();
    }
    bool PutCan(size_t frames, uint8_t first = 0)
    {
        const Bytes bytes = Block(frames * 32, first);
        return board.putCan(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, log);
    }
    bool PutUart(size_t records)
    {
        const Bytes bytes = Block(records * 8);
        return board.putUart(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, log);
    }
    int ReadCan(uint32_t& count, bool wrap = true)
    {
        return board.readCan(count, read, begin, end, wrap);
    }
    int ReadUart(uint32_t& count, bool wrap = true)
    {
        return board.readUart(count, read, begin, end, wrap);
    }
    ORVANetDataClientBoard board;
    std::string log;
    uint8_t* read = nullptr;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
};

constexpr size_t kCanFrames = ORVANetDataClientBoard::kCanRingSize / 32;
constexpr size_t kUartRecords = ORVANetDataClientBoard::kUartRingSize / 8;

struct CountCase {
    uint32_t asked;
    uint32_t answered;
};

TEST(ORVANetDataClientBoard, CanReadCounts)
{
    for (const CountCase& c : std::vector<CountCase>{{0, 5}, {9, 5}, {5, 5}, {3, 3}}) {
        SCOPED_TRACE(c.asked);
        RecordBoard b;
        ASSERT_TRUE(b.PutCan(5));
        uint32_t count = c.asked;
        EXPECT_EQ(b.ReadCan(count), 0);
        EXPECT_EQ(count, c.answered);
        EXPECT_EQ(b.read, b.begin);
        EXPECT_EQ(b.end - b.begin, static_cast<long>(ORVANetDataClientBoard::kCanRingSize));
    }
}

TEST(ORVANetDataClientBoard, CanReadWithoutWrapStopsAtTheEndOfTheStorage)
{
    RecordBoard b;
    ASSERT_TRUE(b.PutCan(kCanFrames - 2));
    ASSERT_EQ(b.board.freeCan(kCanFrames - 2), 0);
    ASSERT_TRUE(b.PutCan(6, 0x40)); // 2 frames before the end, 4 from the start
    uint32_t count = 0;
    EXPECT_EQ(b.ReadCan(count, false), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(b.end - b.read, 64);
    EXPECT_EQ(b.read[0], 0x40);
    count = 0;
    EXPECT_EQ(b.ReadCan(count, true), 0);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(b.begin[0], static_cast<uint8_t>(0x40 + 64));
}

TEST(ORVANetDataClientBoard, CanOverflowAnswersOnceTheFramesAreConsumed)
{
    RecordBoard b;
    ASSERT_TRUE(b.PutCan(kCanFrames - 1));
    EXPECT_FALSE(b.PutCan(3)); // one fits
    EXPECT_TRUE(b.PutCan(1));  // dropped silently
    uint32_t count = 0;
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_EQ(count, kCanFrames);
    EXPECT_EQ(b.board.freeCan(count), 0);
    count = 7;
    EXPECT_EQ(b.ReadCan(count), 1794);
    EXPECT_EQ(count, 0u);
    // A start of the running channel keeps the state; a new start resets.
    b.board.startCan();
    EXPECT_EQ(b.ReadCan(count), 1794);
    b.board.stopCan();
    b.board.startCan();
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_TRUE(b.PutCan(1));
}

TEST(ORVANetDataClientBoard, ServerUartOverflowAnswersOnceTheRingIsEmptyUntilUartStarts)
{
    RecordBoard b;
    ASSERT_TRUE(b.PutUart(3));
    EXPECT_EQ(b.log, " UART:  pkt:2  free:" + std::to_string(ORVANetDataClientBoard::kUartRingSize - 24));
    std::string line;
    b.board.reportServerOverflow(4, line);
    EXPECT_EQ(line, " UART: server buffer overflow");
    uint32_t count = 0;
    EXPECT_EQ(b.ReadUart(count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(b.board.freeUart(3), 0);
    EXPECT_EQ(b.ReadUart(count), 1794);
    b.board.stopUart();
    b.board.startUart();
    EXPECT_EQ(b.ReadUart(count), 0);
    EXPECT_EQ(kUartRecords, 262144u);
}

TEST(ORVANetDataClientBoard, StartOfARunningCanChannelKeepsTheFrames)
{
    RecordBoard b;
    ASSERT_TRUE(b.PutCan(4));
    b.board.startCan();
    uint32_t count = 0;
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_EQ(count, 4u);
    // A stop keeps them too; only the next start of the stopped channel
    // empties the ring.
    b.board.stopCan();
    b.board.startCan();
    count = 0;
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_EQ(count, 0u);
}

TEST(ORVANetDataClientBoard, ChannelsNotStartedAnswerTheirCodes)
{
    ORVANetDataClientBoard board;
    std::string log;
    uint32_t count = 5;
    uint8_t* p = nullptr;
    EXPECT_EQ(board.readCan(count, p, p, p, true), 1030);
    EXPECT_EQ(board.freeCan(1), 1030);
    EXPECT_EQ(board.readUart(count, p, p, p, true), 1034);
    EXPECT_EQ(board.freeUart(1), 1034);
    EXPECT_EQ(count, 5u);
    // Blocks of channels not started are dropped without an overflow.
    board.openCan();
    board.openUart();
    const Bytes bytes = Block(64);
    EXPECT_TRUE(board.putCan(bytes.data(), 64, 1, log));
    EXPECT_TRUE(board.putUart(bytes.data(), 64, 1, log));
    EXPECT_EQ(log, "");
    board.startCan();
    board.startUart();
    EXPECT_EQ(board.readCan(count, p, p, p, true), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(board.readUart(count, p, p, p, true), 0);
    EXPECT_EQ(count, 0u);
}

TEST(ORVANetDataClientBoard, CanFramesOfARunningChannelSurviveADataStop)
{
    RecordBoard b;
    EXPECT_EQ(b.board.configureData(0, 8, 4096, 0), 0);
    b.board.start();
    b.board.stop();
    EXPECT_TRUE(b.PutCan(2));
    EXPECT_EQ(b.log, ""); // CAN blocks add nothing to the line
    uint32_t count = 0;
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_EQ(count, 2u);
}

TEST(ORVANetDataClientBoard, CloseReleasesTheStorage)
{
    RecordBoard b;
    ASSERT_TRUE(b.PutCan(2));
    b.board.closeCan();
    b.board.closeUart();
    uint32_t count = 0;
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_EQ(count, 0u);
    // Without storage nothing fits.
    EXPECT_FALSE(b.PutCan(1));
    // Opened again, the ring has its size back.
    b.board.openCan();
    b.board.stopCan();
    b.board.startCan();
    EXPECT_TRUE(b.PutCan(1));
    count = 0;
    EXPECT_EQ(b.ReadCan(count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(b.end - b.begin, static_cast<long>(ORVANetDataClientBoard::kCanRingSize));
}

TEST(ORVANetDataClientBoard, TimePointsFeedTheFit)
{
    ORVANetDataClientBoard board;
    int64_t position = -1;
    EXPECT_EQ(board.samplePosition(1000, position), 0);
    EXPECT_EQ(position, 0); // no fit yet
    for (int i = 1; i <= ORVANetDataClientBoard::kClockFitWindow; ++i)
        board.addTimePoint(100 * i, 1000 * static_cast<uint64_t>(i));
    EXPECT_EQ(board.samplePosition(50000, position), 0);
    EXPECT_EQ(position, 5000);
    board.configureData(0, 8, 4096, 0);
    EXPECT_EQ(board.samplePosition(50000, position), 0);
    EXPECT_EQ(position, 0);
}

} // namespace
