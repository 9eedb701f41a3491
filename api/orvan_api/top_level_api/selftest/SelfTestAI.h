#pragma once
// The AI hardware check and the holder of the AI self-measurement runners:
// - SelfTestAI, the AI hardware check ("hardwarecheck" over every range of
//   the definition, "hardwarecheckrange" over the channel's current range):
//   gain, offset and excitation against the board's references, limits
//   doubled when the board runs 10 degrees or more away from its
//   calibration temperature; one result document per channel;
// - SelfTestAISingleton, which holds SelfTestAI and the other runners
//   (SelfJustageAI.h, ModeChecksAI.h, ThreeWireOffsetMeasurement.h) and
//   hands them to the AI check items. The runners know nothing of it.

#include "HardwareChecks.h"
#include "ModeChecksAI.h"
#include "SelfJustageAI.h"
#include "SelfTestSupport.h"
#include "ThreeWireOffsetMeasurement.h"
#include "uni_singleton.h"

#include <map>
#include <string>
#include <vector>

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

// Created at start, released at stop; holds the four runners, built in this
// order and released in reverse.
class SelfTestAISingleton : public uni::Singleton<SelfTestAISingleton> {
public:
    // The three-wire runner's late steps ask whether a holder stands.
    SelfTestAISingleton() { ThreeWireOffsetMeasurement::SetHolderCheck(&SelfTestAISingleton::Exists); }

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
