#include "E2PromCommands.h"

#include "ApiErrorCodes.h"
#include "BaseEEProm.h"
#include "BoardBaseE2Prom.h"
#include "CommandIds.h"
#include "E2PromMgr.h"
#include "FilePaths.h"
#include "default_e2promloader.h"
#include "e2prom_test_support.h"
#include "../../../tests/unit_support/memory_log.h"
#include "XMLRead.h"
#include "orvan_board.h"
#include "orvan_i2c_chips_sim.h"
#include "orvan_system_sim.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace e2prom_test;
namespace fs = std::filesystem;

namespace {

xpugi::shared_document Parse(const std::string& text)
{
    auto document = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(document->load_string(text.c_str())) << text;
    return document;
}

std::string Text(const pugi::xml_document& document) { return xpugi::document_to_string(document, false); }

std::string Text(const E2PromBuffer& buffer)
{
    return buffer && buffer->Size() ? std::string(reinterpret_cast<const char*>(buffer->Data())) : std::string();
}

std::vector<uint8_t> Bytes(const E2PromBuffer& buffer)
{
    return buffer ? std::vector<uint8_t>(buffer->Data(), buffer->Data() + buffer->Size()) : std::vector<uint8_t>();
}

E2PromBuffer Buffer(const std::vector<uint8_t>& bytes)
{
    E2PromBuffer buffer = MakeE2PromBuffer(static_cast<uint32_t>(bytes.size()));
    std::memcpy(buffer->Data(), bytes.data(), bytes.size());
    return buffer;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes of the simulated base EEPROM of board 0.
std::vector<uint8_t> ReadBase(uint32_t offset, uint32_t length)
{
    E2PromAccess_24LCXX accessor;
    EXPECT_TRUE(accessor.Init(0, 0x50, e2prom_kind::kBaseClock, e2prom_kind::kBaseSize));
    E2PromBuffer buffer = MakeE2PromBuffer(length);
    uint32_t read = 0;
    EXPECT_TRUE(accessor.Read(buffer, offset, length, &read));
    return Bytes(buffer);
}

const char kBase[] = "<Board><BoardInfo><BoardName>X</BoardName><SerialNumber>0000ABCD</SerialNumber>"
                     "<SelfCal><FeatureSet>00000001</FeatureSet></SelfCal></BoardInfo>"
                     "<SelfCal Id=\"1\"><Gain>2</Gain></SelfCal></Board>";
const char kCon[] = "<Con><BoardInfo><SerialNumber>0000BCDE</SerialNumber></BoardInfo><Source>x</Source></Con>";

class E2PromCommandsTest : public TappedBoardsTest {
protected:
    void SetUp() override
    {
        TappedBoardsTest::SetUp();
        std::strcpy(BoardProps[0].identity.boardName, "X");
        BoardProps[0].open = 1;
        Board(0)->setBaseE2PromXML(Parse(kBase), E2PROM_SOURCE_E2PROM);
        Board(0)->setConE2PromXML(Parse(kCon), E2PROM_SOURCE_E2PROM);
        ASSERT_EQ(GetBackupFolder(backup), 0);
    }
    void TearDown() override
    {
        SimulationActive = true;
        TappedBoardsTest::TearDown();
    }

    // The hardware paths of the board code (simulation flag off) on the
    // simulated boards: the tap stays the active back end.
    void HardwarePaths(const std::string& baseHeaderSerial)
    {
        SimulationActive = false;
        DevSelectBackend(true);
        BaseE2PromImageInfo info;
        info.headerSerial = baseHeaderSerial;
        Board(0)->setBaseE2PromImageInfo(info);
    }

    E2PromBuffer Image(int32_t kind, const char* xml)
    {
        E2PromBuffer image;
        EXPECT_EQ(_generateBinStreamFromXML(0, kind, *Parse(xml), image), 0);
        return image;
    }

    std::string backup;
};

TEST_F(E2PromCommandsTest, ImageOfADocumentHasTheVersion1HeaderAndReadsBack)
{
    const E2PromBuffer image = Image(E2PROM_TYPE_CON, kCon);
    ASSERT_TRUE(image);
    const std::vector<uint8_t> bytes = Bytes(image);
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "VANTELIS-PXI");
    EXPECT_EQ(e2prom_format::ReadBE32(bytes.data() + 12), bytes.size() - 32);
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 24), "0000BCDE");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 32), std::vector<uint8_t>(8, 0));

    // One entry named after the temporary XML file; the "Source" child is left out.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data() + 32, bytes.size() - 32, 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(zip_get_num_entries(archive, 0), 1);
    const std::string entry = zip_get_name(archive, 0, 0);
    EXPECT_EQ(entry.rfind(Board(0)->getBoardName(), 0), 0u) << entry;
    EXPECT_EQ(entry.substr(entry.size() - 4), ".xml");
    zip_close(archive);
    zip_error_fini(&error);

    E2PromBuffer text;
    ASSERT_EQ(DevReadEepromXmlFile(0, E2PROM_TYPE_CON, text, 0, image->Data(), image->Size()), 0);
    const xpugi::shared_document back = Parse(Text(text));
    EXPECT_EQ(xpugi::node_text(back->select_node("/Con/BoardInfo/SerialNumber").node()), "0000BCDE");
    EXPECT_FALSE(back->document_element().child("Source"));
    // Nothing is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(E2PromCommandsTest, ImageFromZipFileRefusesEmptyAndMissingFiles)
{
    E2PromBuffer output = MakeE2PromBuffer(3);
    const E2PromBuffer before = output;
    EXPECT_EQ(_generateBinStreamFromZip(0, E2PROM_TYPE_BASE, "", output), ERR_PARAM_INVALID);
    WriteBytes(temp / "empty.zip", {});
    EXPECT_EQ(_generateBinStreamFromZip(0, E2PROM_TYPE_BASE, (temp / "empty.zip").string(), output), -301);
    EXPECT_EQ(_generateBinStreamFromZip(0, E2PROM_TYPE_BASE, (temp / "none.zip").string(), output), -301);
    EXPECT_EQ(_generateBinStreamFromZip(0, E2PROM_TYPE_BASE, temp.string(), output), -301);
    EXPECT_EQ(output, before);
    // Around any bytes: the base serial, the bytes behind the header.
    WriteBytes(temp / "some.zip", {1, 2, 3});
    ASSERT_EQ(_generateBinStreamFromZip(0, E2PROM_TYPE_BASE, (temp / "some.zip").string(), output), 0);
    const std::vector<uint8_t> bytes = Bytes(output);
    ASSERT_EQ(bytes.size(), 35u);
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 24), "0000ABCD");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.end()), (std::vector<uint8_t>{1, 2, 3}));
    // Board checks first.
    EXPECT_EQ(_generateBinStreamFromXML(2, E2PROM_TYPE_CON, *Parse(kCon), output), ERR_INVALID_BOARD_NO);
}

