// The configuration flashes of the simulated boards, from which their FPGA
// takes its configuration, and what the board then reports as its firmware
// revision.
//
// A configuration begins with pad bytes 0xFF and then the header line
// "ORVAN-FPGA <board model, 8 hexadecimal digits> <revision, 4 hexadecimal
// digits>\n" (the firmware images under data/firmware are made so). A board
// runs the configuration its flash holds when that names the board's model;
// otherwise (a blank flash, another model's image) the one it was built
// with. A real board loads a new configuration at its next power-up; the
// simulated one reports it as soon as the flash holds it.
//
// Both flashes act at once: a command is done when its register is written,
// so the busy and status bits never read set (a healthy board within the
// waits the updater allows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace simpci {

// The revision the configuration in bytes names for model; none when the
// bytes hold no header or the header names another model.
std::optional<uint16_t> ConfigurationRevision(const uint8_t* bytes, size_t length, uint32_t model);

// The legacy (Cyclone3) boards' flash behind BAR 1. 0x0C takes the commands:
// bit 0 erases the flash, bit 1 programs the bytes written since the last
// program command, bit 2 puts the byte sum of everything programmed since
// the erase into 0x10; bit 7 would be busy and the command bits clear
// themselves. A write of 0x08 with bit 0 set marks the start of the data
// phase after an erase and its end (which programs the last bytes);
// outside an update the reset writes of 0x08 leave the flash alone. 0x14
// takes the next data byte.
class LegacyConfigFlash {
public:
    static constexpr uint32_t kPhase = 0x08;
    static constexpr uint32_t kCommand = 0x0C;
    static constexpr uint32_t kChecksum = 0x10;
    static constexpr uint32_t kData = 0x14;
    static constexpr uint32_t kErase = 1u << 0;
    static constexpr uint32_t kProgram = 1u << 1;
    static constexpr uint32_t kSum = 1u << 2;
    static constexpr size_t kCapacity = 0x800000; // 8 MiB

    // True for the registers the flash answers (0x0C, 0x10, 0x14).
    bool Read(uint32_t offset, uint32_t& value) const;
    // True for the registers the flash takes alone; 0x08 is watched and
    // left to the board logic too.
    bool Write(uint32_t offset, uint32_t value);

    std::optional<uint16_t> Revision(uint32_t model) const;
    const std::vector<uint8_t>& Bytes() const { return programmed_; }

private:
    enum class Phase { Idle, Erased, Data };
    void Program();

    Phase phase_ = Phase::Idle;
    std::vector<uint8_t> programmed_; // in flash since the last erase
    std::vector<uint8_t> pending_;    // written, not yet programmed
    uint32_t checksum_ = 0;
};

// The avalon boards' flash: 256 sectors of 64 KiB at the start of BAR 3,
// with the sector erase command ((sector << 8) | 2) at 0x100000C and the
// status (0: idle) at 0x1000000. Programming only clears bits, as on a NOR
// flash, so a sector must be erased before it takes other data. The FPGA
// reads the flash's bytes with their bits in reverse order.
class AvalonConfigFlash {
public:
    static constexpr uint32_t kSectorBytes = 0x10000;
    static constexpr uint32_t kSectors = 256;
    static constexpr uint32_t kFlashBytes = kSectorBytes * kSectors;
    static constexpr uint32_t kStatus = 0x1000000;
    static constexpr uint32_t kCommand = 0x100000C;
    static constexpr uint32_t kWindow = 0x1000010; // BAR 3's length
    static constexpr uint32_t kEraseSector = 2;

    uint32_t Read32(uint32_t offset) const;
    void Write32(uint32_t offset, uint32_t value);
    void ReadBytes(uint32_t offset, uint8_t* out, uint32_t length) const;
    void WriteBytes(uint32_t offset, const uint8_t* data, uint32_t length);

    std::optional<uint16_t> Revision(uint32_t model) const;
    std::vector<uint8_t> Bytes(uint32_t offset, uint32_t length) const;
    unsigned Erases() const { return erases_; }

private:
    // An erased sector holds no bytes (it reads 0xFF throughout).
    std::array<std::vector<uint8_t>, kSectors> sectors_;
    unsigned erases_ = 0;
};

} // namespace simpci
