/*
 * Checks the life cycle of the simulator and the state its boards hold. The simulator instance
 * must be created before it is used, and init replaces its boards. On single boards the tests
 * cover the register cells, which init clears, and the base EEPROM, whose memory can be tied to an
 * identity and then outlives the board. That kept memory is shared by all boards of the process,
 * so the test using it clears it at the start and again near the end.
 */
#include "orvan_system_sim.h"

#include "orvan_dev.h"
#include "orvan_i2c_chips_sim.h"

#include <gtest/gtest.h>

TEST(SystemSimTest, BoardsAreReplacedByEachInit)
{
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim& simulator = orvan_api_sim::OrvanSystemSim::Instance();
    EXPECT_EQ(simulator.getBoardCount(), 0);
    EXPECT_TRUE(simulator.init(0));
    EXPECT_EQ(simulator.getBoardCount(), 0);
    EXPECT_TRUE(simulator.init(3));
    EXPECT_EQ(simulator.getBoardCount(), 3);
    // Going from three boards to two shows that init replaces the set; adding to it would give
    // five.
    EXPECT_TRUE(simulator.init(2));
    EXPECT_EQ(simulator.getBoardCount(), 2);

    EXPECT_FALSE(simulator.getVirtualBoard().isInitialized());
    EXPECT_TRUE(simulator.attachVirtualBoard());
    // The virtual board has a number of its own and does not count among the boards that init
    // creates.
    EXPECT_EQ(simulator.getVirtualBoard().getBoardNumber(), 128);

    // -1 lies below the range, 2 is one past the last board after init(2), and 128 is the virtual
    // board's number. The lookup answers null and does not throw.
    for (int board : {-1, 2, 128})
        EXPECT_EQ(simulator.getI2CDevice(board, 0x001, 0x50), nullptr) << board;
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    EXPECT_THROW(orvan_api_sim::OrvanSystemSim::Instance(), std::runtime_error);
}

TEST(SystemSimTest, RegistersReadBackWhatWasWrittenAndStartAtZero)
{
    orvan_api_sim::OrvanBoardSim board;
    // A nonzero start value shows that regRead really stores its result, even where there is no
    // cell to read.
    uint32_t value = 7;
    // Before init there are no registers: a write stores nothing.
    EXPECT_EQ(board.regWrite(1, 5, 0x55), ApiSuccess);
    EXPECT_EQ(board.regRead(1, 5, value), ApiSuccess);
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(board.init(0));

    // BAR 1 has cells 0 to 0x6FFF. Accesses outside them still report success; the write is
    // dropped and the read gives 0, so the return code does not tell whether a cell exists.
    const struct {
        uint32_t bar;
        uint32_t offset;
        uint32_t written;
        uint32_t readBack;
    } cases[] = {
        {1, 0, 0x11111111, 0x11111111},
        {1, 1, 0xFFFFFFFF, 0xFFFFFFFF},          // offsets are cells, not bytes
        {1, 1023, 0x12345678, 0x12345678},
        {1, 1024, 0x9ABCDEF0, 0x9ABCDEF0},
        {1, 0x3000, 0, 0},                       // a zero into a cell never written
        {1, 0x6FFF, 0xCAFE, 0xCAFE},             // the last cell
        {1, 0x7000, 0xBEEF, 0},                  // beyond the cells
        {0, 4, 0xBEEF, 0},                       // another BAR
        {2, 4, 0xBEEF, 0},
    };
    // All writes are done before the first read, so a write that spills into another case's cell
    // is noticed.
    for (const auto& c : cases)
        EXPECT_EQ(board.regWrite(c.bar, c.offset, c.written), ApiSuccess) << c.offset;
    for (const auto& c : cases) {
        value = 7;
        EXPECT_EQ(board.regRead(c.bar, c.offset, value), ApiSuccess);
        EXPECT_EQ(value, c.readBack) << c.bar << " " << c.offset;
    }
    // These cells lie next to written ones or share an offset with a write to another BAR. With
    // byte offsets, the writes at 0 and 1 would overlap.
    for (uint32_t offset : {2u, 4u, 1022u, 1025u, 0x2FFFu, 0x6FFEu}) {
        EXPECT_EQ(board.regRead(1, offset, value), ApiSuccess);
        EXPECT_EQ(value, 0u) << "neighbour " << offset;
    }
    EXPECT_EQ(board.regRead(1, 4, value), ApiSuccess);
    EXPECT_EQ(value, 0u) << "the writes to other BARs did not reach BAR 1";

    // A zero overwrites, and init starts every cell at 0 again.
    EXPECT_EQ(board.regWrite(1, 1023, 0), ApiSuccess);
    EXPECT_EQ(board.regRead(1, 1023, value), ApiSuccess);
    EXPECT_EQ(value, 0u);
    // A second init on the same object is allowed and wipes the cells, including the last one at
    // 0x6FFF.
    ASSERT_TRUE(board.init(1));
    for (const auto& c : cases) {
        value = 7;
        EXPECT_EQ(board.regRead(c.bar, c.offset, value), ApiSuccess);
        EXPECT_EQ(value, 0u) << c.offset;
    }
}

