// A scriptable device API for tests: the 34 exports, answered from a
// scenario document and recorded in a call log.
//
// Scenario ($ORVAN_NETAPI_SCENARIO, read again whenever the variable names
// another file):
//
//   <Scenario boards="-2">
//     <Answer target="Driver/API" item="versionrevision" value="r1" result="0"/>
//     <I32 board="0" command="5" value="7" result="0"/>
//     <I64 board="0" command="9" value="123"/>
//     <Init result="0"/>
//   </Scenario>
//
// Targets and items match without regard to case. Several rows of one key
// form a sequence: each call takes the next row, the last row stays. A row
// with a result other than 0 answers that code and copies nothing, except a
// warning (negative) row with a value, which copies the value as well. An
// Answer row with fill="1" fills a string read's whole buffer with its value
// repeated, without a terminating NUL. Writes (VantSetParamStruct_str,
// VantSetParamXML_str) are stored and read back when no row answers the key. A read of a key nobody answers gives
// ERR_PARAM_INVALID (100007).
//
// Call log ($ORVAN_NETAPI_LOG): one line per call, fields separated by a
// tab: function, board or target, command or item, value, result. String
// reads log the buffer size and the text the caller put in it as
// "size:text".
//
// A file answer writes its value into the file whose name the caller put
// into the buffer (as "BoardPropertiesFile" does) and answers its result;
// rows of one key form a sequence as above:
//
//     <FileAnswer target="BoardId0" item="BoardPropertiesFile" value="<Properties/>"/>
//
// Ring elements script a board's acquisition ring (fake_ring.cpp), Uart
// elements a board's UART receive ring (fake_uart.cpp).
//
// FAKE_WITHOUT_ERROR_TEXT leaves VantErrorConstantToString out (a library
// that lacks one export); FAKE_WITHOUT_XML_LEN leaves the optional
// VantGetParamXML_strLEN out.
//
// Length rows script what a length call answers instead of the size of the
// row the next read takes, in sequence like the other rows (a length that
// keeps under-reporting, a failing length call):
//
//     <Length target="BoardID0" item="big" value="10" result="0"/>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "fake_ring.h"
#include "fake_uart.h"
#include "vtpxi_api.h"

namespace {

constexpr int kBufferTooSmall = 230001;
constexpr int kParamInvalid = 100007;

struct Row {
    std::string value;
    int result = 0;
    // A string read fills the whole buffer with the value over and over,
    // without a terminating NUL.
    bool fill = false;
};

// The rows of one key and how far the calls have got.
struct Sequence {
    std::vector<Row> rows;
    size_t next = 0;
    const Row& Take()
    {
        const Row& row = rows[std::min(next, rows.size() - 1)];
        if (next < rows.size())
            ++next;
        return row;
    }
};

struct State {
    std::mutex mutex;
    std::string loadedFrom;
    bool loaded = false;
    int boards = 0;
    int initResult = 0;
    std::map<std::pair<std::string, std::string>, Sequence> answers;
    std::map<std::pair<std::string, std::string>, std::string> written;
    std::map<std::pair<int, int>, Sequence> i32;
    std::map<std::pair<int, int>, Sequence> i64;
    std::map<std::pair<std::string, std::string>, Sequence> fileAnswers;
    std::map<std::pair<std::string, std::string>, Sequence> lengths;
};

State& S()
{
    static State state;
    return state;
}

std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The scenario's FileAnswer rows (called with the mutex held).
void LoadFileAnswers(State& s, const pugi::xml_node& root)
{
    s.fileAnswers.clear();
    for (pugi::xml_node n : root.children("FileAnswer"))
        s.fileAnswers[{Lower(n.attribute("target").value()), Lower(n.attribute("item").value())}].rows.push_back(
            Row{n.attribute("value").value(), n.attribute("result").as_int(0)});
}

// A read answered by writing a file named by the caller's input; false
// when the key has no file answer.
bool AnswerFileRequest(State& s, const char* target, const char* item, const std::string& input, int& rc)
{
    auto it = s.fileAnswers.find({Lower(target), Lower(item)});
    if (it == s.fileAnswers.end())
        return false;
    const Row& row = it->second.Take();
    rc = row.result;
    if (rc != 0)
        return true;
    FILE* out = input.empty() ? nullptr : std::fopen(input.c_str(), "wb");
    if (!out || std::fwrite(row.value.data(), 1, row.value.size(), out) != row.value.size())
        rc = kParamInvalid;
    if (out)
        std::fclose(out);
    return true;
}

void LoadLengthRows(State& s, const pugi::xml_node& root)
{
    for (pugi::xml_node n : root.children("Length"))
        s.lengths[{Lower(n.attribute("target").value()), Lower(n.attribute("item").value())}].rows.push_back(
            Row{n.attribute("value").value(), n.attribute("result").as_int(0)});
}

// A scripted length answer of the key, when the scenario has one.
bool ScriptedLength(State& s, const std::pair<std::string, std::string>& key, int* len, int& rc)
{
    auto it = s.lengths.find(key);
    if (it == s.lengths.end() || !len)
        return false;
    const Row& row = it->second.Take();
    rc = row.result;
    if (rc == 0)
        *len = std::atoi(row.value.c_str());
    return true;
}

// Called with the mutex held.
void LoadScenario(State& s)
{
    const char* env = std::getenv("ORVAN_NETAPI_SCENARIO");
    const std::string file = env ? env : "";
    if (s.loaded && file == s.loadedFrom)
        return;
    s.loaded = true;
    s.loadedFrom = file;
    s.boards = 0;
    s.initResult = 0;
    s.answers.clear();
    s.written.clear();
    s.i32.clear();
    s.i64.clear();
    s.fileAnswers.clear();
    s.lengths.clear();
    fake_ring::Load(pugi::xml_node());
    fake_uart::Load(pugi::xml_node());
    if (file.empty())
        return;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) {
        std::fprintf(stderr, "fake device API: cannot read the scenario %s\n", file.c_str());
        return;
    }
    const pugi::xml_node root = doc.child("Scenario");
    LoadFileAnswers(s, root);
    s.boards = root.attribute("boards").as_int(0);
    s.initResult = root.child("Init").attribute("result").as_int(0);
    for (pugi::xml_node n : root.children("Answer"))
        s.answers[{Lower(n.attribute("target").value()), Lower(n.attribute("item").value())}].rows.push_back(
            Row{n.attribute("value").value(), n.attribute("result").as_int(0), n.attribute("fill").as_bool()});
    for (const char* kind : {"I32", "I64"})
        for (pugi::xml_node n : root.children(kind))
            (std::strcmp(kind, "I32") == 0 ? s.i32 : s.i64)[{n.attribute("board").as_int(), n.attribute("command").as_int()}]
                .rows.push_back(Row{n.attribute("value").value(), n.attribute("result").as_int(0)});
    LoadLengthRows(s, root);
    fake_ring::Load(root);
    fake_uart::Load(root);
}

