// The firmware items, the listing lookup and the flash updaters of both
// board generations (against the recording transport, simulation off).

#include "../../../tests/unit_support/board_records.h"
#include "../../../tests/unit_support/recording_transport.h"
#include "../../../tests/unit_support/scratch_env.h"

#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "DocumentCache.h"
#include "FirmwareUpdate.h"
#include "FirmwareUpdater.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_ioctl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Pauses are counted, never slept.
std::vector<uint32_t> g_pauses;
// Tests read the waits back from g_pauses by count and length. The busy test alone records 30000
// pauses of 10 ms, which would be five minutes of real sleeping.
void CountPause(uint32_t ms) { g_pauses.push_back(ms); }

// A board's registers and flash behind the recording transport.
struct FakeBoard {
    // Filled by BAR writes and read back by later BAR reads, so a read-modify-write sees its own
    // earlier value. A register not yet written reads as 0.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> registers;  // (bar, offset) -> value
    std::vector<std::pair<uint32_t, uint32_t>> writes;            // (offset, value) of every register write
    // Consumed from the front, so the n-th entry is the answer for the n-th attempt as long as an
    // attempt reads the register once. An empty queue answers 0.
    std::deque<uint32_t> checksums;                               // answers of register 16, one per read
    // Reply does not clear this by itself. A test that sets it models a device that stays busy for
    // the whole run.
    bool busy = false;                                            // BAR 1 register 12 bit 7
    uint32_t eraseStatus = 0;                                     // BAR 3 0x1000000
    // Two sectors of 0x10000 bytes. The 0xEE fill differs from the bytes the tests write, so
    // untouched flash can be told from programmed flash. Reply copies without a bounds check, so a
    // test image must fit in 0x20000 bytes.
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x20000, 0xEE);
    std::vector<std::pair<uint32_t, uint32_t>> flashWrites;       // (offset, size)
    bool corruptReadBack = false;
};
// Reply is a plain function without a context argument, so it finds the current test's board
// through this pointer. It is set only between SetUp and TearDown, and a request outside that span
// would dereference null.
FakeBoard* g_board = nullptr;

// Plays the driver: it takes the request in the packet, changes or reads the FakeBoard and leaves
// the answer in the same packet. The status is set to success before the code is looked at, so a
// code without a branch here succeeds too.
bool Reply(uint32_t code, orvan_ioctl_packet& packet)
{
    FakeBoard& board = *g_board;
    packet.status = ApiSuccess;
    if (code == ORVAN_BAR_SET) {
        board.writes.emplace_back(packet.data.bar.offset, packet.data.bar.value);
        // Stored even for the registers that have their own read branch below. For those the
        // stored value is not what a read returns.
        board.registers[{packet.data.bar.bar, packet.data.bar.offset}] = packet.data.bar.value;
    } else if (code == ORVAN_BAR_GET) {
        const uint32_t offset = packet.data.bar.offset;
        uint32_t value = 0;
        if (packet.data.bar.bar == 1 && offset == 12) {
            // Because the command written last is not read back, a read-modify-write of an idle
            // register starts from 0: the erase writes 0x1 and the later checksum command writes
            // 0x4, not 0x5.
            value = board.busy ? 0x80 : 0;  // commands clear themselves
        } else if (packet.data.bar.bar == 1 && offset == 16) {
            if (!board.checksums.empty()) {
                // One answer is used up per read, so a second checksum read in the same attempt
                // would take the answer meant for the next one.
                value = board.checksums.front();
                board.checksums.pop_front();
            }
        } else if (packet.data.bar.bar == 3 && offset == 0x1000000) {
            value = board.eraseStatus;
        } else {
            // The map's index operator creates a missing entry as 0, which is the answer for a
            // register no one has written.
            value = board.registers[{packet.data.bar.bar, offset}];
        }
        packet.data.bar.value = value;
    } else if (code == ORVAN_AVALON_WRITE_FIRMWARE_FLASH) {
        // The packet carries the caller's buffer as an integer address. The buffer has to stay
        // alive until the request returns.
        const auto* data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(packet.data.flash.address));
        board.flashWrites.emplace_back(packet.data.flash.flashOffset, packet.data.flash.size);
        std::memcpy(board.flash.data() + packet.data.flash.flashOffset, data, packet.data.flash.size);
    } else if (code == ORVAN_AVALON_READ_FIRMWARE_FLASH) {
        auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(packet.data.flash.address));
        std::memcpy(data, board.flash.data() + packet.data.flash.flashOffset, packet.data.flash.size);
        // The bit is flipped in the caller's buffer after the copy, so the stored flash stays
        // correct and only the verification sees a difference.
        if (board.corruptReadBack)
            data[0] ^= 1;
    }
    return true;
}

