/*
 * Power objects: the header every driver object that takes part in hardware
 * preparation and power changes embeds first, and the device's list of them.
 * Prepare and resume walk the list in registration order, release and
 * suspend in reverse.
 */
#ifndef POWER_OBJECT_H
#define POWER_OBJECT_H

#include "orvan_log.h"

#ifdef __cplusplus
extern "C" {
#endif

struct power_object;

/* Slots: free, destroy (optional), then the four power operations, each of
 * which may be absent. */
struct power_object_ops {
    void (*free)(struct power_object *object);
    void (*destroy)(struct power_object *object);
    t_status (*prepare)(struct power_object *object);
    t_status (*release)(struct power_object *object);
    t_status (*suspend)(struct power_object *object);
    t_status (*resume)(struct power_object *object);
};

struct power_object {
    const struct power_object_ops *ops;
    struct power_object *prev;
    struct power_object *next;
    const char *name;
    uint32_t prepares;
    uint32_t releases;
    int32_t prepare_position; /* position in the list at the last prepare (-1: never) */
    int32_t release_position;
    int listed;
};

struct power_object_list {
    struct power_object *first;
    struct power_object *last;
    int32_t count;
    const struct orvan_log *log;
};

void power_object_init(struct power_object *object, const char *name, const struct power_object_ops *ops);
void power_object_list_init(struct power_object_list *list, const struct orvan_log *log);
/* Appends; an object already in a list is an internal error (logged). */
t_status power_object_list_add(struct power_object_list *list, struct power_object *object);
/* Keeps the first keep objects and forgets the rest, without touching them:
 * what a failed builder added and freed again. */
void power_object_list_truncate(struct power_object_list *list, int32_t keep);
/* Logs the list: its size, then each object's name and operations. */
void power_object_list_log(const struct power_object_list *list);

/* Prepare in order; stops at the first failure and returns its status. */
t_status power_object_list_prepare_all(struct power_object_list *list);
/* Release in reverse; results ignored. */
void power_object_list_release_all(struct power_object_list *list);
/* Resume in order; a failure ends the walk and is returned. */
t_status power_object_list_resume_all(struct power_object_list *list);
/* Suspend in reverse; a failure ends the walk; always succeeds. */
t_status power_object_list_suspend_all(struct power_object_list *list);

#ifdef __cplusplus
}
#endif

#endif /* POWER_OBJECT_H */
