/* Power objects and the device's walks over them. */
#include "power_object.h"

/* Keeps a device's power objects in a doubly linked list and runs their power operations over it.
   An object is initialised first, which clears its listed mark, then added; the walks follow next
   for prepare and resume and prev for release and suspend. Operations that are absent are skipped.
   The list links the objects without owning or freeing them, and takes no lock itself. */
void power_object_init(struct power_object *object, const char *name, const struct power_object_ops *ops)
{
    object->ops = ops;
    object->prev = NULL;
    object->next = NULL;
    object->name = name;
    object->prepares = 0;
    object->releases = 0;
    object->prepare_position = -1;
    object->release_position = -1;
    object->listed = 0;
}

void power_object_list_init(struct power_object_list *list, const struct orvan_log *log)
{
    list->first = NULL;
    list->last = NULL;
    list->count = 0;
    list->log = log;
}

t_status power_object_list_add(struct power_object_list *list, struct power_object *object)
{
    /* Adding an object twice would overwrite its links and break the chain, so the mark is tested
       before anything changes. */
    if (object->listed) {
        orvan_log_error(list->log, "power: object \"%s\" is already listed", object->name);
        return ORVAN_STATUS_UNSUCCESSFUL;
    }
    object->prev = list->last;
    object->next = NULL;
    if (list->last)
        list->last->next = object;
    else
        list->first = object;
    list->last = object;
    list->count++;
    object->listed = 1;
    return ORVAN_STATUS_SUCCESS;
}

/* With five objects and a keep of 2, the loop steps once to the second object, cuts the chain
   there and makes it the last. A keep of 0 or less empties the list. */
void power_object_list_truncate(struct power_object_list *list, int32_t keep)
{
    struct power_object *object = NULL;
    int32_t i;

    /* Also guarantees that the loop below finds keep objects and does not run off the end. */
    if (keep >= list->count)
        return;
    if (keep > 0) {
        object = list->first;
        for (i = 1; i < keep; i++)
            object = object->next;
        object->next = NULL;
    } else {
        list->first = NULL;
    }
    /* object is still NULL when nothing is kept, so first and last become NULL together. */
    list->last = object;
    list->count = keep > 0 ? keep : 0;
}

void power_object_list_log(const struct power_object_list *list)
{
    const struct power_object *object;

    orvan_log_info(list->log, "%d power objects ...", (int)list->count);
    for (object = list->first; object; object = object->next) {
        orvan_log_info(list->log, "  %s", object->name);
        orvan_log_info(list->log, "    prepare %p, release %p, suspend %p, resume %p)",
                       (void *)object->ops->prepare, (void *)object->ops->release,
                       (void *)object->ops->suspend, (void *)object->ops->resume);
    }
}

t_status power_object_list_prepare_all(struct power_object_list *list)
{
    struct power_object *object;
    int32_t position = 0;
    t_status status;

    /* position advances past objects without a prepare operation too, so it is the true place in
       the list. */
    for (object = list->first; object; object = object->next, position++) {
        if (!object->ops->prepare)
            continue;
        orvan_log_info(list->log, "power: prepare hardware: %s @ %p", object->name, (void *)object);
        /* Counted before the call, so a prepare that fails is included. */
        object->prepares++;
        object->prepare_position = position;
        status = object->ops->prepare(object);
        if (!ORVAN_SUCCESS(status)) {
            orvan_log_error(list->log, "power: cannot prepare object \"%s\"", object->name);
            return status;
        }
    }
    return ORVAN_STATUS_SUCCESS;
}

void power_object_list_release_all(struct power_object_list *list)
{
    struct power_object *object;
    int32_t position = list->count - 1;

    /* The walk covers the whole list whatever prepares says, so objects behind a failed prepare
       get their release as well. */
    for (object = list->last; object; object = object->prev, position--) {
        if (!object->ops->release)
            continue;
        object->releases++;
        object->release_position = position;
        (void)object->ops->release(object);
    }
}

t_status power_object_list_resume_all(struct power_object_list *list)
{
    struct power_object *object;
    t_status status;

    for (object = list->first; object; object = object->next) {
        if (!object->ops->resume)
            continue;
        orvan_log_info(list->log, "power: resume: %s", object->name);
        status = object->ops->resume(object);
        if (!ORVAN_SUCCESS(status)) {
            orvan_log_error(list->log, "power: cannot resume object \"%s\"", object->name);
            return status;
        }
    }
    return ORVAN_STATUS_SUCCESS;
}

t_status power_object_list_suspend_all(struct power_object_list *list)
{
    struct power_object *object;

    for (object = list->last; object; object = object->prev) {
        if (!object->ops->suspend)
            continue;
        orvan_log_info(list->log, "power: suspend: %s", object->name);
        /* Stops at the object that failed; those registered before it are not suspended, and the
           caller learns of it from the log only. */
        if (!ORVAN_SUCCESS(object->ops->suspend(object))) {
            orvan_log_error(list->log, "power: cannot suspend object \"%s\"", object->name);
            break;
        }
    }
    return ORVAN_STATUS_SUCCESS;
}
