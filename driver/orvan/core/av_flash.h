/*
 * av_flash: the avalon board's firmware flash, a memory window in BAR 3.
 * The driver only copies bytes between the caller's locked buffer and the
 * window; the board's logic behind it does the rest.
 */
#ifndef AV_FLASH_H
#define AV_FLASH_H

#include "t_board.h"

#ifdef __cplusplus
extern "C" {
#endif

struct av_flash {
    struct hw_flash flash; /* first */
    struct t_bar *bar3;
    const struct orvan_log *log;
};

void av_flash_init(struct av_flash *flash, struct t_bar *bar3, const struct orvan_log *log);

#ifdef __cplusplus
}
#endif

#endif /* AV_FLASH_H */
