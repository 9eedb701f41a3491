/*
 * The OS test object: self-tests of the OS services that user mode runs
 * through control requests.
 */
#ifndef T_OS_TEST_H
#define T_OS_TEST_H

#include "t_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Limits of the tests user mode may ask for. */
#define T_OS_TEST_UDELAY_MAX_US 1000000u               /* one second */
#define T_OS_TEST_TIMER_MAX_MS 1000u                   /* one second, as the delay */
#define T_OS_TEST_USER_MEMORY_MAX (1024u * 1024u)      /* bytes of pool for a copy */

struct t_os_test {
    struct t_timer_client timer_client; /* its operations table, called by the test timer */
    t_mutex mutex;
    t_spinlock lock;
    int armed;
    struct t_timer timer;
    struct t_cond cond;
    const struct orvan_log *log;
};

t_status t_os_test_init(struct t_os_test *test, orvan_os_device *device, const struct orvan_log *log);
void t_os_test_destroy(struct t_os_test *test);

/* Each answers an api_status. */
uint32_t t_os_test_udelay(struct t_os_test *test, uint32_t microseconds);
uint32_t t_os_test_spinlock_lock_unlock(struct t_os_test *test);
uint32_t t_os_test_mutex_lock_unlock(struct t_os_test *test);
uint32_t t_os_test_wait_for_timer(struct t_os_test *test, uint32_t milliseconds);
uint32_t t_os_test_user_memory_access(struct t_os_test *test, uintptr_t user_address, uint32_t size,
                                      uint8_t pattern);

#ifdef __cplusplus
}
#endif

#endif /* T_OS_TEST_H */
