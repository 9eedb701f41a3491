#pragma once
// A network client for the window's tests: it records the calls the window
// makes and, once started, posts node events into the attached queue from
// a thread of its own until it is destroyed, and one more while it is
// destroyed, as the package's client does.

#include "ExplorerNetClient.h"

#include "uni_event_queue.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct FakeClientLog {
    std::vector<std::string> calls;
    std::vector<NetClientConfig> configs;
    // Clients alive when the factory was called, one entry per call.
    std::vector<int> aliveAtCreation;
    std::atomic<int> alive{0};
    std::atomic<int> posted{0};
};

class FakeNetClient : public ExplorerNetClient {
public:
    explicit FakeNetClient(FakeClientLog& log) : m_log(log) { ++m_log.alive; }
    ~FakeNetClient() override
    {
        // Its threads still post while it winds down.
        if (m_queue && m_running) {
            const uint32_t last = 0;
            m_queue->post(2, &last, sizeof last);
        }
        m_running = false;
        if (m_poster.joinable())
            m_poster.join();
        m_log.calls.push_back("destroyed");
        --m_log.alive;
    }

    void attachEventQueue(uni::EventQueue* queue) override
    {
        m_queue = queue;
        m_log.calls.push_back("attach");
    }
    void setEnabled(bool enabled) override { m_log.calls.push_back(enabled ? "enable" : "disable"); }
    int start() override
    {
        m_log.calls.push_back("start");
        m_running = true;
        m_poster = std::thread([this] {
            for (uint32_t id = 1; m_running; ++id) {
                m_queue->post(1, &id, sizeof id);
                ++m_log.posted;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        return 0;
    }
    orvanet_api::ORVANetClientNode* claimNode(uint32_t) override { return nullptr; }
    bool knowsNode(uint32_t) override { return false; }

    static NetClientFactory factory(FakeClientLog& log)
    {
        return [&log](const NetClientConfig& config) -> std::unique_ptr<ExplorerNetClient> {
            log.configs.push_back(config);
            log.aliveAtCreation.push_back(log.alive);
            return std::make_unique<FakeNetClient>(log);
        };
    }

private:
    FakeClientLog& m_log;
    uni::EventQueue* m_queue = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_poster;
};
