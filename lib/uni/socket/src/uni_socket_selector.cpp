/*
 * Waits with ppoll until a socket of a set can be read, then hands the readable ones out one at a
 * time. The set is kept twice, as descriptors for the poll and as objects in the order they were
 * added. A successful select records the readable descriptors and puts the iterator on the first
 * socket, and takeReady walks on from there. nextReadable joins the two and polls again only when
 * the walk has reached its end, so a busy socket early in the list can't starve the later ones.
 */
#include "uni_socket_selector.h"

#include "uni_osal_result.h"
#include "uni_socket.h"
#include "uni_time.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace uni::osal {

SocketSelector::SocketSelector() : m_iterator(m_sockets.end()) {}

int SocketSelector::add(Socket* socket) {
    if (!socket || !socket->isOpen()) return OSAL_EARG;
    const int fd = socket->descriptor();
    // A socket added twice is polled once but stands in m_sockets twice.
    if (std::find(m_master.begin(), m_master.end(), fd) == m_master.end()) m_master.push_back(fd);
    m_sockets.push_back(socket);
    m_count = static_cast<int>(m_sockets.size());
    return OSAL_OK;
}

int SocketSelector::remove(Socket* socket) {
    if (!socket || !socket->isOpen()) return OSAL_OK;
    const int fd = socket->descriptor();
    std::erase(m_master, fd);
    std::erase(m_working, fd);
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        if (*it != socket) {
            ++it;
            continue;
        }
        // The erase invalidates an iterator to the removed element, so a walk that stood on it
        // goes on at the element behind.
        const bool underIterator = it == m_iterator;
        it = m_sockets.erase(it);
        if (underIterator) m_iterator = it;
    }
    m_count = m_sockets.empty() ? -1 : static_cast<int>(m_sockets.size());
    return OSAL_OK;
}

void SocketSelector::clear() {
    m_master.clear();
    m_working.clear();
    m_sockets.clear();
    m_count = -1;
    m_iterator = m_sockets.end();
}

int SocketSelector::select(const Timeout* timeout) {
    m_iterator = m_sockets.end();
    m_working.clear();
    if (m_sockets.empty()) {
        // Seconds and microseconds x 1024 as nanoseconds.
        if (timeout) uni::sleepFor(TimeRecord{timeout->seconds, timeout->microseconds * 1024});
        return OSAL_ETIMEOUT;
    }
    std::vector<pollfd> fds;
    for (const int fd : m_master) fds.push_back(pollfd{fd, POLLIN, 0});
    timespec limit{};
    if (timeout) {
        // Whole seconds are carried over because ppoll refuses a tv_nsec of a second or more:
        // 1,500,000 us gives 1 s and 500,000,000 ns.
        limit.tv_sec = timeout->seconds + timeout->microseconds / 1000000;
        limit.tv_nsec = static_cast<long>(timeout->microseconds % 1000000) * 1000;
    }
    int ready;
    do {
        ready = ppoll(fds.data(), fds.size(), timeout ? &limit : nullptr, nullptr);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return OSAL_ERROR;
    if (ready == 0) return OSAL_ETIMEOUT;
    for (const pollfd& p : fds) {
        if (p.revents & POLLNVAL) {
            m_working.clear();
            return OSAL_EHANDLE;
        }
        // End of stream and errors count as readable: the receive tells.
        if (p.revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) m_working.push_back(p.fd);
    }
    m_iterator = m_sockets.begin();
    return OSAL_OK;
}

bool SocketSelector::ready(int descriptor) const {
    return std::find(m_working.begin(), m_working.end(), descriptor) != m_working.end();
}

Socket* SocketSelector::takeReady() {
    while (m_iterator != m_sockets.end()) {
        Socket* socket = *m_iterator++;
        if (socket->isOpen() && ready(socket->descriptor())) return socket;
    }
    return nullptr;
}

int SocketSelector::nextReadable(Socket** out, const Timeout* timeout) {
    if (!out) return OSAL_EOBJECT;
    for (;;) {
        // Here the last result is used up or there was none. A failed select leaves the iterator
        // at the end, so the next call polls afresh.
        if (m_iterator == m_sockets.end()) {
            const int r = select(timeout);
            if (r != OSAL_OK) return r;
        }
        if (Socket* socket = takeReady()) {
            *out = socket;
            return OSAL_OK;
        }
    }
}

} // namespace uni::osal
