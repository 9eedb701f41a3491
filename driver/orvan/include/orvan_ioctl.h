/*
 * Control requests of the ORVAN board driver: the one 32-byte packet every
 * request carries in both directions, its data kinds and layouts, the
 * request codes and the driver's status codes.
 *
 * Plain C, shared by the device API and the board driver (kernel module or
 * user-space stand-in): nothing here may depend on either side.
 *
 * A request code is built like a buffered any-access request of device
 * type 0x22: code = 0x00220000 | (function << 2), functions 0x801 .. 0x874.
 * Logs, tests and the name table use these codes. On Linux the request
 * number passed to ioctl() is derived from the same function number by
 * ORVAN_IOCTL_REQUEST, so both sides decode the same packet.
 */
#ifndef ORVAN_IOCTL_H
#define ORVAN_IOCTL_H

#ifdef __KERNEL__
#include <linux/ioctl.h>
#include <linux/stddef.h>
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>
#endif

#ifdef __cplusplus
#define ORVAN_IOCTL_STATIC_ASSERT(condition, text) static_assert(condition, text)
#define ORVAN_IOCTL_ENUM_BASE : int32_t
#else
#define ORVAN_IOCTL_ENUM_BASE
#define ORVAN_IOCTL_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* ---- Request codes ---------------------------------------------------- */

#define ORVAN_CTL_CODE(function) (0x00220000u | ((uint32_t)(function) << 2))
#define ORVAN_IOCTL_FUNCTION(code) ((((uint32_t)(code)) >> 2) & 0xFFFu)
#define ORVAN_IOCTL_FIRST_FUNCTION 0x801u
#define ORVAN_IOCTL_LAST_FUNCTION 0x874u

/* Linux request number of a request code: the function's offset from 0x800
 * as the number, the packet as the data of a read-write request. */
#define ORVAN_IOCTL_TYPE 0xB7
#define ORVAN_IOCTL_REQUEST(code) \
    _IOWR(ORVAN_IOCTL_TYPE, (ORVAN_IOCTL_FUNCTION(code) - 0x800u) & 0xFFu, struct orvan_ioctl_packet)

