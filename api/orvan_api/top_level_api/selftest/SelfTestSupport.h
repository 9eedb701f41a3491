#pragma once
// What the AI self-measurement runners share: the tests' definitions in the
// board's property document, the board temperatures of a run, the computed
// gain cases and the channel documents of the hardware check and the mode
// checks, which are built alike.

#include "SelfMeasExecutor.h"

#include <map>
#include <string>
#include <vector>

// The stage-gain errors (percent) of a board channel for the computed
// hardware-check cases: the map is emptied and filled. 0 or an error.
int32_t GetStageGainErrors(int board, int channel, std::map<std::string, float>& errors);

// The AI channels whose results a board keeps: its record's AI channel
// count, at most the 32 result slots.
int AiChannelsWithResults(int board);

// The definition of a board's property document below "Variable":
// "HardwareCheck" of Target "AI" and the test type's name, or
// "GainSelfJustage" (testType empty); its "Version" (-1 when none).
pugi::xml_node FindSelfTestDefinition(int board, const char* element, const char* testType, int& version);

// The board runs threshold degrees or more away from its calibration
// temperature (false when a text is missing or no number).
bool TemperatureDeviates(const std::map<std::string, std::string>& temperatures, int board, float threshold);

// The base and connector-panel temperatures of the boards and their
// calibration temperature (the text before "deg") into the map; a failed
// reading gives "False", a missing base EEPROM document or node the
// fallback text and 260802 / 260801. With keepFirst a key already present
// keeps its value. The result of the last board.
int32_t ReadBoardTemperatures(std::map<std::string, std::string>& temperatures, int nBoardNo, const char* scope,
                              const char* calFallback, bool keepFirst);

// The computed gain cases of a board: per pending Calc case the stage-gain
// errors of its channel give factor(first) x factor(second) - 1 in percent
// for the range's row, evaluated as a gain; a model without computed cases
// or without the errors makes the case SetupError (100010), a range without
// a row False. 0 or the last error.
int32_t ComputeCalcCases(SelfTestTestList<HWChecksAITestTest>& list, int boardno);
int32_t ComputeCalcCases(SelfTestTestList<ModeChecksAITestTest>& list, int boardno);

// The hardware-check result document of a channel from its cases (states
// below 4 become SetupError first).
CheckDocumentPtr BuildHardwareCheckDocument(int channel, const std::vector<HWChecksAITestTest*>& cases,
                                            const std::string& baseTemp, const std::string& conTemp);

// The mode-check result document of a channel ("Check" of type "Mode
// Check"; cases below state 4 become SetupError first; an empty document
// when building fails).
CheckDocumentPtr BuildChannelResultDocument(int channel, const std::vector<ModeChecksAITestTest*>& cases,
                                            const std::string& baseTemp, const std::string& conTemp);
