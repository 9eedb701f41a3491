/*
 * Translates the device layer's answers for driver parameters, BAR registers and the slot number
 * into API result codes. The register functions index BoardProps directly, so the board number
 * must be a valid record index, and both leave their status in LastDeviceError.
 */
#include "CMDDeviceAccess.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

namespace {

// Register of BAR 1 (byte offset).
constexpr uint32_t kRegPxiLineState = 0x1C;

} // namespace

int32_t SetDriverParamOrRefuse(int board, uint32_t id, int32_t value)
{
    return SetDriverParam(board, id, value) ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_SET_VALUE);
}

int32_t GetDriverParamOrRefuse(int board, uint32_t id, int32_t* value)
{
    return GetDriverParam(board, id, value) ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_GET_VALUE);
}

int32_t WriteRegister(int board, uint32_t bar, uint32_t offset, int32_t value)
{
    const int32_t rc = DevRegWrite(BoardProps[board].handle, bar, offset, static_cast<uint32_t>(value)) == ApiSuccess
                           ? static_cast<int32_t>(ERR_NONE)
                           : static_cast<int32_t>(ERR_SET_VALUE);
    // Stored on success too, so an earlier register error does not linger.
    LastDeviceError = rc;
    return rc;
}

int32_t ReadRegister(int board, uint32_t bar, uint32_t offset, int32_t* out)
{
    uint32_t value = 0;
    const int32_t rc = DevRegRead(BoardProps[board].handle, bar, offset, &value) == ApiSuccess
                           ? static_cast<int32_t>(ERR_NONE)
                           : static_cast<int32_t>(ERR_GET_VALUE);
    // A failed read gives 0, whatever the device layer left in value.
    if (rc != ERR_NONE)
        value = 0;
    if (out)
        *out = static_cast<int32_t>(value);
    LastDeviceError = rc;
    return rc;
}

int32_t ReadSlotNumber(int board, int32_t* out)
{
    int32_t slot = -1;
    // The second read runs only if the first one is refused.
    if (!ReadBoardSlotNo(board, &slot) && !ReadBoardSlotNo(board, &slot))
        return ERR_GET_VALUE;
    // Keeps the low five bits: a raw 0x25 gives slot 5. The caller may pass null to learn only
    // whether the read works.
    if (out)
        *out = slot & 0x1F;
    return ERR_NONE;
}

int32_t ReadPxiLineState(int board, int32_t* out) { return ReadRegister(board, 1, kRegPxiLineState, out); }
