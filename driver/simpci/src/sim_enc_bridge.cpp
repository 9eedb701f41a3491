// The simulated enclosure bridge.
#include "sim_enc_bridge.hpp"
#include "sim_access_record.hpp"

#include <algorithm>
#include <cstring>

namespace simpci {

namespace {
// Little-endian load. The top byte is cast to unsigned before its shift, because a promoted int
// would otherwise be shifted into its sign bit.
uint32_t Get32(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24; }
void Put32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

EnclosureBridge::EnclosureBridge(uint16_t deviceId, const TickClock& clock) : clock_(clock), deviceId_(deviceId)
{
    Put32(config_ + kIds, static_cast<uint32_t>(deviceId) << 16 | kVendor);
    Put32(config_ + 0x08, 0x06040000); // class: PCI-to-PCI bridge
    config_[0x0E] = 0x01;              // header type 1
}

void EnclosureBridge::SetBusNumbers(uint8_t primary, uint8_t secondary, uint8_t subordinate)
{
    std::lock_guard lock(mutex_);
    config_[kBusNumbers] = primary;
    config_[kBusNumbers + 1] = secondary;
    config_[kBusNumbers + 2] = subordinate;
}

uint8_t EnclosureBridge::SecondaryBus() const
{
    std::lock_guard lock(mutex_);
    return config_[kBusNumbers + 1];
}

void EnclosureBridge::SetGoLatency(uint64_t ticks)
{
    std::lock_guard lock(mutex_);
    latency_ = ticks;
}

void EnclosureBridge::SetFaults(const Faults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

EnclosureBridge::Faults EnclosureBridge::GetFaults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

void EnclosureBridge::SetAccessHook(std::function<void(uint32_t)> hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// Finishes the pending command once latency_ ticks have passed since the go bit was written; a
// stuck go bit keeps it pending. The caller must already hold mutex_. Example: 0xABCD0A03 has go
// (bit 0) and write (bit 1) set and index 5 in bits 9 to 15, so table_[5] becomes 0xABCD and the
// register then reads 0xABCD0A02.
void EnclosureBridge::Settle()
{
    if (!pending_ || faults_.goBitStuck || clock_.nowTicks() - since_ < latency_)
        return;
    uint32_t command = Get32(config_ + kWordAccess);
    const unsigned index = (command >> 9) & 0x7F;
    if (command & 2u)
        table_[index] = static_cast<uint16_t>(command >> 16);
    else
        command = (command & 0xFFFFu) | static_cast<uint32_t>(table_[index]) << 16;
    // Clearing bit 0 is what tells a polling driver that the command is done; for a read, the
    // upper half now carries the table word.
    Put32(config_ + kWordAccess, command & ~1u);
    pending_ = false;
}

// Copies the hook under the lock but calls it without, so that a hook may itself call locking
// methods such as SetFaults. It runs before the access, so a fault it sets already applies to that
// access.
void EnclosureBridge::RunHook(uint32_t offset)
{
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook)
        hook(offset);
}

EnclosureBridge::Faults EnclosureBridge::Faults::GoBitStuck()
{
    Faults faults;
    faults.goBitStuck = true;
    return faults;
}

EnclosureBridge::Faults EnclosureBridge::Faults::ShortReadAt(uint32_t offset)
{
    Faults faults;
    faults.shortReadAt = offset;
    return faults;
}

EnclosureBridge::Faults EnclosureBridge::Faults::NoBusData()
{
    Faults faults;
    faults.noBusDataRoutines = true;
    return faults;
}

// Returns the number of bytes copied. A read that crosses the end of config space is cut there,
// and one that starts past the end returns 0 and leaves the buffer untouched, though it still
// counts as an access.
uint32_t EnclosureBridge::ReadConfig(uint32_t offset, void* buffer, uint32_t length)
{
    RunHook(offset);
    std::lock_guard lock(mutex_);
    ++accesses_;
    if (offset >= kConfigSize)
        return 0;
    length = std::min(length, kConfigSize - offset);
    // The fault matches the start offset exactly; a longer read that merely covers this offset is
    // not shortened.
    if (faults_.shortReadAt && *faults_.shortReadAt == offset)
        length = std::min<uint32_t>(length, 2);
    // A command is completed lazily, when a read covers the first byte of the access register, so
    // polling that register is what makes progress visible.
    if (offset <= kWordAccess && kWordAccess < offset + length)
        Settle();
    std::memcpy(buffer, config_ + offset, length);
    return length;
}

uint32_t EnclosureBridge::WriteConfig(uint32_t offset, const void* buffer, uint32_t length)
{
    RunHook(offset);
    std::lock_guard lock(mutex_);
    ++accesses_;
    if (offset >= kConfigSize)
        return 0;
    length = std::min(length, kConfigSize - offset);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    // Bytes aimed at offsets 0 to 3 are dropped silently but still count in the returned length.
    for (uint32_t i = 0; i < length; ++i)
        if (offset + i >= 4) // the IDs are read-only
            config_[offset + i] = bytes[i];
    // Only a full four-byte write at exactly this offset counts as a command; smaller or shifted
    // writes just change the stored bytes.
    if (offset == kWordAccess && length == 4) {
        const uint32_t command = Get32(bytes);
        KeepAccess(commands_, command);
        if (command & 1u) {
            pending_ = true;
            since_ = clock_.nowTicks();
            // With a latency of 0 the command is complete before the write returns.
            Settle();
        }
    }
    return length;
}

uint16_t EnclosureBridge::Word(unsigned index) const
{
    std::lock_guard lock(mutex_);
    return table_[index % kWords];
}

void EnclosureBridge::SetWord(unsigned index, uint16_t value)
{
    std::lock_guard lock(mutex_);
    table_[index % kWords] = value;
}

// Words are little-endian and start at index 52 (byte 104) for device 0xE112, else at 0: bytes 34
// 12 become 0x1234. An odd last byte is ignored, and table words beyond the image keep their
// values.
void EnclosureBridge::LoadRecord(const std::vector<uint8_t>& image)
{
    std::lock_guard lock(mutex_);
    const unsigned first = deviceId_ == 0xE112 ? 52u : 0u;
    for (unsigned k = 0; first + k < kWords && 2 * k + 1 < image.size(); ++k)
        table_[first + k] = static_cast<uint16_t>(image[2 * k] | image[2 * k + 1] << 8);
}

// Uses the same first word as LoadRecord but runs to the end of the table, whatever length was
// loaded.
std::vector<uint8_t> EnclosureBridge::RecordBytes() const
{
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> bytes;
    for (unsigned i = deviceId_ == 0xE112 ? 52u : 0u; i < kWords; ++i) {
        bytes.push_back(static_cast<uint8_t>(table_[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(table_[i] >> 8));
    }
    return bytes;
}

std::vector<uint32_t> EnclosureBridge::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

unsigned EnclosureBridge::ConfigAccesses() const
{
    std::lock_guard lock(mutex_);
    return accesses_;
}

} // namespace simpci