TEST_F(E2PromCommandsTest, ThirtyThreeBytesAreTwoBlocksWithAStopAfterByte31)
{
    std::vector<uint8_t> data(33);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x40 + i);
    int written = -1;
    ASSERT_EQ(_writeE2Prom(0, e2prom_kind::kBaseClock, 0xA0, 0, data.data(), 33, &written), 0);
    EXPECT_EQ(written, 33);
    std::vector<Transfer> expected = {{"WS", 0xA0}, {"WN", 0}, {"WN", 0}};
    for (int i = 0; i < 31; ++i)
        expected.push_back({"WN", data[i]});
    expected.push_back({"WP", data[31]});
    expected.insert(expected.end(), {{"WS", 0xA0}, {"WN", 0}, {"WN", 32}, {"WP", data[32]}});
    ASSERT_EQ(tap.transfers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tap.transfers[i].kind, expected[i].kind) << i;
        EXPECT_EQ(tap.transfers[i].byte, expected[i].byte) << i;
    }
    EXPECT_EQ(ReadBase(0, 33), data);
}

TEST_F(E2PromCommandsTest, BusyChipIsPolledForTenMillisecondsThenTheAttemptStartsAgain)
{
    std::vector<uint8_t> data(40, 0x5A);
    tap.busyAfterPage = true;
    // The chip never acknowledges after the first block: every attempt fails.
    EXPECT_EQ(_writeE2PromLow(0, e2prom_kind::kBaseClock, 0xA0, 0, data.data(), 40, nullptr), ERROR_E2PROM_I2C_ERROR);
    int starts = 0;
    for (const Transfer& t : tap.transfers)
        starts += t.kind == "WS" && t.byte == 0xA0 && &t != &tap.transfers.front();
    EXPECT_GT(starts, 5 * 10);
}

