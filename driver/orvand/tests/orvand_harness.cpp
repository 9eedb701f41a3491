#include "orvand_harness.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Benchmarks run hosts through this harness too, without the test library:
// there a host's sanitizer report goes to standard error.
#ifndef ORVAND_HARNESS_WITHOUT_GTEST
#include <gtest/gtest.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <cstdio>
#include <string>

namespace orvand::test {

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvand_test_XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string PrimaryGroup()
{
    const group* g = getgrgid(getgid());
    return g ? g->gr_name : "root";
}

std::string DemoTopology() { return std::string(ORVAN_SOURCE_DIR) + "/data/demo/orvand_topology.xml"; }
std::string TestTopology(const std::string& name)
{
    return std::string(ORVAN_SOURCE_DIR) + "/data/tests/orvand/" + name;
}

std::string DemoTopologyWithoutFilter(const TempFolder& folder)
{
    std::ifstream demo(DemoTopology());
    std::string topology((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
    const std::string filters = " upperFilters=\"vtencdrv\"";
    const size_t at = topology.find(filters);
    if (at == std::string::npos)
        throw std::runtime_error("the demo topology's bridge carries no filter list");
    topology.erase(at, filters.size());
    const std::string path = folder.Path() + "/demo_without_filter.xml";
    std::ofstream(path) << topology;
    return path;
}

namespace {

// ThreadSanitizer ends a process that reported with this code when it goes
// on after a report (halt_on_error=0); the host never exits with it itself.
constexpr int kSanitizerReportExit = 66;

} // namespace

HostProcess::HostProcess(const TempFolder& folder, const std::string& topology, std::vector<std::string> extra)
    : dir_(folder.Path() + "/run"), log_(folder.Path() + "/orvand.log")
{
    std::vector<std::string> args = {ORVAND_PATH, "--dir", dir_, "--group", PrimaryGroup(), "--topology", topology,
                                     "--enclosure-listing", std::string(ORVAN_SOURCE_DIR) + "/data/listings/EnclosureListing.xml",
                                     "--eeprom-dir", ORVAND_EEPROM_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    Launch(std::move(args));
}

HostProcess::HostProcess(const TempFolder& folder, const std::string& topology, const std::string& program,
                         std::vector<std::string> extra)
    : dir_(folder.Path() + "/run"), log_(folder.Path() + "/orvand.log")
{
    std::vector<std::string> args = {program, "--dir", dir_, "--group", PrimaryGroup(), "--topology", topology};
    args.insert(args.end(), extra.begin(), extra.end());
    Launch(std::move(args));
}

void HostProcess::Launch(std::vector<std::string> args)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(log, 2);
        close(out[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    // The host's first line is "ready" once it serves; end of file means it exited.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    close(out[0]);
    started_ = line == "ready";
    if (!started_)
        Reap();
}

// Waits for the host's end; a sanitizer's report in the host fails the
// running test, since the host's own answers may not show it.
void HostProcess::Reap()
{
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    CheckSanitizerReport();
}

void HostProcess::CheckSanitizerReport()
{
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == kSanitizerReportExit) {
        const std::string log = Log();
        // The first report from its line on, when the log holds it.
        size_t report = log.find("ThreadSanitizer");
        if (report != std::string::npos) {
            const size_t line = log.rfind('\n', report);
            report = line == std::string::npos ? 0 : line + 1;
        }
        const std::string text = "orvand ended with exit code " + std::to_string(kSanitizerReportExit) +
                                 ": a sanitizer reported in the host (its log, or the files of the sanitizer's "
                                 "log_path)\n" +
                                 (report == std::string::npos ? std::string() : log.substr(report, 16000));
#ifdef ORVAND_HARNESS_WITHOUT_GTEST
        std::fprintf(stderr, "%s\n", text.c_str());
#else
        ADD_FAILURE() << text;
#endif
    }
}

HostProcess::~HostProcess() { Stop(); }

namespace {

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer a signal that comes at the wrong moment can stay
// unhandled in its runtime: there the stop is asked again each second (a
// host stops at the first one), and after 60 s the host is killed so that
// the test ends with its other checks.
constexpr bool kRepeatStop = true;
#else
constexpr bool kRepeatStop = false;
#endif
// Tenths of a second: the repeated stop's whole wait, and elsewhere the
// time a host has to end after its first SIGTERM.
constexpr int kRepeatedStopWait = 600;
constexpr int kStopWait = 50;

} // namespace

int HostProcess::Stop()
{
    if (pid_ <= 0)
        return status_;
    kill(pid_, SIGTERM);
    const int wait = kRepeatStop ? kRepeatedStopWait : kStopWait;
    for (int waited = 0; waited < wait; ++waited) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            CheckSanitizerReport();
            return status_;
        }
        usleep(100000);
        if (kRepeatStop && waited % 10 == 9)
            kill(pid_, waited < wait - 1 ? SIGTERM : SIGKILL);
    }
    if (!kRepeatStop) {
        // A host that does not stop at its SIGTERM is a fault of the host,
        // which a repeated stop would hide.
        const std::string log = Log();
        const std::string text = "orvand did not end within " + std::to_string(kStopWait / 10) +
                                 " s of its SIGTERM: killed. The end of its log:\n" +
                                 log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
#ifdef ORVAND_HARNESS_WITHOUT_GTEST
        std::fprintf(stderr, "%s\n", text.c_str());
#else
        ADD_FAILURE() << text;
#endif
        kill(pid_, SIGKILL);
    }
    Reap();
    return status_;
}

std::string HostProcess::Log() const
{
    std::ifstream file(log_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int InChild(const std::function<int()>& fn)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(fn());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

double ProcessorSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos || end + 2 > text.size())
        return -1;
    // After the name: the state (field 3) ... utime (14) and stime (15).
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        else if (i == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace orvand::test
