#pragma once
// The thread of the network client that sends the directed scan requests
// of link-local addresses, one after the other, through the base client's
// unicast send. Only the base client's thread queues them (and starts the
// thread with the first); the client ends this thread right after that
// one.

#include "orvanet_client.h"

#include "orvanet_protocol.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace orvanet_api {

// The directed scan requests of link-local addresses, sent one after the
// other by one thread the client owns.
class ORVANetClient::DirectedScans {
public:
    explicit DirectedScans(ORVANetClient& client) : m_client(client) {}
    ~DirectedScans()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The thread starts with the first request.
    void push(const uni::ipv4::IpAddressPair& local, const uni::ipv4::IpAddressPair& remote,
              std::vector<uint8_t> buffer, uint32_t length)
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_jobs.push_back(Job{local, remote, std::move(buffer), length});
        }
        m_wake.notify_one();
    }

private:
    struct Job {
        uni::ipv4::IpAddressPair local;
        uni::ipv4::IpAddressPair remote;
        std::vector<uint8_t> buffer;
        uint32_t length = 0;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            // The base client's send logs its own failures.
            m_client.sendToAddress(job.local, job.remote.address(), job.buffer, discovery::SCAN_REQUEST, job.length);
            lock.lock();
        }
    }

    ORVANetClient& m_client;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace orvanet_api
