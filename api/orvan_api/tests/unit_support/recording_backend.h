#pragma once
// Unit-test back end of the device function layer: a table whose operations
// record each call ("regWrite 3 1 0x10 0x5" : operation, handle, arguments)
// and answer a status the test chooses. Installed as the back end of the
// simulation flag for the test's lifetime; the operations left out of the
// table show how the layer serves an operation a back end does not have.

#include "backend_scope.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_backend.h"

#include <cstdio>
#include <string>
#include <vector>

namespace recording {

inline std::vector<std::string> calls;
inline int32_t status = ApiSuccess;

inline int32_t Record(const char* operation, uint32_t handle, const char* format = "", uint64_t a = 0,
                      uint64_t b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %u", operation, handle);
    std::string call(text);
    if (*format) {
        std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(a),
                      static_cast<unsigned long long>(b));
        call += " ";
        call += text;
    }
    calls.push_back(call);
    return status;
}

// Operations left out of the table reach the driver back end.
inline const DevBackend kTable = {
    .name = "recording",
    .usesDeviceFiles = false,
    .boardReset = [](uint32_t h) { return Record("boardReset", h); },
    .regRead = [](uint32_t h, uint32_t bar, uint32_t offset, uint32_t* value) {
        *value = 0xA5;
        return Record("regRead", h, "%llu 0x%llx", bar, offset);
    },
    .i2cReadByteNoStartStop = [](uint32_t h, uint8_t* byte) {
        *byte = 0x42;
        return Record("i2cReadByteNoStartStop", h);
    },
    .i2cReadByteNoStartNoStop = [](uint32_t h, uint8_t* byte) {
        *byte = 0x43;
        return Record("i2cReadByteNoStartNoStop", h);
    },
    .paramGet = [](uint32_t h, uint32_t id, uint64_t* value) {
        *value = 0x1'0000'0007ull;
        return Record("paramGet", h, "%llu", id);
    },
    .paramGetPtr = [](uint32_t h, uint32_t id, uint64_t* value) {
        *value = 0x1'0000'0000ull;
        return Record("paramGetPtr", h, "%llu", id);
    },
    .paramSet = [](uint32_t h, uint32_t id, int32_t value) {
        return Record("paramSet", h, "%llu %llu", id, static_cast<uint64_t>(value));
    },
    .acqStart = [](uint32_t h) { return Record("acqStart", h); },
    .bufferGetAvailSamples = [](uint32_t h, int32_t* count) {
        *count = 11;
        return Record("bufferGetAvailSamples", h);
    },
    .settle = [](uint32_t h, uint32_t ms) { return Record("settle", h, "%llu", ms); },
};


} // namespace recording

class RecordingBackend : public SimulationBackendScope {
public:
    // Installs the table (without regWrite and the I2C writes, so those reach
    // the driver back end) and switches simulation on.
    RecordingBackend() : SimulationBackendScope(Reset()) {}

    static const std::vector<std::string>& Calls() { return recording::calls; }
    static void Answer(int32_t status) { recording::status = status; }

private:
    static const DevBackend* Reset()
    {
        recording::calls.clear();
        recording::status = ApiSuccess;
        return &recording::kTable;
    }
};
