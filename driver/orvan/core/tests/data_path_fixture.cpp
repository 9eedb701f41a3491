/*
 * Replaces the acquisition objects of a started board with ones built over fake DMA channels, then
 * drives them with real ioctl packets. The objects are built on first use and hooked into the
 * board's ioctl context, so a test has to touch Sync() or Async() before it sends requests meant
 * for them. Requests go out through handles_, which pairs each client thread with its open file.
 * Teardown closes those handles, destroys the fakes' users and puts the builder's objects back.
 */
#include "data_path_fixture.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvan::test {

// Rounds size plus offset up to whole pages, as aligned_alloc wants a multiple of the alignment:
// size 4096 with offset 16 gives 8207 / 4096 = 2 pages, 8192 bytes. A total of zero still
// allocates one page.
UserBuffer::UserBuffer(size_t size, size_t offset) : size_(size), offset_(offset)
{
    const size_t total = ((size + offset + 4095) / 4096) * 4096;
    base_ = static_cast<uint8_t*>(std::aligned_alloc(4096, total ? total : 4096));
    if (!base_)
        throw std::bad_alloc();
    std::fill(base_, base_ + total, uint8_t{0});
}

// Frees base_ and not data(), which is shifted by offset_ and may not be the allocated address.
UserBuffer::~UserBuffer() { std::free(base_); }

// ---- Fake back ends ----------------------------------------------------------------

namespace {

// The cast holds only while base stays the first member of FakeBackend.
FakeBackend& Fb(async_backend* b) { return *reinterpret_cast<FakeBackend*>(b); }

// Nothing to release and nothing recorded: the fixture's unique_ptr owns the fake.
void FbFree(async_backend*) {}
void FbDestroy(async_backend* b) { Fb(b).calls.push_back("destroy"); }
// Answers with stopAnswer, so a test can make the stop fail; the other recorded operations that
// return a status report ApiSuccess.
uint32_t FbStop(async_backend* b)
{
    Fb(b).calls.push_back("stop_acquisition");
    return Fb(b).stopAnswer;
}
uint32_t FbReset(async_backend* b)
{
    Fb(b).calls.push_back("reset");
    return ApiSuccess;
}
uint32_t FbCanConfigure(async_backend* b, uint32_t ch, const async_can_config*)
{
    Fb(b).calls.push_back("can_configure_channel(" + std::to_string(ch) + ")");
    return ApiSuccess;
}
uint32_t FbCanStart(async_backend* b, uint32_t ch)
{
    Fb(b).calls.push_back("can_start_channel(" + std::to_string(ch) + ")");
    return ApiSuccess;
}
uint32_t FbUartWrite(async_backend* b, uint8_t value)
{
    Fb(b).calls.push_back("uart_write_byte(" + std::to_string(value) + ")");
    return ApiSuccess;
}
uint32_t FbUartBaud(async_backend* b, uint32_t index)
{
    Fb(b).calls.push_back("uart_configure_baud(" + std::to_string(index) + ")");
    return ApiSuccess;
}

// Slots are filled by position, so both tables must follow the member order of async_backend_ops.
// Operations that a kind lacks stay null.
const async_backend_ops kCanOps = {
    FbFree,  FbDestroy, FbStop,  FbReset, FbCanConfigure, nullptr, nullptr, FbCanStart,
    nullptr, nullptr,   nullptr, nullptr, nullptr,        nullptr, nullptr, nullptr,
};
const async_backend_ops kUartOps = {
    FbFree,     FbDestroy, FbStop,  FbReset, nullptr,     nullptr, nullptr, nullptr,
    nullptr,    nullptr,   nullptr, FbUartBaud, nullptr, nullptr, FbUartWrite, nullptr,
};

} // namespace

FakeBackend::FakeBackend(Kind k, const orvan_log* log) : kind(k)
{
    base.ops = k == Kind::Can ? &kCanOps : &kUartOps;
    base.log = log;
}

