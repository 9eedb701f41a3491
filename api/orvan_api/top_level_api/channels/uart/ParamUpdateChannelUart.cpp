/*
 * Carries the stored settings of the UART channels to the hardware and to the GPS receiver. A
 * channel goes through up to four steps in a fixed order: baud rate, then in NMEA mode the
 * sentences and the dynamics, then the sync counter. On a board with the standard layout the baud
 * step finds the rate at which the receiver answers, switches it and keeps the result in the
 * record's LastBaudRate for the next update. Exchanges with the receiver run between an open and a
 * close of the DMA UART. Later steps run even when an earlier one fails, and the codes are
 * combined.
 */
#include "ParamUpdateChannelUart.h"

#include "ApiErrorCodes.h"
#include "ApiMainUart.h"
#include "ApiStrCommands.h"
#include "Board.h"
#include "ChannelPropSupport.h"
#include "GPSHWAccess.h"
#include "RTuart.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

constexpr int kAllChannels = 100000;
constexpr int kUpdatedChannels = 4;
constexpr int32_t kModeNMEA = 2;
constexpr int32_t kDynamicsNoConfig = 0xFFFF;
// The UART channel the DMA-UART workers serve.
constexpr int kUartChannel = 0;

// How long each test waits for the receiver, and the line and flush times.
constexpr uint32_t kKnownRateTestMs = 250;
constexpr uint32_t kSwitchedRateTestMs = 1000;
constexpr uint32_t kSearchTestMs = 2000;
constexpr uint32_t kFlushMs = 1000;
// The limit of one read. A test checks its total time only between reads, so it can overrun by
// about this much.
constexpr uint32_t kLineMs = 250;

// The name the line records of the test carry.
constexpr const char* kTestSignature =
    "testBaudrate(std::shared_ptr<gps::IfGPSHWAccess>, int, int, uint32, uint32, bool)";

OrvanBoard& Board(int board) { return *OrvanBoardMgr::Instance().getBoard(board); }
orvan::UartBackend& Uart(int board) { return Board(board).getUartBackend(); }
std::shared_ptr<gps::IfGPSHWAccess> Access(int board) { return Board(board).getGPSAccess(); }

const Prop::Property* OptionGPSUart(int board)
{
    return Prop::findAcqTimingProperty(GetBoardModel(board), "OptionGPSUart");
}

// A rate held as a float: truncated; 0 for what is no rate.
uint32_t RateOf(float value)
{
    // Written as a negation so that NaN is caught as well. 4294967296 is 2 to the power of 32, the
    // first value a uint32_t cannot hold; converting it would be undefined.
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return 0;
    return static_cast<uint32_t>(value);
}

void LogCode(LogScope& scope, int32_t rc)
{
    if (rc != ERR_NONE)
        ORVAN_LOG_IN(scope, rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(rc));
}

// A record of the function with the rate it is about.
void LogRate(const char* function, const char* text, uint32_t rate)
{
    if (!LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    LogArgBuffer args;
    args.AppendFormat(" uint32 BaudRate = %u,", rate);
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, args.c_str(), text);
}

// A record of the scope: the text followed by the rate.
void LogTextWithRate(LogScope& scope, const char* text, uint32_t rate)
{
    if (LogRecordWanted(LOG_LEVEL_DEBUG))
        ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, (std::string(text) + std::to_string(rate)).c_str());
}

void AppendBoardChannel(LogArgBuffer& args, const char* boardName, int board, int channel)
{
    args.AppendFormat(" int %s = %d,", boardName, board);
    args.AppendFormat(" int chn_no = %d,", channel);
}

// Sends a text through the board item "WriteUart". The text is passed on
// as it is; it never serves as a format.
int32_t SendToReceiver(int board, const std::string& text)
{
    return nested::SetParamStruct_str("BoardId" + std::to_string(board), "WriteUart", text);
}

