/*
 * Walks the complete 16-bit id range to check which lock each command word gets and which ids are
 * known. The expected locks come from a separately written rule. The expected ids come from
 * expanding CommandIds.def, so a table edit that changes a lock or the number of ids fails here.
 */
#include "CommandIds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The lock rule of the numeric exports, written out independently of the
// table's lock column.
CommandLock ExpectedLock(uint32_t word)
{
    static const std::set<uint32_t> polls = {CMD_ACT_SAMPLE_COUNT,        CMD_BUFFER_AVAIL_NO_SAMPLE,
                                             CMD_BUFFER_ACT_SAMPLE_POS,   CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE,
                                             CMD_ACQ_STATE,               CMD_BOARD_ACT_SAMPLE_COUNT};
    if (polls.count(word))
        return CommandLock::Unlocked;
    if (word == CMD_BUFFER_FREE_NO_SAMPLE)
        return CommandLock::LockedWithHook;
    return CommandLock::Locked;
}

} // namespace

TEST(CommandTable, LockRuleOfEveryWord)
{
    for (uint32_t id = 0; id <= 0xFFFFu; ++id) {
        EXPECT_EQ(CommandLockOf(id), ExpectedLock(id)) << id;
        // The whole word counts: any sub-index makes the word locked.
        for (uint32_t sub : {1u, 0x8000u, 0xFFFFu})
            EXPECT_EQ(CommandLockOf((sub << 16) | id), CommandLock::Locked) << id << " sub-index " << sub;
    }
}

TEST(CommandTable, NinetyIdsEachOnce)
{
    std::set<uint32_t> ids;
// Each table row expands to an insert whose second member is false for a repeated id, so a
// duplicate is reported by name.
#define ORVAN_NUMERIC_COMMAND(id, name, logged, lock) EXPECT_TRUE(ids.insert(id).second) << #name;
#include "CommandIds.def"
#undef ORVAN_NUMERIC_COMMAND
    EXPECT_EQ(ids.size(), 90u);
    int known = 0;
    for (uint32_t id = 0; id <= 0xFFFFu; ++id) {
        EXPECT_EQ(IsCommandId(id), ids.count(id) == 1) << id;
        known += IsCommandId(id) ? 1 : 0;
    }
    EXPECT_EQ(known, 90);
    // Sub-index 1 makes this a different word, 0x10000 plus the id.
    EXPECT_FALSE(IsCommandId((1u << 16) | CMD_OPEN_BOARD));
}
