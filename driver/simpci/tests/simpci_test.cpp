// Simulated PCI devices: the hardware-ID property, the resource list, the
// reset register and the scan a legacy board's channel registers describe.
#include "sim_boards.hpp"
#include "orvan_ioctl.h"
#include "simpci.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct FixedClock : simpci::Clock {
    uint64_t now = 0;
    uint64_t nowMicroseconds() const override { return now; }
};

// A scheduler whose time and alarms move only when the test says.
struct ManualScheduler : simpci::Scheduler {
    struct Entry {
        uint64_t at = 0;
        bool armed = false;
        std::function<void()> fire;
    };
    struct ManualAlarm : simpci::Alarm {
        ManualAlarm(ManualScheduler& s, std::function<void()> fire) : scheduler(s)
        {
            entry = std::make_shared<Entry>();
            entry->fire = std::move(fire);
            scheduler.entries.push_back(entry);
        }
        ~ManualAlarm() override { entry->armed = false; }
        void ArmAt(uint64_t microseconds) override
        {
            ++scheduler.arms;
            entry->at = microseconds;
            entry->armed = true;
        }
        void Cancel() override { entry->armed = false; }
        ManualScheduler& scheduler;
        std::shared_ptr<Entry> entry;
    };
    uint64_t nowMicroseconds() const override { return now; }
    std::unique_ptr<simpci::Alarm> NewAlarm(std::function<void()> fire) override
    {
        return std::make_unique<ManualAlarm>(*this, std::move(fire));
    }
    // Fires every armed alarm that is due (a passed time fires at once).
    void RunDue()
    {
        for (const auto& e : entries)
            if (e->armed && e->at <= now) {
                e->armed = false;
                e->fire();
            }
    }
    uint64_t now = 1000;
    unsigned arms = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

// A board's own clock runs with the host's and moves on at once by what
// passes on it; its alarms fire when the board's time reaches them, however
// the time got there.
TEST(SimPci, ABoardClockTakesPassedTimeAndFiresAlarmsOnItsOwnTime)
{
    ManualScheduler host;
    simpci::BoardClock clock(host);
    EXPECT_EQ(clock.nowMicroseconds(), 1000u);
    std::vector<std::string> fired;
    auto early = clock.NewAlarm([&] { fired.push_back("early"); });
    auto late = clock.NewAlarm([&] { fired.push_back("late"); });
    auto cancelled = clock.NewAlarm([&] { fired.push_back("cancelled"); });
    early->ArmAt(1100);
    late->ArmAt(5000);
    cancelled->ArmAt(1200);
    cancelled->Cancel();

    const struct {
        const char* step;
        uint64_t hostAdvance;
        uint64_t pass;
        uint64_t boardNow;
        std::vector<std::string> fired;
    } steps[] = {
        {"nothing due", 50, 0, 1050, {}},
        {"a wait passes 60 us", 0, 60, 1110, {"early"}},
        {"the host's time moves on", 1890, 0, 3000, {"early"}},
        {"a long wait", 0, 2500, 5500, {"early", "late"}},
        {"nothing left", 100000, 0, 105500, {"early", "late"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        host.now += step.hostAdvance;
        if (step.pass)
            clock.Pass(step.pass);
        host.RunDue();
        EXPECT_EQ(clock.nowMicroseconds(), step.boardNow);
        EXPECT_EQ(fired, step.fired);
    }
    EXPECT_EQ(clock.Passed(), 2560u);

    // An alarm armed for a time the board has passed fires at the next chance;
    // one that goes before its time never fires.
    early->ArmAt(10);
    {
        auto gone = clock.NewAlarm([&] { fired.push_back("gone"); });
        gone->ArmAt(clock.nowMicroseconds() + 10);
    }
    clock.Pass(20);
    host.RunDue();
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late", "early"}));
}

// Arming again for the time an alarm is armed for changes nothing (one
// expiry), while the same time armed after an expiry or a cancel arms anew.
TEST(SimPci, ABoardAlarmArmedAgainForTheSameTimeFiresOnceAndAgainAfterItsExpiryOrCancel)
{
    ManualScheduler host;
    simpci::BoardClock clock(host);
    unsigned fired = 0;
    auto alarm = clock.NewAlarm([&] { ++fired; });
    const uint64_t at = clock.nowMicroseconds() + 100;
    const struct {
        const char* step;
        bool cancel;
        uint64_t advance;
        unsigned fired;
    } steps[] = {
        {"armed three times, not yet due", false, 50, 0},
        {"armed three times more, then due", false, 60, 1},
        {"armed for the past time after its expiry", false, 0, 2},
        {"cancelled after the arming", true, 0, 2},
        {"armed again after the cancel", false, 0, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        for (int i = 0; i < 3; ++i)
            alarm->ArmAt(at);
        if (step.cancel)
            alarm->Cancel();
        host.now += step.advance;
        host.RunDue();
        EXPECT_EQ(fired, step.fired);
    }
}

// A host whose time stands still and whose alarms and deferred work run on a
// thread of its own, each a few milliseconds late (a busy machine).
class LateScheduler : public simpci::Scheduler {
public:
    LateScheduler() : worker_([this] { Run(); }) {}
    ~LateScheduler() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    uint64_t nowMicroseconds() const override { return 1000; }
    std::unique_ptr<simpci::Alarm> NewAlarm(std::function<void()> fire) override
    {
        return std::make_unique<LateAlarm>(*this, std::move(fire));
    }
    bool WaitDeferred(const simpci::Clock&, std::chrono::milliseconds quiet) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, quiet, [this] { return deferred_.empty() && !runningDeferred_; });
    }
    // Work the host runs later, as an interrupt's deferred call.
    void Defer(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deferred_.push_back(std::move(work));
        }
        changed_.notify_all();
    }

private:
    struct Entry {
        std::function<void()> fire;
        uint64_t at = 0;
        bool armed = false;
        bool running = false;
    };
    struct LateAlarm : simpci::Alarm {
        LateAlarm(LateScheduler& s, std::function<void()> fire) : scheduler(s), entry(std::make_shared<Entry>())
        {
            entry->fire = std::move(fire);
            std::lock_guard<std::mutex> lock(scheduler.mutex_);
            scheduler.entries_.push_back(entry);
        }
        ~LateAlarm() override
        {
            std::unique_lock<std::mutex> lock(scheduler.mutex_);
            entry->armed = false;
            scheduler.changed_.wait(lock, [this] { return !entry->running; });
            std::erase(scheduler.entries_, entry);
        }
        void ArmAt(uint64_t microseconds) override
        {
            {
                std::lock_guard<std::mutex> lock(scheduler.mutex_);
                entry->at = microseconds;
                entry->armed = true;
            }
            scheduler.changed_.notify_all();
        }
        void Cancel() override
        {
            std::lock_guard<std::mutex> lock(scheduler.mutex_);
            entry->armed = false;
        }
        LateScheduler& scheduler;
        std::shared_ptr<Entry> entry;
    };
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            std::shared_ptr<Entry> due;
            const auto ready = [&] {
                for (const auto& e : entries_)
                    if (e->armed && e->at <= nowMicroseconds()) {
                        due = e;
                        return true;
                    }
                return stop_ || !deferred_.empty();
            };
            changed_.wait(lock, ready);
            if (stop_)
                return;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            lock.lock();
            if (due && due->armed) {
                due->armed = false;
                due->running = true;
                lock.unlock();
                due->fire();
                lock.lock();
                due->running = false;
            } else if (!due && !deferred_.empty()) {
                auto work = std::move(deferred_.front());
                deferred_.pop_front();
                runningDeferred_ = true;
                lock.unlock();
                work();
                lock.lock();
                runningDeferred_ = false;
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::deque<std::function<void()>> deferred_;
    bool runningDeferred_ = false;
    bool stop_ = false;
    std::thread worker_;
};

// A settle of the board's hardware returns once the board has done what it
// would have done meanwhile, each step at its own time: a step due every
// 10 ms runs at 10, 20 and 30 ms of a 33 ms settle, and an alarm armed by
// the host's deferred answer to the first (an interrupt's) runs at its
// 15 ms too, however late the host runs them. Nothing due after the settle
// has run, and the clock ends the settle's time on.
TEST(SimPci, ASettleReturnsOnceTheBoardsStepsOfItsTimeHaveRun)
{
    LateScheduler host;
    simpci::BoardClock clock(host);
    const uint64_t start = clock.nowMicroseconds();
    std::mutex mutex;
    std::vector<std::string> ran;
    const auto note = [&](const char* what) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(std::string(what) + "@" + std::to_string(clock.nowMicroseconds() - start));
    };
    std::unique_ptr<simpci::Alarm> answer = clock.NewAlarm([&] { note("answer"); });
    std::unique_ptr<simpci::Alarm> step;
    bool first = true;
    step = clock.NewAlarm([&] {
        note("step");
        if (first)
            host.Defer([&] { answer->ArmAt(start + 15000); });
        first = false;
        step->ArmAt(clock.nowMicroseconds() + 10000);
    });
    step->ArmAt(start + 10000);

    EXPECT_TRUE(clock.Settle(33000));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(ran, (std::vector<std::string>{"step@10000", "answer@15000", "step@20000", "step@30000"}));
    }
    EXPECT_EQ(clock.nowMicroseconds(), start + 33000);
    EXPECT_EQ(clock.Passed(), 33000u);

