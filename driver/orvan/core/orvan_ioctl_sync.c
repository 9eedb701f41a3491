/* Synchronous-acquisition requests. Six codes are accepted and ignored. */
#include "orvan_ioctl_dispatch.h"

static int _sync_ignored(struct orvan_ioctl_context *context, const orvan_ioctl_packet *in, orvan_ioctl_packet *out)
{
    (void)context;
    (void)in;
    out->status = ApiSuccess;
    return 1;
}

static const struct orvan_ioctl_row rows[] = {
    {ORVAN_SYNC_INIT_ACQ_START, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_ACQ_START, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_ACQ_STOP, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_GENERATE_ACQ_START_SIG, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_GENERATE_ACQ_STOP_SIG, IOCTL_DATA_NONE, _sync_ignored},
    {ORVAN_SYNC_INJECT_THRESHOLD_IRQ, IOCTL_DATA_NONE, _sync_ignored},
};

const struct orvan_ioctl_group orvan_ioctl_group_sync = ORVAN_IOCTL_GROUP("sync", rows);
