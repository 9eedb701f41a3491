/*
 * t_i2c_wb: the wishbone I2C master behind BAR 1, and the creation of the
 * board's I2C part (master, transaction layer, byte operations).
 *
 * Every access to a controller register goes through the command window:
 * a write cycle carries the register and the byte and is always followed by
 * the same word without cycle bits; a read cycle selects the register that
 * the read-back register then shows.
 */
#include "t_i2c_parts.h"

/* ---- Command window ---------------------------------------------------------- */

static void wb_command(struct t_i2c_wb *wb, uint32_t word)
{
    t_bar_write32(wb->bar1, T_I2C_WB_COMMAND_REG, word);
}

/* Writes a controller register: the write cycle, then the word without it. */
static void wb_write_register(struct t_i2c_wb *wb, uint32_t reg, uint8_t byte)
{
    uint32_t word = (reg << T_I2C_WB_REGISTER_SHIFT) | byte;

    wb_command(wb, T_I2C_WB_CYCLE_WRITE | word);
    wb_command(wb, word);
}

/* Selects a controller register for the read-back register. */
static void wb_select(struct t_i2c_wb *wb, uint32_t reg)
{
    wb_command(wb, T_I2C_WB_CYCLE_READ | (reg << T_I2C_WB_REGISTER_SHIFT));
}

static uint32_t wb_readback(struct t_i2c_wb *wb)
{
    return t_bar_read32(wb->bar1, T_I2C_WB_READBACK_REG) & 0xFFu;
}

/* ---- Controller initialisation ------------------------------------------------- */

/* Prescale low 0x41, high 0x00, control 0xC0: 100 kHz, core and interrupt on. */
static const uint32_t wb_init_words[] = {
    0x0, 0x70000, 0x0, 0x70100, 0x100, 0x70041, 0x41, 0x702C0, 0x2C0,
};

void t_i2c_wb_init_controller(struct t_i2c_wb *wb)
{
    uint32_t i;

    orvan_log_info(wb->log, "i2c wb: init: %s", "100kHz");
    for (i = 0; i < sizeof wb_init_words / sizeof wb_init_words[0]; i++)
        wb_command(wb, wb_init_words[i]);
}

static t_status t_i2c_wb_resume(struct power_object *object)
{
    t_i2c_wb_init_controller((struct t_i2c_wb *)object);
    return ORVAN_STATUS_SUCCESS;
}

static void t_i2c_wb_free(struct power_object *object)
{
    (void)object; /* embedded in the I2C block */
}

static const struct power_object_ops t_i2c_wb_power_ops = {
    t_i2c_wb_free, NULL, NULL, NULL, NULL, t_i2c_wb_resume,
};

void t_i2c_wb_init(struct t_i2c_wb *wb, struct t_bar *bar1, const struct orvan_log *log)
{
    power_object_init(&wb->power, "t_i2c_wb", &t_i2c_wb_power_ops);
    wb->bar1 = bar1;
    wb->log = log;
}

/* ---- Clock source ------------------------------------------------------------------ */

uint32_t t_i2c_wb_set_clock_source(struct t_i2c_wb *wb, uint32_t source)
{
    if (source >= T_I2C_CLOCK_SOURCES) {
        orvan_log_info(wb->log, "i2c wb: invalid clocksource value: %x", (unsigned)source);
        return ApiI2CInvalidClocksource;
    }
    (void)t_bar_read32(wb->bar1, T_I2C_WB_CLOCK_REG);
    t_bar_write32(wb->bar1, T_I2C_WB_CLOCK_REG, 0x8000u << source);
    return ApiSuccess;
}

/* ---- Transfers ------------------------------------------------------------------------ */

/* Waits until the transfer is done (interrupt flag set, nothing in
 * progress): up to 500 times 10 us, then a status read. 1 when done. */
static int wb_wait_done(struct t_i2c_wb *wb, uint32_t *status)
{
    uint32_t poll;

    wb_select(wb, T_I2C_WB_COMMAND);
    for (poll = 0; poll < T_I2C_WB_WRITE_POLLS; poll++) {
        orvan_udelay(T_I2C_WB_WRITE_POLL_US);
        *status = wb_readback(wb);
        if ((*status & T_I2C_WB_ST_DONE) && !(*status & T_I2C_WB_ST_IN_PROGRESS))
            return 1;
    }
    return 0;
}

/* Arbitration lost: stop conditions until the bus recovers. */
static void wb_recover_arbitration(struct t_i2c_wb *wb)
{
    uint32_t stop;
    uint32_t status = 0;

    orvan_log_error(wb->log, "i2c/wb: sending %d stop bits to recover from arbitration loss",
                    (int)T_I2C_WB_RECOVERY_STOPS);
    for (stop = 0; stop < T_I2C_WB_RECOVERY_STOPS; stop++) {
        wb_write_register(wb, T_I2C_WB_COMMAND, T_I2C_WB_CMD_STOP);
        if (!wb_wait_done(wb, &status)) {
            orvan_log_error(wb->log, "i2c/wb: still seeing error after dirty-stop hack");
            break;
        }
    }
}

