// The 34 exported functions of the device API. Each is a thin frame around
// an internal worker: it takes its mutex, collects its arguments as text,
// writes the "Call" record, calls the worker, copies a string result when
// one is asked for, writes the call-trace line and returns the worker's
// result. No exception leaves an export.

#include "vtpxi_api.h"

#include "ApiErrorCodes.h"
#include "BackGroundAvg.h"
#include "ApiMain.h"
#include "ApiMainCAN.h"
#include "ApiMainUart.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "LibraryServices.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "uni_fair_mutex.h"

#include "platform/clock.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

// String, XML, DMA-UART, numeric and start calls. Taken in arrival order: a
// call that holds it across a hardware wait (a stop polling its board) keeps
// it, and every caller queued meanwhile gets it before any that came later.
uni::FairMutex g_apiMutex;
std::mutex g_canMutex;  // the CAN calls among themselves

constexpr const char* kNotAvailable = "*NA*";

// The layers' services are in place from the moment the library is loaded,
// before any export can be called (the start installs them too, for a
// program that links the archive and starts the library itself).
[[gnu::constructor]] void InstallServicesOnLoad() { InstallLibraryServices(); }

// Runs a worker; an exception becomes a result code and an error record.
template <class Worker>
int32_t RunWorker(const char* function, Worker&& worker)
{
    try {
        return worker();
    } catch (const std::exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", e.what());
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", "unknown exception");
    }
    return ERR_INTERNAL_ERROR;
}

// The argument texts appear only in the "Call" record (level 5), which the
// developer log writes at thresholds 2 to 4 alone.
bool ArgsWanted() { return LogArgsWanted(LOG_DEVELOPER_DEBUG); }

// The start of a call for its trace line, taken only when the threshold
// lets the trace write a line at all. Where every call is traced the clock
// is read at once; where only failed calls are ("LogOnWarning",
// "LogOnError") a mark is taken, which becomes the start time only when the
// line is written (platform::MarkNow). A call whose start was not taken
// writes no line, also when the threshold changes while it runs.
struct TraceStart {
    bool taken = LogApiCallPossible();
    bool everyCall = taken && LogApiCallTraced(ERR_NONE);
    uint32_t clock = everyCall ? platform::MonotonicMilliseconds() : 0;
    platform::TimeMark mark = taken && !everyCall ? platform::MarkNow() : platform::TimeMark();

    // True when the call's trace line is written: what it shows is prepared
    // only then.
    bool Traced(int32_t rc) const { return taken && LogApiCallTraced(rc); }
    // The start time, in the clock's milliseconds.
    uint32_t time() const { return everyCall ? clock : platform::MillisecondsAt(mark); }
};

// The "Call" record of an export names the export's own line, which it
// passes.
void WriteCall(const char* function, const LogArgBuffer& args, int line)
{
    bool first = false;
    LogWrite(LOG_LEVEL_COMMAND, "Call", s_SourceTag, function, args.c_str(), line, first);
}

// Lock rule of the numeric calls, the lock column of CommandIds.def: the
// polling words run without the API mutex; freeing samples takes it only
// when a background acquisition is attached. The whole word counts, so a
// sub-index makes any word locked.
bool NumericCallNeedsLock(int board, uint32_t word)
{
    switch (CommandLockOf(word)) {
    case CommandLock::Unlocked:
        return false;
    case CommandLock::LockedWithHook:
        return BoardHasBackgroundHook(board);
    case CommandLock::Locked:
        break;
    }
    return true;
}

void AppendNumericArgs(LogArgBuffer& args, int board, uint32_t word)
{
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" %s (0x%.8X), ", CommandIdToName(word), word);
}

void AppendTextArg(LogArgBuffer& args, const char* decl, const char* text)
{
    if (text)
        args.AppendFormat(" %s = '%s' (0x" ORVAN_PTR "),", decl, text, ORVAN_PTR_ARG(text));
    else
        args.AppendFormat(" %s = %s (0x" ORVAN_PTR "),", decl, kNotAvailable, ORVAN_PTR_ARG(text));
}

void AppendIntPtrArg(LogArgBuffer& args, const char* decl, const int* p)
{
    if (p)
        args.AppendFormat(" %s = %d (0x" ORVAN_PTR "),", decl, *p, ORVAN_PTR_ARG(p));
    else
        args.AppendFormat(" %s = %s (0x" ORVAN_PTR "),", decl, kNotAvailable, ORVAN_PTR_ARG(p));
}

