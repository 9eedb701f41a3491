#pragma once
// The binding of the network device API libvtpxi_netapi.so: the library
// handle and the table of its 31 bound entry points (one per process), the
// string-call wrappers, the library's version and the settings folder.

#include <string>

#include "vtpxi_api.h"

namespace orvan {

// The bound functions in binding order.
#define ORVAN_NETAPI_FUNCTIONS(X)                                                                     \
    X(VantDriverInit) X(VantDriverDeInit) X(VantGetParam_i32) X(VantSetParam_i32) X(VantGetParam_i64) \
    X(VantSetParamStruct_str) X(VantGetParamStruct_str) X(VantGetParamStruct_strLEN)                 \
    X(VantSetParamXML_str) X(VantGetParamXML_str) X(VantOpenCAN) X(VantCloseCAN)                     \
    X(VantGetChannelPropCAN) X(VantSetChannelPropCAN) X(VantStartCAN) X(VantStopCAN) X(VantReadCAN) \
    X(VantReadCANRawFrame) X(VantWriteCAN) X(VantErrorCntCAN) X(VantOpenDmaUart) X(VantCloseDmaUart) \
    X(VantGetChannelPropDmaUart) X(VantSetChannelPropDmaUart) X(VantStartDmaUart) X(VantStopDmaUart) \
    X(VantReadDmaUart) X(VantReadDmaUartRawFrame) X(VantFreeDmaUartRawFrame) X(VantWriteDmaUart)     \
    X(VantErrorConstantToString)

struct NetApiTable {
#define ORVAN_NETAPI_FIELD(name) decltype(&::name) name = nullptr;
    ORVAN_NETAPI_FUNCTIONS(ORVAN_NETAPI_FIELD)
#undef ORVAN_NETAPI_FIELD
};

inline constexpr int kNetApiFunctionCount = 31;
inline constexpr const char* kNetApiFileName = "libvtpxi_netapi.so";

// The process's table: every pointer empty while the library is not loaded.
NetApiTable& NetApi();
// Whether the library is loaded with all 31 bound.
bool DeviceApiLoaded();
// The number of entries of the table that are bound.
int BoundFunctionCount();

// The file LoadDeviceApi opens, always an absolute path: $ORVAN_NETAPI_PATH
// when set, else the file beside this plug-in when there is one, else the
// installed library folder's. A relative $ORVAN_NETAPI_PATH gives "".
std::string NetApiLibraryPath();

// Loads and binds; True only with all 31 bound. Already loaded: True.
bool LoadDeviceApi();
void UnloadDeviceApi();

// Counted use of the library by the plug-in's objects: the first loads it,
// the last calls VantDriverDeInit and unloads it.
bool AcquireDeviceApi();
void ReleaseDeviceApi();

// The string calls with the buffer sized for the caller.
int VantSetParam_str(const std::string& target, const std::string& item, const std::string& value, bool toPoint);
int VantGetParam_str(const std::string& target, const std::string& item, std::string& value);

// The loaded library's version from its file name ("libvtpxi_netapi.so.1.0.0"
// gives "1.0.0.0"), "Unknown" when its name carries none.
std::string GetBuildInfo();
// The version numbers of a library file name, four of them, or "Unknown".
std::string VersionOfFileName(const std::string& fileName);

// The common documents folder; raises when there is none.
std::string GetCommonDocumentsFolder();
// The common documents folder + "/Vantelis/Orvan/VS.Daq", created with its
// parents ("" when there is no common folder).
std::string GetSettingsFolder();

}  // namespace orvan
