/* mcp2515: reset, configuration, operating modes, reception on and off,
 * sending one frame, raw register access. */
#include "mcp2515.h"

static const char *const state_names[] = {"init", "configured", "idle", "receiving"};
static const char *const opmode_names[] = {"normal", "sleep", "loopback", "listenonly", "conf"};

const char *mcp2515_state_name(enum mcp2515_state state)
{
    return (uint32_t)state < sizeof state_names / sizeof state_names[0] ? state_names[state] : "humbug";
}

const char *mcp2515_opmode_name(uint32_t mode)
{
    return mode < sizeof opmode_names / sizeof opmode_names[0] ? opmode_names[mode] : "humbug";
}

/* ---- SPI through the operation register ------------------------------------------- */

/* One SPI operation: go, then poll until the busy bit clears. The register
 * is below 0x80 (callers check), so it cannot reach the chip selects. */
static uint32_t spi_operation(struct mcp2515 *mcp, uint32_t operation, uint32_t reg)
{
    uint32_t word = operation | ((reg & 0x7Fu) << MCP2515_OPADR_REG_SHIFT) |
                    (1u << (MCP2515_OPADR_SELECT_SHIFT + mcp->number)) | MCP2515_OPADR_GO;
    uint32_t poll;

    t_bar_write32(mcp->bar1, MCP2515_OPADR_REG, word);
    for (poll = 0; poll < MCP2515_SPI_POLLS; poll++) {
        if (!(t_bar_read32(mcp->bar1, MCP2515_OPADR_REG) & MCP2515_OPADR_GO))
            return ApiSuccess;
        orvan_udelay(MCP2515_SPI_POLL_US);
    }
    orvan_log_error(mcp->log, "MCP2515 #%d: MRF_OPADR timeout", (int)mcp->number);
    return ApiCANMCP2515SPITimeout;
}

static uint32_t spi_read(struct mcp2515 *mcp, uint32_t reg, uint8_t *value)
{
    uint32_t status = spi_operation(mcp, MCP2515_OP_READ, reg);

    *value = status == ApiSuccess ? (uint8_t)(t_bar_read32(mcp->bar1, MCP2515_DATA_REG) & 0xFFu) : 0;
    return status;
}

static uint32_t spi_write(struct mcp2515 *mcp, uint32_t reg, uint8_t value)
{
    t_bar_write32(mcp->bar1, MCP2515_DATA_REG, value);
    return spi_operation(mcp, MCP2515_OP_WRITE, reg);
}

/* ---- Operating modes ----------------------------------------------------------------- */

/* Waits for CANSTAT to show mode m. 512 with *timed_out 0 or 1 (a time-out
 * is not an error status); an SPI failure otherwise. */
static uint32_t wait_mode(struct mcp2515 *mcp, uint32_t mode, int *timed_out)
{
    uint32_t poll;
    uint32_t status;
    uint8_t canstat;

    *timed_out = 0;
    for (poll = 0; poll < MCP2515_MODE_POLLS; poll++) {
        status = spi_read(mcp, MCP2515_CANSTAT, &canstat);
        if (status != ApiSuccess) {
            orvan_log_error(mcp->log, "MCP2515 #%d: SPI read error", (int)mcp->number);
            return status;
        }
        if ((uint32_t)(canstat >> 5) == mode)
            return ApiSuccess;
        orvan_udelay(MCP2515_MODE_POLL_US);
    }
    orvan_log_warning(mcp->log, "MCP2515 #%d: timeout (%dus) waiting for opmod %d(%s)", (int)mcp->number,
                      (int)(MCP2515_MODE_POLLS * MCP2515_MODE_POLL_US), (int)mode, mcp2515_opmode_name(mode));
    *timed_out = 1;
    return ApiSuccess;
}

