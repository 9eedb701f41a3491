#pragma once
// A small log viewer for the log server's tests: scans on UDP, reads the
// reply, connects, reads command-6 line records and sends command 1.

#include "uni_socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace logtest {

// A free loopback port for a TCP listener (free when asked).
uint16_t FreeTcpPort();

struct ScanRequest {
    std::string netAddress = "127.0.0.1";
    std::string netMask = "255.0.0.0";
    std::optional<std::string> port;  // the port element's text, none: no element
};

class LogViewer {
public:
    // Sends a scan request as the server's viewers do and waits for the
    // reply at replyPort on any local address: the reply's XML text, or none.
    static std::optional<std::string> Scan(uint16_t scanPort, const ScanRequest& request, uint16_t replyPort,
                                           uint32_t waitMs);
    // Sends the bytes as one datagram to the scan port.
    static void SendRaw(uint16_t scanPort, const std::vector<uint8_t>& datagram);
    // A scan request's payload: u32 text length, then the text.
    static std::vector<uint8_t> ScanPayload(const std::string& text);

    bool Connect(const std::string& address, uint16_t port);
    // The next packet: its command and line records; command 0 when the
    // connection ended or nothing came in time.
    struct Packet {
        uint16_t command = 0;
        std::vector<std::string> lines;
        int result = 0;
    };
    Packet Read();
    // Reads packets until count lines arrived (or the connection ended).
    std::vector<std::string> ReadLines(size_t count);
    void SendClose();
    // Sends the bytes as they are (a request cut short, for instance).
    int Send(const uint8_t* bytes, uint32_t length) { return m_socket.send(bytes, length); }
    void Close() { m_socket.close(); }

private:
    uni::TCPSocket m_socket{0x0030};
    std::vector<uint8_t> m_buffer;
};

} // namespace logtest
