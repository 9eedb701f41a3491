// The support library's OS layer against the bare mechanism it wraps:
// event hand-off between two threads against a mutex + condition-variable
// queue of the same bytes; whole socket send/receive over loopback against
// a raw send/recv loop; the byte ring's produce + consume around copies of
// 64 KiB blocks against the same copies into a plain buffer. Each pair runs
// side by side: the reference is the *_Reference line beside each figure.

#include "uni_event_queue.h"
#include "uni_ring_buffer.h"
#include "uni_socket.h"

#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// Hand-offs timed in one benchmark iteration, so the loop's own overhead is spread over many
// events. At a payload of 256 bytes an iteration counts as 1000 items and 256000 bytes.
constexpr int kEventsPerIteration = 1000;
// The producer takes one credit per event and the consumer gives it back once done with it, so a
// faster producer cannot grow the queue without bound. It is also the semaphore's maximum: a
// release must always pair with an earlier acquire, or the count would pass that limit.
constexpr std::ptrdiff_t kCredits = 256; // events in flight at most

// ---- event hand-off ---------------------------------------------------------

void BM_EventQueue(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    uni::EventQueue queue;
    std::counting_semaphore<kCredits> credits(kCredits);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::vector<uint8_t> payload(size, 0x42);
        while (!stop.load(std::memory_order_relaxed)) {
            // The wait is timed because the consumer returns no more credits after its last
            // iteration. A plain acquire could then block forever, never see stop, and hang the
            // join below.
            if (!credits.try_acquire_for(std::chrono::milliseconds(10))) continue;
            queue.post(1, payload.data(), size);
        }
    });
    std::vector<uint8_t> buffer(size);
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerIteration; ++i) {
            uint32_t id = 0, length = 0;
            queue.wait(id, length, uni::EventQueue::INFINITE);
            queue.read(buffer.data(), size);
            queue.done();
            credits.release();
        }
    }
    // Events may still be queued here and are left unread. The join has to come before the
    // function returns, since the thread uses the queue, the credits and the flag by reference.
    stop = true;
    producer.join();
    state.SetItemsProcessed(state.iterations() * kEventsPerIteration);
    state.SetBytesProcessed(state.iterations() * kEventsPerIteration * size);
}

// Same credits, payload and stop handling as BM_EventQueue, so the two figures differ by the queue
// mechanism alone.
void BM_EventQueue_Reference(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    struct Event {
        uint32_t id;
        std::vector<uint8_t> payload;
    };
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Event> events;
    std::counting_semaphore<kCredits> credits(kCredits);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::vector<uint8_t> payload(size, 0x42);
        while (!stop.load(std::memory_order_relaxed)) {
            if (!credits.try_acquire_for(std::chrono::milliseconds(10))) continue;
            {
                std::lock_guard lock(mutex);
                // The payload vector is copied for each event, so allocation and copy both happen
                // while the mutex is held.
                events.push_back(Event{1, payload});
            }
            // Notifying after the lock is released spares the woken consumer from running straight
            // into a mutex still held here.
            available.notify_one();
        }
    });
    std::vector<uint8_t> buffer(size);
    for (auto _ : state) {
        for (int i = 0; i < kEventsPerIteration; ++i) {
            std::unique_lock lock(mutex);
            // The predicate covers spurious wakeups and events pushed before the wait began, whose
            // notification would otherwise be missed.
            available.wait(lock, [&] { return !events.empty(); });
            // The reference points into the deque, so the copy must finish before pop_front
            // destroys the event, all under the lock.
            Event& event = events.front();
            std::memcpy(buffer.data(), event.payload.data(), size);
            events.pop_front();
            lock.unlock();
            credits.release();
        }
    }
    stop = true;
    producer.join();
    state.SetItemsProcessed(state.iterations() * kEventsPerIteration);
    state.SetBytesProcessed(state.iterations() * kEventsPerIteration * size);
}

// ---- whole send/receive over loopback -------------------------------------

constexpr uint32_t kBlock = 64 * 1024;

// Connects a client and a server socket inside one thread. Port 0 lets the system pick a free
// port, which is why the listener opens before its port is read. The connect can return before
// accept runs because the kernel completes the handshake for a listening socket.
struct Loopback {
    Loopback() {
        listener.setLocalAddress("127.0.0.1", 0);
        listener.open();
        client.setRemoteAddress("127.0.0.1", listener.localPort());
        client.connect();
        server.accept(listener);
    }
    uni::TCPSocket listener{0x0040};
    uni::TCPSocket client{0x0030};
    uni::TCPSocket server{0};
};