// Runs the real update code for board 0 against FakeBoard. The transport and the board are
// members, so they exist before SetUp and outlive TearDown, which keeps g_board valid throughout a
// test.
class FlashUpdaterTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        g_board = &board;
        g_pauses.clear();
        SetFirmwareSleeper(CountPause);
        RecordingTransport::Reply(Reply);
        // Without a valid handle the update ends with ERR_INVALID_BOARD_NO before any request is
        // sent, as the last part of AvalonFailures shows.
        BoardProps[0].handle = fake_transport::kFirstHandle;
        // The board name decides which updater runs. This one leads to the BAR 1 handshake, and
        // the Avalon tests replace it before they start the update.
        SetName("ORVAN-7402-dACC");
    }
    void TearDown() override
    {
        SetFirmwareSleeper(nullptr);
        // BoardProps is global and outlives the fixture, so the handle and the name set here have
        // to be taken out again.
        InitBoardProp(BoardProps[0]);
        g_board = nullptr;
        ScratchEnvTest::TearDown();
    }

    static void SetName(const char* name)
    {
        // A name longer than the field is cut and still ends with a zero.
        std::snprintf(BoardProps[0].identity.boardName, sizeof BoardProps[0].identity.boardName, "%s", name);
    }

    // The path is the same on each call, so a test has one image file at a time. The string is
    // built from iterators, which keeps zero bytes inside an image.
    std::string Image(const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path file = root / "fw.rbf";
        WriteFile(file, std::string(bytes.begin(), bytes.end()));
        return file.string();
    }

    // A plain 32-bit sum of the bytes, the number the device is expected to answer: {1, 2, 3}
    // gives 6.
    static uint32_t Sum(const std::vector<uint8_t>& bytes)
    {
        uint32_t sum = 0;
        for (uint8_t b : bytes)
            sum += b;
        return sum;
    }

    // Register writes at one offset.
    std::vector<uint32_t> WritesTo(uint32_t offset) const
    {
        // The recorded writes carry no BAR, so equal offsets in two BARs would come back mixed.
        // Order of writing is kept, which lets tests compare whole command sequences.
        std::vector<uint32_t> values;
        for (const auto& [o, v] : board.writes)
            if (o == offset)
                values.push_back(v);
        return values;
    }

    RecordingTransport transport;
    FakeBoard board;
};

} // namespace

// With a single byte in the file nothing is left after the skipped first byte, so the only data
// write is the closing 0xFF.
TEST_F(FlashUpdaterTest, Cyclone3SendsTheImageFromItsSecondByteAndEndsWithFF)
{
    const std::vector<uint8_t> one = {0x5A};
    // The expected sum covers the whole file, including the first byte that is not sent as data.
    board.checksums = {0x5A};
    EXPECT_EQ(RunFirmwareUpdate(0, Image(one)), 0);
    EXPECT_EQ(WritesTo(20), std::vector<uint32_t>{0xFF});
    // Erase, start of data, end of data, checksum: in that order.
    EXPECT_EQ(WritesTo(12), (std::vector<uint32_t>{0x1, 0x4}));
    EXPECT_EQ(WritesTo(8).size(), 2u);
    EXPECT_EQ(g_pauses, (std::vector<uint32_t>{1, 1}));
}

