// The signal routing registers: a register map names, for every routed
// line, its register, its field and the function that composes the field
// from the board's routing or internal-signal record; the update writes
// one line (read-modify-write of its field) or whole groups of lines (each
// register of the group set to the OR of its fields). The TRIG lines of some
// boards go through an I2C port expander, which is programmed first.

#include "ParamUpdateAcq.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_enc.h"
#include "orvan_i2c.h"
#include "source_tag.h"


#include <vector>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kSourceLow = 240;
constexpr uint32_t kSourceHigh = 241;
constexpr uint32_t kSourceDisable = 255;
constexpr uint32_t kNotUsed = 0x7FFFFC00u;

constexpr uint32_t kGroupMux = 0x4000;
constexpr uint32_t kGroupAcq = 0x8000;

constexpr uint32_t kTrgMuxBus = 0x4000000;
constexpr uint32_t kTrgMuxAddress = 0x78;
constexpr uint32_t kTrgMuxOutputPort = 1;
constexpr int kTrgMuxAttempts = 10;

void LogCode(int32_t code, const char* function, int board)
{
    if (code == ERR_NONE)
        return;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(code > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, function, args.c_str(),
                   ErrorConstantToString(code));
}

// What a composer receives from the row's record.
struct ComposerInputs {
    uint32_t Source = 0;
    uint32_t InvertedInput = 0;
    uint32_t Inverted = 0;
    uint32_t GlitchFilt = 0;
    uint32_t Divider = 0;
    uint32_t DivHigh = 0;
    uint32_t StartSync = 0;
};

using Composer = int32_t (*)(int board, const ComposerInputs& in, uint32_t* out);

enum RecordKind : uint32_t { kKindNone = 0, kKindRoute = 1, kKindIntSig = 2, kKindExtSync = 3 };

struct REGMAP {
    uint32_t GroupMask;
    int32_t SigrouteId;
    int32_t RegOffset;
    int32_t Shift;
    uint32_t Mask;
    uint32_t Kind;
    Composer composer;
    const void* Record;
};

// Drive bits of a routed byte or an internal signal's mode: High and Low
// drive a level (1 when the wanted level is high), a routed source 2, or 3
// when inverted.
uint32_t DriveBits(uint32_t source, bool inverted)
{
    if (source == kSourceHigh)
        return inverted ? 0 : 1;
    if (source == kSourceLow)
        return inverted ? 1 : 0;
    return inverted ? 3 : 2;
}

// The route code of a composer's source, and whether it has somewhere to
// write: the source's error, 100007 without an output, else 0.
int32_t RouteCodeFor(const ComposerInputs& in, const uint32_t* out, uint32_t& code)
{
    const int32_t rc = sourceToRouteCode(in.Source, &code);
    if (rc != ERR_NONE)
        return rc;
    return out ? ERR_NONE : ERR_PARAM_INVALID;
}

int32_t composeRouteByte(int, const ComposerInputs& in, uint32_t* out)
{
    uint32_t code = 0;
    if (const int32_t rc = RouteCodeFor(in, out, code); rc != ERR_NONE)
        return rc;
    uint32_t value = code & 0x1F;
    if (in.Source != kSourceDisable && in.Source != kNotUsed)
        value |= 0x20;
    value |= DriveBits(in.Source, in.Inverted != 0) << 6;
    *out = value;
    return ERR_NONE;
}

int32_t composeRouteEnable(int, const ComposerInputs& in, uint32_t* out)
{
    uint32_t code = 0;
    if (const int32_t rc = RouteCodeFor(in, out, code); rc != ERR_NONE)
        return rc;
    *out = (in.Source == kSourceDisable || in.Source == kNotUsed) ? 0 : 1;
    return ERR_NONE;
}

// The star-hub line is driven only by the board in the enclosure's star-hub
// slot; every other board composes it as disabled.
int32_t composeStarHubByte(int board, const ComposerInputs& in, uint32_t* out)
{
    OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
    const BOARD_PROP& record = BoardProps[board];
    int slot = 2;
    if (record.enclosure >= 0 && record.enclosure < enclosures.getEnclosureCount())
        slot = enclosures.getStarHubSlotPosition(record.enclosure);
    if (record.slot == slot)
        return composeRouteByte(board, in, out);
    ComposerInputs disabled = in;
    disabled.Source = kSourceDisable;
    return composeRouteByte(board, disabled, out);
}

