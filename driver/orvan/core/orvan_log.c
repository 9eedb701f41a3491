/* Logging and the name tables of the driver core. */
#include "orvan_log.h"

#include "orvan_device.h"

/* Formats the driver core's log lines and turns status codes, I2C clock sources and threads into
   text. The three level functions pack their arguments into a va_list and hand it to
   orvan_log_emit, which tests the level's trace flag, formats on the stack and passes the line to
   orvan_os_trace with the device number. The name functions index constant tables and fall back to
   a fixed string for values beyond them. Nothing here holds state that changes, so no call has to
   come first. */
int32_t orvan_log_device_number(const struct orvan_log *log)
{
    /* A missing context and a context without a device both give -1, so lines can be logged before
       a device is attached. */
    if (!log || !log->ref)
        return -1;
    return log->ref->number;
}

static void orvan_log_emit(const struct orvan_log *log, uint32_t level, const char *format, va_list args)
{
    char line[ORVAN_LOG_LINE_SIZE];

    /* Tested before formatting, so a level that is switched off costs no formatting work. */
    if (!(orvan_os_trace_flags() & level))
        return;
    /* A negative result means that the text could not be formatted. line is not used then; a fixed
       text goes out at the same level, so the event still leaves a trace. */
    if (orvan_os_vformat(line, sizeof line, format, args) < 0) {
        orvan_os_trace(level, orvan_log_device_number(log), "STATUS_INVALID_PARAMETER in some T_*()");
        return;
    }
    orvan_os_trace(level, orvan_log_device_number(log), line);
}

void orvan_log_info(const struct orvan_log *log, const char *format, ...)
{
    va_list args;

    /* A va_list has to be started and ended in the variadic function itself, which is why the
       three level functions repeat this frame around the shared orvan_log_emit. */
    va_start(args, format);
    orvan_log_emit(log, ORVAN_TRACE_INFO, format, args);
    va_end(args);
}

void orvan_log_warning(const struct orvan_log *log, const char *format, ...)
{
    va_list args;

    va_start(args, format);
    orvan_log_emit(log, ORVAN_TRACE_WARNING, format, args);
    va_end(args);
}

void orvan_log_error(const struct orvan_log *log, const char *format, ...)
{
    va_list args;

    va_start(args, format);
    orvan_log_emit(log, ORVAN_TRACE_ERROR, format, args);
    va_end(args);
}

int orvan_format(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    int needed;

    /* Without room for even the terminator nothing is written, and the answer is 0 as for a cut
       text. */
    if (!buffer || size == 0)
        return 0;
    va_start(args, format);
    needed = orvan_os_vformat(buffer, size, format, args);
    va_end(args);
    /* Leaves an empty string rather than undefined contents, so the buffer can be printed even if
       the caller ignores the result. */
    if (needed < 0) {
        buffer[0] = '\0';
        return 0;
    }
    /* needed does not count the terminator: with a size of 32, 31 characters fit and 32 are
       reported as cut. */
    return (size_t)needed < size;
}

/* ---- Status names ------------------------------------------------------- */

#define ORVAN_STATUS_NAME(name) [name - ApiSuccess] = #name
/* Each name is placed by its distance from ApiSuccess, so the order of the entries is free, and
   the array ends at the highest status listed. */
static const char *const low_status_names[] = {
    ORVAN_STATUS_NAME(ApiSuccess), ORVAN_STATUS_NAME(ApiFailed),
    ORVAN_STATUS_NAME(ApiDmaChannelUnavailable), ORVAN_STATUS_NAME(ApiDmaInProgress),
    ORVAN_STATUS_NAME(ApiDmaCommandInvalid), ORVAN_STATUS_NAME(ApiNullParam),
    ORVAN_STATUS_NAME(ApiUnsupportedFunction), ORVAN_STATUS_NAME(ApiInvalidSize),
    ORVAN_STATUS_NAME(ApiInvalidAccessType), ORVAN_STATUS_NAME(ApiInvalidRegister),
    ORVAN_STATUS_NAME(ApiConfigAccessFailed), ORVAN_STATUS_NAME(ApiInvalidDeviceInfo),
    ORVAN_STATUS_NAME(ApiNoActiveDriver), ORVAN_STATUS_NAME(ApiInsufficientResources),
    ORVAN_STATUS_NAME(ApiInvalidPowerState), ORVAN_STATUS_NAME(ApiPowerDown),
    ORVAN_STATUS_NAME(ApiInvalidHandle), ORVAN_STATUS_NAME(ApiInvalidParamId),
    ORVAN_STATUS_NAME(ApiInvalidValue), ORVAN_STATUS_NAME(ApiInvalidChannelNo),
    ORVAN_STATUS_NAME(ApiInvalidCounterKind), ORVAN_STATUS_NAME(ApiInvalidChannelSelect),
    ORVAN_STATUS_NAME(ApiPllInitialFailed), ORVAN_STATUS_NAME(ApiInvalidTermState),
    ORVAN_STATUS_NAME(ApiInvalidMasterState), ORVAN_STATUS_NAME(ApiUnsupportedModel),
    ORVAN_STATUS_NAME(ApiEepromNotReady), ORVAN_STATUS_NAME(ApiCounterInitialFailed),
    ORVAN_STATUS_NAME(ApiInProgress), ORVAN_STATUS_NAME(ApiTimeout),
    ORVAN_STATUS_NAME(ApiFifoFull), ORVAN_STATUS_NAME(ApiFifoHalfFull),
    ORVAN_STATUS_NAME(ApiOverwrite), ORVAN_STATUS_NAME(ApiCanIntError),
    ORVAN_STATUS_NAME(ApiLastError), ORVAN_STATUS_NAME(ApiOverwriteError_DoNotUseThisCrap),
    ORVAN_STATUS_NAME(ApiInvalidStartPos), ORVAN_STATUS_NAME(ApiInvalidFreeScanPos),
    ORVAN_STATUS_NAME(ApiNoAvailData), ORVAN_STATUS_NAME(ApiExceedFreePos),
    ORVAN_STATUS_NAME(ApiInvalidFreePos), ORVAN_STATUS_NAME(ApiUartIntError),
};
#undef ORVAN_STATUS_NAME