    // The next settle goes on from there; a settle with nothing due passes
    // its time too.
    clock.Settle(10000);
    step->Cancel();
    clock.Settle(50000);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ran.back(), "step@40000");
    EXPECT_EQ(ran.size(), 5u);
    EXPECT_EQ(clock.Passed(), 93000u);
}

// The settle's quiet limit counts from the last step that ran: a host that
// runs each step 20 ms late (a settle of 100 steps a millisecond apart
// takes it over two seconds) is never cut with a limit of one second, and
// every step of the settle's time runs. A host that runs nothing at all is
// given up on once the limit has passed without a step: the settle says so
// and the rest of its time passes at once, its due step not run.
TEST(SimPci, ASettleGivesUpOnlyOnAHostThatRunsNothingOfTheBoardForItsQuietLimit)
{
    {
        LateScheduler host;
        simpci::BoardClock clock(host);
        clock.SetQuietLimit(std::chrono::seconds(1));
        clock.DelayExpiries(std::chrono::milliseconds(20));
        const uint64_t start = clock.nowMicroseconds();
        std::atomic<unsigned> steps{0};
        std::unique_ptr<simpci::Alarm> step;
        step = clock.NewAlarm([&] {
            ++steps;
            step->ArmAt(clock.nowMicroseconds() + 1000);
        });
        step->ArmAt(start + 1000);
        EXPECT_TRUE(clock.Settle(100500));
        EXPECT_EQ(steps.load(), 100u);
        EXPECT_EQ(clock.Passed(), 100500u);
        step->Cancel();
    }
    ManualScheduler host;
    simpci::BoardClock clock(host);
    clock.SetQuietLimit(std::chrono::milliseconds(50));
    bool fired = false;
    std::unique_ptr<simpci::Alarm> step = clock.NewAlarm([&] { fired = true; });
    step->ArmAt(clock.nowMicroseconds() + 1000);
    EXPECT_FALSE(clock.Settle(20000));
    EXPECT_FALSE(fired);
    EXPECT_EQ(clock.Passed(), 20000u);
}

