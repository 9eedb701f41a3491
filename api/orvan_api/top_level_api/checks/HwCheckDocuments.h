#pragma once
// The result documents of the board hardware checks (hardware check, I2C
// check, data-transfer check): the writers that store one check document per
// board and part in the board's check entry, and the getters that gather
// them into the summaries the check items answer.

#include "HwCheckDeclarations.h"
#include "Scalar.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The part of a board a check names: empty (the board: both parts), a text
// beginning with "Base" or with "Con" (letter case ignored).
enum class CheckPart { Board, Base, Con, Unknown };
CheckPart ClassifyCheckPart(const std::string& part);

// Writers: (board, part index (logged only), part). GenerateResultXML_HWCHECK
// and GenerateResultXML_I2C write the Base and/or Con document by the part;
// GenerateResultXML_DataTrans wants "Base" as the whole text. 100008 for
// another part, 310004 when building a document throws.
int32_t GenerateResultXML_HWCHECK(int board, int partIndex, const char* part);
int32_t GenerateResultXML_I2C(int board, int partIndex, const char* part);
int32_t GenerateResultXML_DataTrans(int board, int partIndex, const char* part);

// Appends "ID0", "ID1", ... (Device = the test's name, Passed "True" for
// result 0, else "HardwareError") below parent.
void WriteI2CTestElements(const std::vector<I2CTest>& tests, pugi::xml_node parent);

// The board's outcome for a part: "Base"/"Con" the stored document's
// "Passed" ("Undone" when declared but not run, "" when not declared), "Ai"
// the channels' overall, empty all of them together, else "Target Unknown".
std::string GetTargetCheckOverall(int board, int partIndex, const std::string& part);
// The overall of the channels the channel argument names ("NA" for none).
std::string GetChannelCheckOverall(int board, int channel);

// What the summaries need of a self-measurement runner: its test cases with
// their board, state (below 4: not finished) and the waiting and averaging
// times each still needs. The runners of the AI self-measurements give it.
struct SelfMeasCaseInfo {
    int board = 0;
    int state = 0;
    Scalar waitingTime;
    Scalar averagingTime;
};
class SelfMeasTestListView {
public:
    virtual ~SelfMeasTestListView() = default;
    virtual void forEachTestCase(const std::function<void(const SelfMeasCaseInfo&)>& visit) const = 0;
};

// True when no case of the runner on the boards of the board argument
// (a board number or 100010) has a state below 4.
bool IsTestListIdle(const SelfMeasTestListView& runner, int board);
// The waiting and averaging times of the runner's cases in state 3 or less
// on those boards, summed from 0 msec.
Scalar SumPendingDurations(const SelfMeasTestListView& runner, int board);

// The "hardwarecheckrange" summary of a runner's AI channels (root
// "HardwareCheckRange"; only "EstDuration" while a run is in progress). The
// AI item's getter calls it with the self-test holder's runner.
int32_t GetHardwareCheckRangeResults(int board, int partIndex, const std::string& part,
                                     const SelfMeasTestListView& runner, std::string& result);
