/*
 * t_i2c_legacy ("i2c legacy"): the byte operations the I2C requests call,
 * built from the master and the transaction layer. A failed transfer and
 * every stop release the bus.
 */
#include "t_i2c_parts.h"

/* The clock-source number and the address byte of the most recent start,
 * kept only for messages. They are shared by all boards, so a message may
 * name another board's byte when two boards fail at once; atomic, since the
 * boards' requests run on threads of their own. */
static t_atomic legacy_message_clock;
static t_atomic legacy_message_address;

/* The lowest bit of the address byte gives the direction and the rest is the device address: 0xA1
   is printed as 0x50+r. */
static char read_write_mark(uint32_t address_byte)
{
    return (address_byte & 1u) ? 'r' : 'w';
}

uint32_t t_i2c_legacy_lock_clock(struct t_i2c_block *block, uint32_t source, uint32_t *sleeps)
{
    /* Only passes the call on; the clock source is tracked in the transaction layer. */
    return t_i2c_txn_lock_clock(&block->txn, source, sleeps);
}

/* Opens a transfer: takes the bus, then sends the address byte with a start condition. On success
   the calling thread keeps the bus, which the following byte operations require, until a stop or a
   failed transfer gives it back. */
uint32_t t_i2c_legacy_start_write(struct t_i2c_block *block, uint8_t byte, uint32_t *sleeps)
{
    struct t_i2c_legacy *legacy = &block->legacy;
    char owner[ORVAN_THREAD_NAME_SIZE];
    uint32_t clock = t_i2c_txn_clock_source(legacy->txn);
    uint32_t status;

    /* Recorded for the later byte operations, which are not given the address but print it when
       they fail. */
    orvan_atomic_set(&legacy_message_clock, (int32_t)clock);
    orvan_atomic_set(&legacy_message_address, (int32_t)byte);
    status = t_i2c_txn_lock_bus(legacy->txn, sleeps);
    /* The bus was not obtained, so there is nothing to release on this path. */
    if (status != ApiSuccess)
        return status;
    status = t_i2c_wb_write(legacy->wb, byte, T_I2C_WB_START_WRITE);
    if (status != ApiSuccess) {
        /* The name is copied into a local buffer before the bus is released, so the message shows
           the clock owner as it was at the failure. */
        orvan_thread_name(t_i2c_txn_clock_owner(legacy->txn), owner, sizeof owner);
        orvan_log_error(legacy->log, "i2c start failed: clock %s(%d), addr 0x%x (0x%x+%c), owner %s",
                        orvan_i2c_clocksource_name(clock), (int)clock, (unsigned)byte, (unsigned)(byte >> 1),
                        read_write_mark(byte), owner);
        (void)t_i2c_txn_release_bus(legacy->txn);
    }
    return status;
}

uint32_t t_i2c_legacy_write(struct t_i2c_block *block, uint8_t byte)
{
    struct t_i2c_legacy *legacy = &block->legacy;
    uint32_t status;

    /* Rejected before the hardware is touched, so a thread without a started transfer cannot put
       bytes into another thread's transfer. The bus is not released here, since it is not the
       caller's. */
    if (!t_i2c_txn_owns_bus(legacy->txn)) {
        orvan_log_error(legacy->log, "i2c legacy (write/nostartnostop): don't have bus");
        return ApiI2CBusNotOwned;
    }
    status = t_i2c_wb_write(legacy->wb, byte, T_I2C_WB_WRITE);
    /* On success the bus stays with the caller for the next byte; only a failure ends the transfer
       here. */
    if (status != ApiSuccess) {
        orvan_log_error(legacy->log, "i2c legacy (write/nostartnostop): write failed, clock %d, addr %x",
                        (int)orvan_atomic_read(&legacy_message_clock),
                        (unsigned)orvan_atomic_read(&legacy_message_address));
        (void)t_i2c_txn_release_bus(legacy->txn);
    }
    return status;
}

uint32_t t_i2c_legacy_write_stop(struct t_i2c_block *block, uint8_t byte)
{
    struct t_i2c_legacy *legacy = &block->legacy;
    char owner[ORVAN_THREAD_NAME_SIZE];
    /* Read once, so the full byte, the shifted address and the direction mark in the message all
       come from the same value. */
    uint32_t address = (uint32_t)orvan_atomic_read(&legacy_message_address);
    uint32_t status;

    if (!t_i2c_txn_owns_bus(legacy->txn)) {
        orvan_log_info(legacy->log, "i2c legacy (write/nostartstop): don't have bus");
        return ApiI2CBusNotOwned;
    }
    /* The release below runs whether this succeeds or not, because the stop ends the transfer. The
       status returned is that of the write. */
    status = t_i2c_wb_write(legacy->wb, byte, T_I2C_WB_WRITE_STOP);
    if (status != ApiSuccess) {
        orvan_thread_name(t_i2c_txn_clock_owner(legacy->txn), owner, sizeof owner);
        orvan_log_error(legacy->log,
                        "i2c legacy (write/nostartstop): write error: clock %d, addr 0x%x (0x%x+%c), owner %s",
                        (int)t_i2c_txn_clock_source(legacy->txn), (unsigned)address, (unsigned)(address >> 1),
                        read_write_mark(address), owner);
    }
    (void)t_i2c_txn_release_bus(legacy->txn);
    return status;
}

uint32_t t_i2c_legacy_read(struct t_i2c_block *block, uint8_t *byte)
{
    struct t_i2c_legacy *legacy = &block->legacy;
    uint32_t status;

    *byte = 0;
    /* The output byte has already been set to 0, so a caller refused here finds a defined value. */
    if (!t_i2c_txn_owns_bus(legacy->txn)) {
        orvan_log_info(legacy->log, "i2c legacy (read/nostartnostop): don't have bus");
        return ApiI2CBusNotOwned;
    }
    status = t_i2c_wb_read(legacy->wb, byte);
    /* A failed read gives up the bus, so the caller has to begin again with a start; after a good
       one it can go on reading. */
    if (status != ApiSuccess) {
        orvan_log_error(legacy->log, "i2c legacy (read/nostartnostop): read error");
        (void)t_i2c_txn_release_bus(legacy->txn);
    }
    return status;
}

/* Reads the last byte of a transfer. Once the ownership test has passed, the bus is released on
   success and failure alike, so a further read needs a new start. */
uint32_t t_i2c_legacy_read_stop(struct t_i2c_block *block, uint8_t *byte)
{
    struct t_i2c_legacy *legacy = &block->legacy;
    uint32_t status;

    *byte = 0;
    if (!t_i2c_txn_owns_bus(legacy->txn)) {
        orvan_log_info(legacy->log, "i2c legacy (read/nostartstop): don't have bus");
        return ApiI2CBusNotOwned;
    }
    status = t_i2c_wb_read_stop(legacy->wb, byte);
    if (status != ApiSuccess)
        orvan_log_error(legacy->log, "i2c legacy (read/nostartstop): read error: %s (%d)",
                        orvan_status_name(status), (int)status);
    (void)t_i2c_txn_release_bus(legacy->txn);
    return status;
}

uint32_t t_i2c_legacy_set_hangcheck(struct t_i2c_block *block, int32_t milliseconds)
{
    t_i2c_txn_set_hangcheck(&block->txn, milliseconds);
    /* The setter reports no result, so this answers success for any value passed in. */
    return ApiSuccess;
}
