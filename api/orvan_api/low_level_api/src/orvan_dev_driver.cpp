// The driver back end of the device function layer: each operation is one
// control request to the board driver over the board's device file.

#include "orvan_dev.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_transport.h"
#include "orvan_pci_ioctl.h"

#include <chrono>
#include <thread>

namespace {

// A real board's settle time is waited for; a board of a transport that
// keeps the board's own time lets it pass there.
int32_t Settle(uint32_t handle, uint32_t ms)
{
    const DevTransport& transport = DevActiveTransport();
    if (transport.settle && transport.settle(handle, ms))
        return ApiSuccess;
    // Reached when the transport has no settle entry or its entry answers false; the calling
    // thread then blocks for the full time.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return ApiSuccess;
}

// Unlike Settle it never sleeps. False tells BoardsWait that the time has not passed, and that
// function then sleeps once for its whole list.
bool PassTime(uint32_t handle, uint32_t ms)
{
    const DevTransport& transport = DevActiveTransport();
    return transport.settle && transport.settle(handle, ms);
}

// The driver's 32-bit answer is widened without sign: 0xFFFFFFFF stays 4294967295 here, and
// DevGetParam's narrowing turns it back into -1.
int32_t ParamGet(uint32_t handle, uint32_t id, uint64_t* value)
{
    uint32_t narrow = 0;
    const int32_t status = PciIoctl_ParamGet(handle, id, &narrow);
    if (status == ApiSuccess && value)
        *value = narrow;
    return status;
}

// Receives the address at the process's own pointer width and widens it to the 64 bits the table
// uses; nothing is written on failure.
int32_t ParamGetPtr(uint32_t handle, uint32_t id, uint64_t* address)
{
    uintptr_t pointer = 0;
    const int32_t status = PciIoctl_ParamGetPtr(handle, id, &pointer);
    if (status == ApiSuccess && address)
        *address = pointer;
    return status;
}

int32_t ParamSet(uint32_t handle, uint32_t id, int32_t value)
{
    // The cast keeps the bit pattern, so -1 is sent as 0xFFFFFFFF and reads back as -1 through
    // DevGetParam.
    return PciIoctl_ParamSet(handle, id, static_cast<uint32_t>(value));
}

// The driver counts scans as unsigned words; the layer hands them on as int32.
template <int32_t (*Sender)(uint32_t, uint32_t*)>
int32_t CountOut(uint32_t handle, int32_t* count)
{
    // Taking the request as a template argument gives each one a plain function of its own, which
    // the table's function pointers need.
    uint32_t value = 0;
    const int32_t status = Sender(handle, &value);
    // Counts up to 2147483647 keep their value; a larger one would come out negative.
    if (status == ApiSuccess && count)
        *count = static_cast<int32_t>(value);
    return status;
}

int32_t FreeSamples(uint32_t handle, int32_t count)
{
    // No range check is made here: a count of -1 would be sent as 4294967295, so callers must pass
    // zero or more.
    return PciIoctl_SyncBufferSetFreeSamples(handle, static_cast<uint32_t>(count));
}

int32_t PollFrames(uint32_t handle, uint32_t channel, uint32_t* first, uint32_t* count)
{
    // The request also returns a window address, for which the table's operation has no parameter,
    // so it is dropped. The other two pointers go through unchecked; DevAsyncPollFrames passes its
    // own locals.
    uintptr_t window = 0;
    return PciIoctl_AsyncPollFramesNoWrapRingbuf(handle, channel, &window, first, count);
}

int32_t CanConfigure(uint32_t handle, uint32_t channel, uint32_t canChannel, const DevCanConfiguration& c)
{
    // The CAN channel is cut to 8 bits, so 256 would arrive as 0, and any nonzero listenOnly
    // counts as true.
    return PciIoctl_AsyncCanConfigureChannel(handle, channel, static_cast<uint8_t>(canChannel), c.cnf1, c.cnf2, c.cnf3,
                                             c.listenOnly != 0, c.counter);
}

// The entries must stay in the order DevBackend declares them, as designated initialisers require.
// Each operation needs an entry, because this table also fills the gaps of a simulation and most
// callers do not test for null.
const DevBackend kDriver = {
    .name = "driver",
    .usesDeviceFiles = true,
    .boardReset = PciIoctl_PciBoardReset,
    .regRead = PciIoctl_BarGet,
    .regWrite = PciIoctl_BarSet,
    .i2cReadByteNoStartStop = PciIoctl_I2CReadByteNoStartStop,
    .i2cReadByteNoStartNoStop = PciIoctl_I2CReadByteNoStartNoStop,
    // The driver's extra reply word of the start write is not used.
    .i2cWriteByteStartNoStop = [](uint32_t handle, uint8_t byte) { return PciIoctl_I2CWriteByteStartNoStop(handle, byte); },
    .i2cWriteByteNoStartStop = PciIoctl_I2CWriteByteNoStartStop,
    .i2cWriteByteNoStartNoStop = PciIoctl_I2CWriteByteNoStartNoStop,
    .paramGet = ParamGet,
    .paramGetPtr = ParamGetPtr,
    .paramSet = ParamSet,
    .dmaBufferInit = PciIoctl_SyncDmaBufferInit,
    .dmaAlloc = PciIoctl_SyncDmaAlloc,
    .dmaStart = PciIoctl_SyncDmaStart,
    .dmaPartialClose = PciIoctl_SyncDmaPartialClose,
    .dmaClearOverflow = PciIoctl_SyncDmaClearOverflow,
    .acqInitStart = PciIoctl_SyncInitAcqStart,
    .acqStart = PciIoctl_SyncAcqStart,
    .acqGenerateStartSig = PciIoctl_SyncGenerateAcqStartSig,
    .acqGenerateStopSig = PciIoctl_SyncGenerateAcqStopSig,
    .acqFinishStop = PciIoctl_SyncFinishAcqStop,
    .bufferGetAvailSamples = CountOut<PciIoctl_SyncBufferGetAvailSamples>,
    .bufferWaitAvailSamples = CountOut<PciIoctl_SyncBufferWaitAvailSamples>,
    .bufferSetFreeSamples = FreeSamples,
    .bufferGetCurStartPos = PciIoctl_SyncBufferGetCurStartPos,
    .asyncConfigureMemory = PciIoctl_AsyncConfigureMemory,
    .asyncDmaStart = PciIoctl_AsyncDmaStart,
    .asyncDmaStop = PciIoctl_AsyncDmaStop,
    .asyncPollFrames = PollFrames,
    .asyncConsumeFrames = PciIoctl_AsyncConsumeFrames,
    .asyncSetBackendCan = PciIoctl_AsyncSetBackendCan,
    .asyncSetBackendUart = PciIoctl_AsyncSetBackendUart,
    .canConfigureChannel = CanConfigure,
    .canStartChannel = PciIoctl_AsyncCanStartChannel,
    .canStopChannel = PciIoctl_AsyncCanStopChannel,
    .canSendFrame = PciIoctl_AsyncCanSendFrame,
    .uartConfigureBaud = PciIoctl_AsyncUartConfigureBaud,
    .uartConfigureCounter = PciIoctl_AsyncUartConfigureCounter,
    .uartGetConfiguration = PciIoctl_AsyncUartGetConfiguration,
    .uartStart = PciIoctl_AsyncUartStart,
    .uartWriteByte = PciIoctl_AsyncUartWriteByte,
    .settle = Settle,
    .passTime = PassTime,
};

} // namespace

// Returns the same table on each call, so the I2C transfers can compare its entries with the
// active ones.
const DevBackend& DriverBackend() { return kDriver; }
