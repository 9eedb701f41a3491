#pragma once
// The host in process: the objects behind the host interfaces, as the test
// programs and the host program give them to a plug-in. Every property the
// interfaces set is stored and reads back; channels carry real sample
// rings; what a plug-in hands the host (texts, events, samples, requests,
// named and deleted channels) is recorded in order for the caller to look
// at. Any host call can be made to fail, once or always, by its slot.
//
// Apartment rule: the host calls every plug-in method on one thread, the
// thread that made the harness objects, and the plug-in calls the host
// back on it; debug builds stop at a call from another thread. The data
// path is free-threaded, because the acquisition plug-in's channel jobs
// run on its pool threads: the channels, the channel groups, the master
// clock and IApp's Get_MasterClock and Get_CounterFullRate (each job writes
// only its own channel's ring; the objects lock their own state).

#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dom.h"
#include "platform/host/app.h"
#include "platform/host/can_host.h"
#include "platform/host/daq_host.h"

namespace host::harness {

using com::ComObject;
using com::ComPtr;

// Failures on request and the apartment check, one per object.
class HostCalls {
public:
    // freeThreaded: every slot may be called from any thread; otherwise
    // only the slots listed in freeSlots.
    explicit HostCalls(bool freeThreaded = false, std::vector<int> freeSlots = {});

    void FailOnce(int slot, HRESULT result = com::E_FAIL);
    void FailAlways(int slot, HRESULT result = com::E_FAIL);
    void Clear();
    // Calls of a slot that did not fail.
    int Calls(int slot) const;

    // At the start of every host method: S_OK to go on, else the failure.
    HRESULT Enter(int slot);
    // Calls, over every host object of the process, that came from outside
    // the host's apartment (a debug build stops at the first one; a release
    // build counts them, so tests can check where the calls came from).
    static int OutsideApartmentCalls();

private:
    struct Failure {
        HRESULT result;
        bool once;
    };
    // Slots below this are counted without the lock (every interface's own
    // slots; the request targets' 1007 and 1009 go to the map).
    static constexpr int kCountedSlots = 256;

    mutable std::mutex mutex_;
    std::map<int, Failure> failures_;
    // failures_.size(), so a call with no failure asked for, the usual
    // case, passes without taking the lock; the data path calls the host
    // on every data and position call.
    std::atomic<size_t> armed_{0};
    std::array<std::atomic<int>, kCountedSlots> counts_{};
    std::map<int, int> calls_;  // slots from kCountedSlots on, and below 0
    std::thread::id owner_;
    bool freeThreaded_;
    std::vector<int> freeSlots_;
};

// ---- channels ---------------------------------------------------------------

// Every property of a channel. Defaults are those of a new host channel.
struct ChannelProperties {
    std::string name, unit, measurement, infoText, advSettings;
    bool used = false, stored = false, async = false;
    int32_t color = 0, kindCode = 0, srDiv = 1, maxTextLength = 0, reductionFactor = 1;
    bool reductionFilter = false;
    float userScaleMin = -std::numeric_limits<float>::infinity();
    float userScaleMax = std::numeric_limits<float>::infinity();
    float presetValue = 0.0f;
    double scale = 1.0, offset = 0.0, firstX = 0.0, secondX = 0.0;
    int32_t dataType = 7;  // 7: samples as 64-bit floats, else 32-bit
    bool hasStatisticsLength = false;
    float statisticsLength = 0.0f;
    // IChannelEx
    int32_t presetFlag = 0;
    double inputMin = 0.0, inputMax = 0.0;
};

struct AsyncSample {
    double value;
    double timestamp;
};
struct AsyncText {
    std::string text;
    double timestamp;
};

enum class ReductionCallKind {
    NoStatistics,
    Statistics32,
    Statistics16,
    FilteredSample32,
    FilteredSample16,
    ResetFilter,
};
struct ReductionCall {
    ReductionCallKind kind;
    double minimum = 0, maximum = 0, sum = 0, sumOfSquares = 0;  // the value of a filtered sample in minimum
};

class HostChannel final : public ComObject<IChannel, IChannelEx> {
public:
    explicit HostChannel(int32_t bufferSize = 1024);

