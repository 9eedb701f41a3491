#pragma once
// A CAN bus with simulated signal-conditioning modules on it, for the host
// port of the in-process host (HostCANPort): the modules answer the scan
// request and the configuration requests, keep the commands sent to them,
// and send their data and synchronisation frames as the bus's clock moves
// on. Modules are described in code or read from a bus file:
//
//   <canbus baud="500000" baudrates="50 100 125 250 500 1000">
//     <module serial="200101" address="5" code="13" range="0" info="0"
//             hw="1" rate="0" rate3="11" format="4"
//             available="2 3 10 5 9 8 50" selected="8 8 9 9 10 10 50 50">
//       <channel index="0" source="sine" offset="32768" amplitude="16000" period="2"/>
//     </module>
//   </canbus>
//
// Optional module attributes: baud (bit/s, default the bus's), led,
// silent="true". Channel sources: constant (value), ramp (start, step per
// second) and sine (offset, amplitude, period in seconds), all in raw
// counts 0-65535.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host/harness.h"

namespace keld::sim {

using host::harness::CanFrame;

class BusFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SourceKind { Constant, Ramp, Sine };

struct RawSource {
    SourceKind kind = SourceKind::Constant;
    double a = 32768;  // constant: the value; ramp: start; sine: offset
    double b = 0;      // ramp: counts per second; sine: amplitude
    double c = 1;      // sine: period in seconds
    // The raw value at time t (seconds), held to 0-65535.
    uint16_t At(double seconds) const;
};

struct ModuleConfig {
    int32_t serialNumber = 200000;
    int32_t canAddress = 0;
    uint8_t moduleCode = 13;
    uint8_t rangeCode = 0;
    uint8_t moduleInfo = 0;
    uint8_t hwRevision = 1;
    uint8_t sampleRateCode = 0;   // KELD2 generation
    uint8_t sampleRateCode3 = 0;  // KELD3 generation
    uint8_t dataFormat = 0;       // bit 0 Motorola, 1 extended, 2 by address, 3 sends sync
    std::array<uint8_t, 7> availableRanges{};
    std::array<uint8_t, 8> selectedRanges{};
    std::array<RawSource, 8> sources{};
    int32_t baudRate = 0;  // bit/s; 0: the bus's rate when added
    uint8_t ledMode = 0;
    // The measurement bus: after the two RS485 frames (RS485Frames.h) the
    // module sends its data and sync frames on RS485, no longer on CAN, and
    // still answers its configuration on CAN.
    bool rs485 = false;
};

// What a module does wrong on request.
struct ModuleFaults {
    bool silent = false;        // hears and sends nothing
    uint64_t silentFromMs = 0;  // silent from that time of the bus clock on (0: never)
    int dropReplies = 0;        // the next n replies are not sent
    int shortReplies = 0;       // the next n replies lose their last byte
    bool invalid = false;       // every frame it sends carries valid = false
};

// The period of a rate code in milliseconds; 0 for "Off" and "Sync".
uint32_t RatePeriodMs(uint8_t rateCode);
// The rate in bit/s of a module baud code; 0 for a code without rate.
int32_t BaudOfCode(uint8_t code);

class ModuleBus final : public host::harness::CanBus {
public:
    explicit ModuleBus(const platform::Clock& clock, int32_t baudRate = 500000);
    // The bus of a file; raises BusFileError with the reason.
    static std::unique_ptr<ModuleBus> FromFile(const std::string& file, const platform::Clock& clock);
    static std::unique_ptr<ModuleBus> FromXml(const std::string& xml, const platform::Clock& clock);

    // Index of the new module.
    int AddModule(const ModuleConfig& config);
    int ModuleCount() const;
    ModuleConfig Module(int index) const;
    ModuleFaults Faults(int index) const;
    void SetFaults(int index, const ModuleFaults& faults);
    // The scan request comes back once more, as a frame received, after
    // the modules' replies.
    void SetEchoScanRequest(bool echo);
    // A frame from outside the module plan: id (t << 25) | low, 8 bytes.
    void InjectForeignFrame(uint32_t t, uint32_t low = 0x100);
    // Frames sent on the bus that no module understood.
    std::vector<CanFrame> UnknownFrames() const;
    // Every frame the host wrote, in order.
    std::vector<CanFrame> Written() const;
    // Data and sync frames produced so far.
    int64_t ProducedFrames() const;

    // CanBus
    void Transmit(const CanFrame& frame) override;
    bool Receive(CanFrame& frame) override;
    int32_t Pending() const override;
    std::vector<int32_t> BaudRatesKbaud() const override;
    void SetBaudRate(int32_t bitsPerSecond) override;
    int32_t BaudRate() const override;
    void SetActive(bool active) override;
    int32_t ErrorCount() const override;
    void SetBaudRates(std::vector<int32_t> kbaud);
    bool Active() const;

private:
    struct SimModule {
        ModuleConfig config;
        ModuleFaults faults;
        uint64_t nextDataMs = 0;
        bool started = false;
        uint32_t syncCount = 0;
        bool rs485First = false;  // the first RS485 frame came last
    };
    // Frames due up to the clock's present time.
    void ProduceLocked() const;
    bool HearsLocked(const SimModule& module) const;
    // Whether it hears and sends at that time of the bus clock.
    bool HearsLocked(const SimModule& module, uint64_t ms) const;
    void ReplyLocked(SimModule& module, uint32_t id, std::vector<uint8_t> bytes) const;
    void SendDataLocked(const SimModule& module, uint64_t ms) const;
    void PushLocked(uint32_t id, const std::vector<uint8_t>& bytes, bool valid, uint64_t ms) const;
    uint8_t& RateOf(SimModule& module) const;

    const platform::Clock& clock_;
    mutable std::mutex mutex_;
    mutable std::vector<SimModule> modules_;
    mutable std::deque<CanFrame> received_;
    mutable uint64_t producedUpTo_ = 0;
    mutable int64_t produced_ = 0;
    std::vector<CanFrame> unknown_;
    std::vector<CanFrame> written_;
    std::vector<int32_t> rates_{50, 100, 125, 250, 500, 1000};
    int32_t baud_;
    bool active_ = false;
    bool echoScan_ = false;
};

}  // namespace keld::sim
