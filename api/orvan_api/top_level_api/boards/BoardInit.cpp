/*
 * Brings an opened board into its working state through register writes, I2C chip set-up and timed
 * waits. InitBoardHighLevel checks the board, runs a common low-level sequence, finds the model's
 * function in a table, and then starts the CAN and UART parts. The model functions pass their step
 * results to a Steps object, which logs them and folds them into one code, so a failed step
 * usually does not stop the ones after it. Channel set-up and the ADC reset share the expander
 * words kept in the global board record.
 */
#include "BoardInit.h"

#include "ApiErrorCodes.h"
#include "ApiMainCAN.h"
#include "ApiMainUart.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "BoardHandlers.h"
#include "ChannelPropAi.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "Registers.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "uni_threadpool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

ORVAN_SOURCE_TAG();

namespace {

void Wait(int board, uint32_t ms) { BoardInitClock()->SettleMs(board, ms); }

} // namespace

// --- Steps and their results -----------------------------------------------------

namespace {

using namespace i2c_generic;

// A bus mask has one bit set, at 16 plus the bus number: bus 10 is 1 << 26 = 0x4000000 and bus 11
// is 1 << 27 = 0x8000000. InitOrvanCNT builds its masks the same way by shifting 0x10000, the mask
// of bus 0.
constexpr uint32_t kBus10 = 0x4000000;
constexpr uint32_t kBus11 = 0x8000000;
constexpr uint32_t kTempBus = 0x20000;
constexpr uint32_t kPowerMuxBus = 0x40000;
constexpr uint32_t kControlRegister = 0x7C;
constexpr uint32_t kRefPwmRegister = 0x140;
constexpr uint32_t kRefPwmValue = 0x100000;
constexpr uint8_t kTCA6424 = 0x44;
constexpr int kAllChannels = 100000;
constexpr uint32_t kShadowBit20 = 0x100000;

// The running result of a sequence: every step result that is not 0 is
// logged; a merged step goes through CombineResults, a (last) step replaces
// the running result whenever it is not 0.
class Steps {
public:
    Steps(int board, const char* function) : m_board(board), m_function(function) {}

