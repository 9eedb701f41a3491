#include "ExplorerNetClient.h"

#include "uni_log.h"

#include <exception>

UNI_LOG_CHANNEL_LOGGER(VANT2EXPLORER)

namespace {

// The window's four calls on the package's network client.
class OrvaNetClientAdapter final : public ExplorerNetClient {
public:
    explicit OrvaNetClientAdapter(const orvanet_api::ORVANetClientConfig& config) : m_client(config) {}

    void attachEventQueue(uni::EventQueue* queue) override { m_client.attachEventQueue(queue); }
    // The client's enable flag: nodes that announce no boards are taken too.
    void setEnabled(bool enabled) override { m_client.acceptEmptyNodes = enabled; }
    int start() override { return m_client.start(); }
    orvanet_api::ORVANetClientNode* claimNode(uint32_t id) override { return m_client.claimNode(id); }
    bool knowsNode(uint32_t id) override { return m_client.getNode(id) != nullptr; }

private:
    orvanet_api::ORVANetClient m_client;
};

}  // namespace

NetClientFactory defaultNetClientFactory()
{
    return [](const NetClientConfig& config) -> std::unique_ptr<ExplorerNetClient> {
        try {
            return std::make_unique<OrvaNetClientAdapter>(config);
        } catch (const std::exception& e) {
            // Without a client the window shows the local and demo systems
            // only, as with the network switched off.
            UNI_LOG(VANT2EXPLORER, UNI_LOG_ERROR) << "The network client could not be made: " << e.what();
            return nullptr;
        }
    };
}
