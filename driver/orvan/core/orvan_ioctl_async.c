/* Asynchronous-channel requests. Their rows join this table as their parts are built; until then
 * the codes are answered as not served. */
#include "orvan_ioctl_dispatch.h"

const struct orvan_ioctl_group orvan_ioctl_group_async = {"async", NULL, 0};