    // Returns the step's own result, not the running one, so a caller can decide on the next step
    // by what just happened.
    int32_t merge(int32_t rc)
    {
        LogResultCode(rc, s_SourceTag, m_function);
        m_result = CombineResults(m_result, rc);
        return rc;
    }
    // A later warning can replace an earlier error here: 776 followed by -1 leaves -1, whereas
    // lastError would keep 776. The choice of method therefore decides which code the caller of a
    // sequence sees.
    int32_t last(int32_t rc)
    {
        LogResultCode(rc, s_SourceTag, m_function);
        m_result = CombineResultsLastNonZero(m_result, rc);
        return rc;
    }
    // Replaces the running result only when the step failed with an error.
    int32_t lastError(int32_t rc)
    {
        LogResultCode(rc, s_SourceTag, m_function);
        m_result = CombineResultsLaterError(m_result, rc);
        return rc;
    }
    int32_t result() const { return m_result; }
    int board() const { return m_board; }

private:
    int m_board;
    const char* m_function;
    int32_t m_result = ERR_NONE;
};

const BOARD_PROP& Record(int board) { return BoardProps[board]; }

uint32_t FeatureCount(int board, BoardChannelKind kind) { return Record(board).hwChannelCount[kind]; }

// Analog input channels the loops run over: the feature count, bounded by
// the channel states the record holds.
int AiChannels(int board) { return static_cast<int>(RecordChannelCount(Record(board), KIND_AI)); }
int Counters(int board) { return static_cast<int>(RecordChannelCount(Record(board), KIND_CNT)); }

// Hands out a reference into the global record, so an assignment changes the stored word but does
// not reach the chip. The chip needs its own write, such as Set_TCA6424_Data.
uint32_t& Shadow(int board, int channel) { return BoardProps[board].channelStates.ai[channel].HwShadow0; }

uint32_t Ch(int channel) { return I2C_ChannelToClkSource(channel); }

uint8_t Pins(int n) { return static_cast<uint8_t>(n); }

// The converters share a bus, so the address tells them apart: counter 0 is at 0x18 and a
// following counter at 0x1E.
uint8_t CounterDac(int counter) { return counter == 0 ? 0x18 : 0x1E; }

int32_t Tmp112(int board) { return TMP112::InitTMP112(board, 0x90, kTempBus, 0x60A0); }

// Bit 16 of a zero port word set: the expander word the low-voltage
// channels start with.
uint32_t ChannelStartWord()
{
    uint32_t port = 0;
    I2C_SetPortBits(1, 0, &port);
    return port;
}

// The front-end group of the dACC boards on bus X: the expander and the two
// converter configurations. grouped makes the four writes one step, 776
// when any of them failed.
void FrontEndGroup(Steps& steps, uint32_t bus, bool grouped, bool last)
{
    const int board = steps.board();
    // The same rule applies to the bus selection, the expander and the writes or their summary, so
    // one group enters the running result in one way.
    auto step = [&](int32_t rc) { return last ? steps.last(rc) : steps.merge(rc); };
    // I2C_WriteReg8B takes no bus argument, so the bus has to be selected before the converter
    // writes below.
    step(I2C_SetChnClkSource(board, bus));
    step(PCA9554::InitPCA9554(board, 0, bus, 0, 0));
    const struct {
        uint8_t address, reg, value;
    } writes[] = {{0x42, 2, 0xFC}, {0x42, 3, 0x07}, {0x44, 2, 0xFC}, {0x44, 3, 0x07}};
    bool failed = false;
    for (const auto& w : writes) {
        // The write comes before the failure test, so the remaining writes are still made after
        // one has failed. In grouped mode the individual codes are dropped, and a warning counts
        // as a failure as well.
        const int32_t rc = I2C_WriteReg8B(board, w.address, w.reg, w.value);
        if (grouped)
            failed = failed || rc != ERR_NONE;
        else
            step(rc);
    }
    if (grouped)
        step(failed ? static_cast<int32_t>(ERR_SET_VALUE) : static_cast<int32_t>(ERR_NONE));
}

// The power-up and internal-reference steps of the counters' AD5627R
// converters on bus 10.
void CounterDacs(Steps& steps, bool last)
{
    const int board = steps.board();
    auto step = [&](int32_t rc) { return last ? steps.last(rc) : steps.merge(rc); };
    // Two passes: the converters are powered up for all counters before the first internal
    // reference is switched on. The bus is selected again before each converter call because those
    // calls take no bus argument.
    for (int j = 0; j < Counters(board); ++j) {
        step(I2C_SetChnClkSource(board, kBus10));
        step(AD5XX7::I2C_PowerUpDownAD5627R(board, CounterDac(j), 2, true));
    }
    for (int j = 0; j < Counters(board); ++j) {
        step(I2C_SetChnClkSource(board, kBus10));
        step(AD5XX7::I2C_SetIntRefAD5627R(board, CounterDac(j), 2, true));
    }
}

// The expanders of the dACC boards' channels on bus 10 and the control-bit
// pulse with the range expander (every step (last)).
void DaccChannelExpanders(Steps& steps)
{
    const int board = steps.board();
    steps.last(I2C_SetChnClkSource(board, kBus10));
    for (int i = 0; i < AiChannels(board); ++i)
        steps.last(PCA9535::InitPCA9535(board, Pins(i), kBus10, 0, 0));
    // The string lists the levels the control bit takes in turn, so bit 5 goes high and then low
    // and ends cleared. InitOrvan_HV passes "1" and "0" separately to keep the bit high over
    // several steps.
    steps.last(Registers_WriteBitSequence(board, 1, kControlRegister, 0x20, "10", 10));
    steps.last(PCA9554::InitPCA9554(board, 1, kBus10, 0, 0));
    steps.last(PCA9554::SetPCA9554(board, 1, kBus10, 1, 0x05));
}

// A whole decimal number with an optional sign that fits the potentiometer's
// wiper (0 to 255).
bool ParseWholeNumber(const std::string& text, long* value)
{
    // On false the output value is left unchanged, so callers must test the result before using
    // it.
    if (text.empty())
        return false;
    // A sign alone is refused, since no digit follows it. With a sign, "+12" gives 12 and "-0"
    // gives 0, while "-5" passes the digit test and fails the range test further down.
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    // strtol would skip leading blanks and stop at the first foreign character, so " 12" and "12x"
    // have to be refused here.
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < 0 || parsed > 255)
        return false;
    *value = parsed;
    return true;
}