    // The ring: bufferSize samples of 8 bytes each, zeroed; position 0.
    void SetBufferSize(int32_t samples);
    void Configure(const ChannelProperties& properties);
    ChannelProperties Properties() const;
    int32_t DataPosition() const;
    int64_t SamplesAdded() const;  // total of AddSamples
    // The ring's bytes (BufferSize x 8).
    const uint8_t* Ring() const { return reinterpret_cast<const uint8_t*>(ring_.data()); }
    template <class Sample>
    Sample RingSample(int32_t index) const
    {
        return reinterpret_cast<const Sample*>(ring_.data())[index];
    }
    std::vector<AsyncSample> AsyncSamples() const;
    std::vector<AsyncText> AsyncTexts() const;
    std::vector<ReductionCall> ReductionCalls() const;
    HostCalls& Calls() { return calls_; }
    HostCalls& ExCalls() { return exCalls_; }

    // IChannel
    HRESULT Get_BufferSize(int32_t* samples) override;
    HRESULT Get_SampleCount(int32_t* count) override;
    HRESULT Get_DataPos(int32_t* position) override;
    HRESULT Get_Name(std::string* name) override;
    HRESULT Set_Name(const std::string& name) override;
    HRESULT Get_Used(WordBool* used) override;
    HRESULT Set_Used(WordBool used) override;
    HRESULT Get_DataBuffer(void** buffer) override;
    HRESULT Get_DataType(int32_t* type) override;
    HRESULT Get_HasStatisticsLength(WordBool* has) override;
    HRESULT GetSamples(int32_t startIndex, int32_t count, Variant* samples) override;
    HRESULT AddAsyncSingleSample(float value, double timestamp) override;
    HRESULT Get_SRDiv(int32_t* divider) override;
    HRESULT Get_InfoText(std::string* text) override;
    HRESULT Get_Unit(std::string* unit) override;
    HRESULT Set_Unit(const std::string& unit) override;
    HRESULT AddAsyncDoubleSample(double value, double timestamp) override;
    HRESULT Get_Measurement(std::string* text) override;
    HRESULT Set_Measurement(const std::string& text) override;
    HRESULT Get_Color(int32_t* color) override;
    HRESULT Set_Color(int32_t color) override;
    HRESULT Get_UserScaleMin(float* value) override;
    HRESULT Set_UserScaleMin(float value) override;
    HRESULT Get_UserScaleMax(float* value) override;
    HRESULT Set_UserScaleMax(float value) override;
    HRESULT Get_Scale(double* value) override;
    HRESULT Set_Scale(double value) override;
    HRESULT Get_Offset(double* value) override;
    HRESULT Set_Offset(double value) override;
    HRESULT AddSamples(int32_t count) override;
    HRESULT Set_SRDiv(int32_t divider) override;
    HRESULT Get_ReductionFactor(int32_t* factor) override;
    HRESULT Set_KindCode(int32_t kind) override;
    HRESULT Get_AdvSettings(std::string* xml) override;
    HRESULT Set_AdvSettings(const std::string& xml) override;
    HRESULT Set_Async(WordBool async) override;
    HRESULT Get_Stored(WordBool* stored) override;
    HRESULT Set_Stored(WordBool stored) override;
    HRESULT GetDCValue(int32_t start, int32_t* position, int32_t count, float* value) override;
    HRESULT Get_StatisticsLength(float* length) override;
    HRESULT Set_PresetValue(float value) override;
    HRESULT Get_FirstX(double* value) override;
    HRESULT Set_FirstX(double value) override;
    HRESULT Get_SecondX(double* value) override;
    HRESULT Set_SecondX(double value) override;
    HRESULT AddAsyncText(const std::string& text, double timestamp) override;
    HRESULT Set_MaxTextLength(int32_t length) override;
    HRESULT Get_ReductionFilter(WordBool* filter) override;
    HRESULT AddBlockNoStatistics() override;
    HRESULT AddBlockStatistics32(int32_t minimum, int32_t maximum, double sum, double sumOfSquares) override;
    HRESULT AddFilteredSample32(int32_t value) override;
    HRESULT AddFilteredSample16(int16_t value) override;
    HRESULT AddBlockStatistics16(int16_t minimum, int16_t maximum, float sum, float sumOfSquares) override;
    HRESULT ResetReductionFilter() override;

