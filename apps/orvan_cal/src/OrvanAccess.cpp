/*
 * Drives the measurement boards through a device API that is loaded at run time, and brings each
 * board into the state the calibration needs. The wrappers take a vtpxi_api_guard and check that
 * an export is bound before calling through it, so a missing library never means a call through a
 * null pointer. initSystem loads, writes the driver options, starts the driver, opens, resets and
 * sets up the boards, in that order; closing runs the other way, boards first and library last.
 * The board and channel helpers only build a target path and pass it to the general struct or XML
 * calls.
 */
#include "OrvanAccess.h"

#include "CalLog.h"
#include "vtpxi_api_loader.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kApiNotLoaded = VTPXI_ERR_API_NOT_LOADED;
constexpr int kBufferTooSmall = VTPXI_ERROR_BUFFER_TOO_SMALL;
// Length queries after a read that did not fit; a library whose length
// keeps under-reporting would otherwise keep the reader spinning.
constexpr int kMaxLengthRounds = 4;
// 102400 bytes. The XML read has no second try with a larger buffer, so 102399 characters and the
// terminator are the most it can return.
constexpr size_t kXmlBufferSize = 0x19000;
constexpr int kIdBufferSize = 64;
// The command word of the firmware-version register (id 1282, offset 4).
constexpr int kFirmwareVersionRegister = 263426;

// The string reads of every OrvanAccess share one reader (its buffer only
// grows) and its lock, which the XML read takes too.
struct StringReadState {
    StructStringReader structReader;
    std::vector<char> xmlBuffer;
};

// The state is built on first use, which C++ makes thread-safe, and then lives as long as the
// process, whichever OrvanAccess asked first.
StringReadState& stringReads()
{
    static StringReadState state;
    return state;
}

// "2.4" -> {2, 4}; runs of dots are one separator; nothing unless the first
// two parts are unsigned decimals.
std::optional<std::pair<unsigned, unsigned>> majorMinor(const std::string& version)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < version.size()) {
        const size_t dot = version.find('.', pos);
        const size_t end = dot == std::string::npos ? version.size() : dot;
        // An empty part between two dots is dropped here: ".2..4.1" gives "2", "4", "1", of which
        // only the first two count.
        if (end > pos)
            parts.push_back(version.substr(pos, end - pos));
        pos = end + 1;
    }
    if (parts.size() < 2)
        return std::nullopt;
    unsigned numbers[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& p = parts[i];
        // The whole part has to be consumed. "4b" stops at the b and yields nothing, as does a
        // number too large for unsigned.
        const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), numbers[i]);
        if (ec != std::errc() || end != p.data() + p.size())
            return std::nullopt;
    }
    return std::make_pair(numbers[0], numbers[1]);
}

// The block size for an accepted sample rate: a hundredth of a second of
// scans, the rate truncated to an unsigned integer first. Nothing for a
// text that is not a decimal number or a rate below 100 scans per second.
std::optional<int> blockSizeFor(const std::string& rate)
{
    // from_chars also accepts "inf" and "nan", hence the isfinite test. The range test has to come
    // before the cast below, because converting a double that does not fit into uint32_t is
    // undefined.
    double value = 0;
    const auto [end, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), value);
    if (ec != std::errc() || end != rate.data() + rate.size() || !std::isfinite(value) || value < 0 ||
        value > static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    // "50000000" gives 500000 scans. "99.9" is cut to 99, and 99 / 100 is 0, which is refused. The
    // largest result, 42949672, still fits an int.
    const uint32_t block = static_cast<uint32_t>(value) / 100;
    if (block == 0)
        return std::nullopt;
    return static_cast<int>(block);
}

void logInfo(const std::string& text) { UNI_LOG(CAL_LOG, UNI_LOG_INFO) << text; }

} // namespace

OrvanAccess::OrvanAccess(QObject* parent) : QObject(parent) {}

// Unloading is closeSystem's work.
OrvanAccess::~OrvanAccess() = default;

std::string OrvanAccess::boardTarget(uint32_t board, const char* target)
{
    std::string text = "BoardID" + std::to_string(board);
    if (target && *target)
        text += std::string("/") + target;
    return text;
}