/* The requests the device API sends (the rest follow below). */
#define ORVAN_I2C_WRITEBYTE_STARTNOSTOP ORVAN_CTL_CODE(0x803)          /* 0x22200C */
#define ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP ORVAN_CTL_CODE(0x804)        /* 0x222010 */
#define ORVAN_I2C_WRITEBYTE_NOSTARTSTOP ORVAN_CTL_CODE(0x805)          /* 0x222014 */
#define ORVAN_I2C_READBYTE_NOSTARTNOSTOP ORVAN_CTL_CODE(0x806)         /* 0x222018 */
#define ORVAN_I2C_READBYTE_NOSTARTSTOP ORVAN_CTL_CODE(0x807)           /* 0x22201C */
#define ORVAN_BAR_SET ORVAN_CTL_CODE(0x80A)                            /* 0x222028 */
#define ORVAN_BAR_GET ORVAN_CTL_CODE(0x80B)                            /* 0x22202C */
#define ORVAN_PCI_BOARD_RESET ORVAN_CTL_CODE(0x80C)                    /* 0x222030 */
#define ORVAN_SYNC_DMA_BUFFER_INIT ORVAN_CTL_CODE(0x80D)               /* 0x222034 */
#define ORVAN_SYNC_DMA_ALLOC ORVAN_CTL_CODE(0x80E)                     /* 0x222038 */
#define ORVAN_SYNC_DMA_PARTIAL_CLOSE ORVAN_CTL_CODE(0x80F)             /* 0x22203C */
#define ORVAN_SYNC_DMA_START ORVAN_CTL_CODE(0x810)                     /* 0x222040 */
#define ORVAN_PARAM_GET ORVAN_CTL_CODE(0x811)                          /* 0x222044 */
#define ORVAN_PARAM_SET ORVAN_CTL_CODE(0x812)                          /* 0x222048 */
#define ORVAN_PARAM_GET_PTR ORVAN_CTL_CODE(0x813)                      /* 0x22204C */
#define ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES ORVAN_CTL_CODE(0x816)      /* 0x222058 */
#define ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES ORVAN_CTL_CODE(0x817)       /* 0x22205C */
#define ORVAN_SYNC_INIT_ACQ_START ORVAN_CTL_CODE(0x818)                /* 0x222060 */
#define ORVAN_SYNC_ACQ_START ORVAN_CTL_CODE(0x819)                     /* 0x222064 */
#define ORVAN_SYNC_FINISH_ACQ_STOP ORVAN_CTL_CODE(0x81B)               /* 0x22206C */
#define ORVAN_SYNC_GENERATE_ACQ_START_SIG ORVAN_CTL_CODE(0x81C)        /* 0x222070 */
#define ORVAN_SYNC_GENERATE_ACQ_STOP_SIG ORVAN_CTL_CODE(0x81D)         /* 0x222074 */
#define ORVAN_SYNC_BUFFER_GET_CUR_START_POS ORVAN_CTL_CODE(0x81E)      /* 0x222078 */
#define ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES ORVAN_CTL_CODE(0x824)     /* 0x222090 */
#define ORVAN_SYNC_DMA_CLEAR_OVERFLOW ORVAN_CTL_CODE(0x847)            /* 0x22211C */
#define ORVAN_GET_VERSION_INFO_API_VERSION ORVAN_CTL_CODE(0x848)       /* 0x222120 */
#define ORVAN_GET_PCI_LOCATION ORVAN_CTL_CODE(0x851)                   /* 0x222144 */
#define ORVAN_AVALON_WRITE_FIRMWARE_FLASH ORVAN_CTL_CODE(0x85A)        /* 0x222168 */
#define ORVAN_AVALON_READ_FIRMWARE_FLASH ORVAN_CTL_CODE(0x85B)         /* 0x22216C */
#define ORVAN_ASYNC_CONFIGURE_MEMORY ORVAN_CTL_CODE(0x85C)             /* 0x222170 */
#define ORVAN_ASYNC_DMA_START ORVAN_CTL_CODE(0x85E)                    /* 0x222178 */
#define ORVAN_ASYNC_DMA_STOP ORVAN_CTL_CODE(0x85F)                     /* 0x22217C */
#define ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF ORVAN_CTL_CODE(0x863)  /* 0x22218C */
#define ORVAN_ASYNC_CONSUME_FRAMES ORVAN_CTL_CODE(0x864)               /* 0x222190 */
#define ORVAN_ASYNC_SET_BACKEND_CAN ORVAN_CTL_CODE(0x865)              /* 0x222194 */
#define ORVAN_ASYNC_SET_BACKEND_UART ORVAN_CTL_CODE(0x866)             /* 0x222198 */
#define ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL ORVAN_CTL_CODE(0x869)        /* 0x2221A4 */
#define ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION ORVAN_CTL_CODE(0x86A) /* 0x2221A8 */
#define ORVAN_ASYNC_CAN_SEND_FRAME ORVAN_CTL_CODE(0x86B)               /* 0x2221AC */
#define ORVAN_ASYNC_CAN_START_CHANNEL ORVAN_CTL_CODE(0x86C)            /* 0x2221B0 */
#define ORVAN_ASYNC_CAN_STOP_CHANNEL ORVAN_CTL_CODE(0x86D)             /* 0x2221B4 */
#define ORVAN_ASYNC_UART_GET_CONFIGURATION ORVAN_CTL_CODE(0x86F)       /* 0x2221BC */
#define ORVAN_ASYNC_UART_WRITE_BYTE ORVAN_CTL_CODE(0x870)              /* 0x2221C0 */
#define ORVAN_ASYNC_UART_START ORVAN_CTL_CODE(0x871)                   /* 0x2221C4 */
#define ORVAN_ASYNC_UART_CONFIGURE_BAUD ORVAN_CTL_CODE(0x872)          /* 0x2221C8 */
#define ORVAN_ASYNC_UART_CONFIGURE_COUNTER ORVAN_CTL_CODE(0x873)       /* 0x2221CC */
#define ORVAN_OS_TEST_CRASH ORVAN_CTL_CODE(0x874)                      /* 0x2221D0, refused */

