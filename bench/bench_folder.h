#pragma once
// A private data root for a benchmark program: data folder, temporary folder
// and an empty device folder, so that the machine's files and devices play
// no part. Made under $ORVAN_BENCH_DIR, else $TMPDIR, else /tmp; removed at
// the end.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct BenchFolder {
    BenchFolder()
    {
        const char* base = getenv("ORVAN_BENCH_DIR");
        if (!base || !*base)
            base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            abort();
        root = pattern;
        for (const char* folder : {"documents", "tmp", "dev"})
            std::filesystem::create_directories(root / folder);
        setenv("ORVAN_COMMON_DOCUMENTS", (root / "documents").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("ORVAN_DEVICE_DIR", (root / "dev").c_str(), 1);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::filesystem::path root;
};
