/* The legacy descriptor table. */
#include "leg_dma_desc.h"

#define BUS_LIMIT 0x100000000ull

void leg_dma_desc_table_init(struct leg_dma_desc_table *table, struct t_bar *bar0, uint32_t n,
                             const struct orvan_log *log)
{
    table->bar0 = bar0;
    table->base = LEG_DMA_DESC_TABLE(n);
    table->capacity = LEG_DMA_DESC_CAPACITY;
    table->log = log;
}

int leg_dma_desc_write(struct leg_dma_desc_table *table, uint32_t index, const struct leg_dma_desc *desc)
{
    uint32_t length = desc->control & 0xFFFFu;

    if (index >= table->capacity) {
        orvan_log_error(table->log, "DMA descriptor overflow: index %d, avail %d", (int)index, (int)table->capacity);
        return 0;
    }
    if (length > LEG_DMA_DESC_MAX_LENGTH) {
        orvan_log_error(table->log, "DMA descriptor can address only %d bytes (%d requested)",
                        (int)LEG_DMA_DESC_MAX_LENGTH, (int)length);
        return 0;
    }
    if (desc->address & 3u) {
        orvan_log_error(table->log, "DMA descriptor: address %x is not 4-byte aligned", (unsigned)desc->address);
        return 0;
    }
    t_bar_write32(table->bar0, table->base + 8u * index, desc->address);
    t_bar_write32(table->bar0, table->base + 8u * index + 4u, desc->control);
    return 1;
}

int32_t leg_dma_desc_program(struct leg_dma_desc_table *table, const struct orvan_os_sg_list *list)
{
    struct leg_dma_desc desc;
    uint32_t index = 0;
    uint32_t e;

    if (list->count > table->capacity) {
        orvan_log_error(table->log, "DMA descriptor overflow: using %d of %d available", (int)list->count,
                        (int)table->capacity);
        return -1;
    }
    for (e = 0; e < list->count; e++) {
        uint64_t address = list->elements[e].address;
        uint32_t remaining = list->elements[e].length;

        if (address >= BUS_LIMIT) {
            orvan_log_error(table->log, "address does not fit in DMA descriptor (before increment)");
            return -1;
        }
        while (remaining > 0) {
            uint32_t chunk = remaining < LEG_DMA_DESC_MAX_LENGTH ? remaining : LEG_DMA_DESC_MAX_LENGTH;
            int last = e + 1 == list->count && chunk == remaining;

            if (address + chunk >= BUS_LIMIT) {
                orvan_log_error(table->log, "address does not fit in DMA descriptor (after increment)");
                return -1;
            }
            desc.address = (uint32_t)address;
            desc.control = chunk | LEG_DMA_DESC_VALID | (last ? LEG_DMA_DESC_LAST : 0u);
            if (!leg_dma_desc_write(table, index, &desc))
                return -1;
            address += chunk;
            remaining -= chunk;
            index++;
        }
    }
    return (int32_t)index;
}