// Board 0, target "AI", channel 3 gives "BoardID0/AI3". The target must not be empty: the
// channel's digits would then run on from the board's, board 1 and channel 2 giving "BoardID12".
std::string OrvanAccess::channelTarget(uint32_t board, const char* target, uint32_t channel)
{
    return boardTarget(board, target) + std::to_string(channel);
}

// Only a library that does not load makes the start fail. Finding no board, or an error from
// opening or resetting, is logged and still returns 0, so callers that need a board must also look
// at getBoardCount.
int OrvanAccess::initSystem(bool verbose)
{
    // A positive level means this call took a user of the library, which releaseLibrary gives back
    // later. 0 ends the start below; a negative level goes on without taking a user.
    const int level = vtpxi_api_load();
    if (level > 0) {
        // One user per object: a second start keeps the one it holds.
        if (m_holdsLibrary)
            vtpxi_api_unload();
        m_holdsLibrary = true;
    }
    logInfo(std::string(38, '='));
    if (level == 0) {
        logInfo("API DLL NOT LOADED");
        return -1;
    }

    std::string text;
    // An error leaves text empty, and the line is logged all the same.
    getParamStruct_Str("driver/api", "VersionEx", text);
    logInfo("API DLL Loaded -> " + text);

    std::string version;
    // A warning is not good enough here, only 0. The parts are compared as numbers, so "2.10"
    // counts as later than "2.4"; "3.0" passes on its first part alone and "1.9" does not pass.
    if (getParamStruct_Str("driver/api", "Version", version) == 0) {
        const auto mm = majorMinor(version);
        if (mm && (mm->first > 2 || (mm->first == 2 && mm->second >= 4)))
            setParamStruct_Str("driver/api/config/thread", "Enabled", "true");
    }
    setParamStruct_Str("driver/api/config/xml", "AllowCachedMergeResult", "false");

    int count = 0;
    {
        // The inner block ends this guard before the calls below take their own. Without the
        // export count stays 0 and the start ends as if there were no boards.
        vtpxi_api_guard api;
        if (api->VantDriverInit)
            api->VantDriverInit(&count);
    }
    // The sign is dropped, so -2 stands for two boards. The boards are then addressed as 0 to
    // m_boardCount - 1.
    m_boardCount = count < 0 ? -count : count;
    if (m_boardCount == 0) {
        logInfo("No Boards found");
        return 0;
    }
    logInfo("BOARDCOUNT: " + std::to_string(m_boardCount));
    if (verbose)
        logInfo(std::string(38, '-'));

    // The two commands for all boards are sent with board number 0. An error is only logged, and
    // the setup of the boards goes on.
    if (const int r = setParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0); r != 0)
        logInfo("BoardOpen Return: " + toError(static_cast<uint32_t>(r)));
    if (const int r = setParam_i32(0, VTPXI_CMD_RESET_BOARD_ALL, 0); r != 0)
        logInfo("BoardReset Return: " + toError(static_cast<uint32_t>(r)));

    // Every board is set up before the first one is logged, so the mode in the log is the one
    // setupBoard left behind.
    for (int b = 0; b < m_boardCount; ++b)
        setupBoard(b);
    if (verbose)
        for (int b = 0; b < m_boardCount; ++b)
            logBoard(b, b == m_boardCount - 1);
    return 0;
}

// Writes the acquisition settings one by one and sends VTPXI_CMD_UPDATE_PARAM_ALL after the last
// of them. A write that fails does not stop the rest.
void OrvanAccess::setupBoard(int board)
{
    const uint32_t b = static_cast<uint32_t>(board);
    setBoardString(b, "AcqProp", "SampleRate", "50000000");
    std::string rate;
    // The rate is read back because the block size must follow what the device reports, not what
    // was asked. After an error rate is empty, blockSizeFor refuses it, and the board keeps the
    // block size it had.
    getBoardString(b, "AcqProp", "SampleRate", rate);
    setBoardString(b, "AcqProp", "SampleRateDivider", "1");
    setBoardString(b, "AcqProp", "OperationMode", "Slave");
    setBoardString(b, "AcqProp", "ExtTrigger", "False");
    setBoardString(b, "AcqProp", "ExtClk", "False");
    // A block of 0 scans would later divide the measurement by zero.
    if (const auto block = blockSizeFor(rate))
        setParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_SIZE, *block);
    else
        logInfo("SampleRate not usable: " + rate);
    // With blocks of a hundredth of a second, 300 of them hold 3 seconds of scans.
    setParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_COUNT, 300);
    setParam_i32(b, VTPXI_CMD_UPDATE_PARAM_ALL, 0);
}

