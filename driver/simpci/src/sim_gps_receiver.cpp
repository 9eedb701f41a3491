// The GPS receiver behind a simulated board's UART (sim_gps_receiver.hpp).
#include "sim_gps_receiver.hpp"

#include <cstdio>
#include <cstdlib>

namespace simpci {

namespace {

constexpr uint64_t kSecondUs = 1000000;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void Append(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The body of a framed command ("$" to "*"), or empty when the line is not
// one or its checksum does not match.
std::string Body(const std::string& line)
{
    const size_t dollar = line.find('$');
    const size_t star = line.find('*', dollar == std::string::npos ? 0 : dollar);
    if (dollar == std::string::npos || star == std::string::npos || star + 3 > line.size())
        return {};
    const std::string body = line.substr(dollar + 1, star - dollar - 1);
    const std::string framed = GpsReceiver::Frame(body);
    return line.compare(star + 1, 2, framed, framed.size() - 4, 2) == 0 ? body : std::string();
}

} // namespace

std::string GpsReceiver::Frame(const std::string& body)
{
    uint8_t sum = 0;
    for (const char c : body)
        sum ^= static_cast<uint8_t>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + body + "*" + digits + "\r\n";
}

void GpsReceiver::Hear(uint8_t byte, uint32_t uartBaud, std::vector<uint8_t>& reply)
{
    if (uartBaud != baud_) {
        // Noise at this rate: whatever was under way is lost as well.
        line_.clear();
        return;
    }
    if (byte == '\r' || byte == '\n') {
        const std::string body = Body(line_);
        line_.clear();
        if (!body.empty())
            Command(body, reply);
        return;
    }
    if (line_.size() < 256)
        line_ += static_cast<char>(byte);
}

void GpsReceiver::Command(const std::string& body, std::vector<uint8_t>& reply)
{
    if (body == "POVER") {
        Append(reply, Frame("ALVER,SIM-NV08C,2.01,0001"));
    } else if (StartsWith(body, "PORZA,")) {
        // PORZA,<port>,<rate>,<protocol>: acknowledged at the old rate.
        const size_t rate = body.find(',', 6);
        const unsigned long baud = rate == std::string::npos ? 0 : std::strtoul(body.c_str() + rate + 1, nullptr, 10);
        if (baud == 0)
            return;
        Append(reply, Frame("PORZA,OK"));
        baud_ = static_cast<uint32_t>(baud);
    }
    // Anything else ("$PORZB" selections included) is taken without an answer.
}

void GpsReceiver::Tick(uint64_t now, uint32_t uartBaud, std::vector<uint8_t>& out)
{
    if (!ticking_) {
        ticking_ = true;
        nextSecond_ = now - now % kSecondUs + kSecondUs;
        return;
    }
    // A board that was not looked at for long gets the last second's set only.
    if (now >= nextSecond_ + 10 * kSecondUs)
        nextSecond_ = now - now % kSecondUs;
    while (now >= nextSecond_) {
        nextSecond_ += kSecondUs;
        ++seconds_;
        if (uartBaud != baud_)
            continue;
        char time[16];
        std::snprintf(time, sizeof time, "%02u%02u%02u.00", seconds_ / 3600 % 24, seconds_ / 60 % 60, seconds_ % 60);
        Append(out, Frame(std::string("GPRMC,") + time + ",A,4807.0380,N,01131.0000,E,0.0,0.0,010126,,,A"));
        Append(out, Frame(std::string("GPGGA,") + time + ",4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,"));
        Append(out, Frame(std::string("GPZDA,") + time + ",01,01,2026,00,00"));
    }
}

uint32_t LegacyUartBaud(uint32_t divisor)
{
    static const struct {
        uint32_t divisor;
        uint32_t baud;
    } kRates[] = {{687, 9600}, {343, 19200}, {171, 38400}, {114, 57600}, {57, 115200}, {28, 230400}, {13, 460800}};
    for (const auto& rate : kRates)
        if (rate.divisor == divisor)
            return rate.baud;
    return 0;
}

} // namespace simpci