// Shared by both 7402-MULTI variants, which differ in the toggle mask and the final wait. The
// expander words change while the control bits are high, and the order of writes and waits forms
// the pulse, so steps must not be swapped. Expander failures are merged and the reset goes on; a
// failed control register access ends it and its error replaces what was merged before.
int32_t AdcReset(int board, uint32_t mask, uint32_t finalWaitMs, const char* function)
{
    Steps steps(board, function);
    const uint32_t handle = Record(board).handle;
    const int channels = AiChannels(board);
    std::deque<uint32_t> saved;
    for (int i = 0; i < channels; ++i) {
        saved.push_back(Shadow(board, i));
        // With mask 0x008400, a stored word 0x108400 becomes 0x000000 here and is written back as
        // 0x108400 later. A stored word 0 becomes 0x008400 and comes back as 0x100000, because bit
        // 20 is set on the way back whatever it was before.
        Shadow(board, i) = (Shadow(board, i) ^ mask) & ~kShadowBit20;
        steps.merge(Set_TCA6424_Data(board, kTCA6424, Ch(i), Shadow(board, i)));
    }
    uint32_t control = 0;
    // Keeps the value last written, so each later step changes one bit of it without reading the
    // register again. Starting from 0, the writes are 0x20, 0x80000020, 0x80000000 and 0, and
    // other bits keep the state first read.
    auto write = [&](uint32_t value) {
        control = value;
        return DevRegWrite(handle, 1, kControlRegister, control) == ApiSuccess;
    };
    const auto failed = [&] {
        LogResultCode(ERR_INTERNAL_ERROR, s_SourceTag, function);
        return static_cast<int32_t>(ERR_INTERNAL_ERROR);
    };
    if (DevRegRead(handle, 1, kControlRegister, &control) != ApiSuccess || !write(control | 0x20))
        return failed();
    Wait(board, 10);
    if (!write(control | 0x80000000u))
        return failed();
    // The words were queued in channel order and are taken from the front in the same order, so
    // each channel gets its own word back.
    for (int i = 0; i < channels; ++i) {
        Shadow(board, i) = saved.front() | kShadowBit20;
        saved.pop_front();
        steps.merge(Set_TCA6424_Data(board, kTCA6424, Ch(i), Shadow(board, i)));
    }
    if (!write(control & ~0x20u))
        return failed();
    Wait(board, 10);
    if (!write(control & ~0x80000000u))
        return failed();
    if (finalWaitMs)
        Wait(board, finalWaitMs);
    return steps.result();
}

// The bring-up function of each kind of the model rows.
struct InitRow {
    board_model::InitKind kind;
    InitFunc function;
    const char* functionName;
};

// Spells the function name once for both the pointer and the log text, so the two cannot drift
// apart.
#define ORVAN_INIT_ROW(kind, function) {board_model::InitKind::kind, &function, #function}
// Rows are matched by kind, so their order carries no meaning. A kind without a row has no
// bring-up function, and InitBoardHighLevel then reports the board as unknown; a new kind
// therefore needs a row here.
const InitRow sMap[] = {
    ORVAN_INIT_ROW(Dacc7402, InitOrvan_7402dACC),
    ORVAN_INIT_ROW(Dstg7402, InitOrvan_7402dSTG),
    ORVAN_INIT_ROW(Multi7402, InitOrvan_7402MULTI),
    ORVAN_INIT_ROW(Dacc5216, InitOrvan_5216dACC),
    ORVAN_INIT_ROW(Hv, InitOrvan_HV),
    ORVAN_INIT_ROW(Lv3120L1B, InitOrvan_3120LV_L1B),
    ORVAN_INIT_ROW(Lv3120, InitOrvan_3120LV),
    ORVAN_INIT_ROW(Family5202, InitOrvan_5202_Family),
    ORVAN_INIT_ROW(Power52xx, InitOrvan_52xx_Power),
    ORVAN_INIT_ROW(AvalonDev, InitOrvan_Avalon_Dev),
    ORVAN_INIT_ROW(Cnt, InitOrvanCNT),
    ORVAN_INIT_ROW(Base, InitOrvanBase),
    ORVAN_INIT_ROW(Dio64, InitOrvan_DIO64),
    ORVAN_INIT_ROW(Di48, InitOrvan_DI48),
    ORVAN_INIT_ROW(Can, InitOrvanCAN),
};
#undef ORVAN_INIT_ROW

// The bring-up function of a model the board name names whole, or null.
InitFunc InitFuncOf(const board_model::Match& model)
{
    const board_model::InitKind kind = model.whole().init;
    for (const InitRow& row : sMap) {
        if (row.kind == kind) {
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "_get_InitFunc", "", row.functionName);
            return row.function;
        }
    }
    return nullptr;
}

} // namespace

// --- Entry point and table ----------------------------------------------------

InitFunc _get_InitFunc(const char* szBoardName)
{
    if (!szBoardName)
        return nullptr;
    return InitFuncOf(board_model::Find(szBoardName));
}

