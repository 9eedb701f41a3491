/* t_roller: the stream session over a ring buffer. */
#include "t_roller.h"

/* Drives one acquisition run at a time, from start through an optional overflow to stop, and
   translates ring results into api_status values. Starting attaches the memory to the ring and
   hands both to the strategy; from then on the strategy reports data or overflow, and the session
   passes this to the consumer. State, memory and session identifier change together under the
   session's mutex, which is held while the strategy is started or stopped but released before the
   consumer is called. */
const char *t_roller_state_name(enum t_roller_state state)
{
    switch (state) {
    case T_ROLLER_INIT:
        return "init";
    case T_ROLLER_RUNNING:
        return "running";
    case T_ROLLER_BUFFER_OVERFLOW:
        return "buffer-overflow";
    }
    /* Reached only for a value outside the enumeration. */
    return "Oh bummer";
}

/* Expands to two arguments, so a format using it needs two %s: the name, then the state. */
#define ROLLER_NAME(session) (session)->name, t_roller_state_name((session)->state)

t_status t_roller_init(struct t_roller *session, struct t_roller_consumer *consumer, struct t_strategy *strategy,
                       const struct orvan_log *log)
{
    t_status status;

    /* Zeroing leaves the session identifier 0 and both memory pointers NULL, which start_session
       later insists on. */
    memset(session, 0, sizeof *session);
    session->name = "roller";
    session->log = log;
    session->state = T_ROLLER_INIT;
    /* Both operations are required here because the start and end of a run call them without a
       test. */
    if (!consumer || !strategy || !strategy->ops->start_session || !strategy->ops->stop_session) {
        orvan_log_error(log, "%s: init: consumer or strategy missing", session->name);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    status = t_mutex_init(&session->mutex, ORVAN_LOCK_ORDER_SESSION, log);
    if (!ORVAN_SUCCESS(status))
        return status;
    session->consumer = consumer;
    session->strategy = strategy;
    t_ringbuf__init(&session->ring, log);
    /* Set last, so a failed init leaves the strategy's back reference untouched. */
    strategy->roller = session;
    return ORVAN_STATUS_SUCCESS;
}

void t_roller_destroy(struct t_roller *session)
{
    /* A session in buffer-overflow is refused too: it must first go through t_roller_stop_session. */
    if (session->state != T_ROLLER_INIT) {
        orvan_log_error(session->log, "%s: destroy: bad state: %s", ROLLER_NAME(session));
        return;
    }
    if (session->strategy)
        session->strategy->roller = NULL;
    session->strategy = NULL;
    t_mutex_destroy(&session->mutex);
}

/* Stops the strategy and drops the run; under the mutex. */
static void t_roller_end_run(struct t_roller *session)
{
    /* The strategy was given the ring and the memory at the start, so it is stopped before either
       is taken away. The caller sets the next state, which differs between a stop and an overflow. */
    session->strategy->ops->stop_session(session->strategy);
    session->session_id = 0;
    session->mem = NULL;
    t_ringbuf__reset(&session->ring);
}

int t_roller_start_session(struct t_roller *session, uint32_t session_id, struct t_mem *mem, uint32_t a,
                           uint32_t unit)
{
    int started = 0;

    t_mutex_acquire(&session->mutex);
    orvan_log_info(session->log, "%s (%s): start_session", ROLLER_NAME(session));
    switch (session->state) {
    case T_ROLLER_INIT:
        if (session->session_id != 0 || session_id == 0) {
            orvan_log_error(session->log, "%s: start_session: bad session identifier %u (current %u)",
                            session->name, (unsigned)session_id, (unsigned)session->session_id);
            break;
        }
        if (session->mem || session->ring.mem || !mem) {
            orvan_log_error(session->log, "%s: start_session: memory already attached", session->name);
            break;
        }
        session->session_id = session_id;
        session->mem = mem;
        /* The ring has to be attached before the strategy starts, since the strategy receives it
           ready for reservations. */
        t_ringbuf__attach(&session->ring, mem);
        if (!session->strategy->ops->start_session(session->strategy, session_id, mem, &session->ring, a, unit)) {
            orvan_log_error(session->log, "%s: start_session: the strategy did not start", session->name);
            /* Undone by hand rather than through t_roller_end_run, which would stop a strategy
               that did not start. The state is still init, so another start can be tried. */
            session->session_id = 0;
            session->mem = NULL;
            t_ringbuf__reset(&session->ring);
            break;
        }
        /* The mutex is still held, so an overflow reported by another thread right after the
           strategy started waits and then finds the run in running. */
        session->state = T_ROLLER_RUNNING;
        started = 1;
        break;
    case T_ROLLER_RUNNING:
    case T_ROLLER_BUFFER_OVERFLOW:
        orvan_log_error(session->log, "%s: start_session: bad state: %s", session->name,
                        t_roller_state_name(session->state));
        break;
    }
    t_mutex_release(&session->mutex);
    return started;
}

void t_roller_stop_session(struct t_roller *session)
{
    t_mutex_acquire(&session->mutex);
    orvan_log_info(session->log, "%s (%s): stop_session", ROLLER_NAME(session));
    if (session->state == T_ROLLER_INIT) {
        orvan_log_error(session->log, "%s: stop_session: bad state: %s", session->name,
                        t_roller_state_name(session->state));
    } else {
        /* In buffer-overflow the run has already been ended once, so the strategy's stop operation
           is called a second time here. */
        t_roller_end_run(session);
        session->state = T_ROLLER_INIT;
    }
    t_mutex_release(&session->mutex);
}

uint32_t t_roller_consume(struct t_roller *session, uint32_t bytes)
{
    uint32_t status = ApiSuccess;

    t_mutex_acquire(&session->mutex);
    switch (session->state) {
    case T_ROLLER_INIT:
        orvan_log_error(session->log, "%s: consume: bad state: %s", session->name,
                        t_roller_state_name(session->state));
        status = ApiFixmeError;
        break;
    case T_ROLLER_RUNNING:
        /* A refusal covers a zero length, one that is not a multiple of 4 and one above the used
           bytes; the run goes on with its position unchanged. */
        if (!t_ringbuf__consume(&session->ring, bytes)) {
            orvan_log_error(session->log, "%s: cannot consume %d bytes", session->name, (int)bytes);
            status = ApiMemoryError;
        }
        break;
    case T_ROLLER_BUFFER_OVERFLOW:
        orvan_log_error(session->log, "%s: consume: overflow state: %s", session->name,
                        t_roller_state_name(session->state));
        status = ApiOverwrite;
        break;
    }
    t_mutex_release(&session->mutex);
    return status;
}

void t_roller_position(struct t_roller *session, uint32_t *bytes, int *overflow, uint32_t *read_pos,
                       uint32_t *write_pos)
{
    uint32_t used = 0;
    uint32_t r = 0;
    uint32_t w = 0;

    t_mutex_acquire(&session->mutex);
    *overflow = session->state == T_ROLLER_BUFFER_OVERFLOW;
    /* Outside running, the byte count and both positions stay 0. The ring's spin lock is taken
       inside the mutex, so the overflow flag and the positions belong to the same moment. */
    if (session->state == T_ROLLER_RUNNING)
        t_ringbuf__positions(&session->ring, &used, &r, &w);
    t_mutex_release(&session->mutex);
    *bytes = used;
    if (read_pos)
        *read_pos = r;
    if (write_pos)
        *write_pos = w;
}

uint32_t t_roller_available(struct t_roller *session, int *overflow)
{
    uint32_t bytes;

    t_roller_position(session, &bytes, overflow, NULL, NULL);
    return bytes;
}

uint32_t t_roller_read_pos(struct t_roller *session)
{
    uint32_t bytes;
    uint32_t r;
    int overflow;

    t_roller_position(session, &bytes, &overflow, &r, NULL);
    return r;
}

enum t_roller_state t_roller_state(struct t_roller *session)
{
    enum t_roller_state state;

    t_mutex_acquire(&session->mutex);
    state = session->state;
    t_mutex_release(&session->mutex);
    return state;
}

void t_roller_notify_data(struct t_roller *session)
{
    /* Runs without the session's mutex, because the consumer's lock comes before it in the lock
       order. */
    session->consumer->ops->data_available(session->consumer);
}

void t_roller_overflow(struct t_roller *session)
{
    int changed = 0;

    orvan_log_error(session->log, "%s (%s): overflow", ROLLER_NAME(session));
    t_mutex_acquire(&session->mutex);
    switch (session->state) {
    case T_ROLLER_INIT:
        orvan_log_error(session->log, "%s: overflow outside a run", session->name);
        break;
    case T_ROLLER_RUNNING:
        /* The ring is reset here, so data not yet consumed is lost and a later consume answers
           ApiOverwrite. */
        t_roller_end_run(session);
        session->state = T_ROLLER_BUFFER_OVERFLOW;
        changed = 1;
        break;
    case T_ROLLER_BUFFER_OVERFLOW:
        break;
    }
    t_mutex_release(&session->mutex);
    /* Called after the release to respect the lock order, and only on the change from running, so
       repeated reports within one run reach the consumer once. */
    if (changed)
        session->consumer->ops->overflow(session->consumer);
}
