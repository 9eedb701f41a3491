/*
 * Drives the numeric command dispatchers against two simulated boards and checks the status, the
 * output value and the state left behind in BoardProps, the board objects and the registers. A
 * command word carries the id in its low 16 bits and a sub-index above them; it passes the board
 * guard first and its handler after that. Most tests therefore begin with MarkOpen, and those that
 * need a ring go on with SetUpRing before they start, poll or stop anything. BoardProps,
 * BoardCount, LastDeviceError and SimulationActive are globals that tests set directly to force a
 * case. Later groups cover the background hook, the all-board commands on both execution paths,
 * digital outputs, timing and a few helpers.
 */
#include "../../../tests/unit_support/simulated_boards.h"
#include "../../../tests/unit_support/register_file_backend.h"

#include "ApiErrorCodes.h"
#include "AcquisitionProp.h"
#include "ApiMainCAN.h"
#include "ApiStrCommands.h"
#include "BackGroundAvg.h"
#include "BoardReset.h"
#include "CMDAcquisition.h"
#include "CMDBoardLife.h"
#include "CMDDigitalOut.h"
#include "KeywordTable.h"
#include "orvan_dev.h"
#include "orvan_dev_sim.h"
#include "uni_threadpool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Positive as a 32-bit value, so it stays the same number when it presets a 64-bit output.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// One row of a table-driven check: the command word sent and the status it must give.
struct WordCase {
    uint32_t word;
    int32_t expected;
};

class CommandDispatchTest : public SimulatedBoardsTest {};

// --- Board guard -----------------------------------------------------------