// One iteration is one whole block received. The sender runs freely beside it and is slowed only
// by full socket buffers.
void BM_SocketWhole64K(benchmark::State& state) {
    Loopback pair;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        std::vector<uint8_t> block(kBlock, 0x17);
        while (!stop.load(std::memory_order_relaxed))
            if (pair.client.send(block.data(), kBlock) != int(kBlock)) break;
        ::shutdown(pair.client.descriptor(), SHUT_WR);
    });
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) pair.server.receive(block.data(), kBlock);
    // Stop, drain, then join, in this order: the sender may be blocked in a send on full buffers,
    // and only further reading lets it return, see the flag and shut down its side.
    stop = true;
    // Take what the sender still sends until it ends the connection.
    while (pair.server.receive(block.data(), kBlock, true) > 0) {
    }
    sender.join();
    state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_SocketWhole64K_Reference(benchmark::State& state) {
    Loopback pair;
    const int out = pair.client.descriptor();
    const int in = pair.server.descriptor();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        std::vector<uint8_t> block(kBlock, 0x17);
        while (!stop.load(std::memory_order_relaxed)) {
            size_t done = 0;
            while (done < kBlock) {
                // A send may take only part of the block: after 40000 of 65536 bytes the next call
                // offers the remaining 25536. MSG_NOSIGNAL turns a closed peer into an error
                // return instead of a SIGPIPE that would end the process.
                const ssize_t n = ::send(out, block.data() + done, kBlock - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += size_t(n);
            }
        }
        ::shutdown(out, SHUT_WR);
    });
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        size_t done = 0;
        while (done < kBlock) {
            // Without a wait-for-all flag recv returns whatever has arrived, so the loop gathers
            // the pieces until the block is full.
            const ssize_t n = ::recv(in, block.data() + done, kBlock - done, 0);
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    stop = true;
    while (::recv(in, block.data(), kBlock, 0) > 0) {
    }
    sender.join();
    state.SetBytesProcessed(state.iterations() * kBlock);
}

// ---- ring produce + consume -----------------------------------------------

void CopyIn(uni::RingBuffer& ring, const uint8_t* from, uint64_t n) {
    // The block is split where the storage ends: with 16960 bytes left, 65536 bytes go in as 16960
    // there and 48576 at the start. The caller must know that n bytes are free, as nothing here
    // checks it. The ring is told last, once both parts are in place.
    const uint64_t first = std::min<uint64_t>(n, ring.storageEnd() - ring.writePointer());
    std::memcpy(ring.writePointer(), from, first);
    std::memcpy(ring.storageBegin(), from + first, n - first);
    ring.produce(n);
}

// Mirror of CopyIn, for n bytes that must already be in the ring. Consuming comes last because it
// gives the space back for writing.
void CopyOut(uni::RingBuffer& ring, uint8_t* to, uint64_t n) {
    const uint64_t first = std::min<uint64_t>(n, ring.storageEnd() - ring.readPointer());
    std::memcpy(to, ring.readPointer(), first);
    std::memcpy(to + first, ring.storageBegin(), n - first);
    ring.consume(n);
}

// Each iteration takes out exactly what it put in, so the ring is empty again and the next block
// fits without a second thread.
void BM_Ring64K(benchmark::State& state) {
    uni::RingBuffer ring;
    ring.resize(1000 * 1000); // not a multiple of the block, so blocks wrap
    std::vector<uint8_t> in(kBlock, 0x33), out(kBlock);
    for (auto _ : state) {
        CopyIn(ring, in.data(), kBlock);
        CopyOut(ring, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_Ring64K_Reference(benchmark::State& state) {
    std::vector<uint8_t> storage(1000 * 1000);
    std::vector<uint8_t> in(kBlock, 0x33), out(kBlock);
    size_t offset = 0;
    for (auto _ : state) {
        // Blocks are never split here. After 15 of them the offset is 983040, and a further block
        // would end at 1048576, past the 1000000 bytes, so it starts over at 0.
        if (offset + kBlock > storage.size()) offset = 0;
        std::memcpy(storage.data() + offset, in.data(), kBlock);
        std::memcpy(out.data(), storage.data() + offset, kBlock);
        offset += kBlock;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}

} // namespace

// Wall time is used for the event and socket pairs because half of their work runs in a second
// thread, which the main thread's CPU time would leave out.
BENCHMARK(BM_EventQueue)->Arg(4)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_EventQueue_Reference)->Arg(4)->Arg(256)->Arg(4096)->UseRealTime();
BENCHMARK(BM_SocketWhole64K)->UseRealTime();
BENCHMARK(BM_SocketWhole64K_Reference)->UseRealTime();
BENCHMARK(BM_Ring64K);
BENCHMARK(BM_Ring64K_Reference);
BENCHMARK_MAIN();
