/* I2C requests: the byte operations of the board's I2C part (every model's
 * builder creates one), each with its value at offset 8; the calling thread
 * is the one that owns the clock source and the bus. */
#include "orvan_ioctl_dispatch.h"

#include "t_i2c_parts.h"

/* Offsets 8 and 12 of the packet. */
#define I2C_VALUE 0
#define I2C_SLEEPS 1

static uint8_t i2c_byte(const orvan_ioctl_packet *in)
{
    return (uint8_t)(in->data.values[I2C_VALUE] & 0xFFu);
}

static int _i2c_set_clocksource(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                orvan_ioctl_packet *out)
{
    uint32_t sleeps = 0;
    uint32_t source = in->data.values[I2C_VALUE];

    out->status = t_i2c_legacy_lock_clock(context->i2c, source, &sleeps);
    out->data.values[I2C_SLEEPS] = sleeps;
    return 1;
}

static int _i2c_writebyte_startnostop(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                      orvan_ioctl_packet *out)
{
    uint32_t sleeps = 0;
    uint8_t byte = i2c_byte(in);

    out->status = t_i2c_legacy_start_write(context->i2c, byte, &sleeps);
    out->data.values[I2C_SLEEPS] = sleeps;
    return 1;
}

static int _i2c_writebyte_nostartnostop(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                        orvan_ioctl_packet *out)
{
    out->status = t_i2c_legacy_write(context->i2c, i2c_byte(in));
    return 1;
}

static int _i2c_writebyte_nostartstop(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                      orvan_ioctl_packet *out)
{
    out->status = t_i2c_legacy_write_stop(context->i2c, i2c_byte(in));
    return 1;
}

static int _i2c_readbyte_nostartnostop(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                       orvan_ioctl_packet *out)
{
    uint8_t byte = 0;

    (void)in;
    out->status = t_i2c_legacy_read(context->i2c, &byte);
    out->data.values[I2C_VALUE] = byte;
    return 1;
}

static int _i2c_readbyte_nostartstop(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                     orvan_ioctl_packet *out)
{
    uint8_t byte = 0;

    (void)in;
    out->status = t_i2c_legacy_read_stop(context->i2c, &byte);
    out->data.values[I2C_VALUE] = byte;
    return 1;
}

static int _i2c_set_hangcheck_timeout(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                      orvan_ioctl_packet *out)
{
    out->status = t_i2c_legacy_set_hangcheck(context->i2c, (int32_t)in->data.values[I2C_VALUE]);
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_I2C_SET_CLOCKSOURCE, IOCTL_DATA_VALUES, _i2c_set_clocksource},
    {ORVAN_I2C_WRITEBYTE_STARTNOSTOP, IOCTL_DATA_VALUES, _i2c_writebyte_startnostop},
    {ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, IOCTL_DATA_VALUES, _i2c_writebyte_nostartnostop},
    {ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, IOCTL_DATA_VALUES, _i2c_writebyte_nostartstop},
    {ORVAN_I2C_READBYTE_NOSTARTNOSTOP, IOCTL_DATA_VALUES, _i2c_readbyte_nostartnostop},
    {ORVAN_I2C_READBYTE_NOSTARTSTOP, IOCTL_DATA_VALUES, _i2c_readbyte_nostartstop},
    {ORVAN_I2C_SET_HANGCHECK_TIMEOUT, IOCTL_DATA_VALUES, _i2c_set_hangcheck_timeout},
};

const struct orvan_ioctl_group orvan_ioctl_group_i2c = ORVAN_IOCTL_GROUP("i2c", rows);
