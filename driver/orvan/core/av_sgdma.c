/* The avalon scatter-gather DMA cores and their descriptor chains. */
#include "av_sgdma.h"

#define BUS_LIMIT 0x100000000ull

static struct av_sgdma *of_mm_user(struct av_mm_user *user)
{
    return (struct av_sgdma *)((char *)user - offsetof(struct av_sgdma, mm_user));
}

static void control_update(struct av_sgdma *s, uint32_t set, uint32_t clear)
{
    uint32_t control = t_bar_read32(s->bar, s->base + AV_SGDMA_CONTROL);

    t_bar_write32(s->bar, s->base + AV_SGDMA_CONTROL, (control & ~clear) | set);
}

/* In the ISR: acknowledge the completed chain. */
static void av_sgdma_irq(struct av_mm_user *user)
{
    struct av_sgdma *s = of_mm_user(user);

    control_update(s, AV_SGDMA_CONTROL_CLEAR_IRQ, 0);
    t_bar_write32(s->bar, s->base + AV_SGDMA_STATUS,
                  t_bar_read32(s->bar, s->base + AV_SGDMA_STATUS) | AV_SGDMA_STATUS_CHAIN_DONE);
}

static void av_sgdma_work(struct av_mm_user *user)
{
    struct av_sgdma *s = of_mm_user(user);
    struct av_sgdma_user *taken;

    t_irq_lock(s->irq);
    taken = s->user;
    t_irq_unlock(s->irq);
    if (taken)
        taken->ops->completed(taken);
}

static void av_sgdma_mm_free(struct av_mm_user *user)
{
    (void)user; /* embedded in the builder */
}

static const struct av_mm_user_ops av_sgdma_mm_ops = {av_sgdma_mm_free, NULL, av_sgdma_irq, av_sgdma_work};

void av_sgdma_init(struct av_sgdma *s, struct t_irq *irq, struct t_bar *bar, uint32_t base,
                   const struct orvan_log *log)
{
    memset(s, 0, sizeof *s);
    (void)orvan_format(s->name, sizeof s->name, "SGDMA@BAR%d+0x%x", (int)bar->index, (unsigned)base);
    s->mm_user.ops = &av_sgdma_mm_ops;
    s->irq = irq;
    s->bar = bar;
    s->base = base;
    s->log = log;
}

t_status av_sgdma_start_notify(struct av_sgdma *s, struct av_sgdma_user *user)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    orvan_log_info(s->log, "%s: start_notify_dma_completed", s->name);
    t_irq_lock(s->irq);
    if (s->user || !user) {
        orvan_log_error(s->log, "%s: start_notify: a user is already stored", s->name);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        s->user = user;
        control_update(s, AV_SGDMA_CONTROL_IRQ_ENABLES, 0);
    }
    t_irq_unlock(s->irq);
    return status;
}

t_status av_sgdma_stop_notify(struct av_sgdma *s)
{
    t_status status = ORVAN_STATUS_SUCCESS;

    orvan_log_info(s->log, "%s: stop_notify_dma_completed", s->name);
    t_irq_lock(s->irq);
    if (!s->user) {
        orvan_log_error(s->log, "%s: stop_notify: no user stored", s->name);
        status = ORVAN_STATUS_UNSUCCESSFUL;
    } else {
        s->user = NULL;
        control_update(s, 0, AV_SGDMA_CONTROL_IRQ_ENABLES);
    }
    t_irq_unlock(s->irq);
    return status;
}

