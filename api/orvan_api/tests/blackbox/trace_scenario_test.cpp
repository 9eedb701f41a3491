// Golden-file test of what a client and a developer can observe of one fixed
// scenario: the developer log ("DevLog"), the call trace ("Command",
// VantOrvan.log), the version manifest (API.DLL.Manifest.XML) and the results
// and answers of every call (a transcript the test writes).
//
// The developer log comes in two files: its first record (the configuration
// setting the DevLog file name) opens a file with the automatic name
// "DevLog(<program>)_<YYYYMMDD_HHMM>.LOG", which takes the session header and
// that record and then the redirect note; everything after goes to
// VantOrvan_Dev.log. Both are compared.
//
// Golden files (ORVAN_TEST_DATA_DIR):
//   trace_scenario.devlog           VantOrvan_Dev.log
//   trace_scenario.devlog.autoname  the automatically named DevLog file
//   trace_scenario.cmdlog           VantOrvan.log
//   trace_scenario.manifest.xml     API.DLL.Manifest.XML
//   trace_scenario.results          result codes and answers of the calls
//
// The scenario crosses every layer at the most verbose log level
// ("LogFuncCalls"), so that the function-level records of the inner layers
// are written too; it runs on two simulated boards that a configuration
// file in the temporary folder forces, without a worker pool. Its records do
// not depend on timing: the log type is "failsafe", so each caller writes
// its own records at once (with "normal" a sink thread takes the file names
// and the lines, and the manifest may be built before it took them).
//
// Only what must vary between runs is normalised (see Normalise* below):
// time stamps and durations, process and thread ids, the folders of this
// test, the library and the test program, the build information of the
// session header and the manifest, and pointer values in argument texts.
// Everything else, CR LF line ends and field widths included, is compared
// byte for byte with the files in ORVAN_TEST_DATA_DIR.
//
// Re-recording after a deliberate change of records:
//     ORVAN_UPDATE_GOLDEN=1 ./bb_trace_scenario_test      (in the build tree)
//     ORVAN_UPDATE_GOLDEN=1 ctest -R TraceScenario
// rewrites the golden files from the current library instead of comparing
// them; review the difference (git diff) before committing it. The records
// carry source file names and line numbers, so moving a logging call to
// another line changes them too.

#include "simulated_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#ifndef ORVAN_TEST_DATA_DIR
#error "ORVAN_TEST_DATA_DIR must name the folder of the golden files"
#endif

namespace fs = std::filesystem;

namespace {

// A command id no command has.
constexpr int kUnknownCommand = 999;

constexpr const char* kConfiguration =
    "<?xml version=\"1.0\"?>\n"
    "<vtpxi_api_config>\n"
    "  <Configuration>\n"
    "    <Logger>\n"
    "      <LogFile>VantOrvan_Dev.log</LogFile>\n"
    "      <CmdLogFile>VantOrvan.log</CmdLogFile>\n"
    "    </Logger>\n"
    "    <Simulation>\n"
    "      <SimulationMode>SIMMODE_FORCE</SimulationMode>\n"
    "      <SimulatedBoards>\n"
    "        <ID0><KEY BaseModel=\"0x1000001\" BaseVersion=\"1\" ConModel=\"0x2000001\" ConVersion=\"1\" "
    "FeatureSet=\"0\"/><SerialNumber>1001</SerialNumber></ID0>\n"
    "        <ID1><KEY BaseModel=\"0x1000001\" BaseVersion=\"1\" ConModel=\"0x2000001\" ConVersion=\"1\" "
    "FeatureSet=\"0\"/><SerialNumber>1002</SerialNumber></ID1>\n"
    "      </SimulatedBoards>\n"
    "    </Simulation>\n"
    "  </Configuration>\n"
    "</vtpxi_api_config>\n";


std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// ---------------------------------------------------------------------------
// Normalisation

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The folders of this run, replaced by placeholders wherever they appear.
struct RunFolders {
    std::vector<std::pair<std::string, std::string>> replacements;  // longest first

