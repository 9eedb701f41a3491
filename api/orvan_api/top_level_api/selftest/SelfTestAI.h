#pragma once
// The AI self-measurement runners and their holder:
// - SelfTestAI, the AI hardware check ("hardwarecheck" over every range of
//   the definition, "hardwarecheckrange" over the channel's current range):
//   gain, offset and excitation against the board's references, limits
//   doubled when the board runs 10 degrees or more away from its
//   calibration temperature; one result document per channel;
// - SelfJustageAI, the self-adjustment ("selfjustage"): gain errors per
//   range turned into self-calibration gain factors, stored in the
//   self-calibration document and the base EEPROM;
// - ModeChecksAI, what the mode checks' run relies on (cases, inherent
//   rules, processing and termination functions, the "modecheck" getter);
// - ThreeWireOffsetMeasurement, the three-wire line-resistance run, its
//   self-calibration storage with backups, result documents and getter.

#include "HardwareChecks.h"
#include "SelfMeasExecutor.h"
#include "uni_singleton.h"

#include <map>
#include <string>
#include <vector>

// The stage-gain errors (percent) of a board channel for the computed
// hardware-check cases: the map is emptied and filled. 0 or an error.
int32_t GetStageGainErrors(int board, int channel, std::map<std::string, float>& errors);

class SelfTestAI : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    SelfTestAI() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::HardwareCheck) {}

    // test type 1 standard, 2 factory, 3 excitation (per range: 1, 2).
    int32_t performHWCheckAI(int nBoardNo, int nChannelNo, int testType);
    int32_t performHWCheckRangeAI(int nBoardNo, int nChannelNo, int testType);
    int32_t getBoardTemperatures(int nBoardNo);
    int32_t performcalctests(int boardno) override;
    int32_t writeBoardResults(int board) override;

    // Builds the test tree (range: the per-range tree). Always 0.
    int32_t buildTestTree(int nBoardNo, int nChannelNo, int testType, bool range);
    // The board runs 10 degrees or more away from its calibration
    // temperature (false when a text is missing or no number).
    bool temperatureDeviates(int board);

    std::map<std::string, std::string>& temperatures() { return m_temperatures; }
    float deviationThreshold() const { return m_threshold; }

private:
    int32_t run(int nBoardNo, int nChannelNo, int testType, bool range);
    std::string temperatureText(int board, const char* key) const;

    std::map<std::string, std::string> m_temperatures;
    float m_threshold = 10.0f;
};

// The hardware-check result document of a channel from its cases (states
// below 4 become SetupError first).
CheckDocumentPtr BuildHardwareCheckDocument(int channel, const std::vector<HWChecksAITestTest*>& cases,
                                            const std::string& baseTemp, const std::string& conTemp);

// The mode-check result document of a channel ("Check" of type "Mode
// Check"; cases below state 4 become SetupError first; an empty document
// when building fails).
CheckDocumentPtr BuildChannelResultDocument(int channel, const std::vector<ModeChecksAITestTest*>& cases,
                                            const std::string& baseTemp, const std::string& conTemp);

// The class of a channel document's "Passed": 0 passed (missing or
// "true..."), 2 not applicable ("NA..."), 1 failed (anything else).
int32_t ClassifyPassed(const pugi::xml_node& node);
// Appends "BoardId<n>" with the board's data, a copy of each listed
// channel's mode-check document and the board's "Passed". 0, or 100010
// for a board that is not there.
int32_t AppendBoardResult(pugi::xml_node node, int board, int channel);

// The definition of a board's property document below "Variable":
// "HardwareCheck" of Target "AI" and the test type's name, or
// "GainSelfJustage" (testType empty); its "Version" (-1 when none).
pugi::xml_node FindSelfTestDefinition(int board, const char* element, const char* testType, int& version);

