// A hook holder: nothing before the install, the first install holds, and a
// later one changes nothing.

#include "InstalledOnce.h"

#include <gtest/gtest.h>

namespace {

struct Pair {
    int (*first)() = nullptr;
    int value = 0;
};

int One() { return 1; }
int Two() { return 2; }

} // namespace

TEST(InstalledOnce, FirstInstallHolds)
{
    static constinit InstalledOnce<Pair> holder;
    EXPECT_EQ(holder.get(), nullptr);
    holder.install({&One, 10});
    ASSERT_NE(holder.get(), nullptr);
    holder.install({&Two, 20});
    EXPECT_EQ(holder.get()->first(), 1);
    EXPECT_EQ(holder.get()->value, 10);
}
