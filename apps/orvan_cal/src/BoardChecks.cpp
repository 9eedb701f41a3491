/*
 * Runs the connector panel test as a table of steps, executed in order, each a callable that
 * answers pass or fail. The steps reach the hardware by two routes: register reads and writes
 * through integer parameters, and text items on the board's I2C target. A Run object carries the
 * target names and the failure flags from step to step. Two summary steps do little but read flags
 * left by earlier ones, and some later steps build on settings made before them, so the order of
 * the table matters. The timing steps prepare counters and registers, then let the owner's start
 * deliver the judgement.
 */
#include "BoardChecks.h"

#include "CalLog.h"
#include "CalibrationFunctions.h"
#include "HexText.h"
#include "OrvanAccess.h"
#include "OrvanCalMeasurement.h"
#include "vtpxi_api.h"

#include <cstdio>
#include <functional>
#include <thread>

namespace {

// The register access command: the byte offset in the high 16 bits, the
// register id of window 1 in the low 16 bits.
uint32_t registerWord(uint32_t offset) { return offset << 16 | 1282u; }

// Formats one byte for an I2C item, with the other three positions left as xx: 0x3F becomes "3F xx
// xx xx". The mask keeps the text at two hex digits.
std::string byteText(uint32_t byte)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X xx xx xx", byte & 0xFFu);
    return text;
}

constexpr const char* kI2cChannel = "08000000";

} // namespace

// State of a single test run, created afresh for each call so that no flag survives into the next
// board's verdict.
struct BoardChecks::Run {
    int board = 0;
    std::string prefix;  // "BrdNr: <n>"
    std::string i2c;     // the board's I2C target
    std::string counter; // the board's target, for the counter channels
    // True means failed, as for the two flags after it; the test returns 1 when this one is set.
    bool overall = false;
    // Set when the temperature step failed. It reaches the verdict only through the I2C summary
    // step.
    bool temperature = false;
    // Set when one of the loop-back steps A to D failed; the TESTS 02 summary step turns it into
    // an overall failure.
    bool tests02 = false;
    // The opposite sense: true means that the calls of the EEPROM's second read all answered 0. It
    // starts false, so the I2C summary cannot pass unless that read was made.
    bool verifyCallsOk = false;

    void log(const std::string& text) const { UNI_LOG(CAL_LOG, UNI_LOG_INFO) << prefix << text; }
};

// The owner is kept as a raw pointer and not deleted here, so it has to outlive the test runs that
// call its start.
BoardChecks::BoardChecks(std::shared_ptr<OrvanAccess> access, std::shared_ptr<CalibrationFunctions> functions,
                         OrvanCalMeasurement* owner)
    : m_access(std::move(access)), m_functions(std::move(functions)), m_owner(owner),
      m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); })
{
}

void BoardChecks::setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }

// The offset must fit in 16 bits, or its upper bits are shifted out. Offset 0x40AC gives the
// command word 0x40AC0502, as 1282 is 0x0502.
int BoardChecks::writeRegister(Run& run, uint32_t offset, uint32_t value)
{
    return m_access->setParam_i32(static_cast<uint32_t>(run.board), registerWord(offset), static_cast<int32_t>(value));
}

int BoardChecks::readRegister(Run& run, uint32_t offset, uint32_t& value)
{
    int32_t read = 0;
    const int r = m_access->getParam_i32(static_cast<uint32_t>(run.board), registerWord(offset), read);
    // Assigned even when the call failed, so the value means something only together with a result
    // of 0.
    value = static_cast<uint32_t>(read);
    return r;
}

int BoardChecks::setI2c(Run& run, const char* item, const std::string& value)
{
    return m_access->setParamStruct_Str(run.i2c, item, value);
}

int BoardChecks::getI2c(Run& run, const char* item, uint32_t& value)
{
    std::string text;
    const int r = m_access->getParamStruct_Str(run.i2c, item, text);
    // Converted whatever the call answered; callers have to check the returned code before relying
    // on the value.
    value = hexTextToInt(text);
    return r;
}

bool BoardChecks::temperature(Run& run)
{
    uint32_t t = 0;
    // Each call depends on the one before, so the chain ends at the first failure and the reading
    // is then not used.
    const bool calls = setI2c(run, "I2CCHANNEL", kI2cChannel) == 0 && setI2c(run, "CtrlByteStop", "92 00 xx xx") == 0 &&
                       setI2c(run, "CtrlNoStop", "93 xx xx xx") == 0 && getI2c(run, "WordStop", t) == 0;
    // Readings of 0 and 0xFFFF fail the step even when the calls themselves succeeded.
    return calls && t != 0 && t != 0xFFFF;
}

