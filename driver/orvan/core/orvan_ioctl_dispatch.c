/*
 * The control-request path: buffer checks, the code-to-handler table with
 * its data-kind rule, completion, and the name table of the codes.
 */
#include "orvan_ioctl_dispatch.h"

#include "orvan_device.h"

/* ---- Names ----------------------------------------------------------------------- */

#define ORVAN_IOCTL_NAME_NAMED(function, name) [(function) - ORVAN_IOCTL_FIRST_FUNCTION] = #name,
#define ORVAN_IOCTL_NAME_UNNAMED(function) [(function) - ORVAN_IOCTL_FIRST_FUNCTION] = NULL,
static const char *const orvan_ioctl_names[ORVAN_IOCTL_FUNCTIONS] = {
    ORVAN_IOCTL_FUNCTION_LIST(ORVAN_IOCTL_NAME_NAMED, ORVAN_IOCTL_NAME_UNNAMED)
};

/* The index of a well-formed code in the function range, or -1. */
static int32_t orvan_ioctl_index(uint32_t code)
{
    uint32_t function = ORVAN_IOCTL_FUNCTION(code);

    if (code != ORVAN_CTL_CODE(function) || function < ORVAN_IOCTL_FIRST_FUNCTION ||
        function > ORVAN_IOCTL_LAST_FUNCTION)
        return -1;
    return (int32_t)(function - ORVAN_IOCTL_FIRST_FUNCTION);
}

const char *orvan_ioctl_name(uint32_t code)
{
    int32_t index = orvan_ioctl_index(code);

    if (index < 0 || !orvan_ioctl_names[index])
        return "humbug";
    return orvan_ioctl_names[index];
}

/* ---- The table ---------------------------------------------------------------------- */

static const struct orvan_ioctl_group *const orvan_ioctl_groups[] = {
    &orvan_ioctl_group_general, &orvan_ioctl_group_bar,  &orvan_ioctl_group_os_test,
    &orvan_ioctl_group_i2c,     &orvan_ioctl_group_sync, &orvan_ioctl_group_async,
    &orvan_ioctl_group_can,     &orvan_ioctl_group_uart, &orvan_ioctl_group_flash,
};

void orvan_ioctl_context_init(struct orvan_ioctl_context *context, struct orvan_device *device,
                              const struct orvan_log *log)
{
    uint32_t g;
    uint32_t r;
    int32_t index;

    memset(context, 0, sizeof *context);
    context->device = device;
    context->log = log;
    for (g = 0; g < sizeof orvan_ioctl_groups / sizeof orvan_ioctl_groups[0]; g++) {
        const struct orvan_ioctl_group *group = orvan_ioctl_groups[g];

        for (r = 0; r < group->count; r++) {
            const struct orvan_ioctl_row *row = &group->rows[r];

            index = orvan_ioctl_index(row->code);
            if (index < 0 || !row->handler) {
                orvan_log_error(log, "ioctl table %s: bad row for code %u", group->name, (unsigned)row->code);
                continue;
            }
            if (context->row[index]) {
                orvan_log_error(log, "ioctl table %s: %s given twice", group->name, orvan_ioctl_name(row->code));
                continue;
            }
            context->row[index] = row;
        }
    }
}

const struct orvan_ioctl_row *orvan_ioctl_row_of(const struct orvan_ioctl_context *context, uint32_t code)
{
    int32_t index = orvan_ioctl_index(code);

    return index < 0 ? NULL : context->row[index];
}

int orvan_ioctl_dispatch(struct orvan_ioctl_context *context, uint32_t code, const orvan_ioctl_packet *in,
                         orvan_ioctl_packet *out)
{
    const struct orvan_ioctl_row *row = orvan_ioctl_row_of(context, code);

    if (!row) {
        orvan_log_error(context->log, "ioctl: invalid command: %d (%s)", (int)code, orvan_ioctl_name(code));
        return 0;
    }
    if (row->data_kind != ORVAN_IOCTL_ANY_KIND && in->kind != row->data_kind) {
        out->status = ApiInvalidIoctlDataType;
        return 0;
    }
    return row->handler(context, in, out);
}

/* ---- The request path ------------------------------------------------------------------- */

/* One buffer of a request: retrieved with a minimum length of a packet,
 * then required to be exactly one. 0 with the completion set when not. */