namespace {

// The reference is valid only while the board holds this chip. Init and tying can put another chip
// in its place, so the tests fetch it anew for each check. A missing chip throws because ASSERT
// macros cannot be used in a function that returns a value.
I2CDevice_24LCXX& BaseE2Prom(orvan_api_sim::OrvanBoardSim& board)
{
    auto* eeprom = dynamic_cast<I2CDevice_24LCXX*>(board.getI2CDevice(0x200, 0x50).get());
    if (!eeprom)
        throw std::runtime_error("no base EEPROM");
    return *eeprom;
}

// Writes one byte at an address of the base EEPROM as the device layer does.
void WriteE2PromByte(orvan_api_sim::OrvanBoardSim& board, uint16_t address, uint8_t value)
{
    // Selects bus 0x200; 0xA0 then addresses chip 0x50 for writing. The memory address goes high
    // byte first, so 0x0123 is sent as 0x01, 0x23, and the data byte carries the stop.
    ASSERT_EQ(board.regWrite(1, 80, 0x2000000), ApiSuccess);
    ASSERT_EQ(board.writeByteI2C(true, false, 0xA0), ApiSuccess);
    ASSERT_EQ(board.writeByteI2C(false, false, static_cast<uint8_t>(address >> 8)), ApiSuccess);
    ASSERT_EQ(board.writeByteI2C(false, false, static_cast<uint8_t>(address & 0xFF)), ApiSuccess);
    ASSERT_EQ(board.writeByteI2C(false, true, value), ApiSuccess);
}

} // namespace

TEST(SystemSimTest, TiedBaseE2PromOutlivesItsBoardUnderItsIdentity)
{
    // Drops memory that an earlier test in the same process may have left under these identities.
    orvan_api_sim::ForgetKeptBaseE2Proms();
    {
        orvan_api_sim::OrvanBoardSim board;
        ASSERT_TRUE(board.init(0));
        // Tying comes after init, since init installs a new chip. The write follows the tie so
        // that it lands in the memory that is kept.
        board.tieBaseE2PromTo("board A");
        WriteE2PromByte(board, 0x0123, 0x5A);
        EXPECT_EQ(BaseE2Prom(board).peek(0x0123), 0x5A);
    }
    {
        // An untied board neither finds nor leaves anything.
        orvan_api_sim::OrvanBoardSim board;
        ASSERT_TRUE(board.init(0));
        EXPECT_EQ(BaseE2Prom(board).peek(0x0123), 0);
        WriteE2PromByte(board, 0x0010, 0x77);
    }
    const struct {
        const char* identity;
        uint8_t at0123;
        uint8_t at0010;
    } cases[] = {
        {"board A", 0x5A, 0},  // the memory the first board left
        {"board B", 0, 0},     // another identity starts with a new chip
        {"", 0, 0},            // untied
    };
    for (const auto& c : cases) {
        orvan_api_sim::OrvanBoardSim board;
        ASSERT_TRUE(board.init(0));
        board.tieBaseE2PromTo(c.identity);
        EXPECT_EQ(BaseE2Prom(board).peek(0x0123), c.at0123) << c.identity;
        EXPECT_EQ(BaseE2Prom(board).peek(0x0010), c.at0010) << c.identity;
        // The size is 32 KiB whether the memory was found again or is new.
        EXPECT_EQ(BaseE2Prom(board).memorySize(), 0x8000u);
    }
    {
        // A board set up again keeps its tied memory first; re-tying finds it.
        orvan_api_sim::OrvanBoardSim board;
        ASSERT_TRUE(board.init(0));
        board.tieBaseE2PromTo("board A");
        WriteE2PromByte(board, 0x0124, 0x66);
        // Init detaches the board from the tied memory without erasing it, so the byte at 0x0124
        // reads 0 here and 0x66 once the identity is tied again.
        ASSERT_TRUE(board.init(0));
        EXPECT_EQ(BaseE2Prom(board).peek(0x0124), 0) << "a new chip until tied again";
        board.tieBaseE2PromTo("board A");
        // Written by the first board of this test, so the kept memory has gathered the bytes of
        // two boards.
        EXPECT_EQ(BaseE2Prom(board).peek(0x0123), 0x5A);
        EXPECT_EQ(BaseE2Prom(board).peek(0x0124), 0x66);
        board.tieBaseE2PromTo("");
    }
    orvan_api_sim::ForgetKeptBaseE2Proms();
    orvan_api_sim::OrvanBoardSim board;
    ASSERT_TRUE(board.init(0));
    board.tieBaseE2PromTo("board A");
    EXPECT_EQ(BaseE2Prom(board).peek(0x0123), 0) << "forgotten";
    board.tieBaseE2PromTo("");
}

TEST(SystemSimTest, E2PromContentsLoadOnlyWhenTheSizesMatch)
{
    I2CDevice_24LCXX chip(0x50);
    EXPECT_TRUE(chip.contents().empty());
    // A chip without a size refuses even an empty load, although both lengths are 0.
    EXPECT_FALSE(chip.loadContents({}));
    ASSERT_TRUE(chip.setMemorySize(4));
    // A refused load changes nothing: the three bytes are not copied in part, and the four cells
    // keep the zeros that setMemorySize gave them.
    EXPECT_FALSE(chip.loadContents({1, 2, 3}));
    EXPECT_EQ(chip.contents(), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(chip.loadContents({1, 2, 3, 4}));
    EXPECT_EQ(chip.contents(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(chip.peek(3), 4);
}
