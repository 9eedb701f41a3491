#pragma once

// Result codes of the support library. Node-level operations report
// ERR_UNI_OSAL_BASE plus an offset; the OS layer (semaphores, queues,
// sockets, the selector) returns 0 for success and the negated offset for
// a failure.
namespace uni {

inline constexpr int ERR_UNI_OSAL_OK = 0;
inline constexpr int ERR_UNI_OSAL_BASE = 700000;
inline constexpr int ERR_UNI_OSAL_EHANDLE = ERR_UNI_OSAL_BASE + 1;
inline constexpr int ERR_UNI_OSAL_ECONNECTION = ERR_UNI_OSAL_BASE + 2;
inline constexpr int ERR_UNI_OSAL_EINIT = ERR_UNI_OSAL_BASE + 3;
inline constexpr int ERR_UNI_OSAL_EOBJECT = ERR_UNI_OSAL_BASE + 4;
inline constexpr int ERR_UNI_OSAL_EARG = ERR_UNI_OSAL_BASE + 5;
inline constexpr int ERR_UNI_OSAL_EALLOC = ERR_UNI_OSAL_BASE + 6;
inline constexpr int ERR_UNI_OSAL_EBUSY = ERR_UNI_OSAL_BASE + 7;
inline constexpr int ERR_UNI_OSAL_ETIMEOUT = ERR_UNI_OSAL_BASE + 8;
inline constexpr int ERR_UNI_OSAL_ERROR = ERR_UNI_OSAL_BASE + 9;
inline constexpr int ERR_UNI_OSAL_EAGAIN = ERR_UNI_OSAL_BASE + 10;
inline constexpr int ERR_UNI_OSAL_EEXIST = ERR_UNI_OSAL_BASE + 11;
inline constexpr int ERR_UNI_OSAL_ENOT_IMPL = ERR_UNI_OSAL_BASE + 12;
inline constexpr int ERR_UNI_OSAL_ENOPERMISSION = ERR_UNI_OSAL_BASE + 13;
inline constexpr int ERR_UNI_OSAL_ENODATA = ERR_UNI_OSAL_BASE + 14;
inline constexpr int ERR_UNI_OSAL_EFORMAT = ERR_UNI_OSAL_BASE + 15;
inline constexpr int ERR_UNI_OSAL_ESOCKET = ERR_UNI_OSAL_BASE + 16;
inline constexpr int ERR_UNI_OSAL_EACCESS = ERR_UNI_OSAL_BASE + 17;
inline constexpr int ERR_UNI_OSAL_EINTERUPTED = ERR_UNI_OSAL_BASE + 18;
inline constexpr int ERR_UNI_OSAL_ECHECKSUM = ERR_UNI_OSAL_BASE + 19;
inline constexpr int ERR_UNI_OSAL_ECOMMAND = ERR_UNI_OSAL_BASE + 20;

// The name of one of the codes above ("ERR_UNI_OSAL_OK" for 0), for logs
// and messages; null for any other code.
const char* osalResultName(int code);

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