TEST_F(CommandDispatchTest, WithoutBoardsEveryIdButTheAllBoardCommandsAnswers256)
{
    // With no boards even number 0 is out of range, and the answer is "not found" rather than
    // "invalid number". The unknown id 999 gets it too, so this check comes before all others.
    BoardCount = 0;
    for (uint32_t word : {uint32_t{CMD_OPEN_BOARD}, uint32_t{CMD_RESET_BOARD}, uint32_t{CMD_START_ACQUISITION}, 999u})
        EXPECT_EQ(Set(0, word, 0), ERR_BOARD_NOT_FOUND) << word;
    int32_t out = kUntouched;
    EXPECT_EQ(Get(0, CMD_ACQ_STATE, &out), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(out, kUntouched);
    // These commands loop over the detected boards. With none there is nothing to do and no error,
    // and the board number 5 is not looked at.
    for (uint32_t word : {uint32_t{CMD_OPEN_BOARD_ALL}, uint32_t{CMD_CLOSE_BOARD_ALL}, uint32_t{CMD_RESET_BOARD_ALL}})
        EXPECT_EQ(Set(5, word, 0), ERR_NONE) << word;
}

TEST_F(CommandDispatchTest, BoardNumbersOutsideTheDetectedBoardsAnswer768WithoutAnswer)
{
    // 2 is the first number past the two detected boards, so the limit is the detected count and
    // not the size of the board table. The extreme values would break a check that does arithmetic
    // on the number or tests only one end.
    for (int board : {2, 128, 129, -1, INT_MAX, INT_MIN}) {
        EXPECT_EQ(Set(board, CMD_OPEN_BOARD, 0), ERR_INVALID_BOARD_NO) << board;
        EXPECT_EQ(Set(board, CMD_RESET_BOARD, 0), ERR_INVALID_BOARD_NO) << board;
        int32_t out = kUntouched;
        EXPECT_EQ(Get(board, CMD_BUFFER_BLOCK_COUNT, &out), ERR_INVALID_BOARD_NO) << board;
        EXPECT_EQ(out, kUntouched);
        int64_t wide = kUntouched;
        EXPECT_EQ(InternalGetParam_i64(board, CMD_ACT_SAMPLE_COUNT, &wide, false), ERR_INVALID_BOARD_NO) << board;
        // When the guard refuses the board, the 64-bit output is not written either. It becomes 0
        // only when the board is accepted and the id is not.
        EXPECT_EQ(wide, kUntouched);
    }
}

TEST_F(CommandDispatchTest, AClosedBoardAnswers261ExceptForOpenAndClose)
{
    // 999 has no handler, yet it answers "not open" like the rest: the open check precedes the id
    // lookup.
    for (uint32_t word : {uint32_t{CMD_RESET_BOARD}, uint32_t{CMD_START_ACQUISITION}, uint32_t{CMD_STOP_ACQUISITION},
                          uint32_t{CMD_UPDATE_PARAM_ACQ}, uint32_t{CMD_BUFFER_BLOCK_COUNT}, 999u})
        EXPECT_EQ(Set(0, word, 0), ERR_BOARD_NOT_OPEN) << word;
    for (uint32_t word : {uint32_t{CMD_ACQ_STATE}, uint32_t{CMD_BUFFER_AVAIL_NO_SAMPLE}, 999u}) {
        int32_t out = kUntouched;
        EXPECT_EQ(Get(0, word, &out), ERR_BOARD_NOT_OPEN) << word;
        EXPECT_EQ(out, kUntouched);
    }
    // Close gets past the open check, so its own handler answers, and with a warning instead of
    // the error 261.
    EXPECT_EQ(Set(0, CMD_CLOSE_BOARD, 0), WARNING_BOARD_NOT_OPEN);
    EXPECT_EQ(BoardProps[0].open, 0);
}

TEST_F(CommandDispatchTest, OpenIgnoresTheSubIndexAndCloseEndsTheOpenState)
{
    // The status of the open is not compared here; what counts is that board 0, and not board 5
    // from the upper half, ends up open.
    Set(0, 0x00050000u | CMD_OPEN_BOARD, 0);
    EXPECT_EQ(BoardProps[0].open, 1);
    EXPECT_EQ(BoardProps[1].open, 0);
    // Closing an open board may report an error from its reset, so the test only rules out the
    // "was not open" warning. The board must be closed either way.
    EXPECT_NE(Set(0, CMD_CLOSE_BOARD, 0), WARNING_BOARD_NOT_OPEN);
    EXPECT_EQ(BoardProps[0].open, 0);
    EXPECT_EQ(Set(0, CMD_CLOSE_BOARD, 0), WARNING_BOARD_NOT_OPEN);
}

TEST_F(CommandDispatchTest, OpeningAnOpenBoardDoesNotReopenItsDevice)
{
    Set(0, CMD_OPEN_BOARD, 0);
    // The ring serves as a marker: it is set up between the two opens, and a second opening of the
    // device would drop it.
    ASSERT_EQ(SetUpRing(0, 16, 10, 2), ERR_NONE);
    ASSERT_TRUE(Board(0)->isDmaOpen());
    Set(0, CMD_OPEN_BOARD, 0);
    EXPECT_TRUE(Board(0)->isDmaOpen()) << "a reopened device would have lost its DMA";
    EXPECT_EQ(BoardProps[0].open, 1);
}

TEST_F(CommandDispatchTest, ReinitInitialisesTheBoardWhateverTheRebuildAnsweredAndKeepsTheIdentity)
{
    Set(0, CMD_OPEN_BOARD, 0);
    ASSERT_EQ(BoardProps[0].open, 1);
    // A recognisable value in place of the start result. Initialising the board object overwrites
    // it, so it shows below whether the rebuild was reached.
    Board(0)->setStartResult(12345);
    // Closing the open board fails on this build (its reset's updates are
    // not there): the error ends the command before the rebuild.
    EXPECT_GT(Set(0, CMD_BOARD_REINIT, 0), 0);
    // Still the marker: the command gave up after the close and did not initialise the board,
    // although the board is closed by now.
    EXPECT_EQ(Board(0)->getStartResult(), 12345);
    EXPECT_EQ(BoardProps[0].open, 0);
    // The closed board now stops at the dispatcher's open check.
    EXPECT_EQ(Set(0, CMD_BOARD_REINIT, 0), ERR_BOARD_NOT_OPEN);

    // The handler on the closed board: without EEPROM contents and a listing
    // the rebuild cannot finish, and the board object is initialised all the
    // same. Its status (-1: this build generates no property document) is
    // not 0, so the board is not opened again, and a negative last result
    // answers 0.
    EXPECT_EQ(CmdReinitBoard(0, CMD_BOARD_REINIT, 0), ERR_NONE);
    // The marker is gone, so the initialisation did run this time, while the handle and the
    // channel availability below keep their values.
    EXPECT_EQ(Board(0)->getStartResult(), -1);
    EXPECT_EQ(BoardProps[0].open, 0);
    EXPECT_EQ(BoardProps[0].handle, 1u);
    EXPECT_EQ(BoardProps[0].channelAvailability, 1u);
}

TEST_F(CommandDispatchTest, UnknownIdsOnAnOpenBoardAnswer772)
{
    MarkOpen(0);
    // The first three ids exist but have only a get form, so Set must refuse them just like the
    // numbers that are no command at all.
    for (uint32_t word : {uint32_t{CMD_ACT_SAMPLE_COUNT}, uint32_t{CMD_BUFFER_START_POINTER},
                          uint32_t{CMD_ACQ_STATE}, 11u, 999u, 0x1234u})
        EXPECT_EQ(Set(0, word, 0), ERR_INVALID_PARAM_ID) << word;
    // The reverse case: the first three have only a set form. The 32-bit getter leaves the output
    // alone, while the 64-bit getter sets it to 0.
    for (uint32_t word : {uint32_t{CMD_OPEN_BOARD}, uint32_t{CMD_RESET_BOARD}, uint32_t{CMD_ASYNC_FRAME_SIZE}, 999u}) {
        int32_t out = kUntouched;
        EXPECT_EQ(Get(0, word, &out), ERR_INVALID_PARAM_ID) << word;
        EXPECT_EQ(out, kUntouched) << word;
        int64_t wide = kUntouched;
        EXPECT_EQ(InternalGetParam_i64(0, word, &wide, false), ERR_INVALID_PARAM_ID) << word;
        EXPECT_EQ(wide, 0) << word;
    }
}

// --- Fixed answers -----------------------------------------------------------

TEST_F(CommandDispatchTest, FixedAnswersOfTheSpecialRows)
{
    MarkOpen(0);
    // The board is only marked open, with no ring, no GPS option and no UART started. Several of
    // these answers depend on that state, so extra set-up before this table would change them.
    const WordCase sets[] = {
        {CMD_ASYNC_POLLING_TIME, WARNING_ASYNC_POLLING_TIME_DEPRECATED},
        {CMD_ASYNC_FRAME_SIZE, WARNING_CAN_FRAMESIZE_NOT_USED},
        {CMD_BUFFER_FREE_SCAN_POINTER, ERR_NONE},
        {CMD_BOARD_CONEEPROM_RESTORE_BACKUP, ERR_NONE},
        {CMD_IDLED_CHANNEL_ON, ERR_FUNCTION_NOT_IMPLEMENTED},
        {CMD_IDLED_CHANNEL_OFF, ERR_FUNCTION_NOT_IMPLEMENTED},
        {CMD_INT_REF_VAL, WARNING_FUNCTION_DEPRECATED},
        {CMD_REF_MODE, WARNING_FUNCTION_DEPRECATED},
        {CMD_UPDATE_PARAM_INTCAL, WARNING_FUNCTION_DEPRECATED},
        {CMD_UPDATE_CALPWM, ERR_INTERNAL_ERROR},
        {CMD_GPS_RECEIVER_RESET, ERROR_OPTIONGPS_NOT_VALID},
        {CMD_UPDATE_CMR, ERR_TARGET_UNKNOWN},
        {CMD_UPDATE_CTRIMM, ERR_TARGET_UNKNOWN},
        {CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, ERR_NONE},
    };
    for (const WordCase& c : sets)
        EXPECT_EQ(Set(0, c.word, 1), c.expected) << c.word;

    int32_t out = kUntouched;
    // This count exists only in 64 bits. The 32-bit getter refuses it with a status of its own
    // instead of handing out the low half.
    EXPECT_EQ(Get(0, CMD_BOARD_ACT_SAMPLE_COUNT, &out), ERROR_I32_CALLED_INSTEAD_I64);
    EXPECT_EQ(Get(0, CMD_BOARD_AFSPAN, &out), ERR_FUNCTION_NOT_IMPLEMENTED);
    EXPECT_EQ(Get(0, CMD_GET_UART_STATUS, &out), ERR_UART_NOT_STARTED);
    EXPECT_EQ(LastDeviceError, ERR_UART_NOT_STARTED);
    // The slot register's bus carries no simulated chip: it reads 0.
    EXPECT_EQ(Get(0, CMD_BOARD_SLOT_NO, &out), ERR_NONE);
    EXPECT_EQ(out, 0);
    // Without a ring this id still answers 0 with no error, whereas the start and end pointers
    // report that no DMA is assigned.
    EXPECT_EQ(Get(0, CMD_BUFFER_ACT_SCAN_POINTER, &out), ERR_NONE);
    EXPECT_EQ(out, 0);
}

TEST_F(CommandDispatchTest, ReferenceValueAndModeAreStoredAndReadBackWithoutHardware)
{
    MarkOpen(0);
    // The warning does not mean refusal: the value is stored all the same and reads back below.
    EXPECT_EQ(Set(0, CMD_INT_REF_VAL, 2500), WARNING_FUNCTION_DEPRECATED);
    EXPECT_EQ(Set(0, CMD_REF_MODE, 3), WARNING_FUNCTION_DEPRECATED);
    int32_t value = 0, mode = 0;
    EXPECT_EQ(Get(0, CMD_INT_REF_VAL, &value), ERR_NONE);
    EXPECT_EQ(Get(0, CMD_REF_MODE, &mode), ERR_NONE);
    EXPECT_EQ(value, 2500);
    EXPECT_EQ(mode, 3);
    // The value belongs to one board; board 1 keeps its 0.
    EXPECT_EQ(BoardProps[1].refValue, 0);
}

TEST_F(CommandDispatchTest, BlockCountIsRefusedUnlessPositiveAndReadsBackBeforeAnyRing)
{
    MarkOpen(0);
    // A refused count must not be stored, as it is a factor of the ring size.
    for (int32_t refused : {0, -1, INT_MIN})
        EXPECT_EQ(Set(0, CMD_BUFFER_BLOCK_COUNT, refused), ERR_SET_VALUE) << refused;
    EXPECT_EQ(Set(0, CMD_BUFFER_BLOCK_COUNT, 4), ERR_NONE);
    int32_t count = 0;
    EXPECT_EQ(Get(0, CMD_BUFFER_BLOCK_COUNT, &count), ERR_NONE);
    EXPECT_EQ(count, 4);
    // The 64-bit setter takes the low 32 bits of the value and the low 16
    // bits of the word.
    EXPECT_EQ(InternalSetParam_i64(0, 0x00070000u | CMD_BUFFER_BLOCK_COUNT, (int64_t{1} << 32) + 5, true), ERR_NONE);
    EXPECT_EQ(Get(0, CMD_BUFFER_BLOCK_COUNT, &count), ERR_NONE);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Set(0, CMD_BUFFER_BLOCK_SIZE, 128), ERR_NONE);
    EXPECT_EQ(Get(0, CMD_BUFFER_BLOCK_SIZE, &count), ERR_NONE);
    EXPECT_EQ(count, 128);
}

