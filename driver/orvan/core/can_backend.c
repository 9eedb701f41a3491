/*
 * can_backend: the CAN channel layer over the MCP2515 controllers and the
 * back-end slots. The CAN control register is shared by the four channels
 * and changed by read-modify-write; requests reach the back end under the
 * asynchronous channel's mutex, so two never drive it at once.
 */
#include "can_backend.h"

/* The cast holds only while backend stays the first member of struct can_backend; can_free relies
   on the same layout when it frees the slot pointer. */
static struct can_backend *can_of(struct async_backend *backend)
{
    return (struct can_backend *)backend;
}

/* ---- The CAN control register ----------------------------------------------------- */

static uint32_t mode_bits(uint32_t channel, uint32_t mode)
{
    /* Each channel has a two-bit mode field, starting at bit 8: channel 2 with mode 1 gives 1 <<
       12 = 0x1000. Passing mode 3 gives the mask of the whole field. */
    return (mode & 3u) << (8u + 2u * channel);
}

/* Replaces the channel's mode bits, and its enable bit when enable >= 0. */
static void can_ctrl_update(struct can_backend *can, uint32_t channel, uint32_t mode, int enable)
{
    uint32_t value = t_bar_read32(can->bar1, MCP2515_CAN_CTRL_REG);

    /* The old field is cleared before the new mode is put in, since OR alone could leave stale
       bits. Setting channel 1 to mode 2 with enable 1 turns 0x0501 into 0x0101, then 0x0901, and
       the enable bit makes it 0x0903; channel 0 keeps its bits. */
    value = (value & ~mode_bits(channel, 3u)) | mode_bits(channel, mode);
    if (enable > 0)
        value |= 1u << channel;
    else if (enable == 0)
        value &= ~(1u << channel);
    t_bar_write32(can->bar1, MCP2515_CAN_CTRL_REG, value);
}

/* Clears the enable bit alone; the mode field stays as it was, and channel_start writes it again
   from ch->mode. */
static void can_ctrl_disable(struct can_backend *can, uint32_t channel)
{
    uint32_t value = t_bar_read32(can->bar1, MCP2515_CAN_CTRL_REG);

    t_bar_write32(can->bar1, MCP2515_CAN_CTRL_REG, value & ~(1u << channel));
}

/* ---- The channel layer ------------------------------------------------------------------ */

static uint32_t channel_configure(struct can_backend *can, struct can_channel *ch,
                                  const struct async_can_config *config)
{
    uint32_t status;

    /* A running channel must be stopped first, so its mode and bit timing do not change during
       reception. */
    if (ch->running) {
        orvan_log_error(can->backend.log, "CAN configure channel %d (already running)", (int)ch->number);
        return ApiCANChannelAlreadyRunning;
    }
    /* The two-bit field could hold 3, but only modes 0 to 2 are accepted. The check comes before
       any write, so a refused mode leaves register and channel unchanged. */
    if (config->mode >= CAN_CHANNEL_MODES) {
        orvan_log_error(can->backend.log, "CAN configure channel %d: bad mode %d", (int)ch->number,
                        (int)config->mode);
        return ApiCANBadCounter;
    }
    /* The -1 leaves the enable bit alone: configuring does not start the channel. */
    can_ctrl_update(can, ch->number, config->mode, -1);
    /* Kept because channel_start programs the mode again and channel_get_configuration reports it
       from here. It is stored before the controller is configured, so it holds the new mode even
       when that step fails. */
    ch->mode = config->mode;
    status = mcp2515_configure(&ch->mcp, config->cnf1, config->cnf2, config->cnf3, config->listen_only);
    if (status != ApiSuccess)
        orvan_log_error(can->backend.log, "CAN: cannot configure channel #%d (%s)", (int)ch->number,
                        orvan_status_name(status));
    return status;
}

/* Combines two sources: bit timing and listen-only come from the controller layer, the mode from
   the value stored by channel_configure. On failure listen_only and mode in the caller's structure
   are left untouched. */