int32_t composeAcqLine(int, const ComposerInputs& in, uint32_t* out)
{
    uint32_t code = 0;
    if (const int32_t rc = RouteCodeFor(in, out, code); rc != ERR_NONE)
        return rc;
    uint32_t value = code & 0x1F;
    const bool inverted = in.Inverted != 0;
    if (in.Source == kSourceLow ? !inverted : inverted)
        value |= 0x20;
    if (in.GlitchFilt != 0)
        value |= 0x40;
    *out = value;
    return ERR_NONE;
}

int32_t composeIntSigDivider(int, const ComposerInputs& in, uint32_t* out)
{
    uint32_t code = 0;
    if (const int32_t rc = RouteCodeFor(in, out, code); rc != ERR_NONE)
        return rc;
    const uint32_t mode = in.Source == kSourceDisable ? 0 : DriveBits(in.Source, in.Inverted != 0);
    *out = (in.Divider & 0xFFFFFF) | ((code & 0x1F) << 24) | (mode << 30);
    return ERR_NONE;
}

int32_t composeIntSigHigh(int, const ComposerInputs& in, uint32_t* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    *out = (in.DivHigh & 0xFFFFFF) | (in.StartSync ? 0 : 0x1000000u);
    return ERR_NONE;
}

// The board's register map, in table order, ended by a row without record.
std::vector<REGMAP> BuildRegMap(int board)
{
    const BoardSignalRoutes& r = BoardProps[board].SigRoute;
    const BOARD_INT_SIG_PROP* s = BoardProps[board].IntSig;
    std::vector<REGMAP> rows;
    rows.reserve(64);
    auto four = [&rows](int firstId, int offset, const BOARD_SIG_ROUTE_PROP* records, uint32_t kind) {
        for (int i = 0; i < 4; ++i)
            rows.push_back({kGroupMux, firstId + i, offset, 8 * i, 0xFFu << (8 * i), kind, &composeRouteByte,
                            &records[i]});
    };
    four(0x00, 0x30, &r.Trig[0], kKindRoute);
    four(0x04, 0x34, &r.Trig[4], kKindRoute);
    four(0x20, 0x48, &r.Lbr[0], kKindRoute);
    four(0x24, 0x4C, &r.Lbr[4], kKindRoute);
    four(0x10, 0x38, &r.Star[0], kKindRoute);
    four(0x14, 0x3C, &r.Star[4], kKindRoute);
    four(0x18, 0x40, &r.Star[8], kKindRoute);
    rows.push_back({kGroupMux, 0x1C, 0x44, 0, 0xFFu, kKindRoute, &composeRouteByte, &r.Star[12]});
    rows.push_back({kGroupMux, 0x30, 0x44, 24, 0xFF000000u, kKindRoute, &composeRouteByte, &r.Aux});
    rows.push_back({kGroupMux, 0x40, 0x44, 16, 0xFF0000u, kKindRoute, &composeStarHubByte, &r.StarHub});
    rows.push_back({0, 0x80, 0xE0, 0, 0x3F, kKindRoute, &composeRouteByte, &r.IrigIO});
    rows.push_back({0, 0x80, 0x40B0, 0, 0x1, kKindRoute, &composeRouteEnable, &r.IrigIO});
    four(0x90, 0xD8, &r.ExtSync[0], kKindExtSync);
    four(0xA0, 0xDC, &r.ExtSync[10], kKindExtSync);
    rows.push_back({kGroupAcq, 0x50, 0x78, 16, 0x7F0000u, kKindRoute, &composeAcqLine, &r.AcqClk});
    rows.push_back({kGroupAcq, 0x60, 0x78, 8, 0x7F00u, kKindRoute, &composeAcqLine, &r.AcqStart});
    rows.push_back({kGroupAcq, 0x70, 0x78, 0, 0x7Fu, kKindRoute, &composeAcqLine, &r.AcqSync});
    rows.push_back({0, 0x81, 0x20, 0, 0xFFFFFFFFu, kKindIntSig, &composeIntSigDivider, &s[0]});
    rows.push_back({0, 0x81, 0x28, 0, 0xFFFFFFFFu, kKindIntSig, &composeIntSigHigh, &s[0]});
    rows.push_back({0, 0x82, 0x24, 0, 0xFFFFFFFFu, kKindIntSig, &composeIntSigDivider, &s[1]});
    rows.push_back({0, 0x82, 0x2C, 0, 0xFFFFFFFFu, kKindIntSig, &composeIntSigHigh, &s[1]});
    rows.push_back({0, -1, -1, -1, 0, kKindNone, nullptr, nullptr});
    return rows;
}

