// A GPS receiver behind a simulated board's UART, of the kind that takes
// checksum-framed commands ("$POVER", "$PORZA", "$PORZB"): it listens and
// talks at one bit rate; what the board sends at another rate is lost, and
// what it sends then is not understood by the board (it is not delivered).
//
// At its rate it answers the version query with "$ALVER,...", moves to the
// rate a "$PORZA,<port>,<rate>,<protocol>" names (after acknowledging it at
// the old rate), takes a "$PORZB" sentence selection, and sends its NMEA
// sentences (RMC, GGA, ZDA) once per second of the board's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simpci {

class GpsReceiver {
public:
    explicit GpsReceiver(uint32_t baud = 9600) : baud_(baud) {}

    // One byte the board sent at uartBaud; what the receiver answers is
    // appended to reply (bytes the board then receives).
    void Hear(uint8_t byte, uint32_t uartBaud, std::vector<uint8_t>& reply);
    // The sentences due from the last call up to now (microseconds of the
    // board's time), appended to out when the board's UART runs at the
    // receiver's rate. The first call only starts the clock.
    void Tick(uint64_t now, uint32_t uartBaud, std::vector<uint8_t>& out);

    uint32_t Baud() const { return baud_; }

    // "$BODY*HH\r\n": the body framed with its checksum (exclusive or of its
    // characters).
    static std::string Frame(const std::string& body);

private:
    void Command(const std::string& body, std::vector<uint8_t>& reply);

    uint32_t baud_;
    std::string line_;
    bool ticking_ = false;
    uint64_t nextSecond_ = 0;
    uint32_t seconds_ = 0;
};

// The bit rate of a legacy board's UART divisor (the low 12 bits of its
// control register); 0 for a divisor the board does not run.
uint32_t LegacyUartBaud(uint32_t divisor);

} // namespace simpci
