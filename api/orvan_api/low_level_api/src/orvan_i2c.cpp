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

// One byte over a board's I2C bus, for the internal primitives below.
int I2CTransfer(const char* name, const char* signature, int nBoardNo, bool write, uint32_t nData, int* pData,
                bool start, bool stop)
{
    return GuardedCall([&] {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_FUNC_CALLS)) {
            args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
            if (write)
                args.AppendFormat(" uint32 nData = 0x%.8X,", nData);
            else
                args.AppendFormat(" int* pData =  (0x" ORVAN_PTR "),", ORVAN_PTR_ARG(pData));
        }
        const int32_t guard = CheckBoardOpen(nBoardNo);
        if (guard != ERR_NONE)
            return guard;
        if (!write && !pData)
            return static_cast<int32_t>(ERR_PARAM_INVALID);
        const uint32_t handle = BoardProps[nBoardNo].handle;
        int32_t status;
        uint8_t byte = 0;
        if (write)
            status = DevWriteByteI2C(handle, static_cast<uint8_t>(nData), start, stop);
        else
            status = DevReadByteI2C(handle, &byte, start, stop);
        if (status == ApiSuccess) {
            if (!write)
                *pData = byte;
            return static_cast<int32_t>(ERR_NONE);
        }
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, name, args.c_str(), ErrorConstantToString(ERR_SET_VALUE));
        // The data record carries its text whenever it is written, also at
        // the thresholds that collect no argument text.
        if (signature && LogRecordWanted(LOG_LEVEL_DEBUG)) {
            LogArgBuffer data;
            data.AppendFormat(" uint32 nData = 0x%.8X,", nData);
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, signature, "", data.c_str());
        }
        return static_cast<int32_t>(ERR_SET_VALUE);
    });
}

} // namespace

int VantI2C_ReadNoStartNoStop(int nBoardNo, int* pData)
{
    return I2CTransfer("VantI2C_ReadNoStartNoStop", nullptr, nBoardNo, false, 0, pData, false, false);
}

int VantI2C_ReadNoStartStop(int nBoardNo, int* pData)
{
    return I2CTransfer("VantI2C_ReadNoStartStop", nullptr, nBoardNo, false, 0, pData, false, true);
}

int VantI2C_WriteNoStartNoStop(int nBoardNo, uint32_t nData)
{
    return I2CTransfer("VantI2C_WriteNoStartNoStop", nullptr, nBoardNo, true, nData, nullptr, false, false);
}

int VantI2C_WriteNoStartStop(int nBoardNo, uint32_t nData)
{
    return I2CTransfer("VantI2C_WriteNoStartStop", "int __stdcall VantI2C_WriteNoStartStop(int,int)", nBoardNo, true,
                       nData, nullptr, false, true);
}

int VantI2C_WriteStartNoStop(int nBoardNo, uint32_t nData)
{
    return I2CTransfer("VantI2C_WriteStartNoStop", "int __stdcall VantI2C_WriteStartNoStop(int,int)", nBoardNo, true,
                       nData, nullptr, true, false);
}
