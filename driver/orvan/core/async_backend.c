/* The empty back end of the asynchronous channels and the shared helpers. */
#include "async_backend.h"

static void empty_free(struct async_backend *backend)
{
    (void)backend; /* embedded in its channel */
}

static uint32_t empty_nothing(struct async_backend *backend)
{
    (void)backend;
    return ApiSuccess;
}

static const struct async_backend_ops empty_ops = {
    empty_free, NULL, empty_nothing, empty_nothing,
    NULL,       NULL, NULL,          NULL,
    NULL,       NULL, NULL,          NULL,
    NULL,       NULL, NULL,          NULL,
};

void async_backend_empty_init(struct async_backend *backend, const struct orvan_log *log)
{
    backend->ops = &empty_ops;
    backend->log = log;
}

void async_backend_delete(struct async_backend *backend)
{
    if (!backend)
        return;
    if (backend->ops->destroy)
        backend->ops->destroy(backend);
    if (backend->ops->free)
        backend->ops->free(backend);
}

uint32_t async_backend_pure(const struct async_backend *backend, const char *operation)
{
    orvan_log_error(backend->log, "%s (pure)", operation);
    return ApiAsyncFunctionInvalid;
}
