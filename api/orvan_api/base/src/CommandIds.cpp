// Names of the command words for the logs, from the command table.

#include "CommandIds.h"

#include <map>

const char* CommandIdToName(uint32_t commandWord)
{
    // Built once on first use, under the guard of the local static.
    static const std::map<uint32_t, const char*> names = [] {
        std::map<uint32_t, const char*> m;
#define ORVAN_COMMAND(id, name, logged) \
    if (logged)                         \
        m.emplace(id, #name);
#include "CommandIds.def"
#undef ORVAN_COMMAND
        return m;
    }();
    const auto it = names.find(commandWord);
    return it == names.end() ? "UNKNOWN COMMAND" : it->second;
}
