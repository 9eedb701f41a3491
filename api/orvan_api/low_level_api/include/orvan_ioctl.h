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

/* The requests the device API sends. */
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
