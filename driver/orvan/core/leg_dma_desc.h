/*
 * leg_dma_desc_table: the descriptor table of a legacy DMA engine, 128
 * descriptors of 8 bytes in BAR 0 (engine 0 at 0x400, engine 1 at 0x800).
 * Word 0 is the bus address of the data (4-byte aligned, below 4 GiB), word
 * 1 the control word: the length in bits 0-15 (at most 0xFFFC), bit 30 on
 * the chain's last descriptor, bit 31 always.
 */
#ifndef LEG_DMA_DESC_H
#define LEG_DMA_DESC_H

#include "orvan_os_dma.h"
#include "t_bar.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LEG_DMA_DESC_CAPACITY 128u
#define LEG_DMA_DESC_MAX_LENGTH 0xFFFCu
#define LEG_DMA_DESC_VALID 0x80000000u
#define LEG_DMA_DESC_LAST 0x40000000u
#define LEG_DMA_DESC_TABLE(n) ((n) ? 0x800u : 0x400u)

struct leg_dma_desc {
    uint32_t address;
    uint32_t control;
};

struct leg_dma_desc_table {
    struct t_bar *bar0;
    uint32_t base;
    uint32_t capacity;
    const struct orvan_log *log;
};

void leg_dma_desc_table_init(struct leg_dma_desc_table *table, struct t_bar *bar0, uint32_t n,
                             const struct orvan_log *log);
/* 1 when written, 0 when refused (logged). */
int leg_dma_desc_write(struct leg_dma_desc_table *table, uint32_t index, const struct leg_dma_desc *desc);
/* The descriptor count of the programmed chain, or -1 (logged). */
int32_t leg_dma_desc_program(struct leg_dma_desc_table *table, const struct orvan_os_sg_list *list);

#ifdef __cplusplus
}
#endif

#endif /* LEG_DMA_DESC_H */
