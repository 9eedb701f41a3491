/* t_dma: scatter-gather lists for one region of a locked user buffer. */
#include "t_dma.h"

/* Feeds a buffer region to the DMA transaction in pieces and hands the caller one scatter-gather
   list at a time. Starting moves the state from idle to busy-xfer; each completion yields either
   the next list of the same piece or the first list of a new piece, until nothing remains and the
   state becomes busy-linger. Stopping returns to idle from both busy states. The remaining region
   shrinks only when a whole piece has completed, and the list pointer is stored by a callback that
   runs inside the execute and completed calls. */
#define T_DMA_ALIGNMENT_MASK 31u
#define T_DMA_BUS_LIMIT 0x100000000ull

const char *t_dma_state_name(enum t_dma_state state)
{
    switch (state) {
    case T_DMA_IDLE:
        return "idle";
    case T_DMA_BUSY_XFER:
        return "busy-xfer";
    case T_DMA_BUSY_LINGER:
        return "busy-linger";
    }
    /* Reached only for a value outside the enum, for instance in a damaged object. */
    return "Oh bummer";
}

/* Expands to two arguments, matching the "DMA/%s(%s)" prefix of the messages. */
#define DMA_NAME(dma) (dma)->name, t_dma_state_name((dma)->state)

t_status t_dma_init(struct t_dma *dma, const char *name, uint32_t max_length, uint32_t max_sg_elements,
                    orvan_os_device *device, const struct orvan_log *log)
{
    t_status status;

    memset(dma, 0, sizeof *dma);
    /* State and name are set before the first call that can fail, because the error messages print
       both. */
    dma->state = T_DMA_IDLE;
    dma->name = name;
    dma->device = device;
    dma->log = log;
    orvan_os_dma_set_alignment(device, T_DMA_ALIGNMENT_MASK);
    status = orvan_os_dma_enabler_create(device, max_length, max_sg_elements, &dma->enabler);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(log, "DMA/%s(%s): WdfDmaEnablerCreate() failed, status %x", DMA_NAME(dma), (unsigned)status);
        dma->enabler = NULL;
        return status;
    }
    status = orvan_os_dma_transaction_create(dma->enabler, &dma->transaction);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(log, "DMA/%s(%s): WdfDmaTransactionCreate() failed, status %x", DMA_NAME(dma),
                        (unsigned)status);
        orvan_os_dma_enabler_delete(dma->enabler);
        dma->enabler = NULL;
        dma->transaction = NULL;
        return status;
    }
    return ORVAN_STATUS_SUCCESS;
}

void t_dma_destroy(struct t_dma *dma)
{
    if (dma->state != T_DMA_IDLE) {
        orvan_log_error(dma->log, "DMA/%s(%s): destroy: bad state", DMA_NAME(dma));
        return;
    }
    /* The transaction was created from the enabler, so it goes first. */
    orvan_os_dma_transaction_delete(dma->transaction);
    orvan_os_dma_enabler_delete(dma->enabler);
    dma->transaction = NULL;
    dma->enabler = NULL;
}

/* The program-DMA callback: the OS calls it with each list before execute
 * or completed returns. */
static int t_dma_program(void *context, const struct orvan_os_sg_list *list)
{
    struct t_dma *dma = (struct t_dma *)context;

    dma->sg = list;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    return 1;
}

/* The first length bytes of region into piece. */
static void region_front(const struct t_ringbuf_region *region, uint32_t length, struct t_ringbuf_region *piece)
{
    /* An empty region or a zero length leaves the piece with no parts. */
    t_ringbuf_region_clear(piece);
    if (region->parts == 0 || length == 0)
        return;
    piece->parts = 1;
    piece->offset[0] = region->offset[0];
    /* Example: for parts (offset 4064, length 32) and (0, 100), a length of 64 does not fit the
       first part, so the piece becomes (4064, 32) and (0, 32). */
    if (length <= region->length[0]) {
        piece->length[0] = length;
        return;
    }
    piece->length[0] = region->length[0];
    if (region->parts > 1) {
        length -= region->length[0];
        piece->parts = 2;
        piece->offset[1] = region->offset[1];
        piece->length[1] = length < region->length[1] ? length : region->length[1];
    }
}

