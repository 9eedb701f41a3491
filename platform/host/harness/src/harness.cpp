/*
 * Keeps an in-memory model of the host application behind its COM-style interfaces. HostApp
 * creates the data, clock, event, acquisition, request and CAN port objects and hands them out,
 * and HostData does the same for the channel groups, through which callers reach the channels.
 * Interface calls carry a slot number to a HostCalls, which checks the calling thread, returns a
 * failure armed for that slot, or counts the call. Plain C++ methods beside the interfaces set up
 * the state and read back what was recorded, such as samples, texts and requests.
 */
#include "platform/host/harness.h"

#include "host_enter.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace host::harness {

using com::E_FAIL;
using com::E_POINTER;
using com::EComError;
using com::FromWordBool;
using com::S_OK;
using com::ToWordBool;


// ---- HostCalls ----------------------------------------------------------------

HostCalls::HostCalls(bool freeThreaded, std::vector<int> freeSlots)
    : owner_(std::this_thread::get_id()), freeThreaded_(freeThreaded), freeSlots_(std::move(freeSlots))
{
}

// Arms a failure that Enter hands out a single time. The map holds one entry per slot, so arming a
// slot again replaces its earlier entry, including one set by FailAlways. armed_ mirrors the map's
// size and changes only under the mutex, which lets Enter skip the lock while nothing is armed.
void HostCalls::FailOnce(int slot, HRESULT result)
{
    std::lock_guard lock(mutex_);
    failures_[slot] = Failure{result, true};
    armed_.store(failures_.size(), std::memory_order_release);
}

// Unlike FailOnce, the entry stays after it is used, so the slot keeps failing until Clear is
// called or the slot is armed anew.
void HostCalls::FailAlways(int slot, HRESULT result)
{
    std::lock_guard lock(mutex_);
    failures_[slot] = Failure{result, false};
    armed_.store(failures_.size(), std::memory_order_release);
}

// Disarms the failures only; the call counts go on from where they were.
void HostCalls::Clear()
{
    std::lock_guard lock(mutex_);
    failures_.clear();
    armed_.store(0, std::memory_order_release);
}

