#include "vantpxi_err.h"

#include "DaqLoggerLow.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

bool OnlyLogged(int code)
{
    switch (code) {
    case 131210:  // ERROR_CNT_THRESHOLD_TO_HIGH
    case 131211:  // ERROR_CNT_THRESHOLD_TO_LOW
    case 131310:  // ERROR_CNT_RETRIGGER_TO_HIGH
    case 131311:  // ERROR_CNT_RETRIGGER_TO_LOW
    case 1029:    // ERR_CAN_ALREADY_STARTED
        return true;
    default:
        return false;
    }
}

}  // namespace

bool CheckApiResult(int code, const std::string& text, host::IApp* app)
{
    if (code == 0)
        return false;
    try {
        const auto toText = NetApi().VantErrorConstantToString;
        const char* name = toText ? toText(code) : nullptr;
        const std::string line =
            text + " failed with errorcode(" + std::to_string(code) + " = " + (name ? name : "ERROR_NOT_KNOWN") + ")";
        TDaqLogger::Log(line);
        if (code < 0 || OnlyLogged(code))
            return false;
        if (app) {
            app->AddDebugText("Error: " + line);
            app->AddLogText(line + " DaqVer: " + kDaqVersion);
        }
    } catch (...) {
        // The code still counts as a failure; only its texts are lost.
    }
    return true;
}

}  // namespace orvan
