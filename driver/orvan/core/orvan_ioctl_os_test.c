/* The OS tests. */
#include "orvan_ioctl_dispatch.h"

#include "t_os_test.h"

static int _os_test_udelay(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                           orvan_ioctl_packet *out)
{
    out->status = t_os_test_udelay(context->os_test, in->data.values[0]);
    return 1;
}

static int _os_test_spinlock_lock_unlock(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                         orvan_ioctl_packet *out)
{
    (void)in;
    out->status = t_os_test_spinlock_lock_unlock(context->os_test);
    return 1;
}

static int _os_test_mutex_lock_unlock(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                      orvan_ioctl_packet *out)
{
    (void)in;
    out->status = t_os_test_mutex_lock_unlock(context->os_test);
    return 1;
}

static int _os_test_wait_for_timer(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                   orvan_ioctl_packet *out)
{
    out->status = t_os_test_wait_for_timer(context->os_test, in->data.values[0]);
    return 1;
}

static int _os_test_user_memory_access(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in,
                                       orvan_ioctl_packet *out)
{
    uintptr_t address;

    if (!orvan_user_address(in->data.values[0], in->data.values[1], &address)) {
        orvan_log_error(context->log, "ioctl: _os_test_user_memory_access(): address conversion failed");
        out->status = ApiAddressConversionError;
        return 1;
    }
    out->status = t_os_test_user_memory_access(context->os_test, address, in->data.values[2],
                                               (uint8_t)in->data.values[3]);
    return 1;
}

static int _os_test_crash(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    (void)context;
    (void)in;
    out->status = ApiUnsupportedFunction;
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_OS_TEST_UDELAY, IOCTL_DATA_VALUES, _os_test_udelay},
    {ORVAN_OS_TEST_SPINLOCK_LOCK_UNLOCK, IOCTL_DATA_NONE, _os_test_spinlock_lock_unlock},
    {ORVAN_OS_TEST_MUTEX_LOCK_UNLOCK, IOCTL_DATA_NONE, _os_test_mutex_lock_unlock},
    {ORVAN_OS_TEST_WAIT_FOR_TIMER, IOCTL_DATA_VALUES, _os_test_wait_for_timer},
    {ORVAN_OS_TEST_USER_MEMORY_ACCESS, IOCTL_DATA_VALUES, _os_test_user_memory_access},
    {ORVAN_OS_TEST_CRASH, IOCTL_DATA_NONE, _os_test_crash},
};

const struct orvan_ioctl_group orvan_ioctl_group_os_test = ORVAN_IOCTL_GROUP("os_test", rows);
