#pragma once
// The host application's interfaces that both plug-ins call: the
// application object, its channel data and groups, the group of
// asynchronous channels and the channel itself. The two plug-ins were
// built against different versions of the host's type library; these
// interfaces hold the operations of both, each in its slot (the number in
// the comment, counted after the dispatch slots 0-6). Where the two
// versions differ, both forms are here (IAsyncGroup::CreateChannel) or one
// method serves both names (IApp slot 119, IChannel slot 89).
//
// Every method returns an HRESULT; results come through out parameters.
// Texts (WideString) are UTF-8. A window handle is a QWidget* as integer.

#include <cstdint>
#include <string>

#include "platform/com.h"
#include "platform/variant.h"

namespace host {

using com::GUID;
using com::HRESULT;
using com::IUnknown;
using com::Variant;
using com::WordBool;

struct IData;
struct IChannelGroups;
struct IChannel;
struct ICANPorts;       // can_host.h
struct IMasterClock;    // daq_host.h
struct IEventSink;      // daq_host.h
struct IDaq;            // daq_host.h
struct HostRequestTarget;  // daq_host.h

struct IApp : IUnknown {
    static constexpr GUID IID = com::Guid("{9D2015E6-13F5-4791-BAD9-310969CD800D}");
    using Parent = IUnknown;

    virtual HRESULT Get_Data(IData** data) = 0;                        // 7
    virtual HRESULT Get_Version(std::string* version) = 0;             // 58 "7.1.3 ..."
    virtual HRESULT Get_MasterClock(IMasterClock** clock) = 0;         // 59
    virtual HRESULT Get_EventSink(IEventSink** sink) = 0;              // 60
    virtual HRESULT Get_BlockPeriod(int32_t* milliseconds) = 0;        // 75
    virtual HRESULT AddDebugText(const std::string& text) = 0;         // 84
    virtual HRESULT Get_CANPorts(ICANPorts** ports) = 0;               // 94
    virtual HRESULT Get_CounterFullRate(WordBool* fullRate) = 0;       // 111
    virtual HRESULT Get_Daq(IDaq** daq) = 0;                           // 115
    virtual HRESULT AddLogMessage(const std::string& text) = 0;        // 119 (AddLogText)
    virtual HRESULT Get_SampleRate(double* rate) = 0;                  // 126
    virtual HRESULT Get_SampleRateInt(int32_t* rate) = 0;              // 135
    virtual HRESULT Get_Requests(HostRequestTarget** requests) = 0;    // 147
    HRESULT AddLogText(const std::string& text) { return AddLogMessage(text); }
};

// The host's channel groups by number: 1 the analog inputs (IChannelList),
// 6 the counters (ICNTGroup), 7 the digital inputs (IDIGroup), 8 the
// asynchronous channels (IAsyncGroup). The caller queries the group for
// the interface it needs.
struct IChannelGroups : IUnknown {
    static constexpr GUID IID = com::Guid("{F2462303-9BA3-4739-BFF3-07D0B6810941}");
    using Parent = IUnknown;

    virtual HRESULT Get_Item(int32_t index, IUnknown** group) = 0;     // 8
};

struct IData : IUnknown {
    static constexpr GUID IID = com::Guid("{2028E7B3-353F-435D-8096-7A4E421B5E07}");
    using Parent = IUnknown;

    virtual HRESULT Get_Groups(IChannelGroups** groups) = 0;           // 7
    virtual HRESULT Get_ReducedBlockSize(int32_t* size) = 0;           // 10
    virtual HRESULT ApplyChannels() = 0;                               // 34
    virtual HRESULT Get_RateForTime(double* rate) = 0;                 // 44
    virtual HRESULT Get_SampleGranularity(int32_t* granularity) = 0;   // 57
};

struct IAsyncGroup : IUnknown {
    static constexpr GUID IID = com::Guid("{0C55925A-277C-4F5B-9B62-6453229A7A15}");
    using Parent = IUnknown;

    // Removes the channel from the host and releases the caller's reference.
    virtual HRESULT DeleteChannel(IChannel** channel) = 0;            // 16
    // The channel of (owner, keys): the same channel for the same keys.
    // Keys: an integer array of Levels entries (CAN-module plug-in: the
    // owner is its class id, 2 levels [module key, channel]).
    virtual HRESULT CreateChannel(const std::string& owner, int32_t levels, const Variant& keys,
                                  IChannel** channel) = 0;             // 18
    // The acquisition plug-in's form: class id text, 1 level, a key array, -1.
    virtual HRESULT CreateChannel(const std::string& classId, int32_t levels, const Variant& keys,
                                  int32_t reserved, IChannel** channel) = 0;  // 19
    virtual HRESULT NameDevice(const std::string& owner, int32_t levels, const Variant& keys,
                               const std::string& name) = 0;           // 21
};

struct IChannel : IUnknown {
    static constexpr GUID IID = com::Guid("{7099C698-CACE-4973-9DD5-3A720B14A020}");
    using Parent = IUnknown;

