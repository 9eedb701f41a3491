/*
 * The hardware-ID parser: the property is UTF-16LE and is walked byte by
 * byte; positions in messages are byte offsets from its start. Grammar:
 * enumerator token, "\", then NAME "_" VALUE pairs separated by "&", ended
 * by the terminating 0 character. Every failure is logged at error level.
 */
#include "orvan_hwid.h"

#include "orvan_models.h"

#define HWID_TOKEN_SIZE 16

struct hwid_reader {
    const struct orvan_log *log;
    const uint8_t *bytes;
    uint32_t length;
    uint32_t position;
};

/* Reads the character at the current position: its low byte must be
 * followed by a 0 byte. */
static int hwid_read_char(struct hwid_reader *reader, uint8_t *c)
{
    uint32_t p = reader->position;

    if (p + 1 >= reader->length)
        return 0;
    if (reader->bytes[p + 1] != 0) {
        orvan_log_error(reader->log, "character at position %d is not followed by NULL", (int)p);
        return 0;
    }
    *c = reader->bytes[p];
    reader->position = p + 2;
    return 1;
}

/* Looks at the next character without consuming it. */
static int hwid_peek_char(struct hwid_reader *reader, uint8_t *c)
{
    uint32_t saved = reader->position;
    int ok = hwid_read_char(reader, c);

    reader->position = saved;
    return ok;
}

