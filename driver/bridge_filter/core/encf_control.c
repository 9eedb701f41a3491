/*
 * The bridge filter's control requests: the word-access protocol of
 * configuration dword 0x70 and the ten requests over the bridge's table.
 */
#include "encf_filter.h"

static uint16_t encf_get16(const uint8_t *buffer, uint32_t offset)
{
    uint16_t value;
    memcpy(&value, buffer + offset, sizeof value);
    return value;
}

static uint32_t encf_get32(const uint8_t *buffer, uint32_t offset)
{
    uint32_t value;
    memcpy(&value, buffer + offset, sizeof value);
    return value;
}

static void encf_put16(uint8_t *buffer, uint32_t offset, uint16_t value)
{
    memcpy(buffer + offset, &value, sizeof value);
}

static void encf_put32(uint8_t *buffer, uint32_t offset, uint32_t value)
{
    memcpy(buffer + offset, &value, sizeof value);
}

uint32_t EncFilterModeBits(uint32_t mode)
{
    return (mode & 3u) << ENCF_WORD_MODE_SHIFT;
}

/* Writes the command, then polls dword 0x70 until the bridge clears the go
 * bit or the time-out passes. */
static encf_status encf_word_access(ENC_FILTER_EXTENSION *extension, uint32_t command, uint16_t *value)
{
    struct encf_bus_interface *bus = &extension->bus;
    uint64_t start;
    if (!bus->get_bus_data || !bus->set_bus_data)
        return ENCF_STATUS_DEVICE_CONFIGURATION_ERROR;
    if (bus->set_bus_data(bus->context, ENCF_PCI_WHICHSPACE_CONFIG, &command, ENCF_CONFIG_WORD_ACCESS, 4) != 4)
        return ENCF_STATUS_UNSUCCESSFUL;
    start = encf_os_query_interrupt_time();
    for (;;) {
        uint32_t reply = 0;
        if (bus->get_bus_data(bus->context, ENCF_PCI_WHICHSPACE_CONFIG, &reply, ENCF_CONFIG_WORD_ACCESS, 4) != 4)
            return ENCF_STATUS_UNSUCCESSFUL;
        if (!(reply & ENCF_WORD_GO)) {
            if (value)
                *value = (uint16_t)(reply >> ENCF_WORD_DATA_SHIFT);
            return ENCF_STATUS_SUCCESS;
        }
        if (encf_os_query_interrupt_time() - start > ENCF_GO_TIMEOUT)
            return ENCF_STATUS_IO_TIMEOUT;
    }
}

encf_status EncFilterReadWord(ENC_FILTER_EXTENSION *extension, uint32_t index, uint16_t *value)
{
    encf_status status;
    *value = 0;
    /* The command has seven bits for the index. */
    if (index >= ENCF_TABLE_WORDS)
        return ENCF_STATUS_INVALID_PARAMETER;
    status = encf_word_access(extension,
                              (index << ENCF_WORD_INDEX_SHIFT) | EncFilterModeBits(extension->access_mode) | ENCF_WORD_GO,
                              value);
    if (!ENCF_SUCCESS(status))
        *value = 0;
    return status;
}

encf_status EncFilterWriteWord(ENC_FILTER_EXTENSION *extension, uint32_t index, uint16_t value)
{
    if (index >= ENCF_TABLE_WORDS)
        return ENCF_STATUS_INVALID_PARAMETER;
    return encf_word_access(extension,
                            ((uint32_t)value << ENCF_WORD_DATA_SHIFT) | (index << ENCF_WORD_INDEX_SHIFT) |
                                EncFilterModeBits(extension->access_mode) | ENCF_WORD_WRITE | ENCF_WORD_GO,
                            NULL);
}

/* The buffer size a request needs; 0 for a code that is not the filter's. */
static uint32_t encf_request_size(uint32_t code)
{
    switch (code) {
    case IOCTL_ENC_BRIDGE_READ_CONFIG:
    case IOCTL_ENC_BRIDGE_WRITE_CONFIG:
        return ENCF_CONFIG_BUFFER_SIZE;
    case IOCTL_ENC_BRIDGE_READ_TABLE:
    case IOCTL_ENC_BRIDGE_WRITE_TABLE:
        return ENCF_TABLE_BUFFER_SIZE;
    case IOCTL_ENC_BRIDGE_READ_WORD:
    case IOCTL_ENC_BRIDGE_WRITE_WORD:
        return ENCF_WORD_BUFFER_SIZE;
    case IOCTL_ENC_BRIDGE_SET_ACCESS:
        return ENCF_ACCESS_BUFFER_SIZE;
    case IOCTL_ENC_BRIDGE_READ_RECORD:
    case IOCTL_ENC_BRIDGE_WRITE_RECORD:
        return ENCF_RECORD_SIZE;
    case IOCTL_ENC_BRIDGE_GET_IDS:
        return ENCF_IDS_BUFFER_SIZE;
    default:
        return 0;
    }
}

