#pragma once
// The AI mode checks' runner and its "modecheck" getter.

#include "SelfTestSupport.h"

#include <map>
#include <string>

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

// The class of a channel document's "Passed": 0 passed (missing or
// "true..."), 2 not applicable ("NA..."), 1 failed (anything else).
int32_t ClassifyPassed(const pugi::xml_node& node);
// Appends "BoardId<n>" with the board's data, a copy of each listed
// channel's mode-check document and the board's "Passed". 0, or 100010
// for a board that is not there.
int32_t AppendBoardResult(pugi::xml_node node, int board, int channel);
