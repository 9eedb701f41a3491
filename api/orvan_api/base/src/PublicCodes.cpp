// The public header's constants (vtpxi_api_codes.h, written by CMake from
// CommandIds.def and ApiErrorCodes.def) agree with the library's own enums,
// row by row: a row that the generator read differently, or not at all,
// stops the build here.

#include "ApiErrorCodes.h"
#include "CommandIds.h"
#include "source_tag.h"
#include "vtpxi_api_codes.h"

ORVAN_SOURCE_TAG();

#define ORVAN_NUMERIC_COMMAND(id, name, logged, lock) \
    static_assert(static_cast<uint32_t>(VTPXI_##name) == name, #name);
#include "CommandIds.def"
#undef ORVAN_NUMERIC_COMMAND

#define ORVAN_RESULT(name, value) static_assert(static_cast<int32_t>(VTPXI_##name) == name, #name);
#include "ApiErrorCodes.def"
#undef ORVAN_RESULT