static uint32_t switch_mode(struct mcp2515 *mcp, uint32_t mode)
{
    uint32_t attempt;
    uint32_t status;
    int timed_out = 1;

    for (attempt = 0; attempt < MCP2515_MODE_SWITCH_ATTEMPTS; attempt++) {
        if (attempt > 0)
            orvan_log_warning(mcp->log, "MCP2515 #%d: opmod switch to %d(%s) failed; retrying", (int)mcp->number,
                              (int)mode, mcp2515_opmode_name(mode));
        /* The whole register: abort, one-shot and clock-out bits are cleared. */
        status = spi_write(mcp, MCP2515_CANCTRL, (uint8_t)((mode << 5) & 0xE0u));
        if (status != ApiSuccess)
            return status;
        status = wait_mode(mcp, mode, &timed_out);
        if (status != ApiSuccess)
            return status;
        if (!timed_out)
            return ApiSuccess;
    }
    orvan_log_error(mcp->log, "MCP2515 #%d: fatal: opmod switch to %d(%s) failed after %d retries: giving up",
                    (int)mcp->number, (int)mode, mcp2515_opmode_name(mode), (int)MCP2515_MODE_SWITCH_ATTEMPTS);
    return ApiCANMCP2515SPITimeout;
}

/* The operating mode of a started controller. */
static uint32_t run_mode(const struct mcp2515 *mcp)
{
    return mcp->listen_only ? MCP2515_OPMOD_LISTENONLY : MCP2515_OPMOD_NORMAL;
}

/* An operation under the controller's mutex: its name logged first, and
 * "fatal: <name> failed" after any failure. */
static uint32_t run_locked(struct mcp2515 *mcp, const char *name, uint32_t (*op)(struct mcp2515 *, const void *),
                           const void *argument)
{
    uint32_t status;

    orvan_log_info(mcp->log, "MCP2515 #%d: %s", (int)mcp->number, name);
    t_mutex_acquire(&mcp->mutex);
    status = op(mcp, argument);
    t_mutex_release(&mcp->mutex);
    if (status != ApiSuccess)
        orvan_log_error(mcp->log, "MCP2515 #%d: fatal: %s failed", (int)mcp->number, name);
    return status;
}

/* ---- Life ---------------------------------------------------------------------------------- */

t_status mcp2515_init(struct mcp2515 *mcp, struct t_bar *bar1, uint32_t number, const struct orvan_log *log)
{
    t_status status;

    mcp->bar1 = bar1;
    mcp->log = log;
    mcp->number = number;
    mcp->state = MCP2515_STATE_INIT;
    mcp->listen_only = 0;
    mcp->cnf12 = 0;
    mcp->cnf3 = 0;
    status = t_mutex_init(&mcp->mutex, ORVAN_LOCK_ORDER_NONE, log);
    mcp->mutex_created = ORVAN_SUCCESS(status);
    return status;
}

uint32_t mcp2515_destroy(struct mcp2515 *mcp)
{
    orvan_log_info(mcp->log, "MCP2515 #%d: destroy", (int)mcp->number);
    if (mcp->state == MCP2515_STATE_IDLE || mcp->state == MCP2515_STATE_RECEIVING)
        orvan_log_error(mcp->log, "MCP2515 #%d: destroy: controller still %s", (int)mcp->number,
                        mcp2515_state_name(mcp->state));
    if (mcp->mutex_created)
        t_mutex_destroy(&mcp->mutex);
    mcp->mutex_created = 0;
    return ApiSuccess;
}

/* ---- Reset ------------------------------------------------------------------------------------ */

/* Waits for configuration mode after a reset: 512, or the failure. */
static uint32_t reset_wait_conf(struct mcp2515 *mcp)
{
    int timed_out;
    uint32_t status = wait_mode(mcp, MCP2515_OPMOD_CONF, &timed_out);

    if (status != ApiSuccess) {
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI reset: error awaiting opmod %d(%s)", (int)mcp->number,
                        (int)MCP2515_OPMOD_CONF, mcp2515_opmode_name(MCP2515_OPMOD_CONF));
        return status;
    }
    if (timed_out) {
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI reset: timeout waiting for MCP to change to configuration mode",
                        (int)mcp->number);
        return ApiCANMCP2515SPITimeout;
    }
    return ApiSuccess;
}

static uint32_t reset_locked(struct mcp2515 *mcp, const void *argument)
{
    uint32_t status = spi_operation(mcp, MCP2515_OP_RESET, 0);
    uint32_t opadr;

    (void)argument;
    if (status != ApiSuccess)
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI reset: opadr_transaction failure", (int)mcp->number);
    else
        status = reset_wait_conf(mcp);
    if (status != ApiSuccess) {
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI reset failed, trying via MCP's reset pin", (int)mcp->number);
        opadr = t_bar_read32(mcp->bar1, MCP2515_OPADR_REG);
        t_bar_write32(mcp->bar1, MCP2515_OPADR_REG, opadr | MCP2515_OPADR_RESET_LINE);
        orvan_udelay(MCP2515_PIN_RESET_US);
        t_bar_write32(mcp->bar1, MCP2515_OPADR_REG, opadr);
        status = reset_wait_conf(mcp);
        if (status != ApiSuccess)
            orvan_log_error(mcp->log, "MCP2515 #%d: pin reset failed", (int)mcp->number);
    }
    if (status != ApiSuccess)
        return status;
    mcp->state = MCP2515_STATE_INIT; /* to be configured again */
    return ApiSuccess;
}

