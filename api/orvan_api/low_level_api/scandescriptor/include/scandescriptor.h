#pragma once
// The scan layout of a board: where each channel's value lies inside one
// scan of the acquisition ring (bit offset and width) and how many bytes a
// scan takes. A board object holds one, chosen by the board's hardware
// generation when the board is rebuilt, and rebuilds it from the board's
// channel settings whenever the ring is set up.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct BOARD_PROP;

// Kinds of scan entries.
enum ScanEntryType : uint32_t {
    SCAN_ENTRY_ANALOG = 0,
    SCAN_ENTRY_COUNTER = 1,
    SCAN_ENTRY_COUNTER_SUB = 2,
    SCAN_ENTRY_DISCRET = 3,
    SCAN_ENTRY_BOARDCOUNTER = 4,
    SCAN_ENTRY_BOARDCOUNTER_SUB = 5,
    SCAN_ENTRY_INVALID = 7,
};

// "Analog", "Counter", "Counter/Sub", "Discret", "BoardCounter",
// "BoardCounter/Sub"; "Unknown" for any other value.
const char* ScanEntryTypeName(uint32_t type);

// One value of a scan as the sample generators and readers see it: bit
// position, width and the mask of the value within its 32-bit word.
struct SampleField {
    uint32_t type = SCAN_ENTRY_INVALID;
    uint32_t index = 0;
    uint32_t bitPosition = 0;
    uint64_t mask = 0;
    uint32_t width = 0;
    int32_t slot = -1;

    bool IsValid() const { return type < SCAN_ENTRY_INVALID && mask != 0 && width != 0; }
};

// One channel of the layout.
struct ScanDescriptorEntry {
    uint32_t type = SCAN_ENTRY_ANALOG;
    std::string name;      // the channel's target name: AI<n>, CNT<n>, Discret<n>, BoardCNT<n>
    uint32_t index = 0;
    uint32_t offset = 0;   // bits from the start of the scan
    uint32_t size = 0;     // bits; 0 when the channel has only sub-values
    std::vector<ScanDescriptorEntry> subEntries;

    // A name, a kind other than invalid, and a width or a sub-value.
    bool isValid() const;
    // The field of the entry: mask ((1 << size) - 1) << (offset mod 32),
    // computed in 32 bits.
    SampleField getBitField() const;
};

using ScanDescriptorEntries = std::map<std::string, ScanDescriptorEntry>;

// What a layout is built from: the board record's AI sample width and the
// used flags of its channels (as many as the hardware has), and the scan
// size in bytes of the board's acquisition buffer settings.
struct ScanLayoutInputs {
    uint32_t aiSampleWidth = 0;            // bits: 16, 24 or 32
    std::vector<bool> aiUsed;
    struct CounterUse {
        bool primary = false;
        bool sub = false;
    };
    std::vector<CounterUse> counters;
    std::vector<CounterUse> boardCounters;
    std::vector<bool> diUsed;
    uint32_t scanBytes = 0;

    // The inputs of a board record, with the scan size of the board's
    // acquisition buffer settings.
    static ScanLayoutInputs OfRecord(const BOARD_PROP& record, uint32_t scanBytes);
    // The inputs of a board (0..128) from its record and its board object
    // (no scan size without a board manager); empty inputs for another
    // number. Defined with the board manager (orvan_board_mgr.cpp), which
    // holds the board objects.
    static ScanLayoutInputs OfBoard(int board);
};

class IfScanDescriptor {
public:
    virtual ~IfScanDescriptor() = default;
    // Removes every entry.
    virtual void clear() = 0;
    // Rebuilds the layout from the inputs that a board object gathers from
    // its current settings; 0 on success.
    virtual int32_t buildFrom(const ScanLayoutInputs& inputs) = 0;
    virtual bool hasChannel(const std::string& name) const = 0;
    // Throws std::out_of_range "invalid map<K, T> key" for a name without entry.
    virtual const ScanDescriptorEntry& getChannel(const std::string& name) const = 0;
    virtual const ScanDescriptorEntries& getEntries() const = 0;
    // Bytes of one scan.
    virtual uint32_t getScanSize() const = 0;
    // True for the layout of the Avalon-bus boards.
    virtual bool isAvalonLayout() const = 0;
    // The layout proper: fills the entries from the inputs and answers the
    // scan size in bytes through scanBytes; 0 on success.
    virtual int32_t buildLayout(const ScanLayoutInputs& inputs, ScanDescriptorEntries& entries,
                                uint32_t& scanBytes) = 0;

protected:
    IfScanDescriptor() = default;
};

// The entry map and the scan size; buildFrom runs the layout and then drops
// every value that would not fit into the scan, so that no reader or
// generator of the layout touches memory past a scan.
class ScanDescriptorBase : public IfScanDescriptor {
public:
    void clear() override { m_entries.clear(); }
    int32_t buildFrom(const ScanLayoutInputs& inputs) override;
    bool hasChannel(const std::string& name) const override { return m_entries.count(name) != 0; }
    const ScanDescriptorEntry& getChannel(const std::string& name) const override;
    const ScanDescriptorEntries& getEntries() const override { return m_entries; }
    uint32_t getScanSize() const override { return m_scanSize; }
    void setScanSize(uint32_t bytes) { m_scanSize = bytes; }

private:
    ScanDescriptorEntries m_entries;
    uint32_t m_scanSize = 0;
};

// Inserts an entry under its name unless one of that name exists; answers
// the entry stored under the name.
ScanDescriptorEntry& InsertScanEntry(ScanDescriptorEntries& entries, uint32_t type, const std::string& name,
                                     uint32_t index, uint32_t offset, uint32_t size);

// Adds the entries of counters (or board counters) at the running bit
// position: 32 bits for the primary value, 32 for the sub-value.
void AddCounterEntries(ScanDescriptorEntries& entries, const std::vector<ScanLayoutInputs::CounterUse>& counters,
                       bool boardCounters, uint32_t& position);

// The XML of the layout for the channel items.
namespace ScanDescriptorData {
// One "Channel" element as text (no line breaks); empty text when the
// element cannot be built. Version 1 reports a 24-bit analog value 8 bits
// earlier, at the start of its 32-bit word.
std::string toXmlString(const ScanDescriptorEntry& entry, int version);
} // namespace ScanDescriptorData

namespace ScanDescriptor {
// Wraps channel elements of one board into the scan-descriptor document:
// <?xml version="1.0" ?><ScanDescriptor><BoardId<n>><ScanDescription
// version=... scan_size=(bits) byte_order="little_endian" unit="bit">
// channels</ScanDescription></BoardId<n>></ScanDescriptor>.
void toXmlString(int board, uint32_t scanBytes, const std::string& channels, std::string& out,
                 const std::string& version);
} // namespace ScanDescriptor
