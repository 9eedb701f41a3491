/* t_async_acq: the asynchronous frame channels and their back ends. */
#include "t_async_acq.h"

/* Runs an asynchronous channel, which streams frames from a CAN or UART back end into a process's
   own memory. async_configure_memory claims the channel for the process, async_dma_start locks the
   memory and starts the stream session, and the wait, poll and consume calls then work through the
   ring. async_dma_stop or the owner's cleanup returns the channel to T_ASYNC_NOTINIT. The mutex
   guards state, memory and owner; the stream's callbacks do not take it, and wake waiters through
   cond. */
const char *t_async_state_name(enum t_async_state state)
{
    switch (state) {
    case T_ASYNC_NOTINIT:
        return "notinit";
    case T_ASYNC_OWNED:
        return "owned";
    case T_ASYNC_DMA_ACTIVE:
        return "dma-active";
    }
    return "Oh bummer";
}

/* Expands to two arguments, for the "%s(%s)" that opens the log formats. */
#define ACQ_NAME(acq) (acq)->name, t_async_state_name((acq)->state)

/* Widened before multiplying: 65536 frames of 65536 bytes would come out as 0 in 32 bits. */
static uint64_t frame_bytes(uint32_t frames, uint32_t frame_size)
{
    return (uint64_t)frames * frame_size;
}

/* The ownership test: the calling process must own the channel (an
 * unowned channel fails it too); logs "<text>: not owner (owner is %p)". */
static int acq_owner_test(struct t_async_acq *acq, const char *text)
{
    if (t_owner_is_mine(&acq->owner))
        return 1;
    orvan_log_error(acq->log, "%s(%s): %s: not owner (owner is %p)", ACQ_NAME(acq), text,
                    (const void *)acq->owner.owner);
    return 0;
}

/* ---- The consumer of the stream session ------------------------------------------ */

static struct t_async_acq *of_consumer(struct t_roller_consumer *consumer)
{
    /* The consumer is embedded in the channel, so subtracting its offset gives the channel back. */
    return (struct t_async_acq *)((char *)consumer - offsetof(struct t_async_acq, consumer));
}

static void acq_data_available(struct t_roller_consumer *consumer)
{
    /* Only wakes the waiter; acq_wait_done then decides whether there is something to read. */
    t_cond_signal(&of_consumer(consumer)->cond);
}

/* The frames are gone with the ring; the frame source stops too. */
static void acq_overflow(struct t_roller_consumer *consumer)
{
    struct t_async_acq *acq = of_consumer(consumer);
    /* This callback does not hold the mutex, so the pointer is read atomically. The acquire pairs
       with the release stores in async_set_backend_can and async_set_backend_uart. */
    struct async_backend *active = __atomic_load_n(&acq->active, __ATOMIC_ACQUIRE);
    uint32_t status = active->ops->stop_acquisition ? active->ops->stop_acquisition(active)
                                                    : async_backend_pure(active, "stop_acquisition");

    if (status != ApiSuccess)
        orvan_log_error(acq->log, "%s(%s): overflow: cannot stop backend: %s(%d)", ACQ_NAME(acq),
                        orvan_status_name(status), (int)status);
    /* Sent even if the back end did not stop, since a waiter must learn of the overflow either
       way. */
    t_cond_signal(&acq->cond);
}

static const struct t_roller_consumer_ops acq_consumer_ops = {
    NULL, NULL, acq_data_available, acq_overflow,
};

static void async_owner_gone(struct t_owner *entry);

static const struct t_owner_ops acq_owner_ops = {NULL, NULL, async_owner_gone};

/* A wait ends on frames, an overflow or the end of the DMA; under the mutex. */
static int acq_wait_done(void *argument)
{
    struct t_async_acq *acq = (struct t_async_acq *)argument;
    int overflow;
    uint32_t bytes;

    /* Lets a waiter go when async_dma_stop or async_owner_gone has ended the DMA; no more frames
       would come to wake it. */
    if (acq->state != T_ASYNC_DMA_ACTIVE)
        return 1;
    bytes = t_roller_available(&acq->session, &overflow);
    return overflow || bytes > 0;
}

