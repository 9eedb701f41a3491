/*
 * Fixes the binary contract between the host and a plug-in object: a call reaches a method by its
 * position in the virtual table, not by its name, so the order of declarations matters, reserved
 * slots included. IPlugin3 extends IPlugin2, while IPlugin4, IDaqDevice and IDaqDeviceMsg each
 * start again from IUnknown. An object that offers several of these therefore has a separate table
 * for each and is asked for it by IID. Calls report success or failure as an HRESULT and hand
 * values back through pointer arguments.
 */
#pragma once
// The host's plug-in interfaces, which a plug-in object implements and the
// host calls: IPlugin2/IPlugin3/IPlugin4 of the CAN-module plug-ins and
// IDaqDevice/IDaqDeviceMsg of the acquisition devices. Slots that the host
// defines but gives no meaning here take their arguments as variants
// (ReservedN); an implementation accepts them and answers success.

#include "platform/host/app.h"

namespace host {

// The trailing numbers start at 7 although IUnknown supplies three entries, so each is four more
// than the method's index in this table: Init is numbered 7 and has index 3. Inserting, removing
// or moving a method shifts those after it, and all of IPlugin3's own as well.
struct IPlugin2 : IUnknown {
    static constexpr GUID IID = com::Guid("{B06829E7-7AFC-4921-B530-6ECBE286C905}");
    using Parent = IUnknown;

    // By COM's rule an implementation that keeps app after this call needs a reference of its own;
    // the raw pointer hands over none.
    virtual HRESULT Init(IApp* app) = 0;                                            // 7
    virtual HRESULT Reserved8() = 0;                                                // 8
    virtual HRESULT Reserved9() = 0;                                                // 9
    virtual HRESULT ResetSyncTime() = 0;                                            // 10
    virtual HRESULT Reserved11() = 0;                                               // 11
    virtual HRESULT ProcessAcqMessages() = 0;                                       // 12
    virtual HRESULT Reserved13(const Variant& a, const Variant& b) = 0;             // 13
    virtual HRESULT Reserved14() = 0;                                               // 14
    // A std::string crosses the interface here, so the host and the plug-in must be built with the
    // same layout of that class.
    virtual HRESULT GetPluginGUID(std::string* classId) = 0;                        // 15
    virtual HRESULT Reserved16(const Variant& a) = 0;                               // 16
    virtual HRESULT Reserved17(const Variant& a) = 0;                               // 17
    virtual HRESULT NewSetup() = 0;                                                 // 18
    virtual HRESULT ClearChannels() = 0;                                            // 19
    virtual HRESULT ShowSetup(intptr_t parentWindow, WordBool* ok) = 0;             // 20
    // Takes no window argument, so an object has to remember for itself what ShowSetup put up.
    virtual HRESULT HideSetup() = 0;                                                // 21
    virtual HRESULT Reserved22() = 0;                                               // 22
    virtual HRESULT Get_Used(WordBool* used) = 0;                                   // 23
    virtual HRESULT Set_Used(WordBool used) = 0;                                    // 24
    virtual HRESULT Reserved25(const Variant& a, const Variant& b) = 0;             // 25
};

// Continues IPlugin2's table and its numbering: the first method added here is 26, right after
// Reserved25. A pointer to this interface also serves wherever an IPlugin2 is expected.
struct IPlugin3 : IPlugin2 {
    static constexpr GUID IID = com::Guid("{99EDF4C9-4784-4A66-A1CA-2E395EC319D6}");
    using Parent = IPlugin2;

