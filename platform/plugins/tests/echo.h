#pragma once
// The test plug-in's own interface.

#include "platform/com.h"
#include "platform/variant.h"

struct IEcho : com::IUnknown {
    static constexpr com::GUID IID = com::Guid("{FF580551-0191-4FDB-B426-A8F42F8B5956}");
    using Parent = com::IUnknown;

    // Answers the value it is given; the text "throw" makes it throw a
    // std::runtime_error, "notimpl" an EComError(E_NOTIMPL).
    virtual com::HRESULT Echo(const com::Variant& value, com::Variant* answer) = 0;
    // The objects of the library alive now.
    virtual com::HRESULT Get_LiveObjects(int32_t* count) = 0;
};

inline constexpr const char* kEchoClassId = "{E19A363D-1C32-4B80-8802-09777DBD223E}";
inline constexpr const char* kEchoKey = "Software\\Vantsoft\\Plugins\\echo";
