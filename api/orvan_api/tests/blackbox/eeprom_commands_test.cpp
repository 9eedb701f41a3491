// The EEPROM commands of a simulated system as a client sees them: the base
// EEPROM write leaves an image in the board's simulated EEPROM (read back
// byte by byte through the raw I2C items), a stop and a start of the library
// read the same documents back, and the exported files hold them.

#include "simulated_system.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Demo board 0: the 3120-LV with its configured serial numbers.
constexpr const char* kBaseSerial = "10000001";

// The base EEPROM holds 16,384 bytes; version 2 puts its extended block 56
// bytes before the end and names its offset at 28..31.
constexpr int kExtendedBlockOffset = 16384 - 56;

class EEPromCommandsTest : public DemoSystemTest {
protected:
    // Starts the library (answering startResult) and opens board 0 with raw
    // access to its EEPROMs.
    void Start(int startResult = 0)
    {
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), startResult);
        ASSERT_EQ(count, -7);
        // The open answers 400002 or 400003 when the board's default
        // configuration cannot be built or applied in full; the board is
        // open either way, and its EEPROM is what these tests are about.
        const int open = api.VantSetParam_i32(0, kOpenBoard, 0);
        ASSERT_TRUE(open == 0 || open == kDefaultConfigNotFound || open == kDefaultConfigFailed) << open;
        ASSERT_EQ(Set("driver/api/config/i2c", "raw_eeprom_access", "true"), 0);
    }

    void Restart(int startResult = 0)
    {
        ASSERT_EQ(api.VantDriverDeInit(), 0);
        Start(startResult);
    }

    std::string Item(const std::string& item) { return Read("BoardId0", item); }

    // Bytes of board 0's base EEPROM from an offset: a random read through
    // the raw I2C items (address word, repeated start for reading).
    std::vector<int> BaseEEPromBytes(int offset, int count)
    {
        const std::string i2c = "BoardId0/I2C";
        char address[16];
        std::snprintf(address, sizeof address, "A0 %04X", offset);
        EXPECT_EQ(Set(i2c, "i2cchannel", "02000000"), 0);
        EXPECT_EQ(Set(i2c, "ctrlwordnostop", address), 0);
        EXPECT_EQ(Set(i2c, "ctrlnostop", "A1"), 0);
        std::vector<int> bytes;
        for (int i = 0; i < count; ++i) {
            int rc = -1;
            const std::string text = Get(i2c, i + 1 == count ? "bytestop" : "bytenostop", rc);
            EXPECT_EQ(rc, 0);
            bytes.push_back(static_cast<int>(std::stoul(text.empty() ? "0" : text, nullptr, 16)));
        }
        return bytes;
    }

    static std::string Text(const std::vector<int>& bytes, size_t from, size_t count)
    {
        std::string text;
        for (size_t i = from; i < from + count && i < bytes.size(); ++i)
            text += static_cast<char>(bytes[i]);
        return text;
    }

    // The three exported documents of board 0 in the system-XML folder.
    std::vector<std::string> ExportedFiles() const
    {
        std::vector<std::string> texts;
        for (const char* name : {"Board0_BaseEEProm_Master.XML", "Board0_BaseEEProm_Selfcal.XML", "Board0_ConEEProm.XML"})
            texts.push_back(ReadText(data / "SystemXML" / name));
        return texts;
    }

    static bool FolderIsEmpty(const fs::path& folder)
    {
        return !fs::exists(folder) || fs::is_empty(folder);
    }
};

// The board document with an element of the test's own behind the board
// features, so that what comes back after a restart can only have come from
// the EEPROM. (The self-calibration data the document carries comes back
// behind everything else: it is kept in a stream of its own.)
std::string Marked(const std::string& document)
{
    const std::string features = "</BoardFeatures>";
    const size_t at = document.find(features);
    if (at == std::string::npos)
        return document;
    const size_t end = at + features.size();
    return document.substr(0, end) + "<RoundTrip>kept in the EEPROM</RoundTrip>" + document.substr(end);
}

} // namespace

