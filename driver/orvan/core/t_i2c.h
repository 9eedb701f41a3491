/*
 * The board's I2C part as the rest of the core meets it: the bus owner for
 * the board's in-use test, detaching a closing thread, and taking a clock
 * source (the I2C control register redirect of the BAR write request).
 */
#ifndef T_I2C_H
#define T_I2C_H

#include "t_bar.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_i2c_block;

/* Creates the I2C part over BAR 1 (NULL when out of memory). */
struct t_i2c_block *t_i2c_wb_init_block(struct t_bar *bar1, const struct orvan_log *log,
                                        struct power_object_list *list, orvan_os_device *device);
void t_i2c_block_destroy(struct t_i2c_block *block);

/* The thread that owns the bus, or NULL. */
t_thread_ref t_i2c_txn_bus_owner(struct t_i2c_block *block);
/* The calling thread stops owning anything of the I2C layer. */
void t_i2c_txn_detach_current(struct t_i2c_block *block);
/* The calling thread takes the clock source: an api_status; *sleeps counts
 * how often it waited. */
uint32_t t_i2c_legacy_lock_clock(struct t_i2c_block *block, uint32_t source, uint32_t *sleeps);

#ifdef __cplusplus
}
#endif

#endif /* T_I2C_H */
