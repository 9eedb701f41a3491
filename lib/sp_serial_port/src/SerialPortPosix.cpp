/*
 * Drives a terminal device through one non-blocking descriptor, m_fd, which is -1 while the port
 * is closed. Opening claims the terminal, builds the line settings in a local termios and applies
 * them in one go, with rates that lack a POSIX constant set in a further step; a step that fails
 * goes through fail(), which closes the port again. Reads and writes do their waiting in poll, so
 * the descriptor itself does not block. The port must be open before data can be moved.
 */
#include "SerialPortPosix.h"

#include "SerialPortSpeed.h"
#include "sp_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace sp {

namespace {

// The value 0 can serve as the marker because it equals B0, the hang-up speed, which is not in the
// table.
struct Rate {
    int baud;
    speed_t constant; // 0: set through termios2
};

// The fifteen standard rates; four have no POSIX constant.
constexpr Rate kRates[] = {
    {110, B110},     {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},
    {4800, B4800},   {9600, B9600},   {14400, 0},      {19200, B19200}, {38400, B38400},
    {56000, 0},      {57600, B57600}, {115200, B115200}, {128000, 0},   {256000, 0},
};

// Matches exactly, without rounding to a near rate. isSupportedRate and open both ask here, so
// they cannot disagree. The result points into the static table.
const Rate* findRate(int baud)
{
    for (const Rate& rate : kRates)
        if (rate.baud == baud)
            return &rate;
    return nullptr;
}

// Milliseconds left of a time-out begun at start (0 when spent).
int remainingMs(std::chrono::steady_clock::time_point start, int timeoutMs)
{
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // With a time-out of 250 and 100 ms spent, 150 are left. A negative time-out gives 0, so poll
    // is not handed a negative value, which would mean waiting without limit.
    return spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
}

} // namespace

SerialPortPosix::SerialPortPosix(std::string name, const SerialPortSettings& settings)
    : m_name(std::move(name)), m_settings(settings)
{
}

SerialPortPosix::~SerialPortPosix() { close(); }

bool SerialPortPosix::isSupportedRate(int rate) { return findRate(rate) != nullptr; }

// The error number is passed by value, so logging and closing cannot overwrite it; 0 stands for a
// failure without a system error. The switch m_logOpenFailures silences only this line, not the
// errors of reads and writes.
bool SerialPortPosix::fail(const char* message, int errnum)
{
    if (m_logOpenFailures)
        logError(m_name.c_str(), message, errnum);
    close();
    return false;
}

bool SerialPortPosix::open()
{
    // A port that is already open is left as it is; the settings are not applied again.
    if (isOpen())
        return true;
    // "ttyS0" becomes "/dev/ttyS0", while a name containing a slash is used unchanged.
    const std::string path = m_name.find('/') == std::string::npos ? "/dev/" + m_name : m_name;
    // O_NOCTTY keeps the line from becoming the controlling terminal of the process, O_NONBLOCK
    // keeps the open from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int err = errno;
        m_fd = -1;
        return fail("cannot open", err);
    }
    // No sharing: a further open by anyone but root fails with EBUSY.
    // Devices that are no terminal fail at the line state below.
    ioctl(m_fd, TIOCEXCL);

    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return fail("cannot get comm state", errno);
    const Rate* rate = findRate(m_settings.baudRate);
    if (!rate)
        return fail(("baud rate " + std::to_string(m_settings.baudRate) + " not supported").c_str(), 0);

    // Saved before cfmakeraw, which clears PARENB; the default branches below need the line's
    // former bits.
    const tcflag_t parityBefore = tio.c_cflag & (PARENB | PARODD);
    const tcflag_t stopBefore = tio.c_cflag & CSTOPB;
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, and CREAD switches the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(PARENB | PARODD);
    switch (m_settings.parity) {
    case 0:
        break;
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    default:
        tio.c_cflag |= parityBefore;
        break;
    }
    // A refusal here or at the flow control leaves the line's settings untouched, since so far
    // only the local copy has changed.
    if (m_settings.characterSize != 8)
        return fail(("character size " + std::to_string(m_settings.characterSize) + " not supported").c_str(), 0);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
    if (m_settings.flowControl != 0)
        return fail("flow control not supported", 0);
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // There is no one-and-a-half stop bits here: 1 and 2 both give two.
    switch (m_settings.stopBits) {
    case 0:
        tio.c_cflag &= ~CSTOPB;
        break;
    case 1:
    case 2:
        tio.c_cflag |= CSTOPB;
        break;
    default:
        tio.c_cflag = (tio.c_cflag & ~CSTOPB) | stopBefore;
        break;
    }
    // With both at 0 a read returns at once with whatever has arrived; the waiting is left to
    // poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (rate->constant != 0) {
        cfsetispeed(&tio, rate->constant);
        cfsetospeed(&tio, rate->constant);
    }
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return fail("cannot set comm state", errno);
    // Has to follow tcsetattr, which would otherwise write back the old speed still held in tio.
    // For 14400, for example, the constant is 0 and the speed is set only here.
    if (rate->constant == 0) {
        if (const int err = detail::setCustomSpeed(m_fd, rate->baud); err != 0)
            return fail("cannot set comm state", err);
    }

    // DTR and RTS inactive; a pty has no modem lines and says so.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(m_fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return fail("cannot set comm state", errno);
    return true;
}