    // IChannelEx
    HRESULT Set_PresetFlag(int32_t flag) override;
    HRESULT Get_InputMax(double* value) override;
    HRESULT Set_InputMax(double value) override;
    HRESULT Get_InputMin(double* value) override;
    HRESULT Set_InputMin(double value) override;

private:
    template <class Body>
    HRESULT Run(HostCalls& calls, int slot, Body&& body);
    template <class T, class Field>
    HRESULT Get(int slot, T* out, Field field);
    template <class Field>
    HRESULT Set(int slot, Field field);
    HRESULT Reduction(int slot, ReductionCall call);

    mutable std::mutex mutex_;
    HostCalls calls_{true};
    HostCalls exCalls_{true};
    ChannelProperties properties_;
    std::vector<uint64_t> ring_;
    int32_t dataPos_ = 0;
    int64_t added_ = 0;
    std::vector<AsyncSample> asyncSamples_;
    std::vector<AsyncText> asyncTexts_;
    std::vector<ReductionCall> reductions_;
};

class HostTrigSettingsObject final : public ComObject<HostTrigSettings> {
public:
    int32_t filterIndex = 0, threshold = 0, retrigger = 0;
    HostCalls& Calls() { return calls_; }

    HRESULT Get_FilterIndex(int32_t* index) override;
    HRESULT Get_Threshold(int32_t* millivolts) override;
    HRESULT Get_Retrigger(int32_t* millivolts) override;

private:
    HostCalls calls_{true};
};

// Every slot of the host's counter channel; read by the plug-in only.
struct CounterSettings {
    int32_t countingMode = 0, filterIndex = 0, baseMode = 1;
    bool countDown = false, noRepeatLastValue = false;
    int32_t source1 = 0, source2 = 0, source3 = 0;
    bool invert1 = false, invert2 = false, invert3 = false;
    bool resetOnRestart = false, subTiming = false, resetAtStart = false;
    int32_t encoderMode = 0;
    bool encoderResetOnSignal = false, resetOnSignal = false;
};

class HostCNTChannel final : public ComObject<ICNTChannel> {
public:
    HostCNTChannel();
    CounterSettings settings;
    HostChannel& Main() { return *main_.Get(); }
    // The second value channel; none until made.
    HostChannel& MakeSecond();
    HostChannel* Second() { return second_.Get(); }
    HostChannel& Sub(int index) { return *sub_.at(static_cast<size_t>(index)).Get(); }
    HostTrigSettingsObject& Trig(int input) { return *trig_.at(static_cast<size_t>(input)).Get(); }
    HostCalls& Calls() { return calls_; }

    HRESULT Get_CountingMode(int32_t* mode) override;
    HRESULT Get_FilterIndex(int32_t* index) override;
    HRESULT Get_BaseMode(int32_t* mode) override;
    HRESULT Get_MainChannel(IChannel** channel) override;
    HRESULT Get_SecondChannel(IChannel** channel) override;
    HRESULT Get_CountDown(WordBool* value) override;
    HRESULT Get_NoRepeatLastValue(WordBool* value) override;
    HRESULT Get_TrigSettings(int32_t input, HostTrigSettings** settings) override;
    HRESULT Get_Source1(int32_t* source) override;
    HRESULT Get_Invert1(WordBool* invert) override;
    HRESULT Get_SubChannel(int32_t index, IChannel** channel) override;
    HRESULT Get_ResetOnRestart(WordBool* value) override;
    HRESULT Get_SubTiming(WordBool* value) override;
    HRESULT Get_ResetAtStart(WordBool* value) override;
    HRESULT Get_Source2(int32_t* source) override;
    HRESULT Get_Invert2(WordBool* invert) override;
    HRESULT Get_Source3(int32_t* source) override;
    HRESULT Get_Invert3(WordBool* invert) override;
    HRESULT Get_EncoderMode(int32_t* mode) override;
    HRESULT Get_EncoderResetOnSignal(WordBool* value) override;
    HRESULT Get_ResetOnSignal(WordBool* value) override;

private:
    template <class T, class V>
    HRESULT Read(int slot, T* out, V value);

