#pragma once
// The calibration server's measurement: the settings, the acquisition
// object over the board's ring buffer, the measurement thread that repeats
// it while a measurement runs, the result store and the hardware checks.

#include "AI_Calibration.h"
#include "BoardChecks.h"
#include "CalibrationFunctions.h"
#include "CheckResults.h"
#include "MeasDetails.h"
#include "MeasResults.h"
#include "MeasurementJobs.h"
#include "OrvanAccess.h"
#include "uni_thread.h"

#include <memory>
#include <string>

// Repeats one averaged result set after the other while it runs; an
// acquisition error ends it.
class OrvanCalMeasurementThread : public uni::Thread {
public:
    explicit OrvanCalMeasurementThread(std::shared_ptr<AI_Calibration> calibration);
    ~OrvanCalMeasurementThread() override;

protected:
    void run() override;

private:
    std::shared_ptr<AI_Calibration> m_calibration;
};

class OrvanCalMeasurement {
public:
    explicit OrvanCalMeasurement(std::shared_ptr<OrvanAccess> access);
    ~OrvanCalMeasurement();

    void setBoard(int board);
    // ERR_INVALID_VALUE (771) and no change for a value out of range:
    // 1..10000 blocks, 0..100000 filter points, a finite trigger level.
    int setAverageBlockCount(int n);
    int setFilterPoints(int n);
    int setFilterTrigger(double level);

    int setup();
    // 0: a continuous measurement (answers -1 once started, as the caller
    // does not use it); 1-4: one hardware check, 0 passed, 1 failed; -1
    // without a scan layout, a job or a usable ring.
    int start(int mode);
    int stop();
    void channelsChanged(int kind, int channel);
    // The production test of the board type named; 1 for any other type.
    int runInternalTest(int board, const std::string& boardType);
    bool waitForResults();

    // The current settings.
    struct Settings {
        int averageBlockCount;
        int filterPoints;
        double filterTrigger;
    };
    Settings settings() const;
    int board() const { return m_board; }

    std::shared_ptr<CheckResults> getCheckResults() const { return m_checkResults; }
    std::shared_ptr<MeasResults> getMeasResults() const { return m_results; }

    // The jobs of a scan layout for the current board.
    MeasurementJobs buildJobs(const std::vector<ScanChannel>& channels, bool withCalculators);

    // The pauses of the measurement (tests run them at once).
    void setSleeper(Sleeper sleeper);

private:
    int m_board = 0;
    std::shared_ptr<OrvanAccess> m_access;
    std::shared_ptr<MeasDetails> m_details;
    std::shared_ptr<MeasResults> m_results;
    std::shared_ptr<CheckResults> m_checkResults;
    std::shared_ptr<CalibrationFunctions> m_functions;
    std::shared_ptr<AI_Calibration> m_calibration;
    std::shared_ptr<OrvanCalMeasurementThread> m_thread;
    std::shared_ptr<BoardChecks> m_boardChecks;
    StructStringReader m_descriptorReader;
    Sleeper m_sleep;
};