TEST_F(E2PromCommandsTest, RangeIsCheckedFrom2048BytesOn)
{
    std::vector<uint8_t> data(4097, 0);
    // Below 2,048 the clock code is not looked at.
    EXPECT_NE(_writeE2Prom(0, 0x1234, 0xA0, 0, data.data(), 2047, nullptr), ERR_INTERNAL_ERROR);
    tap.transfers.clear();
    EXPECT_EQ(_writeE2Prom(0, 0x1234, 0xA0, 0, data.data(), 2048, nullptr), ERR_INTERNAL_ERROR);
    EXPECT_EQ(_writeE2Prom(0, e2prom_kind::kConClock, 0xA0, 0, data.data(), 4097, nullptr), ERROR_E2PROM_SIZE);
    EXPECT_EQ(_writeE2Prom(0, e2prom_kind::kBaseClock, 0xA0, 16000, data.data(), 385, nullptr), ERROR_E2PROM_SIZE);
    EXPECT_TRUE(tap.transfers.empty());
    EXPECT_EQ(_writeE2Prom(0, e2prom_kind::kBaseClock, 0xA0, 0, nullptr, 1, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(_writeE2Prom(2, e2prom_kind::kBaseClock, 0xA0, 0, data.data(), 1, nullptr), ERR_INVALID_BOARD_NO);
}

TEST_F(E2PromCommandsTest, StreamWritesAreSkippedInSimulation)
{
    const E2PromBuffer image = Buffer(std::vector<uint8_t>(40, 7));
    EXPECT_EQ(WriteBaseEEPromStream(0, image), 0);
    EXPECT_TRUE(tap.transfers.empty());
    EXPECT_EQ(WriteBaseEEPromStream(0, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(WriteEEPromStream(0, 3, image), -1);
    EXPECT_EQ(WriteEEPromStream(5, 1, image), ERR_INVALID_BOARD_NO);
    EXPECT_EQ(DevWriteEEPromStream(5, e2prom_kind::kBaseClock, image), ERR_BOARD_NOT_FOUND);
    HardwarePaths("");
    ASSERT_EQ(WriteBaseEEPromStream(0, image), 0);
    EXPECT_EQ(ReadBase(0, 40), Bytes(image));
}

TEST_F(E2PromCommandsTest, DestroyKeepsTheFirst64BytesAndZeroesTheNext20)
{
    std::vector<uint8_t> pattern(100, 0xA5);
    ASSERT_EQ(_writeE2PromLow(0, e2prom_kind::kBaseClock, 0xA0, 0, pattern.data(), 100, nullptr), 0);
    ASSERT_EQ(destroyEEPROM(0, E2PROM_TYPE_BASE), 0);
    std::vector<uint8_t> expected = pattern;
    std::fill(expected.begin() + 64, expected.begin() + 84, 0);
    EXPECT_EQ(ReadBase(0, 100), expected);
    EXPECT_EQ(destroyEEPROM(0, 3), ERROR_EEPROM_ERASE_FAILED);
    EXPECT_EQ(EraseEEProm(0, 0), ERROR_EEPROM_ERASE_FAILED);
    EXPECT_EQ(destroyEEPROM(2, 1), ERR_INVALID_BOARD_NO);
    // The commands do nothing in simulation.
    EXPECT_EQ(Set(0, CMD_BOARD_BASEEEPROM_DESTROY, 0), 0);
    EXPECT_EQ(ReadBase(0, 100), expected);
}

TEST_F(E2PromCommandsTest, HeaderCheckOfImagesInMemory)
{
    const E2PromBuffer image = Image(E2PROM_TYPE_BASE, kBase);
    int size = -1;
    std::string serial;
    EXPECT_EQ(DevCheckEepromHeader(0, &size, 0, image->Data(), 23, serial), -10);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(DevCheckEepromHeader(0, &size, 0, image->Data(), 24, serial), 0);
    EXPECT_EQ(static_cast<uint32_t>(size), image->Size() - 32);
    EXPECT_EQ(serial, "0000ABCD");
    EXPECT_EQ(DevCheckEepromHeader(0, nullptr, 0, image->Data(), 24, serial), ERR_PARAM_INVALID);
    // The image must hold the whole stream behind the header.
    E2PromBuffer text;
    EXPECT_EQ(DevReadEepromXmlFile(0, 1, text, 0, image->Data(), image->Size() - 1), -12);
    std::vector<uint8_t> broken = Bytes(image);
    std::fill(broken.begin() + 32, broken.begin() + 32 + size / 2, 0);
    EXPECT_EQ(DevReadEepromXmlFile(0, 1, text, 0, broken.data(), broken.size()), -15);
    broken[0] = 'W';
    EXPECT_EQ(DevReadEepromXmlFile(0, 1, text, 0, broken.data(), broken.size()), -10);
    // A header announcing an empty ZIP stream: nothing to unzip.
    std::vector<uint8_t> empty = Bytes(image);
    e2prom_format::WriteBE32(empty.data() + 12, 0);
    EXPECT_EQ(DevReadEepromXmlFile(0, 1, text, 0, empty.data(), 24), -12);
    EXPECT_EQ(DevReadEepromXmlFile(0, 1, text, 0, empty.data(), empty.size()), -15);
}

TEST(E2PromUnzipTest, AnnouncedSizeBeyondWhatTheDataCanGiveIsRefused)
{
    const std::string text(64, 'a');
    E2PromBuffer archive;
    ASSERT_TRUE(ZipSingleEntry(reinterpret_cast<const uint8_t*>(text.data()), 64, archive));
    E2PromBuffer out;
    ASSERT_EQ(DevUnzipEepromXmlStream(archive, out), 0);
    EXPECT_EQ(Text(out), text);
    // The entry claims 4,026,531,840 bytes in both headers.
    std::vector<uint8_t> bytes = Bytes(archive);
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 3 && bytes[i + 3] == 4)
            e2prom_format::WriteBE32(bytes.data() + i + 22, 0x000000F0);
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2)
            e2prom_format::WriteBE32(bytes.data() + i + 24, 0x000000F0);
    }
    EXPECT_EQ(DevUnzipEepromXmlStream(Buffer(bytes), out), ERR_INTERNAL_ERROR);
    EXPECT_EQ(DevUnzipEepromXmlStream(nullptr, out), ERR_INTERNAL_ERROR);
}

TEST_F(E2PromCommandsTest, BackupNamesMatchTheHeaderSerialWithoutRegardToCase)
{
    // In simulation the header serials read "12345678".
    struct Case {
        const char* name;
        bool folder;
        int32_t kind;
        bool found;
    } cases[] = {
        {"X_base_12345678.xml", false, 1, true},   {"X_BASE_12345678.XML", false, 1, true},
        {"X_base_12345678.xml.bak", false, 1, false}, {"X_base_12345678.xml", true, 1, false},
        {"X_base_1234567.xml", false, 1, false},   {"X_0_con_12345678.Xml", false, 2, true},
        {"X_base_12345678.xml", false, 2, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(backup);
        fs::create_directories(backup);
        if (c.folder)
            fs::create_directories(fs::path(backup) / c.name);
        else
            WriteBytes(fs::path(backup) / c.name, {'x'});
        std::string path;
        EXPECT_EQ(HaveEEPROMBackup(0, c.kind, path), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(path, (fs::path(backup) / c.name).string());
        }
    }
    // Without a header serial nothing is looked for.
    HardwarePaths("");
    std::string path;
    EXPECT_FALSE(HaveEEPROMBackup(0, 1, path));
}

// The board's own image of its documents (one ZIP entry "E2PromData"),
// as a backup image holds it: header and ZIP stream 0.
std::vector<uint8_t> WriteBoardImage()
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
    board->attach(0, &BoardProps[0]);
    board->reloadE2PromManager();
    EXPECT_EQ(BaseEEProm2EEProm(0), 0);
    const std::vector<uint8_t> header = ReadBase(0, 32);
    return ReadBase(0, 32 + e2prom_format::ReadBE32(header.data() + 12));
}

TEST_F(E2PromCommandsTest, DestroyedBaseEEPromIsRepairedFromItsImageBackup)
{
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"1\"/></Board>"), E2PROM_SOURCE_E2PROM);
    const std::vector<uint8_t> image = WriteBoardImage();
    HardwarePaths("0000ABCD");
    ASSERT_EQ(destroyEEPROM(0, E2PROM_TYPE_BASE), 0);
    ASSERT_NE(ReadBase(0, static_cast<uint32_t>(image.size())), image);
    WriteBytes(fs::path(backup) / "X_base_0000ABCD.xml", image);

    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    const xpugi::shared_document document = _getEEPromXML(0, E2PROM_TYPE_BASE, nullptr, 0);
    EXPECT_EQ(xpugi::node_text(document->select_node("/Board/BoardInfo/SerialNumber").node()), "0000ABCD");
    EXPECT_EQ(ReadBase(0, static_cast<uint32_t>(image.size())), image);
    EXPECT_NE(log.text().find("Eprom Zip file corrupted but restored successfully"), std::string::npos) << log.text();

    // Without backup: an empty document and its record.
    ASSERT_EQ(destroyEEPROM(0, E2PROM_TYPE_BASE), 0);
    fs::remove(fs::path(backup) / "X_base_0000ABCD.xml");
    EXPECT_FALSE(_getEEPromXML(0, E2PROM_TYPE_BASE, nullptr, 0)->document_element());
    EXPECT_NE(log.text().find("Eprom Zip file corrupted but no backup found"), std::string::npos);
}

