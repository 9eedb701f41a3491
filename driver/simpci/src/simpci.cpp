// Simulated PCI devices.
#include "simpci.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace simpci {

// ---- A board's own clock ---------------------------------------------------------

// An alarm on the board's time over one of the host's alarms: armed for the
// host's time at which the board's time reaches its due time, and armed
// again for an earlier host time whenever the board's time moves on.
class BoardClock::BoardAlarm : public Alarm {
public:
    BoardAlarm(BoardClock& clock, std::function<void()> fire) : clock_(clock), fire_(std::move(fire))
    {
        inner_ = clock_.base_.NewAlarm([this] { Expired(); });
        std::lock_guard<std::mutex> lock(clock_.mutex_);
        clock_.alarms_.push_back(this);
    }
    ~BoardAlarm() override
    {
        {
            std::lock_guard<std::mutex> lock(clock_.mutex_);
            std::erase(clock_.alarms_, this);
            SetArmed(false);
        }
        clock_.changed_.notify_all();
        inner_.reset(); // waits for a running expiry
    }
    void ArmAt(uint64_t microseconds) override
    {
        // A board arms again for the time it is armed for at nearly every
        // register access: nothing to change, no lock to take. Seen without
        // the lock, the arming takes effect at that read, before an expiry
        // or a cancel that follows it.
        if (microseconds != kNotArmed && armedFor_.load(std::memory_order_acquire) == microseconds)
            return;
        {
            std::lock_guard<std::mutex> lock(clock_.mutex_);
            due_ = microseconds;
            SetArmed(true);
            ArmInnerLocked();
        }
        clock_.changed_.notify_all();
    }
    void Cancel() override
    {
        {
            std::lock_guard<std::mutex> lock(clock_.mutex_);
            SetArmed(false);
            inner_->Cancel();
        }
        clock_.changed_.notify_all();
    }
    // With the clock's mutex.
    void ArmInnerLocked()
    {
        const uint64_t skew = clock_.skew_.load(std::memory_order_acquire);
        inner_->ArmAt(due_ > skew ? due_ - skew : 0);
    }
    bool Armed() const { return armed_; }
    uint64_t Due() const { return due_; }

private:
    void Expired()
    {
        {
            std::lock_guard<std::mutex> lock(clock_.mutex_);
            // An expiry of an arming overtaken meanwhile (the alarm was
            // cancelled, or armed again for a later time) is not the board's.
            if (!armed_)
                return;
            if (clock_.nowMicroseconds() < due_) {
                ArmInnerLocked();
                return;
            }
            SetArmed(false);
            ++clock_.firing_;
        }
        if (const int64_t delay = clock_.expiryDelay_.load(); delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        fire_();
        {
            std::lock_guard<std::mutex> lock(clock_.mutex_);
            --clock_.firing_;
            ++clock_.stepsRun_;
        }
        clock_.changed_.notify_all();
    }
    // With the clock's mutex.
    void SetArmed(bool armed)
    {
        armed_ = armed;
        armedFor_.store(armed ? due_ : kNotArmed, std::memory_order_release);
    }
    static constexpr uint64_t kNotArmed = UINT64_MAX;

    BoardClock& clock_;
    std::function<void()> fire_;
    std::unique_ptr<Alarm> inner_;
    uint64_t due_ = 0;
    bool armed_ = false;
    std::atomic<uint64_t> armedFor_{kNotArmed}; // due_ while armed, for ArmAt's look without the lock
};

BoardClock::~BoardClock() = default;

uint64_t BoardClock::nowMicroseconds() const
{
    return base_.nowMicroseconds() + skew_.load(std::memory_order_acquire);
}

std::unique_ptr<Alarm> BoardClock::NewAlarm(std::function<void()> fire)
{
    return std::make_unique<BoardAlarm>(*this, std::move(fire));
}

void BoardClock::Pass(uint64_t microseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    PassLocked(microseconds);
}

void BoardClock::PassLocked(uint64_t microseconds)
{
    skew_.fetch_add(microseconds, std::memory_order_acq_rel);
    for (BoardAlarm* alarm : alarms_)
        if (alarm->Armed())
            alarm->ArmInnerLocked();
}

uint64_t BoardClock::NextDueLocked() const
{
    uint64_t next = UINT64_MAX;
    for (const BoardAlarm* alarm : alarms_)
        if (alarm->Armed())
            next = std::min(next, alarm->Due());
    return next;
}

bool BoardClock::Settle(uint64_t microseconds)
{
    // What the wait gives the host to run one more of the board's steps or
    // of its deferred work: far more than a loaded machine needs, short of a
    // hang when it never runs them. A slow host that keeps running them is
    // never cut.
    const std::chrono::milliseconds quietMost{quietLimit_.load()};
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t end = nowMicroseconds() + microseconds;
    // No step is running or due at the board's time.
    const auto quiet = [this] { return firing_ == 0 && NextDueLocked() > nowMicroseconds(); };
    // Waits for quiet while steps keep ending; false once none has ended
    // for the limit.
    const auto waitQuiet = [&] {
        for (;;) {
            const uint64_t ran = stepsRun_;
            if (changed_.wait_for(lock, quietMost, [&] { return quiet() || stepsRun_ != ran; })) {
                if (quiet())
                    return true;
                continue;
            }
            return false;
        }
    };
    bool gaveUp = false;
    for (;;) {
        if (!waitQuiet()) {
            gaveUp = true;
            break;
        }
        // What the host does for the steps that ran (their interrupts, the
        // driver's answer, which may arm the board again) before the time
        // moves on.
        lock.unlock();
        const bool done = base_.WaitDeferred(*this, quietMost);
        lock.lock();
        if (!done) {
            gaveUp = true;
            break;
        }
        if (!quiet())
            continue;
        const uint64_t due = NextDueLocked();
        if (due > end)
            break;
        PassLocked(due - nowMicroseconds());
    }
    // The rest of the time, with nothing more due in it (or a host that
    // gave the board's work no turn).
    const uint64_t now = nowMicroseconds();
    if (now < end)
        PassLocked(end - now);
    return !gaveUp;
}

BoardStepAlarm::BoardStepAlarm(Scheduler& scheduler, std::recursive_mutex& lock, std::function<void()> step)
    : lock_(lock), step_(std::move(step))
{
    alarm_ = scheduler.NewAlarm([this] {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!closed_)
            step_();
    });
}

