// Simulated PCI devices for the driver's user-space OS layer: the IDs the
// hardware-ID property is built from, the bus-number and address
// properties, and a translated resource list of memory ranges (optionally an
// I/O-port range before them). Register accesses go to callbacks, because
// registers have side effects.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simpci {

// The time base of a simulated device: the OS layer's clock (virtual in
// tests).
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t nowMicroseconds() const = 0;
};

// A one-shot alarm of a simulated device on its clock's time base.
class Alarm {
public:
    virtual ~Alarm() = default;
    // Fires once at the given time (an armed alarm is re-armed); a time
    // already passed fires at the clock's next chance.
    virtual void ArmAt(uint64_t microseconds) = 0;
    virtual void Cancel() = 0;
};

// A clock that also fires alarms: what a simulated board with its own
// timing (DMA engines, sample production) runs on.
class Scheduler : public Clock {
public:
    virtual std::unique_ptr<Alarm> NewAlarm(std::function<void()> fire) = 0;
    // Waits until the work the host runs later on behalf of one board (the
    // deferred calls of its interrupts and the work they queue, those queued
    // meanwhile included) is done; another board's work is not waited for.
    // The board is named by its clock. Gives up once none of that work has
    // ended for the given time: false then, true when the work is done. A
    // scheduler that runs everything on the caller's turn has nothing to
    // wait for.
    virtual bool WaitDeferred(const Clock& /*board*/, std::chrono::milliseconds /*quiet*/) { return true; }
};

// A simulated board's own clock over the host's scheduler. It runs with the
// host's clock, and a wait on the board's behalf passes on it at once: the
// wait's time is added to the board's time (as the hardware would have
// moved on meanwhile), and nothing spins. Its alarms fire when the board's
// time reaches them. The time only grows.
class BoardClock : public Scheduler {
public:
    explicit BoardClock(Scheduler& base) : base_(base) {}
    ~BoardClock() override;
    BoardClock(const BoardClock&) = delete;
    BoardClock& operator=(const BoardClock&) = delete;

    uint64_t nowMicroseconds() const override;
    std::unique_ptr<Alarm> NewAlarm(std::function<void()> fire) override;
    // The board's time moves on by the given microseconds at once (armed
    // alarms that fall due meanwhile fire at the host's next chance): a busy
    // wait of the driver between two register accesses.
    void Pass(uint64_t microseconds);
    // A settle time of the board's hardware, which returns once the board
    // has done what it would have done meanwhile: the time moves on from one
    // due alarm to the next, each alarm's step and the host's deferred work
    // it causes (interrupts, the driver's answer to them) run at its own
    // time, and the clock ends the given microseconds on. A host that runs
    // none of the board's steps and none of its deferred work for the quiet
    // limit (5 s unless set) lets the rest of the time pass at once; a slow
    // host whose steps keep running is waited for however long it takes.
    // False when the settle gave up so.
    bool Settle(uint64_t microseconds);
    // Tests: the quiet limit of a settle.
    void SetQuietLimit(std::chrono::milliseconds limit) { quietLimit_.store(limit.count()); }
    // The microseconds passed so far.
    uint64_t Passed() const { return skew_.load(std::memory_order_acquire); }
    // Tests: every expiry waits this long before its step runs (a host that
    // is slow to run the boards' steps).
    void DelayExpiries(std::chrono::microseconds delay) { expiryDelay_.store(delay.count()); }

private:
    class BoardAlarm;
    // With the mutex: moves the board's time on by the microseconds and arms
    // the alarms' host alarms for their due times.
    void PassLocked(uint64_t microseconds);
    // With the mutex: the earliest due time of an armed alarm (UINT64_MAX
    // when none is armed).
    uint64_t NextDueLocked() const;
    Scheduler& base_;
    std::atomic<uint64_t> skew_{0};
    std::atomic<int64_t> expiryDelay_{0};
    std::atomic<int64_t> quietLimit_{5000}; // milliseconds
    std::mutex mutex_; // guards alarms_, their due times, firing_ and stepsRun_
    // An alarm's state changed: armed, cancelled, gone, or its step ended.
    std::condition_variable changed_;
    std::vector<BoardAlarm*> alarms_;
    unsigned firing_ = 0;   // steps running now
    uint64_t stepsRun_ = 0; // steps ended so far
};

// A simulated board's own alarm, which runs the board's step under the
// board's lock. A board ends it with Close before its other state goes:
// from then on an expiry that is already running finds the alarm closed and
// leaves the board alone, and nothing arms it again. ArmAt and Cancel are
// called with the board's lock held.
class BoardStepAlarm {
public:
    BoardStepAlarm(Scheduler& scheduler, std::recursive_mutex& lock, std::function<void()> step);
    ~BoardStepAlarm() { Close(); }
    BoardStepAlarm(const BoardStepAlarm&) = delete;
    BoardStepAlarm& operator=(const BoardStepAlarm&) = delete;

    void ArmAt(uint64_t microseconds);
    void Cancel();
    // Waits for a running expiry; called without the board's lock.
    void Close();

private:
    std::recursive_mutex& lock_;
    std::function<void()> step_;
    bool closed_ = false; // with lock_
    std::unique_ptr<Alarm> alarm_;
};

// Where a board's DMA engines reach host memory by bus address.
class BusMemory {
public:
    virtual ~BusMemory() = default;
    // The host memory of [bus, bus + length) when it lies in one mapped
    // page or one common buffer; null otherwise.
    virtual uint8_t* Translate(uint64_t bus, uint32_t length) const = 0;
};