// What the caller's buffer holds, never read past its size.
std::string BufferText(const char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return std::string();
    return std::string(buffer, strnlen(buffer, size));
}

std::string UnsignedText(const int* value)
{
    if (!value)
        return std::string();
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(*value));
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Copy rule of the two copying getters: a result shorter than num is
// copied; otherwise the buffer stays untouched and the call answers 230001.
int32_t CopyResult(int32_t rc, const std::string& result, char* var, size_t num)
{
    if (result.size() < num) {
        // The text up to its first zero, as a C string.
        std::memcpy(var, result.c_str(), std::strlen(result.c_str()) + 1);
        return rc;
    }
    return ERROR_BUFFER_TOO_SMALL;
}

int32_t SetStrCall(const char* exportName, const char* tag, const char* Target, const char* Item, const char* Var,
                   int32_t (*worker)(const char*, const char*, const char*))
{
    return GuardedCall([&] {
        std::lock_guard<uni::FairMutex> lock(g_apiMutex);
        LogArgBuffer args;
        if (ArgsWanted()) {
            AppendTextArg(args, "char* Target", Target);
            AppendTextArg(args, "char* Item", Item);
            AppendTextArg(args, "char* Var", Var);
        }
        WriteCall(exportName, args, __LINE__);
        const TraceStart start;
        int32_t rc = ERR_PARAM_INVALID;
        if (Target && Item && Var)
            rc = RunWorker(exportName, [&] { return worker(Target, Item, Var); });
        if (start.Traced(rc))
            LogApiCall(rc, start.time(), tag, 0, 0, 0, Target, Item, Var);
        return rc;
    });
}


int32_t GetStrCall(const char* exportName, const char* Target, const char* Item, char* Var, size_t num,
                   bool xml, int32_t (*worker)(const char*, const char*, std::string&))
{
    return GuardedCall([&] {
        std::lock_guard<uni::FairMutex> lock(g_apiMutex);
        LogArgBuffer args;
        if (ArgsWanted()) {
            AppendTextArg(args, xml ? "char* Target" : "const char* Target", Target);
            AppendTextArg(args, xml ? "char* Item" : "const char* Item", Item);
            args.AppendFormat(" char* Var = 0x" ORVAN_PTR ",,", ORVAN_PTR_ARG(Var));
            if (xml)
                args.AppendFormat(" uint32 num = %d,", static_cast<int>(num));
            else
                args.AppendFormat(" size_t num = %u,", static_cast<unsigned>(num));
        }
        WriteCall(exportName, args, __LINE__);
        const TraceStart start;
        int32_t rc = ERR_PARAM_INVALID;
        bool copied = false;
        if (Target && Item && Var) {
            // The worker starts from what the caller's buffer holds. (A
            // text kept per thread would spare the allocation of a long one,
            // but its destructor at the thread's end would keep dlclose from
            // unloading the library.)
            std::string result = num > 0 ? BufferText(Var, num - 1) : std::string();
            rc = RunWorker(exportName, [&] { return worker(Target, Item, result); });
            rc = CopyResult(rc, result, Var, num);
            copied = result.size() < num;
        }
        if (start.Traced(rc)) {
            // A copied result ends inside the buffer; other content is read
            // no further than the buffer's size.
            const std::string shown = copied ? std::string() : BufferText(Var, num);
            LogApiCall(rc, start.time(), xml ? "Get_XMLstr" : "Get_str", 0, 0, 0, Target, Item,
                       copied ? Var : shown.c_str());
        }
        return rc;
    });
}

// The XML workers with their std::string arguments.
int32_t SetXmlWorker(const char* target, const char* item, const char* value)
{
    return InternalSetParamXML_str(target, item, value);
}

int32_t GetXmlWorker(const char* target, const char* item, std::string& result)
{
    return InternalGetParamXML_str(target, item, result);
}

