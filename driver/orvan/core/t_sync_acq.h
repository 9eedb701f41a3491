/*
 * t_sync_acq: the synchronous acquisition object (name "sync", one per
 * board), the driver's side of the analog sample stream. A process
 * describes a page-aligned ring in its own memory (scan size x block size x
 * block count bytes); the object locks it, runs a stream session over it
 * with the board model's stream strategy, and answers how many whole scans
 * are available, waits for scans, takes consumed scans back and reports
 * overflows. One process owns the object from its first configuring
 * request until its handle is cleaned up.
 *
 * Also the board's public parameters (the ring's addresses and sizes),
 * served through the parameter requests.
 */
#ifndef T_SYNC_ACQ_H
#define T_SYNC_ACQ_H

#include "t_owner.h"
#include "t_roller.h"

#ifdef __cplusplus
extern "C" {
#endif

enum t_sync_state {
    T_SYNC_INIT = 0,
    T_SYNC_CONFIGURING = 1,
    T_SYNC_ALLOCATED = 2,
    T_SYNC_RUNNING = 3
};

/* The four buffer parameters. A sample is one scan. */
struct sync_buffer_params {
    uintptr_t user_address; /* 0: no memory configured */
    uint32_t scan_size;     /* bytes */
    uint32_t block_size;    /* scans */
    uint32_t block_count;
};

struct sync_dma_params {
    const struct orvan_log *log;
    int live; /* 1: memory locked and live parameters valid */
    struct sync_buffer_params editable;
    struct sync_buffer_params live_params;
    struct t_mem mem;
};

struct t_sync_acq {
    struct t_roller_consumer consumer; /* both slots signal the event */
    struct t_owner owner;              /* owner gone: sync_owner_gone */
    t_mutex mutex;
    const char *name;
    orvan_os_device *device;
    const struct orvan_log *log;
    enum t_sync_state state;
    t_atomic *session_counter; /* board-wide, shared with the asynchronous channels */
    uint32_t session_id;
    struct t_owner_list *owners;
    struct sync_dma_params params;
    struct t_cond cond;
    struct t_strategy *strategy;
    struct t_roller session;
};

/* State init, no owner; the owner entry joins the list; the stream session
 * is created over the strategy. */
t_status t_sync_acq_init(struct t_sync_acq *sync, const char *name, struct t_strategy *strategy,
                         t_atomic *session_counter, orvan_os_device *device, struct t_owner_list *owners,
                         const struct orvan_log *log);
void t_sync_acq_destroy(struct t_sync_acq *sync);
const char *t_sync_state_name(enum t_sync_state state);

/* The operations of the requests; each answers an api_status. */
uint32_t sync_set_editable_params(struct t_sync_acq *sync, uintptr_t user_address, uint32_t scan_size,
                                  uint32_t block_size, uint32_t block_count);
uint32_t sync_set_scan_size(struct t_sync_acq *sync, uint32_t value);
uint32_t sync_set_block_size(struct t_sync_acq *sync, uint32_t value);
uint32_t sync_set_block_count(struct t_sync_acq *sync, uint32_t value);
uint32_t sync_dma_alloc(struct t_sync_acq *sync);
uint32_t sync_start_session(struct t_sync_acq *sync);
uint32_t sync_partial_close(struct t_sync_acq *sync);
uint32_t sync_clear_overflow(struct t_sync_acq *sync);
uint32_t sync_inject_hw_overflow(struct t_sync_acq *sync);
uint32_t sync_get_editable_params(struct t_sync_acq *sync, struct sync_buffer_params *out);
uint32_t sync_get_live_params(struct t_sync_acq *sync, struct sync_buffer_params *out);
/* Samples available; *overflow 1 (and 0 samples) in overflow. */
uint32_t sync_get_available_samples(struct t_sync_acq *sync, uint32_t *samples, int *overflow);
uint32_t sync_wait_available_samples(struct t_sync_acq *sync, uint32_t *samples);
uint32_t sync_consume_samples(struct t_sync_acq *sync, uint32_t samples);
uint32_t sync_get_cur_start_pos(struct t_sync_acq *sync, uintptr_t *address);
uint32_t sync_get_user_start_pos(struct t_sync_acq *sync, uintptr_t *address);
uint32_t sync_get_user_end_pos(struct t_sync_acq *sync, uintptr_t *address);

/* ---- Public parameters ------------------------------------------------------ */

#define PARAM_BUFFER_BLOCK_SIZE 258u
#define PARAM_BUFFER_START_POS 1296u
#define PARAM_BUFFER_END_POS 1297u
#define PARAM_BUFFER_TOTAL_MEM_SIZE 1299u
#define PARAM_BUFFER_ONE_SCAN_SIZE 1301u
#define PARAM_ASYNC_POLLING_TIME 1363u

/* The device's public parameter table: the synchronous object and the log. */
struct orvan_param_table {
    struct t_sync_acq *sync;
    const struct orvan_log *log;
};

void orvan_param_table_init(struct orvan_param_table *table, struct t_sync_acq *sync, const struct orvan_log *log);
/* A value as two 32-bit words; an unknown id answers 512 and leaves them. */
uint32_t orvan_param_get_public(struct orvan_param_table *table, uint32_t id, uint32_t *low, uint32_t *high);
uint32_t orvan_param_set_public(struct orvan_param_table *table, uint32_t id, uint32_t low, uint32_t high);

#ifdef __cplusplus
}
#endif

#endif /* T_SYNC_ACQ_H */
