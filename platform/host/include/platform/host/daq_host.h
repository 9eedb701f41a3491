/*
 * Declares abstract interfaces that hand out one another, with IApp as the way in. Its getters
 * give the clock, the event sink, the acquisition state and the general request target; the
 * channel groups come from IData::Get_Groups, by number and then by a query for the group's
 * interface. From a group the path goes on to a channel, and from a counter or digital channel to
 * its trigger settings. A slot number has meaning only together with its interface, since the same
 * numbers recur in several of them.
 */
#pragma once
// What the acquisition plug-in calls of the host beyond app.h: the master
// clock, the event sink, the acquisition state, the analog, counter and
// digital channel groups with their channels and trigger settings, and the
// host's request targets.

#include "platform/host/app.h"

namespace host {

// Declared ahead because methods further up take pointers to these types before their definitions;
// a pointer needs no more than the name.
struct ICNTChannel;
struct IDIChannel;
struct HostTrigSettings;
struct HostChannelTargets;
struct HostChannelTarget;

// Belongs to the free-threaded data path: fetching the clock and calling Now are both allowed from
// a pool thread, unlike calls such as AddDebugText that are bound to the host's apartment.
struct IMasterClock : IUnknown {
    // Queries such as com::QueryAs go by this id and not by the C++ type, so each interface needs
    // an id of its own and both sides must agree on it.
    static constexpr GUID IID = com::Guid("{A668DEEC-8FEC-4E8F-82B3-7992E7248483}");
    using Parent = IUnknown;

    virtual HRESULT Now(double* time) = 0;                             // 7 host time
};

struct IEventSink : IUnknown {
    static constexpr GUID IID = com::Guid("{919C0DFA-06F9-48E2-A581-3A32E869F5BA}");
    using Parent = IUnknown;

    virtual HRESULT PostEvent(int32_t eventId, const std::string& text) = 0;  // 11 (event 21: a notice)
};

struct IDaq : IUnknown {
    static constexpr GUID IID = com::Guid("{33D9BD65-DED3-4BC4-8CFB-387348BDE859}");
    using Parent = IUnknown;

    virtual HRESULT Get_DataLost(WordBool* lost) = 0;                  // 10
    // The flag can be set as well as read, whereas ReducedData can only be read here.
    virtual HRESULT Set_DataLost(WordBool lost) = 0;                   // 11
    virtual HRESULT Get_ReducedData(WordBool* reduced) = 0;            // 19
};

// Group 1: item i is the plug-in's analog channel i.
struct IChannelList : IUnknown {
    static constexpr GUID IID = com::Guid("{DFAF2BD8-8EC4-4DDD-832C-CFAF24405FEA}");
    using Parent = IUnknown;

    virtual HRESULT Get_Count(int32_t* count) = 0;                     // 7
    // Indexes start at 0, and one at or past the count fails. The input range is not part of
    // IChannel; query the channel for IChannelEx to reach it.
    virtual HRESULT Get_Item(int32_t index, IChannel** channel) = 0;   // 8
};

// Group 6.
struct ICNTGroup : IUnknown {
    static constexpr GUID IID = com::Guid("{56E1E16A-0422-4F15-84FC-1C23AB9891C1}");
    using Parent = IUnknown;

    virtual HRESULT Get_Count(int32_t* count) = 0;                     // 7
    // Gives the counter with its settings, not a channel for samples; those come from the
    // counter's own channel getters. The slot is 9 here but 8 in IChannelList.
    virtual HRESULT Get_Item(int32_t index, ICNTChannel** channel) = 0;  // 9
};

// Group 7.
struct IDIGroup : IUnknown {
    static constexpr GUID IID = com::Guid("{42582F64-3FF3-4107-B8D6-470EDEBF21F5}");
    using Parent = IUnknown;

    virtual HRESULT Get_Count(int32_t* count) = 0;                     // 7
    virtual HRESULT Get_Item(int32_t index, IDIChannel** channel) = 0;  // 9
};

// Levels in millivolts.
struct HostTrigSettings : IUnknown {
    static constexpr GUID IID = com::Guid("{2F8193B5-A37D-4B9D-AD41-8D6E0BF37A1A}");
    using Parent = IUnknown;

    virtual HRESULT Get_FilterIndex(int32_t* index) = 0;               // 8
    // Whole millivolts, so 1500 means 1.5 V.
    virtual HRESULT Get_Threshold(int32_t* millivolts) = 0;            // 9
    virtual HRESULT Get_Retrigger(int32_t* millivolts) = 0;            // 10
};

// Getters alone: the counter's settings are read through this interface and cannot be changed by
// it. Values go to the IChannel objects it hands out.
struct ICNTChannel : IUnknown {
    static constexpr GUID IID = com::Guid("{57E8EA83-0DC1-4BD7-A7F6-8A84A8EB03E6}");
    using Parent = IUnknown;