static int encf_is_write(uint32_t code)
{
    return code == IOCTL_ENC_BRIDGE_WRITE_CONFIG || code == IOCTL_ENC_BRIDGE_WRITE_TABLE ||
           code == IOCTL_ENC_BRIDGE_WRITE_WORD || code == IOCTL_ENC_BRIDGE_WRITE_RECORD;
}

/* One request on a mapped buffer of at least its size. */
static encf_status encf_serve(ENC_FILTER_EXTENSION *extension, uint32_t code, uint8_t *buffer,
                              uintptr_t *information)
{
    struct encf_bus_interface *bus = &extension->bus;
    encf_status status = ENCF_STATUS_SUCCESS;
    uint32_t index;
    uint16_t count = 0;
    *information = 0;

    /* On an 0xE112 bridge the words below 52 are the bridge's own. */
    if (encf_is_write(code) && extension->device_id == ENCF_BRIDGE_E112 &&
        extension->first_writable < ENCF_FIRST_WRITABLE_E112)
        return ENCF_STATUS_UNSUCCESSFUL;

    switch (code) {
    case IOCTL_ENC_BRIDGE_READ_CONFIG: {
        uint32_t value = 0;
        uint32_t moved;
        if (!bus->get_bus_data)
            return ENCF_STATUS_DEVICE_CONFIGURATION_ERROR;
        moved = bus->get_bus_data(bus->context, ENCF_PCI_WHICHSPACE_CONFIG, &value, ENCF_CONFIG_WORD_ACCESS, 4);
        if (moved > 4)
            moved = 4;
        memcpy(buffer, &value, moved);
        *information = moved;
        return moved == 4 ? ENCF_STATUS_SUCCESS : ENCF_STATUS_UNSUCCESSFUL;
    }
    case IOCTL_ENC_BRIDGE_WRITE_CONFIG: {
        uint32_t value = encf_get32(buffer, 0);
        uint32_t moved;
        if (!bus->set_bus_data)
            return ENCF_STATUS_DEVICE_CONFIGURATION_ERROR;
        moved = bus->set_bus_data(bus->context, ENCF_PCI_WHICHSPACE_CONFIG, &value, ENCF_CONFIG_WORD_ACCESS, 4);
        *information = moved > 4 ? 4 : moved;
        return moved == 4 ? ENCF_STATUS_SUCCESS : ENCF_STATUS_UNSUCCESSFUL;
    }
    case IOCTL_ENC_BRIDGE_READ_TABLE:
        for (index = extension->first_writable; index < ENCF_TABLE_WORDS; ++index) {
            status = EncFilterReadWord(extension, index, &extension->words[count]);
            if (!ENCF_SUCCESS(status))
                break;
            ++count;
        }
        extension->word_count = count;
        if (!ENCF_SUCCESS(status))
            return status;
        memcpy(buffer, extension->words, ENCF_TABLE_BUFFER_SIZE);
        *information = count;
        return status;

    case IOCTL_ENC_BRIDGE_READ_WORD: {
        uint16_t value = 0;
        index = encf_get16(buffer, 0);
        if (index >= ENCF_TABLE_WORDS)
            return ENCF_STATUS_INVALID_PARAMETER;
        status = EncFilterReadWord(extension, index, &value);
        encf_put16(buffer, 2, value);
        *information = 1;
        return status;
    }
    case IOCTL_ENC_BRIDGE_WRITE_TABLE:
        memcpy(extension->words, buffer, ENCF_TABLE_BUFFER_SIZE);
        for (index = extension->first_writable; index < ENCF_TABLE_WORDS; ++index) {
            status = EncFilterWriteWord(extension, index, extension->words[count]);
            if (!ENCF_SUCCESS(status))
                break;
            ++count;
        }
        extension->word_count = count;
        *information = count;
        return status;

    case IOCTL_ENC_BRIDGE_WRITE_WORD:
        index = encf_get16(buffer, 0);
        if (index >= ENCF_TABLE_WORDS)
            return ENCF_STATUS_INVALID_PARAMETER;
        if (index < extension->first_writable)
            return ENCF_STATUS_UNSUCCESSFUL;
        status = EncFilterWriteWord(extension, index, encf_get16(buffer, 2));
        *information = 1;
        return status;

    case IOCTL_ENC_BRIDGE_SET_ACCESS: {
        uint32_t mode = encf_get32(buffer, 0);
        extension->access_mode = (mode == 0 || mode == 1 || mode == 3) ? mode : ENCF_ACCESS_MODE_DEFAULT;
        extension->first_writable = encf_get16(buffer, 4);
        return ENCF_STATUS_SUCCESS;
    }
    case IOCTL_ENC_BRIDGE_READ_RECORD: {
        uint32_t flag = 0;
        uint32_t bus_numbers = 0;
        uint32_t secondary = ENCF_RECORD_BUS_UNKNOWN;
        for (index = extension->first_writable; index < ENCF_TABLE_WORDS; ++index) {
            uint16_t value = 0;
            if (!ENCF_SUCCESS(EncFilterReadWord(extension, index, &value))) {
                flag = 1;
                break;
            }
            encf_put16(extension->record, ENCF_RECORD_WORDS_OFFSET + 2u * count, value);
            ++count;
        }
        if (bus->get_bus_data &&
            bus->get_bus_data(bus->context, ENCF_PCI_WHICHSPACE_CONFIG, &bus_numbers, ENCF_CONFIG_BUS_NUMBERS, 4) == 4)
            secondary = (bus_numbers >> 8) & 0xFFu;
        encf_put32(extension->record, ENCF_RECORD_FLAG_OFFSET, flag);
        encf_put32(extension->record, ENCF_RECORD_BUS_OFFSET, secondary);
        memcpy(buffer, extension->record, ENCF_RECORD_SIZE);
        /* A failed word shows only in the flag. */
        *information = count;
        return ENCF_STATUS_SUCCESS;
    }
    case IOCTL_ENC_BRIDGE_WRITE_RECORD: {
        uint8_t record[ENCF_RECORD_SIZE];
        memcpy(record, buffer, ENCF_RECORD_SIZE);
        for (index = extension->first_writable; index < ENCF_TABLE_WORDS; ++index) {
            status = EncFilterWriteWord(extension, index,
                                        encf_get16(record, ENCF_RECORD_WORDS_OFFSET + 2u * count));
            if (!ENCF_SUCCESS(status))
                break;
            ++count;
        }
        return status;
    }
    case IOCTL_ENC_BRIDGE_GET_IDS:
        encf_put32(buffer, 0, extension->vendor_id);
        encf_put32(buffer, 4, extension->device_id);
        return ENCF_STATUS_SUCCESS;
    default:
        return ENCF_STATUS_INVALID_DEVICE_REQUEST;
    }
}