static int orvan_ioctl_buffer_ok(const struct orvan_log *log, uint32_t code, const void *buffer, size_t length,
                                 const char *retrieve_text, const char *size_text,
                                 struct orvan_completion *completion)
{
    if (!buffer || length < ORVAN_IOCTL_PACKET_SIZE) {
        completion->status = ORVAN_STATUS_BUFFER_TOO_SMALL;
        orvan_log_info(log, retrieve_text, (unsigned)completion->status, (int)code);
        return 0;
    }
    if (length != ORVAN_IOCTL_PACKET_SIZE) {
        orvan_log_info(log, size_text, (int)length, ORVAN_IOCTL_PACKET_SIZE, (int)code);
        completion->status = ORVAN_STATUS_UNSUCCESSFUL;
        return 0;
    }
    return 1;
}

void orvan_evt_io_device_control(struct orvan_device *device, uint32_t code, const void *in, size_t in_length,
                                 void *out, size_t out_length, struct orvan_completion *completion)
{
    const struct orvan_log *log = &device->log;

    completion->information = ORVAN_IOCTL_PACKET_SIZE;
    if (!orvan_ioctl_buffer_ok(log, code, in, in_length,
                               "WdfRequestRetrieveInputBuffer() failed (status %x, command %d)",
                               "ioctl: input buffer size (%d) is not what's expected (%d) (command %d)", completion) ||
        !orvan_ioctl_buffer_ok(log, code, out, out_length,
                               "ioctl: WdfRequestRetrieveOutputBuffer() failed (status %x, command %d)",
                               "ioctl: output buffer size (%d) is not what's expected (%d) (command %d)",
                               completion))
        return;
    completion->status = orvan_ioctl_dispatch(&device->ioctl, code, (const orvan_ioctl_packet *)in,
                                              (orvan_ioctl_packet *)out)
                             ? ORVAN_STATUS_SUCCESS
                             : ORVAN_STATUS_NOT_IMPLEMENTED;
}

void orvan_evt_io_exception(struct orvan_device *device, uint32_t code, int32_t exception_code,
                            struct orvan_completion *completion)
{
    orvan_log_error(&device->log, "ioctl %s(%d): exception %d caught", orvan_ioctl_name(code), (int)code,
                    (int)exception_code);
    completion->status = ORVAN_STATUS_NOT_IMPLEMENTED;
    completion->information = ORVAN_IOCTL_PACKET_SIZE;
}

/* ---- Helpers of the handlers ---------------------------------------------------------------- */

uint32_t _async_channel_lookup(struct orvan_ioctl_context *context, uint32_t index, struct t_async_acq **channel)
{
    *channel = NULL;
    if (index >= ORVAN_ASYNC_CHANNELS) {
        orvan_log_error(context->log, "ioctl: async channel out of range: %x", (unsigned)index);
        return ApiDmaChannelUnavailable;
    }
    if (!context->async || !context->async->entry[index]) {
        orvan_log_error(context->log, "ioctl: no async channel at #%x", (unsigned)index);
        return ApiDmaChannelUnavailable;
    }
    *channel = context->async->entry[index];
    return ApiSuccess;
}

/* The width of user pointers: the build's own, or 32 for a driver that
 * serves 32-bit programs only. */
#ifndef ORVAN_USER_POINTER_BITS
#define ORVAN_USER_POINTER_BITS (sizeof(uintptr_t) * 8)
#endif

int orvan_user_address(uint32_t low, uint32_t high, uintptr_t *address)
{
    if (ORVAN_USER_POINTER_BITS <= 32 || sizeof(uintptr_t) <= 4) {
        if (high != 0)
            return 0;
        *address = (uintptr_t)low;
        return 1;
    }
    *address = (uintptr_t)(((uint64_t)high << 32) | low);
    return 1;
}

void orvan_pointer_split(uintptr_t pointer, uint32_t *low, uint32_t *high)
{
    *low = (uint32_t)pointer;
    *high = (uint32_t)((uint64_t)pointer >> 32);
}

void _version_string_reply(orvan_ioctl_packet *out, const char *text)
{
    size_t length = strlen(text);

    if (length > ORVAN_IOCTL_TEXT_SIZE - 1) {
        out->status = ApiIoctlError;
        return;
    }
    memset(out->data.bytes, 0, sizeof out->data.bytes);
    memcpy(out->data.string.text, text, length + 1);
    out->status = ApiSuccess;
}
