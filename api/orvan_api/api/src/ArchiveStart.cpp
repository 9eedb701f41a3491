// Compiled into every program that links the library's archive (unit tests,
// benchmarks, fuzz targets, the listing check): such a program starts the
// library's services when it starts, as the shared library does when it is
// loaded. The archive's other members come along only as far as they are
// referenced.

#include "LibraryServices.h"

namespace {

[[gnu::constructor]] void InstallServicesAtProgramStart() { InstallLibraryServices(); }

} // namespace
