// The bridge access over the driver host's sockets against a scripted host
// in this process: a control socket that lists one bridge and the bridge's
// interface socket answering the filter's requests.
#include "encf_ioctl.h"
#include "orvan_enc_bridge.h"
#include "platform/hostlink.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace {

namespace hl = platform::hostlink;
namespace fs = std::filesystem;

// Returns a listening socket that the caller has to close, or -1. The address is zeroed and the
// copy leaves its last byte alone, so the path is always terminated and a longer one is cut.
int ListenAt(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
        return -1;
    return fd;
}

// Writes the value in the byte order of the machine. The copy through memcpy allows offsets that
// are not aligned to 4.
void Put32(uint8_t* buffer, size_t offset, uint32_t value) { std::memcpy(buffer + offset, &value, 4); }

// How the scripted filter answers READ_RECORD.
struct Script {
    // The tests fill these fields by position, so their order must stay as it is.
    uint32_t deviceId = ENCF_BRIDGE_E112;
    uint32_t flag = 0;
    uint32_t bus = 3;
    uint32_t words = ENCF_TABLE_WORDS - ENCF_FIRST_WRITABLE_E112;
    uint32_t answeredId = 0; // what GET_IDS answers (0: the listed ID)
};

// Serves exactly one control connection and then one bridge connection, in this order on its own
// thread. A client therefore has to list the bridges before it opens one, and a second listing
// would get no answer.
class ScriptedHost {
public:
    explicit ScriptedHost(const Script& script) : script_(script)
    {
        char pattern[] = "/tmp/orvan_encbridge_XXXXXX";
        folder_ = mkdtemp(pattern);
        // Both sockets listen before the thread starts and before the constructor returns, so a
        // client can connect at once and waits in the queue until Serve accepts it.
        control_ = ListenAt(folder_ + "/ctl");
        bridge_ = ListenAt(folder_ + "/encbridge0");
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedHost()
    {
        // The shutdown wakes the thread if it is still blocked in accept, and the sockets are
        // closed after the join so that the thread never works on a closed number. A bridge
        // connection already accepted ends when the client closes it, so the access object must be
        // gone before the host is destroyed.
        shutdown(control_, SHUT_RDWR);
        shutdown(bridge_, SHUT_RDWR);
        thread_.join();
        close(control_);
        close(bridge_);
        fs::remove_all(folder_);
    }
    const std::string& Folder() const { return folder_; }
    // Filled by the serving thread before it replies, so a test that has its answer finds the
    // request recorded.
    std::vector<uint32_t> codes;    // the requests that reached the bridge
    std::vector<uint8_t> written;   // the last WRITE_RECORD buffer

private:
    void Serve()
    {
        const int ctl = accept(control_, nullptr, nullptr);
        if (ctl < 0)
            return;
        // The request is read but not examined: the one bridge is the answer to whatever was
        // asked.
        char line[64] = {};
        (void)!read(ctl, line, sizeof line - 1);
        char answer[64];
        // The first field comes back as bus number 1 in the tests, and the last one names the
        // socket in the same folder.
        std::snprintf(answer, sizeof answer, "1 0 12D8 %04X encbridge0\nOK\n", static_cast<unsigned>(script_.deviceId));
        (void)!write(ctl, answer, std::strlen(answer));
        close(ctl);
        const int fd = accept(bridge_, nullptr, nullptr);
        if (fd < 0)
            return;
        hl::RequestHeader header{};
        uint8_t buffer[hl::kMaxBridgeLength];
        // The reply reuses the request's buffer, so bytes that no branch fills go back as they
        // came in.
        while (hl::ReadAll(fd, &header, sizeof header) && hl::ReadAll(fd, buffer, header.inLength)) {
            codes.push_back(header.code);
            uint32_t information = 0;
            if (header.code == IOCTL_ENC_BRIDGE_GET_IDS) {
                Put32(buffer, 0, ENCF_BRIDGE_VENDOR);
                Put32(buffer, 4, script_.answeredId ? script_.answeredId : script_.deviceId);
            } else if (header.code == IOCTL_ENC_BRIDGE_READ_RECORD) {
                // The low byte of each word is its own number, so a test can tell from a value
                // which word it came from.
                for (uint32_t w = 0; w < 128; ++w) {
                    buffer[ENCF_RECORD_WORDS_OFFSET + 2 * w] = static_cast<uint8_t>(w);
                    buffer[ENCF_RECORD_WORDS_OFFSET + 2 * w + 1] = 0xA0;
                }
                Put32(buffer, ENCF_RECORD_FLAG_OFFSET, script_.flag);
                Put32(buffer, ENCF_RECORD_BUS_OFFSET, script_.bus);
                // The word count travels in the reply header and not in the data, which is how a
                // record with missing words can be told from a whole one.
                information = script_.words;
            } else if (header.code == IOCTL_ENC_BRIDGE_WRITE_RECORD) {
                written.assign(buffer, buffer + header.inLength);
            }
            const hl::ReplyHeader reply{hl::kReplyMagic, 0, information, header.outLength};
            if (!hl::WriteAll(fd, &reply, sizeof reply) || !hl::WriteAll(fd, buffer, header.outLength))
                break;
        }
        close(fd);
    }

    Script script_;
    std::string folder_;
    int control_ = -1;
    int bridge_ = -1;
    std::thread thread_;
};

TEST(HostBridgeAccess, ARecordIsReadOnlyWithoutTheErrorFlagWithItsBusAndEveryWord)
{
    struct Case {
        const char* name;
        Script script;
        bool readable;
    };
    // Each failing row spoils one thing: the flag is set, the bus is unknown, or 75 words are
    // reported where the record has 76.
    const Case cases[] = {
        {"every word", Script{}, true},
        {"error flag", Script{ENCF_BRIDGE_E112, 1, 3, 76}, false},
        {"bus unread", Script{ENCF_BRIDGE_E112, 0, ENCF_RECORD_BUS_UNKNOWN, 76}, false},
        {"words missing", Script{ENCF_BRIDGE_E112, 0, 3, 75}, false},
    };
    for (const Case& c : cases) {
        ScriptedHost host(c.script);
        std::unique_ptr<EncBridgeAccess> access = MakeHostEncBridgeAccess(host.Folder());
        const std::vector<EncBridgeDevice> devices = access->listBridges();
        ASSERT_EQ(devices.size(), 1u) << c.name;
        EXPECT_EQ(devices[0].busNumber, 1) << c.name;
        EXPECT_EQ(devices[0].deviceId, ENCF_BRIDGE_E112) << c.name;
        ASSERT_TRUE(access->open(0)) << c.name;
        uint8_t words[kEncImageSize];
        EXPECT_EQ(access->readRecord(0, ENCF_FIRST_WRITABLE_E112, words), c.readable) << c.name;
        if (c.readable) {
            EXPECT_EQ(words[0], 0u);
            EXPECT_EQ(words[2 * 75], 75u) << "word 75 of the buffer";
            // The host sent 76 in this byte, so a zero shows that words after the record are not
            // passed on.
            EXPECT_EQ(words[2 * 76], 0u) << "nothing after the table's last word";
        }
        // The open checked the IDs and set the access before the read.
        ASSERT_GE(host.codes.size(), 3u);
        EXPECT_EQ(host.codes[0], IOCTL_ENC_BRIDGE_GET_IDS);
        EXPECT_EQ(host.codes[1], IOCTL_ENC_BRIDGE_SET_ACCESS);
        EXPECT_EQ(host.codes[2], IOCTL_ENC_BRIDGE_READ_RECORD);
        access.reset();
    }
}

TEST(HostBridgeAccess, ABridgeOfOtherIdsIsNotOpenedAndARecordIsWrittenWithZerosAfterIt)
{
    {
        ScriptedHost host(Script{});
        auto access = MakeHostEncBridgeAccess(host.Folder());
        ASSERT_EQ(access->listBridges().size(), 1u);
        ASSERT_TRUE(access->open(0));
        // The bytes run from 1 to 152, so the value at each place is its offset plus one and the
        // first byte after the record must be 0.
        uint8_t record[152];
        for (size_t i = 0; i < sizeof record; ++i)
            record[i] = static_cast<uint8_t>(i + 1);
        ASSERT_TRUE(access->writeRecord(0, ENCF_FIRST_WRITABLE_E112, record, sizeof record));
        // The array has 152 bytes, so the length has to be refused before the record is read. The
        // buffer checked below is still that of the first write.
        EXPECT_FALSE(access->writeRecord(0, ENCF_FIRST_WRITABLE_E112, record, 153)) << "longer than the table";
        access.reset();
        ASSERT_EQ(host.written.size(), ENCF_RECORD_SIZE);
        EXPECT_EQ(host.written[ENCF_RECORD_WORDS_OFFSET], 1u);
        EXPECT_EQ(host.written[ENCF_RECORD_WORDS_OFFSET + 151], 152u);
        EXPECT_EQ(host.written[ENCF_RECORD_WORDS_OFFSET + 152], 0u);
    }
    {
        // Listed as 0xE112, the bridge answers 0xE110: not opened, nothing set.
        Script script;
        script.answeredId = ENCF_BRIDGE_E110;
        ScriptedHost host(script);
        auto access = MakeHostEncBridgeAccess(host.Folder());
        ASSERT_EQ(access->listBridges().size(), 1u);
        EXPECT_FALSE(access->open(0));
        EXPECT_FALSE(access->open(1)) << "no second bridge";
        access.reset();
        // A single request shows that the access was not set after the ID mismatch and that
        // opening index 1 sent nothing.
        EXPECT_EQ(host.codes, std::vector<uint32_t>{IOCTL_ENC_BRIDGE_GET_IDS});
    }
}

} // namespace