encf_status EncFilterDispatchDeviceControl(struct encf_device *device, struct encf_irp *irp)
{
    ENC_FILTER_EXTENSION *extension = (ENC_FILTER_EXTENSION *)device->extension;
    struct encf_stack_location *stack = encf_irp_current_stack(irp);
    uint32_t code = stack->parameters.device_io_control.io_control_code;
    uint32_t size = encf_request_size(code);
    uintptr_t information = 0;
    uint8_t *buffer;
    encf_status status = encf_os_remove_lock_acquire(&extension->remove_lock, irp);
    if (!ENCF_SUCCESS(status)) {
        irp->io_status.status = status;
        irp->io_status.information = 0;
        encf_os_complete_request(irp);
        return status;
    }
    if (size == 0) {
        /* Not one of the filter's: down, buffers untouched. */
        encf_irp_skip_current_stack(irp);
        status = encf_os_call_driver(extension->lower, irp);
        encf_os_remove_lock_release(&extension->remove_lock, irp);
        return status;
    }

    if (extension->vendor_id != ENCF_BRIDGE_VENDOR ||
        (extension->device_id != ENCF_BRIDGE_E110 && extension->device_id != ENCF_BRIDGE_E112)) {
        /* The bridge's identity could not be read, or is not an enclosure
         * bridge's. */
        status = ENCF_STATUS_DEVICE_CONFIGURATION_ERROR;
    } else if (stack->parameters.device_io_control.output_buffer_length < size || !irp->mdl_address) {
        status = ENCF_STATUS_INVALID_PARAMETER;
    } else if (!(buffer = (uint8_t *)encf_os_map_mdl(irp->mdl_address))) {
        status = ENCF_STATUS_INSUFFICIENT_RESOURCES;
    } else {
        encf_os_event_wait(&extension->request_gate);
        status = encf_serve(extension, code, buffer, &information);
        encf_os_event_set(&extension->request_gate);
    }
    irp->io_status.status = status;
    irp->io_status.information = information;
    encf_os_complete_request(irp);
    encf_os_remove_lock_release(&extension->remove_lock, irp);
    return status;
}
