/* The avalon FIFO controller. */
#include "av_fifo.h"

void av_fifo_init(struct av_fifo *fifo, struct t_bar *bar, uint32_t base, const struct orvan_log *log)
{
    memset(fifo, 0, sizeof *fifo);
    (void)orvan_format(fifo->name, sizeof fifo->name, "FIFO@BAR%d+0x%x", (int)bar->index, (unsigned)base);
    t_spinlock_init(&fifo->lock);
    fifo->bar = bar;
    fifo->base = base;
    fifo->log = log;
}

void av_fifo_set_start(struct av_fifo *fifo, uint32_t address)
{
    orvan_log_info(fifo->log, "%s: set START_ADDR_PTR to 0x%x", fifo->name, (unsigned)address);
    fifo->start = address;
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_START_ADDR, address);
}

void av_fifo_set_end(struct av_fifo *fifo, uint32_t address)
{
    orvan_log_info(fifo->log, "%s: set ENDPOINTER_MEMORY to 0x%x", fifo->name, (unsigned)address);
    fifo->end = address;
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_END_ADDR, address);
}

t_status av_fifo_start(struct av_fifo *fifo, uint32_t packet_size, uint32_t threshold)
{
    uint32_t control;
    uint32_t status = 0;
    uint32_t loop;
    int running = 0;

    if (threshold > AV_FIFO_THRESHOLD_MAX) {
        orvan_log_error(fifo->log, "%s: start: threshold 0x%x too large", fifo->name, (unsigned)threshold);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    t_spinlock_acquire(&fifo->lock);
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_PACKET_SIZE, packet_size);
    control = (threshold << 4) & 0xFFFFFF0u;
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_CONTROL, control);
    orvan_udelay(AV_FIFO_POLL_US);
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_CONTROL, control | AV_FIFO_CONTROL_START);
    for (loop = AV_FIFO_POLLS; loop > 0; loop--) {
        status = t_bar_read32(fifo->bar, fifo->base + AV_FIFO_STATUS);
        orvan_log_info(fifo->log, "%s: start: status=0x%x, loop=%d", fifo->name, (unsigned)status, (int)loop);
        if (status & AV_FIFO_STATUS_RUNNING) {
            running = 1;
            break;
        }
        orvan_udelay(AV_FIFO_POLL_US);
    }
    t_spinlock_release(&fifo->lock);
    if (!running) {
        orvan_log_error(fifo->log, "%s: start: timeout", fifo->name);
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    return ORVAN_STATUS_SUCCESS;
}

t_status av_fifo_stop(struct av_fifo *fifo)
{
    uint32_t status;
    uint32_t loop;
    int stopped = 0;

    t_spinlock_acquire(&fifo->lock);
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_CONTROL, 0);
    for (loop = AV_FIFO_POLLS; loop > 0; loop--) {
        status = t_bar_read32(fifo->bar, fifo->base + AV_FIFO_STATUS);
        orvan_log_info(fifo->log, "%s: stop: status=0x%x, loop=%d", fifo->name, (unsigned)status, (int)loop);
        if (status & AV_FIFO_STATUS_STOPPED) {
            stopped = 1;
            break;
        }
    }
    t_spinlock_release(&fifo->lock);
    if (!stopped) {
        orvan_log_error(fifo->log, "%s: stop: timeout", fifo->name);
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    return ORVAN_STATUS_SUCCESS;
}

uint32_t av_fifo_write_pointer(struct av_fifo *fifo)
{
    return t_bar_read32(fifo->bar, fifo->base + AV_FIFO_NEXT_WRITE);
}

void av_fifo_set_read_pointer(struct av_fifo *fifo, uint32_t address)
{
    t_bar_write32(fifo->bar, fifo->base + AV_FIFO_READ_POINTER, address);
}