// Opens the UART and starts its channel; a failed start closes it again.
int32_t OpenAndStart(LogScope& scope, int board)
{
    // After ERR_NONE the caller owns the running UART and must call StopAndClose on every path.
    // After any other code the caller has nothing to close.
    int32_t rc = InternalOpenDmaUart(board);
    if (rc != ERR_NONE) {
        LogCode(scope, rc);
        return rc;
    }
    rc = InternalStartDmaUart(board, kUartChannel);
    if (rc != ERR_NONE) {
        LogCode(scope, rc);
        InternalCloseDmaUart(board);
    }
    return rc;
}

void StopAndClose(int board)
{
    // Both results are dropped, so a failed stop does not keep the close from running and the
    // caller's own code stands.
    InternalStopDmaUart(board, kUartChannel);
    InternalCloseDmaUart(board);
}

// A step that must not let a failure leave the update: 100010 instead.
template <class Step>
int32_t Guarded(LogScope& scope, Step step)
{
    try {
        return step();
    } catch (const std::exception& error) {
        ORVAN_LOG_IN(scope, LOG_LEVEL_ERROR, error.what());
    }
    ORVAN_LOG_IN(scope, LOG_LEVEL_ERROR, ErrorConstantToString(ERR_INTERNAL_ERROR));
    return ERR_INTERNAL_ERROR;
}

// The texts of the NMEA and the dynamics update: built, then sent with the
// UART opened and closed around them.
int32_t SendReceiverText(const char* function, int board, int channel, bool dynamics)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendBoardChannel(args, "boardno", board, channel);
    ORVAN_LOG_SCOPE(function, args.c_str());
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kUpdatedChannels)
        return ERR_INVALID_CHANNEL_NO;
    // This comes before the receiver lookup, so a channel that configures no dynamics succeeds
    // even on a board without a receiver.
    if (dynamics && BoardProps[board].channels.uart[channel].ReceiverDynamic == kDynamicsNoConfig)
        return ERR_NONE;
    const std::shared_ptr<gps::IfGPSHWAccess> access = Access(board);
    if (!access) {
        LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const std::string text =
        dynamics ? access->getDynamicsCommand(board, channel) : access->getNMEACommand(board, channel);
    // Not every family has a text for every setting: Navsync has none for dynamics 3. Ending here
    // spares opening the UART for nothing.
    if (dynamics && text.empty())
        return ERR_NONE;
    const int32_t opened = OpenAndStart(orvanLogScope, board);
    if (opened != ERR_NONE)
        return opened;
    const int32_t rc = SendToReceiver(board, text);
    LogCode(orvanLogScope, rc);
    StopAndClose(board);
    return rc;
}

} // namespace