class SelfJustageAI : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    SelfJustageAI() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::SelfJustage) {}

    int32_t performSelfJustageAI(int nBoardNo, int nChannelNo);
    int32_t buildTestTree(int nBoardNo, int nChannelNo);
    int32_t performcalctests(int boardno) override;
    int32_t writeBoardResults(int board) override { return storeResult(board); }
    int32_t storeResult(int nBoardNo);
    int32_t updatee2prom_selfcal(int nBoardNo, int chnno, const std::vector<HWChecksAITestTest*>& cases);
    int32_t SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp, const std::string& sConTemp,
                                const std::string& sDate, const std::string& sTime);
    // The "selfjustage" summary of the boards and channels.
    int32_t getResults(int board, int channel, const std::string& subTarget, std::string& text);

protected:
    bool terminationStopsBoard() const override { return false; }
};

// The computed gain error of a 31xx range from the channel's measured gain
// cases: 100 V = G(10) - G(0.2) + G(2), 50 V = G(10) - G(0.2) + G(1). 0
// when the case got its value, else 100010.
namespace orvan_31xx_gainerrors {
int32_t calcGainErrorForRange(HWChecksAITestTest& test, const std::vector<HWChecksAITestTest*>& measured);
}

// The "Gain" element of a range in the board's self-calibration document.
int32_t FindSelfCalGainElement(int board, int channel, const Scalar& range, pugi::xml_node& element);

// The self-adjustment's channel document.
CheckDocumentPtr BuildSelfJustageDocument(int board, int channel, const std::vector<HWChecksAITestTest*>& cases);

class ModeChecksAI : public SelfMeasExecutor<ModeChecksAITestTest> {
public:
    ModeChecksAI() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::ModeCheck) {}

    // The run: refused with 514 while any board's background acquisition
    // runs; the error of saving the configurations before any hardware is
    // touched; else 0, after the measurement when the run drives idle
    // boards itself, at once when it rides on an application's
    // acquisition.
    int32_t performModeChecks(int nBoardNo, int nChannelNo);
    // Empties the list and builds the cases of the boards whose
    // configuration was saved, channel by channel from a copy of the
    // board's definition fitted to the channel's hardware range and
    // excitation; limits doubled on a board off its calibration
    // temperature. Always 0.
    int32_t GenerateTestTree(int nBoardNo, int nChannelNo);

    // Keeps the channel's filters, excitation and bridge resistance: eight
    // inherent rules per case of the channel, read from the channel now.
    int32_t addTestRulesInherent(int nBoardNo, int nChannelNo);
    // The board's Calc gain cases from the stage-gain errors (100 V, 50 V,
    // 10 V rows); 0 or the last error.
    int32_t performcalctests(int boardno) override;
    // Writes a result document per AI channel of the board into its
    // mode-check slots. 0, or 100010 without the board.
    int32_t writeBoardResults(int board) override;
    int32_t restoreBoard(int board) override { return PopBoardConfigHWTests(m_configs, board, true); }
    bool distributeOffsetsFromOffsetCasesOnly() const override { return true; }
    bool terminationStopsBoard() const override { return false; }
    // The termination function: stops the partner boards, not the board,
    // and puts the board and its partners back to their saved
    // configurations; the partners' callbacks are dropped, so no step
    // reaches them and no later run is refused for them.
    void AbnormalBackgroundTermination(int board);
    void abnormalTermination(int board) override { AbnormalBackgroundTermination(board); }
    Scalar estimatedDuration(int board);
    // The "modecheck" getter's document: the boards' channel documents, or
    // while a listed board acquires with cases open, "TestCount" "Unknown"
    // and the estimated remaining time. 0, or 100010 without a root.
    int32_t getResults(int board, int channel, std::string& text);
    // Reads "_BaseTemp", "_ConTemp" and "_CalTemp" of the boards ("0.0"
    // without the calibration temperature); a key already present keeps
    // its first value. The result of the last board.
    int32_t getBoardTemperatures(int nBoardNo);
    // The board runs 10 degrees or more (both bounds inclusive) away from
    // its calibration temperature.
    bool temperatureDeviates(int board);
    // Per "BoardId<n>_BaseTemp" / "_ConTemp" / "_CalTemp" the temperatures of the run.
    std::map<std::string, std::string>& temperatures() { return m_temperatures; }

    // Per channel target the channel's "Excitation" and "range" texts and
    // the excitation unit it does not use, as the tree was built.
    const std::map<std::string, std::string>& excitations() const { return m_excitations; }
    const std::map<std::string, std::string>& ranges() const { return m_ranges; }
    const std::map<std::string, std::string>& foreignExcitationUnits() const { return m_foreignExcitationUnits; }