bool BoardChecks::expander(Run& run)
{
    bool ok = setI2c(run, "I2CCHANNEL", kI2cChannel) == 0;
    // The call stands to the left of the && so that all three writes are sent even after one has
    // failed. Swapping the operands would skip the rest.
    for (const char* value : {"70 0100 xx", "70 0200 xx", "70 0300 xx"})
        ok = setI2c(run, "CtrlWordStop", value) == 0 && ok;
    return ok;
}

// Reads four bytes, writes the same four back, reads them again and compares, so a good run leaves
// the content as it was.
bool BoardChecks::eeprom(Run& run)
{
    // The first read: its bytes are what goes back.
    uint32_t b[4] = {};
    bool readOk = setI2c(run, "CtrlWordStop", "A0 0020 xx") == 0;
    readOk = setI2c(run, "CtrlNoStop", "A1 xx xx xx") == 0 && readOk;
    // The first three bytes use the item without a stop and the fourth the one with it, which ends
    // the I2C transfer. The write-back and the second read follow the same pattern.
    for (int i = 0; i < 4; ++i)
        readOk = getI2c(run, i < 3 ? "ByteNoStop" : "ByteStop", b[i]) == 0 && readOk;

    // Writing back bytes of a failed read would overwrite the panel's
    // content with zeros or stale values: the write-back needs a good read.
    if (readOk) {
        m_sleep(std::chrono::milliseconds(5));
        setI2c(run, "CtrlWordNoStop", "A0 0020 xx");
        for (int i = 0; i < 4; ++i)
            setI2c(run, i < 3 ? "ByteNoStop" : "ByteStop", byteText(b[i]));
        // An EEPROM is busy with its internal write cycle after the transfer ends; reading at once
        // could go unanswered.
        m_sleep(std::chrono::milliseconds(50));
    }

    uint32_t c[4] = {};
    bool verifyOk = setI2c(run, "CtrlWordStop", "A0 0020 xx") == 0;
    verifyOk = setI2c(run, "CtrlNoStop", "A1 xx xx xx") == 0 && verifyOk;
    for (int i = 0; i < 4; ++i)
        verifyOk = getI2c(run, i < 3 ? "ByteNoStop" : "ByteStop", c[i]) == 0 && verifyOk;
    // Records the calls only, before the bytes are compared. A pure mismatch therefore fails this
    // step but does not by itself fail the I2C summary.
    run.verifyCallsOk = verifyOk;
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && b[i] == c[i];
    return readOk && verifyOk && same;
}

bool BoardChecks::loopBack(Run& run, uint32_t value, uint32_t expected)
{
    bool ok = writeRegister(run, 0x40AC, value) == 0;
    m_sleep(std::chrono::milliseconds(5));
    uint32_t read = 0;
    ok = readRegister(run, 0x40AC, read) == 0 && ok;
    // Only the low 16 bits are compared. The written byte is expected in both halves: 0x55 must
    // come back as 0x5555 and 0xAA as 0xAAAA.
    return ok && (read & 0xFFFFu) == expected;
}

// Here the lines are driven through the I2C expander instead of the register, and the register is
// only read: all 16 low bits must be set.
bool BoardChecks::loopBackExpander(Run& run)
{
    bool ok = setI2c(run, "I2CCHANNEL", kI2cChannel) == 0;
    ok = setI2c(run, "CtrlWordStop", "70 01FF xx") == 0 && ok;
    m_sleep(std::chrono::milliseconds(5));
    uint32_t read = 0;
    ok = readRegister(run, 0x40AC, read) == 0 && ok;
    return ok && (read & 0xFFFFu) == 0xFFFF;
}

