#pragma once
// The surroundings of a benchmark that starts the library in its own
// process.

#include "vtpxi_api.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// A private data root, temporary folder and empty device folder, so that
// the machine's files and devices play no part. Made under $ORVAN_BENCH_DIR
// (a folder on the disk whose speed is to be measured), else the temporary
// folder the process started with; removed at the end.
class Environment {
public:
    Environment()
    {
        // Taken once: TMPDIR is changed below.
        static const std::filesystem::path s_base = [] {
            const char* base = std::getenv("ORVAN_BENCH_DIR");
            return base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        }();
        std::string pattern = (s_base / "orvan_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        for (const char* folder : {"documents", "tmp", "dev"})
            std::filesystem::create_directories(m_root / folder);
        setenv("ORVAN_COMMON_DOCUMENTS", (m_root / "documents").c_str(), 1);
        setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
        setenv("ORVAN_DEVICE_DIR", (m_root / "dev").c_str(), 1);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

// Sets an item of the library's configuration store ("driver/api/config/"
// + group); the stop releases the store, so a start that needs it sets it
// again. Aborts when the library refuses.
inline void SetConfig(const char* group, const char* item, const std::string& value)
{
    std::string target = std::string("driver/api/config/") + group;
    std::string name = item;
    std::string text = value;
    if (VantSetParamStruct_str(target.data(), name.data(), text.data()) != 0)
        std::abort();
}

} // namespace bench
