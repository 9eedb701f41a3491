# Writes the header with the time of the version information, taken now:
#   cmake -DOUTPUT=<header> -P write_build_time.cmake
string(TIMESTAMP _now "%Y-%m-%d %H:%M")
file(WRITE ${OUTPUT} "#pragma once\n// Written at build time, when the build information changed.\n#define ORVAN_VERSION_DATE \"${_now}\"\n")
