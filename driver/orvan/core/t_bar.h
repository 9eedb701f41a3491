/*
 * t_bar: one PCI memory BAR of a board, found among the device's translated
 * resources when the hardware is prepared, mapped, and reached with 32-bit
 * register accesses and byte-range copies.
 */
#ifndef T_BAR_H
#define T_BAR_H

#include "power_object.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvan_device_ref;

struct t_bar {
    struct power_object power; /* "t_bar": prepare = map, release = unmap */
    const struct orvan_device_ref *ref;
    const struct orvan_log *log;
    uint32_t index;
    int mapped;
    orvan_os_iomap *map;
    uint32_t length;
};

/* The BAR table of a board: count entries, indexed by BAR number. */
struct t_bar_table {
    uint32_t count;
    struct t_bar **bar;
};

void t_bar_init(struct t_bar *bar, const struct orvan_device_ref *ref, uint32_t index,
                struct power_object_list *list, const struct orvan_log *log);
/* The BAR must be unmapped. */
void t_bar_destroy(struct t_bar *bar);

/* Whether a 32-bit access at offset may be made: 512, or 521 with the
 * condition logged (unmapped, misaligned, beyond the mapped length). */
uint32_t t_bar_check32(struct t_bar *bar, uint32_t offset);
/* One 32-bit access. A refused access is logged and not made; a refused
 * read answers 0xFFFFFFFF. */
uint32_t t_bar_read32(struct t_bar *bar, uint32_t offset);
void t_bar_write32(struct t_bar *bar, uint32_t offset, uint32_t value);
/* Byte copies: 1 done, 0 refused (range beyond the BAR or unmapped). */
int t_bar_read_range(struct t_bar *bar, uint32_t offset, void *buffer, uint32_t length);
int t_bar_write_range(struct t_bar *bar, uint32_t offset, const void *buffer, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif /* T_BAR_H */
