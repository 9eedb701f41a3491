/* The avalon model's hardware builder. */
#include "av_hw_builder.h"

#include "av_uart_backend.h"
#include "orvan_device.h"

const char *const av_stream_names[AV_STREAMS] = {"sync", "async#0", "async#1"};
const int32_t av_overflow_bits[AV_STREAMS] = {0, 3, 4};

static const uint32_t av_window_start[AV_STREAMS] = {AV_SYNC_WINDOW_START, AV_SYNC_WINDOW_END, AV_ASYNC0_WINDOW_END};
static const uint32_t av_window_end[AV_STREAMS] = {AV_SYNC_WINDOW_END, AV_ASYNC0_WINDOW_END, AV_ASYNC1_WINDOW_END};

static struct av_hw_builder *of_builder(struct hw_builder *builder)
{
    return (struct av_hw_builder *)builder;
}

/* ---- Power objects ------------------------------------------------------------------- */

/* Programs the FIFO windows; the BARs come before this object in the list. */
static t_status av_hw_builder_prepare(struct power_object *object)
{
    struct av_hw_builder *av = (struct av_hw_builder *)((char *)object - offsetof(struct av_hw_builder, power));
    uint32_t i;

    for (i = 0; i < AV_STREAMS; i++) {
        av_fifo_set_start(&av->fifo[i], av_window_start[i]);
        av_fifo_set_end(&av->fifo[i], av_window_end[i]);
    }
    return ORVAN_STATUS_SUCCESS;
}

/* After a reset the avalon board needs nothing. */
static t_status av_post_reset_prepare(struct power_object *object)
{
    (void)object;
    return ORVAN_STATUS_SUCCESS;
}

static void av_embedded_free(struct power_object *object)
{
    (void)object; /* embedded in the builder */
}

static const struct power_object_ops av_hw_builder_power_ops = {
    av_embedded_free, NULL, av_hw_builder_prepare, NULL, NULL, NULL,
};

static const struct power_object_ops av_post_reset_ops = {
    av_embedded_free, NULL, av_post_reset_prepare, NULL, NULL, NULL,
};

/* ---- Destroy ---------------------------------------------------------------------------- */

static void av_hw_builder_destroy(struct hw_builder *builder)
{
    struct av_hw_builder *av = of_builder(builder);
    uint32_t i;

    hw_builder_destroy_sync(&av->common);
    hw_builder_destroy_backends(&av->common);
    hw_builder_destroy_async(&av->common);
    for (i = av->channels; i > 0; i--)
        av_dma_channel_destroy(&av->channel[i - 1]);
    av->channels = 0;
    if (av->mm_attached) {
        av_mm_destroy(&av->mm);
        t_irq_detach(av->mm.irq, &av->mm.handler);
        av->mm_attached = 0;
    }
    av->common.flash = NULL; /* embedded */
    hw_builder_destroy_board(&av->common);
    hw_builder_destroy_bars(&av->common);
}

static const struct hw_builder_ops av_hw_builder_ops = {
    hw_builder_common_free,         av_hw_builder_destroy,     hw_builder_common_bar_table,
    hw_builder_common_i2c,          hw_builder_common_board,   hw_builder_common_flash,
    hw_builder_common_sync_acq,     hw_builder_common_async_table, hw_builder_common_post_reset,
};

/* ---- Building ---------------------------------------------------------------------------- */