    HostCalls calls_{true};
    ComPtr<HostChannel> main_;
    ComPtr<HostChannel> second_;
    std::array<ComPtr<HostChannel>, 3> sub_;
    std::array<ComPtr<HostTrigSettingsObject>, 3> trig_;
};

// A digital group item: the channel with its samples answers IChannel
// (its own sample ring, as a host's digital channel is a channel too).
class HostDIChannel final : public ComObject<IDIChannel> {
public:
    HostDIChannel();
    int Commits() const { return calls_.Calls(7); }
    HostChannel& Samples() { return *samples_.Get(); }
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (out && iid == IChannel::IID)
            return samples_->QueryInterface(iid, out);
        return ComObject<IDIChannel>::QueryInterface(iid, out);
    }
    HostTrigSettingsObject& Trig() { return *trig_.Get(); }
    HostCalls& Calls() { return calls_; }

    HRESULT Commit() override;
    HRESULT Get_TrigSettings(HostTrigSettings** settings) override;

private:
    HostCalls calls_{true};
    ComPtr<HostTrigSettingsObject> trig_;
    ComPtr<HostChannel> samples_;
};

// ---- groups -----------------------------------------------------------------

// A channel group: item i is the plug-in's channel i of the group's kind.
template <class Interface, class Channel, class Item, int ItemSlot>
class HostGroup final : public ComObject<Interface> {
public:
    template <class... Args>
    Channel& Add(Args&&... args)
    {
        std::lock_guard lock(mutex_);
        channels_.push_back(com::MakeObject<Channel>(std::forward<Args>(args)...));
        return *channels_.back().Get();
    }
    Channel& At(int index)
    {
        std::lock_guard lock(mutex_);
        return *channels_.at(static_cast<size_t>(index)).Get();
    }
    int Size() const
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(channels_.size());
    }
    HostCalls& Calls() { return calls_; }

    HRESULT Get_Count(int32_t* count) override  // 7
    {
        if (!count)
            return com::E_POINTER;
        if (const HRESULT entered = calls_.Enter(7); entered != com::S_OK)
            return entered;
        *count = Size();
        return com::S_OK;
    }
    HRESULT Get_Item(int32_t index, Item** channel) override  // ItemSlot
    {
        if (!channel)
            return com::E_POINTER;
        if (const HRESULT entered = calls_.Enter(ItemSlot); entered != com::S_OK)
            return entered;
        std::lock_guard lock(mutex_);
        if (index < 0 || static_cast<size_t>(index) >= channels_.size())
            return com::E_FAIL;
        return com::Deliver(channels_[static_cast<size_t>(index)], channel);
    }

private:
    mutable std::mutex mutex_;
    HostCalls calls_{true};
    std::vector<ComPtr<Channel>> channels_;
};

using HostChannelList = HostGroup<IChannelList, HostChannel, IChannel, 8>;  // group 1, analog inputs
using HostCNTGroup = HostGroup<ICNTGroup, HostCNTChannel, ICNTChannel, 9>;  // group 6, counters
using HostDIGroup = HostGroup<IDIGroup, HostDIChannel, IDIChannel, 9>;      // group 7, digital inputs

struct NamedDevice {
    std::string owner;
    std::vector<int32_t> keys;
    std::string name;
};

// Group 8: channels made by key. The same (owner, keys) always gives the
// same channel, so a setup document can re-create its channels under the
// keys it stored.
class HostAsyncGroup final : public ComObject<IAsyncGroup> {
public:
    // The channel of (owner, keys), or nullptr.
    HostChannel* Find(const std::string& owner, const std::vector<int32_t>& keys) const;
    int Size() const { return static_cast<int>(channels_.size()); }
    const std::vector<NamedDevice>& NamedDevices() const { return named_; }
    int Deleted() const { return deleted_; }
    HostCalls& Calls() { return calls_; }