// 300 bytes give 300 data writes: image[1] to image[299], which are 299, and the final 0xFF. One
// full page of 256 is programmed by command and the remaining 44 writes are followed by no program
// command.
TEST_F(FlashUpdaterTest, Cyclone3ProgramsAPageAfterEvery256Bytes)
{
    std::vector<uint8_t> image(300);
    // Multiplying by the odd number 7 makes any 256 neighbouring bytes distinct, so an image
    // shifted by one shows up. image[1] is 7, and image[299] is 2093 modulo 256, which is 45.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    board.checksums = {Sum(image)};
    ASSERT_EQ(RunFirmwareUpdate(0, Image(image)), 0);
    // Bit 1 of register 12 once, right after the data write of index 255.
    int dataWrites = 0;
    // Holds how many data writes had gone out when each program command was seen, which fixes the
    // position of the command and not only its number.
    std::vector<int> programAfter;
    std::vector<uint32_t> sent;
    for (const auto& [offset, value] : board.writes) {
        if (offset == 20) {
            ++dataWrites;
            sent.push_back(value);
        }
        // Testing the bit alone passes over the erase command 0x1 and the checksum command 0x4 at
        // the same offset.
        if (offset == 12 && (value & 0x2))
            programAfter.push_back(dataWrites);
    }
    EXPECT_EQ(programAfter, std::vector<int>{256});
    ASSERT_EQ(sent.size(), 300u);
    EXPECT_EQ(sent[0], image[1]);
    EXPECT_EQ(sent[298], image[299]);
    EXPECT_EQ(sent[299], 0xFFu);
}

// A mismatch repeats erase, data and checksum, up to three attempts. The first two answers, 0 and
// 7, differ from the sum 6 and the third matches.
TEST_F(FlashUpdaterTest, Cyclone3RunsTheWholeSequenceAgainAfterAChecksumMismatch)
{
    const std::vector<uint8_t> image = {1, 2, 3};
    board.checksums = {0, 7, Sum(image)};
    EXPECT_EQ(RunFirmwareUpdate(0, Image(image)), 0);
    EXPECT_EQ(WritesTo(12), (std::vector<uint32_t>{1, 4, 1, 4, 1, 4}));
    // Three attempts of three data writes: two image bytes and the closing 0xFF each time.
    EXPECT_EQ(WritesTo(20).size(), 9u);

    // Three mismatches: the last attempt's code.
    board = FakeBoard();
    // The new FakeBoard was assigned into the same object, so g_board still points at it and the
    // recorded writes start from none. That is why six command writes are expected below and not
    // twelve.
    board.checksums = {0, 0, 0};
    EXPECT_EQ(RunFirmwareUpdate(0, Image(image)), ERROR_EEPROM_CHECKSUM_FAILED);
    EXPECT_EQ(WritesTo(12).size(), 6u);
}

// A device that stays busy must end in an error and not hang the caller. The wait after the erase
// fails, so an attempt does not get as far as sending data.
TEST_F(FlashUpdaterTest, Cyclone3BusyWaitIsBounded)
{
    board.busy = true;
    EXPECT_EQ(RunFirmwareUpdate(0, Image({1, 2})), ERROR_EEPROM_ERASE_FAILED);
    // 3 attempts, each 10000 busy reads 10 ms apart, nothing but the erase.
    EXPECT_EQ(g_pauses.size(), 30000u);
    EXPECT_EQ(g_pauses.front(), 10u);
    // The busy register reads 0x80, and setting the erase bit in it gives 0x81.
    EXPECT_EQ(WritesTo(12), (std::vector<uint32_t>{0x81, 0x81, 0x81}));  // read-modify-write of a busy register
    EXPECT_TRUE(WritesTo(20).empty());
}

// The image is one and a half sectors long, which covers a full sector and a shorter last one. Bit
// reversal turns 0x01 into 0x80 and 0x0F into 0xF0.
TEST_F(FlashUpdaterTest, AvalonErasesAndWritesSectorBySectorBitReversed)
{
    // Lower case on purpose of the case: the choice of updater has to work whatever the case of
    // the name.
    SetName("orvan-5220-power-8");
    std::vector<uint8_t> image(0x18000, 0x0F);
    // The first byte of each sector differs from the fill, so data written to the wrong sector or
    // shifted by a byte does not pass.
    image[0] = 0x01;
    image[0x10000] = 0x01;
    EXPECT_EQ(RunFirmwareUpdate(0, Image(image)), 0);
    // The sector number sits from bit 8 upwards beside the command value 2: sector 0 gives 0x002
    // and sector 1 gives 0x102.
    EXPECT_EQ(WritesTo(0x100000C), (std::vector<uint32_t>{0x002, 0x102}));
    // The second write carries only what is left of the image, 0x18000 - 0x10000 = 0x8000 bytes.
    EXPECT_EQ(board.flashWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x10000}, {0x10000, 0x8000}}));
    EXPECT_EQ(board.flash[0], 0x80);
    EXPECT_EQ(board.flash[1], 0xF0);
    EXPECT_EQ(board.flash[0x10000], 0x80);
    EXPECT_EQ(board.flash[0x17FFF], 0xF0);
    EXPECT_EQ(board.flash[0x18000], 0xEE);  // beyond the image: untouched
    // Every request went to BAR 3 or the flash; none to the BAR 1 handshake.
    for (const auto& request : RecordingTransport::Requests()) {
        if (request.code == ORVAN_BAR_SET || request.code == ORVAN_BAR_GET) {
            EXPECT_EQ(request.sent.data.bar.bar, 3u);
        }
    }
}

