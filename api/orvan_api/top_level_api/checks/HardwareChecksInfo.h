#pragma once
// The information test of the hardware-check framework (type "INFO"): the
// date and time of the run and the board's two temperatures, published as
// an InfoResultData. The date comes from the checks' clock (CheckNow).

#include "HardwareChecksCommon.h"

#include <memory>
#include <string>

namespace hwtest {

class InfoTest : public IfTest {
public:
    void SetConfig(std::shared_ptr<IfTestConfig> config) override;
    int Setup(int board) override;
    // Reads date, time and temperatures, publishes them; 0. 100010 without
    // a configuration of the information kind.
    int Run(int board) override;

    // "DD.MM.YYYY" and "HH:MM:SS" of the current local time.
    void ReadDateTime();
    // Item "BaseTemp" (or "ConTemp") of the board target; "False" when the
    // read fails.
    void ReadBaseTemp(int board);
    void ReadConTemp(int board);

    const std::string& GetDate() const { return m_date; }
    const std::string& GetTime() const { return m_time; }
    const std::string& GetBaseTemp() const { return m_baseTemp; }
    const std::string& GetConTemp() const { return m_conTemp; }

private:
    std::shared_ptr<InfoTestConfig> m_config;
    std::string m_time;
    std::string m_date;
    std::string m_baseTemp;
    std::string m_conTemp;
};

} // namespace hwtest
