/*
 * av_sgdma: one of the avalon board's three scatter-gather DMA cores in
 * BAR 0 (base 0x4040 "sync", 0x4080 "async#0", 0x40C0 "async#1"). The core
 * walks a chain of 32-byte descriptors in host memory and copies from board
 * memory to bus addresses; it signals a completed chain through its
 * interrupt-collector source. The interrupt lock guards the core's record.
 *
 * av_sgdma_desc_list: the chains, in pages of 126 descriptors (4 KiB common
 * buffers) that are reused from chain to chain and only grow, ending in one
 * all-zero terminator descriptor.
 */
#ifndef AV_SGDMA_H
#define AV_SGDMA_H

#include "av_mm.h"
#include "orvan_os_dma.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_SGDMA_STATUS 0x00u
#define AV_SGDMA_CONTROL 0x10u
#define AV_SGDMA_NEXT_DESC 0x20u
#define AV_SGDMA_STATUS_CHAIN_DONE 0x08u
#define AV_SGDMA_CONTROL_IRQ_ENABLES 0x19u
#define AV_SGDMA_CONTROL_RUN 0x20u
#define AV_SGDMA_CONTROL_CLEAR_IRQ 0x80000000u

struct av_sgdma_user;
/* Slots: free, (absent), completed. */
struct av_sgdma_user_ops {
    void (*free)(struct av_sgdma_user *user);
    void (*destroy)(struct av_sgdma_user *user);
    void (*completed)(struct av_sgdma_user *user);
};
struct av_sgdma_user {
    const struct av_sgdma_user_ops *ops;
};

struct av_sgdma {
    struct av_mm_user mm_user;
    char name[AV_NAME_SIZE];
    struct t_irq *irq;
    struct t_bar *bar;
    uint32_t base;
    const struct orvan_log *log;
    struct av_sgdma_user *user;
};

void av_sgdma_init(struct av_sgdma *sgdma, struct t_irq *irq, struct t_bar *bar, uint32_t base,
                   const struct orvan_log *log);
t_status av_sgdma_start_notify(struct av_sgdma *sgdma, struct av_sgdma_user *user);
t_status av_sgdma_stop_notify(struct av_sgdma *sgdma);
t_status av_sgdma_start_dma(struct av_sgdma *sgdma, uint64_t descriptor);
void av_sgdma_stop_dma(struct av_sgdma *sgdma);

/* ---- Descriptor chains ---------------------------------------------------------- */

#define AV_SGDMA_DESC_SIZE 32u
#define AV_SGDMA_PAGE_SIZE 4096u
#define AV_SGDMA_PAGE_HEADER 64u
#define AV_SGDMA_DESCS_PER_PAGE 126u
#define AV_SGDMA_DESC_MAX_LENGTH 0xFFFCu
#define AV_SGDMA_DESC_CONTROL 0x80u

/* A page's header in its first 64 bytes; the descriptors follow. */
struct av_sgdma_page {
    struct av_sgdma_page *next;
    orvan_os_common_buffer *buffer;
    uint32_t count;
    uint64_t bus; /* of the page itself */
};

struct av_sgdma_desc_list {
    orvan_os_dma_enabler *enabler;
    orvan_os_common_buffer *terminator;
    uint64_t terminator_bus;
    struct av_sgdma_page *first;
    struct av_sgdma_page *fill; /* the page being filled */
    uint32_t pages;
    const struct orvan_log *log;
};

/* Allocates the terminator ("avalon: alloc coherent DMA memory" on failure). */
t_status av_sgdma_desc_list_init(struct av_sgdma_desc_list *list, orvan_os_dma_enabler *enabler,
                                 const struct orvan_log *log);
void av_sgdma_desc_list_destroy(struct av_sgdma_desc_list *list);
/* Every page's count to 0. */
void av_sgdma_desc_list_clear(struct av_sgdma_desc_list *list);
/* Builds a chain from the list's elements, reading board memory from *read
 * in the window [start, end) (wrapping to start at end); *read becomes the
 * address after the chain. 1 on success, 0 when an address does not fit or a
 * page cannot be allocated (logged). */
int av_sgdma_desc_list_build(struct av_sgdma_desc_list *list, const struct orvan_os_sg_list *sg, uint32_t *read,
                             uint32_t start, uint32_t end);
/* The bus address of the chain's first descriptor (byte 64 of the first page). */
uint64_t av_sgdma_desc_list_head(const struct av_sgdma_desc_list *list);
/* Host access to a descriptor of the current chain (tests, messages). */
const uint32_t *av_sgdma_desc_list_at(const struct av_sgdma_desc_list *list, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif /* AV_SGDMA_H */
