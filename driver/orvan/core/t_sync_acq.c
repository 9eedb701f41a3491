/* t_sync_acq: the synchronous acquisition object and the public parameters. */
#include "t_sync_acq.h"

/* Drives a synchronous acquisition into a ring in user memory, from configuring through locking
   and running to reading and consuming samples. The state moves from init to configuring,
   allocated and running, and nearly every operation checks it together with the owning process
   under one mutex. Editable parameters are what the caller sets; locking the memory copies them to
   the live ones, which the stream and the sample arithmetic use. The stream session signals data
   and overflows through a condition that waiting callers sleep on. When the owner goes away, the
   run is stopped and the object returns to init. */
#define SYNC_PAGE_SIZE 4096u

const char *t_sync_state_name(enum t_sync_state state)
{
    switch (state) {
    case T_SYNC_INIT:
        return "init";
    case T_SYNC_CONFIGURING:
        return "configuring";
    case T_SYNC_ALLOCATED:
        return "allocated";
    case T_SYNC_RUNNING:
        return "running";
    }
    return "Oh bummer";
}

/* Expands to two arguments, matching the "%s(%s)" that opens the log formats. It evaluates its
   parameter twice and reads the state, so it belongs where the state is stable. */
#define SYNC_NAME(sync) (sync)->name, t_sync_state_name((sync)->state)

/* Scan size x block size x block count, in 64 bits (more than 32 bits
 * cannot be locked). */
static uint64_t total_of(const struct sync_buffer_params *p)
{
    uint64_t total = (uint64_t)p->scan_size * p->block_size;

    /* Two 32-bit factors always fit in 64 bits, but a third may not: 2^20 x 2^20 x 2^24 is 2^64
       and would wrap to 0. Returning one more than the maximum early keeps such a size
       recognisable as too large. */
    if (total > T_MEM_MAX_SIZE)
        return T_MEM_MAX_SIZE + 1;
    return total * p->block_count;
}

/* The owner test of the owner-only operations: the object must have an
 * owner and the calling process must be it. */
static int sync_owner_test(struct t_sync_acq *sync, const char *text)
{
    /* The three outcomes are kept apart for the log only; callers get 0 for a missing owner and
       for a foreign one alike. */
    t_process_ref caller = orvan_current_process();

    if (!sync->owner.owner)
        orvan_log_error(sync->log, "%s(%s): %s: the object has no owner", SYNC_NAME(sync), text);
    else if (sync->owner.owner != caller)
        orvan_log_error(sync->log, "%s(%s): %s: owner %p, current %p", SYNC_NAME(sync), text,
                        (const void *)sync->owner.owner, (const void *)caller);
    else
        return 1;
    return 0;
}

/* For the operations any process may call on an unowned object: refuses
 * a caller that is not the owner of an owned one. */
static int sync_other_owner(struct t_sync_acq *sync, const char *text)
{
    t_process_ref caller = orvan_current_process();

    if (!sync->owner.owner || sync->owner.owner == caller)
        return 0;
    orvan_log_error(sync->log, "%s(%s): %s: owner %p, current %p", SYNC_NAME(sync), text,
                    (const void *)sync->owner.owner, (const void *)caller);
    return 1;
}

/* ---- The consumer of the stream session ----------------------------------------- */

static struct t_sync_acq *of_consumer(struct t_roller_consumer *consumer)
{
    /* Steps back from the embedded consumer member to the object around it, so the pointer must be
       the one handed to t_roller_init by t_sync_acq_init. */
    return (struct t_sync_acq *)((char *)consumer - offsetof(struct t_sync_acq, consumer));
}

/* Carries no data and changes no state: the woken waiter asks the session itself for the byte
   count and the overflow flag. The overflow callback works the same way. */
static void sync_data_available(struct t_roller_consumer *consumer)
{
    t_cond_signal(&of_consumer(consumer)->cond);
}

static void sync_overflow(struct t_roller_consumer *consumer)
{
    t_cond_signal(&of_consumer(consumer)->cond);
}

static const struct t_roller_consumer_ops sync_consumer_ops = {
    NULL, NULL, sync_data_available, sync_overflow,
};

static void sync_owner_gone(struct t_owner *entry);

static const struct t_owner_ops sync_owner_ops = {NULL, NULL, sync_owner_gone};

