#pragma once
// Executes one parsed command: the server's own command ids and items are
// served here (the measurement, its settings, the hardware-check table, the
// production test, a restart of the device API); everything else goes to
// the device API through OrvanAccess.

#include "AI_Calibration.h"
#include "IfOrvanCalCommandExecutor.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class OrvanAccess;
class OrvanCalMeasurement;

// The texts the version commands answer.
struct CalVersions {
    std::string server;
    std::string api;
    std::string driver;
};

class CalCommandExecutor : public orvan_cal::IfOrvanCalCommandExecutor {
public:
    CalCommandExecutor(std::shared_ptr<OrvanAccess> access, std::shared_ptr<OrvanCalMeasurement> measurement,
                       std::function<CalVersions()> versions);

    int executeText(int kind, std::string& reply) override;
    int executeWait(int kind, int milliseconds, std::string& reply) override;
    int executeSetInt32(int kind, uint32_t board, uint32_t commandId, int32_t value) override;
    int executeSetInt64(int kind, uint32_t board, uint32_t commandId, int64_t value) override;
    int executeGetInt32(int kind, uint32_t board, uint32_t commandId, std::string& reply) override;
    int executeGetInt64(int kind, uint32_t board, uint32_t commandId, std::string& reply) override;
    int executeSetString(int kind, const std::string& target, const std::string& item,
                         const std::string& value) override;
    int executeGetString(int kind, const std::string& target, const std::string& item, const std::string& value,
                         std::string& reply) override;

    // Ends a wait now running (the worker's stop calls it); the wait answers 0.
    void interruptWait() override;
    // Replaces the condition-variable wait (tests).
    void setSleeper(Sleeper sleeper);

    // The server's own command ids of a 32-bit set.
    static constexpr uint32_t kDriverLoad = 0xA000;
    static constexpr uint32_t kAverageBlockCount = 0xA001;
    static constexpr uint32_t kFilterPoints = 0xA002;
    static constexpr uint32_t kFilterTrigger = 0xA003;

private:
    // Whether the 32-bit pre-hook served the command; result and after-action.
    bool preSetInt32(uint32_t board, uint32_t commandId, int32_t value, int& result, bool& afterAction);
    bool preSetString(const std::string& target, const std::string& item, const std::string& value, int& result);
    bool preGetString(const std::string& target, const std::string& item, std::string& buffer, int& result);

    std::shared_ptr<OrvanAccess> m_access;
    std::shared_ptr<OrvanCalMeasurement> m_measurement;
    std::function<CalVersions()> m_versions;
    Sleeper m_sleep;
    std::mutex m_waitMutex;
    std::condition_variable m_waitWake;
    unsigned m_interrupts = 0;
};
