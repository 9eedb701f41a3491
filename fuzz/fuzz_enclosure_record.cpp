// Fuzz target of the enclosure EEPROM record: the first byte picks the
// record length (a 0xE110 record, a 0xE112 record or the byte itself), the
// rest is the record image as a bridge or the redirect file gives it. A
// record that parses is built again from its entry; the rebuilt image must
// parse to the same identity.

#include "fuzz_support.h"

#include "orvan_enc_bridge.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t image[kEncImageSize] = {};
    std::memcpy(image, data + 1, std::min(size - 1, kEncImageSize));
    EnclosureBridgeEntry entry;
    entry.recordLength = data[0] == 0 ? 256u : data[0] == 1 ? 152u : data[0];
    if (EncRecordParse(image, &entry) != 0)
        return 0;
    uint8_t rebuilt[kEncImageSize];
    if (EncRecordBuild(&entry, rebuilt) != 0)
        return 0;
    EnclosureBridgeEntry again;
    again.recordLength = entry.recordLength;
    if (EncRecordParse(rebuilt, &again) != 0 || again.encName != entry.encName || again.encType != entry.encType ||
        again.serialNumber != entry.serialNumber || again.userData != entry.userData)
        std::abort();
    return 0;
}
