/* The legacy CSR manager and the post-reset sequence. */
#include "leg_csr_mgr.h"

#include "irq_dispatch.h"

static uint32_t csr_read(struct leg_csr_mgr *csr)
{
    return t_bar_read32(csr->bar0, LEG_CSR);
}

static void csr_write(struct leg_csr_mgr *csr, uint32_t value)
{
    t_bar_write32(csr->bar0, LEG_CSR, value);
}

/* Polls while the request bit is set: 1 when it cleared. Under the lock. */
static int wait_request_clear(struct leg_csr_mgr *csr, uint32_t bit)
{
    uint32_t waits;

    for (waits = 0;; waits++) {
        if (!(csr_read(csr) & bit))
            return 1;
        if (waits >= LEG_CSR_POLLS)
            return 0;
        orvan_udelay(LEG_CSR_POLL_US);
    }
}

/* The stop request and the on-bit check of engine n; under the lock. */
static t_status stop_request(struct leg_csr_mgr *csr, uint32_t n)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    csr_write(csr, csr_read(csr) | LEG_CSR_STOP(n));
    if (!wait_request_clear(csr, LEG_CSR_STOP(n))) {
        orvan_log_error(csr->log, "CSR: stop DMA#%d: stop-bit did not clear", (int)n);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (csr_read(csr) & LEG_CSR_ON(n)) {
        orvan_log_error(csr->log, "CSR: stop DMA#%d: on-bit did not clear", (int)n);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    }
    return status;
}

static int bad_engine(struct leg_csr_mgr *csr, uint32_t n)
{
    if (n < 2)
        return 0;
    orvan_log_error(csr->log, "legacy/CSR: no DMA engine #%d", (int)n);
    return 1;
}

t_status leg_csr_reset_engine(struct leg_csr_mgr *csr, uint32_t n)
{
    uint32_t value;

    if (bad_engine(csr, n))
        return ORVAN_STATUS_INVALID_PARAMETER;
    t_spinlock_acquire(&csr->lock);
    value = csr_read(csr);
    csr_write(csr, value | LEG_CSR_RESET(n));
    orvan_udelay(LEG_CSR_RESET_PULSE_US);
    csr_write(csr, value & ~LEG_CSR_RESET(n));
    t_spinlock_release(&csr->lock);
    return ORVAN_STATUS_SUCCESS;
}

t_status leg_csr_start_engine(struct leg_csr_mgr *csr, uint32_t n)
{
    t_status status = ORVAN_STATUS_SUCCESS;
    uint32_t value;

    if (bad_engine(csr, n))
        return ORVAN_STATUS_INVALID_PARAMETER;
    t_spinlock_acquire(&csr->lock);
    if (!csr->started[n]) {
        value = csr_read(csr);
        if (value & LEG_CSR_START(n)) {
            orvan_log_error(csr->log, "legacy/CSR: DMA start request pending");
            status = ORVAN_STATUS_UNSUCCESSFUL;
        } else if (value & LEG_CSR_STOP(n)) {
            orvan_log_error(csr->log, "legacy/CSR: DMA stop request pending");
            status = ORVAN_STATUS_UNSUCCESSFUL;
        } else {
            csr_write(csr, value | LEG_CSR_START(n));
            if (wait_request_clear(csr, LEG_CSR_START(n))) {
                csr->started[n] = 1;
            } else {
                orvan_log_error(csr->log, "legacy/CSR: DMA start failed");
                status = ORVAN_STATUS_UNSUCCESSFUL;
            }
        }
    }
    t_spinlock_release(&csr->lock);
    return status;
}

t_status leg_csr_stop_engine(struct leg_csr_mgr *csr, uint32_t n)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    if (bad_engine(csr, n))
        return ORVAN_STATUS_INVALID_PARAMETER;
    t_spinlock_acquire(&csr->lock);
    if (csr->started[n]) {
        status = stop_request(csr, n);
        if (!ORVAN_SUCCESS(status))
            orvan_log_error(csr->log, "legacy/CSR: DMA stop failed");
        csr->started[n] = 0;
    }
    t_spinlock_release(&csr->lock);
    return status;
}

/* ---- Power ------------------------------------------------------------------ */

static struct leg_csr_mgr *of_power(struct power_object *object)
{
    return (struct leg_csr_mgr *)object;
}

/* 1 when an engine is on (its text logged); under the lock. */
static int engine_on(struct leg_csr_mgr *csr, const char *on0, const char *on1)
{
    uint32_t value = csr_read(csr);

    if (value & LEG_CSR_ON(0)) {
        orvan_log_error(csr->log, "%s", on0);
        return 1;
    }
    if (value & LEG_CSR_ON(1)) {
        orvan_log_error(csr->log, "%s", on1);
        return 1;
    }
    return 0;
}

