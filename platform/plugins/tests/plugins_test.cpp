#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "echo.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_loader.h"
#include "platform/plugin_registry.h"

using namespace plugins;
using com::ComPtr;
using com::S_OK;
using com::Variant;
namespace fs = std::filesystem;

namespace {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plugins_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        registry_ = (folder_ / "r.xml").string();
        setenv("ORVAN_PLUGIN_REGISTRY", registry_.c_str(), 1);
        setenv("ORVAN_COMMON_DOCUMENTS", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(registry_, fs::perms::owner_all, ignored);
        fs::remove_all(folder_, ignored);
    }

    // Runs the plug-in's update_registry in one transaction and commits it.
    com::HRESULT Update(PluginLibrary& library, bool registering, std::string* error = nullptr)
    {
        RegistryTransaction transaction(registry_);
        const com::HRESULT hr = library.Entry().updateRegistry(registering, transaction);
        if (error)
            *error = transaction.LastError();
        if (com::Succeeded(hr))
            transaction.Commit();
        return hr;
    }

    static std::string Contents(const std::string& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
    std::string registry_;
};

const std::string kClassKey = std::string("CLSID\\") + kEchoClassId;
const std::string kServerKey = kClassKey + "\\InprocServer32";
const std::string kSibling = "Software\\Vantsoft\\Plugins\\KELD3_D";

bool StillLoaded(const std::string& file)
{
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

}  // namespace

TEST_F(PluginTest, RegisteringWritesTheClassAndThePluginKeyAndUnregisteringRemovesExactlyThem)
{
    {
        RegistryTransaction other(registry_);
        other.WriteString(kLocalMachine, kSibling, "GUID", "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}");
        other.WriteBool(kLocalMachine, kSibling, "CAN", true);
        other.Commit();
    }
    auto library = PluginLibrary::Open(ECHO_PLUGIN);
    ASSERT_EQ(Update(*library, true), S_OK);

    RegistryStore store = RegistryStore::Load(registry_);
    EXPECT_EQ(store.ReadString(kLocalMachine, kEchoKey, "GUID"), kEchoClassId);
    EXPECT_EQ(store.ReadInteger(kLocalMachine, kEchoKey, "TLB"), 7);
    EXPECT_EQ(store.ReadString(kClassesRoot, kClassKey, ""), "EchoPlugin");
    EXPECT_EQ(store.ReadString(kClassesRoot, kServerKey, ""), fs::canonical(ECHO_PLUGIN).string());
    EXPECT_EQ(store.ReadString(kClassesRoot, kServerKey, "ThreadingModel"), "Apartment");
    EXPECT_EQ(store.ReadInteger(kLocalMachine, kSibling, "CAN"), 1) << "a Boolean is stored as the integer 1";

    ASSERT_EQ(Update(*library, false), S_OK);
    store = RegistryStore::Load(registry_);
    EXPECT_EQ(store.FindKey(kLocalMachine, kEchoKey), nullptr);
    EXPECT_EQ(store.FindKey(kClassesRoot, kClassKey), nullptr);
    EXPECT_EQ(store.FindKey(kClassesRoot, kServerKey), nullptr);
    ASSERT_EQ(store.Keys().size(), 1u) << "only the sibling is left";
    EXPECT_EQ(store.ReadString(kLocalMachine, kSibling, "GUID"), "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}");
}

TEST_F(PluginTest, ARegistrationIntoAReadOnlyRegistryFailsAndLeavesTheFile)
{
    {
        RegistryTransaction other(registry_);
        other.WriteString(kLocalMachine, kSibling, "Name", "KELD3_D");
        other.Commit();
    }
    const std::string before = Contents(registry_);
    ASSERT_EQ(chmod(registry_.c_str(), 0444), 0);
    auto library = PluginLibrary::Open(ECHO_PLUGIN);
    std::string error;
    EXPECT_TRUE(com::Failed(Update(*library, true, &error)));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(Contents(registry_), before);

    RegistryTransaction direct(registry_);
    EXPECT_THROW(direct.Commit(), RegistryError);
    EXPECT_EQ(Contents(registry_), before);
}

TEST_F(PluginTest, TwoProcessesRegisteringAtOnceBothLand)
{
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 1)
                _exit(2);
            try {
                RegistryTransaction transaction(registry_);
                const std::string key = std::string(kPluginsKey) + "\\plugin" + std::to_string(i);
                transaction.WriteString(kLocalMachine, key, "Name", key);
                usleep(50000);  // hold the registry while the other one waits
                transaction.Commit();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> keys = RegistryStore::Load(registry_).SubKeys(kLocalMachine, kPluginsKey);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"plugin0", "plugin1"}));
}

