// The board reset with its in-use test, and the owner registry.
#include "driver_fixture.hpp"

#include "t_board.h"

namespace orvan::test {
namespace {

using BoardReset = DriverTest;

// Sends one reset request and returns the status the driver left in the packet. The completion
// code is a separate result, stored only when the caller passes a pointer for it, because a
// refused reset still completes successfully.
uint32_t Reset(DriverTest& t, host::HostDevice& dev, t_status* completion = nullptr)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_NONE);
    // Cleared first, so a nonzero status on return must come from the request.
    packet.status = 0;
    const host::IoctlResult r = t.Send(dev, ORVAN_PCI_BOARD_RESET, packet);
    if (completion)
        *completion = r.status;
    return packet.status;
}

TEST_F(BoardReset, WritesTheResetBitsAndPollsUntilTheyClear)
{
    host::HostDevice& dev = AddStarted(); // the prepare reset the board once
    SimBoard& board = *boards[0];
    EXPECT_EQ(board.reset.Writes(), 1u);
    // The poll waits 10 us before each read, so 35 us of busy time is rounded up to the fourth
    // read at 40 us. The read count and the clock are compared as differences because starting the
    // device has already used both.
    board.reset.SetBusyMicroseconds(35);
    const unsigned readsBefore = board.reset.Reads();
    const uint64_t before = host.Exec().nowMicroseconds();
    EXPECT_EQ(Reset(*this, dev), uint32_t{ApiSuccess});
    EXPECT_EQ(board.reset.Writes(), 2u);
    EXPECT_EQ(board.files[1]->At(8), 0u) << "the write went to the reset register";
    EXPECT_EQ(board.reset.Reads() - readsBefore, 4u) << "busy at 10, 20, 30 us; clear at 40";
    EXPECT_EQ(host.Exec().nowMicroseconds() - before, 40u);
}

TEST_F(BoardReset, BusyBitsThatStayEndThePollAfterAHundredTries)
{
    host::HostDevice& dev = AddStarted();
    SimBoard& board = *boards[0];
    // The poll is bounded: after 100 reads the reset ends and still reports ApiSuccess, so a
    // caller cannot tell from the status that the bits stayed set.
    board.reset.SetBusyMicroseconds(simpci::ResetRegister::kForever);
    const unsigned readsBefore = board.reset.Reads();
    EXPECT_EQ(Reset(*this, dev), uint32_t{ApiSuccess});
    EXPECT_EQ(board.reset.Reads() - readsBefore, 100u);
}

TEST_F(BoardReset, CallsThePostResetObject)
{
    host::HostDevice& dev = AddStarted();
    t_board* board = orvan_device_ioctl_context(dev.Core())->board;
    ASSERT_NE(board->post_reset, nullptr);
    EXPECT_STREQ(board->post_reset->name, "av_post_reset");
    const uint32_t before = board->post_reset->prepares;
    // The post-reset object's prepare counter counts only the walks; its
    // operation is called directly: swap in a recording table.
    static int calls = 0;
    // The table is filled by position: an empty function in the first slot, the counting one in
    // the third. Its lambdas capture nothing, as plain function pointers require, which is why the
    // counter is static.
    static const power_object_ops recording = {
        [](power_object*) {}, nullptr, [](power_object*) -> t_status { ++calls; return ORVAN_STATUS_SUCCESS; },
        nullptr, nullptr, nullptr};
    const power_object_ops* saved = board->post_reset->ops;
    board->post_reset->ops = &recording;
    // The counter is static and would keep its value if the test ran again in the same process.
    calls = 0;
    EXPECT_EQ(Reset(*this, dev), uint32_t{ApiSuccess});
    // The real table goes back before the fixture takes the device down, so later walks over this
    // object run its own operations again.
    board->post_reset->ops = saved;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(board->post_reset->prepares, before);
}

// An acquisition object stand-in that owns an owner entry.
struct Owned {
    // Must stay the first member: OwnedGone casts the entry's address straight back to Owned.
    t_owner entry;
    int gone = 0;
};
// Counts the notification and marks the entry unowned. The registry hands over only the t_owner,
// hence the cast.
void OwnedGone(t_owner* entry)
{
    auto* o = reinterpret_cast<Owned*>(entry);
    ++o->gone;
    entry->owner = nullptr;
}
// The entries live on the tests' stacks, so there is nothing to free.
void OwnedFree(t_owner*) {}
const t_owner_ops kOwnedOps = {OwnedFree, nullptr, OwnedGone};

