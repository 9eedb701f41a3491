#include "orvanet_cli_commands.h"

#include "orvanet_local_discovery.h"
#include "uni_event_queue.h"
#include "vtpxi_api_loader.h"

#include <cstdio>

namespace orvanet_cli {

int local(const std::vector<std::string>& args)
{
    bool real = false, simulated = false;
    for (const std::string& arg : args) {
        if (arg == "--real")
            real = true;
        else if (arg == "--simulated")
            simulated = true;
        else
            return usage(("unexpected argument '" + arg + "'").c_str());
    }
    // Without a choice both kinds are accepted, as the explorer does.
    if (!real && !simulated)
        real = simulated = true;

    // This program's own use of the library, held until the end: the level
    // is the one the discovery then finds.
    const int level = vtpxi_api_load();
    std::printf("loader level %d\n", level);
    std::fflush(stdout);

    constexpr uint32_t kFinished = 32;
    uni::EventQueue queue;
    ORVANetLocalDiscovery discovery(
        &queue,
        [](bool isSimulated) {
            std::printf("local node: simulated=%s\n", isSimulated ? "true" : "false");
            std::fflush(stdout);
        },
        kFinished, simulated, real);
    discovery.start();
    uint32_t id = 0, length = 0;
    int result = 0;
    while ((result = queue.wait(id, length, 120000)) == 0) {
        queue.done();
        if (id == kFinished)
            break;
    }
    discovery.stop();
    if (result != 0) {
        std::fprintf(stderr, "orvanet_cli: the local discovery did not finish\n");
        vtpxi_api_unload();
        return 1;
    }
    std::printf("finished event %u\n", id);
    if (level > 0)
        vtpxi_api_unload();
    // The discovery's own use when it started the driver.
    vtpxi_api_unload();
    return 0;
}

} // namespace orvanet_cli