static uint32_t channel_get_configuration(struct can_backend *can, struct can_channel *ch,
                                          struct async_can_config *config)
{
    int listen_only = 0;
    uint32_t status = mcp2515_get_configuration(&ch->mcp, &config->cnf1, &config->cnf2, &config->cnf3,
                                                &listen_only);

    if (status != ApiSuccess) {
        orvan_log_error(can->backend.log, "CAN: cannot get channel configuration #%d (%s)", (int)ch->number,
                        orvan_status_name(status));
        return status;
    }
    config->listen_only = listen_only ? 1 : 0;
    config->mode = (uint8_t)ch->mode;
    return ApiSuccess;
}

static uint32_t channel_start(struct can_backend *can, struct can_channel *ch)
{
    uint32_t status;

    if (ch->running) {
        orvan_log_error(can->backend.log, "CAN: cannot start channel #%d: already running", (int)ch->number);
        return ApiCANChannelAlreadyRunning;
    }
    /* The channel is enabled in the control register before the controller starts receiving; if
       that start fails, the enable bit is taken back below. */
    can_ctrl_update(can, ch->number, ch->mode, 1);
    status = mcp2515_start_recv(&ch->mcp);
    if (status != ApiSuccess) {
        orvan_log_error(can->backend.log, "CAN #%d: cannot start MCP", (int)ch->number);
        can_ctrl_disable(can, ch->number);
        return status;
    }
    /* Set only once both steps have succeeded, so a failed start can be retried and the channel
       can still be configured. */
    ch->running = 1;
    return ApiSuccess;
}

/* A controller that does not leave reception is reset and configured again
 * with the configuration it had. */
static uint32_t channel_stop(struct can_backend *can, struct can_channel *ch)
{
    const struct orvan_log *log = can->backend.log;
    uint8_t cnf1 = 0;
    uint8_t cnf2 = 0;
    uint8_t cnf3 = 0;
    int listen_only = 0;
    uint32_t status;

    /* Stopping an idle channel succeeds without touching the hardware, which lets
       can_stop_acquisition walk over channels that were never started. */
    if (!ch->running)
        return ApiSuccess;
    if (mcp2515_stop_recv(&ch->mcp) != ApiSuccess) {
        orvan_log_error(log, "CAN #%d: stop_recv failed; trying to reset", (int)ch->number);
        (void)mcp2515_get_configuration(&ch->mcp, &cnf1, &cnf2, &cnf3, &listen_only);
        /* The configuration is fetched before this call because a reset returns the MCP2515
           registers to their defaults. */
        status = mcp2515_reset(&ch->mcp);
        /* This return and the one after a failed configure leave running set and the channel
           enabled. A later stop therefore tries the whole sequence again, and until one succeeds
           channel_configure and channel_start refuse the channel. */
        if (status != ApiSuccess) {
            orvan_log_error(log, "CAN #%d: reset failed", (int)ch->number);
            return status;
        }
        status = mcp2515_configure(&ch->mcp, cnf1, cnf2, cnf3, listen_only);
        if (status != ApiSuccess) {
            orvan_log_error(log, "CAN #%d: configure failed", (int)ch->number);
            return status;
        }
        orvan_log_info(log, "CAN #%d: controller has been reset and reconfigured", (int)ch->number);
    }
    /* Reached both after a normal stop and after a successful recovery, so either way the channel
       ends disabled and not running. */
    can_ctrl_disable(can, ch->number);
    ch->running = 0;
    return ApiSuccess;
}

/* A running channel is stopped first, and if that fails the reset is not attempted. The controller
   is not configured again afterwards; ch->mode keeps its old value. */