    void Add(const fs::path& path, const std::string& placeholder)
    {
        for (const std::string& form : {path.string(), fs::weakly_canonical(path).string()})
            if (!form.empty())
                replacements.emplace_back(form, placeholder);
    }

    // The same with "&lt;X&gt;" for "<X>", for the text of XML elements.
    RunFolders EscapedForXml() const
    {
        RunFolders escaped;
        for (const auto& [from, to] : replacements)
            escaped.replacements.emplace_back(from, "&lt;" + to.substr(1, to.size() - 2) + "&gt;");
        return escaped;
    }

    std::string Apply(std::string text) const
    {
        std::vector<std::pair<std::string, std::string>> sorted = replacements;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [from, to] : sorted)
            text = ReplaceAll(std::move(text), from, to);
        return text;
    }
};

// Replaces every match of pattern by what format makes of it.
std::string RegexReplace(const std::string& text, const std::regex& pattern, const std::string& format)
{
    return std::regex_replace(text, pattern, format);
}

// The session header both log files begin with:
//   Version      : 1.0.0.00            kept
//   BuildDate    : Dec 18 2026         <BUILD_DATE>
//   BuildTime    : 19:24:52            <BUILD_TIME>
//   Configuration: RelWithDebInfo      <BUILD_CONFIG>
//   Rpo-Revision : 63ce7bf             <REVISION>
//   (empty or "Modified")              <LOCAL_CHANGES>
//   ===================================================
//   Process      : /path/of/program    <EXE> (by the folder replacement)
//   Starting Time: Thu Dec 18 19:24:52 2026   <START_TIME>
//   ===================================================
std::string NormaliseSessionHeaders(const std::string& text)
{
    static const std::regex header("(Version      : [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]{2}\r\n)"
                                   "BuildDate    : [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\r\n"
                                   "BuildTime    : [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
                                   "Configuration: [^\r\n]*\r\n"
                                   "Rpo-Revision : [^\r\n]*\r\n"
                                   "(?:Modified)?\r\n"
                                   "(={51}\r\n"
                                   "Process      : [^\r\n]*\r\n)"
                                   "Starting Time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                   "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r\n"
                                   "(={51}\r\n)");
    return RegexReplace(text, header,
                        "$1BuildDate    : <BUILD_DATE>\r\nBuildTime    : <BUILD_TIME>\r\n"
                        "Configuration: <BUILD_CONFIG>\r\nRpo-Revision : <REVISION>\r\n<LOCAL_CHANGES>\r\n"
                        "$2Starting Time: <START_TIME>\r\n$3");
}

// Pointer values of argument texts: "(0x%016X)" and "= 0x%016X,". A null
// pointer is the same in every run and stays.
std::string NormalisePointers(const std::string& text)
{
    static const std::regex pointer("(\\(0x|= 0x)(?!0{16})[0-9A-F]{16}([),])");
    return RegexReplace(text, pointer, "$1<PTR>$2");
}

// DevLog records: "%05d.%03d (T:%5.5d) %s(%d)" and spaces, cut at column
// 65, then " %5.5s " and the rest. The time stamp becomes "#####.###" and the
// thread id "<TID>", as wide as the fields are with the widths the formats
// give. A wider time stamp or thread id (more than five digits) pushed the
// rest of the 65 columns to the right and cut as many characters at their
// end; that is undone, so that the record reads as with five digits. The cut
// characters are spaces unless the source tag and line reached column 65,
// which is reported as a problem: the record cannot be restored then.
// The source line of a record head, "tag(123)", reads "tag(#)" padded to the
// same width: lines move whenever the code around a record is edited, while
// the record's file tag, function, level and text are what the logs promise.
std::string SourceLineAsHash(const std::string& rest)
{
    static const std::regex source("^([^ (]+)\\(([0-9]+)\\)( *)");
    std::smatch m;
    if (!std::regex_search(rest, m, source))
        return rest;
    const size_t width = static_cast<size_t>(m[0].length());
    std::string head = m[1].str() + "(#)";
    if (head.size() < width)
        head += std::string(width - head.size(), ' ');
    return head + rest.substr(width);
}

