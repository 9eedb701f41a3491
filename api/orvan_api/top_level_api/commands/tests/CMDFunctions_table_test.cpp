// The command table against the forms the numeric commands have: which ids
// have a set, a get and a 64-bit form, and what an id without one answers.

#include "../../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "orvan_dev.h"
#include "orvan_dev_sim.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Preset for output variables: a getter that writes nothing leaves this value standing, so "not
// written" can be told apart from an answer of 0.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// The ids with a set form and with a get form, written out independently
// of the table.
const std::set<uint32_t> kSetIds = {
    CMD_OPEN_BOARD, CMD_CLOSE_BOARD, CMD_RESET_BOARD, CMD_START_ACQUISITION, CMD_STOP_ACQUISITION,
    CMD_DRIVER_PARAM0, CMD_DRIVER_PARAM1, CMD_DRIVER_PARAM2, CMD_DRIVER_PARAM3, CMD_UPDATE_PARAM_ALL,
    CMD_UPDATE_PARAM_ACQ_ALL, CMD_UPDATE_PARAM_CHN_ALL, CMD_UPDATE_PARAM_ACQ, CMD_UPDATE_PARAM_MUX,
    CMD_UPDATE_PARAM_INTSIG0, CMD_UPDATE_PARAM_INTSIG1, CMD_UPDATE_PARAM_AI, CMD_UPDATE_PARAM_CNT,
    CMD_UPDATE_PARAM_DI, CMD_UPDATE_PARAM_BOARD_CNT, CMD_UPDATE_PARAM_CAN, CMD_ASYNC_POLLING_TIME,
    CMD_ASYNC_FRAME_SIZE, CMD_UPDATE_PARAM_ACQ_TIMING, CMD_TIMING_STATE, CMD_BUFFER_CLEAR_ERROR,
    CMD_BUFFER_FREE_SCAN_POINTER, CMD_BUFFER_FREE_NO_SAMPLE, CMD_UPDATE_PARAM_AREF, CMD_GPS_RECEIVER_RESET,
    CMD_DISCRET_STATE_SET, CMD_DISCRET_STATE_CLEAR, CMD_UPDATE_PARAM_UART, CMD_DISCRET_GROUP32_SET,
    CMD_DISCRET_GROUP32_SET1, CMD_IDLED_BOARD_ON, CMD_IDLED_BOARD_OFF, CMD_IDLED_CHANNEL_ON, CMD_IDLED_CHANNEL_OFF,
    CMD_BUFFER_BLOCK_SIZE, CMD_UPDATE_PARAM_ACQ_ROUTE, CMD_BUFFER_BLOCK_COUNT, CMD_INT_REF_VAL, CMD_REF_MODE,
    CMD_UPDATE_PARAM_INTCAL, CMD_BOARD_RESET_SELFCAL, CMD_BOARD_BASEEEPROM_WRITE, CMD_BOARD_CONEEPROM_WRITE,
    CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, CMD_BOARD_CONEEPROM_RESTORE_BACKUP,
    CMD_BOARD_AITEDSEX_READ, CMD_BOARD_AITEDSEX_WRITE, CMD_BOARD_AITEDSEX_SYNCHRONIZE, CMD_CONPANEL_SETID,
    CMD_CONPANEL_SETDATA, CMD_BASEBOARD_SETDATA, CMD_BASEBOARD_SETID, CMD_BOARD_BASEEEPROM_ERASE,
    CMD_BOARD_CONEEPROM_ERASE, CMD_BOARD_REINIT, CMD_UPDATE_CMR, CMD_UPDATE_CTRIMM, CMD_UPDATE_AI_CALDATA,
    CMD_UPDATE_CALPWM, CMD_OPEN_BOARD_ALL, CMD_CLOSE_BOARD_ALL, CMD_RESET_BOARD_ALL, CMD_BOARD_BASEEEPROM_DESTROY,
    CMD_REGISTER_BAR0, CMD_REGISTER_BAR1, CMD_GETDATA_TIME_OUT,
};
// Thirteen ids stand in both lists, among them the four driver parameters, the block size and
// count and the two register commands. A new command has to be entered here, or in kSetIds, as
// well as in the table, and the row count below rises with it.
const std::set<uint32_t> kGetIds = {
    CMD_DRIVER_PARAM0, CMD_DRIVER_PARAM1, CMD_DRIVER_PARAM2, CMD_DRIVER_PARAM3, CMD_ACT_SAMPLE_COUNT,
    CMD_ASYNC_POLLING_TIME, CMD_TIMING_STATE, CMD_BUFFER_START_POINTER, CMD_BUFFER_END_POINTER,
    CMD_BUFFER_ACT_SCAN_POINTER, CMD_BUFFER_AVAIL_NO_SAMPLE, CMD_BUFFER_ACT_SAMPLE_POS, CMD_BUFFER_TOTAL_MEM_SIZE,
    CMD_BUFFER_ONE_BLOCK_SIZE, CMD_BUFFER_ONE_SCAN_SIZE, CMD_GET_UART_STATUS, CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE,
    CMD_ACQ_STATE, CMD_TIMING_TIME, CMD_PXI_LINE_STATE, CMD_BUFFER_BLOCK_SIZE, CMD_BUFFER_BLOCK_COUNT,
    CMD_INT_REF_VAL, CMD_REF_MODE, CMD_BOARD_ACT_SAMPLE_COUNT, CMD_BOARD_ADC_DELAY, CMD_BOARD_AFSPAN,
    CMD_REGISTER_BAR0, CMD_REGISTER_BAR1, CMD_GETDATA_TIME_OUT, CMD_BOARD_SLOT_NO,
};
// The 64-bit getter's own forms and the answers it widens without sign.
const std::set<uint32_t> kGet64Ids = {CMD_ACT_SAMPLE_COUNT, CMD_BOARD_ACT_SAMPLE_COUNT};
// These ids have a 32-bit get form and no 64-bit one, so the 64-bit getter has to widen their
// answer. Bit 31 is part of an address here; widened with sign, a ring above 2 GiB would come out
// negative.
const std::set<uint32_t> kUnsignedIds = {CMD_BUFFER_START_POINTER, CMD_BUFFER_END_POINTER,
                                         CMD_BUFFER_ACT_SCAN_POINTER, CMD_BUFFER_ACT_SAMPLE_POS};

