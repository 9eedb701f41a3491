#pragma once
// One byte transfer of an I2C sequence, as the device function layer makes
// it and the driver's run of requests carries it.

#include <cstdint>

// A write of byte with START, plain or with STOP, or a read into byte,
// plain or with STOP.
enum class I2CStepKind : uint8_t { WriteStart, Write, WriteStop, Read, ReadStop };
struct I2CStep {
    I2CStepKind kind;
    uint8_t byte;
};
constexpr bool I2CStepReads(I2CStepKind kind) { return kind == I2CStepKind::Read || kind == I2CStepKind::ReadStop; }
constexpr bool I2CStepStarts(I2CStepKind kind) { return kind == I2CStepKind::WriteStart; }
constexpr bool I2CStepStops(I2CStepKind kind)
{
    return kind == I2CStepKind::WriteStop || kind == I2CStepKind::ReadStop;
}
