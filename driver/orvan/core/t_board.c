/* t_board: open handles, the in-use test and the board reset; the flash
 * placeholder. */
#include "t_board.h"

#include "t_i2c.h"

/* Performs the board reset, counts open handles and supplies flash operations that only log and
   answer that they are unsupported. A reset first runs the in-use test over the open count, the
   owner list and the I2C bus owner; then it sets the reset bits through BAR 1, polls them and
   prepares the attached post-reset object. Preparing the board through its power object takes the
   same path, so the in-use test applies there too. The owner list and the I2C block are optional,
   and a NULL one is skipped. */
static uint32_t t_board_in_use(struct t_board *board)
{
    int32_t open = orvan_atomic_read(&board->open_count);

    /* A count of 1 passes, so the holder of the single open handle can still reset the board. */
    if (open >= 2) {
        orvan_log_error(board->log, "board is open multiple (%d) times", (int)open);
        return 1;
    }
    if (board->owners && t_owner_list_any(board->owners)) {
        orvan_log_error(board->log, "there are owners");
        return 1;
    }
    if (board->i2c && t_i2c_txn_bus_owner(board->i2c)) {
        orvan_log_error(board->log, "I2C transaction in progress");
        return 1;
    }
    return 0;
}

uint32_t t_board_reset(struct t_board *board)
{
    uint32_t poll;

    if (t_board_in_use(board)) {
        orvan_log_error(board->log, "board reset failed: device in use");
        return ApiDeviceInUse;
    }
    t_bar_write32(board->bar1, T_BOARD_RESET_REGISTER, T_BOARD_RESET_BITS);
    /* Each read follows a 10 us delay, so the loop delays for about 1 ms at most and ends early
       once all four mask bits read 0. A refused BAR read answers 0xFFFFFFFF, which looks busy
       here. */
    for (poll = 0; poll < T_BOARD_RESET_POLLS; poll++) {
        orvan_udelay(T_BOARD_RESET_POLL_US);
        if (!(t_bar_read32(board->bar1, T_BOARD_RESET_REGISTER) & T_BOARD_RESET_BITS))
            break;
    }
    /* Comes after the poll because this object is set up again on the freshly reset board. */
    if (board->post_reset && board->post_reset->ops->prepare)
        (void)board->post_reset->ops->prepare(board->post_reset);
    return ApiSuccess;
}

static t_status t_board_prepare(struct power_object *object)
{
    /* The cast holds only while power stays the first member of struct t_board. */
    return t_board_reset((struct t_board *)object) == ApiSuccess ? ORVAN_STATUS_SUCCESS
                                                                 : ORVAN_STATUS_UNSUCCESSFUL;
}

static void t_board_free(struct power_object *object)
{
    orvan_pool_free(object, ORVAN_POOL_TAG);
}

static const struct power_object_ops t_board_power_ops = {
    t_board_free, NULL, t_board_prepare, NULL, NULL, NULL,
};

void t_board_init(struct t_board *board, struct t_bar *bar1, struct t_i2c_block *i2c,
                  struct power_object *post_reset, struct t_owner_list *owners, struct power_object_list *list,
                  const struct orvan_log *log)
{
    power_object_init(&board->power, "t_board", &t_board_power_ops);
    board->bar1 = bar1;
    board->i2c = i2c;
    board->post_reset = post_reset;
    board->log = log;
    orvan_atomic_set(&board->open_count, 0);
    board->owners = owners;
    /* Joins the list last, when every field the prepare callback reads has been set. */
    power_object_list_add(list, &board->power);
}

void t_board_open(struct t_board *board)
{
    orvan_atomic_inc_return(&board->open_count);
}

void t_board_close(struct t_board *board)
{
    /* Detaching first keeps a closing thread from remaining the bus owner, which would make later
       resets answer that the device is in use. */
    if (board->i2c)
        t_i2c_txn_detach_current(board->i2c);
    orvan_atomic_dec_return(&board->open_count);
}

void t_board_cleanup_process(struct t_board *board)
{
    if (board->owners)
        t_owner_list_drop_process(board->owners);
}

int32_t t_board_open_count(struct t_board *board)
{
    return orvan_atomic_read(&board->open_count);
}

/* ---- The flash placeholder ------------------------------------------------------ */

#include "t_mem.h"

static uint32_t t_flash_placeholder_write(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer)
{
    orvan_log_error(((struct t_flash_placeholder *)flash)->log,
                    "not supported: write firmware flash (offset %u, size %u)", (unsigned)offset,
                    (unsigned)t_mem_size(buffer));
    return ApiUnsupportedFunction;
}

static uint32_t t_flash_placeholder_read(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer)
{
    orvan_log_error(((struct t_flash_placeholder *)flash)->log,
                    "not supported: read firmware flash (offset %u, size %u)", (unsigned)offset,
                    (unsigned)t_mem_size(buffer));
    return ApiUnsupportedFunction;
}

static void t_flash_placeholder_free(struct hw_flash *flash)
{
    orvan_pool_free(flash, ORVAN_POOL_TAG);
}

static const struct hw_flash_ops t_flash_placeholder_ops = {
    t_flash_placeholder_free, NULL, t_flash_placeholder_write, t_flash_placeholder_read,
};

void t_flash_placeholder_init(struct t_flash_placeholder *flash, const struct orvan_log *log)
{
    flash->flash.ops = &t_flash_placeholder_ops;
    flash->log = log;
}
