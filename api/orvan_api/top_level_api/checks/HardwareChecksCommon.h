#pragma once
// The library-wide hardware-check framework: tests and their configurations
// keyed by test type, the results a test run leaves, the result document
// (latest result per board and key) and the test runner (one test per test
// type). The document, the runner and the publisher registry
// (HardwareChecksPublisher.h) are created at start in this order and
// released at stop in the same order.
//
// The board checks behind the items "hardwarecheck", "i2ccheck" and
// "datatransfercheck" (HardwareChecks.h) run test sequences of their own;
// they neither look tests up here nor read this document.
//
// No locks: every caller holds the API mutex of the exported functions.

#include "uni_singleton.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

namespace hwtest {

// The test types, the keys of the test and publisher registries.
extern const char* const TEST_TYPE_INFO;          // "INFO"
extern const char* const TEST_TYPE_I2C;           // "I2C"
extern const char* const TEST_TYPE_DATATRANSFER;  // "DataTransfer"

// The key a test's result is stored under: target, "_:_", name
// ("Base_:_EEPROM").
std::string MakeResultKey(const std::string& target, const std::string& name);

// What one concrete test checks: which device (name) of which part of the
// board (target), the test type and the key its result goes under; the I2C
// bus the test addresses as 8 hexadecimal digits.
class IfTestConfig {
public:
    virtual ~IfTestConfig() = default;
    virtual std::string GetTarget() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetType() const = 0;
    virtual std::string GetKey() const = 0;
    virtual std::string GetSCLSource() const = 0;
};

// A configuration as plain values. The key is target + "_:_" + name, the
// key of the result the configured test publishes.
class BasicTestConfig : public IfTestConfig {
public:
    BasicTestConfig(std::string target, std::string name, std::string type, uint32_t sclSource = 0);
    std::string GetTarget() const override { return m_target; }
    std::string GetName() const override { return m_name; }
    std::string GetType() const override { return m_type; }
    std::string GetKey() const override { return MakeResultKey(m_target, m_name); }
    // "%08X" of the bus code.
    std::string GetSCLSource() const override;

private:
    std::string m_target;
    std::string m_name;
    std::string m_type;
    uint32_t m_sclSource;
};

// The configuration of the data-transfer test (type "DataTransfer").
class DataTransferConfig : public BasicTestConfig {
public:
    DataTransferConfig(std::string target, std::string name, uint32_t sclSource = 0);
};

// The configuration of the information test (type "INFO").
class InfoTestConfig : public BasicTestConfig {
public:
    InfoTestConfig(std::string target, std::string name);
};

// The configuration of the I2C test (type "I2C"): besides the bus, the
// control text the test sends with a stop ("%2X %2X": control byte, data
// byte). Empty by default, which the bus command refuses with 100007.
class I2CTestConfig : public BasicTestConfig {
public:
    I2CTestConfig(std::string target, std::string name, uint32_t sclSource, std::string controlText = "");
    const std::string& GetControlText() const { return m_controlText; }

private:
    std::string m_controlText;
};

// A test of the framework: configured, set up, then run for one board.
// Run publishes the test's result into the result document (when it
// exists) and answers the test's result code.
class IfTest {
public:
    virtual ~IfTest() = default;
    // Keeps the configuration when it is of the test's own kind, else none.
    virtual void SetConfig(std::shared_ptr<IfTestConfig> config) = 0;
    virtual int Setup(int board) = 0;
    virtual int Run(int board) = 0;
};

// The result of one test run.
class IfTestResultData {
public:
    virtual ~IfTestResultData() = default;
    virtual std::string GetTarget() const = 0;
    virtual std::string GetName() const = 0;
    // 0 when the test passed, else the code that failed it.
    virtual int32_t GetErrorCode() const = 0;
    // target + "_:_" + name.
    virtual std::string GetKey() const { return MakeResultKey(GetTarget(), GetName()); }
};

// A pass/fail result: the test's return code and the first error and first
// warning met during the run. The error code is the first error.
class DefaultResultData : public IfTestResultData {
public:
    DefaultResultData(std::string target, std::string name, int32_t returnCode, int32_t firstError,
                      int32_t firstWarning);
    std::string GetTarget() const override { return m_target; }
    std::string GetName() const override { return m_name; }
    int32_t GetErrorCode() const override { return m_firstError; }
    int32_t GetReturnCode() const { return m_returnCode; }
    int32_t GetFirstWarning() const { return m_firstWarning; }

private:
    std::string m_target;
    std::string m_name;
    int32_t m_returnCode;
    int32_t m_firstError;
    int32_t m_firstWarning;
};

// The board's date, time and temperatures at a run; never an error.
class InfoResultData : public IfTestResultData {
public:
    InfoResultData(std::string target, std::string name, std::string date, std::string time, std::string baseTemp,
                   std::string conTemp);
    std::string GetTarget() const override { return m_target; }
    std::string GetName() const override { return m_name; }
    int32_t GetErrorCode() const override { return 0; }
    const std::string& GetDate() const { return m_date; }
    const std::string& GetTime() const { return m_time; }
    const std::string& GetBaseBoardTemp() const { return m_baseTemp; }
    const std::string& GetConPanelTemp() const { return m_conTemp; }

private:
    std::string m_target;
    std::string m_name;
    std::string m_date;
    std::string m_time;
    std::string m_baseTemp;
    std::string m_conTemp;
};

// The latest result per board and key, for the life of the library.
class HardwareCheckDocument : public uni::Singleton<HardwareCheckDocument> {
public:
    HardwareCheckDocument() = default;

