/* General requests: hello, the version texts, the PCI location and the log
 * marker. None touches a board register. */
#include "orvan_ioctl_dispatch.h"

#include "orvan_device.h"
#include "orvan_driver_version.h"

static int _say_hello(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    (void)in;
    orvan_log_info(context->log, "ioctl: Seas oida!");
    context->hello_count++;
    out->status = ApiSuccess;
    return 1;
}

#define VERSION_HANDLER(handler, text)                                                                     \
    static int handler(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,                  \
                       orvan_ioctl_packet *out)                                                            \
    {                                                                                                      \
        (void)context;                                                                                     \
        (void)in;                                                                                          \
        _version_string_reply(out, text);                                                                  \
        return 1;                                                                                          \
    }

VERSION_HANDLER(_get_version_info_api_version, ORVAN_DRIVER_VERSION_API)
VERSION_HANDLER(_get_version_info_description, ORVAN_DRIVER_VERSION_DESCRIPTION)
VERSION_HANDLER(_get_version_info_hg_rev, ORVAN_DRIVER_VERSION_REVISION)
VERSION_HANDLER(_get_version_info_hg_hash_short, ORVAN_DRIVER_VERSION_HASH_SHORT)
VERSION_HANDLER(_get_version_info_dkms_version, ORVAN_DRIVER_VERSION_PACKAGE)

static int query_u32(struct orvan_ioctl_context *context, enum orvan_os_device_property property, uint32_t *value)
{
    uint32_t length = 0;
    t_status status = orvan_os_device_query_property(context->device->ref->device, property, value,
                                                     (uint32_t)sizeof *value, &length);

    if (!ORVAN_SUCCESS(status) || length != sizeof *value) {
        orvan_log_error(context->log, "ioctl: ORVAN_GET_PCI_LOCATION: WdfDeviceQueryProperty(%d) failed, status=%x",
                        (int)property, (unsigned)status);
        return 0;
    }
    return 1;
}

static int _get_pci_location(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                             orvan_ioctl_packet *out)
{
    uint32_t bus = 0;
    uint32_t address = 0;

    (void)in;
    if (!query_u32(context, ORVAN_DEVICE_PROPERTY_BUS_NUMBER, &bus) ||
        !query_u32(context, ORVAN_DEVICE_PROPERTY_ADDRESS, &address)) {
        out->status = ApiFailed;
        return 1;
    }
    out->data.values[0] = (bus >> 8) & 0xFFFFu;
    out->data.values[1] = bus & 0xFFu;
    out->data.values[2] = address >> 16;
    out->data.values[3] = address & 0xFFFFu;
    out->status = ApiSuccess;
    return 1;
}

static int _insert_log_marker(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                              orvan_ioctl_packet *out)
{
    orvan_log_info(context->log, "ioctl: ***LOG MARKER***: %d", (int)in->data.values[0]);
    out->status = ApiSuccess;
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_SAY_HELLO, ORVAN_IOCTL_ANY_KIND, _say_hello},
    {ORVAN_GET_VERSION_INFO_API_VERSION, IOCTL_DATA_STRING, _get_version_info_api_version},
    {ORVAN_GET_VERSION_INFO_DESCRIPTION, IOCTL_DATA_STRING, _get_version_info_description},
    {ORVAN_GET_VERSION_INFO_HG_REV, IOCTL_DATA_STRING, _get_version_info_hg_rev},
    {ORVAN_GET_VERSION_INFO_HG_HASH_SHORT, IOCTL_DATA_STRING, _get_version_info_hg_hash_short},
    {ORVAN_GET_VERSION_INFO_DKMS_VERSION, IOCTL_DATA_STRING, _get_version_info_dkms_version},
    {ORVAN_GET_PCI_LOCATION, IOCTL_DATA_VALUES, _get_pci_location},
    {ORVAN_INSERT_LOG_MARKER, IOCTL_DATA_VALUES, _insert_log_marker},
};

const struct orvan_ioctl_group orvan_ioctl_group_general = ORVAN_IOCTL_GROUP("general", rows);