TEST_F(CommandDispatchTest, DriverParametersAreRefusedWhenTheDriverRefuses)
{
    MarkOpen(0);
    // Switched off only after MarkOpen, so the calls pass the board guard and fail at the driver,
    // not before it.
    SimulationActive = false;  // no driver answers on this machine
    const uint32_t params[] = {CMD_DRIVER_PARAM0, CMD_DRIVER_PARAM3, CMD_GETDATA_TIME_OUT, CMD_BUFFER_BLOCK_SIZE};
    for (uint32_t word : params) {
        EXPECT_EQ(Set(0, word, 1), ERR_SET_VALUE) << word;
        int32_t out = 0;
        EXPECT_EQ(Get(0, word, &out), ERR_GET_VALUE) << word;
        // The caller gets the general set or get error, while the driver's own code is kept in
        // LastDeviceError.
        EXPECT_EQ(LastDeviceError, ERR_INVALID_IOCTL) << word;
    }
    int32_t out = 0;
    // Setting the polling time gives a fixed warning without asking the driver, but reading it
    // does ask, so here it fails.
    EXPECT_EQ(Get(0, CMD_ASYNC_POLLING_TIME, &out), ERR_GET_VALUE);
}

TEST_F(CommandDispatchTest, RegisterCommandsUseTheSubIndexAsByteOffset)
{
    MarkOpen(0);
    MarkOpen(1);
    SetRegister(0, 0x40, 0x12345678);
    EXPECT_EQ(Register(0, 0x40), 0x12345678u);
    EXPECT_EQ(Register(0, 0x44), 0u);
    // Both boards are open, so the 0 comes from the register itself and not from a refused access.
    EXPECT_EQ(Register(1, 0x40), 0u) << "boards have registers of their own";
    // The 64-bit getter passes on no sub-index: offset 0.
    SetRegister(0, 0, 77);
    int64_t wide = 0;
    // Register 0x40 holds 0x12345678 and register 0 holds 77. The answer 77 shows that the
    // sub-index 0x40 in the word was dropped.
    EXPECT_EQ(InternalGetParam_i64(0, (0x40u << 16) | CMD_REGISTER_BAR1, &wide, false), ERR_NONE);
    EXPECT_EQ(wide, 77);
    // The PXI line state is read from register 0x1C, so writing that register is enough to set the
    // expected answer.
    SetRegister(0, 0x1C, 0x5);
    int32_t line = 0;
    EXPECT_EQ(Get(0, CMD_PXI_LINE_STATE, &line), ERR_NONE);
    EXPECT_EQ(line, 5);
}

TEST_F(CommandDispatchTest, ARegisterAccessReportsItsOwnStatus)
{
    MarkOpen(0);
    // Without this preset the check for ERR_NONE below would also pass if a successful access left
    // the global alone.
    LastDeviceError = ERR_GET_VALUE;  // stale from an earlier failure
    SetRegister(0, 8, 1);
    EXPECT_EQ(LastDeviceError, ERR_NONE);
    SimulationActive = false;
    int32_t value = kUntouched;
    EXPECT_EQ(Get(0, (8u << 16) | CMD_REGISTER_BAR1, &value), ERR_GET_VALUE);
    // A read that passes the guard but fails at the driver sets the output to 0; only a refusal by
    // the guard leaves it untouched.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Set(0, (8u << 16) | CMD_REGISTER_BAR1, 1), ERR_SET_VALUE);
    // A failed register write records ERR_SET_VALUE itself, unlike the driver parameters, which
    // leave ERR_INVALID_IOCTL here.
    EXPECT_EQ(LastDeviceError, ERR_SET_VALUE);
}

// --- Buffers -------------------------------------------------------------

TEST_F(CommandDispatchTest, BeforeAnyRingTheRingGettersAnswer100301AndThePollsNothing)
{
    MarkOpen(0);
    // These getters describe a ring, so without one they report an error and set the output to 0.
    for (uint32_t word : {uint32_t{CMD_BUFFER_START_POINTER}, uint32_t{CMD_BUFFER_END_POINTER},
                          uint32_t{CMD_BUFFER_ACT_SAMPLE_POS}, uint32_t{CMD_BUFFER_TOTAL_MEM_SIZE},
                          uint32_t{CMD_BUFFER_ONE_BLOCK_SIZE}, uint32_t{CMD_BUFFER_ONE_SCAN_SIZE}}) {
        int32_t out = kUntouched;
        EXPECT_EQ(Get(0, word, &out), ERROR_DMA_NOT_ASSIGNED) << word;
        EXPECT_EQ(out, 0) << word;
    }
    // The polls treat a missing ring as "no samples yet", so a caller may poll before the first
    // set-up without handling an error.
    for (uint32_t word : {uint32_t{CMD_BUFFER_AVAIL_NO_SAMPLE}, uint32_t{CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE}}) {
        int32_t out = kUntouched;
        EXPECT_EQ(Get(0, word, &out), ERR_NONE) << word;
        EXPECT_EQ(out, 0) << word;
    }
    // Freeing samples is accepted without a ring too, whatever the number.
    EXPECT_EQ(Set(0, CMD_BUFFER_FREE_NO_SAMPLE, 0), ERR_NONE);
    EXPECT_EQ(Set(0, CMD_BUFFER_FREE_NO_SAMPLE, 100), ERR_NONE);
}

