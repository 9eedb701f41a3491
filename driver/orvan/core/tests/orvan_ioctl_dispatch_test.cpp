// The request path as a client sees it, the name table and the general,
// OS-test and ignored rows.
#include "driver_fixture.hpp"

#include "orvan_driver_version.h"

#include <array>
#include <stdexcept>

namespace orvan::test {
namespace {

// Starts a board and opens a file on it for each test, so the tests begin where a client would
// send its first request.
class RequestPath : public DriverTest {
protected:
    RequestPath() : dev(AddStarted()), file(OpenBoard(dev)) {}
    // Must stay declared before file: members are initialised in declaration order, and the
    // initialiser of file uses dev.
    host::HostDevice& dev;
    host::HostFile* file;
};

TEST_F(RequestPath, BuffersOfTheWrongSizeFailAndTheCallerKeepsItsPacket)
{
    struct Case {
        size_t inLength;
        t_status status;
        const char* line;
    };
    // The two lengths fail at different places. 33 bytes pass the retrieval, which only asks for a
    // minimum, and are refused by the check for the exact size; 31 bytes already fail the
    // retrieval. Command 2236420 is 0x222004, ORVAN_SAY_HELLO.
    for (const Case& c : {Case{33, ORVAN_STATUS_UNSUCCESSFUL,
                               "ioctl: input buffer size (33) is not what's expected (32) (command 2236420)"},
                          Case{31, ORVAN_STATUS_BUFFER_TOO_SMALL,
                               "WdfRequestRetrieveInputBuffer() failed (status c0000023, command 2236420)"}}) {
        // 40 bytes, so that the 33-byte case still lies inside the array. The fill value makes any
        // write visible.
        std::array<uint8_t, 40> buffer;
        buffer.fill(0xA5);
        const std::array<uint8_t, 40> before = buffer;
        // The same buffer serves as input and output, as with a real client; a reply copied back
        // in spite of the failure would change it.
        const host::IoctlResult result =
            dev.Ioctl(file, ORVAN_SAY_HELLO, buffer.data(), c.inLength, buffer.data(), 32, thread);
        EXPECT_EQ(result.status, c.status);
        // The failed request still reports 32 bytes, so this number does not tell whether a reply
        // arrived.
        EXPECT_EQ(result.information, 32u);
        EXPECT_FALSE(result.copiedBack);
        EXPECT_EQ(buffer, before);
        EXPECT_TRUE(host.Traced(c.line)) << c.line;
    }
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_NONE);
    // Now the input is right and the output wrong: too long fails the exact check, and a missing
    // buffer fails the retrieval.
    EXPECT_EQ(dev.Ioctl(file, ORVAN_SAY_HELLO, &packet, 32, &packet, 33, thread).status, ORVAN_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(host.Traced("ioctl: output buffer size (33) is not what's expected (32) (command 2236420)"));
    EXPECT_EQ(dev.Ioctl(file, ORVAN_SAY_HELLO, &packet, 32, nullptr, 0, thread).status, ORVAN_STATUS_BUFFER_TOO_SMALL);
    // None of the refused requests reached the handler, or it would have counted a hello.
    EXPECT_EQ(orvan_device_ioctl_context(dev.Core())->hello_count, 0u);
}

TEST_F(RequestPath, CodesWithoutHandlerAreRefusedWithTheirName)
{
    // Three ways to have no handler: a code with a name but no row, function 0x815 inside the
    // range without a name, and a code outside the range. The last two are logged with the
    // fallback name.
    for (auto [code, line] : {std::pair{0x222020u, "ioctl: invalid command: 2236448 (__ORVAN_I2C_GET_BUS_OWNER__UNUSED)"},
                              std::pair{0x222054u, "ioctl: invalid command: 2236500 (humbug)"},
                              std::pair{0x230000u, "ioctl: invalid command: 2293760 (humbug)"}}) {
        orvan_ioctl_packet packet = Packet(IOCTL_DATA_NONE);
        const host::IoctlResult result = Send(dev, code, packet);
        EXPECT_EQ(result.status, ORVAN_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(result.information, 32u);
        EXPECT_FALSE(result.copiedBack);
        EXPECT_TRUE(host.Traced(line)) << line;
    }
}

TEST_F(RequestPath, AWrongDataKindIsRefusedAndTheCallerNeverSees771)
{
    orvan_ioctl_packet packet = BarPacket(1, 0);
    // The packet is otherwise a proper BAR read, so the data kind is the only reason for the
    // refusal.
    packet.kind = IOCTL_DATA_NONE;
    packet.status = 0x1234;
    const host::IoctlResult result = Send(dev, ORVAN_BAR_GET, packet);
    EXPECT_EQ(result.status, ORVAN_STATUS_NOT_IMPLEMENTED);
    // A failed request is not copied back, so the caller's status keeps the value it had before.
    // Clients must look at the request's status first and at the packet's only after success.
    EXPECT_EQ(packet.status, 0x1234u);
}

TEST_F(RequestPath, AnExceptionOfADeviceCallbackIsCaught)
{
    // The return type has to be spelled out, because a body that only throws would be deduced as
    // void. The exception leaves the simulated device in the middle of a register read and must
    // end at the dispatcher.
    boards[0]->files[2]->readHook = [](uint32_t, uint32_t&) -> bool { throw std::runtime_error("bus error"); };
    // The register file's hook is bound when the device was made: go through BAR 2.
    orvan_ioctl_packet packet = BarPacket(2, 4);
    const host::IoctlResult result = Send(dev, ORVAN_BAR_GET, packet);
    EXPECT_EQ(result.status, ORVAN_STATUS_NOT_IMPLEMENTED);
    EXPECT_TRUE(host.Traced("ioctl ORVAN_BAR_GET(2236460): exception 1 caught"));
    // The board keeps serving.
    orvan_ioctl_packet hello = Packet(IOCTL_DATA_NONE);
    EXPECT_EQ(Send(dev, ORVAN_SAY_HELLO, hello).status, ORVAN_STATUS_SUCCESS);
}

TEST_F(RequestPath, VersionTextsComeFromTheBuild)
{
    for (auto [code, text] : {std::pair{ORVAN_GET_VERSION_INFO_API_VERSION, ORVAN_DRIVER_VERSION_API},
                              std::pair{ORVAN_GET_VERSION_INFO_DESCRIPTION, "Vantelis Orvan Driver"},
                              std::pair{ORVAN_GET_VERSION_INFO_HG_REV, ORVAN_DRIVER_VERSION_REVISION},
                              std::pair{ORVAN_GET_VERSION_INFO_HG_HASH_SHORT, ORVAN_DRIVER_VERSION_HASH_SHORT},
                              std::pair{ORVAN_GET_VERSION_INFO_DKMS_VERSION, ORVAN_DRIVER_VERSION_PACKAGE}}) {
        orvan_ioctl_packet packet = Packet(IOCTL_DATA_STRING);
        // Filled with a nonzero byte, so that a reply without its terminator would not compare
        // equal.
        std::memset(packet.data.bytes, 0x55, sizeof packet.data.bytes);
        ASSERT_EQ(Send(dev, code, packet).status, ORVAN_STATUS_SUCCESS);
        EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
        EXPECT_STREQ(packet.data.string.text, text);
        // The text field has 24 bytes, which leaves 23 characters and the terminator. A longer
        // version text from the build would be answered with an error, so it is caught here.
        EXPECT_LE(std::strlen(text), 23u);
    }
    EXPECT_EQ(std::strlen(ORVAN_DRIVER_VERSION_HASH_SHORT), 12u);
}

// Calls the reply builder directly, because the real version texts do not reach the limit.
TEST(VersionReply, TwentyThreeCharactersFitTwentyFourDoNot)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_STRING);
    std::memset(packet.data.bytes, 0x55, sizeof packet.data.bytes);
    _version_string_reply(&packet, "12345678901234567890123");
    EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    EXPECT_STREQ(packet.data.string.text, "12345678901234567890123");
    EXPECT_EQ(packet.data.bytes[23], 0);
    // Written over the 23 characters of the previous reply: without clearing the rest, old text
    // would remain behind the terminator and go out to the client.
    _version_string_reply(&packet, "abc");
    for (size_t i = 3; i < 24; ++i)
        EXPECT_EQ(packet.data.bytes[i], 0) << "rest zero at " << i;
    // With 24 characters no room is left for the terminator; the text is refused, not cut.
    _version_string_reply(&packet, "123456789012345678901234");
    EXPECT_EQ(packet.status, uint32_t{ApiIoctlError});
}

TEST_F(RequestPath, PciLocationComesFromTheDeviceProperties)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    ASSERT_EQ(Send(dev, ORVAN_GET_PCI_LOCATION, packet).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    // The bus number is split over two values: 0x12305 gives 0x12305 >> 8 = 0x123 here and the low
    // byte 0x05 in the next one.
    EXPECT_EQ(packet.data.values[0], 0x123u); // bits 8-23 of the bus number
    EXPECT_EQ(packet.data.values[1], 0x05u);  // bits 0-7: the bus
    EXPECT_EQ(packet.data.values[2], 0x0Bu);  // device
    EXPECT_EQ(packet.data.values[3], 0x02u);  // function
}

TEST_F(RequestPath, RowsThatAnswerWithoutHardware)
{
    struct Case {
        uint32_t code;
        uint32_t kind;
        uint32_t status;
    };
    // The lengths are noted first and compared later, because starting the board may already have
    // written registers and the logs need not be empty.
    std::vector<size_t> before;
    for (auto& file : boards[0]->files)
        before.push_back(file->writeLog.size());
    // The request status and the packet status are separate: ORVAN_OS_TEST_CRASH succeeds as a
    // request and says ApiUnsupportedFunction in the packet, so the client gets its packet back
    // with that answer.
    for (const Case& c : {Case{ORVAN_SYNC_INIT_ACQ_START, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_SYNC_ACQ_START, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_SYNC_ACQ_STOP, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_SYNC_GENERATE_ACQ_START_SIG, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_SYNC_GENERATE_ACQ_STOP_SIG, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_SYNC_INJECT_THRESHOLD_IRQ, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_OS_TEST_CRASH, IOCTL_DATA_NONE, ApiUnsupportedFunction},
                          Case{ORVAN_OS_TEST_SPINLOCK_LOCK_UNLOCK, IOCTL_DATA_NONE, ApiSuccess},
                          Case{ORVAN_OS_TEST_MUTEX_LOCK_UNLOCK, IOCTL_DATA_NONE, ApiSuccess}}) {
        orvan_ioctl_packet packet = Packet(c.kind);
        ASSERT_EQ(Send(dev, c.code, packet).status, ORVAN_STATUS_SUCCESS) << orvan_ioctl_name(c.code);
        EXPECT_EQ(packet.status, c.status) << orvan_ioctl_name(c.code);
    }
    // Nothing was written to the board.
    for (size_t i = 0; i < boards[0]->files.size(); ++i)
        EXPECT_EQ(boards[0]->files[i]->writeLog.size(), before[i]) << "BAR " << i;
    orvan_ioctl_packet marker = Packet(IOCTL_DATA_VALUES);
    // The client's number is repeated in the trace line, which lets it find its own place in the
    // log.
    marker.data.values[0] = 42;
    ASSERT_EQ(Send(dev, ORVAN_INSERT_LOG_MARKER, marker).status, ORVAN_STATUS_SUCCESS);
    EXPECT_TRUE(host.Traced("ioctl: ***LOG MARKER***: 42"));
}

TEST(IoctlNames, TheTableNamesEveryFunctionButFour)
{
    int named = 0;
    std::vector<uint32_t> unnamed;
    for (uint32_t f = ORVAN_IOCTL_FIRST_FUNCTION; f <= ORVAN_IOCTL_LAST_FUNCTION; ++f) {
        if (std::string(orvan_ioctl_name(ORVAN_CTL_CODE(f))) == "humbug")
            unnamed.push_back(f);
        else
            ++named;
    }
    // 112 named and 4 unnamed functions make the 116 of the range; a new name changes both this
    // count and the list below.
    EXPECT_EQ(named, 112);
    EXPECT_EQ(unnamed, (std::vector<uint32_t>{0x815, 0x82C, 0x82D, 0x84D}));
    EXPECT_STREQ(orvan_ioctl_name(0x222004), "ORVAN_SAY_HELLO");
    EXPECT_STREQ(orvan_ioctl_name(0x2221D0), "ORVAN_OS_TEST_CRASH");
    // Differs from ORVAN_SAY_HELLO only in its lowest bits, below the function number: the lookup
    // compares the whole code.
    EXPECT_STREQ(orvan_ioctl_name(0x222005), "humbug");
    EXPECT_STREQ(orvan_ioctl_name(0), "humbug");
}

TEST(UserAddress, SixtyFourBitBuildJoinsBothHalves)
{
    uintptr_t address = 0;
    // The low half comes first. All the digits differ, so exchanged halves would show in the
    // joined address 0x0123456789ABCDEF, and the split below must give the same halves back.
    ASSERT_TRUE(orvan_user_address(0x89ABCDEFu, 0x01234567u, &address));
    EXPECT_EQ(static_cast<uint64_t>(address), 0x0123456789ABCDEFull);
    uint32_t low = 0, high = 0;
    orvan_pointer_split(address, &low, &high);
    EXPECT_EQ(low, 0x89ABCDEFu);
    EXPECT_EQ(high, 0x01234567u);
}

} // namespace
} // namespace orvan::test