    virtual HRESULT StartModuleScan() = 0;                                          // 26
    virtual HRESULT StopModuleScan() = 0;                                           // 27
    virtual HRESULT PrepareAcquisition(const Variant& a) = 0;                       // 28
    virtual HRESULT Reserved29() = 0;                                               // 29
    virtual HRESULT Reserved30(const Variant& a) = 0;                               // 30
    virtual HRESULT Reserved31() = 0;                                               // 31
    virtual HRESULT Reserved32() = 0;                                               // 32
    virtual HRESULT Reserved33(const Variant& a, const Variant& b, const Variant& c, const Variant& d) = 0;  // 33
    virtual HRESULT Reserved34() = 0;                                               // 34
    virtual HRESULT GetInterfaceVersion(int32_t* version) = 0;                      // 35
    virtual HRESULT ProcessSetupMessages() = 0;                                     // 36
    virtual HRESULT ResizeSetup(int32_t width, int32_t height) = 0;                 // 37
    virtual HRESULT Reserved38(const Variant& a) = 0;                               // 38
    virtual HRESULT Reserved39(const Variant& a, const Variant& b) = 0;             // 39
    virtual HRESULT SetCANPort(int32_t portIndex) = 0;                              // 40
    virtual HRESULT Reserved41(const Variant& a, const Variant& b) = 0;             // 41
    virtual HRESULT Reserved42(const Variant& a) = 0;                               // 42
    virtual HRESULT Reserved43() = 0;                                               // 43
    // Unlike the other reserved slots of this interface, this one has an out parameter besides its
    // variant.
    virtual HRESULT Reserved44(const Variant& a, WordBool* answer) = 0;             // 44
    virtual HRESULT Reserved45() = 0;                                               // 45
};

// Not derived from IPlugin3, so its numbering begins at 7 again and methods added to the other
// plug-in interfaces leave its slot where it is.
struct IPlugin4 : IUnknown {
    static constexpr GUID IID = com::Guid("{BEA4A4FB-010A-4D58-9140-729783ED0F99}");
    using Parent = IUnknown;

    // One slot serves all events: eventId tells them apart and the variants carry whatever each
    // needs, so a new event does not change the table.
    virtual HRESULT OnEvent(int32_t eventId, const Variant& param, Variant* result) = 0;  // 7
};

// Slots counted after IUnknown's three.
struct IDaqDevice : IUnknown {
    static constexpr GUID IID = com::Guid("{3A2B361A-EE1B-4CEB-9848-2C0982BCAC7F}");
    using Parent = IUnknown;

    virtual HRESULT GetAvailable(WordBool* available) = 0;                          // 3
    virtual HRESULT GetChannelCount(int32_t* count) = 0;                            // 4
    virtual HRESULT CheckBoardsPresent() = 0;                                       // 5
    virtual HRESULT GetRawRange(int32_t index, int32_t* range) = 0;                 // 6
    virtual HRESULT GetSampleRates(Variant* rates) = 0;                             // 7
    // The rate goes in by value, so an adjusted one can reach the caller only through result.
    virtual HRESULT AdjustSampleRate(int32_t rate, int32_t x, int32_t param, int32_t* result) = 0;  // 8
    virtual HRESULT StartAcquisition(int32_t x, WordBool mode) = 0;                 // 9
    virtual HRESULT StopAcquisition() = 0;                                          // 10
    virtual HRESULT GetData(int32_t* count) = 0;                                    // 11
    // 64 bits wide, unlike the 32-bit count of GetData: a 32-bit position advancing 100,000 a
    // second would overflow in under six hours.
    virtual HRESULT GetPosition(int64_t* position) = 0;                             // 12
    virtual HRESULT SetApp(IApp* app) = 0;                                          // 13
    virtual HRESULT GetDeviceName(std::string* name) = 0;                           // 14
    virtual HRESULT GetInterfaceVersion(int32_t* argument) = 0;                     // 15
    virtual HRESULT GetMaxBufferSamples(int32_t* samples) = 0;                      // 16
    // Shares its name with IPlugin2's ShowSetup but not its arguments: there is no ok flag, and a
    // handle comes before the parent window. An object that implements both interfaces needs both
    // overloads.
    virtual HRESULT ShowSetup(intptr_t handle, intptr_t parentWindow) = 0;          // 17
    virtual HRESULT HideSetup() = 0;                                                // 18
    virtual HRESULT Reserved19(float* value) = 0;                                   // 19
    virtual HRESULT Reserved20(const Variant& a, const Variant& b, const Variant& c) = 0;  // 20
    virtual HRESULT Reserved21(int32_t* value) = 0;                                 // 21
    virtual HRESULT Reserved22(const Variant& a, const Variant& b) = 0;             // 22
    virtual HRESULT GetCounterChannelCount(int32_t* count) = 0;                     // 23
    virtual HRESULT GetCounterResolution(int32_t index, int32_t* bits) = 0;         // 24
};

// Two results come back from one call: the HRESULT tells whether the call itself worked, and
// result holds what the message answered.
struct IDaqDeviceMsg : IUnknown {
    static constexpr GUID IID = com::Guid("{062C4672-B1C5-43FA-8C77-62C1DCB928F0}");
    using Parent = IUnknown;

    // Reply in and out; result is the message's Integer answer.
    virtual HRESULT HandleMessage(int32_t messageId, const Variant& param, Variant* reply, int32_t* result) = 0;  // 3
};

} // namespace host
