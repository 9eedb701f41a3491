// The bridge filter's control requests over the simulated bridge's word
// table: the word-access commands, the packed buffers, the refusals and the
// faults of the bridge.
#include "bridge_fixture.hpp"

#include <thread>

namespace bridge_test {
namespace {

constexpr uint32_t kWriteCodes[] = {IOCTL_ENC_BRIDGE_WRITE_CONFIG, IOCTL_ENC_BRIDGE_WRITE_TABLE,
                                    IOCTL_ENC_BRIDGE_WRITE_WORD, IOCTL_ENC_BRIDGE_WRITE_RECORD};

void FillTable(simpci::EnclosureBridge& bridge)
{
    for (unsigned i = 0; i < 128; ++i)
        bridge.SetWord(i, static_cast<uint16_t>(0x1000 + i));
}

TEST_F(BridgeFixture, SetAccessKeepsModesZeroOneAndThreeAndTurnsOthersIntoTwo)
{
    BuildStarted(0xE110);
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 2}, {4, 2}, {0xFFFFFFFFu, 2}};
    for (const auto& [mode, stored] : cases) {
        const IoResult result = SetAccess(mode, 17);
        EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
        EXPECT_EQ(result.information, 0u);
        EXPECT_EQ(Extension().access_mode, stored) << mode;
        EXPECT_EQ(Extension().first_writable, 17);
    }
}

TEST_F(BridgeFixture, WordCommandsCarryIndexModeAndWord)
{
    BuildStarted(0xE110);
    FillTable(*bridge_);
    ASSERT_EQ(SetAccess(3, 0).status, ENCF_STATUS_SUCCESS);
    uint16_t value = 0;
    IoResult result = ReadWord(5, value);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 1u);
    EXPECT_EQ(value, 0x1005);
    EXPECT_EQ(bridge_->Commands().back(), 0xA31u);

    ASSERT_EQ(SetAccess(2, 0).status, ENCF_STATUS_SUCCESS);
    result = WriteWord(10, 0x1234);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 1u);
    EXPECT_EQ(bridge_->Commands().back(), 0x12341423u);
    EXPECT_EQ(bridge_->Word(10), 0x1234);
}

TEST_F(BridgeFixture, ReadRecordOnE112PacksWords52To127AndTheSecondaryBus)
{
    BuildStarted(0xE112);
    FillTable(*bridge_);
    std::vector<uint8_t> record(ENCF_RECORD_SIZE, 0xEE);
    IoResult result = Control(IOCTL_ENC_BRIDGE_READ_RECORD, record);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 76u);
    EXPECT_EQ(Get32(record, 0), 0u);
    for (unsigned k = 0; k < 76; ++k)
        ASSERT_EQ(Get16(record, 4 + 2 * k), 0x1000 + 52 + k) << k;
    EXPECT_EQ(Get32(record, 260), 5u);

    // A short read of the bus numbers leaves the bus unknown.
    bridge_->SetFaults(simpci::EnclosureBridge::Faults::ShortReadAt(ENCF_CONFIG_BUS_NUMBERS));
    result = Control(IOCTL_ENC_BRIDGE_READ_RECORD, record);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(Get32(record, 260), 0xFFFFFFFFu);
}

TEST_F(BridgeFixture, AWordFailureInReadRecordShowsOnlyInTheFlag)
{
    BuildStarted(0xE110);
    FillTable(*bridge_);
    unsigned commands = 0;
    bridge_->SetAccessHook([&](uint32_t offset) {
        // From the third command on, the command register reads short.
        (void)offset;
        if (bridge_->Commands().size() == 3 && commands++ == 0)
            bridge_->SetFaults(simpci::EnclosureBridge::Faults::ShortReadAt(ENCF_CONFIG_WORD_ACCESS));
    });
    std::vector<uint8_t> record(ENCF_RECORD_SIZE);
    const IoResult result = Control(IOCTL_ENC_BRIDGE_READ_RECORD, record);
    bridge_->SetAccessHook(nullptr);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 2u);
    EXPECT_EQ(Get32(record, 0), 1u);
    EXPECT_EQ(Get16(record, 4), 0x1000);
    EXPECT_EQ(Get16(record, 6), 0x1001);
}

