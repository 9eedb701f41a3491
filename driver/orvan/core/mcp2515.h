/*
 * mcp2515: one MCP2515 stand-alone CAN controller of the board, reached
 * over SPI through the board logic's operation register "MRF_OPADR" in
 * BAR 1. The driver resets and configures the controllers, switches their
 * operating modes, turns reception on and off, sends single frames and
 * gives raw register access; the board logic fetches received frames on
 * its own into the asynchronous channel's FIFO.
 */
#ifndef MCP2515_H
#define MCP2515_H

#include "t_bar.h"
#include "t_can_frame.h"
#include "t_sync.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Board-logic registers in BAR 1 ------------------------------------------ */

#define MCP2515_OPADR_REG 0x6000u    /* "MRF_OPADR" */
#define MCP2515_DATA_REG 0x6004u     /* bits 0-7: byte written / read */
#define MCP2515_CAN_CTRL_REG 0x6008u /* bit n: channel n on; bits 8+2n..9+2n: mode */
#define MCP2515_CHANNEL_REG(n) (0x600Cu + 4u * (n))

#define MCP2515_OPADR_GO 0x1u /* written 1, reads 1 while busy */
#define MCP2515_OPADR_REG_SHIFT 8
#define MCP2515_OPADR_SELECT_SHIFT 15 /* chip select of controller n: bit 15 + n */
#define MCP2515_OPADR_RESET_LINE 0x80000000u

#define MCP2515_OP_READ 0x00u
#define MCP2515_OP_WRITE 0x02u
#define MCP2515_OP_RESET 0x0Au

#define MCP2515_CONTROLLERS 4u

/* ---- MCP2515 registers ---------------------------------------------------------- */

#define MCP2515_BFPCTRL 0x0Cu
#define MCP2515_CANSTAT 0x0Eu
#define MCP2515_CANCTRL 0x0Fu
#define MCP2515_CNF3 0x28u
#define MCP2515_CNF2 0x29u
#define MCP2515_CNF1 0x2Au
#define MCP2515_CANINTE 0x2Bu
#define MCP2515_TXB0CTRL 0x30u
#define MCP2515_TXB0SIDH 0x31u
#define MCP2515_TXB0SIDL 0x32u
#define MCP2515_TXB0EID8 0x33u
#define MCP2515_TXB0EID0 0x34u
#define MCP2515_TXB0DLC 0x35u
#define MCP2515_TXB0D0 0x36u
#define MCP2515_RXB0CTRL 0x60u
#define MCP2515_RXB1CTRL 0x70u

/* Addresses with bit 7 set are never sent. */
#define MCP2515_ADDRESS_LIMIT 0x80u

/* Operating modes (CANSTAT / CANCTRL bits 7-5). */
enum mcp2515_opmode {
    MCP2515_OPMOD_NORMAL = 0,
    MCP2515_OPMOD_SLEEP = 1,
    MCP2515_OPMOD_LOOPBACK = 2,
    MCP2515_OPMOD_LISTENONLY = 3,
    MCP2515_OPMOD_CONF = 4
};

/* Polls of the SPI operation and of a mode change. */
#define MCP2515_SPI_POLLS 9999u
#define MCP2515_SPI_POLL_US 100u
#define MCP2515_MODE_POLLS 50u
#define MCP2515_MODE_POLL_US 300u
#define MCP2515_MODE_SWITCH_ATTEMPTS 10u
#define MCP2515_PIN_RESET_US 20u

enum mcp2515_state {
    MCP2515_STATE_INIT = 0,
    MCP2515_STATE_CONFIGURED = 1,
    MCP2515_STATE_IDLE = 2, /* configured, in its operating mode, not receiving */
    MCP2515_STATE_RECEIVING = 3
};

struct mcp2515 {
    struct t_bar *bar1;
    const struct orvan_log *log;
    uint32_t number; /* 0..3, "MCP2515 #%d" */
    enum mcp2515_state state;
    int listen_only;
    uint16_t cnf12; /* CNF1 in the high byte, CNF2 in the low byte */
    uint8_t cnf3;
    t_mutex mutex;
    int mutex_created;
};

t_status mcp2515_init(struct mcp2515 *mcp, struct t_bar *bar1, uint32_t number, const struct orvan_log *log);
uint32_t mcp2515_reset(struct mcp2515 *mcp);
uint32_t mcp2515_configure(struct mcp2515 *mcp, uint8_t cnf1, uint8_t cnf2, uint8_t cnf3, int listen_only);
uint32_t mcp2515_get_configuration(struct mcp2515 *mcp, uint8_t *cnf1, uint8_t *cnf2, uint8_t *cnf3,
                                   int *listen_only);
uint32_t mcp2515_start_recv(struct mcp2515 *mcp);
uint32_t mcp2515_stop_recv(struct mcp2515 *mcp);
uint32_t mcp2515_send_frame(struct mcp2515 *mcp, const struct t_can_frame *frame);
uint32_t mcp2515_read_register(struct mcp2515 *mcp, uint32_t address, uint8_t *value);
uint32_t mcp2515_write_register(struct mcp2515 *mcp, uint32_t address, uint8_t value);
uint32_t mcp2515_destroy(struct mcp2515 *mcp);

const char *mcp2515_state_name(enum mcp2515_state state);
const char *mcp2515_opmode_name(uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* MCP2515_H */
