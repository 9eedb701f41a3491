#pragma once
// The build information of the library: twelve texts fixed when it is
// built. The version manifest, the session header of the log files and the
// version items read them.

namespace orvan_version {

struct BuildInformation {
    const char* fullVersion;    // four numbers, the last with two digits: "1.0.0.00"
    const char* revision;       // revision of the sources (a git revision)
    const char* revisionDate;   // date and time of that revision: "2026-12-18 19:24"
    const char* versionDate;    // when the version information was written, same form
    const char* localChanges;   // "" for sources without local changes
    const char* stateMark;      // one letter: "C" clean, "M" local changes
    const char* comment;        // the build's description: version, revision and build time, one a line
    const char* buildDate;      // compiler date form: "Dec 18 2026"
    const char* buildTime;      // "19:24:52"
    const char* configuration;  // build configuration, as "Release"
    const char* buildHost;      // machine that built the library
    const char* buildUser;      // account that built the library
};

// The record, valid for the whole life of the process.
const BuildInformation& GetBuildInformation();

// "a.b.c" or "a.b.c.d" as four numbers, the last one with two digits; parts
// that are missing or not numbers count as 0. Writes at most size bytes.
void FormatFullVersion(const char* version, char* out, unsigned size);

} // namespace orvan_version
