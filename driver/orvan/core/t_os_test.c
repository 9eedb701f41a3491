/* Self-tests of the OS services, run by user mode through control requests. */
#include "t_os_test.h"

#include "t_mem.h"

/* Exercises the delay, spin lock, mutex, timer wait and user-memory services one at a time and
   turns each outcome into an api_status. The tests share one object that t_os_test_init prepares;
   its armed flag, guarded by the spin lock, is set by the timer wait and cleared by the expiry
   callback. The timer hands that callback only the embedded client, so the object is recovered by
   subtracting the client's offset within it. Delay, wait and memory size are checked against fixed
   limits before anything is started or locked. */
static struct t_os_test *test_of_timer_client(struct t_timer_client *client)
{
    return (struct t_os_test *)((char *)client - offsetof(struct t_os_test, timer_client));
}

/* The test timer's expiry: clears armed and wakes the waiter; no re-arm. */
static int t_os_test_timer_expired(struct t_timer_client *client)
{
    struct t_os_test *test = test_of_timer_client(client);

    orvan_log_info(test->log, "os_test: timer expired");
    /* The flag is cleared before the signal, because a waiter woken while armed is still 1 would
       find its condition false. Signalling after the release means the woken waiter does not meet
       a lock still held here. */
    t_spinlock_acquire(&test->lock);
    test->armed = 0;
    t_spinlock_release(&test->lock);
    t_cond_signal(&test->cond);
    return 1;
}

static const struct t_timer_client_ops t_os_test_timer_ops = {t_os_test_timer_expired};

/* Condition given to t_cond_init: it turns true once armed is 0. */
static int t_os_test_not_armed(void *argument)
{
    struct t_os_test *test = (struct t_os_test *)argument;

    orvan_log_info(test->log, "os_test: cond-func");
    return !test->armed;
}

