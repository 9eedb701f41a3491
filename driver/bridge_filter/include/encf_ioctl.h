/*
 * The bridge filter's private interface: the device-interface class through
 * which user mode finds the enclosure bridges, the ten control requests, their
 * buffers and the word-access protocol of configuration dword 0x70. Shared by
 * the filter core, its user-space OS layer, the simulated enclosure bridge
 * and the device API.
 *
 * Every request carries its data, both ways, in the request's output buffer
 * (METHOD_OUT_DIRECT); the input buffer is not used. All values are
 * little-endian.
 */
#ifndef ENCF_IOCTL_H
#define ENCF_IOCTL_H

/* The enclosure bridges the filter serves. */
#define ENCF_BRIDGE_VENDOR 0x12D8u
#define ENCF_BRIDGE_E110 0xE110u
#define ENCF_BRIDGE_E112 0xE112u

/* The service name of the filter, as bridge filter lists name it. */
#define ENCF_FILTER_NAME "vtencdrv"

/* The filter's version (major.minor.build.revision), which the driver host
 * answers for the filter it runs ("FILTERVERSION" on its control socket). */
#define ENCF_FILTER_VERSION "1.0.0.00"

/* {FD8AF7F3-65D4-48D5-9FAE-33BDCBC803B6}: the filter's device interface. */
#define ENCF_GUID_DEVINTERFACE_ENC_BRIDGE_INIT \
    { 0xFD8AF7F3u, 0x65D4u, 0x48D5u, { 0x9F, 0xAE, 0x33, 0xBD, 0xCB, 0xC8, 0x03, 0xB6 } }
/* {496B8280-6F25-11D0-BEAF-08002BE2092F}: the standard bus interface. */
#define ENCF_GUID_BUS_INTERFACE_STANDARD_INIT \
    { 0x496B8280u, 0x6F25u, 0x11D0u, { 0xBE, 0xAF, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F } }

/* Control codes: device type 0x8000, functions 0x800 to 0x809,
 * METHOD_OUT_DIRECT, any access. */
#define ENCF_CTL_CODE(function) ((0x8000u << 16) | ((uint32_t)(function) << 2) | 2u)
#define IOCTL_ENC_BRIDGE_READ_CONFIG ENCF_CTL_CODE(0x800)  /* 0x80002002, u32 (4) out */
#define IOCTL_ENC_BRIDGE_WRITE_CONFIG ENCF_CTL_CODE(0x801) /* 0x80002006, u32 (4) in */
#define IOCTL_ENC_BRIDGE_READ_TABLE ENCF_CTL_CODE(0x802)   /* 0x8000200A, 128 u16 (256) out */
#define IOCTL_ENC_BRIDGE_READ_WORD ENCF_CTL_CODE(0x803)    /* 0x8000200E, u16 index in, u16 value out */
#define IOCTL_ENC_BRIDGE_WRITE_TABLE ENCF_CTL_CODE(0x804)  /* 0x80002012, 128 u16 (256) in */
#define IOCTL_ENC_BRIDGE_WRITE_WORD ENCF_CTL_CODE(0x805)   /* 0x80002016, u16 index, u16 value in */
#define IOCTL_ENC_BRIDGE_SET_ACCESS ENCF_CTL_CODE(0x806)   /* 0x8000201A, u32 mode, u16 first (8) in */
#define IOCTL_ENC_BRIDGE_READ_RECORD ENCF_CTL_CODE(0x807)  /* 0x8000201E, record (264) out */
#define IOCTL_ENC_BRIDGE_WRITE_RECORD ENCF_CTL_CODE(0x808) /* 0x80002022, record (264) in */
#define IOCTL_ENC_BRIDGE_GET_IDS ENCF_CTL_CODE(0x809)      /* 0x80002026, u32 vendor, u32 device (8) out */

/* Buffer sizes of the requests. */
#define ENCF_CONFIG_BUFFER_SIZE 4u
#define ENCF_TABLE_BUFFER_SIZE 256u
#define ENCF_WORD_BUFFER_SIZE 4u
#define ENCF_ACCESS_BUFFER_SIZE 8u
#define ENCF_IDS_BUFFER_SIZE 8u

/* The record: u32 error flag (0 every word moved, 1 a word access failed),
 * 128 u16 words, u32 secondary bus number (0xFFFFFFFF when unread). Word k
 * of a table or record buffer belongs to table index first + k. */
#define ENCF_RECORD_SIZE 264u
#define ENCF_RECORD_FLAG_OFFSET 0u
#define ENCF_RECORD_WORDS_OFFSET 4u
#define ENCF_RECORD_BUS_OFFSET 260u
#define ENCF_RECORD_BUS_UNKNOWN 0xFFFFFFFFu

/* The bridge's table. */
#define ENCF_TABLE_WORDS 128u
#define ENCF_FIRST_WRITABLE_E110 0u
#define ENCF_FIRST_WRITABLE_E112 52u
#define ENCF_ACCESS_MODE_DEFAULT 2u

/* Configuration space: IDs at 0x00, bus numbers at 0x18 (secondary bus in
 * bits 8-15), the word-access command at 0x70. */
#define ENCF_CONFIG_IDS 0x00u
#define ENCF_CONFIG_BUS_NUMBERS 0x18u
#define ENCF_CONFIG_WORD_ACCESS 0x70u

/* Dword 0x70 as a word-access command. */
#define ENCF_WORD_GO 0x1u              /* set by the driver, cleared by the bridge */
#define ENCF_WORD_WRITE 0x2u           /* 1 write, 0 read */
#define ENCF_WORD_MODE_SHIFT 4u        /* access mode bits 4-5 */
#define ENCF_WORD_INDEX_SHIFT 9u       /* word index bits 9-15 */
#define ENCF_WORD_DATA_SHIFT 16u       /* the word, bits 16-31 */

/* How long the bridge may keep the go bit set: 2 000 000 units of the
 * interrupt time (100 ns each), 200 ms. */
#define ENCF_GO_TIMEOUT 2000000u

#endif
