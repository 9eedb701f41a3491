/*
 * Simulates CAN modules without a thread of its own: frames come into being when a caller enters a
 * method that runs ProduceLocked(), which catches up with the clock. Data, sync frames and replies
 * share the one queue received_, which Receive() empties from the front. Transmit() matches a host
 * frame against the module ids, then changes a module's configuration or queues its reply.
 * Whatever alters what modules send must run ProduceLocked() first, so that frames already due
 * still go out under the old state. Public methods take mutex_ once and call the Locked helpers,
 * which must not take it again because std::mutex is not recursive. FromXml() builds a bus through
 * these same public methods.
 */
#include "ModuleSim.h"

#include "RS485Frames.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace keld::sim {

namespace {

constexpr uint32_t kBroadcast = 0x1C000000u;
constexpr uint32_t kSerialData = 0x1E000000u;

// These two codes keep their rate in sampleRateCode3, all others in sampleRateCode; RateOf() and
// AddModule() both depend on this split.
bool IsKeld3(const ModuleConfig& c) { return c.moduleCode == 12 || c.moduleCode == 13; }

// Doubling the serial number leaves the odd id above it free as the module's second configuration
// id. Serial 200101 gives 0x1C061B4A and 0x1C061B4B.
uint32_t ConfigId(const ModuleConfig& c) { return kBroadcast + 2u * static_cast<uint32_t>(c.serialNumber); }

}  // namespace

// The ramp wraps while the sine clips. A ramp from 0 with step 1000 stands at 70000 after 70 s and
// reads 4464; a sine that swings past either end stays at 0 or 65535. A falling ramp is held at 0
// once it goes negative, since fmod keeps the sign.
uint16_t RawSource::At(double seconds) const
{
    double value = a;
    switch (kind) {
    case SourceKind::Constant: break;
    case SourceKind::Ramp: value = std::fmod(a + b * seconds, 65536.0); break;
    case SourceKind::Sine:
        value = a + b * std::sin(2.0 * std::numbers::pi * seconds / (c > 0 ? c : 1.0));
        break;
    }
    return static_cast<uint16_t>(std::clamp(std::floor(value), 0.0, 65535.0));
}

// A period of 0 means the module has no timer of its own, and ProduceLocked() passes over it. Code
// 11 gives 100 ms; codes above 15 run at 1 ms like code 15.
uint32_t RatePeriodMs(uint8_t rateCode)
{
    static constexpr uint32_t kPeriods[16] = {0,    0,    100000, 50000, 20000, 10000, 5000, 2000,
                                              1000, 500,  200,    100,   50,    20,    10,   1};
    return rateCode < 16 ? kPeriods[rateCode] : 1;
}

// Transmit() uses the 0 result to reject a baud command, so code 5 or 8 changes no module and the
// frame counts as unknown.
int32_t BaudOfCode(uint8_t code)
{
    switch (code) {
    case 0: return 50000;
    case 1: return 100000;
    case 2: return 125000;
    case 3: return 200000;
    case 4: return 250000;
    case 6: return 500000;
    case 7: return 1000000;
    default: return 0;
    }
}

// The clock is kept by reference and must outlive the bus.
ModuleBus::ModuleBus(const platform::Clock& clock, int32_t baudRate)
    : clock_(clock), producedUpTo_(clock.NowMilliseconds()), baud_(baudRate)
{
}

int ModuleBus::AddModule(const ModuleConfig& config)
{
    std::lock_guard lock(mutex_);
    // Catching up before the module joins keeps a new sync follower from sending data for sync
    // frames that were due before it existed.
    ProduceLocked();
    SimModule module;
    module.config = config;
    if (module.config.baudRate == 0)
        module.config.baudRate = baud_;
    const uint32_t period = RatePeriodMs(IsKeld3(config) ? config.sampleRateCode3 : config.sampleRateCode);
    // The first frame comes one full period after joining, not at once.
    module.nextDataMs = clock_.NowMilliseconds() + period;
    modules_.push_back(module);
    // Modules are never removed, so an index stays valid for the life of the bus.
    return static_cast<int>(modules_.size()) - 1;
}

int ModuleBus::ModuleCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(modules_.size());
}

