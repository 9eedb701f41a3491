/*
 * Implements the plain values, the result store and the test registry of the hardware-check
 * framework. TestRunner fills its map from kTests, keyed by the same type texts that the
 * configuration classes pass to their base, so a configuration's GetType() finds the matching
 * test. Results come back through HardwareCheckDocument, filed by board and then by the key from
 * MakeResultKey.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecksCommon.h"
#include "HardwareChecksDataTransfer.h"
#include "HardwareChecksInfo.h"

#include "logging.h"

#include <cinttypes>
#include <utility>

namespace hwtest {

// Constant pointers to literals need no dynamic initialization, so tables in other source files
// can use them during their own static set-up.
const char* const TEST_TYPE_INFO = "INFO";
const char* const TEST_TYPE_I2C = "I2C";
const char* const TEST_TYPE_DATATRANSFER = "DataTransfer";

std::string MakeResultKey(const std::string& target, const std::string& name) { return target + "_:_" + name; }

BasicTestConfig::BasicTestConfig(std::string target, std::string name, std::string type, uint32_t sclSource)
    : m_target(std::move(target)), m_name(std::move(name)), m_type(std::move(type)), m_sclSource(sclSource)
{
}

std::string BasicTestConfig::GetSCLSource() const
{
    // Eight digits and the terminator fit in the 16 bytes; 0x1A becomes "0000001A".
    char text[16];
    FormatString(text, sizeof text, "%08X", m_sclSource);
    return text;
}

DataTransferConfig::DataTransferConfig(std::string target, std::string name, uint32_t sclSource)
    : BasicTestConfig(std::move(target), std::move(name), TEST_TYPE_DATATRANSFER, sclSource)
{
}

InfoTestConfig::InfoTestConfig(std::string target, std::string name)
    : BasicTestConfig(std::move(target), std::move(name), TEST_TYPE_INFO)
{
}

I2CTestConfig::I2CTestConfig(std::string target, std::string name, uint32_t sclSource, std::string controlText)
    : BasicTestConfig(std::move(target), std::move(name), TEST_TYPE_I2C, sclSource),
      m_controlText(std::move(controlText))
{
}

DefaultResultData::DefaultResultData(std::string target, std::string name, int32_t returnCode, int32_t firstError,
                                     int32_t firstWarning)
    : m_target(std::move(target)), m_name(std::move(name)), m_returnCode(returnCode), m_firstError(firstError),
      m_firstWarning(firstWarning)
{
}

InfoResultData::InfoResultData(std::string target, std::string name, std::string date, std::string time,
                               std::string baseTemp, std::string conTemp)
    : m_target(std::move(target)), m_name(std::move(name)), m_date(std::move(date)), m_time(std::move(time)),
      m_baseTemp(std::move(baseTemp)), m_conTemp(std::move(conTemp))
{
}

void HardwareCheckDocument::PublishTestResult(int BoardNo, std::shared_ptr<IfTestResultData> tr)
{
    if (tr && !tr->GetTarget().empty()) {
        // The key is read before tr is emptied, because std::move is only a cast and the move
        // itself happens inside the assignment. The board's inner map is created by its first
        // result.
        m_results[BoardNo][tr->GetKey()] = std::move(tr);
        return;
    }
    LogArgBuffer args;
    args.AppendFormat(" std::string tr->GetName() = '%s',", tr ? tr->GetName().c_str() : "");
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "hwtest::HardwareCheckDocument::PublishTestResult", args.c_str(),
                   "Could not publish test: target empty");
}

std::shared_ptr<IfTestResultData> HardwareCheckDocument::GetTestResult(int BoardNo, const std::string& key) const
{
    // Uses find instead of operator[], so asking for an unknown board adds no entry. The caller
    // shares ownership: a result it holds outlives its replacement by a later publish.
    const auto board = m_results.find(BoardNo);
    if (board == m_results.end())
        return nullptr;
    const auto result = board->second.find(key);
    return result == board->second.end() ? nullptr : result->second;
}

void LogRegistrationFailure(const char* failure, const char* function, const char* constantName, const char* type)
{
    LogArgBuffer args;
    const auto address = reinterpret_cast<uintptr_t>(type);
    // A null type must not reach "%s", hence the separate branch; its address is then logged as
    // 0x0.
    if (type)
        args.AppendFormat(" const char* %s = '%s' (0x%" PRIxPTR "),", constantName, type, address);
    else
        args.AppendFormat(" const char* %s = *NA* (0x%" PRIxPTR "),", constantName, address);
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, args.c_str(), failure);
}

namespace {

// The order counts when two entries share a type, since the first one registered stays. The table
// holds factories, not objects, so each TestRunner gets tests of its own.
const Registration<IfTest> kTests[] = {
    {"TEST_TYPE_INFO", TEST_TYPE_INFO, MakeEntry<IfTest, InfoTest>},
    {"TEST_TYPE_I2C", TEST_TYPE_I2C, MakeEntry<IfTest, I2CTest>},
    {"TEST_TYPE_DATATRANSFER", TEST_TYPE_DATATRANSFER, MakeEntry<IfTest, DataTransferTest>},
};

} // namespace

TestRunner::TestRunner() : TestRunner(kTests) {}

TestRunner::TestRunner(std::span<const Registration<IfTest>> table)
{
    // A null type is refused before its factory is called, while a duplicate's object is made and
    // then discarded.
    RegisterEntries(m_tests, table, "Could not register test for ", "hwtest::TestRunner::TestRunner");
}

} // namespace hwtest
