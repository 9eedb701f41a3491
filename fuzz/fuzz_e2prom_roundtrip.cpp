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
// A document the board writes may name a model, version or feature set
// that no KEY of the board listing has (an edit of "BaseVersion", say): the
// next start names the board "ORVAN-UNKNOWN" and answers 100012, and its
// open is refused. That is the board's answer to an identity it does not
// know, and the round trip ends there. Every other start after the board's
// own write must answer 0. Whether the listing has the identity is decided
// here from the listing's source file, not by the library.
//
// Every input starts from a fresh EEPROM (the simulator forgets what the
// earlier inputs left). The pauses of the EEPROM write, the bring-up and
// the acquisition pass on a clock of the target's own: they wait for real
// hardware only, and a whole image's page pauses would take seconds.

#include "fuzz_support.h"

#include "AcqStartStop.h"
#include "BoardInit.h"
#include "E2PromAccess.h"
#include "ApiErrorCodes.h"
#include "orvan_system_sim.h"
#include "vtpxi_api.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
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

// The connector panel of the simulated board; base EEPROM edits leave it.
constexpr const char* kConModel = "04000101";

std::string Trimmed(std::string text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The identities of the board listing's KEYs for the board's connector
// panel: "base model/base version/feature set", as the listing spells them.
const std::set<std::string>& ListedIdentities()
{
    static const std::set<std::string> identities = [] {
        pugi::xml_document listing;
        if (!listing.load_file(ORVAN_BOARD_LISTING))
            Fail("the board listing does not load");
        std::set<std::string> keys;
        for (const pugi::xml_node key : listing.child("BoardListing").child("Key2Name").children("KEY"))
            if (Trimmed(key.attribute("ConModel").value()) == kConModel)
                keys.insert(Trimmed(key.attribute("BaseModel").value()) + "/" +
                            Trimmed(key.attribute("BaseVersion").value()) + "/" +
                            Trimmed(key.attribute("FeatureSet").value()));
        if (keys.empty())
            Fail("the board listing has no KEY of the board's connector panel");
        return keys;
    }();
    return identities;
}

// Whether a board document names, text for text, an identity the listing
// has. A document that is not one the board can name (no such KEY, or the
// texts spelled otherwise) may leave the board unnamed.
bool ListingKnows(const std::string& document)
{
    pugi::xml_document parsed;
    if (!parsed.load_string(document.c_str()))
        return false;
    const pugi::xml_node info = parsed.document_element().child("BoardInfo");
    const std::string identity = Trimmed(info.child_value("BaseModel")) + "/" +
                                 Trimmed(info.child_value("BaseVersion")) + "/" +
                                 Trimmed(info.child("SelfCal").child_value("FeatureSet"));
    return ListedIdentities().count(identity) != 0;
}

// The element paths of a document ("BaseEEPROM/BoardInfo/BaseModel"), each
// as often as it occurs.
std::multiset<std::string> ElementPaths(const std::string& document)
{
    std::multiset<std::string> paths;
    pugi::xml_document parsed;
    if (!parsed.load_string(document.c_str()))
        return paths;
    struct Walker : pugi::xml_tree_walker {
        std::multiset<std::string>& paths;
        std::vector<std::string> stack;
        explicit Walker(std::multiset<std::string>& p) : paths(p) {}
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() != pugi::node_element)
                return true;
            stack.resize(static_cast<size_t>(depth()));
            stack.emplace_back(node.name());
            std::string path;
            for (const std::string& name : stack)
                path += (path.empty() ? "" : "/") + name;
            paths.insert(path);
            return true;
        }
    } walker(paths);
    parsed.traverse(walker);
    return paths;
}

