#include "orvanet_cli_commands.h"

#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "uni_log.h"
#include "uni_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

UNI_LOG_CHANNEL_LOGGER(orvanet_cli_packet)

namespace orvanet_cli {

namespace {

// A stream over bytes in memory, so that the framing functions read and
// write files as they do connections: a whole receive that finds fewer
// bytes than it wants takes them and answers 0, as a closed peer does.
class ByteStream : public uni::Socket {
public:
    explicit ByteStream(std::vector<uint8_t> input = {}) : uni::Socket(0x0030), m_input(std::move(input)) {}

    int open() override { return 0; }
    int receiveFrom(void* buffer, uint32_t size, std::string&, uint16_t&, bool partial) override
    {
        return receive(buffer, size, partial);
    }
    int receive(void* buffer, uint32_t size, bool partial) override
    {
        if (!buffer)
            return -4;
        const size_t left = m_input.size() - m_position;
        const size_t count = std::min<size_t>(left, size);
        std::memcpy(buffer, m_input.data() + m_position, count);
        m_position += count;
        if (count < size && !partial)
            return 0;
        return static_cast<int>(count);
    }
    int send(const void* data, uint32_t length) override
    {
        if (!data)
            return -4;
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_output.insert(m_output.end(), bytes, bytes + length);
        return static_cast<int>(length);
    }

    size_t position() const { return m_position; }
    bool atEnd() const { return m_position == m_input.size(); }
    const std::vector<uint8_t>& input() const { return m_input; }
    const std::vector<uint8_t>& output() const { return m_output; }

private:
    std::vector<uint8_t> m_input;
    size_t m_position = 0;
    std::vector<uint8_t> m_output;
};

bool readAll(const std::string& name, std::vector<uint8_t>& bytes)
{
    const bool fromStdin = name == "-";
    FILE* in = fromStdin ? stdin : std::fopen(name.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "orvanet_cli: cannot open '%s': %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    uint8_t block[64 * 1024];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    const bool failed = std::ferror(in);
    if (!fromStdin)
        std::fclose(in);
    if (failed)
        std::fprintf(stderr, "orvanet_cli: cannot read '%s'\n", name.c_str());
    return !failed;
}

// A number in decimal or with 0x in hex, at most max.
bool parseNumber(const std::string& text, unsigned long max, unsigned long& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value <= max;
}

bool writeOut(const std::vector<uint8_t>& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

int encode(const std::vector<std::string>& args)
{
    bool data = false;
    unsigned long command = 0, board = 0, counter = 0, flags = 0;
    bool haveCommand = false;
    std::string input = "-";
    bool haveInput = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        struct Option {
            const char* name;
            unsigned long max;
            unsigned long* value;
        } const options[] = {
            {"--cmd", 0xFFFF, &command},
            {"--board", 0xFF, &board},
            {"--counter", 0xFFFFFFFF, &counter},
            {"--flags", 0xFF, &flags},
        };
        const Option* option = nullptr;
        for (const Option& o : options)
            if (arg == o.name)
                option = &o;
        if (option) {
            if (i + 1 == args.size())
                return usage((arg + " needs a value").c_str());
            if (!parseNumber(args[++i], option->max, *option->value))
                return usage(("invalid value '" + args[i] + "' for " + arg).c_str());
            haveCommand = haveCommand || option->value == &command;
        } else if (arg == "--data") {
            data = true;
        } else if (!haveInput) {
            input = arg;
            haveInput = true;
        } else {
            return usage(("unexpected argument '" + arg + "'").c_str());
        }
    }
    if (!data && !haveCommand)
        return usage("packet encode needs --cmd or --data");

    std::vector<uint8_t> payload;
    if (!readAll(input, payload))
        return 1;
    if (payload.size() > ORVANetBase::kMaxPayload) {
        std::fprintf(stderr, "orvanet_cli: the payload is longer than %u bytes\n", ORVANetBase::kMaxPayload);
        return 1;
    }
    const auto length = static_cast<uint32_t>(payload.size());
    if (data) {
        std::vector<uint8_t> packet(ORVANetBase::kDataHeaderSize + payload.size());
        std::copy(payload.begin(), payload.end(), packet.begin() + ORVANetBase::kDataHeaderSize);
        ORVANetBase::writeDataPacket(packet, static_cast<uint8_t>(board), length, static_cast<uint32_t>(counter),
                                     static_cast<uint8_t>(flags), 0);
        UNI_LOG(orvanet_cli_packet, UNI_LOG_INFO) << "Data packet of board " << board << ", counter " << counter
                                                  << ", " << length << " bytes";
        return writeOut(packet) ? 0 : 1;
    }
    ByteStream out;
    const int written = ORVANetBase::writeControlPacket(&out, payload, static_cast<uint16_t>(command), length);
    UNI_LOG(orvanet_cli_packet, UNI_LOG_INFO) << "Control packet of command " << command << ": " << written << " bytes";
    return written > 0 && writeOut(out.output()) ? 0 : 1;
}

int decode(const std::vector<std::string>& args)
{
    bool data = false;
    std::string input = "-";
    bool haveInput = false;
    for (const std::string& arg : args) {
        if (arg == "--data")
            data = true;
        else if (!haveInput)
            input = arg, haveInput = true;
        else
            return usage(("unexpected argument '" + arg + "'").c_str());
    }
    std::vector<uint8_t> bytes;
    if (!readAll(input, bytes))
        return 1;
    ByteStream in(std::move(bytes));
    std::vector<uint8_t> buffer;
    while (!in.atEnd()) {
        const size_t start = in.position();
        int result;
        if (data) {
            uint8_t board = 0, flags = 0;
            uint32_t counter = 0;
            result = ORVANetBase::readDataPacket(&in, board, buffer, counter, flags);
            if (result > 0)
                std::printf("board=%u counter=%u flags=0x%02x len=%d\n", board, counter, flags, result);
            else if (result == 0 && in.position() - start == ORVANetBase::kDataHeaderSize)
                std::printf("len=0\n"); // an empty data packet, which the reader cannot tell from a close
        } else {
            uint16_t command = 0;
            uint32_t length = 0;
            result = ORVANetBase::readControlPacket(&in, buffer, command, length);
            if (result > 0) {
                const uint8_t* header = in.input().data() + start;
                std::printf("cmd=0x%04x len=%u id=0x%04x\n", command, length,
                            static_cast<unsigned>(orvanet_api::bytes::get16(header)));
            }
        }
        if (result > 0 || (data && result == 0 && in.position() - start == ORVANetBase::kDataHeaderSize))
            continue;
        // A short end reads as 0 (the stream closed inside a packet): the
        // packet was cut short.
        std::printf("result=%d\n", result == 0 ? ORVANetBase::kBadPacket : result);
        UNI_LOG(orvanet_cli_packet, UNI_LOG_WARNING) << "Packet at byte " << start << " did not read: " << result;
        return 1;
    }
    return 0;
}

} // namespace

int packet(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage("packet needs encode or decode");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "encode")
        return encode(rest);
    if (args[0] == "decode")
        return decode(rest);
    return usage(("unknown packet command '" + args[0] + "'").c_str());
}

} // namespace orvanet_cli
