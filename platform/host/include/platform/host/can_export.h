#pragma once
// What a CAN-module plug-in offers a host program beyond its plug-in
// interfaces: the CAN database of its modules' data frames, and its module
// lists as text for the host program to print.

#include <string>

#include "platform/host/app.h"

namespace host {

struct ICANDatabaseExport : IUnknown {
    static constexpr GUID IID = com::Guid("{E02909C7-1D8B-49E7-9A60-D81E85081AF2}");
    using Parent = IUnknown;

    // Writes the database file; a failure carries its reason in text.
    virtual HRESULT SaveDBC(const std::string& fileName, std::string* error) = 0;
};

struct ICANModuleLists : IUnknown {
    static constexpr GUID IID = com::Guid("{BCCF546A-72EB-4B6E-8DEC-671C3517D7EF}");
    using Parent = IUnknown;

    // One line per module, the assigned list first: the list, the CAN
    // address, serial number, model, rate codes (generation 2 / 3), data
    // format, "placeholder" for a module that is one, and the selected
    // range names.
    virtual HRESULT Get_ModuleLists(std::string* text) = 0;
};

}  // namespace host