std::string NormaliseDevLogHeads(const std::string& text, std::string& problems)
{
    static const std::regex head("^[0-9]{5,}\\.[0-9]{3} \\(T:[0-9]{5,}\\) ");
    constexpr size_t kHeadColumns = 65;
    constexpr size_t kStampColumns = 20;  // "00000.000 (T:00000) "
    std::string out;
    size_t lineNo = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        ++lineNo;
        std::smatch m;
        if (std::regex_search(line, m, head)) {
            const size_t stamp = static_cast<size_t>(m[0].length());
            std::string rest = line.substr(stamp);
            if (stamp > kStampColumns) {
                const size_t extra = stamp - kStampColumns;
                const size_t inHead = stamp < kHeadColumns ? kHeadColumns - stamp : 0;
                const std::string head65 = rest.substr(0, inHead);
                if (head65.empty() || head65.back() != ' ')
                    problems += Format("DevLog line %zu: a wide time stamp or thread id cut the record head: %s\n",
                                       lineNo, line.c_str());
                rest = head65 + std::string(extra, ' ') + rest.substr(inHead);
            }
            line = "#####.### (T:<TID>) " + SourceLineAsHash(rest);
        }
        out += line;
    }
    return out;
}

std::string NormaliseDevLog(const std::string& raw, const RunFolders& folders, std::string& problems)
{
    const std::string text = NormaliseSessionHeaders(folders.Apply(raw));
    return NormalisePointers(NormaliseDevLogHeads(text, problems));
}

// Command lines: "%05d.%03d (d: % 5dms), %5.5d, %c, ...". The time stamp
// becomes "#####.###", the duration "<DUR>" and the thread id "<TID>".
std::string NormaliseCmdLog(const std::string& raw, const RunFolders& folders)
{
    // "% 5d": at least five characters, a blank before a number that is not
    // negative.
    static const std::regex line("(^|\n)[0-9]{5,}\\.[0-9]{3} "
                                 "\\(d: (?: {1,4}[0-9]{1,4}| [0-9]{5,}| {0,3}-[0-9]{1,4}|-[0-9]{5,})ms\\), "
                                 "[0-9]{5,}, ");
    std::string text = NormaliseSessionHeaders(folders.Apply(raw));
    text = RegexReplace(text, line, "$1#####.### (d: <DUR>ms), <TID>, ");
    return NormalisePointers(text);
}

// The manifest: each element of the build information, filled or empty
// ("<X />", as VersionIsClean of a clean build), holds its placeholder; the
// version, the run data (folders replaced by placeholders escaped for XML),
// the configuration part and the element order stay.
std::string NormaliseManifest(const std::string& raw, const RunFolders& folders)
{
    std::string text = folders.EscapedForXml().Apply(raw);
    const struct {
        const char* element;
        const char* placeholder;
    } build[] = {{"VersionSVNRevision", "REVISION"},  {"VersionSVNDate", "REVISION_DATE"},
                 {"VersionIsClean", "LOCAL_CHANGES"}, {"VersionBuildDate", "BUILD_DATE"},
                 {"VersionBuildTime", "BUILD_TIME"},  {"VersionConfig", "BUILD_CONFIG"},
                 {"VersionBuildPC", "BUILD_HOST"},    {"VersionBuildUser", "BUILD_USER"}};
    for (const auto& b : build) {
        const std::string name(b.element);
        const std::regex element("<" + name + "(?: />|>[^<]*</" + name + ">)");
        text = RegexReplace(text, element, "<" + name + ">&lt;" + b.placeholder + "&gt;</" + name + ">");
    }
    return text;
}

// ---------------------------------------------------------------------------
// Comparison

std::string Visible(const std::string& line)
{
    std::string out;
    for (char c : line) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> SplitKeepingEnds(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Empty when equal; else where and how the texts first differ.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return std::string();
    const std::vector<std::string> e = SplitKeepingEnds(expected), a = SplitKeepingEnds(actual);
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string el = i < e.size() ? e[i] : std::string("<end of file>");
        const std::string al = i < a.size() ? a[i] : std::string("<end of file>");
        if (el != al)
            return Format("first difference at line %zu (expected %zu lines, got %zu):\n  expected: %s\n  actual:   %s",
                          i + 1, e.size(), a.size(), Visible(el).c_str(), Visible(al).c_str());
    }
    return "the texts differ";  // not reached
}