int32_t InitBoardHighLevel(int nBoardNo)
{
    // Only results above 0 stop the bring-up; a warning from the check lets it continue.
    const int32_t check = CheckTargetBoardId(nBoardNo);
    if (check > 0) {
        LogResultCode(check, s_SourceTag, "InitBoardHighLevel");
        return check;
    }
    Steps steps(nBoardNo, "InitBoardHighLevel");
    // Runs before the model is looked up, so a board with an unknown name has already had this
    // sequence when 257 is returned. Its result is not part of that answer.
    steps.merge(InitGenericOrvanLowLevel(nBoardNo));
    const InitFunc function = InitFuncOf(BoardModelOf(nBoardNo));
    if (!function) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "InitBoardHighLevel", "",
                       "Unknown BoardName. No InitFunction Associated with Board.");
        LogResultCode(ERR_BOARD_INIT_FAIL, s_SourceTag, "InitBoardHighLevel");
        return ERR_BOARD_INIT_FAIL;
    }
    // A failing model function does not hold back the CAN and UART steps. The CAN call is made
    // even for a channel count of 0, while the UART call depends on the count.
    steps.merge(function(nBoardNo));
    steps.merge(InternalInitCAN(nBoardNo, FeatureCount(nBoardNo, KIND_CAN)));
    if (FeatureCount(nBoardNo, KIND_UART) != 0)
        steps.merge(InternalInitDmaUart(nBoardNo));
    return steps.result();
}

// Sets up expanders 4 and 2 on bus 10 for every model. InitOrvan_DIO64 relies on this: it writes
// to expander 2 without initialising it first.
int32_t InitGenericOrvanLowLevel(int nBoardNo)
{
    Steps steps(nBoardNo, "InitGenericOrvanLowLevel");
    steps.merge(I2C_SetChnClkSource(nBoardNo, kBus10));
    steps.merge(PCA9554::InitPCA9554(nBoardNo, 4, kBus10, 0x00, 0x00));
    steps.merge(PCA9554::SetPCA9554(nBoardNo, 4, kBus10, 1, 0xFF));
    steps.merge(PCA9554::InitPCA9554(nBoardNo, 2, kBus10, 0x1F, 0x00));
    return steps.result();
}

// Leaves bus 10 selected, so a model function that goes on with another bus has to select that one
// itself. The model functions that call this do so before their other steps.
int32_t initDisableLM73AlertPin(int nBoardNo)
{
    Steps steps(nBoardNo, "initDisableLM73AlertPin");
    steps.merge(I2C_SetChnClkSource(nBoardNo, kBus10));
    steps.merge(I2C_WriteReg8B(nBoardNo, 0x92, 1, 0x50));
    return steps.result();
}

void initRefPwmRegister(int nBoardNo)
{
    // Boards brought up in parallel pass the reference write and its settling
    // time one at a time.
    static std::mutex refPwmMutex;
    // The lock is held through the wait, so the boards queue up: four boards started together need
    // at least 4 * 75 = 300 ms for this step.
    std::lock_guard<std::mutex> lock(refPwmMutex);
    // The function returns nothing, so a failed write shows up in the log but not in the bring-up
    // result of the caller.
    if (!BoardRegWrite(nBoardNo, 1, kRefPwmRegister, kRefPwmValue))
        LogResultCode(ERR_SET_VALUE, s_SourceTag, "initRefPwmRegister");
    Wait(nBoardNo, 75);
}

// --- Model functions --------------------------------------------------------------

int32_t InitOrvanBase(int boardno)
{
    Steps steps(boardno, "InitOrvanBase");
    steps.merge(initDisableLM73AlertPin(boardno));
    steps.merge(I2C_SetChnClkSource(boardno, kBus11));
    steps.merge(PCA9554::InitPCA9554(boardno, 0, kBus11, 0, 0));
    steps.merge(PCA9554::SetPCA9554(boardno, 0, kBus11, 1, 0xFF));
    return steps.result();
}

int32_t InitOrvanCAN(int boardno)
{
    Steps steps(boardno, "InitOrvanCAN");
    steps.merge(initDisableLM73AlertPin(boardno));
    steps.last(I2C_SetChnClkSource(boardno, kBus10));
    steps.last(PCA9554::InitPCA9554(boardno, 3, kBus10, 0, 0));
    return steps.result();
}

