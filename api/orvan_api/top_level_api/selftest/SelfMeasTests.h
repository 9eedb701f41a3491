#pragma once
// The test cases and test lists of the AI self-measurements (hardware
// check, per-range check, self-adjustment, mode checks, three-wire line
// resistance). A test list turns a definition of the board's property
// document ("HardwareCheck", "GainSelfJustage", "ModeCheck"), one board
// channel at a time, into test cases: the range under test, the times and
// limit, the setup rules that put the channel into its measuring mode, the
// state and the measured and evaluated values.
//
// The lists hold their cases in a deque: the runners and the averaging
// record keep pointers into it while a run goes on, and appending never
// moves the cases already there.

#include "Scalar.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One setup rule: sets item to value on "BoardID<b>" + the sub-target of
// the type + "/" path (when not empty).
struct SetupRule {
    int32_t type = 0;  // 1 AcqProp, 2 AI<c>, 3 AIAll, 4 ARef0
    std::string path;
    std::string value;
    std::string item;
};
using HWChecksAITestSetupRuleList = std::vector<SetupRule>;

// Reads a rule from a "Setting" element ("Type", "Path", "Item", the text as
// value): 0, or 2 for another element, a missing attribute or an unknown
// type word ("AcqProp" 1, "AI" 2, "ARef" 4, letter case ignored).
int32_t ReadSetupRule(const pugi::xml_node& node, SetupRule& rule);

// The shared text form of a value with unit ("10 V", "0 " for unset).
std::string ScalarText(const Scalar& value);
// A value and unit text ("10V", "10 V", "500 msec"); invalid when it does
// not parse or the unit is unknown.
Scalar ParseValueWithUnit(const std::string& text);

class SelfMeasTestTest {
public:
    enum TestStateTag : int32_t {
        StateEmpty = 0,
        StatePending = 1,
        StateInProgress = 2,
        StateRunning = 3,
        StateTrue = 4,
        StateNA = 5,
        StateOverload = 6,
        StateHardwareError7 = 7,
        StateHardwareError = 8,
        StateSetupError = 9,
        StateOverLimit = 10,
        StateFalse = 11,
    };

    SelfMeasTestTest(int boardNo, int channelNo) : board(boardNo), channel(channelNo) {}
    virtual ~SelfMeasTestTest() = default;
    SelfMeasTestTest(const SelfMeasTestTest&) = default;
    SelfMeasTestTest& operator=(const SelfMeasTestTest&) = default;

    int32_t board = 0;
    int32_t channel = 0;
    std::string rangeText;
    Scalar range;
    std::string channelRangeText;  // mode checks: the channel's range when the tree was built
    int32_t state = StateEmpty;
    Scalar preTime;
    Scalar measTime;
    Scalar limit;
    Scalar refValue;
    Scalar offsetValue;
    Scalar measValue;
    Scalar rawMeasValue;
    HWChecksAITestSetupRuleList builtInRules;

    // Parses the text: 2 and nothing changed when it does not, else 0.
    virtual int32_t SetRange(const std::string& text);
    // Only 3, 5, 8, 9, 10 and 11 are taken (true); the evaluation alone sets 4.
    virtual bool SetState(int32_t newState);
    // Stores the value as measured and evaluated value, then evaluates.
    virtual void SetMeasValue(const Scalar& value);
    virtual void SetRefValue(const Scalar& value) { refValue = value; }
    virtual void SetOffsetValue(const Scalar& value) { offsetValue = value; }
    virtual bool IsCalc() const = 0;
    virtual bool IsMeas() const = 0;
    virtual bool IsGainCheck() const = 0;
    virtual bool IsPending() const = 0;
    virtual bool IsExcitationCheck() const = 0;
    // A gain case matches a case of the same range only; others match all.
    virtual bool MatchesBlueprint(const SelfMeasTestTest& other) const = 0;
    virtual int32_t SetParameter(const std::string& name, const std::string& value, const std::string& unit);
    virtual bool IsValid() const { return true; }
    virtual void Evaluate() { state = StateFalse; }

    void AddBuiltInRule(const SetupRule& rule) { builtInRules.push_back(rule); }
    void SetChannelRangeText(const std::string& text) { channelRangeText = text; }
    void DoubleLimit() { limit = Scalar(limit.Val * 2.0f, limit.Unit); }
    bool IsFinished() const { return state >= StateTrue; }
};

// "" "Pending" "InProgress" "Running" "True" "NA" "Overload"
// "HardwareError" (7, 8) "SetupError" "OverLimit" "False", else
// "Unknown TestState: <n>".
std::string TestStateAsString(int32_t state);

// The case of the hardware checks, the self-adjustment and the three-wire
// measurement.
class HWChecksAITestTest : public SelfMeasTestTest {
public:
    enum CheckType : int32_t { Unknown = 0, Gain = 1, Offset = 2, ExcitationVoltage = 3, ExcitationCurrent = 4,
                               LineResistance = 5 };
    enum Operation : int32_t { OpNone = 0, OpMeas = 1, OpCalc = 2 };

    HWChecksAITestTest(int definitionVersion, int boardNo, int channelNo)
        : SelfMeasTestTest(boardNo, channelNo), version(definitionVersion)
    {
    }

    int32_t version = 2;
    int32_t checkType = Unknown;
    int32_t operation = OpNone;
    double previousGain = std::nan("");
    double adjustedGain = std::nan("");
    Scalar extraValue;
    // Line-resistance cases: the channel's excitation current of the run.
    Scalar excitation;
    HWChecksAITestSetupRuleList explicitRules;

