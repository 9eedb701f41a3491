// Starts the driver host as a real process in a temporary folder of its own
// and waits for its "ready" line; stops it with SIGTERM and hands back what
// it logged and how it ended.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace orvand::test {

// A fresh temporary folder, removed with its contents at destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The current user's primary group: a group that exists on every machine.
std::string PrimaryGroup();
// A topology of the source tree (data/demo, data/tests/orvand).
std::string DemoTopology();
std::string TestTopology(const std::string& name);
// The demo topology written into folder with its enclosure bridge as before
// the filter installer has run (no filter on it); its path.
std::string DemoTopologyWithoutFilter(const TempFolder& folder);

class HostProcess {
public:
    // Starts orvand with the folder's "run" as --dir; false from Started()
    // when it exited before "ready" (its log then says why).
    HostProcess(const TempFolder& folder, const std::string& topology, std::vector<std::string> extra = {});
    // Runs program (a copy of orvand) without --eeprom-dir and
    // --enclosure-listing, so it finds its data itself.
    HostProcess(const TempFolder& folder, const std::string& topology, const std::string& program,
                std::vector<std::string> extra);
    ~HostProcess();
    bool Started() const { return started_; }
    const std::string& Dir() const { return dir_; }
    std::string Socket(const std::string& name) const { return dir_ + "/" + name; }
    pid_t Pid() const { return pid_; }
    // SIGTERM and wait; the exit status. A host that ends with a
    // sanitizer's report (exit code 66) fails the running test, and so
    // does one that has not ended 5 s after its SIGTERM (it is killed);
    // only a ThreadSanitizer build repeats the SIGTERM each second instead.
    int Stop();
    std::string Log() const;

private:
    void Launch(std::vector<std::string> args);
    void Reap();
    // A failure of the running test when the host ended with a sanitizer's report.
    void CheckSanitizerReport();
    std::string dir_;
    std::string log_;
    pid_t pid_ = -1;
    bool started_ = false;
    int status_ = -1;
};

// Runs fn in a child process (another client identity); its exit code.
int InChild(const std::function<int()>& fn);

// The processor time a process has used so far (user and system, all its
// threads), in seconds; -1 when it cannot be read.
double ProcessorSeconds(pid_t pid);

} // namespace orvand::test