/* Removes the first length bytes from region. */
static void region_drop_front(struct t_ringbuf_region *region, uint32_t length)
{
    if (region->parts == 0)
        return;
    if (length < region->length[0]) {
        region->offset[0] += length;
        region->length[0] -= length;
        return;
    }
    length -= region->length[0];
    if (region->parts == 1) {
        t_ringbuf_region_clear(region);
        return;
    }
    region->parts = 1;
    /* The second part moves up to be the first. Dropping 64 bytes from (4064, 32) and (0, 100)
       leaves 32 to take from the second part, so the region becomes (32, 68). */
    region->offset[0] = region->offset[1] + length;
    region->length[0] = region->length[1] - (length < region->length[1] ? length : region->length[1]);
    region->offset[1] = 0;
    region->length[1] = 0;
    /* An exactly used up region must end with no parts, the form that other code here tests for
       emptiness. */
    if (region->length[0] == 0)
        t_ringbuf_region_clear(region);
}

/* Every element of the list the callback stored must be reachable with
 * 32-bit bus addresses. */
static int t_dma_list_ok(struct t_dma *dma)
{
    uint32_t i;

    /* Pairs with the release fence in the callback, so the list contents are visible once the
       pointer is. */
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (!dma->sg || dma->sg->count == 0) {
        orvan_log_error(dma->log, "DMA/%s(%s): no scatter-gather list", DMA_NAME(dma));
        return 0;
    }
    for (i = 0; i < dma->sg->count; i++) {
        const struct orvan_os_sg_element *e = &dma->sg->elements[i];

        /* The end is exclusive: an element at 0xFFFFF000 of length 0x1000 ends exactly at the
           limit and is accepted. */
        if (e->address + e->length > T_DMA_BUS_LIMIT) {
            orvan_log_error(dma->log, "DMA/%s(%s): bus address 0x%llx is not below 4 GiB", DMA_NAME(dma),
                            (unsigned long long)e->address);
            return 0;
        }
    }
    return 1;
}

/* Lets the transaction be initialised again for another piece. The list pointer is dropped as
   well, since the list belongs to the released transaction. */
static void t_dma_release_piece(struct t_dma *dma)
{
    orvan_os_dma_transaction_release(dma->transaction);
    memset(dma->parts, 0, sizeof dma->parts);
    t_ringbuf_region_clear(&dma->piece);
    dma->sg = NULL;
}

/* Initialises a piece of at most length bytes from the front of the
 * remaining region, backing off while it is too fragmented, and executes
 * it. 1 with the first list stored, 0 on failure (logged, nothing held). */
static int t_dma_next_piece(struct t_dma *dma, uint32_t length)
{
    t_status status;
    uint32_t i;

    for (;;) {
        /* Cut afresh on each round, since a shorter length may need only one of the two parts. */
        region_front(&dma->remaining, length, &dma->piece);
        for (i = 0; i < dma->piece.parts; i++) {
            dma->parts[i].mem = &dma->mem->os;
            dma->parts[i].offset = dma->piece.offset[i];
            dma->parts[i].length = dma->piece.length[i];
        }
        status = orvan_os_dma_transaction_initialize(dma->transaction, dma->parts, dma->piece.parts,
                                                     t_dma_program, dma);
        if (status != ORVAN_STATUS_WDF_TOO_FRAGMENTED)
            break;
        orvan_log_info(dma->log, "DMA/%s(%s): WdfDmaTransactionInitialize(): backing off", DMA_NAME(dma));
        memset(dma->parts, 0, sizeof dma->parts);
        /* Starting from 1000 bytes, the lengths tried are 480, 224, 96 and 32; the next halving
           rounds to 0 and ends the attempt. */
        length = (length / 2) & ~(T_DMA_PIECE_ALIGNMENT - 1u);
        if (length == 0) {
            orvan_log_error(dma->log, "DMA/%s(%s): cannot set up a piece: too fragmented", DMA_NAME(dma));
            t_ringbuf_region_clear(&dma->piece);
            return 0;
        }
    }
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(dma->log, "DMA/%s(%s): WdfDmaTransactionInitialize() failed, status %x", DMA_NAME(dma),
                        (unsigned)status);
        memset(dma->parts, 0, sizeof dma->parts);
        t_ringbuf_region_clear(&dma->piece);
        return 0;
    }
    /* Cleared before the call, so a list left from earlier cannot pass for one delivered by this
       execute. */
    dma->sg = NULL;
    status = orvan_os_dma_transaction_execute(dma->transaction);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(dma->log, "DMA/%s(%s): WdfDmaTransactionExecute() failed, status %x", DMA_NAME(dma),
                        (unsigned)status);
        /* From here on the transaction is initialised, so failures must release it; the earlier
           failures only clear the descriptors. */
        t_dma_release_piece(dma);
        return 0;
    }
    if (!t_dma_list_ok(dma)) {
        t_dma_release_piece(dma);
        return 0;
    }
    return 1;
}

