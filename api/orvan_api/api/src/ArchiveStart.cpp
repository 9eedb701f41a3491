// Compiled into every program that links the library's archive (unit tests,
// benchmarks, fuzz targets, the listing check): such a program starts the
// library's services when it starts, as the shared library does when it is
// loaded. The archive's other members come along only as far as they are
// referenced.

#include "LibraryServices.h"
#include "uni_document_memory.h"

namespace {

[[gnu::constructor]] void InstallServicesAtProgramStart()
{
    // The reference brings the document allocator's member along, which
    // installs itself into pugixml before any constructor of this kind runs.
    (void)uni::document_memory::Installed();
    InstallLibraryServices();
}

} // namespace