TEST_F(E2PromCommandsTest, InSimulationUnreadableContentGivesAnEmptyDocumentAndNoRecord)
{
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"1\"/></Board>"), E2PROM_SOURCE_E2PROM);
    const std::vector<uint8_t> image = WriteBoardImage();
    EXPECT_TRUE(_getEEPromXML(0, E2PROM_TYPE_BASE, nullptr, 0)->document_element());
    ASSERT_EQ(destroyEEPROM(0, E2PROM_TYPE_BASE), 0);
    WriteBytes(fs::path(backup) / "X_base_12345678.xml", image);
    DevLogCapture log(LOG_FUNC_CALLS);
    EXPECT_FALSE(_getEEPromXML(0, E2PROM_TYPE_BASE, nullptr, 0)->document_element());
    EXPECT_EQ(log.text().find("Eprom Zip file corrupted"), std::string::npos);
    EXPECT_FALSE(GetConEEPromXML(5)->document_element());
}

TEST_F(E2PromCommandsTest, RestoreOfAnInvalidImageWritesNothing)
{
    HardwarePaths("0000ABCD");
    WriteBytes(fs::path(backup) / "X_base_0000ABCD.xml", {'<', 'a', '/', '>'});
    E2PromBuffer text;
    tap.transfers.clear();
    EXPECT_FALSE(RestoreEEPROMBackup(0, 1, (fs::path(backup) / "X_base_0000ABCD.xml").string(), text));
    EXPECT_FALSE(RestoreEEPROMBackup(0, 1, (fs::path(backup) / "none.xml").string(), text));
    for (const Transfer& t : tap.transfers)
        EXPECT_NE(t.kind, "WP");
}

