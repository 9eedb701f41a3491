#pragma once
// The device function layer: every operation goes to the back end chosen
// with the simulation flag (orvan_dev_backend.h) and answers a device status
// (512 success). The board-indexed operations at the end work on the board
// records; those that go through a board object belong to the board manager
// (orvan_board_mgr.h).

#include "orvan_i2c_step.h"
#include "orvan_ioctl.h"
#include "vtpxi_api.h"

#include <cstdint>
#include <vector>

struct BOARD_PROP;

namespace orvan {
struct AsyncFrameMemory;
}

// Driver parameters.
enum DriverParam : uint32_t {
    PARAM_BUFFER_BLOCK_SIZE = 258,
    PARAM_BUFFER_BLOCK_COUNT = 263,
    PARAM_BUFFER_START_POS = 1296,
    PARAM_BUFFER_END_POS = 1297,
    PARAM_BUFFER_TOTAL_MEM_SIZE = 1299,
    PARAM_BUFFER_ONE_BLOCK_SIZE = 1300,
    PARAM_BUFFER_ONE_SCAN_SIZE = 1301,
    PARAM_ASYNC_POLLING_TIME = 1363,
    PARAM_SYNC_BOARDS = 2307,
    PARAM_DRIVER_PARAM0 = 2308,
    PARAM_GETDATA_TIME_OUT = 2561,
    PARAM_LAST_ERROR = 2562,
};

// Opens the device file of a device number and stores its handle in the
// record; 523 (and, at developer-log threshold 3 or below, a level-3 line
// "open device: " with the system's text) when it does not open. The text
// is not used.
// A handle that opens gets the I2C hang-check time-out of
// DevI2CHangCheckMs: a client that stops between start and stop condition
// (it died, or hangs) loses the bus after that time instead of holding it.
int32_t DevDeviceOpen(int32_t deviceNumber, const char* text, BOARD_PROP* record);

// The I2C hang-check time-out handles get at their open, in milliseconds
// (0: off); the configuration's "I2CHangCheckTimeout" sets it at the start.
constexpr int32_t kDevI2CHangCheckDefaultMs = 5000;
void DevSetI2CHangCheckMs(int32_t milliseconds);
int32_t DevI2CHangCheckMs();
// Closes a device handle; always 512.
int32_t DevDeviceClose(uint32_t handle);

// Registers.
int32_t DevRegRead(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value);
int32_t DevRegWrite(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value);
// DevRegWrite of the value's low 8 bits.
int32_t DevRegWriteByte(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value);

// One byte over the board's I2C bus, with or without start and stop
// condition. A read with start is refused (530).
int32_t DevReadByteI2C(uint32_t handle, uint8_t* data, bool start, bool stop);
int32_t DevWriteByteI2C(uint32_t handle, uint8_t data, bool start, bool stop);
// length reads of DevReadByteI2C without start, the last with a stop when
// stop is set, until one does not answer 512: its status (the bytes read
// before it in data, their count in done), else 512. Reads that go to the
// driver host travel in runs of requests.
int32_t DevReadBytesI2C(uint32_t handle, uint8_t* data, uint32_t length, bool stop, uint32_t* done);

// The I2C steps (orvan_i2c_step.h) one after the other as DevWriteByteI2C
// and DevReadByteI2C make them, until one does not answer 512: its status
// (done: the steps made before it; each read's byte in its step), else 512.
// Steps that go to the driver host travel in runs of requests.
int32_t DevTransferI2C(uint32_t handle, I2CStep* steps, uint32_t count, uint32_t* done);

// Resets the board behind an open device handle.
int32_t DevBoardReset(uint32_t handle);

// Driver parameters; the pointer form reads a whole 64-bit address.
int32_t DevGetParam(uint32_t handle, uint32_t id, int32_t* value);
int32_t DevGetParamPtr(uint32_t handle, uint32_t id, uint64_t* address);
int32_t DevSetParam(uint32_t handle, uint32_t id, int32_t value);
// Only logs the handle and the id; always 512.
int32_t DevParamNoOperation(uint32_t handle, uint32_t id);

// The DMA ring.
int32_t DevDmaBufferInit(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                         uint32_t blockCount);
int32_t DevDmaOpen(uint32_t handle);
int32_t DevDmaStart(uint32_t handle);
int32_t DevDmaClose(uint32_t handle);
int32_t DevDmaClearOverflow(uint32_t handle);

// The steps of acquisition start and stop.
int32_t DevAcqInitStart(uint32_t handle);
int32_t DevAcqGenerateStartSig(uint32_t handle);
int32_t DevAcqStart(uint32_t handle);
int32_t DevAcqGenerateStopSig(uint32_t handle);
int32_t DevAcqFinishStop(uint32_t handle);

// Samples in the ring (board index 0..128, the caller's to check). The wait
// blocks in the driver until samples are available; it carries no count and
// no time-out.
int32_t DevBufferGetAvailSamples(int board, int32_t* count);
int32_t DevBufferWaitAvailSamples(int board, int32_t* count);
int32_t DevBufferSetFreeSamples(uint32_t handle, int32_t count);
// Current read position (a 64-bit address in the ring).
int32_t DevBufferGetCurStartPos(uint32_t handle, uint64_t* position);

