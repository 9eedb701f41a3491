#pragma once

// Result codes of the support library. Node-level operations report
// ERR_UNI_OSAL_BASE plus an offset; the OS layer (semaphores, queues,
// sockets, the selector) returns 0 for success and the negated offset for
// a failure.
namespace uni {

inline constexpr int ERR_UNI_OSAL_BASE = 700000;
inline constexpr int ERR_UNI_OSAL_EHANDLE = ERR_UNI_OSAL_BASE + 1;
inline constexpr int ERR_UNI_OSAL_EOBJECT = ERR_UNI_OSAL_BASE + 4;
inline constexpr int ERR_UNI_OSAL_EARG = ERR_UNI_OSAL_BASE + 5;
inline constexpr int ERR_UNI_OSAL_ETIMEOUT = ERR_UNI_OSAL_BASE + 8;
inline constexpr int ERR_UNI_OSAL_ERROR = ERR_UNI_OSAL_BASE + 9;
inline constexpr int ERR_UNI_OSAL_EAGAIN = ERR_UNI_OSAL_BASE + 10;
inline constexpr int ERR_UNI_OSAL_ENOPERMISSION = ERR_UNI_OSAL_BASE + 13;
inline constexpr int ERR_UNI_OSAL_ENODATA = ERR_UNI_OSAL_BASE + 14;
inline constexpr int ERR_UNI_OSAL_ESOCKET = ERR_UNI_OSAL_BASE + 16;

namespace osal {

// The negated offsets the OS layer returns.
inline constexpr int OSAL_OK = 0;
inline constexpr int OSAL_EHANDLE = -(ERR_UNI_OSAL_EHANDLE - ERR_UNI_OSAL_BASE);             // -1: no descriptor
inline constexpr int OSAL_EOBJECT = -(ERR_UNI_OSAL_EOBJECT - ERR_UNI_OSAL_BASE);             // -4: null buffer or object
inline constexpr int OSAL_EARG = -(ERR_UNI_OSAL_EARG - ERR_UNI_OSAL_BASE);                   // -5: bad argument
inline constexpr int OSAL_ETIMEOUT = -(ERR_UNI_OSAL_ETIMEOUT - ERR_UNI_OSAL_BASE);           // -8: time ran out
inline constexpr int OSAL_ERROR = -(ERR_UNI_OSAL_ERROR - ERR_UNI_OSAL_BASE);                 // -9: failure, closed
inline constexpr int OSAL_EAGAIN = -(ERR_UNI_OSAL_EAGAIN - ERR_UNI_OSAL_BASE);               // -10: interrupted
inline constexpr int OSAL_ENOPERMISSION = -(ERR_UNI_OSAL_ENOPERMISSION - ERR_UNI_OSAL_BASE); // -13: no send side
inline constexpr int OSAL_ENODATA = -(ERR_UNI_OSAL_ENODATA - ERR_UNI_OSAL_BASE);             // -14: nothing left
inline constexpr int OSAL_ESOCKET = -(ERR_UNI_OSAL_ESOCKET - ERR_UNI_OSAL_BASE);             // -16: socket set-up

} // namespace osal
} // namespace uni
