#pragma once
// The holder of the AI self-test runners (hardware check, self-adjustment,
// mode checks, three-wire offset measurement); created at start after the
// check registries, released at stop.
//
// The check items of the string interface: the AI items (hardwarecheck,
// hardwarecheckrange, ThreeWireInternalLineResistance, selfjustage,
// modecheck), which receive the board and channel indices unexpanded, and
// the board checks of the base and connector parts. Without the holder an
// AI check item answers 100010. "hardwarecheck", "hardwarecheckrange",
// "selfjustage", "modecheck" and "ThreeWireInternalLineResistance" run the
// holder's runners, and their getters read the documents the boards hold.
// The board checks run the tests the boards' property
// documents declare (HwCheckDeclarations.h) and keep their documents in the
// boards' check entries (HwCheckDocuments.h).

#include "ApiStrCommands.h"

#include <cstdint>
#include <string>

class SelfMeasTestListView;

// The self-test holder's runners and results behind the AI check items. The
// holder belongs to the self-tests (selftest/, above this folder), which
// install these calls when the library's services are installed; until then,
// and while no holder exists, the items answer ERR_INTERNAL_ERROR as
// without a holder.
struct SelfTestHolderCalls {
    bool (*exists)() = nullptr;
    int32_t (*hardwareCheck)(int board, int channel, int kind) = nullptr;
    int32_t (*hardwareCheckRange)(int board, int channel, int kind) = nullptr;
    int32_t (*threeWireMeasurement)(int board, int channel) = nullptr;
    int32_t (*selfJustage)(int board, int channel) = nullptr;
    int32_t (*modeChecks)(int board, int channel) = nullptr;
    // The hardware-check runner, whose cases the range summary reads.
    const SelfMeasTestListView& (*hardwareCheckRunner)() = nullptr;
    int32_t (*threeWireResults)(int board, int channel, const std::string& subTarget, std::string& text) = nullptr;
    int32_t (*selfJustageResults)(int board, int channel, const std::string& subTarget, std::string& text) = nullptr;
    int32_t (*modeCheckResults)(int board, int channel, std::string& text) = nullptr;
};
// The first call holds, later ones do nothing.
void InstallSelfTestHolderCalls(const SelfTestHolderCalls& calls);

// The runners the AI hardware-check items start: board, channel (as the
// item received them) and the test kind (1 standard, 2 factory, 3
// excitation). The built-in ones are the self-test holder's hardware-check
// runner; a test puts recording ones in, and null puts the built-in ones
// back.
struct AICheckRunners {
    int32_t (*hardwareCheck)(int board, int channel, int kind);
    int32_t (*hardwareCheckRange)(int board, int channel, int kind);
};
void SetAICheckRunners(const AICheckRunners* runners);

// "standardtest" or empty, "factorytest", "excitationtest" (any case); any
// other text or none answers 100007.
int32_t SetAIHardwareCheck_Str(int board, int channel, const char* text);
// Empty or "factorytest"; any other text or none answers 100007.
int32_t SetAIHardwareCheckRange_Str(int board, int channel, const char* text);
int32_t SetThreeWireLineResistance_Str(int board, int channel, const char* text);
int32_t SetSelfJustage_Str(int board, int channel, const char* text);
int32_t SetModeCheck_Str(int board, int channel, const char* text);

int32_t GetAIHardwareCheck_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                               std::string& result);
int32_t GetAIHardwareCheckRange_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                    std::string& result);
int32_t GetThreeWireLineResistance_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                       std::string& result);
int32_t GetSelfJustage_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                           std::string& result);
int32_t GetModeCheck_Str(int board, int channel, std::string& result);

// The board checks of a board's base or connector part: board number (or
// 100010), the part's index and name ("Base", "Con", or empty for the board
// itself) and the value. A part name that is none of these answers 100008.
// HardwareCheck_S runs the AI checks ("hardwarecheck" on the AI channels;
// "ExcitationTest" runs only these and answers their result), the data
// transfer and the I2C checks, and writes the hardware-check documents:
// 310003 when the AI step or the data-transfer set-up failed, a writer's
// failure as it is. DataTranferCheck_S ("ConfigBrds", "ExecuteBrds",
// "TransferCheck", case-sensitive; other values do nothing) and I2CCheck_S
// answer 0 whatever the tests found: the outcome is in the documents.
int32_t HardwareCheck_S(int board, int partIndex, const std::string& part, const std::string& value);
int32_t DataTranferCheck_S(int board, int partIndex, const std::string& part, const std::string& value);
int32_t I2CCheck_S(int board, int partIndex, const std::string& part, const std::string& value);

// The result documents of those checks.
int32_t CollectHardwareCheckResults(int board, int partIndex, const std::string& part, std::string& result);
int32_t GetDataTransferCheckResults(int board, int partIndex, const std::string& part, std::string& result);
int32_t GetI2CCheckResults(int board, int partIndex, const std::string& part, std::string& result);

// The check items "datatransfercheck", "hardwarecheck" and "i2ccheck" as
// target handlers, shared by the board target and its part targets: they
// pass the board, the part's index and name as parsed and the value (empty
// for none) to a check, or answer its result document.
template <int32_t (*Check)(int, int, const std::string&, const std::string&)>
int32_t SetBoardCheck_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, const char* text)
{
    return Check(target.index, part.index, part.word, text ? text : "");
}

template <int32_t (*Results)(int, int, const std::string&, std::string&)>
int32_t GetBoardCheck_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, std::string& result)
{
    return Results(target.index, part.index, part.word, result);
}