// Gives the number of calls Enter let through; a call answered with an armed failure is not in it.
// The range test must match the one in Enter, or a count would be written to the array and looked
// up in the map.
int HostCalls::Calls(int slot) const
{
    if (slot >= 0 && slot < kCountedSlots)
        return counts_[static_cast<size_t>(slot)].load(std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    const auto found = calls_.find(slot);
    return found == calls_.end() ? 0 : found->second;
}

namespace {
// One counter for the whole process, so it sums the calls seen by all HostCalls objects rather
// than by one.
std::atomic<int> gOutsideApartmentCalls{0};
}  // namespace

int HostCalls::OutsideApartmentCalls() { return gOutsideApartmentCalls.load(std::memory_order_relaxed); }

// Works in a fixed order: thread check, armed failure, count. Because a failure returns before the
// count, arming slot 7 once and calling it three times leaves Calls(7) two higher.
HRESULT HostCalls::Enter(int slot)
{
    // A call belongs if the object is free-threaded, if it comes from the thread that constructed
    // this HostCalls, or if its slot is listed as free. With freeSlots {84}, slot 84 may be called
    // from a worker thread and slot 7 may not. Host objects therefore have to be created on the
    // thread that will own them.
    const bool inApartment = freeThreaded_ || std::this_thread::get_id() == owner_ ||
                             std::find(freeSlots_.begin(), freeSlots_.end(), slot) != freeSlots_.end();
    // Counted ahead of the assert, so the total is also kept in builds where NDEBUG removes the
    // assert.
    if (!inApartment)
        gOutsideApartmentCalls.fetch_add(1, std::memory_order_relaxed);
    assert(inApartment && "a host object was called from outside the host's apartment");
    // This read is just a shortcut past the mutex. The map is searched again under the lock, since
    // another thread may have used up the failure in between.
    if (armed_.load(std::memory_order_acquire) != 0) {
        std::lock_guard lock(mutex_);
        if (const auto found = failures_.find(slot); found != failures_.end()) {
            // Copied out first, because erasing the entry below invalidates found.
            const HRESULT result = found->second.result;
            // Lookup and erase share one lock, so when several threads enter the same slot
            // together, a single one of them gets the one-time failure.
            if (found->second.once) {
                failures_.erase(found);
                armed_.store(failures_.size(), std::memory_order_release);
            }
            return result;
        }
    }
    // Slots below kCountedSlots are counted without a lock. Relaxed order is enough, as the
    // counters publish no other data. Any other slot, a negative one included, goes to the map
    // under the mutex.
    if (slot >= 0 && slot < kCountedSlots) {
        counts_[static_cast<size_t>(slot)].fetch_add(1, std::memory_order_relaxed);
    } else {
        std::lock_guard lock(mutex_);
        ++calls_[slot];
    }
    return S_OK;
}

com::ComPtr<dom::IDOMDocument> NewHostDocument(const std::string& xml)
{
    com::ComPtr<dom::IDOMDocument> document = dom::CreateDocument();
    // An empty string skips parsing and gives the newly created document. Text that does not load
    // throws, so a caller never gets a half-loaded document back.
    if (!xml.empty() && !document->LoadXml(xml))
        throw EComError(E_FAIL, "the setup document does not parse");
    return document;
}

// Turns a Variant into a list of integer keys and insists on one key per level. Keys {2, 5} with
// levels 2 are returned as they are; the same keys with levels 3 throw. Conversion errors are
// rethrown as EComError, so callers have one exception type to deal with for both kinds of bad
// input.
std::vector<int32_t> KeyArray(const Variant& keys, int32_t levels)
{
    std::vector<int32_t> out;
    try {
        // An I4 array is taken whole; other arrays are read item by item, so a mixed array passes
        // as long as each item converts to an integer.
        if (keys.Type() == com::VarType::I4Array) {
            out = keys.Ints();
        } else {
            for (const Variant& key : keys.Items())
                out.push_back(key.AsInteger());
        }
    } catch (const com::EVariantError& e) {
        throw EComError(E_FAIL, std::string("the channel keys are no integer array: ") + e.what());
    }
    // The levels test comes first, since a negative number cast to size_t would become a huge one.
    // It also refuses levels 0 with an empty array.
    if (levels < 1 || out.size() != static_cast<size_t>(levels))
        throw EComError(E_FAIL, "the channel keys do not match their levels");
    return out;
}

// ---- HostChannel ----------------------------------------------------------------

HostChannel::HostChannel(int32_t bufferSize) { SetBufferSize(bufferSize); }

// Replaces the ring with zeros and moves the write position back to 0, while the running total in
// added_ is kept. The size is raised to at least 1, because AddSamples divides by it: asking for 0
// or -5 gives a ring of one sample.
void HostChannel::SetBufferSize(int32_t samples)
{
    std::lock_guard lock(mutex_);
    ring_.assign(static_cast<size_t>(std::max(samples, 1)), 0);
    dataPos_ = 0;
}

void HostChannel::Configure(const ChannelProperties& properties)
{
    std::lock_guard lock(mutex_);
    properties_ = properties;
}

ChannelProperties HostChannel::Properties() const
{
    std::lock_guard lock(mutex_);
    return properties_;
}

int32_t HostChannel::DataPosition() const
{
    std::lock_guard lock(mutex_);
    return dataPos_;
}

int64_t HostChannel::SamplesAdded() const
{
    std::lock_guard lock(mutex_);
    return added_;
}

std::vector<AsyncSample> HostChannel::AsyncSamples() const
{
    std::lock_guard lock(mutex_);
    return asyncSamples_;
}

std::vector<AsyncText> HostChannel::AsyncTexts() const
{
    std::lock_guard lock(mutex_);
    return asyncTexts_;
}

std::vector<ReductionCall> HostChannel::ReductionCalls() const
{
    std::lock_guard lock(mutex_);
    return reductions_;
}

// Common path of the channel's interface methods. The slot is entered before the lock is taken, so
// an armed failure returns without touching the channel. The body runs with mutex_ held, so it
// uses the fields directly, and it reports an error by throwing inside SafeCall, whose result is
// returned. The lock guard frees the mutex also when the body throws.
template <class Body>
HRESULT HostChannel::Run(HostCalls& calls, int slot, Body&& body)
{
    HOST_ENTER(calls, slot);
    return com::SafeCall([&] {
        std::lock_guard lock(mutex_);
        body();
    });
}

// The null check comes before Run, so a call with a null pointer is neither counted nor able to
// use up a failure armed with FailOnce.
template <class T, class Field>
HRESULT HostChannel::Get(int slot, T* out, Field field)
{
    if (!out)
        return E_POINTER;
    return Run(calls_, slot, [&] { *out = field(properties_); });
}

template <class Field>
HRESULT HostChannel::Set(int slot, Field field)
{
    return Run(calls_, slot, [&] { field(properties_); });
}

// Each use defines one method whose lambda reads p under the channel's lock. The lambda returns by
// value, so a string is copied out before the lock is released. The expression must have no comma
// outside parentheses, or the preprocessor would split it into two arguments.
#define GETTER(method, slot, type, expression)                                                                         \
    HRESULT HostChannel::method(type* out)                                                                             \
    {                                                                                                                  \
        return Get(slot, out, [](const ChannelProperties& p) { return expression; });                                  \
    }
// The lambda captures value by reference, which is sound because Set runs it before the method
// returns. The type may itself be a reference, as for the strings.
#define SETTER(method, slot, type, statement)                                                                          \
    HRESULT HostChannel::method(type value)                                                                            \
    {                                                                                                                  \
        return Set(slot, [&](ChannelProperties& p) { statement; });                                                    \
    }

// The number in each row is the slot that FailOnce, FailAlways and Calls use to address the
// method, so changing it also changes which method an armed failure hits.
GETTER(Get_Name, 19, std::string, p.name)
SETTER(Set_Name, 20, const std::string&, p.name = value)
GETTER(Get_Used, 22, WordBool, ToWordBool(p.used))
SETTER(Set_Used, 23, WordBool, p.used = FromWordBool(value))
GETTER(Get_DataType, 29, int32_t, p.dataType)
GETTER(Get_HasStatisticsLength, 31, WordBool, ToWordBool(p.hasStatisticsLength))
GETTER(Get_SRDiv, 38, int32_t, p.srDiv)
GETTER(Get_InfoText, 40, std::string, p.infoText)
GETTER(Get_Unit, 42, std::string, p.unit)
SETTER(Set_Unit, 43, const std::string&, p.unit = value)
GETTER(Get_Measurement, 48, std::string, p.measurement)
SETTER(Set_Measurement, 49, const std::string&, p.measurement = value)
GETTER(Get_Color, 51, int32_t, p.color)
SETTER(Set_Color, 52, int32_t, p.color = value)
GETTER(Get_UserScaleMin, 63, float, p.userScaleMin)
SETTER(Set_UserScaleMin, 64, float, p.userScaleMin = value)
GETTER(Get_UserScaleMax, 65, float, p.userScaleMax)
SETTER(Set_UserScaleMax, 66, float, p.userScaleMax = value)
GETTER(Get_Scale, 67, double, p.scale)
SETTER(Set_Scale, 68, double, p.scale = value)
GETTER(Get_Offset, 69, double, p.offset)
SETTER(Set_Offset, 70, double, p.offset = value)
SETTER(Set_SRDiv, 73, int32_t, p.srDiv = value)
GETTER(Get_ReductionFactor, 83, int32_t, p.reductionFactor)
SETTER(Set_KindCode, 89, int32_t, p.kindCode = value)
GETTER(Get_AdvSettings, 102, std::string, p.advSettings)
SETTER(Set_AdvSettings, 103, const std::string&, p.advSettings = value)
SETTER(Set_Async, 108, WordBool, p.async = FromWordBool(value))
GETTER(Get_Stored, 112, WordBool, ToWordBool(p.stored))
SETTER(Set_Stored, 113, WordBool, p.stored = FromWordBool(value))
GETTER(Get_StatisticsLength, 131, float, p.statisticsLength)
SETTER(Set_PresetValue, 132, float, p.presetValue = value)
GETTER(Get_FirstX, 145, double, p.firstX)
SETTER(Set_FirstX, 146, double, p.firstX = value)
GETTER(Get_SecondX, 147, double, p.secondX)
SETTER(Set_SecondX, 148, double, p.secondX = value)
SETTER(Set_MaxTextLength, 155, int32_t, p.maxTextLength = value)
GETTER(Get_ReductionFilter, 165, WordBool, ToWordBool(p.reductionFilter))

#undef GETTER
#undef SETTER

HRESULT HostChannel::Get_BufferSize(int32_t* samples)
{
    if (!samples)
        return E_POINTER;
    return Run(calls_, 10, [&] { *samples = static_cast<int32_t>(ring_.size()); });
}

HRESULT HostChannel::Get_SampleCount(int32_t* count)
{
    if (!count)
        return E_POINTER;
    // Covers the samples added one by one with a timestamp. AddSamples moves the ring position and
    // has no effect on this count.
    return Run(calls_, 11, [&] { *count = static_cast<int32_t>(asyncSamples_.size()); });
}

HRESULT HostChannel::Get_DataPos(int32_t* position)
{
    if (!position)
        return E_POINTER;
    return Run(calls_, 12, [&] { *position = dataPos_; });
}

HRESULT HostChannel::Get_DataBuffer(void** buffer)
{
    if (!buffer)
        return E_POINTER;
    // Hands out the ring's own storage, not a copy. SetBufferSize reassigns the vector, so a
    // caller has to fetch the pointer again after a resize.
    return Run(calls_, 28, [&] { *buffer = ring_.data(); });
}

HRESULT HostChannel::GetSamples(int32_t startIndex, int32_t count, Variant* samples)
{
    if (!samples)
        return E_POINTER;
    return Run(calls_, 34, [&] {
        // Both values are known to be non-negative before they are widened, and the sum is made in
        // size_t so that two large int32_t values cannot overflow. With 5 samples, start 3 and
        // count 2 reach exactly 5 and pass; count 3 reaches 6 and throws. A count of 0 gives an
        // empty array.
        if (startIndex < 0 || count < 0 || static_cast<size_t>(startIndex) + static_cast<size_t>(count) >
                                               asyncSamples_.size())
            throw EComError(E_FAIL, "samples out of range");
        std::vector<Variant> values;
        values.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const double value = asyncSamples_[static_cast<size_t>(startIndex + i)].value;
            // Samples are stored as double. Data type 7 returns them in full precision, and other
            // types narrow them to float.
            values.push_back(properties_.dataType == 7 ? Variant(value) : Variant(static_cast<float>(value)));
        }
        *samples = Variant(std::move(values));
    });
}