void BoardStepAlarm::ArmAt(uint64_t microseconds)
{
    if (!closed_)
        alarm_->ArmAt(microseconds);
}

void BoardStepAlarm::Cancel()
{
    if (!closed_)
        alarm_->Cancel();
}

void BoardStepAlarm::Close()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (closed_)
            return;
        closed_ = true;
        alarm_->Cancel();
    }
    // The alarm's destructor waits for an expiry that is running; that
    // expiry takes the lock after the close and so does nothing.
    alarm_.reset();
}

Bar Bar::Of(uint32_t length, std::function<uint32_t(uint32_t)> read, std::function<void(uint32_t, uint32_t)> write)
{
    Bar bar;
    bar.length = length;
    bar.read32 = std::move(read);
    bar.write32 = std::move(write);
    return bar;
}

uint32_t Bar::Read32(uint32_t offset) const { return read32 ? read32(offset) : 0; }

void Bar::Write32(uint32_t offset, uint32_t value) const
{
    if (write32)
        write32(offset, value);
}

void Bar::ReadBytes(uint32_t offset, uint8_t* buffer, uint32_t length) const
{
    if (readBytes) {
        readBytes(offset, buffer, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t at = offset + i;
        buffer[i] = static_cast<uint8_t>(Read32(at & ~3u) >> (8 * (at & 3u)));
    }
}

void Bar::WriteBytes(uint32_t offset, const uint8_t* buffer, uint32_t length) const
{
    if (writeBytes) {
        writeBytes(offset, buffer, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t at = offset + i;
        const uint32_t shift = 8 * (at & 3u);
        uint32_t word = Read32(at & ~3u);
        word = (word & ~(0xFFu << shift)) | (uint32_t{buffer[i]} << shift);
        Write32(at & ~3u, word);
    }
}

namespace {
constexpr uint64_t kBusPage = 4096;

template <class Copy>
bool BusCopy(const BusMemory& memory, uint64_t bus, uint32_t length, Copy copy)
{
    uint32_t done = 0;
    while (done < length) {
        const uint64_t at = bus + done;
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - done, kBusPage - at % kBusPage));
        uint8_t* host = memory.Translate(at, piece);
        if (!host)
            return false;
        copy(host, done, piece);
        done += piece;
    }
    return true;
}
} // namespace

