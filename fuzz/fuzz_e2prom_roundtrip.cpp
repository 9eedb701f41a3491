// Fuzz target of the base EEPROM's round trip through the exports, on a
// library started with one simulated board (the demo's 3120-LV, whose
// model comes from the listing archive beside the target). Each input
// changes what the board holds, writes it with the base EEPROM write (1025),
// restarts the library and reads it back, then writes and reads back that
// once more: the second round must give the first one's document unchanged.
//
// The first byte chooses what the input changes:
//   even  the board document ("baseeeprom"): byte 1 says where (0..255
//         across the held document) the rest of the input goes in; the
//         document is written when the board accepts it
//   odd   the EEPROM's bytes: bytes 1-2 are an offset (big-endian, below
//         16,384), the rest (at most 512 bytes) is written there through the
//         raw I2C items; a restart reads the board from those bytes, and
//         what it made of them is written and read back the same way
//
// Every input starts from a fresh EEPROM (the simulator forgets what the
// earlier inputs left). The pauses of the EEPROM write, the bring-up and
// the acquisition pass on a clock of the target's own: they wait for real
// hardware only, and a whole image's page pauses would take seconds.

#include "fuzz_support.h"

#include "AcqStartStop.h"
#include "BoardInit.h"
#include "E2PromAccess.h"
#include "orvan_system_sim.h"
#include "vtpxi_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kOpenBoard = 1;
constexpr int kBaseWrite = 1025;
constexpr size_t kEEPromSize = 16384;
constexpr size_t kMaxRawBytes = 512;
constexpr size_t kPageSize = 32;

class NoWaitClock : public IfAcqClock, public IfBoardInitClock, public IfE2PromClock {
public:
    void SleepMs(uint32_t ms) override { m_nowNs += uint64_t{ms} * 1'000'000; }
    uint64_t NowMs() override { return m_nowNs / 1'000'000; }
    uint64_t SteadyNs() override { return m_nowNs += 1000; }

private:
    uint64_t m_nowNs = 0;
};

int Set(const std::string& target, const std::string& item, const std::string& value)
{
    std::string t = target, i = item, v = value;
    return VantSetParamStruct_str(t.data(), i.data(), v.data());
}

std::string Get(const std::string& item, int& rc)
{
    int length = 0;
    rc = VantGetParamStruct_strLEN("BoardId0", item.c_str(), &length);
    if (rc != 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(std::max(length, 0)) + 2, '\0');
    rc = VantGetParamStruct_str("BoardId0", item.c_str(), buffer.data(), buffer.size());
    return rc == 0 ? std::string(buffer.data()) : std::string();
}

[[noreturn]] void Fail(const char* what, int rc = 0)
{
    std::fprintf(stderr, "e2prom round trip: %s (%d)\n", what, rc);
    std::abort();
}

// Starts the library and opens the board. A start from EEPROM bytes the
// input wrote may answer the board's failure (the board is there, with what
// it could make of them); a start from what the board wrote itself must
// succeed.
void Start(bool fromWrittenImage = true)
{
    int count = 0;
    const int rc = VantDriverInit(&count);
    if (count != -1 || (rc != 0 && fromWrittenImage))
        Fail("the library did not start with one simulated board", rc != 0 ? rc : count);
    // The open may answer that the board's default configuration is not
    // there in full; the board is open either way.
    VantSetParam_i32(0, kOpenBoard, 0);
    if (Set("driver/api/config/i2c", "raw_eeprom_access", "true") != 0)
        Fail("raw EEPROM access was refused");
}

void Restart(bool fromWrittenImage = true)
{
    VantDriverDeInit();
    Start(fromWrittenImage);
}

// Writes bytes into the base EEPROM from offset, page by page, as a client
// does through the raw I2C items.
void WriteRaw(size_t offset, std::string_view bytes)
{
    const std::string i2c = "BoardId0/I2C";
    Set(i2c, "i2cchannel", "02000000");
    while (!bytes.empty() && offset < kEEPromSize) {
        const size_t count = std::min({bytes.size(), kPageSize - offset % kPageSize, kEEPromSize - offset});
        char text[16];
        std::snprintf(text, sizeof text, "A0 %04X", static_cast<unsigned>(offset));
        Set(i2c, "ctrlwordnostop", text);
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(bytes[i]));
            Set(i2c, i + 1 == count ? "bytestop" : "bytenostop", text);
        }
        bytes.remove_prefix(count);
        offset += count;
    }
}

// A document without its "Source" element, which says where the board read
// it from (the defaults, the EEPROM) rather than what it holds.
std::string WithoutSource(std::string document)
{
    const size_t at = document.find("<Source>");
    const size_t end = document.find("</Source>", at);
    if (at != std::string::npos && end != std::string::npos)
        document.erase(at, end + std::strlen("</Source>") - at);
    return document;
}

// Writes what the board holds (1025) and restarts; what the restart read,
// or "" when the write was refused.
std::string WriteAndRestart()
{
    if (VantSetParam_i32(0, kBaseWrite, 0) != 0)
        return std::string();
    Restart();
    int rc = 0;
    const std::string back = WithoutSource(Get("baseeeprom", rc));
    if (rc != 0)
        Fail("the written document does not read back", rc);
    return back;
}

// The board's document written and read back, twice. The first round may
// leave out what the board derives rather than keeps (the feature set of
// the board information comes from the self-calibration data); what it
// read back must then come back unchanged from every further round.
void WriteAndReadBack()
{
    int rc = 0;
    Get("baseeeprom", rc);
    if (rc != 0)
        return;
    const std::string first = WriteAndRestart();
    if (first.empty())
        return;
    const std::string second = WriteAndRestart();
    if (second != first) {
        std::fprintf(stderr, "read back after the first write:\n%s\nafter the second:\n%s\n", first.c_str(),
                     second.c_str());
        Fail("the document read back changed when it was written again");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto clock = std::make_shared<NoWaitClock>();
    SetAcqClock(clock);
    SetBoardInitClock(clock);
    SetDefaultE2PromClock(clock);
    const orvan_fuzz::PrivateFolders& folders = orvan_fuzz::SetUpPrivateFolders();
    orvan_fuzz::WriteFileOrDie(
        folders.temp / "vtpxi_api_config.xml",
        orvan_fuzz::ForcedSimulationConfig(
            "<ID0><KEY BaseModel=\"0x02000001\" BaseVersion=\"0x00100\" ConModel=\"0x04000101\" "
            "ConVersion=\"0x00100\"/><SerialNumber>0x10000001</SerialNumber>"
            "<ConSerialNumber>0x20000001</ConSerialNumber></ID0>"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Start();
    if ((data[0] & 1) == 0) {
        int rc = 0;
        const std::string document = Get("baseeeprom", rc);
        if (rc != 0)
            Fail("the board holds no document", rc);
        std::string text(input.substr(2));
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        const size_t at = document.size() * data[1] / 256;
        if (Set("BoardId0", "baseeeprom", document.substr(0, at) + text + document.substr(at)) == 0)
            WriteAndReadBack();
    } else if (size >= 3) {
        const size_t offset = ((size_t{data[1]} << 8) | data[2]) % kEEPromSize;
        WriteRaw(offset, input.substr(3, kMaxRawBytes));
        Restart(false);
        WriteAndReadBack();
    }
    VantDriverDeInit();
    orvan_api_sim::ForgetKeptBaseE2Proms();
    return 0;
}