static int av_build_interrupts(struct av_hw_builder *av)
{
    const struct hw_builder_args *args = av->common.args;
    struct t_bar *bar0 = hw_builder_bar(&av->common, 0);
    struct t_bar *bar2 = hw_builder_bar(&av->common, 2);
    uint32_t i;

    av_mm_init(&av->mm, args->irq, bar0, 0x0, args->power, args->log);
    if (!ORVAN_SUCCESS(t_irq_attach(args->irq, &av->mm.handler)))
        return 0;
    av->mm_attached = 1;
    for (i = 0; i < AV_STREAMS; i++) {
        av_sgdma_init(&av->sgdma[i], args->irq, bar0, AV_SGDMA_BASE(i), args->log);
        if (!ORVAN_SUCCESS(av_mm_add_user(&av->mm, AV_SGDMA_SOURCE(i), &av->sgdma[i].mm_user)))
            return 0;
    }
    av_pio_init(&av->pio, args->irq, bar2, AV_PIO_BASE, args->power, args->log);
    return ORVAN_SUCCESS(av_mm_add_user(&av->mm, AV_PIO_SOURCE, &av->pio.mm_user));
}

static int av_build_streams(struct av_hw_builder *av)
{
    const struct hw_builder_args *args = av->common.args;
    struct t_bar *bar2 = hw_builder_bar(&av->common, 2);
    uint32_t i;

    for (i = 0; i < AV_STREAMS; i++)
        av_fifo_init(&av->fifo[i], bar2, AV_FIFO_BASE(i), args->log);
    for (i = 0; i < AV_STREAMS; i++) {
        if (!ORVAN_SUCCESS(av_dma_channel_init(&av->channel[i], av_stream_names[i], &av->sgdma[i], &av->pio,
                                               av_overflow_bits[i], &av->fifo[i], args->ref->device, args->log)))
            return 0;
        av->channels = i + 1;
    }
    return 1;
}

static int av_build_acquisition(struct av_hw_builder *av)
{
    struct hw_builder_common *common = &av->common;
    const struct hw_builder_args *args = common->args;
    struct av_stream_strategy *strategy;
    uint32_t i;

    strategy = (struct av_stream_strategy *)hw_builder_alloc(common, sizeof *strategy, "stream strategy alloc");
    if (!strategy)
        return 0;
    if (!ORVAN_SUCCESS(av_stream_strategy_init(strategy, "sync", &av->channel[0].channel, &av->pio,
                                               AV_PIO_THRESHOLD_BIT, args->log))) {
        orvan_pool_free(strategy, ORVAN_POOL_TAG);
        hw_builder_oom(common, "stream strategy alloc");
        return 0;
    }
    if (!hw_builder_build_sync(common, &strategy->base))
        return 0;
    common->uart = av_uart_backend_create(hw_builder_bar(common, 2), AV_UART_BASE, args->log);
    if (!common->uart) {
        hw_builder_oom(common, "alloc UART backend");
        return 0;
    }
    if (!hw_builder_build_can(common))
        return 0;
    for (i = 1; i < AV_STREAMS; i++)
        if (!hw_builder_build_async(common, i - 1, av_stream_names[i], &av->channel[i].channel,
                                    i == 1 ? "async.acq#0 alloc" : "async.acq#1 alloc"))
            return 0;
    return 1;
}

static int av_build(struct av_hw_builder *av)
{
    struct hw_builder_common *common = &av->common;
    const struct hw_builder_args *args = common->args;

    if (!hw_builder_build_bars(common, 4u))
        return 0;
    power_object_init(&av->power, "av_hw_builder", &av_hw_builder_power_ops);
    power_object_list_add(args->power, &av->power);
    power_object_init(&av->post_reset, "av_post_reset", &av_post_reset_ops);
    if (!hw_builder_build_board(common, &av->post_reset))
        return 0;
    av_flash_init(&av->flash, hw_builder_bar(common, 3), args->log);
    common->flash = &av->flash.flash;
    return av_build_interrupts(av) && av_build_streams(av) && av_build_acquisition(av);
}

struct hw_builder *av_hw_builder_create(const struct hw_builder_args *args)
{
    struct av_hw_builder *av =
        (struct av_hw_builder *)hw_builder_common_create(sizeof *av, "avalon", &av_hw_builder_ops, args);

    if (!av)
        return NULL;
    if (!av_build(av)) {
        hw_builder_delete(&av->common.builder);
        return NULL;
    }
    av->common.args = NULL;
    return &av->common.builder;
}