class CommandTableTest : public SimulatedBoardsTest {};

// Walks the whole 16-bit id range and compares in both directions: an id without a row must be in
// neither list, and an id with a row must have exactly the forms the lists give it.
TEST_F(CommandTableTest, RowsHoldExactlyTheFormsOfTheCommands)
{
    int rows = 0;
    for (uint32_t id = 0; id <= 0xFFFFu; ++id) {
        const NumericCommandHandlers* row = FindNumericCommandHandlers(id);
        if (!row) {
            EXPECT_FALSE(kSetIds.count(id) || kGetIds.count(id)) << id;
            continue;
        }
        ++rows;
        // Catches a lookup that returns a neighbouring row, which the form checks alone would miss
        // when both rows have the same forms.
        EXPECT_EQ(row->id, id);
        EXPECT_TRUE(IsCommandId(id)) << id << " has handlers but no row in CommandIds.def";
        EXPECT_EQ(row->set != nullptr, kSetIds.count(id) == 1) << id;
        EXPECT_EQ(row->get != nullptr, kGetIds.count(id) == 1) << id;
        EXPECT_EQ(row->get64 != nullptr, kGet64Ids.count(id) == 1) << id;
        EXPECT_EQ(row->widening == Widening::Unsigned, kUnsignedIds.count(id) == 1) << id;
        // Open and close need only a valid board number, because they must work on a closed board.
        // The all-board commands ignore the number and have no guard. Every other row, even one
        // with only a get form, carries OpenBoard.
        const SetGuard guard = id == CMD_OPEN_BOARD || id == CMD_CLOSE_BOARD ? SetGuard::BoardNumber
                               : id == CMD_OPEN_BOARD_ALL || id == CMD_CLOSE_BOARD_ALL || id == CMD_RESET_BOARD_ALL
                                   ? SetGuard::None
                                   : SetGuard::OpenBoard;
        EXPECT_EQ(row->setGuard, guard) << id;
    }
    // The lists give the number: 72 set ids plus 31 get ids, less the 13 that are in both, make
    // 90.
    EXPECT_EQ(rows, 90) << "every id of CommandIds.def has a form";
    // The lookup does not mask off the upper half, so a caller has to strip the sub-index from the
    // command word first.
    EXPECT_EQ(FindNumericCommandHandlers((1u << 16) | CMD_OPEN_BOARD), nullptr) << "rows are keyed by the id alone";
}

