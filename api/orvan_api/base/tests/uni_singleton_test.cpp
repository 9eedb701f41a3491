/*
 * Takes one test-only type through its whole life in a single ordered test, each step relying on
 * the state the previous one left.
 */
#include "uni_singleton.h"

#include <gtest/gtest.h>

namespace {
struct Manager : uni::Singleton<Manager> {
    int value = 3;
};
} // namespace

TEST(SingletonTest, CreateUseAndRelease)
{
    EXPECT_FALSE(Manager::Exists());
    try {
        Manager::Instance();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Singleton not instantiated");
    }
    EXPECT_EQ(Manager::CreateInstance().value, 3);
    try {
        Manager::CreateInstance();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CreateInstance called more than once.");
    }
    auto held = Manager::SharedInstance();
    // The release also lets the test repeat within one process, since it begins by expecting no
    // instance.
    Manager::ReleaseInstance();
    EXPECT_FALSE(Manager::Exists());
    EXPECT_EQ(held->value, 3);  // still alive while held
    EXPECT_THROW(Manager::Instance(), std::runtime_error);
}