void Log(const char* function, const std::string& a, const std::string& b, const std::string& value, int result)
{
    const char* file = std::getenv("ORVAN_NETAPI_LOG");
    if (!file || !*file)
        return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%s\t%s\t%s\t%s\t%d\n", function, a.c_str(), b.c_str(), value.c_str(), result);
        std::fclose(out);
    }
}

std::string Str(const char* text) { return text ? text : "(null)"; }

// The answer of a string read: the scenario's row, else what was written.
bool Lookup(State& s, const char* target, const char* item, Row& row)
{
    const auto key = std::make_pair(Lower(target), Lower(item));
    if (auto it = s.answers.find(key); it != s.answers.end()) {
        row = it->second.Take();
        return true;
    }
    if (auto it = s.written.find(key); it != s.written.end()) {
        row = Row{it->second, 0};
        return true;
    }
    return false;
}

int StringRead(const char* function, const char* target, const char* item, char* buffer, size_t size)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    std::string input = buffer && size ? std::string(buffer, strnlen(buffer, size)) : std::string();
    Row row;
    int rc;
    if (!buffer)
        rc = kParamInvalid;
    else if (AnswerFileRequest(s, target, item, input, rc))
        ;
    else if (!Lookup(s, target, item, row))
        rc = kParamInvalid;
    else if (row.result > 0 || (row.result < 0 && row.value.empty()))
        rc = row.result;
    else if (row.fill && !row.value.empty()) {
        for (size_t i = 0; i < size; ++i)
            buffer[i] = row.value[i % row.value.size()];
        rc = row.result;
    } else if (row.value.size() >= size)
        rc = kBufferTooSmall;
    else {
        // A warning row with a value delivers the value with its warning.
        std::memcpy(buffer, row.value.c_str(), row.value.size() + 1);
        rc = row.result;
    }
    Log(function, Str(target), Str(item), std::to_string(size) + ":" + input, rc);
    return rc;
}

int StringLength(const char* function, const char* target, const char* item, int* len)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    const auto key = std::make_pair(Lower(target), Lower(item));
    int rc = kParamInvalid;
    // The length call looks at the row the next read takes, without taking it.
    if (ScriptedLength(s, key, len, rc)) {
    } else if (auto it = s.answers.find(key); it != s.answers.end() && len) {
        const Sequence& q = it->second;
        *len = static_cast<int>(q.rows[std::min(q.next, q.rows.size() - 1)].value.size());
        rc = 0;
    } else if (auto w = s.written.find(key); w != s.written.end() && len) {
        *len = static_cast<int>(w->second.size());
        rc = 0;
    }
    Log(function, Str(target), Str(item), rc == 0 ? std::to_string(*len) : "", rc);
    return rc;
}