// Changes the rate of the board's UART only; the receiver is not told. A standard exception from
// the rate conversion or the back end is turned into ERR_INTERNAL_ERROR here, so for those callers
// need only test the code.
int32_t setUARTBdRateToHW(int nBoardNo, int chn_no, int BaudRate)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        AppendBoardChannel(args, "nBoardNo", nBoardNo, chn_no);
        args.AppendFormat(" int BaudRate = %d,", BaudRate);
    }
    ORVAN_LOG_SCOPE("setUARTBdRateToHW", args.c_str());
    LogRate("setUARTBdRateToHW", "Setting HW to Baudrate ", static_cast<uint32_t>(BaudRate));
    try {
        if (Uart(nBoardNo).configureBaud(orvan::UartBaudRateToIndex(static_cast<uint32_t>(BaudRate))) != ApiSuccess)
            throw std::runtime_error("Unable to set baud rate to HW");
    } catch (const std::exception& error) {
        ORVAN_LOG(LOG_LEVEL_ERROR, error.what());
        ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t setUART_FreeRunning(int nBoardNo, int chn_no)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendBoardChannel(args, "nBoardNo", nBoardNo, chn_no);
    ORVAN_LOG_SCOPE("setUART_FreeRunning", args.c_str());
    // Counter code 0: the received bytes carry no time count.
    if (Uart(nBoardNo).configureCounter(0) != ApiSuccess) {
        ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

// Reports failure by throwing, so a caller must be ready to catch. The rate is the one set in the
// UART, fitted to the allowed rates; whether the receiver uses it is not known here.
uint32_t QueryUartBaudRate(int nBoardNo)
{
    uint32_t code = 0;
    uint32_t counter = 0;
    if (Uart(nBoardNo).getConfiguration(&code, &counter) != ApiSuccess)
        throw std::runtime_error("Cannot query UART configuration (Baud)");
    const float rate = static_cast<float>(orvan::UartIndexToBaudRate(code));
    const Prop::Property* allowed = OptionGPSUart(nBoardNo);
    float snapped = rate;
    // A model without the property counts as a failure. Of the codes AdjustFloatToLower returns, 0
    // and -11 are accepted and any other ends in an exception.
    const int adjusted = allowed ? AdjustFloatToLower(nullptr, &snapped, rate, *allowed, 0) : ERR_INTERNAL_ERROR;
    if (adjusted != 0 && adjusted != -11)
        throw std::runtime_error("Error adjusting queried UART Baud");
    return RateOf(snapped);
}

// Finds out whether the receiver can be understood at baud_rate. CallerStart true means that the
// caller has opened and started the UART and will close it; with false this function does both
// itself. Once the two settings are made, the UART keeps the tested rate and counter code 0
// whatever the outcome.
int32_t testBaudrate(const std::shared_ptr<gps::IfGPSHWAccess>& access, int nBoardNo, int chn_no, uint32_t baud_rate,
                     uint32_t total_to_ms, bool CallerStart)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        AppendBoardChannel(args, "nBoardNo", nBoardNo, chn_no);
        args.AppendFormat(" uint32 baud_rate = %u,", baud_rate);
        args.AppendFormat(" uint32 total_to_ms = %u,", total_to_ms);
        args.AppendFormat(" bool CallerStart = %s,", CallerStart ? "true" : "false");
    }
    ORVAN_LOG_SCOPE("testBaudrate", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!access) {
        LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const std::string query = access->getQueryCommand(nBoardNo, chn_no);
    int32_t rc = setUARTBdRateToHW(nBoardNo, chn_no, static_cast<int>(baud_rate));
    if (rc == ERR_NONE)
        rc = setUART_FreeRunning(nBoardNo, chn_no);
    if (rc != ERR_NONE) {
        LogCode(orvanLogScope, rc);
        return rc;
    }
    if (!CallerStart) {
        rc = OpenAndStart(orvanLogScope, nBoardNo);
        if (rc != ERR_NONE)
            return rc;
    }
    // The result is only logged; a failed flush does not end the test. Bytes left over from an
    // earlier rate could otherwise be taken for the answer at this one.
    LogCode(orvanLogScope, swFlushUART(nBoardNo, chn_no, kFlushMs));
    rc = SendToReceiver(nBoardNo, query);
    if (rc != ERR_NONE) {
        LogCode(orvanLogScope, rc);
        if (!CallerStart)
            StopAndClose(nBoardNo);
        return rc;
    }
    const std::shared_ptr<IfUartClock> clock = UartClock();
    // The time starts after the flush and the send, so those do not use it up. The cast comes
    // before the multiplication: in 32 bits the product would overflow from 4295 ms on. 250 ms
    // gives 250000000 ns.
    const uint64_t deadline = clock->NowNs() + static_cast<uint64_t>(total_to_ms) * 1000000u;
    bool answered = false;
    for (;;) {
        std::string line;
        const int32_t read = readUARTLine(nBoardNo, chn_no, kLineMs, line);
        // The line feed that ended the previous line, and empty lines.
        line.erase(0, std::min(line.find_first_not_of("\r\n"), line.size()));
        if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer text;
            text.AppendFormat(" std::string sLine = '%s',", line.c_str());
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kTestSignature, "", text.c_str());
        }
        // A line that starts like an NMEA sentence shows that the rates match, so it counts even
        // if it does not answer the query. A receiver that is already sending its sentences is
        // recognised this way.
        if (line.rfind("$GP", 0) == 0 || line.rfind("$PO", 0) == 0) {
            answered = true;
            LogTextWithRate(orvanLogScope, "nmea sentence found @ ", baud_rate);
        } else if (access->checkCommTestAnswer(nBoardNo, chn_no, line, baud_rate)) {
            answered = true;
            LogTextWithRate(orvanLogScope, "checkCommTestAnswer BaudRate=", baud_rate);
        }
        // ERR_INTERNAL_ERROR from a read keeps the loop going until the deadline; any other error
        // ends it. As the time is tested after the read, one read is made even with a total of 0.
        if (answered || (read != ERR_NONE && read != ERR_INTERNAL_ERROR) || clock->NowNs() >= deadline)
            break;
    }
    if (!CallerStart)
        StopAndClose(nBoardNo);
    LogTextWithRate(orvanLogScope, answered ? "Baudratetest OK @" : "Baudratetest failed @", baud_rate);
    return answered ? ERR_NONE : ERR_INTERNAL_ERROR;
}