ModuleConfig ModuleBus::Module(int index) const
{
    std::lock_guard lock(mutex_);
    // at() raises std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // is caught the same way.
    return modules_.at(static_cast<size_t>(index)).config;
}

// ReplyLocked() counts dropReplies and shortReplies down, so the copy returned shows how many are
// still to come.
ModuleFaults ModuleBus::Faults(int index) const
{
    std::lock_guard lock(mutex_);
    return modules_.at(static_cast<size_t>(index)).faults;
}

void ModuleBus::SetFaults(int index, const ModuleFaults& faults)
{
    std::lock_guard lock(mutex_);
    // Frames due before this moment still go out under the old faults.
    ProduceLocked();
    modules_.at(static_cast<size_t>(index)).faults = faults;
}

void ModuleBus::SetEchoScanRequest(bool echo)
{
    std::lock_guard lock(mutex_);
    echoScan_ = echo;
}

void ModuleBus::InjectForeignFrame(uint32_t t, uint32_t low)
{
    std::lock_guard lock(mutex_);
    ProduceLocked();
    // The 4 bits of t sit above the 25 bits of low, together a 29-bit id: t = 1 with low = 0x100
    // gives 0x02000100.
    PushLocked(((t & 0xFu) << 25) | (low & 0x1FFFFFFu), {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, true,
               clock_.NowMilliseconds());
}

std::vector<CanFrame> ModuleBus::UnknownFrames() const
{
    std::lock_guard lock(mutex_);
    return unknown_;
}

std::vector<CanFrame> ModuleBus::Written() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

// Counts data and sync frames at the moment they are queued, whether or not they have been
// received; replies and injected frames are not included.
int64_t ModuleBus::ProducedFrames() const
{
    std::lock_guard lock(mutex_);
    ProduceLocked();
    return produced_;
}

bool ModuleBus::HearsLocked(const SimModule& module) const { return HearsLocked(module, clock_.NowMilliseconds()); }

bool ModuleBus::HearsLocked(const SimModule& module, uint64_t ms) const
{
    // The start of silence is compared with the time asked about, not with the present, so a
    // backlog produced late still stops at the right frame. The silent flag and the baud rates
    // have no such history, which is why their setters produce first.
    if (module.faults.silentFromMs > 0 && ms >= module.faults.silentFromMs)
        return false;
    return !module.faults.silent && module.config.baudRate == baud_;
}

// Returns a reference so that the configuration write in Transmit() lands in the field that the
// module's generation reads.
uint8_t& ModuleBus::RateOf(SimModule& module) const
{
    return IsKeld3(module.config) ? module.config.sampleRateCode3 : module.config.sampleRateCode;
}

void ModuleBus::PushLocked(uint32_t id, const std::vector<uint8_t>& bytes, bool valid, uint64_t ms) const
{
    CanFrame frame;
    frame.timestamp = static_cast<double>(ms) / 1000.0;
    frame.id = id;
    // Anything past 8 bytes is cut off, the limit of a classic CAN frame.
    frame.length = static_cast<uint8_t>(std::min<size_t>(bytes.size(), 8));
    std::copy_n(bytes.begin(), frame.length, frame.data.begin());
    frame.valid = valid;
    received_.push_back(frame);
}

void ModuleBus::ReplyLocked(SimModule& module, uint32_t id, std::vector<uint8_t> bytes) const
{
    // Dropping is tested first, so a dropped reply does not use up a short one. With both counts
    // at 1, the first reply vanishes and the second loses its last byte.
    if (module.faults.dropReplies > 0) {
        --module.faults.dropReplies;
        return;
    }
    if (module.faults.shortReplies > 0 && !bytes.empty()) {
        --module.faults.shortReplies;
        bytes.pop_back();
    }
    PushLocked(id, bytes, !module.faults.invalid, clock_.NowMilliseconds());
}

void ModuleBus::SendDataLocked(const SimModule& module, uint64_t ms) const
{
    const ModuleConfig& c = module.config;
    if (c.rs485)
        return;  // its data go on the RS485 line
    uint32_t id = 0;
    // By address the id is twice canAddress, which keeps bit 0 free for the second frame: address
    // 5 sends on 10 and 11. Without the extended bit the mask cuts the id to 11 bits, so address
    // 1025 comes out as 2.
    if (c.dataFormat & 0x04) {
        id = 2u * static_cast<uint32_t>(c.canAddress);
        id &= (c.dataFormat & 0x02) ? 0x1FFFFFFu : 0x7FEu;
    } else {
        id = kSerialData + 2u * static_cast<uint32_t>(c.serialNumber);
    }
    const bool motorola = (c.dataFormat & 0x01) != 0;
    // One time serves both halves, so the eight channels are sampled at the same instant.
    const double seconds = static_cast<double>(ms) / 1000.0;
    for (uint32_t half = 0; half < 2; ++half) {
        std::vector<uint8_t> bytes(8);
        for (size_t k = 0; k < 4; ++k) {
            const uint16_t raw = c.sources[half * 4 + k].At(seconds);
            // Raw 0x1234 goes out as 12 34 in Motorola order and as 34 12 otherwise.
            bytes[2 * k] = static_cast<uint8_t>(motorola ? raw >> 8 : raw);
            bytes[2 * k + 1] = static_cast<uint8_t>(motorola ? raw : raw >> 8);
        }
        PushLocked(id + half, bytes, !module.faults.invalid, ms);
        ++produced_;
    }
}

// Sends one due module per pass, earliest first, so the data and sync frames stay in time order
// even when the clock has jumped far ahead. Each is stamped with its due time: with a period of
// 100 ms, a due time of 100 and a clock at 350, frames appear for 100, 200 and 300, and the next
// is due at 400.
void ModuleBus::ProduceLocked() const
{
    const uint64_t now = clock_.NowMilliseconds();
    for (;;) {
        // The module whose next frame is due first (the lowest index of equals).
        SimModule* next = nullptr;
        for (SimModule& module : modules_) {
            const uint32_t period = RatePeriodMs(RateOf(module));
            if (period == 0 || module.nextDataMs > now)
                continue;
            if (!next || module.nextDataMs < next->nextDataMs)
                next = &module;
        }
        if (!next)
            break;
        const uint64_t at = next->nextDataMs;
        // The due time moves on before the module is tested for silence. Otherwise a silent module
        // would stay due and this loop would never end. Adding to the old due time rather than to
        // now keeps the period free of drift.
        next->nextDataMs += RatePeriodMs(RateOf(*next));
        if (!HearsLocked(*next, at) || next->config.rs485)
            continue;
        if (next->config.dataFormat & 0x08) {
            // The number runs from 1 to 199999 and starts over. Twice that stays below 400000, so
            // a sync id cannot meet the configuration id of a module with serial 200000 or higher.
            const uint32_t n = next->syncCount++ % 199999u + 1u;
            PushLocked(kBroadcast + 2u * n, {}, !next->faults.invalid, at);
            ++produced_;
        }
        SendDataLocked(*next, at);
        // Modules with rate code 1 have no period and send only here, stamped with the time of the
        // sync frame. The queue then holds the sync frame, its sender's data and the followers'
        // data, in that order.
        if (next->config.dataFormat & 0x08)
            for (SimModule& follower : modules_)
                if (&follower != next && RateOf(follower) == 1 && HearsLocked(follower, at))
                    SendDataLocked(follower, at);
    }
    producedUpTo_ = now;
}

void ModuleBus::Transmit(const CanFrame& frame)
{
    std::lock_guard lock(mutex_);
    // Data due before the command must be queued ahead of its replies and under the settings the
    // command is about to change.
    ProduceLocked();
    written_.push_back(frame);
    // An empty frame gets a type that matches no command.
    const uint8_t type = frame.length > 0 ? frame.data[0] : 0xFF;
    bool known = false;
    if (frame.id == kBroadcast) {
        if (frame.length == 1 && type == 0) {
            known = true;
            for (SimModule& module : modules_) {
                if (!HearsLocked(module))
                    continue;
                const ModuleConfig& c = module.config;
                const auto address = static_cast<uint32_t>(c.canAddress);
                // The address travels low byte first in three bytes: 0x012345 becomes 45 23 01.
                ReplyLocked(module, ConfigId(c),
                            {0, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), c.moduleCode,
                             c.rangeCode, c.moduleInfo, c.hwRevision});
            }
            // Queued directly and not through ReplyLocked(), so module faults do not touch the
            // echo.
            if (echoScan_)
                PushLocked(kBroadcast, {0}, true, clock_.NowMilliseconds());
        } else if (frame.length == 2 && type == 7 && BaudOfCode(frame.data[1]) != 0) {
            known = true;
            // The bus itself keeps its rate. Modules moved from 500000 to 250000 fall silent until
            // SetBaudRate() brings the bus to 250000 as well.
            for (SimModule& module : modules_)
                if (HearsLocked(module))
                    module.config.baudRate = BaudOfCode(frame.data[1]);
        }
    } else {
        // The search does not stop at the first match, so modules sharing a serial number all act
        // on the frame.
        for (SimModule& module : modules_) {
            ModuleConfig& c = module.config;
            const uint32_t id = ConfigId(c);
            if (frame.id != id && frame.id != id + 1)
                continue;
            if (!HearsLocked(module)) {
                known = true;  // for a module that is there but does not hear
                continue;
            }
            const bool second = frame.id == id + 1;
            const auto address = static_cast<uint32_t>(c.canAddress);
            // the RS485 switch takes its second frame only right after the first
            const bool afterFirst = module.rs485First;
            module.rs485First = false;
            const auto isFrame = [&](size_t i) {
                return frame.length == 8 && !second && std::equal(frame.data.begin(), frame.data.end(),
                                                                   keld::kRS485FrameData[i].begin());
            };
            if (isFrame(0)) {
                module.rs485First = true;
                known = true;
            } else if (isFrame(1) && afterFirst) {
                // No command sets this back; the module keeps answering on CAN but
                // SendDataLocked() sends nothing more for it.
                c.rs485 = true;
                known = true;
            } else if (frame.length == 1 && type == 1 && !second) {
                ReplyLocked(module, id,
                            {1, RateOf(module), uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                             c.dataFormat});
                known = true;
            } else if (frame.length == 1 && type == 3 && !second) {
                std::vector<uint8_t> bytes{3};
                // The type byte and the seven ranges exactly fill a frame.
                bytes.insert(bytes.end(), c.availableRanges.begin(), c.availableRanges.end());
                ReplyLocked(module, id, bytes);
                known = true;
            } else if (frame.length == 1 && type == 4) {
                // The even id reads entries 0-3 and the odd id entries 4-7; the reply comes back
                // on the id that asked.
                const size_t first = second ? 4 : 0;
                ReplyLocked(module, frame.id,
                            {4, c.selectedRanges[first], c.selectedRanges[first + 1], c.selectedRanges[first + 2],
                             c.selectedRanges[first + 3]});
                known = true;
            } else if (frame.length == 6 && type == 2 && !second) {
                RateOf(module) = frame.data[1];
                c.canAddress = int32_t(frame.data[2]) | int32_t(frame.data[3]) << 8 | int32_t(frame.data[4]) << 16;
                c.dataFormat = frame.data[5];
                // The old due time must not survive a rate change. A module that was off has one
                // lying in the past, and ProduceLocked() would send frames for the whole gap; one
                // coming from a 100 s period could wait that long before its first frame at the
                // new rate.
                module.nextDataMs = clock_.NowMilliseconds() + RatePeriodMs(RateOf(module));
                known = true;
            } else if (frame.length == 5 && type == 5) {
                // The codes are stored as sent, without a check against availableRanges, and no
                // reply is queued.
                std::copy_n(frame.data.begin() + 1, 4, c.selectedRanges.begin() + (second ? 4 : 0));
                known = true;
            } else if (frame.length == 2 && type == 6 && !second) {
                c.ledMode = frame.data[1];
                known = true;
            }
        }
    }
    // Reached for commands no module recognised and for ids nobody owns. A frame for a module that
    // does not hear was marked known above and stays out of this list.
    if (!known)
        unknown_.push_back(frame);
}

