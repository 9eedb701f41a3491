#pragma once
// The build information of the library: twelve texts fixed when the library
// is built.

struct BuildInformation {
    const char* fullVersion;      // four numbers, the last with two digits: "1.0.0.00"
    const char* revision;         // revision of the sources
    const char* revisionDate;     // "YYYY-MM-DD HH:MM" of that revision ("" when unknown)
    const char* versionDate;      // "YYYY-MM-DD HH:MM" of the version information
    const char* localChanges;     // local-changes mark, empty in a clean build
    const char* stateMark;        // one letter
    const char* comment;          // revision comment, possibly several lines
    const char* buildDate;        // "Mmm dd yyyy"
    const char* buildTime;        // "hh:mm:ss"
    const char* configuration;    // build configuration, as "Release"
    const char* buildMachine;
    const char* buildUser;
};

const BuildInformation& GetBuildInformation();