TEST_F(E2PromCommandsTest, BackupFilesAreNamedAfterBoardAndSerials)
{
    HardwarePaths("0000ABCD");
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"2\"/></Board>"), E2PROM_SOURCE_E2PROM);
    ASSERT_EQ(CreateEEPromBackupFiles(0, true, true), 0);
    const fs::path base = fs::path(backup) / "X_base_0000ABCD.xml";
    const fs::path con = fs::path(backup) / "X_0000ABCD_con_0000BCDE.xml";
    ASSERT_TRUE(fs::exists(base));
    ASSERT_TRUE(fs::exists(con));
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file(base.c_str()));
    EXPECT_TRUE(saved.select_node("/Board/SelfCal[@Id='1']"));

    // A failed merge keeps the backup there is.
    Board(0)->setSelfCalE2PromXML(std::make_shared<pugi::xml_document>(), E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(CreateEEPromBackupFiles(0, true, false), ERR_INTERNAL_ERROR);
    ASSERT_TRUE(saved.load_file(base.c_str()));
    EXPECT_TRUE(saved.select_node("/Board/SelfCal[@Id='1']"));

    // Names from the EEPROM contents stay one file in the backup folder.
    std::strcpy(BoardProps[0].identity.boardName, "../up");
    Board(0)->setConE2PromXML(Parse("<Con><BoardInfo><SerialNumber>a/../b</SerialNumber></BoardInfo></Con>"),
                               E2PROM_SOURCE_E2PROM);
    ASSERT_EQ(CreateEEPromBackupFiles(0, false, true), 0);
    EXPECT_TRUE(fs::exists(fs::path(backup) / "___up_0000ABCD_con_a____b.xml"));
    EXPECT_FALSE(fs::exists(fs::path(backup).parent_path() / "up_0000ABCD_con_a"));
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(E2PromCommandsTest, RestoreWritesTheBackupsContentAndKeepsTheBackup)
{
    HardwarePaths("0000ABCD");
    Board(0)->attach(0, &BoardProps[0]);
    Board(0)->reloadE2PromManager();
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"1\"/></Board>"), E2PROM_SOURCE_E2PROM);
    ASSERT_EQ(CreateEEPromBackupFiles(0, true, false), 0);
    const fs::path base = fs::path(backup) / "X_base_0000ABCD.xml";
    const std::string saved = FileText(base);
    const auto writtenAt = fs::last_write_time(base);

    // A failed program leaves the last good backup as it is.
    Board(0)->setBaseE2PromXML(Parse("<Board><BoardInfo><SerialNumber>0000ABCD</SerialNumber><New/></BoardInfo>"
                                      "</Board>"),
                                E2PROM_SOURCE_E2PROM);
    tap.busyAfterPage = true;
    EXPECT_NE(Set(0, CMD_BOARD_BASEEEPROM_WRITE, 0), 0);
    EXPECT_EQ(FileText(base), saved);
    tap.busyAfterPage = false;

    // The restore puts the backup's documents back and writes them.
    ASSERT_EQ(Set(0, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0), 0);
    EXPECT_FALSE(Board(0)->getBaseE2PromXML().document->select_node("//New"));
    EXPECT_TRUE(Board(0)->getSelfCalE2PromXML().document->select_node("/Board/SelfCal[@Id='1']"));
    EXPECT_EQ(FileText(base), saved);
    EXPECT_EQ(fs::last_write_time(base), writtenAt);
    Board(1)->attach(0, &BoardProps[0]);
    Board(1)->reloadE2PromManager();
    ASSERT_EQ(ReadBoardBaseE2Prom(*Board(1)), 0);
    EXPECT_FALSE(Board(1)->getBaseE2PromXML().document->select_node("//New"));

    // A write that fails after the restore is reported.
    tap.busyAfterPage = true;
    EXPECT_EQ(Set(0, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0), ERROR_BASEEEPROM_WRITE_ERROR);
}

TEST(SanitiseFileNamePartTest, Cases)
{
    const std::pair<std::string, std::string> cases[] = {
        {"ORVAN-3120", "ORVAN-3120"}, {"a/b", "a_b"}, {"..", "__"}, {"a.b", "a.b"},
        {"x\x01y", "x_y"},            {"", "_"},      {"c:\\d", "c:_d"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SanitiseFileNamePart(in), out) << in;
}

TEST_F(E2PromCommandsTest, RestoreCommandNeedsARealSerialAndABackup)
{
    HardwarePaths("12345678");
    EXPECT_EQ(Set(0, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0), ERROR_BASEEEPROM_NO_BACKUP_FILE);
    HardwarePaths("0000ABCD");
    EXPECT_EQ(Set(0, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0), ERROR_BASEEEPROM_NO_BACKUP_FILE);
    SimulationActive = true;
    EXPECT_EQ(Set(0, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0), 0);
    EXPECT_EQ(Set(0, CMD_BOARD_CONEEPROM_ERASE, 0), 0);
}

TEST_F(E2PromCommandsTest, ConnectorCommandWritesImageFileAndBackup)
{
    // Programmed in simulation: the image is built, the EEPROM is left alone.
    ASSERT_EQ(Set(0, CMD_BOARD_CONEEPROM_WRITE, 0), 0);
    std::string folder;
    ASSERT_EQ(GetSystemXMLFolder(folder), 0);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "Board0_ConEEProm.XML"));
    EXPECT_TRUE(tap.transfers.empty());
    Board(0)->setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    EXPECT_EQ(Set(0, CMD_BOARD_CONEEPROM_WRITE, 0), ERROR_CONEEPROM_FILE_NULL);
}

