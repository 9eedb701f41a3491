/* Firmware-flash requests: the user buffer is locked for the transfer and
 * handed to the builder's flash object (the avalon flash window, or the
 * placeholder that refuses). */
#include "orvan_ioctl_dispatch.h"

#include "t_board.h"
#include "t_mem.h"

typedef uint32_t (*flash_transfer_fn)(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer);

static int flash_request(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out,
                         const char *handler, int write)
{
    const struct orvan_ioctl_flash *request = &in->data.flash;
    uintptr_t address;
    struct t_mem mem;
    flash_transfer_fn transfer;

    if (!orvan_user_address((uint32_t)request->address, (uint32_t)(request->address >> 32), &address)) {
        orvan_log_error(context->log, "ioctl: %s: address conversion failed", handler);
        out->status = ApiAddressConversionError;
        return 1;
    }
    if (!context->flash) {
        orvan_log_error(context->log, "ioctl: %s: no flash object", handler);
        out->status = ApiUnsupportedFunction;
        return 1;
    }
    t_mem_init(&mem, context->log);
    if (t_mem_init_usermem(&mem, address, request->size) != ApiSuccess) {
        orvan_log_error(context->log, "ioctl: %s: cannot setup userspace memory @%p size %u", handler,
                        (void *)address, (unsigned)request->size);
        out->status = ApiMemoryError;
        return 1;
    }
    transfer = write ? context->flash->ops->write : context->flash->ops->read;
    out->status = transfer(context->flash, request->flashOffset, &mem);
    t_mem_free(&mem);
    return 1;
}

static int _avalon_write_firmware_flash(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                        orvan_ioctl_packet *out)
{
    return flash_request(context, in, out, "_avalon_write_firmware_flash", 1);
}

static int _avalon_read_firmware_flash(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                       orvan_ioctl_packet *out)
{
    return flash_request(context, in, out, "_avalon_read_firmware_flash", 0);
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_AVALON_WRITE_FIRMWARE_FLASH, IOCTL_DATA_FLASH, _avalon_write_firmware_flash},
    {ORVAN_AVALON_READ_FIRMWARE_FLASH, IOCTL_DATA_FLASH, _avalon_read_firmware_flash},
};

const struct orvan_ioctl_group orvan_ioctl_group_flash = ORVAN_IOCTL_GROUP("flash", rows);