/* ---- Life ------------------------------------------------------------------------------ */

t_status t_async_acq_init(struct t_async_acq *acq, const char *name, struct dma_channel *channel,
                          t_atomic *session_counter, struct t_bar *bar1, struct async_backend *uart,
                          struct async_backend *can, async_can_set_channels_fn can_set_channels,
                          struct t_owner_list *owners, orvan_os_device *device, const struct orvan_log *log)
{
    t_status status;

    /* The zeros matter: async_dma_start reads a zero address, frame size or frame count as not
       set. */
    memset(acq, 0, sizeof *acq);
    acq->name = name;
    acq->log = log;
    /* Tested before anything is created, so this return has nothing to undo. */
    if (!uart || !can || !can_set_channels || !channel) {
        orvan_log_error(log, "%s: init: back end or DMA channel missing", name);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    acq->consumer.ops = &acq_consumer_ops;
    t_owner_init(&acq->owner, &acq_owner_ops);
    acq->device = device;
    acq->session_counter = session_counter;
    acq->uart = uart;
    acq->can = can;
    acq->can_set_channels = can_set_channels;
    async_backend_empty_init(&acq->empty, log);
    /* active points to a back end from the start, so its ops can be used without a NULL test
       before CAN or UART is chosen. */
    acq->active = &acq->empty;
    acq->bar1 = bar1;
    acq->owners = owners;
    acq->state = T_ASYNC_NOTINIT;
    t_mem_init(&acq->mem, log);
    status = t_mutex_init(&acq->mutex, ORVAN_LOCK_ORDER_ACQUISITION, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    /* From here on each failure undoes the steps before it in reverse order: first the mutex
       alone, then the strategy and the mutex. */
    status = async_stream_strategy_init(&acq->strategy, "async", channel, ASYNC_STREAM_POLL_PERIOD_MS, device,
                                        orvan_log_device_number(log), log);
    if (!ORVAN_SUCCESS(status)) {
        t_mutex_destroy(&acq->mutex);
        return status;
    }
    status = t_roller_init(&acq->session, &acq->consumer, &acq->strategy.base, log);
    if (!ORVAN_SUCCESS(status)) {
        acq->strategy.base.ops->destroy(&acq->strategy.base);
        t_mutex_destroy(&acq->mutex);
        return status;
    }
    /* The condition and the entry in the owners' list come last, after the steps that can fail, so
       a failed init leaves no entry behind in the list. */
    t_cond_init(&acq->cond, acq_wait_done, acq, log);
    t_owner_list_add(owners, &acq->owner);
    return ORVAN_STATUS_SUCCESS;
}

/* Stops the stream, unlocks the memory and forgets it; under the mutex. */
static void acq_end_dma(struct t_async_acq *acq)
{
    /* The session was started on this memory, so it has to end before the memory is unlocked. */
    t_roller_stop_session(&acq->session);
    acq->session_id = 0;
    t_mem_free(&acq->mem);
}

void t_async_acq_destroy(struct t_async_acq *acq)
{
    t_mutex_acquire(&acq->mutex);
    if (acq->state == T_ASYNC_DMA_ACTIVE) {
        orvan_log_error(acq->log, "%s(%s): destroy while the DMA is active", ACQ_NAME(acq));
        acq_end_dma(acq);
    }
    /* An owner is only reported here; its entry leaves the list further down. */
    if (acq->owner.owner)
        orvan_log_error(acq->log, "%s(%s): destroy while owned", ACQ_NAME(acq));
    acq->state = T_ASYNC_NOTINIT;
    /* Points away from the shared back ends before the channel forgets them below. */
    acq->active = &acq->empty;
    t_mutex_release(&acq->mutex);
    /* The back ends are their creator's: avalon's two channels share them. */
    acq->uart = NULL;
    acq->can = NULL;
    /* The session goes before the strategy it was built on. The mutex is destroyed last, after the
       session, the list entry and the condition are gone. */
    t_roller_destroy(&acq->session);
    acq->strategy.base.ops->destroy(&acq->strategy.base);
    t_owner_list_remove(acq->owners, &acq->owner);
    t_cond_destroy(&acq->cond);
    t_mutex_destroy(&acq->mutex);
}

/* ---- Memory and DMA ---------------------------------------------------------------------- */

uint32_t async_configure_memory(struct t_async_acq *acq, uintptr_t user_address, uint32_t frame_size,
                                uint32_t frames)
{
    uint32_t status = ApiSuccess;

    /* The argument checks need no channel state, so they run before the mutex is taken and leave
       an earlier configuration as it was. */
    if (!user_address) {
        orvan_log_error(acq->log, "%s(%s): configure memory: user_addr cannot be 0", ACQ_NAME(acq));
        return ApiMemoryError;
    }
    if (!frame_size) {
        orvan_log_error(acq->log, "%s(%s): configure memory: frame_size cannot be 0", ACQ_NAME(acq));
        return ApiMemoryError;
    }
    /* A ring needs at least two frames; both 0 and 1 are refused. */
    if (frames <= 1) {
        orvan_log_error(acq->log, "%s(%s): configure memory: num_frames must be greater than 1", ACQ_NAME(acq));
        return ApiMemoryError;
    }
    if (frame_size % T_RINGBUF_ALIGNMENT) {
        /* The ring moves whole multiples of 4 bytes only. */
        orvan_log_error(acq->log, "%s(%s): configure memory: frame_size %u is not a multiple of %u", ACQ_NAME(acq),
                        (unsigned)frame_size, (unsigned)T_RINGBUF_ALIGNMENT);
        return ApiMemoryError;
    }
    /* The size is tested as a 64-bit product, before async_dma_start narrows it to 32 bits. */
    if (!t_mem_range_fits(user_address, frame_bytes(frames, frame_size))) {
        orvan_log_error(acq->log, "%s(%s): configure memory: %u frames of %u bytes do not fit", ACQ_NAME(acq),
                        (unsigned)frames, (unsigned)frame_size);
        return ApiMemoryError;
    }
    t_mutex_acquire(&acq->mutex);
    orvan_log_info(acq->log, "%s(%s): configure memory", ACQ_NAME(acq));
    switch (acq->state) {
    /* The first configuration is what claims the channel; from then on async_dma_start and the
       frame calls accept the owner only. */
    case T_ASYNC_NOTINIT:
        (void)t_owner_claim(&acq->owner);
        acq->state = T_ASYNC_OWNED;
        break;
    /* The owner may configure again before the start; the new values replace the old ones. */
    case T_ASYNC_OWNED:
        if (!acq_owner_test(acq, "configure memory"))
            status = ApiNotOwner;
        break;
    /* The running session and acq_position both rely on the present values, so they must not
       change under them. */
    case T_ASYNC_DMA_ACTIVE:
        orvan_log_error(acq->log, "%s(%s): configure memory: DMA is active, refusing", ACQ_NAME(acq));
        status = ApiFailed;
        break;
    }
    if (status == ApiSuccess) {
        acq->memory.user_address = user_address;
        acq->memory.frame_size = frame_size;
        acq->memory.frames = frames;
    }
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_get_memory_configuration(struct t_async_acq *acq, struct async_frame_memory *out)
{
    /* The mutex keeps address, frame size and frame count from one configuration together. There
       is no owner test, so other processes can read them too. */
    t_mutex_acquire(&acq->mutex);
    *out = acq->memory;
    t_mutex_release(&acq->mutex);
    return ApiSuccess;
}

static uint32_t acq_next_session_id(t_atomic *counter)
{
    uint32_t id = (uint32_t)orvan_atomic_inc_return(counter);

    /* 0 stands for no session, as acq_end_dma sets it. When the counter wraps from 0xFFFFFFFF to
       0, a second increment gives 1. */
    if (id == 0)
        id = (uint32_t)orvan_atomic_inc_return(counter);
    return id;
}

uint32_t async_dma_start(struct t_async_acq *acq)
{
    uint32_t status = ApiSuccess;
    uint32_t id;

    t_mutex_acquire(&acq->mutex);
    /* A start is possible only from T_ASYNC_OWNED, that is after async_configure_memory. Each
       failure below leaves the state unchanged, so the owner can correct the cause and start
       again. */
    switch (acq->state) {
    case T_ASYNC_NOTINIT:
        orvan_log_error(acq->log, "%s(%s): start DMA: bad state", ACQ_NAME(acq));
        status = ApiFailed;
        break;
    case T_ASYNC_DMA_ACTIVE:
        orvan_log_error(acq->log, "%s(%s): start DMA: already active", ACQ_NAME(acq));
        status = ApiFailed;
        break;
    case T_ASYNC_OWNED:
        if (!acq_owner_test(acq, "start DMA")) {
            status = ApiNotOwner;
        } else if (!acq->memory.user_address) {
            orvan_log_error(acq->log, "%s(%s): start DMA: user address not set", ACQ_NAME(acq));
            status = ApiMemoryError;
        } else if (!acq->memory.frame_size) {
            orvan_log_error(acq->log, "%s(%s): start DMA: frame size not set", ACQ_NAME(acq));
            status = ApiMemoryError;
        } else if (!acq->memory.frames) {
            orvan_log_error(acq->log, "%s(%s): start DMA: number of frames not set", ACQ_NAME(acq));
            status = ApiMemoryError;
        } else if (t_mem_init_usermem(&acq->mem, acq->memory.user_address,
                                      (uint32_t)frame_bytes(acq->memory.frames, acq->memory.frame_size)) !=
                   ApiSuccess) {
            /* Nothing is started; the channel stays owned. */
            orvan_log_error(acq->log, "%s(%s): start DMA: cannot lock the frame memory", ACQ_NAME(acq));
            status = ApiFixmeError;
        } else {
            /* Taken once the memory is locked, so a failed lock uses up no id. */
            id = acq_next_session_id(acq->session_counter);
            /* When the stream does not start, the memory locked above is unlocked again; otherwise
               the next attempt would lock it a second time. */
            if (!t_roller_start_session(&acq->session, id, &acq->mem, 0, acq->memory.frame_size)) {
                orvan_log_error(acq->log, "%s(%s): start DMA: the stream did not start", ACQ_NAME(acq));
                t_mem_free(&acq->mem);
                status = ApiMemoryError;
            } else {
                acq->session_id = id;
                /* Set only once the session runs, because waiting and polling take this state as
                   leave to ask the session for its position. */
                acq->state = T_ASYNC_DMA_ACTIVE;
            }
        }
        break;
    }
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_dma_stop(struct t_async_acq *acq)
{
    uint32_t status = ApiSuccess;
    uint32_t stopped;

    t_mutex_acquire(&acq->mutex);
    if (acq->state != T_ASYNC_DMA_ACTIVE) {
        orvan_log_error(acq->log, "%s(%s): stop DMA", ACQ_NAME(acq));
        status = ApiUARTNotRunning;
    } else if (!acq_owner_test(acq, "stop DMA")) {
        status = ApiNotOwner;
    } else {
        /* The source of the frames stops before the stream that carries them away. */
        stopped = acq->active->ops->stop_acquisition ? acq->active->ops->stop_acquisition(acq->active)
                                                     : async_backend_pure(acq->active, "stop_acquisition");
        /* A back end that fails to stop does not hold up the rest: the DMA ends and the channel is
           given up all the same. The caller then gets the back end's status although the channel
           is already free. */
        if (stopped != ApiSuccess) {
            orvan_log_error(acq->log, "%s(%s): stop DMA: cannot stop backend: %s(%d)", ACQ_NAME(acq),
                            orvan_status_name(stopped), (int)stopped);
            status = stopped;
        }
        acq_end_dma(acq);
        /* Forgets the configuration, so another start needs async_configure_memory first. */
        memset(&acq->memory, 0, sizeof acq->memory);
        t_owner_release(&acq->owner, acq->log);
        acq->state = T_ASYNC_NOTINIT;
        /* Signalled after the state has changed, so that acq_wait_done sees the end of the DMA.
           The chosen back end stays active for the next owner. */
        t_cond_signal(&acq->cond);
    }
    t_mutex_release(&acq->mutex);
    return status;
}

/* ---- Frames ---------------------------------------------------------------------------------- */

/* The window of the oldest unread frame; 1 when the session is in
 * overflow. Under the mutex. */
static int acq_position(struct t_async_acq *acq, int nowrap, struct async_frame_window *window)
{
    uint32_t bytes;
    uint32_t r;
    uint32_t w;
    int overflow;
    /* Divided by below. It cannot be 0, since the callers require a running DMA and
       async_dma_start refuses a frame size of 0. */
    uint32_t size = acq->memory.frame_size;

    t_roller_position(&acq->session, &bytes, &overflow, &r, &w);
    /* window is left untouched on overflow, so callers must not read it then. */
    if (overflow)
        return 1;
    window->address = acq->memory.user_address + r;
    window->index = r / size;
    window->frames = bytes / size;
    /* With 8 frames of 64 bytes, r at 384, w at 128 and 256 bytes unread, the window starts at
       index 6 with 4 frames; nowrap cuts it to (512 - 384) / 64 = 2, up to the end of the ring. If
       r equals w while frames are unread, the ring is full, which is why the test includes
       equality. */
    if (nowrap && window->frames && r >= w)
        window->frames = (uint32_t)((frame_bytes(acq->memory.frames, size) - r) / size);
    return 0;
}

static uint32_t acq_wait(struct t_async_acq *acq, int nowrap, struct async_frame_window *window)
{
    struct t_cond_wait wait;
    t_status waited;
    uint32_t status = ApiSuccess;

    t_mutex_acquire(&acq->mutex);
    if (acq->state != T_ASYNC_DMA_ACTIVE) {
        orvan_log_error(acq->log, "%s(%s): wait avail: bad state", ACQ_NAME(acq));
        status = ApiFixmeError;
        goto out;
    }
    if (!acq_owner_test(acq, "wait avail")) {
        status = ApiNotOwner;
        goto out;
    }
    /* Looks before sleeping: frames that are already there are returned at once, and an old
       overflow is reported instead of waited on. */
    if (acq_position(acq, nowrap, window)) {
        orvan_log_error(acq->log, "%s(%s): wait avail: overflow detected (before wait)", ACQ_NAME(acq));
        status = ApiOverwrite;
        goto out;
    }
    if (window->frames)
        goto out;
    /* The mutex is free during the sleep and held again after a successful wait, so whatever was
       checked above may have changed by then. */
    waited = t_cond_wait_mutex(&acq->cond, &acq->mutex, &wait);
    if (waited == ORVAN_STATUS_ALERTED) {
        /* the mutex is not held */
        orvan_log_info(acq->log, "%s(%s): wait interrupted", ACQ_NAME(acq));
        return ApiInterruptedSystemCall;
    }
    /* Returns directly, as the interrupted case does; going through out would release a mutex that
       is not held. */
    if (!ORVAN_SUCCESS(waited)) {
        orvan_log_error(acq->log, "%s(%s): wait avail: wait failed, status %x", ACQ_NAME(acq), (unsigned)waited);
        return ApiFixmeError;
    }
    if (acq->state != T_ASYNC_DMA_ACTIVE) {
        /* the DMA was stopped (the owner's cleanup) while this waited */
        orvan_log_error(acq->log, "%s(%s): wait avail: DMA stopped while waiting", ACQ_NAME(acq));
        status = ApiFixmeError;
        goto out;
    }
    /* Reads the position again, because the window filled before the wait showed no frames. */
    if (acq_position(acq, nowrap, window)) {
        orvan_log_error(acq->log, "%s(%s): wait avail: overflow detected (after wait)", ACQ_NAME(acq));
        status = ApiOverwrite;
    }
out:
    t_mutex_release(&acq->mutex);
    return status;
}

static uint32_t acq_poll(struct t_async_acq *acq, int nowrap, struct async_frame_window *window)
{
    uint32_t status = ApiSuccess;

    t_mutex_acquire(&acq->mutex);
    /* The owner test comes first, so an idle channel that nobody owns answers ApiNotOwner and not
       ApiUARTNotRunning. */
    if (!acq_owner_test(acq, "poll frames")) {
        status = ApiNotOwner;
    } else if (acq->state != T_ASYNC_DMA_ACTIVE) {
        orvan_log_error(acq->log, "%s(%s): poll frames: no acquisition running", ACQ_NAME(acq));
        status = ApiUARTNotRunning;
    } else if (acq_position(acq, nowrap, window)) {
        orvan_log_error(acq->log, "%s(%s): poll: overflow detected", ACQ_NAME(acq));
        status = ApiOverwrite;
    }
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_wait_frames(struct t_async_acq *acq, struct async_frame_window *window)
{
    /* The count may run past the end of the ring, so the caller has to continue at the start of
       the memory itself. */
    return acq_wait(acq, 0, window);
}

uint32_t async_wait_frames_nowrap(struct t_async_acq *acq, struct async_frame_window *window)
{
    /* The frames returned lie in one piece in memory; those past the end of the ring come with a
       later call, once these are consumed. */
    return acq_wait(acq, 1, window);
}

uint32_t async_poll_frames(struct t_async_acq *acq, struct async_frame_window *window)
{
    return acq_poll(acq, 0, window);
}

uint32_t async_poll_frames_nowrap(struct t_async_acq *acq, struct async_frame_window *window)
{
    return acq_poll(acq, 1, window);
}

uint32_t async_consume_frames(struct t_async_acq *acq, uint32_t frames)
{
    uint32_t status = ApiSuccess;
    uint64_t bytes;

    t_mutex_acquire(&acq->mutex);
    if (!acq_owner_test(acq, "consume frames")) {
        status = ApiNotOwner;
    } else if (frames == 0) {
        orvan_log_error(acq->log, "%s(%s): consume frames: refusing to consume *nothing*", ACQ_NAME(acq));
        status = ApiConsumeSamples;
    } else {
        bytes = frame_bytes(frames, acq->memory.frame_size);
        /* The limit is applied to the 64-bit value before the cast; 0x4000000 frames of 64 bytes
           would otherwise become 0 bytes. */
        status = bytes > T_MEM_MAX_SIZE ? ApiMemoryError : t_roller_consume(&acq->session, (uint32_t)bytes);
        /* ApiOverwrite passes through, so the caller can tell an overflow from a bad count. Other
           failures, the size limit included, become ApiConsumeSamples. */
        if (status != ApiSuccess && status != ApiOverwrite) {
            orvan_log_error(acq->log, "%s(%s): consume frames: cannot consume %llu bytes", ACQ_NAME(acq),
                            (unsigned long long)bytes);
            status = ApiConsumeSamples;
        }
    }
    t_mutex_release(&acq->mutex);
    return status;
}

/* ---- Back ends ------------------------------------------------------------------------------------ */

/* Takes the mutex for a back-end operation. 512: go on (the mutex is held);
 * 803: another process owns the channel and the operation changes
 * something (the mutex is free again). */
static uint32_t backend_begin(struct t_async_acq *acq, int changes, const char *operation)
{
    t_mutex_acquire(&acq->mutex);
    /* A channel without an owner passes, so a back end can be chosen and set up before any memory
       is configured. */
    if (changes && acq->owner.owner && !t_owner_is_mine(&acq->owner)) {
        /* Called for its log line; the outcome is already known. */
        acq_owner_test(acq, operation);
        t_mutex_release(&acq->mutex);
        return ApiNotOwner;
    }
    return ApiSuccess;
}

/* The active back end's slot, or the "(pure)" answer. */
#define BACKEND_SLOT(acq, slot, ...)                                                                     \
    ((acq)->active->ops->slot ? (acq)->active->ops->slot((acq)->active, ##__VA_ARGS__)                   \
                              : async_backend_pure((acq)->active, #slot))

/* The body of an operation that changes the back end's state: refused while
 * another process owns the channel. */
#define BACKEND_CHANGE(acq, text, slot, ...)                                                             \
    do {                                                                                                 \
        uint32_t status_ = backend_begin((acq), 1, (text));                                              \
        if (status_ != ApiSuccess)                                                                       \
            return status_;                                                                              \
        status_ = BACKEND_SLOT((acq), slot, ##__VA_ARGS__);                                              \
        t_mutex_release(&(acq)->mutex);                                                                  \
        return status_;                                                                                  \
    } while (0)

uint32_t async_set_backend_can(struct t_async_acq *acq, uint32_t can_channels)
{
    uint32_t status = backend_begin(acq, 1, "set backend CAN");

    if (status != ApiSuccess)
        return status;
    /* Sets the channel count on the CAN back end before making it active. If that fails, the back
       end chosen earlier stays in use. */
    status = acq->can_set_channels(acq->can, can_channels);
    if (status != ApiSuccess)
        orvan_log_error(acq->log, "%s(%s): cannot set #channels=%d on CAN backend", ACQ_NAME(acq), (int)can_channels);
    else
        __atomic_store_n(&acq->active, acq->can, __ATOMIC_RELEASE);
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_set_backend_uart(struct t_async_acq *acq)
{
    uint32_t status = backend_begin(acq, 1, "set backend UART");

    if (status != ApiSuccess)
        return status;
    /* acq_overflow reads this pointer without the mutex, so holding the mutex is not enough and
       the store must be atomic. */
    __atomic_store_n(&acq->active, acq->uart, __ATOMIC_RELEASE);
    t_mutex_release(&acq->mutex);
    return ApiSuccess;
}

uint32_t async_can_configure_channel(struct t_async_acq *acq, uint32_t can_channel,
                                     const struct async_can_config *config)
{
    uint32_t status = backend_begin(acq, 1, "configure CAN channel");

    if (status != ApiSuccess)
        return status;
    orvan_log_info(acq->log, "%s(%s): configure CAN channel #%d", ACQ_NAME(acq), (int)can_channel);
    /* Written out rather than through BACKEND_CHANGE, because the log line above belongs between
       taking the mutex and the call. */
    status = BACKEND_SLOT(acq, can_configure_channel, can_channel, config);
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_can_get_channel_configuration(struct t_async_acq *acq, uint32_t can_channel,
                                             struct async_can_config *config)
{
    uint32_t status;

    (void)backend_begin(acq, 0, "get can-config");
    /* As a query this skips the owner test: with changes at 0, backend_begin cannot refuse and
       returns with the mutex held, so its result needs no check. */
    status = BACKEND_SLOT(acq, can_get_channel_configuration, can_channel, config);
    if (status != ApiSuccess)
        orvan_log_error(acq->log, "%s(%s): get can-config channel #%d: cannot get config", ACQ_NAME(acq),
                        (int)can_channel);
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_can_send_frame(struct t_async_acq *acq, const struct t_can_frame *frame)
{
    /* The macro returns on each of its paths, so nothing placed after it would run. */
    BACKEND_CHANGE(acq, "send CAN frame", can_send_frame, frame);
}

uint32_t async_can_start_channel(struct t_async_acq *acq, uint32_t can_channel)
{
    BACKEND_CHANGE(acq, "start CAN channel", can_start_channel, can_channel);
}

uint32_t async_can_stop_channel(struct t_async_acq *acq, uint32_t can_channel)
{
    BACKEND_CHANGE(acq, "stop CAN channel", can_stop_channel, can_channel);
}

uint32_t async_can_read_mcp2515_register(struct t_async_acq *acq, uint32_t can_channel, uint32_t address,
                                         uint8_t *value)
{
    uint32_t status;

    (void)backend_begin(acq, 0, "can-read-mcp-register");
    /* Reading a register is open to processes other than the owner, while
       async_can_write_mcp2515_register goes through the owner test. */
    status = BACKEND_SLOT(acq, can_read_mcp2515_register, can_channel, address, value);
    if (status != ApiSuccess)
        orvan_log_error(acq->log, "%s(%s): can-read-mcp-register #%d: cannot read register", ACQ_NAME(acq),
                        (int)can_channel);
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_can_write_mcp2515_register(struct t_async_acq *acq, uint32_t can_channel, uint32_t address,
                                          uint8_t value)
{
    BACKEND_CHANGE(acq, "can-write-mcp-register", can_write_mcp2515_register, can_channel, address, value);
}

uint32_t async_uart_configure_baud(struct t_async_acq *acq, uint32_t baud_index)
{
    /* The slot name serves twice: it picks the operation and, as a string, names it for
       async_backend_pure when the active back end lacks it. */
    BACKEND_CHANGE(acq, "configure UART baud rate", uart_configure_baud, baud_index);
}

uint32_t async_uart_configure_counter(struct t_async_acq *acq, uint32_t counter)
{
    BACKEND_CHANGE(acq, "configure UART counter", uart_configure_counter, counter);
}

uint32_t async_uart_get_configuration(struct t_async_acq *acq, uint32_t *baud_index, uint32_t *counter)
{
    uint32_t status;

    (void)backend_begin(acq, 0, "get-uart-config");
    /* baud_index and counter are handed straight to the back end; callers should use them only
       after ApiSuccess. */
    status = BACKEND_SLOT(acq, uart_get_configuration, baud_index, counter);
    if (status != ApiSuccess)
        orvan_log_error(acq->log, "%s(%s): get-uart-config: cannot get config", ACQ_NAME(acq));
    t_mutex_release(&acq->mutex);
    return status;
}

uint32_t async_uart_write_byte(struct t_async_acq *acq, uint8_t value)
{
    BACKEND_CHANGE(acq, "UART write byte", uart_write_byte, value);
}

uint32_t async_uart_start(struct t_async_acq *acq)
{
    /* No arguments follow the slot; the ## before __VA_ARGS__ drops the comma that would be left
       over. */
    BACKEND_CHANGE(acq, "start UART", uart_start);
}

/* ---- The owner's cleanup ------------------------------------------------------------------------------ */

static void async_owner_gone(struct t_owner *entry)
{
    /* entry is the owner member embedded in the channel, so its offset leads back to the channel. */
    struct t_async_acq *acq = (struct t_async_acq *)((char *)entry - offsetof(struct t_async_acq, owner));
    uint32_t status;

    t_mutex_acquire(&acq->mutex);
    orvan_log_info(acq->log, "%s(%s): owner gone", ACQ_NAME(acq));
    /* Does nothing if the channel has already been given up, for instance by async_dma_stop. */
    if (acq->state != T_ASYNC_NOTINIT) {
        if (acq->state == T_ASYNC_DMA_ACTIVE)
            acq_end_dma(acq);
        memset(&acq->memory, 0, sizeof acq->memory);
        t_owner_release(&acq->owner, acq->log);
        /* Resets the active back end, where async_dma_stop only stops its acquisition. A failure
           is logged and the channel is still freed, so the next process can claim it. */
        status = BACKEND_SLOT(acq, reset);
        if (status != ApiSuccess)
            orvan_log_error(acq->log, "%s(%s): cannot reset backend", ACQ_NAME(acq));
        acq->state = T_ASYNC_NOTINIT;
        /* a wait of the owner's ends with the DMA */
        t_cond_signal(&acq->cond);
    }
    t_mutex_release(&acq->mutex);
}