bool BoardChecks::counters(Run& run, const char* boardCounterUsed, bool withRepeat, const char* counterUsed)
{
    const auto board = static_cast<uint32_t>(run.board);
    bool ok = true;
    // Collects failures without stopping: the call is evaluated before ok, so later settings are
    // still sent after one has failed.
    auto set = [&](const std::string& target, const char* item, const char* value) {
        ok = m_access->setParamStruct_Str(target, item, value) == 0 && ok;
    };
    if (boardCounterUsed) {
        set(run.counter + "/BoardCNT0", "Used", boardCounterUsed);
        ok = m_access->setParam_i32(board, VTPXI_CMD_UPDATE_PARAM_BOARD_CNT, 0) == 0 && ok;
    }
    for (int channel = 0; channel < 2; ++channel) {
        const std::string target = run.counter + "/CNT" + std::to_string(channel);
        set(target, "Mode", "Period");
        set(target, "Source_A", "Acq_Clk");
        if (withRepeat)
            set(target, "RepeatLastValue", "True");
        set(target, "Used", counterUsed);
        // Sent after the channel's settings, so that the update covers them.
        ok = m_access->setParam_i32(board, VTPXI_CMD_UPDATE_PARAM_CNT, channel) == 0 && ok;
    }
    ok = m_access->setParam_i32(board, VTPXI_CMD_UPDATE_PARAM_ACQ_ALL, 0) == 0 && ok;
    // Comes last because the acquisition set-up has to see the channel settings made above.
    ok = m_functions->setupAcquisition(run.board) == 0 && ok;
    return ok;
}

// Steps 03 A to C differ in the control word, which goes to both 0x4000 and 0x4004. Only A
// switches the board counter off; B and C pass nullptr and leave it as they find it.
bool BoardChecks::period(Run& run, bool boardCounterOff, uint32_t control)
{
    // Only the register writes and the check decide these steps.
    counters(run, boardCounterOff ? "False" : nullptr, true, "True");
    bool ok = true;
    for (const auto& [offset, value] : {std::pair<uint32_t, uint32_t>{0x0020, 0x92000009},
                                        {0x0028, 0x01000005},
                                        {0x00D8, 0x00B0B0B0},
                                        {0x4000, control},
                                        {0x4004, control}})
        ok = writeRegister(run, offset, value) == 0 && ok;
    // start stands first in the expression, so the measurement runs even when a register write
    // failed, though the step then fails anyway.
    return m_owner->start(1) == 0 && ok;
}

// Unlike in the period steps, a failed counter setting fails this one. The board counter is
// switched on again here after step 03 A turned it off.
bool BoardChecks::irig04(Run& run)
{
    bool ok = counters(run, "True", false, "True");
    for (const auto& [offset, value] :
         {std::pair<uint32_t, uint32_t>{0x00E0, 0xB6}, {0x00BC, 0x00081100}, {0x40B0, 1}, {0x0044, 0},
          {0x00D0, 0x03330800}, {0x00D4, 0x1D5A}, {0x00AC, 0x00100000}, {0x00CC, 0}, {0x0060, 0x048A4040},
          {0x0064, 0x00402C1D}})
        ok = writeRegister(run, offset, value) == 0 && ok;
    return m_owner->start(2) == 0 && ok;
}

bool BoardChecks::test05(Run& run)
{
    for (const auto& [offset, value] : {std::pair<uint32_t, uint32_t>{0x00E0, 0},
                                        {0x00BC, 0x00081102},
                                        {0x40B0, 0},
                                        {0x0044, 0xB6000000}})
        writeRegister(run, offset, value);
    uint32_t read = 0;
    for (int i = 0; i < 6; ++i) {
        m_sleep(std::chrono::milliseconds(1000));
        readRegister(run, 0x00BC, read);
        // The mask keeps the low 19 bits. The value written above, 0x00081102, masks to 0x1102, so
        // merely reading it back does not pass: the bits of 0x50000 must also have appeared,
        // giving 0x51102.
        if ((read & 0x7FFFFu) == 0x51102)
            break;
    }
    // read still holds the last poll's value, so this tells an early exit from six fruitless
    // polls. A pass takes at least one second and a failure about six.
    return (read & 0x7FFFFu) == 0x51102;
}

// Steps 06 A and B share this set-up and differ only in the value for register 0x0024 and in the
// check number given to the owner. The two CNT channels are switched off, and the board counter is
// on.
bool BoardChecks::irig06(Run& run, uint32_t register24, int check)
{
    bool ok = counters(run, "True", false, "False");
    for (const auto& [offset, value] :
         {std::pair<uint32_t, uint32_t>{0x0020, 0x9200270F}, {0x0028, 0x01001388}, {0x0044, 0xB0000000},
          {0x0024, register24}, {0x002C, 0x01000000}, {0x0060, 0x048A0091}, {0x0064, 0x00402025}})
        ok = writeRegister(run, offset, value) == 0 && ok;
    return m_owner->start(check) == 0 && ok;
}

