/*
 * Logging and name tables of the driver core.
 *
 * Lines are formatted into a 128-byte buffer on the stack (at most 127
 * characters, cut when longer) and emitted at one of three levels, each
 * switched by a trace flag; every line carries the device number of its
 * log context.
 */
#ifndef ORVAN_LOG_H
#define ORVAN_LOG_H

#include "orvan_ioctl.h"
#include "orvan_os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVAN_LOG_LINE_SIZE 128

struct orvan_device_ref;

/* A log context: the device whose number every line carries (none: -1). */
struct orvan_log {
    const struct orvan_device_ref *ref;
};

#define ORVAN_PRINTF(f, a) __attribute__((format(printf, f, a)))

void orvan_log_info(const struct orvan_log *log, const char *format, ...) ORVAN_PRINTF(2, 3);
void orvan_log_warning(const struct orvan_log *log, const char *format, ...) ORVAN_PRINTF(2, 3);
void orvan_log_error(const struct orvan_log *log, const char *format, ...) ORVAN_PRINTF(2, 3);

/* The device number a log context gives its lines. */
int32_t orvan_log_device_number(const struct orvan_log *log);

/* Formats into buffer (always terminated). 1 when the text fit, 0 when it
 * was cut or could not be formatted; callers size their buffers so that 0
 * is an internal error. */
int orvan_format(char *buffer, size_t size, const char *format, ...) ORVAN_PRINTF(3, 4);

/* The status's name ("humbug" for a value without one). */
const char *orvan_status_name(uint32_t status);
/* The I2C clock source's name ("bummer clock" for other values). */
const char *orvan_i2c_clocksource_name(uint32_t id);
/* The thread printed with %p into buffer (32 bytes suffice). */
void orvan_thread_name(t_thread_ref thread, char *buffer, size_t size);

#define ORVAN_THREAD_NAME_SIZE 32

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_LOG_H */