    virtual HRESULT Get_CountingMode(int32_t* mode) = 0;               // 7
    virtual HRESULT Get_FilterIndex(int32_t* index) = 0;               // 8
    virtual HRESULT Get_BaseMode(int32_t* mode) = 0;                   // 9
    virtual HRESULT Get_MainChannel(IChannel** channel) = 0;           // 10 main value
    // Test the pointer before use, because a counter without a second value gives nil.
    virtual HRESULT Get_SecondChannel(IChannel** channel) = 0;         // 11 second value (nil: none)
    virtual HRESULT Get_CountDown(WordBool* value) = 0;                // 13
    virtual HRESULT Get_NoRepeatLastValue(WordBool* value) = 0;        // 14
    // Trigger settings belong to one input of the counter, so the input number has to be given,
    // starting at 0.
    virtual HRESULT Get_TrigSettings(int32_t input, HostTrigSettings** settings) = 0;  // 15
    // Sources and inversions come in pairs numbered 1 to 3, but their slots are not in one run: 16
    // and 17, then 23 and 24, then 25 and 26.
    virtual HRESULT Get_Source1(int32_t* source) = 0;                  // 16
    virtual HRESULT Get_Invert1(WordBool* invert) = 0;                 // 17
    virtual HRESULT Get_SubChannel(int32_t index, IChannel** channel) = 0;  // 18 input level A, B, Z
    virtual HRESULT Get_ResetOnRestart(WordBool* value) = 0;           // 19
    virtual HRESULT Get_SubTiming(WordBool* value) = 0;                // 20
    virtual HRESULT Get_ResetAtStart(WordBool* value) = 0;             // 22
    virtual HRESULT Get_Source2(int32_t* source) = 0;                  // 23
    virtual HRESULT Get_Invert2(WordBool* invert) = 0;                 // 24
    virtual HRESULT Get_Source3(int32_t* source) = 0;                  // 25
    virtual HRESULT Get_Invert3(WordBool* invert) = 0;                 // 26
    virtual HRESULT Get_EncoderMode(int32_t* mode) = 0;                // 28
    virtual HRESULT Get_EncoderResetOnSignal(WordBool* value) = 0;     // 29
    virtual HRESULT Get_ResetOnSignal(WordBool* value) = 0;            // 30
};

struct IDIChannel : IUnknown {
    static constexpr GUID IID = com::Guid("{B41798B8-EB08-481F-B4C1-30A96DC3C912}");
    using Parent = IUnknown;

    virtual HRESULT Commit() = 0;                                      // 7
    // No input number as with a counter: a digital channel has a single set of trigger settings.
    virtual HRESULT Get_TrigSettings(HostTrigSettings** settings) = 0;  // 9
};

// IApp::Get_Requests.
struct HostRequestTarget : IUnknown {
    static constexpr GUID IID = com::Guid("{3A20A63E-3E7E-415B-830C-A3281E25DC4F}");
    using Parent = IUnknown;

    virtual HRESULT Get_ChannelTargets(HostChannelTargets** targets) = 0;  // 7
    // A request can succeed and still leave the result empty, so check the result's type before
    // reading a value from it.
    virtual HRESULT Send(int32_t messageId, const Variant& param, Variant* result) = 0;  // 9
};

// Item with a channel number gives that channel's targets (again a
// HostChannelTargets); their Item with an empty index gives the
// HostChannelTarget.
struct HostChannelTargets : IUnknown {
    static constexpr GUID IID = com::Guid("{907CBAFF-F2DE-48EA-BD82-96DDC389B365}");
    using Parent = IUnknown;

    // Returned as IUnknown because the index decides which of two interfaces the item has; the
    // caller queries for the one it asked for.
    virtual HRESULT Get_Item(const Variant& index, IUnknown** item) = 0;  // 9
};

// Send has the same form as in HostRequestTarget but sits in slot 7 instead of 9, and the target
// itself stands for the channel, so no channel number is passed.
struct HostChannelTarget : IUnknown {
    static constexpr GUID IID = com::Guid("{17807A9F-F31B-4EBA-94E1-DFDBE065CB9C}");
    using Parent = IUnknown;

    virtual HRESULT Send(int32_t messageId, const Variant& param, Variant* result) = 0;  // 7
};

} // namespace host