// The first element of the written document that the document read back
// lacks ("" when none): the board's write keeps every element; what it
// derives may change values, not drop them. The self-calibration part of
// the board information is the board's own (written and read from the
// self-calibration data), so it is left out.
std::string FirstDroppedElement(const std::string& written, const std::string& readBack)
{
    const auto derived = [](const std::string& path) {
        static const std::string selfCal = "/BoardInfo/SelfCal";
        const size_t at = path.find('/');
        return at != std::string::npos && path.compare(at, selfCal.size(), selfCal) == 0 &&
               (path.size() == at + selfCal.size() || path[at + selfCal.size()] == '/');
    };
    std::multiset<std::string> back = ElementPaths(readBack);
    for (const std::string& path : ElementPaths(written)) {
        if (derived(path))
            continue;
        const auto found = back.find(path);
        if (found == back.end())
            return path;
        back.erase(found);
    }
    return std::string();
}

// Starts the library and opens the board; the start's result. A start from
// EEPROM bytes the input wrote may answer the board's failure (the board is
// there, with what it could make of them); a start from what the board
// wrote itself must succeed, unless what it wrote names an identity the
// listing does not have: then it answers 100012 and the board stays
// closed.
int Start(bool fromWrittenImage = true, bool identityListed = true)
{
    int count = 0;
    const int rc = VantDriverInit(&count);
    if (count != -1)
        Fail("the library did not start with one simulated board", count);
    if (rc != 0 && fromWrittenImage && (identityListed || rc != ERROR_BOARD_NAME_UNKNOWN))
        Fail("the library did not start with one simulated board", rc);
    // The open may answer that the board's default configuration is not
    // there in full; the board is open either way.
    const int opened = VantSetParam_i32(0, kOpenBoard, 0);
    if (rc == ERROR_BOARD_NAME_UNKNOWN && fromWrittenImage) {
        if (opened == 0)
            Fail("a board without a name opened", opened);
        return rc;
    }
    if (Set("driver/api/config/i2c", "raw_eeprom_access", "true") != 0)
        Fail("raw EEPROM access was refused");
    return rc;
}

int Restart(bool fromWrittenImage = true, bool identityListed = true)
{
    VantDriverDeInit();
    return Start(fromWrittenImage, identityListed);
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

// What one write of the board's document and the restart after it gave.
struct Round {
    enum Outcome { Refused, Unnamed, ReadBack } outcome;
    std::string document; // what the restart read (ReadBack)
};

// Writes what the board holds (1025) and restarts: Refused when the board
// refused the write, Unnamed when it wrote an identity the listing does not
// have and the restart answered so, else what the restart read.
Round WriteAndRestart()
{
    int rc = 0;
    const std::string written = WithoutSource(Get("baseeeprom", rc));
    const bool listed = ListingKnows(written);
    if (VantSetParam_i32(0, kBaseWrite, 0) != 0)
        return {Round::Refused, {}};
    if (Restart(true, listed) != 0)
        return {Round::Unnamed, {}};
    const std::string back = WithoutSource(Get("baseeeprom", rc));
    if (rc != 0)
        Fail("the written document does not read back", rc);
    const std::string dropped = FirstDroppedElement(written, back);
    if (!dropped.empty()) {
        std::fprintf(stderr, "written:\n%s\nread back:\n%s\nlacks %s\n", written.c_str(), back.c_str(),
                     dropped.c_str());
        Fail("the document read back lacks an element of the written one");
    }
    return {Round::ReadBack, back};
}

// The board's document written and read back, twice. The first round may
// leave out what the board derives rather than keeps (the feature set of
// the board information comes from the self-calibration data); what it
// read back must then come back unchanged from every further round. The
// round trip ends early when the board refuses the first write or is left
// unnamed by what it wrote.
void WriteAndReadBack()
{
    int rc = 0;
    Get("baseeeprom", rc);
    if (rc != 0)
        return;
    const Round first = WriteAndRestart();
    if (first.outcome != Round::ReadBack)
        return;
    const Round second = WriteAndRestart();
    if (second.outcome == Round::Unnamed)
        return;
    if (second.outcome == Round::Refused)
        Fail("the board refused to write again what it had read back");
    if (second.document != first.document) {
        std::fprintf(stderr, "read back after the first write:\n%s\nafter the second:\n%s\n", first.document.c_str(),
                     second.document.c_str());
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
    ListedIdentities();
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