// A packet's bytes are its words (PacketWord) in little-endian order, zero
// past its end, from any offset and for any length.
TEST(SimPci, PacketBytesAreThePacketsWords)
{
    const struct {
        uint64_t index;
        uint32_t size;
        uint32_t offset;
        uint32_t length;
    } cases[] = {
        {0, 128, 0, 128},         {0x123456789ull, 128, 0, 128}, {7, 128, 4, 60},   {7, 128, 64, 64},
        {7, 128, 3, 9},           {7, 128, 120, 16},            {9, 4096, 0, 4096}, {9, 4096, 1020, 8},
        {0xFFFFFFFFull, 64, 0, 4}, {5, 64, 62, 2},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.length, 0xEE);
        simpci::PacketBytes(c.index, c.size, c.offset, bytes.data(), c.length);
        for (uint32_t i = 0; i < c.length; ++i) {
            const uint32_t at = c.offset + i;
            const uint8_t expected =
                at < c.size ? static_cast<uint8_t>(simpci::PacketWord(c.index, at / 4) >> (8 * (at % 4))) : 0;
            ASSERT_EQ(bytes[i], expected) << "packet " << c.index << " of " << c.size << ", byte " << at;
        }
    }
}

// A run of whole packets is each packet's PacketBytes back to back, for
// any destination alignment, with and without streaming stores, and
// across an index whose low 24 bits wrap.
TEST(SimPci, PacketRunIsConsecutivePackets)
{
    const struct {
        uint64_t index;
        uint32_t size;
        uint32_t count;
        uint32_t misalign;
        bool streaming;
    } cases[] = {
        {0, 128, 32, 0, true},     {0, 128, 32, 4, true},     {0xFFFFFEull, 128, 4, 0, false},
        {0x1FFFFFFFFull, 64, 3, 1, true}, {11, 4096, 2, 0, true}, {11, 4096, 2, 8, false},
        {3, 20, 5, 0, true},       {3, 8, 9, 2, false},       {5, 16, 0, 0, true},
    };
    for (const auto& c : cases) {
        const size_t total = size_t{c.size} * c.count;
        std::vector<uint8_t> storage(total + 32, 0xEE);
        uint8_t* out = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + c.misalign;
        simpci::PacketRun(c.index, c.size, c.count, out, c.streaming);
        simpci::StoreFence();
        std::vector<uint8_t> expected(total + 1, 0xEE);
        for (uint32_t p = 0; p < c.count; ++p)
            simpci::PacketBytes(c.index + p, c.size, 0, expected.data() + size_t{p} * c.size, c.size);
        EXPECT_EQ(std::vector<uint8_t>(out, out + total + 1), expected)
            << "packets from " << c.index << " of " << c.size << " bytes, misaligned by " << c.misalign;
    }
}

