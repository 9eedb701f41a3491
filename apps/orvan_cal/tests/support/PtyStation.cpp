#include "PtyStation.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <wordexp.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace {

void makeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

PtyStation::PtyStation()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    m_slavePath = name;
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    makeRaw(m_slave);
    makeRaw(m_master);
}

PtyStation::~PtyStation()
{
    if (m_child > 0) {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

pid_t PtyStation::spawn(const std::string& command, const std::string& output)
{
    const std::string line = replaceAll(command, "{tty}", m_slavePath);
    wordexp_t words{};
    if (wordexp(line.c_str(), &words, WRDE_NOCMD) != 0 || words.we_wordc == 0) {
        wordfree(&words);
        throw std::runtime_error("cannot split the command: " + line);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, words.we_wordv[0], &actions, nullptr, words.we_wordv, environ);
    posix_spawn_file_actions_destroy(&actions);
    wordfree(&words);
    if (err != 0)
        throw std::runtime_error("cannot start " + line + ": " + std::strerror(err));
    m_child = pid;
    return pid;
}

bool PtyStation::signalChild(int signal) { return m_child > 0 && kill(m_child, signal) == 0; }

std::optional<int> PtyStation::waitChild(int timeoutMs)
{
    if (m_child <= 0)
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(m_child, &status, WNOHANG);
        if (done == m_child) {
            m_child = -1;
            return status;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool PtyStation::writeAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd p{m_master, POLLOUT, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
    }
    return true;
}

bool PtyStation::fill(int timeoutMs)
{
    pollfd p{m_master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    m_pending.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> PtyStation::readResponse(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const size_t cr = m_pending.find('\r'); cr != std::string::npos) {
            std::string response = m_pending.substr(0, cr + 1);
            m_pending.erase(0, cr + 1);
            return response;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !fill(static_cast<int>(left)))
            return std::nullopt;
    }
}

std::string PtyStation::readFor(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        if (!fill(static_cast<int>(left)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string all;
    all.swap(m_pending);
    return all;
}

void PtyStation::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

std::string showCarriageReturns(const std::string& bytes) { return replaceAll(bytes, "\r", "\\r"); }

std::string commandOutput(const std::string& command, int& status)
{
    std::string printed;
    status = -1;
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return printed;
    char buffer[512];
    while (const size_t n = fread(buffer, 1, sizeof buffer, out))
        printed.append(buffer, n);
    status = pclose(out);
    return printed;
}