// A base EEPROM destroyed by 1120 is not repaired when it is read: the read
// fails, the header (and its serial) stays, and 1028 restores the content
// from the backup document that serial finds.
TEST_F(E2PromCommandsTest, DestroyedBaseEEPromComesBackThroughTheRestoreCommand)
{
    HardwarePaths("0000ABCD");
    Board(0)->attach(0, &BoardProps[0]);
    Board(0)->reloadE2PromManager();
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"1\"/></Board>"), E2PROM_SOURCE_E2PROM);
    ASSERT_EQ(Set(0, CMD_BOARD_BASEEEPROM_WRITE, 0), 0);
    ASSERT_TRUE(fs::exists(fs::path(backup) / "X_base_0000ABCD.xml"));
    ASSERT_EQ(Set(0, CMD_BOARD_BASEEEPROM_DESTROY, 0), 0);

    Board(0)->reloadE2PromManager();
    EXPECT_NE(ReadBoardBaseE2Prom(*Board(0)), 0);
    EXPECT_EQ(Board(0)->getBaseE2PromHeaderSerial(), "0000ABCD");
    ASSERT_EQ(Set(0, CMD_BOARD_BASEEEPROM_RESTORE_BACKUP, 0), 0);
    Board(0)->reloadE2PromManager();
    ASSERT_EQ(ReadBoardBaseE2Prom(*Board(0)), 0);
    EXPECT_EQ(xpugi::node_text(Board(0)->getBaseE2PromXML().document->select_node("//SerialNumber").node()),
              "0000ABCD");
    EXPECT_TRUE(Board(0)->getSelfCalE2PromXML().document->select_node("/Board/SelfCal[@Id='1']"));
}

// A connector EEPROM on board 0's connector bus (the simulated boards have none).
std::shared_ptr<I2CDevice_24LCXX> AddConnectorEEProm()
{
    auto chip = std::make_shared<I2CDevice_24LCXX>(0x50);
    chip->setAddress(0x50);
    chip->setMemorySize(e2prom_kind::kConSize);
    orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getI2CSim().addDevice(e2prom_kind::kConClock >> 16, 0x50,
                                                                                 chip);
    return chip;
}

TEST_F(E2PromCommandsTest, ConnectorContentIsReadBackAndRepairedFromItsBackupDocument)
{
    const std::shared_ptr<I2CDevice_24LCXX> chip = AddConnectorEEProm();
    HardwarePaths("0000ABCD");
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"1\"/></Board>"), E2PROM_SOURCE_E2PROM);
    const char kWritten[] = "<Con><BoardInfo><SerialNumber>0000BCDE</SerialNumber><Written/></BoardInfo></Con>";
    Board(0)->setConE2PromXML(Parse(kWritten), E2PROM_SOURCE_DEFAULT);
    // 1026 writes the image, the exported file and the backup document.
    ASSERT_EQ(Set(0, CMD_BOARD_CONEEPROM_WRITE, 0), 0);
    const fs::path backupFile = fs::path(backup) / "X_0000ABCD_con_0000BCDE.xml";
    ASSERT_TRUE(fs::exists(backupFile));
    const std::vector<uint8_t> image = chip->contents();

    // The board's rebuild reads the connector document back from the EEPROM.
    Board(0)->setConE2PromXML(Parse(kCon), E2PROM_SOURCE_DEFAULT);
    ASSERT_EQ(ReloadConEEPromXML(0), 0);
    ASSERT_TRUE(Board(0)->getConE2PromXML().document);
    EXPECT_TRUE(Board(0)->getConE2PromXML().document->select_node("/Con/BoardInfo/Written"));
    EXPECT_EQ(Board(0)->getConE2PromXML().source, E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(Board(0)->getConE2PromHeaderSerial(), "0000BCDE");

    // Damaged content comes back from the backup document, into the EEPROM
    // too.
    std::vector<uint8_t> damaged = image;
    std::fill(damaged.begin() + 40, damaged.end(), 0);  // the header and its serial stay
    ASSERT_TRUE(chip->loadContents(damaged));
    Board(0)->setConE2PromXML(Parse(kCon), E2PROM_SOURCE_DEFAULT);
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    ASSERT_EQ(ReloadConEEPromXML(0), 0);
    EXPECT_NE(log.text().find("Eprom Zip file corrupted but restored successfully"), std::string::npos);
    EXPECT_TRUE(Board(0)->getConE2PromXML().document->select_node("/Con/BoardInfo/Written"));
    const xpugi::shared_document again = GetConEEPromXML(0);
    EXPECT_TRUE(again->select_node("/Con/BoardInfo/Written"));

    // An erased EEPROM has no header serial to find a backup by: the board
    // keeps its document.
    ASSERT_EQ(EraseEEProm(0, E2PROM_TYPE_CON), 0);
    Board(0)->setConE2PromXML(Parse(kCon), E2PROM_SOURCE_DEFAULT);
    ASSERT_EQ(ReloadConEEPromXML(0), 0);
    EXPECT_FALSE(Board(0)->getConE2PromXML().document->select_node("/Con/BoardInfo/Written"));
    EXPECT_EQ(Board(0)->getConE2PromXML().source, E2PROM_SOURCE_DEFAULT);
    EXPECT_EQ(Board(0)->getConE2PromHeaderSerial(), "");
}

