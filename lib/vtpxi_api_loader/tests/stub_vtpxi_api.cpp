// Stand-in device-API libraries for the loader's tests, built from this one
// source with compile definitions:
//   STUB_WITHOUT_XMLLEN     no VantGetParamXML_strLEN
//   STUB_WITHOUT_FREE_UART  no VantFreeDmaUartRawFrame
//   STUB_WITHOUT_WRITECAN   no VantWriteCAN
//   STUB_SCRIPTED           VantDriverInit answers the results listed in
//                           VTPXI_STUB_INIT (comma-separated, the last one
//                           repeats) with the count VTPXI_STUB_BOARDS; the
//                           "driver/api" "version" item answers VTPXI_STUB_VERSION,
//                           and each VantSetParamStruct_str is recorded as
//                           "set <target> <item> <value>"
// Every variant appends "load" to the file VTPXI_STUB_RECORD when the
// library is loaded, "deinit" for each VantDriverDeInit and "init" for each
// VantDriverInit.

#include "vtpxi_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void record(const char* what)
{
    const char* file = std::getenv("VTPXI_STUB_RECORD");
    if (!file || !*file)
        return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%s\n", what);
        std::fclose(out);
    }
}

__attribute__((constructor)) void onLoad()
{
    record("load");
}

[[maybe_unused]] int initCalls = 0;

// The n-th entry of a comma-separated list, the last one when n is beyond it.
[[maybe_unused]] std::string listEntry(const char* list, int n)
{
    std::string text = list ? list : "0";
    std::string entry;
    size_t from = 0;
    for (int i = 0; i <= n; ++i) {
        const size_t comma = text.find(',', from);
        entry = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return entry;
}

int copyText(const std::string& text, char* out, size_t size)
{
    if (!out || text.size() + 1 > size)
        return VTPXI_ERROR_BUFFER_TOO_SMALL;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

} // namespace

extern "C" {

VTPXI_API int VantDriverInit(int* pBoardCount)
{
    record("init");
#ifdef STUB_SCRIPTED
    const std::string answer = listEntry(std::getenv("VTPXI_STUB_INIT"), initCalls++);
    if (pBoardCount)
        *pBoardCount = std::atoi(listEntry(std::getenv("VTPXI_STUB_BOARDS"), 0).c_str());
    return std::atoi(answer.c_str());
#else
    if (pBoardCount)
        *pBoardCount = 0;
    return 0;
#endif
}

VTPXI_API int VantDriverDeInit(void)
{
    record("deinit");
    return 0;
}

VTPXI_API const char* VantErrorConstantToString(int) { return "ERROR_NOT_KNOWN"; }
VTPXI_API int VantSetParam_i32(int, int, int) { return 0; }
VTPXI_API int VantGetParam_i32(int, int, int* pVal) { return pVal ? (*pVal = 0) : 0; }
VTPXI_API int VantSetParam_i64(int, int, int64_t) { return 0; }
VTPXI_API int VantGetParam_i64(int, int, int64_t* pVal) { return pVal ? static_cast<int>(*pVal = 0) : 0; }
VTPXI_API int VantSetParamStruct_str(const char* Target, const char* Item, const char* Value)
{
#ifdef STUB_SCRIPTED
    const std::string line = std::string("set ") + (Target ? Target : "") + " " + (Item ? Item : "") + " " +
                             (Value ? Value : "");
    record(line.c_str());
#else
    (void)Target;
    (void)Item;
    (void)Value;
#endif
    return 0;
}

VTPXI_API int VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num)
{
    std::string answer;
#ifdef STUB_SCRIPTED
    if (Target && Item && strcasecmp(Target, "driver/api") == 0 && strcasecmp(Item, "version") == 0) {
        const char* version = std::getenv("VTPXI_STUB_VERSION");
        answer = version ? version : "";
    }
#else
    (void)Target;
    (void)Item;
#endif
    return copyText(answer, Var, num);
}

VTPXI_API int VantGetParamStruct_strLEN(const char*, const char*, int* Len)
{
    if (Len)
        *Len = 1;
    return 0;
}
VTPXI_API int VantSetParamXML_str(const char*, const char*, const char*) { return 0; }
VTPXI_API int VantGetParamXML_str(const char*, const char*, char* Var, uint32_t num) { return copyText("", Var, num); }
#ifndef STUB_WITHOUT_XMLLEN
VTPXI_API int VantGetParamXML_strLEN(const char*, const char*, int* Len)
{
    if (Len)
        *Len = 1;
    return 0;
}
#endif

VTPXI_API int VantOpenCAN(int) { return 0; }
VTPXI_API int VantCloseCAN(int) { return 0; }
VTPXI_API int VantStartCAN(int, int) { return 0; }
VTPXI_API int VantStopCAN(int, int) { return 0; }
VTPXI_API int VantReadCAN(int, BOARD_CAN_FRAME*, int, int* n) { return n ? (*n = 0) : 0; }
VTPXI_API int VantReadCANRawFrame(int, BOARD_CAN_RAW_FRAME** f, int* n)
{
    if (f)
        *f = nullptr;
    return n ? (*n = 0) : 0;
}
VTPXI_API int VantFreeFramesCAN(int, int) { return 0; }
#ifndef STUB_WITHOUT_WRITECAN
VTPXI_API int VantWriteCAN(int, BOARD_CAN_FRAME*, int, int* n) { return n ? (*n = 0) : 0; }
#endif
VTPXI_API int VantErrorCntCAN(int, int, int* n) { return n ? (*n = 0) : 0; }
VTPXI_API int VantGetChannelPropCAN(int, int, BOARD_CAN_CHANNEL_PROP*) { return VTPXI_ERR_FUNCTION_NOT_IMPLEMENTED; }
VTPXI_API int VantSetChannelPropCAN(int, int, BOARD_CAN_CHANNEL_PROP) { return VTPXI_ERR_FUNCTION_NOT_IMPLEMENTED; }

VTPXI_API int VantOpenDmaUart(int) { return 0; }
VTPXI_API int VantCloseDmaUart(int) { return 0; }
VTPXI_API int VantStartDmaUart(int, int) { return 0; }
VTPXI_API int VantStopDmaUart(int, int) { return 0; }
VTPXI_API int VantReadDmaUart(int, UartFrame*, int, int* n) { return n ? (*n = 0) : 0; }
VTPXI_API int VantReadDmaUartRawFrame(int, UartRawFrame** f, int* n)
{
    if (f)
        *f = nullptr;
    return n ? (*n = 0) : 0;
}
#ifndef STUB_WITHOUT_FREE_UART
VTPXI_API int VantFreeDmaUartRawFrame(int, int) { return 0; }
#endif
VTPXI_API int VantWriteDmaUart(int, UartFrame*, int, int* n) { return n ? (*n = 0) : 0; }
VTPXI_API int VantGetChannelPropDmaUart(int, int, BOARD_UART_CHANNEL_PROP*) { return 0; }
VTPXI_API int VantSetChannelPropDmaUart(int, int, BOARD_UART_CHANNEL_PROP) { return 0; }

} // extern "C"
