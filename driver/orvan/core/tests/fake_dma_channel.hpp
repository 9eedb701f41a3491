// A scripted DMA channel for tests and benchmarks: a FIFO that holds a byte
// count, and a transfer engine that moves bytes of a known pattern into the
// reserved region through the scatter-gather lists of its t_dma (so through
// the host's IOMMU) when the test completes a transfer. It reports
// available bytes, completions and overflows with the session identifier
// it was given, and can refuse a session.
#pragma once

#include "dma_channel.h"
#include "orvan_host.hpp"
#include "t_dma.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvan::test {

class FakeDmaChannel;

struct fake_dma_channel {
    struct dma_channel base; // first
    FakeDmaChannel* self;
};

class FakeDmaChannel {
public:
    FakeDmaChannel(orvan_os_device* device, const orvan_log* log, uint32_t maxLength = T_DMA_AVALON_MAX_LENGTH,
                   uint32_t maxElements = T_DMA_AVALON_MAX_SG_ELEMENTS);
    ~FakeDmaChannel();
    FakeDmaChannel(const FakeDmaChannel&) = delete;
    FakeDmaChannel& operator=(const FakeDmaChannel&) = delete;

    dma_channel* Channel() { return &c_.base; }

    // The hardware FIFO now holds bytes more.
    void Fill(uint32_t bytes);
    uint32_t Fifo() const;
    // The next session starts are refused.
    void RefuseSessions(bool refuse);
    // Completes the transfer under way: writes the pattern through every
    // list of the region, then reports dma_completed. The bytes moved (0
    // when no transfer was under way).
    uint32_t Complete();
    // Each start_dma queues its completion to the device's worker (passive
    // level), where the executor runs it.
    void SetAutoComplete(bool on) { autoComplete_ = on; }
    // Reports a completion or an overflow for the given session identifier
    // (the current one when 0), as a late interrupt of an old run would.
    void NotifyCompleted(uint32_t sessionId = 0);

    bool InSession() const;
    uint32_t SessionId() const;
    bool Transferring() const;
    const t_dma& Dma() const { return dma_; }
    // "start_session(a,unit,id)", "start_dma(offset,length)", "stop_dma",
    // "stop_session", "inject_overflow", in order.
    std::vector<std::string> Calls() const;
    void ClearCalls();
    uint64_t Moved() const;
    size_t Lists() const;

    // Byte n of the stream the FIFO delivers.
    static uint8_t Pattern(uint64_t n) { return static_cast<uint8_t>(n * 7u + 3u); }

    // The dma_channel operations.
    uint32_t AvailableBytes();
    int StartSession(uint32_t a, uint32_t unit, uint32_t sessionId);
    void StopSession();
    int StartDma(t_mem* mem, const t_ringbuf_region* region);
    void StopDma();
    int DmaInProgress();
    void InjectOverflow();

private:
    void Record(std::string call);

    fake_dma_channel c_{};
    t_dma dma_{};
    host::Strand strand_;
    mutable std::mutex mutex_;
    uint32_t fifo_ = 0;
    bool refuse_ = false;
    bool inSession_ = false;
    uint32_t sessionId_ = 0;
    bool pending_ = false;
    const orvan_os_sg_list* list_ = nullptr;
    uint32_t pendingBytes_ = 0;
    bool autoComplete_ = false;
    uint64_t moved_ = 0;
    size_t lists_ = 0;
    std::vector<std::string> calls_;
};

} // namespace orvan::test