TEST_F(EEPromCommandsTest, BaseWriteLeavesAVersion2ImageAndARestartReadsTheDocumentsBack)
{
    Start();
    // A new simulated chip holds no image: the board starts from its defaults.
    const std::vector<int> fresh = BaseEEPromBytes(0, 32);
    EXPECT_EQ(fresh, std::vector<int>(32, 0));

    ASSERT_EQ(Set("BoardId0", "baseeeprom", Marked(Item("baseeeprom"))), 0);
    const std::string base = Item("baseeeprom");
    const std::string selfCal = Item("baseeepromselfcal");
    const std::string con = Item("coneeprom");
    ASSERT_NE(base.find("<RoundTrip>"), std::string::npos);
    ASSERT_EQ(api.VantSetParam_i32(0, kBaseWrite, 0), 0);

    const std::vector<int> header = BaseEEPromBytes(0, 32);
    EXPECT_EQ(Text(header, 0, 12), "VANTELIS-PXI");
    EXPECT_EQ(Text(header, 16, 8), kBaseSerial);
    EXPECT_EQ(Text(header, 24, 3), "EXT");
    EXPECT_EQ(header[27], 2) << "format version";
    EXPECT_EQ((header[28] << 24) | (header[29] << 16) | (header[30] << 8) | header[31], kExtendedBlockOffset);
    const int zipLength = (header[12] << 24) | (header[13] << 16) | (header[14] << 8) | header[15];
    EXPECT_GT(zipLength, 0);
    EXPECT_LT(zipLength, kExtendedBlockOffset);
    EXPECT_EQ(Text(BaseEEPromBytes(kExtendedBlockOffset, 3), 0, 3), "EXT");

    Restart();
    EXPECT_EQ(Item("baseeeprom"), base);
    // The self-calibration document came from the defaults before the
    // write and from the EEPROM after the restart.
    EXPECT_EQ(WithoutSource(Item("baseeepromselfcal")), WithoutSource(selfCal));
    EXPECT_NE(Item("baseeepromselfcal").find("<Source>E2PROM</Source>"), std::string::npos);
    EXPECT_EQ(Item("coneeprom"), con);
    // The start exports what it read.
    const std::vector<std::string> files = ExportedFiles();
    EXPECT_NE(files[0].find("<RoundTrip>kept in the EEPROM</RoundTrip>"), std::string::npos);
    EXPECT_NE(files[0].find(std::string("<SerialNumber>") + kBaseSerial + "</SerialNumber>"), std::string::npos);
    EXPECT_FALSE(files[1].empty());
    EXPECT_FALSE(files[2].empty());

    // A second stop and start gives the same documents and files again.
    Restart();
    EXPECT_EQ(Item("baseeeprom"), base);
    EXPECT_EQ(WithoutSource(Item("baseeepromselfcal")), WithoutSource(selfCal));
    EXPECT_EQ(ExportedFiles(), files);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(EEPromCommandsTest, SelfCalWriteKeepsTheImageReadable)
{
    Start();
    ASSERT_EQ(Set("BoardId0", "baseeeprom", Marked(Item("baseeeprom"))), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, kBaseWrite, 0), 0);
    const std::string base = Item("baseeeprom");
    const std::string selfCal = Item("baseeepromselfcal");
    ASSERT_EQ(api.VantSetParam_i32(0, kSelfCalWrite, 0), 0);
    EXPECT_EQ(Text(BaseEEPromBytes(0, 12), 0, 12), "VANTELIS-PXI");
    Restart();
    EXPECT_EQ(Item("baseeeprom"), base);
    EXPECT_EQ(WithoutSource(Item("baseeepromselfcal")), WithoutSource(selfCal));
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// A feature set written to the self-calibration document reaches the
// EEPROM, and the board, started afresh from it, carries it in its property
// document under its own model: the listing knows every set of its feature
// list. Demo board 5 is the CAN board.
TEST_F(EEPromCommandsTest, WrittenFeatureSetReachesThePropertyDocumentOfTheSameModel)
{
    Start();
    constexpr int kCan = 5;
    const std::string target = "BoardId5";
    ASSERT_EQ(api.VantSetParam_i32(kCan, kOpenBoard, 0), 0);
    const std::string path = "BoardInfo/BaseBoard/SelfCal/FeatureSet";
    int rc = -1;
    EXPECT_EQ(Property(kCan, path, rc), "00000000");
    EXPECT_EQ(rc, 0);
    for (const char* set : {"00000005", "00000003"}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(api.VantSetParamXML_str("BoardID5/BaseEEPROMSelfCal", "BoardInfo/SelfCal/FeatureSet", set), 0);
        ASSERT_EQ(api.VantSetParam_i32(kCan, kSelfCalWrite, 0), 0);
        EXPECT_EQ(api.VantSetParam_i32(kCan, kBoardReinit, 0), 0);
        EXPECT_EQ(Property(kCan, path, rc), set);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Read(target, "boardname"), "ORVAN-CAN");
        EXPECT_NE(Read(target, "key").find(std::string("FeatureSet=\"") + set + "\""), std::string::npos);
    }
    Restart();
    ASSERT_EQ(api.VantSetParam_i32(kCan, kOpenBoard, 0), 0);
    EXPECT_EQ(Property(kCan, path, rc), "00000003");
    EXPECT_EQ(Read(target, "boardname"), "ORVAN-CAN");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(EEPromCommandsTest, StartWritesTheThreeFilesAndNoBackupInSimulation)
{
    Start();
    const std::vector<std::string> files = ExportedFiles();
    EXPECT_NE(files[0].find("<BoardInfo>"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("<"), std::string::npos) << files[1];
    EXPECT_NE(files[2].find("<BoardInfo>"), std::string::npos) << files[2];
    // The connector write exports the connector document again; simulated
    // boards get no backups.
    ASSERT_EQ(api.VantSetParam_i32(0, kConWrite, 0), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, kBaseWrite, 0), 0);
    EXPECT_EQ(ExportedFiles()[2], files[2]);
    EXPECT_TRUE(FolderIsEmpty(data / "Backup"));
    // The connector document comes from the board listing at every start.
    Restart();
    EXPECT_EQ(ExportedFiles()[2], files[2]);
    EXPECT_TRUE(FolderIsEmpty(data / "Backup"));
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(EEPromCommandsTest, EraseDestroyAndRestoreAnswer0InSimulationAndLeaveTheImage)
{
    Start();
    ASSERT_EQ(Set("BoardId0", "baseeeprom", Marked(Item("baseeeprom"))), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, kBaseWrite, 0), 0);
    const std::vector<int> image = BaseEEPromBytes(0, 96);
    const std::string base = Item("baseeeprom");
    ASSERT_NE(base.find("<RoundTrip>"), std::string::npos);
    const struct {
        int command;
        const char* name;
    } commands[] = {
        {kEraseBase, "erase base"},
        {kEraseCon, "erase connector"},
        {kDestroyBase, "destroy base"},
        {kRestoreBackup, "restore base from backup"},
    };
    for (const auto& c : commands) {
        EXPECT_EQ(api.VantSetParam_i32(0, c.command, 0), 0) << c.name;
        EXPECT_EQ(BaseEEPromBytes(0, 96), image) << c.name;
    }
    EXPECT_TRUE(FolderIsEmpty(data / "Backup"));
    Restart();
    EXPECT_EQ(Item("baseeeprom"), base);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(EEPromCommandsTest, ABoardOfAnotherIdentityStartsFromItsDefaults)
{
    Start();
    const std::string defaults = Item("baseeeprom");
    ASSERT_EQ(Set("BoardId0", "baseeeprom", Marked(defaults)), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, kBaseWrite, 0), 0);
    ASSERT_EQ(api.VantDriverDeInit(), 0);

    // Board 0 configured with another serial number is another board.
    std::string config = ReadText(ORVAN_DEMO_CONFIG);
    const std::string from = "<SerialNumber>0x10000001</SerialNumber>";
    const size_t at = config.find(from);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, from.size(), "<SerialNumber>0x10000009</SerialNumber>");
    WriteConfig(config);
    Start();
    EXPECT_EQ(BaseEEPromBytes(0, 32), std::vector<int>(32, 0));
    const std::string base = Item("baseeeprom");
    EXPECT_EQ(base.find("<RoundTrip>"), std::string::npos);
    EXPECT_NE(base.find("<SerialNumber>10000009</SerialNumber>"), std::string::npos) << base;
    ASSERT_EQ(api.VantDriverDeInit(), 0);

    // The board of the first identity still finds its image.
    UseDemoConfig();
    Start();
    EXPECT_NE(Item("baseeeprom").find("<RoundTrip>kept in the EEPROM</RoundTrip>"), std::string::npos);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// A self-calibration write cut short leaves the image's self-calibration
// stream damaged: the restart keeps the board document of the other stream
// (the test's marker included), gives the self-calibration document its
// defaults and answers the warning; the next self-calibration write mends
// the image.
TEST_F(EEPromCommandsTest, ADamagedSelfCalibrationStreamKeepsTheBoardDocument)
{
    Start();
    ASSERT_EQ(Set("BoardId0", "baseeeprom", Marked(Item("baseeeprom"))), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, kBaseWrite, 0), 0);
    const std::string base = Item("baseeeprom");
    const std::string selfCal = Item("baseeepromselfcal");

    // Stream 1's place and length are in the extended block (bytes 8..15).
    const std::vector<int> block = BaseEEPromBytes(kExtendedBlockOffset, 16);
    ASSERT_EQ(Text(block, 0, 3), "EXT");
    const int offset = (block[8] << 24) | (block[9] << 16) | (block[10] << 8) | block[11];
    const int length = (block[12] << 24) | (block[13] << 16) | (block[14] << 8) | block[15];
    ASSERT_GT(length, 48);
    ASSERT_GT(offset, 32);
    // 16 bytes in its middle overwritten, one byte per write.
    const std::string i2c = "BoardId0/I2C";
    ASSERT_EQ(Set(i2c, "i2cchannel", "02000000"), 0);
    for (int i = 0; i < 16; ++i) {
        char address[16];
        std::snprintf(address, sizeof address, "A0 %04X", offset + length / 2 + i);
        ASSERT_EQ(Set(i2c, "ctrlwordnostop", address), 0);
        ASSERT_EQ(Set(i2c, "bytestop", "A5"), 0);
    }
    ASSERT_EQ(BaseEEPromBytes(offset + length / 2, 16), std::vector<int>(16, 0xA5));

    Restart(kWarningBaseEEPromRead);
    EXPECT_EQ(WithoutSource(Item("baseeeprom")), WithoutSource(base));
    EXPECT_NE(Item("baseeeprom").find("<Source>E2PROM</Source>"), std::string::npos);
    const std::string defaults = Item("baseeepromselfcal");
    EXPECT_NE(defaults.find("<Source>Default</Source>"), std::string::npos) << defaults;
    EXPECT_EQ(WithoutSource(defaults), WithoutSource(selfCal)) << "the demo board's own self-calibration data are its defaults";

    ASSERT_EQ(api.VantSetParam_i32(0, kSelfCalWrite, 0), 0);
    Restart();
    EXPECT_EQ(Item("baseeeprom"), base);
    EXPECT_NE(Item("baseeepromselfcal").find("<Source>E2PROM</Source>"), std::string::npos);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
