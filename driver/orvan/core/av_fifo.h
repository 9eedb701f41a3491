/*
 * av_fifo: one of the avalon board's three FIFO controllers in BAR 2 (base
 * 0x00 "sync", 0x20 "async#0", 0x40 "async#1"). The board writes packets
 * into a window of its own memory [START_ADDR_PTR, ENDPOINTER_MEMORY) and
 * tells the next address it will write; the driver tells the address up to
 * which it has taken the data, and the threshold at which the board raises
 * its threshold interrupt.
 */
#ifndef AV_FIFO_H
#define AV_FIFO_H

#include "av_mm.h"
#include "t_sync.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_FIFO_STATUS 0x00u
#define AV_FIFO_NEXT_WRITE 0x04u
#define AV_FIFO_CONTROL 0x08u
#define AV_FIFO_READ_POINTER 0x0Cu
#define AV_FIFO_START_ADDR 0x10u
#define AV_FIFO_END_ADDR 0x14u
#define AV_FIFO_PACKET_SIZE 0x18u

#define AV_FIFO_STATUS_STOPPED 0x1u
#define AV_FIFO_STATUS_RUNNING 0x2u
#define AV_FIFO_CONTROL_START 0x1u
#define AV_FIFO_THRESHOLD_MAX 0xFFFFFFu
#define AV_FIFO_POLLS 499u
#define AV_FIFO_POLL_US 100u

struct av_fifo {
    char name[AV_NAME_SIZE];
    t_spinlock lock;
    struct t_bar *bar;
    uint32_t base;
    uint32_t start; /* as last written */
    uint32_t end;
    const struct orvan_log *log;
};

void av_fifo_init(struct av_fifo *fifo, struct t_bar *bar, uint32_t base, const struct orvan_log *log);
void av_fifo_set_start(struct av_fifo *fifo, uint32_t address);
void av_fifo_set_end(struct av_fifo *fifo, uint32_t address);
/* A threshold above 0xFFFFFF is refused without touching the FIFO. */
t_status av_fifo_start(struct av_fifo *fifo, uint32_t packet_size, uint32_t threshold);
t_status av_fifo_stop(struct av_fifo *fifo);
uint32_t av_fifo_write_pointer(struct av_fifo *fifo);
void av_fifo_set_read_pointer(struct av_fifo *fifo, uint32_t address);

#ifdef __cplusplus
}
#endif

#endif /* AV_FIFO_H */
