#pragma once
// The interface through which the calibration worker executes one parsed
// command. Every operation takes the command kind (commands::CMD) first and
// serves only its own kinds; any other kind answers -1.

#include <QObject>

#include <cstdint>
#include <string>

namespace orvan_cal {

class IfOrvanCalCommandExecutor {
public:
    virtual ~IfOrvanCalCommandExecutor() = default;

    // 9: the server's version text; 10: the device API's; 12: -2 (no
    // response line), the reply untouched.
    virtual int executeText(int kind, std::string& reply) = 0;
    // 11: waits the milliseconds (a negative count is 0); the reply is left
    // untouched.
    virtual int executeWait(int kind, int milliseconds, std::string& reply) = 0;
    virtual int executeSetInt32(int kind, uint32_t board, uint32_t commandId, int32_t value) = 0;
    virtual int executeSetInt64(int kind, uint32_t board, uint32_t commandId, int64_t value) = 0;
    // The reply is the value in decimal, 0 when nothing was read.
    virtual int executeGetInt32(int kind, uint32_t board, uint32_t commandId, std::string& reply) = 0;
    virtual int executeGetInt64(int kind, uint32_t board, uint32_t commandId, std::string& reply) = 0;
    // 5: struct-string set; 7: XML set.
    virtual int executeSetString(int kind, const std::string& target, const std::string& item,
                                 const std::string& value) = 0;
    // 6: struct-string get; 8: XML get. The value is the read's input; the
    // reply is the buffer afterwards.
    virtual int executeGetString(int kind, const std::string& target, const std::string& item,
                                 const std::string& value, std::string& reply) = 0;
    // Ends a wait now running, from another thread (the worker's stop);
    // an executor without waits of its own has nothing to do.
    virtual void interruptWait() {}
};

} // namespace orvan_cal

Q_DECLARE_INTERFACE(orvan_cal::IfOrvanCalCommandExecutor, "orvan_cal::IfOrvanCalCommandExecutor")
