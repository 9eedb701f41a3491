#pragma once
// Senders of the board driver's control requests: each fills one zeroed
// 32-byte packet, sends it over the active transport and copies the reply
// out. They answer the driver's status (512 success) or 770 when the
// request could not be made; outputs are written only on 512. No policy,
// no state, no lock.

#include "orvan_i2c_step.h"
#include "orvan_ioctl.h"
#include "vtpxi_api.h"

#include <cstddef>
#include <cstdint>

// The request's name for error lines; "humbug" for a code that names none.
const char* IoctlName(uint32_t code);

// Sends a prepared packet: its status when the request was made, else 770
// after the line "ioctl <name> (<code>): ok: 0, bytes_returned: <n>,
// errorcode <errno>" on the standard error stream.
int32_t PciIoctlGeneric(uint32_t handle, uint32_t code, orvan_ioctl_packet& packet);

// I2C bytes; the start write's extra reply word is written only when given.
int32_t PciIoctl_I2CWriteByteStartNoStop(uint32_t handle, uint8_t byte, uint32_t* extra = nullptr);
int32_t PciIoctl_I2CWriteByteNoStartNoStop(uint32_t handle, uint8_t byte);
int32_t PciIoctl_I2CWriteByteNoStartStop(uint32_t handle, uint8_t byte);
int32_t PciIoctl_I2CReadByteNoStartNoStop(uint32_t handle, uint8_t* byte);
int32_t PciIoctl_I2CReadByteNoStartStop(uint32_t handle, uint8_t* byte);
// length bytes read one after the other (the last with a stop when stop is
// set), as that many reads would: the status of the first read that does
// not answer 512 (the bytes before it in data, their count in done), else
// 512. Only over a transport that carries runs of requests (sendReadRun):
// any other answers ApiIoctlError; DevReadBytesI2C reads byte by byte there.
int32_t PciIoctl_I2CReadBytes(uint32_t handle, uint8_t* data, uint32_t length, bool stop, uint32_t* done);
// The I2C steps as their requests one after the other would make them: the
// status of the first that does not answer 512 (the steps made before it in
// done, the reads' bytes in their steps), else 512. Only over a transport
// that carries runs of requests of their own codes (sendRun): any other
// answers ApiIoctlError.
int32_t PciIoctl_I2CTransfer(uint32_t handle, I2CStep* steps, uint32_t count, uint32_t* done);

int32_t PciIoctl_BarSet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value);
int32_t PciIoctl_BarGet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value);
int32_t PciIoctl_PciBoardReset(uint32_t handle);

int32_t PciIoctl_SyncDmaBufferInit(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                                   uint32_t blockCount);
int32_t PciIoctl_SyncDmaAlloc(uint32_t handle);
int32_t PciIoctl_SyncDmaPartialClose(uint32_t handle);
int32_t PciIoctl_SyncDmaStart(uint32_t handle);
int32_t PciIoctl_SyncDmaClearOverflow(uint32_t handle);

int32_t PciIoctl_ParamGet(uint32_t handle, uint32_t id, uint32_t* value);
int32_t PciIoctl_ParamSet(uint32_t handle, uint32_t id, uint32_t value);
// The 64-bit reply as a pointer-sized value; 772 when it does not fit one.
int32_t PciIoctl_ParamGetPtr(uint32_t handle, uint32_t id, uintptr_t* address);

int32_t PciIoctl_SyncBufferGetAvailSamples(uint32_t handle, uint32_t* count);
int32_t PciIoctl_SyncBufferSetFreeSamples(uint32_t handle, uint32_t count);
// Also prints the system's error text when the driver answers 784.
int32_t PciIoctl_SyncBufferWaitAvailSamples(uint32_t handle, uint32_t* count);
int32_t PciIoctl_SyncBufferGetCurStartPos(uint32_t handle, uint64_t* address);

int32_t PciIoctl_SyncInitAcqStart(uint32_t handle);
int32_t PciIoctl_SyncAcqStart(uint32_t handle);
int32_t PciIoctl_SyncFinishAcqStop(uint32_t handle);
int32_t PciIoctl_SyncGenerateAcqStartSig(uint32_t handle);
int32_t PciIoctl_SyncGenerateAcqStopSig(uint32_t handle);

// The driver's interface version text (24 bytes); 772 for a smaller buffer.
int32_t PciGetDriverApiVersion(uint32_t handle, char* buffer, size_t size);
// values: bus-number property bits 8..23, bus number, device, function.
int32_t PciIoctl_GetPciLocation(uint32_t handle, uint32_t values[4]);

int32_t PciIoctl_AvalonWriteFirmwareFlash(uint32_t handle, uint32_t flashOffset, const void* buffer, uint32_t size);
int32_t PciIoctl_AvalonReadFirmwareFlash(uint32_t handle, uint32_t flashOffset, void* buffer, uint32_t size);

int32_t PciIoctl_AsyncConfigureMemory(uint32_t handle, uint32_t channel, uint64_t address, uint32_t frameSize,
                                      uint32_t frameCount);
int32_t PciIoctl_AsyncDmaStart(uint32_t handle, uint32_t channel);
int32_t PciIoctl_AsyncDmaStop(uint32_t handle, uint32_t channel);
// The window of unread frames; 768 when its address does not fit a pointer.
int32_t PciIoctl_AsyncPollFramesNoWrapRingbuf(uint32_t handle, uint32_t channel, uintptr_t* address,
                                              uint32_t* first, uint32_t* count);
int32_t PciIoctl_AsyncConsumeFrames(uint32_t handle, uint32_t channel, uint32_t count);
int32_t PciIoctl_AsyncSetBackendCan(uint32_t handle, uint32_t channel, uint32_t argument);
int32_t PciIoctl_AsyncSetBackendUart(uint32_t handle, uint32_t channel);

// CAN bit timing and mode of one CAN channel; a counter selection above 2
// is refused with 775 before any request.
int32_t PciIoctl_AsyncCanConfigureChannel(uint32_t handle, uint32_t channel, uint8_t canChannel, uint8_t cnf1,
                                          uint8_t cnf2, uint8_t cnf3, bool listenOnly, uint32_t counter);
int32_t PciIoctl_AsyncCanSendFrame(uint32_t handle, uint32_t channel, const BOARD_CAN_FRAME& frame);
int32_t PciIoctl_AsyncCanStartChannel(uint32_t handle, uint32_t channel, uint32_t canChannel);
int32_t PciIoctl_AsyncCanStopChannel(uint32_t handle, uint32_t channel, uint32_t canChannel);

int32_t PciIoctl_AsyncUartGetConfiguration(uint32_t handle, uint32_t channel, uint32_t* baud, uint32_t* counter);
int32_t PciIoctl_AsyncUartWriteByte(uint32_t handle, uint32_t channel, uint32_t byte);
int32_t PciIoctl_AsyncUartStart(uint32_t handle, uint32_t channel);
int32_t PciIoctl_AsyncUartConfigureBaud(uint32_t handle, uint32_t channel, uint32_t baud);
int32_t PciIoctl_AsyncUartConfigureCounter(uint32_t handle, uint32_t channel, uint32_t counter);

// The packet fields of a CAN frame record, through the driver's frame word
// pair (the driver rebuilds the same pair from the packet).
void PackCanFrame(const BOARD_CAN_FRAME& frame, orvan_ioctl_can_frame& out);
