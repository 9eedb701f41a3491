#pragma once
// Loads the device API at run time and binds its exports by name into one
// process-wide table. The program never links the library: the local node,
// the local discovery and the local-system start reach the hardware only
// through this table.
//
// Level: 0 not loaded; 1 the 31 required exports are bound; 2 also
// VantGetParamXML_strLEN; 3 also VantFreeFramesCAN; 4 also
// VantFreeDmaUartRawFrame.

#include "vtpxi_api.h"

#include <shared_mutex>

// The exports in binding order; the first 31 are required.
#define VTPXI_LOADER_REQUIRED_EXPORTS(X)                                                                      \
    X(VantDriverInit) X(VantDriverDeInit) X(VantGetParam_i32) X(VantSetParam_i32) X(VantGetParam_i64)           \
    X(VantSetParam_i64) X(VantSetParamStruct_str) X(VantGetParamStruct_str) X(VantGetParamStruct_strLEN)        \
    X(VantSetParamXML_str) X(VantGetParamXML_str) X(VantOpenCAN) X(VantCloseCAN) X(VantGetChannelPropCAN)      \
    X(VantSetChannelPropCAN) X(VantStartCAN) X(VantStopCAN) X(VantReadCAN) X(VantReadCANRawFrame)              \
    X(VantWriteCAN) X(VantErrorCntCAN) X(VantOpenDmaUart) X(VantCloseDmaUart) X(VantGetChannelPropDmaUart)     \
    X(VantSetChannelPropDmaUart) X(VantStartDmaUart) X(VantStopDmaUart) X(VantReadDmaUart)                     \
    X(VantReadDmaUartRawFrame) X(VantWriteDmaUart) X(VantErrorConstantToString)
// The optional exports, each raising the level by one, in this order.
#define VTPXI_LOADER_OPTIONAL_EXPORTS(X) X(VantGetParamXML_strLEN) X(VantFreeFramesCAN) X(VantFreeDmaUartRawFrame)

// One entry point per export, null when not bound.
struct vtpxi_api_functions {
#define VTPXI_LOADER_ENTRY(name) decltype(&::name) name = nullptr;
    VTPXI_LOADER_REQUIRED_EXPORTS(VTPXI_LOADER_ENTRY)
    VTPXI_LOADER_OPTIONAL_EXPORTS(VTPXI_LOADER_ENTRY)
#undef VTPXI_LOADER_ENTRY
};

// Loads "libvtpxi_api.so" (the environment variable VTPXI_API_LIBRARY may
// name another file) through the dynamic loader's search and binds the
// table, unless it is loaded already; returns the level. Every call that
// answers a level above 0 counts one user of the library.
int vtpxi_api_load();

// One user leaves. When the last one leaves, VantDriverDeInit is called (when
// bound), the library is released and every entry is cleared. Harmless when
// nothing is loaded.
void vtpxi_api_unload();

// The library's file name, for messages ("Unable to load " + name).
const char* vtpxi_api_library_name();

// Calls through the table while holding the table's lock shared: an unload
// waits until every guard in flight has gone, so a bound entry stays mapped
// for the guard's lifetime. Load and unload must not be called by a thread
// that holds a guard.
class vtpxi_api_guard {
public:
    vtpxi_api_guard();
    const vtpxi_api_functions& functions() const { return m_table; }
    const vtpxi_api_functions* operator->() const { return &m_table; }

private:
    std::shared_lock<std::shared_mutex> m_lock;
    const vtpxi_api_functions& m_table;
};
