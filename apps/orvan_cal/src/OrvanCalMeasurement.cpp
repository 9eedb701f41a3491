/*
 * Runs a board's measurement: start() turns the scan layout into jobs, hands them to the
 * calibration object, and then either performs one hardware check or lets the measurement thread
 * repeat averages until it is stopped or fails. Settings are read and written through the
 * calibration object's withDetails. The thread must be stopped before jobs are replaced or the
 * board is set up again, because it works on the same calibration object.
 */
#include "OrvanCalMeasurement.h"

#include "CalLog.h"
#include "vtpxi_api.h"

#include <cmath>
#include <strings.h>
#include <thread>

OrvanCalMeasurementThread::OrvanCalMeasurementThread(std::shared_ptr<AI_Calibration> calibration)
    : uni::Thread("ORVANCAL Measurement"), m_calibration(std::move(calibration))
{
}

// Stopping has to happen here: run() uses m_calibration, which is already gone by the time the
// base class destructor runs.
OrvanCalMeasurementThread::~OrvanCalMeasurementThread() { stop(); }

// No pause between cycles: the ring is polled as fast as the device API
// answers.
void OrvanCalMeasurementThread::run()
{
    // The state is looked at only between averages, so a stop request takes effect once the
    // current acquireAverage has returned.
    while (getState() == Running) {
        const int r = m_calibration->acquireAverage();
        if (r != 0) {
            UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "ERROR: Data Acquisition Error: "
                                           << m_calibration->errorText(r) << "[" << r << "]";
            return;
        }
    }
}

// The initialisers read m_access because the parameter has been moved from. Members are built in
// the order the class declares them, so m_access, m_details and m_results must stay ahead of the
// objects that take them. BoardChecks receives this before m_sleep is built, so its constructor
// must not call back.
OrvanCalMeasurement::OrvanCalMeasurement(std::shared_ptr<OrvanAccess> access)
    : m_access(std::move(access)), m_details(std::make_shared<MeasDetails>()),
      m_results(std::make_shared<MeasResults>()), m_checkResults(std::make_shared<CheckResults>()),
      m_functions(std::make_shared<CalibrationFunctions>(m_access, m_details, m_results)),
      m_calibration(std::make_shared<AI_Calibration>(m_access, m_details, m_results, m_board)),
      m_thread(std::make_shared<OrvanCalMeasurementThread>(m_calibration)),
      m_boardChecks(std::make_shared<BoardChecks>(m_access, m_functions, this)),
      m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); })
{
}

OrvanCalMeasurement::~OrvanCalMeasurement() { m_thread->stop(); }

void OrvanCalMeasurement::setSleeper(Sleeper sleeper)
{
    // Two copies are handed out before the move, which leaves the parameter spent.
    m_sleep = sleeper;
    m_boardChecks->setSleeper(sleeper);
    m_calibration->setSleeper(std::move(sleeper));
}

// Only the number kept here changes; start() passes it on to the calibration object.
void OrvanCalMeasurement::setBoard(int board) { m_board = board; }

OrvanCalMeasurement::Settings OrvanCalMeasurement::settings() const
{
    Settings out{};
    m_calibration->withDetails([&](MeasDetails& d) { out = {d.averageBlockCount, d.filterPoints, d.filterTrigger}; });
    return out;
}

int OrvanCalMeasurement::setAverageBlockCount(int n)
{
    if (n < 1 || n > 10000)
        return VTPXI_ERR_INVALID_VALUE;
    m_calibration->withDetails([n](MeasDetails& d) { d.averageBlockCount = n; });
    return 0;
}

int OrvanCalMeasurement::setFilterPoints(int n)
{
    if (n < 0 || n > 100000)
        return VTPXI_ERR_INVALID_VALUE;
    m_calibration->withDetails([n](MeasDetails& d) { d.filterPoints = n; });
    return 0;
}

int OrvanCalMeasurement::setFilterTrigger(double level)
{
    // NaN and both infinities are refused; a negative level is accepted.
    if (!std::isfinite(level))
        return VTPXI_ERR_INVALID_VALUE;
    m_calibration->withDetails([level](MeasDetails& d) { d.filterTrigger = level; });
    return 0;
}

int OrvanCalMeasurement::setup()
{
    int r = 0;
    m_calibration->withDetails([&](MeasDetails&) { r = m_functions->setupAcquisition(m_board); });
    // Only a positive result is logged as a failure; the caller gets the value as it is in every
    // case.
    if (r > 0)
        UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Measurement Setup failed";
    return r;
}

MeasurementJobs OrvanCalMeasurement::buildJobs(const std::vector<ScanChannel>& channels, bool withCalculators)
{
    return buildMeasurementJobs(*m_access, m_board, channels, m_details, m_results, withCalculators);
}

int OrvanCalMeasurement::start(int mode)
{
    const std::vector<ScanChannel> channels = fetchScanDescriptor(m_descriptorReader, m_board);
    if (channels.empty()) {
        UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Measurement start failed: no channel";
        return -1;
    }
    // The jobs stay empty when the ring is not usable, so the one check below covers that case as
    // well as a layout that yields no job.
    MeasurementJobs jobs;
    m_calibration->withDetails([&](MeasDetails&) {
        if (m_calibration->ringUsable())
            jobs = buildJobs(channels, mode == 0);
    });
    if (jobs.empty())
        return -1;
    // A run that ended on an error is joined before the next.
    m_thread->stop();
    m_calibration->setBoard(m_board);
    m_calibration->setJobs(std::move(jobs));
    m_calibration->start();
    // A hardware check runs on the caller's thread and its result is returned; the measurement
    // thread stays stopped.
    if (mode >= 1 && mode <= 4)
        return m_calibration->runHardwareCheck(mode);
    if (mode != 0)
        return -1;
    // The thread is already polling when the board is told to start. A result of 0 or less from
    // the command counts as accepted, and only then are the first results awaited.
    m_thread->start();
    if (m_access->setParam_i32(static_cast<uint32_t>(m_board), VTPXI_CMD_START_ACQUISITION, 0) <= 0)
        waitForResults();
    return -1;
}

int OrvanCalMeasurement::stop()
{
    m_calibration->stop();
    m_thread->stop();
    return 0;
}

void OrvanCalMeasurement::channelsChanged(int kind, int channel)
{
    m_calibration->channelUpdate(kind, channel);
    // Without a running thread no averages are produced, so waiting would only use up the full
    // second.
    if (m_thread->getState() == uni::Thread::Running)
        waitForResults();
}

// Pauses at most ten times for 100 ms, about one second. The check after the loop catches results
// that arrive during the last pause.
bool OrvanCalMeasurement::waitForResults()
{
    for (int i = 0; i < 10; ++i) {
        if (m_results->resultsAvailable())
            return true;
        m_sleep(std::chrono::milliseconds(100));
    }
    return m_results->resultsAvailable();
}

int OrvanCalMeasurement::runInternalTest(int board, const std::string& boardType)
{
    // The board is selected before the type is compared, so it changes even when the answer is 1.
    // The comparison ignores case.
    setBoard(board);
    if (strcasecmp(boardType.c_str(), "ORVAN-9206-BASE_BASECP") != 0)
        return 1;
    // The test sets the board up again: a running measurement ends first so
    // that its thread never reads the settings being changed.
    m_thread->stop();
    return m_boardChecks->runBaseConnectorPanelProductionTest(board);
}
