/*
 * Checks how enclosure records are built, parsed, listed and written. An entry is turned by
 * EncRecordBuild into an image of 16-bit words closed by a CRC, and EncRecordParse turns the image
 * back into an entry. The list tests place such images in the tables of fake bridges and reach
 * them through the installed access, and the last test uses a folder laid out like sysfs instead.
 * The bridge list and the installed access are process-wide, so the fixtures clear the list before
 * each test and drop both after it.
 */
#include "enc_bridge_fake.h"
#include "orvan_enc_bridge.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>

namespace {

// Words are stored low byte first: the bytes 0x34, 0x12 give 0x1234.
uint16_t WordAt(const Image& image, size_t word)
{
    return static_cast<uint16_t>(image[2 * word] | (image[2 * word + 1] << 8));
}

// The record ends at byte 256 of the table, so a length of 152 gives offset 104 and a length of
// 256 gives offset 0.
EnclosureBridgeEntry Entry(int32_t type, int32_t version, uint32_t length)
{
    EnclosureBridgeEntry entry;
    entry.encType = type;
    entry.encVersion = version;
    entry.encName = 0x01001710u;
    entry.serialNumber = 0x12345678;
    entry.userData = "00A1FF";
    entry.recordLength = length;
    entry.recordOffset = 256 - length;
    return entry;
}

// Returns the first option with the id, or null. The pointer leads into the entry's own list and
// is invalid once that list changes or the entry is gone.
const EncOptionValue* Option(const EnclosureBridgeEntry& entry, int32_t id)
{
    for (const EncOptionValue& option : entry.options)
        if (option.id == id)
            return &option;
    return nullptr;
}

class BridgeListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EncBridgeClearList();
        // The access gets the address of the list, so bridges added later in a test are seen by
        // it.
        EncInstallBridgeAccess(std::make_unique<FakeBridges>(&bridges));
    }
    void TearDown() override
    {
        EncBridgeClearList();
        // The fake points into this fixture, so it has to be uninstalled before the fixture is
        // destroyed.
        EncInstallBridgeAccess(nullptr);
    }
    // A bridge whose table holds a valid record of the entry.
    void AddBridge(uint32_t deviceId, int32_t bus, const EnclosureBridgeEntry& entry, bool opens = true)
    {
        FakeBridges::Bridge bridge;
        bridge.device = {bus, 3, kEncBridgeVendor, deviceId};
        bridge.opens = opens;
        Image image{};
        // A failed ASSERT leaves this helper only, not the calling test, and the bridge is then
        // not added.
        ASSERT_EQ(EncRecordBuild(&entry, image.data()), 0);
        // The image holds the record from its first byte, while the table holds it at the record
        // offset.
        std::memcpy(bridge.table.data() + entry.recordOffset, image.data(), entry.recordLength);
        bridges.push_back(bridge);
    }
    std::vector<FakeBridges::Bridge> bridges;
};

} // namespace

TEST(EncRecord, BuildThenParseRoundTripsEveryLayoutAndBridgeType)
{
    struct Case {
        int32_t type, version;
        uint32_t length;
        int32_t optionId;
    };
    const Case cases[] = {{0, 0, 256, 2}, {1, 0, 256, 3}, {1, 1, 256, 1}, {2, 2, 256, 5},
                          {0, 0, 152, 3}, {1, 0, 152, 4}, {1, 2, 152, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.version << " length " << c.length);
        EnclosureBridgeEntry entry = Entry(c.type, c.version, c.length);
        if (c.version == 1)
            entry.serialNumber = 0x00000001; // layout C shares word 5 with the serial number
        entry.options.push_back({c.optionId, 0, {0x5}});
        Image image{};
        ASSERT_EQ(EncRecordBuild(&entry, image.data()), 0);
        EnclosureBridgeEntry parsed;
        // The length is an input of the parse and has to be set before the call, because it
        // decides where the CRC is looked for.
        parsed.recordLength = c.length;
        ASSERT_EQ(EncRecordParse(image.data(), &parsed), 0);
        EXPECT_EQ(parsed.encType, c.type);
        EXPECT_EQ(parsed.encVersion, c.type == 0 ? 0 : c.version);
        EXPECT_EQ(parsed.encName, 0x01001710u);
        EXPECT_EQ(parsed.serialNumber, entry.serialNumber);
        EXPECT_EQ(parsed.userData, "00A1FF");
        const EncOptionValue* option = Option(parsed, c.optionId);
        ASSERT_NE(option, nullptr);
        ASSERT_EQ(option->words.size(), 1u);
        EXPECT_EQ(option->words[0], 0x5);
    }
}