/* The remaining named functions (the driver serves or names them). */
#define ORVAN_SAY_HELLO ORVAN_CTL_CODE(0x801) /* 0x222004 */
#define ORVAN_I2C_SET_CLOCKSOURCE ORVAN_CTL_CODE(0x802) /* 0x222008 */
#define __ORVAN_I2C_GET_BUS_OWNER__UNUSED ORVAN_CTL_CODE(0x808) /* 0x222020 */
#define ORVAN_I2C_SET_HANGCHECK_TIMEOUT ORVAN_CTL_CODE(0x809) /* 0x222024 */
#define ORVAN_PARAM_SET_PTR ORVAN_CTL_CODE(0x814) /* 0x222050 */
#define ORVAN_SYNC_ACQ_STOP ORVAN_CTL_CODE(0x81A) /* 0x222068 */
#define __ORVAN_I2C_GET_CLOCKSOURCE_OWNER__UNUSED ORVAN_CTL_CODE(0x81F) /* 0x22207C */
#define __ORVAN_I2C_GET_SAVED_CLOCKSOURCE_OWNER__UNUSED ORVAN_CTL_CODE(0x820) /* 0x222080 */
#define __ORVAN_SYNC_ACQ_SET_SELF_START__UNUSED ORVAN_CTL_CODE(0x821) /* 0x222084 */
#define ORVAN_SYNC_DMA_BUFFER_GET_EDITABLE ORVAN_CTL_CODE(0x822) /* 0x222088 */
#define __ORVAN_SYNC_DMA_GET_OWNER__UNUSED ORVAN_CTL_CODE(0x823) /* 0x22208C */
#define __ORVAN_SYNC_ACQ_GET_SELF_START__UNUSED ORVAN_CTL_CODE(0x825) /* 0x222094 */
#define ORVAN_SYNC_DMA_SET_SCAN_SIZE ORVAN_CTL_CODE(0x826) /* 0x222098 */
#define ORVAN_SYNC_DMA_SET_BLOCK_SIZE ORVAN_CTL_CODE(0x827) /* 0x22209C */
#define ORVAN_SYNC_DMA_SET_BLOCK_COUNT ORVAN_CTL_CODE(0x828) /* 0x2220A0 */
#define __ORVAN_SYNC_DMA_FORCE_CLOSE__UNUSED ORVAN_CTL_CODE(0x829) /* 0x2220A4 */
#define __ORVAN_SYNC_DMA_IS_CLEAN__UNUSED ORVAN_CTL_CODE(0x82A) /* 0x2220A8 */
#define ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW ORVAN_CTL_CODE(0x82B) /* 0x2220AC */
#define __ORVAN_ASYNC_CONFIGURE_MEMORY__UNUSED ORVAN_CTL_CODE(0x82E) /* 0x2220B8 */
#define __ORVAN_ASYNC_GET_MEMORY_CONFIGURATION__UNUSED ORVAN_CTL_CODE(0x82F) /* 0x2220BC */
#define __ORVAN_ASYNC_DMA_START__UNUSED ORVAN_CTL_CODE(0x830) /* 0x2220C0 */
#define __ORVAN_ASYNC_DMA_STOP__UNUSED ORVAN_CTL_CODE(0x831) /* 0x2220C4 */
#define __ORVAN_ASYNC_WAIT_FRAMES__UNUSED ORVAN_CTL_CODE(0x832) /* 0x2220C8 */
#define __ORVAN_ASYNC_POLL_FRAMES__UNUSED ORVAN_CTL_CODE(0x833) /* 0x2220CC */
#define __ORVAN_ASYNC_CONSUME_FRAMES__UNUSED ORVAN_CTL_CODE(0x834) /* 0x2220D0 */
#define __ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL__UNUSED ORVAN_CTL_CODE(0x835) /* 0x2220D4 */
#define __ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION__UNUSED ORVAN_CTL_CODE(0x836) /* 0x2220D8 */
#define __ORVAN_ASYNC_CAN_START_CHANNEL__UNUSED ORVAN_CTL_CODE(0x837) /* 0x2220DC */
#define __ORVAN_ASYNC_CAN_STOP_CHANNEL__UNUSED ORVAN_CTL_CODE(0x838) /* 0x2220E0 */
#define __ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER__UNUSED ORVAN_CTL_CODE(0x839) /* 0x2220E4 */
#define __ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER__UNUSED ORVAN_CTL_CODE(0x83A) /* 0x2220E8 */
#define __ORVAN_ASYNC_UART_CONFIGURE__UNUSED ORVAN_CTL_CODE(0x83B) /* 0x2220EC */
#define __ORVAN_ASYNC_UART_GET_CONFIGURATION__UNUSED ORVAN_CTL_CODE(0x83C) /* 0x2220F0 */
#define __ORVAN_ASYNC_UART_WRITE_BYTE__UNUSED ORVAN_CTL_CODE(0x83D) /* 0x2220F4 */
#define __ORVAN_ASYNC_UART_START__UNUSED ORVAN_CTL_CODE(0x83E) /* 0x2220F8 */
#define ORVAN_OS_TEST_UDELAY ORVAN_CTL_CODE(0x83F) /* 0x2220FC */
#define ORVAN_OS_TEST_SPINLOCK_LOCK_UNLOCK ORVAN_CTL_CODE(0x840) /* 0x222100 */
#define ORVAN_OS_TEST_MUTEX_LOCK_UNLOCK ORVAN_CTL_CODE(0x841) /* 0x222104 */
#define ORVAN_OS_TEST_WAIT_FOR_TIMER ORVAN_CTL_CODE(0x842) /* 0x222108 */
#define __ORVAN_OS_TEST_REMEMBER_THREAD_CONTEXT__UNUSED ORVAN_CTL_CODE(0x843) /* 0x22210C */
#define __ORVAN_OS_TEST_GET_REMEMBERED_THREAD_CONTEXT__UNUSED ORVAN_CTL_CODE(0x844) /* 0x222110 */
#define ORVAN_OS_TEST_USER_MEMORY_ACCESS ORVAN_CTL_CODE(0x845) /* 0x222114 */
#define ORVAN_SYNC_DMA_BUFFER_GET_LIVE ORVAN_CTL_CODE(0x846) /* 0x222118 */
#define ORVAN_GET_VERSION_INFO_DESCRIPTION ORVAN_CTL_CODE(0x849) /* 0x222124 */
#define __ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF__UNUSED ORVAN_CTL_CODE(0x84A) /* 0x222128 */
#define __ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF__UNUSED ORVAN_CTL_CODE(0x84B) /* 0x22212C */
#define ORVAN_GET_VERSION_INFO_HG_REV ORVAN_CTL_CODE(0x84C) /* 0x222130 */
#define ORVAN_GET_VERSION_INFO_HG_HASH_SHORT ORVAN_CTL_CODE(0x84E) /* 0x222138 */
#define ORVAN_GET_VERSION_INFO_DKMS_VERSION ORVAN_CTL_CODE(0x84F) /* 0x22213C */
#define __ORVAN_ASYNC_CAN_SEND_FRAME__UNUSED ORVAN_CTL_CODE(0x850) /* 0x222140 */
#define __ORVAN_ASYNC_GET_OWNER__UNUSED ORVAN_CTL_CODE(0x852) /* 0x222148 */
#define ORVAN_INSERT_LOG_MARKER ORVAN_CTL_CODE(0x853) /* 0x22214C */
#define __ORVAN_ASYNC_SET_BACKEND_CAN__UNUSED ORVAN_CTL_CODE(0x854) /* 0x222150 */
#define __ORVAN_ASYNC_SET_BACKEND_UART__UNUSED ORVAN_CTL_CODE(0x855) /* 0x222154 */
#define __ORVAN_ASYNC_SET_BACKEND_FALSE__UNUSED ORVAN_CTL_CODE(0x856) /* 0x222158 */
#define __ORVAN_ASYNC_SET_BACKEND_TRUE__UNUSED ORVAN_CTL_CODE(0x857) /* 0x22215C */
#define __ORVAN_ASYNC_START_BACKEND_AVALON_TEST__UNUSED ORVAN_CTL_CODE(0x858) /* 0x222160 */
#define ORVAN_SYNC_INJECT_THRESHOLD_IRQ ORVAN_CTL_CODE(0x859) /* 0x222164 */
#define ORVAN_ASYNC_GET_MEMORY_CONFIGURATION ORVAN_CTL_CODE(0x85D) /* 0x222174 */
#define ORVAN_ASYNC_WAIT_FRAMES ORVAN_CTL_CODE(0x860) /* 0x222180 */
#define ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF ORVAN_CTL_CODE(0x861) /* 0x222184 */
#define ORVAN_ASYNC_POLL_FRAMES ORVAN_CTL_CODE(0x862) /* 0x222188 */
#define ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER ORVAN_CTL_CODE(0x867) /* 0x22219C */
#define ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER ORVAN_CTL_CODE(0x868) /* 0x2221A0 */
#define __ORVAN_ASYNC_V1_UART_CONFIGURE_UNUSED ORVAN_CTL_CODE(0x86E) /* 0x2221B8 */

