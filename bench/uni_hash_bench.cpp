// SHA3-256 packet digests through uni::HashSHA3 (update and final, as the
// packet framing uses them) for 40 B, 1 KiB, 8 KiB and 64 KiB. Beside each
// figure stands its reference, measured in the same run (thread CPU time): a lane-wise absorb
// of the same padding rule written here over the same permutation
// ("ref_bytes/s", and "vs_ref", the library's time over the reference's),
// and the byte-wise absorb of the base class ("bytewise_bytes/s").

#include "uni_hash.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <vector>

namespace {

// CPU time of this thread: the machine may be busy with other work.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// The reference: whole lanes while they last, the tail and the padding
// byte by byte (0x06 absorbed like a message byte, zeros, 0x80).
void referenceDigest(const uint8_t* data, size_t size, uint8_t digest[32])
{
    constexpr size_t rate = 136;
    uint64_t state[25] = {};
    size_t p = 0;
    auto absorb = [&](uint8_t byte) {
        state[p / 8] ^= static_cast<uint64_t>(byte) << (8 * (p % 8));
        if (++p == rate) {
            uni::keccakF1600(state);
            p = 0;
        }
    };
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t lane;
        std::memcpy(&lane, data + i, 8);
        state[p / 8] ^= lane;
        p += 8;
        if (p == rate) {
            uni::keccakF1600(state);
            p = 0;
        }
    }
    for (; i < size; ++i)
        absorb(data[i]);
    absorb(0x06);
    while (p != rate - 1)
        absorb(0);
    absorb(0x80);
    for (int b = 0; b < 32; ++b)
        digest[b] = static_cast<uint8_t>(state[b / 8] >> (8 * (b % 8)));
}

template <class F>
double secondsPerCall(F&& call, size_t size)
{
    const size_t rounds = std::max<size_t>(16, (4u << 20) / (size + 64));
    const double start = threadSeconds();
    for (size_t r = 0; r < rounds; ++r)
        call();
    return (threadSeconds() - start) / rounds;
}

void BM_HashSHA3(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    uint8_t digest[32];
    const auto library = [&] {
        uni::HashSHA3 hash;
        hash.setBits(256);
        hash.update(data.data(), 8);  // the header, then the payload
        hash.update(data.data() + 8, size - 8);
        hash.final();
        hash.getDigest(digest);
        benchmark::DoNotOptimize(digest);
    };
    for (auto _ : state)
        library();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));

    const double mine = secondsPerCall(library, size);
    const double reference = secondsPerCall([&] {
        referenceDigest(data.data(), size, digest);
        benchmark::DoNotOptimize(digest);
    }, size);
    const double bytewise = secondsPerCall([&] {
        uni::HashSHA3 hash;
        hash.uni::Hash::update(data.data(), size);
        hash.final();
        hash.getDigest(digest);
        benchmark::DoNotOptimize(digest);
    }, size);
    state.counters["ref_bytes/s"] = size / reference;
    state.counters["bytewise_bytes/s"] = size / bytewise;
    state.counters["vs_ref"] = mine / reference;
}
BENCHMARK(BM_HashSHA3)->Arg(40)->Arg(1024)->Arg(8192)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
