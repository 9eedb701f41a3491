/*
 * The asynchronous channel's CAN operations, at their least until the
 * asynchronous channels exist: no channel ever has a back end, so each
 * answers as the empty back end does (795, "<operation> (pure)").
 * (stand-in: replaced by the asynchronous channel)
 */
#include "async_backend.h"

static const struct orvan_log standin_log = {NULL};

static uint32_t standin_pure(const char *operation)
{
    orvan_log_error(&standin_log, "%s (pure)", operation);
    return ApiAsyncFunctionInvalid;
}

uint32_t async_can_configure_channel(struct t_async_acq *acq, uint32_t channel,
                                     const struct async_can_config *config)
{
    (void)acq;
    (void)channel;
    (void)config;
    return standin_pure("can_configure_channel");
}

uint32_t async_can_get_channel_configuration(struct t_async_acq *acq, uint32_t channel,
                                             struct async_can_config *config)
{
    (void)acq;
    (void)channel;
    (void)config;
    return standin_pure("can_get_channel_configuration");
}

uint32_t async_can_send_frame(struct t_async_acq *acq, const struct t_can_frame *frame)
{
    (void)acq;
    (void)frame;
    return standin_pure("can_send_frame");
}

uint32_t async_can_start_channel(struct t_async_acq *acq, uint32_t channel)
{
    (void)acq;
    (void)channel;
    return standin_pure("can_start_channel");
}

uint32_t async_can_stop_channel(struct t_async_acq *acq, uint32_t channel)
{
    (void)acq;
    (void)channel;
    return standin_pure("can_stop_channel");
}

uint32_t async_can_read_mcp2515_register(struct t_async_acq *acq, uint32_t channel, uint32_t reg, uint8_t *value)
{
    (void)acq;
    (void)channel;
    (void)reg;
    *value = 0;
    return standin_pure("can_read_mcp2515_register");
}

uint32_t async_can_write_mcp2515_register(struct t_async_acq *acq, uint32_t channel, uint32_t reg, uint8_t value)
{
    (void)acq;
    (void)channel;
    (void)reg;
    (void)value;
    return standin_pure("can_write_mcp2515_register");
}