static t_status leg_csr_prepare(struct power_object *object)
{
    struct leg_csr_mgr *csr = of_power(object);
    t_status status = ORVAN_STATUS_UNSUCCESSFUL;

    t_spinlock_acquire(&csr->lock);
    if (!engine_on(csr, "CSR: init dma: #0 still on after reset?", "CSR: init dma: #1 still on after reset?")) {
        csr_write(csr, LEG_CSR_PREPARED);
        status = ORVAN_STATUS_SUCCESS;
    }
    t_spinlock_release(&csr->lock);
    return status;
}

static t_status leg_csr_release(struct power_object *object)
{
    struct leg_csr_mgr *csr = of_power(object);
    int on;

    t_spinlock_acquire(&csr->lock);
    on = engine_on(csr, "legacy/CSR: DMA#0 still active on unload", "legacy/CSR: DMA#1 still active on unload");
    t_spinlock_release(&csr->lock);
    return on ? ORVAN_STATUS_UNSUCCESSFUL : ORVAN_STATUS_SUCCESS;
}

static t_status leg_csr_resume(struct power_object *object)
{
    struct leg_csr_mgr *csr = of_power(object);
    t_status status = ORVAN_STATUS_SUCCESS;
    t_status zero;
    t_status one;

    t_spinlock_acquire(&csr->lock);
    if (csr->started[0]) {
        orvan_log_error(csr->log, "legacy/CSR: DMA#0 active on resume");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else if (csr->started[1]) {
        orvan_log_error(csr->log, "legacy/CSR: DMA#1 active on resume");
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        zero = stop_request(csr, 0);
        one = stop_request(csr, 1);
        if (!ORVAN_SUCCESS(zero) || !ORVAN_SUCCESS(one)) {
            orvan_log_error(csr->log, "probe device: CSR bits don't move");
            status = LEG_STATUS_CSR_BITS_DONT_MOVE;
        }
    }
    t_spinlock_release(&csr->lock);
    return status;
}

static void leg_csr_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops leg_csr_power_ops = {
    leg_csr_free, NULL, leg_csr_prepare, leg_csr_release, NULL, leg_csr_resume,
};

void leg_csr_mgr_init(struct leg_csr_mgr *csr, struct t_bar *bar0, struct power_object_list *list,
                      const struct orvan_log *log)
{
    memset(csr, 0, sizeof *csr);
    power_object_init(&csr->power, "leg_csr_mgr", &leg_csr_power_ops);
    csr->bar0 = bar0;
    csr->log = log;
    t_spinlock_init(&csr->lock);
    power_object_list_add(list, &csr->power);
}

/* ---- The post-reset sequence ------------------------------------------------------ */

/* Writes the stop request and polls its on-bit; 1 when the engine went off. */
static int post_reset_stop(struct leg_post_reset *p, uint32_t n)
{
    uint32_t polls;

    t_bar_write32(p->bar0, LEG_CSR, LEG_CSR_STOP(n));
    for (polls = 0; polls < LEG_POST_RESET_STOP_POLLS; polls++) {
        orvan_udelay(LEG_POST_RESET_POLL_US);
        if (!(t_bar_read32(p->bar0, LEG_CSR) & LEG_CSR_ON(n)))
            return 1;
    }
    orvan_log_error(p->log, "legacy: CSR.DMA%d_Stop timeout", (int)n);
    return 0;
}

static t_status leg_post_reset_prepare(struct power_object *object)
{
    struct leg_post_reset *p = (struct leg_post_reset *)object;
    t_status status = ORVAN_STATUS_SUCCESS;
    uint32_t polls;

    (void)leg_csr_reset_engine(p->csr, 0);
    (void)leg_csr_reset_engine(p->csr, 1);
    t_bar_write32(p->bar0, LEG_RESET_HANDSHAKE, 1);
    for (polls = 0; polls < LEG_POST_RESET_HANDSHAKE_POLLS; polls++) {
        orvan_udelay(LEG_POST_RESET_POLL_US);
        if (!(t_bar_read32(p->bar0, LEG_RESET_HANDSHAKE) & 1u))
            break;
    }
    t_spinlock_acquire(&p->csr->lock);
    if (!post_reset_stop(p, 0))
        status = ORVAN_STATUS_UNSUCCESSFUL;
    if (!post_reset_stop(p, 1))
        status = ORVAN_STATUS_UNSUCCESSFUL;
    t_bar_write32(p->bar0, LEG_CSR, 0);
    t_bar_write32(p->bar0, LEG_INTCSR, 0);
    p->csr->started[0] = 0;
    p->csr->started[1] = 0;
    t_spinlock_release(&p->csr->lock);
    return status;
}

static void leg_post_reset_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops leg_post_reset_ops = {
    leg_post_reset_free, NULL, leg_post_reset_prepare, NULL, NULL, NULL,
};

void leg_post_reset_init(struct leg_post_reset *object, struct t_bar *bar0, struct leg_csr_mgr *csr,
                         const struct orvan_log *log)
{
    power_object_init(&object->power, "leg_post_reset", &leg_post_reset_ops);
    object->bar0 = bar0;
    object->csr = csr;
    object->log = log;
}