private:
    std::map<std::string, std::string> m_temperatures;
    std::map<std::string, std::string> m_excitations;
    std::map<std::string, std::string> m_ranges;
    std::map<std::string, std::string> m_foreignExcitationUnits;
};

// The base-board and connector-panel temperature texts of the boards of a
// run ("BaseTemp", "ConTemp"), each kept in a map of its own; "False" when
// a board has none.
class TemperatureManager {
public:
    // Reads both texts of every board of the board argument (a board or
    // 100010); a failed read removes the board from that text's map. 0, or
    // the code of the last failed read.
    int32_t measure(int nBoardNo);
    std::string getBaseTemp(int board) const;
    std::string getConTemp(int board) const;
    void clear()
    {
        m_base.clear();
        m_con.clear();
    }

private:
    std::map<int, std::string> m_base;
    std::map<int, std::string> m_con;
};

// The three-wire line-resistance measurement: per channel two cases
// ("LineResistance0", "LineResistance1") whose resistances (Ohm) go with
// the excitation into "SelfCal/AI<n>/ThreeWireLineRes" of the board's
// self-calibration document. Before the run the channels' old entries are
// moved into a backup per board; a channel whose two cases did not both
// pass gets its old entry back. Callers hold the API mutex.
class ThreeWireOffsetMeasurement : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    ThreeWireOffsetMeasurement() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::ThreeWire) {}
    // Nothing is computed here: a computed case left pending is logged.
    int32_t performcalctests(int board) override;
    int32_t writeBoardResults(int board) override { return storeResult(board); }

    // Measures the channels (100000: all) of the board (100010: all) and
    // stores the passed ones. 100003 while a case of a selected board is
    // open; otherwise 0 (set-up failures end as SetupError cases), or the
    // code of a failed test-tree build. Without application boards the
    // measurement ends inside the call.
    int32_t performMeasurement(int nBoardNo, int nChannelNo);
    // Range and excitation of the cases about to be measured, read from
    // their channels; a failed read makes the case SetupError. Always 0.
    int32_t RetrieveDynamicTestcaseData(const ptrvec& cases) override;
    // The processing function of the background averaging: 310003 when the
    // self-test holder is gone, else the executor's step.
    int32_t HWTestAIProcessingFunc(int32_t nSamplesProcessed, AVGDATAACQ* pDataAcq,
                                   const BackgroundAcqFunc& fAcquisition, const BackgroundErrorFunc& fAbnormal);
    // The termination function: stops the board's further boards, restores
    // its configuration and the line resistances of its channels, and ends
    // its open cases (and those of the further boards) as SetupError.
    void AbnormalBackgroundTermination(int nBoardNo);

    // The definition's cases of the board's channels (100000: all), in a
    // list of the caller's. Always 0.
    static int32_t buildTestTree(ThreeWireOffsetMeasurementTestList& list, int nBoardNo, int nChannelNo);
    // The cases of the (board, channel) pairs, the definition looked up once
    // per board. The list is emptied first. Always 0.
    static int32_t buildTestTree(ThreeWireOffsetMeasurementTestList& list,
                                 const std::vector<std::pair<int, int>>& pairs);
    // Stores the measured channels of the board, puts their result
    // documents into the board's slots and writes the base EEPROM.
    int32_t storeResult(int nBoardNo);
    // The "ThreeWireInternalLineResistance" summary of the boards and
    // channels. Always 0.
    int32_t GetThreeWireLineResistanceResults(int board, int channel, const std::string& subTarget,
                                              std::string& text);
    int32_t updatee2prom_selfcal(int nBoardNo, int chnno, const std::vector<HWChecksAITestTest*>& cases);
    int32_t SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp, const std::string& sConTemp,
                                const std::string& sDate, const std::string& sTime);
    // Writes the case's resistance as "ID<k>" of the channel's
    // "ThreeWireLineRes" (created when missing): 0 or 100010.
    int32_t StoreLineResistance(int k, const HWChecksAITestTest& test);

    void StoreBackup(int board, CheckDocumentPtr backup) { m_backups[board] = std::move(backup); }
    CheckDocumentPtr GetBackup(int board) const;
    TemperatureManager& temperatures() { return m_temperatures; }

    // How the run pumps its master board (PerformDataAcq); tests put a fake
    // in, null puts the background loop back.
    using Pump = int32_t (*)(int board, const PumpRunner& runner);
    static void SetPump(Pump pump);