int StringWrite(const char* function, const char* target, const char* item, const char* value)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    const auto key = std::make_pair(Lower(target), Lower(item));
    int rc = 0;
    if (auto it = s.answers.find(key); it != s.answers.end())
        rc = it->second.Take().result;
    if (rc == 0)
        s.written[key] = value ? value : "";
    Log(function, Str(target), Str(item), Str(value), rc);
    return rc;
}

template <typename T>
int NumericRead(const char* function, bool wide, int board, int command, T* out)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    auto& table = wide ? s.i64 : s.i32;
    int rc = kParamInvalid;
    std::string value;
    int64_t ringValue = 0;
    if (auto it = table.find({board, command}); it != table.end() && out) {
        const Row& row = it->second.Take();
        rc = row.result;
        if (rc <= 0) {
            *out = static_cast<T>(std::strtoll(row.value.c_str(), nullptr, 0));
            value = row.value;
        }
    } else if (out && fake_ring::Read(board, command, ringValue, rc)) {
        if (rc <= 0) {
            *out = static_cast<T>(ringValue);
            value = std::to_string(ringValue);
        }
    }
    Log(function, std::to_string(board), std::to_string(command), value, rc);
    return rc;
}

// Writes answer 0 unless a row of the key says otherwise.
int NumericWrite(const char* function, bool wide, int board, int command, int64_t value)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    auto& table = wide ? s.i64 : s.i32;
    int rc = 0;
    if (auto it = table.find({board, command}); it != table.end())
        rc = it->second.Take().result;
    else
        fake_ring::Write(board, command, value, rc);
    Log(function, std::to_string(board), std::to_string(command), std::to_string(value), rc);
    return rc;
}

int Plain(const char* function, int board, int channel = -1)
{
    Log(function, std::to_string(board), channel < 0 ? "" : std::to_string(channel), "", 0);
    return 0;
}

}  // namespace

extern "C" {

VTPXI_API int VantDriverInit(int* pBoardCount)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    if (pBoardCount)
        *pBoardCount = s.boards;
    Log("VantDriverInit", "", "", std::to_string(s.boards), s.initResult);
    return s.initResult;
}

VTPXI_API int VantDriverDeInit(void)
{
    Log("VantDriverDeInit", "", "", "", 0);
    return 0;
}

#ifndef FAKE_WITHOUT_ERROR_TEXT
VTPXI_API const char* VantErrorConstantToString(int nErrorCode)
{
    static thread_local char text[96];
    const char* name = nullptr;
    switch (nErrorCode) {
#define ORVAN_RESULT(n, v) \
    case v:                \
        name = #n;         \
        break;
#include "ApiErrorCodes.def"
#undef ORVAN_RESULT
    default:
        return "ERROR_NOT_KNOWN";
    }
    if (nErrorCode >= 0x0001 && nErrorCode <= 0x0A00)
        std::snprintf(text, sizeof text, "%s (0x%04X)", name, static_cast<unsigned>(nErrorCode));
    else
        std::snprintf(text, sizeof text, "%s (%d)", name, nErrorCode);
    return text;
}
#endif

VTPXI_API int VantSetParam_i32(int nBoardNo, int nCommandId, int nVal)
{
    return NumericWrite("VantSetParam_i32", false, nBoardNo, nCommandId, nVal);
}
VTPXI_API int VantGetParam_i32(int nBoardNo, int nCommandId, int* pVal)
{
    return NumericRead("VantGetParam_i32", false, nBoardNo, nCommandId, pVal);
}
VTPXI_API int VantSetParam_i64(int nBoardNo, int nCommandId, int64_t nVal)
{
    return NumericWrite("VantSetParam_i64", true, nBoardNo, nCommandId, nVal);
}
VTPXI_API int VantGetParam_i64(int nBoardNo, int nCommandId, int64_t* pVal)
{
    return NumericRead("VantGetParam_i64", true, nBoardNo, nCommandId, pVal);
}
VTPXI_API int VantSetParamStruct_str(const char* Target, const char* Item, const char* Var)
{
    return StringWrite("VantSetParamStruct_str", Target, Item, Var);
}
VTPXI_API int VantGetParamStruct_str(const char* Target, const char* Item, char* Var, size_t num)
{
    return StringRead("VantGetParamStruct_str", Target, Item, Var, num);
}
VTPXI_API int VantGetParamStruct_strLEN(const char* Target, const char* Item, int* Len)
{
    return StringLength("VantGetParamStruct_strLEN", Target, Item, Len);
}
VTPXI_API int VantSetParamXML_str(const char* Target, const char* Item, const char* Var)
{
    return StringWrite("VantSetParamXML_str", Target, Item, Var);
}
VTPXI_API int VantGetParamXML_str(const char* Target, const char* Item, char* Var, uint32_t num)
{
    return StringRead("VantGetParamXML_str", Target, Item, Var, num);
}
#ifndef FAKE_WITHOUT_XML_LEN
VTPXI_API int VantGetParamXML_strLEN(const char* Target, const char* Item, int* Len)
{
    return StringLength("VantGetParamXML_strLEN", Target, Item, Len);
}
#endif

