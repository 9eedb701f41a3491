#pragma once
// What the CAN-module plug-in calls of the host beyond app.h: the host's
// CAN ports and the extension of a channel with its input range.

#include "platform/host/app.h"

namespace host {

struct ICANPort;

// The list IApp::Get_CANPorts gives.
struct ICANPorts : IUnknown {
    static constexpr GUID IID = com::Guid("{69704813-C50D-4BAE-9389-28D4D3502511}");
    using Parent = IUnknown;

    virtual HRESULT Get_Count(int32_t* count) = 0;                     // 8
    virtual HRESULT Get_Item(int32_t index, ICANPort** port) = 0;      // 10
};

// Frames: ArbId the plain 11-bit or 29-bit identifier; data bytes 0-3 in
// DataLo and 4-7 in DataHi, byte 0 the least significant.
struct ICANPort : IUnknown {
    static constexpr GUID IID = com::Guid("{4EA0C1E3-DB02-4FAA-8098-6DFDBCAE0ED2}");
    using Parent = IUnknown;

    virtual HRESULT WriteMessage(int32_t flags, uint32_t arbId, uint32_t dataLo, uint32_t dataHi, int32_t length,
                                 int32_t* result) = 0;                 // 7 (flags -1)
    virtual HRESULT Set_Active(WordBool active) = 0;                   // 8
    virtual HRESULT Get_MessageCount(int32_t* count) = 0;              // 9
    // The oldest waiting frame.
    virtual HRESULT ReadMessage(double* timestamp, uint32_t* arbId, uint32_t* dataLo, uint32_t* dataHi,
                                WordBool* valid) = 0;                  // 10
    virtual HRESULT BeginRead() = 0;                                   // 11
    virtual HRESULT EndRead() = 0;                                     // 12
    // A variant array of the supported rates in kBaud.
    virtual HRESULT Get_BaudRates(Variant* rates) = 0;                 // 13
    virtual HRESULT Set_BaudRate(int32_t bitsPerSecond) = 0;           // 14
    virtual HRESULT Get_BaudRate(int32_t* bitsPerSecond) = 0;          // 15
    virtual HRESULT Get_RxCount(int32_t* count) = 0;                   // 16
    virtual HRESULT Get_ErrorCount(int32_t* count) = 0;                // 17
};

// Queried from a channel.
struct IChannelEx : IUnknown {
    static constexpr GUID IID = com::Guid("{0CDCF52F-94CA-4522-A081-F7405FA45E2D}");
    using Parent = IUnknown;

    virtual HRESULT Set_PresetFlag(int32_t flag) = 0;                  // 7
    virtual HRESULT Get_InputMax(double* value) = 0;                   // 20
    virtual HRESULT Set_InputMax(double value) = 0;                    // 21
    virtual HRESULT Get_InputMin(double* value) = 0;                   // 22
    virtual HRESULT Set_InputMin(double value) = 0;                    // 23
};

} // namespace host
