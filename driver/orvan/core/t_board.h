/*
 * t_board: the board as a whole. Counts the open handles, knows the owner
 * registry and performs the board reset, refusing it while the board is in
 * use. Also the flash placeholder of boards without firmware-flash access.
 */
#ifndef T_BOARD_H
#define T_BOARD_H

#include "t_bar.h"
#include "t_owner.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_i2c_block;

struct t_board {
    struct power_object power; /* "t_board": prepare = board reset */
    struct t_bar *bar1;
    struct t_i2c_block *i2c;
    struct power_object *post_reset;
    const struct orvan_log *log;
    t_atomic open_count;
    struct t_owner_list *owners;
};

/* The reset register: BAR 1 offset 8, its busy bits and the poll. */
#define T_BOARD_RESET_REGISTER 8u
#define T_BOARD_RESET_BITS 0x1111u
#define T_BOARD_RESET_POLLS 100u
#define T_BOARD_RESET_POLL_US 10u

void t_board_init(struct t_board *board, struct t_bar *bar1, struct t_i2c_block *i2c,
                  struct power_object *post_reset, struct t_owner_list *owners, struct power_object_list *list,
                  const struct orvan_log *log);
void t_board_open(struct t_board *board);
void t_board_close(struct t_board *board);
void t_board_cleanup_process(struct t_board *board);
/* 783 while in use, else reset and 512. */
uint32_t t_board_reset(struct t_board *board);
int32_t t_board_open_count(struct t_board *board);

/* ---- Firmware flash object (hardware builder slot 5) ------------------------ */

struct t_mem;
struct hw_flash;
/* Slots: free, destroy (absent), write, read; each answers an api_status. */
struct hw_flash_ops {
    void (*free)(struct hw_flash *flash);
    void (*destroy)(struct hw_flash *flash);
    uint32_t (*write)(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer);
    uint32_t (*read)(struct hw_flash *flash, uint32_t offset, struct t_mem *buffer);
};
struct hw_flash {
    const struct hw_flash_ops *ops;
};

/* The placeholder: both operations answer 518 and log. */
struct t_flash_placeholder {
    struct hw_flash flash;
    const struct orvan_log *log;
};
void t_flash_placeholder_init(struct t_flash_placeholder *flash, const struct orvan_log *log);

#ifdef __cplusplus
}
#endif

#endif /* T_BOARD_H */
