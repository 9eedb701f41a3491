// The serial port over real pseudo-terminal pairs, and the port list over
// a sysfs tree of the test's own.

#include "PtyStation.h"
#include "SerialPortList.h"
#include "SerialPortPosix.h"
#include "sp_log.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Logging of "serial_port" into temp/serial.log.
class SerialPortTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_TRUE(uni::log::init());
        logFile = temp / "serial.log";
        // Auto flush is on, so a record is in the file when the logging call returns and a test
        // can read it back at once.
        ASSERT_TRUE(uni::log::addTextFileSink(logFile.string(), true, UNI_LOG_DEBUG,
                                              std::numeric_limits<uint64_t>::max(), false, "", 0, 0,
                                              "serial_port"));
        // The sink opens its file on the first record; the descriptor
        // counts below must not see that.
        UNI_LOG(serial_port, UNI_LOG_INFO) << "test start";
    }
    // The messages of the error records after the first skip lines.
    std::vector<std::string> Errors(size_t skip = 0) const
    {
        // This is the fixed part of a record line between thread id and message; cutting behind it
        // drops the time and thread id, which differ from run to run.
        const std::string mark = " serial_port [ERROR] ";
        std::vector<std::string> texts;
        const auto lines = ReadLines(logFile);
        // The skip counts lines of every level, not only errors, and is clamped so that a value
        // past the end gives an empty range.
        for (const std::string& line : std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(
                                                                                     std::min(skip, lines.size())),
                                                                 lines.end()))
            if (const size_t at = line.find(mark); at != std::string::npos)
                texts.push_back(line.substr(at + mark.size()));
        return texts;
    }
    // Counts the entries of /proc/self/fd. The iterator's own descriptor is among them at each
    // call, so a result only means something compared with another one.
    static size_t OpenDescriptors()
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    }

    fs::path logFile;
    // Each test gets a fixture object of its own, so a closed master or changed line settings do
    // not reach the next test.
    PtyStation station;
};

sp::SerialPortSettings Settings(int rate, int size = 8, int flow = 0)
{
    sp::SerialPortSettings s;
    s.baudRate = rate;
    s.characterSize = size;
    s.flowControl = flow;
    return s;
}

// The rows cover a path that does not exist, three settings that are refused on a working
// terminal, and a device that opens but is no terminal.
TEST_F(SerialPortTest, RefusedOpensCloseAgainAndSayWhy)
{
    const std::string tty = station.slavePath();
    const struct {
        std::string port;
        sp::SerialPortSettings settings;
        std::string error;
    } cases[] = {
        {"/nonexistent/ttyX", Settings(115200), "/nonexistent/ttyX: cannot open: No such file or directory"},
        {tty, Settings(12345), tty + ": baud rate 12345 not supported"},
        {tty, Settings(115200, 7), tty + ": character size 7 not supported"},
        {tty, Settings(115200, 8, 1), tty + ": flow control not supported"},
        {"/dev/null", Settings(115200), "/dev/null: cannot get comm state: Inappropriate ioctl for device"},
    };
    for (const auto& c : cases) {
        // Taken before the attempt, so that Errors(mark) sees only what this row writes.
        const size_t mark = ReadLines(logFile).size();
        const size_t before = OpenDescriptors();
        sp::SerialPortPosix port(c.port, c.settings);
        EXPECT_FALSE(port.open()) << c.error;
        EXPECT_FALSE(port.isOpen()) << c.error;
        // The port object is still alive here, so the failed open itself must have closed the
        // descriptor; the destructor cannot have done it.
        EXPECT_EQ(OpenDescriptors(), before) << c.error;
        EXPECT_EQ(Errors(mark), std::vector<std::string>{c.error});
        // Asked to keep quiet, the same refusal writes nothing.
        sp::SerialPortPosix quiet(c.port, c.settings);
        quiet.setOpenFailuresLogged(false);
        EXPECT_FALSE(quiet.open()) << c.error;
        EXPECT_EQ(OpenDescriptors(), before) << c.error;
        // The extra line skipped is the one record of the first refusal; anything behind it would
        // come from the quiet port.
        EXPECT_TRUE(Errors(mark + 1).empty()) << c.error;
    }
}

TEST_F(SerialPortTest, EveryStandardRateOpensAndIsSetOnTheLine)
{
    // 14400, 56000, 128000 and 256000 have no speed constant in Linux's termios.h, so they can
    // only be set as plain numbers, the way setCustomSpeed does it.
    const int rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (const int rate : rates) {
        sp::SerialPortPosix port(station.slavePath(), Settings(rate));
        ASSERT_TRUE(port.open()) << rate;
        EXPECT_EQ(port.baudRate(), rate);
        // The master end reports the line settings of the slave.
        EXPECT_EQ(sp::lineSpeed(station.masterFd()), rate);
        EXPECT_TRUE(port.close());
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_TRUE(Errors().empty());
}

// There is no one-and-a-half stop bits on this line: 1 and 2 both give two.
TEST_F(SerialPortTest, StopBitsOneAndTwoBothGiveTwo)
{
    // The last row repeats 0 after 2 on the same terminal: opening must also clear a CSTOPB that
    // the row before left set.
    const struct {
        int32_t stopBits;
        bool two;
    } cases[] = {{0, false}, {1, true}, {2, true}, {0, false}};
    for (const auto& c : cases) {
        sp::SerialPortSettings settings = Settings(115200);
        settings.stopBits = c.stopBits;
        sp::SerialPortPosix port(station.slavePath(), settings);
        ASSERT_TRUE(port.open()) << c.stopBits;
        termios line{};
        ASSERT_EQ(tcgetattr(station.masterFd(), &line), 0);
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.two) << c.stopBits;
        EXPECT_TRUE(port.close());
    }
}

