/*
 * vtpxi_api: the device API of the ORVAN PCI/PXI data-acquisition boards.
 *
 * Client programs load libvtpxi_api.so (dlopen/dlsym or linking) and call
 * these 34 functions. Every function but VantErrorConstantToString answers a
 * result code: 0 success, positive an error, negative a warning. Buffers
 * passed in belong to the caller; frame arrays lent by VantReadCANRawFrame
 * and VantReadDmaUartRawFrame stay owned by the library until they are
 * handed back with VantFreeFramesCAN or VantFreeDmaUartRawFrame.
 */
#ifndef VTPXI_API_H
#define VTPXI_API_H

#include <stddef.h>
#include <stdint.h>

#include "vtpxi_api_codes.h"   /* VTPXI_CMD_* command ids, VTPXI_ERR_* ... result codes */
#include "vtpxi_api_version.h" /* VTPXI_API_VERSION */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VTPXI_API __attribute__((visibility("default")))
#else
#define VTPXI_API
#endif

/* A decoded CAN frame (48 bytes, little-endian). */
typedef struct BOARD_CAN_FRAME {
    uint8_t  Port;              /* CAN port 0..3 */
    uint8_t  Reserved0[3];      /* 0 */
    uint32_t Identifier;        /* 11- or 29-bit message identifier */
    uint32_t DataLength;        /* number of data bytes, 0..8 */
    uint8_t  Data[8];           /* data bytes in bus order, 0 beyond the count */
    uint32_t Extended;          /* 1 = 29-bit identifier */
    uint32_t Remote;            /* remote-request flag */
    uint32_t TimeStamp;         /* hardware counter value of the entry */
    uint32_t Info;              /* low 24 bits of the raw entry's second word */
    uint32_t Reserved1;         /* 0 */
    uint64_t TimeStampEx;       /* wrap count in the high word, time stamp in the low word */
} BOARD_CAN_FRAME, *PBOARD_CAN_FRAME;

/* One 32-byte entry of the CAN receive ring as the driver stores it. */
typedef struct BOARD_CAN_RAW_FRAME {
    uint32_t Hdr;               /* flags and identifier */
    uint32_t Ctrl;              /* port (one-hot), data length code, info bits */
    uint32_t TimeStamp;
    uint8_t  Data[8];           /* stored last byte first */
    uint8_t  Reserved[12];
} BOARD_CAN_RAW_FRAME, *PBOARD_CAN_RAW_FRAME;

/* Settings of one CAN port (32 bytes, passed by value). */
typedef struct BOARD_CAN_CHANNEL_PROP {
    int32_t  Used;
    int32_t  Mode;
    uint32_t BaudRate;
    int32_t  ListenOnly;
    int32_t  Termination;
    int32_t  PhyLayer;
    int32_t  SyncCounter;
    int32_t  Reserved;
} BOARD_CAN_CHANNEL_PROP;

/* Settings of one UART channel (92 bytes, passed by value). */
typedef struct BOARD_UART_CHANNEL_PROP {
    int32_t  Used;
    int32_t  Mode;
    uint32_t BaudRate;
    uint32_t LastBaudRate;
    uint32_t Reserved1;
    uint32_t Reserved2;
    uint32_t Reserved3;
    int32_t  SyncCounter;
    int32_t  ReceiverDynamic;
    int32_t  ZdaMsg;
    uint32_t ZdaUpdateRate;
    int32_t  GgaMsg;
    uint32_t GgaUpdateRate;
    int32_t  GllMsg;
    uint32_t GllUpdateRate;
    int32_t  GsaMsg;
    uint32_t GsaUpdateRate;
    int32_t  GsvMsg;
    uint32_t GsvUpdateRate;
    int32_t  RmcMsg;
    uint32_t RmcUpdateRate;
    int32_t  VtgMsg;
    uint32_t VtgUpdateRate;
} BOARD_UART_CHANNEL_PROP;

/* One received or sent UART byte (24 bytes). */
typedef struct UartFrame {
    uint8_t  Data;              /* the byte */
    uint8_t  Reserved[7];
    uint32_t ByteTimeLow;       /* byte time, 56 bits used */
    uint32_t ByteTimeHigh;
    uint32_t TimeStampLow;      /* word 1 of the raw frame */
    uint32_t TimeStampHigh;     /* wrap count of the time stamp */
} UartFrame;

/* One raw UART ring entry (8 bytes). */
typedef struct UartRawFrame {
    uint32_t Word0;             /* byte and time count */
    uint32_t Word1;             /* time stamp */
} UartRawFrame;