// Covers an erase that does not finish, a read-back that differs and a board without a handle. The
// first two are tried three times before their code is returned.
TEST_F(FlashUpdaterTest, AvalonFailures)
{
    SetName("ORVAN-3100-dLV-32-D");
    const std::string file = Image(std::vector<uint8_t>(0x100, 0x33));
    // An erase that never ends: 100 status reads per attempt, 99 pauses of 100 ms between them.
    board.eraseStatus = 1;
    EXPECT_EQ(RunFirmwareUpdate(0, file), 541);
    // No pause follows the last status read of an attempt, so 100 reads have 99 pauses and three
    // attempts have 297.
    EXPECT_EQ(g_pauses.size(), 3u * 99u);
    EXPECT_EQ(g_pauses.front(), 100u);
    EXPECT_TRUE(board.flashWrites.empty());

    // Also puts eraseStatus back to 0, so the erase succeeds and the update reaches the
    // verification.
    board = FakeBoard();
    board.corruptReadBack = true;
    EXPECT_EQ(RunFirmwareUpdate(0, file), ERROR_EEPROM_CHECKSUM_FAILED);
    // One write per attempt: the image fits in one sector, and the failed comparison starts the
    // next attempt with a new write.
    EXPECT_EQ(board.flashWrites.size(), 3u);

    // Drops the requests of the two cases above, so the emptiness check speaks for the next call
    // alone.
    RecordingTransport::Clear();
    BoardProps[0].handle = kInvalidDevHandle;
    EXPECT_EQ(RunFirmwareUpdate(0, file), ERR_INVALID_BOARD_NO);
    EXPECT_TRUE(RecordingTransport::Requests().empty());
}

// The file is checked before the board is touched, since an erase followed by a refused file would
// leave the board without firmware. The last case shows that the same file passes once the
// expected identity fits.
TEST_F(FlashUpdaterTest, AFileThatIsNotTheRightOneNeverReachesTheFlash)
{
    const std::string file = Image({1, 2, 3});
    // The link points at a usable image, and the update still answers as if no file were there.
    std::filesystem::create_symlink(file, root / "link.rbf");
    WriteFile(root / "empty.rbf", "");
    std::filesystem::create_directories(root / "folder.rbf");
    // Size first, then an optional checksum. The file has 3 bytes with the sum 6, so this one
    // fails on its size and the next, with the right size, on its sum.
    const FirmwareIdentity wrongSize{4, std::nullopt};
    const FirmwareIdentity wrongSum{3, 5};
    const FirmwareIdentity right{3, 6};
    // A null expected identity leaves only the checks of the file itself. An empty file is
    // reported as a file error, the other unusable paths as not found.
    const struct {
        std::string path;
        const FirmwareIdentity* expected;
        int32_t rc;
    } cases[] = {
        {(root / "missing.rbf").string(), nullptr, WARNING_FIRMWARE_FILE_NOT_FOUND},
        {(root / "link.rbf").string(), nullptr, WARNING_FIRMWARE_FILE_NOT_FOUND},
        {(root / "folder.rbf").string(), nullptr, WARNING_FIRMWARE_FILE_NOT_FOUND},
        {(root / "empty.rbf").string(), nullptr, ERROR_FIRMWARE_FILE_ERROR},
        {file, &wrongSize, ERROR_FIRMWARE_FILE_ERROR},
        {file, &wrongSum, ERROR_FIRMWARE_FILE_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunFirmwareUpdate(0, c.path, c.expected), c.rc) << c.path;
        EXPECT_TRUE(RecordingTransport::Requests().empty()) << c.path;
    }
    // The device's own checksum has to agree as well: 1 + 2 + 3 = 6.
    board.checksums = {6};
    EXPECT_EQ(RunFirmwareUpdate(0, file, &right), 0);
    EXPECT_FALSE(RecordingTransport::Requests().empty());
}