int32_t GetLenCall(const char* exportName, const char* Target, const char* Item, int* Len, bool xml,
                   int32_t (*worker)(const std::string&, const std::string&, int*))
{
    return GuardedCall([&] {
        std::lock_guard<uni::FairMutex> lock(g_apiMutex);
        LogArgBuffer args;
        if (ArgsWanted()) {
            AppendTextArg(args, "const char* Target", Target);
            AppendTextArg(args, "const char* Item", Item);
            if (xml)
                args.AppendFormat(" int* Len = 0x" ORVAN_PTR ",,", ORVAN_PTR_ARG(Len));
            else
                AppendIntPtrArg(args, "int* Len", Len);
        }
        WriteCall(exportName, args, __LINE__);
        const TraceStart start;
        int32_t rc = ERR_PARAM_INVALID;
        if (Target && Item && Len) {
            const std::string target(Target), item(Item);
            rc = RunWorker(exportName, [&] { return worker(target, item, Len); });
        }
        if (start.Traced(rc)) {
            const std::string length = UnsignedText(Len);
            LogApiCall(rc, start.time(), xml ? "Get_XMLstr" : "Get_strLen", 0, 0, 0, Target, Item, length.c_str());
        }
        return rc;
    });
}

// Frame of the CAN and DMA-UART calls that trace under their own name.
template <class Mutex, class Worker>
int32_t BoardCall(Mutex& mutex, const char* exportName, int nBoardNo, const LogArgBuffer& args, bool trace,
                  bool argumentsValid, Worker&& worker)
{
    std::lock_guard<Mutex> lock(mutex);
    WriteCall(exportName, args, __LINE__);
    const TraceStart start;
    const int32_t rc = argumentsValid ? RunWorker(exportName, worker) : ERR_PARAM_INVALID;
    if (trace && start.Traced(rc))
        LogApiCall(rc, start.time(), exportName, nBoardNo, 0, 0, nullptr, nullptr, nullptr);
    return rc;
}

LogArgBuffer& BoardArgs(LogArgBuffer& args, int nBoardNo)
{
    if (ArgsWanted())
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    return args;
}

LogArgBuffer& BoardChannelArgs(LogArgBuffer& args, int nBoardNo, int nChannelNo)
{
    if (ArgsWanted()) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    return args;
}

// The common forms: board number only, or board and channel, as arguments.
template <class Mutex, class Worker>
int32_t BoardOnlyCall(Mutex& mutex, const char* exportName, int nBoardNo, bool trace, bool argumentsValid,
                      Worker&& worker)
{
    return GuardedCall([&] {
        LogArgBuffer args;
        return BoardCall(mutex, exportName, nBoardNo, BoardArgs(args, nBoardNo), trace, argumentsValid, worker);
    });
}

template <class Mutex, class Worker>
int32_t BoardChannelCall(Mutex& mutex, const char* exportName, int nBoardNo, int nChannelNo, Worker&& worker)
{
    return GuardedCall([&] {
        LogArgBuffer args;
        return BoardCall(mutex, exportName, nBoardNo, BoardChannelArgs(args, nBoardNo, nChannelNo), true, true,
                         worker);
    });
}

} // namespace

