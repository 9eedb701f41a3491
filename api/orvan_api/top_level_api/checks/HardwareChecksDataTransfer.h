#pragma once
// The transfer tests of the hardware-check framework: the data-transfer
// test (type "DataTransfer") and the I2C test (type "I2C"). They reach the
// board through the library's internal commands and I2C functions, inside
// the API lock their caller holds.
//
// hwtest::I2CTest is the framework's I2C test; the global I2CTest of
// HwCheckDeclarations.h is the declared test of the board checks. They are
// separate classes.

#include "HardwareChecksCommon.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hwtest {

class DataTransferTest : public IfTest {
public:
    void SetConfig(std::shared_ptr<IfTestConfig> config) override;
    // SRAM_Setup when the configured name contains "SRAM" (any case); 0.
    int Setup(int board) override;
    // Counts the run; 0, nothing published.
    int Run(int board) override;

    // Reads the acquisition state; an idle board's "Config" is kept as the
    // saved configuration. A failed read is logged. Answers the state
    // read's code.
    int32_t SRAM_Setup(int board);

    const std::string& GetSavedConfig() const { return m_savedConfig; }
    int GetRunCount() const { return m_runCount; }

private:
    std::shared_ptr<DataTransferConfig> m_config;
    std::string m_savedConfig;
    int m_runCount = 0;
};

class I2CTest : public IfTest {
public:
    void SetConfig(std::shared_ptr<IfTestConfig> config) override;
    int Setup(int board) override;
    // The potentiometer step when the configured name contains "CMR Poti
    // dACC" (any case), else the EEPROM step; publishes a DefaultResultData
    // and answers the step's result. The first error starts at 0 in every
    // run, the first warning is kept from earlier runs. 100010 without a
    // configuration of the I2C kind.
    int Run(int board) override;

    // Selects bus 10 ("04000000"), clears bits 12 and 13 of every channel
    // port expander's output, then per expander sets them, selects the
    // configured bus, sends the control text and clears them again. The
    // result is the last control text's, or the bus selection's without
    // expanders.
    int32_t TestCMRPoti(int board);
    // Selects the configured bus and sends the control text; its result.
    int32_t TestEEPROM(int board);

    // Records a step's code: a positive one becomes the first error while
    // there is none, a negative one the first warning while there is none;
    // 0 changes nothing.
    void Note(int32_t code);
    int32_t GetFirstError() const { return m_firstError; }
    int32_t GetFirstWarning() const { return m_firstWarning; }

private:
    void PublishResult(int board, int32_t result);

    std::shared_ptr<I2CTestConfig> m_config;
    int32_t m_firstError = 0;
    int32_t m_firstWarning = 0;
};

} // namespace hwtest
