#pragma once
// Brings up the local machine's device API once, on the thread
// "ORVANet_Local_Discovery": loads it through the device-API loader,
// switches the API's worker threads on (versions from 2.4 on) and its cached
// merge results, starts the driver (up to three attempts, one second apart
// while the hardware is in use by another process), and when boards of an
// accepted kind were found asks the network client for the local node.
// Then it posts the finished event. Without an event queue it neither asks
// for the local node nor posts anything. The load it took is held until the
// worker is destroyed.

#include "uni_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace uni {
class EventQueue;
}

class ORVANetLocalDiscovery : public uni::Thread {
public:
    using LocalNodeHandler = std::function<void(bool simulated)>;

    ORVANetLocalDiscovery(uni::EventQueue* eventQueue, LocalNodeHandler onLocalNode, uint32_t finishedEventId,
                          bool acceptSimulated, bool acceptReal);
    ~ORVANetLocalDiscovery() override;

    void setEventQueue(uni::EventQueue* eventQueue) { m_eventQueue.store(eventQueue); }

    // The version text's major and minor number: dots separate the parts
    // (a run of dots counts as one); false with fewer than two parts or
    // parts that are not numbers.
    static bool parseVersion(const std::string& text, int& major, int& minor);
    // Whether that version runs the API's worker threads (major > 2, or 2
    // with minor >= 4).
    static bool enablesThreads(const std::string& version);

protected:
    void run() override;

private:
    // Steps up to the local node; the finished event is the caller's.
    void discover();

    std::atomic<uni::EventQueue*> m_eventQueue;
    const uint32_t m_finishedEventId;
    const bool m_acceptSimulated;
    const bool m_acceptReal;
    const LocalNodeHandler m_onLocalNode;
    // Loads of the device API this worker took and still holds; given back
    // when it is destroyed, so that a client that goes leaves no started
    // device API behind (the loader stops it when its last user leaves).
    std::atomic<int> m_heldLoads{0};
};
