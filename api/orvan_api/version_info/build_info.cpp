/*
 * Gathers the build's texts, from macros or their defaults and from the compile time, in one
 * constant record that GetBuildInformation hands out by reference.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "build_info.h"

#include <cstdio>
#include <cstring>
#include <string>

// Values the build may supply; the defaults describe a plain local build.
#ifndef ORVAN_VERSION
#define ORVAN_VERSION "0.0.0"
#endif
#ifndef ORVAN_BUILD_NUMBER
#define ORVAN_BUILD_NUMBER "00"
#endif
#ifndef ORVAN_GIT_REVISION
#define ORVAN_GIT_REVISION "unknown"
#endif
#ifndef ORVAN_REVISION_DATE
#define ORVAN_REVISION_DATE ""
#endif
#ifndef ORVAN_LOCAL_CHANGES
#define ORVAN_LOCAL_CHANGES ""
#endif
#ifndef ORVAN_STATE_MARK
#define ORVAN_STATE_MARK "D"
#endif
#ifndef ORVAN_REVISION_COMMENT
#define ORVAN_REVISION_COMMENT ""
#endif
#ifndef ORVAN_BUILD_CONFIGURATION
#define ORVAN_BUILD_CONFIGURATION "Release"
#endif
#ifndef ORVAN_BUILD_MACHINE
#define ORVAN_BUILD_MACHINE ""
#endif
#ifndef ORVAN_BUILD_USER
#define ORVAN_BUILD_USER ""
#endif

namespace {

// The compile date and time as "YYYY-MM-DD HH:MM".
std::string CompileStamp()
{
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;  // "Mmm dd yyyy"
    const char* time = __TIME__;  // "hh:mm:ss"
    // The offset in the month list gives the number: "Aug" is found at 21, and 21 / 3 + 1 = 8.
    const char* found = std::strstr(kMonths, std::string(date, 3).c_str());
    const int month = found ? static_cast<int>((found - kMonths) / 3) + 1 : 0;
    int day = 0, year = 0;
    // %d skips blanks, so a one-digit day padded with a second space is read as well.
    std::sscanf(date + 4, "%d %d", &day, &year);
    char text[32];
    // The precision cuts "19:24:52" to "19:24".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %.5s", year, month, day, time);
    return text;
}

// Must stay above kBuildInformation: objects of one source file are initialised in order, and the
// record keeps a pointer into this string.
const std::string kVersionDate = CompileStamp();

const BuildInformation kBuildInformation = {
    ORVAN_VERSION "." ORVAN_BUILD_NUMBER,
    ORVAN_GIT_REVISION,
    ORVAN_REVISION_DATE,
    kVersionDate.c_str(),
    ORVAN_LOCAL_CHANGES,
    ORVAN_STATE_MARK,
    ORVAN_REVISION_COMMENT,
    __DATE__,
    __TIME__,
    ORVAN_BUILD_CONFIGURATION,
    ORVAN_BUILD_MACHINE,
    ORVAN_BUILD_USER,
};

} // namespace

const BuildInformation& GetBuildInformation() { return kBuildInformation; }