t_status t_os_test_init(struct t_os_test *test, orvan_os_device *device, const struct orvan_log *log)
{
    t_status status;

    test->timer_client.ops = &t_os_test_timer_ops;
    test->log = log;
    test->armed = 0;
    t_spinlock_init(&test->lock);
    status = t_mutex_init(&test->mutex, ORVAN_LOCK_ORDER_NONE, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    t_cond_init(&test->cond, t_os_test_not_armed, test, log);
    return t_timer_init(&test->timer, &test->timer_client, device, log);
}

void t_os_test_destroy(struct t_os_test *test)
{
    t_cond_destroy(&test->cond);
    t_mutex_destroy(&test->mutex);
}

uint32_t t_os_test_udelay(struct t_os_test *test, uint32_t microseconds)
{
    /* The limit itself passes: 1000000 us is delayed, 1000001 us is refused. */
    if (microseconds > T_OS_TEST_UDELAY_MAX_US) {
        orvan_log_error(test->log, "t_os_test_udelay: %u us is more than %u us", (unsigned)microseconds,
                        (unsigned)T_OS_TEST_UDELAY_MAX_US);
        return ApiInvalidValue;
    }
    orvan_log_info(test->log, "t_os_test_udelay: %d", (int)microseconds);
    orvan_udelay(microseconds);
    orvan_log_info(test->log, "t_os_test_udelay: done");
    return ApiSuccess;
}

uint32_t t_os_test_spinlock_lock_unlock(struct t_os_test *test)
{
    orvan_log_info(test->log, "t_os_test_spinlock_lock_unlock");
    /* The lock protects nothing in this test; it passes by getting through the pair and returning. */
    t_spinlock_acquire(&test->lock);
    t_spinlock_release(&test->lock);
    return ApiSuccess;
}

uint32_t t_os_test_mutex_lock_unlock(struct t_os_test *test)
{
    orvan_log_info(test->log, "t_os_test_mutex_lock_unlock");
    t_mutex_acquire(&test->mutex);
    t_mutex_release(&test->mutex);
    return ApiSuccess;
}

uint32_t t_os_test_wait_for_timer(struct t_os_test *test, uint32_t milliseconds)
{
    struct t_cond_wait wait;
    t_status status;

    /* The wait holds the board's requests behind it: bounded as the delay. */
    if (milliseconds > T_OS_TEST_TIMER_MAX_MS) {
        orvan_log_error(test->log, "t_os_test_wait_for_timer: %u ms is more than %u ms", (unsigned)milliseconds,
                        (unsigned)T_OS_TEST_TIMER_MAX_MS);
        return ApiInvalidValue;
    }
    orvan_log_info(test->log, "t_os_test_wait_for_timer: %u", (unsigned)milliseconds);
    /* Setting armed and starting the timer under one hold of the lock keeps even a 0 ms expiry
       from clearing the flag too early. Were armed set after the expiry had run, nothing would
       clear it again and the wait's condition would stay false. */
    t_spinlock_acquire(&test->lock);
    test->armed = 1;
    t_timer_start(&test->timer, milliseconds);
    status = t_cond_wait_spinlock(&test->cond, &test->lock, &wait);
    /* An interrupted wait comes back without the spin lock, hence the fresh acquire. Stopping the
       timer and clearing armed leaves the object idle for the next test. */
    if (status == ORVAN_STATUS_ALERTED) {
        t_timer_stop(&test->timer);
        t_spinlock_acquire(&test->lock);
        test->armed = 0;
        t_spinlock_release(&test->lock);
        return ApiInterruptedSystemCall;
    }
    if (!ORVAN_SUCCESS(status))
        return ApiFixmeError;
    /* A successful wait returns with the spin lock held again. */
    t_spinlock_release(&test->lock);
    return ApiSuccess;
}

uint32_t t_os_test_user_memory_access(struct t_os_test *test, uintptr_t user_address, uint32_t size,
                                      uint8_t pattern)
{
    struct t_mem mem;
    uint8_t *copy;
    uint32_t i;
    uint32_t status;

    orvan_log_info(test->log, "t_os_test_user_memory_access()");
    if (size > T_OS_TEST_USER_MEMORY_MAX) {
        orvan_log_error(test->log, "t_os_test_user_memory_access(): size %u is more than %u",
                        (unsigned)size, (unsigned)T_OS_TEST_USER_MEMORY_MAX);
        return ApiInvalidValue;
    }
    t_mem_init(&mem, test->log);
    if (t_mem_init_usermem(&mem, user_address, size) != ApiSuccess)
        return ApiFixmeError;
    /* Only what was locked is touched. */
    size = t_mem_size(&mem);
    /* One byte is requested for a zero size, so that a NULL result can only mean that memory ran
       out. */
    copy = (uint8_t *)orvan_pool_alloc(size ? size : 1, ORVAN_POOL_TAG);
    if (!copy) {
        orvan_log_error(test->log, "t_os_test_user_memory_access(): out of memory (%u bytes)", (unsigned)size);
        t_mem_free(&mem);
        return ApiMemoryError;
    }
    status = ApiSuccess;
    if (!t_mem_copy_from(&mem, 0, copy, size)) {
        status = ApiFixmeError;
    } else {
        for (i = 0; i < size; i++) {
            if (copy[i] != pattern) {
                orvan_log_error(test->log, "t_os_test_user_memory_access(): [%u]==0x%x != 0x%x", (unsigned)i,
                                (unsigned)copy[i], (unsigned)pattern);
                status = ApiFailed;
                break;
            }
        }
        /* Bytes are written back only after all of them matched, so a mismatch leaves the user's
           buffer as it was. Each byte goes up by one modulo 256: pattern 0x41 comes back as 0x42,
           and 0xFF as 0x00. */
        if (status == ApiSuccess) {
            for (i = 0; i < size; i++)
                copy[i] = (uint8_t)(copy[i] + 1);
            if (!t_mem_copy_to(&mem, 0, copy, size))
                status = ApiFixmeError;
        }
    }
    orvan_pool_free(copy, ORVAN_POOL_TAG);
    t_mem_free(&mem);
    return status;
}
