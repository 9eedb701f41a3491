/*
 * The control-request path: the handler context, the request table and
 * the helpers the handlers share.
 *
 * Rows come in groups, one per part of the driver (general, BAR and board,
 * OS tests, I2C, synchronous acquisition, asynchronous channels, CAN, UART,
 * flash), each in its own file as a table of {code, data kind, handler}.
 * A handler is added by writing its row into its group's table; device
 * init indexes every group by function number once.
 */
#ifndef ORVAN_IOCTL_DISPATCH_H
#define ORVAN_IOCTL_DISPATCH_H

#include "orvan_ioctl.h"
#include "hw_builder.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvan_device;
struct orvan_param_table;
struct t_os_test;

#define ORVAN_IOCTL_FUNCTIONS (ORVAN_IOCTL_LAST_FUNCTION - ORVAN_IOCTL_FIRST_FUNCTION + 1u)

struct orvan_ioctl_context;

/* A handler: nonzero = served (the packet goes back with its status),
 * 0 = refused at the OS level. */
typedef int (*orvan_ioctl_handler)(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out);

/* Data kind 0: the handler takes any kind (the hello request only). */
#define ORVAN_IOCTL_ANY_KIND 0u

struct orvan_ioctl_row {
    uint32_t code;
    uint32_t data_kind;
    orvan_ioctl_handler handler;
};

struct orvan_ioctl_group {
    const char *name;
    const struct orvan_ioctl_row *rows;
    uint32_t count;
};

#define ORVAN_IOCTL_GROUP(group_name, table) \
    { group_name, table, (uint32_t)(sizeof(table) / sizeof((table)[0])) }

/* The groups, each defined in its own file. */
extern const struct orvan_ioctl_group orvan_ioctl_group_general;
extern const struct orvan_ioctl_group orvan_ioctl_group_bar;
extern const struct orvan_ioctl_group orvan_ioctl_group_os_test;
extern const struct orvan_ioctl_group orvan_ioctl_group_i2c;
extern const struct orvan_ioctl_group orvan_ioctl_group_sync;
extern const struct orvan_ioctl_group orvan_ioctl_group_async;
extern const struct orvan_ioctl_group orvan_ioctl_group_can;
extern const struct orvan_ioctl_group orvan_ioctl_group_uart;
extern const struct orvan_ioctl_group orvan_ioctl_group_flash;

/* The handler context, fields in the order the request layer knows them. */
struct orvan_ioctl_context {
    struct orvan_device *device;
    struct t_bar_table *bars;
    struct t_i2c_block *i2c;
    struct t_sync_acq *sync;
    struct t_async_table *async;
    struct orvan_param_table *params;
    struct t_board *board;
    struct hw_flash *flash;
    struct t_os_test *os_test;
    const struct orvan_log *log;
    uint32_t hello_count;
    /* the rows by function number, filled by orvan_ioctl_context_init */
    const struct orvan_ioctl_row *row[ORVAN_IOCTL_FUNCTIONS];
};

/* Clears the context and indexes the request table; a code given twice is
 * an internal error (logged, the first row stays). */
void orvan_ioctl_context_init(struct orvan_ioctl_context *context, struct orvan_device *device,
                              const struct orvan_log *log);

/* The code-to-handler table: runs the code's handler, or logs the invalid
 * command and refuses. */
int orvan_ioctl_dispatch(struct orvan_ioctl_context *context, uint32_t code, const orvan_ioctl_packet *in,
                         orvan_ioctl_packet *out);

/* The row of a code, or NULL. */
const struct orvan_ioctl_row *orvan_ioctl_row_of(const struct orvan_ioctl_context *context, uint32_t code);

/* Index 0 or 1 of the asynchronous channel table: 512 with the channel, or
 * 514 with the reason logged. */
uint32_t _async_channel_lookup(struct orvan_ioctl_context *context, uint32_t index, struct t_async_acq **channel);

/* A user address from its halves: 1 with the pointer, 0 when it does not
 * fit the user-pointer width of the build. */
int orvan_user_address(uint32_t low, uint32_t high, uintptr_t *address);
/* A pointer as two halves, the reverse of orvan_user_address. */
void orvan_pointer_split(uintptr_t pointer, uint32_t *low, uint32_t *high);

/* The text reply of the version requests (at most 23 characters). */
void _version_string_reply(orvan_ioctl_packet *out, const char *text);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_IOCTL_DISPATCH_H */