/*
 * Conventions of the functions below. Board numbers count from 0 over the
 * boards VantDriverInit found. Unless a function says otherwise, a board
 * call answers 256 (VTPXI_ERR_BOARD_NOT_FOUND) while the library has no
 * boards (also before VantDriverInit), 768 (VTPXI_ERR_INVALID_BOARD_NO) for a
 * number outside the boards, 261 (VTPXI_ERR_BOARD_NOT_OPEN) for a board that
 * is not open, and 100007 (VTPXI_ERR_PARAM_INVALID) for a null pointer it
 * needs; a call refused by these checks writes none of its outputs. Texts
 * passed in are read during the call only. The CAN calls wait for each
 * other; all other calls wait for each other except the numeric polls named
 * at VantSetParam_i32 and VantDriverDeInit, which waits for nothing: call it
 * when no other call runs.
 */

/* --- Start and stop ------------------------------------------------------ */

/* Starts the library on the first call: data folders, logs, configuration,
 * the exclusive-access lock of the data folder (not taken when the
 * configuration forces simulation), the board scan and the preparation of
 * every board; simulated boards stand in when the configuration forces them
 * or no board is found. *pBoardCount receives the board count, negated when
 * the boards are simulated. Answers 0 or the last non-zero preparation
 * result of the boards (for example 100012, VTPXI_ERROR_BOARD_NAME_UNKNOWN);
 * 1 (VTPXI_ERR_HARDWARE_ALREADY_IN_USE) while another process holds the
 * lock, a data-folder failure, or 100010 (VTPXI_ERR_INTERNAL_ERROR): a
 * refused or failed start keeps nothing, and the next call starts again.
 * A later call only reports the count again and answers 0. 100007 for a
 * null pBoardCount. */
VTPXI_API int VantDriverInit(int* pBoardCount);

/* Closes every board, releases what the start built, gives the lock back and
 * stops the logs; the next VantDriverInit starts again. A call still running
 * on another thread is waited for; a balance check it runs ends at its next
 * step, as a cancel ends it. Answers 0, also when the library is not
 * started. */
VTPXI_API int VantDriverDeInit(void);

/* Text of a result code: the name of its constant without the VTPXI_ prefix
 * and its value, for example "ERR_BOARD_NOT_OPEN (0x0105)" for 261;
 * "ERROR_NOT_KNOWN" for a code without a name. Never null; the text belongs
 * to the library and stays valid while it is loaded. Needs no start. */
VTPXI_API const char* VantErrorConstantToString(int nErrorCode);

/* --- Numeric commands ------------------------------------------------------ */

/* Runs the numeric command nCommandId (a VTPXI_CMD_* id in the low 16 bits,
 * a sub-index in the high 16 bits, for example the byte offset of the
 * register commands) with the value nVal. Answers the command's result;
 * 772 (VTPXI_ERR_INVALID_PARAM_ID) for an id without a set form. Opening and
 * closing need no open board; the all-board commands (VTPXI_CMD_*_BOARD_ALL)
 * take any board number and work without boards. The polls of a data loop
 * (actual sample count, available samples, sample position, waiting for
 * samples, acquisition state, board sample count) run beside any other call;
 * freeing samples waits for other calls only while a background acquisition
 * is attached to the board; a word with a sub-index always waits. */
VTPXI_API int VantSetParam_i32(int nBoardNo, int nCommandId, int nVal);

/* Reads the value of the numeric command nCommandId (as for VantSetParam_i32)
 * into *pVal. Answers the command's result; 772 for an id without a get form
 * (*pVal untouched); 600000 (VTPXI_ERROR_I32_CALLED_INSTEAD_I64) for a value
 * that needs VantGetParam_i64. 100007 for a null pVal. */
VTPXI_API int VantGetParam_i32(int nBoardNo, int nCommandId, int* pVal);

/* VantSetParam_i32 with the low 16 bits of nCommandId (no sub-index) and the
 * low 32 bits of nVal. */
VTPXI_API int VantSetParam_i64(int nBoardNo, int nCommandId, int64_t nVal);

/* VantGetParam_i32 with the low 16 bits of nCommandId (no sub-index) and a
 * 64-bit result: the sample counts (VTPXI_CMD_ACT_SAMPLE_COUNT,
 * VTPXI_CMD_BOARD_ACT_SAMPLE_COUNT) in full, the ring's addresses and the
 * sample position zero-extended, every other value sign-extended. Once the
 * board checks passed *pVal is written, 0 for an id without a get form.
 * 100007 for a null pVal. */
VTPXI_API int VantGetParam_i64(int nBoardNo, int nCommandId, int64_t* pVal);

/* --- String interface ------------------------------------------------------ */

/* Sets the item Item of the target Target (for example "BoardId0/AI0") to
 * the text Var. Answers 0, the item's warning or error, or the code of a
 * target or item the interface does not know. 100007 when a text is null. */
VTPXI_API int VantSetParamStruct_str(const char* Target, const char* Item, const char* Var);

