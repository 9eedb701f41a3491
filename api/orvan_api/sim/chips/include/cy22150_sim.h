#pragma once
// The simulated clock synthesiser of a board's sample clock: a CY22150
// programmable clock generator. It stores the eleven registers that the
// sample-clock programming writes and computes the six output frequencies
// from them, with a set of sanity flags, for its description.

#include "orvan_i2c_device_sim.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace orvan_api_sim::cy22150 {

// Sanity flags of an output.
enum Sanity : uint32_t {
    kRefByQLow = 0x001,        // reference / Q below 250 kHz
    kVcoHigh = 0x002,          // VCO above 400 MHz
    kVcoLow = 0x004,           // VCO below 100 MHz
    kDiv1NLow = 0x008,         // DIV1N below 4 where it divides
    kDiv2NLow = 0x010,         // DIV2N below 4 where it divides
    kPLow = 0x020,             // P below 16
    kPHigh = 0x040,            // P above 1023
    kCrosspointInvalid = 0x080,
    kPumpMismatch = 0x100,     // the charge pump does not fit P
};

enum Output { LCLK1, LCLK2, LCLK3, LCLK4, CLK5, CLK6, kOutputCount };

class Device : public orvan_api_sim::IfI2CDevice {
public:
    static constexpr size_t kRegisterCount = 11;
    // The register addresses in register-file order.
    static constexpr std::array<uint8_t, kRegisterCount> kAddresses = {0x09, 0x0C, 0x12, 0x13, 0x40, 0x41,
                                                                       0x42, 0x44, 0x45, 0x46, 0x47};

    explicit Device(uint8_t address) : m_address(address) {}

    pugi::xml_node describe(pugi::xml_node parent) override;
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    void setReferenceFrequency(uint32_t hz);
    // The output's frequency in Hz (truncated) and its sanity flags.
    std::pair<uint64_t, uint32_t> output(Output which);
    // A register by its address; throws std::runtime_error "Attempt to
    // access invalid address <address>" for an address not in the file.
    uint8_t getRegister(uint8_t address) const;

private:
    enum class State { Idle, Writing, Reading };

    void setRegister(uint8_t address, uint8_t value);
    void handleWrite(uint8_t byte, bool start, bool stop);
    void handleRead(uint8_t& byte, bool start, bool stop);
    double pllFrequency(uint32_t& flags) const;
    double crosspointFrequency(unsigned selection, uint32_t& flags) const;

    mutable std::recursive_mutex m_lock;
    uint8_t m_address;
    State m_state = State::Idle;
    std::optional<uint8_t> m_writePointer;
    bool m_autoIncrement = false;
    std::optional<uint8_t> m_readPointer;
    mutable std::mutex m_registerLock;
    std::array<uint8_t, kRegisterCount> m_registers{};
    uint32_t m_referenceHz = 0;
    uint32_t m_lastSanity = 0;
};

} // namespace orvan_api_sim::cy22150
