/*
 * t_i2c_txn: clock-source and bus ownership of the calling threads.
 *
 * A thread first owns the clock source, then owns the bus from its start
 * condition to its stop condition; others wait for the bus. Every field is
 * read and written under the spin lock; byte transfers run without it, but
 * only in the thread that owns the bus. The bus-free condition is an
 * auto-reset event: one release wakes one waiter.
 */
#include "t_i2c_parts.h"

/* ---- Helpers ------------------------------------------------------------------ */

static int txn_bus_is_free(void *argument)
{
    return ((struct t_i2c_txn *)argument)->bus_owner == NULL;
}

static struct t_i2c_txn *txn_of_timer_client(struct t_timer_client *client)
{
    return (struct t_i2c_txn *)((char *)client - offsetof(struct t_i2c_txn, timer_client));
}

/* Disarms the hang check (spin lock held). The expiry takes the spin lock
 * itself, so the stop does not wait for one that runs; that expiry then
 * finds the owner it was armed for gone and does nothing. */
static void txn_disarm_hangcheck(struct t_i2c_txn *txn)
{
    if (txn->hangcheck_owner) {
        (void)t_os_timer_stop(&txn->hangcheck.os, 0);
        txn->hangcheck_owner = NULL;
    }
}

/* Waits until the bus has no owner, spin lock held. 512 with the lock held;
 * 784 or 772 with the lock released. */
static uint32_t txn_wait_bus(struct t_i2c_txn *txn, uint32_t *sleeps)
{
    struct t_cond_wait wait;
    t_status status = t_cond_wait_spinlock(&txn->bus_free, &txn->lock, &wait);

    *sleeps += wait.waits;
    if (status == ORVAN_STATUS_ALERTED) {
        orvan_log_info(txn->log, "i2c txn: wait bus: interrupted");
        return ApiInterruptedSystemCall;
    }
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(txn->log, "i2c txn: wait bus: event/spinlock wait error");
        return ApiFixmeError;
    }
    return ApiSuccess;
}

/* Releases the spin lock. A caller that was woken for a free bus and leaves
 * without taking it passes the wake-up on, so that another waiter does not
 * sleep on while the bus is free. */
static void txn_unlock(struct t_i2c_txn *txn, uint32_t sleeps)
{
    int pass_on = sleeps > 0 && txn->bus_owner == NULL;

    t_spinlock_release(&txn->lock);
    if (pass_on)
        t_cond_signal(&txn->bus_free);
}

/* ---- Hang check ------------------------------------------------------------------ */

static int txn_hangcheck_expired(struct t_timer_client *client)
{
    struct t_i2c_txn *txn = txn_of_timer_client(client);
    t_thread_ref owner = NULL;

    t_spinlock_acquire(&txn->lock);
    if (txn->bus_owner && txn->bus_owner == txn->hangcheck_owner) {
        owner = txn->bus_owner;
        txn->bus_owner = NULL;
        txn->hangcheck_owner = NULL;
    }
    t_spinlock_release(&txn->lock);
    if (owner) {
        orvan_log_warning(txn->log, "i2c txn: bus hangcheck: killing owning process");
        /* Where the platform cannot end the thread, it only loses the bus. */
        (void)orvan_kill_thread(owner);
        t_cond_signal(&txn->bus_free);
    }
    return 1; /* one shot */
}

static const struct t_timer_client_ops txn_hangcheck_ops = {txn_hangcheck_expired};

/* ---- Life ------------------------------------------------------------------------------ */

t_status t_i2c_txn_init(struct t_i2c_txn *txn, struct t_i2c_wb *wb, orvan_os_device *device,
                        const struct orvan_log *log)
{
    t_status status;

    txn->timer_client.ops = &txn_hangcheck_ops;
    txn->wb = wb;
    txn->log = log;
    t_spinlock_init(&txn->lock);
    txn->clock_owner = NULL;
    txn->clock_source = 0;
    txn->saved_clock_owner = NULL;
    txn->saved_clock_source = 0;
    txn->bus_owner = NULL;
    txn->hangcheck_ms = 0;
    txn->hangcheck_owner = NULL;
    t_cond_init(&txn->bus_free, txn_bus_is_free, txn, log);
    status = t_timer_init(&txn->hangcheck, &txn->timer_client, device, log);
    txn->hangcheck_created = ORVAN_SUCCESS(status);
    return status;
}