int32_t InitOrvanCNT(int boardno)
{
    Steps steps(boardno, "InitOrvanCNT");
    steps.merge(initDisableLM73AlertPin(boardno));
    // Each counter's converter sits on a bus of its own, so the address stays 0x18 and the mask
    // moves: counter 0 uses 0x10000 and counter 1 uses 0x20000. CounterDacs does the opposite,
    // with one bus and two addresses.
    for (int j = 0; j < Counters(boardno); ++j) {
        steps.last(I2C_SetChnClkSource(boardno, 0x10000u << j));
        steps.last(AD5XX7::I2C_PowerUpDownAD5627R(boardno, 0x18, 2, true));
    }
    for (int j = 0; j < Counters(boardno); ++j) {
        steps.last(I2C_SetChnClkSource(boardno, 0x10000u << j));
        steps.last(AD5XX7::I2C_SetIntRefAD5627R(boardno, 0x18, 2, true));
    }
    steps.last(I2C_SetChnClkSource(boardno, kBus10));
    steps.last(PCA9554::InitPCA9554(boardno, 6, kBus10, 0, 0));
    return steps.result();
}

int32_t InitOrvan_3120LV(int boardno)
{
    Steps steps(boardno, "InitOrvan_3120LV");
    steps.merge(initDisableLM73AlertPin(boardno));
    initRefPwmRegister(boardno);
    // Adds to the 75 ms inside initRefPwmRegister, which makes 150 ms before the channels are
    // touched. The second wait is outside the lock, so it does not delay other boards.
    Wait(boardno, 75);
    for (int i = 0; i < AiChannels(boardno); ++i) {
        steps.merge(Set_TCA6424_Direction(boardno, kTCA6424, Ch(i), 0));
        // The data word is written even if the direction write failed; both results are merged.
        steps.merge(Set_TCA6424_Data(boardno, kTCA6424, Ch(i), ChannelStartWord()));
    }
    steps.last(board_handlers::UpdateCMR(boardno, kAllChannels));
    steps.last(board_handlers::UpdateCTrim(boardno, kAllChannels));
    return steps.result();
}

int32_t InitOrvan_3120LV_L1B(int boardno)
{
    Steps steps(boardno, "InitOrvan_3120LV_L1B");
    steps.merge(initDisableLM73AlertPin(boardno));
    // Writes the reference directly instead of through initRefPwmRegister, so this model does not
    // queue for the lock and waits its 150 ms in one piece.
    if (!BoardRegWrite(boardno, 1, kRefPwmRegister, kRefPwmValue))
        LogResultCode(ERR_SET_VALUE, s_SourceTag, "InitOrvan_3120LV_L1B");
    Wait(boardno, 150);
    for (int i = 0; i < AiChannels(boardno); ++i) {
        // Here the data word depends on a direction result of exactly 0, so even a warning skips
        // it for that channel.
        if (steps.merge(Set_TCA6424_Direction(boardno, kTCA6424, Ch(i), 0)) == ERR_NONE)
            steps.merge(Set_TCA6424_Data(boardno, kTCA6424, Ch(i), ChannelStartWord()));
    }
    steps.merge(PCA9554::InitPCA9554(boardno, 1, kBus11, 0, 0));
    steps.merge(PCA9554::SetPCA9554(boardno, 1, kBus11, 1, 0x00));
    steps.merge(PCA9554::InitPCA9554(boardno, 3, kBus11, 0, 0));
    steps.merge(PCA9554::SetPCA9554(boardno, 3, kBus11, 1, 0x00));
    // Expander 3 goes from 0x00 to 0x3F and back to 0x00 with 10 ms before and during the high
    // phase, so its six low outputs see one pulse.
    Wait(boardno, 10);
    steps.merge(PCA9554::SetPCA9554(boardno, 3, kBus11, 1, 0x3F));
    Wait(boardno, 10);
    steps.merge(PCA9554::SetPCA9554(boardno, 3, kBus11, 1, 0x00));
    steps.merge(DAC7678::PowerUpDownDAC7678(boardno, 2, kBus11, 8, 0));
    steps.merge(DAC7678::SetIntRefDAC7678(boardno, 2, kBus11, true));
    steps.merge(board_handlers::UpdateCMR(boardno, kAllChannels));
    steps.merge(board_handlers::UpdateCTrim(boardno, kAllChannels));
    return steps.result();
}

