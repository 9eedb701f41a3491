// A library that tells when it is loaded: its constructor writes "ran" to
// the file $ORVAN_TEST_MARKER names. It is no plug-in; the host refuses it
// after loading it, and refuses it before loading it when it is not to be
// trusted.
#include <cstdlib>
#include <fstream>

__attribute__((constructor)) static void MarkLoaded()
{
    if (const char* file = std::getenv("ORVAN_TEST_MARKER"))
        std::ofstream(file) << "ran";
}