uint32_t mcp2515_reset(struct mcp2515 *mcp)
{
    return run_locked(mcp, "reset", reset_locked, NULL);
}

/* ---- Configuration ------------------------------------------------------------------------------ */

/* One register write of a sequence; a failure is logged with the register's name. */
static uint32_t write_named(struct mcp2515 *mcp, const char *context, uint32_t reg, uint8_t value,
                            const char *name)
{
    uint32_t status = spi_write(mcp, reg, value);

    if (status != ApiSuccess)
        orvan_log_error(mcp->log, "MCP2515 #%d: %sSPI write error (%s)", (int)mcp->number, context, name);
    return status;
}

struct configure_args {
    uint8_t cnf1;
    uint8_t cnf2;
    uint8_t cnf3;
    int listen_only;
};

static uint32_t configure_locked(struct mcp2515 *mcp, const void *argument)
{
    static const char context[] = "(configure): ";
    const struct configure_args *args = (const struct configure_args *)argument;
    uint32_t status;

    if (mcp->state == MCP2515_STATE_RECEIVING) {
        orvan_log_error(mcp->log, "MCP2515 #%d: cannot configure - bad state: %s", (int)mcp->number,
                        mcp2515_state_name(mcp->state));
        return ApiCANBadState;
    }
    status = switch_mode(mcp, MCP2515_OPMOD_CONF);
    if (status != ApiSuccess) {
        orvan_log_error(mcp->log, "MCP2515 #%d: (configure): cannot switch opmod to %d(%s)", (int)mcp->number,
                        (int)MCP2515_OPMOD_CONF, mcp2515_opmode_name(MCP2515_OPMOD_CONF));
        return status;
    }
    /* Receive every message; buffer 0 rolls over into buffer 1. */
    status = write_named(mcp, context, MCP2515_RXB0CTRL, 0x64, "RXB0CTRL");
    if (status == ApiSuccess)
        status = write_named(mcp, context, MCP2515_RXB1CTRL, 0x60, "RXB1CTRL");
    if (status == ApiSuccess)
        status = write_named(mcp, context, MCP2515_CNF1, args->cnf1, "CNF1");
    if (status == ApiSuccess)
        status = write_named(mcp, context, MCP2515_CNF2, args->cnf2, "CNF2");
    if (status == ApiSuccess)
        status = write_named(mcp, context, MCP2515_CNF3, args->cnf3, "CNF3");
    if (status != ApiSuccess)
        return status;
    mcp->cnf12 = (uint16_t)((args->cnf1 << 8) | args->cnf2);
    mcp->cnf3 = args->cnf3;
    mcp->listen_only = args->listen_only != 0;
    mcp->state = MCP2515_STATE_CONFIGURED; /* stays in configuration mode */
    return ApiSuccess;
}

uint32_t mcp2515_configure(struct mcp2515 *mcp, uint8_t cnf1, uint8_t cnf2, uint8_t cnf3, int listen_only)
{
    const struct configure_args args = {cnf1, cnf2, cnf3, listen_only};

    return run_locked(mcp, "configure", configure_locked, &args);
}

uint32_t mcp2515_get_configuration(struct mcp2515 *mcp, uint8_t *cnf1, uint8_t *cnf2, uint8_t *cnf3,
                                   int *listen_only)
{
    uint32_t status = ApiSuccess;

    orvan_log_info(mcp->log, "MCP2515 #%d: get_configuration", (int)mcp->number);
    t_mutex_acquire(&mcp->mutex);
    if (mcp->state == MCP2515_STATE_INIT) {
        orvan_log_error(mcp->log, "MCP2515 #%d: cannot get configuration - not yet configured", (int)mcp->number);
        status = ApiCANBadState;
    } else {
        *cnf1 = (uint8_t)(mcp->cnf12 >> 8);
        *cnf2 = (uint8_t)(mcp->cnf12 & 0xFFu);
        *cnf3 = mcp->cnf3;
        *listen_only = mcp->listen_only;
    }
    t_mutex_release(&mcp->mutex);
    return status;
}