// Polling is what moves the simulation on: due frames are produced before the queue is tested for
// being empty. On false, frame is left as it was.
bool ModuleBus::Receive(CanFrame& frame)
{
    std::lock_guard lock(mutex_);
    ProduceLocked();
    if (received_.empty())
        return false;
    frame = received_.front();
    received_.pop_front();
    return true;
}

int32_t ModuleBus::Pending() const
{
    std::lock_guard lock(mutex_);
    ProduceLocked();
    return static_cast<int32_t>(received_.size());
}

std::vector<int32_t> ModuleBus::BaudRatesKbaud() const
{
    std::lock_guard lock(mutex_);
    return rates_;
}

// This is only the list that BaudRatesKbaud() hands out; SetBaudRate() does not check against it.
void ModuleBus::SetBaudRates(std::vector<int32_t> kbaud)
{
    std::lock_guard lock(mutex_);
    rates_ = std::move(kbaud);
}

void ModuleBus::SetBaudRate(int32_t bitsPerSecond)
{
    std::lock_guard lock(mutex_);
    // HearsLocked() compares with the present baud_, so frames due under the old rate have to be
    // produced before it changes.
    ProduceLocked();
    baud_ = bitsPerSecond;
}

int32_t ModuleBus::BaudRate() const
{
    std::lock_guard lock(mutex_);
    return baud_;
}

