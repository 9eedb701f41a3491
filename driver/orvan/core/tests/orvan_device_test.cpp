// Device lifecycle: numbering, naming, the model choice and the power walks.
#include "driver_fixture.hpp"

namespace orvan::test {
namespace {

using DeviceLifecycle = DriverTest;

// The first board is removed before the second is added, so a number handed back on removal would
// show up here as a second 0. The expected 1 pins a counter that only goes up, and the node name
// follows the number.
TEST_F(DeviceLifecycle, FirstBoardIsOrvan0AndNumbersAreNeverReused)
{
    host::HostDevice& first = AddBoard();
    EXPECT_EQ(first.Number(), 0);
    EXPECT_EQ(first.NodeName(), "orvan0");
    // Octal 0660 lets the owner and the group read and write and gives others nothing, so a client
    // outside the group named below cannot open the node.
    EXPECT_EQ(first.NodeMode(), 0660u);
    EXPECT_STREQ(first.NodeGroup(), "orvan");
    EXPECT_TRUE(host.Traced("device init: device name is \"orvan0\""));
    EXPECT_TRUE(host.TracedContaining("power objects ..."));
    host.RemoveDevice(first);

    host::HostDevice& second = AddBoard();
    EXPECT_EQ(second.Number(), 1);
    EXPECT_EQ(second.NodeName(), "orvan1");
}

// Hello does not look at the data kind: 5 and 99 succeed like 0 and 1. Other rows do check it, for
// example ORVAN_BAR_GET, which refuses IOCTL_DATA_NONE.
TEST_F(DeviceLifecycle, HelloIsServedWithAnyDataKind)
{
    host::HostDevice& dev = AddStarted();
    for (uint32_t kind : {0u, 1u, 5u, 99u}) {
        orvan_ioctl_packet packet = Packet(kind);
        const host::IoctlResult result = Send(dev, ORVAN_SAY_HELLO, packet);
        EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS);
        // 32 is the packet size the request path demands of both buffers, so the whole packet is
        // reported as returned.
        EXPECT_EQ(result.information, 32u);
        EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    }
    // The 4 here and in the counter below is the length of the kind list above; a kind added there
    // changes both.
    EXPECT_EQ(host.CountTraced("ioctl: Seas oida!"), 4u);
    EXPECT_EQ(orvan_device_ioctl_context(dev.Core())->hello_count, 4u);
}

} // namespace
} // namespace orvan::test

