#pragma once
// The discovery engine of the network client. The thread
// "ORVANet_Base_Client" owns the UDP ident socket (0.0.0.0, base port + 2)
// on which remote systems answer scans and announce themselves, starts a
// scan cycle every second and closes its answer window after 200 ms,
// follows the machine's addresses through its network observer, and turns
// all of it into calls of its abstract hooks, every one on its own thread.
// Other threads reach it through its event queue and through configure,
// setMode and start, which only record values while the thread runs.
//
// The main loop runs in one of two states: NetEnabled (the ident socket,
// scans and datagrams) or NetDisabled (no socket; the thread waits on its
// queue).

#include "orvanet_address_change.h"
#include "orvanet_base.h"
#include "orvanet_ip_config.h"
#include "orvanet_net_observer.h"

#include "uni_event_queue.h"
#include "uni_semaphore.h"
#include "uni_socket.h"
#include "uni_socket_selector.h"
#include "uni_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvanet_api {

class ORVANetBaseClient;

class IfClientMainLoop {
public:
    virtual ~IfClientMainLoop() = default;
    virtual void prepare() = 0;
    virtual void open() = 0;
    virtual void arm() = 0;
    virtual void begin() = 0;
    virtual void step() = 0;
    virtual void processEvents() = 0;
    virtual void close() = 0;
    virtual void reportOpenFailure() = 0;
};

class NetEnabled : public IfClientMainLoop {
public:
    explicit NetEnabled(ORVANetBaseClient* client) : m_client(client) {}
    void prepare() override;
    void open() override;
    void arm() override;
    void begin() override;
    void step() override;
    void processEvents() override;
    void close() override;
    void reportOpenFailure() override;

private:
    ORVANetBaseClient* const m_client;
};

class NetDisabled : public IfClientMainLoop {
public:
    explicit NetDisabled(ORVANetBaseClient* client) : m_client(client) {}
    void prepare() override;
    void open() override;
    void arm() override {}
    void begin() override;
    void step() override {}
    void processEvents() override;
    void close() override {}
    void reportOpenFailure() override {}

private:
    ORVANetBaseClient* const m_client;
};

class ORVANetBaseClient : public uni::Thread, public ORVANetBase {
public:
    // Event ids of the thread's queue.
    enum Event : uint32_t {
        kEventNodeDisconnected = 0,
        kEventReconfigure = 1,
        kEventStop = 2,
        kEventAddressChange = 0x200000,
    };
    static constexpr uint32_t kSelectWaitUs = 20000;
    static constexpr uint32_t kSelectErrorPauseMs = 100;
    static constexpr uint32_t kScanWindowMs = 200;
    static constexpr uint32_t kScanPeriodMs = 1000;
    // The listen probe of a new address: a fixed port, not counted from
    // the base port, tried up to 10 times a second apart.
    static constexpr uint16_t kListenProbePort = 9235;
    static constexpr int kListenProbeAttempts = 10;
    static constexpr uint32_t kListenProbePauseMs = 1000;
    static constexpr uint32_t kEventBufferSize = 16;
    // start without a main-loop state (setMode never called).
    static constexpr int kNoMainLoop = -1;

    ORVANetBaseClient();
    ~ORVANetBaseClient() override;

    // The address mode is taken at once; list and ports are applied now
    // when the thread does not run, else kept as the pending configuration.
    void configure(const std::vector<uni::ipv4::IpAddressPair>& addresses, const ORVANetPorts& ports,
                   int32_t addressMode);
    // Modes 2 and 3: NetEnabled, 0 and 1: NetDisabled, others: no change.
    // While the thread runs, the mode is only recorded.
    void setMode(int mode);
    // Starts the thread and waits until it opened its socket: 0, or the
    // open's error. A running client answers the stored result.
    int start();
    void stop();
    bool isReconfiguring() const { return m_reconfiguring.load(); }

    // One control datagram to the directed broadcast address of the
    // pair's network (or to the remote address), port base + 1: the send's
    // result or the socket's creation error. buffer holds 8 bytes of
    // header space, then the payload.
    int sendBroadcast(const uni::ipv4::IpAddressPair& local, std::vector<uint8_t>& buffer, uint16_t command,
                      uint32_t length);
    int sendToAddress(const uni::ipv4::IpAddressPair& local, const std::string& remote, std::vector<uint8_t>& buffer,
                      uint16_t command, uint32_t length);