TEST_F(PluginTest, TheLoaderFindsTheRegisteredPluginAndCreatesIndependentObjects)
{
    {
        auto library = PluginLibrary::Open(ECHO_PLUGIN);
        ASSERT_EQ(Update(*library, true), S_OK);
    }
    const RegistryStore store = RegistryStore::Load(registry_);
    const std::vector<RegisteredPlugin> all = FindRegisteredPlugins(store);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, "Plugins");
    EXPECT_EQ(all[0].name, "Echo");
    const RegisteredPlugin echo = FindRegisteredPlugin(store, "ECHO");
    EXPECT_EQ(echo.classId, kEchoClassId);
    EXPECT_EQ(echo.file, fs::canonical(ECHO_PLUGIN).string());
    EXPECT_THROW(FindRegisteredPlugin(store, "missing"), PluginError);

    auto library = OpenRegisteredPlugin(echo);
    ComPtr<IEcho> first = library->Create<IEcho>();
    ComPtr<IEcho> second = library->Create<IEcho>();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first == second) << "every creation gives a new object";
    int32_t live = 0;
    ASSERT_EQ(first->Get_LiveObjects(&live), S_OK);
    EXPECT_EQ(live, 2);
    EXPECT_TRUE(com::QueryAs<host::IPlugin2>(first.Get()));

    Variant answer;
    EXPECT_EQ(first->Echo(Variant("throw"), &answer), com::E_FAIL);
    EXPECT_EQ(first->Echo(Variant("notimpl"), &answer), com::E_NOTIMPL);
    ASSERT_EQ(first->Echo(Variant(int32_t(42)), &answer), S_OK) << "the object stays usable";
    EXPECT_EQ(answer.AsInteger(), 42);

    second = nullptr;
    EXPECT_FALSE(library->Unload()) << "an object is alive";
    EXPECT_TRUE(library->Loaded());
    EXPECT_TRUE(StillLoaded(echo.file));
    ASSERT_EQ(first->Echo(Variant("still here"), &answer), S_OK);
    first = nullptr;
    EXPECT_TRUE(library->Unload());
    EXPECT_FALSE(library->Loaded());
    EXPECT_FALSE(StillLoaded(echo.file));
}

TEST_F(PluginTest, TheLoaderRefusesWhatIsNoPluginOrNotNamedByAnAbsolutePath)
{
    struct Case {
        std::string file;
        std::string expected;
    };
    const Case cases[] = {
        {NO_ENTRY_PLUGIN, "has no orvan_plugin_entry"},
        {OTHER_ABI_PLUGIN, "built for plug-in ABI version 99"},
        {"echo_plugin.so", "only by its absolute path"},
        {"./echo_plugin.so", "only by its absolute path"},
        {(folder_ / "missing.so").string(), "cannot load the plug-in"},
    };
    for (const Case& c : cases) {
        try {
            PluginLibrary::Open(c.file);
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const PluginError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }

    RegisteredPlugin relative{"Plugins", "echo", "Echo", kEchoClassId, "tests/echo_plugin.so"};
    try {
        OpenRegisteredPlugin(relative);
        ADD_FAILURE() << "a relative registry path was loaded";
    } catch (const PluginError& e) {
        EXPECT_NE(std::string(e.what()).find("relative path"), std::string::npos) << e.what();
    }
}

TEST_F(PluginTest, PluginRegisterAddsAndRemovesThePluginAndReportsFailures)
{
    const std::string tool = PLUGIN_REGISTER;
    const std::string log = (folder_ / "out.txt").string();
    const auto run = [&](const std::string& arguments) {
        const int status = std::system((tool + " " + arguments + " >" + log + " 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run(ECHO_PLUGIN), 0) << Contents(log);
    EXPECT_TRUE(RegistryStore::Load(registry_).FindKey(kLocalMachine, kEchoKey));
    ASSERT_EQ(run(std::string("--unregister ") + ECHO_PLUGIN), 0) << Contents(log);
    EXPECT_TRUE(RegistryStore::Load(registry_).Keys().empty());

    EXPECT_EQ(run(NO_ENTRY_PLUGIN), 1);
    EXPECT_NE(Contents(log).find("has no orvan_plugin_entry"), std::string::npos) << Contents(log);
    EXPECT_EQ(run(""), 1);
    ASSERT_EQ(chmod(registry_.c_str(), 0444), 0);
    EXPECT_EQ(run(ECHO_PLUGIN), 1);
    EXPECT_NE(Contents(log).find("read-only"), std::string::npos) << Contents(log);
}

TEST_F(PluginTest, TheRegistryFileIsTheSettingElseInTheCommonDocumentsFolder)
{
    EXPECT_EQ(DefaultRegistryPath(), registry_);
    unsetenv("ORVAN_PLUGIN_REGISTRY");
    EXPECT_EQ(DefaultRegistryPath(), (folder_ / "plugin_registry.xml").string());

    std::ofstream(registry_) << "<other/>";
    EXPECT_THROW(RegistryStore::Load(registry_), RegistryError);
    std::ofstream(registry_) << "not xml";
    EXPECT_THROW(RegistryStore::Load(registry_), RegistryError);
}
