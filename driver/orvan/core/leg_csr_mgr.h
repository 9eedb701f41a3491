/*
 * The legacy board's DMA control and status register (BAR 0 + 0x000) and
 * what drives it: leg_csr_mgr, which starts, stops and resets the two DMA
 * engines under one spin lock, and leg_post_reset, the sequence t_board
 * runs after every board reset (both engines reset and stopped, interrupt
 * enables cleared).
 *
 * The waits are busy waits with the lock held: a reset pulse of 16 ms and
 * request polls of up to about 100 ms. They run at passive level (requests,
 * power callbacks); a kernel build should make this lock a sleeping one and
 * the waits sleeping delays.
 */
#ifndef LEG_CSR_MGR_H
#define LEG_CSR_MGR_H

#include "t_bar.h"
#include "t_sync.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LEG_CSR 0x000u
#define LEG_CSR_START(n) ((n) ? 0x10u : 0x01u)
#define LEG_CSR_STOP(n) ((n) ? 0x20u : 0x02u)
#define LEG_CSR_ON(n) ((n) ? 0x80u : 0x08u)
#define LEG_CSR_RESET(n) ((n) ? 0x20000u : 0x10000u)
#define LEG_CSR_PREPARED 0x300u
#define LEG_BYTES_READY(n) ((n) ? 0x028u : 0x024u)
#define LEG_RESET_HANDSHAKE 0x208u

#define LEG_CSR_RESET_PULSE_US 16000u
#define LEG_CSR_POLL_US 50u
#define LEG_CSR_POLLS 1999u
/* The resume's answer when the engines do not react. */
#define LEG_STATUS_CSR_BITS_DONT_MOVE ((t_status)0x80000288)

struct leg_csr_mgr {
    struct power_object power; /* "leg_csr_mgr" */
    struct t_bar *bar0;
    const struct orvan_log *log;
    t_spinlock lock;
    int started[2];
};

void leg_csr_mgr_init(struct leg_csr_mgr *csr, struct t_bar *bar0, struct power_object_list *list,
                      const struct orvan_log *log);
t_status leg_csr_reset_engine(struct leg_csr_mgr *csr, uint32_t n);
t_status leg_csr_start_engine(struct leg_csr_mgr *csr, uint32_t n);
t_status leg_csr_stop_engine(struct leg_csr_mgr *csr, uint32_t n);

/* The post-reset object (only its prepare is used). */
struct leg_post_reset {
    struct power_object power; /* "leg_post_reset", not listed */
    struct t_bar *bar0;
    struct leg_csr_mgr *csr;
    const struct orvan_log *log;
};

#define LEG_POST_RESET_HANDSHAKE_POLLS 100u
#define LEG_POST_RESET_STOP_POLLS 199u
#define LEG_POST_RESET_POLL_US 10u

void leg_post_reset_init(struct leg_post_reset *object, struct t_bar *bar0, struct leg_csr_mgr *csr,
                         const struct orvan_log *log);

#ifdef __cplusplus
}
#endif

#endif /* LEG_CSR_MGR_H */
