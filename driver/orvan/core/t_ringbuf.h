/*
 * t_ringbuf: the ring-buffer bookkeeping over a locked user buffer. The
 * device writes at the write position (advanced by commit), the user reads
 * at the read position (advanced by consume); one reservation at a time
 * promises bytes to the DMA transfer under way. All positions and lengths
 * are byte offsets from the start of the buffer. The full flag tells a full
 * ring from an empty one when both positions are equal: every commit sets
 * it, every consume clears it.
 *
 * The spin lock makes every single operation atomic; it is the innermost
 * lock of the driver's lock order.
 */
#ifndef T_RINGBUF_H
#define T_RINGBUF_H

#include "t_mem.h"
#include "t_sync.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One or two pieces of the ring, in order. */
struct t_ringbuf_region {
    uint32_t parts; /* 0, 1 or 2 */
    uint32_t offset[2];
    uint32_t length[2];
};

static inline uint32_t t_ringbuf_region_total(const struct t_ringbuf_region *region)
{
    return (region->parts > 0 ? region->length[0] : 0) + (region->parts > 1 ? region->length[1] : 0);
}

static inline void t_ringbuf_region_clear(struct t_ringbuf_region *region)
{
    memset(region, 0, sizeof *region);
}

/* Reservations and consumptions are whole multiples of this. */
#define T_RINGBUF_ALIGNMENT 4u

struct t_ringbuf {
    t_spinlock lock;
    struct t_mem *mem; /* NULL when detached */
    uint32_t read_pos;
    uint32_t write_pos;
    uint32_t reserved;
    int full;
    const struct orvan_log *log;
};

/* Detached and empty. */
void t_ringbuf__init(struct t_ringbuf *ring, const struct orvan_log *log);
/* Positions, reservation and full flag cleared, over mem. */
void t_ringbuf__attach(struct t_ringbuf *ring, struct t_mem *mem);
/* The same without memory. */
void t_ringbuf__reset(struct t_ringbuf *ring);

/* Bytes written and not yet consumed. */
uint32_t t_ringbuf__used(struct t_ringbuf *ring);
/* Size - used. */
uint32_t t_ringbuf__free(struct t_ringbuf *ring);
/* Contiguous room after the write position. */
uint32_t t_ringbuf__room(struct t_ringbuf *ring);

/* Reserves length bytes from the write position into region (cleared
 * first; one or two parts); 0 when refused (logged), the ring unchanged. */
int t_ringbuf__reserve(struct t_ringbuf *ring, uint32_t length, struct t_ringbuf_region *region);
/* Makes a reserved region visible to readers; 0 for a region that is not
 * the one reserved (an internal error, logged). */
int t_ringbuf__commit(struct t_ringbuf *ring, const struct t_ringbuf_region *region);
/* Hands length bytes back to the ring; 0 when refused (logged). */
int t_ringbuf__consume(struct t_ringbuf *ring, uint32_t length);

/* A consistent view of the positions: used bytes, read and write position. */
void t_ringbuf__positions(struct t_ringbuf *ring, uint32_t *used, uint32_t *read_pos, uint32_t *write_pos);

#ifdef __cplusplus
}
#endif

#endif /* T_RINGBUF_H */
