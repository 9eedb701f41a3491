#pragma once
// The calibrated internal references of a board, read from its base-EEPROM
// document. One reading serves the reference items (the value a setting
// reaches) and the hardware update (the code written), so both always agree.
//
// PWM boards (the 31xx, 5202 and power families): the children "ID<n>" of
// "CalMethod/IntRef" hold the reference voltages, the same-named children of
// the calibration node "IntRef" the PWM codes that produce them. A pair is a
// point of the PWM table. Other boards (dACC, dSTG and every other model):
// the children of "IntRef" below the board's "BaseCal" node hold the
// reference voltages themselves.

#include "orvan_board_model.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace aref_references {

// One calibrated reference: its node, its position among the element
// children of its list, its voltage and (PWM boards) its PWM code.
struct Reference {
    pugi::xml_node node;
    int32_t position = 0;
    float volts = 0.0f;
    uint32_t code = 0;
};

// The board's analog-reference updater kind (its model row).
board_model::ARefUpdaterKind UpdaterKind(int board);
bool IsPwmKind(board_model::ARefUpdaterKind kind);

// The PWM table of a board of a PWM kind: the pairs sorted by voltage. A
// method text that reads as no finite float, or a calibration text that is
// no unsigned decimal number, drops its pair; of pairs of equal voltage the
// first in the document stays (a segment between equal voltages has no
// line). 100010 without the document, the "BaseCal" node or either list
// node. The 31xx family reads "BaseCal/IntRef" of the document, the 5202 and
// power families the "IntRef" of the board's calibration node.
int32_t ReadPwmTable(int board, board_model::ARefUpdaterKind kind, std::vector<Reference>& table);

// The PWM code for a voltage: the line through the two neighbouring points
// (below the table the first two, above it the last two), rounded half away
// from zero. None with fewer than two points. The value may lie outside
// any register's range; the caller checks it.
std::optional<double> InterpolatePwm(const std::vector<Reference>& table, double volts);

// The calibrated references the items and the select word choose from: the
// points of the PWM table on PWM boards, else the children of "IntRef"
// below the board's "BaseCal" node whose texts read as floats ("%f"). 100010
// without the document, the node or any child.
int32_t CalibratedReferences(int board, std::vector<Reference>& out);

// The reference with the largest voltage at or below the value; the first
// of equal voltages wins. Null when none is.
const Reference* HighestAtOrBelow(const std::vector<Reference>& references, float value);

// The number n of a node named "ID<n>"; none for another name.
std::optional<int32_t> StepId(const pugi::xml_node& node);

} // namespace aref_references