extern "C" {

int VantDriverInit(int* pBoardCount)
{
    return GuardedCall([&] {
        std::lock_guard<uni::FairMutex> lock(g_apiMutex);
        const int32_t rc =
            pBoardCount ? RunWorker("VantDriverInit", [&] { return InternalDriverInit(pBoardCount); })
                        : static_cast<int32_t>(ERR_PARAM_INVALID);
        if (LogApiCallTraced(rc)) {
            char count[16];
            std::snprintf(count, sizeof count, "%d", static_cast<int>(BoardCount));
            LogApiCall(rc, platform::MonotonicMilliseconds(), "int __stdcall VantDriverInit(int *)", 0, 0, 0, "", "",
                       count);
        }
        return rc;
    });
}

int VantDriverDeInit(void)
{
    return GuardedCall([&] {
        // A call of another thread may still run (a balance check pumping
        // its boards holds the API lock for the whole check): it is asked to
        // end at its next step, and the stop waits for it rather than taking
        // the library down under it.
        struct StopRequest {
            StopRequest() { RequestBackgroundStop(true); }
            ~StopRequest() { RequestBackgroundStop(false); }
        } request;
        {
            std::lock_guard<uni::FairMutex> lock(g_apiMutex);
            RunWorker("VantDriverDeInit", [] { return InternalDriverDeInit(); });
            if (LogApiCallTraced(ERR_NONE))
                LogApiCall(ERR_NONE, platform::MonotonicMilliseconds(), "VantDriverDeInit", 0, 0, 0, "", "", "");
            // The logs stop last, after the stop's own trace line.
            LogShutdown();
        }
        return static_cast<int32_t>(ERR_NONE);
    });
}


const char* VantErrorConstantToString(int nErrorCode)
{
    try {
        std::lock_guard<uni::FairMutex> lock(g_apiMutex);
        return ErrorConstantToString(nErrorCode);
    } catch (...) {
        return ErrorConstantToString(nErrorCode);
    }
}

int VantSetParam_i32(int nBoardNo, int nCommandId, int nVal)
{
    return GuardedCall([&] {
        const uint32_t word = static_cast<uint32_t>(nCommandId);
        LogArgBuffer args;
        if (ArgsWanted()) {
            AppendNumericArgs(args, nBoardNo, word);
            args.AppendFormat(" int nVal = %d,", nVal);
        }
        WriteCall("VantSetParam_i32", args, __LINE__);
        const TraceStart start;
        std::unique_lock<uni::FairMutex> lock(g_apiMutex, std::defer_lock);
        const bool locked = NumericCallNeedsLock(nBoardNo, word);
        if (locked)
            lock.lock();
        const int32_t rc =
            RunWorker("VantSetParam_i32", [&] { return InternalSetParam_i32(nBoardNo, word, nVal, locked); });
        if (start.Traced(rc))
            LogApiCall(rc, start.time(), "Set_i32", nBoardNo, word, nVal, nullptr, nullptr, nullptr);
        return rc;
    });
}

int VantGetParam_i32(int nBoardNo, int nCommandId, int* pVal)
{
    return GuardedCall([&] {
        const uint32_t word = static_cast<uint32_t>(nCommandId);
        LogArgBuffer args;
        if (ArgsWanted()) {
            AppendNumericArgs(args, nBoardNo, word);
            AppendIntPtrArg(args, "int* pVal", pVal);
        }
        WriteCall("VantGetParam_i32", args, __LINE__);
        const TraceStart start;
        std::unique_lock<uni::FairMutex> lock(g_apiMutex, std::defer_lock);
        if (NumericCallNeedsLock(nBoardNo, word))
            lock.lock();
        const int32_t rc = pVal ? RunWorker("VantGetParam_i32", [&] { return InternalGetParam_i32(nBoardNo, word, pVal); })
                                : static_cast<int32_t>(ERR_PARAM_INVALID);
        if (start.Traced(rc))
            LogApiCall(rc, start.time(), "Get_i32", nBoardNo, word, pVal ? *pVal : 0, nullptr, nullptr, nullptr);
        return rc;
    });
}

int VantSetParam_i64(int nBoardNo, int nCommandId, int64_t nVal)
{
    return GuardedCall([&] {
        const uint32_t word = static_cast<uint32_t>(nCommandId);
        LogArgBuffer args;
        if (ArgsWanted())
            AppendNumericArgs(args, nBoardNo, word);
        WriteCall("VantSetParam_i64", args, __LINE__);
        const TraceStart start;
        std::unique_lock<uni::FairMutex> lock(g_apiMutex, std::defer_lock);
        const bool locked = NumericCallNeedsLock(nBoardNo, word);
        if (locked)
            lock.lock();
        const int32_t rc =
            RunWorker("VantSetParam_i64", [&] { return InternalSetParam_i64(nBoardNo, word, nVal, locked); });
        // The 64-bit setter traces under the getter's tag.
        if (start.Traced(rc))
            LogApiCall(rc, start.time(), "Get_i64", nBoardNo, word, static_cast<int32_t>(nVal), nullptr, nullptr,
                       nullptr);
        return rc;
    });
}

int VantGetParam_i64(int nBoardNo, int nCommandId, int64_t* pVal)
{
    return GuardedCall([&] {
        const uint32_t word = static_cast<uint32_t>(nCommandId);
        LogArgBuffer args;
        if (ArgsWanted())
            AppendNumericArgs(args, nBoardNo, word);
        WriteCall("VantGetParam_i64", args, __LINE__);
        const TraceStart start;
        std::unique_lock<uni::FairMutex> lock(g_apiMutex, std::defer_lock);
        const bool locked = NumericCallNeedsLock(nBoardNo, word);
        if (locked)
            lock.lock();
        const int32_t rc =
            pVal ? RunWorker("VantGetParam_i64", [&] { return InternalGetParam_i64(nBoardNo, word, pVal, locked); })
                 : static_cast<int32_t>(ERR_PARAM_INVALID);
        if (start.Traced(rc))
            LogApiCall(rc, start.time(), "Get_i64", nBoardNo, word, pVal ? static_cast<int32_t>(*pVal) : 0, nullptr,
                       nullptr, nullptr);
        return rc;
    });
}

int VantSetParamStruct_str(const char* Target, const char* Item, const char* Var)
{
    return SetStrCall("VantSetParamStruct_str", "Set_str", Target, Item, Var, InternalSetParamStruct_str);
}

int VantSetParamXML_str(const char* Target, const char* Item, const char* Var)
{
    return SetStrCall("VantSetParamXML_str", "Set_XMLstr", Target, Item, Var, SetXmlWorker);
}

int VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num)
{
    return GetStrCall("VantGetParamStruct_str", Target, Item, Var, num, false, InternalGetParamStruct_str);
}