HRESULT HostChannel::AddAsyncSingleSample(float value, double timestamp)
{
    return Run(calls_, 36, [&] { asyncSamples_.push_back({value, timestamp}); });
}

HRESULT HostChannel::AddAsyncDoubleSample(double value, double timestamp)
{
    return Run(calls_, 44, [&] { asyncSamples_.push_back({value, timestamp}); });
}

HRESULT HostChannel::AddSamples(int32_t count)
{
    return Run(calls_, 71, [&] {
        const auto size = static_cast<int32_t>(ring_.size());
        // One call may fill the ring once at most. Going exactly round is allowed: the position
        // ends where it was and only added_ shows the progress.
        if (count < 0 || count > size)
            throw EComError(E_FAIL, "AddSamples beyond the ring");
        // Added in 64 bits so the sum cannot overflow before the modulo. In a ring of 8 at
        // position 6, adding 5 gives 11 % 8, so the next position is 3.
        dataPos_ = static_cast<int32_t>((static_cast<int64_t>(dataPos_) + count) % size);
        added_ += count;
    });
}

// Answers with the newest async sample and the number of samples so far, whatever range was asked
// for. With no samples yet, both the value and the position are 0.
HRESULT HostChannel::GetDCValue(int32_t start, int32_t* position, int32_t count, float* value)
{
    (void)start;
    (void)count;
    if (!position || !value)
        return E_POINTER;
    return Run(calls_, 121, [&] {
        *value = asyncSamples_.empty() ? 0.0f : static_cast<float>(asyncSamples_.back().value);
        *position = static_cast<int32_t>(asyncSamples_.size());
    });
}

