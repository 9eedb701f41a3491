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

namespace {

// Logs a failing code; true with the host's texts when the host hears of it.
bool FailureTexts(int code, const std::string& text, HostTexts& texts)
{
    const auto toText = NetApi().VantErrorConstantToString;
    const char* name = toText ? toText(code) : nullptr;
    const std::string line =
        text + " failed with errorcode(" + std::to_string(code) + " = " + (name ? name : "ERROR_NOT_KNOWN") + ")";
    TDaqLogger::Log(line);
    if (code < 0 || OnlyLogged(code))
        return false;
    texts.debug = "Error: " + line;
    texts.log = line + " DaqVer: " + kDaqVersion;
    return true;
}

}  // namespace

bool CheckApiResult(int code, const std::string& text, host::IApp* app)
{
    if (code == 0)
        return false;
    try {
        HostTexts texts;
        if (!FailureTexts(code, text, texts))
            return false;
        if (app) {
            app->AddDebugText(texts.debug);
            app->AddLogText(texts.log);
        }
    } catch (...) {
        // The code still counts as a failure; only its texts are lost.
    }
    return true;
}

bool CheckApiResult(int code, const std::string& text, std::vector<HostTexts>& later)
{
    if (code == 0)
        return false;
    try {
        HostTexts texts;
        if (!FailureTexts(code, text, texts))
            return false;
        later.push_back(std::move(texts));
    } catch (...) {
        // As above: a failure without its texts.
    }
    return true;
}

void HandOnHostTexts(std::vector<HostTexts>& texts, host::IApp* app)
{
    std::vector<HostTexts> taken;
    taken.swap(texts);
    for (const HostTexts& t : taken) {
        if (!app)
            continue;
        if (!t.debug.empty())
            app->AddDebugText(t.debug);
        if (!t.log.empty())
            app->AddLogText(t.log);
    }
}

}  // namespace orvan
