#include "RTuart.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <stdexcept>

ORVAN_SOURCE_TAG();

namespace orvan {

namespace {

struct BaudRateCode {
    uint32_t baudRate;
    uint32_t code;
};

constexpr BaudRateCode kBaudRateCodes[] = {
    {9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}, {230400, 5}, {460800, 6},
};

[[noreturn]] void InvalidKey() { throw std::out_of_range("bimap<>: invalid key"); }

} // namespace

uint32_t UartBaudRateToIndex(uint32_t baudRate)
{
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.baudRate == baudRate)
            return entry.code;
    InvalidKey();
}

uint32_t UartIndexToBaudRate(uint32_t code)
{
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.code == code)
            return entry.baudRate;
    InvalidKey();
}

} // namespace orvan

int32_t VantWriteUart(int board, int channel, const char* text)
{
    int32_t rc = CheckBoardOpen(board);
    if (rc == ERR_NONE && !OrvanBoardMgr::Instance().getBoard(board)->getUartBackend().running)
        rc = ERR_UART_NOT_STARTED;
    if (rc == ERR_NONE && channel != 0)
        rc = ERR_INVALID_CHANNEL_NO;
    if (rc == ERR_NONE && !text)
        rc = ERR_PARAM_INVALID;
    if (rc != ERR_NONE) {
        LastDeviceError = rc;
        return rc;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" const char* data = '%s' (0x" ORVAN_PTR "),", text, ORVAN_PTR_ARG(text));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "VantWriteUart", args.c_str(), "Sending to UART: ");
    }
    orvan::UartBackend& uart = OrvanBoardMgr::Instance().getBoard(board)->getUartBackend();
    for (const char* p = text; *p; ++p) {
        if (uart.writeByte(static_cast<uint32_t>(channel), static_cast<unsigned char>(*p)) != ApiSuccess) {
            rc = ERROR_REGISTER_WRITE_FAILED;
            break;
        }
    }
    LastDeviceError = rc;
    return rc;
}
