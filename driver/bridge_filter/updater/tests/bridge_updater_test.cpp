// vt_bridge_updater against a fake device registry: one table of command
// lines with the lines printed, the filter lists written, the restarts and
// the exit codes.
#include "bridge_updater.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sstream>

namespace {

using namespace bridge_updater;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class FakeRegistry final : public IDeviceRegistry {
public:
    bool available = true;
    std::vector<DeviceInfo> devices;
    std::map<unsigned, std::vector<uint8_t>> filters;
    int setError = 0;
    std::vector<std::pair<unsigned, std::vector<uint8_t>>> writes;
    std::vector<unsigned> restarts;

    bool Open(int& error) override
    {
        error = available ? 0 : ECONNREFUSED;
        return available;
    }
    bool Device(unsigned i, DeviceInfo& device) override
    {
        if (i >= devices.size())
            return false;
        device = devices[i];
        return true;
    }
    int GetUpperFilters(const DeviceInfo& device, std::vector<uint8_t>& bytes) override
    {
        bytes = filters[device.index];
        return 0;
    }
    int SetUpperFilters(const DeviceInfo& device, const std::vector<uint8_t>& bytes) override
    {
        if (setError)
            return setError;
        writes.emplace_back(device.index, bytes);
        filters[device.index] = bytes;
        return 0;
    }
    int Restart(const DeviceInfo& device) override
    {
        restarts.push_back(device.index);
        return 0;
    }
};

class FakeElevator final : public IElevator {
public:
    int code = 0;
    std::vector<std::vector<std::string>> runs;
    int Run(const std::vector<std::string>& argv) override
    {
        runs.push_back(argv);
        return code;
    }
};

struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

class UpdaterTest : public ::testing::Test {
protected:
    Outcome Start(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "vt_bridge_updater");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        std::ostringstream out, err;
        Environment environment{registry, inf, elevator, out, err, [this](int ms) { sleeps.push_back(ms); }};
        Outcome run;
        run.code = RunBridgeUpdater(static_cast<int>(argv.size()), argv.data(), environment);
        run.out = out.str();
        run.err = err.str();
        return run;
    }
    // One E110 bridge at position 0 (index 4), a board, one E112 bridge.
    void Bridges(const std::string& first = {}, const std::string& second = {})
    {
        registry.devices = {{4, "PCI\\VEN_12D8&DEV_E110&SUBSYS_00000000&REV_01"},
                            {7, "PCI\\VEN_1172&DEV_0DE4&SUBSYS_00000000&REV_00"},
                            {9, "pci\\ven_12d8&dev_e112&SUBSYS_00000000&REV_02"}};
        registry.filters[4] = Bytes(first);
        registry.filters[9] = Bytes(second);
    }
    FakeRegistry registry;
    RecordingInfInstaller inf;
    FakeElevator elevator;
    std::vector<int> sleeps;
};

const std::string kDescription = "vt_bridge_updater edits the registry so that the vtencdrv.sys driver (Enclosure driver)\n"
                                 "is added or removed as filter driver\n";

TEST_F(UpdaterTest, WithoutAnActionTheDescriptionAndUsageAreShown)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"--verbose"}, {"-v"}, {"--driver", "x"}, {"--inf-file", "a.inf"}, {"--no-elevation"}, {"--help", "--add"}}) {
        const Outcome run = Start(arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out.rfind(kDescription, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Options:"), std::string::npos);
        EXPECT_NE(run.out.find("Advanced Options:"), std::string::npos);
        EXPECT_NE(run.out.find("--inf-file arg"), std::string::npos);
        EXPECT_NE(run.out.find("display usage screen"), std::string::npos);
        EXPECT_NE(run.out.find("-v [ --verbose ]"), std::string::npos);
        EXPECT_TRUE(run.err.empty());
    }
    EXPECT_TRUE(registry.restarts.empty());
}

TEST_F(UpdaterTest, CommandLineFailuresShowTheErrorAndTheUsage)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--add", "--remove"}, "Error: Conflicting options 'add' and 'remove'.\n"},
        {{"--bogus"}, "Error: unrecognised option '--bogus'\n"},
        {{"--add", "--inf-file"}, "Error: the required argument for option '--inf-file' is missing\n"}};
    for (const auto& [arguments, error] : cases) {
        const Outcome run = Start(arguments);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, error);
        EXPECT_NE(run.out.find("Advanced Options:"), std::string::npos);
        EXPECT_EQ(run.out.find(kDescription), std::string::npos);
    }
}

