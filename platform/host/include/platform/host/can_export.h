#pragma once
// What a CAN-module plug-in offers a host program beyond its plug-in
// interfaces: the CAN database of its modules' data frames.

#include <string>

#include "platform/host/app.h"

namespace host {

struct ICANDatabaseExport : IUnknown {
    static constexpr GUID IID = com::Guid("{E02909C7-1D8B-49E7-9A60-D81E85081AF2}");
    using Parent = IUnknown;

    // Writes the database file; a failure carries its reason in text.
    virtual HRESULT SaveDBC(const std::string& fileName, std::string* error) = 0;
};

}  // namespace host
