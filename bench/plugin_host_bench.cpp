// The plug-in platform's call path: a host slot called through ComPtr with
// its body behind SafeCall, next to a plain virtual call (the reference;
// goal: within 3x of it); and reading a variant array of 1000 Doubles,
// next to a loop over a std::vector<double> (the reference).
#include "platform/com.h"
#include "platform/variant.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Compares the plug-in call path and variant arrays with plain C++ counterparts. The two Step
// methods do the same addition, one behind a plain virtual call and the other through a ComPtr, a
// result pointer and SafeCall, so the difference is the cost of the wrapping. The array benchmarks
// sum 1000 values of 1.5 from a vector, through Items and through Element. Objects and arrays are
// built before each loop and are not timed.
struct IPlain {
    virtual ~IPlain() = default;
    virtual int Step(int value) = 0;
};
struct Plain final : IPlain {
    int count = 0;
    int Step(int value) override { return count += value; }
};

struct ISlot : com::IUnknown {
    static constexpr com::GUID IID = com::Guid("{E8C9C2E1-6A55-4C59-9A3C-2D0E1B7A4F10}");
    using Parent = com::IUnknown;
    virtual com::HRESULT Step(int value, int* result) = 0;
};
struct Slot final : com::ComObject<ISlot> {
    int count = 0;
    com::HRESULT Step(int value, int* result) override
    {
        // The lambda captures by reference and writes through result, so result must point to a
        // live int.
        return com::SafeCall([&] { *result = count += value; });
    }
};

IPlain* MakePlain()
{
    static Plain plain;
    return &plain;
}

void BM_PlainVirtualCall(benchmark::State& state)
{
    IPlain* plain = MakePlain();
    // Hides the pointer's origin from the compiler, which could otherwise resolve the virtual call
    // at compile time and leave no indirect call to measure.
    benchmark::DoNotOptimize(plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(plain->Step(1));
    state.SetLabel("reference");
}
BENCHMARK(BM_PlainVirtualCall);

void BM_SlotCallThroughComPtrAndSafeCall(benchmark::State& state)
{
    com::ComPtr<ISlot> slot = com::MakeObject<Slot>();
    benchmark::DoNotOptimize(slot);
    int result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(slot->Step(1, &result));
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("reference BM_PlainVirtualCall, goal within 3x");
}
BENCHMARK(BM_SlotCallThroughComPtrAndSafeCall);

constexpr int kElements = 1000;

void BM_VectorOfDoubleLoop(benchmark::State& state)
{
    std::vector<double> values(kElements, 1.5);
    benchmark::DoNotOptimize(values.data());
    for (auto _ : state) {
        double sum = 0;
        for (double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_VectorOfDoubleLoop);

void BM_VariantArrayItems(benchmark::State& state)
{
    const com::Variant array(std::vector<com::Variant>(kElements, com::Variant(1.5)));
    for (auto _ : state) {
        double sum = 0;
        // Binds each item by reference, so the loop variable makes no copy; the sum is 1000 x 1.5
        // = 1500.
        for (const com::Variant& v : array.Items())
            sum += v.AsDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("reference BM_VectorOfDoubleLoop");
}
BENCHMARK(BM_VariantArrayItems);

void BM_VariantArrayElement(benchmark::State& state)
{
    const com::Variant array(std::vector<com::Variant>(kElements, com::Variant(1.5)));
    for (auto _ : state) {
        double sum = 0;
        // Calls Length and Element for every item, which shows what indexed access costs beside
        // the walk over Items.
        for (size_t i = 0; i < array.Length(); ++i)
            sum += array.Element(i).AsDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("reference BM_VectorOfDoubleLoop (each element copied out)");
}
BENCHMARK(BM_VariantArrayElement);

}  // namespace

BENCHMARK_MAIN();