namespace orvan::test {
namespace {

// Power objects that record the walks.
struct Recorded {
    // Must stay the first member: the walks hand back a power_object pointer, and Note casts it
    // straight to Recorded.
    power_object power;
    // Not owned. All objects of a test write into the same journal, which is what makes the order
    // between objects visible.
    std::vector<std::string>* journal;
    // What the prepare callback answers; a test sets a failure here to stop the walk at this
    // object.
    t_status prepareStatus = ORVAN_STATUS_SUCCESS;
    t_status suspendStatus = ORVAN_STATUS_SUCCESS;
};

// Writes the journal entry before returning the status, so an object that fails still appears:
// with b failing, the journal ends in "prepare b".
t_status Note(power_object* object, const char* what, t_status status)
{
    auto* r = reinterpret_cast<Recorded*>(object);
    r->journal->push_back(std::string(what) + " " + object->name);
    return status;
}
t_status RecPrepare(power_object* o) { return Note(o, "prepare", reinterpret_cast<Recorded*>(o)->prepareStatus); }
t_status RecRelease(power_object* o) { return Note(o, "release", ORVAN_STATUS_SUCCESS); }
t_status RecSuspend(power_object* o) { return Note(o, "suspend", reinterpret_cast<Recorded*>(o)->suspendStatus); }
t_status RecResume(power_object* o) { return Note(o, "resume", ORVAN_STATUS_SUCCESS); }
// Frees nothing, because the fixture's unique_ptrs own the objects; a delete here would free them
// twice.
void RecFree(power_object*) {}
// The initialiser is positional, so the functions must keep the member order of power_object_ops.
// The second slot stays null, and release and resume have no failure to inject.
const power_object_ops kRecordedOps = {RecFree, nullptr, RecPrepare, RecRelease, RecSuspend, RecResume};

// Builds a list of its own with objects a, b and c, apart from any device, so that a walk can be
// read from the journal without the real power objects taking part.
class PowerWalks : public DriverTest {
protected:
    PowerWalks()
    {
        power_object_list_init(&list, &log);
        for (const char* name : {"a", "b", "c"}) {
            // Each object is allocated on its own because the list links point into it. Stored by
            // value in the vector, the objects would move when it grows and leave the links
            // dangling.
            objects.push_back(std::make_unique<Recorded>());
            Recorded& r = *objects.back();
            r.journal = &journal;
            power_object_init(&r.power, name, &kRecordedOps);
            EXPECT_EQ(power_object_list_add(&list, &r.power), ORVAN_STATUS_SUCCESS);
        }
    }
    // Bound to no device; lines logged through it carry device number -1.
    orvan_log log{nullptr};
    power_object_list list{};
    std::vector<std::unique_ptr<Recorded>> objects;
    std::vector<std::string> journal;
};

TEST_F(PowerWalks, PrepareAndResumeInOrderReleaseAndSuspendInReverse)
{
    EXPECT_EQ(power_object_list_prepare_all(&list), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(power_object_list_resume_all(&list), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(power_object_list_suspend_all(&list), ORVAN_STATUS_SUCCESS);
    power_object_list_release_all(&list);
    // Release and suspend undo in the opposite order, so an object can rely on those listed before
    // it for as long as it is in use itself.
    EXPECT_EQ(journal, (std::vector<std::string>{"prepare a", "prepare b", "prepare c", "resume a", "resume b",
                                                 "resume c", "suspend c", "suspend b", "suspend a", "release c",
                                                 "release b", "release a"}));
    EXPECT_TRUE(host.Traced("power: resume: b"));
    EXPECT_TRUE(host.Traced("power: suspend: b"));
    EXPECT_TRUE(host.TracedContaining("power: prepare hardware: b @ 0x"));
    // Positions are zero-based places in the list and not steps of the walk: b has 1, and c has
    // release position 2 although it is released first.
    EXPECT_EQ(objects[1]->power.prepare_position, 1);
    EXPECT_EQ(objects[1]->power.prepares, 1u);
    EXPECT_EQ(objects[2]->power.release_position, 2);
}

TEST_F(PowerWalks, PrepareStopsAtTheFirstFailureAndReturnsItsStatus)
{
    // A status other than the general ORVAN_STATUS_UNSUCCESSFUL shows that the walk passes on the
    // object's own answer.
    objects[1]->prepareStatus = ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR;
    EXPECT_EQ(power_object_list_prepare_all(&list), ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR);
    // There is no "release a" in the journal: a failed prepare does not undo the objects already
    // prepared. That is left to whoever called the walk.
    EXPECT_EQ(journal, (std::vector<std::string>{"prepare a", "prepare b"}));
    EXPECT_EQ(objects[2]->power.prepares, 0u);
    EXPECT_TRUE(host.Traced("power: cannot prepare object \"b\""));
}

TEST_F(PowerWalks, SuspendFailureEndsTheWalkButSucceeds)
{
    objects[1]->suspendStatus = ORVAN_STATUS_UNSUCCESSFUL;
    // The walk goes c, b and stops, so a is never suspended, yet the caller is told success. The
    // trace line is the only sign of the failure.
    EXPECT_EQ(power_object_list_suspend_all(&list), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(journal, (std::vector<std::string>{"suspend c", "suspend b"}));
    EXPECT_TRUE(host.Traced("power: cannot suspend object \"b\""));
}

TEST_F(PowerWalks, AnObjectListedTwiceIsRefused)
{
    // The object carries its own next link, so it can stand in the list only once; a second entry
    // would overwrite that link and break the chain. The refusal leaves the count at 3.
    EXPECT_EQ(power_object_list_add(&list, &objects[0]->power), ORVAN_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(list.count, 3);
}

// The place in the list decides the walks: t_irq, at the head, is prepared first and released
// last, with t_bar right after it.
TEST_F(DeviceLifecycle, TheDevicePowerListBeginsWithTheInterruptAndLogsItself)
{
    host::HostDevice& dev = AddBoard();
    power_object_list* list = orvan_device_power_list(dev.Core());
    ASSERT_NE(list->first, nullptr);
    EXPECT_STREQ(list->first->name, "t_irq");
    EXPECT_STREQ(list->first->next->name, "t_bar");
    // The expected number is read from the list itself, so adding a power object to the device
    // does not break this check.
    EXPECT_TRUE(host.Traced(std::to_string(list->count) + " power objects ..."));
    EXPECT_TRUE(host.Traced("  t_irq"));
    EXPECT_TRUE(host.Traced("  t_board"));
}

TEST_F(DeviceLifecycle, DeviceAddWithoutItsIdentityRecordDeletesTheDeviceAndFails)
{
    host.FailAllocation(1); // the identity record is the device's first allocation
    boards.push_back(std::make_unique<SimBoard>(host.Exec()));
    host::HostDevice& dev = host.AddDevice(boards.back()->Pci());
    // The host's record of the device outlives the failed add, which is why its state and its
    // missing core can still be read here.
    EXPECT_EQ(dev.Core(), nullptr);
    EXPECT_EQ(dev.State(), host::DeviceState::Removed);
    EXPECT_TRUE(host.Traced("device add: out of memory (device ref)"));
    // The number was taken all the same: the next board gets the next one.
    EXPECT_EQ(AddBoard().Number(), 1);
}

TEST_F(DeviceLifecycle, ABuilderOutOfMemoryLeavesTheBoardWithoutNode)
{
    host.FailAllocation(2); // the first allocation after the identity record: the builder
    host::HostDevice& dev = AddBoard();
    ASSERT_NE(dev.Core(), nullptr);
    // A device whose builder failed is still added, but it has no queue and no node, so opening it
    // yields null and no request can reach half-built hardware.
    EXPECT_FALSE(dev.HasQueue());
    EXPECT_TRUE(host.Traced("avalon: out of memory (hw-builder alloc)"));
    EXPECT_EQ(dev.Open(thread), nullptr);
}

// Every allocation of the builder failing in turn: the board stays without
// node, its power list holds only what the device itself made, so starting
// it walks no freed object, and removing it leaves no pool block behind.
TEST_F(DeviceLifecycle, ABuilderFailingAtAnyAllocationLeavesNoFreedObjectListed)
{
    // Ends the loop: once n is larger than the number of allocations made while adding, nothing
    // fails and the board gets its queue. The limit of 100 only stops a run that never gets there,
    // and the check after the loop reports that.
    bool built = false;
    for (size_t n = 2; n < 100 && !built; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        // The checks for missing prepare lines below must see this round's trace only.
        host.ClearTrace();
        host.FailAllocation(n);
        host::HostDevice& dev = AddBoard();
        ASSERT_NE(dev.Core(), nullptr);
        built = dev.HasQueue();
        // Takes the armed failure back before the board is started and removed, so that it cannot
        // hit an allocation made there. In the last round, where the builder finished, it has not
        // been used up yet.
        host.FailAllocation(0);
        if (!built) {
            const power_object_list* list = orvan_device_power_list(dev.Core());
            EXPECT_EQ(list->count, 1);
            ASSERT_NE(list->first, nullptr);
            // Both ends are checked: if only the head were mended, last would still point at a
            // freed object, and the next add would write through it.
            EXPECT_EQ(list->first, list->last);
            EXPECT_EQ(list->first->next, nullptr);
            // A pointer left here would lead the request handlers to an object the failed builder
            // has already freed.
            EXPECT_EQ(orvan_device_ioctl_context(dev.Core())->bars, nullptr);
            (void)dev.Start();
            // The result of the start is dropped on purpose; what counts is that the prepare walk
            // met neither object of the builder.
            EXPECT_FALSE(host.TracedContaining("power: prepare hardware: t_bar"));
            EXPECT_FALSE(host.TracedContaining("power: prepare hardware: t_board"));
        }
        host.RemoveDevice(dev);
        // Checked in every round, so that a leaked block is reported with the allocation number
        // that caused it.
        EXPECT_EQ(host.Pool().outstanding, 0u);
    }
    EXPECT_TRUE(built) << "some allocation count lets the builder finish";
}

TEST_F(DeviceLifecycle, RemovingBoardsFreesEveryPoolBlock)
{
    host::HostDevice& a = AddStarted();
    // Device ID 0x0006 selects the legacy model, so that model's teardown is covered here too.
    host::HostDevice& b = AddStarted(0x0006, 2);
    OpenBoard(a);
    EXPECT_GT(host.Pool().outstanding, 0u);
    // Board a goes while a file on it is still open, and the file records are dropped only
    // afterwards. The pool is compared with zero at the end, when both boards and the files are
    // gone.
    host.RemoveDevice(a);
    files.clear();
    host.RemoveDevice(b);
    EXPECT_EQ(host.Pool().outstanding, 0u);
    EXPECT_TRUE(host.Traced("device destroy (name orvan0)"));
}

TEST_F(DeviceLifecycle, RequestsRunOnlyInD0)
{
    host::HostDevice& dev = AddStarted();
    host::HostFile* file = OpenBoard(dev);
    ASSERT_EQ(dev.PowerDown(), ORVAN_STATUS_SUCCESS);
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_NONE);
    // The same open file is used before and after the power cycle: powering down refuses its
    // requests but does not close it. Only the failure is checked here, not which status it has.
    EXPECT_FALSE(ORVAN_SUCCESS(dev.Ioctl(file, ORVAN_SAY_HELLO, packet).status));
    ASSERT_EQ(dev.PowerUp(), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(dev.Ioctl(file, ORVAN_SAY_HELLO, packet).status, ORVAN_STATUS_SUCCESS);
}

} // namespace
} // namespace orvan::test