/* Reads the item Item of the target Target as text into the caller's buffer
 * Var of num bytes. The buffer's text (at most num - 1 characters) is the
 * argument of query items. An answer shorter than num is copied with its
 * terminating zero, also an error's empty answer; a longer one leaves the
 * buffer untouched and answers 230001 (VTPXI_ERROR_BUFFER_TOO_SMALL), as
 * does num 0. VantGetParamStruct_strLEN gives the length to allocate.
 * 100007 when a pointer is null. */
VTPXI_API int VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num);

/* Length of the answer VantGetParamStruct_str gives for an empty argument,
 * without the terminating zero, in *Len (0 on an error); answers that call's
 * code. 100007 when a pointer is null. */
VTPXI_API int VantGetParamStruct_strLEN(const char* Target, const char* Item, int* Len);

/* Writes the text Var into the XML document Target selects (a board's base
 * or connector EEPROM, self-calibration, property or extended-TEDS document,
 * an enclosure's property document) where the XPath expression Item points.
 * 100007 when a text is null. */
VTPXI_API int VantSetParamXML_str(const char* Target, const char* Item, const char* Var);

/* Evaluates the XPath expression Item in the XML document Target selects (as
 * for VantSetParamXML_str) into the caller's buffer Var of num bytes, by the
 * copy rule of VantGetParamStruct_str; the buffer's text is not an argument
 * here. 100007 when a pointer is null. */
VTPXI_API int VantGetParamXML_str(const char* Target, const char* Item, char* Var, uint32_t num);

/* Length of the answer of VantGetParamXML_str, without the terminating zero,
 * in *Len (0 on an error); answers that call's code. 100007 when a pointer is
 * null. */
VTPXI_API int VantGetParamXML_strLEN(const char* Target, const char* Item, int* Len);

/* --- CAN ---------------------------------------------------------------------
 * The CAN calls check the board (256, 768, 261) and answer 774
 * (VTPXI_ERR_NOT_SUPPORTED_FUNCTION) for a board without CAN ports; a
 * refused board leaves the outputs alone. Then: 1026 (VTPXI_ERR_CAN_NOT_OPEN)
 * for a start, stop or error count before VantOpenCAN, 1030
 * (VTPXI_ERR_CAN_NOT_STARTED) for reads and writes while no port runs. Only
 * ports whose "used" item is set start. */

/* Opens and closes the CAN interface of a board. */
VTPXI_API int VantOpenCAN(int nBoardNo);
VTPXI_API int VantCloseCAN(int nBoardNo);

/* Starts and stops one CAN port of a board (0..3, -1 every port): 769 for
 * another number, 140012 for a port the board does not have. */
VTPXI_API int VantStartCAN(int nBoardNo, int nChannelNo);
VTPXI_API int VantStopCAN(int nBoardNo, int nChannelNo);

/* Copies up to nMaxFrameCount received frames into the caller's array
 * pCanFrames; *nRealFrameCount receives the number copied (none for a
 * maximum of 0 or below). 100007 when a pointer is null; 2305, 2306, 2307
 * for the ring states full, interrupt error and overwritten. */
VTPXI_API int VantReadCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nMaxFrameCount, int* nRealFrameCount);

/* Lends the received raw frames: *pCanFrames receives the library's array,
 * *nRealFrameCount its length. The array stays the library's; hand the
 * frames back with VantFreeFramesCAN. 100007 when a pointer is null. */
VTPXI_API int VantReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME** pCanFrames, int* nRealFrameCount);

/* Hands nFrameCount lent raw frames back to the library, the oldest first.
 * 100007 for a negative count or one above the frames the last raw read
 * lent and not yet handed back. */
VTPXI_API int VantFreeFramesCAN(int nBoardNo, int nFrameCount);

/* Sends nFrameCount frames of the caller's array pCanFrames one by one;
 * *nRealFrameCount receives the number sent, and the first frame the device
 * refuses ends the call with 2560 (VTPXI_ERR_TIMEOUT). 100007 for a null
 * nRealFrameCount, or a null pCanFrames with frames to send. */
VTPXI_API int VantWriteCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nFrameCount, int* nRealFrameCount);

/* Error count of a CAN port into *pErrorCount. 100007 for a null pointer. */
VTPXI_API int VantErrorCntCAN(int nBoardNo, int nChannelNo, int* pErrorCount);

/* Whole port records are not offered: both answer 100011
 * (VTPXI_ERR_FUNCTION_NOT_IMPLEMENTED) for any board and leave the record
 * alone; the ports are set through the string interface. */
VTPXI_API int VantGetChannelPropCAN(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP* CanChnProp);
VTPXI_API int VantSetChannelPropCAN(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);