TEST_F(BoardReset, RefusedWhileInUse)
{
    host::HostDevice& dev = AddStarted();
    OpenBoard(dev);
    EXPECT_EQ(Reset(*this, dev), uint32_t{ApiSuccess}) << "one handle and no owner";

    host::HostFile* second = OpenBoard(dev);
    t_status completion;
    // Taken after the successful reset above, which wrote the register itself.
    const unsigned writes = boards[0]->reset.Writes();
    EXPECT_EQ(Reset(*this, dev, &completion), uint32_t{ApiDeviceInUse});
    EXPECT_EQ(completion, ORVAN_STATUS_SUCCESS) << "served";
    EXPECT_TRUE(host.Traced("board is open multiple (2) times"));
    EXPECT_TRUE(host.Traced("board reset failed: device in use"));
    EXPECT_EQ(boards[0]->reset.Writes(), writes) << "nothing written";
    // Closing the second handle brings the count back to one, so the next refusal can come only
    // from the owner entry. The handle also leaves the fixture's list, which would otherwise keep
    // a pointer to a closed file.
    dev.Close(second);
    std::erase(files, second);

    Owned owned;
    t_owner_init(&owned.entry, &kOwnedOps);
    t_owner_list* owners = orvan_device_owner_list(dev.Core());
    t_owner_list_add(owners, &owned.entry);
    // A claim records the process of the calling thread, so it has to run as a client thread.
    host::RunAs(thread, [&] { EXPECT_TRUE(t_owner_claim(&owned.entry)); });
    EXPECT_EQ(Reset(*this, dev), uint32_t{ApiDeviceInUse});
    EXPECT_TRUE(host.Traced("there are owners"));
    // The list links to the entry itself, so it must be taken out before the local variable goes
    // out of scope.
    t_owner_list_remove(owners, &owned.entry);
}

using OwnerRegistry = DriverTest;

TEST_F(OwnerRegistry, CleanupDropsEveryEntryOfTheClosingProcessOnly)
{
    host::HostDevice& dev = AddStarted();
    host::ClientProcess& other = host.NewProcess();
    host::ClientThread& otherThread = host.NewThread(other);
    t_owner_list* owners = orvan_device_owner_list(dev.Core());
    Owned mine1, mine2, theirs;
    for (Owned* o : {&mine1, &mine2, &theirs}) {
        t_owner_init(&o->entry, &kOwnedOps);
        t_owner_list_add(owners, &o->entry);
    }
    // Two entries for one process show that the cleanup goes on after its first match, and the
    // third shows that it skips a foreign owner.
    host::RunAs(thread, [&] {
        EXPECT_TRUE(t_owner_claim(&mine1.entry));
        EXPECT_TRUE(t_owner_claim(&mine2.entry));
    });
    host::RunAs(otherThread, [&] { EXPECT_TRUE(t_owner_claim(&theirs.entry)); });

    // Both handles are opened directly on the device because the test closes them itself, one at a
    // time, to separate the two cleanups.
    host::HostFile* mineFile = dev.Open(thread);
    host::HostFile* theirFile = dev.Open(otherThread);
    dev.Close(mineFile);
    EXPECT_EQ(mine1.gone, 1);
    EXPECT_EQ(mine2.gone, 1);
    EXPECT_EQ(theirs.gone, 0);
    EXPECT_EQ(theirs.entry.owner, other.Identity());
    dev.Close(theirFile);
    EXPECT_EQ(theirs.gone, 1);
    for (Owned* o : {&mine1, &mine2, &theirs})
        t_owner_list_remove(owners, &o->entry);
}

TEST_F(OwnerRegistry, ClaimFollowsItsTruthTable)
{
    // No device or list is involved: claim and release work on the entry alone and on the identity
    // of the calling process.
    host::ClientProcess& other = host.NewProcess();
    host::ClientThread& otherThread = host.NewThread(other);
    t_owner entry;
    t_owner_init(&entry, &kOwnedOps);
    host::RunAs(thread, [&] {
        EXPECT_FALSE(t_owner_is_mine(&entry));
        EXPECT_TRUE(t_owner_claim(&entry)) << "unowned: the caller becomes the owner";
        EXPECT_TRUE(t_owner_is_mine(&entry));
        EXPECT_TRUE(t_owner_claim(&entry)) << "owned by the caller";
    });
    host::RunAs(otherThread, [&] {
        EXPECT_FALSE(t_owner_claim(&entry)) << "owned by another process";
        EXPECT_FALSE(t_owner_is_mine(&entry));
        // A release by a process that is not the owner changes nothing; the same call made as the
        // owner clears the entry.
        t_owner_release(&entry, nullptr);
    });
    EXPECT_EQ(entry.owner, process.Identity()) << "only the owner releases";
    host::RunAs(thread, [&] { t_owner_release(&entry, nullptr); });
    EXPECT_EQ(entry.owner, nullptr);
}

TEST_F(OwnerRegistry, OpenCountFollowsTheHandles)
{
    host::HostDevice& dev = AddStarted();
    t_board* board = orvan_device_ioctl_context(dev.Core())->board;
    host::HostFile* a = OpenBoard(dev);
    OpenBoard(dev);
    EXPECT_EQ(t_board_open_count(board), 2);
    dev.Close(a);
    std::erase(files, a);
    EXPECT_EQ(t_board_open_count(board), 1);
}

} // namespace
} // namespace orvan::test