// The file does not exist and the result is still 0, which shows that the simulator branch comes
// before the file is looked at.
TEST_F(FlashUpdaterTest, NothingIsReadOrWrittenOnTheSimulator)
{
    SimulationActive = true;
    EXPECT_EQ(RunFirmwareUpdate(0, (root / "missing.rbf").string()), 0);
    // The flag is global. It is put back before the last check so that later tests in this program
    // see it off.
    SimulationActive = false;
    EXPECT_TRUE(RecordingTransport::Requests().empty());
}

#include "../../../tests/unit_support/simulated_boards.h"

namespace {

// Revisions are hexadecimal. The four KEYs of 020D5202 include two for version 102, told apart by
// their file names and by the recommended FWRevision of the second. Size 4 and Checksum A fit the
// bytes ExtractToScratch writes, while Size 99 cannot.
constexpr const char* kListing = R"(<FirmwareListing>
  <KEY><BaseModel>020D5202</BaseModel><BaseVersion>100</BaseVersion>
    <History FWRevision="0100"><FileName>fw/k100.rbf</FileName></History></KEY>
  <KEY><BaseModel>020D5202</BaseModel><BaseVersion>105</BaseVersion>
    <History FWRevision="0105"><FileName>fw/k105.rbf</FileName></History></KEY>
  <KEY><BaseModel>020D5202</BaseModel><BaseVersion>102</BaseVersion>
    <History FWRevision="0101"><FileName>fw/early_0101.rbf</FileName></History></KEY>
  <KEY><BaseModel>020D5202</BaseModel><BaseVersion>102</BaseVersion><FWRevision>0102</FWRevision>
    <History FWRevision="0101"><FileName>fw/late_0101.rbf</FileName></History>
    <History FWRevision="0102" Size="4" Checksum="A"><FileName>fw/late_0102.rbf</FileName>
      <Replace Target="__API_XML/BoardInfo/FWRevision">0102</Replace>
      <Replace Target="__api_xml/baseeeprom/BoardInfo/Note/@Rev">2</Replace></History></KEY>
  <KEY><BaseModel>02000001</BaseModel><BaseVersion></BaseVersion>
    <History FWRevision="12"><FileName>fw/h12.rbf</FileName></History>
    <History FWRevision="15"><FileName>fw/first15.rbf</FileName></History>
    <History FWRevision="15"><FileName>fw/second15.rbf</FileName></History></KEY>
  <KEY><BaseModel>02000002</BaseModel><BaseVersion>0</BaseVersion>
    <History FWRevision="16" Size="99"><FileName>fw/wrongsize.rbf</FileName></History></KEY>
</FirmwareListing>)";

// Starts with revision 0100 and Rev 1, so both replacements of late_0102 leave a visible change.
constexpr const char* kBaseDocument =
    "<E2PromData><BoardInfo><FWRevision>0100</FWRevision><Note Rev=\"1\"/></BoardInfo></E2PromData>";

std::vector<std::string> g_extracted;  // entry names asked for
std::string g_extractFolder;

// Writes the four bytes 1 2 3 4 (sum 0xA) as the copy of any entry.
int32_t ExtractToScratch(const std::string& folder, const std::string& fileName, std::string& path)
{
    g_extracted.push_back(folder + "/" + fileName);
    path = g_extractFolder + "/copy.rbf";
    // The length is given explicitly because the bytes are data, not text. The temporary stream
    // closes at the end of the statement, so the file is complete when the caller opens it.
    std::ofstream(path, std::ios::binary) << std::string("\x01\x02\x03\x04", 4);
    return 0;
}