    HRESULT DeleteChannel(IChannel** channel) override;
    HRESULT CreateChannel(const std::string& owner, int32_t levels, const Variant& keys, IChannel** channel) override;
    HRESULT CreateChannel(const std::string& classId, int32_t levels, const Variant& keys, int32_t reserved,
                          IChannel** channel) override;
    HRESULT NameDevice(const std::string& owner, int32_t levels, const Variant& keys,
                       const std::string& name) override;

private:
    using Key = std::pair<std::string, std::vector<int32_t>>;
    HRESULT Create(int slot, const std::string& owner, int32_t levels, const Variant& keys, IChannel** channel);

    HostCalls calls_;
    std::map<Key, ComPtr<HostChannel>> channels_;
    std::vector<NamedDevice> named_;
    int deleted_ = 0;
};

class HostChannelGroups final : public ComObject<IChannelGroups> {
public:
    HostChannelGroups(IUnknown* analog, IUnknown* counters, IUnknown* digital, IUnknown* async);
    HostCalls& Calls() { return calls_; }

    HRESULT Get_Item(int32_t index, IUnknown** group) override;

private:
    HostCalls calls_{true};
    ComPtr<IUnknown> analog_, counters_, digital_, async_;
};

class HostData final : public ComObject<IData> {
public:
    HostData();
    int32_t reducedBlockSize = 1;
    double rateForTime = 1000.0;
    int32_t sampleGranularity = 1;

    HostChannelList& Analog() { return *analog_.Get(); }
    HostCNTGroup& Counters() { return *counters_.Get(); }
    HostDIGroup& Digital() { return *digital_.Get(); }
    HostAsyncGroup& Async() { return *async_.Get(); }
    HostChannelGroups& Groups() { return *groups_.Get(); }
    int Applied() const { return calls_.Calls(34); }
    HostCalls& Calls() { return calls_; }

    HRESULT Get_Groups(IChannelGroups** groups) override;
    HRESULT Get_ReducedBlockSize(int32_t* size) override;
    HRESULT ApplyChannels() override;
    HRESULT Get_RateForTime(double* rate) override;
    HRESULT Get_SampleGranularity(int32_t* granularity) override;

private:
    HostCalls calls_;
    ComPtr<HostChannelList> analog_;
    ComPtr<HostCNTGroup> counters_;
    ComPtr<HostDIGroup> digital_;
    ComPtr<HostAsyncGroup> async_;
    ComPtr<HostChannelGroups> groups_;
};

// ---- the CAN port -----------------------------------------------------------

struct CanFrame {
    double timestamp = 0.0;
    uint32_t id = 0;
    uint8_t length = 0;
    std::array<uint8_t, 8> data{};
    bool valid = true;
};

// What a host CAN port drives: frames in and out, baud rate and counters.
class CanBus {
public:
    virtual ~CanBus() = default;
    virtual void Transmit(const CanFrame& frame) = 0;
    // The oldest received frame; false when none waits.
    virtual bool Receive(CanFrame& frame) = 0;
    virtual int32_t Pending() const = 0;
    virtual std::vector<int32_t> BaudRatesKbaud() const = 0;
    virtual void SetBaudRate(int32_t bitsPerSecond) = 0;
    virtual int32_t BaudRate() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual int32_t ErrorCount() const = 0;
};

// A bus for unit tests: a log of the frames sent and a queue of frames to
// receive.
class ScriptedCanBus final : public CanBus {
public:
    void Queue(double timestamp, uint32_t id, std::vector<uint8_t> bytes, bool valid = true);
    std::vector<CanFrame> Sent() const;
    bool Active() const;
    void SetErrorCount(int32_t errors);
    void SetBaudRates(std::vector<int32_t> kbaud);

    void Transmit(const CanFrame& frame) override;
    bool Receive(CanFrame& frame) override;
    int32_t Pending() const override;
    std::vector<int32_t> BaudRatesKbaud() const override;
    void SetBaudRate(int32_t bitsPerSecond) override;
    int32_t BaudRate() const override;
    void SetActive(bool active) override;
    int32_t ErrorCount() const override;

private:
    mutable std::mutex mutex_;
    std::vector<CanFrame> sent_;
    std::deque<CanFrame> received_;
    std::vector<int32_t> rates_{50, 100, 125, 250, 500, 1000};
    int32_t baud_ = 500000;
    bool active_ = false;
    int32_t errors_ = 0;
};

