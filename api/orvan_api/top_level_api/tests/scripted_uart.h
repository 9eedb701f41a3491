#pragma once
// Unit-test support for the UART update: a device table whose UART has a
// scripted GPS receiver behind it, and a clock whose pauses take no real
// time. The table is the operations' back end while simulation stays off, so
// the update sees hardware (its baud search runs) while every operation
// reaches the table.
//
// Transcript entries, in order:
//   "baud 4", "counter 0"  the UART's bit-rate code and time counter set
//   "open", "dmaStart", "dmaStop"  the UART started in the driver, its DMA
//   "write <text>"          the bytes written since the previous entry
//
// The receiver listens at one rate: what is written at another rate is
// lost. At its rate a query it knows is answered with its reply (the bytes
// then wait in the receive ring), and a switch command moves it to another
// rate.

#include "ApiMainUart.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scripted_uart {

struct Receiver {
    uint32_t rate = 0; // 0: no receiver
    std::string query;
    std::string reply;
    std::map<std::string, uint32_t> switches; // command -> new rate
};

struct State {
    std::vector<std::string> transcript;
    Receiver receiver;
    uint32_t code = 0;           // the UART's bit-rate code
    uint32_t queriedCode = 0;    // what the configuration query answers
    int32_t queryStatus = ApiSuccess;
    char refusedByte = '\0';     // a written byte the device refuses
    std::string heard;           // what the receiver heard since its last command
    std::deque<uint8_t> received;
    UartRawFrame* ring = nullptr;
    uint32_t ringFrames = 0;
};

inline State state;

inline uint32_t RateOfCode(uint32_t code)
{
    static const uint32_t kRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800};
    return code < 7 ? kRates[code] : 0;
}

inline void Note(const std::string& entry) { state.transcript.push_back(entry); }

inline void Hear(uint8_t byte)
{
    Receiver& receiver = state.receiver;
    if (receiver.rate == 0 || RateOfCode(state.code) != receiver.rate)
        return;
    state.heard.push_back(static_cast<char>(byte));
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(state.heard, receiver.query)) {
        state.received.insert(state.received.end(), receiver.reply.begin(), receiver.reply.end());
        state.heard.clear();
        return;
    }
    for (const auto& [command, rate] : receiver.switches) {
        if (endsWith(state.heard, command)) {
            receiver.rate = rate;
            state.heard.clear();
            return;
        }
    }
}

inline const DevBackend kTable = {
    .name = "scripted uart",
    .usesDeviceFiles = false,
    .asyncConfigureMemory = [](uint32_t, uint32_t, uint64_t address, uint32_t, uint32_t count) -> int32_t {
        state.ring = reinterpret_cast<UartRawFrame*>(address);
        state.ringFrames = count;
        return ApiSuccess;
    },
    .asyncDmaStart = [](uint32_t, uint32_t) -> int32_t {
        Note("dmaStart");
        return ApiSuccess;
    },
    .asyncDmaStop = [](uint32_t, uint32_t) -> int32_t {
        Note("dmaStop");
        return ApiSuccess;
    },
    // The received bytes are laid into the ring from its start at every poll.
    .asyncPollFrames = [](uint32_t, uint32_t, uint32_t* first, uint32_t* count) -> int32_t {
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(state.received.size()), state.ringFrames);
        for (uint32_t i = 0; i < n; ++i)
            state.ring[i] = UartRawFrame{state.received[i], 0};
        *first = 0;
        *count = n;
        return ApiSuccess;
    },
    .asyncConsumeFrames = [](uint32_t, uint32_t, uint32_t count) -> int32_t {
        for (uint32_t i = 0; i < count && !state.received.empty(); ++i)
            state.received.pop_front();
        return ApiSuccess;
    },
    .asyncSetBackendUart = [](uint32_t, uint32_t) -> int32_t { return ApiSuccess; },
    .uartConfigureBaud = [](uint32_t, uint32_t, uint32_t code) -> int32_t {
        Note("baud " + std::to_string(code));
        state.code = code;
        state.heard.clear();
        return ApiSuccess;
    },
    .uartConfigureCounter = [](uint32_t, uint32_t, uint32_t counter) -> int32_t {
        Note("counter " + std::to_string(counter));
        return ApiSuccess;
    },
    .uartGetConfiguration = [](uint32_t, uint32_t, uint32_t* code, uint32_t*) -> int32_t {
        *code = state.queriedCode;
        return state.queryStatus;
    },
    .uartStart = [](uint32_t, uint32_t) -> int32_t {
        Note("open");
        return ApiSuccess;
    },
    .uartWriteByte = [](uint32_t, uint32_t, uint32_t byte) -> int32_t {
        if (state.refusedByte != '\0' && static_cast<char>(byte) == state.refusedByte)
            return ApiFailed;
        if (state.transcript.empty() || state.transcript.back().rfind("write ", 0) != 0)
            Note("write ");
        state.transcript.back().push_back(static_cast<char>(byte));
        Hear(static_cast<uint8_t>(byte));
        return ApiSuccess;
    },
};

// Pauses move the time on; every reading moves it by a microsecond, so that
// no loop on the clock can run forever.
class FakeClock : public IfUartClock {
public:
    uint64_t NowNs() override { return now += 1000; }
    void SleepMs(uint32_t ms) override
    {
        now += static_cast<uint64_t>(ms) * 1000000u;
        ++sleeps;
    }
    uint64_t now = 0;
    uint32_t sleeps = 0;
};

} // namespace scripted_uart

// Installs the table and the fake clock for its lifetime; simulation stays
// off.
class ScriptedUartScope {
public:
    ScriptedUartScope() : m_previous(DevSimulationBackend()), clock(std::make_shared<scripted_uart::FakeClock>())
    {
        scripted_uart::state = scripted_uart::State{};
        DevInstallSimulationBackend(&scripted_uart::kTable);
        DevSelectBackend(true);
        SetUartClock(clock);
    }
    ~ScriptedUartScope()
    {
        SetUartClock(nullptr);
        DevInstallSimulationBackend(m_previous);
        DevSelectBackend(SimulationActive);
    }
    ScriptedUartScope(const ScriptedUartScope&) = delete;
    ScriptedUartScope& operator=(const ScriptedUartScope&) = delete;

    static scripted_uart::State& State() { return scripted_uart::state; }
    static std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(scripted_uart::state.transcript);
        return out;
    }
    // The texts written, in order, run together.
    static std::string Written(const std::vector<std::string>& transcript)
    {
        std::string text;
        for (const std::string& entry : transcript)
            if (entry.rfind("write ", 0) == 0)
                text += entry.substr(6);
        return text;
    }

private:
    const DevBackend* m_previous;

public:
    std::shared_ptr<scripted_uart::FakeClock> clock;
};