// Drives the firmware items through the string calls on simulated boards, with kListing in the
// document cache and ExtractToScratch in place of the real extraction. g_extracted shows which
// entry was chosen, or that none was.
class FirmwareItemsTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        // The cache is one shared instance, created only if none exists and released in TearDown
        // so that the listing does not reach other tests.
        if (!DocumentCache::Exists())
            DocumentCache::CreateInstance();
        auto listing = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(listing->load_string(kListing));
        DocumentCache::Instance().firmwareListing.setDocument(listing);
        for (int b = 0; b < kBoards; ++b)
            BoardProps[b].open = 1;
        // Version 0x103 is in no KEY and lies between 102 and 105, so the lookup has to fall back
        // to a lower version.
        SetIdentity(0, 0x020D5202, 0x103, 0x0100);
        // Version 0 meets the KEY with the empty BaseVersion, and 0x15 is already its highest
        // revision.
        SetIdentity(1, 0x02000001, 0, 0x15);
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(kBaseDocument));
        Board(0)->setBaseE2PromXML(document, E2PROM_SOURCE_SIMULATION);
        g_extracted.clear();
        g_extractFolder = root.string();
        SetFirmwareExtractor(ExtractToScratch);
    }
    void TearDown() override
    {
        SetFirmwareExtractor(nullptr);
        DocumentCache::ReleaseInstance();
        SimulatedBoardsTest::TearDown();
    }

    static void SetIdentity(int b, uint32_t model, uint32_t version, uint32_t installed)
    {
        BoardProps[b].identity.baseModelId = static_cast<int32_t>(model);
        BoardProps[b].identity.baseVersion = static_cast<int32_t>(version);
        // The lookup reads the installed revision from boardIdLow.
        BoardProps[b].identity.boardIdLow = static_cast<int32_t>(installed);
    }

    static std::string BaseDocument() { return xpugi::document_to_string(*Board(0)->getBaseE2PromXML().document, false); }

    static std::string Get(const char* target, const char* item, int32_t& rc)
    {
        std::string result;
        rc = InternalGetParamStruct_str(target, item, result);
        return result;
    }
};

} // namespace

// Runs the lookup alone, without extraction or flash. It picks the KEY with the highest version
// not above the board's, then a History in it by recommended, highest or exactly wanted revision.
TEST_F(FirmwareItemsTest, FindFirmwareFileChoosesKeyAndHistory)
{
    // An empty fileName with rc 0 means that there is nothing to write. That holds for a board
    // that is up to date and also for an exact revision the KEY lacks, where latest is 0.
    const struct {
        int board;
        uint32_t version;  // the board's model version
        uint32_t installed;
        uint32_t wanted;
        bool exact;
        bool force;
        int32_t rc;
        const char* fileName;
        uint32_t latest;
    } cases[] = {
        // 0x103 takes the later of the two KEYs of 0x102 and its recommended revision.
        {0, 0x103, 0x100, 0, false, false, 0, "fw/late_0102.rbf", 0x102},
        // An equal version takes the first equal KEY at once.
        {0, 0x102, 0x100, 0, false, false, 0, "fw/early_0101.rbf", 0x101},
        {0, 0x102, 0x101, 0, false, false, 0, "", 0x101},
        {0, 0x102, 0x101, 0, false, true, 0, "fw/early_0101.rbf", 0x101},
        // The recommended revision is written even when not above the installed one.
        {0, 0x103, 0x200, 0, false, false, 0, "fw/late_0102.rbf", 0x102},
        {0, 0x0FF, 0x100, 0, false, false, WARNING_FIRMWARE_REVISION_NOT_FOUND, "", 0},
        // Histories 0x12, 0x15, 0x15 without a recommended revision: the first 0x15.
        {1, 0, 0x10, 0, false, false, 0, "fw/first15.rbf", 0x15},
        {1, 0, 0x15, 0, false, false, 0, "", 0x15},
        {1, 0, 0x15, 0, false, true, 0, "fw/first15.rbf", 0x15},
        {1, 0, 0x16, 0x15, true, false, 0, "fw/first15.rbf", 0x15},
        {1, 0, 0x10, 0x99, true, false, 0, "", 0},
    };
    for (const auto& c : cases) {
        SetIdentity(c.board, c.board == 0 ? 0x020D5202 : 0x02000001, c.version, c.installed);
        // A value other than empty on entry, so the rows expecting an empty name prove that the
        // lookup clears it.
        std::string fileName = "x";
        uint32_t latest = 0;
        pugi::xml_node history;
        EXPECT_EQ(FindFirmwareFile(c.board, "Base", c.wanted, c.exact, c.force, fileName, latest, history), c.rc)
            << c.board << " " << c.version << " " << c.installed;
        EXPECT_EQ(fileName, c.fileName) << c.board << " " << c.version << " " << c.installed;
        EXPECT_EQ(latest, c.latest) << c.board << " " << c.version << " " << c.installed;
        // The History node comes back exactly when a file name does.
        EXPECT_EQ(static_cast<bool>(history), *c.fileName != '\0');
    }
    std::string fileName;
    uint32_t latest = 0;
    pugi::xml_node history;
    BoardProps[1].identity.baseModelId = 0x0ABCDEF0;
    EXPECT_EQ(FindFirmwareFile(1, "Base", 0, false, false, fileName, latest, history), WARNING_FIRMWARE_MODEL_NOT_FOUND);
    EXPECT_EQ(FindFirmwareFile(129, "Base", 0, false, false, fileName, latest, history), ERR_BOARD_NOT_FOUND);
}

