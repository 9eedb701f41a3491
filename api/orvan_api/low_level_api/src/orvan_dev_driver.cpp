// The driver back end of the device function layer: each operation is one
// control request to the board driver over the board's device file.

#include "orvan_dev_backend.h"
#include "orvan_dev.h"

namespace {

// The board driver's control requests have no transport in this build:
// every request fails with the driver's general failure status.
int32_t NoTransport() { return ApiFailed; }

int32_t HandleOnly(uint32_t) { return NoTransport(); }
int32_t RegRead(uint32_t, uint32_t, uint32_t, uint32_t*) { return NoTransport(); }
int32_t RegWrite(uint32_t, uint32_t, uint32_t, uint32_t) { return NoTransport(); }
int32_t ByteIn(uint32_t, uint8_t*) { return NoTransport(); }
int32_t ByteOut(uint32_t, uint8_t) { return NoTransport(); }
int32_t ParamGet(uint32_t, uint32_t, uint64_t*) { return NoTransport(); }
int32_t ParamSet(uint32_t, uint32_t, int32_t) { return NoTransport(); }
int32_t DmaBufferInit(uint32_t, uint64_t, uint32_t, uint32_t, uint32_t) { return NoTransport(); }
int32_t CountOut(uint32_t, int32_t*) { return NoTransport(); }
int32_t CountIn(uint32_t, int32_t) { return NoTransport(); }
int32_t PositionOut(uint32_t, uint64_t*) { return NoTransport(); }

const DevBackend kDriver = {
    .name = "driver",
    .usesDeviceFiles = true,
    .boardReset = HandleOnly,
    .regRead = RegRead,
    .regWrite = RegWrite,
    .i2cReadByteNoStartStop = ByteIn,
    .i2cReadByteNoStartNoStop = ByteIn,
    .i2cWriteByteStartNoStop = ByteOut,
    .i2cWriteByteNoStartStop = ByteOut,
    .i2cWriteByteNoStartNoStop = ByteOut,
    .paramGet = ParamGet,
    .paramGetPtr = ParamGet,
    .paramSet = ParamSet,
    .dmaBufferInit = DmaBufferInit,
    .dmaAlloc = HandleOnly,
    .dmaStart = HandleOnly,
    .dmaPartialClose = HandleOnly,
    .dmaClearOverflow = HandleOnly,
    .acqInitStart = HandleOnly,
    .acqStart = HandleOnly,
    .acqGenerateStartSig = HandleOnly,
    .acqGenerateStopSig = HandleOnly,
    .acqFinishStop = HandleOnly,
    .bufferGetAvailSamples = CountOut,
    .bufferWaitAvailSamples = CountOut,
    .bufferSetFreeSamples = CountIn,
    .bufferGetCurStartPos = PositionOut,
};

} // namespace

const DevBackend& DriverBackend() { return kDriver; }