// A search that finds nothing still returns ERR_NONE, so foundBaudRate must be tested: it is 0
// then and after every error code. The UART is opened once for all rates.
int32_t doAutoBaud(int nBoardNo, int chn_no, const std::vector<uint32_t>& vBaudRates, uint32_t& foundBaudRate)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        AppendBoardChannel(args, "nBoardNo", nBoardNo, chn_no);
        std::string rates;
        for (const uint32_t rate : vBaudRates)
            rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
        args.AppendFormat(" const std::vector<uint32> vBaudRates = {%s},", rates.c_str());
        args.AppendFormat(" uint32 foundBaudRate = 0x%08X,", foundBaudRate);
    }
    ORVAN_LOG_SCOPE("doAutoBaud", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    foundBaudRate = 0;
    const int32_t opened = OpenAndStart(orvanLogScope, nBoardNo);
    if (opened != ERR_NONE)
        return opened;
    const std::shared_ptr<gps::IfGPSHWAccess> access = Access(nBoardNo);
    if (!access) {
        StopAndClose(nBoardNo);
        LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    std::vector<uint32_t> tried;
    // A rate that occurs twice is tested once, at its first place: 9600, 115200, 9600, 38400
    // becomes three tests. A repeat would cost another wait of about two seconds.
    for (const uint32_t rate : vBaudRates) {
        if (std::find(tried.begin(), tried.end(), rate) != tried.end())
            continue;
        tried.push_back(rate);
        if (testBaudrate(access, nBoardNo, chn_no, rate, kSearchTestMs, true) == ERR_NONE) {
            foundBaudRate = rate;
            break;
        }
    }
    StopAndClose(nBoardNo);
    return ERR_NONE;
}

// The command goes out at the rate the UART has now, so that must be the rate the receiver listens
// at. Afterwards the UART is still at the old rate; the caller moves it to the new one by testing
// there.
int32_t setBaudRateToReceiver(const std::shared_ptr<gps::IfGPSHWAccess>& access, int nBoardNo, int chn_no,
                              uint32_t BaudRate)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        AppendBoardChannel(args, "nBoardNo", nBoardNo, chn_no);
        args.AppendFormat(" uint32 BaudRate = %u,", BaudRate);
    }
    ORVAN_LOG_SCOPE("setBaudRateToReceiver", args.c_str());
    if (!access) {
        LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const int32_t opened = OpenAndStart(orvanLogScope, nBoardNo);
    if (opened != ERR_NONE)
        return opened;
    const int32_t rc = SendToReceiver(nBoardNo, access->getBaudCommand(nBoardNo, chn_no, BaudRate));
    LogCode(orvanLogScope, rc);
    StopAndClose(nBoardNo);
    return rc;
}