TEST(EncRecord, CrcSitsInTheLastWordAndCoversOnlyLowBytes)
{
    EnclosureBridgeEntry entry = Entry(1, 0, 152);
    Image image{};
    ASSERT_EQ(EncRecordBuild(&entry, image.data()), 0);
    // A 152-byte record has 76 words: the CRC runs over words 0 to 74 and is stored in word 75,
    // bytes 150 and 151. The second argument counts words, not bytes.
    EXPECT_EQ(WordAt(image, 75), EncRecordCrc(image.data(), 75));
    EXPECT_NE(WordAt(image, 75), 0);

    struct Change {
        size_t byte;
        int result;
    };
    // High byte of word 10, a byte after the record, low byte of word 10.
    for (const Change& change : {Change{21, 0}, Change{200, 0}, Change{20, 5}, Change{150, 5}}) {
        Image changed = image;
        changed[change.byte] ^= 0x5A;
        EnclosureBridgeEntry parsed;
        parsed.recordLength = 152;
        EXPECT_EQ(EncRecordParse(changed.data(), &parsed), change.result) << "byte " << change.byte;
    }
}

// Fixed images with the CRC-16/MODBUS words computed outside the code: the
// catalogue check of "123456789" and a 152-byte record whose words 0 to 74
// hold their own number in the low byte and 0xFF in the high byte.
TEST(EncRecord, FixedImagesHaveTheirKnownCrc)
{
    Image check{};
    // The low bytes spell the nine digits. The 0xA5 in the high bytes would change the result if
    // the CRC covered them.
    for (size_t w = 0; w < 9; ++w) {
        check[2 * w] = static_cast<uint8_t>('1' + w);
        check[2 * w + 1] = 0xA5;
    }
    EXPECT_EQ(EncRecordCrc(check.data(), 9), 0x4B37);

    Image record{};
    for (size_t w = 0; w < 75; ++w) {
        record[2 * w] = static_cast<uint8_t>(w);
        record[2 * w + 1] = 0xFF;
    }
    EXPECT_EQ(EncRecordCrc(record.data(), 75), 0x78CC);
    // The CRC 0x78CC goes in low byte first, 0xCC and then 0x78.
    record[150] = 0xCC;
    record[151] = 0x78;
    EnclosureBridgeEntry parsed;
    parsed.recordLength = 152;
    // The pattern need not be a valid record in other ways, so this rules out just the CRC result.
    // Flipping one bit of the stored CRC below brings that result back.
    EXPECT_NE(EncRecordParse(record.data(), &parsed), 5) << "the stored CRC matches";
    record[150] ^= 1;
    EXPECT_EQ(EncRecordParse(record.data(), &parsed), 5);
}

TEST(EncRecord, ErasedRecordFailsAndKeepsTheDefaultName)
{
    Image erased;
    erased.fill(0xFF);
    EnclosureBridgeEntry parsed;
    parsed.recordLength = 256;
    // After a failed CRC the name and the type -1 are the defaults and say nothing about the
    // bridge, so a caller has to look at the result before it uses them.
    EXPECT_EQ(EncRecordParse(erased.data(), &parsed), 5);
    EXPECT_EQ(parsed.encName, 0x1FFFFF0u);
    EXPECT_EQ(parsed.encType, -1);
    EXPECT_EQ(EncRecordParse(nullptr, &parsed), 2);
}

