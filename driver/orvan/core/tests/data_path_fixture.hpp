// The data path's test fixture: a started avalon board of the spine's
// fixture, user buffers the client process lends to the driver, and the
// synchronous object and the asynchronous channels built over fake DMA
// channels and hooked into the board's request table.
#pragma once

#include "async_stream_strategy.h"
#include "driver_fixture.hpp"
#include "fake_dma_channel.hpp"
#include "t_async_acq.h"
#include "t_sync_acq.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace orvan::test {

// A page-aligned buffer of the client's memory.
class UserBuffer {
public:
    UserBuffer(size_t size, size_t offset = 0);
    ~UserBuffer();
    UserBuffer(const UserBuffer&) = delete;
    UserBuffer& operator=(const UserBuffer&) = delete;
    uint8_t* data() const { return base_ + offset_; }
    uintptr_t address() const { return reinterpret_cast<uintptr_t>(data()); }
    size_t size() const { return size_; }

private:
    uint8_t* base_;
    size_t size_;
    size_t offset_;
};

// A back end that records its calls; slots as the kind has them.
struct FakeBackend {
    enum class Kind { Can, Uart };
    explicit FakeBackend(Kind kind, const orvan_log* log);
    async_backend base; // first
    Kind kind;
    std::vector<std::string> calls;
    uint32_t channels = 0;
    uint32_t stopAnswer = ApiSuccess;
    bool Called(const std::string& call) const;
};
// The CAN back end's channel count (at most 4).
uint32_t FakeCanSetChannels(async_backend* backend, uint32_t channels);

class DataPathTest : public DriverTest {
protected:
    DataPathTest();
    ~DataPathTest() override;

    orvan_os_device* OsDevice() const;
    const orvan_log* Log() const;
    orvan_ioctl_context* Context() const;

    // A buffer of the test's process (or of another process's), lent to the driver.
    UserBuffer& Lend(size_t size, size_t offset = 0, host::ClientProcess* owner = nullptr);

    // The synchronous object over a fake channel, in the request table.
    t_sync_acq& Sync();
    FakeDmaChannel& SyncChannel();
    // Asynchronous channel 0 over a fake channel, with fake back ends.
    t_async_acq& Async();
    FakeDmaChannel& AsyncChannel();
    FakeBackend& Can() { return *can_; }
    FakeBackend& Uart() { return *uart_; }

    // A second client process with its own thread and handle.
    host::ClientThread& Other();
    host::IoctlResult SendAs(host::ClientThread& client, uint32_t code, orvan_ioctl_packet& packet);
    // Sends as the test's own client.
    host::IoctlResult Request(uint32_t code, orvan_ioctl_packet& packet);
    // Runs one timer period of the polling strategies (and what it queues).
    void Poll();
    // Closes every handle of a client (its cleanup, then close).
    void CloseAll(host::ClientThread& client);

    host::HostDevice& board;
    t_atomic sessionCounter{};

private:
    std::vector<std::unique_ptr<UserBuffer>> buffers_;
    std::unique_ptr<FakeDmaChannel> syncChannel_;
    std::unique_ptr<async_stream_strategy> syncStrategy_;
    std::unique_ptr<t_sync_acq> sync_;
    std::unique_ptr<FakeDmaChannel> asyncChannel_;
    std::unique_ptr<FakeBackend> can_;
    std::unique_ptr<FakeBackend> uart_;
    std::unique_ptr<t_async_acq> async_;
    t_sync_acq* builderSync_ = nullptr;
    t_async_table builderAsync_{};
    host::ClientThread* other_ = nullptr;
    std::vector<std::pair<host::ClientThread*, host::HostFile*>> handles_;
};

// Packets of the data path.
orvan_ioctl_packet MemoryPacket(uintptr_t address, uint32_t scan, uint32_t block, uint32_t count);
orvan_ioctl_packet ValuesPacket(std::initializer_list<uint32_t> values);
orvan_ioctl_packet ParamPacket(uint32_t id, uint32_t low = 0, uint32_t high = 0);
orvan_ioctl_packet FramesPacket(uint32_t channel);

} // namespace orvan::test
