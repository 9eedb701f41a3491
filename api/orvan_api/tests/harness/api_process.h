#pragma once
// Black-box test harness: each test runs in its own process (see
// isolated_main.cpp) with an empty data root and temporary folder of its own,
// and loads libvtpxi_api.so the way a client does.

#include "vtpxi_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

struct VtpxiApi {
#define VTPXI_EXPORT(name) decltype(&::name) name = nullptr;
#include "vtpxi_exports.def"
#undef VTPXI_EXPORT
};

class ApiProcessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Resolves a symbol of the loaded library by name (null when absent).
    void* Symbol(const char* name) const;

    // The name SetUp hands to dlopen, asked once root, documents and temp
    // exist: the built library. A test may load a copy from elsewhere.
    virtual std::string LibraryToLoad() { return VTPXI_API_LIBRARY; }

    VtpxiApi api;
    void* library = nullptr;
    std::filesystem::path root;       // private folder of this test
    std::filesystem::path documents;  // ORVAN_COMMON_DOCUMENTS
    std::filesystem::path temp;       // TMPDIR
};
