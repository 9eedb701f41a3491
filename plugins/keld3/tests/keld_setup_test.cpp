// The plug-in's node of the host's setup document through host event 108:
// what is written, what reading restores, and the modules found again on
// the simulated bus.

#include <gtest/gtest.h>

#include "keld_bus_fixture.h"

namespace {

using namespace keld_test;
using com::Variant;

class KeldSetup : public KeldPoll {
protected:
    struct Document {
        ComPtr<dom::IDOMDocument> document;
        ComPtr<dom::IDOMNode> node;
    };
    static Document NewDocument(const std::string& xml = "<Setup><Plugin/></Setup>")
    {
        Document d;
        d.document = host::harness::NewHostDocument(xml);
        d.node = d.document->DocumentElement()->Child(0);
        return d;
    }
    // Event 108 with the document, the node (may be nil) and the direction.
    bool Exchange(const Document& d, dom::IDOMNode* node, bool write)
    {
        auto events = com::QueryAs<host::IPlugin4>(static_cast<host::IPlugin4*>(plugin.Get()));
        const std::vector<Variant> items{Variant(ComPtr<com::IUnknown>(d.document.Get())),
                                         Variant(ComPtr<com::IUnknown>(node)), Variant(write)};
        Variant result;
        EXPECT_EQ(events->OnEvent(108, Variant(items), &result), S_OK);
        return result.AsBoolean();
    }
    bool Write(const Document& d) { return Exchange(d, d.node.Get(), true); }
    bool Read(const Document& d) { return Exchange(d, d.node.Get(), false); }
    // One module found on the bus after a new setup.
    void FindModules()
    {
        ASSERT_EQ(plugin->NewSetup(), S_OK);
        Scan();
        Polls(6);
        ASSERT_GE(plugin->ModuleList->Count(), 1);
    }
    // A new host and plug-in on the same bus (a second session).
    void Restart()
    {
        plugin->StopModuleScan();
        plugin = com::MakeObject<keld::TPlugin>();
        app = com::MakeObject<host::harness::HostApp>();
        SetUp();
    }
};

TEST_F(KeldSetup, WithoutModulesOnlyTheMasterValuesThatDifferFromTheirDefaults)
{
    // a node handed back with an earlier save in it
    Document d = NewDocument("<Setup><Plugin><SampleRateCode3>7</SampleRateCode3><KELD><CANAddress>3</CANAddress>"
                             "</KELD></Plugin></Setup>");
    plugin->FSampleRateCode = 12;
    plugin->FIsSynchronized = true;
    ASSERT_TRUE(Write(d));
    EXPECT_EQ(d.document->Xml(), "<Setup><Plugin><SampleRateCode>12</SampleRateCode>"
                                 "<IsSynchronized>True</IsSynchronized></Plugin></Setup>");
    plugin->FSampleRateCode = 0;
    plugin->FIsSynchronized = false;
    ASSERT_TRUE(Write(d));
    EXPECT_EQ(d.document->Xml(), "<Setup><Plugin/></Setup>");
}

TEST_F(KeldSetup, WriteReadWriteGivesTheSameModulesUnderTheSameKeys)
{
    bus.AddModule(V8(200005, 5));
    bus.AddModule(V8(200009, 9));
    FindModules();
    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    // a module never mounted is not written
    auto* unmounted = new TQOBModule(clock);
    unmounted->CANAddress = 11;
    plugin->ModuleList->Add(unmounted);
    std::vector<std::vector<HostChannel*>> before;
    std::vector<int32_t> keys;
    for (int k = 0; k < 2; ++k) {
        keys.push_back(plugin->ModuleList->GetItem(k)->FModuleChID);
        before.emplace_back();
        for (int i = 0; i < 8; ++i)
            before.back().push_back(Channel(plugin->ModuleList->GetItem(k), i));
    }
    Document first = NewDocument();
    ASSERT_TRUE(Write(first));
    const std::string written = first.document->Xml();
    EXPECT_EQ(first.node->ChildCount(), 4);  // two master codes and two modules

    ASSERT_TRUE(Read(first));
    EXPECT_FALSE(plugin->FIsNewSetup);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    for (int k = 0; k < 2; ++k) {
        const TQOBModule* m = plugin->ModuleList->GetItem(k);
        EXPECT_TRUE(m->IsEmpty());
        EXPECT_EQ(m->SerialNumber, -1);
        EXPECT_EQ(m->FModuleChID, keys[static_cast<size_t>(k)]);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(Channel(m, i), before[static_cast<size_t>(k)][static_cast<size_t>(i)]);
            EXPECT_EQ(m->Channels[static_cast<size_t>(i)].Get(), before[static_cast<size_t>(k)][static_cast<size_t>(i)]);
        }
    }
    Document second = NewDocument();
    ASSERT_TRUE(Write(second));
    EXPECT_EQ(second.document->Xml(), written);
    // Written again into the node that holds the earlier save: each module once.
    ASSERT_TRUE(Write(first));
    EXPECT_EQ(first.document->Xml(), written);
}

