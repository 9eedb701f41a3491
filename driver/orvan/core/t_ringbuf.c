/* t_ringbuf: ring-buffer positions over a locked user buffer. */
#include "t_ringbuf.h"

/* Keeps the read and write offsets of a circular buffer without moving any bytes itself. A writer
   calls reserve, has the returned pieces filled, then calls commit to advance the write position;
   a reader calls consume to advance the read position. Both positions wrap by remainder and so
   stay below the size. Once set up, the ring is read and changed under its spin lock, and errors
   are logged outside it. */
void t_ringbuf__init(struct t_ringbuf *ring, const struct orvan_log *log)
{
    t_spinlock_init(&ring->lock);
    t_os_spinlock_set_order(&ring->lock, ORVAN_LOCK_ORDER_RING);
    ring->mem = NULL;
    ring->read_pos = 0;
    ring->write_pos = 0;
    ring->reserved = 0;
    ring->full = 0;
    ring->log = log;
}

/* Any outstanding reservation is forgotten, so a later commit of its region is refused: its total
   exceeds the 0 bytes now reserved. */
void t_ringbuf__attach(struct t_ringbuf *ring, struct t_mem *mem)
{
    t_spinlock_acquire(&ring->lock);
    ring->mem = mem;
    ring->read_pos = 0;
    ring->write_pos = 0;
    ring->reserved = 0;
    ring->full = 0;
    t_spinlock_release(&ring->lock);
}

void t_ringbuf__reset(struct t_ringbuf *ring)
{
    t_ringbuf__attach(ring, NULL);
}

/* The ring's size; under the lock. */
static uint32_t size_locked(const struct t_ringbuf *ring)
{
    return ring->mem ? t_mem_size(ring->mem) : 0;
}

/* Runs under the lock. With 16 bytes, read at 12 and write at 4, the data wraps and 16 + 4 - 12 =
   8 bytes are used. With both at 4, the full flag decides between 16 and 0. */
static uint32_t used_locked(const struct t_ringbuf *ring)
{
    uint32_t size = size_locked(ring);

    if (!ring->mem)
        return 0;
    if (ring->read_pos == ring->write_pos)
        return ring->full ? size : 0;
    if (ring->read_pos < ring->write_pos)
        return ring->write_pos - ring->read_pos;
    return size + ring->write_pos - ring->read_pos;
}

uint32_t t_ringbuf__used(struct t_ringbuf *ring)
{
    uint32_t used;

    t_spinlock_acquire(&ring->lock);
    used = used_locked(ring);
    t_spinlock_release(&ring->lock);
    return used;
}

uint32_t t_ringbuf__free(struct t_ringbuf *ring)
{
    uint32_t free_bytes;

    t_spinlock_acquire(&ring->lock);
    /* Reserved bytes still count as free until they are committed. */
    free_bytes = size_locked(ring) - used_locked(ring);
    t_spinlock_release(&ring->lock);
    return free_bytes;
}

uint32_t t_ringbuf__room(struct t_ringbuf *ring)
{
    uint32_t room;
    uint32_t size;

    t_spinlock_acquire(&ring->lock);
    size = size_locked(ring);
    /* The run ends at the read position or at the end of the buffer, whichever comes first. With
       16 bytes, read at 4 and write at 12, the room is 4 although 8 bytes are free. */
    if (ring->read_pos > ring->write_pos)
        room = ring->read_pos - ring->write_pos;
    else if (ring->read_pos == ring->write_pos)
        room = ring->full ? 0 : size - ring->write_pos;
    else
        room = size - ring->write_pos;
    t_spinlock_release(&ring->lock);
    return room;
}