    // Events for the thread, from any thread.
    void postNodeDisconnected(uint32_t nodeId);
    // An address change of the interface monitor: interface index, kind.
    void postAddressChange(uint32_t interfaceIndex, int32_t kind);
    // A change list for onReconfigure; the thread owns and frees it.
    void postReconfigure(std::unique_ptr<std::vector<AddressChange>> changes);

    // The configuration in force and the one waiting (read while the
    // thread is stopped, or by the hooks on the thread).
    const IfIpConfigStorage& currentConfig() const { return m_config; }
    IfIpConfigStorage pendingConfig() const;
    int activeMode() const { return m_activeMode; }
    int32_t activeAddressMode() const { return m_activeAddressMode; }
    // The main-loop state, null until setMode chose one.
    const IfClientMainLoop* mainLoop() const { return m_mainLoop.get(); }

protected:
    void run() override;

    // The hooks, all called on the base client's thread.
    virtual int getBufferSize() = 0;
    virtual void startScan() = 0;
    virtual void finishScan() = 0;
    virtual void sendScanRequests() = 0;
    // sender: the datagram's source address; arrival: the local address it
    // came to (network byte order, 0 when not known).
    virtual void onDiscoveryMessage(uint16_t command, uint32_t length, const uint8_t* payload,
                                    const std::string& sender, uint32_t arrival) = 0;
    virtual bool onNodeDisconnected(uint32_t nodeId) = 0;
    virtual bool onReconfigure(const std::vector<AddressChange>& changes) = 0;
    virtual void onReconfigureFinished() = 0;
    virtual void onAddressesRemoved() = 0;
    virtual void onAddressesAdded() = 0;
    virtual void startLocalDiscovery() = 0;
    virtual void stopLocalDiscovery() = 0;

    void doConfigureClient(const IfIpConfigStorage& config);
    void onNewAddresses(const std::vector<uni::ipv4::IpAddressPair>& added);
    void onRemoveAddresses(const std::vector<uni::ipv4::IpAddressPair>& remaining);
    void doReconfigure();

    std::vector<uint8_t>& packetBuffer() { return m_packetBuffer; }
    // What the ident socket's open could not bind after a start that
    // failed ("UDP port 9239 on 0.0.0.0: ..."); empty when it opened.
    std::string identOpenFailure() const;

private:
    friend class NetEnabled;
    friend class NetDisabled;

    void applyMode(int mode);
    // Takes one event (waiting up to timeoutMs) and handles it.
    void processEvents(uint32_t timeoutMs);
    void handleEvent(uint32_t id);
    void reconfigureStep();
    void scanStep();
    void receiveDatagram();
    int sendDatagram(uni::UDPSocket& socket, const std::string& remote, std::vector<uint8_t>& buffer,
                     uint16_t command, uint32_t length);

    std::vector<uint8_t> m_packetBuffer;
    IfIpConfigStorage m_config;
    // The scan port of m_config's ports, as the thread last set them: read
    // by the directed sends of other threads while the base client's own
    // thread may rewrite the configuration.
    std::atomic<uint16_t> m_scanPort{0};
    IfIpConfigStorage m_pendingConfig;
    mutable std::mutex m_configLock; // guards m_pendingConfig
    std::atomic<int> m_openResult{0}; // read by start while the thread may reopen
    std::atomic<bool> m_stopFlag{false};
    uni::osal::Semaphore m_startSemaphore;
    uint64_t m_lastScanStartUs = 0;
    uint64_t m_nowUs = 0;
    bool m_scanPending = false;
    uni::UDPSocket m_identSocket;
    uni::osal::SocketSelector m_selector;
    std::atomic<bool> m_reconfiguring{false};
    std::atomic<int> m_requestedMode{0};
    std::shared_ptr<IfClientMainLoop> m_mainLoop;
    std::vector<uint8_t> m_eventBuffer;
    NetInterfaceObserver m_observer;
    std::atomic<int32_t> m_activeAddressMode{1};
    std::atomic<int32_t> m_requestedAddressMode{1};
    std::atomic<int> m_activeMode{-1};
    uni::EventQueue m_events;
};

} // namespace orvanet_api