/* The second block of statuses starts at its own base; one table for both would have to span the
   gap between them. */
#define ORVAN_STATUS_NAME(name) [name - ApiAddressConversionError] = #name
static const char *const high_status_names[] = {
    ORVAN_STATUS_NAME(ApiAddressConversionError), ORVAN_STATUS_NAME(ApiMemoryError),
    ORVAN_STATUS_NAME(ApiIoctlError), ORVAN_STATUS_NAME(ApiInvalidIoctlDataType),
    ORVAN_STATUS_NAME(ApiFixmeError), ORVAN_STATUS_NAME(ApiUnixError),
    ORVAN_STATUS_NAME(ApiCANBadChannel), ORVAN_STATUS_NAME(ApiCANBadCounter),
    ORVAN_STATUS_NAME(ApiCANBadMCP2515Address), ORVAN_STATUS_NAME(ApiCANBadMCP2515Value),
    ORVAN_STATUS_NAME(ApiCANMCP2515SPITimeout), ORVAN_STATUS_NAME(ApiUARTBadBaudRate),
    ORVAN_STATUS_NAME(ApiUARTBadCounter), ORVAN_STATUS_NAME(ApiUARTWriteByteValueOutOfRange),
    ORVAN_STATUS_NAME(ApiNotPortedToLumo), ORVAN_STATUS_NAME(ApiDeviceInUse),
    ORVAN_STATUS_NAME(ApiInterruptedSystemCall), ORVAN_STATUS_NAME(ApiI2CInvalidClocksource),
    ORVAN_STATUS_NAME(ApiI2CClocksourceNotOwned), ORVAN_STATUS_NAME(ApiI2CBusNotOwned),
    ORVAN_STATUS_NAME(ApiI2CBusNotBusy), ORVAN_STATUS_NAME(ApiI2CBusStillBusy),
    ORVAN_STATUS_NAME(ApiI2CNoAckSeen), ORVAN_STATUS_NAME(ApiI2CTimeout),
    ORVAN_STATUS_NAME(ApiI2CArbitrationLost), ORVAN_STATUS_NAME(ApiCANChannelAlreadyRunning),
    ORVAN_STATUS_NAME(ApiCANChannelStillRunning), ORVAN_STATUS_NAME(ApiAsyncFunctionInvalid),
    ORVAN_STATUS_NAME(ApiConsumeSamples), ORVAN_STATUS_NAME(ApiUARTAlreadyRunning),
    ORVAN_STATUS_NAME(ApiUARTFIFOTimeout), ORVAN_STATUS_NAME(ApiUARTNotRunning),
    ORVAN_STATUS_NAME(ApiUARTDMANotOwned_unused), ORVAN_STATUS_NAME(ApiCANBadDLC),
    ORVAN_STATUS_NAME(ApiCANSendTimeout), ORVAN_STATUS_NAME(ApiNotOwner),
    ORVAN_STATUS_NAME(ApiCANBadState), ORVAN_STATUS_NAME(ApiAsyncInstantiateBackend),
    ORVAN_STATUS_NAME(ApiCANMCP2515Reset), ORVAN_STATUS_NAME(ApiUnalignedBARAccess),
};
#undef ORVAN_STATUS_NAME

/* Works on true arrays only; given a pointer it would divide the pointer's size instead. */
#define ORVAN_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

const char *orvan_status_name(uint32_t status)
{
    /* The lower bound comes first because the difference is unsigned and would wrap for smaller
       values. With ApiSuccess at 512, a status of 513 reads entry 1. */
    if (status >= ApiSuccess && status - ApiSuccess < ORVAN_ARRAY_SIZE(low_status_names))
        return low_status_names[status - ApiSuccess];
    if (status >= ApiAddressConversionError &&
        status - ApiAddressConversionError < ORVAN_ARRAY_SIZE(high_status_names))
        return high_status_names[status - ApiAddressConversionError];
    return "humbug";
}

/* The position is the clock source's id, 0 to 12, so entries must not be reordered; an id of 13
   already gets the fallback name. */
static const char *const clocksource_names[] = {
    "None", "SCL_CH0", "SCL_CH1", "SCL_CH2", "SCL_CH3", "SCL_CH4", "SCL_CH5",
    "SCL_CH6", "SCL_CH7", "SCL_PLL", "SCL_EEP", "SCL_CLK", "SCL_CON",
};

const char *orvan_i2c_clocksource_name(uint32_t id)
{
    if (id < ORVAN_ARRAY_SIZE(clocksource_names))
        return clocksource_names[id];
    return "bummer clock";
}

void orvan_thread_name(t_thread_ref thread, char *buffer, size_t size)
{
    /* The result is ignored: a buffer that is too small holds a cut but terminated text. */
    orvan_format(buffer, size, "%p", (const void *)thread);
}
