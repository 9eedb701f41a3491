/*
 * can_backend: the CAN back end of an asynchronous channel. It holds the
 * board's four CAN channels, each with its MCP2515 controller and the mode
 * last configured, and the number of channels in use; it fills slots 0 to
 * 10 of the back-end interface.
 */
#ifndef CAN_BACKEND_H
#define CAN_BACKEND_H

#include "async_backend.h"
#include "mcp2515.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CAN_BACKEND_CHANNELS MCP2515_CONTROLLERS
#define CAN_CHANNEL_MODES 3u /* modes 0..2 of the CAN control register */

struct can_channel {
    uint32_t number;
    int running;
    struct mcp2515 mcp;
    uint32_t mode; /* as last configured */
};

struct can_backend {
    struct async_backend backend;
    struct t_bar *bar1;
    struct can_channel channel[CAN_BACKEND_CHANNELS];
    uint32_t configured; /* channels in use, at most 4 */
};

/* Four channels numbered 0..3, controllers in state init, none in use;
 * NULL when out of memory. */
struct can_backend *can_backend_create(struct t_bar *bar1, const struct orvan_log *log);
/* The number of channels in use: 774 for 5 or more, else stored. The
 * asynchronous channel calls it (async_can_set_channels_fn) when the CAN
 * back end is chosen. */
uint32_t can_backend_set_channels(struct async_backend *backend, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif /* CAN_BACKEND_H */