/* The wait ends on data, an overflow or the end of the run; under the mutex. */
static int sync_wait_done(void *argument)
{
    struct t_sync_acq *sync = (struct t_sync_acq *)argument;
    int overflow;
    uint32_t bytes;

    /* A run that has ended also satisfies the wait, otherwise a sleeper would stay blocked after
       sync_partial_close or the owner's cleanup. The waiter must therefore check the state again
       when it wakes. */
    if (sync->state != T_SYNC_RUNNING)
        return 1;
    bytes = t_roller_available(&sync->session, &overflow);
    return overflow || bytes > 0;
}

/* ---- Life ------------------------------------------------------------------------ */

t_status t_sync_acq_init(struct t_sync_acq *sync, const char *name, struct t_strategy *strategy,
                         t_atomic *session_counter, orvan_os_device *device, struct t_owner_list *owners,
                         const struct orvan_log *log)
{
    t_status status;

    /* Zeroing comes first because the following steps rely on it: no owner, no live parameters and
       session identifier 0. */
    memset(sync, 0, sizeof *sync);
    sync->consumer.ops = &sync_consumer_ops;
    t_owner_init(&sync->owner, &sync_owner_ops);
    sync->name = name;
    sync->device = device;
    sync->log = log;
    sync->state = T_SYNC_INIT;
    sync->session_counter = session_counter;
    sync->owners = owners;
    sync->params.log = log;
    t_mem_init(&sync->params.mem, log);
    sync->strategy = strategy;
    status = t_mutex_init(&sync->mutex, ORVAN_LOCK_ORDER_ACQUISITION, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    /* The mutex and the session are the two steps that can fail, and a session failure destroys
       the mutex again. The object joins the owner list only at the end, so a failed init leaves no
       entry there that points to a half-built object. */
    status = t_roller_init(&sync->session, &sync->consumer, strategy, log);
    if (!ORVAN_SUCCESS(status)) {
        t_mutex_destroy(&sync->mutex);
        return status;
    }
    t_cond_init(&sync->cond, sync_wait_done, sync, log);
    t_owner_list_add(owners, &sync->owner);
    return ORVAN_STATUS_SUCCESS;
}

/* Unlocks the memory and clears the live parameters; under the mutex. */
static void sync_release_memory(struct t_sync_acq *sync)
{
    /* The live flag tells whether memory is locked, so a second call does nothing. The stream must
       be stopped before this runs, because it transfers into this memory. */
    if (sync->params.live) {
        t_mem_free(&sync->params.mem);
        memset(&sync->params.live_params, 0, sizeof sync->params.live_params);
        sync->params.live = 0;
    }
}

void t_sync_acq_destroy(struct t_sync_acq *sync)
{
    t_mutex_acquire(&sync->mutex);
    if (sync->state == T_SYNC_RUNNING) {
        orvan_log_error(sync->log, "%s(%s): destroy while running", SYNC_NAME(sync));
        /* The stream stops before the memory below is unlocked; in the other order a transfer
           could still be writing into pages that were given back. */
        t_roller_stop_session(&sync->session);
    }
    sync_release_memory(sync);
    if (sync->owner.owner)
        orvan_log_error(sync->log, "%s(%s): destroy while owned", SYNC_NAME(sync));
    sync->state = T_SYNC_INIT;
    t_mutex_release(&sync->mutex);
    t_roller_destroy(&sync->session);
    /* The owner callback takes the mutex, so the entry leaves the list before the mutex is
       destroyed. */
    t_owner_list_remove(sync->owners, &sync->owner);
    t_cond_destroy(&sync->cond);
    t_mutex_destroy(&sync->mutex);
}

/* ---- Configuring ------------------------------------------------------------------- */

/* In init the caller becomes the owner; otherwise only the owner may. */
static uint32_t sync_configure_access(struct t_sync_acq *sync, const char *text)
{
    if (sync->state == T_SYNC_INIT)
        return ApiSuccess;
    return sync_owner_test(sync, text) ? ApiSuccess : ApiNotOwner;
}

static void sync_configured(struct t_sync_acq *sync)
{
    /* Only the first setter claims the object and moves it on. Later setters keep the state, so
       editing a parameter does not throw an allocated or running object back to configuring. */
    if (sync->state == T_SYNC_INIT) {
        (void)t_owner_claim(&sync->owner);
        sync->state = T_SYNC_CONFIGURING;
    }
}

/* Checks everything before storing, so a refused call leaves the former editable set whole. An
   address of 0 skips the memory checks and is stored, but sync_lock_memory refuses it later. Live
   parameters are not touched: a change made while allocated or running takes effect only when
   memory is locked anew. */
uint32_t sync_set_editable_params(struct t_sync_acq *sync, uintptr_t user_address, uint32_t scan_size,
                                  uint32_t block_size, uint32_t block_count)
{
    struct sync_buffer_params p;
    uint32_t status;

    p.user_address = user_address;
    p.scan_size = scan_size;
    p.block_size = block_size;
    p.block_count = block_count;
    t_mutex_acquire(&sync->mutex);
    orvan_log_info(sync->log, "%s(%s): sync_set_editable_params", SYNC_NAME(sync));
    status = sync_configure_access(sync, "sync_set_editable_params: not owner");
    if (status == ApiSuccess && user_address) {
        if (!t_mem_range_fits(user_address, total_of(&p))) {
            orvan_log_error(sync->log, "set user memory: overflow");
            status = ApiMemoryError;
        } else if (user_address % SYNC_PAGE_SIZE) {
            /* The address must be a multiple of 4096: 0x12345000 passes, while 0x12345010 leaves a
               remainder of 16 and is refused. */
            orvan_log_error(sync->log, "set user memory: %p is not page aligned", (void *)user_address);
            status = ApiMemoryError;
        }
    }
    if (status == ApiSuccess) {
        sync->params.editable = p;
        sync_configured(sync);
    }
    t_mutex_release(&sync->mutex);
    return status;
}

/* One of the three single setters. */
static uint32_t sync_set_one(struct t_sync_acq *sync, uint32_t *field_of_editable, uint32_t value, const char *what)
{
    uint32_t status;

    t_mutex_acquire(&sync->mutex);
    orvan_log_info(sync->log, "%s(%s): %s", SYNC_NAME(sync), what);
    /* In init there is no owner to compare with, so the access test and its message text are
       needed only in the later states. */
    if (sync->state == T_SYNC_INIT) {
        status = ApiSuccess;
    } else {
        char text[40];

        (void)orvan_format(text, sizeof text, "%s: not owner", what);
        status = sync_configure_access(sync, text);
    }
    if (status == ApiSuccess) {
        *field_of_editable = value;
        sync_configured(sync);
    }
    t_mutex_release(&sync->mutex);
    return status;
}

uint32_t sync_set_scan_size(struct t_sync_acq *sync, uint32_t value)
{
    return sync_set_one(sync, &sync->params.editable.scan_size, value, "set_scan_size");
}

uint32_t sync_set_block_size(struct t_sync_acq *sync, uint32_t value)
{
    return sync_set_one(sync, &sync->params.editable.block_size, value, "set_block_size");
}

uint32_t sync_set_block_count(struct t_sync_acq *sync, uint32_t value)
{
    return sync_set_one(sync, &sync->params.editable.block_count, value, "set_block_count");
}

/* ---- Memory and the run ---------------------------------------------------------------- */

/* Locks the configured ring (once); under the mutex. */
static uint32_t sync_lock_memory(struct t_sync_acq *sync)
{
    const struct sync_buffer_params *e = &sync->params.editable;
    uint64_t total = total_of(e);

    /* Memory that is already locked is kept along with the parameters it was locked with, even if
       the editable ones have changed since. */
    if (sync->params.live)
        return ApiSuccess;
    if (sync->params.mem.locked) {
        orvan_log_error(sync->log, "%s(%s): memory locked without live parameters", SYNC_NAME(sync));
        return ApiFixmeError;
    }
    /* Any one of the three sizes being 0 makes the total 0, so this catches a setting that was
       never made as well as a missing address. */
    if (!e->user_address || total == 0) {
        orvan_log_error(sync->log, "no memory configured; user_addr=%p, scan_size=%d, block_size=%d, block_count=%d",
                        (void *)e->user_address, (int)e->scan_size, (int)e->block_size, (int)e->block_count);
        return ApiMemoryError;
    }
    if (!t_mem_range_fits(e->user_address, total)) {
        orvan_log_error(sync->log, "set user memory: overflow");
        return ApiMemoryError;
    }
    orvan_log_info(sync->log, "setting up DMA; address: %lx, scan_size: %d, block_size: %d, block_count: %d",
                   (unsigned long)e->user_address, (int)e->scan_size, (int)e->block_size, (int)e->block_count);
    if (t_mem_init_usermem(&sync->params.mem, e->user_address, (uint32_t)total) != ApiSuccess) {
        orvan_log_error(sync->log, "sync alloc: OS error (yields ApiFixmeError)");
        return ApiFixmeError;
    }
    /* The live copy is taken only after locking succeeded. From here on the stream, the sample
       counts and the positions follow this copy and not the editable values. */
    sync->params.live_params = *e;
    sync->params.live = 1;
    return ApiSuccess;
}

uint32_t sync_dma_alloc(struct t_sync_acq *sync)
{
    uint32_t status;

    t_mutex_acquire(&sync->mutex);
    /* An object that is already allocated is refused too, so this is not a way to lock changed
       parameters; sync_partial_close has to come first. When locking fails the state stays
       configuring, and the owner can correct the parameters and try again. */
    if (sync->state != T_SYNC_CONFIGURING) {
        orvan_log_error(sync->log, "%s(%s): dma_alloc: bad state", SYNC_NAME(sync));
        status = ApiMemoryError;
    } else if (!sync_owner_test(sync, "dma_alloc: not owner")) {
        status = ApiNotOwner;
    } else {
        status = sync_lock_memory(sync);
        if (status == ApiSuccess)
            sync->state = T_SYNC_ALLOCATED;
        else
            orvan_log_error(sync->log, "%s(%s): dma_alloc failed", SYNC_NAME(sync));
    }
    t_mutex_release(&sync->mutex);
    return status;
}

/* A new identifier of the board-wide counter (never 0). */
static uint32_t sync_next_session_id(t_atomic *counter)
{
    uint32_t id = (uint32_t)orvan_atomic_inc_return(counter);

    /* After 0xFFFFFFFF the 32-bit counter yields 0, which stands for no session, so a second step
       is taken and yields 1. */
    if (id == 0)
        id = (uint32_t)orvan_atomic_inc_return(counter);
    return id;
}

/* An explicit sync_dma_alloc beforehand is optional: from configuring, the memory is locked here
   on the way. Init and running are refused. */
uint32_t sync_start_session(struct t_sync_acq *sync)
{
    uint32_t status = ApiSuccess;
    uint32_t id;

    t_mutex_acquire(&sync->mutex);
    orvan_log_info(sync->log, "%s(%s): start_session", SYNC_NAME(sync));
    switch (sync->state) {
    case T_SYNC_CONFIGURING:
    case T_SYNC_ALLOCATED:
        if (!sync_owner_test(sync, "start_session: not owner")) {
            status = ApiNotOwner;
            break;
        }
        if (sync->state == T_SYNC_CONFIGURING) {
            status = sync_lock_memory(sync);
            if (status != ApiSuccess) {
                orvan_log_error(sync->log, "%s(%s): start_session: cannot allocate memory", SYNC_NAME(sync));
                break;
            }
            /* Recorded before the stream starts, so if the start fails the object stays allocated
               with its memory locked, and another call goes straight to the stream. */
            sync->state = T_SYNC_ALLOCATED;
        }
        id = sync_next_session_id(sync->session_counter);
        /* The live block size becomes the strategy's a and the live scan size its unit. Editable
           values could by now describe a ring other than the locked one. */
        if (!t_roller_start_session(&sync->session, id, &sync->params.mem, sync->params.live_params.block_size,
                                    sync->params.live_params.scan_size)) {
            /* Running without data would leave every wait blocked. */
            orvan_log_error(sync->log, "%s(%s): start_session: the stream did not start", SYNC_NAME(sync));
            status = ApiMemoryError;
            break;
        }
        /* The identifier and the running state are stored only once the stream has started; an
           identifier used for a failed start is simply skipped. */
        sync->session_id = id;
        sync->state = T_SYNC_RUNNING;
        break;
    case T_SYNC_INIT:
    case T_SYNC_RUNNING:
        orvan_log_error(sync->log, "%s(%s): start_session: bad state", SYNC_NAME(sync));
        status = ApiMemoryError;
        break;
    }
    t_mutex_release(&sync->mutex);
    return status;
}

uint32_t sync_partial_close(struct t_sync_acq *sync)
{
    uint32_t status = ApiSuccess;

    t_mutex_acquire(&sync->mutex);
    orvan_log_info(sync->log, "%s(%s): partial_close", SYNC_NAME(sync));
    if (sync->state == T_SYNC_INIT) {
        orvan_log_error(sync->log, "%s(%s): partial_close: bad state", SYNC_NAME(sync));
        status = ApiFailed;
    } else {
        if (sync->state == T_SYNC_RUNNING) {
            /* The order matters: stop the stream, then unlock the memory it writes to, then change
               the state. */
            t_roller_stop_session(&sync->session);
            sync->session_id = 0;
        }
        sync_release_memory(sync);
        /* Only the address is dropped and the sizes and the owner stay. A new address must be set
           before the next start, since sync_lock_memory refuses 0. */
        sync->params.editable.user_address = 0;
        sync->state = T_SYNC_CONFIGURING;
        /* Wakes a caller sleeping in sync_wait_available_samples; it finds the state no longer
           running and returns ApiFixmeError. */
        t_cond_signal(&sync->cond);
    }
    t_mutex_release(&sync->mutex);
    return status;
}

uint32_t sync_clear_overflow(struct t_sync_acq *sync)
{
    uint32_t status = ApiSuccess;

    t_mutex_acquire(&sync->mutex);
    if (sync_other_owner(sync, "clear_overflow: not owner")) {
        status = ApiNotOwner;
    } else if (sync->state == T_SYNC_RUNNING) {
        /* Clears the overflow by stopping and starting the stream on the same locked memory with
           the same identifier and live parameters, so the caller need not configure again. */
        t_roller_stop_session(&sync->session);
        if (!t_roller_start_session(&sync->session, sync->session_id, &sync->params.mem,
                                    sync->params.live_params.block_size, sync->params.live_params.scan_size)) {
            orvan_log_error(sync->log, "%s(%s): clear_overflow: the stream did not start again", SYNC_NAME(sync));
            sync->session_id = 0;
            /* The memory is still locked when the restart fails, so allocated is the matching
               state and sync_start_session may be tried again. */
            sync->state = T_SYNC_ALLOCATED;
            status = ApiMemoryError;
        }
        /* Signalled after success and failure alike. After a failed restart the state is no longer
           running, which is what lets a sleeper leave its wait. */
        t_cond_signal(&sync->cond);
    } else if (sync->state == T_SYNC_CONFIGURING) {
        orvan_log_error(sync->log, "%s(%s): clear overflow: bad state", SYNC_NAME(sync));
        status = ApiFailed;
    } else {
        orvan_log_error(sync->log, "%s(%s): clear_overflow: bad state", SYNC_NAME(sync));
        status = ApiFailed;
    }
    t_mutex_release(&sync->mutex);
    return status;
}

uint32_t sync_inject_hw_overflow(struct t_sync_acq *sync)
{
    struct dma_channel *channel;
    int refused;

    t_mutex_acquire(&sync->mutex);
    refused = sync_other_owner(sync, "inject_hw_overflow: not owner");
    t_mutex_release(&sync->mutex);
    if (refused)
        return ApiNotOwner;
    /* Both the get_channel slot and the channel's inject_overflow slot may be empty. In that case
       the call only logs and still answers ApiSuccess. */
    channel = sync->strategy->ops->get_channel ? sync->strategy->ops->get_channel(sync->strategy) : NULL;
    if (channel && channel->ops->inject_overflow)
        channel->ops->inject_overflow(channel);
    else
        orvan_log_error(sync->log, "%s(%s): inject_hw_overflow: no DMA channel", SYNC_NAME(sync));
    return ApiSuccess;
}

/* ---- Reading parameters and samples ------------------------------------------------------ */

uint32_t sync_get_editable_params(struct t_sync_acq *sync, struct sync_buffer_params *out)
{
    *out = sync->params.editable;
    return ApiSuccess;
}

/* Hands out a pointer into the object and not a copy, so callers hold the mutex for as long as
   they use it; sync_release_memory would clear the values under them. */
static uint32_t sync_live(struct t_sync_acq *sync, const struct sync_buffer_params **out)
{
    if (!sync->params.live) {
        orvan_log_error(sync->log, "refusing to retrieve live DMA parameters when there is no DMA in sight");
        return ApiFailed;
    }
    *out = &sync->params.live_params;
    return ApiSuccess;
}

uint32_t sync_get_live_params(struct t_sync_acq *sync, struct sync_buffer_params *out)
{
    const struct sync_buffer_params *live;
    uint32_t status;

    t_mutex_acquire(&sync->mutex);
    status = sync_live(sync, &live);
    if (status == ApiSuccess)
        *out = *live;
    t_mutex_release(&sync->mutex);
    return status;
}

/* Whole scans in bytes; under the mutex. */
static uint32_t sync_samples(struct t_sync_acq *sync, uint32_t bytes, const char *label, uint32_t *samples)
{
    /* Also guards the division below against a scan size of 0. The division drops an unfinished
       scan: 10000 bytes with a scan size of 1536 count as 6 samples, and the remaining 784 bytes
       are not reported. */
    if (!sync->params.live || sync->params.live_params.scan_size == 0) {
        orvan_log_error(sync->log, "%s(%s): %s: cannot get live params (not running)?", SYNC_NAME(sync), label);
        return ApiFailed;
    }
    *samples = bytes / sync->params.live_params.scan_size;
    return ApiSuccess;
}

/* The sample operations run on the owner's running object only; under the
 * mutex. */
static uint32_t sync_running_owner(struct t_sync_acq *sync, const char *operation)
{
    char text[48];

    /* The state is tested before the owner, so a caller that is not the owner gets ApiFixmeError
       on an idle object and ApiNotOwner only on a running one. */
    if (sync->state != T_SYNC_RUNNING) {
        orvan_log_error(sync->log, "%s(%s): %s: bad state", SYNC_NAME(sync), operation);
        return ApiFixmeError;
    }
    (void)orvan_format(text, sizeof text, "%s: not owner", operation);
    return sync_owner_test(sync, text) ? ApiSuccess : ApiNotOwner;
}

uint32_t sync_get_available_samples(struct t_sync_acq *sync, uint32_t *samples, int *overflow)
{
    uint32_t status;
    uint32_t bytes;

    *samples = 0;
    *overflow = 0;
    t_mutex_acquire(&sync->mutex);
    status = sync_running_owner(sync, "get_available_samples");
    if (status == ApiSuccess) {
        bytes = t_roller_available(&sync->session, overflow);
        /* An overflow is an answer here and not a failure: the flag is set, the sample count stays
           0 and the status is ApiSuccess. sync_wait_available_samples returns ApiOverwrite for the
           same condition. */
        if (*overflow) {
            orvan_log_error(sync->log, "%s(%s): get_available_samples: overflow", SYNC_NAME(sync));
            status = ApiSuccess;
        } else {
            status = sync_samples(sync, bytes, "get #samples", samples);
        }
    }
    t_mutex_release(&sync->mutex);
    return status;
}

/* Returns at once when a whole scan is already there, otherwise sleeps once on the condition and
   reads the session again. State and overflow are checked before and after the sleep, because both
   can change while the mutex is released. */
uint32_t sync_wait_available_samples(struct t_sync_acq *sync, uint32_t *samples)
{
    struct t_cond_wait wait;
    t_status waited;
    uint32_t status;
    uint32_t bytes;
    int overflow;

    *samples = 0;
    t_mutex_acquire(&sync->mutex);
    status = sync_running_owner(sync, "wait_available_samples");
    if (status != ApiSuccess)
        goto out;
    bytes = t_roller_available(&sync->session, &overflow);
    if (overflow) {
        orvan_log_error(sync->log, "%s(%s): wait_available_samples: overflow detected (before wait)", SYNC_NAME(sync));
        status = ApiOverwrite;
        goto out;
    }
    status = sync_samples(sync, bytes, "wait avail", samples);
    /* Leaves without sleeping on an error or when there is something to report; going on means
       that not even one whole scan is present. */
    if (status != ApiSuccess || *samples)
        goto out;
    orvan_log_info(sync->log, "%s(%s): wait_available_samples: nothing there (%d bytes, %d samples), have to wait",
                   SYNC_NAME(sync), (int)bytes, (int)*samples);
    waited = t_cond_wait_mutex(&sync->cond, &sync->mutex, &wait);
    if (waited == ORVAN_STATUS_ALERTED) {
        /* the mutex is not held */
        orvan_log_info(sync->log, "%s(%s): wait interrupted", SYNC_NAME(sync));
        /* Returns directly instead of going to out, which would release a mutex that this path no
           longer holds. The failed wait below does the same. */
        return ApiInterruptedSystemCall;
    }
    if (!ORVAN_SUCCESS(waited)) {
        orvan_log_error(sync->log, "%s(%s): wait_available_samples: wait failed, status %x", SYNC_NAME(sync),
                        (unsigned)waited);
        return ApiFixmeError;
    }
    /* The mutex is held again from here. The run may have ended during the sleep, and that too
       satisfies the wait, so waking does not prove that there is data. */
    if (sync->state != T_SYNC_RUNNING) {
        orvan_log_error(sync->log, "%s(%s): wait_available_samples: after wait", SYNC_NAME(sync));
        status = ApiFixmeError;
        goto out;
    }
    bytes = t_roller_available(&sync->session, &overflow);
    if (overflow) {
        orvan_log_error(sync->log, "%s(%s): wait_available_samples: overflow detected (after wait)", SYNC_NAME(sync));
        status = ApiOverwrite;
        goto out;
    }
    status = sync_samples(sync, bytes, "wait avail", samples);
out:
    t_mutex_release(&sync->mutex);
    return status;
}

uint32_t sync_consume_samples(struct t_sync_acq *sync, uint32_t samples)
{
    uint64_t bytes;
    uint32_t status;

    t_mutex_acquire(&sync->mutex);
    status = sync_running_owner(sync, "consume_samples");
    if (status == ApiSuccess) {
        /* Multiplied in 64 bits: 0x200000 samples of 4096 bytes are 2^33 bytes, which would become
           0 in 32 bits and pass as an empty request. The limit test makes the later narrowing
           harmless. */
        bytes = (uint64_t)samples * sync->params.live_params.scan_size;
        if (bytes > T_MEM_MAX_SIZE) {
            orvan_log_error(sync->log, "%s(%s): consume_samples: %u samples are more than the ring holds",
                            SYNC_NAME(sync), (unsigned)samples);
            status = ApiMemoryError;
        } else {
            status = t_roller_consume(&sync->session, (uint32_t)bytes);
        }
    }
    t_mutex_release(&sync->mutex);
    return status;
}

/* Adds the session's read position to the live user address, giving the place in the caller's own
   mapping where unread data begins: base 0x10000000 and position 0x1800 give 0x10001800. It needs
   live parameters but neither a running stream nor ownership. */
uint32_t sync_get_cur_start_pos(struct t_sync_acq *sync, uintptr_t *address)
{
    const struct sync_buffer_params *live;
    uint32_t status;

    *address = 0;
    t_mutex_acquire(&sync->mutex);
    status = sync_live(sync, &live);
    if (status == ApiSuccess) {
        if (!live->user_address) {
            orvan_log_error(sync->log, "%s(%s): get_cur_start_pos: no user address", SYNC_NAME(sync));
            status = ApiFailed;
        } else {
            *address = live->user_address + t_roller_read_pos(&sync->session);
        }
    }
    t_mutex_release(&sync->mutex);
    return status;
}

/* The parameters of the current state; under the mutex. */
static uint32_t sync_current_params(struct t_sync_acq *sync, const struct sync_buffer_params **out)
{
    switch (sync->state) {
    case T_SYNC_INIT:
        orvan_log_error(sync->log, "%s(%s): refusing to retrieve any DMA parameter when nothing has been configured",
                        SYNC_NAME(sync));
        return ApiFixmeError;
    case T_SYNC_CONFIGURING:
        *out = &sync->params.editable;
        return ApiSuccess;
    /* Once memory is locked, the addresses must describe that memory, so the live set is used and
       later edits do not show. */
    case T_SYNC_ALLOCATED:
    case T_SYNC_RUNNING:
        break;
    }
    return sync_live(sync, out);
}

/* Serves both ends of the ring. The end is the first byte after it: 4 bytes per scan x 256 scans x
   16 blocks are 16384, so a ring at 0x10000 ends at 0x14000. On failure the address is left at 0. */
static uint32_t sync_position(struct t_sync_acq *sync, int end, uintptr_t *address)
{
    const struct sync_buffer_params *p;
    uint32_t status;

    *address = 0;
    t_mutex_acquire(&sync->mutex);
    status = sync_current_params(sync, &p);
    if (status == ApiSuccess) {
        if (!p->user_address) {
            orvan_log_error(sync->log, "%s(%s): %s: userspace memory not yet configured", SYNC_NAME(sync),
                            end ? "get_user_end_pos" : "get_user_start_pos");
            status = ApiFixmeError;
        } else {
            *address = p->user_address + (end ? (uintptr_t)total_of(p) : 0);
        }
    }
    t_mutex_release(&sync->mutex);
    return status;
}

uint32_t sync_get_user_start_pos(struct t_sync_acq *sync, uintptr_t *address)
{
    return sync_position(sync, 0, address);
}

uint32_t sync_get_user_end_pos(struct t_sync_acq *sync, uintptr_t *address)
{
    return sync_position(sync, 1, address);
}

/* ---- The owner's cleanup ------------------------------------------------------------------ */

static void sync_owner_gone(struct t_owner *entry)
{
    struct t_sync_acq *sync = (struct t_sync_acq *)((char *)entry - offsetof(struct t_sync_acq, owner));

    t_mutex_acquire(&sync->mutex);
    orvan_log_info(sync->log, "%s(%s): %s: owner %p, current %p", SYNC_NAME(sync), "owner gone",
                   (const void *)sync->owner.owner, (const void *)orvan_current_process());
    /* Stopping the stream comes first, as the memory it fills is unlocked just below. */
    if (sync->state == T_SYNC_RUNNING) {
        t_roller_stop_session(&sync->session);
        sync->session_id = 0;
    }
    /* Goes further than sync_partial_close: all editable values are cleared and the ownership is
       given up, so the next process starts from init and inherits nothing. An object already in
       init is left alone. */
    if (sync->state != T_SYNC_INIT) {
        sync_release_memory(sync);
        memset(&sync->params.editable, 0, sizeof sync->params.editable);
        t_owner_release(&sync->owner, sync->log);
        sync->state = T_SYNC_INIT;
        /* a wait of the owner's ends with the run */
        t_cond_signal(&sync->cond);
    }
    t_mutex_release(&sync->mutex);
}

/* ---- Public parameters ------------------------------------------------------------------------- */

void orvan_param_table_init(struct orvan_param_table *table, struct t_sync_acq *sync, const struct orvan_log *log)
{
    table->sync = sync;
    table->log = log;
}

/* Parameters travel as two 32-bit halves: 0x123456000 becomes low 0x23456000 and high 1. */
static void split64(uint64_t value, uint32_t *low, uint32_t *high)
{
    *low = (uint32_t)value;
    *high = (uint32_t)(value >> 32);
}

/* Sizes come from the editable set, while the positions follow the state and can fail. The two
   halves are written only for a known identifier that succeeds; an unknown one answers ApiSuccess
   and leaves them as they were, so callers should set them beforehand. */
uint32_t orvan_param_get_public(struct orvan_param_table *table, uint32_t id, uint32_t *low, uint32_t *high)
{
    struct t_sync_acq *sync = table->sync;
    uintptr_t address;
    uint32_t status;

    switch (id) {
    case PARAM_BUFFER_BLOCK_SIZE:
        split64(sync->params.editable.block_size, low, high);
        return ApiSuccess;
    case PARAM_BUFFER_TOTAL_MEM_SIZE:
        split64(total_of(&sync->params.editable), low, high);
        return ApiSuccess;
    case PARAM_BUFFER_ONE_SCAN_SIZE:
        split64(sync->params.editable.scan_size, low, high);
        return ApiSuccess;
    case PARAM_BUFFER_START_POS:
    case PARAM_BUFFER_END_POS:
        status = id == PARAM_BUFFER_START_POS ? sync_get_user_start_pos(sync, &address)
                                              : sync_get_user_end_pos(sync, &address);
        if (status == ApiSuccess)
            split64((uint64_t)address, low, high);
        return status;
    default:
        return ApiSuccess;
    }
}

/* Only the block size can be changed this way, with the state and owner rules of
   sync_set_block_size, and only the low half is used. Positions, total size and scan size are
   refused. */
uint32_t orvan_param_set_public(struct orvan_param_table *table, uint32_t id, uint32_t low, uint32_t high)
{
    (void)high;
    switch (id) {
    case PARAM_BUFFER_BLOCK_SIZE:
        return sync_set_block_size(table->sync, low);
    case PARAM_BUFFER_START_POS:
        orvan_log_info(table->log, "orvan_param_set_public: refusing PARAM_BUFFER_START_POS");
        return ApiFixmeError;
    case PARAM_BUFFER_END_POS:
        orvan_log_info(table->log, "orvan_param_set_public: refusing PARAM_BUFFER_END_POS");
        return ApiFixmeError;
    case PARAM_BUFFER_TOTAL_MEM_SIZE:
        orvan_log_info(table->log, "orvan_param_set_public: refusing PARAM_BUFFER_TOTAL_MEM_SIZE");
        return ApiFixmeError;
    case PARAM_BUFFER_ONE_SCAN_SIZE:
        orvan_log_info(table->log, "orvan_param_set_public: refusing PARAM_BUFFER_ONE_SCAN_SIZE");
        return ApiFixmeError;
    /* Accepted without effect: the value is logged and dropped, and the caller sees success.
       Unknown identifiers are accepted in the same way but without a log entry. */
    case PARAM_ASYNC_POLLING_TIME:
        orvan_log_info(table->log, "don't know how to set async polling time (want: %d ms), ignoring", (int)low);
        return ApiSuccess;
    default:
        return ApiSuccess;
    }
}