/* Every function of 0x801 .. 0x874 in order: NAMED(function, name) for a
 * function with a name, UNNAMED(function) for the four without. The name
 * tables of both sides are written from this list. */
#define ORVAN_IOCTL_FUNCTION_LIST(NAMED, UNNAMED) \
    NAMED(0x801, ORVAN_SAY_HELLO) \
    NAMED(0x802, ORVAN_I2C_SET_CLOCKSOURCE) \
    NAMED(0x803, ORVAN_I2C_WRITEBYTE_STARTNOSTOP) \
    NAMED(0x804, ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP) \
    NAMED(0x805, ORVAN_I2C_WRITEBYTE_NOSTARTSTOP) \
    NAMED(0x806, ORVAN_I2C_READBYTE_NOSTARTNOSTOP) \
    NAMED(0x807, ORVAN_I2C_READBYTE_NOSTARTSTOP) \
    NAMED(0x808, __ORVAN_I2C_GET_BUS_OWNER__UNUSED) \
    NAMED(0x809, ORVAN_I2C_SET_HANGCHECK_TIMEOUT) \
    NAMED(0x80A, ORVAN_BAR_SET) \
    NAMED(0x80B, ORVAN_BAR_GET) \
    NAMED(0x80C, ORVAN_PCI_BOARD_RESET) \
    NAMED(0x80D, ORVAN_SYNC_DMA_BUFFER_INIT) \
    NAMED(0x80E, ORVAN_SYNC_DMA_ALLOC) \
    NAMED(0x80F, ORVAN_SYNC_DMA_PARTIAL_CLOSE) \
    NAMED(0x810, ORVAN_SYNC_DMA_START) \
    NAMED(0x811, ORVAN_PARAM_GET) \
    NAMED(0x812, ORVAN_PARAM_SET) \
    NAMED(0x813, ORVAN_PARAM_GET_PTR) \
    NAMED(0x814, ORVAN_PARAM_SET_PTR) \
    UNNAMED(0x815) \
    NAMED(0x816, ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES) \
    NAMED(0x817, ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES) \
    NAMED(0x818, ORVAN_SYNC_INIT_ACQ_START) \
    NAMED(0x819, ORVAN_SYNC_ACQ_START) \
    NAMED(0x81A, ORVAN_SYNC_ACQ_STOP) \
    NAMED(0x81B, ORVAN_SYNC_FINISH_ACQ_STOP) \
    NAMED(0x81C, ORVAN_SYNC_GENERATE_ACQ_START_SIG) \
    NAMED(0x81D, ORVAN_SYNC_GENERATE_ACQ_STOP_SIG) \
    NAMED(0x81E, ORVAN_SYNC_BUFFER_GET_CUR_START_POS) \
    NAMED(0x81F, __ORVAN_I2C_GET_CLOCKSOURCE_OWNER__UNUSED) \
    NAMED(0x820, __ORVAN_I2C_GET_SAVED_CLOCKSOURCE_OWNER__UNUSED) \
    NAMED(0x821, __ORVAN_SYNC_ACQ_SET_SELF_START__UNUSED) \
    NAMED(0x822, ORVAN_SYNC_DMA_BUFFER_GET_EDITABLE) \
    NAMED(0x823, __ORVAN_SYNC_DMA_GET_OWNER__UNUSED) \
    NAMED(0x824, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES) \
    NAMED(0x825, __ORVAN_SYNC_ACQ_GET_SELF_START__UNUSED) \
    NAMED(0x826, ORVAN_SYNC_DMA_SET_SCAN_SIZE) \
    NAMED(0x827, ORVAN_SYNC_DMA_SET_BLOCK_SIZE) \
    NAMED(0x828, ORVAN_SYNC_DMA_SET_BLOCK_COUNT) \
    NAMED(0x829, __ORVAN_SYNC_DMA_FORCE_CLOSE__UNUSED) \
    NAMED(0x82A, __ORVAN_SYNC_DMA_IS_CLEAN__UNUSED) \
    NAMED(0x82B, ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW) \
    UNNAMED(0x82C) \
    UNNAMED(0x82D) \
    NAMED(0x82E, __ORVAN_ASYNC_CONFIGURE_MEMORY__UNUSED) \
    NAMED(0x82F, __ORVAN_ASYNC_GET_MEMORY_CONFIGURATION__UNUSED) \
    NAMED(0x830, __ORVAN_ASYNC_DMA_START__UNUSED) \
    NAMED(0x831, __ORVAN_ASYNC_DMA_STOP__UNUSED) \
    NAMED(0x832, __ORVAN_ASYNC_WAIT_FRAMES__UNUSED) \
    NAMED(0x833, __ORVAN_ASYNC_POLL_FRAMES__UNUSED) \
    NAMED(0x834, __ORVAN_ASYNC_CONSUME_FRAMES__UNUSED) \
    NAMED(0x835, __ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL__UNUSED) \
    NAMED(0x836, __ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION__UNUSED) \
    NAMED(0x837, __ORVAN_ASYNC_CAN_START_CHANNEL__UNUSED) \
    NAMED(0x838, __ORVAN_ASYNC_CAN_STOP_CHANNEL__UNUSED) \
    NAMED(0x839, __ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER__UNUSED) \
    NAMED(0x83A, __ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER__UNUSED) \
    NAMED(0x83B, __ORVAN_ASYNC_UART_CONFIGURE__UNUSED) \
    NAMED(0x83C, __ORVAN_ASYNC_UART_GET_CONFIGURATION__UNUSED) \
    NAMED(0x83D, __ORVAN_ASYNC_UART_WRITE_BYTE__UNUSED) \
    NAMED(0x83E, __ORVAN_ASYNC_UART_START__UNUSED) \
    NAMED(0x83F, ORVAN_OS_TEST_UDELAY) \
    NAMED(0x840, ORVAN_OS_TEST_SPINLOCK_LOCK_UNLOCK) \
    NAMED(0x841, ORVAN_OS_TEST_MUTEX_LOCK_UNLOCK) \
    NAMED(0x842, ORVAN_OS_TEST_WAIT_FOR_TIMER) \
    NAMED(0x843, __ORVAN_OS_TEST_REMEMBER_THREAD_CONTEXT__UNUSED) \
    NAMED(0x844, __ORVAN_OS_TEST_GET_REMEMBERED_THREAD_CONTEXT__UNUSED) \
    NAMED(0x845, ORVAN_OS_TEST_USER_MEMORY_ACCESS) \
    NAMED(0x846, ORVAN_SYNC_DMA_BUFFER_GET_LIVE) \
    NAMED(0x847, ORVAN_SYNC_DMA_CLEAR_OVERFLOW) \
    NAMED(0x848, ORVAN_GET_VERSION_INFO_API_VERSION) \
    NAMED(0x849, ORVAN_GET_VERSION_INFO_DESCRIPTION) \
    NAMED(0x84A, __ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF__UNUSED) \
    NAMED(0x84B, __ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF__UNUSED) \
    NAMED(0x84C, ORVAN_GET_VERSION_INFO_HG_REV) \
    UNNAMED(0x84D) \
    NAMED(0x84E, ORVAN_GET_VERSION_INFO_HG_HASH_SHORT) \
    NAMED(0x84F, ORVAN_GET_VERSION_INFO_DKMS_VERSION) \
    NAMED(0x850, __ORVAN_ASYNC_CAN_SEND_FRAME__UNUSED) \
    NAMED(0x851, ORVAN_GET_PCI_LOCATION) \
    NAMED(0x852, __ORVAN_ASYNC_GET_OWNER__UNUSED) \
    NAMED(0x853, ORVAN_INSERT_LOG_MARKER) \
    NAMED(0x854, __ORVAN_ASYNC_SET_BACKEND_CAN__UNUSED) \
    NAMED(0x855, __ORVAN_ASYNC_SET_BACKEND_UART__UNUSED) \
    NAMED(0x856, __ORVAN_ASYNC_SET_BACKEND_FALSE__UNUSED) \
    NAMED(0x857, __ORVAN_ASYNC_SET_BACKEND_TRUE__UNUSED) \
    NAMED(0x858, __ORVAN_ASYNC_START_BACKEND_AVALON_TEST__UNUSED) \
    NAMED(0x859, ORVAN_SYNC_INJECT_THRESHOLD_IRQ) \
    NAMED(0x85A, ORVAN_AVALON_WRITE_FIRMWARE_FLASH) \
    NAMED(0x85B, ORVAN_AVALON_READ_FIRMWARE_FLASH) \
    NAMED(0x85C, ORVAN_ASYNC_CONFIGURE_MEMORY) \
    NAMED(0x85D, ORVAN_ASYNC_GET_MEMORY_CONFIGURATION) \
    NAMED(0x85E, ORVAN_ASYNC_DMA_START) \
    NAMED(0x85F, ORVAN_ASYNC_DMA_STOP) \
    NAMED(0x860, ORVAN_ASYNC_WAIT_FRAMES) \
    NAMED(0x861, ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF) \
    NAMED(0x862, ORVAN_ASYNC_POLL_FRAMES) \
    NAMED(0x863, ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF) \
    NAMED(0x864, ORVAN_ASYNC_CONSUME_FRAMES) \
    NAMED(0x865, ORVAN_ASYNC_SET_BACKEND_CAN) \
    NAMED(0x866, ORVAN_ASYNC_SET_BACKEND_UART) \
    NAMED(0x867, ORVAN_ASYNC_CAN_MCP2515_READ_REGISTER) \
    NAMED(0x868, ORVAN_ASYNC_CAN_MCP2515_WRITE_REGISTER) \
    NAMED(0x869, ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL) \
    NAMED(0x86A, ORVAN_ASYNC_CAN_GET_CHANNEL_CONFIGURATION) \
    NAMED(0x86B, ORVAN_ASYNC_CAN_SEND_FRAME) \
    NAMED(0x86C, ORVAN_ASYNC_CAN_START_CHANNEL) \
    NAMED(0x86D, ORVAN_ASYNC_CAN_STOP_CHANNEL) \
    NAMED(0x86E, __ORVAN_ASYNC_V1_UART_CONFIGURE_UNUSED) \
    NAMED(0x86F, ORVAN_ASYNC_UART_GET_CONFIGURATION) \
    NAMED(0x870, ORVAN_ASYNC_UART_WRITE_BYTE) \
    NAMED(0x871, ORVAN_ASYNC_UART_START) \
    NAMED(0x872, ORVAN_ASYNC_UART_CONFIGURE_BAUD) \
    NAMED(0x873, ORVAN_ASYNC_UART_CONFIGURE_COUNTER) \
    NAMED(0x874, ORVAN_OS_TEST_CRASH)

