#include "orvan_dev_backend.h"

#include <atomic>

namespace {

const DevBackend* g_simulationBackend = nullptr;

// The active table, complete: built when the back end is chosen.
DevBackend g_tables[2];
std::atomic<const DevBackend*> g_active{nullptr};
int g_next = 0;

DevBackend Complete(const DevBackend& chosen)
{
    const DevBackend& driver = DriverBackend();
    DevBackend table = chosen;
#define ORVAN_FILL(op) \
    if (!table.op)     \
        table.op = driver.op;
    ORVAN_FILL(boardReset)
    ORVAN_FILL(regRead)
    ORVAN_FILL(regWrite)
    ORVAN_FILL(i2cReadByteNoStartStop)
    ORVAN_FILL(i2cReadByteNoStartNoStop)
    ORVAN_FILL(i2cWriteByteStartNoStop)
    ORVAN_FILL(i2cWriteByteNoStartStop)
    ORVAN_FILL(i2cWriteByteNoStartNoStop)
    ORVAN_FILL(paramGet)
    ORVAN_FILL(paramGetPtr)
    ORVAN_FILL(paramSet)
    ORVAN_FILL(dmaBufferInit)
    ORVAN_FILL(dmaAlloc)
    ORVAN_FILL(dmaStart)
    ORVAN_FILL(dmaPartialClose)
    ORVAN_FILL(dmaClearOverflow)
    ORVAN_FILL(acqInitStart)
    ORVAN_FILL(acqStart)
    ORVAN_FILL(acqGenerateStartSig)
    ORVAN_FILL(acqGenerateStopSig)
    ORVAN_FILL(acqFinishStop)
    ORVAN_FILL(bufferGetAvailSamples)
    ORVAN_FILL(bufferWaitAvailSamples)
    ORVAN_FILL(bufferSetFreeSamples)
    ORVAN_FILL(bufferGetCurStartPos)
#undef ORVAN_FILL
    return table;
}

bool g_simulation = false;

void Activate(const DevBackend& chosen)
{
    // Two slots, so that a table being replaced is never written while a
    // reader that loaded it just before may still use it.
    DevBackend& slot = g_tables[g_next];
    g_next ^= 1;
    slot = Complete(chosen);
    g_active.store(&slot, std::memory_order_release);
}

} // namespace

void DevInstallSimulationBackend(const DevBackend* backend)
{
    g_simulationBackend = backend;
    if (g_simulation)
        DevSelectBackend(true);
}

const DevBackend* DevSimulationBackend() { return g_simulationBackend; }

void DevSelectBackend(bool simulation)
{
    g_simulation = simulation;
    Activate(simulation && g_simulationBackend ? *g_simulationBackend : DriverBackend());
}

const DevBackend& DevActiveBackend()
{
    const DevBackend* active = g_active.load(std::memory_order_acquire);
    if (!active) {
        DevSelectBackend(g_simulation);
        active = g_active.load(std::memory_order_acquire);
    }
    return *active;
}