TEST(SimPci, HardwareIdIsAUtf16MultiString)
{
    simpci::Device pci;
    pci.vendorId = 0x1172;
    pci.deviceId = 0x0006;
    pci.subsystemId = 0xABCD0001;
    pci.revision = 3;
    const auto bytes = pci.HardwareIdProperty();
    std::string first;
    for (size_t i = 0; i + 1 < bytes.size() && bytes[i]; i += 2) {
        EXPECT_EQ(bytes[i + 1], 0);
        first.push_back(static_cast<char>(bytes[i]));
    }
    EXPECT_EQ(first, "PCI\\VEN_1172&DEV_0006&SUBSYS_ABCD0001&REV_03");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 3], 0);
    pci.rawHardwareId = std::vector<uint8_t>{1, 2, 3};
    EXPECT_EQ(pci.HardwareIdProperty(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SimPci, ResourcesListThePortRangeFirstAndOneMemoryRangePerBar)
{
    simpci::Device pci;
    pci.bars.resize(2);
    pci.bars[1].length = 0x200;
    pci.ioPortFirst = true;
    const auto list = pci.Resources();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].type, simpci::ResourceType::Port);
    EXPECT_EQ(list[1].type, simpci::ResourceType::Memory);
    EXPECT_EQ(list[1].bar, 0);
    EXPECT_EQ(list[2].bar, 1);
    EXPECT_EQ(list[2].length, 0x200u);
    EXPECT_NE(list[1].start, list[2].start);
}

TEST(SimPci, ResetRegisterStaysBusyForItsTime)
{
    FixedClock clock;
    simpci::ResetRegister reset(clock, 30);
    EXPECT_EQ(reset.Read(), 0u);
    reset.Write(0x1111);
    clock.now = 29;
    EXPECT_EQ(reset.Read(), 0x1111u);
    clock.now = 30;
    EXPECT_EQ(reset.Read(), 0u);
    reset.SetBusyMicroseconds(simpci::ResetRegister::kForever);
    reset.Write(0x1111);
    clock.now = 1u << 30;
    EXPECT_EQ(reset.Read(), 0x1111u);
    EXPECT_EQ(reset.Writes(), 2u);
}

