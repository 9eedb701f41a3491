/*
 * Subscribes to IPv4 and IPv6 address notices on a netlink route socket and passes them to a
 * callback on a dedicated thread. start() stores the callback and both descriptors before the
 * thread exists, so readLoop() can use them without a lock. stop() wakes the loop through the
 * eventfd, joins it and then closes the descriptors.
 */
#include "platform/netif.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace platform::netif {

AddressWatch::~AddressWatch() { stop(); }

bool AddressWatch::start(Callback callback, void* context) {
    if (running()) return true;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // A bit mask of multicast groups; the subscription takes effect at bind().
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        if (wake >= 0) close(wake);
        close(fd);
        return false;
    }
    m_callback = callback;
    m_context = context;
    m_socket = fd;
    m_wake = wake;
    try {
        m_thread = std::thread([this] { readLoop(); });
    } catch (const std::system_error&) {
        close(m_wake);
        close(m_socket);
        m_wake = m_socket = -1;
        return false;
    }
    return true;
}

void AddressWatch::stop() {
    if (!running()) return;
    const uint64_t one = 1;
    while (write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // Joining comes before closing: otherwise the loop could poll a descriptor number that has
    // already been closed or reused.
    m_thread.join();
    close(m_wake);
    close(m_socket);
    m_wake = m_socket = -1;
}

void AddressWatch::readLoop() {
    std::vector<char> buffer(16384);
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so a stop wins over notices still queued.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLERR | POLLNVAL)) return;
            continue;
        }
        // Must not block here, since the eventfd can interrupt poll() but not recv().
        const ssize_t n = recv(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            // ENOBUFS: the kernel dropped notices it could not queue; go on.
            if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) continue;
            return;
        }
        int remaining = static_cast<int>(n);
        // One datagram may hold several messages; NLMSG_NEXT lowers remaining as it advances.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
            if (h->nlmsg_type != RTM_NEWADDR && h->nlmsg_type != RTM_DELADDR) continue;
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) continue;
            const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            const uint32_t index = message->ifa_index;
            m_callback(m_context, &index, h->nlmsg_type == RTM_NEWADDR ? AddressChange::Added : AddressChange::Deleted);
        }
    }
}

} // namespace platform::netif
