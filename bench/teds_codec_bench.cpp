// Decoding and encoding TEDS images through templates built in code: a
// 124-byte image of mixed fields (the size of a power sub-module's TEDS) and
// a 2,560-byte image of struct arrays; and the bit reader's byte path
// against single bits. Counters: bits per image and allocations per decode.

#include "allocation_counter.h"

#include "TdlTemplate.h"
#include "tedsbits.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace teds::tdl;

// Start and step reach setType only for ConRes and ConRelRes; for other types they are ignored.
// The caller owns the returned property.
std::unique_ptr<nodes::Property> field(const char* name, int type, unsigned size, double start = 0,
                                       double step = 0)
{
    auto p = std::make_unique<nodes::Property>(name, 0, "", "", 0, size);
    if (type == nodes::Property::ConRes || type == nodes::Property::ConRelRes)
        p->setType(type, start, step);
    else
        p->setType(type);
    return p;
}

// 31 groups of 32 bits: 992 bits, 124 bytes.
Template mixedTemplate()
{
    Template t;
    t.setHeader(0x2A0, 55, "mixed", 8);
    for (int i = 0; i < 31; ++i) {
        // Each case adds exactly 32 bits (16 + 16, 32, 16 + 16, 30 + 2), so a group starts on a
        // 4-byte boundary. A changed width must be balanced within its case, or the fields no
        // longer match the 124-byte image.
        switch (i % 4) {
        case 0:
            t.addNode(field("U", nodes::Property::UNINT, 16));
            t.addNode(field("D", nodes::Property::DATE, 16));
            break;
        case 1:
            t.addNode(field("S", nodes::Property::Single, 32));
            break;
        case 2:
            t.addNode(field("R", nodes::Property::ConRes, 16, 0.0, 0.001));
            t.addNode(field("Q", nodes::Property::ConRelRes, 16, 1e-3, 1e-4));
            break;
        default:
            t.addNode(field("C", nodes::Property::CHR5, 30));
            t.addNode(field("u", nodes::Property::UNINT, 2));
            break;
        }
    }
    return t;
}

// Ten arrays of 255 elements of 8 bits after an 8-bit count: 2,560 bytes.
Template arrayTemplate()
{
    Template t;
    t.setHeader(0x2A0, 56, "arrays", 8);
    // The template fixes only the 8-bit width of the count; the 255 comes from the data, where
    // image() puts it at the head of each array.
    for (int i = 0; i < 10; ++i) {
        auto array = std::make_unique<nodes::StructArray>("A", "", 0, 8);
        array->addMember(field("V", nodes::Property::UNINT, 8));
        t.addNode(std::move(array));
    }
    return t;
}

std::vector<uint8_t> image(size_t size, bool arrays)
{
    std::vector<uint8_t> bytes(size);
    // A fixed pattern, so runs decode the same data: 11, 48, 85, and at i = 7 the sum 270 wraps to
    // 14.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(37 * i + 11);
    // The stride of 256 is one count byte plus its 255 elements. With the pattern's 11 left at
    // byte 0, the first array would end after 12 bytes and the next count would come from byte 12.
    if (arrays)
        for (size_t i = 0; i < size; i += 256)
            bytes[i] = 255;
    return bytes;
}

void runDecode(benchmark::State& state, const Template& t, const std::vector<uint8_t>& bytes)
{
    const auto before = bench::g_allocations.load();
    for (auto _ : state) {
        // Decoding moves the reader forward and fills the instance, so both are made anew; their
        // set-up counts in the time and the allocations.
        teds::BitReader reader(bytes.data(), bytes.size());
        teds::TEDSTemplateInstance instance;
        instance.init(t.manufacturerId(), t.templateId(), &t);
        benchmark::DoNotOptimize(t.decode(reader, instance));
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(bench::g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["bits"] = static_cast<double>(bytes.size() * 8);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void runEncode(benchmark::State& state, const Template& t, const std::vector<uint8_t>& bytes)
{
    teds::BitReader reader(bytes.data(), bytes.size());
    teds::TEDSTemplateInstance instance;
    instance.init(t.manufacturerId(), t.templateId(), &t);
    // Fills the instance once before timing; the loop then encodes it repeatedly, each time into a
    // new writer.
    t.decode(reader, instance);
    for (auto _ : state) {
        teds::BitWriter writer(bytes.size());
        benchmark::DoNotOptimize(t.encodeInstance(writer, instance));
    }
    state.counters["bits"] = static_cast<double>(bytes.size() * 8);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeMixed124(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the template from being rebuilt.
    static const Template t = mixedTemplate();
    runDecode(state, t, image(124, false));
}
BENCHMARK(BM_DecodeMixed124);

void BM_EncodeMixed124(benchmark::State& state)
{
    static const Template t = mixedTemplate();
    runEncode(state, t, image(124, false));
}
BENCHMARK(BM_EncodeMixed124);

void BM_DecodeArrays2560(benchmark::State& state)
{
    static const Template t = arrayTemplate();
    runDecode(state, t, image(2560, true));
}
BENCHMARK(BM_DecodeArrays2560);

void BM_EncodeArrays2560(benchmark::State& state)
{
    static const Template t = arrayTemplate();
    runEncode(state, t, image(2560, true));
}
BENCHMARK(BM_EncodeArrays2560);

// 64 bits at a time (the byte path) against 64 single bits.
void BM_ReadBits(benchmark::State& state)
{
    const bool single = state.range(0) != 0;
    const auto bytes = image(2560, false);
    for (auto _ : state) {
        teds::BitReader reader(bytes.data(), bytes.size());
        uint64_t sum = 0;
        // 2,560 bytes are 320 rounds of 64 bits, so the reader runs out exactly at the end of a
        // round. A size that is not a multiple of 8 would make the last round ask for bits past
        // the end.
        while (reader.hasMore()) {
            if (single)
                for (int i = 0; i < 64; ++i)
                    sum += reader.readBit();
            else
                sum += reader.readBits(64);
        }
        // The paths give different sums, a count of set bits against a wrapping sum of 64-bit
        // words; the value only keeps the reads from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadBits)->ArgName("singleBits")->Arg(0)->Arg(1);

} // namespace
BENCHMARK_MAIN();
