#include "uni_isaac.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// The only test of this program: the generator is fresh here.
TEST(IsaacTest, FreshProcessSequenceAndSharedUse)
{
    const uint32_t first[] = {0x71d71fd2, 0xb54adae7, 0xd4788559, 0xc36129fa};
    for (uint32_t expected : first)
        EXPECT_EQ(uni::isaacRandom(), expected);

    // Past several batches from four threads: no word is drawn twice.
    std::vector<std::vector<uint32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& words : drawn)
        threads.emplace_back([&words] {
            for (int i = 0; i < 1000; ++i)
                words.push_back(uni::isaacRandom());
        });
    for (auto& t : threads)
        t.join();
    std::set<uint32_t> distinct;
    for (const auto& words : drawn)
        distinct.insert(words.begin(), words.end());
    EXPECT_EQ(distinct.size(), 4000u);
}

} // namespace