int t_ringbuf__reserve(struct t_ringbuf *ring, uint32_t length, struct t_ringbuf_region *region)
{
    uint32_t size;
    uint32_t free_bytes;
    uint32_t position;
    uint32_t left;
    uint32_t part;

    t_ringbuf_region_clear(region);
    if (length == 0) {
        orvan_log_error(ring->log, "t_ringbuf__reserve(): refusing to reserve 0 bytes for DMA");
        return 0;
    }
    if (length % T_RINGBUF_ALIGNMENT) {
        orvan_log_error(ring->log, "t_ringbuf__reserve(): %d is not %d aligned", (int)length,
                        (int)T_RINGBUF_ALIGNMENT);
        return 0;
    }
    t_spinlock_acquire(&ring->lock);
    if (ring->reserved) {
        /* Copied under the lock, because the message is logged after the release. */
        uint32_t held = ring->reserved;

        t_spinlock_release(&ring->lock);
        orvan_log_error(ring->log, "t_ringbuf__reserve(): already reserved %d bytes for DMA", (int)held);
        return 0;
    }
    size = size_locked(ring);
    free_bytes = size - used_locked(ring);
    /* A detached ring has size 0 and is refused here, which also keeps the remainder below from
       dividing by zero. */
    if (free_bytes < length) {
        t_spinlock_release(&ring->lock);
        orvan_log_error(ring->log, "t_ringbuf__reserve(): room only for %d, want %d", (int)free_bytes, (int)length);
        return 0;
    }
    position = ring->write_pos;
    left = length;
    /* Since length is at most the size, two pieces are enough. With 16 bytes, read at 8 and write
       at 12, reserving 8 gives 4 bytes at 12 and then 4 at 0. */
    while (left && region->parts < 2) {
        part = size - position < left ? size - position : left;
        region->offset[region->parts] = position;
        region->length[region->parts] = part;
        region->parts++;
        ring->reserved += part;
        left -= part;
        position = (position + part) % size;
    }
    t_spinlock_release(&ring->lock);
    return 1;
}

int t_ringbuf__commit(struct t_ringbuf *ring, const struct t_ringbuf_region *region)
{
    uint32_t total = t_ringbuf_region_total(region);
    uint32_t size;

    t_spinlock_acquire(&ring->lock);
    size = size_locked(ring);
    /* The region must start at the write position and hold no more than is reserved. A smaller
       total is accepted; the rest stays reserved for a commit that starts at the new write
       position. */
    if (!size || region->parts == 0 || total == 0 || region->offset[0] != ring->write_pos ||
        total > ring->reserved) {
        uint32_t write_pos = ring->write_pos;
        uint32_t reserved = ring->reserved;

        t_spinlock_release(&ring->lock);
        orvan_log_error(ring->log, "t_ringbuf__commit(): region (%d bytes at %d) is not the reservation (%d bytes at %d)",
                        (int)total, region->parts ? (int)region->offset[0] : -1, (int)reserved, (int)write_pos);
        return 0;
    }
    ring->write_pos = (ring->write_pos + total) % size;
    ring->reserved -= total;
    /* At least one byte was added, so positions that are equal now mean a full ring; while they
       differ the flag is not looked at. */
    ring->full = 1;
    t_spinlock_release(&ring->lock);
    return 1;
}

int t_ringbuf__consume(struct t_ringbuf *ring, uint32_t length)
{
    uint32_t used;

    if (length == 0) {
        orvan_log_error(ring->log, "t_ringbuf__consume(): really want to tell me you've consumed 0 bytes??");
        return 0;
    }
    if (length % T_RINGBUF_ALIGNMENT) {
        orvan_log_error(ring->log, "t_ringbuf__consume(): %d is not %d aligned", (int)length,
                        (int)T_RINGBUF_ALIGNMENT);
        return 0;
    }
    t_spinlock_acquire(&ring->lock);
    used = used_locked(ring);
    if (used < length) {
        t_spinlock_release(&ring->lock);
        orvan_log_error(ring->log, "t_ringbuf__consume(): overflow (avail: %d, push: %d)", (int)used, (int)length);
        return 0;
    }
    /* Consuming all 16 bytes of a full 16-byte ring brings the read position back to where it was,
       so only the cleared flag makes the ring empty. */
    ring->read_pos = (ring->read_pos + length) % size_locked(ring);
    ring->full = 0;
    t_spinlock_release(&ring->lock);
    return 1;
}

void t_ringbuf__positions(struct t_ringbuf *ring, uint32_t *used, uint32_t *read_pos, uint32_t *write_pos)
{
    t_spinlock_acquire(&ring->lock);
    *used = used_locked(ring);
    *read_pos = ring->read_pos;
    *write_pos = ring->write_pos;
    t_spinlock_release(&ring->lock);
}