// Compares the whole recorded text, arguments included: "can_start_channel(0)" matches,
// "can_start_channel" alone does not.
bool FakeBackend::Called(const std::string& call) const
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Handed to t_async_acq_init as a callback. A count of 4 is stored; 5 is logged and refused, and
// the earlier count stays.
uint32_t FakeCanSetChannels(async_backend* backend, uint32_t channels)
{
    if (channels >= 5) {
        orvan_log_error(backend->log, "set #channels to %d: only have %d channels", (int)channels, 4);
        return ApiCANBadChannel;
    }
    Fb(backend).channels = channels;
    return ApiSuccess;
}

// ---- Fixture -------------------------------------------------------------------------

DataPathTest::DataPathTest() : board(AddStarted())
{
    // The builder's own objects step aside for the fakes while the test runs.
    builderSync_ = Context()->sync;
    // The table is copied by value because Async() overwrites entry[0] in place; for the
    // synchronous object, saving the pointer is enough.
    builderAsync_ = *Context()->async;
    // Drops breaches recorded while the board was added and started, so the destructor reports
    // only those that come after this point.
    host::ClearLockRuleBreaches();
    files.push_back(board.Open(thread));
    handles_.push_back({&thread, files.back()});
}

DataPathTest::~DataPathTest()
{
    // Cleanups first (they drop the ownerships), then the objects.
    for (auto& [client, file] : handles_)
        board.Close(file, *client);
    orvan_ioctl_context* context = Context();
    // Both pointers to the object are cleared before it is destroyed. The strategy goes after it,
    // since the object was built on top of that strategy.
    if (sync_) {
        context->sync = nullptr;
        context->params->sync = nullptr;
        t_sync_acq_destroy(sync_.get());
        syncStrategy_->base.ops->destroy(&syncStrategy_->base);
    }
    if (async_) {
        context->async->entry[0] = nullptr;
        // can_ and uart_ are still alive here and are freed later as members, so the channel can
        // call its back ends while it is destroyed.
        t_async_acq_destroy(async_.get());
    }
    context->sync = builderSync_;
    context->params->sync = builderSync_;
    *context->async = builderAsync_;
    // The channels go once their users are destroyed, and before the loop below, so a breach
    // during their DMA teardown is reported as well.
    syncChannel_.reset();
    asyncChannel_.reset();
    // The lock order and the lock rules held throughout.
    for (const host::LockRuleBreach& breach : host::LockRuleBreaches())
        ADD_FAILURE() << "lock rules: " << breach.what;
}

orvan_os_device* DataPathTest::OsDevice() const { return board.Core()->ref->device; }
const orvan_log* DataPathTest::Log() const { return &board.Core()->log; }
orvan_ioctl_context* DataPathTest::Context() const { return orvan_device_ioctl_context(board.Core()); }

// The buffer lives until the fixture ends, and the reference stays valid when buffers_ grows
// because the vector holds pointers. Only data() up to size() is shared, not the rest of the last
// page.
UserBuffer& DataPathTest::Lend(size_t size, size_t offset, host::ClientProcess* owner)
{
    buffers_.push_back(std::make_unique<UserBuffer>(size, offset));
    UserBuffer& b = *buffers_.back();
    (owner ? *owner : process).ShareMemory(b.data(), b.size());
    return b;
}

// Later calls return the same object, so tests use it both to build and to inspect state. Setup is
// checked with EXPECT_EQ because gtest's ASSERT macros can't be used in a function that returns a
// value.
t_sync_acq& DataPathTest::Sync()
{
    if (!sync_) {
        syncChannel_ = std::make_unique<FakeDmaChannel>(OsDevice(), Log());
        syncStrategy_ = std::make_unique<async_stream_strategy>();
        EXPECT_EQ(async_stream_strategy_init(syncStrategy_.get(), "sync", syncChannel_->Channel(), 100, OsDevice(),
                                             board.Number(), Log()),
                  ORVAN_STATUS_SUCCESS);
        sync_ = std::make_unique<t_sync_acq>();
        EXPECT_EQ(t_sync_acq_init(sync_.get(), "sync", &syncStrategy_->base, &sessionCounter, OsDevice(),
                                  orvan_device_owner_list(board.Core()), Log()),
                  ORVAN_STATUS_SUCCESS);
        // Set in both places, matching what the destructor clears and restores.
        Context()->sync = sync_.get();
        Context()->params->sync = sync_.get();
    }
    return *sync_;
}

