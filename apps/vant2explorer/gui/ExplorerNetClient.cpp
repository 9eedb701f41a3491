#include "ExplorerNetClient.h"

#include "uni_log.h"

UNI_LOG_CHANNEL_LOGGER(VANT2EXPLORER)

// The network client of the package is not part of this build yet: no
// client is made, the window shows the local and demo systems only, as it
// does with the network switched off.
NetClientFactory defaultNetClientFactory()
{
    return [](const NetClientConfig&) -> std::unique_ptr<ExplorerNetClient> {
        UNI_LOG(VANT2EXPLORER, UNI_LOG_WARNING) << "No network client in this build: remote systems are not shown";
        return nullptr;
    };
}