static uint32_t channel_reset(struct can_backend *can, struct can_channel *ch)
{
    uint32_t status;

    if (ch->running) {
        status = channel_stop(can, ch);
        if (status != ApiSuccess) {
            orvan_log_error(can->backend.log, "CAN #%d: cannot stop (%s)", (int)ch->number,
                            orvan_status_name(status));
            return status;
        }
    }
    status = mcp2515_reset(&ch->mcp);
    if (status != ApiSuccess)
        orvan_log_error(can->backend.log, "CAN #%d: cannot reset (%s)", (int)ch->number, orvan_status_name(status));
    return status;
}

/* ---- Back-end slots -------------------------------------------------------------------------- */

/* The channel of a slot's request, or NULL (774 logged). */
static struct can_channel *channel_of(struct can_backend *can, uint32_t channel)
{
    /* The limit is the number of channels in use, not the four that exist: with two configured,
       channel 2 is refused. It is 0 after creation, so each request fails until
       can_backend_set_channels has been called. As the count is at most 4, an accepted index stays
       inside the array. */
    if (channel >= can->configured) {
        orvan_log_error(can->backend.log, "invalid CAN channel: %d (#configured channels: %d)", (int)channel,
                        (int)can->configured);
        return NULL;
    }
    return &can->channel[channel];
}

static uint32_t can_configure_channel(struct async_backend *backend, uint32_t channel,
                                      const struct async_can_config *config)
{
    struct can_channel *ch = channel_of(can_of(backend), channel);

    return ch ? channel_configure(can_of(backend), ch, config) : ApiCANBadChannel;
}

static uint32_t can_get_channel_configuration(struct async_backend *backend, uint32_t channel,
                                              struct async_can_config *config)
{
    struct can_channel *ch = channel_of(can_of(backend), channel);

    return ch ? channel_get_configuration(can_of(backend), ch, config) : ApiCANBadChannel;
}

/* The channel number comes from the frame itself. This layer does not check that the channel is
   running; the controller layer's status is passed on. */
static uint32_t can_send_frame(struct async_backend *backend, const struct t_can_frame *frame)
{
    struct can_channel *ch = channel_of(can_of(backend), t_can_frame_channel(frame));
    uint32_t status;

    if (!ch)
        return ApiCANBadChannel;
    status = mcp2515_send_frame(&ch->mcp, frame);
    if (status != ApiSuccess)
        orvan_log_error(backend->log, "CAN #%d: cannot send frame (%s)", (int)ch->number, orvan_status_name(status));
    return status;
}

static uint32_t can_start_channel(struct async_backend *backend, uint32_t channel)
{
    struct can_channel *ch = channel_of(can_of(backend), channel);

    return ch ? channel_start(can_of(backend), ch) : ApiCANBadChannel;
}

static uint32_t can_stop_channel(struct async_backend *backend, uint32_t channel)
{
    struct can_channel *ch = channel_of(can_of(backend), channel);

    return ch ? channel_stop(can_of(backend), ch) : ApiCANBadChannel;
}

/* The result is zeroed before the channel is tested, so the caller reads 0 rather than an
   undefined byte when the channel is refused. The register number goes to the controller layer as
   given. */
static uint32_t can_read_mcp2515_register(struct async_backend *backend, uint32_t channel, uint32_t reg,
                                          uint8_t *value)
{
    struct can_channel *ch = channel_of(can_of(backend), channel);

    *value = 0;
    return ch ? mcp2515_read_register(&ch->mcp, reg, value) : ApiCANBadChannel;
}

static uint32_t can_write_mcp2515_register(struct async_backend *backend, uint32_t channel, uint32_t reg,
                                           uint8_t value)
{
    struct can_channel *ch = channel_of(can_of(backend), channel);

    return ch ? mcp2515_write_register(&ch->mcp, reg, value) : ApiCANBadChannel;
}

/* stop_acquisition and reset: the channels in use from 0 upwards, up to the
 * first failure ("cannot stop CAN channel %d", "cannot reset CAN channel %d"). */