HRESULT HostChannel::AddAsyncText(const std::string& text, double timestamp)
{
    return Run(calls_, 154, [&] { asyncTexts_.push_back({text, timestamp}); });
}

// Only records the call, in order of arrival, and computes no statistics. Each variant keeps its
// own slot and kind, and its arguments are widened to double, which holds every int16_t, int32_t
// and float exactly.
HRESULT HostChannel::Reduction(int slot, ReductionCall call)
{
    return Run(calls_, slot, [&] { reductions_.push_back(call); });
}

HRESULT HostChannel::AddBlockNoStatistics() { return Reduction(166, {ReductionCallKind::NoStatistics}); }
HRESULT HostChannel::AddBlockStatistics32(int32_t minimum, int32_t maximum, double sum, double sumOfSquares)
{
    return Reduction(167, {ReductionCallKind::Statistics32, double(minimum), double(maximum), sum, sumOfSquares});
}
HRESULT HostChannel::AddFilteredSample32(int32_t value)
{
    return Reduction(168, {ReductionCallKind::FilteredSample32, double(value)});
}
HRESULT HostChannel::AddFilteredSample16(int16_t value)
{
    return Reduction(169, {ReductionCallKind::FilteredSample16, double(value)});
}
HRESULT HostChannel::AddBlockStatistics16(int16_t minimum, int16_t maximum, float sum, float sumOfSquares)
{
    return Reduction(171, {ReductionCallKind::Statistics16, double(minimum), double(maximum), sum, sumOfSquares});
}
HRESULT HostChannel::ResetReductionFilter() { return Reduction(181, {ReductionCallKind::ResetFilter}); }

