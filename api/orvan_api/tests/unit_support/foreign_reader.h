#pragma once
// A process of another user (uid and gid 65534, with the given
// supplementary groups) that, on each request, opens a file read-only and
// takes a read lock on it, as any user may on a file open for reading, and
// holds all it got until it is destroyed. Needs root (setuid).

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class ForeignReader {
public:
    explicit ForeignReader(const std::string& path, std::vector<gid_t> groups = {}) : path_(path)
    {
        int report[2], ask[2];
        if (pipe(report) != 0 || pipe(ask) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here on: the parent may have threads.
            close(report[0]);
            close(ask[1]);
            if (setgroups(groups.size(), groups.data()) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(1);
            char request = 0;
            while (read(ask[0], &request, 1) == 1) {
                const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
                struct flock lock {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                const char held = fd < 0 ? 'o' : fcntl(fd, F_SETLK, &lock) == 0 ? 'r' : 'n';
                if (write(report[1], &held, 1) != 1)
                    _exit(1);
            }
            _exit(0);
        }
        close(report[1]);
        close(ask[0]);
        report_ = report[0];
        ask_ = ask[1];
    }
    ForeignReader(const ForeignReader&) = delete;
    ForeignReader& operator=(const ForeignReader&) = delete;
    ~ForeignReader()
    {
        if (ask_ >= 0)
            close(ask_);
        if (report_ >= 0)
            close(report_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    // 'r': opened and read-locked; 'n': opened, the lock refused; 'o': not
    // opened; 0: the process is gone.
    char OpenAndLock()
    {
        char held = 0;
        if (ask_ < 0 || write(ask_, "?", 1) != 1 || read(report_, &held, 1) != 1)
            return 0;
        return held;
    }

private:
    std::string path_;
    pid_t pid_ = -1;
    int report_ = -1;
    int ask_ = -1;
};