// Covers the items that only read the listing, and the update requests refused before anything is
// extracted.
TEST_F(FirmwareItemsTest, CheckRevisionAndFileListItems)
{
    int32_t rc = 0;
    EXPECT_EQ(Get("BoardId0/Base", "FWCheck", rc), "<?xml version=\"1.0\"?><Firmware InstalledVersion=\"0100\" "
                                                   "LatestVersion=\"0102\" FileName=\"fw/late_0102.rbf\"/>");
    EXPECT_EQ(rc, WARNING_INSTALLED_OLDER);
    // 0x0103 is above the recommended 0x0102, which turns the answer from older to newer.
    SetIdentity(0, 0x020D5202, 0x103, 0x0103);
    Get("BoardId0/Base", "FWCheck", rc);
    EXPECT_EQ(rc, WARNING_INSTALLED_NEWER);
    // No KEY of the model: the installed revision alone.
    EXPECT_EQ(Get("BoardId1/Con", "FWCheck", rc), "<?xml version=\"1.0\"?><Firmware InstalledVersion=\"0015\"/>");
    EXPECT_EQ(rc, WARNING_FIRMWARE_MODEL_NOT_FOUND);

    const std::string histories = Get("BoardId0/Base", "FWRevision", rc);
    EXPECT_EQ(rc, 0);
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(histories.c_str()));
    std::vector<std::string> names;
    for (const pugi::xml_node h : parsed.child("Histories").children("History"))
        names.push_back(h.child_value("FileName"));
    // Only the Histories of the chosen KEY are listed. early_0101 belongs to the other KEY of
    // version 102 and stays out.
    EXPECT_EQ(names, (std::vector<std::string>{"fw/late_0101.rbf", "fw/late_0102.rbf"}));
    Get("BoardId1/Con", "FWRevision", rc);
    EXPECT_EQ(rc, WARNING_FIRMWARE_MODEL_NOT_FOUND);

    const std::string files = Get("firmwarelisting", "FileList", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(files.find("<FileList><File>fw/k100.rbf</File><File>fw/k105.rbf</File>"), files.find("<FileList>"));
    EXPECT_NE(files.find("<File>fw/wrongsize.rbf</File></FileList>"), std::string::npos);

    // The text is neither a hexadecimal revision nor a file in the listing.
    EXPECT_EQ(InternalSetParamStruct_str("BoardId0/Base", "FWUpdate", "xyz"), ERR_PARAM_INVALID);
    Get("BoardId0/Base", "FWUpdate", rc);
    EXPECT_EQ(rc, ERR_COMMAND_NOT_ALLOWED);
    EXPECT_EQ(InternalSetParamStruct_str("BoardIdAll/Base", "FWUpdate", ""), ERR_INVALID_BOARD_NO);
    EXPECT_TRUE(g_extracted.empty());
}