TEST_F(KeldSetup, AChannelWithoutInterfaceIsAnEmptyElementAndReadsAsDefaults)
{
    bus.AddModule(V8(200005, 5));
    FindModules();
    TQOBModule* m = plugin->ModuleList->GetItem(0);
    HostChannel* third = Channel(m, 2);
    m->Channels[2] = nullptr;
    Document d = NewDocument();
    ASSERT_TRUE(Write(d));
    const auto module = d.node->Child(2);
    ASSERT_EQ(module->NodeName(), "KELD");
    std::vector<ComPtr<dom::IDOMNode>> channels;
    for (int i = 0; i < module->ChildCount(); ++i)
        if (module->Child(i)->NodeName() == "Channel")
            channels.push_back(module->Child(i));
    ASSERT_EQ(channels.size(), 8u);
    EXPECT_EQ(channels[2]->ChildCount(), 0);
    EXPECT_GT(channels[3]->ChildCount(), 0);

    // the host channel moved on in the meantime; reading sets it back
    ASSERT_EQ(third->Set_Name("Druck"), S_OK);
    ASSERT_EQ(third->Set_Scale(2.5), S_OK);
    ASSERT_EQ(third->Set_Stored(com::WordTrue), S_OK);
    ASSERT_EQ(third->Set_Color(0x123456), S_OK);
    ASSERT_TRUE(Read(d));
    ASSERT_EQ(Channel(plugin->ModuleList->GetItem(0), 2), third);
    const auto p = third->Properties();
    EXPECT_EQ(p.name, "Channel 2");
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_FALSE(p.stored);
    EXPECT_EQ(p.color, 0);
    EXPECT_EQ(p.unit, "");
    EXPECT_EQ(p.firstX, 9999.0);
    EXPECT_EQ(p.userScaleMin, 0.0f);
    EXPECT_EQ(p.userScaleMax, 1.0f);
}

TEST_F(KeldSetup, ModuleKeysFromTheDocumentOrNew)
{
    Document d = NewDocument("<Setup><Plugin><KELD><CANAddress>3</CANAddress><ModuleCode>13</ModuleCode>"
                             "<UniqueChID>4</UniqueChID></KELD><KELD><CANAddress>2</CANAddress>"
                             "<ModuleCode>13</ModuleCode></KELD><Other/><keld><CANAddress>1</CANAddress></keld>"
                             "</Plugin></Setup>");
    ASSERT_TRUE(Read(d));
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    // in document order, not sorted
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->CANAddress, 3);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->FModuleChID, 4);
    EXPECT_EQ(plugin->ModuleList->GetItem(1)->CANAddress, 2);
    EXPECT_EQ(plugin->ModuleList->GetItem(1)->FModuleChID, 5);
    EXPECT_EQ(plugin->ModuleList->GetItem(2)->FModuleChID, 6);
    EXPECT_TRUE(plugin->ModuleList->GetItem(0)->FIsExpanded);
    EXPECT_EQ(app->Data().Async().Size(), 24);
    // placeholders get no commands
    EXPECT_TRUE(bus.Written().empty());
}

