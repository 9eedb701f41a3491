#pragma once
// The runner machinery of the AI self-measurements: a run sets its boards'
// acquisitions up (or records those the application runs), hands one group
// of compatible test cases per board at a time to the background averaging,
// puts each group's channels into their measuring mode, passes the averaged
// readings to the cases and, when a board has no measured case left,
// evaluates its computed cases, stops and restores the board (when the run
// started it) and writes its results, once.
//
// Everything runs under the API lock: in the run's own pump loop, or in the
// application's free-samples calls for boards it acquires with.

#include "BackGroundAvg.h"
#include "BoardSaveLoad.h"
#include "HwCheckDocuments.h"
#include "SelfMeasTests.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// How the runners reach the string and numeric interfaces and a channel's
// unit; tests put fakes in, null puts the library's back.
struct SelfMeasIo {
    int32_t (*setItem)(const std::string& target, const std::string& item, const std::string& value);
    int32_t (*getItem)(const std::string& target, const std::string& item, std::string& value);
    int32_t (*setNumeric)(int board, uint32_t command, int32_t value);
    int32_t (*getNumeric)(int board, uint32_t command, int32_t* value);
    // The unit of the channel's range (its AI settings record).
    uint32_t (*channelUnit)(int board, int channel);
    // The channel's entry in the board's scan and the scan's size; false
    // when the scan does not hold it.
    bool (*scanEntry)(int board, const std::string& name, ScanDescriptorEntry& entry, int32_t& scanSize);
};
const SelfMeasIo& SelfMeasIoNow();
void SetSelfMeasIo(const SelfMeasIo* io);

// Which hardware a set of rules changed.
struct hwupdateneeded_tag {
    bool ai = false;
    bool aref = false;
};

// The target a rule sets its item on: "BoardID<b>", the sub-target of its
// type and "/<path>"; false for a type outside 1..4.
bool RuleTarget(int board, int channel, const SetupRule& rule, std::string& target);

// Runs rules in order; 301210, 301211 and, for the all-channels type,
// 122012 are passed over, warnings too. 0, 100010 for an unknown type, or
// the first other error.
int32_t ExecuteRules(int board, int channel, const HWChecksAITestSetupRuleList& rules, hwupdateneeded_tag& flags);
// Reference update when flagged, then the channel's AI update when flagged.
int32_t UpdateHWSettings(int board, int channel, const hwupdateneeded_tag& flags);

// The shortest and longest pre-time and measuring time (ms) of measured
// cases; false when there is none or the longest is 0.
bool TimeSpan(const std::vector<const SelfMeasTestTest*>& measured, double& tMin, double& tMax);
// Block size and count from the rate and the shortest and longest times of
// the measured cases: block = t_min x rate, count = ceil(max(5 s, 3 t_max) /
// t_min). 100010 when there is no time or either figure is 0.
int32_t PlanBlocks(const std::vector<const SelfMeasTestTest*>& measured, double rate, int32_t& blockSize,
                   int32_t& blockCount);
// Samples to skip before an average: available + 2 blocks + preTime x rate.
uint32_t SamplesToSkip(int32_t available, int32_t blockSize, const Scalar& preTime, double rate);
uint32_t SamplesToAverage(const Scalar& measTime, double rate);

// The names an executor instance writes into its log records.
template <class T>
struct SelfMeasCaseName;
template <>
struct SelfMeasCaseName<HWChecksAITestTest> {
    static const char* const kExecutor;  // "SelfMeasExecutor<class HWChecksAITestTest>"
    static const char* const kList;
};
template <>
struct SelfMeasCaseName<ModeChecksAITestTest> {
    static const char* const kExecutor;  // "SelfMeasExecutor<class ModeChecksAITestTest>"
    static const char* const kList;
};

template <class T>
class SelfMeasExecutor : public SelfMeasTestListView {
public:
    using List = SelfTestTestList<T>;
    using ptrvec = typename List::hwctestptrvec_t;

    SelfMeasExecutor(const char* name, SelfMeasListKind kind) : m_name(name), m_list(kind) {}
    ~SelfMeasExecutor() override = default;

    List& testList() { return m_list; }
    _mBoardConfig& configStore() { return m_configs; }
    const char* name() const { return m_name; }

    // The test-list view of the check summaries.
    void forEachTestCase(const std::function<void(const SelfMeasCaseInfo&)>& visit) const override;

    // The reference value of the measured gain cases of a step.
    virtual int32_t RetrieveDynamicTestcaseData(const ptrvec& cases);
    // "SampleRate" 100000, "OperationMode" Slave, no external clock or
    // trigger; a failure marks the board's cases SetupError and is returned.
    virtual int32_t SetupImpliciteAcqProps(int board);

    int32_t setupAcquisition(const std::vector<int>& boards);
    int32_t SetupExpliciteAcqProps(int board);
    int32_t CalcBlockSizeBlockCount(int board, int32_t& blockSize, int32_t& blockCount);
    int32_t setupAvgAdminAppBoards(const std::vector<int>& boards);
    int32_t setupHWforTestcases(const ptrvec& cases);
    int32_t setupnextMeasTest(int board, T& blueprint, AVGDATAACQ* record);
    int32_t SetupAvgAcqAdminData(const ptrvec& cases, bool apiBoard, AVGDATAACQ* record);
    // Hands each average to the channel's running case and, as its zero
    // reading, to the next pending measured gain case of the same range
    // (with offsetCasesOnly: only an offset case's reading).
    int32_t DistributeAveragedData(AVGDATAACQ& record, bool offsetCasesOnly = false);

    // The processing function registered with the background averaging.
    int32_t ProcessingFunc(int32_t processed, AVGDATAACQ* record, const BackgroundAcqFunc& acquisition,
                           const BackgroundErrorFunc& error);
    // The termination function: stops the partner boards (and, with
    // stopSelf, the board), restores the board, drops its registration and
    // marks every unfinished case of those boards SetupError, so that a
    // later run is not refused for ever.
    void Terminate(int board, bool stopSelf);

    // The expected duration of the run on the boards (for the pump's limit).
    uint64_t ExpectedRunMs(const std::vector<int>& boards);

protected:
    virtual int32_t performcalctests(int board) = 0;
    virtual int32_t writeBoardResults(int board) = 0;
    virtual int32_t restoreBoard(int board) { return PopBoardConfig(m_configs, board, true); }
    virtual bool distributeOffsetsFromOffsetCasesOnly() const { return false; }
    // Whether the termination function stops the board itself too.
    virtual bool terminationStopsBoard() const { return true; }
    // The termination function a first step registers with the board.
    virtual void abnormalTermination(int board) { Terminate(board, terminationStopsBoard()); }
    // The processing function a step registers with the board (this
    // runner's ProcessingFunc by default).
    virtual BackgroundProcFunc processingCallback();

    // One "Dbg" record of a step: the executor's function name with the
    // member, the argument piece with the number, the text as given.
    void LogStep(const char* member, const char* argument, int number, const std::string& text) const;

    // A new run: no board has been finished yet.
    void BeginRun() { m_finished.clear(); m_restored.clear(); }
    // Registers the board's first step (n = -1).
    void RegisterFirstStep(int board, bool apiBoard);
    // The partner boards of a run: the driving board's list.
    static void SetPartners(int board, const std::vector<int>& partners);

    const char* m_name;
    List m_list;
    _mBoardConfig m_configs;
    std::set<int> m_finished;  // results written in this run
    std::set<int> m_restored;  // configuration restored in this run
};

extern template class SelfMeasExecutor<HWChecksAITestTest>;
extern template class SelfMeasExecutor<ModeChecksAITestTest>;