// This method and the input limits below count on exCalls_, whose slot numbers are separate from
// those of calls_: slot 20 is Get_InputMax here and Set_Name there. A failure has to be armed on
// the right one of the two.
HRESULT HostChannel::Set_PresetFlag(int32_t flag)
{
    return Run(exCalls_, 7, [&] { properties_.presetFlag = flag; });
}
HRESULT HostChannel::Get_InputMax(double* value)
{
    if (!value)
        return E_POINTER;
    return Run(exCalls_, 20, [&] { *value = properties_.inputMax; });
}
HRESULT HostChannel::Set_InputMax(double value)
{
    return Run(exCalls_, 21, [&] { properties_.inputMax = value; });
}
HRESULT HostChannel::Get_InputMin(double* value)
{
    if (!value)
        return E_POINTER;
    return Run(exCalls_, 22, [&] { *value = properties_.inputMin; });
}
HRESULT HostChannel::Set_InputMin(double value)
{
    return Run(exCalls_, 23, [&] { properties_.inputMin = value; });
}

// ---- trigger settings, counter and digital channels ---------------------------

namespace {
// Returns a ready value through an out pointer. T is deduced from both out and value, so the two
// types must match exactly. The value is evaluated by the caller before the slot is entered, and a
// null pointer returns before the call is counted.
template <class T>
HRESULT Answer(HostCalls& calls, int slot, T* out, T value)
{
    if (!out)
        return E_POINTER;
    HOST_ENTER(calls, slot);
    *out = value;
    return S_OK;
}
}  // namespace

HRESULT HostTrigSettingsObject::Get_FilterIndex(int32_t* index) { return Answer(calls_, 8, index, filterIndex); }
HRESULT HostTrigSettingsObject::Get_Threshold(int32_t* millivolts) { return Answer(calls_, 9, millivolts, threshold); }
HRESULT HostTrigSettingsObject::Get_Retrigger(int32_t* millivolts) { return Answer(calls_, 10, millivolts, retrigger); }

HostCNTChannel::HostCNTChannel() : main_(com::MakeObject<HostChannel>())
{
    for (auto& sub : sub_)
        sub = com::MakeObject<HostChannel>();
    for (auto& trig : trig_)
        trig = com::MakeObject<HostTrigSettingsObject>();
}

// The second channel does not exist until this is first called; later calls return the same
// object. Get_SecondChannel passes on second_ as it is and never creates it.
HostChannel& HostCNTChannel::MakeSecond()
{
    if (!second_)
        second_ = com::MakeObject<HostChannel>();
    return *second_.Get();
}

// Casts the setting to the out pointer's type first, since Answer needs both to be the same type.
template <class T, class V>
HRESULT HostCNTChannel::Read(int slot, T* out, V value)
{
    return Answer(calls_, slot, out, static_cast<T>(value));
}

HRESULT HostCNTChannel::Get_CountingMode(int32_t* mode) { return Read(7, mode, settings.countingMode); }
HRESULT HostCNTChannel::Get_FilterIndex(int32_t* index) { return Read(8, index, settings.filterIndex); }
HRESULT HostCNTChannel::Get_BaseMode(int32_t* mode) { return Read(9, mode, settings.baseMode); }
HRESULT HostCNTChannel::Get_MainChannel(IChannel** channel)
{
    HOST_ENTER(calls_, 10);
    return com::Deliver(main_, channel);
}
HRESULT HostCNTChannel::Get_SecondChannel(IChannel** channel)
{
    HOST_ENTER(calls_, 11);
    return com::Deliver(second_, channel);
}
HRESULT HostCNTChannel::Get_CountDown(WordBool* value) { return Read(13, value, ToWordBool(settings.countDown)); }
HRESULT HostCNTChannel::Get_NoRepeatLastValue(WordBool* value)
{
    return Read(14, value, ToWordBool(settings.noRepeatLastValue));
}
// The parameter hides the member also called settings; the trigger objects come from trig_. The
// index starts at 0, and one outside the array fails after the call has been counted.
HRESULT HostCNTChannel::Get_TrigSettings(int32_t input, HostTrigSettings** settings)
{
    HOST_ENTER(calls_, 15);
    if (input < 0 || input >= static_cast<int32_t>(trig_.size()))
        return E_FAIL;
    return com::Deliver(trig_[static_cast<size_t>(input)], settings);
}
HRESULT HostCNTChannel::Get_Source1(int32_t* source) { return Read(16, source, settings.source1); }
HRESULT HostCNTChannel::Get_Invert1(WordBool* invert) { return Read(17, invert, ToWordBool(settings.invert1)); }
HRESULT HostCNTChannel::Get_SubChannel(int32_t index, IChannel** channel)
{
    HOST_ENTER(calls_, 18);
    if (index < 0 || index >= static_cast<int32_t>(sub_.size()))
        return E_FAIL;
    return com::Deliver(sub_[static_cast<size_t>(index)], channel);
}
HRESULT HostCNTChannel::Get_ResetOnRestart(WordBool* value)
{
    return Read(19, value, ToWordBool(settings.resetOnRestart));
}
HRESULT HostCNTChannel::Get_SubTiming(WordBool* value) { return Read(20, value, ToWordBool(settings.subTiming)); }
HRESULT HostCNTChannel::Get_ResetAtStart(WordBool* value) { return Read(22, value, ToWordBool(settings.resetAtStart)); }
HRESULT HostCNTChannel::Get_Source2(int32_t* source) { return Read(23, source, settings.source2); }
HRESULT HostCNTChannel::Get_Invert2(WordBool* invert) { return Read(24, invert, ToWordBool(settings.invert2)); }
HRESULT HostCNTChannel::Get_Source3(int32_t* source) { return Read(25, source, settings.source3); }
HRESULT HostCNTChannel::Get_Invert3(WordBool* invert) { return Read(26, invert, ToWordBool(settings.invert3)); }
HRESULT HostCNTChannel::Get_EncoderMode(int32_t* mode) { return Read(28, mode, settings.encoderMode); }
HRESULT HostCNTChannel::Get_EncoderResetOnSignal(WordBool* value)
{
    return Read(29, value, ToWordBool(settings.encoderResetOnSignal));
}
HRESULT HostCNTChannel::Get_ResetOnSignal(WordBool* value)
{
    return Read(30, value, ToWordBool(settings.resetOnSignal));
}