protected:
    // Registered steps reach the runner through the self-test holder.
    BackgroundProcFunc processingCallback() override;

private:
    // Drops what the run wrote for the channel and puts its backup back.
    void restoreChannel(int board, int channel);
    void logResult(const char* function, int32_t rc) const;

    std::map<int, CheckDocumentPtr> m_backups;
    TemperatureManager m_temperatures;
    std::set<int> m_terminated;  // boards whose termination ran in this run
};

// Exactly two cases, both line-resistance cases in state True. Cases still
// below True become SetupError first.
bool HasTwoPassedLineResistances(const std::vector<HWChecksAITestTest*>& cases);

// Moves the "ThreeWireLineRes" element of each channel of the cases out of
// the board's self-calibration document into a "Backup" document, under
// "AI<n>". Nothing without self-calibration document.
CheckDocumentPtr BackupLineResistances(int board, const std::vector<HWChecksAITestTest*>& cases);

// Puts the channel's backed-up element back under "SelfCal/AI<n>" and drops
// it from the backup: 0 (also when the backup has nothing for the channel);
// 100010 without self-calibration document or channel element, or when the
// backup's channel element does not hold exactly one child.
int32_t RestoreLineResistanceBackup(int board, int channel, pugi::xml_node backup);

// The result document of one channel: "Check" with the stamps and
// temperatures, and an "ID<k>" per range text (byte order) of its two
// line-resistance cases. Cases below True become SetupError first.
CheckDocumentPtr CreateThreeWireResultDocument(int board, int channel, const std::vector<HWChecksAITestTest*>& cases,
                                               const std::string& baseTemp, const std::string& conTemp);

// "NA" for state 0, else the state's text.
std::string StateText(int32_t state);

// The shortest "%.*g" text (1 to 9 digits) that reads back as the value.
std::string ShortestFloatText(float value);

// Created at start, released at stop; holds the four runners, built in this
// order and released in reverse.
class SelfTestAISingleton : public uni::Singleton<SelfTestAISingleton> {
public:
    SelfTestAISingleton() = default;

    SelfTestAI& selfTestAI() { return m_selfTest; }
    SelfJustageAI& selfJustageAI() { return m_selfJustage; }
    ModeChecksAI& modeChecksAI() { return m_modeChecks; }
    ThreeWireOffsetMeasurement& threeWire() { return m_threeWire; }

private:
    SelfTestAI m_selfTest;
    SelfJustageAI m_selfJustage;
    ModeChecksAI m_modeChecks;
    ThreeWireOffsetMeasurement m_threeWire;
};

// The holder's runners and results as the AI check items call them
// (InstallSelfTestHolderCalls).
SelfTestHolderCalls SelfTestHolderServices();