static int hwid_is_token_char(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

/* Reads a run of token characters into token (terminated); the first other
 * character is not consumed. At most 14 characters. */
static int hwid_read_token(struct hwid_reader *reader, char *token)
{
    uint32_t count = 0;
    uint8_t c;

    for (;;) {
        if (reader->position + 1 >= reader->length) {
            orvan_log_error(reader->log, "cannot read token character at position %d", (int)reader->position);
            return 0;
        }
        if (!hwid_peek_char(reader, &c)) {
            orvan_log_error(reader->log, "cannot read token character at position %d", (int)reader->position);
            return 0;
        }
        if (!hwid_is_token_char(c))
            break;
        reader->position += 2;
        token[count++] = (char)c;
        if (count >= HWID_TOKEN_SIZE - 1) {
            orvan_log_error(reader->log, "token bigger than %d at position %d", HWID_TOKEN_SIZE,
                            (int)reader->position);
            return 0;
        }
    }
    token[count] = '\0';
    return 1;
}

static char hwid_fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

static int hwid_token_is(const char *token, const char *name)
{
    while (*token && *name && hwid_fold(*token) == hwid_fold(*name)) {
        token++;
        name++;
    }
    return *token == '\0' && *name == '\0';
}

/* Hexadecimal value of at most four digits. */
static int hwid_hex16(const struct orvan_log *log, const char *text, uint16_t *value)
{
    uint32_t v = 0;
    uint32_t digits = 0;
    const char *c;
    uint32_t d;

    for (c = text; *c; c++) {
        if (*c >= '0' && *c <= '9')
            d = (uint32_t)(*c - '0');
        else if (*c >= 'a' && *c <= 'f')
            d = (uint32_t)(*c - 'a' + 10);
        else if (*c >= 'A' && *c <= 'F')
            d = (uint32_t)(*c - 'A' + 10);
        else {
            orvan_log_error(log, "not a hexadecimal digit");
            return 0;
        }
        if (++digits > 4) {
            orvan_log_error(log, "string too long to fit in uint16");
            return 0;
        }
        v = v * 16u + d;
    }
    *value = (uint16_t)v;
    return 1;
}

static int hwid_fail_enumerator(struct hwid_reader *reader)
{
    orvan_log_error(reader->log, "cannot determine bus enumerator at position 0");
    return 0;
}

/* One NAME "_" VALUE pair. */
static int hwid_read_pair(struct hwid_reader *reader, struct orvan_pci_ids *ids, int *have_vendor,
                          int *have_device)
{
    char name[HWID_TOKEN_SIZE];
    char value[HWID_TOKEN_SIZE];
    uint32_t start = reader->position;
    uint8_t c;

    if (!hwid_read_token(reader, name)) {
        orvan_log_error(reader->log, "cannot read 'name' part of name/value, starting at position %d",
                        (int)reader->position);
        goto bad_pair;
    }
    if (!hwid_read_char(reader, &c)) {
        orvan_log_error(reader->log, "cannot read next character at position %d", (int)reader->position);
        goto bad_pair;
    }
    if (c != '_') {
        orvan_log_error(reader->log, "expected '_' after name at position %d", (int)(reader->position - 2));
        goto bad_pair;
    }
    if (!hwid_read_token(reader, value)) {
        orvan_log_error(reader->log, "cannot read 'value' part of name/value, starting at position %d",
                        (int)reader->position);
        goto bad_pair;
    }
    if (hwid_token_is(name, "VEN")) {
        if (!hwid_hex16(reader->log, value, &ids->vendor_id)) {
            orvan_log_error(reader->log, "VEN's value is not hexadecimal (was \"%s\")", value);
            return 0;
        }
        *have_vendor = 1;
    } else if (hwid_token_is(name, "DEV")) {
        if (!hwid_hex16(reader->log, value, &ids->device_id)) {
            orvan_log_error(reader->log, "DEV's value is not hexadecimal (was \"%s\")", value);
            return 0;
        }
        *have_device = 1;
    }
    return 1;

bad_pair:
    orvan_log_error(reader->log, "expected name/value pair at position %d", (int)start);
    return 0;
}

int orvan_parse_pci_hardware_id(const struct orvan_log *log, const uint8_t *property, uint32_t length,
                                struct orvan_pci_ids *ids)
{
    struct hwid_reader reader = {log, property, length, 0};
    char enumerator[HWID_TOKEN_SIZE];
    int have_vendor = 0;
    int have_device = 0;
    uint8_t c;

    if (!hwid_read_token(&reader, enumerator)) {
        orvan_log_error(log, "cannot read bus enumerator token starting at position %d", 0);
        return hwid_fail_enumerator(&reader);
    }
    if (!hwid_read_char(&reader, &c)) {
        orvan_log_error(log, "cannot read character after enumerator token at position %d", (int)reader.position);
        return hwid_fail_enumerator(&reader);
    }
    if (c != '\\') {
        orvan_log_error(log, "expected '\\' after enumerator token at position %d", (int)(reader.position - 2));
        return hwid_fail_enumerator(&reader);
    }
    if (!hwid_token_is(enumerator, "PCI")) {
        orvan_log_error(log, "type is not \"PCI\"");
        return 0;
    }
    for (;;) {
        if (!hwid_read_pair(&reader, ids, &have_vendor, &have_device))
            return 0;
        if (hwid_peek_char(&reader, &c) && c == 0) {
            if (!have_vendor) {
                orvan_log_error(log, "vendor ID missing");
                return 0;
            }
            if (!have_device) {
                orvan_log_error(log, "device ID missing");
                return 0;
            }
            return 1;
        }
        if (!hwid_read_char(&reader, &c)) {
            orvan_log_error(log, "cannot read next character at position %d", (int)reader.position);
            return 0;
        }
        if (c != '&') {
            orvan_log_error(log, "expected '&' at position %d", (int)(reader.position - 2));
            return 0;
        }
    }
}

int orvan_query_hardware_ids(const struct orvan_log *log, orvan_os_device *device, struct orvan_pci_ids *ids)
{
    uint8_t property[ORVAN_HWID_PROPERTY_SIZE];
    uint32_t length = 0;
    uint32_t i;
    t_status status;

    memset(property, 0, sizeof property);
    status = orvan_os_device_query_property(device, ORVAN_DEVICE_PROPERTY_HARDWARE_ID, property,
                                            (uint32_t)sizeof property, &length);
    if (!ORVAN_SUCCESS(status)) {
        orvan_log_error(log, "WdfDeviceQueryProperty(DevicePropertyHardwareID) failed, status=%u/0x%x",
                        (unsigned)status, (unsigned)status);
        return 0;
    }
    if (length > sizeof property)
        length = (uint32_t)sizeof property;
    if (!orvan_parse_pci_hardware_id(log, property, length, ids)) {
        orvan_log_error(log, "Cannot parse bloody hardware ID string");
        for (i = 0; i < length; i++)
            orvan_log_error(log, "  [%d]: (int)%d", (int)i, (int)property[i]);
        return 0;
    }
    orvan_log_info(log, "hardware IDs: vendorid %u/0x%x, deviceid %u/0x%x", (unsigned)ids->vendor_id,
                   (unsigned)ids->vendor_id, (unsigned)ids->device_id, (unsigned)ids->device_id);
    return 1;
}

enum orvan_board_model orvan_pci_device_type(const struct orvan_log *log, orvan_os_device *device)
{
    struct orvan_pci_ids ids = {0, 0};
    const struct orvan_model_row *row;

    if (!orvan_query_hardware_ids(log, device, &ids)) {
        orvan_log_error(log, "cannot determine device's PCI IDs");
        return ORVAN_MODEL_UNRECOGNISED;
    }
    row = orvan_model_by_ids(ids.vendor_id, ids.device_id);
    if (!row) {
        orvan_log_error(log, "Unknown vendor/device IDs: %x/%x", (unsigned)ids.vendor_id, (unsigned)ids.device_id);
        return ORVAN_MODEL_UNRECOGNISED;
    }
    return row->model;
}