TEST_F(CommandDispatchTest, TheRingLiesInTheLow4GiBAndItsAddressesAreTheRealOnes)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 16, 100, 4), ERR_NONE);
    const uint64_t ring = Board(0)->getRingAddress();
    ASSERT_NE(ring, 0u);

    int64_t start = 0, end = 0, total = 0;
    ASSERT_EQ(InternalGetParam_i64(0, CMD_BUFFER_START_POINTER, &start, false), ERR_NONE);
    ASSERT_EQ(InternalGetParam_i64(0, CMD_BUFFER_END_POINTER, &end, false), ERR_NONE);
    ASSERT_EQ(InternalGetParam_i64(0, CMD_BUFFER_TOTAL_MEM_SIZE, &total, false), ERR_NONE);
    EXPECT_EQ(static_cast<uint64_t>(start), ring);
    // The end, not just the start, must stay below 4 GiB, otherwise the 32-bit getter could not
    // report it.
    EXPECT_LT(static_cast<uint64_t>(end), uint64_t{1} << 32);
    EXPECT_EQ(total, 16 * 100 * 4);
    // The end pointer is one past the last byte: start plus 16 * 100 * 4 = 6400.
    EXPECT_EQ(end - start, total);
    int32_t scan = 0;
    EXPECT_EQ(Get(0, CMD_BUFFER_ONE_SCAN_SIZE, &scan), ERR_NONE);
    EXPECT_EQ(scan, 16);
    EXPECT_EQ(BoardProps[0].dmaNeeded, 1);

    // The handed-out 32-bit address is usable memory of the whole ring.
    auto* bytes = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(static_cast<uint32_t>(start)));
    // Writes every byte, so a ring mapped shorter than reported would fault here.
    std::memset(bytes, 0xA5, static_cast<size_t>(total));
    EXPECT_EQ(bytes[total - 1], 0xA5);

    // The same size keeps the ring; another size replaces it.
    ASSERT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_NONE);
    EXPECT_EQ(Board(0)->getRingAddress(), ring);
    // Doubling the block count changes the required size from 6400 to 12800 bytes. The new count
    // alone does not touch the ring; the update that follows replaces it.
    ASSERT_EQ(Set(0, CMD_BUFFER_BLOCK_COUNT, 8), ERR_NONE);
    ASSERT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_NONE);
    EXPECT_EQ(Board(0)->getRingSize(), 16u * 100 * 8);
    ASSERT_EQ(InternalGetParam_i64(0, CMD_BUFFER_TOTAL_MEM_SIZE, &total, false), ERR_NONE);
    EXPECT_EQ(total, 16 * 100 * 8);
}

TEST_F(CommandDispatchTest, ARingAddressThatDoesNotFit32BitsIsRefusedNotCut)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 16, 100, 4), ERR_NONE);
    // The driver places the ring where it likes; here it reports one above
    // 2 GiB (a zero-extended answer) and then one above 4 GiB.
    ASSERT_EQ(orvan_api_sim::SimDevDmaBufferInit(BoardProps[0].handle, 0x90000000u, 16, 100, 4), ApiSuccess);
    int32_t narrow = 0;
    int64_t wide = 0;
    EXPECT_EQ(Get(0, CMD_BUFFER_START_POINTER, &narrow), ERR_NONE);
    // The 32-bit output is negative as a signed number, but its bits are the full address, so the
    // caller has to read it as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(narrow), 0x90000000u);
    EXPECT_EQ(InternalGetParam_i64(0, CMD_BUFFER_START_POINTER, &wide, false), ERR_NONE);
    EXPECT_EQ(wide, 0x90000000LL);

    // Cut to 32 bits this would become 0x1000, an address that looks valid and is wrong. The
    // getter therefore has to refuse it and set the output to 0.
    ASSERT_EQ(orvan_api_sim::SimDevDmaBufferInit(BoardProps[0].handle, 0x100001000ull, 16, 100, 4), ApiSuccess);
    for (uint32_t word : {uint32_t{CMD_BUFFER_START_POINTER}, uint32_t{CMD_BUFFER_END_POINTER}}) {
        narrow = kUntouched;
        EXPECT_EQ(Get(0, word, &narrow), ERR_INVALID_PARAM_ID) << word;
        EXPECT_EQ(narrow, 0) << word;
    }
}

TEST_F(CommandDispatchTest, RingSetUpFailures)
{
    // The steps build on each other: no scan layout, then a layout with a ring item but no size,
    // then no ring item at all. Each stops at a different point of the set-up.
    MarkOpen(0);
    // Without a scan layout no ring can be set up.
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_DMA_CANNOT_START);
    // An item through the ring but a ring of 0 bytes.
    Board(0)->setScanDescriptor(std::make_shared<FixedScanDescriptor>(16));
    AcqBufferSettings settings;
    // A non-zero entry is what makes the update ask for a ring; with default settings, as further
    // down, none is needed.
    settings.pairs[2][0] = 1;
    Board(0)->setAcqBufferSettings(settings);
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_BUFFER_NOT_ASSIGNED);
    // Nothing through the ring: nothing to set up.
    Board(0)->setAcqBufferSettings(AcqBufferSettings{});
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].dmaNeeded, 0);
    EXPECT_EQ(Board(0)->getRingAddress(), 0u);
}

TEST_F(CommandDispatchTest, AKeptRingSmallerThanNeededIsNotHandedToTheDriver)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 16, 100, 4), ERR_NONE);
    // A block count stored without the driver-parameter path leaves the
    // board not owning its ring, so it is kept: but it is too small now.
    Board(0)->setOwnsRing(false);
    // The ring now needs 16 * 100 * 8 = 12800 bytes while the kept one has 6400. Passing it on
    // would let the driver write past its end, so the update fails and leaves the ring as it is.
    Board(0)->setBlockCount(8);
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_BUFFER_NOT_ASSIGNED);
    EXPECT_EQ(Board(0)->getRingSize(), 16u * 100 * 4);
}

// --- Acquisition -------------------------------------------------------------

TEST_F(CommandDispatchTest, StartAndStopEachAnswerOnceAndUpdatesWaitWhileRunning)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 16, 100, 4), ERR_NONE);
    const uint64_t ring = Board(0)->getRingAddress();
    ASSERT_EQ(Set(0, CMD_START_ACQUISITION, 0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].acqRunning, 1);
    // Start sets bit 0x100 of register 0x7C and stop clears it again; the test reads it to see
    // that the hardware was reached and not only the flag in BoardProps.
    EXPECT_NE(Register(0, 0x7C) & 0x100, 0u) << "synchronisation enabled";
    EXPECT_EQ(Set(0, CMD_START_ACQUISITION, 0), ERR_DAQ_ALREADY_STARTED);

    // An update could replace the ring the driver is writing to, so it is refused while the board
    // runs and the ring address stays the same.
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ, 0), ERR_COMMAND_NOT_ALLOWED);
    EXPECT_EQ(Board(0)->getRingAddress(), ring);
    EXPECT_EQ(Set(0, CMD_UPDATE_PARAM_ACQ_ALL, 0), ERR_COMMAND_NOT_ALLOWED);

    // Running with a ring: the polls reach the simulator, which has no
    // samples to offer.
    int32_t available = kUntouched;
    EXPECT_EQ(Get(0, CMD_BUFFER_AVAIL_NO_SAMPLE, &available), ERR_NONE);
    EXPECT_EQ(available, 0);

    EXPECT_EQ(Set(0, CMD_STOP_ACQUISITION, 0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].acqRunning, 0);
    EXPECT_EQ(Register(0, 0x7C) & 0x100, 0u) << "synchronisation disabled";
    // A second stop is only a warning, so callers may stop without asking first. On the closed
    // board 1 the guard answers before the stop is tried.
    EXPECT_EQ(Set(0, CMD_STOP_ACQUISITION, 0), WARNING_DAQ_NOT_STARTED);
    EXPECT_EQ(Set(1, CMD_STOP_ACQUISITION, 0), ERR_BOARD_NOT_OPEN);
}