TEST_F(BridgeFixture, ReadTableCopiesOnlyWhenEveryWordWasRead)
{
    BuildStarted(0xE112);
    FillTable(*bridge_);
    std::vector<uint8_t> table(ENCF_TABLE_BUFFER_SIZE, 0x77);
    IoResult result = Control(IOCTL_ENC_BRIDGE_READ_TABLE, table);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 76u);
    EXPECT_EQ(Get16(table, 0), 0x1000 + 52);
    EXPECT_EQ(Get16(table, 150), 0x1000 + 127);

    bridge_->SetFaults(simpci::EnclosureBridge::Faults::GoBitStuck());
    std::vector<uint8_t> untouched(ENCF_TABLE_BUFFER_SIZE, 0x77);
    result = Control(IOCTL_ENC_BRIDGE_READ_TABLE, untouched);
    EXPECT_EQ(result.status, ENCF_STATUS_IO_TIMEOUT);
    EXPECT_EQ(result.information, 0u);
    EXPECT_EQ(untouched, std::vector<uint8_t>(ENCF_TABLE_BUFFER_SIZE, 0x77));
}

TEST_F(BridgeFixture, WriteTableAndWriteRecordFillTheWordsFromTheFirstWritableOn)
{
    BuildStarted(0xE112);
    std::vector<uint8_t> table(ENCF_TABLE_BUFFER_SIZE);
    for (unsigned k = 0; k < 128; ++k)
        Put16(table, 2 * k, static_cast<uint16_t>(0x2000 + k));
    IoResult result = Control(IOCTL_ENC_BRIDGE_WRITE_TABLE, table);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 76u);
    EXPECT_EQ(bridge_->Word(51), 0);
    EXPECT_EQ(bridge_->Word(52), 0x2000);
    EXPECT_EQ(bridge_->Word(127), 0x2000 + 75);

    std::vector<uint8_t> record(ENCF_RECORD_SIZE);
    for (unsigned k = 0; k < 76; ++k)
        Put16(record, 4 + 2 * k, static_cast<uint16_t>(0x3000 + k));
    result = Control(IOCTL_ENC_BRIDGE_WRITE_RECORD, record);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 0u);
    EXPECT_EQ(bridge_->Word(52), 0x3000);
    EXPECT_EQ(bridge_->Word(127), 0x3000 + 75);

    // A write that fails part-way answers the words written.
    unsigned seen = 0;
    bridge_->SetAccessHook([&](uint32_t) {
        if (bridge_->Commands().size() == 76 + 76 + 10 && seen++ == 0)
            bridge_->SetFaults(simpci::EnclosureBridge::Faults::GoBitStuck());
    });
    result = Control(IOCTL_ENC_BRIDGE_WRITE_TABLE, table);
    bridge_->SetAccessHook(nullptr);
    EXPECT_EQ(result.status, ENCF_STATUS_IO_TIMEOUT);
    EXPECT_EQ(result.information, 10u);
}