/* ---- Reception ------------------------------------------------------------------------------------- */

static uint32_t start_recv_locked(struct mcp2515 *mcp, const void *argument)
{
    uint32_t status;
    uint32_t channel;

    (void)argument;
    if (mcp->state == MCP2515_STATE_INIT) {
        orvan_log_error(mcp->log, "MCP2515 #%d: not yet configured", (int)mcp->number);
        return ApiCANBadState;
    }
    if (mcp->state == MCP2515_STATE_RECEIVING) {
        orvan_log_error(mcp->log, "MCP2515 #%d: already receiving", (int)mcp->number);
        return ApiCANBadState;
    }
    status = switch_mode(mcp, MCP2515_OPMOD_CONF);
    if (status != ApiSuccess) {
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI switch-opmod error", (int)mcp->number);
        return status;
    }
    status = write_named(mcp, "", MCP2515_CANINTE, 0x80, "CANINTE");
    if (status != ApiSuccess)
        return status;
    channel = t_bar_read32(mcp->bar1, MCP2515_CHANNEL_REG(mcp->number));
    t_bar_write32(mcp->bar1, MCP2515_CHANNEL_REG(mcp->number), channel & 0xFFFFu);
    /* Both receive-buffer-full pins as interrupt outputs. */
    status = write_named(mcp, "", MCP2515_BFPCTRL, 0x0F, "BFPCTRL");
    if (status != ApiSuccess)
        return status;
    status = switch_mode(mcp, run_mode(mcp));
    if (status != ApiSuccess) {
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI switch-opmod error", (int)mcp->number);
        return status;
    }
    mcp->state = MCP2515_STATE_RECEIVING;
    return ApiSuccess;
}

uint32_t mcp2515_start_recv(struct mcp2515 *mcp)
{
    return run_locked(mcp, "start_recv", start_recv_locked, NULL);
}

static uint32_t stop_recv_locked(struct mcp2515 *mcp, const void *argument)
{
    uint32_t status;

    (void)argument;
    if (mcp->state != MCP2515_STATE_RECEIVING) {
        orvan_log_error(mcp->log, "MCP2515 #%d: cannot stop receiving - bad state: %s", (int)mcp->number,
                        mcp2515_state_name(mcp->state));
        return ApiCANBadState;
    }
    status = switch_mode(mcp, MCP2515_OPMOD_CONF);
    if (status != ApiSuccess) {
        orvan_log_error(mcp->log, "MCP2515 #%d: error switching opmod to MCP_OPMOD_CONF", (int)mcp->number);
        return status;
    }
    status = write_named(mcp, "", MCP2515_CANINTE, 0, "CANINTE");
    if (status == ApiSuccess)
        status = write_named(mcp, "", MCP2515_BFPCTRL, 0, "BFPCTRL");
    if (status != ApiSuccess)
        return status;
    mcp->state = MCP2515_STATE_CONFIGURED;
    return ApiSuccess;
}

uint32_t mcp2515_stop_recv(struct mcp2515 *mcp)
{
    return run_locked(mcp, "stop_recv", stop_recv_locked, NULL);
}

/* ---- Sending ----------------------------------------------------------------------------------------- */

/* The register writes of one frame into transmit buffer 0, ended by the
 * transmission request; a length above 8 stops before the length. */