class TraceScenarioTest : public ApiProcessTest {
protected:
    void SetUp() override
    {
        ApiProcessTest::SetUp();
        if (HasFatalFailure())
            return;
        // No board driver device files: the boards are the simulator's.
        devices = root / "dev";
        fs::create_directories(devices);
        setenv("ORVAN_DEVICE_DIR", devices.c_str(), 1);
        // Taken from the temporary folder only when nobody else may write it.
        ASSERT_EQ(chmod(temp.c_str(), 0700), 0);
        WriteText(temp / "vtpxi_api_config.xml", kConfiguration);
        ASSERT_EQ(chmod((temp / "vtpxi_api_config.xml").c_str(), 0600), 0);
    }

    // --- calls that write their result to the transcript --------------------

    void Note(const std::string& line) { transcript += line + "\n"; }

    static std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "NULL"; }

    int SetI32(int board, int command, int value)
    {
        const int rc = api.VantSetParam_i32(board, command, value);
        Note(Format("VantSetParam_i32(%d, %d, %d) = %d", board, command, value, rc));
        return rc;
    }

    int GetI32(int board, int command)
    {
        int value = 12345;
        const int rc = api.VantGetParam_i32(board, command, &value);
        Note(Format("VantGetParam_i32(%d, %d) = %d, value %d", board, command, rc, value));
        return rc;
    }

    int SetI64(int board, int command, int64_t value)
    {
        const int rc = api.VantSetParam_i64(board, command, value);
        Note(Format("VantSetParam_i64(%d, %d, %lld) = %d", board, command, static_cast<long long>(value), rc));
        return rc;
    }

    int GetI64(int board, int command)
    {
        int64_t value = 12345;
        const int rc = api.VantGetParam_i64(board, command, &value);
        Note(Format("VantGetParam_i64(%d, %d) = %d, value %lld", board, command, rc, static_cast<long long>(value)));
        return rc;
    }

    int SetStr(const char* target, const char* item, const char* value, bool xml = false)
    {
        std::string t = target, i = item, v = value;
        const int rc = xml ? api.VantSetParamXML_str(t.data(), i.data(), v.data())
                           : api.VantSetParamStruct_str(t.data(), i.data(), v.data());
        Note(Format("%s(%s, %s, %s) = %d", xml ? "VantSetParamXML_str" : "VantSetParamStruct_str",
                    Quoted(target).c_str(), Quoted(item).c_str(), Quoted(value).c_str(), rc));
        return rc;
    }

    int GetLen(const char* target, const char* item, int& length, bool xml = false)
    {
        length = -1;
        const int rc = xml ? api.VantGetParamXML_strLEN(target, item, &length)
                           : api.VantGetParamStruct_strLEN(target, item, &length);
        Note(Format("%s(%s, %s) = %d, length %d", xml ? "VantGetParamXML_strLEN" : "VantGetParamStruct_strLEN",
                    Quoted(target).c_str(), Quoted(item).c_str(), rc, length));
        return rc;
    }

    // A string get into a buffer of size bytes that holds "#" before.
    int GetStr(const char* target, const char* item, size_t size, bool xml = false)
    {
        std::vector<char> buffer(size + 1, '\0');
        if (size > 0)
            buffer[0] = '#';
        std::string t = target ? target : "", i = item ? item : "";
        char* tp = target ? t.data() : nullptr;
        char* ip = item ? i.data() : nullptr;
        const int rc = xml ? api.VantGetParamXML_str(tp, ip, buffer.data(), static_cast<uint32_t>(size))
                           : api.VantGetParamStruct_str(tp, ip, buffer.data(), size);
        Note(Format("%s(%s, %s, %zu) = %d, answer %s", xml ? "VantGetParamXML_str" : "VantGetParamStruct_str",
                    Quoted(target).c_str(), Quoted(item).c_str(), size, rc, Quoted(buffer.data()).c_str()));
        return rc;
    }

    int GetStr(const char* target, const char* item, bool xml = false) { return GetStr(target, item, 4096, xml); }

    void ErrorText(int code)
    {
        const char* text = api.VantErrorConstantToString(code);
        Note(Format("VantErrorConstantToString(%d) = %s", code, Quoted(text).c_str()));
    }

    int Can(const char* name, int rc) { Note(Format("%s = %d", name, rc)); return rc; }

    void RunScenario(const char* level);
    void CompareOrUpdate(const std::string& name, const std::string& actual);
    // Runs the scenario at a log level and compares its files with the
    // golden files whose names start with prefix.
    void RunAndCompare(const char* level, const std::string& prefix);

    fs::path devices;
    std::string transcript;
};