TEST_F(CommandDispatchTest, TheSampleCountGrowsTo64BitsAndCountsAtTheAskedRate)
{
    // Nothing calls this object again, but it has to live until the end of the test: with it in
    // place registers 0x7C and 24 give back what the test writes.
    const RegisterFileBackend registers;
    MarkOpen(0);
    // Has to come before the first read, since a count read while the engine is not running starts
    // again at 0.
    SetRegister(0, 0x7C, 0x3000000);  // the engine reports running
    SetRegister(0, 24, 0xFFFFFFF0u);
    int64_t count = 0;
    EXPECT_EQ(InternalGetParam_i64(0, CMD_BOARD_ACT_SAMPLE_COUNT, &count, false), ERR_NONE);
    EXPECT_EQ(count, 0xFFFFFFF0LL);
    // The 32-bit counter fell from 0xFFFFFFF0 to 0x10, which is taken as one wrap: 0x100000000 +
    // 0x10. This needs the previous reading, and both sample count ids share it, as the first read
    // used the other one.
    SetRegister(0, 24, 0x10);
    EXPECT_EQ(InternalGetParam_i64(0, CMD_ACT_SAMPLE_COUNT, &count, false), ERR_NONE);
    EXPECT_EQ(count, 0x100000010LL);
    int32_t low = 0;
    EXPECT_EQ(Get(0, CMD_ACT_SAMPLE_COUNT, &low), ERR_NONE);
    // The 32-bit getter gives only the low half of 0x100000010.
    EXPECT_EQ(low, 0x10);

    // Not running: the count starts again at 0.
    SetRegister(0, 0x7C, 0);
    EXPECT_EQ(InternalGetParam_i64(0, CMD_ACT_SAMPLE_COUNT, &count, false), ERR_NONE);
    EXPECT_EQ(count, 0);

    SetRegister(0, 0x7C, 0x3000000);
    SetRegister(0, 24, 4000);
    // The register counts raw samples. With an oversampling factor of 4, 4000 of them are 1000 at
    // the rate the caller asked for.
    BoardProps[0].AcqProp.OversamplingFactor = 4;
    EXPECT_EQ(Get(0, CMD_ACT_SAMPLE_COUNT, &low), ERR_NONE);
    EXPECT_EQ(low, 1000);
}

TEST_F(CommandDispatchTest, AcquisitionStateMapsTheControlRegister)
{
    const RegisterFileBackend registers;
    MarkOpen(0);
    const struct {
        uint32_t reg;
        int32_t state;
    } cases[] = {{0, 0}, {0x4000000, 0}, {0x1000000, 1}, {0x3000000, 3}, {0x2000000, 0xFFFF}, {0x7000100, 0xFFFF}};
    for (const auto& c : cases) {
        SetRegister(0, 0x7C, c.reg);
        // -1 is not a possible answer in this table, so a getter that writes nothing cannot pass
        // for state 0.
        int32_t state = -1;
        EXPECT_EQ(Get(0, CMD_ACQ_STATE, &state), ERR_NONE) << c.reg;
        EXPECT_EQ(state, c.state) << c.reg;
    }
}

// --- Background acquisition hook ---------------------------------------------

struct HookProbe {
    // The hook's functions hold a reference to this object, so it must outlive every call made
    // through the record.
    int consumed = 0;
    // Starts at -1 because 0 is a real value: a partner board without samples is called with 0.
    int lastSamples = -1;
    int completions = 0;
    // Keeps the board numbers in call order, so a second error call for the same board would show
    // as a second entry.
    std::vector<int> stopped;
};

// Builds a complete record whose functions only count calls into the probe. The record keeps a
// plain pointer to the averaging data, so whatever is passed in must live as long as the hook.
BackgroundRecord MakeHook(HookProbe& probe, AVGDATAACQ* record = nullptr)
{
    // Static, so the pointer stays valid after the return. All hooks made without a record share
    // this one object.
    static AVGDATAACQ empty;
    BackgroundRecord hook;
    hook.fAcquisition = [&probe](uint32_t samples, AVGDATAACQ*) {
        ++probe.consumed;
        probe.lastSamples = static_cast<int>(samples);
        return 0;
    };
    hook.fProcessing = [&probe](int32_t, AVGDATAACQ*, const BackgroundAcqFunc&, const BackgroundErrorFunc&) {
        ++probe.completions;
        return 0;
    };
    hook.fError = [&probe](int board) { probe.stopped.push_back(board); };
    hook.pDataAcq = record ? record : &empty;
    return hook;
}

TEST_F(CommandDispatchTest, FreeingSamplesRunsTheCallbacksOnlyUnderTheLock)
{
    MarkOpen(0);
    HookProbe probe;
    AVGDATAACQ record;
    record.acqEntries["AI0"].samplesToAverage = 10;
    Board(0)->setBackgroundRecord(MakeHook(probe, &record));
    EXPECT_TRUE(BoardHasBackgroundHook(0));
    EXPECT_FALSE(BoardHasBackgroundHook(1));

    // The last argument says whether the caller holds the lock. Without it the samples are freed
    // but no callback runs, so the count stays 0.
    EXPECT_EQ(InternalSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 7, false), ERR_NONE);
    EXPECT_EQ(probe.consumed, 0);
    EXPECT_EQ(InternalSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 7, true), ERR_NONE);
    EXPECT_EQ(probe.consumed, 1);
    EXPECT_EQ(probe.lastSamples, 7);
    EXPECT_EQ(probe.completions, 0) << "averages not complete";
    // The probe's acquisition function averages nothing, so the progress is set by hand. The board
    // sees it through the pointer in its record, and 10 of 10 makes the next call run the
    // completion.
    record.acqEntries["AI0"].samplesAveraged = 10;
    EXPECT_EQ(InternalSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 3, true), ERR_NONE);
    EXPECT_EQ(probe.completions, 1);
}