TEST_F(UpdaterTest, ListShowsTheBridgesWithTheirFilterEntries)
{
    const std::string header = "index \tDevice\t\t\t\t\t\tfilter entries\n" + std::string(71, '-') + "\n";
    Outcome run = Start({"--list"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, header);

    Bridges(std::string("abc\0vtencdrv\0\0", 14));
    run = Start({"--list"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, header + "[0]:\tPCI\\VEN_12D8&DEV_E110&SUBSYS_00000000&REV_01\tabc,vtencdrv\n" +
                           "[2]:\tpci\\ven_12d8&dev_e112&SUBSYS_00000000&REV_02\tno filter entry\n");
    EXPECT_TRUE(registry.writes.empty());
    EXPECT_TRUE(registry.restarts.empty());
}

TEST_F(UpdaterTest, AddAndRemoveWriteTheListsAndRestartTheBridges)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string before;
        bool written;
        std::string after;
        bool restarted;
    };
    const Case cases[] = {
        {{"--add"}, "", true, std::string("vtencdrv\0\0", 10), true},
        {{"--add"}, std::string("abc\0\0", 5), true, std::string("abc\0vtencdrv\0\0", 14), true},
        {{"--add"}, std::string("abc", 3), true, std::string("abc\0vtencdrv\0\0", 14), true},
        {{"--add"}, std::string("\0", 1), true, std::string("vtencdrv\0\0", 10), true},
        {{"--add"}, std::string("VTENCDRV\0\0", 10), false, std::string("VTENCDRV\0\0", 10), false},
        {{"--add", "--force"}, std::string("VTENCDRV\0\0", 10), false, std::string("VTENCDRV\0\0", 10), true},
        {{"--add"}, std::string("vtencdrvOld\0\0", 13), false, std::string("vtencdrvOld\0\0", 13), false},
        {{"--remove"}, std::string("abc\0vtencdrv\0\0", 14), true, std::string("abc\0\0", 5), true},
        {{"--remove"}, std::string("vtencdrv\0\0", 10), true, std::string("\0", 1), true},
        // Removal compares whole entries: the prefix match finds the list
        // holding the filter, and nothing of it is dropped.
        {{"--remove"}, std::string("vtencdrvOld\0\0", 13), true, std::string("vtencdrvOld\0\0", 13), true},
        {{"--remove"}, std::string("abc\0\0", 5), false, std::string("abc\0\0", 5), false},
        {{"--add", "--driver", "other"}, std::string("vtencdrv\0\0", 10), true, std::string("vtencdrv\0other\0\0", 16),
         true},
    };
    for (const Case& c : cases) {
        registry = FakeRegistry{};
        Bridges(c.before);
        const Outcome run = Start(c.arguments);
        SCOPED_TRACE(c.arguments[0] + " on " + std::to_string(c.before.size()) + " bytes");
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(registry.filters[4], Bytes(c.after));
        const bool written = !registry.writes.empty() && registry.writes[0].first == 4;
        EXPECT_EQ(written, c.written);
        const bool restarted = !registry.restarts.empty() && registry.restarts[0] == 4;
        EXPECT_EQ(restarted, c.restarted);
        // The board in between is never touched.
        for (const auto& write : registry.writes)
            EXPECT_NE(write.first, 7u);
        if (c.written) {
            EXPECT_NE(run.out.find(c.arguments[0] == "--add" ? "INFO: Add Bridge Entry Section launched\n"
                                                             : "INFO: Remove Bridge Entry Section launched\n"),
                      std::string::npos);
        }
    }
}

