/*
 * The three objects of the board's I2C part:
 *
 *  - t_i2c_wb: the wishbone I2C master (prescaler, control, transmit and
 *    receive, command and status registers) behind a command window in
 *    BAR 1, with the clock-source register that picks one of the buses;
 *  - t_i2c_txn: the transaction layer, which gives the clock source and the
 *    bus to one calling thread at a time, lets others wait for the bus, and
 *    takes the bus away from an owner that keeps it too long (hang check);
 *  - t_i2c_legacy: the byte operations the I2C requests call.
 *
 * A transaction is: lock clock -> start + write(address byte) -> any number
 * of write / read -> write + stop or read + stop. A transfer error releases
 * the bus, so the next transaction begins with a start condition.
 */
#ifndef T_I2C_PARTS_H
#define T_I2C_PARTS_H

#include "t_i2c.h"
#include "t_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Registers of the master in BAR 1 ------------------------------------ */

#define T_I2C_WB_CLOCK_REG 0x50u    /* bus selection: 0x8000 << clock source */
#define T_I2C_WB_COMMAND_REG 0x54u  /* the command window */
#define T_I2C_WB_READBACK_REG 0x58u /* the byte of the register last selected */

/* Command window: bits 0-7 data, 8-10 register, 16-18 cycle. */
#define T_I2C_WB_CYCLE_WRITE 0x70000u
#define T_I2C_WB_CYCLE_READ 0x60000u
#define T_I2C_WB_REGISTER_SHIFT 8

/* Controller registers. */
#define T_I2C_WB_PRESCALE_LOW 0u
#define T_I2C_WB_PRESCALE_HIGH 1u
#define T_I2C_WB_CONTROL 2u
#define T_I2C_WB_DATA 3u    /* transmit (write) / receive (read) */
#define T_I2C_WB_COMMAND 4u /* command (write) / status (read) */

/* Command bits. */
#define T_I2C_WB_CMD_START 0x80u
#define T_I2C_WB_CMD_STOP 0x40u
#define T_I2C_WB_CMD_READ 0x20u
#define T_I2C_WB_CMD_WRITE 0x10u
#define T_I2C_WB_CMD_NACK 0x08u

/* Status bits. */
#define T_I2C_WB_ST_NO_ACK 0x80u
#define T_I2C_WB_ST_BUSY 0x40u
#define T_I2C_WB_ST_ARBITRATION_LOST 0x20u
#define T_I2C_WB_ST_IN_PROGRESS 0x02u
#define T_I2C_WB_ST_DONE 0x01u

/* Clock sources 0..12 (names: orvan_i2c_clocksource_name). */
#define T_I2C_CLOCK_SOURCES 13u

/* Waits of the transfers. */
#define T_I2C_WB_WRITE_POLLS 500u
#define T_I2C_WB_WRITE_POLL_US 10u
#define T_I2C_WB_ACK_POLLS 999u
#define T_I2C_WB_ACK_POLL_US 10u
#define T_I2C_WB_READ_POLLS 200u
#define T_I2C_WB_READ_POLL_US 50u
#define T_I2C_WB_RECOVERY_STOPS 9u

/* Modes of t_i2c_wb_write. */
enum t_i2c_wb_mode {
    T_I2C_WB_START_WRITE = 0,
    T_I2C_WB_WRITE = 1,
    T_I2C_WB_WRITE_STOP = 2
};

struct t_i2c_wb {
    struct power_object power; /* "t_i2c_wb": resume = initialise the controller */
    struct t_bar *bar1;
    const struct orvan_log *log;
};

struct t_i2c_txn {
    struct t_timer_client timer_client; /* the hang check */
    struct t_i2c_wb *wb;
    const struct orvan_log *log;
    t_spinlock lock; /* guards every field below */
    t_thread_ref clock_owner;
    uint32_t clock_source;
    t_thread_ref saved_clock_owner; /* a slot no operation fills; detach clears it */
    uint32_t saved_clock_source;
    t_thread_ref bus_owner;
    int32_t hangcheck_ms;         /* 0: off */
    t_thread_ref hangcheck_owner; /* the owner the armed hang check is for, or NULL */
    struct t_timer hangcheck;
    int hangcheck_created;
    struct t_cond bus_free; /* predicate: no bus owner */
};