TEST_F(CommandDispatchTest, APartnerListAloneCountsAsHookAndIsDroppedWhenThePartnersAreDone)
{
    MarkOpen(0);
    MarkOpen(1);
    HookProbe probe;
    BackgroundRecord hook = MakeHook(probe);
    // Board 1 is open but has no functions of its own, so there is nothing to wait for and the
    // list is emptied on the first pump.
    hook.vOtherBoards = {1};
    Board(0)->setBackgroundRecord(hook);
    EXPECT_EQ(InternalSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 1, true), ERR_NONE);
    EXPECT_TRUE(Board(0)->getBackgroundRecord().vOtherBoards.empty()) << "board 1 has no consumer";

    // None of the functions is set, yet the board counts as hooked because the partner list is not
    // empty.
    BackgroundRecord partnersOnly;
    partnersOnly.vOtherBoards = {1};
    Board(1)->setBackgroundRecord(partnersOnly);
    EXPECT_TRUE(BoardHasBackgroundHook(1));
}

TEST_F(CommandDispatchTest, PartnersThatNameEachOtherArePumpedOnce)
{
    MarkOpen(0);
    MarkOpen(1);
    HookProbe probe0, probe1;
    BackgroundRecord hook0 = MakeHook(probe0), hook1 = MakeHook(probe1);
    // The two lists form a circle: following them blindly would go 0, 1, 0, 1 without end. One
    // free call on board 0 must reach each board exactly once.
    hook0.vOtherBoards = {1};
    hook1.vOtherBoards = {0};
    Board(0)->setBackgroundRecord(hook0);
    Board(1)->setBackgroundRecord(hook1);
    EXPECT_EQ(InternalSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 4, true), ERR_NONE);
    EXPECT_EQ(probe0.consumed, 1);
    EXPECT_EQ(probe1.consumed, 1);
    EXPECT_EQ(probe1.lastSamples, 0) << "board 1 had no samples available";
}

TEST_F(CommandDispatchTest, StoppingEndsTheBackgroundAcquisition)
{
    MarkOpen(0);
    HookProbe probe;
    Board(0)->setBackgroundRecord(MakeHook(probe));
    Board(0)->setScanDescriptor(std::make_shared<FixedScanDescriptor>(8));  // the start sets its ring up
    ASSERT_EQ(Set(0, CMD_START_ACQUISITION, 0), ERR_NONE);
    ASSERT_EQ(Set(0, CMD_STOP_ACQUISITION, 0), ERR_NONE);
    // Read after the stop: the acquisition function is cleared, so later polls cannot call into a
    // finished run, and the end code tells why it ended.
    const BackgroundRecord state = Board(0)->getBackgroundRecord();
    EXPECT_FALSE(state.fAcquisition);
    EXPECT_EQ(state.endCode, WARNING_BACKGROUNDACQ_DAQ_STOP);
    EXPECT_EQ(probe.stopped, std::vector<int>{0});
}

