// The configuration flashes of the simulated boards.
#include "sim_config_flash.hpp"

#include <algorithm>
#include <cstring>

namespace simpci {

namespace {

constexpr char kHeader[] = "ORVAN-FPGA ";
// sizeof counts the terminating zero, which is not in the flash, so 11 characters are compared.
constexpr size_t kHeaderLength = sizeof kHeader - 1;
// The pad before the header: a legacy board's flash starts one byte into
// the image, an avalon board's at its first byte.
constexpr size_t kMaxPad = 16;
// Pad, header word, "mmmmmmmm rrrr\n".
constexpr size_t kConfigurationStart = kMaxPad + kHeaderLength + 14;

// Reads exactly count characters and needs no terminator, so the caller must have checked the
// length. On false, value may hold the digits read so far and must not be used.
bool HexDigits(const uint8_t* text, size_t count, uint32_t& value)
{
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        value = (value << 4) | digit;
    }
    return true;
}

// Mirrors the bit order, bit 0 becoming bit 7: 0xF2 turns into 0x4F, the letter O.
uint8_t Reversed(uint8_t byte)
{
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit))
            out |= static_cast<uint8_t>(0x80u >> bit);
    return out;
}

} // namespace

std::optional<uint16_t> ConfigurationRevision(const uint8_t* bytes, size_t length, uint32_t model)
{
    size_t at = 0;
    // At most kMaxPad fill bytes are skipped; with one more, the header comparison fails.
    while (at < length && at < kMaxPad && bytes[at] == 0xFF)
        ++at;
    // at cannot pass length, so the subtraction does not wrap. The 14 bytes are eight digits, a
    // space, four digits and a newline, and checking them here covers every field read below.
    if (length - at < kHeaderLength + 14 || std::memcmp(bytes + at, kHeader, kHeaderLength) != 0)
        return std::nullopt;
    const uint8_t* fields = bytes + at + kHeaderLength;
    uint32_t named = 0, revision = 0;
    if (!HexDigits(fields, 8, named) || fields[8] != ' ' || !HexDigits(fields + 9, 4, revision) || fields[13] != '\n')
        return std::nullopt;
    // A well-formed configuration for another model counts as none. For model 0x123, the fields
    // "00000123 0007" give revision 7.
    if (named != model)
        return std::nullopt;
    return static_cast<uint16_t>(revision);
}

// ---- Legacy --------------------------------------------------------------------------------

bool LegacyConfigFlash::Read(uint32_t offset, uint32_t& value) const
{
    switch (offset) {
    case kCommand:
    case kData:
        value = 0; // never busy; the command bits have cleared
        return true;
    case kChecksum:
        value = checksum_;
        return true;
    default:
        return false;
    }
}

bool LegacyConfigFlash::Write(uint32_t offset, uint32_t value)
{
    switch (offset) {
    case kPhase:
        // After an erase, the first write with bit 0 set opens the data phase and the second
        // programs what was collected and closes it. In Idle such a write has no effect.
        if (value & 1u) {
            if (phase_ == Phase::Erased)
                phase_ = Phase::Data;
            else if (phase_ == Phase::Data) {
                Program();
                phase_ = Phase::Idle;
            }
        }
        // The offset stays unclaimed even though phase_ may have moved on, so the caller can still
        // hand the write to another register.
        return false;
    case kCommand:
        // The bits of one command word act in this order: erase, program, sum. With all three set,
        // the erase has already dropped the pending bytes and the sum is 0.
        if (value & kErase) {
            programmed_.clear();
            pending_.clear();
            checksum_ = 0;
            phase_ = Phase::Erased;
        }
        if (value & kProgram)
            Program();
        if (value & kSum) {
            // The sum starts afresh and covers programmed bytes only; pending ones are left out
            // until Program has run.
            checksum_ = 0;
            for (const uint8_t byte : programmed_)
                checksum_ += byte;
        }
        return true;
    case kData:
        // Pending bytes count towards the capacity, so Program cannot grow the flash beyond it.
        // Bytes outside the data phase or over the limit are dropped, yet the write is still
        // claimed.
        if (phase_ == Phase::Data && programmed_.size() + pending_.size() < kCapacity)
            pending_.push_back(static_cast<uint8_t>(value));
        return true;
    case kChecksum:
        return true;
    default:
        return false;
    }
}