// Keys out of range or held twice (a hand-edited document) are made anew
// beyond every key the document holds; the next key after the largest one
// is refused, so no two modules ever share one.
TEST_F(KeldSetup, ModuleKeysOutOfRangeOrTwiceBecomeUniqueAndTheLastKeyIsNotPassed)
{
    const auto module = [](int address, const std::string& key) {
        return "<KELD><CANAddress>" + std::to_string(address) + "</CANAddress><ModuleCode>13</ModuleCode>" +
               (key.empty() ? "" : "<UniqueChID>" + key + "</UniqueChID>") + "</KELD>";
    };
    Document d = NewDocument("<Setup><Plugin>" + module(1, "2147483647") + module(2, "3") + module(3, "-7") +
                             module(4, "3") + module(5, "") + module(6, "8") + "</Plugin></Setup>");
    ASSERT_TRUE(Read(d));
    ASSERT_EQ(plugin->ModuleList->Count(), 6);
    std::vector<int32_t> keys;
    for (const TQOBModule* m : *plugin->ModuleList)
        keys.push_back(m->FModuleChID);
    // the stored keys in range stay; the others count on from the largest (8)
    EXPECT_EQ(keys, (std::vector<int32_t>{9, 3, 10, 11, 12, 8}));
    EXPECT_EQ(app->Data().Async().Size(), 48);
    for (const TQOBModule* m : *plugin->ModuleList)
        EXPECT_EQ(Channel(m, 0), m->Channels[0].Get());
    int reports = 0;
    for (const auto& t : app->Texts())
        reports += t.text.find("is out of range or held twice") != std::string::npos;
    EXPECT_EQ(reports, 2 * 3);  // three keys, each to the debug output and the log

    // the largest key held: a module added after it takes the lowest free
    // key with its channels, and the others keep theirs
    Document last = NewDocument("<Setup><Plugin>" + module(1, "2147483646") + "</Plugin></Setup>");
    ASSERT_TRUE(Read(last));
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->FModuleChID, keld::kMaxModuleChID);
    EXPECT_EQ(plugin->NextModuleChID(), 0);
    auto* added = new TQOBModule(clock);
    added->CANAddress = 2;
    plugin->ModuleList->Add(added);
    const int channels = app->Data().Async().Size();
    plugin->MountChannels(true);
    EXPECT_EQ(added->FModuleChID, 0);
    ASSERT_EQ(added->Channels.size(), 8u);
    EXPECT_EQ(Channel(added, 7), added->Channels[7].Get());
    EXPECT_EQ(app->Data().Async().Size(), channels + 8);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->FModuleChID, keld::kMaxModuleChID);
}