static uint32_t load_frame(struct mcp2515 *mcp, const struct t_can_frame *frame)
{
    uint32_t sid = t_can_frame_standard_part(frame);
    uint32_t eid = t_can_frame_extended_part(frame);
    uint32_t length = t_can_frame_length(frame);
    int extended = t_can_frame_extended(frame);
    uint8_t data[8];
    uint8_t sidl;
    uint8_t dlc;
    uint32_t status;
    uint32_t i;

    status = spi_write(mcp, MCP2515_TXB0CTRL, 0);
    if (status == ApiSuccess)
        status = spi_write(mcp, MCP2515_TXB0SIDH, (uint8_t)((sid >> 3) & 0xFFu));
    sidl = (uint8_t)(sid << 5);
    if (extended)
        sidl = (uint8_t)(sidl | 0x08u | ((eid >> 16) & 3u));
    if (status == ApiSuccess)
        status = spi_write(mcp, MCP2515_TXB0SIDL, sidl);
    if (status == ApiSuccess && extended) {
        status = spi_write(mcp, MCP2515_TXB0EID8, (uint8_t)((eid >> 8) & 0xFFu));
        if (status == ApiSuccess)
            status = spi_write(mcp, MCP2515_TXB0EID0, (uint8_t)(eid & 0xFFu));
    }
    if (status != ApiSuccess)
        return status;
    if (length > 8) {
        orvan_log_error(mcp->log, "MCP2515 #%d: cannot send: DLC too large (%d)", (int)mcp->number, (int)length);
        return ApiCANBadDLC;
    }
    dlc = (uint8_t)length;
    if (t_can_frame_remote(frame))
        dlc |= 0x40u;
    status = spi_write(mcp, MCP2515_TXB0DLC, dlc);
    t_can_frame_data(frame, data);
    for (i = 0; status == ApiSuccess && i < length; i++)
        status = spi_write(mcp, MCP2515_TXB0D0 + i, data[i]);
    if (status == ApiSuccess)
        status = spi_write(mcp, MCP2515_TXB0CTRL, 0x08); /* transmission requested */
    return status;
}

static uint32_t send_frame_locked(struct mcp2515 *mcp, const void *argument)
{
    const struct t_can_frame *frame = (const struct t_can_frame *)argument;
    uint32_t status;

    if (mcp->state == MCP2515_STATE_INIT) {
        orvan_log_error(mcp->log, "MCP2515 #%d: cannot send - bad state: %s", (int)mcp->number,
                        mcp2515_state_name(mcp->state));
        return ApiCANBadState;
    }
    if (mcp->state == MCP2515_STATE_CONFIGURED) {
        status = switch_mode(mcp, run_mode(mcp));
        if (status != ApiSuccess) {
            orvan_log_error(mcp->log, "MCP2515 #%d: SPI switch-opmod error", (int)mcp->number);
            return status;
        }
        mcp->state = MCP2515_STATE_IDLE;
    }
    status = load_frame(mcp, frame);
    if (status != ApiSuccess && status != ApiCANBadDLC)
        orvan_log_error(mcp->log, "MCP2515 #%d: SPI write error", (int)mcp->number);
    return status;
}

uint32_t mcp2515_send_frame(struct mcp2515 *mcp, const struct t_can_frame *frame)
{
    return run_locked(mcp, "send_frame", send_frame_locked, frame);
}

/* ---- Raw register access -------------------------------------------------------------------------------- */

static int bad_address(struct mcp2515 *mcp, uint32_t address)
{
    if (address < MCP2515_ADDRESS_LIMIT)
        return 0;
    orvan_log_error(mcp->log, "MCP2515 #%d: bad register address: 0x%x", (int)mcp->number, (unsigned)address);
    return 1;
}

uint32_t mcp2515_read_register(struct mcp2515 *mcp, uint32_t address, uint8_t *value)
{
    uint32_t status;

    *value = 0;
    orvan_log_info(mcp->log, "MCP2515 #%d: read_register 0x%x", (int)mcp->number, (unsigned)address);
    if (bad_address(mcp, address))
        return ApiCANBadMCP2515Address;
    t_mutex_acquire(&mcp->mutex);
    status = spi_read(mcp, address, value);
    t_mutex_release(&mcp->mutex);
    if (status != ApiSuccess)
        orvan_log_error(mcp->log, "MCP2515 #%d: fatal: read_register failed", (int)mcp->number);
    return status;
}

uint32_t mcp2515_write_register(struct mcp2515 *mcp, uint32_t address, uint8_t value)
{
    uint32_t status;

    orvan_log_info(mcp->log, "MCP2515 #%d: write_register 0x%x, value 0x%x", (int)mcp->number, (unsigned)address,
                   (unsigned)value);
    if (bad_address(mcp, address))
        return ApiCANBadMCP2515Address;
    t_mutex_acquire(&mcp->mutex);
    status = spi_write(mcp, address, value);
    t_mutex_release(&mcp->mutex);
    if (status != ApiSuccess)
        orvan_log_error(mcp->log, "MCP2515 #%d: fatal: write_register failed", (int)mcp->number);
    return status;
}
