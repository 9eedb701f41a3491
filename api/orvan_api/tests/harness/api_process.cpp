/*
 * Gives a test its own folders, points the environment at them, then loads the API library and
 * fills the function table from its exports. The variables are set before the load, so code that
 * runs while the library loads already sees them.
 */
#include "api_process.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <system_error>

void ApiProcessTest::SetUp()
{
    const char* base = getenv("ORVAN_TEST_TMP_BASE");
    if (!base)
        base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern itself, so pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot create a test folder";
    root = pattern;
    documents = root / "documents";
    temp = root / "tmp";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(temp);
    // Remember the real temporary folder for nested harness use.
    setenv("ORVAN_TEST_TMP_BASE", base && *base ? base : "/tmp", 0);
    setenv("ORVAN_COMMON_DOCUMENTS", documents.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);

    const std::string file = LibraryToLoad();
    // A fatal assertion inside an overriding LibraryToLoad only leaves that function, so SetUp has
    // to stop here itself.
    if (HasFatalFailure())
        return;
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
#define VTPXI_EXPORT(name)                                                      \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));    \
    ASSERT_NE(api.name, nullptr) << "export " #name " is missing";
#include "vtpxi_exports.def"
#undef VTPXI_EXPORT
}

void ApiProcessTest::TearDown()
{
    // The library stays loaded: the process ends with the test.
    std::error_code ec;
    // root is still empty when mkdtemp failed.
    if (!root.empty() && getenv("ORVAN_KEEP_TEST_FILES") == nullptr)
        std::filesystem::remove_all(root, ec);
}

void* ApiProcessTest::Symbol(const char* name) const
{
    return library ? dlsym(library, name) : nullptr;
}