    virtual HRESULT Get_BufferSize(int32_t* samples) = 0;              // 10
    virtual HRESULT Get_SampleCount(int32_t* count) = 0;               // 11
    virtual HRESULT Get_DataPos(int32_t* position) = 0;                // 12
    virtual HRESULT Get_Name(std::string* name) = 0;                   // 19
    virtual HRESULT Set_Name(const std::string& name) = 0;             // 20
    virtual HRESULT Get_Used(WordBool* used) = 0;                      // 22
    virtual HRESULT Set_Used(WordBool used) = 0;                       // 23
    // The channel's sample ring: BufferSize samples of up to 8 bytes.
    virtual HRESULT Get_DataBuffer(void** buffer) = 0;                 // 28
    // 7: samples are 64-bit floats, else 32-bit floats.
    virtual HRESULT Get_DataType(int32_t* type) = 0;                   // 29
    virtual HRESULT Get_HasStatisticsLength(WordBool* has) = 0;        // 31
    virtual HRESULT GetSamples(int32_t startIndex, int32_t count, Variant* samples) = 0;  // 34
    virtual HRESULT AddAsyncSingleSample(float value, double timestamp) = 0;  // 36
    virtual HRESULT Get_SRDiv(int32_t* divider) = 0;                   // 38
    virtual HRESULT Get_InfoText(std::string* text) = 0;               // 40
    virtual HRESULT Get_Unit(std::string* unit) = 0;                   // 42
    virtual HRESULT Set_Unit(const std::string& unit) = 0;             // 43
    virtual HRESULT AddAsyncDoubleSample(double value, double timestamp) = 0;  // 44
    virtual HRESULT Get_Measurement(std::string* text) = 0;            // 48
    virtual HRESULT Set_Measurement(const std::string& text) = 0;      // 49
    virtual HRESULT Get_Color(int32_t* color) = 0;                     // 51
    virtual HRESULT Set_Color(int32_t color) = 0;                      // 52
    virtual HRESULT Get_UserScaleMin(float* value) = 0;                // 63 (-infinity: automatic)
    virtual HRESULT Set_UserScaleMin(float value) = 0;                 // 64
    virtual HRESULT Get_UserScaleMax(float* value) = 0;                // 65 (+infinity: automatic)
    virtual HRESULT Set_UserScaleMax(float value) = 0;                 // 66
    virtual HRESULT Get_Scale(double* value) = 0;                      // 67
    virtual HRESULT Set_Scale(double value) = 0;                       // 68
    virtual HRESULT Get_Offset(double* value) = 0;                     // 69
    virtual HRESULT Set_Offset(double value) = 0;                      // 70
    virtual HRESULT AddSamples(int32_t count) = 0;                     // 71
    virtual HRESULT Set_SRDiv(int32_t divider) = 0;                    // 73
    virtual HRESULT Get_ReductionFactor(int32_t* factor) = 0;          // 83
    virtual HRESULT Set_KindCode(int32_t kind) = 0;                    // 89 (DataKind)
    virtual HRESULT Get_AdvSettings(std::string* xml) = 0;             // 102
    virtual HRESULT Set_AdvSettings(const std::string& xml) = 0;       // 103
    virtual HRESULT Set_Async(WordBool async) = 0;                     // 108
    virtual HRESULT Get_Stored(WordBool* stored) = 0;                  // 112
    virtual HRESULT Set_Stored(WordBool stored) = 0;                   // 113
    // The present value: start -1, Position in and out, count -1.
    virtual HRESULT GetDCValue(int32_t start, int32_t* position, int32_t count, float* value) = 0;  // 121
    virtual HRESULT Get_StatisticsLength(float* length) = 0;           // 131
    virtual HRESULT Set_PresetValue(float value) = 0;                  // 132
    virtual HRESULT Get_FirstX(double* value) = 0;                     // 145
    virtual HRESULT Set_FirstX(double value) = 0;                      // 146
    virtual HRESULT Get_SecondX(double* value) = 0;                    // 147
    virtual HRESULT Set_SecondX(double value) = 0;                     // 148
    virtual HRESULT AddAsyncText(const std::string& text, double timestamp) = 0;  // 154
    virtual HRESULT Set_MaxTextLength(int32_t length) = 0;             // 155
    virtual HRESULT Get_ReductionFilter(WordBool* filter) = 0;         // 165
    virtual HRESULT AddBlockNoStatistics() = 0;                        // 166
    virtual HRESULT AddBlockStatistics32(int32_t minimum, int32_t maximum, double sum,
                                         double sumOfSquares) = 0;     // 167
    virtual HRESULT AddFilteredSample32(int32_t value) = 0;            // 168
    virtual HRESULT AddFilteredSample16(int16_t value) = 0;            // 169
    virtual HRESULT AddBlockStatistics16(int16_t minimum, int16_t maximum, float sum,
                                         float sumOfSquares) = 0;      // 171
    virtual HRESULT ResetReductionFilter() = 0;                        // 181
    HRESULT Set_DataKind(int32_t kind) { return Set_KindCode(kind); }
};

} // namespace host