int32_t InitOrvan_5202_Family(int boardno)
{
    Steps steps(boardno, "InitOrvan_5202_Family");
    constexpr uint32_t kBus = 0x10000;
    // A warning still lets the pulse run; an error skips both data writes and their waits. The
    // pulse raises bits 0 to 15 and bit 20 (0x10FFFF) for 10 ms and then clears the whole word.
    if (steps.merge(Set_TCA6424_Direction(boardno, kTCA6424, kBus, 0)) <= 0) {
        steps.merge(Set_TCA6424_Data(boardno, kTCA6424, kBus, 0x10FFFF));
        Wait(boardno, 10);
        steps.merge(Set_TCA6424_Data(boardno, kTCA6424, kBus, 0x000000));
        Wait(boardno, 10);
    }
    steps.merge(Tmp112(boardno));
    steps.merge(board_handlers::IdLedOn(boardno, 0, 2));
    return steps.result();
}

int32_t InitOrvan_5216dACC(int boardno)
{
    Steps steps(boardno, "InitOrvan_5216dACC");
    steps.merge(initDisableLM73AlertPin(boardno));
    DaccChannelExpanders(steps);
    // The group on the first bus reports one summary code for its writes, while the second group
    // merges each write's own code.
    FrontEndGroup(steps, 0x10000, true, true);
    FrontEndGroup(steps, 0x100000, false, false);

    // The front-end groups left another bus selected, so bus 10 is chosen again for the channel
    // expanders.
    steps.last(I2C_SetChnClkSource(boardno, kBus10));
    const int channels = AiChannels(boardno);
    std::vector<uint16_t> ports(static_cast<size_t>(channels), 0);
    // Clears bits 12 and 13 on all channels before the first potentiometer is written, and keeps
    // the port words as read. For a port word 0x1234 this writes 0x0234.
    for (int i = 0; i < channels; ++i) {
        steps.merge(PCA9535::GetPCA9535InputPort(boardno, Pins(i), kBus10, &ports[i]));
        steps.merge(PCA9535::SetPCA9535OutputPort(boardno, Pins(i), kBus10, ports[i] & 0xCFFF));
    }
    for (int i = 0; i < channels; ++i) {
        // I2C_SetAD5245 gets no channel, so the channel is picked by raising its bits 12 and 13
        // while the others are low. The word 0x1234 goes out as 0x3234, and as 0x0234 again after
        // the write; leaving out that second step would keep two channels picked at once.
        steps.merge(PCA9535::SetPCA9535OutputPort(boardno, Pins(i), kBus10, ports[i] | 0x3000));
        char target[64];
        // Board 3 and channel 2 give "BoardId03/BaseEEPROM/BaseCal/AI2/CMR", with the board number
        // padded to two digits.
        std::snprintf(target, sizeof target, "BoardId%02d/BaseEEPROM/BaseCal/AI%01u/CMR", boardno,
                      static_cast<unsigned>(i));
        std::string text;
        long value = 0;
        // A setting that cannot be read leaves the potentiometer as it is;
        // one that is no whole number from 0 to 255 does too and counts as a
        // failed read.
        if (steps.merge(nested::GetParamXML_str(target, "ID0", text)) <= 0) {
            if (ParseWholeNumber(text, &value))
                steps.merge(I2C_SetAD5245(boardno, 1, static_cast<uint8_t>(value)));
            else
                steps.merge(ERR_GET_VALUE);
        }
        steps.merge(PCA9535::SetPCA9535OutputPort(boardno, Pins(i), kBus10, ports[i] & 0xCFFF));
    }
    // The original port words return after the last potentiometer is done, because restoring one
    // earlier could raise its bits 12 and 13 during another channel's write.
    for (int i = 0; i < channels; ++i)
        steps.merge(PCA9535::SetPCA9535OutputPort(boardno, Pins(i), kBus10, ports[i]));
    CounterDacs(steps, false);
    return steps.result();
}

int32_t InitOrvan_52xx_Power(int boardno)
{
    Steps steps(boardno, "InitOrvan_52xx_Power");
    std::vector<int> channels;
    steps.merge(GetPowerChannelList(&channels, boardno, kAllChannels));
    for (int c : channels) {
        // The power channels use the same expander address on the same bus, so the multiplexer
        // must point at the channel first. An error at this or a later step skips the rest of this
        // channel, since it would build on a failed step; the next channel is still tried, and
        // warnings do not skip.
        if (steps.merge(PCA9546::selectChannel(boardno, 0xE0, kPowerMuxBus, PowerChannelIndex(c))) > 0)
            continue;
        if (steps.merge(Set_TCA6424_Direction(boardno, kTCA6424, kPowerMuxBus, 0xF00000)) > 0)
            continue;
        if (steps.merge(board_handlers::UpdateCMR(boardno, c)) > 0)
            continue;
        steps.merge(board_handlers::UpdateCTrim(boardno, c));
    }
    steps.merge(Tmp112(boardno));
    return steps.result();
}

