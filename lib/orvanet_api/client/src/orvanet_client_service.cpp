// The service commands of the network client: restart the server, reboot
// the system, set its IP configuration. Each runs on the caller's thread
// over a connection of its own to the system's service port (control port
// + 6): one request, then packets are read until the answer arrives. The
// protocol has no authentication: any system that announces itself can be
// sent these commands.

#include "orvanet_client.h"

#include "orvanet_announcement.h"
#include "orvanet_bytes.h"

#include "uni_osal_result.h"
#include "uni_socket.h"

namespace orvanet_api {

namespace {

constexpr int kUnknownNode = 700005;       // ERR_UNI_OSAL_EARG
constexpr int kNotOnline = 700002;         // ERR_UNI_OSAL_ECONNECTION
constexpr int kOccupied = 700013;          // ERR_UNI_OSAL_ENOPERMISSION
constexpr int kServiceFailed = 700009;     // ERR_UNI_OSAL_ERROR
constexpr uint32_t kTextHeaderSize = 8;    // u32 0, u32 text length
constexpr uint32_t kResultSize = 4;

} // namespace

const uni::ipv4::IpAddressPair* ORVANetClient::findLocalPair(const std::vector<uni::ipv4::IpAddressPair>& locals,
                                                             const uni::ipv4::IpAddressPair& remote)
{
    const uint32_t remoteAddress = uni::ipv4::toAddress(remote.address());
    for (const uni::ipv4::IpAddressPair& local : locals) {
        const uint32_t mask = remote.netMask() != 0 ? remote.netMask() : local.netMask();
        if ((uni::ipv4::toAddress(local.address()) & local.netMask()) == (remoteAddress & mask))
            return &local;
    }
    return nullptr;
}

int ORVANetClient::restartServer(uint32_t nodeId)
{
    return serviceCommand(nodeId, kCmdRestartServer, nullptr);
}

int ORVANetClient::rebootSystem(uint32_t nodeId)
{
    return serviceCommand(nodeId, kCmdRebootSystem, nullptr);
}

int ORVANetClient::setIpConfig(uint32_t nodeId, int mode, const std::string& address, const std::string& netmask)
{
    const std::string document = writeIpConfig(mode, address, netmask);
    return serviceCommand(nodeId, kCmdSetIpConfig, &document);
}

int ORVANetClient::serviceCommand(uint32_t nodeId, uint16_t command, const std::string* text)
{
    // Held for the call, so that a node leaving the list meanwhile lives on.
    const std::shared_ptr<ORVANetClientNode> node = findNode(nodeId);
    if (!node)
        return kUnknownNode;
    if (command == kCmdSetIpConfig) {
        const int32_t state = node->getState();
        if (state == ORVANetClientNode::kStateOccupied)
            return kOccupied;
        if (state != ORVANetClientNode::kStateFree)
            return kNotOnline;
    }

    std::vector<uint8_t> request;
    uint32_t length = 0;
    if (text) {
        length = kTextHeaderSize + static_cast<uint32_t>(text->size());
        request.assign(length, 0);
        bytes::put32(request.data() + 4, static_cast<uint32_t>(text->size()));
        std::copy(text->begin(), text->end(), request.begin() + kTextHeaderSize);
    }

    const uni::ipv4::IpAddressPair remote(node->getAddress(), node->getNetMaskValue());
    uni::ipv4::IpAddressPair local;
    {
        const Guard lock(m_addressLock);
        const uni::ipv4::IpAddressPair* found = findLocalPair(m_localAddresses, remote);
        if (!found)
            return kServiceFailed;
        local = *found;
    }

    uni::TCPSocket socket(uni::Socket::kReceiveSide | uni::Socket::kSendSide);
    socket.setLocalAddress(local.address(), 0);
    socket.setRemoteAddress(remote.address(),
                            static_cast<uint16_t>(node->getPorts().basePort + kServicePortOffset));
    socket.setReceiveTimeout(kServiceReceiveTimeoutMs);
    std::vector<uint8_t> answer(kBufferSize);
    uint32_t answerLength = 0;
    const int exchanged = exchangeServiceCommand(socket, command, request, length, answer, answerLength);
    // An answer too short for its result word is no answer.
    if (exchanged <= 0 || answerLength < kResultSize)
        return kServiceFailed;
    return static_cast<int>(bytes::get32(answer.data()));
}

int ORVANetClient::exchangeServiceCommand(uni::TCPSocket& socket, uint16_t command,
                                          const std::vector<uint8_t>& request, uint32_t length,
                                          std::vector<uint8_t>& answer, uint32_t& answerLength)
{
    int result = socket.connect();
    if (result != uni::osal::OSAL_OK)
        return result;
    result = writeControlPacket(&socket, request, command, length);
    if (result > 0) {
        const uint16_t expected = static_cast<uint16_t>(command | kAnswerFlag);
        for (;;) {
            uint16_t received = 0;
            uint32_t receivedLength = 0;
            result = readControlPacket(&socket, answer, received, receivedLength);
            if (result <= 0)
                break;
            // Anything else (a heartbeat) is read past.
            if (received == expected) {
                answerLength = receivedLength;
                break;
            }
        }
    }
    socket.close();
    return result;
}

} // namespace orvanet_api