TEST_F(CommandDispatchTest, BoardNumbersOutsideTheTableEndNoBackgroundAcquisition)
{
    HookProbe probe0, probe128;
    Board(0)->setBackgroundRecord(MakeHook(probe0));
    // Hooks sit on boards 0 and 128, the two ends of the table, so a bad number that was clamped
    // into range would end one of these runs and be seen.
    Board(128)->setBackgroundRecord(MakeHook(probe128));
    int32_t out = kUntouched;
    for (int board : {-1, 129, 200, INT_MIN, INT_MAX}) {
        EXPECT_EQ(CmdGetNumAvailableSamples(board, &out), ERR_INVALID_BOARD_NO) << board;
        EXPECT_EQ(CmdWaitNumAvailableSamples(board, &out), ERR_INVALID_BOARD_NO) << board;
        EXPECT_EQ(CmdSetFreeSamples(board, 5, true), ERR_INVALID_BOARD_NO) << board;
        // Ending a run on a number outside the table is not an error, while the sample commands
        // above report the invalid number.
        EXPECT_EQ(EndBackgroundAcq(board, ERR_INTERNAL_ERROR), ERR_NONE) << board;
    }
    EXPECT_TRUE(probe0.stopped.empty());
    EXPECT_TRUE(probe128.stopped.empty());
    EXPECT_TRUE(Board(0)->isBackgroundAcqActive());
    EXPECT_TRUE(Board(128)->isBackgroundAcqActive());
    // A board of the table does end its run on a fault.
    EXPECT_EQ(CmdGetNumAvailableSamples(0, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(probe0.stopped, std::vector<int>{0});
    EXPECT_EQ(Board(0)->getBackgroundRecord().endCode, ERR_PARAM_INVALID);
}

// --- All-board commands --------------------------------------------------------

struct AllBoardCase {
    // Open state of the two boards before the command; the close changes it, so each case sets it
    // anew.
    bool open0;
    bool open1;
    int32_t expected;  // last non-zero result in board order
};

// The parameter selects the path: false runs the boards one after the other, true spreads them
// over the thread pool.
class AllBoardCommandTest : public SimulatedBoardsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AllBoardCommandTest, CloseAllCollectsTheLastNonZeroResultOnBothPaths)
{
    if (GetParam()) {
        OrvanConfig::Obtain().setValue(config_keys::ThreadEnabled, "true");
        // Two workers for two boards, so both can be processed at the same time and may finish in
        // either order.
        OrvanMain::Instance().getThreadPool().SetPoolSize(2);
    }
    // An open board's close gives the reset's error; a closed board the warning.
    BoardProps[0].open = 1;
    // The expected error is measured instead of written down, because it depends on what the reset
    // can do in this build. The flag is put back by hand afterwards.
    const int32_t openResult = ResetBoard(0, false);
    BoardProps[0].open = 0;
    ASSERT_GT(openResult, 0);
    // With only board 0 open its error comes first and the warning of board 1 replaces it; with
    // only board 1 open it is the reverse. On the pool path the results must still be combined in
    // board order, not in order of completion.
    const AllBoardCase cases[] = {
        {true, false, WARNING_BOARD_NOT_OPEN},
        {false, true, openResult},
        {false, false, WARNING_BOARD_NOT_OPEN},
    };
    for (const AllBoardCase& c : cases) {
        BoardProps[0].open = c.open0;
        BoardProps[1].open = c.open1;
        EXPECT_EQ(Set(0, CMD_CLOSE_BOARD_ALL, 0), c.expected) << c.open0 << c.open1;
        EXPECT_EQ(BoardProps[0].open, 0);
        EXPECT_EQ(BoardProps[1].open, 0);
    }
}

TEST_P(AllBoardCommandTest, OpenAllOpensEveryBoardAndResetAllOnlyOpenOnes)
{
    if (GetParam()) {
        OrvanConfig::Obtain().setValue(config_keys::ThreadEnabled, "true");
        OrvanMain::Instance().getThreadPool().SetPoolSize(2);
    }
    EXPECT_EQ(Set(0, CMD_RESET_BOARD_ALL, 0), ERR_NONE) << "no board open: nothing to reset";
    // A single open gives the status to expect from the all-board command. Its effect on the open
    // flag is undone so that the command starts with both boards closed.
    const int32_t single = CmdOpenBoard(0, 0, 0);
    BoardProps[0].open = 0;
    EXPECT_EQ(Set(7, CMD_OPEN_BOARD_ALL, 0), single);
    EXPECT_EQ(BoardProps[0].open, 1);
    EXPECT_EQ(BoardProps[1].open, 1);
    // Both boards are open now, and the result of the last one, board 1, is what the command must
    // return.
    EXPECT_EQ(Set(7, CMD_RESET_BOARD_ALL, 0), ResetBoard(1, true));
}

// Runs both tests above twice, once on each path, so the two paths are held to the same results.
INSTANTIATE_TEST_SUITE_P(SequentialAndPool, AllBoardCommandTest, ::testing::Values(false, true));

TEST_F(CommandDispatchTest, AllBoardCommandsNeedTheConfigurationAndTheMainObject)
{
    // The main object goes first, with the configuration still there. Then the configuration is
    // released and the main object created again, so that each is missing alone once.
    OrvanMain::ReleaseInstance();
    EXPECT_THROW(Set(0, CMD_OPEN_BOARD_ALL, 0), std::runtime_error);
    OrvanConfig::ReleaseInstance();
    OrvanMain::CreateInstance();
    EXPECT_THROW(Set(0, CMD_CLOSE_BOARD_ALL, 0), std::runtime_error);
}

// --- Digital outputs -------------------------------------------------------------

TEST_F(CommandDispatchTest, Group32AcceptsGroupsUpToTheChannelCountOver32)
{
    MarkOpen(0);
    // The group must not exceed channels / 32 in whole numbers: 31 / 32 = 0 refuses group 1, 32 /
    // 32 = 1 and 48 / 32 = 1 accept it. A board without channels is refused even for group 0.
    const struct {
        uint32_t channels;
        uint32_t word;
        int32_t expected;
    } cases[] = {
        {0, CMD_DISCRET_GROUP32_SET, ERR_DI_CHANNEL_NOT_VALID},
        {0, CMD_DISCRET_GROUP32_SET1, ERR_DI_CHANNEL_NOT_VALID},
        {16, CMD_DISCRET_GROUP32_SET, ERR_NONE},
        {16, CMD_DISCRET_GROUP32_SET1, ERR_DI_CHANNEL_NOT_VALID},
        {31, CMD_DISCRET_GROUP32_SET1, ERR_DI_CHANNEL_NOT_VALID},
        {32, CMD_DISCRET_GROUP32_SET, ERR_NONE},
        {32, CMD_DISCRET_GROUP32_SET1, ERR_NONE},
        {48, CMD_DISCRET_GROUP32_SET1, ERR_NONE},
        {64, CMD_DISCRET_GROUP32_SET1, ERR_NONE},
    };
    for (const auto& c : cases) {
        BoardProps[0].propChannelCount[KIND_DI] = c.channels;
        const uint32_t reg = c.word == CMD_DISCRET_GROUP32_SET ? 16556 : 16560;
        // Cleared before each case, so a refused command that wrote all the same would leave 0x5A
        // behind.
        SetRegister(0, reg, 0);
        EXPECT_EQ(Set(0, c.word, 0x5A), c.expected) << c.channels << " " << c.word;
        EXPECT_EQ(Register(0, reg), c.expected == ERR_NONE ? 0x5Au : 0u) << c.channels << " " << c.word;
    }
}

TEST_F(CommandDispatchTest, InternalSignalUpdatesRouteOnlyEnabledSignals)
{
    MarkOpen(0);
    // The divider words (registers 0x20 and 0x24) show which update ran:
    // 5 from TRIG1, routed (mode 2).
    constexpr uint32_t kDividerWord = 5u | (1u << 24) | (2u << 30);
    for (BOARD_INT_SIG_PROP& signal : BoardProps[0].IntSig)
        signal = {1, false, 0, 5, 2, false, false};
    const struct {
        uint32_t word;
        uint8_t enable0, enable1;
        int32_t changed;
        bool written0, written1;
    } cases[] = {
        {CMD_UPDATE_PARAM_INTSIG0, 0, 0, 0, false, false},
        {CMD_UPDATE_PARAM_INTSIG0, 1, 0, 0, true, false},
        {CMD_UPDATE_PARAM_INTSIG0, 0, 1, 0, false, false},
        {CMD_UPDATE_PARAM_INTSIG1, 0, 1, 0, false, true},
        {CMD_UPDATE_PARAM_INTSIG1, 1, 0, 0, false, false},
        {CMD_UPDATE_PARAM_INTSIG0, 0, 0, 1, false, false},  // a changed signal that is not enabled
        {CMD_UPDATE_PARAM_INTSIG1, 0, 0, 1, false, false},
    };
    for (const auto& c : cases) {
        // Both registers start at 0 in every case, so a word left by the previous case cannot pass
        // for a write.
        SetRegister(0, 0x20, 0);
        SetRegister(0, 0x24, 0);
        BoardProps[0].IntSigEnable[0] = c.enable0;
        BoardProps[0].IntSigEnable[1] = c.enable1;
        // Set for both signals together; the last two cases show that a change without the enable
        // flag writes nothing.
        BoardProps[0].IntSigChanged[0] = BoardProps[0].IntSigChanged[1] = c.changed;
        EXPECT_EQ(Set(0, c.word, 0), ERR_NONE);
        EXPECT_EQ(Register(0, 0x20), c.written0 ? kDividerWord : 0u)
            << c.word << " enable " << int{c.enable0} << int{c.enable1} << " changed " << c.changed;
        EXPECT_EQ(Register(0, 0x24), c.written1 ? kDividerWord : 0u)
            << c.word << " enable " << int{c.enable0} << int{c.enable1} << " changed " << c.changed;
    }
}

TEST_F(CommandDispatchTest, DigitalStateSetAndClearTouchOnlyOutputs)
{
    MarkOpen(0);
    // With 40 channels the outputs spread over two registers: channel 1 is bit 1 of the first,
    // channel 34 is bit 34 - 32 = 2 of the second.
    BoardProps[0].propChannelCount[KIND_DI] = 40;
    BoardProps[0].channels.di[1].Direction = kDigitalDirectionDO;
    BoardProps[0].channels.di[34].Direction = kDigitalDirectionDIO;
    // Bit 8 belongs to a channel that is not an output. It must survive the set and clear commands
    // that follow.
    SetRegister(0, 16556, 0x100);
    EXPECT_EQ(Set(0, CMD_DISCRET_STATE_SET, 0), ERROR_DI_DIRECTION_NOT_VALID) << "channel 0 is an input";
    EXPECT_EQ(Register(0, 16556), 0x100u);
    // 100000 addresses all channels at once and skips the inputs without an error: 0x100 | 0x2 =
    // 0x102 in the first register and 0x4 in the second.
    EXPECT_EQ(Set(0, CMD_DISCRET_STATE_SET, 100000), ERR_NONE);
    EXPECT_EQ(Register(0, 16556), 0x102u);
    EXPECT_EQ(Register(0, 16560), 0x4u);
    EXPECT_EQ(Set(0, CMD_DISCRET_STATE_SET, 999), ERR_NONE) << "no such channel: nothing changes";
    EXPECT_EQ(Set(0, CMD_DISCRET_STATE_CLEAR, 34), ERR_NONE);
    EXPECT_EQ(Register(0, 16560), 0u);
    EXPECT_EQ(Register(0, 16556), 0x102u);
    // The board reset clears every channel.
    EXPECT_EQ(CmdDiscretStateClear(0, 100000, true), ERR_NONE);
    EXPECT_EQ(Register(0, 16556), 0u);
}

// --- Timing --------------------------------------------------------------

TEST_F(CommandDispatchTest, TimingWithoutATimingSection)
{
    MarkOpen(0);
    int32_t state = 0;
    EXPECT_EQ(Get(0, CMD_TIMING_STATE, &state), WARNING_TIMINGSTATE_NOTIMINGMODE);
    // The output is filled although the call returns a warning: 0xFFFF stands for "no state".
    EXPECT_EQ(state, 0xFFFF);
    EXPECT_EQ(Set(0, CMD_TIMING_STATE, 0), WARNING_TIMINGSTATE_NOTIMINGMODE);
}

TEST_F(CommandDispatchTest, TimingTimeDecodesTheBcdRegisters)
{
    MarkOpen(0);
    // 12:34:56.234 on day 123 of 2024 (2 May), by the simulated board's clock.
    struct FixedClock : orvan_api_sim::IfSystemClock {
        // Seconds are turned into milliseconds, 234 is added, and the sum is scaled to
        // microseconds. The ll suffix keeps the product in 64 bits.
        int64_t utcMicroseconds() const override { return (1714653296ll * 1000 + 234) * 1000; }
    } clock;
    // The simulator gets the address of the local clock, so the time must be read while this
    // object still exists.
    orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getTimingSim().setClock(&clock);
    int32_t unused = 0;
    // The registers are decoded into SystemTime even though the board is not in timing mode; the
    // mode only decides between the warning and ERR_NONE. The value output is not where the time
    // goes.
    EXPECT_EQ(Get(0, CMD_TIMING_TIME, &unused), WARNING_TIMINGSTATE_NOTIMINGMODE);
    // Seconds since midnight: 56 + 2040 + 43200 = 45296.
    EXPECT_FLOAT_EQ(BoardProps[0].AcqProp.Timing.SystemTime.Sec, 56 + 60 * 34 + 3600 * 12);
    EXPECT_FLOAT_EQ(BoardProps[0].AcqProp.Timing.SystemTime.Day, 123);
    EXPECT_FLOAT_EQ(BoardProps[0].AcqProp.Timing.SystemTime.SubSec, 234);
    EXPECT_FLOAT_EQ(BoardProps[0].AcqProp.Timing.SystemTime.Year, 2024);
    BoardProps[0].AcqProp.OperationMode = kOperationModeTiming;
    EXPECT_EQ(Get(0, CMD_TIMING_TIME, &unused), ERR_NONE);
}

// --- Helpers beside the dispatchers --------------------------------------------------

TEST_F(CommandDispatchTest, KeywordIdForTargetType)
{
    // A value comes without its group.
    const KeywordTableEntry* grouped = nullptr;
    // Takes the first table entry that has a group and is not a marker, so the test does not
    // depend on a particular keyword. The table ends at a null or empty name.
    for (const KeywordTableEntry* e = AcqPropValueTable; e->name && *e->name; ++e)
        if (KeywordGroup(e->code) != 0 && e->code < 0x7FFF0000) {
            grouped = e;
            break;
        }
    ASSERT_NE(grouped, nullptr);
    // The group is the upper half of the code. The mask is applied to an unsigned value so that
    // the top bit is not treated as a sign.
    const int32_t group = static_cast<int32_t>(static_cast<uint32_t>(grouped->code) & 0xFFFF0000u);
    for (int type : {int{TARGETTYPE_ACQPROP}, int{TARGETTYPE_SIG_TRIG}, int{TARGETTYPE_SIG_IRIG_IO}})
        EXPECT_EQ(KeywordIdForTargetType(grouped->name, group, type), grouped->code & 0xFFFF) << type;
    // Markers and the not-found code come whole.
    for (int type : {int{TARGETTYPE_AI}, int{TARGETTYPE_CNT}, int{TARGETTYPE_DISCRET}, int{TARGETTYPE_BOARDCNT},
                     int{TARGETTYPE_CAN}, int{TARGETTYPE_ACQ_TIMING}}) {
        EXPECT_EQ(KeywordIdForTargetType("PARAM_NOT_USED", KEYWORD_FILTER_ALL_GROUPS, type), KEYWORD_PARAM_NOT_USED)
            << type;
        EXPECT_EQ(KeywordIdForTargetType("no such value", KEYWORD_FILTER_ALL_GROUPS, type), KEYWORD_PARAM_NOT_KNOWN)
            << type;
    }
    // These target types answer -1 even for a marker that the types above know, so -1 means "no
    // keywords for this type" and differs from KEYWORD_PARAM_NOT_KNOWN.
    for (int type : {int{TARGETTYPE_AREF}, int{TARGETTYPE_UART}, 255, 339, 363})
        EXPECT_EQ(KeywordIdForTargetType("PARAM_NOT_USED", KEYWORD_FILTER_ALL_GROUPS, type), -1) << type;
}

TEST_F(CommandDispatchTest, CheckCANBoard)
{
    EXPECT_EQ(CheckCANBoard(2), ERR_INVALID_BOARD_NO);
    EXPECT_EQ(CheckCANBoard(-1), ERR_INVALID_BOARD_NO);
    EXPECT_EQ(CheckCANBoard(0), ERR_BOARD_NOT_OPEN);
    MarkOpen(0);
    // An open board without CAN channels is the last refusal; the checks run in the order board
    // count, number, open state, channels.
    EXPECT_EQ(CheckCANBoard(0), ERR_NOT_SUPPORTED_FUNCTION);
    BoardProps[0].propChannelCount[KIND_CAN] = 2;
    EXPECT_EQ(CheckCANBoard(0), ERR_NONE);
    // Board 0 is still open and has channels, yet the missing boards decide the answer.
    BoardCount = 0;
    EXPECT_EQ(CheckCANBoard(0), ERR_BOARD_NOT_FOUND);
}

TEST_F(CommandDispatchTest, PointerGetterAnswersTheLocalWhenNothingIsWritten)
{
    MarkOpen(0);
    ASSERT_EQ(Set(0, CMD_BUFFER_BLOCK_COUNT, 9), ERR_NONE);
    uint32_t value = kUntouched;
    EXPECT_EQ(InternalGetParam_Ptr(0, CMD_BUFFER_BLOCK_COUNT, &value), ERR_NONE);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(InternalGetParam_Ptr(0, 999, &value), ERR_INVALID_PARAM_ID);
    // The 9 from the call before is overwritten with 0 although the id was refused, so a caller
    // must look at the status before using the value.
    EXPECT_EQ(value, 0u);
}

} // namespace
