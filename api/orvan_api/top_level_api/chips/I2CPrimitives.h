#pragma once
// The byte primitives of a board's I2C bus as the chip drivers use them:
// WS (START, byte), WN (byte), WP (byte, STOP), RN (read), RP (read, STOP),
// each answering 0 or the primitive's result code; and the attempt loop
// every chip operation runs in.

#include "logging.h"
#include "orvan_dev.h"
#include "orvan_i2c.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace i2c_bytes {

inline int32_t WS(int board, uint8_t b) { return VantI2C_WriteStartNoStop(board, b); }
inline int32_t WN(int board, uint8_t b) { return VantI2C_WriteNoStartNoStop(board, b); }
inline int32_t WP(int board, uint8_t b) { return VantI2C_WriteNoStartStop(board, b); }

inline int32_t Read(int board, uint8_t& b, bool stop)
{
    int value = 0;
    const int32_t rc = stop ? VantI2C_ReadNoStartStop(board, &value) : VantI2C_ReadNoStartNoStop(board, &value);
    if (rc == 0)
        b = static_cast<uint8_t>(value);
    return rc;
}
inline int32_t RN(int board, uint8_t& b) { return Read(board, b, false); }
inline int32_t RP(int board, uint8_t& b) { return Read(board, b, true); }

// A sequence of byte transfers made as the primitives above one after the
// other, until the first that fails: its code, else 0. The bytes of the
// reads made are in their steps. Through the driver host the sequence
// travels in runs of requests.
inline I2CStep StartWrite(uint8_t b) { return {I2CStepKind::WriteStart, b}; }
inline I2CStep PlainWrite(uint8_t b) { return {I2CStepKind::Write, b}; }
inline I2CStep StopWrite(uint8_t b) { return {I2CStepKind::WriteStop, b}; }
inline I2CStep PlainRead() { return {I2CStepKind::Read, 0}; }
inline I2CStep StopRead() { return {I2CStepKind::ReadStop, 0}; }
// done receives the steps made with success.
template <size_t N>
int32_t Transfer(int board, I2CStep (&steps)[N], uint32_t& done)
{
    return VantI2C_Transfer(board, steps, static_cast<uint32_t>(N), &done);
}
template <size_t N>
int32_t Transfer(int board, I2CStep (&steps)[N])
{
    uint32_t done = 0;
    return Transfer(board, steps, done);
}

// Writes the bytes, the first with START and the last with STOP; the first
// failing byte ends the transfer with its code.
inline int32_t WriteSequence(int board, std::initializer_list<uint8_t> bytes)
{
    std::vector<I2CStep> steps;
    steps.reserve(bytes.size());
    for (const uint8_t b : bytes)
        steps.push_back(steps.empty() ? StartWrite(b) : steps.size() + 1 == bytes.size() ? StopWrite(b) : PlainWrite(b));
    uint32_t done = 0;
    return VantI2C_Transfer(board, steps.data(), static_cast<uint32_t>(steps.size()), &done);
}

// Runs one attempt of a chip operation until it answers 0 or the attempts
// are used up, without pause; answers the last attempt's code. retries
// counts the attempts made after the first.
template <class Attempt>
int32_t Repeat(int attempts, int& retries, Attempt attempt)
{
    int32_t rc = 0;
    retries = 0;
    for (int n = 0; n < attempts; ++n) {
        rc = attempt();
        if (rc == 0 || n + 1 == attempts)
            break;
        ++retries;
    }
    return rc;
}

// The record of an operation that went through after repeated attempts:
// the message followed by their number.
inline void LogRetries(const char* sourceTag, const char* function, const char* message, int32_t rc, int retries)
{
    if (rc != 0 || retries == 0 || !LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    LogArgBuffer text;
    text.AppendFormat("%s%d", message, retries);
    bool first = false;
    LogWrite(LOG_LEVEL_DEBUG, text.c_str(), sourceTag, function, "", __LINE__, first);
}

} // namespace i2c_bytes
