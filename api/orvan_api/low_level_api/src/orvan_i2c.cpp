// I2C byte primitives: one byte over a board's bus through the device
// function layer, with the board checks of the exported functions.

#include "orvan_i2c.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

namespace {

// The primitives log as part of the export frame.
const char* const s_SourceTag = kExportFrameSourceTag;

// The primitive of each kind of step, in the order of I2CStepKind.
struct Primitive {
    const char* name;
    const char* signature; // of the data record of a failed transfer, where it has one
    I2CStepKind kind;
    bool write;
    bool start;
    bool stop;
    constexpr Primitive(const char* n, const char* s, I2CStepKind k)
        : name(n), signature(s), kind(k), write(!I2CStepReads(k)), start(I2CStepStarts(k)), stop(I2CStepStops(k))
    {
    }
};
constexpr Primitive kPrimitives[] = {
    {"VantI2C_WriteStartNoStop", "int __stdcall VantI2C_WriteStartNoStop(int,int)", I2CStepKind::WriteStart},
    {"VantI2C_WriteNoStartNoStop", nullptr, I2CStepKind::Write},
    {"VantI2C_WriteNoStartStop", "int __stdcall VantI2C_WriteNoStartStop(int,int)", I2CStepKind::WriteStop},
    {"VantI2C_ReadNoStartNoStop", nullptr, I2CStepKind::Read},
    {"VantI2C_ReadNoStartStop", nullptr, I2CStepKind::ReadStop},
};
constexpr bool InKindOrder()
{
    for (size_t i = 0; i < sizeof kPrimitives / sizeof kPrimitives[0]; ++i)
        if (static_cast<size_t>(kPrimitives[i].kind) != i)
            return false;
    return true;
}
static_assert(InKindOrder());
const Primitive& PrimitiveOf(I2CStepKind kind) { return kPrimitives[static_cast<size_t>(kind)]; }

// The records of a transfer whose byte did not go through; its answer.
int32_t TransferFailed(const Primitive& primitive, int nBoardNo, uint32_t nData, const void* pData)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_FUNC_CALLS)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        if (primitive.write)
            args.AppendFormat(" uint32 nData = 0x%.8X,", nData);
        else
            args.AppendFormat(" int* pData =  (0x" ORVAN_PTR "),", ORVAN_PTR_ARG(pData));
    }
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, primitive.name, args.c_str(), ErrorConstantToString(ERR_SET_VALUE));
    // The data record carries its text whenever it is written, also at
    // the thresholds that collect no argument text.
    if (primitive.signature && LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer data;
        data.AppendFormat(" uint32 nData = 0x%.8X,", nData);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, primitive.signature, "", data.c_str());
    }
    return static_cast<int32_t>(ERR_SET_VALUE);
}

// One byte over a board's I2C bus, for the internal primitives below.
int I2CTransfer(I2CStepKind kind, int nBoardNo, uint32_t nData, int* pData)
{
    return GuardedCall([&] {
        const Primitive& primitive = PrimitiveOf(kind);
        const int32_t guard = CheckBoardOpen(nBoardNo);
        if (guard != ERR_NONE)
            return guard;
        if (!primitive.write && !pData)
            return static_cast<int32_t>(ERR_PARAM_INVALID);
        const uint32_t handle = BoardProps[nBoardNo].handle;
        int32_t status;
        uint8_t byte = 0;
        if (primitive.write)
            status = DevWriteByteI2C(handle, static_cast<uint8_t>(nData), primitive.start, primitive.stop);
        else
            status = DevReadByteI2C(handle, &byte, primitive.start, primitive.stop);
        if (status == ApiSuccess) {
            if (!primitive.write)
                *pData = byte;
            return static_cast<int32_t>(ERR_NONE);
        }
        return TransferFailed(primitive, nBoardNo, nData, pData);
    });
}

} // namespace

int VantI2C_ReadNoStartNoStop(int nBoardNo, int* pData)
{
    return I2CTransfer(I2CStepKind::Read, nBoardNo, 0, pData);
}

int VantI2C_ReadNoStartStop(int nBoardNo, int* pData) { return I2CTransfer(I2CStepKind::ReadStop, nBoardNo, 0, pData); }

int VantI2C_WriteNoStartNoStop(int nBoardNo, uint32_t nData)
{
    return I2CTransfer(I2CStepKind::Write, nBoardNo, nData, nullptr);
}

int VantI2C_WriteNoStartStop(int nBoardNo, uint32_t nData)
{
    return I2CTransfer(I2CStepKind::WriteStop, nBoardNo, nData, nullptr);
}

int VantI2C_WriteStartNoStop(int nBoardNo, uint32_t nData)
{
    return I2CTransfer(I2CStepKind::WriteStart, nBoardNo, nData, nullptr);
}

int VantI2C_Transfer(int nBoardNo, I2CStep* steps, uint32_t count, uint32_t* done)
{
    *done = 0;
    return GuardedCall([&] {
        if (count == 0)
            return static_cast<int32_t>(ERR_NONE);
        const int32_t guard = CheckBoardOpen(nBoardNo);
        if (guard != ERR_NONE)
            return guard;
        if (DevTransferI2C(BoardProps[nBoardNo].handle, steps, count, done) == ApiSuccess)
            return static_cast<int32_t>(ERR_NONE);
        const I2CStep& failed = steps[*done];
        const Primitive& primitive = PrimitiveOf(failed.kind);
        return TransferFailed(primitive, nBoardNo, primitive.write ? failed.byte : 0u, &failed.byte);
    });
}
