// Fuzz target of the template files: the input is the text of a template
// file, parsed and registered as the parser manager loads the files of the
// listing archive. A parse never ends the process and leaves the scanner
// ready for the next file.

#include "fuzz_support.h"

#include "TEDSParser.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    teds::TEDSParser parser;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parser.loadTemplateFile(text);
    // The process-wide parse state is reset: a known file parses as before.
    if (parser.loadTemplateFile("TEMPLATE 9, 4, 3,\nENDTEMPLATE\nVALIDATION_KEYCODE 1\n") > 1 ||
        !parser.findTemplate(9, 3))
        std::abort();
    return 0;
}