// Only keeps the flag for Active(); modules send and answer whatever its state.
void ModuleBus::SetActive(bool active)
{
    std::lock_guard lock(mutex_);
    active_ = active;
}

bool ModuleBus::Active() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

// Faulty frames show up through valid = false on the frame, not through this count.
int32_t ModuleBus::ErrorCount() const { return 0; }

// ---- bus files ------------------------------------------------------------------

namespace {

// Base 0 lets the file use hexadecimal: "0x10" reads as 16, and a leading zero means octal, so
// "010" reads as 8. The test on *end refuses trailing characters such as in "12ms".
long Number(const pugi::xml_node& node, const char* name, long fallback, long low, long high)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return fallback;
    const std::string text = attribute.value();
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end || value < low || value > high)
        throw BusFileError(std::string("<") + node.name() + "> " + name + "=\"" + text + "\" is not a number from " +
                           std::to_string(low) + " to " + std::to_string(high));
    return value;
}

double Real(const pugi::xml_node& node, const char* name, double fallback)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return fallback;
    const std::string text = attribute.value();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", which isfinite() turns away.
    if (text.empty() || *end || !std::isfinite(value))
        throw BusFileError(std::string("<") + node.name() + "> " + name + "=\"" + text + "\" is not a number");
    return value;
}

