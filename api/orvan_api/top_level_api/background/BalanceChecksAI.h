#pragma once
// The balance checks of the analog inputs: the zero offset of channels
// measured over a background acquisition. The amplifier balance check
// (test type 3) shorts each channel in its "Calibration" mode and measures
// every voltage range with AC and DC coupling; offsets inside 2 % of the
// range become the channel's self-calibration offsets and are written to
// the base EEPROM. The sensor balance check (test type 4) keeps the
// channel's own mode and measures up to three ranges until one is free of
// overload; it only reports.
//
// A check runs on its own (no board of it acquiring: the check starts the
// boards and pumps them until every test has run) or in the background of
// a board the application already acquires with (the check returns at once
// and advances inside the application's free-samples calls). Everything
// runs under the API lock.

#include "BackGroundAvg.h"
#include "Scalar.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Result of a test case.
enum eTestResult : int32_t {
    eTR_Empty = 0,
    eTR_Pending = 1,
    eTR_InProgress = 2,  // set up and being averaged
    eTR_Overload = 3,    // a sensor measurement overloaded
    eTR_NotPerformed = 4,
    eTR_InvalidTest = 5,
    eTR_Success = 6,
    eTR_Failure = 7,
    eTR_MeasError = 8,
    eTR_HardwareError = 9,
    eTR_SetupError = 10,
};

constexpr int32_t kAmplifierBalance = 3;
constexpr int32_t kSensorBalance = 4;
constexpr int32_t kCouplingAC = 1;
constexpr int32_t kCouplingDC = 2;

// One range to test: the text set on the channel ("10 V", "-5 V..10 V"),
// its value in volts (0 for the sensor ranges) and the flags of the range
// list.
struct RANGEINFO {
    std::string sRange;
    std::string valueText;
    Scalar value;
    bool Gain = true;
    bool OffsetTest = true;
};

// What a test case knows of its channel: the range, the channel's settings
// before the check, the board's identity and temperatures.
struct ChannelInfo {
    RANGEINFO Range;
    std::map<std::string, std::string> ChnProps;
    std::string boardName;
    std::string slot;
    float baseTemp = 0.0f;
    float conTemp = 0.0f;
};

struct TestCase {
    int BoardId = 0;
    int ChannelId = 0;
    ChannelInfo info;
    int32_t testType = 0;
    int32_t coupling = 0;  // 1 AC, 2 DC, 0 not set
    float measured = 0.0f;
    float storedOffset = 0.0f;  // the self-calibration offset before the check
    float limit = 0.0f;         // volts
    int32_t result = eTR_Pending;
};

struct BalanceRangeEntry {
    bool done = false;
    int channel = 0;
    int board = 0;
    std::string rangeText;
    std::vector<TestCase> tests;  // AC before DC
};

struct BalanceChannelEntry {
    bool done = false;
    int board = 0;
    std::vector<BalanceRangeEntry> ranges;
};

struct BalanceBoardEntry {
    std::string name;
    std::string slot;
    float baseTemp = 0.0f;
    float conTemp = 0.0f;
    std::map<int, BalanceChannelEntry> channels;
    bool stored = false;    // offsets stored and documents written, once
    bool restored = false;  // configuration restored, once
};

// The state of the last check; it stays filled until the next one starts.
struct BalanceTestSetup {
    int32_t testType = 0;
    int32_t averagingMs = 0;
    std::map<int, BalanceBoardEntry> boards;
};

class BalanceChecksAI {
public:
    static int32_t performAmplifierBalanceCheck(int board, int channel, int32_t averagingMs);
    static int32_t performSensorBalanceCheck(int board, int channel, int32_t averagingMs);
    static int32_t getAmplifierBalanceResults(int board, int channel, std::string& text);
    static int32_t getSensorBalanceResults(int board, int channel, std::string& text);
    // Ends the check on every board of it: stops what the check started,
    // stores, documents, restores and drops the boards' registrations. 0.
    static int32_t cancelBalanceChecks();
    // Some detected board has an acquisition callback registered.
    static bool IsAnyBackgroundAcqRunning();

    static int32_t performBalanceCheck(int board, int channel, int32_t averagingMs, int32_t testType);
    static int32_t setupAcquisition(int board, int32_t averagingMs);
    static int32_t BalanceAIProcessingFunc(int32_t processed, AVGDATAACQ* record, const BackgroundAcqFunc& acquisition,
                                           const BackgroundErrorFunc& error);
    static void AbnormalBackgroundTermination(int board);
    static void terminateBoard(int board, bool withPartners);
    static int32_t storeCalibrationData(int board);
    static int32_t clearOffsetData(BalanceTestSetup& setup);
    static int32_t GetUsedChannelList(int board, std::vector<int>& numbers, std::vector<std::string>& names);
    static void ResetAvgDataAcq(AVGDATAACQ& record);
    static int32_t SetupAvgAcqAdminData(int board, const std::vector<std::string>& names,
                                        const std::vector<int>& numbers, bool apiBoard, AVGDATAACQ* record);
    static int32_t clearResultSlots(int board, int channel, int32_t testType);

    // Test map.
    static int32_t prepareTestMap(BalanceTestSetup& setup, int board, int channel, int32_t testType,
                                  int32_t averagingMs);
    static int32_t getHWRangeBoundary(int board, int channel, float& boundary);
    static bool hasCalibrationShort(int board, int channel);
    static int32_t amplifierRangeList(int board, int channel, std::vector<RANGEINFO>& ranges);
    static int32_t sensorRange(int board, int channel, const BOARD_AI_CHANNEL_PROP& record, RANGEINFO& range);
    static std::string TestResultAsSring(int32_t result, int asName);

    // Test execution.
    static int32_t setupNextTestCase(AVGDATAACQ* record, std::vector<std::string>& names);
    static int32_t setupChanelOffsetTest(TestCase& test);
    static int32_t evaluateAverages(AVGDATAACQ& record);
    static bool hasPendingTests(int board);

    // Result documents.
    static int32_t writeResults(int board, int channel);
    static int32_t writeCheckDocument(int board, int channel);
    static int32_t getResults(int board, int channel, int32_t testType, std::string& text);

    // The check's state; tests read and prepare it.
    static BalanceTestSetup& testSetup();
    static std::map<int, std::string>& configStore();

    // Samples per average at a rate: averaging x rate / 1000 in 64 bits;
    // false when it does not fit a block size.
    static bool samplesPerAverage(int32_t averagingMs, double rate, uint32_t& samples);
};

// The runners of the AI items "amplifieroffset" and "sensoroffset".
void InstallBalanceRunners();