static uint32_t wb_transfer_byte(struct t_i2c_wb *wb, uint8_t byte, uint8_t command)
{
    uint32_t status = 0;
    uint32_t poll;

    wb_write_register(wb, T_I2C_WB_DATA, byte);
    wb_write_register(wb, T_I2C_WB_COMMAND, command);
    if (!wb_wait_done(wb, &status)) {
        orvan_log_error(wb->log, "i2c transfer failed: timeout (wb status: 0x%X)", (unsigned)status);
        return ApiI2CTimeout;
    }
    if (status & T_I2C_WB_ST_ARBITRATION_LOST) {
        orvan_log_error(wb->log, "i2c transfer failed: arbitration lost (wb status: 0x%X)", (unsigned)status);
        wb_recover_arbitration(wb);
        return ApiI2CArbitrationLost;
    }
    for (poll = 0; poll < T_I2C_WB_ACK_POLLS; poll++) {
        status = wb_readback(wb);
        if (!(status & T_I2C_WB_ST_NO_ACK))
            return ApiSuccess;
        orvan_udelay(T_I2C_WB_ACK_POLL_US);
    }
    orvan_log_error(wb->log, "i2c/wb: no ack");
    return ApiI2CNoAckSeen;
}

uint32_t t_i2c_wb_write(struct t_i2c_wb *wb, uint8_t byte, enum t_i2c_wb_mode mode)
{
    static const uint8_t commands[] = {
        T_I2C_WB_CMD_START | T_I2C_WB_CMD_WRITE,
        T_I2C_WB_CMD_WRITE,
        T_I2C_WB_CMD_STOP | T_I2C_WB_CMD_WRITE,
    };
    static const char *const failures[] = {
        "i2c/wb: write start failed",
        "i2c/wb: write data failed",
        "i2c/wb: write data+stop failed",
    };
    uint32_t status;

    if ((uint32_t)mode > T_I2C_WB_WRITE_STOP) {
        orvan_log_error(wb->log, "i2c/wb: write: bad mode %d", (int)mode);
        return ApiFixmeError;
    }
    status = wb_transfer_byte(wb, byte, commands[mode]);
    if (status != ApiSuccess)
        orvan_log_error(wb->log, "%s", failures[mode]);
    return status;
}

/* A read: the command, then the status polled until it is exactly the
 * expected value; the byte from the receive register. */
static uint32_t wb_read(struct t_i2c_wb *wb, uint8_t command, uint32_t expected, const char *what,
                        uint8_t *byte)
{
    uint32_t poll;

    *byte = 0;
    wb_write_register(wb, T_I2C_WB_COMMAND, command);
    wb_select(wb, T_I2C_WB_COMMAND);
    for (poll = 0; poll < T_I2C_WB_READ_POLLS; poll++) {
        if (wb_readback(wb) == expected)
            break;
        orvan_udelay(T_I2C_WB_READ_POLL_US);
    }
    if (poll == T_I2C_WB_READ_POLLS) {
        orvan_log_error(wb->log, "i2c wb: read %s: timeout after %d retries, interval %d us", what,
                        (int)T_I2C_WB_READ_POLLS, (int)T_I2C_WB_READ_POLL_US);
        return ApiI2CTimeout;
    }
    wb_command(wb, T_I2C_WB_DATA << T_I2C_WB_REGISTER_SHIFT);
    wb_select(wb, T_I2C_WB_DATA);
    *byte = (uint8_t)wb_readback(wb);
    return ApiSuccess;
}

uint32_t t_i2c_wb_read(struct t_i2c_wb *wb, uint8_t *byte)
{
    return wb_read(wb, T_I2C_WB_CMD_READ, T_I2C_WB_ST_BUSY | T_I2C_WB_ST_DONE, "nostartnostop", byte);
}

uint32_t t_i2c_wb_read_stop(struct t_i2c_wb *wb, uint8_t *byte)
{
    return wb_read(wb, T_I2C_WB_CMD_STOP | T_I2C_WB_CMD_READ | T_I2C_WB_CMD_NACK,
                   T_I2C_WB_ST_NO_ACK | T_I2C_WB_ST_DONE, "nostartstop", byte);
}

/* ---- The block --------------------------------------------------------------------------- */

struct t_i2c_block *t_i2c_wb_init_block(struct t_bar *bar1, const struct orvan_log *log,
                                        struct power_object_list *list, orvan_os_device *device)
{
    struct t_i2c_block *block = (struct t_i2c_block *)orvan_pool_alloc(sizeof *block, ORVAN_POOL_TAG);

    if (!block)
        return NULL;
    memset(block, 0, sizeof *block);
    t_i2c_wb_init(&block->wb, bar1, log);
    if (!ORVAN_SUCCESS(t_i2c_txn_init(&block->txn, &block->wb, device, log))) {
        t_i2c_txn_destroy(&block->txn);
        orvan_pool_free(block, ORVAN_POOL_TAG);
        return NULL;
    }
    block->legacy.wb = &block->wb;
    block->legacy.txn = &block->txn;
    block->legacy.log = log;
    power_object_list_add(list, &block->wb.power);
    return block;
}

void t_i2c_block_destroy(struct t_i2c_block *block)
{
    if (!block)
        return;
    t_i2c_txn_destroy(&block->txn);
    orvan_pool_free(block, ORVAN_POOL_TAG);
}
