#pragma once
// Packet framing of the network protocol, shared by the protocol objects
// of the client library (base client, remote nodes, data client, log
// server). Two formats, all fields little-endian:
//
//   control packet: u16 id, u16 command, u32 length, payload, 32-byte digest
//                   (SHA3-256 of header and payload); length + 40 bytes.
//   data packet:    u16 0xAAAA, u8 flags, u8 board, u32 counter, u32 length,
//                   payload, and with flags bit 7 a 32-byte digest of
//                   header and payload.
//
// The functions keep no state. Results are byte counts or small negative
// codes: -4 a required pointer is missing, -15 a packet is shorter than
// announced or its parts do not add up, -19 the digest does not match;
// 0 and the socket's other negative codes are passed through (0 the peer
// closed, -8 time-out, -9 socket error, -10 interrupted). A reader that
// fails leaves its outputs unset; on a stream the position is then lost
// and the caller closes the connection.
//
// A socket's own lock guards single sends and receives, not whole packets
// in general: callers that share a socket between threads read, and write
// long packets, under their own lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace uni {
class Socket;
}

class ORVANetBase {
public:
    static constexpr uint32_t kControlHeaderSize = 8;
    static constexpr uint32_t kDataHeaderSize = 12;
    static constexpr uint32_t kDigestSize = 32;
    static constexpr uint8_t kDataDigestFlag = 0x80;
    static constexpr uint16_t kDataSync = 0xAAAA;
    // The largest payload a reader accepts from a peer; a longer announced
    // length reads as -15 before anything is allocated.
    static constexpr uint32_t kMaxPayload = 16u << 20;

    // The control commands of a remote system's control connection and
    // of its service port. The answer to C carries C | kAnswerFlag; a
    // system still working on C sends heartbeats C | kHeartbeatFlag.
    enum ControlCommands : uint16_t {
        CTRL_CLOSE = 0x0001,
        CTRL_CLIENT_INFO = 0x0011,
        CTRL_BOARD_PROPERTIES = 0x0012,
        CTRL_BUFFER_INFO = 0x0013,
        CTRL_NODE_INFO = 0x0014,
        CTRL_SET_PARAM_I32 = 0x0020,
        CTRL_GET_PARAM_I32 = 0x0021,
        CTRL_SET_PARAM_I64 = 0x0022,
        CTRL_GET_PARAM_I64 = 0x0023,
        CTRL_SET_PARAM_STRUCT = 0x0030,
        CTRL_GET_PARAM_STRUCT = 0x0031,
        CTRL_GET_PARAM_STRUCT_LEN = 0x0032,
        CTRL_SET_PARAM_XML = 0x0038,
        CTRL_GET_PARAM_XML = 0x0039,
        CTRL_GET_PARAM_XML_LEN = 0x003A,
        CTRL_OPEN_CAN = 0x0050,
        CTRL_CLOSE_CAN = 0x0051,
        CTRL_START_CAN = 0x0054,
        CTRL_STOP_CAN = 0x0055,
        CTRL_WRITE_CAN = 0x0057,
        CTRL_ERROR_CNT_CAN = 0x005A,
        CTRL_OPEN_UART = 0x0060,
        CTRL_CLOSE_UART = 0x0061,
        CTRL_START_UART = 0x0064,
        CTRL_STOP_UART = 0x0065,
        CTRL_WRITE_UART = 0x0067,
        CTRL_ERROR_TEXT = 0x0070,
        CTRL_RESTART_SERVER = 0x11AA,
        CTRL_REBOOT_SYSTEM = 0x12AA,
        CTRL_IP_CONFIG = 0x13BB,
    };
    static constexpr uint16_t kAnswerFlag = 0x4000;
    static constexpr uint16_t kHeartbeatFlag = 0x2000;
    // Record sizes of the frame writes.
    static constexpr uint32_t kCanWriteRecordSize = 44;
    static constexpr uint32_t kUartWriteRecordSize = 16;

    static constexpr int kMissingArgument = -4;
    static constexpr int kBadPacket = -15;
    static constexpr int kDigestMismatch = -19;

    // A fresh packet id: the next word r of the process-wide ISAAC
    // generator folded to the low 16 bits of r ^ (r >> 16).
    static uint16_t newPacketId();

    // SHA3-256 of the 8 header bytes followed by length payload bytes; 0,
    // or -4 when a pointer is missing (the payload's may be null when the
    // length is 0).
    static int computeControlDigest(uint8_t* digest, const uint8_t* header, const uint8_t* payload,
                                    uint32_t length);
    // The same over the 12 header bytes, computed only when flags bit 7 is
    // set; 0, or -4 when a pointer is missing.
    static int computeDataDigest(uint8_t* digest, const uint8_t* header, const uint8_t* payload, uint32_t length,
                                 uint8_t flags);

    // Sends header, the first length bytes of buffer and the digest with
    // the socket's whole send: length + 40 or what the send answered. Up
    // to 4096 payload bytes the packet goes out in one send (which the
    // socket's own lock keeps whole); a longer one in three, and then the
    // header send's result when it did not send 8 bytes, or the first
    // negative result of the later sends. -15 when buffer holds fewer than
    // length bytes.
    static int writeControlPacket(uni::Socket* socket, const std::vector<uint8_t>& buffer, uint16_t command,
                                  uint32_t length);
    // buffer holds 8 bytes of header space and the payload from byte 8 on;
    // fills the header, puts the digest after the payload (growing buffer
    // when the digest does not fit) and sends length + 40 bytes in one
    // datagram: the send's result. -15 when buffer holds no whole payload.
    static int writeControlDatagram(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t command,
                                    uint32_t length);
    // The payload stands at offset + 12 of buffer. Grows buffer to offset +
    // 12 + length (+ 32 with flags bit 7; new bytes zero), writes the header
    // at offset and, with bit 7, the digest after the payload. Returns 0;
    // the caller sends the buffer.
    static int writeDataPacket(std::vector<uint8_t>& buffer, uint8_t board, uint32_t length, uint32_t counter,
                               uint8_t flags, size_t offset);

    // Reads one control packet, its payload into the start of buffer
    // (grown to the payload's length, never shrunk; where the buffer has
    // 32 bytes to spare behind the payload, the digest is received there,
    // in the same receive): length + 40 with command and length set, or a
    // result code.
    static int readControlPacket(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t& command,
                                 uint32_t& length);
    // Receives one datagram of at most buffer's size: its size with command
    // and length set (the payload stays at offset 8), the receive's result
    // when 0 or less, -15 unless it is exactly length + 40 bytes, -19 on a
    // digest mismatch.
    static int readControlDatagram(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t& command,
                                   uint32_t& length);
    // The same, telling the datagram's sender (dotted text and port) for
    // a server that must check who asked.
    static int readControlDatagram(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t& command,
                                   uint32_t& length, std::string& senderAddress, uint16_t& senderPort);
    // Reads one data packet, its payload into the start of buffer (grown,
    // never shrunk), and checks the digest when flags bit 7 is set: the
    // payload length with board, counter and flags set, or a result code.
    // A packet of length 0 reads as 0 and sets nothing, like a closed
    // connection.
    static int readDataPacket(uni::Socket* socket, uint8_t& board, std::vector<uint8_t>& buffer, uint32_t& counter,
                              uint8_t& flags);

protected:
    ORVANetBase() = default;
    ~ORVANetBase() = default;
};