TEST_F(SerialPortTest, ReadsAreBoundedAndWritesArriveWhole)
{
    sp::SerialPortPosix port(station.slavePath(), Settings(115200));
    ASSERT_TRUE(port.open());
    char buffer[16];
    // Nothing was sent yet, so the read has to end as Timeout with no bytes; a silent line must
    // stay distinguishable from a broken one.
    const auto quiet = port.read(buffer, sizeof buffer, 50);
    EXPECT_EQ(quiet.code, sp::IfSerialPort::ReadResult::Timeout);
    EXPECT_EQ(quiet.count, 0);

    ASSERT_TRUE(station.writeAll("12345"));
    // The pty hands the bytes over on its own time.
    for (int i = 0; i < 200 && port.bytesAvailable() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(port.bytesAvailable(), 5);
    // Asks for 16 bytes while 5 are waiting: the read must hand over what is there instead of
    // holding out for a full buffer.
    const auto data = port.read(buffer, sizeof buffer, 50);
    EXPECT_EQ(data.code, sp::IfSerialPort::ReadResult::Data);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(data.count)), "12345");

    // 100 KiB against a station that takes 1 KiB at a time.
    std::string block(100 * 1024, '\0');
    // The letters repeat every 26 bytes and 1024 is 39 * 26 + 10, so neighbouring 1 KiB pieces
    // start with different letters and swapping them would show.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 26);
    std::string received;
    // The reader has to run beside the write: a pty buffers far less than 100 KiB, so without
    // someone draining the master the write could not finish.
    std::thread reader([&] {
        char piece[1024];
        // Ends the loop when bytes go missing, so that a loss shows as a failed comparison; it is
        // looked at only between reads.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.size() < block.size() && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::read(station.masterFd(), piece, sizeof piece);
            if (n > 0)
                received.append(piece, static_cast<size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(port.write(block.data(), static_cast<int>(block.size())));
    // The thread appends to received without a lock, so the string may be looked at only after the
    // join.
    reader.join();
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not two texts of 100
    // KiB.
    EXPECT_TRUE(received == block) << received.size() << " of " << block.size() << " bytes";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SerialPortTest, HangUpIsAReadError)
{
    sp::SerialPortPosix port(station.slavePath(), Settings(115200));
    ASSERT_TRUE(port.open());
    station.closeMaster();
    char byte;
    // With the master closed no byte can ever arrive, so Timeout would be the wrong answer: a
    // caller would go on polling a dead line.
    EXPECT_EQ(port.read(&byte, 1, 200).code, sp::IfSerialPort::ReadResult::Error);
    ASSERT_FALSE(Errors().empty());
    // rfind with position 0 matches only at the start of the text, which leaves the reason behind
    // "read failed" open.
    EXPECT_EQ(Errors().front().rfind(station.slavePath() + ": read failed", 0), 0u) << Errors().front();
}

TEST_F(SerialPortTest, SecondOpenIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "exclusive use of a terminal does not hold against root";
    sp::SerialPortPosix first(station.slavePath(), Settings(115200));
    ASSERT_TRUE(first.open());
    sp::SerialPortPosix second(station.slavePath(), Settings(115200));
    EXPECT_FALSE(second.open());
    // The first port is still open here. The single expected record also shows that its own open
    // logged nothing.
    EXPECT_EQ(Errors(), std::vector<std::string>{station.slavePath() + ": cannot open: Device or resource busy"});
}

TEST_F(SerialPortTest, PortListHoldsTheTtysWithADriver)
{
    const fs::path root = temp / "sys_class_tty";
    for (const char* name : {"ttyS0", "ttyUSB0"})
        fs::create_directories(root / name / "device" / "driver");
    // ttyS1 has a device but no driver and tty0 has neither, so both must be missing from the
    // list.
    fs::create_directories(root / "ttyS1" / "device");
    fs::create_directories(root / "tty0");
    // The comparison includes the order, although a directory listing guarantees none.
    EXPECT_EQ(sp::listSerialPorts(root.string()), (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"}));
    fs::create_directories(temp / "empty");
    EXPECT_TRUE(sp::listSerialPorts((temp / "empty").string()).empty());
    EXPECT_TRUE(sp::listSerialPorts((temp / "missing").string()).empty());
}

} // namespace
