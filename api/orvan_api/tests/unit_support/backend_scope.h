#pragma once
// Unit-test helper: installs a table of device operations as the back end of
// the simulation flag and switches simulation on for the object's lifetime;
// the previous back end is put back afterwards.

#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"

class SimulationBackendScope {
public:
    explicit SimulationBackendScope(const DevBackend* backend) : m_previous(DevSimulationBackend())
    {
        DevInstallSimulationBackend(backend);
        SimulationActive = true;
    }
    ~SimulationBackendScope()
    {
        SimulationActive = false;
        DevInstallSimulationBackend(m_previous);
    }
    SimulationBackendScope(const SimulationBackendScope&) = delete;
    SimulationBackendScope& operator=(const SimulationBackendScope&) = delete;

private:
    const DevBackend* m_previous;
};
