#pragma once
// The set-up of a board for measuring: applies its pending settings and
// reads the ring geometry and the board's property document into the
// measurement details.

#include "MeasDetails.h"
#include "MeasResults.h"

#include <memory>

class OrvanAccess;

class CalibrationFunctions {
public:
    CalibrationFunctions(std::shared_ptr<OrvanAccess> access, std::shared_ptr<MeasDetails> details,
                         std::shared_ptr<MeasResults> results);

    // Nine reads and sets, each run whatever the others gave; the first
    // error, else the first warning, else 0.
    int setupAcquisition(int board);

private:
    std::shared_ptr<OrvanAccess> m_access;
    std::shared_ptr<MeasDetails> m_details;
    std::shared_ptr<MeasResults> m_results;
};

// The device API's way of combining results: the first error, else the
// first warning, else 0.
int combineResults(std::initializer_list<int> results);
