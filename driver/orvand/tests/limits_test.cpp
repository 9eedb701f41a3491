// The limits the driver host puts in force from its options, its group's
// users and the system's map limit.
#include "limits.hpp"
#include "server.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvand {
namespace {

// Whatever the group and the map limit, the host's choices leave root its
// part, let the group's users together not fill their share, and keep the
// regions below the map limit by the host's own maps.
TEST(LimitsTest, TheGroupsUsersCannotFillTheirShareAndTheRegionsStayBelowTheMapLimit)
{
    struct Case {
        size_t users;
        uint64_t mapLimit;
        size_t connections; // --max-connections
    };
    // The corners are a group without users, 7 users who cannot divide the share evenly, a map
    // limit of 20000 that leaves 7712 regions after 12288 host maps, and 16 connections, where a
    // sixteenth for root is just 1.
    for (const Case& c : {Case{0, 65530, 1024}, Case{1, 65530, 1024}, Case{2, 65530, 1024}, Case{7, 65530, 1024},
                          Case{100, 65530, 1024}, Case{3, 262144, 4096}, Case{2, 20000, 1024}, Case{5, 65530, 16}}) {
        SCOPED_TRACE("users " + std::to_string(c.users) + ", map limit " + std::to_string(c.mapLimit));
        Options options;
        // Only the total is given, so the other limits checked below are the ones ResolveLimits
        // chooses itself.
        options.maxConnections = c.connections;
        Limits limits;
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ResolveLimits(options, c.users, c.mapLimit, limits, error, warnings)) << error;
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty vector.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        // A group without users is expected to be resolved as if it had one, which also keeps the
        // products below from being trivially zero.
        const size_t users = std::max<size_t>(c.users, 1);
        EXPECT_EQ(limits.connections, c.connections);
        EXPECT_EQ(limits.rootConnections, c.connections / 16);
        EXPECT_GT(limits.rootConnections, 0u);
        // An upper bound rather than equality, since whole connections rarely divide evenly: 960
        // among 7 users is 137 each, 959 together.
        EXPECT_LE(limits.connectionsPerUser * users, limits.UsersConnections());
        EXPECT_GE(limits.connectionsPerUser, 1u);
        // With 1024 connections this is 8192 + 4096 = 12288 maps, and the regions get exactly what
        // remains of the map limit.
        EXPECT_EQ(limits.hostMaps, 8192u + 4u * c.connections);
        EXPECT_EQ(limits.regions + limits.hostMaps, c.mapLimit);
        EXPECT_GT(limits.rootRegions, 0u);
        EXPECT_LE(limits.regionsPerUser * users, limits.UsersRegions());
        EXPECT_EQ(limits.groupUsers, users);
    }
    // The defaults on the kernel's map limit, for one user.
    Limits limits;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ResolveLimits(Options{}, 1, 65530, limits, error, warnings));
    // 1024 / 16 = 64 for root; the single user may then have the whole remaining 960.
    EXPECT_EQ(limits.rootConnections, 64u);
    EXPECT_EQ(limits.connectionsPerUser, 960u);
    EXPECT_EQ(limits.regions, 65530u - 12288u);
    EXPECT_EQ(limits.regionsPerProcess, 1024u);
}

// Each row changes default options through set, then expects a refusal, one warning or a silent
// success.
TEST(LimitsTest, GivenValuesAreKeptLoweredBelowTheMapLimitOrRefused)
{
    struct Case {
        const char* name;
        std::function<void(Options&)> set;
        uint64_t mapLimit;
        // When this is set the row ends after the error text is compared, so its warning and check
        // are not looked at.
        const char* error;   // nullptr: resolved
        const char* warning; // nullptr: none
        std::function<void(const Limits&)> check;
    };
    const Case cases[] = {
        {"given values are kept",
         [](Options& o) {
             o.maxConnections = 100;
             o.rootConnections = 10;
             // Two users at 30 stay within the 90 left after root's 10, as two at 300 regions stay
             // within 900, so no warning is expected.
             o.maxConnectionsPerUser = 30;
             o.maxRegions = 1000;
             o.rootRegions = 100;
             o.maxRegionsPerUser = 300;
         },
         65530, nullptr, nullptr,
         [](const Limits& l) {
             EXPECT_EQ(l.rootConnections, 10u);
             EXPECT_EQ(l.connectionsPerUser, 30u);
             EXPECT_EQ(l.regions, 1000u);
             EXPECT_EQ(l.rootRegions, 100u);
             EXPECT_EQ(l.regionsPerUser, 300u);
         }},
        {"a total above the map limit is lowered", [](Options& o) { o.maxRegions = 1000000; }, 65530, nullptr,
         "--max-regions 1000000 lowered to 53242", [](const Limits& l) { EXPECT_EQ(l.regions, 53242u); }},
        {"per-user values that fill the share", [](Options& o) { o.maxConnectionsPerUser = 600; }, 65530, nullptr,
         "2 users of the group at 600 connections each can fill the users' share of 960", [](const Limits&) {}},
        {"root's part at the total", [](Options& o) { o.rootConnections = 1024; }, 65530,
         "--root-connections (1024) must stay below --max-connections (1024)", nullptr, [](const Limits&) {}},
        {"root's regions at the total",
         [](Options& o) {
             // Equality is the boundary case: root's part would leave the users nothing.
             o.maxRegions = 50;
             o.rootRegions = 50;
         },
         65530, "--root-regions (50) must stay below the regions' total (50)", nullptr, [](const Limits&) {}},
        {"a map limit that leaves no room", [](Options&) {}, 12000, "leaves no room for regions", nullptr,
         [](const Limits&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        c.set(options);
        Limits limits;
        std::string error;
        std::vector<std::string> warnings;
        // The rows rely on two users: 2 * 600 = 1200 exceeds the share of 960. The default 12288
        // host maps turn a limit of 65530 into 53242 regions and already exceed one of 12000.
        const bool resolved = ResolveLimits(options, 2, c.mapLimit, limits, error, warnings);
        EXPECT_EQ(resolved, c.error == nullptr) << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        if (c.warning) {
            // Must be an ASSERT, because the next line indexes the first element.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        c.check(limits);
    }
}

} // namespace
} // namespace orvand