static uint32_t each_channel(struct can_backend *can, uint32_t (*op)(struct can_backend *, struct can_channel *),
                             const char *what)
{
    uint32_t status;
    uint32_t i;

    /* With four channels in use and a failure on channel 1, channel 0 has been handled and
       channels 2 and 3 are not touched. With none in use the loop does nothing and reports
       success. */
    for (i = 0; i < can->configured; i++) {
        status = op(can, &can->channel[i]);
        if (status != ApiSuccess) {
            orvan_log_error(can->backend.log, "cannot %s CAN channel %d", what, (int)i);
            return status;
        }
    }
    return ApiSuccess;
}

static uint32_t can_stop_acquisition(struct async_backend *backend)
{
    return each_channel(can_of(backend), channel_stop, "stop");
}

/* Running channels are stopped on the way, because channel_reset does that itself. */
static uint32_t can_reset(struct async_backend *backend)
{
    return each_channel(can_of(backend), channel_reset, "reset");
}

/* Covers all four channels whatever the number in use, because creation initialised all four
   controllers. A channel still running is only reported, not stopped, so callers stop acquisition
   first. The memory stays valid until can_free, which must come after. */
static void can_destroy(struct async_backend *backend)
{
    struct can_backend *can = can_of(backend);
    uint32_t i;

    for (i = 0; i < CAN_BACKEND_CHANNELS; i++)
        if (can->channel[i].running)
            orvan_log_error(backend->log, "CAN destroy: channel #%d still running", (int)i);
    for (i = 0; i < CAN_BACKEND_CHANNELS; i++)
        (void)mcp2515_destroy(&can->channel[i].mcp);
}

static void can_free(struct async_backend *backend)
{
    orvan_pool_free(backend, ORVAN_POOL_TAG);
}

/* The initialisers are positional: the first eleven slots are the common and CAN operations, and
   the last five, which the UART back end fills, stay NULL. */
static const struct async_backend_ops can_backend_ops = {
    can_free,
    can_destroy,
    can_stop_acquisition,
    can_reset,
    can_configure_channel,
    can_get_channel_configuration,
    can_send_frame,
    can_start_channel,
    can_stop_channel,
    can_read_mcp2515_register,
    can_write_mcp2515_register,
    NULL, NULL, NULL, NULL, NULL,
};

struct can_backend *can_backend_create(struct t_bar *bar1, const struct orvan_log *log)
{
    struct can_backend *can = (struct can_backend *)orvan_pool_alloc(sizeof *can, ORVAN_POOL_TAG);
    uint32_t i;

    if (!can)
        return NULL;
    /* Zeroing leaves each channel not running, in mode 0, and the number of channels in use at 0. */
    memset(can, 0, sizeof *can);
    can->backend.ops = &can_backend_ops;
    can->backend.log = log;
    can->bar1 = bar1;
    for (i = 0; i < CAN_BACKEND_CHANNELS; i++) {
        can->channel[i].number = i;
        if (!ORVAN_SUCCESS(mcp2515_init(&can->channel[i].mcp, bar1, i, log))) {
            /* Destroys only the controllers that were initialised, in reverse order: if i is 2 on
               failure, controllers 1 and 0 are destroyed and 2 is not. */
            while (i-- > 0)
                (void)mcp2515_destroy(&can->channel[i].mcp);
            orvan_pool_free(can, ORVAN_POOL_TAG);
            return NULL;
        }
    }
    return can;
}

uint32_t can_backend_set_channels(struct async_backend *backend, uint32_t count)
{
    struct can_backend *can = can_of(backend);

    /* A count of 4 is accepted and 5 is refused, leaving the previous count in force. This check
       is what keeps channel_of within the array. */
    if (count > CAN_BACKEND_CHANNELS) {
        orvan_log_error(can->backend.log, "set #channels to %d: only have %d channels", (int)count,
                        (int)CAN_BACKEND_CHANNELS);
        return ApiCANBadChannel;
    }
    can->configured = count;
    return ApiSuccess;
}
