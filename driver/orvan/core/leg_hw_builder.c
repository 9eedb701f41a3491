/* The legacy model's hardware builder. */
#include "leg_hw_builder.h"

#include "leg_uart_backend.h"
#include "orvan_device.h"

static struct leg_hw_builder *of_builder(struct hw_builder *builder)
{
    return (struct leg_hw_builder *)builder;
}

static void leg_hw_builder_destroy(struct hw_builder *builder)
{
    struct leg_hw_builder *leg = of_builder(builder);
    uint32_t i;

    hw_builder_destroy_sync(&leg->common);
    hw_builder_destroy_async(&leg->common);
    hw_builder_destroy_backends(&leg->common);
    for (i = leg->channels; i > 0; i--)
        leg_dma_channel_destroy(&leg->channel[i - 1]);
    leg->channels = 0;
    if (leg->dispatch_attached) {
        irq_dispatch_destroy(&leg->dispatch);
        t_irq_detach(leg->dispatch.irq, &leg->dispatch.handler);
        leg->dispatch_attached = 0;
    }
    hw_builder_destroy_board(&leg->common);
    hw_builder_destroy_bars(&leg->common);
}

static const struct hw_builder_ops leg_hw_builder_ops = {
    hw_builder_common_free,     leg_hw_builder_destroy,        hw_builder_common_bar_table,
    hw_builder_common_i2c,      hw_builder_common_board,       hw_builder_common_flash,
    hw_builder_common_sync_acq, hw_builder_common_async_table, hw_builder_common_post_reset,
};

static int leg_build_flash(struct leg_hw_builder *leg)
{
    struct t_flash_placeholder *flash =
        (struct t_flash_placeholder *)hw_builder_alloc(&leg->common, sizeof *flash, "hw-builder alloc");

    if (!flash)
        return 0;
    t_flash_placeholder_init(flash, leg->common.log);
    leg->common.flash = &flash->flash;
    return 1;
}

static int leg_build_dma(struct leg_hw_builder *leg)
{
    const struct hw_builder_args *args = leg->common.args;
    struct t_bar *bar0 = hw_builder_bar(&leg->common, 0);
    uint32_t n;

    leg_csr_mgr_init(&leg->csr, bar0, args->power, args->log);
    irq_dispatch_init(&leg->dispatch, "IRQ dispatch", args->irq, bar0, args->power, args->log);
    if (!ORVAN_SUCCESS(t_irq_attach(args->irq, &leg->dispatch.handler)))
        return 0;
    leg->dispatch_attached = 1;
    for (n = 0; n < LEG_DMA_CHANNELS; n++) {
        if (!ORVAN_SUCCESS(leg_dma_channel_init(&leg->channel[n], n, &leg->dispatch, bar0, &leg->csr,
                                                args->ref->device, args->log)))
            return 0;
        leg->channels = n + 1;
    }
    return 1;
}

static int leg_build_acquisition(struct leg_hw_builder *leg)
{
    struct hw_builder_common *common = &leg->common;
    const struct hw_builder_args *args = common->args;
    struct leg_stream_strategy *strategy;

    strategy = (struct leg_stream_strategy *)hw_builder_alloc(common, sizeof *strategy, "stream strategy alloc");
    if (!strategy)
        return 0;
    if (!ORVAN_SUCCESS(leg_stream_strategy_init(strategy, "sync", &leg->channel[0].channel, args->log))) {
        orvan_pool_free(strategy, ORVAN_POOL_TAG);
        hw_builder_oom(common, "stream strategy alloc");
        return 0;
    }
    if (!hw_builder_build_sync(common, &strategy->base))
        return 0;
    common->uart = leg_uart_backend_create(hw_builder_bar(common, 1), args->log);
    if (!common->uart) {
        hw_builder_oom(common, "alloc UART backend");
        return 0;
    }
    return hw_builder_build_can(common) &&
           hw_builder_build_async(common, 0, "async#0", &leg->channel[1].channel, "async.acq alloc");
}

static int leg_build(struct leg_hw_builder *leg)
{
    struct hw_builder_common *common = &leg->common;

    if (!hw_builder_build_bars(common, 2u))
        return 0;
    leg_post_reset_init(&leg->post_reset, hw_builder_bar(common, 0), &leg->csr, common->log);
    return hw_builder_build_board(common, &leg->post_reset.power) && leg_build_flash(leg) && leg_build_dma(leg) &&
           leg_build_acquisition(leg);
}

struct hw_builder *leg_hw_builder_create(const struct hw_builder_args *args)
{
    struct leg_hw_builder *leg =
        (struct leg_hw_builder *)hw_builder_common_create(sizeof *leg, "legacy", &leg_hw_builder_ops, args);

    if (!leg)
        return NULL;
    if (!leg_build(leg)) {
        hw_builder_delete(&leg->common.builder);
        return NULL;
    }
    leg->common.args = NULL;
    return &leg->common.builder;
}
