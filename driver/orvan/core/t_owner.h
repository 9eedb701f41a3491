/*
 * The owner registry of a board: objects that one process may own (the
 * synchronous acquisition object, each asynchronous channel) embed an owner
 * entry; the board's list lets the driver drop a process's ownerships when
 * that process cleans up its handle. The list's mutex guards the links and
 * is taken before any object's own mutex.
 */
#ifndef T_OWNER_H
#define T_OWNER_H

#include "t_sync.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_owner;
/* Slots: free, destroy (absent), owner gone. */
struct t_owner_ops {
    void (*free)(struct t_owner *entry);
    void (*destroy)(struct t_owner *entry);
    void (*owner_gone)(struct t_owner *entry);
};

struct t_owner {
    const struct t_owner_ops *ops;
    t_process_ref owner; /* NULL when unowned */
    struct t_owner *next;
};

struct t_owner_list {
    struct t_owner *first;
    t_mutex mutex;
    const struct orvan_log *log;
};

void t_owner_init(struct t_owner *entry, const struct t_owner_ops *ops);
/* Unowned: the current process becomes the owner, true. Owned: true exactly
 * when the current process is the owner. */
int t_owner_claim(struct t_owner *entry);
int t_owner_is_mine(const struct t_owner *entry);
/* The entry must be owned by the current process (else logged, nothing). */
void t_owner_release(struct t_owner *entry, const struct orvan_log *log);

t_status t_owner_list_init(struct t_owner_list *list, const struct orvan_log *log);
void t_owner_list_destroy(struct t_owner_list *list);
void t_owner_list_add(struct t_owner_list *list, struct t_owner *entry);
void t_owner_list_remove(struct t_owner_list *list, struct t_owner *entry);
int t_owner_list_any(struct t_owner_list *list);
/* Calls owner gone for every entry the current process owns, under the
 * list's mutex. */
void t_owner_list_drop_process(struct t_owner_list *list);

#ifdef __cplusplus
}
#endif

#endif /* T_OWNER_H */
