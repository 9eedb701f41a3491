/*
 * Selects the internal calibration reference of a board by writing one byte to an I2C port
 * expander. ParamUpdateIntCal picks the routine from the board's model row; the dACC routine sets
 * up the expander, turns refValue and refMode of the board record into codes, adds them and writes
 * the sum.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "IntCal.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "ParamUpdateChannelARef.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

namespace {

constexpr uint32_t kReferenceBus = 0x4000000;
constexpr uint8_t kExpanderPins = 1;
constexpr uint8_t kOutputPort = 1;

void BoardArgs(LogArgBuffer& args, int board)
{
    if (LogArgsWanted(LOG_LEVEL_FUNC))
        args.AppendFormat(" int nBoardNo = %d,", board);
}

} // namespace

int32_t ParamUpdateIntCal(int nBoardNo)
{
    LogArgBuffer args;
    BoardArgs(args, nBoardNo);
    ORVAN_LOG_SCOPE("ParamUpdateIntCal", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    // This answer stands for a model of kind None; the Dacc case replaces it.
    int32_t result = ERR_BOARD_TYPE_NOT_VALID;
    switch (BoardModelOf(nBoardNo)->intCal) {
    case board_model::IntCalKind::Dacc:
        result = _ParamUpdateIntCal_Orvan_dACC(nBoardNo);
        break;
    case board_model::IntCalKind::None:
        break;
    }
    ORVAN_LOG_RESULT(result);
    return result;
}

int32_t _ParamUpdateIntCal_Orvan_dACC(int nBoardNo)
{
    LogArgBuffer args;
    BoardArgs(args, nBoardNo);
    ORVAN_LOG_SCOPE("_ParamUpdateIntCal_Orvan_dACC", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    // All eight pins outputs; a failure shows in the word's write below.
    i2c_generic::PCA9554::InitPCA9554(nBoardNo, kExpanderPins, kReferenceBus, 0, 0);
    const BOARD_PROP& record = BoardProps[nBoardNo];
    // Step k is the reference step ID k-1; the modes are the reference modes.
    const int32_t step = record.refValue >= 1 ? param_update_a_ref::ReferenceStepCode(record.refValue - 1) : -1;
    // A refValue below 1 was mapped to -1 without asking for a code, and a negative code from the
    // lookup ends here too. The expander has been initialised by then, but no new word is written.
    if (step < 0) {
        ORVAN_LOG_RESULT(ERROR_INTCAL_REF_VAL_NOT_VALID);
        return ERROR_INTCAL_REF_VAL_NOT_VALID;
    }
    const int32_t mode =
        record.refMode >= 1 && record.refMode <= 9 ? param_update_a_ref::ReferenceModeCode(record.refMode) : -1;
    if (mode < 0) {
        ORVAN_LOG_RESULT(ERROR_INTCAL_REF_MODE_NOT_VALID);
        return ERROR_INTCAL_REF_MODE_NOT_VALID;
    }
    // Both codes are non-negative here. Codes of 2 and 48, for instance, would give the word 50;
    // just its low byte reaches the port.
    const uint32_t word = static_cast<uint32_t>(step + mode);
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer value;
        value.AppendFormat(" uint32 dwI2CVal = 0x%08X,", word);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "int __cdecl _ParamUpdateIntCal_Orvan_dACC(int)", value.c_str(),
                       "Reference select word");
    }
    // A failure here does not stop the write below. It is returned if the write succeeds, while a
    // failed write replaces it.
    int32_t result = I2C_SetChnClkSource(nBoardNo, kReferenceBus);
    ORVAN_LOG_RESULT(result);
    const int32_t write =
        i2c_generic::PCA9554::SetPCA9554(nBoardNo, kExpanderPins, kReferenceBus, kOutputPort, static_cast<uint8_t>(word));
    if (write != ERR_NONE) {
        ORVAN_LOG_RESULT(write);
        result = write;
    }
    return result;
}