void OrvanAccess::logBoard(int board, bool last)
{
    const uint32_t b = static_cast<uint32_t>(board);
    // The fields start empty and are filled only by reads that succeed, so a failed read shows as
    // a blank in the log. The firmware number below shows 0 in that case.
    BOARD_DATA data;
    getBoardData(&data, board);
    logInfo("BOARD[" + std::to_string(board) + "] " + data.BoardName);
    std::string mode;
    getBoardString(b, "AcqProp", "OperationMode", mode);
    int32_t fw = 0;
    getParam_i32(b, kFirmwareVersionRegister, fw);
    logInfo("FW Version: " + std::to_string(fw));
    logInfo("Mode:       " + mode);
    logInfo("SerialNr:   " + data.SerialNumber);
    logInfo("SlotNr:     " + data.SlotNumber);
    logInfo(last ? std::string(38, '=') : std::string(37, '-'));
}

// Gives back the one user this object holds and does nothing when it holds none. Closing twice, or
// closing after a failed start, therefore never unloads more often than it loaded.
void OrvanAccess::releaseLibrary()
{
    if (m_holdsLibrary) {
        m_holdsLibrary = false;
        vtpxi_api_unload();
    }
}

int OrvanAccess::restartSystem()
{
    // The boards must be closed while the library is still bound; after the unload this call could
    // only answer kApiNotLoaded.
    setParam_i32(0, VTPXI_CMD_CLOSE_BOARD_ALL, 0);
    releaseLibrary();
    // Blocks the calling thread for 100 ms between unloading and loading again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int r = initSystem(false);
    logInfo("CMD STAT HW OPEN: " + std::to_string(r));
    if (r != 0)
        logInfo("Orvan system restart failed");
    return r;
}

void OrvanAccess::closeSystem()
{
    setParam_i32(0, VTPXI_CMD_CLOSE_BOARD_ALL, 0);
    releaseLibrary();
}

// The count from the last start that got as far as the driver. closeSystem does not reset it, so
// it does not tell whether the boards are open.
int OrvanAccess::getBoardCount() { return m_boardCount; }

// Returns 0 in every case, a null pointer included. A caller tells a failed read only by a field
// that did not change, so it should pass a fresh BOARD_DATA. One guard covers all six reads.
int OrvanAccess::getBoardData(BOARD_DATA* BrdData, int BoardId)
{
    if (!BrdData)
        return 0;
    vtpxi_api_guard api;
    const std::string target = "BoardId" + std::to_string(BoardId);
    char buffer[kIdBufferSize];
    // The buffer serves every read in turn and is emptied first, so a read that succeeds without
    // writing cannot hand on the previous field's text. strnlen keeps the copy inside the 64 bytes
    // when there is no terminator. A warning does not store the field, unlike in
    // StructStringReader.
    auto structRead = [&](const char* item, std::string& field) {
        if (!api->VantGetParamStruct_str)
            return;
        buffer[0] = '\0';
        if (api->VantGetParamStruct_str(target.c_str(), item, buffer, sizeof buffer) == 0)
            field.assign(buffer, strnlen(buffer, sizeof buffer));
    };
    auto xmlRead = [&](const std::string& tgt, const char* item, std::string& field) {
        if (!api->VantGetParamXML_str)
            return;
        buffer[0] = '\0';
        if (api->VantGetParamXML_str(tgt.c_str(), item, buffer, sizeof buffer) == 0)
            field.assign(buffer, strnlen(buffer, sizeof buffer));
    };
    structRead("boardname", BrdData->BoardName);
    structRead("serialnumber", BrdData->SerialNumber);
    structRead("chassisname", BrdData->ChassisName);
    structRead("chassisno", BrdData->ChassisNumber);
    xmlRead(target + "/boardproperties", "SystemInfo/SlotNo", BrdData->SlotNumber);
    xmlRead(target + "/ConEEPROM/BoardInfo", "SerialNumber", BrdData->ConSerialNumber);
    return 0;
}

int OrvanAccess::getAPIVersion(std::string& Version) { return getParamStruct_Str("driver/api", "version", Version); }

int OrvanAccess::getDriverVersion(std::string& Version)
{
    return getParamStruct_Str("driver/sys", "version", Version);
}