TEST(EncRecord, LayoutCSerialNumberOverlapsOptionsThreeAndFour)
{
    // The upper half of the serial number 0xAB700000 is stored in word 5, which options 3 and 4
    // also use. The serial number wins over the option values 0x11 and 0x2: reading back, option 3
    // finds the high byte 0xAB and option 4 the next four bits, 0x7.
    EnclosureBridgeEntry entry = Entry(1, 1, 256);
    entry.serialNumber = static_cast<int32_t>(0xAB700000u);
    entry.options = {{3, 0, {0x11}}, {4, 0, {0x2}}};
    Image image{};
    ASSERT_EQ(EncRecordBuild(&entry, image.data()), 0);
    EXPECT_EQ(WordAt(image, 5), 0xAB70);
    EnclosureBridgeEntry parsed;
    parsed.recordLength = 256;
    ASSERT_EQ(EncRecordParse(image.data(), &parsed), 0);
    EXPECT_EQ(Option(parsed, 3)->words[0], 0xAB);
    EXPECT_EQ(Option(parsed, 4)->words[0], 0x7);
}

TEST(EncRecord, OptionWordsGoToTheirFieldsAndEmptyOptionsUseTheOptionWord)
{
    EnclosureBridgeEntry entry = Entry(0, 0, 256);
    // Without options the option word fills both words, its upper half going to word 3 and its
    // lower half to word 4.
    entry.encOption = 0x12345678u;
    Image image{};
    ASSERT_EQ(EncRecordBuild(&entry, image.data()), 0);
    EXPECT_EQ(WordAt(image, 3), 0x1234);
    EXPECT_EQ(WordAt(image, 4), 0x5678);

    // With options in the list the option word no longer counts. Option 0 puts 0xF into the top
    // four bits of word 3, and option 3 keeps 0xAB of 0x1AB in the high byte of word 4. Option 7
    // leaves no trace in either word.
    entry.options = {{0, 0, {0xF}}, {3, 0, {0x1AB}}, {7, 0, {0xFFFF}}, {1, 0, {}}};
    ASSERT_EQ(EncRecordBuild(&entry, image.data()), 0);
    EXPECT_EQ(WordAt(image, 3), 0xF000); // option 1 without words stays 0
    EXPECT_EQ(WordAt(image, 4), 0xAB00); // bits beyond the 8-bit field dropped

    // A typed record keeps its version in word 3 whatever the option word says.
    EnclosureBridgeEntry typed = Entry(1, 2, 256);
    typed.encOption = 0x00007777u;
    ASSERT_EQ(EncRecordBuild(&typed, image.data()), 0);
    EXPECT_EQ(WordAt(image, 3), 2);
    EXPECT_EQ(WordAt(image, 4), 0x7777);
}

TEST(EncRecord, UserDataLimits)
{
    struct Case {
        std::string userData;
        uint32_t length;
        int result;
    };
    // Two hex digits make one byte, so this is 130 bytes. In a 152-byte record the CRC starts at
    // byte 150, which leaves 20 bytes before the user data.
    const std::string longest(2 * 130, 'A');
    // Result 3 means too much user data, 6 a character that is not a hex digit and 2 a length that
    // cannot be used, either too short or beyond the 256 bytes of an image.
    const Case cases[] = {
        {"", 256, 0},
        {std::string(234, 'F'), 256, 0},
        {longest, 152, 0},           // 130 bytes end right before the CRC
        {longest + "00", 152, 3},    // one more byte would sit in the CRC
        {longest, 153, 0},           // an odd length keeps its CRC in word 75 too
        {longest + "00", 153, 3},
        {"0G", 256, 6},
        {"12", 20, 2},               // no room for the header and the CRC
        {"12", 258, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userData.size());
        EnclosureBridgeEntry entry = Entry(1, 0, c.length);
        entry.userData = c.userData;
        Image image{};
        ASSERT_EQ(EncRecordBuild(&entry, image.data()), c.result);
        if (c.result != 0)
            continue;
        EnclosureBridgeEntry parsed;
        parsed.recordLength = c.length;
        ASSERT_EQ(EncRecordParse(image.data(), &parsed), 0);
        // User data above the text limit is built and passes the CRC, but the parse returns an
        // empty text for it. An empty result therefore does not prove that the record has no user
        // data.
        EXPECT_EQ(parsed.userData, c.userData.size() <= 2 * kEncMaxUserDataText ? c.userData : std::string());
    }
}

