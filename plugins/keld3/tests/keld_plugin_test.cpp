// The CAN-module plug-in's object through the loader: its answers, events,
// registration, report to the host and release of the port.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/host/harness.h"
#include "platform/host/can_export.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_loader.h"
#include "platform/plugin_registry.h"

namespace fs = std::filesystem;
using com::ComPtr;
using com::S_OK;
using com::Variant;

namespace {

// The object must answer this text from GetPluginGUID, and registration must store the same text
// in its GUID value.
constexpr const char* kClassId = "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}";
// Registration creates this key under the local machine root, and unregistration removes it again.
constexpr const char* kKey = "Software\\Vantsoft\\Plugins\\KELD3_D";

// Gives each test its own temporary folder, loaded plug-in library and host. Plug-in pointers that
// are locals of a test body are released when the body ends, before TearDown, so the library is
// still loaded while their destroy code runs.
class KeldPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static on purpose: temp_directory_path reads TMPDIR, which is changed a few lines below.
        // Asked again for a second test in the same process, it would name the first test's
        // folder, which TearDown has already deleted, and mkdtemp would fail.
        static const fs::path base = fs::temp_directory_path();
        std::string pattern = (base / "keld_plugin.XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer. A fatal failure here keeps the test body from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Both variables are set before the library is opened, so its code finds the temporary
        // folder from the start. The last argument, 1, overwrites the value left by the previous
        // test.
        setenv("ORVAN_COMMON_DOCUMENTS", folder_.c_str(), 1);
        setenv("TMPDIR", folder_.c_str(), 1);
        library_ = plugins::PluginLibrary::Open(KELD3_PLUGIN);
        app_ = com::MakeObject<host::harness::HostApp>();
    }
    void TearDown() override
    {
        app_ = nullptr;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Returns an object that is already initialised with the fixture's host. Tests of the state
    // before Init call Create on the library themselves. The check is an EXPECT because ASSERT
    // macros need a function that returns void.
    ComPtr<host::IPlugin3> NewPlugin()
    {
        auto plugin = library_->Create<host::IPlugin3>();
        EXPECT_EQ(plugin->Init(app_.Get()), S_OK);
        return plugin;
    }
    // Asks the same object for its event interface. The returned pointer holds a reference of its
    // own, so the object lives until this one is released as well.
    static ComPtr<host::IPlugin4> Events(const ComPtr<host::IPlugin3>& plugin)
    {
        return com::QueryAs<host::IPlugin4>(plugin.Get());
    }

    fs::path folder_;
    std::unique_ptr<plugins::PluginLibrary> library_;
    ComPtr<host::harness::HostApp> app_;
};

TEST_F(KeldPlugin, AnswersAndEvents)
{
    auto plugin = NewPlugin();
    int32_t version = 0;
    EXPECT_EQ(plugin->GetInterfaceVersion(&version), S_OK);
    EXPECT_EQ(version, 7);
    std::string guid;
    EXPECT_EQ(plugin->GetPluginGUID(&guid), S_OK);
    EXPECT_EQ(guid, kClassId);

    auto events = Events(plugin);
    ASSERT_TRUE(events);
    Variant result;
    EXPECT_EQ(events->OnEvent(128, Variant(), &result), S_OK);
    EXPECT_EQ(result.AsString(), "Cannot start acquisition. Some used modules are missing.");
    EXPECT_EQ(events->OnEvent(124, Variant(), &result), S_OK);
    EXPECT_EQ(result.Type(), com::VarType::Bool);
    EXPECT_FALSE(result.AsBoolean());
    // 42 is a marker: event 126 and the unknown event 9999 both answer S_OK and must leave the
    // caller's result as it was.
    result = Variant(int32_t(42));
    EXPECT_EQ(events->OnEvent(126, Variant("7.1.3"), &result), S_OK);
    EXPECT_EQ(result.AsInteger(), 42);
    EXPECT_EQ(events->OnEvent(9999, Variant(), &result), S_OK);
    EXPECT_EQ(result.AsInteger(), 42);

    // The flag starts as true, so the false read below can only have come from the call. The same
    // is done with answer further down.
    com::WordBool used = com::WordTrue;
    EXPECT_EQ(plugin->Get_Used(&used), S_OK);
    EXPECT_EQ(used, com::WordFalse);
    // Any non-zero value counts as true and reads back as -1, the COM form of true, not as the 5
    // that was passed.
    EXPECT_EQ(plugin->Set_Used(5), S_OK);
    EXPECT_EQ(plugin->Get_Used(&used), S_OK);
    EXPECT_EQ(used, -1);
    com::WordBool answer = com::WordTrue;
    EXPECT_EQ(plugin->Reserved44(Variant(), &answer), S_OK);
    EXPECT_EQ(answer, com::WordFalse);
}

TEST_F(KeldPlugin, SetupEventFetchesThreeElementsUntilTheHostVersionCame)
{
    auto plugin = NewPlugin();
    auto events = Events(plugin);
    auto document = host::harness::NewHostDocument("<Setup><Plugin/></Setup>");
    // The three elements are the document, its Plugin element and a boolean, the form that event
    // 108 takes until event 126 has delivered the host version.
    const std::vector<Variant> three{Variant(ComPtr<com::IUnknown>(document.Get())),
                                     Variant(ComPtr<com::IUnknown>(document->DocumentElement()->Child(0).Get())),
                                     Variant(false)};
    Variant result;
    EXPECT_EQ(events->OnEvent(108, Variant(three), &result), S_OK);
    EXPECT_TRUE(result.AsBoolean());
    // elements that offer no DOM interface give nil
    EXPECT_EQ(events->OnEvent(108, Variant(std::vector<Variant>{Variant(1), Variant("x"), Variant(true)}), &result),
              S_OK);
    EXPECT_TRUE(result.AsBoolean());

    EXPECT_EQ(events->OnEvent(126, Variant("7.1.3"), &result), S_OK);
    // after the version: five elements; three are a failure, and the
    // object stays usable
    EXPECT_LT(events->OnEvent(108, Variant(three), &result), 0);
    std::vector<Variant> five = three;
    five.emplace_back(false);
    five.emplace_back();
    // Cleared so that the true left by an earlier call cannot satisfy the check after this one.
    result = Variant();
    EXPECT_EQ(events->OnEvent(108, Variant(five), &result), S_OK);
    EXPECT_TRUE(result.AsBoolean());
    // Event 121 takes the same five elements as event 108 once the version is known.
    EXPECT_EQ(events->OnEvent(121, Variant(five), &result), S_OK);
    EXPECT_TRUE(result.AsBoolean());
}

// Every entry point of an object the host has not initialised yet: the
// ones that work on the host, the port, the module lists or the form
// answer a failure; the plain answers still come. Then Init makes the same
// object work.
TEST_F(KeldPlugin, EntryPointsBeforeInitAnswerTheirFailure)
{
    // Declared before the plug-in pointers, so it is destroyed after them and is still there if
    // the object releases its port. It is added to the host although the plug-in has not met that
    // host yet.
    host::harness::ScriptedCanBus bus;
    app_->CanPorts().Add(bus);
    // Created without Init, unlike NewPlugin. The interface queries that follow must already
    // succeed in this state.
    auto plugin = library_->Create<host::IPlugin3>();
    ASSERT_TRUE(plugin);
    auto events = Events(plugin);
    auto dbc = com::QueryAs<host::ICANDatabaseExport>(plugin.Get());
    auto lists = com::QueryAs<host::ICANModuleLists>(plugin.Get());
    ASSERT_TRUE(events && dbc && lists);
    auto document = host::harness::NewHostDocument("<Setup><Plugin/></Setup>");
    const Variant setupArgs(std::vector<Variant>{Variant(ComPtr<com::IUnknown>(document.Get())),
                                                 Variant(ComPtr<com::IUnknown>(document->DocumentElement()->Child(0).Get())),
                                                 Variant(false)});
    const std::string dbcFile = (folder_ / "before.dbc").string();
    const Variant none;
    Variant result;
    std::string text;
    int32_t number = 0;
    com::WordBool flag = com::WordFalse;
    // The calls capture the locals above by reference and share text, number, flag and result, so
    // a row may overwrite what an earlier one left there. Only the returned code is compared.
    struct Case {
        const char* name;
        std::function<com::HRESULT()> call;
        bool fails;
    };
    // The order matters for the events: 108 and 121 run before 126, while three elements are still
    // the right count, so their failure comes from the absent Init and not from the argument list.
    const std::vector<Case> cases = {
        {"ResetSyncTime", [&] { return plugin->ResetSyncTime(); }, false},
        {"ProcessAcqMessages", [&] { return plugin->ProcessAcqMessages(); }, true},
        {"GetPluginGUID", [&] { return plugin->GetPluginGUID(&text); }, false},
        {"NewSetup", [&] { return plugin->NewSetup(); }, true},
        {"ClearChannels", [&] { return plugin->ClearChannels(); }, true},
        {"ShowSetup", [&] { return plugin->ShowSetup(0, &flag); }, true},
        {"HideSetup", [&] { return plugin->HideSetup(); }, true},
        {"Get_Used", [&] { return plugin->Get_Used(&flag); }, false},
        {"Set_Used", [&] { return plugin->Set_Used(com::WordTrue); }, false},
        {"StartModuleScan", [&] { return plugin->StartModuleScan(); }, true},
        {"StopModuleScan", [&] { return plugin->StopModuleScan(); }, true},
        {"PrepareAcquisition", [&] { return plugin->PrepareAcquisition(none); }, true},
        {"GetInterfaceVersion", [&] { return plugin->GetInterfaceVersion(&number); }, false},
        {"ProcessSetupMessages", [&] { return plugin->ProcessSetupMessages(); }, true},
        {"ResizeSetup", [&] { return plugin->ResizeSetup(800, 600); }, true},
        {"SetCANPort", [&] { return plugin->SetCANPort(0); }, true},
        {"Reserved44", [&] { return plugin->Reserved44(none, &flag); }, false},
        {"OnEvent 108", [&] { return events->OnEvent(108, setupArgs, &result); }, true},
        {"OnEvent 121", [&] { return events->OnEvent(121, setupArgs, &result); }, true},
        {"OnEvent 124", [&] { return events->OnEvent(124, none, &result); }, false},
        {"OnEvent 126", [&] { return events->OnEvent(126, Variant("7.1.3"), &result); }, false},
        {"OnEvent 128", [&] { return events->OnEvent(128, none, &result); }, false},
        {"SaveDBC", [&] { return dbc->SaveDBC(dbcFile, &text); }, true},
        {"Get_ModuleLists", [&] { return lists->Get_ModuleLists(&text); }, true},
        {"Reserved8", [&] { return plugin->Reserved8(); }, false},
        {"Reserved33", [&] { return plugin->Reserved33(none, none, none, none); }, false},
    };
    for (const Case& c : cases) {
        const com::HRESULT hr = c.call();
        if (c.fails)
            EXPECT_EQ(hr, com::E_FAIL) << c.name;
        else
            EXPECT_EQ(hr, S_OK) << c.name;
    }
    EXPECT_FALSE(bus.Active());  // the port was never touched
    // SaveDBC must fail before it creates the file, so that no empty export is left behind.
    EXPECT_FALSE(fs::exists(dbcFile));

    // the object stays usable: Init, and the calls work
    ASSERT_EQ(plugin->Init(app_.Get()), S_OK);
    // The calls follow the course of a session: new setup, port, setup messages, then preparation
    // and acquisition messages. Selecting port 0 is what turns the bus active.
    EXPECT_EQ(plugin->NewSetup(), S_OK);
    EXPECT_EQ(plugin->SetCANPort(0), S_OK);
    EXPECT_TRUE(bus.Active());
    EXPECT_EQ(plugin->ProcessSetupMessages(), S_OK);
    EXPECT_EQ(plugin->PrepareAcquisition(none), S_OK);
    EXPECT_EQ(plugin->ProcessAcqMessages(), S_OK);
    result = Variant();
    // Five elements are needed now, because the version given by event 126 before Init is still
    // remembered.
    EXPECT_EQ(events->OnEvent(108, Variant(std::vector<Variant>{setupArgs.Element(0), setupArgs.Element(1),
                                                               Variant(false), Variant(false), Variant()}),
                              &result),
              S_OK);
    EXPECT_TRUE(result.AsBoolean());
    EXPECT_EQ(lists->Get_ModuleLists(&text), S_OK);
    // Without any module the list is an empty text with S_OK, and SaveDBC below still writes its
    // file.
    EXPECT_EQ(text, "");
    EXPECT_EQ(dbc->SaveDBC(dbcFile, &text), S_OK);
    EXPECT_TRUE(fs::exists(dbcFile));
}

TEST_F(KeldPlugin, RegistrationWritesItsKeyAndRemovesOnlyIt)
{
    const std::string file = (folder_ / "registry.xml").string();
    {
        plugins::RegistryTransaction transaction(file);
        // A neighbouring key under the same parent shows at the end that unregistering removes the
        // plug-in's own key and not the whole Plugins branch.
        transaction.CreateKey(plugins::kLocalMachine, "Software\\Vantsoft\\Plugins\\Other");
        transaction.WriteString(plugins::kLocalMachine, "Software\\Vantsoft\\Plugins\\Other", "Name", "Other");
        // The entry point only writes into the transaction it is given; the commit is up to the
        // caller. The block ends the transaction before the file is loaded below.
        ASSERT_EQ(library_->Entry().updateRegistry(true, transaction), S_OK);
        transaction.Commit();
    }
    auto store = plugins::RegistryStore::Load(file);
    const auto root = plugins::kLocalMachine;
    const auto* key = store.FindKey(root, kKey);
    ASSERT_TRUE(key);
    // Eight matches the values read one by one below, so a new registry value needs both a new
    // check and a higher count.
    EXPECT_EQ(key->values.size(), 8u);
    EXPECT_EQ(store.ReadString(root, kKey, "GUID"), kClassId);
    EXPECT_EQ(store.ReadString(root, kKey, "Name"), "KELD3_D");
    EXPECT_EQ(store.ReadString(root, kKey, "Version"), "2.1.446.00");
    EXPECT_EQ(store.ReadString(root, kKey, "Description"), "KELD3_D CAN plugin");
    EXPECT_EQ(store.ReadString(root, kKey, "Vendor"), "Vantsoft/Vantelis");
    EXPECT_EQ(store.ReadInteger(root, kKey, "Vantsoft version"), 1);
    // The same number as the one GetInterfaceVersion answers in the first test.
    EXPECT_EQ(store.ReadInteger(root, kKey, "TLB"), 7);
    EXPECT_EQ(store.ReadInteger(root, kKey, "CAN"), 1);
    EXPECT_FALSE(store.ReadInteger(root, kKey, "GUID"));  // a string, not an integer
    {
        plugins::RegistryTransaction transaction(file);
        ASSERT_EQ(library_->Entry().updateRegistry(false, transaction), S_OK);
        transaction.Commit();
    }
    // The store is loaded again to see the second commit. The key pointer belongs to the earlier
    // contents and must not be used after this.
    store = plugins::RegistryStore::Load(file);
    EXPECT_FALSE(store.FindKey(root, kKey));
    EXPECT_EQ(store.ReadString(root, "Software\\Vantsoft\\Plugins\\Other", "Name"), "Other");
}

TEST_F(KeldPlugin, DestroyReleasesThePortOnlyWhenUsedWithAPort)
{
    host::harness::ScriptedCanBus bus;
    app_->CanPorts().Add(bus);
    // Port -1 stands for an object that is never given a port. Of the three rows only the last,
    // with port 0 and used set, may end with an inactive bus.
    struct Case {
        int32_t port;
        bool used;
        bool activeAfter;
    } cases[] = {{-1, true, true}, {0, false, true}, {0, true, false}};
    for (const Case& c : cases) {
        // Activated by the test itself, because the first row never selects a port and would
        // otherwise start with an inactive bus and prove nothing.
        bus.SetActive(true);
        {
            // The only reference lives in this inner block, so the object is destroyed at its
            // closing brace, before the bus is checked.
            auto plugin = NewPlugin();
            if (c.port >= 0) {
                EXPECT_EQ(plugin->SetCANPort(c.port), S_OK);
            }
            plugin->Set_Used(c.used ? com::WordTrue : com::WordFalse);
        }
        EXPECT_EQ(bus.Active(), c.activeAfter) << c.port << c.used;
    }
}

TEST_F(KeldPlugin, TwoObjectsOnTwoPortsSideBySide)
{
    // Ports are numbered in the order they are added, so a is port 0 and b is port 1. Both outlive
    // the two plug-in objects.
    host::harness::ScriptedCanBus a, b;
    app_->CanPorts().Add(a);
    app_->CanPorts().Add(b);
    auto first = NewPlugin();
    auto second = NewPlugin();
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->SetCANPort(0), S_OK);
    EXPECT_EQ(second->SetCANPort(1), S_OK);
    EXPECT_TRUE(a.Active());
    EXPECT_TRUE(b.Active());
    first->Set_Used(com::WordTrue);
    // Drops the last reference and destroys the first object at once. Its release must reach only
    // its own port: a goes inactive while b, held by the second object, stays active.
    first = nullptr;
    EXPECT_FALSE(a.Active());
    EXPECT_TRUE(b.Active());
}

}  // namespace