void LegacyConfigFlash::Program()
{
    // Appends, so several program commands in a row build up one image; clearing pending_ keeps
    // bytes from being added twice.
    programmed_.insert(programmed_.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

std::optional<uint16_t> LegacyConfigFlash::Revision(uint32_t model) const
{
    // A configuration counts once its data phase has ended.
    if (phase_ != Phase::Idle)
        return std::nullopt;
    return ConfigurationRevision(programmed_.data(), programmed_.size(), model);
}

// ---- Avalon --------------------------------------------------------------------------------

uint32_t AvalonConfigFlash::Read32(uint32_t offset) const
{
    if (offset == kStatus || offset == kCommand)
        return 0; // idle: an erase is done when it is asked for
    uint8_t word[4];
    ReadBytes(offset, word, 4);
    return uint32_t{word[0]} | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
}

void AvalonConfigFlash::Write32(uint32_t offset, uint32_t value)
{
    if (offset == kCommand) {
        // The low byte is the command and the bits above it the sector number, which is checked
        // before it is used as an index. Clearing leaves an empty vector, the form in which an
        // erased sector is kept.
        const uint32_t sector = value >> 8;
        if ((value & 0xFFu) == kEraseSector && sector < kSectors) {
            sectors_[sector].clear();
            ++erases_;
        }
        return;
    }
    const uint8_t word[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteBytes(offset, word, 4);
}

void AvalonConfigFlash::ReadBytes(uint32_t offset, uint8_t* out, uint32_t length) const
{
    for (uint32_t done = 0; done < length;) {
        // 64 bits keep offset + done from wrapping back to the start of the flash.
        const uint64_t at = uint64_t{offset} + done;
        if (at >= kFlashBytes) {
            // Past the end the bytes read as zero, unlike an erased sector, which reads as 0xFF.
            std::memset(out + done, 0, length - done);
            return;
        }
        const uint32_t sector = static_cast<uint32_t>(at / kSectorBytes);
        const uint32_t within = static_cast<uint32_t>(at % kSectorBytes);
        // A piece stops at the sector boundary: 10 bytes starting 4 before it are read as 4 and
        // then 6.
        const uint32_t piece = std::min(length - done, kSectorBytes - within);
        const std::vector<uint8_t>& bytes = sectors_[sector];
        if (bytes.empty())
            std::memset(out + done, 0xFF, piece);
        else
            std::memcpy(out + done, bytes.data() + within, piece);
        done += piece;
    }
}

void AvalonConfigFlash::WriteBytes(uint32_t offset, const uint8_t* data, uint32_t length)
{
    for (uint32_t done = 0; done < length;) {
        const uint64_t at = uint64_t{offset} + done;
        // Whatever lies past the end is dropped; the part before it has been written.
        if (at >= kFlashBytes)
            return;
        const uint32_t sector = static_cast<uint32_t>(at / kSectorBytes);
        const uint32_t within = static_cast<uint32_t>(at % kSectorBytes);
        const uint32_t piece = std::min(length - done, kSectorBytes - within);
        std::vector<uint8_t>& bytes = sectors_[sector];
        // A sector gets its memory at the first write, filled with 0xFF because empty means
        // erased.
        if (bytes.empty())
            bytes.assign(kSectorBytes, 0xFF);
        // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30. Setting them again
        // takes an erase.
        for (uint32_t i = 0; i < piece; ++i)
            bytes[within + i] &= data[done + i];
        done += piece;
    }
}

std::optional<uint16_t> AvalonConfigFlash::Revision(uint32_t model) const
{
    uint8_t start[kConfigurationStart];
    // The buffer fits the longest pad plus the whole header, so the rest of the image is not read.
    // Its bytes are stored with their bits mirrored and are turned round before the text is
    // compared.
    ReadBytes(0, start, sizeof start);
    for (uint8_t& byte : start)
        byte = Reversed(byte);
    return ConfigurationRevision(start, sizeof start, model);
}

std::vector<uint8_t> AvalonConfigFlash::Bytes(uint32_t offset, uint32_t length) const
{
    std::vector<uint8_t> bytes(length);
    ReadBytes(offset, bytes.data(), length);
    return bytes;
}

} // namespace simpci