// Each enabled ADC word, used counter, sub-counter, board counter word and
// digital bus adds four bytes; the other bits of the registers add none.
TEST(SimPci, ALegacyScanHoldsTheWordsItsChannelRegistersEnable)
{
    using L = simpci::BoardLogic;
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"nothing enabled", {}, 0},
        {"three ADC words", {{L::kAdcEnable, 0x7}}, 12},
        {"eight ADC words, the settings above them ignored", {{L::kAdcEnable, 0xFFFFFFFF}}, 32},
        {"a counter and the sub-counter of another",
         {{L::kCounterSelect, L::kCounterUsed | 0x00FFFFFF}, {L::kCounterSelect + 28, L::kSubCounterUsed}},
         8},
        {"eight counters with their sub-counters",
         {{L::kCounterSelect, 0xC000000}, {L::kCounterSelect + 4, 0xC000000}, {L::kCounterSelect + 8, 0xC000000},
          {L::kCounterSelect + 12, 0xC000000}, {L::kCounterSelect + 16, 0xC000000}, {L::kCounterSelect + 20, 0xC000000},
          {L::kCounterSelect + 24, 0xC000000}, {L::kCounterSelect + 28, 0xC000000}},
         64},
        {"the board counter", {{L::kBoardCounterSelect, L::kCounterUsed | L::kSubCounterUsed}}, 8},
        {"both digital buses", {{L::kDigitalBusEnable, 0x3}}, 8},
        {"one digital bus", {{L::kDigitalBusEnable, 0x2}}, 4},
        {"a word written twice counts as written last", {{L::kAdcEnable, 0xF}, {L::kAdcEnable, 0x1}}, 4},
        {"all kinds", {{L::kAdcEnable, 0x3}, {L::kCounterSelect + 4, L::kCounterUsed}, {L::kDigitalBusEnable, 0x1}}, 16},
    };
    for (const Case& c : cases) {
        FixedClock clock;
        simpci::BoardLogic logic(clock, 0x0006, 1);
        for (const auto& [offset, value] : c.writes) {
            EXPECT_TRUE(logic.Write(offset, value)) << c.what;
            uint32_t read = 0;
            EXPECT_TRUE(logic.Read(offset, read)) << c.what;
            EXPECT_EQ(read, value) << c.what << ": the register reads back";
        }
        EXPECT_EQ(logic.LegacyScanBytes(), c.bytes) << c.what;
    }
}

// A board's UART keeps what it sent as a real buffer would: the newest
// bytes up to its capacity, the older ones dropped and counted, on both
// board generations.
TEST(SimPci, AUartKeepsTheNewestBytesItSentAndCountsTheDropped)
{
    struct NoMemory : simpci::BusMemory {
        uint8_t* Translate(uint64_t, uint32_t) const override { return nullptr; }
    } memory;
    ManualScheduler scheduler;
    simpci::LegacyBoard legacy(scheduler, memory);
    simpci::AvalonBoard avalon(scheduler, memory);
    struct Case {
        const char* what;
        simpci::Bar bar;
        uint32_t transmit;
        std::function<std::vector<uint8_t>()> sent;
        std::function<uint64_t()> dropped;
    };
    const Case cases[] = {
        {"legacy", legacy.Pci().bars[1], simpci::LegacyBoard::kUartTx, [&] { return legacy.UartSent(); },
         [&] { return legacy.UartSentDropped(); }},
        {"avalon", avalon.Pci().bars[2], simpci::AvalonBoard::kUart + 0x04, [&] { return avalon.UartSent(); },
         [&] { return avalon.UartSentDropped(); }},
    };
    constexpr size_t kCapacity = simpci::UartSentBytes::kCapacity;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t n = 0; n < 10; ++n)
            c.bar.write32(c.transmit, n);
        EXPECT_EQ(c.sent(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(c.dropped(), 0u);
        for (uint32_t n = 10; n < kCapacity + 300; ++n)
            c.bar.write32(c.transmit, n & 0xFF);
        const std::vector<uint8_t> sent = c.sent();
        ASSERT_EQ(sent.size(), kCapacity);
        EXPECT_EQ(c.dropped(), 300u);
        // The oldest kept byte is the 301st sent, the newest the last.
        EXPECT_EQ(sent.front(), 300 & 0xFF);
        EXPECT_EQ(sent.back(), (kCapacity + 299) & 0xFF);
    }
}

