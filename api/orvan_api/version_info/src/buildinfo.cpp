#include "buildinfo.h"

#include "orvan_build_info.h"
#include "orvan_build_time.h"
#include "source_tag.h"

#include <cstdio>
#include <cstdlib>

ORVAN_SOURCE_TAG();

namespace orvan_version {

void FormatFullVersion(const char* version, char* out, unsigned size)
{
    unsigned long parts[4] = {0, 0, 0, 0};
    const char* p = version ? version : "";
    for (int i = 0; i < 4 && *p; ++i) {
        char* end = nullptr;
        parts[i] = std::strtoul(p, &end, 10);
        if (end == p)
            parts[i] = 0;
        p = end;
        while (*p && *p != '.')
            ++p;
        if (*p == '.')
            ++p;
    }
    std::snprintf(out, size, "%lu.%lu.%lu.%02lu", parts[0], parts[1], parts[2], parts[3]);
}

const BuildInformation& GetBuildInformation()
{
    // Trivially destructible: usable until the very end of the process.
    static char fullVersion[48];
    static char comment[256];
    static BuildInformation info;
    static const bool filled = [] {
        FormatFullVersion(ORVAN_VERSION, fullVersion, sizeof fullVersion);
        // The build's own description, one fact a line, for the readers of
        // the version lists: which version, from which revision, built when.
        std::snprintf(comment, sizeof comment, "VANTELIS ORVAN application library %s\nrevision %s%s\nbuilt %s",
                      fullVersion, ORVAN_GIT_REVISION, *ORVAN_GIT_LOCAL_CHANGES ? " with local changes" : "",
                      ORVAN_VERSION_DATE);
        info = BuildInformation{
            fullVersion, ORVAN_GIT_REVISION, ORVAN_GIT_DATE, ORVAN_VERSION_DATE, ORVAN_GIT_LOCAL_CHANGES,
            ORVAN_GIT_STATE_MARK, comment, __DATE__, __TIME__, ORVAN_BUILD_CONFIGURATION,
            ORVAN_BUILD_HOST, ORVAN_BUILD_USER,
        };
        return true;
    }();
    (void)filled;
    return info;
}

} // namespace orvan_version