// Asynchronous channels: the frame engines of the CAN and UART back ends.
int32_t DevAsyncConfigureMemory(uint32_t handle, uint32_t channel, const orvan::AsyncFrameMemory& memory);
int32_t DevAsyncDmaStart(uint32_t handle, uint32_t channel);
int32_t DevAsyncDmaStop(uint32_t handle, uint32_t channel);
// The window of unread frames: its first index and count, the count capped
// at maximum unless maximum is 0. Both are written only on 512.
int32_t DevAsyncPollFrames(uint32_t handle, uint32_t channel, uint32_t* first, uint32_t* count, uint32_t maximum);
int32_t DevAsyncConsumeFrames(uint32_t handle, uint32_t channel, uint32_t count);
int32_t DevAsyncSetBackendCan(uint32_t handle, uint32_t channel, uint32_t argument);
int32_t DevAsyncSetBackendUart(uint32_t handle, uint32_t channel);

// The configuration of one CAN port as the CAN hardware update builds it
// (zero-filled, fields in this order): the used flag, the bit rate, the
// listen-only flag, the termination, the physical layer, the counter
// selection 0..2 (the port's sync counter), the port's reserved word byte
// for byte, CNF1..CNF3 of the MCP2515 and the bit rate they give. The driver
// request and the simulator take the bit timing, the listen-only flag and
// the counter selection.
struct DevCanConfiguration {
    uint8_t first = 0;
    uint8_t used = 0;
    uint32_t baudRate = 0;
    uint8_t listenOnly = 0;
    uint32_t termination = 0;
    uint32_t phyLayer = 0;
    uint32_t counter = 0;
    uint8_t reserved[4] = {};
    uint8_t cnf1 = 0;
    uint8_t cnf2 = 0;
    uint8_t cnf3 = 0;
    uint32_t achievedBaudRate = 0;
};
// 775 for a counter selection above 2, before any request.
int32_t DevCanConfigureChannel(uint32_t handle, uint32_t channel, uint32_t canChannel,
                               const DevCanConfiguration& configuration);
int32_t DevCanStartChannel(uint32_t handle, uint32_t channel, uint32_t canChannel);
int32_t DevCanStopChannel(uint32_t handle, uint32_t channel, uint32_t canChannel);
int32_t DevCanSendFrame(uint32_t handle, uint32_t channel, const BOARD_CAN_FRAME& frame);

// UART channels. The configuration query writes a missing output nowhere.
int32_t DevUartConfigureBaud(uint32_t handle, uint32_t channel, uint32_t baud);
int32_t DevUartConfigureCounter(uint32_t handle, uint32_t channel, uint32_t counter);
int32_t DevUartGetConfiguration(uint32_t handle, uint32_t channel, uint32_t* baud, uint32_t* counter);
int32_t DevUartStart(uint32_t handle, uint32_t channel);
// The UART channel is not used: the asynchronous channel names the port.
int32_t DevUartWriteByte(uint32_t handle, uint32_t channel, uint32_t uartChannel, uint32_t byte);
// Nothing to do: 512.
int32_t DevUartNoOperation(uint32_t handle);
int32_t DevReturnOk();

// Reads a board's slot number through its I2C slot register; installed by
// the layer that drives the board's I2C chips.
using BoardSlotReader = bool (*)(int board, int32_t* slot);
void SetBoardSlotReader(BoardSlotReader reader);

// Probes the devices 0 .. deviceCount-1: each one that opens and resets is
// packed into the next record (device number, slot), closed again, and
// counted; the board count becomes the number of records filled.
bool DevProbeBoards(int deviceCount);

// Board-indexed operations (board 0..128, the caller's to check unless said).

// A settle time of the board's hardware (milliseconds, board numbers
// outside 0..128 as for the driver): a real board's is slept out, a
// simulated board's passes on the simulator's clock and takes no wall time.
void BoardSettle(int board, uint32_t ms);

// A wait of the caller for the hardware of the boards named to move on
// (samples to come), in milliseconds: where every one of them keeps its own
// time (the driver host's simulated boards) the time passes on each board's
// clock at once; otherwise the caller sleeps it out (real boards, and the
// library's simulator, whose samples come with the computer's clock).
void BoardsWait(const std::vector<int>& boards, uint32_t ms);

// 32-bit register access; the read answers 0 when the device read fails.
uint32_t BoardRegRead(int board, uint32_t bar, uint32_t offset);
bool BoardRegWrite(int board, uint32_t bar, uint32_t offset, uint32_t value);

// Appends each board of the list to running (its record's acquisition runs)
// or to idle, in list order; 256 at the first number outside 0..128, with
// the boards before it already sorted. 0 otherwise.
int32_t SplitBoardsByAcqState(const std::vector<int>& boards, std::vector<int>& idle, std::vector<int>& running);
