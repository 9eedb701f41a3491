#pragma once
// The board manager: one board object per record of the per-board table
// (board object n is attached to record n for its whole life), the device
// scan, and look-up by board number.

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