const struct orvan_os_sg_list *t_dma_start(struct t_dma *dma, struct t_mem *mem, const struct t_ringbuf_region *region)
{
    uint32_t total = t_ringbuf_region_total(region);

    /* The transaction pointer is NULL after a destroy or a failed init, and such an object is
       refused here. */
    if (dma->state != T_DMA_IDLE || !dma->transaction) {
        orvan_log_error(dma->log, "DMA/%s(%s): bad state", DMA_NAME(dma));
        return NULL;
    }
    if (!mem || !mem->locked || total == 0) {
        orvan_log_error(dma->log, "DMA/%s(%s): start: nothing to transfer", DMA_NAME(dma));
        return NULL;
    }
    dma->state = T_DMA_BUSY_XFER;
    dma->mem = mem;
    /* A copy, so the caller's region is not changed as pieces complete. */
    dma->remaining = *region;
    t_ringbuf_region_clear(&dma->piece);
    /* The first attempt asks for the whole region. On failure everything set above is undone and
       the object can be started again. */
    if (!t_dma_next_piece(dma, total)) {
        dma->mem = NULL;
        t_ringbuf_region_clear(&dma->remaining);
        dma->state = T_DMA_IDLE;
        return NULL;
    }
    return dma->sg;
}

t_status t_dma_completed(struct t_dma *dma, const struct orvan_os_sg_list **next)
{
    t_status status;
    uint32_t total;

    *next = NULL;
    /* A piece without parts means that setting up the next one failed earlier; only stopping is
       possible then. */
    if (dma->state != T_DMA_BUSY_XFER || dma->piece.parts == 0) {
        orvan_log_error(dma->log, "DMA/%s(%s): bad state", DMA_NAME(dma));
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    dma->sg = NULL;
    status = orvan_os_dma_transaction_completed(dma->transaction);
    /* The transaction has further lists for this same piece, so the remaining region is left as it
       is. */
    if (status == ORVAN_STATUS_MORE_PROCESSING_REQUIRED) {
        if (!t_dma_list_ok(dma))
            return ORVAN_STATUS_UNSUCCESSFUL;
        *next = dma->sg;
        return ORVAN_STATUS_SUCCESS;
    }
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(dma->log, "DMA/%s(%s): WdfDmaTransactionDmaCompleted() failed, status %x", DMA_NAME(dma),
                        (unsigned)status);
        return status;
    }
    /* Must precede the release, which clears the piece whose length is needed here. */
    region_drop_front(&dma->remaining, t_ringbuf_region_total(&dma->piece));
    t_dma_release_piece(dma);
    total = t_ringbuf_region_total(&dma->remaining);
    if (total == 0) {
        dma->state = T_DMA_BUSY_LINGER;
        return ORVAN_STATUS_SUCCESS;
    }
    /* Asks for all that remains again, even if the previous piece had to be halved. On failure the
       state stays busy-xfer until the caller stops the transfer. */
    if (!t_dma_next_piece(dma, total))
        return ORVAN_STATUS_UNSUCCESSFUL;
    *next = dma->sg;
    return ORVAN_STATUS_SUCCESS;
}

void t_dma_stop(struct t_dma *dma)
{
    t_status status;

    switch (dma->state) {
    case T_DMA_IDLE:
        orvan_log_error(dma->log, "DMA/%s(%s): bad state", DMA_NAME(dma));
        return;
    case T_DMA_BUSY_XFER:
        /* Without parts no transaction is held, as after a failed next piece, and there is nothing
           to complete or release. */
        if (dma->piece.parts) {
            status = orvan_os_dma_transaction_completed(dma->transaction);
            if (!ORVAN_SUCCESS(status) && status != ORVAN_STATUS_MORE_PROCESSING_REQUIRED)
                orvan_log_error(dma->log, "DMA/%s(%s): stop: WdfDmaTransactionDmaCompleted() failed, status %x",
                                DMA_NAME(dma), (unsigned)status);
            t_dma_release_piece(dma);
        }
        break;
    case T_DMA_BUSY_LINGER:
        break;
    }
    dma->mem = NULL;
    t_ringbuf_region_clear(&dma->remaining);
    dma->state = T_DMA_IDLE;
}
