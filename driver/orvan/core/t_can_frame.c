/* The in-memory CAN frame record. */
#include "t_can_frame.h"

/* Packs a CAN frame into the fixed word layout and reads the single fields back out. The build
   function writes words 0, 1, 3 and 4, and the getters decode them with the same masks and shifts,
   so a change to one of these constants moves both sides together. */
#define CAN_EXTENDED_BIT 0x40000000u
#define CAN_REMOTE_BIT 0x20000000u
#define CAN_ID_MASK 0x1FFFFFFFu
#define CAN_STANDARD_SHIFT 18
#define CAN_STANDARD_MASK 0x1FFC0000u
#define CAN_EXTENDED_PART_MASK 0x0003FFFFu
#define CAN_CHANNEL_SHIFT 28
#define CAN_LENGTH_SHIFT 24

void t_can_frame_build(struct t_can_frame *frame, uint32_t channel, int extended, int remote,
                       uint32_t identifier, uint32_t length, const uint8_t *data)
{
    uint32_t i;
    uint8_t bytes[8];

    memset(frame, 0, sizeof *frame);
    memset(bytes, 0, sizeof bytes);
    if (length > 8)
        length = 8;
    if (channel <= 3)
        frame->word[1] |= 1u << (CAN_CHANNEL_SHIFT + channel);
    if (extended)
        frame->word[0] = CAN_EXTENDED_BIT | (identifier & CAN_ID_MASK);
    else
        frame->word[0] = (identifier << CAN_STANDARD_SHIFT) & CAN_STANDARD_MASK;
    if (remote)
        frame->word[0] |= CAN_REMOTE_BIT;
    /* With channel 2 and length 8 the word becomes 0x48000000. */
    frame->word[1] |= length << CAN_LENGTH_SHIFT;
    /* Without data the bytes stay 0, but the length is still recorded. */
    if (data)
        memcpy(bytes, data, length);
    for (i = 0; i < 4; i++) {
        /* The lowest byte comes first: 11 22 33 44 (hex) gives 0x44332211. */
        frame->word[3] |= (uint32_t)bytes[i] << (8 * i);
        frame->word[4] |= (uint32_t)bytes[4 + i] << (8 * i);
    }
}

uint32_t t_can_frame_channel(const struct t_can_frame *frame)
{
    uint32_t channel;

    for (channel = 0; channel < 4; channel++)
        if (frame->word[1] & (1u << (CAN_CHANNEL_SHIFT + channel)))
            return channel;
    return T_CAN_FRAME_NO_CHANNEL;
}

int t_can_frame_extended(const struct t_can_frame *frame) { return (frame->word[0] & CAN_EXTENDED_BIT) != 0; }
int t_can_frame_remote(const struct t_can_frame *frame) { return (frame->word[0] & CAN_REMOTE_BIT) != 0; }

/* For an extended frame this yields the upper 11 identifier bits: 0x12345678 gives 0x48D here and
   0x5678 from the extended part. */
uint32_t t_can_frame_standard_part(const struct t_can_frame *frame)
{
    return (frame->word[0] & CAN_STANDARD_MASK) >> CAN_STANDARD_SHIFT;
}

uint32_t t_can_frame_extended_part(const struct t_can_frame *frame)
{
    return frame->word[0] & CAN_EXTENDED_PART_MASK;
}

uint32_t t_can_frame_length(const struct t_can_frame *frame)
{
    return (frame->word[1] >> CAN_LENGTH_SHIFT) & 0xFu;
}

void t_can_frame_data(const struct t_can_frame *frame, uint8_t *data)
{
    uint32_t i;
    uint32_t length = t_can_frame_length(frame);

    /* The length field has four bits and can hold up to 15, so the second test keeps the copy
       within 8 bytes. */
    for (i = 0; i < length && i < 8; i++)
        data[i] = (uint8_t)(frame->word[3 + i / 4] >> (8 * (i % 4)));
}