// The sample clock the device API programs: the synthesiser's LCLK1 (from
// its 12.8 MHz reference) over the source divider, the converter's
// over-clock and its skipper; nothing while the synthesiser's output is off
// or the converter takes none of its clock.
TEST(SimPci, TheProgrammedScanRateFollowsTheSynthesiserTheDividerAndTheConverter)
{
    using L = simpci::BoardLogic;
    // P 156, Q 5, post divider 4: 12.8 MHz / 5 x 156 / 4 = 99.84 MHz, 1000
    // scans a second over divider 390 and over-clock 256.
    const std::pair<uint8_t, uint8_t> synthesiser[] = {{0x09, 0x11}, {0x0C, 4},    {0x40, 0x00},
                                                       {0x41, 74},   {0x42, 3},    {0x44, 0x3F},
                                                       {0x45, 0xF3}, {0x46, 0xFF}, {0x12, 0x20}};
    struct Case {
        const char* what;
        uint32_t divider, converter, converterOffset;
        bool clockOn;
        uint64_t rate;
    };
    const Case cases[] = {
        {"first-generation converter", 390, 0x7F000000, L::kConverterFirstGeneration, true, 1000},
        {"second-generation converter, over-clock 128", 390, 0x3F000000, L::kConverter, true, 2000},
        {"a skipper of 1 takes every second sample", 390, 0x7F000001, L::kConverter, true, 500},
        {"the start delay above the divider's 16 bits", (7u << 16) | 390u, 0x7F000000, L::kConverter, true, 1000},
        {"no over-clock: the converter takes another clock", 390, 0x00000000, L::kConverter, true, 0},
        {"the synthesiser's output off", 390, 0x7F000000, L::kConverter, false, 0},
    };
    for (const Case& c : cases) {
        FixedClock clock;
        L logic(clock, 0x0006, 1);
        EXPECT_EQ(logic.ProgrammedScanRate(), 0u) << c.what << ": nothing programmed yet";
        for (const auto& [reg, value] : synthesiser) {
            const uint8_t byte = reg == 0x09 && !c.clockOn ? 0 : value;
            ASSERT_EQ(logic.sampleClock->write(L::kClockAddress << 1, true, false), ApiSuccess);
            ASSERT_EQ(logic.sampleClock->write(reg, false, false), ApiSuccess);
            ASSERT_EQ(logic.sampleClock->write(byte, false, true), ApiSuccess);
        }
        EXPECT_TRUE(logic.Write(L::kSourceDivider, c.divider));
        EXPECT_TRUE(logic.Write(c.converterOffset, c.converter));
        // The reset pulse between two settings leaves the setting.
        EXPECT_TRUE(logic.Write(c.converterOffset, L::kConverterReset));
        EXPECT_EQ(logic.ProgrammedScanRate(), c.rate) << c.what;
    }
}

