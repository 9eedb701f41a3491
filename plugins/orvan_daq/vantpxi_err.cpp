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

namespace {

// A failure's texts handed to deliver; true for a failure, also when its
// texts could not be made (they are then lost, the code still counts).
template <typename Deliver>
bool CheckAndDeliver(int code, const std::string& text, Deliver deliver)
{
    if (code == 0)
        return false;
    try {
        HostTexts texts;
        if (!FailureTexts(code, text, texts))
            return false;
        deliver(std::move(texts));
    } catch (...) {
    }
    return true;
}

}  // namespace

bool CheckApiResult(int code, const std::string& text, host::IApp* app)
{
    return CheckAndDeliver(code, text, [app](HostTexts texts) {
        if (app) {
            app->AddDebugText(texts.debug);
            app->AddLogText(texts.log);
        }
    });
}

bool CheckApiResult(int code, const std::string& text, std::vector<HostTexts>& later)
{
    return CheckAndDeliver(code, text, [&later](HostTexts texts) { later.push_back(std::move(texts)); });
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
