#pragma once
// Start and stop of the library behind VantDriverInit and VantDriverDeInit,
// the main object that holds what the start builds, and the set-up of
// simulated boards.

#include "MainDocuments.h"
#include "XMLSupport.h"
#include "orvan_board.h"
#include "uni_singleton.h"
#include "uni_threadpool.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Starts the library on its first call; a later call reports the board
// count again. *pBoardCount receives the count, negated for simulated boards.
int32_t InternalDriverInit(int* pBoardCount);

// Closes every board and releases what the start created.
int32_t InternalDriverDeInit();

// The main object: created first by the start, released by the stop; it
// holds the listing indexes and the enclosure listing (MainDocuments).
class OrvanMain : public uni::Singleton<OrvanMain>, public MainDocuments {
public:
    enum SimulationReason : int {
        REASON_HARDWARE = 0,
        REASON_FORCED = 1,     // forced by the configuration
        REASON_NO_BOARD = 2,   // no usable board was found
    };

    OrvanMain();
    ~OrvanMain() override;

    // The worker pool for per-board work (ProcessThreadPool); no workers
    // unless the configuration enables and sizes it.
    uni::ThreadPool& getThreadPool();

    // Fixes the number locale, obtains the configuration store and creates
    // the managers in their order; then sizes the pool.
    void createSingletons();
    // The data folder and its four sub-folders; the first failure's code.
    int32_t createDataFolders();
    void loadEnclosureListingIndexes();
    void loadBoardListingIndexes();
    void setupEnclosures();
    // Decides between hardware and simulated boards (scanning the boards
    // unless simulation is forced); true when the boards are simulated.
    bool decideSimulation();
    // With "Thread/Enabled" the pool gets "Thread/PoolSize" workers; a size
    // that is not a number, 0 or negative means none. Without it a start
    // leaves the pool without workers, a later call leaves it as it is.
    void applyThreadPoolSize(bool starting = false);

    int simulatedBoardCount() const { return m_simulatedBoardCount; }
    int simulationReason() const { return m_simulationReason; }

private:
    void setupSimulatedBoards();

    int m_simulatedBoardCount = 0;
    int m_simulationReason = REASON_HARDWARE;
};

// The worker pool of the process: made on first use, its workers kept from
// one start to the next (a start that asks for the size they have keeps the
// same threads). They are joined when the library is unloaded or the
// process ends (the destructor of a static object), and forgotten in the
// child of a fork, whose pool starts without workers.
uni::ThreadPool& ProcessThreadPool();

// Takes the exclusive-access lock file in the data folder unless simulation
// is forced: 0, 1 when another process holds it, 100010 without data folder.
// A data folder of this user only (the machine-wide one cannot be used) is
// reported as a warning: the lock then excludes only this user's processes.
int32_t AcquireExclusiveAccess();
// Gives a held lock back (the file is removed).
void ReleaseExclusiveAccess();

// Fills board record n (0..128) from the board's features record as a
// simulated board, loading its simulated CAN data file when it names one.
void SetupSimulatedBoard(int board);

// Reads the board's simulated CAN data file from the library's folder or,
// failing that, the data folder; false when neither opens.
bool LoadSimulatedCanData(int board);

// One frame per accepted line: TAB-separated hexadecimal identifier, time
// stamp (decimal, "." or ","), and up to eight hexadecimal data bytes.
void ReadSimulatedCanFrames(std::FILE* file, std::vector<SimulatedCanFrame>& frames);

// Prepares boards 0 .. board count - 1 (on the pool when enabled and
// active); the last non-zero start result, or 0.
int32_t PrepareAllBoards();