/* Each named code equals its function's code. */
#define ORVAN_IOCTL_CHECK_NAMED(function, name) \
    ORVAN_IOCTL_STATIC_ASSERT((name) == ORVAN_CTL_CODE(function), #name " has its function's code");
#define ORVAN_IOCTL_CHECK_UNNAMED(function)
ORVAN_IOCTL_FUNCTION_LIST(ORVAN_IOCTL_CHECK_NAMED, ORVAN_IOCTL_CHECK_UNNAMED)
#undef ORVAN_IOCTL_CHECK_NAMED
#undef ORVAN_IOCTL_CHECK_UNNAMED

/* ---- Data kinds --------------------------------------------------------- */

enum orvan_ioctl_data_kind ORVAN_IOCTL_ENUM_BASE {
    IOCTL_DATA_NONE = 1,
    IOCTL_DATA_BAR = 2,
    IOCTL_DATA_USER_MEMORY = 3,
    IOCTL_DATA_PARAM = 4,
    IOCTL_DATA_VALUES = 5,
    IOCTL_DATA_STRING = 10,
    IOCTL_DATA_FLASH = 12,
    IOCTL_DATA_CAN_CONFIG = 13,
    IOCTL_DATA_FRAMES = 14,
    IOCTL_DATA_CAN_FRAME = 15
};

/* ---- Data layouts (offsets below are from the packet start) ------------- */

/* IOCTL_DATA_BAR: +8 BAR index, +12 byte offset, +16 register value. */
struct orvan_ioctl_bar {
    uint32_t bar;
    uint32_t offset;
    uint32_t value;
};

/* IOCTL_DATA_USER_MEMORY: +8 ring address, +16 scan size in bytes, +20 block
 * size in scans, +24 block count. */
struct orvan_ioctl_user_memory {
    uint64_t address;
    uint32_t scanSize;
    uint32_t blockSize;
    uint32_t blockCount;
};

/* IOCTL_DATA_PARAM: +8 parameter id, +12 value (the low word of a 64-bit
 * value), +16 the high word. */
struct orvan_ioctl_param {
    uint32_t id;
    uint32_t value;
    uint32_t valueHigh;
};

/* IOCTL_DATA_STRING: +8 text of at most 23 characters and its NUL. */
#define ORVAN_IOCTL_TEXT_SIZE 24
struct orvan_ioctl_string {
    char text[ORVAN_IOCTL_TEXT_SIZE];
};

/* IOCTL_DATA_FLASH: +8 transfer buffer address, +16 byte offset in the
 * firmware flash, +20 transfer size in bytes. */
struct orvan_ioctl_flash {
    uint64_t address;
    uint32_t flashOffset;
    uint32_t size;
};

/* IOCTL_DATA_VALUES of ORVAN_ASYNC_CONFIGURE_MEMORY: +8 frame-memory address,
 * +16 frame size in bytes, +20 frame count, +24 asynchronous channel. */
struct orvan_ioctl_async_memory {
    uint64_t address;
    uint32_t frameSize;
    uint32_t frameCount;
    uint32_t channel;
};

/* IOCTL_DATA_CAN_CONFIG: +8 asynchronous channel, +12 CAN channel, +13 CNF1,
 * +14 CNF2, +15 CNF3 (MCP2515 registers 0x2A, 0x29, 0x28), +16 listen-only
 * flag, +17 counter selection 0..2. */
struct orvan_ioctl_can_config {
    uint32_t channel;
    uint8_t canChannel;
    uint8_t cnf1;
    uint8_t cnf2;
    uint8_t cnf3;
    uint8_t listenOnly;
    uint8_t counter;
};

/* IOCTL_DATA_FRAMES: +8 asynchronous channel; reply +12 window address (low,
 * high word), +20 first frame index, +24 frame count. */
struct orvan_ioctl_frames {
    uint32_t channel;
    uint32_t addressLow;
    uint32_t addressHigh;
    uint32_t first;
    uint32_t count;
};

/* IOCTL_DATA_CAN_FRAME: +8 asynchronous channel, +12 identifier, +16 flags
 * (bit 0 extended identifier, bit 1 remote request), +17 CAN channel, +18
 * data length code, +19 up to 8 data bytes. */
#define ORVAN_CAN_FLAG_EXTENDED 0x01u
#define ORVAN_CAN_FLAG_REMOTE 0x02u
struct orvan_ioctl_can_frame {
    uint32_t channel;
    uint32_t identifier;
    uint8_t flags;
    uint8_t canChannel;
    uint8_t length;
    uint8_t data[8];
};

/* The packet: status written by the driver (the sender sends 0), the data
 * kind the driver checks against the request, and 24 bytes of data. Every
 * byte the sender does not set is 0. */
#define ORVAN_IOCTL_PACKET_SIZE 32
#define ORVAN_IOCTL_DATA_OFFSET 8
struct orvan_ioctl_packet {
    uint32_t status;
    uint32_t kind;
    union {
        uint8_t bytes[24];
        uint32_t values[6];          /* IOCTL_DATA_VALUES, from +8 on */
        struct orvan_ioctl_bar bar;
        struct orvan_ioctl_user_memory memory;
        struct orvan_ioctl_param param;
        struct orvan_ioctl_string string;
        struct orvan_ioctl_flash flash;
        struct orvan_ioctl_async_memory asyncMemory;
        struct orvan_ioctl_can_config canConfig;
        struct orvan_ioctl_frames frames;
        struct orvan_ioctl_can_frame canFrame;
    } data;
};
typedef struct orvan_ioctl_packet orvan_ioctl_packet;

/* Offset of a data field from the packet start. */
#define ORVAN_IOCTL_AT(member) offsetof(struct orvan_ioctl_packet, data.member)
ORVAN_IOCTL_STATIC_ASSERT(sizeof(struct orvan_ioctl_packet) == ORVAN_IOCTL_PACKET_SIZE, "the packet is 32 bytes");
ORVAN_IOCTL_STATIC_ASSERT(offsetof(struct orvan_ioctl_packet, status) == 0, "status at +0");
ORVAN_IOCTL_STATIC_ASSERT(offsetof(struct orvan_ioctl_packet, kind) == 4, "kind at +4");
ORVAN_IOCTL_STATIC_ASSERT(offsetof(struct orvan_ioctl_packet, data) == ORVAN_IOCTL_DATA_OFFSET, "data at +8");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(bar.bar) == 8 && ORVAN_IOCTL_AT(bar.offset) == 12 &&
                              ORVAN_IOCTL_AT(bar.value) == 16,
                          "BAR layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(memory.address) == 8 && ORVAN_IOCTL_AT(memory.scanSize) == 16 &&
                              ORVAN_IOCTL_AT(memory.blockSize) == 20 && ORVAN_IOCTL_AT(memory.blockCount) == 24,
                          "user memory layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(param.id) == 8 && ORVAN_IOCTL_AT(param.value) == 12 &&
                              ORVAN_IOCTL_AT(param.valueHigh) == 16,
                          "parameter layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(string.text) == 8 && sizeof(struct orvan_ioctl_string) == 24,
                          "string layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(flash.address) == 8 && ORVAN_IOCTL_AT(flash.flashOffset) == 16 &&
                              ORVAN_IOCTL_AT(flash.size) == 20,
                          "flash layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(asyncMemory.address) == 8 && ORVAN_IOCTL_AT(asyncMemory.frameSize) == 16 &&
                              ORVAN_IOCTL_AT(asyncMemory.frameCount) == 20 &&
                              ORVAN_IOCTL_AT(asyncMemory.channel) == 24,
                          "asynchronous memory layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(canConfig.channel) == 8 && ORVAN_IOCTL_AT(canConfig.canChannel) == 12 &&
                              ORVAN_IOCTL_AT(canConfig.cnf1) == 13 && ORVAN_IOCTL_AT(canConfig.cnf2) == 14 &&
                              ORVAN_IOCTL_AT(canConfig.cnf3) == 15 && ORVAN_IOCTL_AT(canConfig.listenOnly) == 16 &&
                              ORVAN_IOCTL_AT(canConfig.counter) == 17,
                          "CAN configuration layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(frames.channel) == 8 && ORVAN_IOCTL_AT(frames.addressLow) == 12 &&
                              ORVAN_IOCTL_AT(frames.addressHigh) == 16 && ORVAN_IOCTL_AT(frames.first) == 20 &&
                              ORVAN_IOCTL_AT(frames.count) == 24,
                          "frame window layout");