// Reads a list of up to N decimal codes and leaves the rest 0: "2 3 10" read for seven gives 2 3
// 10 0 0 0 0. An absent attribute gives all zeros.
template <size_t N>
std::array<uint8_t, N> Codes(const pugi::xml_node& node, const char* name)
{
    std::array<uint8_t, N> codes{};
    std::istringstream in(node.attribute(name).value());
    long value = 0;
    size_t count = 0;
    while (in >> value) {
        if (count == N || value < 0 || value > 255)
            throw BusFileError(std::string("<module> ") + name + " holds more than " + std::to_string(N) +
                               " codes or one outside 0-255");
        codes[count++] = static_cast<uint8_t>(value);
    }
    // The loop ends both at the end of the text and at something that is no number; only the first
    // sets eof, so "2 x" is refused here.
    if (!in.eof())
        throw BusFileError(std::string("<module> ") + name + " is not a list of numbers");
    return codes;
}

}  // namespace

// Raises BusFileError at the first bad value; the unique_ptr then frees the half-built bus, so a
// caller gets a complete bus or none.
std::unique_ptr<ModuleBus> ModuleBus::FromXml(const std::string& xml, const platform::Clock& clock)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_string(xml.c_str());
    if (!parsed)
        throw BusFileError(std::string("not an XML document: ") + parsed.description());
    const pugi::xml_node root = document.child("canbus");
    if (!root)
        throw BusFileError("no <canbus> element");
    auto bus = std::make_unique<ModuleBus>(clock, static_cast<int32_t>(Number(root, "baud", 500000, 1, 10000000)));
    if (root.attribute("baudrates")) {
        std::vector<int32_t> rates;
        std::istringstream in(root.attribute("baudrates").value());
        long value = 0;
        while (in >> value)
            rates.push_back(static_cast<int32_t>(value));
        if (!in.eof() || rates.empty())
            throw BusFileError("<canbus> baudrates is not a list of numbers");
        bus->SetBaudRates(rates);
    }
    for (const pugi::xml_node& node : root.children("module")) {
        ModuleConfig c;
        c.serialNumber = static_cast<int32_t>(Number(node, "serial", -1, 200000, 0x7FFFFFF));
        c.canAddress = static_cast<int32_t>(Number(node, "address", 0, 0, 0xFFFFFF));
        c.moduleCode = static_cast<uint8_t>(Number(node, "code", 13, 0, 255));
        c.rangeCode = static_cast<uint8_t>(Number(node, "range", 0, 0, 255));
        c.moduleInfo = static_cast<uint8_t>(Number(node, "info", 0, 0, 255));
        c.hwRevision = static_cast<uint8_t>(Number(node, "hw", 1, 0, 255));
        c.sampleRateCode = static_cast<uint8_t>(Number(node, "rate", 0, 0, 255));
        c.sampleRateCode3 = static_cast<uint8_t>(Number(node, "rate3", 0, 0, 255));
        c.dataFormat = static_cast<uint8_t>(Number(node, "format", 0, 0, 255));
        // Absent or 0 leaves the choice to AddModule(), which puts in the rate of the bus.
        c.baudRate = static_cast<int32_t>(Number(node, "baud", 0, 0, 10000000));
        c.ledMode = static_cast<uint8_t>(Number(node, "led", 0, 0, 255));
        c.availableRanges = Codes<7>(node, "available");
        c.selectedRanges = Codes<8>(node, "selected");
        for (const pugi::xml_node& channel : node.children("channel")) {
            const long index = Number(channel, "index", -1, 0, 7);
            // Channels not named in the file keep the constant 32768 of RawSource, and a repeated
            // index overwrites the earlier source.
            RawSource& s = c.sources[static_cast<size_t>(index)];
            const std::string kind = channel.attribute("source").as_string("constant");
            if (kind == "constant") {
                s = {SourceKind::Constant, Real(channel, "value", 32768), 0, 1};
            } else if (kind == "ramp") {
                s = {SourceKind::Ramp, Real(channel, "start", 0), Real(channel, "step", 1000), 1};
            } else if (kind == "sine") {
                s = {SourceKind::Sine, Real(channel, "offset", 32768), Real(channel, "amplitude", 16384),
                     Real(channel, "period", 1)};
                // Refused here because RawSource::At() would quietly use a period of 1 s instead.
                if (s.c <= 0)
                    throw BusFileError("<channel> period must be above 0");
            } else {
                throw BusFileError("<channel> source \"" + kind + "\" is none of constant, ramp, sine");
            }
        }
        const int index = bus->AddModule(c);
        ModuleFaults faults;
        faults.silent = node.attribute("silent").as_bool(false);
        // silent-after="SECONDS": the module stops answering and sending then.
        if (node.attribute("silent-after")) {
            const double after = node.attribute("silent-after").as_double(-1);
            // Written as a negation so that NaN fails too; text that is no number reads as 0 and
            // is refused as well.
            if (!(after > 0))
                throw BusFileError("<module> silent-after must be a number of seconds above 0");
            // Rounded to whole milliseconds, so 1.5 becomes 1500. HearsLocked() compares this with
            // the clock's own reading, not with the time since the file was loaded.
            faults.silentFromMs = static_cast<uint64_t>(after * 1000.0 + 0.5);
        }
        // Faults are set through the index, so the module has to be added first.
        if (faults.silent || faults.silentFromMs > 0)
            bus->SetFaults(index, faults);
    }
    return bus;
}

std::unique_ptr<ModuleBus> ModuleBus::FromFile(const std::string& file, const platform::Clock& clock)
{
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        throw BusFileError("cannot read the bus file " + file);
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, got);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before fclose.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        throw BusFileError("cannot read the bus file " + file);
    try {
        return FromXml(text, clock);
    } catch (const BusFileError& e) {
        // Puts the file name in front of the reason, since FromXml() knows only the text.
        throw BusFileError(file + ": " + e.what());
    }
}

}  // namespace keld::sim