int32_t TakeInputs(const REGMAP& row, ComposerInputs& in)
{
    switch (row.Kind) {
    case kKindRoute:
    case kKindExtSync: {
        const auto* record = static_cast<const BOARD_SIG_ROUTE_PROP*>(row.Record);
        in.Source = record->Source;
        in.Inverted = record->Inverted ? 1 : 0;
        in.GlitchFilt = record->GlitchFilt;
        return ERR_NONE;
    }
    case kKindIntSig: {
        const auto* record = static_cast<const BOARD_INT_SIG_PROP*>(row.Record);
        in.Source = record->Source;
        in.InvertedInput = record->InvertedInput ? 1 : 0;
        in.Inverted = record->Inverted ? 1 : 0;
        in.GlitchFilt = record->GlitchFilt;
        in.Divider = record->Divider;
        in.DivHigh = record->DivHigh;
        in.StartSync = record->StartSync ? 1 : 0;
        return ERR_NONE;
    }
    default:
        return ERR_INTERNAL_ERROR;
    }
}

// Composes the row's field into the register value read from the board.
// The field is ORed in as the composer gives it: the IRIG routing byte's
// drive bits 6 and 7 land above the 6-bit field of register 0xE0. A source
// without hardware route is logged and its field written as 0. A record of
// another kind or an unreadable register is logged and returned; the
// register record's value then holds what was read, without the field.
int32_t composeRegister(int board, const REGMAP& row, SIG_REGISTER* pRegister)
{
    if (!pRegister) {
        LogCode(ERR_PARAM_INVALID, "composeRegister", board);
        return ERR_PARAM_INVALID;
    }
    ComposerInputs in;
    int32_t rc = TakeInputs(row, in);
    if (rc != ERR_NONE) {
        LogCode(rc, "composeRegister", board);
        return rc;
    }
    uint32_t current = 0;
    if (!row.composer || DevRegRead(BoardProps[board].handle, 1, static_cast<uint32_t>(row.RegOffset), &current) !=
                             ApiSuccess) {
        LogCode(ERR_INTERNAL_ERROR, "composeRegister", board);
        return ERR_INTERNAL_ERROR;
    }
    uint32_t field = 0;
    rc = row.composer(board, in, &field);
    if (rc != ERR_NONE) {
        LogCode(rc, "composeRegister", board);
        field = 0;
    }
    pRegister->Value = (current & ~pRegister->Mask) | (field << row.Shift);
    return ERR_NONE;
}

int32_t UpdateSingle(int board, int id, SIG_REGISTER* pRegister)
{
    int32_t result = ERR_NONE;
    for (const REGMAP& row : BuildRegMap(board)) {
        if (!row.Record)
            break;
        if (row.SigrouteId != id)
            continue;
        SIG_REGISTER composed{row.RegOffset, 0, row.Mask};
        const int32_t rc = composeRegister(board, row, &composed);
        LogCode(rc, "ParamUpdateAcqSigRoute", board);
        result = CombineResults(result, rc);
        if (pRegister) {
            *pRegister = composed;
            continue;
        }
        // A row that could not be composed is not written: the register
        // keeps its other fields and the failure is in the result.
        if (rc != ERR_NONE)
            continue;
        if (row.SigrouteId <= 7)
            ParamUpdateACQTRGMux(board);
        if (!BoardRegWrite(board, 1, static_cast<uint32_t>(row.RegOffset), composed.Value))
            return ERR_INTERNAL_ERROR;
    }
    return result;
}