ORVAN_IOCTL_STATIC_ASSERT(ORVAN_IOCTL_AT(canFrame.channel) == 8 && ORVAN_IOCTL_AT(canFrame.identifier) == 12 &&
                              ORVAN_IOCTL_AT(canFrame.flags) == 16 && ORVAN_IOCTL_AT(canFrame.canChannel) == 17 &&
                              ORVAN_IOCTL_AT(canFrame.length) == 18 && ORVAN_IOCTL_AT(canFrame.data) == 19 &&
                              sizeof(struct orvan_ioctl_can_frame) <= 24,
                          "CAN frame layout");

/* ---- Driver status codes (api_status) ------------------------------------ */

enum orvan_api_status ORVAN_IOCTL_ENUM_BASE {
    ApiSuccess = 512,
    ApiFailed,
    ApiDmaChannelUnavailable,
    ApiDmaInProgress,
    ApiDmaCommandInvalid,
    ApiNullParam,
    ApiUnsupportedFunction,
    ApiInvalidSize,
    ApiInvalidAccessType,
    ApiInvalidRegister,
    ApiConfigAccessFailed,
    ApiInvalidDeviceInfo,
    ApiNoActiveDriver,
    ApiInsufficientResources,
    ApiInvalidPowerState,
    ApiPowerDown,
    ApiInvalidHandle,
    ApiInvalidParamId,
    ApiInvalidValue,
    ApiInvalidChannelNo,
    ApiInvalidCounterKind,
    ApiInvalidChannelSelect,
    ApiPllInitialFailed,
    ApiInvalidTermState,
    ApiInvalidMasterState,
    ApiUnsupportedModel,
    ApiEepromNotReady,
    ApiCounterInitialFailed,
    ApiInProgress,
    ApiTimeout,
    ApiFifoFull,
    ApiFifoHalfFull,
    ApiOverwrite,
    ApiCanIntError,
    ApiLastError,
    ApiOverwriteError_DoNotUseThisCrap,
    ApiInvalidStartPos,
    ApiInvalidFreeScanPos,
    ApiNoAvailData,
    ApiExceedFreePos,
    ApiInvalidFreePos,
    ApiUartIntError, /* 553 */

