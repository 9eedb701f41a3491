// The firmware items, the listing lookup and the flash updaters of both
// board generations (against the recording transport, simulation off).

#include "../../tests/unit_support/board_records.h"
#include "../../tests/unit_support/recording_transport.h"
#include "../../tests/unit_support/scratch_env.h"

#include "ApiErrorCodes.h"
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
void CountPause(uint32_t ms) { g_pauses.push_back(ms); }

// A board's registers and flash behind the recording transport.
struct FakeBoard {
    // Reply looks values up with operator[], so a register that was never written reads as 0.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> registers;  // (bar, offset) -> value
    // The BAR is left out of each entry, so WritesTo cannot tell equal offsets on two BARs apart.
    std::vector<std::pair<uint32_t, uint32_t>> writes;            // (offset, value) of every register write
    // Once the queue is empty, further reads of the register answer 0, so a test queues one value
    // for each attempt it expects.
    std::deque<uint32_t> checksums;                               // answers of register 16, one per read
    bool busy = false;                                            // BAR 1 register 12 bit 7
    uint32_t eraseStatus = 0;                                     // BAR 3 0x1000000
    // Two sectors of 0x10000 bytes. Reply copies by the offset and size in the request, so the
    // image of a test must fit in here. The 0xEE filler shows which bytes an update left alone.
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x20000, 0xEE);
    std::vector<std::pair<uint32_t, uint32_t>> flashWrites;       // (offset, size)
    bool corruptReadBack = false;
};
// Reply is a plain function and has no fixture to look into, so it reaches the current board
// through this pointer. Assigning a new FakeBoard to the fixture's member keeps the pointer valid,
// because the object stays in place.
FakeBoard* g_board = nullptr;

// Answers a request in place, as the driver would. Codes without a branch here succeed with their
// data unchanged.
bool Reply(uint32_t code, orvan_ioctl_packet& packet)
{
    FakeBoard& board = *g_board;
    packet.status = ApiSuccess;
    if (code == ORVAN_BAR_SET) {
        board.writes.emplace_back(packet.data.bar.offset, packet.data.bar.value);
        board.registers[{packet.data.bar.bar, packet.data.bar.offset}] = packet.data.bar.value;
    } else if (code == ORVAN_BAR_GET) {
        const uint32_t offset = packet.data.bar.offset;
        uint32_t value = 0;
        if (packet.data.bar.bar == 1 && offset == 12) {
            // The answer comes from the flag and not from the value last written. With busy set, a
            // read gives 0x80, and adding the erase bit makes the 0x81 that the busy test expects.
            value = board.busy ? 0x80 : 0;  // commands clear themselves
        } else if (packet.data.bar.bar == 1 && offset == 16) {
            if (!board.checksums.empty()) {
                value = board.checksums.front();
                board.checksums.pop_front();
            }
        } else if (packet.data.bar.bar == 3 && offset == 0x1000000) {
            value = board.eraseStatus;
        } else {
            value = board.registers[{packet.data.bar.bar, offset}];
        }
        packet.data.bar.value = value;
    } else if (code == ORVAN_AVALON_WRITE_FIRMWARE_FLASH) {
        // The request carries the caller's buffer as an integer address; it is valid here because
        // the transport runs in the same process.
        const auto* data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(packet.data.flash.address));
        board.flashWrites.emplace_back(packet.data.flash.flashOffset, packet.data.flash.size);
        std::memcpy(board.flash.data() + packet.data.flash.flashOffset, data, packet.data.flash.size);
    } else if (code == ORVAN_AVALON_READ_FIRMWARE_FLASH) {
        auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(packet.data.flash.address));
        std::memcpy(data, board.flash.data() + packet.data.flash.flashOffset, packet.data.flash.size);
        // Flips one bit in the caller's copy only. The stored flash stays correct, so just the
        // comparison after the write can fail.
        if (board.corruptReadBack)
            data[0] ^= 1;
    }
    return true;
}

