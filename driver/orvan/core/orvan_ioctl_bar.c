/* Register and board requests: BAR reads and writes, the board reset. */
#include "orvan_ioctl_dispatch.h"

#include "t_i2c.h"

/* The I2C control register: a write that sets any of bits 16-27 takes a
 * clock source instead. */
#define I2C_CTRL_BAR 1u
#define I2C_CTRL_REG 80u
#define I2C_CTRL_CLOCK_BITS 0x0FFF0000u
#define I2C_CTRL_CLOCK_SHIFT 16

static int _bar_get(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    uint32_t index = in->data.bar.bar;
    uint32_t offset = in->data.bar.offset;
    struct t_bar *bar;
    uint32_t status;

    if (!context->bars || index >= context->bars->count) {
        orvan_log_error(context->log, "ioctl: cannot read from invalid BAR #%d", (int)index);
        out->status = ApiInvalidRegister;
        return 0;
    }
    if (offset % 4u) {
        orvan_log_error(context->log, "ioctl: BAR get: barno %d, offset %d: 4 byte boundary violated", (int)index,
                        (int)offset);
        out->status = ApiUnalignedBARAccess;
        return 1;
    }
    bar = context->bars->bar[index];
    status = t_bar_check32(bar, offset);
    if (status == ApiSuccess)
        out->data.bar.value = t_bar_read32(bar, offset);
    out->status = status;
    return 1;
}

static int _bar_set(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    uint32_t index = in->data.bar.bar;
    uint32_t offset = in->data.bar.offset;
    uint32_t value = in->data.bar.value;
    uint32_t clock_bits;
    uint32_t source;
    uint32_t sleeps;
    struct t_bar *bar;
    uint32_t status;

    if (index == 0) {
        orvan_log_error(context->log, "ioctl: cannot write to BAR0");
        out->status = ApiInvalidRegister;
        return 0;
    }
    if (!context->bars || index >= context->bars->count) {
        orvan_log_error(context->log, "ioctl: cannot write to invalid BAR #%d", (int)index);
        out->status = ApiInvalidRegister;
        return 0;
    }
    if (offset % 4u) {
        orvan_log_error(context->log, "ioctl: BAR set: barno %d, offset %d: 4 byte boundary violated", (int)index,
                        (int)offset);
        out->status = ApiUnalignedBARAccess;
        return 1;
    }
    if (index == I2C_CTRL_BAR && offset == I2C_CTRL_REG) {
        clock_bits = (value & I2C_CTRL_CLOCK_BITS) >> I2C_CTRL_CLOCK_SHIFT;
        if (clock_bits) {
            for (source = 0; !(clock_bits & (1u << source)); source++)
                ;
            source += 1;
            orvan_log_info(context->log,
                           "ioctl: ORVAN_BAR_SET: ATTENTION: setting clocksource %d by I2C_CTRL_REG write of %x",
                           (int)source, (unsigned)value);
            out->status = t_i2c_legacy_lock_clock(context->i2c, source, &sleeps);
            return 1;
        }
        orvan_log_info(context->log, "ioctl: ORVAN_BAR_SET: ATTENTION: I2C_CTRL_REG write %x passed plain through",
                       (unsigned)value);
    }
    bar = context->bars->bar[index];
    status = t_bar_check32(bar, offset);
    if (status == ApiSuccess)
        t_bar_write32(bar, offset, value);
    out->status = status;
    return 1;
}

static int _pci_board_reset(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                            orvan_ioctl_packet *out)
{
    (void)in;
    out->status = t_board_reset(context->board);
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_BAR_GET, IOCTL_DATA_BAR, _bar_get},
    {ORVAN_BAR_SET, IOCTL_DATA_BAR, _bar_set},
    {ORVAN_PCI_BOARD_RESET, IOCTL_DATA_NONE, _pci_board_reset},
};

const struct orvan_ioctl_group orvan_ioctl_group_bar = ORVAN_IOCTL_GROUP("bar", rows);
