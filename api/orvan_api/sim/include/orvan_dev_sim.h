#pragma once
// The simulator side of the device function layer: one entry point per
// device operation that has a simulator branch, taking the same arguments
// as the driver path (the device handle first) and answering a device
// status as the driver would. The handle is turned into the board number of
// the detected board whose record holds it (in simulation a record's handle
// is its board number + 1); a handle that no record holds is board -1, which
// no simulated board has. Each entry point throws "Singleton not
// instantiated" when the simulator does not exist.

#include <cstdint>

struct DevBackend;
struct DevCanConfiguration;

namespace orvan_api_sim {

// The simulator's table of device operations: the back end of the
// simulation flag (installed by the library's services when it loads).
const DevBackend& SimulatorBackend();

// The board number of a device handle, or -1.
int BoardNumberOfHandle(uint32_t handle);

int32_t SimDevAcqStart(uint32_t handle);
int32_t SimDevFinishAcqStop(uint32_t handle);
int32_t SimDevGenerateAcqStartSig(uint32_t handle);
int32_t SimDevDmaAlloc(uint32_t handle);
int32_t SimDevDmaBufferInit(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                            uint32_t blockCount);
int32_t SimDevDmaPartialClose(uint32_t handle);
int32_t SimDevDmaStart(uint32_t handle);
int32_t SimDevBufferGetAvailSamples(uint32_t handle, int32_t* count);
int32_t SimDevBufferWaitAvailSamples(uint32_t handle, int32_t* count);
int32_t SimDevBufferSetFreeSamples(uint32_t handle, int32_t count);
int32_t SimDevBufferGetCurStartPos(uint32_t handle, uint64_t* position);
int32_t SimDevParamGet(uint32_t handle, uint32_t id, uint64_t* value);
int32_t SimDevParamSet(uint32_t handle, uint32_t id, int32_t value);
int32_t SimDevBarGet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value);
int32_t SimDevBarSet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value);
int32_t SimDevI2CReadByteNoStartNoStop(uint32_t handle, uint8_t* byte);
int32_t SimDevI2CReadByteNoStartStop(uint32_t handle, uint8_t* byte);
int32_t SimDevI2CWriteByteNoStartNoStop(uint32_t handle, uint8_t byte);
int32_t SimDevI2CWriteByteNoStartStop(uint32_t handle, uint8_t byte);
int32_t SimDevI2CWriteByteStartNoStop(uint32_t handle, uint8_t byte);
// Both the asynchronous DMA start and stop: nothing to do for a simulated board.
int32_t SimDevAsyncDmaStartStop(uint32_t handle);
// A board without CAN channels answers 512 with no frames.
int32_t SimDevAsyncPollFrames(uint32_t handle, uint32_t* first, uint32_t* count);
int32_t SimDevCanConfigureChannel(uint32_t handle, uint32_t canChannel, const DevCanConfiguration& configuration);
int32_t SimDevCanStartChannel(uint32_t handle, uint32_t canChannel);
int32_t SimDevCanStopChannel(uint32_t handle, uint32_t canChannel);
int32_t SimDevAsyncConfigureMemory(uint32_t handle, uint64_t address, uint32_t frameSize, uint32_t frameCount);
int32_t SimDevAsyncConsumeFrames(uint32_t handle, uint32_t count);

} // namespace orvan_api_sim