// One back panel: the board started by the software start drives the
// start line; an armed board waiting for a trigger line starts with the
// edge's time when it looks, one armed after the edge and one waiting for
// the software start do not.
TEST(SimPci, ABackPanelStartStartsTheArmedBoardsThatWaitForATriggerLine)
{
    using L = simpci::BoardLogic;
    FixedClock clock;
    auto backplane = std::make_shared<simpci::Backplane>();
    L master(clock, 0x0006, 1), slave(clock, 0x0006, 1), software(clock, 0x0006, 1), late(clock, 0x0006, 1);
    for (L* board : {&master, &slave, &software, &late})
        board->AttachBackplane(backplane);
    const auto arm = [](L& board, uint32_t startSource) {
        board.Write(L::kAcqRouting, startSource << 8);
        board.Write(L::kAcqControl, L::kSyncEnable);
    };
    arm(slave, 0);  // TRIG0
    arm(software, L::kSoftwareStart);
    arm(master, L::kSoftwareStart);
    clock.now = 1000;
    EXPECT_EQ(slave.FollowBackplane(clock.now), clock.now);
    EXPECT_FALSE(slave.Running()) << "no edge yet";
    master.Write(L::kAcqRouting, L::kSoftwareStart << 8);  // the software start
    ASSERT_TRUE(master.Running());
    clock.now = 1500;
    arm(late, 0);
    EXPECT_EQ(slave.FollowBackplane(clock.now), 1000u) << "the run starts at the edge";
    EXPECT_TRUE(slave.Running());
    software.FollowBackplane(clock.now);
    EXPECT_FALSE(software.Running());
    late.FollowBackplane(clock.now);
    EXPECT_FALSE(late.Running()) << "armed after the edge";
}

// An armed board that waits for a trigger line starts on the back panel's
// edge by itself: it looks at the line on its own alarm, so its run (and its
// transfers) begin without a register access, and its scans count from the
// edge however far its clock and the driving board's have moved apart by the
// waits passed on each. Both board generations; the driving board's clock
// ahead of the armed board's and behind it.
TEST(SimPci, AnArmedBoardStartsOnTheBackPanelsEdgeByItselfAndCountsFromIt)
{
    using L = simpci::BoardLogic;
    struct NoMemory : simpci::BusMemory {
        uint8_t* Translate(uint64_t, uint32_t) const override { return nullptr; }
    } memory;
    constexpr uint64_t kApart = 300000; // the waits one board's clock passed more than the other's
    for (const bool legacy : {true, false})
        for (const bool masterAhead : {true, false}) {
            SCOPED_TRACE(std::string(legacy ? "legacy" : "avalon") +
                         (masterAhead ? ", driving board ahead" : ", armed board ahead"));
            ManualScheduler host;
            simpci::BoardClock masterClock(host), slaveClock(host);
            (masterAhead ? masterClock : slaveClock).Pass(kApart);
            auto backplane = std::make_shared<simpci::Backplane>(host);
            std::unique_ptr<simpci::LegacyBoard> legacyBoard;
            std::unique_ptr<simpci::AvalonBoard> avalonBoard;
            simpci::Bar bar1;
            if (legacy) {
                legacyBoard = std::make_unique<simpci::LegacyBoard>(slaveClock, memory);
                legacyBoard->SetRate(1000000);  // a scan a microsecond
                bar1 = legacyBoard->Pci().bars[1];
            } else {
                avalonBoard = std::make_unique<simpci::AvalonBoard>(slaveClock, memory);
                avalonBoard->SetRate(1000000);
                bar1 = avalonBoard->Pci().bars[1];
            }
            L& slave = legacy ? legacyBoard->Logic() : avalonBoard->Logic();
            slave.AttachBackplane(backplane);
            L master(masterClock, 0x0006, 1);
            master.AttachBackplane(backplane);
            master.Write(L::kAcqRouting, L::kSoftwareStart << 8);
            master.Write(L::kAcqControl, L::kSyncEnable);
            bar1.write32(L::kAcqRouting, 0);  // TRIG0
            bar1.write32(L::kAcqControl, L::kSyncEnable);

            host.now += 10 * L::kBackplaneLookUs;
            host.RunDue();
            EXPECT_FALSE(slave.Running()) << "no edge yet";
            const uint64_t edge = host.now;
            master.Write(L::kAcqRouting, L::kSoftwareStart << 8);  // the software start
            ASSERT_TRUE(master.Running());
            host.now += L::kBackplaneLookUs;
            host.RunDue();
            EXPECT_TRUE(slave.Running()) << "the armed board looked at the line itself";
            host.now = edge + 10000;
            EXPECT_EQ(bar1.read32(L::kSampleCounter), 10000u) << "the scans of 10 ms since the edge";
        }
}

} // namespace