int VantGetParamXML_str(const char* Target, const char* Item, char* Var, uint32_t num)
{
    return GetStrCall("VantGetParamXML_str", Target, Item, Var, num, true, GetXmlWorker);
}

int VantGetParamStruct_strLEN(const char* Target, const char* Item, int* Len)
{
    return GetLenCall("VantGetParamStruct_strLEN", Target, Item, Len, false, InternalGetParamStruct_strLEN);
}

int VantGetParamXML_strLEN(const char* Target, const char* Item, int* Len)
{
    return GetLenCall("VantGetParamXML_strLEN", Target, Item, Len, true, InternalGetParamXML_strLEN);
}

// CAN calls: the CAN mutex only.

int VantOpenCAN(int nBoardNo)
{
    return BoardOnlyCall(g_canMutex, "VantOpenCAN", nBoardNo, true, true,
                         [&] { return InternalOpenCAN(nBoardNo); });
}

int VantCloseCAN(int nBoardNo)
{
    return BoardOnlyCall(g_canMutex, "VantCloseCAN", nBoardNo, true, true,
                         [&] { return InternalCloseCAN(nBoardNo); });
}

int VantStartCAN(int nBoardNo, int nChannelNo)
{
    return BoardChannelCall(g_canMutex, "VantStartCAN", nBoardNo, nChannelNo,
                            [&] { return InternalStartCAN(nBoardNo, nChannelNo); });
}

int VantStopCAN(int nBoardNo, int nChannelNo)
{
    return BoardChannelCall(g_canMutex, "VantStopCAN", nBoardNo, nChannelNo,
                            [&] { return InternalStopCAN(nBoardNo, nChannelNo); });
}

int VantFreeFramesCAN(int nBoardNo, int nFrameCount)
{
    return GuardedCall([&] {
        LogArgBuffer args;
        if (ArgsWanted()) {
            args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
            args.AppendFormat(" int nFrameCount = %d,", nFrameCount);
        }
        return BoardCall(g_canMutex, "VantFreeFramesCAN", nBoardNo, args, true, true,
                         [&] { return InternalFreeFramesCAN(nBoardNo, nFrameCount); });
    });
}

int VantErrorCntCAN(int nBoardNo, int nChannelNo, int* pErrorCount)
{
    return BoardOnlyCall(g_canMutex, "VantErrorCntCAN", nBoardNo, true, pErrorCount != nullptr,
                         [&] { return InternalErrorCntCAN(nBoardNo, nChannelNo, pErrorCount); });
}

int VantReadCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nMaxFrameCount, int* nRealFrameCount)
{
    return GuardedCall([&] {
        LogArgBuffer args;
        if (ArgsWanted()) {
            args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
            args.AppendFormat(" int nMaxFrameCount = %d,", nMaxFrameCount);
        }
        return BoardCall(g_canMutex, "VantReadCAN", nBoardNo, args, true, pCanFrames && nRealFrameCount,
                         [&] { return InternalReadCAN(nBoardNo, pCanFrames, nMaxFrameCount, nRealFrameCount); });
    });
}

int VantReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME** pCanFrames, int* nRealFrameCount)
{
    return BoardOnlyCall(g_canMutex, "VantReadCANRawFrame", nBoardNo, true, pCanFrames && nRealFrameCount,
                         [&] { return InternalReadCANRawFrame(nBoardNo, pCanFrames, nRealFrameCount); });
}

int VantWriteCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nFrameCount, int* nRealFrameCount)
{
    return BoardOnlyCall(g_canMutex, "VantWriteCAN", nBoardNo, true, (pCanFrames || nFrameCount <= 0) && nRealFrameCount,
                         [&] { return InternalWriteCAN(nBoardNo, pCanFrames, nFrameCount, nRealFrameCount); });
}