void t_i2c_txn_destroy(struct t_i2c_txn *txn)
{
    if (txn->hangcheck_created)
        t_timer_stop(&txn->hangcheck);
    txn->hangcheck_created = 0;
    t_cond_destroy(&txn->bus_free);
}

/* ---- Ownership ----------------------------------------------------------------------------- */

uint32_t t_i2c_txn_lock_clock(struct t_i2c_txn *txn, uint32_t source, uint32_t *sleeps)
{
    t_thread_ref me = orvan_current_thread();
    uint32_t slept = 0;
    uint32_t status;

    t_spinlock_acquire(&txn->lock);
    if (txn->bus_owner == me) {
        /* It must not wait for the bus it holds itself: refused, nothing changes. */
        t_spinlock_release(&txn->lock);
        orvan_log_error(txn->log, "i2c txn: lock clk: changing clocksource while holding bus; killing");
        if (sleeps)
            *sleeps = 0;
        return ApiI2CBusStillBusy;
    }
    status = txn_wait_bus(txn, &slept);
    if (sleeps)
        *sleeps = slept;
    if (status != ApiSuccess)
        return status;
    status = t_i2c_wb_set_clock_source(txn->wb, source);
    if (status != ApiSuccess) {
        txn_unlock(txn, slept);
        orvan_log_error(txn->log, "i2c txn: lock clk: cannot set clocksource (wanted to set to %d)", (int)source);
        return status;
    }
    txn->clock_owner = me;
    txn->clock_source = source;
    txn_unlock(txn, slept);
    return ApiSuccess;
}

uint32_t t_i2c_txn_lock_bus(struct t_i2c_txn *txn, uint32_t *sleeps)
{
    t_thread_ref me = orvan_current_thread();
    char caller[ORVAN_THREAD_NAME_SIZE];
    char other[ORVAN_THREAD_NAME_SIZE];
    uint32_t slept = 0;
    uint32_t status;

    orvan_thread_name(me, caller, sizeof caller);
    if (sleeps)
        *sleeps = 0;
    t_spinlock_acquire(&txn->lock);
    if (txn->bus_owner == me && txn->hangcheck_ms > 0)
        txn_disarm_hangcheck(txn); /* armed again below */
    if (txn->bus_owner && txn->bus_owner != me) {
        orvan_thread_name(txn->bus_owner, other, sizeof other);
        orvan_log_info(txn->log, "i2c txn: lock bus: %s waits for %s", caller, other);
        status = txn_wait_bus(txn, &slept);
        if (sleeps)
            *sleeps = slept;
        if (status != ApiSuccess)
            return status;
    }
    if (!txn->clock_owner) {
        txn_unlock(txn, slept);
        orvan_log_error(txn->log, "i2c txn: thread %s cannot acquire bus without clocksource", caller);
        return ApiI2CClocksourceNotOwned;
    }
    if (txn->clock_owner != me) {
        orvan_thread_name(txn->clock_owner, other, sizeof other);
        txn_unlock(txn, slept);
        orvan_log_error(txn->log, "i2c txn: thread %s cannot acquire bus; clocksource acquired by %s", caller,
                        other);
        return ApiI2CClocksourceNotOwned;
    }
    if (txn->bus_owner == me)
        orvan_log_info(txn->log, "i2c txn: thread %s already owns bus (repeated start?), ignoring", caller);
    else
        txn->bus_owner = me;
    if (txn->hangcheck_ms > 0) {
        txn->hangcheck_owner = me;
        t_timer_start(&txn->hangcheck, (uint32_t)txn->hangcheck_ms);
    }
    t_spinlock_release(&txn->lock);
    return ApiSuccess;
}

