/*
 * Plays the viewer's side of the log protocol on loopback, for tests that need a real client.
 * Scan() asks over UDP and waits for the answer on a second socket. After Connect(), Read() takes
 * one TCP packet at a time and splits it into lines, and ReadLines() repeats it until enough lines
 * came. Read() and SendClose() share the one TCP socket, so they need a successful Connect()
 * first.
 */
#include "log_viewer.h"

#include "orvanet_base.h"
#include "orvanet_bytes.h"

#include <cstring>

namespace logtest {

// Binding to port 0 makes the kernel pick the port, which is read back while the probe is still
// open. 0 means the probe could not be opened.
uint16_t FreeTcpPort()
{
    uni::TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    if (probe.open() != 0)
        return 0;
    return probe.localPort();
}

std::vector<uint8_t> LogViewer::ScanPayload(const std::string& text)
{
    std::vector<uint8_t> payload(4 + text.size());
    orvanet_api::bytes::put32(payload.data(), static_cast<uint32_t>(text.size()));
    std::memcpy(payload.data() + 4, text.data(), text.size());
    return payload;
}

void LogViewer::SendRaw(uint16_t scanPort, const std::vector<uint8_t>& datagram)
{
    uni::UDPSocket sender(0x0020);
    sender.open();
    sender.setRemoteAddress("127.0.0.1", scanPort);
    sender.send(datagram.data(), static_cast<uint32_t>(datagram.size()));
}

std::optional<std::string> LogViewer::Scan(uint16_t scanPort, const ScanRequest& request, uint16_t replyPort,
                                           uint32_t waitMs)
{
    // Every address: a reply sent to an address other than the sender's
    // (which the server must never do) arrives here too.
    uni::UDPSocket receiver(0x0010);
    // The receiver is open before the request goes out, so even an immediate reply finds its port
    // bound.
    receiver.setLocalAddress("0.0.0.0", replyPort);
    receiver.setReceiveTimeout(waitMs);
    if (receiver.open() != 0)
        return std::nullopt;
    std::string text = "<Cmd><NetBase><cmd-version>257</cmd-version><sw-version/><net-addr>" + request.netAddress +
                       "</net-addr><net-mask>" + request.netMask + "</net-mask>";
    if (request.port)
        text += "<port>" + *request.port + "</port>";
    text += "</NetBase></Cmd>";
    // The first 8 bytes are room for the control header; the reply is read with the same layout,
    // its text length at 8 and its text at 12.
    std::vector<uint8_t> packet(8);
    const std::vector<uint8_t> payload = ScanPayload(text);
    packet.insert(packet.end(), payload.begin(), payload.end());
    uni::UDPSocket sender(0x0020);
    sender.open();
    sender.setRemoteAddress("127.0.0.1", scanPort);
    ORVANetBase::writeControlDatagram(&sender, packet, 4, static_cast<uint32_t>(payload.size()));

    std::vector<uint8_t> buffer(8192);
    uint16_t command = 0;
    uint32_t length = 0;
    if (ORVANetBase::readControlDatagram(&receiver, buffer, command, length) <= 0 || command != 5 || length < 4)
        return std::nullopt;
    const uint32_t textLength = orvanet_api::bytes::get32(buffer.data() + 8);
    if (textLength + 4 > length)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer.data() + 12), textLength);
}

bool LogViewer::Connect(const std::string& address, uint16_t port)
{
    m_socket.setRemoteAddress(address, port);
    m_socket.setReceiveTimeout(5000);
    return m_socket.connect() == 0;
}

LogViewer::Packet LogViewer::Read()
{
    Packet packet;
    uint32_t length = 0;
    packet.result = ORVANetBase::readControlPacket(&m_socket, m_buffer, packet.command, length);
    if (packet.result <= 0) {
        // Clearing the command lets callers detect the end by the command alone, as ReadLines()
        // does.
        packet.command = 0;
        return packet;
    }
    // Here the payload starts at the front of the buffer. With sizes 3 and 5 the records begin at
    // 0 and 7 and end at 16; a record that runs past the payload is left out with all after it.
    for (size_t at = 0; at + 4 <= length;) {
        const uint32_t size = orvanet_api::bytes::get32(m_buffer.data() + at);
        if (at + 4 + size > length)
            break;
        packet.lines.emplace_back(reinterpret_cast<const char*>(m_buffer.data() + at + 4), size);
        at += 4 + size;
    }
    return packet;
}

std::vector<std::string> LogViewer::ReadLines(size_t count)
{
    std::vector<std::string> lines;
    while (lines.size() < count) {
        const Packet packet = Read();
        if (packet.command != 6)
            break;
        // Packets are taken whole, so the result can hold more than count lines.
        lines.insert(lines.end(), packet.lines.begin(), packet.lines.end());
    }
    return lines;
}

void LogViewer::SendClose()
{
    ORVANetBase::writeControlPacket(&m_socket, {}, 1, 0);
}

} // namespace logtest