void TraceScenarioTest::RunScenario(const char* level)
{
    // Before the start: the most verbose log level, a synchronous log type
    // (each writer writes its own records, no sink thread decides when a
    // file name is taken), and no worker pool.
    ASSERT_EQ(SetStr("driver/api", "loglevel", level), 0);
    ASSERT_EQ(SetStr("driver/api", "logtype", "failsafe"), 0);
    ASSERT_EQ(SetStr("driver/api/config/Thread", "Enabled", "false"), 0);
    ASSERT_EQ(SetStr("driver/api/config/Thread", "PoolSize", "0"), 0);

    // Start with two simulated boards, then the report of a second call.
    int count = 0;
    int rc = api.VantDriverInit(&count);
    Note(Format("VantDriverInit = %d, count %d", rc, count));
    ASSERT_EQ(count, -2) << "the configuration file did not force two simulated boards";
    rc = api.VantDriverInit(&count);
    Note(Format("VantDriverInit = %d, count %d", rc, count));

    // API items.
    int length = 0;
    ASSERT_EQ(GetLen("driver/api", "version", length), 0);
    ASSERT_GT(length, 0);
    EXPECT_EQ(GetStr("driver/api", "version", static_cast<size_t>(length)), kBufferTooSmall);
    EXPECT_EQ(GetStr("driver/api", "version", static_cast<size_t>(length) + 1), 0);
    GetStr("driver/api", "loglevel");
    GetStr("driver/api", "logtype");
    GetStr("driver/api", "logappend");
    GetStr("driver/api", "logfilelocation");
    GetStr("driver/api", "cmdlogfilelocation");
    GetStr("driver/sys", "version");
    GetStr("system", "BoardCount");
    GetStr("driver/api/config/Thread", "PoolSize");
    GetStr("driver/api/config/simulation", "mode");
    SetStr("driver/api", "version", "9.9");
    GetStr("driver/api", "nosuchitem");
    GetLen("driver/api", "version", length, true);

    // Numeric calls on closed boards and beyond the board count.
    EXPECT_EQ(SetI32(0, kResetBoard, 0), kBoardNotOpen);
    EXPECT_EQ(GetI32(0, kAcqState), kBoardNotOpen);
    EXPECT_EQ(SetI32(0, kUnknownCommand, 1), kBoardNotOpen);
    EXPECT_EQ(SetI32(2, kResetBoard, 0), kInvalidBoardNo);
    EXPECT_EQ(SetI32(-1, kOpenBoard, 0), kInvalidBoardNo);
    EXPECT_EQ(GetI32(2, kAcqState), kInvalidBoardNo);
    EXPECT_EQ(GetI64(-1, kBoardSampleCount), kInvalidBoardNo);
    SetI32(0, kCloseBoard, 0);

    // Board 0 open: unknown command ids, the buffers before any ring, the
    // fixed answers and the 64-bit calls.
    SetI32(0, kOpenBoard, 0);
    EXPECT_EQ(SetI32(0, kUnknownCommand, 0), kInvalidParamId);
    EXPECT_EQ(GetI32(0, kUnknownCommand), kInvalidParamId);
    EXPECT_EQ(GetI32(0, kOpenBoard), kInvalidParamId);
    EXPECT_EQ(GetI32(1, kUnknownCommand), kBoardNotOpen);
    GetI32(0, kStartPointer);
    GetI64(0, kStartPointer);
    GetI32(0, kAvailableSamples);
    GetI32(0, kAcqState);
    SetI32(0, kBlockCount, 0);
    SetI32(0, kBlockCount, 4);
    GetI32(0, kBlockCount);
    SetI64(0, kBlockCount, (int64_t{1} << 32) + 5);
    GetI32(0, kBlockCount);
    GetI32(0, kBoardSampleCount);
    GetI64(0, kBoardSampleCount);
    SetI32(0, kAsyncPollingTime, 10);
    SetI32(0, kAsyncFrameSize, 10);
    GetI32(0, kAsyncFrameSize);

    // Start and stop of an acquisition on board 1.
    SetI32(1, kOpenBoard, 0);
    SetI32(1, kStartAcquisition, 0);
    SetI32(1, kStartAcquisition, 0);
    SetI32(1, kUpdateAcquisition, 0);
    GetI32(1, kAcqState);
    SetI32(1, kStopAcquisition, 0);
    SetI32(1, kStopAcquisition, 0);

    // String and XML calls: board items, an unknown item, bad targets.
    GetStr("BoardId0", "boardname");
    GetStr("BoardId0", "basemodel");
    GetStr("BoardIdAll", "boardname");
    GetStr("BoardId0", "nosuchitem");
    GetStr("BoardId7", "boardname");
    GetStr("nosuchroot", "version");
    SetStr("BoardId0", "boardname", "x");
    GetStr("BoardId0/baseeeprom", "BoardInfo/SerialNumber", true);
    GetLen("BoardId0/baseeeprom", "BoardInfo/SerialNumber", length, true);
    GetStr("driver/api", "version", true);
    GetStr("BoardId0/baseeeprom", nullptr, 8, true);
    SetStr("EnclosureId0/encproperties", "*", "1", true);

    // Error texts.
    for (int code : {0, 256, 261, 768, 772, kBufferTooSmall, 100010, 100012, -100401, -100402, 123456789})
        ErrorText(code);

    // CAN calls: "not there" on an open board; the DMA-UART opens, starts,
    // reads nothing and stops on it (a started UART keeps its settings);
    // the board guards on a closed one and beyond the count.
    BOARD_CAN_FRAME canFrames[2] = {};
    BOARD_CAN_RAW_FRAME* rawCan = nullptr;
    BOARD_CAN_CHANNEL_PROP canProp{};
    UartFrame uartFrames[2] = {};
    UartRawFrame* rawUart = nullptr;
    BOARD_UART_CHANNEL_PROP uartProp{};
    int real = -7;
    int errors = -7;
    Can("VantOpenCAN(0)", api.VantOpenCAN(0));
    Can("VantStartCAN(0, 1)", api.VantStartCAN(0, 1));
    Can("VantReadCAN(0, 2)", api.VantReadCAN(0, canFrames, 2, &real));
    Can("VantReadCANRawFrame(0)", api.VantReadCANRawFrame(0, &rawCan, &real));
    Can("VantWriteCAN(0, 0)", api.VantWriteCAN(0, nullptr, 0, &real));
    Can("VantErrorCntCAN(0, 0)", api.VantErrorCntCAN(0, 0, &errors));
    Can("VantGetChannelPropCAN(0, 0)", api.VantGetChannelPropCAN(0, 0, &canProp));
    Can("VantSetChannelPropCAN(0, 0)", api.VantSetChannelPropCAN(0, 0, canProp));
    Can("VantFreeFramesCAN(0, 1)", api.VantFreeFramesCAN(0, 1));
    Can("VantStopCAN(0, 1)", api.VantStopCAN(0, 1));
    Can("VantCloseCAN(1)", api.VantCloseCAN(1));
    Can("VantOpenCAN(9)", api.VantOpenCAN(9));
    Can("VantOpenDmaUart(0)", api.VantOpenDmaUart(0));
    Can("VantStartDmaUart(0, 0)", api.VantStartDmaUart(0, 0));
    Can("VantReadDmaUart(0, 2)", api.VantReadDmaUart(0, uartFrames, 2, &real));
    Note(Format("  real count %d", real));
    Can("VantReadDmaUartRawFrame(0)", api.VantReadDmaUartRawFrame(0, &rawUart, &real));
    Note(Format("  real count %d", real));
    Can("VantWriteDmaUart(0, 0)", api.VantWriteDmaUart(0, nullptr, 0, &real));
    Can("VantGetChannelPropDmaUart(0, 0)", api.VantGetChannelPropDmaUart(0, 0, &uartProp));
    Can("VantSetChannelPropDmaUart(0, 0)", api.VantSetChannelPropDmaUart(0, 0, uartProp));
    Can("VantFreeDmaUartRawFrame(0, 1)", api.VantFreeDmaUartRawFrame(0, 1));
    Can("VantStopDmaUart(0, 0)", api.VantStopDmaUart(0, 0));
    Can("VantCloseDmaUart(1)", api.VantCloseDmaUart(1));
    Can("VantOpenDmaUart(-1)", api.VantOpenDmaUart(-1));

    // Close the boards one by one and all together, then stop.
    SetI32(0, kCloseBoard, 0);
    SetI32(0, kCloseBoard, 0);
    SetI32(7, kOpenAllBoards, 0);
    SetI32(7, kCloseAllBoards, 0);
    rc = api.VantDriverDeInit();
    Note(Format("VantDriverDeInit = %d", rc));
}