HostDIChannel::HostDIChannel()
    : trig_(com::MakeObject<HostTrigSettingsObject>()), samples_(com::MakeObject<HostChannel>())
{
}

// Has no effect beyond the entry in calls_, so a caller can check that a commit took place or make
// it fail.
HRESULT HostDIChannel::Commit()
{
    HOST_ENTER(calls_, 7);
    return S_OK;
}

HRESULT HostDIChannel::Get_TrigSettings(HostTrigSettings** settings)
{
    HOST_ENTER(calls_, 9);
    return com::Deliver(trig_, settings);
}

// ---- groups ---------------------------------------------------------------------

HostChannel* HostAsyncGroup::Find(const std::string& owner, const std::vector<int32_t>& keys) const
{
    // Looks up without creating, so an unknown owner and key list give null. The group keeps its
    // reference; the pointer returned here adds none.
    const auto found = channels_.find(Key{owner, keys});
    return found == channels_.end() ? nullptr : found->second.Get();
}

// Finds or creates the channel for an owner and key list. Asking twice for the same owner with
// keys {1, 2} delivers one and the same object, so samples added through either pointer end up
// together.
HRESULT HostAsyncGroup::Create(int slot, const std::string& owner, int32_t levels, const Variant& keys,
                               IChannel** channel)
{
    if (!channel)
        return E_POINTER;
    HOST_ENTER(calls_, slot);
    return com::SafeCall([&] {
        // KeyArray throws before the map is touched, so bad keys leave no empty entry behind.
        ComPtr<HostChannel>& entry = channels_[Key{owner, KeyArray(keys, levels)}];
        if (!entry)
            entry = com::MakeObject<HostChannel>();
        com::Check(com::Deliver(entry, channel));
    });
}

HRESULT HostAsyncGroup::CreateChannel(const std::string& owner, int32_t levels, const Variant& keys,
                                      IChannel** channel)
{
    return Create(18, owner, levels, keys, channel);
}

// Differs from the other overload only in its slot. Both share one map, so a classId equal to an
// owner, with the same keys, leads to the same channel.
HRESULT HostAsyncGroup::CreateChannel(const std::string& classId, int32_t levels, const Variant& keys,
                                      int32_t reserved, IChannel** channel)
{
    (void)reserved;
    return Create(19, classId, levels, keys, channel);
}

HRESULT HostAsyncGroup::NameDevice(const std::string& owner, int32_t levels, const Variant& keys,
                                   const std::string& name)
{
    HOST_ENTER(calls_, 21);
    // Each call adds an entry, so naming a device twice keeps both names in order. Keys that do
    // not match levels throw before anything is stored.
    return com::SafeCall([&] { named_.push_back(NamedDevice{owner, KeyArray(keys, levels), name}); });
}

HRESULT HostAsyncGroup::DeleteChannel(IChannel** channel)
{
    if (!channel)
        return E_POINTER;
    HOST_ENTER(calls_, 16);
    for (auto it = channels_.begin(); it != channels_.end(); ++it) {
        // Compared as IChannel pointers, because that is the type the caller holds.
        if (static_cast<IChannel*>(it->second.Get()) == *channel) {
            // Erasing drops the group's reference, and the Release that follows gives up the
            // caller's. The caller's reference keeps the object alive in between, and its pointer
            // is then cleared. If no channel matches, the pointer is left alone and the call
            // fails.
            channels_.erase(it);
            ++deleted_;
            (*channel)->Release();
            *channel = nullptr;
            return S_OK;
        }
    }
    return E_FAIL;
}