    // Stores the result under the board and its key, replacing an earlier
    // one; a result without a target (or none) is logged and dropped.
    void PublishTestResult(int BoardNo, std::shared_ptr<IfTestResultData> tr);
    // The stored result, or null when the board or the key has none.
    std::shared_ptr<IfTestResultData> GetTestResult(int BoardNo, const std::string& key) const;

private:
    std::map<int, std::map<std::string, std::shared_ptr<IfTestResultData>>> m_results;
};

// One entry of a registry's table: the test type, the name of its constant
// (for the log) and how the entry's object is made.
template <class T>
struct Registration {
    const char* constantName;
    const char* type;
    std::shared_ptr<T> (*make)();
};

// The factory of a table entry: a new T as the registry's kind.
template <class Base, class T>
std::shared_ptr<Base> MakeEntry()
{
    return std::make_shared<T>();
}

// The registry of the tests: "INFO", "I2C" and "DataTransfer".
class TestRunner : public uni::Singleton<TestRunner> {
public:
    using Tests = std::map<std::string, std::shared_ptr<IfTest>>;

    TestRunner();
    // Registers the table's entries in order; an entry whose type is taken
    // already is logged and skipped, the first one stays.
    explicit TestRunner(std::span<const Registration<IfTest>> table);

    // What is registered, for callers that drive a test.
    const Tests& GetTests() const { return m_tests; }

private:
    Tests m_tests;
};

// Writes the error record of a registry entry that could not be
// registered: the failure text, the argument text
// " const char* <constant> = '<type>' (0x<address>)," ("*NA*" without quotes
// for a null type) and the function name.
void LogRegistrationFailure(const char* failure, const char* function, const char* constantName, const char* type);

// Fills a registry from its table (shared by the test and publisher
// registries): each entry inserted unless its type is there already (or
// null), which is logged with the failure text under the function name.
template <class T>
void RegisterEntries(std::map<std::string, std::shared_ptr<T>>& registry, std::span<const Registration<T>> table,
                     const char* failure, const char* function)
{
    for (const Registration<T>& entry : table) {
        if (!entry.type || !registry.emplace(entry.type, entry.make()).second)
            LogRegistrationFailure(failure, function, entry.constantName, entry.type);
    }
}

} // namespace hwtest