int OrvanAccess::setParam_i32(uint32_t board, uint32_t cmd_id, int32_t val)
{
    vtpxi_api_guard api;
    return api->VantSetParam_i32 ? api->VantSetParam_i32(static_cast<int>(board), static_cast<int>(cmd_id), val)
                                 : kApiNotLoaded;
}

// val is left alone when the export is not bound, so callers should give it a starting value, as
// logBoard does with 0.
int OrvanAccess::getParam_i32(uint32_t board, uint32_t cmd_id, int32_t& val)
{
    vtpxi_api_guard api;
    return api->VantGetParam_i32 ? api->VantGetParam_i32(static_cast<int>(board), static_cast<int>(cmd_id), &val)
                                 : kApiNotLoaded;
}

int OrvanAccess::setParam_i64(uint32_t board, uint32_t cmd_id, int64_t val)
{
    vtpxi_api_guard api;
    return api->VantSetParam_i64 ? api->VantSetParam_i64(static_cast<int>(board), static_cast<int>(cmd_id), val)
                                 : kApiNotLoaded;
}

int OrvanAccess::getParam_i64(uint32_t board, uint32_t cmd_id, int64_t& val)
{
    vtpxi_api_guard api;
    return api->VantGetParam_i64 ? api->VantGetParam_i64(static_cast<int>(board), static_cast<int>(cmd_id), &val)
                                 : kApiNotLoaded;
}

int OrvanAccess::setParamStruct_Str(std::string tgt, std::string cmd, std::string str)
{
    vtpxi_api_guard api;
    return api->VantSetParamStruct_str ? api->VantSetParamStruct_str(tgt.c_str(), cmd.c_str(), str.c_str())
                                       : kApiNotLoaded;
}

// Takes the reader's lock first and the API guard second, inside readLocked. getParamXML_Str uses
// the same order; keep the two alike.
int StructStringReader::read(const std::string& target, const std::string& item, std::string& text)
{
    std::lock_guard lock(mutex);
    return readLocked(target, item, text);
}

// The buffer carries the input text in and the value out. It must hold at least the input and its
// terminator, so an empty text on a new reader offers the library a single byte, and a longer
// value goes through the loop below. The buffer stays grown, so later reads can fit at the first
// try.
int StructStringReader::readLocked(const std::string& target, const std::string& item, std::string& text)
{
    vtpxi_api_guard api;
    if (!api->VantGetParamStruct_str || !api->VantGetParamStruct_strLEN)
        return kApiNotLoaded;
    if (m_buffer.size() < text.size() + 1)
        m_buffer.resize(text.size() + 1);
    std::memcpy(m_buffer.data(), text.c_str(), text.size() + 1);
    int r = api->VantGetParamStruct_str(target.c_str(), item.c_str(), m_buffer.data(), m_buffer.size());
    // One read before the loop and up to four in it make five at most. If the last one still does
    // not fit, kBufferTooSmall goes back to the caller.
    for (int round = 0; r == kBufferTooSmall && round < kMaxLengthRounds; ++round) {
        int len = 0;
        // An error from the length query replaces the read's result and ends the loop.
        if (const int lr = api->VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &len); lr != 0) {
            r = lr;
            break;
        }
        // The extra byte is for the terminator: a reported length of 11 asks for 12 bytes. A
        // length of 0 or less asks for 1, so the size never wraps.
        const size_t wanted = len > 0 ? static_cast<size_t>(len) + 1 : 1;
        if (m_buffer.size() < wanted)
            m_buffer.resize(wanted);
        r = api->VantGetParamStruct_str(target.c_str(), item.c_str(), m_buffer.data(), m_buffer.size());
    }
    if (r <= 0)
        text.assign(m_buffer.data(), strnlen(m_buffer.data(), m_buffer.size()));
    return r;
}

int OrvanAccess::getParamStruct_Str(std::string tgt, std::string cmd, std::string& str)
{
    return stringReads().structReader.read(tgt, cmd, str);
}

// len is set even when the query returns an error, to 0 if the library wrote nothing. It stays as
// it was only when the export is not bound.
int OrvanAccess::getParamStruct_StrLen(std::string tgt, std::string cmd, uint32_t& len)
{
    vtpxi_api_guard api;
    if (!api->VantGetParamStruct_strLEN)
        return kApiNotLoaded;
    int n = 0;
    const int r = api->VantGetParamStruct_strLEN(tgt.c_str(), cmd.c_str(), &n);
    len = static_cast<uint32_t>(n);
    return r;
}

