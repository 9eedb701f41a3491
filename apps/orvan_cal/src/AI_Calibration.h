#pragma once
// The acquisition object of the measurement: takes the newest scans out of
// the board's ring buffer in the caller's process, runs the measurement
// jobs over them into the result store, and runs the counter hardware
// checks of the production test.
//
// Its mutex guards reset, the ring reads, the jobs' runs, the rescale and
// the changes of the settings, so the worker thread never changes a scale,
// a setting or a list that the measurement thread is using.

#include "MeasDetails.h"
#include "MeasResults.h"
#include "MeasurementJobs.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OrvanAccess;

using Sleeper = std::function<void(std::chrono::milliseconds)>;

class AI_Calibration {
public:
    AI_Calibration(std::shared_ptr<OrvanAccess> access, std::shared_ptr<MeasDetails> details,
                   std::shared_ptr<MeasResults> results, int board);

    void setBoard(int board);
    void setJobs(MeasurementJobs jobs);
    // The pauses of the overrun restart and the hardware checks.
    void setSleeper(Sleeper sleeper);

    // Clears the results and the lists, arms the skip of the first scans
    // after a start (a fifth of the skip base) and reads the scales again.
    void reset();
    bool start();
    bool stop();

    // One poll of the ring (see the source); 0 also when nothing was read.
    int readScans(std::vector<uint8_t>& out, unsigned wanted, int& available, bool discardFirst);
    // One averaged result set over the newest average-block-count blocks.
    int acquireAverage();
    // Modes 1-4: 0 passed, 1 failed.
    int runHardwareCheck(int mode);
    // After a channel's settings were changed: resets its results.
    void channelUpdate(int kind, int channel);
    void rescale();

    // Runs change on the details under the mutex.
    void withDetails(const std::function<void(MeasDetails&)>& change);
    // Whether the ring geometry read at the set-up can be copied from; logs
    // why not.
    bool ringUsable() const;
    // The device API's text of a result code.
    std::string errorText(int code) const;

private:
    int readScansLocked(std::vector<uint8_t>& out, unsigned wanted, int& available, bool discardFirst);
    void resetLocked();
    void rescaleLocked();
    int stopAcquisition();
    int startAcquisition();

    std::shared_ptr<OrvanAccess> m_access;
    std::shared_ptr<MeasDetails> m_details;
    std::shared_ptr<MeasResults> m_results;
    mutable std::mutex m_mutex;
    int m_board;
    MeasurementJobs m_jobs;
    bool m_skipDone = false;
    unsigned m_skipCount = 0;
    bool m_refusalLogged = false;
    std::vector<uint8_t> m_buffer; // the scans of the last set, kept for the next

    Sleeper m_sleep;
};