/* --- DMA-UART ----------------------------------------------------------------
 * The DMA-UART calls check the board (256, 768, 261). A board has one UART
 * channel (0; -1 names all in start and stop). Start, stop and the settings
 * calls need an open UART (1031), reading, lending and writing a started
 * one (1034); the settings cannot be set while the channel is started
 * (1033). */

/* Opens and closes the UART interface of a board. */
VTPXI_API int VantOpenDmaUart(int nBoardNo);
VTPXI_API int VantCloseDmaUart(int nBoardNo);

/* Starts and stops one UART channel of a board. */
VTPXI_API int VantStartDmaUart(int nBoardNo, int nChannelNo);
VTPXI_API int VantStopDmaUart(int nBoardNo, int nChannelNo);

/* Copies up to nMaxFrameCount received bytes into the caller's array
 * pFrames; *nRealFrameCount receives the number copied. 100007 when a
 * pointer is null. */
VTPXI_API int VantReadDmaUart(int nBoardNo, UartFrame* pFrames, int nMaxFrameCount, int* nRealFrameCount);

/* Lends the received raw entries: *pFrames receives the library's array,
 * *nRealFrameCount its length (set to 0 before the board checks). The array
 * stays the library's; hand the entries back with VantFreeDmaUartRawFrame.
 * 100007 when a pointer is null. */
VTPXI_API int VantReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount);

/* Hands nFrameCount lent raw entries back to the library. */
VTPXI_API int VantFreeDmaUartRawFrame(int nBoardNo, int nFrameCount);

/* Sends nFrameCount bytes of the caller's array pFrames on channel 0;
 * *nRealFrameCount receives the number sent. 100007 for a null
 * nRealFrameCount, or a null pFrames with bytes to send. */
VTPXI_API int VantWriteDmaUart(int nBoardNo, UartFrame* pFrames, int nFrameCount, int* nRealFrameCount);

/* Reads the settings of a UART channel into the caller's record *UartChnProp
 * (100007 for a null pointer), or sets them from the record passed by value. */
VTPXI_API int VantGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* UartChnProp);
VTPXI_API int VantSetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP UartChnProp);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(BOARD_CAN_FRAME) == 48, "BOARD_CAN_FRAME crosses the API as 48 bytes");
static_assert(offsetof(BOARD_CAN_FRAME, Identifier) == 4 && offsetof(BOARD_CAN_FRAME, DataLength) == 8 &&
              offsetof(BOARD_CAN_FRAME, Data) == 12 && offsetof(BOARD_CAN_FRAME, Extended) == 20 &&
              offsetof(BOARD_CAN_FRAME, Remote) == 24 && offsetof(BOARD_CAN_FRAME, TimeStamp) == 28 &&
              offsetof(BOARD_CAN_FRAME, Info) == 32 && offsetof(BOARD_CAN_FRAME, TimeStampEx) == 40,
              "BOARD_CAN_FRAME layout");
static_assert(sizeof(BOARD_CAN_RAW_FRAME) == 32 && offsetof(BOARD_CAN_RAW_FRAME, Data) == 12,
              "BOARD_CAN_RAW_FRAME layout");
static_assert(sizeof(BOARD_CAN_CHANNEL_PROP) == 32, "BOARD_CAN_CHANNEL_PROP crosses the API as 32 bytes");
static_assert(sizeof(BOARD_UART_CHANNEL_PROP) == 92 && offsetof(BOARD_UART_CHANNEL_PROP, SyncCounter) == 28 &&
              offsetof(BOARD_UART_CHANNEL_PROP, ZdaMsg) == 36 && offsetof(BOARD_UART_CHANNEL_PROP, VtgUpdateRate) == 88,
              "BOARD_UART_CHANNEL_PROP layout");
static_assert(sizeof(UartFrame) == 24 && offsetof(UartFrame, ByteTimeLow) == 8 && offsetof(UartFrame, TimeStampLow) == 16,
              "UartFrame layout");
static_assert(sizeof(UartRawFrame) == 8, "UartRawFrame layout");
#else
_Static_assert(sizeof(BOARD_CAN_FRAME) == 48, "BOARD_CAN_FRAME crosses the API as 48 bytes");
_Static_assert(sizeof(BOARD_CAN_RAW_FRAME) == 32, "BOARD_CAN_RAW_FRAME layout");
_Static_assert(sizeof(BOARD_CAN_CHANNEL_PROP) == 32, "BOARD_CAN_CHANNEL_PROP layout");
_Static_assert(sizeof(BOARD_UART_CHANNEL_PROP) == 92, "BOARD_UART_CHANNEL_PROP layout");
_Static_assert(sizeof(UartFrame) == 24, "UartFrame layout");
_Static_assert(sizeof(UartRawFrame) == 8, "UartRawFrame layout");
#endif

#endif /* VTPXI_API_H */
