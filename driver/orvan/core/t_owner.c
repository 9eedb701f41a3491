/* The owner registry: which process owns which acquisition object. */
#include "t_owner.h"

/* Records which process owns an embedded entry and lets a board walk its entries when a process
   goes away. Claim and release compare the stored process with the current one and take no lock
   themselves, while the list functions hold the list's mutex around the links. Being linked and
   being owned are independent: an entry starts as neither. */
void t_owner_init(struct t_owner *entry, const struct t_owner_ops *ops)
{
    entry->ops = ops;
    entry->owner = NULL;
    entry->next = NULL;
}

int t_owner_claim(struct t_owner *entry)
{
    t_process_ref caller = orvan_current_process();

    if (!entry->owner) {
        entry->owner = caller;
        return 1;
    }
    return entry->owner == caller;
}

int t_owner_is_mine(const struct t_owner *entry)
{
    return entry->owner && entry->owner == orvan_current_process();
}

void t_owner_release(struct t_owner *entry, const struct orvan_log *log)
{
    if (!t_owner_is_mine(entry)) {
        orvan_log_error(log, "t_owner: release by a process that is not the owner");
        return;
    }
    entry->owner = NULL;
}

t_status t_owner_list_init(struct t_owner_list *list, const struct orvan_log *log)
{
    list->first = NULL;
    list->log = log;
    return t_mutex_init(&list->mutex, ORVAN_LOCK_ORDER_OWNER_LIST, log);
}

void t_owner_list_destroy(struct t_owner_list *list)
{
    t_mutex_destroy(&list->mutex);
}

void t_owner_list_add(struct t_owner_list *list, struct t_owner *entry)
{
    t_mutex_acquire(&list->mutex);
    entry->next = list->first;
    list->first = entry;
    t_mutex_release(&list->mutex);
}

void t_owner_list_remove(struct t_owner_list *list, struct t_owner *entry)
{
    struct t_owner **link;

    t_mutex_acquire(&list->mutex);
    /* Walking the address of each link lets the first entry be unlinked like any other; an absent
       entry changes nothing. */
    for (link = &list->first; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            entry->next = NULL;
            break;
        }
    }
    t_mutex_release(&list->mutex);
}

int t_owner_list_any(struct t_owner_list *list)
{
    const struct t_owner *entry;
    int any = 0;

    t_mutex_acquire(&list->mutex);
    for (entry = list->first; entry && !any; entry = entry->next)
        any = entry->owner != NULL;
    t_mutex_release(&list->mutex);
    return any;
}

void t_owner_list_drop_process(struct t_owner_list *list)
{
    t_process_ref caller = orvan_current_process();
    struct t_owner *entry;
    struct t_owner *next;

    t_mutex_acquire(&list->mutex);
    /* The callback runs with the mutex held, so it must not call the list functions, which acquire
       it too. The next link is read beforehand, so the entry is not read after its callback.
       Ownership ends only if the callback ends it. */
    for (entry = list->first; entry; entry = next) {
        next = entry->next;
        if (entry->owner && entry->owner == caller && entry->ops->owner_gone)
            entry->ops->owner_gone(entry);
    }
    t_mutex_release(&list->mutex);
}