struct t_i2c_legacy {
    struct t_i2c_wb *wb;
    struct t_i2c_txn *txn;
    const struct orvan_log *log;
};

struct t_i2c_block {
    struct t_i2c_wb wb;
    struct t_i2c_txn txn;
    struct t_i2c_legacy legacy;
};

/* ---- t_i2c_wb ---------------------------------------------------------------- */

void t_i2c_wb_init(struct t_i2c_wb *wb, struct t_bar *bar1, const struct orvan_log *log);
/* Prescaler for 100 kHz, core and interrupt enabled (every D0 entry). */
void t_i2c_wb_init_controller(struct t_i2c_wb *wb);
/* 0..12: selects the bus, 512; others 785. */
uint32_t t_i2c_wb_set_clock_source(struct t_i2c_wb *wb, uint32_t source);
uint32_t t_i2c_wb_write(struct t_i2c_wb *wb, uint8_t byte, enum t_i2c_wb_mode mode);
uint32_t t_i2c_wb_read(struct t_i2c_wb *wb, uint8_t *byte);
uint32_t t_i2c_wb_read_stop(struct t_i2c_wb *wb, uint8_t *byte);

/* ---- t_i2c_txn ------------------------------------------------------------------
 * The calling thread is orvan_current_thread(). Each *sleeps (when given)
 * is set to the number of times the caller waited for the bus. */

t_status t_i2c_txn_init(struct t_i2c_txn *txn, struct t_i2c_wb *wb, orvan_os_device *device,
                        const struct orvan_log *log);
void t_i2c_txn_destroy(struct t_i2c_txn *txn);
uint32_t t_i2c_txn_lock_clock(struct t_i2c_txn *txn, uint32_t source, uint32_t *sleeps);
uint32_t t_i2c_txn_lock_bus(struct t_i2c_txn *txn, uint32_t *sleeps);
uint32_t t_i2c_txn_release_bus(struct t_i2c_txn *txn);
int t_i2c_txn_owns_bus(struct t_i2c_txn *txn);
t_thread_ref t_i2c_txn_clock_owner(struct t_i2c_txn *txn);
uint32_t t_i2c_txn_clock_source(struct t_i2c_txn *txn);
/* Negative values switch the check off (0); applies from the next start. */
void t_i2c_txn_set_hangcheck(struct t_i2c_txn *txn, int32_t milliseconds);
int32_t t_i2c_txn_hangcheck(struct t_i2c_txn *txn);
/* The forms of t_i2c.h (bus owner, detach) on the transaction layer. */
t_thread_ref t_i2c_txn_bus_owner_of(struct t_i2c_txn *txn);
void t_i2c_txn_detach(struct t_i2c_txn *txn);

/* ---- t_i2c_legacy: the byte operations (on the block, as the requests
 * reach them; t_i2c_legacy_lock_clock is in t_i2c.h) ---------------------------- */

uint32_t t_i2c_legacy_start_write(struct t_i2c_block *block, uint8_t byte, uint32_t *sleeps);
uint32_t t_i2c_legacy_write(struct t_i2c_block *block, uint8_t byte);
uint32_t t_i2c_legacy_write_stop(struct t_i2c_block *block, uint8_t byte);
uint32_t t_i2c_legacy_read(struct t_i2c_block *block, uint8_t *byte);
uint32_t t_i2c_legacy_read_stop(struct t_i2c_block *block, uint8_t *byte);
uint32_t t_i2c_legacy_set_hangcheck(struct t_i2c_block *block, int32_t milliseconds);

#ifdef __cplusplus
}
#endif

#endif /* T_I2C_PARTS_H */
