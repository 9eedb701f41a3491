// Fuzz target of sensor TEDS images: the input is the memory image of a
// sensor's TEDS chip, decoded against the shipped templates with a dump and
// written back from the description it gave. Decoding reads nothing past
// the image (the sanitizers watch it); the written image has exactly the
// capacity asked for.

#include "fuzz_support.h"

#include "TEDSParser.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

teds::TEDSParser* g_parser = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    g_parser = new teds::TEDSParser;
    for (const char* name : {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"}) {
        std::ifstream in(std::string(ORVAN_TEDS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (g_parser->loadTemplateFile(text.str()) == 0)
            std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> image(data, data + size);
    teds::TEDSDescription description;
    std::ostringstream dump;
    g_parser->decodeTEDS(image, &dump, description);
    if (image.empty())
        return 0;
    std::vector<uint8_t> written;
    try {
        written = g_parser->encodeTEDS(description, size);
    } catch (const std::runtime_error&) {
        // Records that cannot be written back (text of a counted string, an
        // unsupported field) refuse the description.
        return 0;
    }
    if (written.size() != size)
        std::abort();
    return 0;
}