TEST_F(BridgeListTest, EnumerationKeepsReadableBridgesAndTheirGeometry)
{
    // Of the four bridges, the one that does not open and the one with a different device ID are
    // left out. Entries are numbered without gaps, so index 1 is the bridge on bus 9.
    AddBridge(kEncBridgeE110, 4, Entry(1, 0, 256));
    AddBridge(kEncBridgeE110, 6, Entry(1, 0, 256), false);
    AddBridge(kEncBridgeE112, 9, Entry(1, 2, 152));
    FakeBridges::Bridge other;
    other.device = {12, 0, kEncBridgeVendor, 0x1234};
    bridges.push_back(other);

    int count = -1;
    EXPECT_EQ(EncBridgeEnumerate(count, nullptr, 0), 0);
    ASSERT_EQ(count, 2);
    EnclosureBridgeEntry first, second;
    ASSERT_EQ(EncBridgeGetEntry(0, &first), 0);
    ASSERT_EQ(EncBridgeGetEntry(1, &second), 0);
    EXPECT_EQ(first.busNumber, 4);
    EXPECT_EQ(first.recordLength, 256u);
    EXPECT_EQ(first.recordOffset, 0u);
    EXPECT_EQ(second.busNumber, 9);
    EXPECT_EQ(second.recordLength, 152u);
    // The shorter record sits at the end of the 256-byte table: 256 - 152 = 104.
    EXPECT_EQ(second.recordOffset, 104u);
    EXPECT_EQ(second.encVersion, 2);
    EXPECT_EQ(second.serialNumber, 0x12345678);
    EXPECT_EQ(EncBridgeGetEntry(2, &first), 2);
    EXPECT_EQ(EncBridgeGetEntry(0, nullptr), 2);

    uint32_t max = 0;
    EXPECT_EQ(EncBridgeGetMaxUserData(0, max), 0);
    EXPECT_EQ(max, 234u);
    EXPECT_EQ(EncBridgeGetMaxUserData(2, max), 2);
}

TEST_F(BridgeListTest, ImageReplacesEveryReadAndFailedRecordsKeepTheDefault)
{
    AddBridge(kEncBridgeE110, 4, Entry(1, 0, 256));
    bridges.back().reads = false; // the image stands in for the read
    int count = 0;
    Image erased;
    erased.fill(0xFF);
    // The erased image fails its CRC, but the bridge stays in the list with the default name and
    // type, so being listed does not mean that a valid record was found.
    EncBridgeEnumerate(count, erased.data(), 100);
    ASSERT_EQ(count, 1);
    EnclosureBridgeEntry entry;
    ASSERT_EQ(EncBridgeGetEntry(0, &entry), 0);
    EXPECT_EQ(entry.encName, 0x1FFFFF0u);
    EXPECT_EQ(entry.encType, -1);
}

