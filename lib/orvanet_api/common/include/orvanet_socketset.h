#pragma once
// A set of shared stream sockets, one per local address, as the servers of
// the client library keep their listeners. Each entry remembers its
// socket's address text and the result of its last open.

#include "uni_socket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uni::osal {
class SocketSelector;
}

// A stream socket with the given mode bits.
std::shared_ptr<uni::TCPSocket> makeStreamSocket(uint32_t flags);
// The dotted text of the socket's local IPv4 address.
std::string localAddressText(const uni::Socket& socket);

class ORVANetSocketSet {
public:
    struct Entry {
        std::shared_ptr<uni::TCPSocket> socket;
        std::string address; // the socket's local address text
        bool open = false;   // the last open succeeded
        int openResult = 0;  // the result of the last open
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    // Adds the socket at the end; a socket already in the set or none is
    // not added again (false).
    bool insert(std::shared_ptr<uni::TCPSocket> socket);
    // Releases the set's references; a socket no one else holds closes.
    void clear();
    // Takes the contents of other, which is left empty.
    void replace(ORVANetSocketSet&& other);
    void replace(const ORVANetSocketSet& other);

    // Opens each socket that is not open yet and notes the result under its
    // address: 0 when the set is empty or at least one socket is open
    // afterwards, else -9.
    int openSockets();
    // Adds every socket to the selector: 0, or the first refusal.
    int addTo(uni::osal::SocketSelector& selector) const;

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
};