TEST_F(UpdaterTest, TheInfFileSectionsAreRecordedAroundThePause)
{
    Bridges();
    Outcome run = Start({"--add", "--inf-file", "x.inf"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("INFO: Hinf Install Section launched\nINFO: Inf file: DefaultInstall 132 x.inf\n"),
              std::string::npos);
    run = Start({"--remove", "--inf-file", "x.inf"});
    EXPECT_NE(run.out.find("INFO: Hinf UnInstall Section launched\n"), std::string::npos);
    EXPECT_EQ(inf.commandLines, (std::vector<std::string>{"DefaultInstall 132 x.inf", "DefaultUninstall 132 x.inf"}));
    EXPECT_EQ(sleeps, (std::vector<int>{500, 500}));
}

TEST_F(UpdaterTest, NoDeviceListExitsWithMinusOne)
{
    registry.available = false;
    const Outcome run = Start({"--add"});
    EXPECT_EQ(run.code, -1);
    EXPECT_EQ(run.err, "ERROR: Error acquiring class devices!\n");
}

TEST_F(UpdaterTest, ADeniedWriteElevatesUnlessForbidden)
{
    Bridges();
    registry.setError = EACCES;
    Outcome run = Start({"--add", "--no-elevation"});
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(run.err, "ERROR: Elevation needed but not allowed by --no-elevation option\n");
    EXPECT_TRUE(elevator.runs.empty());
    EXPECT_TRUE(registry.restarts.empty());

    elevator.code = 42;
    run = Start({"--add", "-v"});
    EXPECT_EQ(run.code, 42);
    ASSERT_EQ(elevator.runs.size(), 1u);
    EXPECT_EQ(elevator.runs[0], (std::vector<std::string>{"vt_bridge_updater", "--add", "-v", "--no-elevation"}));
    // A child that cannot start counts as done.
    elevator.code = 0;
    EXPECT_EQ(Start({"--add"}).code, 0);
    // Other write failures are printed and stop the visit, exit 0.
    registry.setError = EIO;
    run = Start({"--add"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "ERROR: Failed to inject UpperFilters setting text with code Input/output error\n");
    EXPECT_EQ(elevator.runs.size(), 2u);
}

TEST(RunElevatedTest, TheChildGetsNoElevationOnceAndTheArgumentsAsTheyAre)
{
    FakeElevator elevator;
    elevator.code = 3;
    const char* const without[] = {"/opt/x/vt_bridge_updater", "--add", "--inf-file", "a b;c.inf"};
    EXPECT_EQ(RunElevated(4, without, elevator), 3);
    const char* const with[] = {"vt_bridge_updater", "--no-elevation", "--add"};
    EXPECT_EQ(RunElevated(3, with, elevator), 3);
    ASSERT_EQ(elevator.runs.size(), 2u);
    EXPECT_EQ(elevator.runs[0], (std::vector<std::string>{"/opt/x/vt_bridge_updater", "--add", "--inf-file", "a b;c.inf",
                                                          "--no-elevation"}));
    EXPECT_EQ(elevator.runs[1], (std::vector<std::string>{"vt_bridge_updater", "--no-elevation", "--add"}));
}

TEST_F(UpdaterTest, VerboseTracesAppearOnlyWithVerbose)
{
    Bridges(std::string("abc\0\0", 5), std::string("vtencdrv\0\0", 10));
    Outcome run = Start({"--add"});
    EXPECT_EQ(run.out.find("VERBOSE["), std::string::npos);
    Bridges(std::string("abc\0\0", 5), std::string("vtencdrv\0\0", 10));
    run = Start({"--add", "--verbose"});
    EXPECT_NE(run.out.find("VERBOSE[1]:SetupDiGetClassDevs\n"), std::string::npos);
    EXPECT_NE(run.out.find("VERBOSE[1]:Pericom bridge (e110) found: PCI\\VEN_12D8&DEV_E110"), std::string::npos);
    EXPECT_NE(run.out.find("VERBOSE[1]:IsFilterPresent : 1\n"), std::string::npos);
    EXPECT_NE(run.out.find("VERBOSE[1]:AddFilterEntry NewSize = 14, NewData = 2\n"), std::string::npos);
    run = Start({"--remove", "-v"});
    EXPECT_NE(run.out.find("VERBOSE[1]:RemoveFilterEntry; NewSize = 4, Found = 1\n"), std::string::npos);
}

TEST(MultiSzOperations, JoinAndErrorTexts)
{
    MultiSz list;
    EXPECT_EQ(JoinMultiSz(list, ","), "");
    list.data = {'a', 0, 'b', 'c', 0, 0};
    list.size = 6;
    EXPECT_EQ(JoinMultiSz(list, ","), "a,bc");
    EXPECT_EQ(JoinMultiSz(list, ""), "abc");
    EXPECT_TRUE(IsFilterPresent(list, "B"));
    EXPECT_FALSE(IsFilterPresent(list, "bcd"));
    EXPECT_EQ(FormatLastError(0), "");
    EXPECT_EQ(FormatLastError(EACCES), "Permission denied");
}

} // namespace