TEST_F(BridgeListTest, WriteRecordStoresTheImageAtTheRecordOffset)
{
    AddBridge(kEncBridgeE112, 9, Entry(1, 0, 152));
    int count = 0;
    EncBridgeEnumerate(count, nullptr, 0);
    ASSERT_EQ(count, 1);
    EnclosureBridgeEntry entry;
    // Starting from the listed entry keeps its length and offset, so just the serial number and
    // the user data change.
    ASSERT_EQ(EncBridgeGetEntry(0, &entry), 0);
    entry.serialNumber = 77;
    entry.userData = "BEEF";
    EXPECT_EQ(EncBridgeWriteRecord(0, entry), 0);
    EXPECT_EQ(EncBridgeWriteRecord(1, entry), 2);
    // EncRecordBuild takes up to 260 digits for a 152-byte record, so 236 is refused by a tighter
    // limit of the write through the list.
    entry.userData = std::string(236, '0');
    EXPECT_EQ(EncBridgeWriteRecord(0, entry), 3);
    uint8_t small[16];
    EXPECT_EQ(EncBridgeBuildImage(0, Entry(1, 0, 152), small, sizeof small), 3);

    EnclosureBridgeEntry parsed;
    parsed.recordLength = 152;
    // Read after the refused calls, so it also shows that they left the first record in the table
    // untouched.
    ASSERT_EQ(EncRecordParse(bridges[0].table.data() + 104, &parsed), 0);
    EXPECT_EQ(parsed.serialNumber, 77);
    EXPECT_EQ(parsed.userData, "BEEF");
}

namespace {

// A sysfs devices folder with one 0xE112 bridge whose configuration file
// holds a known pattern.
class SysfsBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sysfs-bridge-XXXXXX";
        root = ::mkdtemp(pattern);
        const std::string device = root + "/0000:05:00.0";
        std::filesystem::create_directory(device);
        std::ofstream(device + "/vendor") << "0x12d8\n";
        std::ofstream(device + "/device") << "0xe112\n";
        // Each of the 256 bytes gets a different value, so a read from a shifted offset cannot
        // match.
        for (size_t i = 0; i < config.size(); ++i)
            config[i] = static_cast<uint8_t>(i ^ 0x5A);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(device + "/config", std::ios::binary)
            .write(reinterpret_cast<const char*>(config.data()), static_cast<std::streamsize>(config.size()));
        configPath = device + "/config";
        EncBridgeClearList();
    }
    void TearDown() override
    {
        EncBridgeClearList();
        EncInstallBridgeAccess(nullptr);
        std::filesystem::remove_all(root);
    }
    // Reads the file again on each call, so it shows what is on disk and not what the test put in
    // config.
    std::vector<uint8_t> ConfigNow() const
    {
        std::ifstream file(configPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }
    std::string root;
    std::string configPath;
    std::array<uint8_t, 256> config{};
};

TEST_F(SysfsBridgeTest, TheSysfsAccessReadsButRefusesEveryRecordWrite)
{
    std::unique_ptr<EncBridgeAccess> access = MakeSysfsEncBridgeAccess(root);
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->listBridges().size(), 1u);
    EXPECT_EQ(access->listBridges()[0].busNumber, 5);
    ASSERT_TRUE(access->open(0));
    Image words{};
    // The offset counts words: word 52 is byte 104, and the 152 bytes from there reach the end of
    // the 256.
    ASSERT_TRUE(access->readRecord(0, 52, words.data()));
    EXPECT_EQ(0, std::memcmp(words.data(), config.data() + 104, 152));

    Image image{};
    EXPECT_FALSE(access->writeRecord(0, 52, image.data(), 152));
    // Even one word at the start of the space is refused, so the refusal does not depend on the
    // place or the length.
    EXPECT_FALSE(access->writeRecord(0, 0, image.data(), 2));

    // Through the bridge list: the write request fails and the bridge's
    // configuration space is as it was.
    EncInstallBridgeAccess(std::move(access));
    int count = 0;
    EncBridgeEnumerate(count, nullptr, 0);
    ASSERT_EQ(count, 1);
    EnclosureBridgeEntry entry = Entry(1, 0, 152);
    // The index and the entry are valid, so the result is 1 for the failed write and not the 2 or
    // 3 that a bad index or oversized user data gives.
    EXPECT_EQ(EncBridgeWriteRecord(0, entry), 1);
    EXPECT_EQ(ConfigNow(), std::vector<uint8_t>(config.begin(), config.end()));
}

} // namespace