    ApiAddressConversionError = 768,
    ApiMemoryError,
    ApiIoctlError,
    ApiInvalidIoctlDataType,
    ApiFixmeError,
    ApiUnixError,
    ApiCANBadChannel,
    ApiCANBadCounter,
    ApiCANBadMCP2515Address,
    ApiCANBadMCP2515Value,
    ApiCANMCP2515SPITimeout,
    ApiUARTBadBaudRate,
    ApiUARTBadCounter,
    ApiUARTWriteByteValueOutOfRange,
    ApiNotPortedToLumo,
    ApiDeviceInUse,
    ApiInterruptedSystemCall,
    ApiI2CInvalidClocksource,
    ApiI2CClocksourceNotOwned,
    ApiI2CBusNotOwned,
    ApiI2CBusNotBusy,
    ApiI2CBusStillBusy,
    ApiI2CNoAckSeen,
    ApiI2CTimeout,
    ApiI2CArbitrationLost,
    ApiCANChannelAlreadyRunning,
    ApiCANChannelStillRunning,
    ApiAsyncFunctionInvalid,
    ApiConsumeSamples,
    ApiUARTAlreadyRunning,
    ApiUARTFIFOTimeout,
    ApiUARTNotRunning,
    ApiUARTDMANotOwned_unused,
    ApiCANBadDLC,
    ApiCANSendTimeout,
    ApiNotOwner,
    ApiCANBadState,
    ApiAsyncInstantiateBackend,
    ApiCANMCP2515Reset,
    ApiUnalignedBARAccess /* 807 */
};

ORVAN_IOCTL_STATIC_ASSERT(ApiUartIntError == 553 && ApiInvalidDeviceInfo == 523 && ApiInvalidParamId == 529 &&
                              ApiOverwrite == 544 && ApiInterruptedSystemCall == 784 && ApiCANBadDLC == 801 &&
                              ApiUnalignedBARAccess == 807,
                          "status numbering");

#endif /* ORVAN_IOCTL_H */