// Copies to and from host memory, page by page; false when some part of
// the range is not mapped (the parts before it are copied).
bool BusWrite(const BusMemory& memory, uint64_t bus, const uint8_t* data, uint32_t length);
bool BusRead(const BusMemory& memory, uint64_t bus, uint8_t* data, uint32_t length);

// A board's interrupt line. The board sets its level; the OS layer that
// hosts the board is told of every rise and runs the interrupt service
// while the line stays up.
class InterruptLine {
public:
    void Set(bool level);
    bool Level() const;
    void Connect(std::function<void()> onRise);
    void Disconnect();
    unsigned Rises() const;

private:
    mutable std::mutex mutex_;
    bool level_ = false;
    unsigned rises_ = 0;
    std::function<void()> onRise_;
};

// One memory BAR: its length and what its registers do. An access the
// callbacks do not handle reads 0 and ignores writes.
struct Bar {
    uint32_t length = 0x1000;
    std::function<uint32_t(uint32_t offset)> read32;
    std::function<void(uint32_t offset, uint32_t value)> write32;
    // Byte copies; without them the 32-bit callbacks are used word by word.
    std::function<void(uint32_t offset, uint8_t* buffer, uint32_t length)> readBytes;
    std::function<void(uint32_t offset, const uint8_t* buffer, uint32_t length)> writeBytes;

    // A BAR whose 32-bit accesses go to the two callbacks.
    static Bar Of(uint32_t length, std::function<uint32_t(uint32_t)> read,
                  std::function<void(uint32_t, uint32_t)> write);

    uint32_t Read32(uint32_t offset) const;
    void Write32(uint32_t offset, uint32_t value) const;
    void ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t length) const;
    void WriteBytes(uint32_t offset, const uint8_t* buffer, uint32_t length) const;
};

// Resource types of the translated list.
enum class ResourceType : uint32_t { Port = 1, Interrupt = 2, Memory = 3 };

struct Resource {
    ResourceType type = ResourceType::Memory;
    uint64_t start = 0;
    uint32_t length = 0;
    int bar = -1; // memory ranges: index into Device::bars
};

struct Device {
    uint16_t vendorId = 0x1172;
    uint16_t deviceId = 0x0DE4;
    uint32_t subsystemId = 0;
    uint8_t revision = 0;
    // The hardware-ID property as given, instead of the one built from the IDs.
    std::optional<std::vector<uint8_t>> rawHardwareId;
    // Answers of the bus-number and address properties (device << 16 | function).
    uint32_t busNumber = 0;
    uint32_t address = 0;
    // The device's properties cannot be queried (the framework call fails).
    bool propertiesUnavailable = false;
    // An I/O-port range listed before the memory ranges.
    bool ioPortFirst = false;
    std::vector<Bar> bars;
    // The board's interrupt line (none: the board raises no interrupt).
    std::shared_ptr<InterruptLine> interrupt;
    // The board's own clock, on which the host passes the driver's busy
    // waits for the board (none: a busy wait takes its time).
    std::shared_ptr<BoardClock> clock;

    // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx&REV_xx" and a second, shorter
    // string, as a UTF-16LE multi-string.
    std::vector<uint8_t> HardwareIdProperty() const;
    // The translated resources: the optional port range, then one memory
    // range per BAR at distinct bus addresses.
    std::vector<Resource> Resources() const;
};

// The UTF-16LE multi-string of the given texts (each terminated, then one
// more terminator).
std::vector<uint8_t> Utf16Multi(const std::vector<std::u16string>& texts);
std::vector<uint8_t> Utf16Multi(const std::vector<std::string>& texts);

// The board reset register of BAR 1 at offset 8: a write of the reset bits
// keeps them set for a chosen time on the device's clock (or for ever).
class ResetRegister {
public:
    static constexpr uint32_t kOffset = 8;
    static constexpr uint32_t kBusyBits = 0x1111;
    static constexpr uint64_t kForever = UINT64_MAX;

    ResetRegister(const Clock& clock, uint64_t busyMicroseconds) : clock_(clock), busy_(busyMicroseconds) {}

    uint32_t Read() const;
    void Write(uint32_t value);
    void SetBusyMicroseconds(uint64_t busy) { busy_ = busy; }
    unsigned Writes() const { return writes_; }
    unsigned Reads() const { return reads_; }

private:
    const Clock& clock_;
    uint64_t busy_;
    uint64_t since_ = 0;
    uint32_t bits_ = 0;
    unsigned writes_ = 0;
    mutable unsigned reads_ = 0;
};

// A register file BAR: every register reads back what was written; writes
// and reads are counted per offset. A hook may claim an offset first.
class RegisterFile {
public:
    explicit RegisterFile(uint32_t length = 0x1000) : words_(length / 4) {}
    Bar MakeBar();
    uint32_t& At(uint32_t offset) { return words_.at(offset / 4); }
    unsigned WritesAt(uint32_t offset) const;
    // Offset-specific behaviour; a hook that returns true has handled the access.
    std::function<bool(uint32_t offset, uint32_t& value)> readHook;
    std::function<bool(uint32_t offset, uint32_t value)> writeHook;
    std::vector<std::pair<uint32_t, uint32_t>> writeLog;

private:
    std::vector<uint32_t> words_;
};

} // namespace simpci
