#pragma once
// The plug-in on a simulated bus in virtual time: a host, its CAN port 0
// with the simulated modules, the plug-in made and given the port, and
// the polls 100 ms apart.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "KELDImpl.h"
#include "ModuleSim.h"
#include "platform/host/harness.h"

namespace keld_test {

// An empty folder of the test's own, set as its data root and temporary
// folder, removed with everything in it at the end.
class TestFolder {
public:
    TestFolder()
    {
        // The process's own temporary folder, taken before the first test
        // points TMPDIR at a folder of its own (removed at its end).
        static const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "keld_test.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a test folder");
        path_ = pattern;
        setenv("ORVAN_COMMON_DOCUMENTS", path_.c_str(), 1);
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

using com::ComPtr;
using com::S_OK;
using host::harness::HostChannel;
using keld::TQOBModule;

inline constexpr uint32_t kScan = 0x1C000000u;

inline keld::sim::ModuleConfig V8(int32_t serial, int32_t address)
{
    keld::sim::ModuleConfig c;
    c.serialNumber = serial;
    c.canAddress = address;
    c.moduleCode = 13;
    c.sampleRateCode3 = 11;
    c.dataFormat = 0x04;
    c.availableRanges = {2, 3, 10, 5, 9, 8, 50};
    c.selectedRanges = {8, 8, 9, 9, 10, 10, 50, 50};
    for (size_t i = 0; i < 8; ++i)
        c.sources[i] = {keld::sim::SourceKind::Constant, 49152, 0, 1};  // 3/4 of the span
    return c;
}

class KeldPoll : public ::testing::Test {
protected:
    void SetUp() override
    {
        app->CanPorts().Add(bus);
        plugin->CommandSleeper = &clock;
        ASSERT_EQ(plugin->Init(app.Get()), S_OK);
        ASSERT_EQ(plugin->SetCANPort(0), S_OK);
    }
    void TearDown() override
    {
        plugin->StopModuleScan();
        plugin = nullptr;
    }
    void Polls(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.Advance(100);
            ASSERT_EQ(plugin->ProcessSetupMessages(), S_OK);
        }
    }
    void AcqPolls(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.Advance(100);
            ASSERT_EQ(plugin->ProcessAcqMessages(), S_OK);
        }
    }
    void Scan()
    {
        keld::SendScanRequest(plugin->FPort.Get());
    }
    HostChannel* Channel(const TQOBModule* m, int i)
    {
        return app->Data().Async().Find(keld::kClassId, {m->FModuleChID, i});
    }

    TestFolder folder;
    platform::VirtualClock clock;
    keld::sim::ModuleBus bus{clock};
    ComPtr<host::harness::HostApp> app = com::MakeObject<host::harness::HostApp>();
    ComPtr<keld::TPlugin> plugin = com::MakeObject<keld::TPlugin>();
};

}  // namespace keld_test
