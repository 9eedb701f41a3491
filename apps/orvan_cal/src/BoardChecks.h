#pragma once
// The production test of a base board's connector panel: the panel's
// temperature sensor, I/O expander and EEPROM on its I2C bus, the loop-back
// of its digital lines, and what its counter and timing inputs measure
// under fixed register settings. One log line per step, one verdict.
//
// The test writes registers and the panel's EEPROM of whatever board it is
// given; the caller's check of the request's board type is its only guard.

#include "AI_Calibration.h"

#include <cstdint>
#include <memory>
#include <string>

class CalibrationFunctions;
class OrvanAccess;
class OrvanCalMeasurement;

class BoardChecks {
public:
    BoardChecks(std::shared_ptr<OrvanAccess> access, std::shared_ptr<CalibrationFunctions> functions,
                OrvanCalMeasurement* owner);

    // 0 when every step passed, else 1. Every step runs, whatever failed.
    int runBaseConnectorPanelProductionTest(int board);

    // The pauses between the steps' calls (tests run them at once).
    void setSleeper(Sleeper sleeper);

private:
    struct Run;
    bool temperature(Run& run);
    bool expander(Run& run);
    bool eeprom(Run& run);
    bool loopBack(Run& run, uint32_t value, uint32_t expected);
    bool loopBackExpander(Run& run);
    bool period(Run& run, bool boardCounterOff, uint32_t control);
    bool irig04(Run& run);
    bool test05(Run& run);
    bool irig06(Run& run, uint32_t register24, int check);

    // Counter channel settings, the updates and the measurement set-up
    // shared by the counter steps; true when every call answered 0.
    // boardCounterUsed nullptr leaves the board counter alone.
    bool counters(Run& run, const char* boardCounterUsed, bool withRepeat, const char* counterUsed);
    int writeRegister(Run& run, uint32_t offset, uint32_t value);
    int readRegister(Run& run, uint32_t offset, uint32_t& value);
    int setI2c(Run& run, const char* item, const std::string& value);
    int getI2c(Run& run, const char* item, uint32_t& value);

    std::shared_ptr<OrvanAccess> m_access;
    std::shared_ptr<CalibrationFunctions> m_functions;
    OrvanCalMeasurement* m_owner;
    Sleeper m_sleep;
};