int VantGetChannelPropCAN(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP* /*CanChnProp*/)
{
    // Reading a whole port record at once is not offered.
    return BoardChannelCall(g_canMutex, "VantGetChannelPropCAN", nBoardNo, nChannelNo,
                            [] { return static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED); });
}

int VantSetChannelPropCAN(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP /*CanChnProp*/)
{
    // Writing a whole port record at once is not offered.
    return BoardChannelCall(g_canMutex, "VantSetChannelPropCAN", nBoardNo, nChannelNo,
                            [] { return static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED); });
}

// DMA-UART calls: the API mutex.

int VantOpenDmaUart(int nBoardNo)
{
    return BoardOnlyCall(g_apiMutex, "VantOpenDmaUart", nBoardNo, true, true,
                         [&] { return InternalOpenDmaUart(nBoardNo); });
}

int VantCloseDmaUart(int nBoardNo)
{
    return BoardOnlyCall(g_apiMutex, "VantCloseDmaUart", nBoardNo, true, true,
                         [&] { return InternalCloseDmaUart(nBoardNo); });
}

int VantStartDmaUart(int nBoardNo, int nChannelNo)
{
    return BoardOnlyCall(g_apiMutex, "VantStartDmaUart", nBoardNo, true, true,
                         [&] { return InternalStartDmaUart(nBoardNo, nChannelNo); });
}

int VantStopDmaUart(int nBoardNo, int nChannelNo)
{
    return BoardOnlyCall(g_apiMutex, "VantStopDmaUart", nBoardNo, true, true,
                         [&] { return InternalStopDmaUart(nBoardNo, nChannelNo); });
}

int VantReadDmaUart(int nBoardNo, UartFrame* pFrames, int nMaxFrameCount, int* nRealFrameCount)
{
    return GuardedCall([&] {
        std::lock_guard<uni::FairMutex> lock(g_apiMutex);
        LogArgBuffer args;
        WriteCall("VantReadDmaUart", BoardArgs(args, nBoardNo), __LINE__);
        const TraceStart start;
        const int32_t rc =
            pFrames && nRealFrameCount
                ? RunWorker("VantReadDmaUart",
                            [&] { return InternalReadDmaUart(nBoardNo, pFrames, nMaxFrameCount, nRealFrameCount); })
                : static_cast<int32_t>(ERR_PARAM_INVALID);
        if (start.Traced(rc)) {
            char counts[32] = "";
            if (nRealFrameCount)
                std::snprintf(counts, sizeof counts, "%d / %d", *nRealFrameCount, nMaxFrameCount);
            LogApiCall(rc, start.time(), "VantReadDmaUart", nBoardNo, 0, 0, counts, "", "");
        }
        return rc;
    });
}

int VantReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount)
{
    return BoardOnlyCall(g_apiMutex, "VantReadDmaUartRawFrame", nBoardNo, true, pFrames && nRealFrameCount,
                         [&] { return InternalReadDmaUartRawFrame(nBoardNo, pFrames, nRealFrameCount); });
}

int VantFreeDmaUartRawFrame(int nBoardNo, int nFrameCount)
{
    return BoardOnlyCall(g_apiMutex, "VantFreeDmaUartRawFrame", nBoardNo, true, true,
                         [&] { return InternalFreeDmaUartRawFrame(nBoardNo, nFrameCount); });
}

int VantGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* UartChnProp)
{
    return BoardOnlyCall(g_apiMutex, "VantGetChannelPropDmaUart", nBoardNo, false, UartChnProp != nullptr,
                         [&] { return InternalGetChannelPropDmaUart(nBoardNo, nChannelNo, UartChnProp); });
}

int VantSetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP UartChnProp)
{
    return BoardOnlyCall(g_apiMutex, "VantSetChannelPropDmaUart", nBoardNo, false, true,
                         [&] { return InternalSetChannelPropDmaUart(nBoardNo, nChannelNo, &UartChnProp); });
}

int VantWriteDmaUart(int nBoardNo, UartFrame* pFrames, int nFrameCount, int* nRealFrameCount)
{
    return BoardOnlyCall(g_apiMutex, "VantWriteDmaUart", nBoardNo, false, (pFrames || nFrameCount <= 0) && nRealFrameCount,
                         [&] { return InternalWriteDmaUart(nBoardNo, 0, pFrames, nFrameCount, nRealFrameCount); });
}

} // extern "C"
