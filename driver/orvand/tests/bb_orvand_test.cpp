// The device API against the driver host, end to end: the library loaded
// like a client, SIMMODE_OFF, its device folder at the host's sockets.
#include "api_process.h"
#include "orvand_harness.hpp"

#include <fstream>

namespace orvand::test {
namespace {

namespace fs = std::filesystem;

class HostedApiTest : public ApiProcessTest {
protected:
    void StartHost(const std::string& topology)
    {
        host = std::make_unique<HostProcess>(folder, topology, std::vector<std::string>{"--trace", "7"});
        ASSERT_TRUE(host->Started()) << host->Log();
        setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
        const fs::path config = documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
        fs::create_directories(config.parent_path());
        std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                                 "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                                 "</vtpxi_api_config>";
    }
    void TearDown() override
    {
        if (library && api.VantDriverDeInit)
            api.VantDriverDeInit();
        ApiProcessTest::TearDown();
        if (host)
            host->Stop();
    }

    TempFolder folder;
    std::unique_ptr<HostProcess> host;
};

// Boards that no enclosure bridge holds are listed all the same.
struct Listing {
    const char* topology;
    int boards;
};
class HostedListingTest : public HostedApiTest, public ::testing::WithParamInterface<Listing> {};

TEST_P(HostedListingTest, BoardsBehindRootPortsOrOnTheRootBusAreAllListed)
{
    StartHost(TestTopology(GetParam().topology));
    int count = -999;
    api.VantDriverInit(&count);
    EXPECT_EQ(count, GetParam().boards) << host->Log();
}

INSTANTIATE_TEST_SUITE_P(Topologies, HostedListingTest,
                         ::testing::Values(Listing{"root_ports.xml", 3}, Listing{"root_bus.xml", 2},
                                           Listing{"one_board.xml", 1}));

} // namespace
} // namespace orvand::test
