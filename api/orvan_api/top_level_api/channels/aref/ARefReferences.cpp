/*
 * Turns the calibration nodes of a board's base-EEPROM XML into flat lists and answers which PWM
 * code or which reference belongs to a voltage. CalibratedReferences picks the source by updater
 * kind and hands PWM boards to ReadPwmTable; InterpolatePwm relies on the sorting and the removal
 * of equal voltages done there. Nothing is cached, so each reading walks the document again. The
 * nodes in a result are handles into the board's document and must not outlive it.
 */
#include "ARefReferences.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "XMLSupport.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "uni_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace aref_references {

namespace {

using board_model::ARefUpdaterKind;

const OrvanBoard* BoardObject(int board)
{
    if (!OrvanBoardMgr::Exists() || !OrvanBoardMgr::Instance().isValidBoard(board))
        return nullptr;
    return OrvanBoardMgr::Instance().getBoard(board);
}

bool IsIdName(const pugi::xml_node& node) { return std::strncmp(node.name(), "ID", 2) == 0; }

} // namespace

ARefUpdaterKind UpdaterKind(int board) { return BoardModelOf(board)->aref; }

bool IsPwmKind(ARefUpdaterKind kind)
{
    return kind == ARefUpdaterKind::Pwm31xx || kind == ARefUpdaterKind::Pwm5202 || kind == ARefUpdaterKind::PwmPower;
}

int32_t ReadPwmTable(int board, ARefUpdaterKind kind, std::vector<Reference>& table)
{
    table.clear();
    const OrvanBoard* object = BoardObject(board);
    if (!object || !object->getBaseE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = object->getBaseE2PromXML().document->document_element();
    const pugi::xml_node method = root.child("CalMethod").child("IntRef");
    const pugi::xml_node calibration =
        kind == ARefUpdaterKind::Pwm31xx ? root.child("BaseCal").child("IntRef") : object->getBaseCalNode().child("IntRef");
    if (!method || !calibration)
        return ERR_INTERNAL_ERROR;
    int32_t position = 0;
    for (const pugi::xml_node child : method.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Counted before the name is tested, so a skipped element still takes a position: with the
        // children A, ID0, ID1 the pair of ID1 gets position 2.
        const int32_t at = position++;
        if (!IsIdName(child))
            continue;
        const std::optional<float> volts = ScanFloatPrefix(child.text().get());
        uint32_t code = 0;
        // A NaN would break the strict ordering that the sort below needs, so only finite voltages
        // enter the table.
        if (!volts || !std::isfinite(*volts) || !uni::ParseUInt(xpugi::node_text(calibration.child(child.name())), code, 0))
            continue;
        table.push_back(Reference{child, at, *volts, code});
    }
    // The sort must be stable: equal voltages stay in document order, and unique then keeps the
    // first of them.
    std::stable_sort(table.begin(), table.end(), [](const Reference& a, const Reference& b) { return a.volts < b.volts; });
    table.erase(std::unique(table.begin(), table.end(),
                            [](const Reference& a, const Reference& b) { return a.volts == b.volts; }),
                table.end());
    return ERR_NONE;
}

std::optional<double> InterpolatePwm(const std::vector<Reference>& table, double volts)
{
    if (table.size() < 2)
        return std::nullopt;
    // The segment whose upper point is the first above the voltage, kept
    // inside the table at both ends.
    size_t upper = 1;
    // With points at 1, 2 and 3 V, 2.0 V moves on to the segment 2..3, 0.5 V stays on 1..2 and 5 V
    // stops at 2..3.
    while (upper + 1 < table.size() && table[upper].volts <= volts)
        ++upper;
    const Reference& a = table[upper - 1];
    const Reference& b = table[upper];
    // The codes are unsigned, so the subtraction is done in double and a falling table gives a
    // negative slope. Points (1 V, 1000) and (2 V, 3000) give 2000 per volt, hence 2000 at 1.5 V.
    const double slope = (static_cast<double>(b.code) - a.code) / (static_cast<double>(b.volts) - a.volts);
    return std::round(a.code + slope * (volts - a.volts));
}

int32_t CalibratedReferences(int board, std::vector<Reference>& out)
{
    out.clear();
    const ARefUpdaterKind kind = UpdaterKind(board);
    if (IsPwmKind(kind))
        return ReadPwmTable(board, kind, out);
    const OrvanBoard* object = BoardObject(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node references = object->getBaseCalNode().child("IntRef");
    if (!references || !references.first_child())
        return ERR_INTERNAL_ERROR;
    int32_t position = 0;
    for (const pugi::xml_node child : references.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Names are not tested here, and document order and equal voltages stay as they are.
        const int32_t at = position++;
        if (const std::optional<float> volts = ScanFloatPrefix(child.text().get()))
            out.push_back(Reference{child, at, *volts, 0});
    }
    return ERR_NONE;
}

const Reference* HighestAtOrBelow(const std::vector<Reference>& references, float value)
{
    const Reference* best = nullptr;
    // The strict comparison with the best so far lets the first of equal voltages win. The pointer
    // returned is good only while the vector is unchanged.
    for (const Reference& reference : references)
        if (reference.volts <= value && (!best || reference.volts > best->volts))
            best = &reference;
    return best;
}

std::optional<int32_t> StepId(const pugi::xml_node& node)
{
    const char* name = node.name();
    if (std::strncmp(name, "ID", 2) != 0)
        return std::nullopt;
    const char* digits = name + 2;
    const char* end = digits + std::strlen(digits);
    int32_t id = 0;
    const auto [stop, error] = std::from_chars(digits, end, id);
    // The whole rest of the name must be a number that fits: "ID12" gives 12, while "ID" and
    // "ID3x" give none.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return id;
}

} // namespace aref_references
