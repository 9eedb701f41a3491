/*
 * Loads the vtpxi driver library on a background thread, starts the driver and tells a handler
 * whether the boards it reports are simulated or real. run wraps discover, so an attached queue
 * gets the finished event whether discovery worked, failed or was skipped. A successful load is
 * counted in m_heldLoads and kept after the thread ends, unless the driver fails to start; the
 * destructor gives back what is still held.
 */
#include "orvanet_local_discovery.h"

#include "uni_event_queue.h"
#include "uni_log.h"
#include "uni_thread.h"
#include "uni_time.h"
#include "vtpxi_api_loader.h"

#include <charconv>
#include <vector>

UNI_LOG_CHANNEL_LOGGER(orvanetapi)

namespace {

constexpr int kStartAttempts = 3;
constexpr int kHardwareInUse = 1;
constexpr uint32_t kInUsePauseMs = 1000;

} // namespace

ORVANetLocalDiscovery::ORVANetLocalDiscovery(uni::EventQueue* eventQueue, LocalNodeHandler onLocalNode,
                                             uint32_t finishedEventId, bool acceptSimulated, bool acceptReal)
    : uni::Thread("ORVANet_Local_Discovery", true),
      m_eventQueue(eventQueue),
      m_finishedEventId(finishedEventId),
      m_acceptSimulated(acceptSimulated),
      m_acceptReal(acceptReal),
      m_onLocalNode(std::move(onLocalNode))
{
}

ORVANetLocalDiscovery::~ORVANetLocalDiscovery()
{
    // The thread must have ended first: discover changes the count and calls into the library that
    // the loop below releases.
    stop();
    for (int held = m_heldLoads.exchange(0); held > 0; --held)
        vtpxi_api_unload();
}

bool ORVANetLocalDiscovery::parseVersion(const std::string& text, int& major, int& minor)
{
    // Empty parts are dropped and the appended dot closes the last one, so "2..10.3" gives 2, 10
    // and 3. The outputs are written only on success.
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text + ".") {
        if (c != '.') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    if (parts.size() < 2)
        return false;
    int values[2] = {};
    for (int i = 0; i < 2; ++i) {
        const char* end = parts[i].data() + parts[i].size();
        const auto [at, error] = std::from_chars(parts[i].data(), end, values[i]);
        if (error != std::errc() || at != end)
            return false;
    }
    major = values[0];
    minor = values[1];
    return true;
}

bool ORVANetLocalDiscovery::enablesThreads(const std::string& version)
{
    // The parts compare as numbers: "2.10" passes, while "2.3" and text that does not parse fail.
    int major = 0, minor = 0;
    return parseVersion(version, major, minor) && (major > 2 || (major == 2 && minor >= 4));
}

void ORVANetLocalDiscovery::run()
{
    if (m_acceptReal || m_acceptSimulated) {
        try {
            discover();
        } catch (const std::exception& e) {
            UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Local discovery failed: " << e.what();
        } catch (...) {
            UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Local discovery failed";
        }
    }
    // The queue may have been attached while the work ran.
    if (uni::EventQueue* queue = m_eventQueue.load())
        queue->post(m_finishedEventId, nullptr, 0);
}

void ORVANetLocalDiscovery::discover()
{
    if (vtpxi_api_load() == 0) {
        UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Unable to load " << vtpxi_api_library_name();
        return;
    }
    ++m_heldLoads;
    int result = 0;
    int boardCount = 0;
    {
        // Calls through the table hold it shared, so that no unload of
        // another user unmaps the library under them.
        const vtpxi_api_guard api;
        // This return keeps the load counted, so the destructor releases it.
        if (!api->VantGetParamStruct_str || !api->VantSetParamStruct_str || !api->VantDriverInit)
            return;
        char version[64] = {};
        api->VantGetParamStruct_str("driver/api", "version", version, sizeof version);
        version[sizeof version - 1] = '\0';
        if (enablesThreads(version))
            api->VantSetParamStruct_str("driver/api/config/thread", "Enabled", "true");
        api->VantSetParamStruct_str("driver/api/config/xml", "AllowCachedMergeResult", "true");

        // Hardware in use pauses a second before the next try; other failures are retried at once.
        // Three such results in a row cost two pauses, as none follows the last try.
        for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
            boardCount = 0;
            result = api->VantDriverInit(&boardCount);
            if (result == 0)
                break;
            if (result == kHardwareInUse && attempt < kStartAttempts)
                uni::sleepMs(kInUsePauseMs);
        }
    }
    if (result > 0) {
        UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Error " << result << " in VantDriverInit";
        // The count drops together with the load, or the destructor would unload once too often.
        --m_heldLoads;
        vtpxi_api_unload();
        return;
    }
    if (result < 0)
        UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Warning " << result << " in VantDriverInit";

    // The sign carries the kind of board: a count of -2 means simulated, 2 or 0 counts as real.
    const bool simulated = boardCount < 0;
    if (((simulated && m_acceptSimulated) || (!simulated && m_acceptReal)) && m_eventQueue.load() && m_onLocalNode)
        m_onLocalNode(simulated);
}
