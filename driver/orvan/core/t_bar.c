/* t_bar: one mapped PCI memory BAR. */
#include "t_bar.h"

#include "orvan_device.h"

static struct t_bar *bar_of(struct power_object *object)
{
    return (struct t_bar *)object;
}

static void t_bar_unmap(struct t_bar *bar)
{
    if (bar->map)
        orvan_os_iomap_unmap(bar->map);
    bar->map = NULL;
    bar->length = 0;
    bar->mapped = 0;
}

/* Finds the index-th memory range among the translated resources and maps it. */
static t_status t_bar_prepare(struct power_object *object)
{
    struct t_bar *bar = bar_of(object);
    const orvan_os_resource_list *resources = bar->ref->resources;
    struct orvan_os_resource descriptor;
    uint32_t count;
    uint32_t i;
    uint32_t memory_ranges = 0;
    int found = 0;

    orvan_log_info(bar->log, "BAR%u: prepare_hardware()", (unsigned)bar->index);
    count = resources ? orvan_os_resource_count(resources) : 0;
    for (i = 0; i < count; i++) {
        if (!orvan_os_resource_get(resources, i, &descriptor)) {
            orvan_log_error(bar->log, "BAR%u: WdfResourceCmGetDescriptor() failed at #%u", (unsigned)bar->index,
                            (unsigned)i);
            return ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR;
        }
        if (descriptor.type != ORVAN_RESOURCE_MEMORY)
            continue;
        orvan_log_info(bar->log, "BAR%u: found as resource %u, len %u", (unsigned)bar->index,
                       (unsigned)memory_ranges, (unsigned)descriptor.length);
        if (memory_ranges == bar->index) {
            found = 1;
            bar->map = orvan_os_iomap_map(bar->ref->device, descriptor.start, descriptor.length);
            if (!bar->map) {
                orvan_log_error(bar->log, "BAR%u: cannot map", (unsigned)bar->index);
                t_bar_unmap(bar);
                return ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR;
            }
            bar->length = descriptor.length;
            break;
        }
        memory_ranges++;
    }
    if (!found) {
        orvan_log_error(bar->log, "BAR%u: no resource found", (unsigned)bar->index);
        return ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR;
    }
    bar->mapped = 1;
    return ORVAN_STATUS_SUCCESS;
}

static t_status t_bar_release(struct power_object *object)
{
    t_bar_unmap(bar_of(object));
    return ORVAN_STATUS_SUCCESS;
}

static void t_bar_free(struct power_object *object)
{
    orvan_pool_free(object, ORVAN_POOL_TAG);
}

static const struct power_object_ops t_bar_power_ops = {
    t_bar_free, NULL, t_bar_prepare, t_bar_release, NULL, NULL,
};

void t_bar_init(struct t_bar *bar, const struct orvan_device_ref *ref, uint32_t index,
                struct power_object_list *list, const struct orvan_log *log)
{
    power_object_init(&bar->power, "t_bar", &t_bar_power_ops);
    bar->ref = ref;
    bar->log = log;
    bar->index = index;
    bar->mapped = 0;
    bar->map = NULL;
    bar->length = 0;
    power_object_list_add(list, &bar->power);
}

void t_bar_destroy(struct t_bar *bar)
{
    if (bar->mapped) {
        orvan_log_error(bar->log, "BAR%u: destroyed while mapped", (unsigned)bar->index);
        t_bar_unmap(bar);
    }
}

uint32_t t_bar_check32(struct t_bar *bar, uint32_t offset)
{
    if (!bar->mapped) {
        orvan_log_error(bar->log, "BAR%u: access at %u: not mapped", (unsigned)bar->index, (unsigned)offset);
        return ApiInvalidRegister;
    }
    if (offset % 4u) {
        orvan_log_error(bar->log, "BAR%u: access at %u: not aligned", (unsigned)bar->index, (unsigned)offset);
        return ApiInvalidRegister;
    }
    if (offset > bar->length || bar->length - offset < 4u) {
        orvan_log_error(bar->log, "BAR%u: access at %u: beyond %u bytes", (unsigned)bar->index, (unsigned)offset,
                        (unsigned)bar->length);
        return ApiInvalidRegister;
    }
    return ApiSuccess;
}

uint32_t t_bar_read32(struct t_bar *bar, uint32_t offset)
{
    if (t_bar_check32(bar, offset) != ApiSuccess)
        return 0xFFFFFFFFu;
    return orvan_os_ioread32(bar->map, offset);
}

void t_bar_write32(struct t_bar *bar, uint32_t offset, uint32_t value)
{
    if (t_bar_check32(bar, offset) != ApiSuccess)
        return;
    orvan_os_iowrite32(bar->map, offset, value);
}

static int t_bar_range_ok(struct t_bar *bar, const char *what, uint32_t offset, uint32_t length)
{
    if (!bar->mapped) {
        orvan_log_error(bar->log, "BAR%u: %s: not mapped", (unsigned)bar->index, what);
        return 0;
    }
    if (offset > bar->length || length > bar->length - offset) {
        orvan_log_error(bar->log, "BAR%u: %s: range: %u(offset)+%u(size)>%u(barsize)", (unsigned)bar->index, what,
                        (unsigned)offset, (unsigned)length, (unsigned)bar->length);
        return 0;
    }
    return 1;
}

int t_bar_read_range(struct t_bar *bar, uint32_t offset, void *buffer, uint32_t length)
{
    if (!t_bar_range_ok(bar, "read", offset, length))
        return 0;
    orvan_os_ioread_bytes(bar->map, offset, buffer, length);
    return 1;
}

int t_bar_write_range(struct t_bar *bar, uint32_t offset, const void *buffer, uint32_t length)
{
    if (!t_bar_range_ok(bar, "write", offset, length))
        return 0;
    orvan_os_iowrite_bytes(bar->map, offset, buffer, length);
    return 1;
}