// On the simulator the flash is left alone, but choosing, extracting and applying the replacements
// still run. The board's document in memory therefore shows the new revision.
TEST_F(FirmwareItemsTest, UpdateFromTheListingAppliesItsReplacementsInMemory)
{
    EXPECT_EQ(InternalSetParamStruct_str("BoardId0/Base", "FWUpdate", ""), 0);
    EXPECT_EQ(g_extracted, std::vector<std::string>{"firmware/fw/late_0102.rbf"});
    EXPECT_FALSE(std::filesystem::exists(root / "copy.rbf"));  // the copy is removed
    // The second target writes its prefix in lower case and names a part and an attribute. Rev 2
    // shows that this form is resolved too.
    EXPECT_EQ(BaseDocument(), "<?xml version=\"1.0\"?><E2PromData><BoardInfo><FWRevision>0102</FWRevision>"
                              "<Note Rev=\"2\"/></BoardInfo><Source>Simulation</Source></E2PromData>");
    // Nothing to update: the highest revision is installed, no recommendation.
    g_extracted.clear();
    EXPECT_EQ(InternalSetParamStruct_str("BoardId1/Base", "FWUpdate", ""), 0);
    EXPECT_TRUE(g_extracted.empty());
    // An exact revision the KEY does not have writes nothing.
    EXPECT_EQ(InternalSetParamStruct_str("BoardId1/Base", "FWUpdate", "99"), WARNING_FIRMWARE_FILE_NOT_FOUND);
    EXPECT_TRUE(g_extracted.empty());
    // A listing file by its name, whatever the board's model.
    EXPECT_EQ(InternalSetParamStruct_str("BoardId1/Base", "FWUpdate", "fw/h12.rbf"), 0);
    EXPECT_EQ(g_extracted, std::vector<std::string>{"firmware/fw/h12.rbf"});
}

TEST_F(FirmwareItemsTest, AListingFileOfTheWrongSizeIsRefusedBeforeTheFlash)
{
    RecordingTransport transport;
    SetIdentity(1, 0x02000002, 0, 0x10);
    // The simulator would answer before the file is checked, so the flash path has to be real
    // here. The recording transport stands in for the device.
    SimulationActive = false;
    EXPECT_EQ(InternalSetParamStruct_str("BoardId1/Base", "FWUpdate", "force"), ERROR_FIRMWARE_FILE_ERROR);
    EXPECT_EQ(g_extracted, std::vector<std::string>{"firmware/fw/wrongsize.rbf"});
    EXPECT_TRUE(RecordingTransport::Requests().empty());
    // The extracted copy is removed after a failed update as well.
    EXPECT_FALSE(std::filesystem::exists(root / "copy.rbf"));
    SimulationActive = true;
}

// A failing replacement does not stop the ones after it, and the code returned is that of the
// first failure. The second entry is applied although the first one is unknown.
TEST_F(FirmwareItemsTest, ReplacementsReportTheFirstFailure)
{
    pugi::xml_document history;
    ASSERT_TRUE(history.load_string(R"(<History>
        <Replace Target="Bogus/FWRevision">1</Replace>
        <Replace Target="__API_XML/BoardInfo/FWRevision">0777</Replace>
        <Replace Target="__API_XMLnoslash">1</Replace>
        <Replace>1</Replace></History>)"));
    EXPECT_EQ(ApplyFirmwareReplacements(0, "Base", history.child("History")), ERR_TARGET_UNKNOWN);
    EXPECT_NE(BaseDocument().find("<FWRevision>0777</FWRevision>"), std::string::npos);
    // One replacement at a time, so the code of each kind of failure is seen without an earlier
    // one covering it.
    const struct {
        const char* target;
        const char* part;
        int32_t rc;
    } cases[] = {
        {"__API_XMLnoslash", "Base", ERR_PARAM_INVALID},
        {"__API_XML/BoardInfo/Missing", "Base", ERR_INTERNAL_ERROR},
        {"__API_XML/Nowhere/FWRevision", "Base", ERR_INTERNAL_ERROR},
        {"__API_XML/BoardInfo/FWRevision", "Front", ERR_TARGET_UNKNOWN},
        {"__API_XML/BoardInfo/FWRevision", "Con", ERR_INTERNAL_ERROR},  // the board has no connector document
        {"", "Base", ERR_INTERNAL_ERROR},
    };
    for (const auto& c : cases) {
        pugi::xml_document one;
        pugi::xml_node replace = one.append_child("History").append_child("Replace");
        // An empty target in the table stands for a Replace without the attribute.
        if (*c.target)
            replace.append_attribute("Target") = c.target;
        EXPECT_EQ(ApplyFirmwareReplacements(0, c.part, one.child("History")), c.rc) << c.target << " " << c.part;
    }
}