VTPXI_API int VantOpenCAN(int nBoardNo) { return Plain("VantOpenCAN", nBoardNo); }
VTPXI_API int VantCloseCAN(int nBoardNo) { return Plain("VantCloseCAN", nBoardNo); }
VTPXI_API int VantStartCAN(int nBoardNo, int nChannelNo) { return Plain("VantStartCAN", nBoardNo, nChannelNo); }
VTPXI_API int VantStopCAN(int nBoardNo, int nChannelNo) { return Plain("VantStopCAN", nBoardNo, nChannelNo); }
VTPXI_API int VantReadCAN(int nBoardNo, BOARD_CAN_FRAME*, int, int* nRealFrameCount)
{
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    return Plain("VantReadCAN", nBoardNo);
}
VTPXI_API int VantReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME** pCanFrames, int* nRealFrameCount)
{
    if (pCanFrames)
        *pCanFrames = nullptr;
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    return Plain("VantReadCANRawFrame", nBoardNo);
}
VTPXI_API int VantFreeFramesCAN(int nBoardNo, int) { return Plain("VantFreeFramesCAN", nBoardNo); }
VTPXI_API int VantWriteCAN(int nBoardNo, BOARD_CAN_FRAME*, int nFrameCount, int* nRealFrameCount)
{
    if (nRealFrameCount)
        *nRealFrameCount = nFrameCount;
    return Plain("VantWriteCAN", nBoardNo);
}
VTPXI_API int VantErrorCntCAN(int nBoardNo, int nChannelNo, int* pErrorCount)
{
    if (pErrorCount)
        *pErrorCount = 0;
    return Plain("VantErrorCntCAN", nBoardNo, nChannelNo);
}
VTPXI_API int VantGetChannelPropCAN(int, int, BOARD_CAN_CHANNEL_PROP*) { return 100011; }
VTPXI_API int VantSetChannelPropCAN(int, int, BOARD_CAN_CHANNEL_PROP) { return 100011; }

VTPXI_API int VantOpenDmaUart(int nBoardNo) { return Plain("VantOpenDmaUart", nBoardNo); }
VTPXI_API int VantCloseDmaUart(int nBoardNo) { return Plain("VantCloseDmaUart", nBoardNo); }
VTPXI_API int VantStartDmaUart(int nBoardNo, int nChannelNo) { return Plain("VantStartDmaUart", nBoardNo, nChannelNo); }
VTPXI_API int VantStopDmaUart(int nBoardNo, int nChannelNo) { return Plain("VantStopDmaUart", nBoardNo, nChannelNo); }
VTPXI_API int VantReadDmaUart(int nBoardNo, UartFrame*, int, int* nRealFrameCount)
{
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    return Plain("VantReadDmaUart", nBoardNo);
}
VTPXI_API int VantReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount)
{
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        LoadScenario(s);
        int rc = 0;
        if (fake_uart::Read(nBoardNo, pFrames, nRealFrameCount, rc)) {
            Log("VantReadDmaUartRawFrame", std::to_string(nBoardNo), "",
                nRealFrameCount ? std::to_string(*nRealFrameCount) : "", rc);
            return rc;
        }
    }
    if (pFrames)
        *pFrames = nullptr;
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    return Plain("VantReadDmaUartRawFrame", nBoardNo);
}
VTPXI_API int VantFreeDmaUartRawFrame(int nBoardNo, int nFrameCount)
{
    State& s = S();
    std::lock_guard lock(s.mutex);
    LoadScenario(s);
    int rc = 0;
    fake_uart::Free(nBoardNo, nFrameCount, rc);
    Log("VantFreeDmaUartRawFrame", std::to_string(nBoardNo), "", std::to_string(nFrameCount), rc);
    return rc;
}
VTPXI_API int VantWriteDmaUart(int nBoardNo, UartFrame*, int nFrameCount, int* nRealFrameCount)
{
    if (nRealFrameCount)
        *nRealFrameCount = nFrameCount;
    return Plain("VantWriteDmaUart", nBoardNo);
}
VTPXI_API int VantGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* UartChnProp)
{
    if (UartChnProp)
        std::memset(UartChnProp, 0, sizeof *UartChnProp);
    return Plain("VantGetChannelPropDmaUart", nBoardNo, nChannelNo);
}
VTPXI_API int VantSetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP)
{
    return Plain("VantSetChannelPropDmaUart", nBoardNo, nChannelNo);
}

}  // extern "C"
