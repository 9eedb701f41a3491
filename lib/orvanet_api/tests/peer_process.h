#pragma once
// A program the network client's tests run beside themselves (the test
// peer, orvanet_cli), with pipes on its standard input and output: the test
// writes action lines and waits for printed lines.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvanet_test {

class PeerProcess {
public:
    PeerProcess(const std::string& program, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0)
            return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    // Asks the program to quit (closing its input) and waits for it.
    ~PeerProcess()
    {
        if (m_pid <= 0)
            return;
        say("quit");
        close(m_input);
        int status = 0;
        waitpid(m_pid, &status, 0);
        close(m_output);
    }

    // One line on the program's input; false when it could not be written.
    bool say(const std::string& line) const
    {
        const std::string text = line + "\n";
        return m_input >= 0 && write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next printed line holding text (searching on after the last one
    // found); "" when the program ended or did not print it within a
    // generous while.
    std::string waitFor(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const size_t at = m_printed.find(text, m_searched);
            const size_t end = at == std::string::npos ? at : m_printed.find('\n', at);
            if (end != std::string::npos) {
                const size_t begin = m_printed.rfind('\n', at);
                const size_t from = begin == std::string::npos ? 0 : begin + 1;
                m_searched = end + 1;
                return m_printed.substr(from, end - from);
            }
            if (!readMore(deadline))
                return "";
        }
    }

    // Everything printed so far.
    const std::string& printed() const { return m_printed; }
    pid_t pid() const { return m_pid; }

private:
    bool readMore(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char block[4096];
        const ssize_t n = read(m_output, block, sizeof block);
        if (n <= 0)
            return false;
        m_printed.append(block, static_cast<size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_printed;
    size_t m_searched = 0;
};

} // namespace orvanet_test