HostChannelGroups::HostChannelGroups(IUnknown* analog, IUnknown* counters, IUnknown* digital, IUnknown* async)
    : analog_(analog), counters_(counters), digital_(digital), async_(async)
{
}

HRESULT HostChannelGroups::Get_Item(int32_t index, IUnknown** group)
{
    if (!group)
        return E_POINTER;
    HOST_ENTER(calls_, 8);
    // The group indexes are fixed and have gaps: 1, 6, 7 and 8 are answered, and any other index,
    // 0 included, fails.
    switch (index) {
    case 1: return com::Deliver(analog_, group);
    case 6: return com::Deliver(counters_, group);
    case 7: return com::Deliver(digital_, group);
    case 8: return com::Deliver(async_, group);
    default: return E_FAIL;
    }
}

HostData::HostData()
    : analog_(com::MakeObject<HostChannelList>()),
      counters_(com::MakeObject<HostCNTGroup>()),
      digital_(com::MakeObject<HostDIGroup>()),
      async_(com::MakeObject<HostAsyncGroup>())
{
    // Built in the constructor body because it needs the four groups, which all exist by then
    // whatever order the members are declared in.
    groups_ = com::MakeObject<HostChannelGroups>(analog_.Get(), counters_.Get(), digital_.Get(), async_.Get());
}

HRESULT HostData::Get_Groups(IChannelGroups** groups)
{
    HOST_ENTER(calls_, 7);
    return com::Deliver(groups_, groups);
}
HRESULT HostData::Get_ReducedBlockSize(int32_t* size) { return Answer(calls_, 10, size, reducedBlockSize); }
// Changes no state; the call shows up only in the count for slot 34.
HRESULT HostData::ApplyChannels()
{
    HOST_ENTER(calls_, 34);
    return S_OK;
}
HRESULT HostData::Get_RateForTime(double* rate) { return Answer(calls_, 44, rate, rateForTime); }
HRESULT HostData::Get_SampleGranularity(int32_t* granularity)
{
    return Answer(calls_, 57, granularity, sampleGranularity);
}

// ---- the acquisition side ----------------------------------------------------------

void HostMasterClock::Set(double now) { now_.store(now); }
// The time is loaded before the slot is entered, so the answer is the value set at the moment of
// the call.
HRESULT HostMasterClock::Now(double* time) { return Answer(calls_, 7, time, now_.load()); }

HRESULT HostEventSink::PostEvent(int32_t eventId, const std::string& text)
{
    HOST_ENTER(calls_, 11);
    events_.push_back(PostedEvent{eventId, text});
    return S_OK;
}

HRESULT HostDaq::Get_DataLost(WordBool* lost) { return Answer(calls_, 10, lost, ToWordBool(dataLost)); }
HRESULT HostDaq::Set_DataLost(WordBool lost)
{
    HOST_ENTER(calls_, 11);
    dataLost = FromWordBool(lost);
    return S_OK;
}
HRESULT HostDaq::Get_ReducedData(WordBool* reduced) { return Answer(calls_, 19, reduced, ToWordBool(reducedData)); }

// Stores the request of HostRequests and of the channel targets in one list, so their relative
// order is kept. Channel -1 marks a request sent to no particular channel. Only message 7 sent
// that way gets the prepared answer; the same message to channel 3 gets an empty Variant. The
// request is stored even when the caller passes no result pointer.
HRESULT RequestLog::Record(int32_t channel, int32_t messageId, const Variant& param, Variant* result)
{
    std::lock_guard lock(mutex);
    sent.push_back(SentRequest{channel, messageId, param});
    if (result)
        *result = (channel < 0 && messageId == 7) ? request7Answer : Variant();
    return S_OK;
}

void HostRequests::SetRequest7Answer(const Variant& answer)
{
    std::lock_guard lock(log_->mutex);
    log_->request7Answer = answer;
}

std::vector<SentRequest> HostRequests::Sent() const
{
    std::lock_guard lock(log_->mutex);
    return log_->sent;
}

// First step towards a channel target: this object delivers itself as the collection, Get_Item
// with a channel number gives that channel's object, and Get_Item with an empty index on that
// object gives the target to send to.
HRESULT HostRequests::Get_ChannelTargets(HostChannelTargets** targets)
{
    HOST_ENTER(log_->calls, 7);
    return com::Deliver(ComPtr<HostChannelTargets>(this), targets);
}

HRESULT HostRequests::Send(int32_t messageId, const Variant& param, Variant* result)
{
    HOST_ENTER(log_->calls, 9);
    return log_->Record(-1, messageId, param, result);
}

