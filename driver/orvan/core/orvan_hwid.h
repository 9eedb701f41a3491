/*
 * The hardware-ID parser and the model choice: the first string of the
 * device's UTF-16LE hardware-ID property, "PCI\VEN_xxxx&DEV_xxxx&...", read
 * byte by byte.
 */
#ifndef ORVAN_HWID_H
#define ORVAN_HWID_H

#include "orvan_core.h"
#include "orvan_log.h"

#ifdef __cplusplus
extern "C" {
#endif

struct orvan_pci_ids {
    uint16_t vendor_id;
    uint16_t device_id;
};

/* The size of the buffer the property is queried into. */
#define ORVAN_HWID_PROPERTY_SIZE 500u

/* Parses length bytes of a UTF-16LE property: 1 with the IDs, 0 with the
 * reason logged at error level. */
int orvan_parse_pci_hardware_id(const struct orvan_log *log, const uint8_t *property, uint32_t length,
                                struct orvan_pci_ids *ids);
/* Queries and parses the property: 1 with the IDs, 0 when there are none
 * (a failed parse also logs every byte of the property). */
int orvan_query_hardware_ids(const struct orvan_log *log, orvan_os_device *device, struct orvan_pci_ids *ids);
/* The model of the device. */
enum orvan_board_model orvan_pci_device_type(const struct orvan_log *log, orvan_os_device *device);

#ifdef __cplusplus
}
#endif

#endif /* ORVAN_HWID_H */