t_status av_sgdma_start_dma(struct av_sgdma *s, uint64_t descriptor)
{
    orvan_log_info(s->log, "%s: start_dma", s->name);
    if (descriptor >= BUS_LIMIT) {
        orvan_log_error(s->log, "%s: start_dma: descriptor address 0x%llx is not below 4 GiB", s->name,
                        (unsigned long long)descriptor);
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    t_irq_lock(s->irq);
    t_bar_write32(s->bar, s->base + AV_SGDMA_NEXT_DESC, (uint32_t)descriptor);
    control_update(s, AV_SGDMA_CONTROL_RUN, 0);
    t_irq_unlock(s->irq);
    return ORVAN_STATUS_SUCCESS;
}

void av_sgdma_stop_dma(struct av_sgdma *s)
{
    orvan_log_info(s->log, "%s: stop_dma", s->name);
    t_irq_lock(s->irq);
    control_update(s, 0, AV_SGDMA_CONTROL_RUN);
    t_irq_unlock(s->irq);
}

/* ---- Descriptor chains ------------------------------------------------------------ */

static uint32_t *page_desc(struct av_sgdma_page *page, uint32_t slot)
{
    return (uint32_t *)((char *)page + AV_SGDMA_PAGE_HEADER + AV_SGDMA_DESC_SIZE * slot);
}

static uint64_t page_desc_bus(const struct av_sgdma_page *page, uint32_t slot)
{
    return page->bus + AV_SGDMA_PAGE_HEADER + (uint64_t)AV_SGDMA_DESC_SIZE * slot;
}

t_status av_sgdma_desc_list_init(struct av_sgdma_desc_list *list, orvan_os_dma_enabler *enabler,
                                 const struct orvan_log *log)
{
    void *va = NULL;
    t_status status;

    memset(list, 0, sizeof *list);
    list->enabler = enabler;
    list->log = log;
    status = orvan_os_common_buffer_create(enabler, AV_SGDMA_DESC_SIZE, &list->terminator, &va,
                                           &list->terminator_bus);
    if (!ORVAN_SUCCESS(status) || list->terminator_bus + AV_SGDMA_DESC_SIZE > BUS_LIMIT) {
        orvan_log_error(log, "avalon: alloc coherent DMA memory");
        if (ORVAN_SUCCESS(status))
            orvan_os_common_buffer_delete(list->terminator);
        list->terminator = NULL;
        return ORVAN_SUCCESS(status) ? ORVAN_STATUS_INSUFFICIENT_RESOURCES : status;
    }
    memset(va, 0, AV_SGDMA_DESC_SIZE);
    return ORVAN_STATUS_SUCCESS;
}

void av_sgdma_desc_list_destroy(struct av_sgdma_desc_list *list)
{
    struct av_sgdma_page *page = list->first;

    while (page) {
        struct av_sgdma_page *next = page->next;

        orvan_os_common_buffer_delete(page->buffer);
        page = next;
    }
    list->first = NULL;
    list->fill = NULL;
    list->pages = 0;
    if (list->terminator)
        orvan_os_common_buffer_delete(list->terminator);
    list->terminator = NULL;
}

void av_sgdma_desc_list_clear(struct av_sgdma_desc_list *list)
{
    struct av_sgdma_page *page;

    for (page = list->first; page; page = page->next)
        page->count = 0;
    list->fill = list->first;
}

static struct av_sgdma_page *page_alloc(struct av_sgdma_desc_list *list)
{
    orvan_os_common_buffer *buffer = NULL;
    void *va = NULL;
    uint64_t bus = 0;
    struct av_sgdma_page *page;

    if (!ORVAN_SUCCESS(orvan_os_common_buffer_create(list->enabler, AV_SGDMA_PAGE_SIZE, &buffer, &va, &bus)) ||
        bus + AV_SGDMA_PAGE_SIZE > BUS_LIMIT) {
        if (buffer)
            orvan_os_common_buffer_delete(buffer);
        orvan_log_error(list->log, "avalon: alloc coherent DMA memory");
        return NULL;
    }
    memset(va, 0, AV_SGDMA_PAGE_SIZE);
    page = (struct av_sgdma_page *)va;
    page->buffer = buffer;
    page->bus = bus;
    list->pages++;
    return page;
}

/* Appends one descriptor; 0 when no page could be allocated. */
static int append(struct av_sgdma_desc_list *list, uint32_t read, uint32_t write, uint32_t length)
{
    struct av_sgdma_page *page;
    struct av_sgdma_page *previous_page = NULL;
    uint32_t *desc;

    if (!list->first) {
        list->first = page_alloc(list);
        if (!list->first)
            return 0;
        list->fill = list->first;
    }
    page = list->fill ? list->fill : list->first;
    while (page->count >= AV_SGDMA_DESCS_PER_PAGE) {
        if (!page->next) {
            page->next = page_alloc(list);
            if (!page->next)
                return 0;
        }
        previous_page = page;
        page = page->next;
    }
    list->fill = page;
    desc = page_desc(page, page->count);
    desc[0] = read;
    desc[1] = 0;
    desc[2] = write;
    desc[3] = 0;
    desc[4] = (uint32_t)list->terminator_bus;
    desc[5] = 0;
    desc[6] = length & 0xFFFFu;
    desc[7] = (uint32_t)AV_SGDMA_DESC_CONTROL << 24;
    if (page->count > 0)
        page_desc(page, page->count - 1)[4] = (uint32_t)page_desc_bus(page, page->count);
    else if (previous_page)
        page_desc(previous_page, AV_SGDMA_DESCS_PER_PAGE - 1)[4] = (uint32_t)page_desc_bus(page, 0);
    page->count++;
    return 1;
}

int av_sgdma_desc_list_build(struct av_sgdma_desc_list *list, const struct orvan_os_sg_list *sg, uint32_t *read,
                             uint32_t start, uint32_t end)
{
    uint32_t r = *read;
    uint32_t e;

    av_sgdma_desc_list_clear(list);
    for (e = 0; e < sg->count; e++) {
        uint64_t address = sg->elements[e].address;
        uint32_t remaining = sg->elements[e].length;

        if (address + remaining > BUS_LIMIT || remaining == 0xFFFFFFFFu) {
            orvan_log_error(list->log, "avalon: scatter/gather element 0x%llx+%u does not fit",
                            (unsigned long long)address, (unsigned)remaining);
            return 0;
        }
        while (remaining > 0) {
            uint32_t chunk = remaining < AV_SGDMA_DESC_MAX_LENGTH ? remaining : AV_SGDMA_DESC_MAX_LENGTH;

            if (end - r < chunk)
                chunk = end - r;
            if (chunk == 0) {
                orvan_log_error(list->log, "avalon: read pointer 0x%x outside the window [0x%x, 0x%x)", (unsigned)r,
                                (unsigned)start, (unsigned)end);
                return 0;
            }
            if (!append(list, r, (uint32_t)address, chunk))
                return 0;
            address += chunk;
            remaining -= chunk;
            if (r + chunk == end) {
                orvan_log_info(list->log, "read_ptr 0x%x->0x%x (end 0x%x), wrapping to 0x%x", (unsigned)r,
                               (unsigned)(r + chunk), (unsigned)end, (unsigned)start);
                r = start;
            } else {
                r += chunk;
            }
        }
    }
    *read = r;
    return 1;
}

uint64_t av_sgdma_desc_list_head(const struct av_sgdma_desc_list *list)
{
    return list->first ? page_desc_bus(list->first, 0) : list->terminator_bus;
}

const uint32_t *av_sgdma_desc_list_at(const struct av_sgdma_desc_list *list, uint32_t index)
{
    struct av_sgdma_page *page = list->first;

    while (page && index >= AV_SGDMA_DESCS_PER_PAGE) {
        if (page->count < AV_SGDMA_DESCS_PER_PAGE)
            return NULL;
        index -= AV_SGDMA_DESCS_PER_PAGE;
        page = page->next;
    }
    if (!page || index >= page->count)
        return NULL;
    return page_desc(page, index);
}
