#include "orvan_dev_backend.h"

#include <atomic>
#include <cstddef>

namespace {

// Every operation of a back-end table, in the order DevBackend declares them.
#define ORVAN_DEV_OPERATIONS(X)                                                                            \
    X(boardReset) X(regRead) X(regWrite) X(i2cReadByteNoStartStop) X(i2cReadByteNoStartNoStop)           \
    X(i2cWriteByteStartNoStop) X(i2cWriteByteNoStartStop) X(i2cWriteByteNoStartNoStop) X(paramGet)        \
    X(paramGetPtr) X(paramSet) X(dmaBufferInit) X(dmaAlloc) X(dmaStart) X(dmaPartialClose)                \
    X(dmaClearOverflow) X(acqInitStart) X(acqStart) X(acqGenerateStartSig) X(acqGenerateStopSig)          \
    X(acqFinishStop) X(bufferGetAvailSamples) X(bufferWaitAvailSamples) X(bufferSetFreeSamples)          \
    X(bufferGetCurStartPos) X(asyncConfigureMemory) X(asyncDmaStart) X(asyncDmaStop) X(asyncPollFrames)       \
    X(asyncConsumeFrames) X(asyncSetBackendCan) X(asyncSetBackendUart) X(canConfigureChannel)              \
    X(canStartChannel) X(canStopChannel) X(canSendFrame) X(uartConfigureBaud) X(uartConfigureCounter)      \
    X(uartGetConfiguration) X(uartStart) X(uartWriteByte) X(settle) X(passTime)

#define ORVAN_COUNT(op) +1
// A field added to DevBackend but not to the list above would stay empty
// instead of reaching the driver.
static_assert(sizeof(DevBackend) ==
                  offsetof(DevBackend, boardReset) + (0 ORVAN_DEV_OPERATIONS(ORVAN_COUNT)) * sizeof(void (*)()),
              "every operation of DevBackend belongs to ORVAN_DEV_OPERATIONS");
#undef ORVAN_COUNT

// The installed simulation back end as given, and completed: its empty
// entries taken from the driver back end once, when it is installed.
const DevBackend* g_simulationBackend = nullptr;
DevBackend g_simulationTable{};

// The table the operations call; null until a back end is chosen (the
// driver's).
std::atomic<const DevBackend*> g_active{nullptr};
std::atomic<bool> g_simulation{false};

// The threads that hold a choice of their own, and the calling thread's
// choice (-1 none, 0 driver, 1 simulation). While no thread holds one, an
// operation does not look at its thread's choice at all.
std::atomic<int> g_threadChoices{0};
thread_local int8_t t_choice = -1;

const DevBackend& TableFor(bool simulation)
{
    return simulation && g_simulationBackend ? g_simulationTable : DriverBackend();
}

void Complete(DevBackend& table)
{
    const DevBackend& driver = DriverBackend();
#define ORVAN_FILL(op) \
    if (!table.op)     \
        table.op = driver.op;
    ORVAN_DEV_OPERATIONS(ORVAN_FILL)
#undef ORVAN_FILL
}

} // namespace

// Installed when the library loads (or by a test before it uses the device
// layer), never while another thread calls an operation.
void DevInstallSimulationBackend(const DevBackend* backend)
{
    g_simulationBackend = backend;
    if (backend) {
        g_simulationTable = *backend;
        Complete(g_simulationTable);
    }
    DevSelectBackend(g_simulation.load(std::memory_order_acquire));
}

const DevBackend* DevSimulationBackend() { return g_simulationBackend; }

void DevSelectBackend(bool simulation)
{
    g_simulation.store(simulation, std::memory_order_release);
    g_active.store(&TableFor(simulation), std::memory_order_release);
}

std::optional<bool> DevSetThreadSimulation(std::optional<bool> simulation)
{
    const int8_t previous = t_choice;
    const int8_t next = simulation ? static_cast<int8_t>(*simulation) : int8_t{-1};
    // The thread counts before its choice takes effect, and stops counting
    // after it ended: it always finds its own choice.
    if (previous < 0 && next >= 0)
        g_threadChoices.fetch_add(1, std::memory_order_acq_rel);
    t_choice = next;
    if (previous >= 0 && next < 0)
        g_threadChoices.fetch_sub(1, std::memory_order_acq_rel);
    return previous < 0 ? std::nullopt : std::optional<bool>(previous != 0);
}

std::optional<bool> DevThreadSimulation()
{
    if (g_threadChoices.load(std::memory_order_relaxed) == 0 || t_choice < 0)
        return std::nullopt;
    return t_choice != 0;
}

const DevBackend& DevActiveBackend()
{
    if (g_threadChoices.load(std::memory_order_relaxed) != 0 && t_choice >= 0)
        return TableFor(t_choice != 0);
    const DevBackend* active = g_active.load(std::memory_order_acquire);
    return active ? *active : DriverBackend();
}
