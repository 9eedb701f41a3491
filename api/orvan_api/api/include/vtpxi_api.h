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

VTPXI_API int VantCloseCAN(int nBoardNo);
VTPXI_API int VantCloseDmaUart(int nBoardNo);
VTPXI_API int VantDriverDeInit(void);
VTPXI_API int VantDriverInit(int* pBoardCount);
VTPXI_API int VantErrorCntCAN(int nBoardNo, int nChannelNo, int* pErrorCount);
VTPXI_API const char* VantErrorConstantToString(int nErrorCode);
VTPXI_API int VantFreeDmaUartRawFrame(int nBoardNo, int nFrameCount);
VTPXI_API int VantFreeFramesCAN(int nBoardNo, int nFrameCount);
VTPXI_API int VantGetChannelPropCAN(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP* CanChnProp);
VTPXI_API int VantGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* UartChnProp);
VTPXI_API int VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num);
VTPXI_API int VantGetParamStruct_strLEN(const char* Target, const char* Item, int* Len);
VTPXI_API int VantGetParamXML_str(char* Target, char* Item, char* Var, uint32_t num);
VTPXI_API int VantGetParamXML_strLEN(const char* Target, const char* Item, int* Len);
VTPXI_API int VantGetParam_i32(int nBoardNo, int nCommandId, int* pVal);
VTPXI_API int VantGetParam_i64(int nBoardNo, int nCommandId, int64_t* pVal);
VTPXI_API int VantOpenCAN(int nBoardNo);
VTPXI_API int VantOpenDmaUart(int nBoardNo);
VTPXI_API int VantReadCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nMaxFrameCount, int* nRealFrameCount);
VTPXI_API int VantReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME** pCanFrames, int* nRealFrameCount);
VTPXI_API int VantReadDmaUart(int nBoardNo, UartFrame* pFrames, int nMaxFrameCount, int* nRealFrameCount);
VTPXI_API int VantReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount);
VTPXI_API int VantSetChannelPropCAN(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp);
VTPXI_API int VantSetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP UartChnProp);
VTPXI_API int VantSetParamStruct_str(char* Target, char* Item, char* Var);
VTPXI_API int VantSetParamXML_str(char* Target, char* Item, char* Var);
VTPXI_API int VantSetParam_i32(int nBoardNo, int nCommandId, int nVal);
VTPXI_API int VantSetParam_i64(int nBoardNo, int nCommandId, int64_t nVal);
VTPXI_API int VantStartCAN(int nBoardNo, int nChannelNo);
VTPXI_API int VantStartDmaUart(int nBoardNo, int nChannelNo);
VTPXI_API int VantStopCAN(int nBoardNo, int nChannelNo);
VTPXI_API int VantStopDmaUart(int nBoardNo, int nChannelNo);
VTPXI_API int VantWriteCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nFrameCount, int* nRealFrameCount);
VTPXI_API int VantWriteDmaUart(int nBoardNo, UartFrame* pFrames, int nFrameCount, int* nRealFrameCount);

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
