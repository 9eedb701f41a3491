#pragma once
// The board manager: one board object per record of the per-board table
// (board object n is attached to record n for its whole life), the device
// scan, look-up by board number, and the board-indexed operations that go
// through a board's object: open and close of its device, its driver
// parameters, its DMA ring and its UART.

#include "orvan_board.h"
#include "uni_singleton.h"

#include <memory>
#include <vector>

class OrvanBoardMgr : public uni::Singleton<OrvanBoardMgr> {
public:
    OrvanBoardMgr();
    ~OrvanBoardMgr() override;

    // Recreates all 129 board objects, re-initialises their records and
    // sets the board count to 0.
    void createBoards();
    // Drops all board objects and sets the board count to 0, as the stop
    // does before the manager goes. The records keep what they hold: a
    // manager created later initialises them again.
    void releaseBoards();

    // Counts the driver's devices, probes them into the first records,
    // assigns their enclosures and sorts them by enclosure and slot. True
    // when at least one usable board was found.
    bool scanBoards();

    // The board object of a detected board; a shared empty board (no
    // record, empty documents) for any other number. Never null.
    OrvanBoard* getBoard(int index);
    // The object at a position regardless of the board count; throws
    // std::out_of_range beyond the 129 objects.
    OrvanBoard* getBoardAt(int index);
    // The same, null beyond the objects.
    OrvanBoard* findBoardAt(int index) const;
    bool isValidBoard(int index) const;
    // The features record of the object at a position (bounded like getBoardAt).
    BoardFeatures* getBoardFeatures(int index);

    // Orders the detected records by (enclosure, slot); the records no
    // enclosure claims follow in device-number order and stay counted.
    void sortBoardRecords();

private:
    std::vector<std::shared_ptr<OrvanBoard>> m_boards;
};

// The board object at a position; null without a board manager or beyond
// its objects.
OrvanBoard* FindBoardObject(int index);

// The features record of a board; throws "Singleton not instantiated"
// without a board manager and std::out_of_range beyond the 129 boards.
BoardFeatures* GetBoardFeatures(int index);

// The model row of board n (0..128) as its board object holds it; without a
// board manager the row of the record's identity. The unknown model for any
// other number.
board_model::Match BoardModelOf(int board);

// Orders the detected boards by enclosure and slot (sortBoardRecords);
// nothing with fewer than two boards. Throws "Singleton not instantiated"
// without a board manager.
bool SortBoards();

// Board-indexed operations that reach the board objects (board 0..128, the
// caller's to check unless said).

// Brings a running acquisition of a board back to idle; installed by the
// acquisition layer. Closing a board that acquires calls it (without one the
// stop answers 100010 and is logged).
using AcquisitionStopper = int32_t (*)(int board);
void SetAcquisitionStopper(AcquisitionStopper stopper);

// Closes the board first, then opens its device (when the back end uses
// device files) and sets the open flag; false with LastDeviceError 261 when
// the device does not open.
bool OpenBoardDevice(int board);
// When open: stops a running acquisition, clears the open flag, closes an
// open DMA, frees the ring and closes the device (when the back end uses
// device files); false with LastDeviceError 259 when the device does not
// close. Throws "Singleton not instantiated" without a board manager.
bool CloseBoardDevice(int board);
// True when the open board's device can no longer be reached (its driver
// host went away): nothing sent to it arrives, so its close makes no
// register accesses before it closes the device.
bool BoardDeviceGone(int board);

// Driver parameters of a detected board: 2562 is LastDeviceError, 263 the
// board object's block count. A refusal stores 772, 771 or 773 (256, 768 for
// a board that is not there) in LastDeviceError and answers false.
bool GetDriverParam(int board, uint32_t id, int32_t* value);
// 263 stores a block count above 0 in the board object (771 otherwise); 2307
// is not forwarded (false, LastDeviceError untouched).
bool SetDriverParam(int board, uint32_t id, int32_t value);

// Sets the board's DMA ring up again: closes an open DMA, allocates scan
// size x block size x block count in the low 4 GiB, hands the ring to the
// driver, reads back its start, end and size, opens and starts the DMA.
// 0, 773, 1024, 1025, 1792 or 1793.
int32_t DevInitDma(int board);

// 256, 768, 261 by the board checks; 1034 when the board's UART back end is
// not started; else out = 0 and -100017. Stored as LastDeviceError.
int32_t CheckUartAvailable(int board, int32_t* out);

// Sends a text through a board's UART byte by byte: 256, 768, 261 by the
// board checks, 1034 when the UART is not running, 769 for a UART channel
// other than 0, 100007 without a text, 100101 at the first byte the device
// refuses; 0 when all were sent. Stored as LastDeviceError.
int32_t VantWriteUart(int board, int channel, const char* text);