    bool IsCalc() const override { return operation == OpCalc; }
    bool IsMeas() const override { return operation == OpMeas; }
    bool IsGainCheck() const override { return checkType == Gain; }
    bool IsPending() const override { return state == StatePending; }
    bool IsExcitationCheck() const override { return checkType == ExcitationVoltage || checkType == ExcitationCurrent; }
    bool MatchesBlueprint(const SelfMeasTestTest& other) const override;
    int32_t SetParameter(const std::string& name, const std::string& value, const std::string& unit) override;
    bool IsValid() const override;
    void Evaluate() override;

    // Reads a check element ("Gain", "Offset", ...): 0 and state Pending,
    // else 2 (1 for a version other than 2) and state SetupError.
    int32_t ReadDefinition(const pugi::xml_node& element);
};

// The case of the mode checks: the same shared operations, its own
// parameter reading, validity and evaluation.
class ModeChecksAITestTest : public SelfMeasTestTest {
public:
    ModeChecksAITestTest(int definitionVersion, int boardNo, int channelNo)
        : SelfMeasTestTest(boardNo, channelNo), version(definitionVersion)
    {
    }

    int32_t version = 2;
    int32_t checkType = 0;
    int32_t operation = 0;
    double previousGain = std::nan("");
    double adjustedGain = std::nan("");
    HWChecksAITestSetupRuleList explicitRules;

    bool IsCalc() const override { return operation == 2; }
    bool IsMeas() const override { return operation == 1; }
    bool IsGainCheck() const override { return checkType == 1; }
    bool IsPending() const override { return state == StatePending; }
    bool IsExcitationCheck() const override { return checkType == 3 || checkType == 4; }
    bool MatchesBlueprint(const SelfMeasTestTest& other) const override;
    bool IsValid() const override;
    void Evaluate() override;
    int32_t ReadDefinition(const pugi::xml_node& element);

private:
    int32_t ReadParameter(const pugi::xml_node& child);
};

// Which definition a list reads.
enum class SelfMeasListKind { HardwareCheck, SelfJustage, ModeCheck, ThreeWire };

// Per board the block size and sample rate of the run's acquisition.
struct SelfMeasAcqAdmin {
    int32_t blockSize = 0;
    float sampleRate = 0.0f;
};

template <class T>
class SelfTestTestList {
public:
    using TestCase = T;
    using hwctestvec_t = std::deque<T>;
    using hwctestptrvec_t = std::vector<T*>;
    using SettingsMap = std::map<std::string, std::map<std::string, HWChecksAITestSetupRuleList>>;

    explicit SelfTestTestList(SelfMeasListKind kind) : m_kind(kind) {}
    virtual ~SelfTestTestList() = default;

    hwctestvec_t tests;
    SettingsMap settings;
    std::map<int, SelfMeasAcqAdmin> acqAdmin;

    // Appends the cases of one board channel from a definition element,
    // all or nothing: 1 for a version other than 2, 2 for another element
    // or a faulty "Setting" (the list then as it was).
    virtual int32_t Generate(int board, int channel, const pugi::xml_node& definition, int version,
                             const std::vector<Scalar>& rangeFilter);
    virtual int32_t IsDefinitionNode(const pugi::xml_node& node, int version) const;
    // Appends a case per check element of each selected checkpoint; faulty
    // checkpoints and elements are dropped. Always 0.
    virtual int32_t ReadCheckpoints(int board, int channel, int version, const pugi::xpath_node_set& checkpoints,
                                    const std::vector<Scalar>& rangeFilter);
    // The definition's common "Setting" rules of the board and channel: 0,
    // or 2 at the first faulty one.
    int32_t ReadSettings(int board, int channel, const pugi::xpath_node_set& settingNodes);

    void Clear()
    {
        tests.clear();
        settings.clear();
        acqAdmin.clear();
    }

    // Selections, in list order.
    hwctestptrvec_t GetTestsOfBoard(int board);
    hwctestptrvec_t GetTestsOfBoard(const std::vector<int>& boards);
    hwctestptrvec_t GetPendingTestsOfBoard(int board);
    hwctestptrvec_t GetPendingTestsOfBoard(const std::vector<int>& boards);
    hwctestptrvec_t GetFirstPendingTest(int board, int operation);
    hwctestptrvec_t GetTestsOfChannel(int board, int channel);
    hwctestptrvec_t GetPendingTestsOfChannel(int board, int channel);
    hwctestptrvec_t GetRunningTestsOfChannel(int board, int channel);
    // The cases of a board channel whose operation is op, any state.
    hwctestptrvec_t GetTestsOfOperation(int board, int channel, int op);
    // The common rules of a board and channel (created empty when missing).
    HWChecksAITestSetupRuleList& GetSettings(int board, int channel);
    // SetState on every case of the board: true when each took it.
    bool SetStateOfBoard(int board, int32_t newState);
    // No case of the boards is below state 4.
    bool AllBoardsIdle(const std::vector<int>& boards) const;
    // Waiting plus averaging time of the boards' cases below state 4, from
    // 0 msec.
    Scalar GetEstimatedDuration(const std::vector<int>& boards) const;

private:
    SelfMeasListKind m_kind;
};

using HWChecksAITestList = SelfTestTestList<HWChecksAITestTest>;
using SelfJustageAITestList = SelfTestTestList<HWChecksAITestTest>;
using ThreeWireOffsetMeasurementTestList = SelfTestTestList<HWChecksAITestTest>;
using ModeChecksAITestList = SelfTestTestList<ModeChecksAITestTest>;

extern template class SelfTestTestList<HWChecksAITestTest>;
extern template class SelfTestTestList<ModeChecksAITestTest>;