int BoardChecks::runBaseConnectorPanelProductionTest(int board)
{
    Run run;
    run.board = board;
    run.prefix = "BrdNr: " + std::to_string(board);
    run.counter = "BoardId" + std::to_string(board);
    run.i2c = run.counter + "/I2C";

    std::string version;
    // The version is only logged; a failed read leaves it empty and does not touch the verdict.
    if (m_access->getParamXML_Str(run.counter + "/BaseEEPROM/BoardInfo", "BaseVersion", version) != 0)
        version.clear();
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "BaseVersion: " << version;
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "BASE CONNECTOR PANEL PRODUCTION TEST for BoardNr: " << board;

    // Names the flag that a failing step sets. Temperature and Tests02 do not fail the test
    // directly; the summary steps further down the table do that.
    enum class Effect { Overall, Temperature, Tests02 };
    struct Step {
        std::function<bool()> passes;
        const char* failure;
        Effect effect;
        const char* pass; // nullptr: no line on a pass
    };
    // The lambdas capture run by reference and execute only in the loop below, so the summary
    // steps see the flags as the earlier steps left them. A summary moved above its steps would
    // miss their failures.
    const Step steps[] = {
        {[&] { return temperature(run); }, " Test Panel TEMPERATURE TEST FAILED", Effect::Temperature, nullptr},
        {[&] { return expander(run); }, " Test Panel I2C Expander Adjust FAILED", Effect::Overall, nullptr},
        {[&] { return eeprom(run); }, " Test Panel EEPROM TEST FAILED", Effect::Overall, nullptr},
        {[&] { return !run.temperature && run.verifyCallsOk; }, " Test Panel I2C TESTS FAILED", Effect::Overall,
         " Test Panel I2C TESTS PASSED"},
        {[&] {
             // Only step A writes this register, so B and C rely on A having run before them.
             bool ok = writeRegister(run, 0x40A4, 0xFF) == 0;
             return loopBack(run, 0, 0x0000) && ok;
         },
         " Test Panel TESTS 02 [A] FAILED", Effect::Tests02, nullptr},
        {[&] { return loopBack(run, 0x55, 0x5555); }, " Test Panel TESTS 02 [B] FAILED", Effect::Tests02, nullptr},
        {[&] { return loopBack(run, 0xAA, 0xAAAA); }, " Test Panel TESTS 02 [C] FAILED", Effect::Tests02, nullptr},
        {[&] { return loopBackExpander(run); }, " Test Panel TESTS 02 [D] FAILED", Effect::Tests02, nullptr},
        {[&] { return !run.tests02; }, " Test Panel TESTS 02 FAILED", Effect::Overall, " Test Panel TESTS 02 PASSED"},
        {[&] { return period(run, true, 0x04804040); }, " Test Panel PERIOD TEST 03 A FAILED", Effect::Overall,
         " Test Panel PERIOD TEST 03 A PASSED"},
        {[&] { return period(run, false, 0x04814040); }, " Test Panel PERIOD TEST 03 B FAILED", Effect::Overall,
         " Test Panel PERIOD TEST 03 B PASSED"},
        {[&] { return period(run, false, 0x04824040); }, " Test Panel PERIOD TEST 03 C FAILED", Effect::Overall,
         " Test Panel PERIOD TEST 03 C PASSED"},
        {[&] { return irig04(run); }, " Test Panel IRIG TEST 04 FAILED", Effect::Overall,
         " Test Panel IRIG TEST 04 PASSED"},
        {[&] { return test05(run); }, " Test Panel TEST 05 FAILED", Effect::Overall, " Test Panel TEST 05 PASSED"},
        {[&] { return irig06(run, 0x90000000, 3); }, " Test Panel IRIG TEST 06 A FAILED", Effect::Overall,
         " Test Panel IRIG TEST 06 A PASSED"},
        {[&] { return irig06(run, 0x91000000, 4); }, " Test Panel IRIG TEST 06 B FAILED", Effect::Overall,
         " Test Panel IRIG TEST 06 B PASSED"},
    };
    // No failure ends the loop. If only the temperature step fails, it sets run.temperature, the
    // I2C summary then fails and sets run.overall, and the method returns 1 after the remaining
    // steps have run.
    for (const Step& step : steps) {
        if (step.passes()) {
            if (step.pass)
                run.log(step.pass);
            continue;
        }
        run.log(step.failure);
        switch (step.effect) {
        case Effect::Overall: run.overall = true; break;
        case Effect::Temperature: run.temperature = true; break;
        case Effect::Tests02: run.tests02 = true; break;
        }
    }
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-----> BASE CONNECTOR PANEL PRODUCTION TEST " << (run.overall ? "FAILED" : "PASSED")
                                   << ": BoardNr: " << board;
    return run.overall ? 1 : 0;
}
