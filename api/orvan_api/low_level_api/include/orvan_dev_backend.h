#pragma once
// Back ends of the device function layer. A back end is one table of
// operations, each taking the board's device handle first and answering a
// device status (512 success) as the board driver does. The driver back end
// sends control requests over the board's device file; the simulator back
// end (installed with the library's services when it loads) answers from the
// simulated boards; tests install tables of their own.
//
// The table in use is chosen when the simulation flag is set, once during
// start-up; every operation of the device function layer then calls it
// without asking which back end it is. A thread may hold a choice of its
// own for a while (a virtual-board run), which no other thread sees. An
// operation a back end leaves empty (null, as every entry starts) is served
// by the driver back end: such operations have no simulator counterpart and
// reach the driver whatever the flag says.

#include <cstdint>
#include <optional>

struct BOARD_CAN_FRAME;
struct DevCanConfiguration;

struct DevBackend {
    const char* name = "";

    // Whether boards are reached through device files that the board layer
    // opens and closes; a back end without them identifies a board by the
    // handle its record already holds.
    bool usesDeviceFiles = false;

    int32_t (*boardReset)(uint32_t handle) = nullptr;
    int32_t (*regRead)(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value) = nullptr;
    int32_t (*regWrite)(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value) = nullptr;

    int32_t (*i2cReadByteNoStartStop)(uint32_t handle, uint8_t* byte) = nullptr;
    int32_t (*i2cReadByteNoStartNoStop)(uint32_t handle, uint8_t* byte) = nullptr;
    int32_t (*i2cWriteByteStartNoStop)(uint32_t handle, uint8_t byte) = nullptr;
    int32_t (*i2cWriteByteNoStartStop)(uint32_t handle, uint8_t byte) = nullptr;
    int32_t (*i2cWriteByteNoStartNoStop)(uint32_t handle, uint8_t byte) = nullptr;

    // Driver parameters; the pointer form reads addresses.
    int32_t (*paramGet)(uint32_t handle, uint32_t id, uint64_t* value) = nullptr;
    int32_t (*paramGetPtr)(uint32_t handle, uint32_t id, uint64_t* address) = nullptr;
    int32_t (*paramSet)(uint32_t handle, uint32_t id, int32_t value) = nullptr;

    // The DMA ring.
    int32_t (*dmaBufferInit)(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                             uint32_t blockCount) = nullptr;
    int32_t (*dmaAlloc)(uint32_t handle) = nullptr;
    int32_t (*dmaStart)(uint32_t handle) = nullptr;
    int32_t (*dmaPartialClose)(uint32_t handle) = nullptr;
    int32_t (*dmaClearOverflow)(uint32_t handle) = nullptr;

    // The steps of acquisition start and stop.
    int32_t (*acqInitStart)(uint32_t handle) = nullptr;
    int32_t (*acqStart)(uint32_t handle) = nullptr;
    int32_t (*acqGenerateStartSig)(uint32_t handle) = nullptr;
    int32_t (*acqGenerateStopSig)(uint32_t handle) = nullptr;
    int32_t (*acqFinishStop)(uint32_t handle) = nullptr;

    // Samples in the ring.
    int32_t (*bufferGetAvailSamples)(uint32_t handle, int32_t* count) = nullptr;
    int32_t (*bufferWaitAvailSamples)(uint32_t handle, int32_t* count) = nullptr;
    int32_t (*bufferSetFreeSamples)(uint32_t handle, int32_t count) = nullptr;
    int32_t (*bufferGetCurStartPos)(uint32_t handle, uint64_t* position) = nullptr;

    // Asynchronous channels (the CAN and UART frame engines); frame sizes in bytes.
    int32_t (*asyncConfigureMemory)(uint32_t handle, uint32_t channel, uint64_t address, uint32_t frameSize,
                                    uint32_t frameCount) = nullptr;
    int32_t (*asyncDmaStart)(uint32_t handle, uint32_t channel) = nullptr;
    int32_t (*asyncDmaStop)(uint32_t handle, uint32_t channel) = nullptr;
    int32_t (*asyncPollFrames)(uint32_t handle, uint32_t channel, uint32_t* first, uint32_t* count) = nullptr;
    int32_t (*asyncConsumeFrames)(uint32_t handle, uint32_t channel, uint32_t count) = nullptr;
    int32_t (*asyncSetBackendCan)(uint32_t handle, uint32_t channel, uint32_t argument) = nullptr;
    int32_t (*asyncSetBackendUart)(uint32_t handle, uint32_t channel) = nullptr;

    // CAN channels.
    int32_t (*canConfigureChannel)(uint32_t handle, uint32_t channel, uint32_t canChannel,
                                   const DevCanConfiguration& configuration) = nullptr;
    int32_t (*canStartChannel)(uint32_t handle, uint32_t channel, uint32_t canChannel) = nullptr;
    int32_t (*canStopChannel)(uint32_t handle, uint32_t channel, uint32_t canChannel) = nullptr;
    int32_t (*canSendFrame)(uint32_t handle, uint32_t channel, const BOARD_CAN_FRAME& frame) = nullptr;

    // UART channels.
    int32_t (*uartConfigureBaud)(uint32_t handle, uint32_t channel, uint32_t baud) = nullptr;
    int32_t (*uartConfigureCounter)(uint32_t handle, uint32_t channel, uint32_t counter) = nullptr;
    int32_t (*uartGetConfiguration)(uint32_t handle, uint32_t channel, uint32_t* baud, uint32_t* counter) = nullptr;
    int32_t (*uartStart)(uint32_t handle, uint32_t channel) = nullptr;
    int32_t (*uartWriteByte)(uint32_t handle, uint32_t channel, uint32_t byte) = nullptr;

    // A settle time of the board's hardware in milliseconds: the driver back
    // end sleeps it out, the simulator lets it pass on the simulated board's
    // clock without waiting.
    int32_t (*settle)(uint32_t handle, uint32_t ms) = nullptr;

    // A wait of the caller for the board's hardware to move on (samples to
    // come): true when the time passed on the board's own clock at once (a
    // transport whose boards keep their own time), false when the caller
    // has to wait it out. Null: always waited out.
    bool (*passTime)(uint32_t handle, uint32_t ms) = nullptr;
};

// The driver back end: every operation filled in.
const DevBackend& DriverBackend();

// The back end the flag selects when it is switched on. The library's
// services put the simulator here when the library loads
// (InstallLibraryServices); tests may install a table of their own and put
// the previous one back afterwards.
void DevInstallSimulationBackend(const DevBackend* backend);
const DevBackend* DevSimulationBackend();

// The table the operations call now: the selected back end with its empty
// entries taken from the driver back end.
const DevBackend& DevActiveBackend();

// Chooses the back end for the simulation flag's value (the flag calls it).
void DevSelectBackend(bool simulation);

// A choice of the calling thread alone (SimulationFlag::ThreadScope): with
// a value, the thread's operations go to the back end of that simulation
// value whatever the process-wide choice is; without one, the thread
// follows the process-wide choice again. Answers the thread's choice
// before. Other threads are not affected.
std::optional<bool> DevSetThreadSimulation(std::optional<bool> simulation);
// The calling thread's own choice, if it made one.
std::optional<bool> DevThreadSimulation();