FakeDmaChannel& DataPathTest::SyncChannel()
{
    Sync();
    return *syncChannel_;
}

// Can() and Uart() dereference their pointers without building anything, so this must have run
// before either is used.
t_async_acq& DataPathTest::Async()
{
    if (!async_) {
        asyncChannel_ = std::make_unique<FakeDmaChannel>(OsDevice(), Log());
        can_ = std::make_unique<FakeBackend>(FakeBackend::Kind::Can, Log());
        uart_ = std::make_unique<FakeBackend>(FakeBackend::Kind::Uart, Log());
        async_ = std::make_unique<t_async_acq>();
        t_bar* bar1 = t_bar_table_get(Context()->bars, 1, Log());
        EXPECT_EQ(t_async_acq_init(async_.get(), "async#0", asyncChannel_->Channel(), &sessionCounter, bar1,
                                   &uart_->base, &can_->base, FakeCanSetChannels,
                                   orvan_device_owner_list(board.Core()), OsDevice(), Log()),
                  ORVAN_STATUS_SUCCESS);
        Context()->async->entry[0] = async_.get();
    }
    return *async_;
}

FakeDmaChannel& DataPathTest::AsyncChannel()
{
    Async();
    return *asyncChannel_;
}

// Opens the second process's handle once; later calls return the same thread.
host::ClientThread& DataPathTest::Other()
{
    if (!other_) {
        host::ClientProcess& p = host.NewProcess();
        other_ = &host.NewThread(p);
        handles_.push_back({other_, board.Open(*other_)});
    }
    return *other_;
}

// The packet is both input and output buffer, so the driver's answer replaces the caller's packet
// and tests read packet.status afterwards. Handles are matched by thread: another thread of a
// known process gets its own handle on its first request.
host::IoctlResult DataPathTest::SendAs(host::ClientThread& client, uint32_t code, orvan_ioctl_packet& packet)
{
    for (auto& [c, file] : handles_)
        if (c == &client)
            return board.Ioctl(file, code, &packet, sizeof packet, &packet, sizeof packet, client);
    handles_.push_back({&client, board.Open(client)});
    return board.Ioctl(handles_.back().second, code, &packet, sizeof packet, &packet, sizeof packet, client);
}

host::IoctlResult DataPathTest::Request(uint32_t code, orvan_ioctl_packet& packet)
{
    return SendAs(thread, code, packet);
}

void DataPathTest::Poll() { host.Deterministic().Advance(100 * 1000); }

// Compares processes as well as threads, so handles of sibling threads close too.
void DataPathTest::CloseAll(host::ClientThread& client)
{
    for (auto& [c, file] : handles_)
        if (c == &client || &c->Process() == &client.Process())
            board.Close(file, *c);
}

orvan_ioctl_packet MemoryPacket(uintptr_t address, uint32_t scan, uint32_t block, uint32_t count)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_USER_MEMORY);
    p.data.memory.address = static_cast<uint64_t>(address);
    p.data.memory.scanSize = scan;
    p.data.memory.blockSize = block;
    p.data.memory.blockCount = count;
    return p;
}

// Values not listed stay zero from Packet(), so {} gives an all-zero payload. The list must fit in
// data.values.
orvan_ioctl_packet ValuesPacket(std::initializer_list<uint32_t> values)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_VALUES);
    size_t i = 0;
    for (uint32_t v : values)
        p.data.values[i++] = v;
    return p;
}

orvan_ioctl_packet ParamPacket(uint32_t id, uint32_t low, uint32_t high)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_PARAM);
    p.data.param.id = id;
    p.data.param.value = low;
    p.data.param.valueHigh = high;
    return p;
}

orvan_ioctl_packet FramesPacket(uint32_t channel)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_FRAMES);
    p.data.frames.channel = channel;
    return p;
}

} // namespace orvan::test
