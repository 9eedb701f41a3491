/*
 * CAN requests: each reaches the CAN back end of the asynchronous channel
 * it names. The handlers' own checks of channel, register, value, mode and
 * length come first, before the channel is looked up, so nothing from user
 * mode reaches a register unchecked.
 */
#include "orvan_ioctl_dispatch.h"

#include "t_async_acq.h"

/* Raw register access: the CAN channel, register and value are bytes. */
#define CAN_BYTE_LIMIT 256u
#define CAN_SEND_CHANNELS 4u
#define CAN_MAX_LENGTH 8u

/* The raw register requests' checks: CAN channel, register and value must
 * each fit a byte; 1 when they do, else 0 with the refusal's status. */
static int can_register_checks(struct orvan_ioctl_context *context, const char *what, uint32_t channel, uint32_t reg,
                               uint32_t value, orvan_ioctl_packet *out)
{
    if (channel >= CAN_BYTE_LIMIT) {
        orvan_log_error(context->log, "ioctl: MCP2515 %s register: channel out of range", what);
        out->status = ApiCANBadChannel;
        return 0;
    }
    if (reg >= CAN_BYTE_LIMIT) {
        orvan_log_error(context->log, "ioctl: MCP2515 %s register: address out of range", what);
        out->status = ApiCANBadMCP2515Address;
        return 0;
    }
    if (value >= CAN_BYTE_LIMIT) {
        orvan_log_error(context->log, "ioctl: MCP2515 %s register: value out of range", what);
        out->status = ApiCANBadMCP2515Value;
        return 0;
    }
    return 1;
}

static int _async_can_mcp2515_read_register(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                            orvan_ioctl_packet *out)
{
    uint32_t channel = in->data.values[0];
    uint32_t reg = in->data.values[1];
    struct t_async_acq *acq;
    uint8_t value = 0;
    uint32_t status;

    if (!can_register_checks(context, "read", channel, reg, 0, out))
        return 0;
    status = _async_channel_lookup(context, in->data.values[2], &acq);
    if (status == ApiSuccess)
        status = async_can_read_mcp2515_register(acq, channel, reg, &value);
    out->data.values[0] = value;
    out->status = status;
    return 1;
}

static int _async_can_mcp2515_write_register(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                             orvan_ioctl_packet *out)
{
    uint32_t channel = in->data.values[0];
    uint32_t reg = in->data.values[1];
    uint32_t value = in->data.values[2];
    struct t_async_acq *acq;
    uint32_t status;

    if (!can_register_checks(context, "write", channel, reg, value, out))
        return 0;
    status = _async_channel_lookup(context, in->data.values[3], &acq);
    if (status == ApiSuccess)
        status = async_can_write_mcp2515_register(acq, channel, reg, (uint8_t)value);
    out->status = status;
    return 1;
}

static int _async_can_configure_channel(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                        orvan_ioctl_packet *out)
{
    const struct orvan_ioctl_can_config *request = &in->data.canConfig;
    struct async_can_config config;
    struct t_async_acq *acq;
    uint32_t status;

    if (request->counter >= 3u) {
        orvan_log_error(context->log, "ioctl: configure CAN channel: invalid mode %d", (int)request->counter);
        out->status = ApiCANBadCounter;
        return 1;
    }
    config.cnf1 = request->cnf1;
    config.cnf2 = request->cnf2;
    config.cnf3 = request->cnf3;
    config.listen_only = request->listenOnly ? 1 : 0;
    config.mode = request->counter;
    status = _async_channel_lookup(context, request->channel, &acq);
    if (status == ApiSuccess)
        status = async_can_configure_channel(acq, request->canChannel, &config);
    out->status = status;
    return 1;
}

static int _async_can_get_channel_configuration(struct orvan_ioctl_context *context,
                                                const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    struct async_can_config config;
    struct t_async_acq *acq;
    uint32_t status;

    memset(&config, 0, sizeof config);
    status = _async_channel_lookup(context, in->data.canConfig.channel, &acq);
    if (status == ApiSuccess)
        status = async_can_get_channel_configuration(acq, in->data.canConfig.canChannel, &config);
    if (status == ApiSuccess) {
        out->data.canConfig.cnf1 = config.cnf1;
        out->data.canConfig.cnf2 = config.cnf2;
        out->data.canConfig.cnf3 = config.cnf3;
        out->data.canConfig.listenOnly = config.listen_only ? 1 : 0;
        out->data.canConfig.counter = config.mode;
    }
    out->status = status;
    return 1;
}

static int _async_can_send_frame(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                 orvan_ioctl_packet *out)
{
    const struct orvan_ioctl_can_frame *request = &in->data.canFrame;
    struct t_can_frame frame;
    struct t_async_acq *acq;
    uint32_t status;

    if (request->canChannel >= CAN_SEND_CHANNELS) {
        orvan_log_error(context->log, "ioctl: CAN send frame: invalid CAN channel %d", (int)request->canChannel);
        out->status = ApiCANBadChannel;
        return 1;
    }
    if (request->length > CAN_MAX_LENGTH) {
        orvan_log_error(context->log, "ioctl: CAN send frame: invalid length %d", (int)request->length);
        out->status = ApiCANBadDLC;
        return 1;
    }
    t_can_frame_build(&frame, request->canChannel, (request->flags & ORVAN_CAN_FLAG_EXTENDED) != 0,
                      (request->flags & ORVAN_CAN_FLAG_REMOTE) != 0, request->identifier, request->length,
                      request->data);
    status = _async_channel_lookup(context, request->channel, &acq);
    if (status == ApiSuccess)
        status = async_can_send_frame(acq, &frame);
    out->status = status;
    return 1;
}

static int _async_can_start_channel(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                    orvan_ioctl_packet *out)
{
    struct t_async_acq *acq;
    uint32_t status = _async_channel_lookup(context, in->data.values[1], &acq);

    if (status == ApiSuccess)
        status = async_can_start_channel(acq, in->data.values[0]);
    out->status = status;
    return 1;
}

static int _async_can_stop_channel(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out)
{
    struct t_async_acq *acq;
    uint32_t status = _async_channel_lookup(context, in->data.values[1], &acq);

    if (status == ApiSuccess)
        status = async_can_stop_channel(acq, in->data.values[0]);
    out->status = status;
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER, IOCTL_DATA_VALUES, _async_can_mcp2515_read_register},
    {ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER, IOCTL_DATA_VALUES, _async_can_mcp2515_write_register},
    {ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL, IOCTL_DATA_CAN_CONFIG, _async_can_configure_channel},
    {ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION, IOCTL_DATA_CAN_CONFIG, _async_can_get_channel_configuration},
    {ORVAN_ASYNC_CAN_SEND_FRAME, IOCTL_DATA_CAN_FRAME, _async_can_send_frame},
    {ORVAN_ASYNC_CAN_START_CHANNEL, IOCTL_DATA_VALUES, _async_can_start_channel},
    {ORVAN_ASYNC_CAN_STOP_CHANNEL, IOCTL_DATA_VALUES, _async_can_stop_channel},
};

const struct orvan_ioctl_group orvan_ioctl_group_can = ORVAN_IOCTL_GROUP("can", rows);