TEST_F(E2PromCommandsTest, BackupDocumentOfTheBaseEEPromIsRestorable)
{
    HardwarePaths("0000ABCD");
    Board(0)->setSelfCalE2PromXML(Parse("<Board><SelfCal Id=\"1\"/></Board>"), E2PROM_SOURCE_E2PROM);
    ASSERT_EQ(CreateEEPromBackupFiles(0, true, false), 0);
    const std::string path = (fs::path(backup) / "X_base_0000ABCD.xml").string();
    ASSERT_EQ(destroyEEPROM(0, E2PROM_TYPE_BASE), 0);
    E2PromBuffer text;
    ASSERT_TRUE(RestoreEEPROMBackup(0, E2PROM_TYPE_BASE, path, text));
    EXPECT_EQ(xpugi::node_text(Parse(Text(text))->select_node("/Board/BoardInfo/SerialNumber").node()), "0000ABCD");
    // The EEPROM holds an image of the backup's content, self-calibration
    // data included, under the content's serial number.
    Board(1)->attach(0, &BoardProps[0]);
    Board(1)->reloadE2PromManager();
    ASSERT_EQ(ReadBoardBaseE2Prom(*Board(1)), 0);
    EXPECT_EQ(xpugi::node_text(Board(1)->getBaseE2PromXML().document->select_node("//SerialNumber").node()),
              "0000ABCD");
    EXPECT_TRUE(Board(1)->getSelfCalE2PromXML().document->select_node("/Board/SelfCal[@Id='1']"));
    EXPECT_EQ(Board(1)->getBaseE2PromHeaderSerial(), "0000ABCD");
}

// --- Default contents --------------------------------------------------------------

const char kDefaults[] = R"(<BaseEEPromDefault>
  <BaseEEPROM Name="v3"><BoardInfo><BaseModel>0000000A</BaseModel><BaseVersion>3</BaseVersion></BoardInfo></BaseEEPROM>
  <BaseEEPROM Name="v7"><BoardInfo><BaseModel>0000000A</BaseModel><BaseVersion>7</BaseVersion></BoardInfo></BaseEEPROM>
  <BaseEEPROM Name="v7b"><BoardInfo><BaseModel>0000000A</BaseModel><BaseVersion>7</BaseVersion></BoardInfo></BaseEEPROM>
  <BaseEEPROM Name="v5"><BoardInfo><BaseModel>0000000A</BaseModel><BaseVersion> 5 </BaseVersion></BoardInfo></BaseEEPROM>
  <BaseEEPROM Name="hex"><BoardInfo><BaseModel>0000000B</BaseModel><BaseVersion>0x00012</BaseVersion></BoardInfo></BaseEEPROM>
  <BaseEEPROM Name="zero"><BoardInfo><BaseModel>0000000C</BaseModel><BaseVersion>0</BaseVersion></BoardInfo></BaseEEPROM>
  <BaseEEPROM Name="bad"><BoardInfo><BaseModel>0000000C</BaseModel><BaseVersion>x</BaseVersion></BoardInfo></BaseEEPROM>
</BaseEEPromDefault>)";

TEST(DefaultE2PromSelectionTest, VersionRules)
{
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_string(kDefaults));
    struct Case {
        const char* model;
        const char* version;
        bool match;
        const char* chosen;  // null: none
    } cases[] = {
        {"0000000A", "6", false, "v7"},      {"0000000A", "6", true, nullptr},   {"0000000A", "3", false, "v3"},
        {"0000000A", "5", true, "v5"},       {"0000000A", "0001A", false, nullptr},
        {"0000000B", "00012", false, "hex"}, {"0000000B", "00012", true, nullptr}, {"0000000B", "0x12", true, "hex"},
        {"0000000C", "1", false, nullptr},   {"0000000D", "1", false, nullptr},   {"0000000A'", "1", false, nullptr},
    };
    for (const Case& c : cases) {
        pugi::xml_document out;
        const bool found =
            DefaultE2PromLoader::SelectFrom(listing.document_element(), c.model, c.version, c.match, out);
        EXPECT_EQ(found, c.chosen != nullptr) << c.model << " " << c.version;
        if (c.chosen && found) {
            EXPECT_STREQ(out.document_element().attribute("Name").value(), c.chosen) << c.model << " " << c.version;
        }
    }
}

TEST(DefaultE2PromSelectionTest, SplitMovesRootSelfCalAndCopiesBoardInfoSelfCal)
{
    pugi::xml_document content;
    ASSERT_TRUE(content.load_string(kBase));
    pugi::xml_document board;
    pugi::xml_document selfCal;
    ASSERT_TRUE(DefaultE2PromLoader::Split(content, board, selfCal));
    EXPECT_EQ(Text(board), "<?xml version=\"1.0\"?><Board><BoardInfo><BoardName>X</BoardName><SerialNumber>0000ABCD"
                           "</SerialNumber><SelfCal><FeatureSet>00000001</FeatureSet></SelfCal></BoardInfo></Board>");
    EXPECT_EQ(Text(selfCal), "<?xml version=\"1.0\"?><Board><SelfCal Id=\"1\"><Gain>2</Gain></SelfCal><BoardInfo>"
                             "<SelfCal><FeatureSet>00000001</FeatureSet></SelfCal></BoardInfo></Board>");
    // Without root-level SelfCal: the bare root, and the board keeps BoardInfo/SelfCal.
    ASSERT_TRUE(content.load_string("<R a=\"1\"><BoardInfo><SelfCal/></BoardInfo></R>"));
    ASSERT_TRUE(DefaultE2PromLoader::Split(content, board, selfCal));
    EXPECT_EQ(Text(selfCal), "<?xml version=\"1.0\"?><R a=\"1\"/>");
    EXPECT_TRUE(board.select_node("/R/BoardInfo/SelfCal"));
}

