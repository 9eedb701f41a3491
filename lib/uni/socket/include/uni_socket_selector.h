#pragma once
#include <cstdint>
#include <cstddef>
#include <list>
#include <vector>

namespace uni {
class Socket;
}

namespace uni::osal {

// Multiplexes the readable sockets of a set. Every listed socket is
// watched, however many there are (poll(2) has no descriptor cap), so a
// crowd of idle connections never hides a later one. No lock: its owner
// guards it.
class SocketSelector {
public:
    struct Timeout {
        int32_t seconds = 0;
        int32_t microseconds = 0;
    };

    SocketSelector();
    SocketSelector(const SocketSelector&) = delete;
    SocketSelector& operator=(const SocketSelector&) = delete;

    // -5 for a socket without descriptor, else 0.
    int add(Socket* socket);
    // Null or closed sockets are ignored. A socket under the iterator moves
    // the iterator to the following one.
    int remove(Socket* socket);
    void clear();
    // Waits for readability (timeout null: without limit): 0 when some
    // socket is readable, -8 when none became so in time (an empty
    // selector sleeps the time-out), -1 when a descriptor is not open, -9
    // on other failures.
    int select(const Timeout* timeout);
    // The next listed socket found readable by the last select, from the
    // iterator on; null at the end.
    Socket* takeReady();
    // Every readable socket of one select is handed out before the next
    // select runs. -4 for a null out.
    int nextReadable(Socket** out, const Timeout* timeout);

    int count() const { return m_count; }
    size_t size() const { return m_sockets.size(); }

private:
    bool ready(int descriptor) const;

    int m_count = -1;
    std::vector<int> m_master;
    std::vector<int> m_working;
    std::list<Socket*> m_sockets;
    std::list<Socket*>::iterator m_iterator;
};

} // namespace uni::osal