bool BusWrite(const BusMemory& memory, uint64_t bus, const uint8_t* data, uint32_t length)
{
    return BusCopy(memory, bus, length,
                   [data](uint8_t* host, uint32_t done, uint32_t piece) { std::memcpy(host, data + done, piece); });
}

bool BusRead(const BusMemory& memory, uint64_t bus, uint8_t* data, uint32_t length)
{
    return BusCopy(memory, bus, length,
                   [data](uint8_t* host, uint32_t done, uint32_t piece) { std::memcpy(data + done, host, piece); });
}

void InterruptLine::Set(bool level)
{
    std::function<void()> rise;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (level && !level_) {
            ++rises_;
            rise = onRise_;
        }
        level_ = level;
    }
    if (rise)
        rise();
}

bool InterruptLine::Level() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return level_;
}

void InterruptLine::Connect(std::function<void()> onRise)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onRise_ = std::move(onRise);
}

void InterruptLine::Disconnect() { Connect(nullptr); }

unsigned InterruptLine::Rises() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rises_;
}

std::vector<uint8_t> Utf16Multi(const std::vector<std::u16string>& texts)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](char16_t c) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    };
    for (const auto& text : texts) {
        for (char16_t c : text)
            put(c);
        put(0);
    }
    put(0);
    return bytes;
}

std::vector<uint8_t> Utf16Multi(const std::vector<std::string>& texts)
{
    std::vector<std::u16string> wide;
    for (const auto& text : texts)
        wide.emplace_back(text.begin(), text.end());
    return Utf16Multi(wide);
}

std::vector<uint8_t> Device::HardwareIdProperty() const
{
    if (rawHardwareId)
        return *rawHardwareId;
    char full[64];
    char shorter[32];
    std::snprintf(full, sizeof full, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X&REV_%02X", vendorId, deviceId,
                  subsystemId, revision);
    std::snprintf(shorter, sizeof shorter, "PCI\\VEN_%04X&DEV_%04X", vendorId, deviceId);
    return Utf16Multi(std::vector<std::string>{full, shorter});
}

std::vector<Resource> Device::Resources() const
{
    std::vector<Resource> list;
    if (ioPortFirst)
        list.push_back({ResourceType::Port, 0xE000, 0x100, -1});
    uint64_t start = 0xF0000000;
    for (size_t i = 0; i < bars.size(); ++i) {
        list.push_back({ResourceType::Memory, start, bars[i].length, static_cast<int>(i)});
        start += std::max<uint64_t>(bars[i].length, 0x1000) + 0x100000;
    }
    return list;
}

uint32_t ResetRegister::Read() const
{
    ++reads_;
    if (bits_ && busy_ != kForever && clock_.nowMicroseconds() - since_ >= busy_)
        return 0;
    return bits_;
}

void ResetRegister::Write(uint32_t value)
{
    ++writes_;
    bits_ = value & kBusyBits;
    since_ = clock_.nowMicroseconds();
}

Bar RegisterFile::MakeBar()
{
    Bar bar;
    bar.length = static_cast<uint32_t>(words_.size() * 4);
    bar.read32 = [this](uint32_t offset) {
        uint32_t value = 0;
        if (readHook && readHook(offset, value))
            return value;
        return words_.at(offset / 4);
    };
    bar.write32 = [this](uint32_t offset, uint32_t value) {
        writeLog.emplace_back(offset, value);
        if (writeHook && writeHook(offset, value))
            return;
        words_.at(offset / 4) = value;
    };
    return bar;
}

unsigned RegisterFile::WritesAt(uint32_t offset) const
{
    return static_cast<unsigned>(
        std::count_if(writeLog.begin(), writeLog.end(), [offset](const auto& w) { return w.first == offset; }));
}

} // namespace simpci