uint32_t t_i2c_txn_release_bus(struct t_i2c_txn *txn)
{
    t_thread_ref me = orvan_current_thread();
    t_thread_ref owner;
    char name[ORVAN_THREAD_NAME_SIZE];

    t_spinlock_acquire(&txn->lock);
    owner = txn->bus_owner;
    if (owner == me) {
        txn->bus_owner = NULL;
        txn_disarm_hangcheck(txn);
        t_spinlock_release(&txn->lock);
        t_cond_signal(&txn->bus_free);
        return ApiSuccess;
    }
    t_spinlock_release(&txn->lock);
    if (!owner) {
        orvan_log_error(txn->log, "i2c txn release bus: bus not owned");
    } else {
        orvan_thread_name(owner, name, sizeof name);
        orvan_log_error(txn->log, "i2c txn release bus: bus not owned (owner %s)", name);
    }
    return ApiI2CBusNotOwned;
}

int t_i2c_txn_owns_bus(struct t_i2c_txn *txn)
{
    t_thread_ref me = orvan_current_thread();
    int mine;

    t_spinlock_acquire(&txn->lock);
    mine = txn->bus_owner == me;
    t_spinlock_release(&txn->lock);
    return mine;
}

t_thread_ref t_i2c_txn_bus_owner_of(struct t_i2c_txn *txn)
{
    t_thread_ref owner;

    t_spinlock_acquire(&txn->lock);
    owner = txn->bus_owner;
    t_spinlock_release(&txn->lock);
    return owner;
}

t_thread_ref t_i2c_txn_clock_owner(struct t_i2c_txn *txn)
{
    t_thread_ref owner;

    t_spinlock_acquire(&txn->lock);
    owner = txn->clock_owner;
    t_spinlock_release(&txn->lock);
    return owner;
}

uint32_t t_i2c_txn_clock_source(struct t_i2c_txn *txn)
{
    uint32_t source;

    t_spinlock_acquire(&txn->lock);
    source = txn->clock_source;
    t_spinlock_release(&txn->lock);
    return source;
}

void t_i2c_txn_set_hangcheck(struct t_i2c_txn *txn, int32_t milliseconds)
{
    t_spinlock_acquire(&txn->lock);
    txn->hangcheck_ms = milliseconds < 0 ? 0 : milliseconds;
    t_spinlock_release(&txn->lock);
}

int32_t t_i2c_txn_hangcheck(struct t_i2c_txn *txn)
{
    int32_t milliseconds;

    t_spinlock_acquire(&txn->lock);
    milliseconds = txn->hangcheck_ms;
    t_spinlock_release(&txn->lock);
    return milliseconds;
}

void t_i2c_txn_detach(struct t_i2c_txn *txn)
{
    t_thread_ref me = orvan_current_thread();
    char name[ORVAN_THREAD_NAME_SIZE];
    int freed = 0;

    orvan_thread_name(me, name, sizeof name);
    t_spinlock_acquire(&txn->lock);
    if (txn->saved_clock_owner == me) {
        orvan_log_info(txn->log, "t_i2c_txn_detach_current: detaching saved clocksource owner %s", name);
        txn->saved_clock_owner = NULL;
        txn->saved_clock_source = 0;
    } else if (txn->clock_owner == me) {
        orvan_log_info(txn->log, "t_i2c_txn_detach_current: detaching clocksource owner %s", name);
        txn->clock_owner = NULL;
        txn->clock_source = 0;
    }
    if (txn->bus_owner == me) {
        orvan_log_info(txn->log, "t_i2c_txn_detach_current: detaching bus owner %s", name);
        txn->bus_owner = NULL;
        txn_disarm_hangcheck(txn);
        freed = 1;
    }
    if (txn->hangcheck_ms) {
        orvan_log_info(txn->log, "t_i2c_txn_detach_current: resetting hangcheck timeout to default");
        txn->hangcheck_ms = 0;
    }
    t_spinlock_release(&txn->lock);
    if (freed)
        t_cond_signal(&txn->bus_free);
}

/* ---- The forms the rest of the core uses (t_i2c.h) ------------------------------------------- */

t_thread_ref t_i2c_txn_bus_owner(struct t_i2c_block *block)
{
    return t_i2c_txn_bus_owner_of(&block->txn);
}

void t_i2c_txn_detach_current(struct t_i2c_block *block)
{
    t_i2c_txn_detach(&block->txn);
}