// The host's CAN port over a bus. Free-threaded (the module scan writes
// from its own thread).
class HostCANPort final : public ComObject<ICANPort> {
public:
    explicit HostCANPort(CanBus& bus) : bus_(bus) {}
    int ReadBrackets() const { return calls_.Calls(11); }
    bool InRead() const;
    HostCalls& Calls() { return calls_; }

    HRESULT WriteMessage(int32_t flags, uint32_t arbId, uint32_t dataLo, uint32_t dataHi, int32_t length,
                         int32_t* result) override;
    HRESULT Set_Active(WordBool active) override;
    HRESULT Get_MessageCount(int32_t* count) override;
    HRESULT ReadMessage(double* timestamp, uint32_t* arbId, uint32_t* dataLo, uint32_t* dataHi,
                        WordBool* valid) override;
    HRESULT BeginRead() override;
    HRESULT EndRead() override;
    HRESULT Get_BaudRates(Variant* rates) override;
    HRESULT Set_BaudRate(int32_t bitsPerSecond) override;
    HRESULT Get_BaudRate(int32_t* bitsPerSecond) override;
    HRESULT Get_RxCount(int32_t* count) override;
    HRESULT Get_ErrorCount(int32_t* count) override;

private:
    mutable std::mutex mutex_;
    HostCalls calls_{true};
    CanBus& bus_;
    int32_t rxCount_ = 0;
    int readDepth_ = 0;
};

class HostCANPorts final : public ComObject<ICANPorts> {
public:
    HostCANPort& Add(CanBus& bus);
    HostCalls& Calls() { return calls_; }

    HRESULT Get_Count(int32_t* count) override;
    HRESULT Get_Item(int32_t index, ICANPort** port) override;

private:
    HostCalls calls_;
    std::vector<ComPtr<HostCANPort>> ports_;
};

// ---- the acquisition side -----------------------------------------------------

class HostMasterClock final : public ComObject<IMasterClock> {
public:
    void Set(double now);
    HostCalls& Calls() { return calls_; }
    HRESULT Now(double* time) override;

private:
    HostCalls calls_{true};
    std::atomic<double> now_{0.0};
};

struct PostedEvent {
    int32_t id;
    std::string text;
};

class HostEventSink final : public ComObject<IEventSink> {
public:
    const std::vector<PostedEvent>& Events() const { return events_; }
    HostCalls& Calls() { return calls_; }
    HRESULT PostEvent(int32_t eventId, const std::string& text) override;

private:
    HostCalls calls_;
    std::vector<PostedEvent> events_;
};

class HostDaq final : public ComObject<IDaq> {
public:
    bool dataLost = false;
    bool reducedData = false;
    HostCalls& Calls() { return calls_; }

    HRESULT Get_DataLost(WordBool* lost) override;
    HRESULT Set_DataLost(WordBool lost) override;
    HRESULT Get_ReducedData(WordBool* reduced) override;

private:
    HostCalls calls_;
};

// A request sent to the host: channel -1 for HostRequestTarget.Send, else
// the channel of the HostChannelTarget.
struct SentRequest {
    int32_t channel;
    int32_t messageId;
    Variant param;
};

// What the request objects share: the requests sent, the answer to
// request 7 and the failures asked for. Held by every request object, so a
// channel target the plug-in keeps stays sound after the others are gone.
// HostChannelTargets' slot 9 counts as slot 1009 and HostChannelTarget's
// slot 7 as 1007 (HostRequestTarget has slots 7 and 9 of its own).
struct RequestLog {
    std::mutex mutex;
    std::vector<SentRequest> sent;
    Variant request7Answer;
    HostCalls calls;

    HRESULT Record(int32_t channel, int32_t messageId, const Variant& param, Variant* result);
};