// LastBaudrate holds the rate the receiver was last found at, 0 for unknown, and decides the path.
// With 9600 stored and 115200 wanted there is no search: the UART is set to 9600, the command is
// sent, and a test at 115200 confirms the switch. Only then is 115200 stored; after a failed test
// 9600 stays.
int32_t setGPSUARTBaudRate(int nBoardNo, int chn_no, uint32_t BaudRate, uint32_t* LastBaudrate)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        AppendBoardChannel(args, "nBoardNo", nBoardNo, chn_no);
        args.AppendFormat(" uint32 BaudRate = %u,", BaudRate);
        args.AppendFormat(" uint32* LastBaudrate = %u (0x" ORVAN_PTR "),", LastBaudrate ? *LastBaudrate : 0u,
                          ORVAN_PTR_ARG(LastBaudrate));
    }
    ORVAN_LOG_SCOPE("setGPSUARTBaudRate", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // The simulator's UART has no receiver to find.
    if (SimulationActive)
        return ERR_NONE;
    if (!LastBaudrate)
        return ERR_PARAM_INVALID;
    const std::shared_ptr<gps::IfGPSHWAccess> access = Access(nBoardNo);
    if (!access) {
        LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    // A short test of the stored rate can spare the search. If it fails, the stored rate is
    // dropped and the search below starts.
    if (BaudRate == *LastBaudrate) {
        if (testBaudrate(access, nBoardNo, chn_no, BaudRate, kKnownRateTestMs, false) == ERR_NONE)
            return ERR_NONE;
        LogRate("setGPSUARTBaudRate", "should be same baudrate, but test failed @", BaudRate);
        *LastBaudrate = 0;
    }
    if (*LastBaudrate == 0) {
        // Candidates are tried in the order they are added: the UART's own rate, the wanted rate,
        // then the allowed rates. Duplicates need no care here because doAutoBaud skips them.
        std::vector<uint32_t> candidates;
        try {
            candidates.push_back(QueryUartBaudRate(nBoardNo));
        } catch (const std::exception& error) {
            // The UART's own rate is left out of the search.
            ORVAN_LOG(LOG_LEVEL_DEBUG, error.what());
        }
        candidates.push_back(BaudRate);
        const Prop::Property* allowed = OptionGPSUart(nBoardNo);
        if (!allowed) {
            LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
            return ERR_INTERNAL_ERROR;
        }
        for (const Prop::Element& element : allowed->elements)
            candidates.push_back(RateOf(element.value.toFloat()));
        uint32_t found = 0;
        // The code is only logged: after a failed search found is 0, and the test for 0 below
        // turns that into an error.
        LogCode(orvanLogScope, doAutoBaud(nBoardNo, chn_no, candidates, found));
        *LastBaudrate = found;
    }
    if (*LastBaudrate == 0) {
        LogCode(orvanLogScope, ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    const uint32_t found = *LastBaudrate;
    if (found != BaudRate) {
        // The receiver still listens at the found rate, so the UART must be there before the
        // command is sent.
        int32_t rc = setUARTBdRateToHW(nBoardNo, chn_no, static_cast<int>(found));
        if (rc == ERR_NONE)
            rc = setUART_FreeRunning(nBoardNo, chn_no);
        if (rc == ERR_NONE)
            rc = setBaudRateToReceiver(access, nBoardNo, chn_no, BaudRate);
        if (rc != ERR_NONE) {
            LogCode(orvanLogScope, rc);
            return rc;
        }
        rc = testBaudrate(access, nBoardNo, chn_no, BaudRate, kSwitchedRateTestMs, false);
        if (rc == ERR_NONE) {
            *LastBaudrate = BaudRate;
            LogTextWithRate(orvanLogScope, "set GPS UART Baudrate on HW to @", BaudRate);
        } else {
            LogCode(orvanLogScope, rc);
            LogTextWithRate(orvanLogScope, "failed to set GPS UART Baudrate on HW to @", BaudRate);
        }
        return rc;
    }
    // Reached only after a search, since a stored rate that equals the wanted one and passes its
    // test has returned above. The receiver needs no command.
    LogRate("setGPSUARTBaudRate", "Autobauding turned up same baudrate. Done.", BaudRate);
    const int32_t rc = setUARTBdRateToHW(nBoardNo, chn_no, static_cast<int>(BaudRate));
    if (rc != ERR_NONE) {
        LogCode(orvanLogScope, rc);
        return rc;
    }
    *LastBaudrate = BaudRate;
    return ERR_NONE;
}

int32_t SetUartBaudFromRecord(const BOARD_UART_CHANNEL_PROP& record, int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendBoardChannel(args, "nBoardNo", nBoardNo, nChannelNo);
    ORVAN_LOG_SCOPE("SetUartBaudFromRecord", args.c_str());
    try {
        if (Uart(nBoardNo).configureBaud(orvan::UartBaudRateToIndex(record.BaudRate)) != ApiSuccess)
            throw std::runtime_error("Error configuring baud rate");
    } catch (const std::exception& error) {
        ORVAN_LOG(LOG_LEVEL_ERROR, error.what());
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t UpdateNMEAMessages(int boardno, int chn_no)
{
    return SendReceiverText("UpdateNMEAMessages", boardno, chn_no, false);
}

int32_t UpdateReceiverDynamics(int boardno, int chn_no)
{
    return SendReceiverText("UpdateReceiverDynamics", boardno, chn_no, true);
}

int32_t UpdateUart(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("UpdateUart", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (nChannelNo < 0 || nChannelNo >= kUpdatedChannels)
        return ERR_INVALID_CHANNEL_NO;
    // References, not copies: the rate the baud step stores in LastBaudRate must still be in the
    // record at the next update.
    BOARD_PROP& board = BoardProps[nBoardNo];
    BOARD_UART_CHANNEL_PROP& record = board.channels.uart[nChannelNo];
    const UartFrameLayout layout = Board(nBoardNo).isDLVBoard() ? UartFrameLayout::DLV : UartFrameLayout::Standard;
    // A failure raised inside the baud step (an unknown rate of the UART's
    // configuration, a back end without device) ends that step only.
    int32_t result = Guarded(orvanLogScope, [&] {
        // The two layouts take the rate from different places: DLV from the channel's record,
        // standard from the board's timing setting OptionGPSUart, which goes through RateOf.
        return layout == UartFrameLayout::DLV
                   ? SetUartBaudFromRecord(record, nBoardNo, nChannelNo)
                   : setGPSUARTBaudRate(nBoardNo, nChannelNo, RateOf(board.AcqProp.Timing.OptionGPSUart),
                                        &record.LastBaudRate);
    });
    LogCode(orvanLogScope, result);
    // Outside this mode neither sentences nor dynamics are sent, so stored values for them have no
    // effect.
    if (record.Mode == kModeNMEA) {
        const int32_t nmea = Guarded(orvanLogScope, [&] { return UpdateNMEAMessages(nBoardNo, nChannelNo); });
        LogCode(orvanLogScope, nmea);
        result = CombineResults(result, nmea);
        const int32_t dynamics =
            Guarded(orvanLogScope, [&] { return UpdateReceiverDynamics(nBoardNo, nChannelNo); });
        LogCode(orvanLogScope, dynamics);
        result = CombineResults(result, dynamics);
    }
    // This has to come last, because the baud tests set the counter code to 0 and would overwrite
    // a counter set before them.
    const int32_t counter = Guarded(orvanLogScope, [&] {
        return ConfigureUartSyncCounter(Uart(nBoardNo), layout, static_cast<uint32_t>(record.SyncCounter));
    });
    LogCode(orvanLogScope, counter);
    return CombineResults(result, counter);
}

int32_t ParamUpdateChannelUART(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_FUNC_CALLS)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("ParamUpdateChannelUART", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // Every number outside the records is refused before it indexes one.
    if (!IsBoardRecordIndex(nBoardNo)) {
        LogCode(orvanLogScope, ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Start Update Loop");
    // The smaller of the board's count and 4: a count of 6 gives 4, a count of 2 gives 2. The
    // comparison is unsigned, so the cast to int sees at most 4.
    const int count = static_cast<int>(std::min<uint32_t>(BoardProps[nBoardNo].propChannelCount[KIND_UART],
                                                          static_cast<uint32_t>(kUpdatedChannels)));
    int32_t result = ERR_NONE;
    for (int i = 0; i < count; ++i) {
        // A number that is neither a channel below the count nor 100000 matches no pass, so the
        // function returns ERR_NONE without an update.
        if (nChannelNo != i && nChannelNo != kAllChannels)
            continue;
        const int32_t rc = UpdateUart(nBoardNo, i);
        LogCode(orvanLogScope, rc);
        result = CombineResults(result, rc);
        if (nChannelNo != kAllChannels)
            break;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer done;
        done.AppendFormat(" int ReturnError = %d,", result);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "ParamUpdateChannelUART", done.c_str(), "Done ");
    }
    return result;
}
