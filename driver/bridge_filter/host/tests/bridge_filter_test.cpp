// The bridge filter's device lifecycle in its device stack: add device,
// create and close, start and removal with the remove lock, the flags it
// takes from the bridge's own device object.
#include "bridge_fixture.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bridge_test {
namespace {

using orvan::encf_host::FilterListNamesFilter;
using orvan::encf_host::kStatusNoSuchDevice;
using orvan::encf_host::LiveDeviceObjects;
using orvan::encf_host::ParseMultiSz;

struct AddCase {
    uint16_t deviceId;
    uint16_t firstWritable;
};

class FilterAddTest : public BridgeFixture, public ::testing::WithParamInterface<AddCase> {};

TEST_P(FilterAddTest, AddDeviceAttachesWithTheBridgesIdentityAndADisabledInterface)
{
    Build(GetParam().deviceId);
    ASSERT_EQ(stack_->AddStatus(), ENCF_STATUS_SUCCESS);
    ASSERT_TRUE(stack_->HasFilter());
    ENC_FILTER_EXTENSION& extension = Extension();
    EXPECT_EQ(extension.first_writable, GetParam().firstWritable);
    EXPECT_EQ(extension.access_mode, 2u);
    EXPECT_EQ(extension.vendor_id, 0x12D8);
    EXPECT_EQ(extension.device_id, GetParam().deviceId);
    EXPECT_EQ(extension.lower, stack_->PhysicalDevice());
    EXPECT_EQ(extension.physical, stack_->PhysicalDevice());
    EXPECT_EQ(stack_->FilterDevice()->stack_size, 2);
    // The bus interface was asked for once and is held.
    EXPECT_EQ(stack_->Lower().queryInterfaces, 1u);
    EXPECT_EQ(stack_->Lower().interfaceReferences, 1);
    // Registered with the bridge interface class, disabled until start.
    EXPECT_NE(stack_->InterfaceLink().find("{fd8af7f3-65d4-48d5-9fae-33bdcbc803b6}"), std::string::npos);
    EXPECT_FALSE(stack_->InterfaceEnabled());
    EXPECT_EQ(stack_->Create().status, kStatusNoSuchDevice);
}

INSTANTIATE_TEST_SUITE_P(Bridges, FilterAddTest, ::testing::Values(AddCase{0xE110, 0}, AddCase{0xE112, 52}));

struct FlagCase {
    uint32_t lowerFlags;
    uint32_t expected;
};

class FilterFlagsTest : public BridgeFixture, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FilterFlagsTest, TheLowerDevicesIoAndPagingFlagsAreCopiedAndInitialisingCleared)
{
    StackOptions options;
    options.lowerFlags = GetParam().lowerFlags;
    Build(0xE110, options);
    ASSERT_TRUE(stack_->HasFilter());
    EXPECT_EQ(stack_->FilterDevice()->flags, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, FilterFlagsTest,
                         ::testing::Values(FlagCase{0x2014u | 0x0008u | 0x0080u, 0x2014u},
                                           FlagCase{ENCF_DO_DIRECT_IO, ENCF_DO_DIRECT_IO}, FlagCase{0x0040u, 0u}));

TEST_F(BridgeFixture, AFailedCreateOrAttachLeavesTheStackWithoutTheFilter)
{
    struct Case {
        bool failCreate;
        bool failAttach;
        int32_t status;
    };
    for (const Case c : {Case{true, false, ENCF_STATUS_INSUFFICIENT_RESOURCES},
                         Case{false, true, ENCF_STATUS_DEVICE_REMOVED}}) {
        StackOptions options;
        options.failFilterCreate = c.failCreate;
        options.failFilterAttach = c.failAttach;
        Build(0xE112, options);
        EXPECT_EQ(stack_->AddStatus(), c.status);
        EXPECT_FALSE(stack_->HasFilter());
        // Only the bridge's own device object is left: the filter's was deleted.
        EXPECT_EQ(LiveDeviceObjects(), 1);
        EXPECT_EQ(stack_->Start(), ENCF_STATUS_SUCCESS);
        EXPECT_FALSE(stack_->InterfaceEnabled());
    }
}

TEST(FilterList, TheStackTakesTheFilterOnlyForAWholeEntryOfItsName)
{
    EXPECT_TRUE(FilterListNamesFilter({"abc", "vtencdrv"}));
    EXPECT_TRUE(FilterListNamesFilter({"VTENCDRV"}));
    EXPECT_FALSE(FilterListNamesFilter({"vtencdrvOld"}));
    EXPECT_FALSE(FilterListNamesFilter({}));
    const std::vector<uint8_t> bytes{'a', 'b', 'c', 0, 'v', 't', 'e', 'n', 'c', 'd', 'r', 'v', 0, 0};
    EXPECT_EQ(ParseMultiSz(bytes), (std::vector<std::string>{"abc", "vtencdrv"}));
    EXPECT_EQ(ParseMultiSz({0}), std::vector<std::string>{});
    EXPECT_EQ(ParseMultiSz({'a', 'b'}), std::vector<std::string>{"ab"});
}

TEST_F(BridgeFixture, OpenAndCloseThroughTheInterfaceCompleteInTheFilter)
{
    BuildStarted(0xE110);
    ASSERT_TRUE(stack_->InterfaceEnabled());
    EXPECT_EQ(stack_->Create().status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(stack_->Close().status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(stack_->Lower().creates, 0u);
    EXPECT_EQ(stack_->Lower().closes, 0u);
    // Start and other plug-and-play and power requests go down.
    EXPECT_EQ(stack_->Lower().starts, 1u);
    EXPECT_EQ(stack_->Pnp(0x07).status, ENCF_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(stack_->Power().status, ENCF_STATUS_SUCCESS);
}

TEST_F(BridgeFixture, WithoutTheFilterOpenReachesTheBridgesDriverAndNoInterfaceExists)
{
    Build(0xE110, {}, {"abc"});
    ASSERT_FALSE(stack_->HasFilter());
    EXPECT_EQ(stack_->Start(), ENCF_STATUS_SUCCESS);
    EXPECT_TRUE(stack_->InterfaceLink().empty());
    EXPECT_EQ(stack_->Create().status, kStatusNoSuchDevice);
}

TEST_F(BridgeFixture, StartCopiesRemovableMediaAndUsageNotificationFollowsTheLowerPagingFlag)
{
    struct Case {
        uint32_t lowerFlags;
        uint32_t lowerCharacteristics;
    };
    for (const Case c : {Case{ENCF_DO_POWER_PAGABLE, ENCF_FILE_REMOVABLE_MEDIA}, Case{ENCF_DO_BUFFERED_IO, 0}}) {
        StackOptions options;
        options.lowerFlags = c.lowerFlags;
        options.lowerCharacteristics = c.lowerCharacteristics;
        BuildStarted(0xE112, options);
        EXPECT_EQ(stack_->FilterDevice()->characteristics & ENCF_FILE_REMOVABLE_MEDIA, c.lowerCharacteristics);
        EXPECT_EQ(stack_->Pnp(ENCF_IRP_MN_DEVICE_USAGE_NOTIFICATION).status, ENCF_STATUS_SUCCESS);
        EXPECT_EQ(stack_->FilterDevice()->flags & ENCF_DO_POWER_PAGABLE, c.lowerFlags & ENCF_DO_POWER_PAGABLE);
    }
}

TEST_F(BridgeFixture, RemovalDetachesDeletesAndDereferencesTheBusInterface)
{
    BuildStarted(0xE112);
    ASSERT_TRUE(stack_->InterfaceEnabled());
    EXPECT_EQ(stack_->Remove(), ENCF_STATUS_SUCCESS);
    EXPECT_FALSE(stack_->InterfaceEnabled());
    EXPECT_EQ(stack_->Lower().removes, 1u);
    EXPECT_EQ(stack_->Lower().interfaceReferences, 0);
    EXPECT_EQ(stack_->PhysicalDevice()->attached_device, nullptr);
    EXPECT_EQ(LiveDeviceObjects(), 1);
    EXPECT_EQ(stack_->Create().status, kStatusNoSuchDevice);
}

TEST_F(BridgeFixture, RemovalWaitsForARequestThatHoldsTheRemoveLock)
{
    BuildStarted(0xE110);
    std::mutex mutex;
    std::condition_variable changed;
    bool inBus = false;
    bool release = false;
    bridge_->SetAccessHook([&](uint32_t) {
        std::unique_lock lock(mutex);
        inBus = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    uint16_t value = 0;
    IoResult held;
    std::thread holder([&] { held = ReadWord(3, value); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inBus; });
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        stack_->Remove();
        removed = true;
    });
    // Requests that arrive once removal has begun complete with the lock's
    // status; until the holder leaves, the interface stays enabled.
    std::vector<uint8_t> buffer(8, 0x5A);
    IoResult late;
    do {
        late = Control(0x80002FFFu, buffer);
        std::this_thread::yield();
    } while (late.status != ENCF_STATUS_DELETE_PENDING);
    EXPECT_EQ(late.information, 0u);
    EXPECT_FALSE(removed.load());
    EXPECT_TRUE(stack_->InterfaceEnabled());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
    remover.join();
    EXPECT_EQ(held.status, ENCF_STATUS_SUCCESS);
    EXPECT_FALSE(stack_->InterfaceEnabled());
    bridge_->SetAccessHook(nullptr);
}

} // namespace
} // namespace bridge_test
