/*
 * The enclosure bridge filter: an upper filter on the enclosure's PCI-to-PCI
 * bridges (12D8:E110, 12D8:E112). It passes the stack's requests through,
 * answers create and close itself, registers the bridge's device interface
 * (enabled while the bridge is started), takes the bus interface from the
 * bridge's driver and serves the ten control requests of encf_ioctl.h over
 * the bridge's word table behind configuration dword 0x70.
 */
#ifndef ENCF_FILTER_H
#define ENCF_FILTER_H

#include "encf_ioctl.h"
#include "encf_os.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The filter's device extension. */
typedef struct ENC_FILTER_EXTENSION {
    struct encf_device *self;
    struct encf_device *lower;
    struct encf_device *physical;
    struct encf_link_name link_name;
    struct encf_bus_interface bus;
    /* The packed buffer of the table requests and its word count. */
    uint16_t words[ENCF_TABLE_WORDS];
    uint16_t word_count;
    uint16_t vendor_id;
    uint16_t device_id;
    /* The record area, in the layout of the record requests. */
    uint8_t record[ENCF_RECORD_SIZE];
    uint32_t access_mode;
    uint16_t first_writable;
    encf_os_remove_lock remove_lock;
    /* The bus interface was handed out (and so is dereferenced at remove). */
    uint8_t bus_referenced;
    /* Serialises the control requests of this bridge: they share the word
     * and record areas. */
    encf_os_event request_gate;
} ENC_FILTER_EXTENSION;

encf_status EncFilterDriverEntry(struct encf_driver *driver, const char *registry_path);
void EncFilterUnload(struct encf_driver *driver);
encf_status EncFilterAddDevice(struct encf_driver *driver, struct encf_device *physical);
encf_status EncFilterQueryBusInterface(ENC_FILTER_EXTENSION *extension);
void EncFilterRemoveDevice(struct encf_device *device);

encf_status EncFilterDispatchPassThrough(struct encf_device *device, struct encf_irp *irp);
encf_status EncFilterDispatchCreateClose(struct encf_device *device, struct encf_irp *irp);
encf_status EncFilterDispatchPower(struct encf_device *device, struct encf_irp *irp);
encf_status EncFilterDispatchPnp(struct encf_device *device, struct encf_irp *irp);
encf_status EncFilterDispatchDeviceControl(struct encf_device *device, struct encf_irp *irp);

/* The word primitives of dword 0x70 and the command's mode bits. */
uint32_t EncFilterModeBits(uint32_t mode);
encf_status EncFilterReadWord(ENC_FILTER_EXTENSION *extension, uint32_t index, uint16_t *value);
encf_status EncFilterWriteWord(ENC_FILTER_EXTENSION *extension, uint32_t index, uint16_t value);

#ifdef __cplusplus
}
#endif

#endif