int32_t InitOrvan_7402MULTI(int boardno)
{
    // The variant is the base model's.
    switch (board_model::FindByBaseModel(Record(boardno).identity.baseModelId).multiVariant) {
    case board_model::Multi7402Variant::Std:
        return InitOrvan_7402MULTI_STD(boardno);
    case board_model::Multi7402Variant::CustA:
        return InitOrvan_7402MULTI_CustA(boardno);
    case board_model::Multi7402Variant::None:
        break;
    }
    // Reached for a base model without a variant; no hardware has been written by this function at
    // that point.
    LogResultCode(ERR_INTERNAL_ERROR, s_SourceTag, "InitOrvan_7402MULTI");
    return ERR_INTERNAL_ERROR;
}

int32_t InitOrvan_7402MULTI_STD(int boardno)
{
    Steps steps(boardno, "InitOrvan_7402MULTI_STD");
    steps.merge(initDisableLM73AlertPin(boardno));
    initRefPwmRegister(boardno);
    Wait(boardno, 75);
    const int channels = AiChannels(boardno);
    for (int i = 0; i < channels; ++i) {
        steps.merge(Set_TCA6424_Direction(boardno, kTCA6424, Ch(i), 0));
        // Clears the stored word without a chip write. AdcReset later takes its starting value
        // from this record, so clearing it after the reset would lose bit 20.
        Shadow(boardno, i) = 0;
        // The rest of the loop body is for the expander on channel 0's bus, so it runs once. Its
        // port steps through 0, 1, 2 and 0 with 20 ms after each, 80 ms in total.
        if (i != 0)
            continue;
        steps.merge(PCA9554::InitPCA9554(boardno, 0, Ch(0), 0, 0));
        for (uint8_t value : {0, 1, 2, 0}) {
            steps.merge(PCA9554::SetPCA9554(boardno, 0, Ch(0), 1, value));
            Wait(boardno, 20);
        }
    }
    steps.last(board_handlers::UpdateCMR(boardno, kAllChannels));
    Wait(boardno, 10);
    {
        const std::shared_ptr<IfADCReset> reset = std::make_shared<ADCReset_7402_MULTI_STD>();
        steps.merge(reset->ADCReset(boardno));
    }
    // Each channel has its own bus, so the converter address is the same for all and the bus
    // selection makes the difference.
    for (int i = 0; i < channels; ++i) {
        steps.merge(I2C_SetChnClkSource(boardno, Ch(i)));
        steps.merge(AD5XX7::I2C_PowerUpDownAD5627R(boardno, 0x1E, 2, true));
    }
    steps.merge(PCA9554::InitPCA9554(boardno, 0, Ch(0), 0xF0, 0));
    // Expanders 2 and 4 on this bus are left out; InitGenericOrvanLowLevel has already set them
    // up.
    for (uint8_t n : {0, 1, 3}) {
        steps.merge(PCA9554::InitPCA9554(boardno, n, kBus10, 0, 0));
        steps.merge(PCA9554::SetPCA9554(boardno, n, kBus10, 1, 0xFF));
    }
    // The range expander's results count like every other step's.
    for (int i = 0; i < channels; ++i)
        steps.merge(I2C_SetExpanderChannelBits(boardno, i, 1, 0));
    return steps.result();
}

int32_t InitOrvan_7402MULTI_CustA(int boardno)
{
    Steps steps(boardno, "InitOrvan_7402MULTI_CustA");
    steps.merge(initDisableLM73AlertPin(boardno));
    initRefPwmRegister(boardno);
    Wait(boardno, 75);
    const int channels = AiChannels(boardno);
    // Unlike the standard variant, this one does not clear the stored expander words, so the ADC
    // reset below starts from what the record holds.
    for (int i = 0; i < channels; ++i)
        steps.merge(Set_TCA6424_Direction(boardno, kTCA6424, Ch(i), 0));
    steps.last(board_handlers::UpdateCMR(boardno, kAllChannels));
    Wait(boardno, 10);
    {
        const std::shared_ptr<IfADCReset> reset = std::make_shared<ADCReset_7402_MULTI_S1>();
        steps.merge(reset->ADCReset(boardno));
    }
    for (int i = 0; i < channels; ++i) {
        steps.merge(I2C_SetChnClkSource(boardno, Ch(i)));
        steps.merge(AD5XX7::I2C_PowerUpDownAD5627R(boardno, 0x1E, 2, true));
    }
    return steps.result();
}