int OrvanAccess::setParamXML_Str(std::string tgt, std::string cmd, std::string str)
{
    vtpxi_api_guard api;
    return api->VantSetParamXML_str ? api->VantSetParamXML_str(tgt.c_str(), cmd.c_str(), str.c_str())
                                    : kApiNotLoaded;
}

// Unlike the struct read, this one does not send the content of str to the library; str is only
// written, and only when the result is 0 or negative.
int OrvanAccess::getParamXML_Str(std::string tgt, std::string cmd, std::string& str)
{
    StringReadState& shared = stringReads();
    std::lock_guard lock(shared.structReader.mutex);
    vtpxi_api_guard api;
    if (!api->VantGetParamXML_str)
        return kApiNotLoaded;
    std::vector<char>& buffer = shared.xmlBuffer;
    buffer.resize(kXmlBufferSize);
    // The buffer is shared by all XML reads. Emptying it keeps an earlier answer from being
    // returned when a read succeeds without writing.
    buffer[0] = '\0';
    const int r = api->VantGetParamXML_str(tgt.c_str(), cmd.c_str(), buffer.data(), kXmlBufferSize);
    // The text ends inside the buffer whatever the library wrote.
    buffer[kXmlBufferSize - 1] = '\0';
    if (r <= 0)
        str.assign(buffer.data());
    return r;
}

int OrvanAccess::getParamXML_StrLen(std::string tgt, std::string cmd, uint32_t& len)
{
    vtpxi_api_guard api;
    if (!api->VantGetParamXML_strLEN)
        return kApiNotLoaded;
    int n = 0;
    const int r = api->VantGetParamXML_strLEN(tgt.c_str(), cmd.c_str(), &n);
    len = static_cast<uint32_t>(n);
    return r;
}

int OrvanAccess::getBoardString(uint32_t board, const char* target, const char* item, std::string& result)
{
    // The struct read sends the caller's text as its input, so old content in result would reach
    // the device. Clearing it also means that result is empty after an error.
    result.clear();
    return getParamStruct_Str(boardTarget(board, target), item ? item : "", result);
}

int OrvanAccess::getBoardString(uint32_t board, const char* target, const char* item, const char* input,
                                std::string& result)
{
    // Here the input is meant to be sent. After an error result still holds it, so the return code
    // is the only sign that it is not an answer.
    result = input ? input : "";
    return getParamStruct_Str(boardTarget(board, target), item ? item : "", result);
}

int OrvanAccess::setBoardString(uint32_t board, const char* target, const char* item, const char* value)
{
    // A null item or value becomes an empty text, since building a std::string from a null pointer
    // is undefined.
    return setParamStruct_Str(boardTarget(board, target), item ? item : "", value ? value : "");
}

int OrvanAccess::getBoardStringXML(uint32_t board, const char* target, const char* item, std::string& result)
{
    // The XML read has no input; this only makes sure that result is empty rather than stale after
    // an error.
    result.clear();
    return getParamXML_Str(boardTarget(board, target), item ? item : "", result);
}

int OrvanAccess::setBoardStringXML(uint32_t board, const char* target, const char* item, const char* value)
{
    return setParamXML_Str(boardTarget(board, target), item ? item : "", value ? value : "");
}

int OrvanAccess::setChannelString(uint32_t board, const char* target, uint32_t channel, const char* item,
                                  std::string value)
{
    return setParamStruct_Str(channelTarget(board, target, channel), item ? item : "", std::move(value));
}

int OrvanAccess::getChannelString(uint32_t board, const char* target, uint32_t channel, const char* item,
                                  std::string& result)
{
    result.clear();
    return getParamStruct_Str(channelTarget(board, target, channel), item ? item : "", result);
}

// Callers pass signed result codes cast to uint32_t; the cast back to int restores a negative one.
// A code without a text gives an empty string.
std::string OrvanAccess::toError(uint32_t err)
{
    vtpxi_api_guard api;
    if (!api->VantErrorConstantToString)
        return "Api not loaded";
    const char* text = api->VantErrorConstantToString(static_cast<int>(err));
    return text ? text : "";
}
