#pragma once
// The serial port on a POSIX terminal device: raw mode, no flow control,
// exclusive use, every read bounded by the caller's time-out.

#include "IfSerialPort.h"

#include <string>

namespace sp {

class SerialPortPosix : public IfSerialPort {
public:
    // name: a device path, or a name without "/" looked up under /dev/.
    SerialPortPosix(std::string name, const SerialPortSettings& settings);
    ~SerialPortPosix() override;
    SerialPortPosix(const SerialPortPosix&) = delete;
    SerialPortPosix& operator=(const SerialPortPosix&) = delete;

    const char* portName() const override { return m_name.c_str(); }
    bool open() override;
    bool isOpen() const override { return m_fd >= 0; }
    bool close() override;
    int bytesAvailable() override;
    ReadResult read(void* buffer, int size, int timeoutMs) override;
    bool write(const void* data, int size, int = 0, int = 0) override;
    int baudRate() const override { return m_settings.baudRate; }

    // Whether a failed open writes its error line (the default). A caller
    // that tries a missing line again and again reports the outage itself.
    void setOpenFailuresLogged(bool logged) { m_logOpenFailures = logged; }

    // Whether rate is one of the fifteen standard rates.
    static bool isSupportedRate(int rate);
    // How long a write waits for the line to take more bytes.
    static constexpr int kWriteChunkTimeoutMs = 250;

private:
    // Closes the descriptor after a failed open step; false.
    bool fail(const char* message, int errnum);

    const std::string m_name;
    const SerialPortSettings m_settings;
    int m_fd = -1;
    bool m_logOpenFailures = true;
};

// The output speed of the terminal fd in baud (custom rates included), or -1.
int lineSpeed(int fd);

} // namespace sp