class FlashUpdaterTest : public ScratchEnvTest {
protected:
    // The sleeper, the reply function and BoardProps are global state, so TearDown has to undo
    // what is set here. Board 0 needs a handle, since an update with kInvalidDevHandle ends in
    // ERR_INVALID_BOARD_NO before any request.
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        g_board = &board;
        g_pauses.clear();
        SetFirmwareSleeper(CountPause);
        RecordingTransport::Reply(Reply);
        BoardProps[0].handle = fake_transport::kFirstHandle;
        // The board name decides which flash updater runs. This one leads to the BAR 1 register
        // handshake; the Avalon tests replace it before they start the update.
        SetName("ORVAN-7402-dACC");
    }
    void TearDown() override
    {
        SetFirmwareSleeper(nullptr);
        InitBoardProp(BoardProps[0]);
        g_board = nullptr;
        ScratchEnvTest::TearDown();
    }

    static void SetName(const char* name)
    {
        std::snprintf(BoardProps[0].identity.boardName, sizeof BoardProps[0].identity.boardName, "%s", name);
    }

    // The file name is fixed, so a test works with one image at a time.
    std::string Image(const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path file = root / "fw.rbf";
        WriteFile(file, std::string(bytes.begin(), bytes.end()));
        return file.string();
    }

    // Plain sum of all the bytes, the first included, modulo 2^32: {1, 2, 3} gives 6. An update
    // passes when register 16 answers this value.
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

TEST_F(FlashUpdaterTest, Cyclone3SendsTheImageFromItsSecondByteAndEndsWithFF)
{
    // With a single byte there is no second one to start from, so the closing 0xFF is the whole
    // data stream. The checksum still covers the 0x5A.
    const std::vector<uint8_t> one = {0x5A};
    board.checksums = {0x5A};
    EXPECT_EQ(RunFirmwareUpdate(0, Image(one)), 0);
    EXPECT_EQ(WritesTo(20), std::vector<uint32_t>{0xFF});
    // Erase, start of data, end of data, checksum: in that order.
    EXPECT_EQ(WritesTo(12), (std::vector<uint32_t>{0x1, 0x4}));
    EXPECT_EQ(WritesTo(8).size(), 2u);
    // The busy bit reads clear at once, so none of the 10 ms busy pauses shows up among these.
    EXPECT_EQ(g_pauses, (std::vector<uint32_t>{1, 1}));
}

TEST_F(FlashUpdaterTest, Cyclone3ProgramsAPageAfterEvery256Bytes)
{
    std::vector<uint8_t> image(300);
    // Neighbouring bytes differ, so a stream shifted by one would show: image[1] is 7, and
    // image[299] is 2093 modulo 256, which is 45.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    board.checksums = {Sum(image)};
    ASSERT_EQ(RunFirmwareUpdate(0, Image(image)), 0);
    // Bit 1 of register 12 once, right after the data write of index 255.
    int dataWrites = 0;
    // Holds the number of data writes seen so far at each page command, which ties the command to
    // its place in the stream.
    std::vector<int> programAfter;
    std::vector<uint32_t> sent;
    for (const auto& [offset, value] : board.writes) {
        if (offset == 20) {
            ++dataWrites;
            sent.push_back(value);
        }
        if (offset == 12 && (value & 0x2))
            programAfter.push_back(dataWrites);
    }
    // The last 44 of the 300 data writes do not fill a page and get no page command of their own.
    EXPECT_EQ(programAfter, std::vector<int>{256});
    ASSERT_EQ(sent.size(), 300u);
    EXPECT_EQ(sent[0], image[1]);
    EXPECT_EQ(sent[298], image[299]);
    EXPECT_EQ(sent[299], 0xFFu);
}

TEST_F(FlashUpdaterTest, Cyclone3RunsTheWholeSequenceAgainAfterAChecksumMismatch)
{
    const std::vector<uint8_t> image = {1, 2, 3};
    // The sum is 6, so the answers 0 and 7 fail two attempts and the third passes. Each attempt
    // sends three data bytes (2, 3, 0xFF), nine in all.
    board.checksums = {0, 7, Sum(image)};
    EXPECT_EQ(RunFirmwareUpdate(0, Image(image)), 0);
    EXPECT_EQ(WritesTo(12), (std::vector<uint32_t>{1, 4, 1, 4, 1, 4}));
    EXPECT_EQ(WritesTo(20).size(), 9u);

    // Three mismatches: the last attempt's code.
    board = FakeBoard();
    // The fresh board also dropped the writes of the first run, so the six writes counted below
    // are two for each of three attempts.
    board.checksums = {0, 0, 0};
    EXPECT_EQ(RunFirmwareUpdate(0, Image(image)), ERROR_EEPROM_CHECKSUM_FAILED);
    EXPECT_EQ(WritesTo(12).size(), 6u);
}