int32_t InitOrvan_7402dACC(int boardno)
{
    Steps steps(boardno, "InitOrvan_7402dACC");
    steps.merge(initDisableLM73AlertPin(boardno));
    DaccChannelExpanders(steps);
    FrontEndGroup(steps, 0x10000, true, true);
    FrontEndGroup(steps, 0x100000, true, true);
    steps.last(board_handlers::UpdateCMR(boardno, kAllChannels));
    // The last non-zero result wins for the converters as well, unlike in InitOrvan_5216dACC,
    // which merges them.
    CounterDacs(steps, true);
    return steps.result();
}

int32_t InitOrvan_7402dSTG(int boardno)
{
    Steps steps(boardno, "InitOrvan_7402dSTG");
    steps.merge(initDisableLM73AlertPin(boardno));
    steps.last(Registers_WriteBitSequence(boardno, 1, kControlRegister, 0x20, "10", 10));
    steps.last(I2C_SetChnClkSource(boardno, kBus10));
    steps.last(PCA9554::InitPCA9554(boardno, 1, kBus10, 0, 0));
    for (int i = 0; i < AiChannels(boardno); ++i)
        steps.last(PCA9535::InitPCA9535(boardno, Pins(i), kBus10, 0, 0));
    steps.last(I2C_SetChnClkSource(boardno, kBus11));
    // One expander on bus 11 serves two analog inputs: 16 inputs give expanders 0 to 7. An odd
    // count is rounded down.
    const int halves = static_cast<int>(Record(boardno).propChannelCount[KIND_AI] / 2);
    for (int n = 0; n < halves; ++n)
        steps.last(PCA9554::InitPCA9554(boardno, Pins(n), kBus11, 0, 0));
    return steps.result();
}

int32_t InitOrvan_Avalon_Dev(int boardno)
{
    Steps steps(boardno, "InitOrvan_Avalon_Dev");
    steps.merge(Tmp112(boardno));
    return steps.result();
}

int32_t InitOrvan_DI48(int boardno) { return initDisableLM73AlertPin(boardno); }

int32_t InitOrvan_DIO64(int boardno)
{
    Steps steps(boardno, "InitOrvan_DIO64");
    steps.merge(initDisableLM73AlertPin(boardno));
    steps.merge(PCA9554::SetPCA9554(boardno, 2, kBus10, 1, 0xC0));
    steps.merge(board_handlers::IdLedOn(boardno, 0, 0));
    return steps.result();
}

int32_t InitOrvan_HV(int boardno)
{
    // The number is used as an index into the board records below, so it is checked before the
    // first access.
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    Steps steps(boardno, "InitOrvan_HV");
    steps.merge(initDisableLM73AlertPin(boardno));
    // Bit 5 of the control register stays high from here until the shift register writes are done.
    // Warnings from these two control writes do not replace an earlier result.
    steps.lastError(Registers_WriteBitSequence(boardno, 1, kControlRegister, 0x20, "1", 0));
    steps.last(ShiftReg_Init(boardno, 0, 8));
    for (int i = 0; i < AiChannels(boardno); ++i)
        Shadow(boardno, i) = 0x14;
    // Channel 0's word stands for all channels, since the loop gave them the same value. The first
    // write sends 0x14 and the second, 2 ms later, 0x34; bit 5 is added for that write and not
    // stored in the record by this function.
    const uint32_t word = Shadow(boardno, 0);
    steps.last(ShiftReg_Write(boardno, kAllChannels, word, 0));
    Wait(boardno, 2);
    steps.last(ShiftReg_Write(boardno, kAllChannels, word | 0x20, 0));
    steps.lastError(Registers_WriteBitSequence(boardno, 1, kControlRegister, 0x20, "0", 0));
    return steps.result();
}

// --- ADC reset --------------------------------------------------------------------

int32_t ADCReset_7402_MULTI_STD::ADCReset(int boardno)
{
    // The mask toggles bits 10 and 15 of each expander word, and the reset ends with an extra 20
    // ms wait.
    return AdcReset(boardno, 0x008400, 20, "ADCReset_7402_MULTI_STD::ADCReset");
}

int32_t ADCReset_7402_MULTI_S1::ADCReset(int boardno)
{
    // The mask toggles bits 2, 10, 15, 22 and 23, and a final wait of 0 means that step is
    // skipped.
    return AdcReset(boardno, 0xC08404, 0, "ADCReset_7402_MULTI_S1::ADCReset");
}