TEST_F(BridgeFixture, WriteWordBelowTheFirstWritableIndexIsRefusedUnwritten)
{
    BuildStarted(0xE112);
    const IoResult result = WriteWord(51, 0x1111);
    EXPECT_EQ(result.status, ENCF_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(bridge_->Commands().empty());
    EXPECT_EQ(bridge_->Word(51), 0);
}

TEST_F(BridgeFixture, OnE112EveryWriteIsRefusedOnceTheFirstWritableIndexIsBelow52)
{
    BuildStarted(0xE112);
    ASSERT_EQ(SetAccess(2, 0).status, ENCF_STATUS_SUCCESS);
    for (const uint32_t code : kWriteCodes) {
        std::vector<uint8_t> buffer(ENCF_RECORD_SIZE, 0x11);
        Put16(buffer, 0, 60); // a write word's index above 52
        const IoResult result = Control(code, buffer);
        EXPECT_EQ(result.status, ENCF_STATUS_UNSUCCESSFUL) << std::hex << code;
        EXPECT_EQ(result.information, 0u);
    }
    EXPECT_TRUE(bridge_->Commands().empty());
    // On E110 the same index is allowed.
    BuildStarted(0xE110);
    ASSERT_EQ(SetAccess(2, 0).status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(WriteWord(3, 0x4444).status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(bridge_->Word(3), 0x4444);
}

TEST_F(BridgeFixture, AGoBitThatNeverClearsTimesOutAfter200MsOfInterruptTime)
{
    BuildStarted(0xE110);
    bridge_->SetWord(4, 0x9999);
    bridge_->SetFaults(simpci::EnclosureBridge::Faults::GoBitStuck());
    const uint64_t before = clock_.nowTicks();
    uint16_t value = 0xFFFF;
    const IoResult result = ReadWord(4, value);
    const uint64_t elapsed = clock_.nowTicks() - before;
    EXPECT_EQ(result.status, ENCF_STATUS_IO_TIMEOUT);
    EXPECT_EQ(value, 0);
    EXPECT_GT(elapsed, 2000000u);
    EXPECT_LT(elapsed, 2000000u + 100u);
}

TEST_F(BridgeFixture, TheGoBitLatencyIsWaitedOut)
{
    BuildStarted(0xE110);
    bridge_->SetWord(9, 0x0909);
    bridge_->SetGoLatency(1000); // 100 us
    const uint64_t before = clock_.nowTicks();
    uint16_t value = 0;
    EXPECT_EQ(ReadWord(9, value).status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(value, 0x0909);
    EXPECT_GE(clock_.nowTicks() - before, 1000u);
}

TEST_F(BridgeFixture, WithoutBusDataRoutinesRequestsAnswerAConfigurationError)
{
    // The bridge's driver hands out the interface without the routines.
    bridge_ = std::make_unique<simpci::EnclosureBridge>(0xE112, clock_);
    bridge_->SetFaults(simpci::EnclosureBridge::Faults::NoBusData());
    stack_ = std::make_unique<BridgeStack>(*bridge_, std::vector<std::string>{"vtencdrv"});
    ASSERT_EQ(stack_->Start(), ENCF_STATUS_SUCCESS);
    for (const uint32_t code : {IOCTL_ENC_BRIDGE_READ_CONFIG, IOCTL_ENC_BRIDGE_GET_IDS, IOCTL_ENC_BRIDGE_READ_RECORD}) {
        std::vector<uint8_t> buffer(ENCF_RECORD_SIZE, 0x33);
        const IoResult result = Control(code, buffer);
        EXPECT_EQ(result.status, ENCF_STATUS_DEVICE_CONFIGURATION_ERROR) << std::hex << code;
        EXPECT_EQ(result.information, 0u);
    }
}

TEST_F(BridgeFixture, ABridgeWithoutBusInterfaceStillStacksAndRefusesItsRequests)
{
    StackOptions options;
    options.noBusInterface = true;
    BuildStarted(0xE110, options);
    EXPECT_EQ(stack_->AddStatus(), ENCF_STATUS_SUCCESS);
    EXPECT_EQ(stack_->Lower().interfaceReferences, 0);
    std::vector<uint8_t> buffer(4);
    EXPECT_EQ(Control(IOCTL_ENC_BRIDGE_READ_CONFIG, buffer).status, ENCF_STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_EQ(stack_->Remove(), ENCF_STATUS_SUCCESS);
}

TEST_F(BridgeFixture, ConfigRequestsMoveDword0x70AndGetIdsAnswersTheStoredIds)
{
    BuildStarted(0xE112);
    bridge_->SetWord(2, 0xABCD);
    std::vector<uint8_t> buffer(4);
    Put32(buffer, 0, (2u << 9) | 0x20 | 1);
    IoResult result = Control(IOCTL_ENC_BRIDGE_WRITE_CONFIG, buffer);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 4u);
    result = Control(IOCTL_ENC_BRIDGE_READ_CONFIG, buffer);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 4u);
    EXPECT_EQ(Get32(buffer, 0), 0xABCD0420u);

    bridge_->SetFaults(simpci::EnclosureBridge::Faults::ShortReadAt(ENCF_CONFIG_WORD_ACCESS));
    result = Control(IOCTL_ENC_BRIDGE_READ_CONFIG, buffer);
    EXPECT_EQ(result.status, ENCF_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(result.information, 2u);

    std::vector<uint8_t> ids(8, 0xFF);
    result = Control(IOCTL_ENC_BRIDGE_GET_IDS, ids);
    EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS);
    EXPECT_EQ(result.information, 0u);
    EXPECT_EQ(Get32(ids, 0), 0x12D8u);
    EXPECT_EQ(Get32(ids, 4), 0xE112u);
}

TEST_F(BridgeFixture, AnEleventhCodeGoesDownWithItsBufferUntouched)
{
    BuildStarted(0xE110);
    std::vector<uint8_t> buffer(16, 0xA5);
    const IoResult result = Control(0x8000202Au, buffer);
    EXPECT_EQ(result.status, ENCF_STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xA5));
    EXPECT_EQ(stack_->Lower().deviceControls, 1u);
}

TEST_F(BridgeFixture, ShortBuffersAndIndicesAbove127AreRefusedBeforeTheBridge)
{
    BuildStarted(0xE110);
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {IOCTL_ENC_BRIDGE_READ_CONFIG, 4},  {IOCTL_ENC_BRIDGE_WRITE_CONFIG, 4}, {IOCTL_ENC_BRIDGE_READ_TABLE, 256},
        {IOCTL_ENC_BRIDGE_READ_WORD, 4},    {IOCTL_ENC_BRIDGE_WRITE_TABLE, 256}, {IOCTL_ENC_BRIDGE_WRITE_WORD, 4},
        {IOCTL_ENC_BRIDGE_SET_ACCESS, 8},   {IOCTL_ENC_BRIDGE_READ_RECORD, 264}, {IOCTL_ENC_BRIDGE_WRITE_RECORD, 264},
        {IOCTL_ENC_BRIDGE_GET_IDS, 8}};
    for (const auto& [code, size] : sizes) {
        std::vector<uint8_t> buffer(size - 1, 0x5C);
        const IoResult result = Control(code, buffer);
        EXPECT_EQ(result.status, ENCF_STATUS_INVALID_PARAMETER) << std::hex << code;
        EXPECT_EQ(buffer, std::vector<uint8_t>(size - 1, 0x5C));
        std::vector<uint8_t> none;
        EXPECT_EQ(Control(code, none).status, ENCF_STATUS_INVALID_PARAMETER);
    }
    uint16_t value = 0;
    EXPECT_EQ(ReadWord(128, value).status, ENCF_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(WriteWord(200, 1).status, ENCF_STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(bridge_->Commands().empty());
}

TEST_F(BridgeFixture, AFirstWritableIndexOf128OrMoreTransfersNoWord)
{
    BuildStarted(0xE110);
    ASSERT_EQ(SetAccess(2, 128).status, ENCF_STATUS_SUCCESS);
    for (const uint32_t code : {IOCTL_ENC_BRIDGE_READ_RECORD, IOCTL_ENC_BRIDGE_READ_TABLE, IOCTL_ENC_BRIDGE_WRITE_TABLE,
                                IOCTL_ENC_BRIDGE_WRITE_RECORD}) {
        std::vector<uint8_t> buffer(ENCF_RECORD_SIZE);
        const IoResult result = Control(code, buffer);
        EXPECT_EQ(result.status, ENCF_STATUS_SUCCESS) << std::hex << code;
        EXPECT_EQ(result.information, 0u);
    }
    EXPECT_TRUE(bridge_->Commands().empty());
}

TEST_F(BridgeFixture, ConcurrentRecordRequestsOfOneBridgeDoNotMixTheirWords)
{
    BuildStarted(0xE112);
    FillTable(*bridge_);
    auto reader = [&] {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint8_t> record(ENCF_RECORD_SIZE);
            const IoResult result = Control(IOCTL_ENC_BRIDGE_READ_RECORD, record);
            ASSERT_EQ(result.information, 76u);
            for (unsigned k = 0; k < 76; ++k)
                ASSERT_EQ(Get16(record, 4 + 2 * k), 0x1000 + 52 + k);
        }
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
}

} // namespace
} // namespace bridge_test