HRESULT HostRequests::Get_Item(const Variant& index, IUnknown** item)
{
    if (!item)
        return E_POINTER;
    HOST_ENTER(log_->calls, 1009);
    return com::SafeCall([&] {
        // Emptiness is tested first, so AsInteger is not called on an empty index. Negative
        // numbers are refused, which keeps -1 free as the mark for requests without a channel.
        if (index.IsEmpty() || index.AsInteger() < 0)
            throw EComError(E_FAIL, "no such channel target");
        const int32_t channel = index.AsInteger();
        // The target is made on first use and kept, so a channel number leads to the same object
        // each time. It shares log_, so its calls and requests land beside those of HostRequests.
        ComPtr<HostChannelTargetObject>& target = targets_[channel];
        if (!target)
            target = com::MakeObject<HostChannelTargetObject>(log_, channel);
        com::Check(com::Deliver(ComPtr<HostChannelTargets>(target.Get()), item));
    });
}

HRESULT HostChannelTargetObject::Send(int32_t messageId, const Variant& param, Variant* result)
{
    HOST_ENTER(log_->calls, 1007);
    return log_->Record(channel_, messageId, param, result);
}

// Accepts only an empty index, the reverse of HostRequests::Get_Item. Both count on slot 1009 of
// the shared log, so a failure armed once there goes to whichever is called first.
HRESULT HostChannelTargetObject::Get_Item(const Variant& index, IUnknown** item)
{
    if (!item)
        return E_POINTER;
    HOST_ENTER(log_->calls, 1009);
    if (!index.IsEmpty())
        return E_FAIL;
    return com::Deliver(ComPtr<HostChannelTarget>(this), item);
}

// ---- the application ---------------------------------------------------------------

HostApp::HostApp()
    : data_(com::MakeObject<HostData>()),
      clock_(com::MakeObject<HostMasterClock>()),
      events_(com::MakeObject<HostEventSink>()),
      daq_(com::MakeObject<HostDaq>()),
      requests_(com::MakeObject<HostRequests>()),
      ports_(com::MakeObject<HostCANPorts>())
{
}

// Returns a copy made under the lock, so it can be read while other threads go on adding texts.
std::vector<HostText> HostApp::Texts() const
{
    std::lock_guard lock(textsMutex_);
    return texts_;
}

HRESULT HostApp::Get_Data(IData** data)
{
    HOST_ENTER(calls_, 7);
    return com::Deliver(data_, data);
}
HRESULT HostApp::Get_Version(std::string* text) { return Answer(calls_, 58, text, version); }
HRESULT HostApp::Get_MasterClock(IMasterClock** clock)
{
    HOST_ENTER(calls_, 59);
    return com::Deliver(clock_, clock);
}
HRESULT HostApp::Get_EventSink(IEventSink** sink)
{
    HOST_ENTER(calls_, 60);
    return com::Deliver(events_, sink);
}
HRESULT HostApp::Get_BlockPeriod(int32_t* milliseconds) { return Answer(calls_, 75, milliseconds, blockPeriod); }
// Debug texts and log messages share one list and are told apart by their kind, which keeps the
// order in which the two were written. The lock is taken after the slot is entered, so an armed
// failure stores no text.
HRESULT HostApp::AddDebugText(const std::string& text)
{
    HOST_ENTER(calls_, 84);
    std::lock_guard lock(textsMutex_);
    texts_.push_back(HostText{TextKind::Debug, text});
    return S_OK;
}
HRESULT HostApp::Get_CANPorts(ICANPorts** ports)
{
    HOST_ENTER(calls_, 94);
    return com::Deliver(ports_, ports);
}
HRESULT HostApp::Get_CounterFullRate(WordBool* fullRate)
{
    return Answer(calls_, 111, fullRate, ToWordBool(counterFullRate));
}
HRESULT HostApp::Get_Daq(IDaq** daq)
{
    HOST_ENTER(calls_, 115);
    return com::Deliver(daq_, daq);
}
HRESULT HostApp::AddLogMessage(const std::string& text)
{
    HOST_ENTER(calls_, 119);
    std::lock_guard lock(textsMutex_);
    texts_.push_back(HostText{TextKind::Log, text});
    return S_OK;
}
HRESULT HostApp::Get_SampleRate(double* rate) { return Answer(calls_, 126, rate, sampleRate); }
HRESULT HostApp::Get_SampleRateInt(int32_t* rate) { return Answer(calls_, 135, rate, sampleRateInt); }
HRESULT HostApp::Get_Requests(HostRequestTarget** requests)
{
    HOST_ENTER(calls_, 147);
    return com::Deliver(requests_, requests);
}

}  // namespace host::harness