// What the dispatchers answered for an id outside their switches: the board
// checks, then 772; the getters leave the output alone, the 64-bit getter
// hands out 0.
TEST_F(CommandTableTest, IdsWithoutAFormAnswerTheDefault)
{
    // Board 0 is open, board 1 stays closed and board 2 does not exist, which gives one board for
    // each answer of the guard.
    MarkOpen(0);
    for (uint32_t id = 0; id <= 0xFFFFu; ++id) {
        if (!kSetIds.count(id)) {
            EXPECT_EQ(Set(0, id, 1), ERR_INVALID_PARAM_ID) << id;
            // The same id with sub-index 3 in the upper half must get the same answer.
            EXPECT_EQ(Set(0, (3u << 16) | id, 1), ERR_INVALID_PARAM_ID) << id;
            EXPECT_EQ(InternalSetParam_i64(0, id, 1, true), ERR_INVALID_PARAM_ID) << id;
            // On a closed or missing board the board error wins over the unknown id, so the guard
            // has to run before the lookup.
            EXPECT_EQ(Set(1, id, 1), ERR_BOARD_NOT_OPEN) << id;
            EXPECT_EQ(Set(2, id, 1), ERR_INVALID_BOARD_NO) << id;
        }
        if (!kGetIds.count(id)) {
            int32_t out = kUntouched;
            EXPECT_EQ(Get(0, id, &out), ERR_INVALID_PARAM_ID) << id;
            EXPECT_EQ(out, kUntouched) << id;
            EXPECT_EQ(Get(1, id, &out), ERR_BOARD_NOT_OPEN) << id;
            EXPECT_EQ(out, kUntouched) << id;
        }
        if (!kGetIds.count(id) && !kGet64Ids.count(id)) {
            int64_t wide = kUntouched;
            // Unlike the 32-bit getter, this one writes its output even when it refuses the id:
            // the preset is replaced by 0.
            EXPECT_EQ(InternalGetParam_i64(0, id, &wide, false), ERR_INVALID_PARAM_ID) << id;
            EXPECT_EQ(wide, 0) << id;
        }
    }
    // Only ids without a set form were sent, so none of them may have opened or closed a board on
    // the way.
    EXPECT_EQ(BoardProps[0].open, 1);
    EXPECT_EQ(BoardProps[1].open, 0);
}

TEST_F(CommandTableTest, The64BitGetterWidensRingAddressesWithoutSignAndOtherValuesWithIt)
{
    MarkOpen(0);
    ASSERT_EQ(SetUpRing(0, 16, 100, 4), ERR_NONE);
    // A ring the driver placed above 2 GiB: its addresses have the top bit set.
    ASSERT_EQ(orvan_api_sim::SimDevDmaBufferInit(BoardProps[0].handle, 0x90000000u, 16, 100, 4), ApiSuccess);
    int64_t wide = 0;
    EXPECT_EQ(InternalGetParam_i64(0, CMD_BUFFER_END_POINTER, &wide, false), ERR_NONE);
    // The ring takes 16 * 100 * 4 = 6400 bytes (0x1900), so the end is 0x90001900. Widened with
    // sign it would be 0xFFFFFFFF90001900.
    EXPECT_EQ(wide, 0x90000000LL + 16 * 100 * 4);
    // A register with the top bit set reads back negative.
    SetRegister(0, 0, 0x80000001u);
    EXPECT_EQ(InternalGetParam_i64(0, CMD_REGISTER_BAR1, &wide, false), ERR_NONE);
    // 0x80000001 taken as a signed 32-bit value is -2147483647, and the widening keeps that value.
    EXPECT_EQ(wide, -0x7FFFFFFFLL);
}

} // namespace