TEST_F(FlashUpdaterTest, Cyclone3BusyWaitIsBounded)
{
    // Nothing in Reply clears this flag, so only the updater's own limit can end the wait.
    board.busy = true;
    EXPECT_EQ(RunFirmwareUpdate(0, Image({1, 2})), ERROR_EEPROM_ERASE_FAILED);
    // 3 attempts, each 10000 busy reads 10 ms apart, nothing but the erase.
    EXPECT_EQ(g_pauses.size(), 30000u);
    EXPECT_EQ(g_pauses.front(), 10u);
    EXPECT_EQ(WritesTo(12), (std::vector<uint32_t>{0x81, 0x81, 0x81}));  // read-modify-write of a busy register
    EXPECT_TRUE(WritesTo(20).empty());
}

TEST_F(FlashUpdaterTest, AvalonErasesAndWritesSectorBySectorBitReversed)
{
    SetName("orvan-5220-power-8");
    // One and a half sectors, so the second write is a partial one. The values are not symmetric
    // in their bits: 0x01 must arrive as 0x80 and 0x0F as 0xF0.
    std::vector<uint8_t> image(0x18000, 0x0F);
    image[0] = 0x01;
    image[0x10000] = 0x01;
    EXPECT_EQ(RunFirmwareUpdate(0, Image(image)), 0);
    // One erase command for each sector touched; the second sector adds 0x100 to the value.
    EXPECT_EQ(WritesTo(0x100000C), (std::vector<uint32_t>{0x002, 0x102}));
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

TEST_F(FlashUpdaterTest, AvalonFailures)
{
    SetName("ORVAN-3100-dLV-32-D");
    const std::string file = Image(std::vector<uint8_t>(0x100, 0x33));
    // An erase that never ends: 100 status reads per attempt, 99 pauses of 100 ms between them.
    board.eraseStatus = 1;
    EXPECT_EQ(RunFirmwareUpdate(0, file), 541);
    // The last status read of an attempt is not followed by a pause, hence 99 and not 100 for each
    // of the three attempts.
    EXPECT_EQ(g_pauses.size(), 3u * 99u);
    EXPECT_EQ(g_pauses.front(), 100u);
    EXPECT_TRUE(board.flashWrites.empty());

    board = FakeBoard();
    board.corruptReadBack = true;
    EXPECT_EQ(RunFirmwareUpdate(0, file), ERROR_EEPROM_CHECKSUM_FAILED);
    // The 0x100 bytes fit in one sector, so an attempt makes one flash write, and a failed
    // comparison repeats the attempt up to three times.
    EXPECT_EQ(board.flashWrites.size(), 3u);

    // Drops the requests of the runs above, so that the empty list below speaks for the invalid
    // handle alone.
    RecordingTransport::Clear();
    BoardProps[0].handle = kInvalidDevHandle;
    EXPECT_EQ(RunFirmwareUpdate(0, file), ERR_INVALID_BOARD_NO);
    EXPECT_TRUE(RecordingTransport::Requests().empty());
}

TEST_F(FlashUpdaterTest, AFileThatIsNotTheRightOneNeverReachesTheFlash)
{
    const std::string file = Image({1, 2, 3});
    std::filesystem::create_symlink(file, root / "link.rbf");
    WriteFile(root / "empty.rbf", "");
    std::filesystem::create_directories(root / "folder.rbf");
    // Each wrong identity differs in one point: this one in the size, with no sum given, the next
    // in the sum, with the size correct.
    const FirmwareIdentity wrongSize{4, std::nullopt};
    const FirmwareIdentity wrongSum{3, 5};
    const FirmwareIdentity right{3, 6};
    // A null identity leaves only the checks on the file itself. The link points to a good image
    // and is still answered like a missing file.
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
    // The counterpart to the refused cases: the same file with the matching identity does reach
    // the board, so the empty request lists above mean something.
    board.checksums = {6};
    EXPECT_EQ(RunFirmwareUpdate(0, file, &right), 0);
    EXPECT_FALSE(RecordingTransport::Requests().empty());
}

TEST_F(FlashUpdaterTest, NothingIsReadOrWrittenOnTheSimulator)
{
    // The missing file would give WARNING_FIRMWARE_FILE_NOT_FOUND on a real board, so the 0 shows
    // that the path is not even looked at. The flag is global and goes back to false before the
    // test ends.
    SimulationActive = true;
    EXPECT_EQ(RunFirmwareUpdate(0, (root / "missing.rbf").string()), 0);
    SimulationActive = false;
    EXPECT_TRUE(RecordingTransport::Requests().empty());
}
