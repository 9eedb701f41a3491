#pragma once
// Unit-test back end of the device function layer whose registers are plain
// storage: every register reads back what was last written to it (0 before),
// whatever the hardware would give the cell a meaning. For tests of code
// that decodes register values the simulated board no longer leaves as
// written (its acquisition state, sample count and timing registers).

#include "backend_scope.h"
#include "orvan_dev.h"
#include "orvan_dev_backend.h"

#include <cstdint>
#include <map>
#include <tuple>

namespace register_file {

inline std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> cells;

inline const DevBackend kTable = {
    .name = "register file",
    .usesDeviceFiles = false,
    .regRead = [](uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value) {
        const auto it = cells.find({handle, bar, offset});
        *value = it == cells.end() ? 0 : it->second;
        return static_cast<int32_t>(ApiSuccess);
    },
    .regWrite = [](uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value) {
        cells[{handle, bar, offset}] = value;
        return static_cast<int32_t>(ApiSuccess);
    },
};

} // namespace register_file

// Installs the register file as the back end of the simulation flag for its
// lifetime; the registers start at 0.
class RegisterFileBackend : public SimulationBackendScope {
public:
    RegisterFileBackend() : SimulationBackendScope(Reset()) {}

private:
    static const DevBackend* Reset()
    {
        register_file::cells.clear();
        return &register_file::kTable;
    }
};