void TraceScenarioTest::CompareOrUpdate(const std::string& name, const std::string& actual)
{
    const fs::path golden = fs::path(ORVAN_TEST_DATA_DIR) / name;
    if (const char* update = getenv("ORVAN_UPDATE_GOLDEN"); update && std::strcmp(update, "1") == 0) {
        WriteText(golden, actual);
        std::printf("rewrote %s\n", golden.c_str());
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; ORVAN_UPDATE_GOLDEN=1 records it";
    const std::string expected = ReadText(golden);
    const std::string difference = FirstDifference(expected, actual);
    if (!difference.empty()) {
        // Kept beside the raw logs for a look (ORVAN_KEEP_TEST_FILES=1).
        WriteText(root / "actual" / name, actual);
        ADD_FAILURE() << name << ": " << difference << "\n  (normalised output: " << (root / "actual" / name).string()
                      << ", kept with ORVAN_KEEP_TEST_FILES=1)";
    }
}

} // namespace

void TraceScenarioTest::RunAndCompare(const char* level, const std::string& prefix)
{
    RunScenario(level);
    if (HasFatalFailure())
        return;

    RunFolders folders;
    folders.Add(documents, "<DOCS>");
    folders.Add(temp, "<TMP>");
    folders.Add(devices, "<DEV>");
    folders.Add(VTPXI_API_LIBRARY, "<LIB>");
    folders.Add(fs::read_symlink("/proc/self/exe"), "<EXE>");
    folders.Add(root, "<ROOT>");

    // The log folder holds the two named logs, the manifest and the DevLog
    // file with the automatic name, whose time stamp is normalised.
    const fs::path logs = documents / "Vantelis" / "Orvan" / "LogFiles";
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const std::string automaticStart = "DevLog(" + program + ")_";
    const std::regex automaticStamp("[0-9]{8}_[0-9]{4}\\.LOG");
    std::vector<std::string> names;
    fs::path automaticFile;
    for (const auto& entry : fs::directory_iterator(logs)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(automaticStart, 0) == 0 &&
            std::regex_match(name.substr(automaticStart.size()), automaticStamp)) {
            automaticFile = entry.path();
            name = "DevLog(" + program + ")_<YYYYMMDD_HHMM>.LOG";
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        Note("LogFiles: " + name);
    // The listing in the results says which logs a level writes.
    ASSERT_TRUE(fs::exists(logs / "VantOrvan.log"));
    ASSERT_TRUE(fs::exists(logs / "API.DLL.Manifest.XML"));

    std::string problems;
    if (fs::exists(logs / "VantOrvan_Dev.log"))
        CompareOrUpdate(prefix + ".devlog", NormaliseDevLog(ReadText(logs / "VantOrvan_Dev.log"), folders, problems));
    // Without that file the listing in the results tells the difference.
    if (!automaticFile.empty())
        CompareOrUpdate(prefix + ".devlog.autoname", NormaliseDevLog(ReadText(automaticFile), folders, problems));
    EXPECT_EQ(problems, "");
    CompareOrUpdate(prefix + ".cmdlog", NormaliseCmdLog(ReadText(logs / "VantOrvan.log"), folders));
    CompareOrUpdate(prefix + ".manifest.xml", NormaliseManifest(ReadText(logs / "API.DLL.Manifest.XML"), folders));
    CompareOrUpdate(prefix + ".results", folders.Apply(transcript));
}

// The scenario at the most verbose level, at "LogDeveloperDebug" and at the
// default level "LogOnError" (failed calls traced, no developer log).
TEST_F(TraceScenarioTest, RecordsOfAFixedScenarioMatchTheGoldenFiles)
{
    RunAndCompare("LogFuncCalls", "trace_scenario");
}

TEST_F(TraceScenarioTest, RecordsAtLogDeveloperDebugMatchTheGoldenFiles)
{
    RunAndCompare("LogDeveloperDebug", "trace_scenario_debug");
}

TEST_F(TraceScenarioTest, RecordsAtLogOnErrorMatchTheGoldenFiles)
{
    RunAndCompare("LogOnError", "trace_scenario_onerror");
}

// The normalisation itself: a record written by a thread with a seven-digit
// id, or later than 99999 s, reads as the same record with five digits, the
// source line reads "#", and the placeholders keep the field widths.
TEST(TraceScenarioNormalisation, WideThreadIdsAndTimeStampsReadAsFiveDigits)
{
    const std::string tail = "  FC InternalSetParam_i32( int nBoardNo = 0,):\n" + std::string(75, ' ') + "Call\r\n";
    auto record = [&](const std::string& stamp, const std::string& tid, const char* line = "1582") {
        std::string head = stamp + " (T:" + tid + ") CMDFunctions.cpp(" + line + ")";
        head.resize(65, ' ');
        return head + tail;
    };
    std::string problems;
    const std::string expected = record("#####.###", "<TID>", "#");
    EXPECT_EQ(NormaliseDevLogHeads(record("00012.345", "01234"), problems), expected);
    EXPECT_EQ(NormaliseDevLogHeads(record("00012.345", "4194303"), problems), expected);
    EXPECT_EQ(NormaliseDevLogHeads(record("123456.789", "123456"), problems), expected);
    EXPECT_EQ(problems, "");
    // A head whose source tag reaches column 65 cannot be restored.
    const std::string longTag = "00012.345 (T:4194303) " + std::string(43, 'x') + tail;
    NormaliseDevLogHeads(longTag, problems);
    EXPECT_NE(problems, "");

    RunFolders none;
    EXPECT_EQ(NormaliseCmdLog("00001.234 (d:     0ms), 01234,  ,          Get_str, a, b, c, ERR_NONE (0)\r\n"
                              "00001.234 (d:  123456ms), 4194303, E,          Get_str, a, b, c, X (1)\r\n"
                              "00001.234 (d:    -1ms), 01234, W, Set_i32, BoardId00, X, 0, Y (-1)\r\n",
                              none),
              "#####.### (d: <DUR>ms), <TID>,  ,          Get_str, a, b, c, ERR_NONE (0)\r\n"
              "#####.### (d: <DUR>ms), <TID>, E,          Get_str, a, b, c, X (1)\r\n"
              "#####.### (d: <DUR>ms), <TID>, W, Set_i32, BoardId00, X, 0, Y (-1)\r\n");
    EXPECT_EQ(NormalisePointers(" char* Var = 0x00007FFC1234ABCD,, const char* Item = 'x' (0x000055D0DEADBEEF), "
                                "const char* Item = *NA* (0x0000000000000000),"),
              " char* Var = 0x<PTR>,, const char* Item = 'x' (0x<PTR>), const char* Item = *NA* (0x0000000000000000),");
}
