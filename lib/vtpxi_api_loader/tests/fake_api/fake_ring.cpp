// A scripted acquisition ring of the fake device API:
//
//   <Ring board="0" scanSize="16" blockSize="128" blockCount="4">
//     <Word byte="0" size="4" value="80" step="0"/>
//     <Avail value="200"/> <Avail value="128"/> <Avail result="1794"/>
//   </Ring>
//
// The ring is scanSize x blockSize x blockCount bytes of the fake's own
// memory; the start, end and read-position pointers are its real
// addresses. Scan number n (counted from the first scan after the scenario
// was loaded) holds, for every Word, value + n x step as a little-endian
// integer of size bytes at the byte offset. While the acquisition runs
// (command 4 until command 5), every available-count read takes the next
// Avail row (the last one repeats): a result other than 0 is answered as
// it stands, a count writes that many new scans from the read position on,
// wrapping at the ring's end. Without a running acquisition the count is 0.
// Freeing n scans moves the read position by n. I32 and I64 rows of the
// same board and command answer before the ring.

#include "fake_ring.h"

#include "vtpxi_api.h"

#include <map>
#include <vector>

namespace fake_ring {
namespace {

struct Word {
    unsigned byte = 0;
    unsigned size = 4;
    int64_t value = 0;
    int64_t step = 0;
};

struct Avail {
    int64_t count = 0;
    int result = 0;
};

struct Ring {
    unsigned scanSize = 0;
    int blockSize = 0;
    int blockCount = 0;
    std::vector<Word> words;
    std::vector<Avail> avail;
    size_t nextAvail = 0;
    std::vector<uint8_t> memory;
    uint64_t readScan = 0;  // ring position of the oldest unread scan
    uint64_t readSerial = 0; // its scan number
    bool running = false;

    uint64_t scans() const { return scanSize ? memory.size() / scanSize : 0; }
    int64_t address(uint64_t offset) const { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(memory.data() + offset)); }

    void writeScans(uint64_t count)
    {
        const uint64_t total = scans();
        if (total == 0)
            return;
        // More scans than the ring holds: only the newest are still there.
        for (uint64_t i = count > total ? count - total : 0; i < count; ++i) {
            uint8_t* scan = memory.data() + ((readScan + i) % total) * scanSize;
            const uint64_t serial = readSerial + i;
            for (const Word& w : words) {
                const uint64_t v = static_cast<uint64_t>(w.value + static_cast<int64_t>(serial) * w.step);
                for (unsigned b = 0; b < w.size && w.byte + b < scanSize; ++b)
                    scan[w.byte + b] = static_cast<uint8_t>(v >> (8 * b));
            }
        }
    }
};

std::map<int, Ring>& rings()
{
    static std::map<int, Ring> all;
    return all;
}

} // namespace

void Load(const pugi::xml_node& scenario)
{
    rings().clear();
    for (const pugi::xml_node& n : scenario.children("Ring")) {
        Ring& ring = rings()[n.attribute("board").as_int()];
        ring.scanSize = n.attribute("scanSize").as_uint();
        ring.blockSize = n.attribute("blockSize").as_int();
        ring.blockCount = n.attribute("blockCount").as_int();
        const int64_t bytes = static_cast<int64_t>(ring.scanSize) * ring.blockSize * ring.blockCount;
        ring.memory.assign(bytes > 0 ? static_cast<size_t>(bytes) : 0, 0);
        for (const pugi::xml_node& w : n.children("Word"))
            ring.words.push_back(Word{w.attribute("byte").as_uint(), w.attribute("size").as_uint(4),
                                      w.attribute("value").as_llong(), w.attribute("step").as_llong()});
        for (const pugi::xml_node& a : n.children("Avail"))
            ring.avail.push_back(Avail{a.attribute("value").as_llong(), a.attribute("result").as_int()});
    }
}

bool Read(int board, int command, int64_t& value, int& result)
{
    const auto it = rings().find(board);
    if (it == rings().end())
        return false;
    Ring& ring = it->second;
    result = 0;
    switch (command) {
    case VTPXI_CMD_BUFFER_ONE_SCAN_SIZE:
        value = ring.scanSize;
        return true;
    case VTPXI_CMD_BUFFER_BLOCK_SIZE:
        value = ring.blockSize;
        return true;
    case VTPXI_CMD_BUFFER_BLOCK_COUNT:
        value = ring.blockCount;
        return true;
    case VTPXI_CMD_BUFFER_TOTAL_MEM_SIZE:
        value = static_cast<int64_t>(ring.memory.size());
        return true;
    case VTPXI_CMD_BUFFER_START_POINTER:
        value = ring.address(0);
        return true;
    case VTPXI_CMD_BUFFER_END_POINTER:
        value = ring.address(ring.memory.size());
        return true;
    case VTPXI_CMD_BUFFER_ACT_SAMPLE_POS:
        value = ring.address(ring.readScan * ring.scanSize);
        return true;
    case VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE: {
        value = 0;
        if (!ring.running || ring.avail.empty())
            return true;
        const Avail& a = ring.avail[std::min(ring.nextAvail, ring.avail.size() - 1)];
        if (ring.nextAvail < ring.avail.size())
            ++ring.nextAvail;
        result = a.result;
        if (result == 0) {
            value = a.count;
            ring.writeScans(static_cast<uint64_t>(a.count));
        }
        return true;
    }
    default:
        return false;
    }
}

bool Write(int board, int command, int64_t value, int& result)
{
    const auto it = rings().find(board);
    if (it == rings().end())
        return false;
    Ring& ring = it->second;
    result = 0;
    switch (command) {
    case VTPXI_CMD_START_ACQUISITION:
        ring.running = true;
        return true;
    case VTPXI_CMD_STOP_ACQUISITION:
        ring.running = false;
        return true;
    case VTPXI_CMD_BUFFER_FREE_NO_SAMPLE:
        if (value > 0 && ring.scans() > 0) {
            ring.readScan = (ring.readScan + static_cast<uint64_t>(value)) % ring.scans();
            ring.readSerial += static_cast<uint64_t>(value);
        }
        return true;
    default:
        return false;
    }
}

} // namespace fake_ring
