/*
 * The in-memory CAN frame record the CAN send path carries: eight 32-bit
 * words. Word 0: bit 30 extended identifier, bit 29 remote frame, bits 0-28
 * the identifier (a standard one in bits 18-28). Word 1: the CAN channel as
 * one of bits 28-31, the length in bits 24-27. Words 3 and 4: the data
 * bytes in order. The rest is 0.
 */
#ifndef T_CAN_FRAME_H
#define T_CAN_FRAME_H

#include "orvan_os.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_can_frame {
    uint32_t word[8];
};

#define T_CAN_FRAME_NO_CHANNEL 666u

/* Builds the record; the callers refuse a channel above 3 or a length
 * above 8 before (a channel above 3 sets no channel bit, a length above 8
 * is taken as 8). */
void t_can_frame_build(struct t_can_frame *frame, uint32_t channel, int extended, int remote,
                       uint32_t identifier, uint32_t length, const uint8_t *data);
uint32_t t_can_frame_channel(const struct t_can_frame *frame);
int t_can_frame_extended(const struct t_can_frame *frame);
int t_can_frame_remote(const struct t_can_frame *frame);
uint32_t t_can_frame_standard_part(const struct t_can_frame *frame);
uint32_t t_can_frame_extended_part(const struct t_can_frame *frame);
uint32_t t_can_frame_length(const struct t_can_frame *frame);
/* Copies the frame's data bytes (its length) to data (8 bytes of room). */
void t_can_frame_data(const struct t_can_frame *frame, uint8_t *data);

#ifdef __cplusplus
}
#endif

#endif /* T_CAN_FRAME_H */