// May be called repeatedly: once m_fd is -1 it does nothing. fail() and the destructor rely on
// that.
bool SerialPortPosix::close()
{
    if (m_fd >= 0) {
        // The exclusive flag belongs to the terminal, not to the
        // descriptor: it would outlive this close while anyone else holds
        // the terminal open, and keep the next open out.
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    return true;
}

int SerialPortPosix::bytesAvailable()
{
    int count = 0;
    if (ioctl(m_fd, FIONREAD, &count) != 0) {
        logError(m_name.c_str(), "ClearCommError() failed", errno);
        return -1;
    }
    return count;
}

IfSerialPort::ReadResult SerialPortPosix::read(void* buffer, int size, int timeoutMs)
{
    constexpr int kAttempts = 3;
    const auto start = std::chrono::steady_clock::now();
    for (int attempt = 1;; ++attempt) {
        pollfd p{m_fd, POLLIN, 0};
        // Gets only the time still left, so interrupted or empty rounds do not start the caller's
        // time-out afresh.
        const int ready = poll(&p, 1, remainingMs(start, timeoutMs));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            logError(m_name.c_str(), "read failed", errno);
            return {ReadResult::Error, 0};
        }
        if (ready == 0)
            return {ReadResult::Timeout, 0};
        if (p.revents & POLLNVAL) {
            logError(m_name.c_str(), "read failed", EBADF);
            return {ReadResult::Error, 0};
        }
        // Data that came before a hang-up is still delivered; the hang-up
        // itself shows as the read's error.
        const ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(size > 0 ? size : 0));
        if (n > 0)
            return {ReadResult::Data, static_cast<int>(n)};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (remainingMs(start, timeoutMs) == 0)
                    return {ReadResult::Timeout, 0};
                continue;
            }
            logError(m_name.c_str(), "read failed", errno);
            return {ReadResult::Error, 0};
        }
        logError(m_name.c_str(), "read failed (nread = 0)", 0);
        if (attempt == kAttempts)
            return {ReadResult::Error, 0};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SerialPortPosix::write(const void* data, int size, int, int)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t left = size > 0 ? static_cast<size_t>(size) : 0;
    // The line may take only part of the data: if 6 of 10 bytes are accepted, the next round
    // starts at the seventh with 4 left.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, bytes, left);
        if (n > 0) {
            bytes += n;
            left -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            logError(m_name.c_str(), "write failed", errno);
            return false;
        }
        // Reached when the line took nothing. The limit applies to each wait for room and not to
        // the whole write, so a long block may take longer in total. When it runs out, some bytes
        // may already have been sent.
        pollfd p{m_fd, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&p, 1, kWriteChunkTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            logError(m_name.c_str(), "WaitForSingleObject() timeout", 0);
            return false;
        }
        if (ready < 0) {
            logError(m_name.c_str(), "WaitForSingleObject() failed", 0);
            return false;
        }
    }
    return true;
}

int lineSpeed(int fd) { return detail::readSpeed(fd); }

} // namespace sp