// A module without a key takes one nobody holds: the next above the
// largest key while there is one, else the lowest free key, passing over
// the keys that later modules of the document hold. Every module of the
// document keeps its channels and is written again.
TEST_F(KeldSetup, AKeylessModuleTakesTheLowestFreeKeyOnceTheLastIsHeld)
{
    const auto module = [](int address, const std::string& key) {
        return "<KELD><CANAddress>" + std::to_string(address) + "</CANAddress><ModuleCode>13</ModuleCode>" +
               (key.empty() ? "" : "<UniqueChID>" + key + "</UniqueChID>") + "</KELD>";
    };
    struct Case {
        std::vector<std::string> stored;
        std::vector<int32_t> keys;
    };
    const Case cases[] = {
        {{"2147483646", "", "2"}, {keld::kMaxModuleChID, 0, 2}},
        {{"2147483646", "", "0", "1"}, {keld::kMaxModuleChID, 2, 0, 1}},
        {{"2147483645", "", ""}, {2147483645, keld::kMaxModuleChID, 0}},
        {{"", "2147483646", "", "3"}, {0, keld::kMaxModuleChID, 1, 3}},
        {{"5", ""}, {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        Restart();
        std::string xml = "<Setup><Plugin>";
        for (size_t k = 0; k < c.stored.size(); ++k)
            xml += module(static_cast<int>(k) + 1, c.stored[k]);
        Document d = NewDocument(xml + "</Plugin></Setup>");
        ASSERT_TRUE(Read(d));
        std::vector<int32_t> keys;
        for (const TQOBModule* m : *plugin->ModuleList) {
            keys.push_back(m->FModuleChID);
            EXPECT_EQ(m->Channels.size(), 8u) << m->CANAddress;
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(app->Data().Async().Size(), 8 * static_cast<int>(c.stored.size()));
        for (const auto& t : app->Texts())
            EXPECT_EQ(t.text.find("no module key left"), std::string::npos) << t.text;
        Document saved = NewDocument();
        ASSERT_TRUE(Write(saved));
        int written = 0;
        for (int i = 0; i < saved.node->ChildCount(); ++i)
            written += saved.node->Child(i)->NodeName() == "KELD";
        EXPECT_EQ(written, static_cast<int>(c.stored.size()));
    }
}

TEST_F(KeldSetup, AStoredSetupIsFilledByTheModulesOnTheBus)
{
    bus.AddModule(V8(200005, 5));
    FindModules();
    HostChannel* ch = Channel(plugin->ModuleList->GetItem(0), 0);
    ASSERT_EQ(ch->Set_Name("Druck"), S_OK);
    ASSERT_EQ(ch->Set_Color(0x123456), S_OK);
    ASSERT_EQ(ch->Set_Scale(2.5), S_OK);
    ASSERT_EQ(Channel(plugin->ModuleList->GetItem(0), 1)->Set_Scale(1.00005), S_OK);
    Document d = NewDocument();
    ASSERT_TRUE(Write(d));

    Restart();
    ASSERT_TRUE(Read(d));
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    TQOBModule* placeholder = plugin->ModuleList->GetItem(0);
    EXPECT_TRUE(placeholder->IsEmpty());
    Scan();
    Polls(10);
    ASSERT_EQ(plugin->ModuleList->Count(), 1);
    EXPECT_EQ(plugin->ModuleList->GetItem(0), placeholder);
    EXPECT_EQ(placeholder->SerialNumber, 200005);
    EXPECT_TRUE(placeholder->Initialized());
    // present again at its next settings reply
    Scan();
    Polls(2);
    EXPECT_FALSE(placeholder->IsEmpty());
    EXPECT_EQ(placeholder->SerialNumber, 200005);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    HostChannel* restored = Channel(placeholder, 0);
    ASSERT_TRUE(restored);
    const auto p = restored->Properties();
    EXPECT_EQ(p.name, "Druck");
    EXPECT_EQ(p.color, 0x123456);
    EXPECT_EQ(p.scale, 2.5);
    EXPECT_EQ(p.unit, "V");
    EXPECT_FALSE(restored->AsyncSamples().empty());
    // a Single within the tolerance of its default is not stored
    EXPECT_EQ(Channel(placeholder, 1)->Properties().scale, 1.0);
}

TEST_F(KeldSetup, ANodeWithoutModulesLeavesTheListsEmptyAndModulesUnassigned)
{
    bus.AddModule(V8(200005, 5));
    FindModules();
    Document d = NewDocument();
    ASSERT_TRUE(Read(d));
    EXPECT_EQ(plugin->ModuleList->Count(), 0);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    EXPECT_FALSE(plugin->FIsNewSetup);
    Scan();
    Polls(6);
    EXPECT_EQ(plugin->ModuleList->Count(), 0);
    EXPECT_EQ(plugin->UnassignedList->Count(), 1);

    // a nil node: both lists emptied, True
    EXPECT_TRUE(Exchange(d, nullptr, false));
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    EXPECT_TRUE(plugin->FIsNewSetup);
}

TEST_F(KeldSetup, AMalformedValueFailsTheEventWithItsReport)
{
    Document d = NewDocument("<Setup><Plugin><KELD><CANAddress><x/></CANAddress></KELD></Plugin></Setup>");
    EXPECT_FALSE(Read(d));
    bool reported = false;
    for (const auto& text : app->Texts())
        reported = reported || (text.kind == host::harness::TextKind::Debug &&
                                text.text == "KELD(2.1) TPlugin.UpdateXMLRaw: Not a text node");
    EXPECT_TRUE(reported);
}

}  // namespace