int32_t UpdateGroups(int board, int selector)
{
    int32_t result = ERR_NONE;
    if (selector & kGroupMux) {
        const int32_t rc = ParamUpdateACQTRGMux(board);
        LogCode(rc, "ParamUpdateAcqSigRoute", board);
        result = CombineResults(ERR_NONE, rc);
    }
    bool holding = false;
    int32_t heldOffset = -1;
    uint32_t heldValue = 0;
    for (const REGMAP& row : BuildRegMap(board)) {
        if (holding && row.RegOffset != heldOffset) {
            if (!BoardRegWrite(board, 1, static_cast<uint32_t>(heldOffset), heldValue)) {
                LogCode(ERR_SET_VALUE, "ParamUpdateAcqSigRoute", board);
                result = ERR_SET_VALUE;
            }
            holding = false;
            heldValue = 0;
        }
        if (!row.Record)
            break;
        if ((row.GroupMask & static_cast<uint32_t>(selector)) == 0)
            continue;
        SIG_REGISTER composed{row.RegOffset, 0, row.Mask};
        const int32_t rc = composeRegister(board, row, &composed);
        LogCode(rc, "ParamUpdateAcqSigRoute", board);
        result = CombineResults(result, rc);
        if (!holding) {
            holding = true;
            heldOffset = row.RegOffset;
            heldValue = 0;
        }
        // A row that could not be composed adds nothing to the group's word.
        if (rc == ERR_NONE)
            heldValue |= composed.Value & composed.Mask;
    }
    return result;
}

} // namespace

int32_t sourceToRouteCode(uint32_t source, uint32_t* code)
{
    if (!code)
        return ERR_PARAM_INVALID;
    uint32_t value;
    if (source <= 20)
        value = source;
    else if (source == 37)
        value = 18;
    else if (source == kSourceLow || source == kSourceHigh)
        value = 12;
    else if (source == kSourceDisable)
        value = 0;
    else if (source == 21)
        value = 22;
    else if (source >= 22 && source <= 27)
        value = source;
    else if (source == 32)
        value = 16;
    else if (source == 33)
        value = 17;
    else if (source == 34)
        value = 21;
    else if (source == 35)
        value = 22;
    else if (source == 36)
        value = 23;
    else if (source == kNotUsed)
        value = 0;
    else
        return ERR_INTERNAL_ERROR;
    *code = value;
    return ERR_NONE;
}

bool hasTrgMux(int board)
{
    if (!IsBoardRecordIndex(board))
        return false;
    // Keyed on the model's whole name.
    const int32_t minimum = BoardModelOf(board).whole().trgMuxMinBaseVersion;
    if (minimum < 0)
        return false;
    return static_cast<uint32_t>(BoardProps[board].identity.baseVersion) >= static_cast<uint32_t>(minimum);
}

int32_t ParamUpdateACQTRGMux(int nBoardNo)
{
    if (!hasTrgMux(nBoardNo))
        return ERR_NONE;
    uint32_t data = 0;
    for (int k = 0; k < 8; ++k)
        if (BoardProps[nBoardNo].SigRoute.Trig[k].Source == kSourceDisable)
            data |= 1u << k;
    for (int attempt = 0; attempt < kTrgMuxAttempts; ++attempt) {
        if (I2C_SetChnClkSource(nBoardNo, kTrgMuxBus) == 0 && VantI2C_WriteStartNoStop(nBoardNo, kTrgMuxAddress) == 0 &&
            VantI2C_WriteNoStartNoStop(nBoardNo, kTrgMuxOutputPort) == 0 && VantI2C_WriteNoStartStop(nBoardNo, data) == 0)
            return ERR_NONE;
    }
    LogCode(ERR_SET_VALUE, "ParamUpdateACQTRGMux", nBoardNo);
    return ERR_SET_VALUE;
}

int32_t ParamUpdateAcqSigRoute(int nBoardNo, int nSigrouteID, SIG_REGISTER* pRegister)
{
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (nSigrouteID & (kGroupMux | kGroupAcq))
        return UpdateGroups(nBoardNo, nSigrouteID);
    return UpdateSingle(nBoardNo, nSigrouteID, pRegister);
}
