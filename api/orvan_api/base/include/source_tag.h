#pragma once
// Every source file of the library names itself in its developer-log
// records by its bare file name, taken once at load from its compile path.

namespace orvan_log {

// The text behind the last path separator of path, or the whole path when it
// has none. Points into path; no copy is made.
inline const char* SourceFileTag(const char* path)
{
    const char* tag = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            tag = p + 1;
    }
    return tag;
}

} // namespace orvan_log

// Defines the file's tag, s_SourceTag, set while the library is loaded.
#define ORVAN_SOURCE_TAG() \
    namespace { [[maybe_unused]] const char* const s_SourceTag = ::orvan_log::SourceFileTag(__FILE__); }