TEST(DefaultE2PromSelectionTest, SafeFeaturesNeedAnImport)
{
    pugi::xml_document content;
    ASSERT_TRUE(content.load_string("<R><BoardFeatures><AI>2</AI></BoardFeatures></R>"));
    EXPECT_FALSE(DefaultE2PromLoader::UseSafeFeatures(content.document_element()));
    ASSERT_TRUE(content.load_string("<R><BoardFeatures><ImportFrom/><AI>2</AI></BoardFeatures></R>"));
    ASSERT_TRUE(DefaultE2PromLoader::UseSafeFeatures(content.document_element()));
    EXPECT_EQ(Text(content), "<?xml version=\"1.0\"?><R><BoardFeatures><AI>2</AI><ImportFrom "
                             "src=\"GlobalUsedListing:BoardFeatures/AllSafe\"/></BoardFeatures></R>");
}

std::string g_featureSetSeen;
std::string g_importSeen;
void RecordingResolver(pugi::xml_node root, pugi::xml_node, pugi::xml_node)
{
    g_featureSetSeen = xpugi::node_text(root.select_node("BoardInfo/SelfCal/FeatureSet").node());
    g_importSeen = root.child("BoardFeatures").child("ImportFrom").attribute("src").value();
    // The calibration contents import their shared parts as well.
    for (const pugi::xpath_node& import : root.select_nodes(".//ImportFrom"))
        import.parent().remove_child(import.node());
}

// The catalogue's board listing as the build packs it (data/listings of the tree).
const pugi::xml_document& CatalogueListing()
{
    static pugi::xml_document listing;
    if (!listing.document_element()) {
        const fs::path file = ORVAN_BOARD_LISTING;
        EXPECT_TRUE(listing.load_file(file.c_str())) << file;
    }
    return listing;
}

class DefaultE2PromLoaderTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        Board(0)->attach(0, &BoardProps[0]);
        Board(1)->attach(1, &BoardProps[1]);
        BoardProps[0].identity.baseModelId = 0x02000001;
        BoardProps[0].identity.baseVersion = 0x100;
    }
    void TearDown() override
    {
        DefaultE2PromLoader::SetImportResolver(nullptr);
        SimulatedBoardsTest::TearDown();
    }
    static int32_t Load(int board, bool simulation, bool safe)
    {
        return DefaultE2PromLoader::LoadFrom(&CatalogueListing(), *Board(board), simulation, false, safe);
    }
};

TEST_F(DefaultE2PromLoaderTest, LoadDefaultOfTheListingsEntry)
{
    // The listing's entries import their features from its shared section.
    ASSERT_EQ(Load(0, true, false), 0);
    const XmlDocumentPtr resolved = Board(0)->getBaseE2PromXML().document;
    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->select_node("//ImportFrom"));
    EXPECT_EQ(xpugi::node_text(resolved->select_node("/BaseEEPROM/BoardFeatures/AI").node()), "6");
    EXPECT_EQ(xpugi::node_text(resolved->select_node("/BaseEEPROM/BoardFeatures/ARef").node()), "1");
    Board(0)->setBaseE2PromXML(nullptr, E2PROM_SOURCE_NONE);

    DefaultE2PromLoader::SetImportResolver(RecordingResolver);
    BoardProps[0].identity.featureSet = 0x103;
    ASSERT_EQ(Load(0, true, false), 0);
    EXPECT_EQ(g_featureSetSeen, "00000103");
    EXPECT_EQ(g_importSeen, "GlobalUsedListing:BoardFeatures/F3120LV");
    EXPECT_EQ(Board(0)->getBaseE2PromSource(), E2PROM_SOURCE_SIMULATION);
    const XmlDocumentPtr selfCal = Board(0)->getSelfCalE2PromXML().document;
    ASSERT_TRUE(selfCal);
    EXPECT_TRUE(selfCal->select_node("/BaseEEPROM/SelfCal"));
    EXPECT_FALSE(Board(0)->getBaseE2PromXML().document->select_node("/BaseEEPROM/SelfCal"));
    // A board with a document keeps it.
    const XmlDocumentPtr kept = Board(0)->getBaseE2PromXML().document;
    EXPECT_EQ(DefaultE2PromLoader::LoadDefault(*Board(0), true, false), ERR_INTERNAL_ERROR);
    EXPECT_EQ(DefaultE2PromLoader::LoadSafeDefaults(*Board(0)), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Board(0)->getBaseE2PromXML().document, kept);
}

TEST_F(DefaultE2PromLoaderTest, SafeDefaultsImportTheSafeFeatureSet)
{
    DefaultE2PromLoader::SetImportResolver(RecordingResolver);
    BoardProps[0].identity.featureSet = 0x103;
    ASSERT_EQ(Load(0, false, true), 0);
    EXPECT_EQ(g_importSeen, "GlobalUsedListing:BoardFeatures/AllSafe");
    EXPECT_EQ(g_featureSetSeen, "00000000");
    EXPECT_EQ(Board(0)->getBaseE2PromSource(), E2PROM_SOURCE_SAFE_DEFAULT);
    // A model the listing does not know; no listing at all.
    BoardProps[1].identity.baseModelId = 0x7EEEEEEE;
    EXPECT_EQ(Load(1, false, true), ERROR_BASEEEPROM_FILE_NULL);
    EXPECT_EQ(DefaultE2PromLoader::LoadFrom(nullptr, *Board(1), false, false, true), ERROR_BASEEEPROM_FILE_NULL);
}

} // namespace