class HostChannelTargetObject final : public ComObject<HostChannelTarget, HostChannelTargets> {
public:
    HostChannelTargetObject(std::shared_ptr<RequestLog> log, int32_t channel) : log_(std::move(log)), channel_(channel)
    {
    }
    HRESULT Send(int32_t messageId, const Variant& param, Variant* result) override;
    // With an empty index: this channel's HostChannelTarget (itself).
    HRESULT Get_Item(const Variant& index, IUnknown** item) override;

private:
    std::shared_ptr<RequestLog> log_;
    int32_t channel_;
};

class HostRequests final : public ComObject<HostRequestTarget, HostChannelTargets> {
public:
    // The answer to request 7 (Empty until set); other requests answer Empty.
    void SetRequest7Answer(const Variant& answer);
    std::vector<SentRequest> Sent() const;
    HostCalls& Calls() { return log_->calls; }

    HRESULT Get_ChannelTargets(HostChannelTargets** targets) override;
    HRESULT Send(int32_t messageId, const Variant& param, Variant* result) override;
    // With a channel number: that channel's targets.
    HRESULT Get_Item(const Variant& index, IUnknown** item) override;

private:
    std::shared_ptr<RequestLog> log_ = std::make_shared<RequestLog>();
    std::map<int32_t, ComPtr<HostChannelTargetObject>> targets_;
};

// ---- the application ------------------------------------------------------------

enum class TextKind { Debug, Log };
struct HostText {
    TextKind kind;
    std::string text;
};

class HostApp final : public ComObject<IApp> {
public:
    HostApp();

    std::string version = "7.1.3 host harness";
    int32_t blockPeriod = 100;
    double sampleRate = 1000.0;
    int32_t sampleRateInt = 1000;
    bool counterFullRate = false;

    HostData& Data() { return *data_.Get(); }
    HostMasterClock& MasterClock() { return *clock_.Get(); }
    HostEventSink& EventSink() { return *events_.Get(); }
    HostDaq& Daq() { return *daq_.Get(); }
    HostRequests& Requests() { return *requests_.Get(); }
    HostCANPorts& CanPorts() { return *ports_.Get(); }
    // The debug and log texts, in the order they came.
    std::vector<HostText> Texts() const;
    // The time and the waits the plug-ins are given: virtual, so waits cost
    // nothing.
    platform::VirtualClock& Time() { return time_; }
    HostCalls& Calls() { return calls_; }

    HRESULT Get_Data(IData** data) override;
    HRESULT Get_Version(std::string* version) override;
    HRESULT Get_MasterClock(IMasterClock** clock) override;
    HRESULT Get_EventSink(IEventSink** sink) override;
    HRESULT Get_BlockPeriod(int32_t* milliseconds) override;
    HRESULT AddDebugText(const std::string& text) override;
    HRESULT Get_CANPorts(ICANPorts** ports) override;
    HRESULT Get_CounterFullRate(WordBool* fullRate) override;
    HRESULT Get_Daq(IDaq** daq) override;
    HRESULT AddLogMessage(const std::string& text) override;
    HRESULT Get_SampleRate(double* rate) override;
    HRESULT Get_SampleRateInt(int32_t* rate) override;
    HRESULT Get_Requests(HostRequestTarget** requests) override;

private:
    HostCalls calls_{false, {59, 111}};
    mutable std::mutex textsMutex_;
    std::vector<HostText> texts_;
    platform::VirtualClock time_;
    ComPtr<HostData> data_;
    ComPtr<HostMasterClock> clock_;
    ComPtr<HostEventSink> events_;
    ComPtr<HostDaq> daq_;
    ComPtr<HostRequests> requests_;
    ComPtr<HostCANPorts> ports_;
};

// A setup document as the host hands it to a plug-in (in a Variant, as an
// interface): the parsed text, or an empty document for "".
com::ComPtr<dom::IDOMDocument> NewHostDocument(const std::string& xml = "");

// Reads an integer key array (an I4 array or an array of variants read as
// integers) of exactly levels entries; raises EComError(E_FAIL) otherwise.
std::vector<int32_t> KeyArray(const Variant& keys, int32_t levels);

}  // namespace host::harness
