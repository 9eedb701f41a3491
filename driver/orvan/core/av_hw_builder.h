/*
 * The avalon model's hardware builder and its parts, in the order it makes
 * them: four BARs, the builder's own power object "av_hw_builder" (its
 * prepare programs the three FIFO windows of board memory), av_post_reset,
 * the I2C part and the board object, the flash window in BAR 3, the
 * interrupt collector with the three SGDMA cores (sources 2, 3, 4) and the
 * parallel port (source 5), the three FIFO controllers, the three DMA
 * channels, the stream strategy, "sync", the UART and CAN back ends and the
 * channels "async#0" and "async#1" (both with the same two back ends).
 */
#ifndef AV_HW_BUILDER_H
#define AV_HW_BUILDER_H

#include "av_dma_channel.h"
#include "av_flash.h"
#include "av_stream_strategy.h"
#include "hw_builder_parts.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_STREAMS 3u
#define AV_SGDMA_BASE(i) (0x4040u + 0x40u * (i))
#define AV_SGDMA_SOURCE(i) (2u + (i))
#define AV_PIO_BASE 0x100u
#define AV_PIO_SOURCE 5u
#define AV_FIFO_BASE(i) (0x20u * (i))
#define AV_PIO_THRESHOLD_BIT 1u

/* The three FIFO windows of board memory, [start, end). */
#define AV_SYNC_WINDOW_START 0x0000000u
#define AV_SYNC_WINDOW_END 0xFFE0000u
#define AV_ASYNC0_WINDOW_END 0xFFF0000u
#define AV_ASYNC1_WINDOW_END 0x10000000u

struct av_hw_builder {
    struct hw_builder_common common; /* first */
    struct power_object power;       /* "av_hw_builder" */
    struct power_object post_reset;  /* av_post_reset */
    struct av_flash flash;
    struct av_mm mm;
    int mm_attached;
    struct av_sgdma sgdma[AV_STREAMS];
    struct av_pio pio;
    struct av_fifo fifo[AV_STREAMS];
    struct av_dma_channel channel[AV_STREAMS];
    uint32_t channels; /* made so far */
};

/* The stream names and overflow bits, by stream index. */
extern const char *const av_stream_names[AV_STREAMS];
extern const int32_t av_overflow_bits[AV_STREAMS];

#ifdef __cplusplus
}
#endif

#endif /* AV_HW_BUILDER_H */
