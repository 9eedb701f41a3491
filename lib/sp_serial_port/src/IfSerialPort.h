#pragma once
// The calibration server's serial port: the line settings and the abstract
// port the serial command task reads and writes.

#include <cstdint>

namespace sp {

struct SerialPortSettings {
    // One of the fifteen standard rates 110 ... 256000.
    int32_t baudRate = 115200;
    // 0 none, 1 odd, 2 even; another value keeps the line's parity.
    int32_t parity = 0;
    // 8 only.
    int32_t characterSize = 8;
    // 0 (none) only.
    int32_t flowControl = 0;
    // 0 one stop bit; 1 and 2 two stop bits; another value keeps the line's.
    int32_t stopBits = 0;
};

class IfSerialPort {
public:
    struct ReadResult {
        enum Code : int { Data = 0, Timeout = 1, Error = 2 };
        int code = Timeout;
        // Bytes read; meaningful with Data.
        int count = 0;
    };

    virtual ~IfSerialPort() = default;
    virtual const char* portName() const = 0;
    // Opens and configures the line; false (after logging why) leaves it
    // closed.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // Always true.
    virtual bool close() = 0;
    // Received bytes waiting to be read, or -1.
    virtual int bytesAvailable() = 0;
    // Up to size bytes, waiting at most timeoutMs for the first.
    virtual ReadResult read(void* buffer, int size, int timeoutMs) = 0;
    // Writes every byte or returns false; the two trailing arguments are
    // not used.
    virtual bool write(const void* data, int size, int = 0, int = 0) = 0;
    virtual int baudRate() const = 0;
};

} // namespace sp
