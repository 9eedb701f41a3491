// The plug-in's settings in host setup documents built here: storing and
// loading the options and the per-board records (message 70), the load
// with the network address choice and the scan (message 0), the indexed
// channel-count records (messages 1, 71, 72) and a store and load by two
// plug-in objects against the same boards of the fake device API.

#include <clocale>

#include <strings.h>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "SyncOptions.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"

using namespace orvan;
using com::Variant;
using orvan_test::Answer;
using orvan_test::Fixture;
using orvan_test::Replace;

namespace {

using Doc = com::ComPtr<dom::IDOMDocument>;

// A document that does not parse is reported with its text, but the failure is not fatal: the
// helper still returns the document and the test runs on with it.
Doc HostDocument(const std::string& xml)
{
    Doc doc = dom::CreateDocument();
    EXPECT_TRUE(doc->LoadXml(xml)) << xml;
    return doc;
}

// Collects direct child elements only, in document order, and compares names with their letter
// case. A null node gives an empty list, so a lookup below a missing parent ends quietly instead
// of crashing.
std::vector<NodePtr> Children(const NodePtr& node, const std::string& name)
{
    std::vector<NodePtr> out;
    for (NodePtr c = node ? node->FirstChild() : nullptr; c; c = c->NextSibling())
        if (c->Type() == dom::NodeType::Element && c->NodeName() == name)
            out.push_back(c);
    return out;
}

// The first element along a path of names ("Devices/Device/Card").
NodePtr At(const NodePtr& from, const std::string& path)
{
    // Traced for "Devices/Device/Card", 19 characters long: the slash at 7 gives "Devices", the
    // one at 14 gives "Device", and for "Card" no slash is left, so the end is cut to 19. The
    // start then becomes 20 and the loop stops. Each step keeps only the first match and never
    // goes back: if the first Device has no Card, the result is null even when a second Device has
    // one.
    NodePtr node = from;
    size_t start = 0;
    while (node && start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        auto found = Children(node, path.substr(start, end - start));
        node = found.empty() ? nullptr : found.front();
        start = end + 1;
    }
    return node;
}

// Gives "<missing>" for an absent element and also for one without content, so the two cannot be
// told apart here. A test that accepts empty elements has to ask At() instead.
std::string Text(const NodePtr& from, const std::string& path)
{
    const NodePtr node = At(from, path);
    return node && node->FirstChild() ? node->FirstChild()->NodeValue() : "<missing>";
}

NodePtr Root(const Doc& doc) { return NodePtr(doc->DocumentElement().Get()); }

// The counter board with four lines, the first three of which can be outputs.
std::string FourLines()
{
    std::string s = Replace(Fixture("counter.xml"), "<Discret><DIO>4</DIO><DI>4</DI></Discret>",
                            "<Discret><DIO>4</DIO></Discret>");
    return Replace(s, "<Discret0><Mode Mode=\"DI\"/></Discret0><Discret1><Mode Mode=\"DI\"/></Discret1>"
                      "<Discret2><Mode Mode=\"DI\"/></Discret2>",
                   "<Discret0><Mode Mode=\"DIO\"/></Discret0><Discret1><Mode Mode=\"DI\"/></Discret1>"
                   "<Discret2><Mode Mode=\"DIO\"/></Discret2>");
}

// Holds one plug-in and, for tests that skip the scan, the boards it works on. Tests either fill
// both through With() or, in the derived class, let the plug-in find its boards itself.
class SetupDocument : public orvan_test::LoggedOrvanTest {
protected:
    void TearDown() override
    {
        // The plug-in is released first, while the boards put into its list still exist. The base
        // class comes last, after everything that may still call the fake has gone.
        daq_ = nullptr;
        boards_.clear();
        LoggedOrvanTest::TearDown();
    }
    // A plug-in over the fake with these boards in use (no scan).
    TOrvanDAQ& With(const std::vector<std::string>& documents)
    {
        // The scenario is set before the plug-in is created and initialized, so that its first
        // calls already meet a fake without boards.
        Scenario("<Scenario boards='0'/>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        EXPECT_TRUE(daq_->Loaded());
        // The position in the argument list becomes the board number, so B(n) is the board made
        // from documents[n].
        for (size_t n = 0; n < documents.size(); ++n)
            orvan_test::AddUsedBoard(daq_->Boards(), boards_, static_cast<int>(n), documents[n]);
        return *daq_.Get();
    }
    // Packs the four parameters in the order the message takes them: document, node, write flag,
    // type. The type matters when reading, where only 2 loads the settings; the stores here pass
    // 0. The reply is dropped, since these tests judge by the result code and the state
    // afterwards.
    static com::HRESULT Send(TOrvanDAQ& daq, int32_t id, const Doc& doc, const NodePtr& node, bool write, int32_t type)
    {
        Variant param(std::vector<Variant>{Variant(com::ComPtr<com::IUnknown>(doc.Get())),
                                           Variant(com::ComPtr<com::IUnknown>(node.Get())), Variant(write),
                                           Variant(type)});
        Variant reply;
        return daq.HandleMessage(id, param, &reply, nullptr);
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return. A failed assertion
    // therefore ends only this helper, and the calling test goes on. Message 0 takes two
    // parameters here, the document and its Devices element.
    static void Load0(TOrvanDAQ& daq, const Doc& doc)
    {
        Variant param(std::vector<Variant>{Variant(com::ComPtr<com::IUnknown>(doc.Get())),
                                           Variant(com::ComPtr<com::IUnknown>(At(Root(doc), "Devices").Get()))});
        ASSERT_EQ(daq.HandleMessage(0, param, nullptr, nullptr), com::S_OK);
    }
    // Valid only after With(), and only below the number of documents given to it. Tests that let
    // the plug-in scan leave boards_ empty and must go through daq_->Boards().
    TBoard& B(int i) { return *boards_[static_cast<size_t>(i)]; }

    // Members are destroyed in reverse order, which would delete boards_ before daq_. TearDown()
    // clears them explicitly to get the opposite order, so its two lines must stay.
    com::ComPtr<TOrvanDAQ> daq_;
    std::vector<std::unique_ptr<TBoard>> boards_;
};

TEST_F(SetupDocument, StoringUpdatesTheRecordsInPlaceAndWritesEveryElement)
{
    TOrvanDAQ& daq = With({Fixture("ai16.xml"), Fixture("counter.xml")});
    // This value and the next have a fraction on purpose: only then would a decimal comma from the
    // locale show up in the stored text.
    B(0).SampleRates.Limit = 1234.5;
    B(0).SyncOptions.SyncOutFreqValue = 0.25;
    // The plug-in's element and the first record are spelled in lower case and must still be
    // recognized. Serial number 99 belongs to no board in use, and the last record is a lower-case
    // "card" element.
    Doc doc = HostDocument(
        "<Setup><Devices><Other/><Device Config='orvandaq'><Logging>False</Logging>"
        "<Card><BoardName>orvan-3120-lv</BoardName><SerialNumber>1234567890E0S3</SerialNumber><Extra>x</Extra></Card>"
        "<Card><BoardName>ORVAN-3120-LV</BoardName><SerialNumber>99</SerialNumber></Card>"
        "<card><BoardName>ORVAN-3160-CNT</BoardName><SerialNumber>10000004</SerialNumber></card>"
        "</Device></Devices></Setup>");
    const NodePtr devices = At(Root(doc), "Devices");
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because the pointer from setlocale may be overwritten by the next call to
    // it.
    const std::string saved = previous ? previous : "C";
    // With the German locale active, the C library formats 0.25 as "0,25". The store runs under it
    // to show that the document gets a point all the same. Without that locale on the machine the
    // test still runs, but shows less.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ASSERT_EQ(Send(daq, 70, doc, devices, true, 0), com::S_OK);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed: stored under the C locale";

    ASSERT_EQ(Children(devices, "Device").size(), 1u) << doc->Xml();
    const NodePtr device = At(devices, "Device");
    SCOPED_TRACE(doc->Xml());
    // The record of the board no longer present is gone; the two others
    // are the old elements, in their order, none added.
    std::vector<NodePtr> cards;
    // Walks the children by hand, since Children() compares the letter case and would miss the
    // "card" element.
    for (NodePtr c = device->FirstChild(); c; c = c->NextSibling())
        if (strcasecmp(c->NodeName().c_str(), "Card") == 0)
            cards.push_back(c);
    // Three records went in. The one with serial number 99 is removed and no new one is added,
    // which leaves two.
    ASSERT_EQ(cards.size(), 2u);
    // Unknown children of a record survive the store, whereas BoardName is rewritten in the
    // board's own spelling.
    EXPECT_EQ(Text(cards[0], "Extra"), "x");
    EXPECT_EQ(Text(cards[0], "BoardName"), "ORVAN-3120-LV");
    EXPECT_EQ(cards[1]->NodeName(), "card");
    EXPECT_EQ(Text(cards[1], "CNTChannels"), "3");

    // Every element, defaults included; numbers with ".".
    for (const char* name : {"DriverVersion", "Logging", "DebugOut", "SlaveExtClk", "MountsTimeChannel",
                             "TimeChannelUsesTSYear", "TimesourceYearToVantSoft", "AAFFilters", "NetworkAdaptor",
                             "NetworkSubnet", "setupScreenBufferTime"})
        EXPECT_TRUE(At(device, name)) << name;
    // The document said False before; the store writes the current state of the logger over it.
    EXPECT_EQ(Text(device, "Logging"), "True");
    EXPECT_EQ(Text(device, "setupScreenBufferTime"), "10");
    const std::string cardElements[] = {
        "BoardName", "SerialNumber", "ModelNumber", "BoardAssembly", "BoardRevision", "ConnectorPanel", "FWRevision",
        "SamplingMax", "SamplingMin", "SamplingLim", "SamplingRes", "BoardEnabled", "AIChannels",
        "EnabledAIChannels", "AIResolution", "CNTChannels", "EnabledCNTChannels", "DIChannels", "EnabledDIChannels",
        "DIOConfiguration", "BoardSpec/ReceiverDynamic", "BoardSpec/GGA_UpdateRate", "BoardSpec/UseAI0AsCAN",
        "BaseCal/Date", "BaseCal/Time", "BaseCal/BaseBoardTemp", "BaseCal/ConPanelTemp", "BaseCal/UserName",
        "BaseCal/UserLocation", "BaseCal/CertificateNumber", "SelfCal/Date", "SelfCal/Time", "SelfCal/BaseBoardTemp",
        "SelfCal/ConPanelTemp"};
    for (const NodePtr& card : cards)
        for (const std::string& name : cardElements)
            EXPECT_TRUE(At(card, name)) << name;
    const std::string sync[] = {"SyncInSignal", "SyncInCLCValid", "SyncInCLCValue", "SyncInStartDelayValid",
                                "SyncInStartDelayValue", "SyncInFallingEdgeValid", "SyncInFallingEdgeValue",
                                "SyncOutSignal", "SyncOutFreqValid", "SyncOutFreqValue", "AUXOutSignal",
                                "AUXOutFreqValid", "AUXOutFreqValue", "AUXOutContOutValid", "AUXOutContOutValue"};
    for (const std::string& name : sync)
        EXPECT_TRUE(At(cards[1], "SyncOptions/" + name)) << name;
    EXPECT_EQ(Text(cards[0], "SamplingLim"), "1234.5");
    EXPECT_EQ(Text(cards[0], "SyncOptions/SyncOutFreqValue"), "0.25");
    EXPECT_EQ(Text(cards[0], "SelfCal/ConPanelTemp"), "30.5");
    EXPECT_EQ(Text(cards[0], "BaseCal/CertificateNumber"), "C-17");
    EXPECT_EQ(Text(cards[0], "AIResolution"), "24");
    // One letter for each of the eight lines. On a load, X leaves its line as it is, as the "EXD"
    // record in the next test shows.
    EXPECT_EQ(Text(cards[1], "DIOConfiguration"), "XXXXXXXX");
    EXPECT_EQ(Text(cards[1], "SamplingMin"), "5");
    EXPECT_TRUE(At(Root(doc), "Devices/Other"));

    // Storing without a node changes nothing and adds no element.
    ASSERT_EQ(Send(daq, 70, doc, nullptr, true, 0), com::S_OK);
    // The call without a node still answers S_OK, so only the unchanged number of elements shows
    // that it had no effect.
    EXPECT_EQ(Children(devices, "Device").size(), 1u);
}

TEST_F(SetupDocument, LoadingTakesTheValuesWithinTheBoardsLimits)
{
    struct Case {
        const char* name;
        // An empty string leaves out the whole record of the board, not just its children.
        std::string card;  // children of the ai16 record
        int32_t enabledAI;
        int32_t resolution;  // selected bits
    };
    // The ai16 board has 16 channels and the resolutions 16 and 24 are loaded here. A count is
    // clamped: 99 becomes 16 and -3 becomes 0. Text that is no whole number, such as "7.5", counts
    // as absent and gives all 16. A resolution of 20 is not taken and ends at 16 bits.
    const Case cases[] = {
        {"ManyChannels", "<EnabledAIChannels>99</EnabledAIChannels><AIResolution>24</AIResolution>", 16, 24},
        {"NegativeChannels", "<EnabledAIChannels>-3</EnabledAIChannels><AIResolution>20</AIResolution>", 0, 16},
        {"Unreadable", "<EnabledAIChannels>7.5</EnabledAIChannels><AIResolution>x</AIResolution>", 16, 16},
        {"Plain", "<EnabledAIChannels>5</EnabledAIChannels><AIResolution>16</AIResolution>", 5, 16},
        {"FirstOfTwo",
         "<AIResolution>24</AIResolution><enabledaichannels>4</enabledaichannels><EnabledAIChannels>9"
         "</EnabledAIChannels><AIRESOLUTION>16</AIRESOLUTION>",
         4, 24},  // names ignore the letter case, the first element of a name counts
        {"NoRecord", "", 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOrvanDAQ& daq = With({Fixture("ai16.xml"), FourLines()});
        // The start values differ from what the load should give: a result of 16 channels cannot
        // be left over from the 2 set here, nor 24 bits from the 16 selected here.
        B(0).AIResolutions.Selected = 0;  // 16 bits before the load
        B(0).EnabledAIChannels = 2;
        TBoard& lines = B(1);
        ASSERT_EQ(lines.DICount(), 4);
        lines.DI(0)->OutputEnabled = false;
        lines.DI(1)->OutputEnabled = true;
        lines.DI(2)->OutputEnabled = true;
        lines.DI(3)->OutputEnabled = true;
        const std::string record = !c.card.empty() ? "<Card><BoardName>ORVAN-3120-LV</BoardName><SerialNumber>1234567890E0S3"
                                             "</SerialNumber>" + c.card + "</Card>"
                                           : "";
        Doc doc = HostDocument("<Setup><Devices><Device Config='OrvanDaq'><setupScreenBufferTime>80"
                               "</setupScreenBufferTime><Logging>0</Logging><AAFFilters>False</AAFFilters>" +
                               record +
                               "<Card><BoardName>ORVAN-3160-CNT</BoardName><SerialNumber>10000004</SerialNumber>"
                               "<DIOConfiguration>EXD</DIOConfiguration><EnabledDIChannels>9</EnabledDIChannels>"
                               "<EnabledCNTChannels>-1</EnabledCNTChannels><EnabledAIChannels>1</EnabledAIChannels>"
                               "</Card></Device></Devices></Setup>");
        ASSERT_EQ(Send(daq, 70, doc, At(Root(doc), "Devices"), false, 2), com::S_OK);
        EXPECT_EQ(B(0).EnabledAIChannels, c.enabledAI);
        EXPECT_EQ(B(0).AIResolutions.SelectedResolution(), c.resolution);
        EXPECT_DOUBLE_EQ(B(0).SampleRates.Limit, B(0).SampleRates.ProgMax);  // no limit stored
        EXPECT_EQ(daq.SetupBufferSecondsValue(), 80);  // the frame clamps it, not the load
        EXPECT_FALSE(TDaqLogger::Logging());
        EXPECT_FALSE(daq.AliasFree());
        EXPECT_EQ(lines.EnabledAIChannels, 1);
        EXPECT_EQ(lines.EnabledCNTChannels, 0);
        // The stored 9 is more than the board has, so the count is cut to the lines that are
        // inputs. That number depends on the output settings loaded from the same record and is
        // therefore asked for after the load.
        EXPECT_EQ(lines.EnabledDIChannels, lines.DIInputCount());
        EXPECT_TRUE(lines.DI(0)->OutputEnabled);
        EXPECT_TRUE(lines.DI(1)->OutputEnabled);
        EXPECT_FALSE(lines.DI(2)->OutputEnabled);
        EXPECT_TRUE(lines.DI(3)->OutputEnabled);
        // Each round gets a fresh fixture. The framework calls SetUp() before the first round and
        // TearDown() after the last, so the calls here come in the opposite order to keep them in
        // pairs.
        TearDown();
        SetUp();
    }
}

TEST_F(SetupDocument, ReadingOnlyLoadsForTheSetupUpdateType)
{
    const std::string xml = "<Setup><Devices><Device Config='OrvanDaq'><Logging>False</Logging>"
                            "<SlaveExtClk>PosEdge</SlaveExtClk><Card><BoardName>ORVAN-3120-LV</BoardName>"
                            "<SerialNumber>1234567890E0S3</SerialNumber><EnabledAIChannels>3</EnabledAIChannels>"
                            "<BoardEnabled>False</BoardEnabled></Card></Device></Devices></Setup>";
    // Each type starts from a new plug-in, so no round sees values loaded by another. The types
    // that load nothing still answer S_OK, and the board keeps its 16 channels.
    for (int32_t type : {0, 1, 3, 2}) {
        SCOPED_TRACE(type);
        TOrvanDAQ& daq = With({Fixture("ai16.xml")});
        Doc doc = HostDocument(xml);
        ASSERT_EQ(Send(daq, 70, doc, At(Root(doc), "Devices"), false, type), com::S_OK);
        const bool loads = type == 2;
        EXPECT_EQ(B(0).EnabledAIChannels, loads ? 3 : 16);
        // A load reads BoardEnabled False; the rebuild of the used boards
        // then takes board 0, the only one, back into use.
        EXPECT_TRUE(B(0).BoardEnabled);
        EXPECT_EQ(daq.Boards().UsedCount(), 1);
        EXPECT_EQ(TDaqLogger::Logging(), !loads);
        EXPECT_EQ(daq.SlaveExtClk(), loads ? "PosEdge" : "False");
        TearDown();
        SetUp();
    }
}

TEST_F(SetupDocument, SyncOptionsTheBoardDoesNotOfferAreRepairedBeforeTheyAreStoredAgain)
{
    TOrvanDAQ& daq = With({Fixture("ai16.xml")});
    // Neither "Nonsense" signal is among the choices of the board. The value "2,5" has a decimal
    // comma and must be read as 2.5; the second element, differing only in letter case, holds 7
    // and must be ignored.
    Doc doc = HostDocument("<Setup><Devices><Device Config='OrvanDaq'><Card><BoardName>ORVAN-3120-LV</BoardName>"
                           "<SerialNumber>1234567890E0S3</SerialNumber><SyncOptions><SyncInSignal>PPS</SyncInSignal>"
                           "<SyncOutSignal>Nonsense</SyncOutSignal>"
                           "<AUXOutSignal>Nonsense</AUXOutSignal><SyncInCLCValid>True</SyncInCLCValid>"
                           "<SyncInCLCValue>2,5</SyncInCLCValue><syncinclcvalue>7</syncinclcvalue></SyncOptions>"
                           "</Card></Device></Devices></Setup>");
    const NodePtr devices = At(Root(doc), "Devices");
    ASSERT_EQ(Send(daq, 70, doc, devices, false, 2), com::S_OK);
    TStringList out, aux;
    // The choices are asked for after the load. The AUX list also takes the sync options as an
    // argument, so it has to see the repaired ones.
    SyncOutChoices(B(0), out);
    AUXChoices(B(0), aux, B(0).SyncOptions);
    // Checked fatally because front() on an empty list is undefined.
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(aux.empty());
    // The board has no time source: the stored PPS input falls back, and
    // the board is no timing device.
    EXPECT_EQ(B(0).SyncOptions.SyncInSignal, "System");
    EXPECT_FALSE(B(0).TimingDevice);
    EXPECT_EQ(B(0).SyncOptions.SyncOutSignal, out.front());
    EXPECT_EQ(B(0).SyncOptions.AUXOutSignal, aux.front());
    EXPECT_TRUE(B(0).SyncOptions.SyncInCLCValid);
    EXPECT_DOUBLE_EQ(B(0).SyncOptions.SyncInCLCValue, 2.5);
    ASSERT_EQ(Send(daq, 70, doc, devices, true, 0), com::S_OK);
    // The repaired signal replaces the unknown one in the document as well, and the number comes
    // back with a point instead of the comma it was read with.
    EXPECT_EQ(Text(devices, "Device/Card/SyncOptions/SyncOutSignal"), out.front());
    EXPECT_EQ(Text(devices, "Device/Card/SyncOptions/SyncInCLCValue"), "2.5");
}

TEST_F(SetupDocument, ChannelCountRecords)
{
    // A counter board without analog inputs shows what happens to a stored AIChannels element when
    // the board has no such channels.
    const std::string noInputs = Replace(Fixture("counter.xml"), "<AI><Channels>2</Channels>", "<AI><Channels>0</Channels>");
    TOrvanDAQ& daq = With({Fixture("ai16.xml"), noInputs});
    Doc doc = HostDocument("<Setup><Plugin><Card Index='1'><AIChannels>5</AIChannels><Mine/></Card></Plugin></Setup>");
    const NodePtr plugin = At(Root(doc), "Plugin");
    // With the write flag off, the three messages succeed and leave the document alone. The only
    // difference in the text compared below is the quote style of the serializer.
    for (int32_t id : {1, 71, 72})
        ASSERT_EQ(Send(daq, id, doc, plugin, false, 0), com::S_OK);
    EXPECT_EQ(doc->Xml(), "<Setup><Plugin><Card Index=\"1\"><AIChannels>5</AIChannels><Mine/></Card></Plugin></Setup>");
    // Message 1 is sent a second time at the end to show that writing again replaces elements and
    // does not double them.
    for (int32_t id : {1, 71, 72, 1})
        ASSERT_EQ(Send(daq, id, doc, plugin, true, 0), com::S_OK);
    // Board 1 has no analog inputs, so its old count of 5 is removed, while its resolution is
    // still written. The unknown "Mine" element stays. Board 0 had no record and gets one at the
    // end, without DI and counter elements. The order of the records is thus that of the document,
    // not that of the boards.
    EXPECT_EQ(doc->Xml(), "<Setup><Plugin><Card Index=\"1\"><Mine/><AIResolution>16</AIResolution>"
                          "<DIChannels>8</DIChannels><CNTChannels>3</CNTChannels></Card>"
                          "<Card Index=\"0\"><AIChannels>16</AIChannels><AIResolution>24</AIResolution></Card>"
                          "</Plugin></Setup>");
    // A message without its four parameters fails and writes nothing.
    Variant reply;
    // A single number instead of an array is refused, and so is the array of three below, which
    // lacks the type.
    EXPECT_NE(daq.HandleMessage(1, Variant(int32_t{0}), &reply, nullptr), com::S_OK);
    Variant short3(std::vector<Variant>{Variant(com::ComPtr<com::IUnknown>(doc.Get())),
                                        Variant(com::ComPtr<com::IUnknown>(plugin.Get())), Variant(true)});
    EXPECT_NE(daq.HandleMessage(72, short3, &reply, nullptr), com::S_OK);
}

// Message 0 with the interfaces of the fake: which address is configured
// before the scan, and the enables and settings the boards then have.
class SetupLoad : public SetupDocument {
protected:
    // Only prepares the fake and initializes the plug-in. The tests here call Load0() afterwards,
    // and the boards they look at come from that message; boards_ stays empty.
    void Start(const std::string& interfaces)
    {
        Scenario("<Scenario boards='-2'>" + Answer("BoardId0", "BoardProperties", Fixture("ai16.xml")) +
                 Answer("BoardId1", "BoardProperties", Fixture("counter.xml")) +
                 Answer("orvanetapi", "network/enumerate", interfaces) + "</Scenario>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
    }
    // The address written before the driver's start.
    std::string ConfiguredAddress() const
    {
        std::string address = "<none>";
        for (auto& c : Calls()) {
            // Writes after the driver's start do not count, for example those of the settings
            // load. Among the earlier ones the last wins.
            if (c[0] == "VantDriverInit")
                break;
            if (c[0] == "VantSetParamStruct_str" && c[2] == "Network/IPV4/LocalIP")
                address = c[3];
        }
        return address;
    }
};

// The family is 2 for each entry, even the one with an IPv6 address, so passing over that entry
// cannot rest on this attribute.
std::string Interface(const std::string& hw, const std::string& address, const std::string& mask)
{
    return "<Interface name='n' flags='1' hwaddress='" + hw + "'><Address family='2' address='" + address +
           "' mask='" + mask + "'/></Interface>";
}

TEST_F(SetupLoad, NetworkAdaptorChoice)
{
    // The interfaces are ordered so that the search has to pass two of them: the first has a
    // foreign hardware address, the second an own one but no IPv4 address. The third is the first
    // that fits, and the fourth shows that a stored choice beats the order.
    const std::string list = "<Network><Enumerate>" + Interface("AA:BB:CC:00:00:01", "10.0.0.1", "255.0.0.0") +
                             Interface("02:00:00:00:F0:02", "fe80::1", "ffff::") +
                             Interface("02:00:00:00:F0:03", "192.0.2.7", "255.255.255.0") +
                             Interface("02:00:00:00:F0:04", "198.51.100.1", "255.255.0.0") +
                             "</Enumerate></Network>";
    struct Case {
        const char* name;
        std::string options;
        std::string configured;  // before the scan
        std::string address, mask;  // after the settings load
    };
    const Case cases[] = {
        // The document has the plug-in's element without an address: the
        // load clears the one the scan used.
        {"FirstOwnIPv4", "", "192.0.2.7", "", ""},
        {"Stored", "<NetworkAdaptor>198.51.100.1</NetworkAdaptor><NetworkSubnet>255.255.0.0</NetworkSubnet>",
         "198.51.100.1", "198.51.100.1", "255.255.0.0"},
        {"StoredOfAnotherMaker", "<NetworkAdaptor>10.0.0.1</NetworkAdaptor><NetworkSubnet>255.0.0.0</NetworkSubnet>",
         "10.0.0.1", "10.0.0.1", "255.0.0.0"},
        {"StoredMaskDiffers", "<NetworkAdaptor>198.51.100.1</NetworkAdaptor><NetworkSubnet>255.0.0.0</NetworkSubnet>",
         "", "198.51.100.1", "255.0.0.0"},
        {"StoredGone", "<NetworkAdaptor>203.0.113.9</NetworkAdaptor>", "", "203.0.113.9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(list);
        Load0(*daq_.Get(), HostDocument("<Setup><Devices><Device Config='OrvanDaq'>" + c.options +
                                        "</Device></Devices></Setup>"));
        EXPECT_EQ(ConfiguredAddress(), c.configured);
        // The settings load afterwards takes the document's address.
        EXPECT_EQ(daq_->LocalIP(), c.address);
        EXPECT_EQ(daq_->NetMask(), c.mask);
        // Both boards are found in each case, also when the configured address is empty.
        EXPECT_EQ(daq_->Boards().Count(), 2);
        TearDown();
        SetUp();
    }
}

TEST_F(SetupLoad, EnablesAndSettingsOfTheScannedBoards)
{
    Start("<Network><Enumerate/></Network>");
    // Switched off first, so that the True expected at the end can only come from the document.
    TDaqLogger::SetLogging(false);
    // Board 0 is disabled by its indexed record only, board 1 by its named
    // record; the named records are read last and decide.
    Load0(*daq_.Get(),
          HostDocument("<Setup><Devices><Device Config='OrvanDaq'><Card Index='0'><BoardEnabled>False</BoardEnabled>"
                       "</Card><Card><BoardName>ORVAN-3160-CNT</BoardName><SerialNumber>10000004</SerialNumber>"
                       "<BoardEnabled>False</BoardEnabled></Card><Card><BoardName>ORVAN-3120-LV</BoardName>"
                       "<SerialNumber>1234567890E0S3</SerialNumber><EnabledAIChannels>4</EnabledAIChannels></Card>"
                       "<Logging>True</Logging></Device></Devices></Setup>"));
    TBoards& boards = daq_->Boards();
    ASSERT_EQ(boards.Count(), 2);
    // The named record of board 0 has no BoardEnabled element, which counts as enabled and
    // overrides the False of the indexed record.
    EXPECT_TRUE(boards.Boards(0)->BoardEnabled);
    EXPECT_FALSE(boards.Boards(1)->BoardEnabled);
    EXPECT_EQ(boards.Boards(0)->EnabledAIChannels, 4);
    ASSERT_EQ(boards.UsedCount(), 1);
    EXPECT_EQ(boards.UsedBoard(0), boards.Boards(0));
    EXPECT_TRUE(TDaqLogger::Logging());
    // The timing devices were updated after the load.
    bool updated = false;
    // Looks through all recorded calls, since other parameters may be set before or after this
    // one.
    for (auto& c : CallsOf("VantSetParam_i32"))
        updated = updated || (c[1] == "0" && c[2] == std::to_string(VTPXI_CMD_UPDATE_PARAM_ACQ_ALL));
    EXPECT_TRUE(updated);

    // A rescan reloads the settings of the document handed over.
    daq_->InitORVANDevices(nullptr);
    EXPECT_EQ(daq_->Boards().Boards(0)->EnabledAIChannels, 4);
}

TEST_F(SetupLoad, StoredSettingsComeBackInANewPluginObject)
{
    const std::string list =
        "<Network><Enumerate>" + Interface("02:00:00:00:F0:03", "192.0.2.7", "255.255.255.0") + "</Enumerate></Network>";
    Start(list);
    TOrvanDAQ& first = *daq_.Get();
    Load0(first, HostDocument("<Setup><Devices><Device Config='OrvanDaq'><NetworkAdaptor>192.0.2.7</NetworkAdaptor>"
                              "<NetworkSubnet>255.255.255.0</NetworkSubnet></Device></Devices></Setup>"));
    EXPECT_EQ(first.LocalIP(), "192.0.2.7");
    ASSERT_EQ(first.Boards().Count(), 2);
    // These references point into the first plug-in and must not be used once daq_ is released
    // below.
    TBoard& a = *first.Boards().Boards(0);
    TBoard& c = *first.Boards().Boards(1);
    // From here on the settings are moved away from the values a fresh plug-in has, so that a
    // field lost in the store or the load shows up. The fractions used, such as 0.125 and 2500.5,
    // are exact in binary.
    a.SampleRates.Limit = 2500.5;
    a.EnabledAIChannels = 7;
    a.AIResolutions.Selected = 0;
    a.SyncOptions.SyncInCLCValid = true;
    a.SyncOptions.SyncInCLCValue = 0.125;
    a.SyncOptions.SyncInStartDelayValid = true;
    a.SyncOptions.SyncInStartDelayValue = 3;
    a.SyncOptions.SyncInFallingEdgeValid = a.SyncOptions.SyncInFallingEdgeValue = true;
    a.SyncOptions.SyncOutFreqValid = true;
    a.SyncOptions.SyncOutFreqValue = 10;
    a.SyncOptions.AUXOutFreqValid = a.SyncOptions.AUXOutContOutValid = a.SyncOptions.AUXOutContOutValue = true;
    a.SyncOptions.AUXOutFreqValue = 50;
    a.ReceiverDynamic = "Automotive";
    a.GGA_UpdateRate = "5 Hz";
    c.SetEnabled(false);
    c.EnabledCNTChannels = 1;
    c.EnabledDIChannels = 2;
    c.EnabledAIChannels = 1;
    // The debug and logging flags are static and outlive the plug-in object, unlike the settings
    // that follow.
    TDaqDbgWriter::SetDebug(true);
    TDaqLogger::SetLogging(true);
    first.Hardware().MountsTimeChannel = first.Hardware().TimeChannelUsesTSYear = true;
    first.Hardware().TimesourceYearToVantSoft = true;
    first.SetAliasFree(false);
    first.SetSlaveExtClk("PosEdge");
    const std::string version = first.DeviceInfo();

    Doc doc = HostDocument("<Setup><Devices/></Setup>");
    ASSERT_EQ(Send(first, 70, doc, At(Root(doc), "Devices"), true, 0), com::S_OK);
    const std::string stored = doc->Xml();
    // A copy, not a reference: the signals are compared after the first plug-in and its boards are
    // gone.
    const TOrvanSyncOptions signals = a.SyncOptions;
    EXPECT_NE(stored.find("<DriverVersion>" + version + "</DriverVersion>"), std::string::npos) << stored;
    daq_ = nullptr;
    // Both flags are turned off between the two objects. Otherwise the second plug-in would seem
    // to have loaded them although they were merely left over.
    TDaqDbgWriter::SetDebug(false);
    TDaqLogger::SetLogging(false);

    Start(list);
    TOrvanDAQ& second = *daq_.Get();
    Load0(second, doc);
    ASSERT_EQ(second.Boards().Count(), 2);
    TBoard& a2 = *second.Boards().Boards(0);
    TBoard& c2 = *second.Boards().Boards(1);
    EXPECT_DOUBLE_EQ(a2.SampleRates.Limit, 2500.5);
    EXPECT_EQ(a2.EnabledAIChannels, 7);
    EXPECT_EQ(a2.AIResolutions.SelectedResolution(), 16);
    const TOrvanSyncOptions& o = a2.SyncOptions;
    EXPECT_TRUE(o.SyncInCLCValid && o.SyncInStartDelayValid && o.SyncInFallingEdgeValid && o.SyncInFallingEdgeValue);
    EXPECT_DOUBLE_EQ(o.SyncInCLCValue, 0.125);
    EXPECT_DOUBLE_EQ(o.SyncInStartDelayValue, 3);
    EXPECT_TRUE(o.SyncOutFreqValid && o.AUXOutFreqValid && o.AUXOutContOutValid && o.AUXOutContOutValue);
    EXPECT_DOUBLE_EQ(o.SyncOutFreqValue, 10);
    EXPECT_DOUBLE_EQ(o.AUXOutFreqValue, 50);
    EXPECT_EQ(o.SyncInSignal, signals.SyncInSignal);
    EXPECT_EQ(o.SyncOutSignal, signals.SyncOutSignal);
    EXPECT_EQ(o.AUXOutSignal, signals.AUXOutSignal);
    EXPECT_EQ(a2.ReceiverDynamic, "Automotive");
    EXPECT_EQ(a2.GGA_UpdateRate, "5 Hz");
    EXPECT_FALSE(c2.BoardEnabled);
    EXPECT_EQ(c2.EnabledCNTChannels, 1);
    EXPECT_EQ(c2.EnabledDIChannels, 2);
    EXPECT_EQ(c2.EnabledAIChannels, 1);
    EXPECT_EQ(second.Boards().UsedCount(), 1);
    EXPECT_TRUE(TDaqLogger::Logging());
    EXPECT_TRUE(TDaqDbgWriter::Debug());
    EXPECT_TRUE(second.Hardware().MountsTimeChannel && second.Hardware().TimeChannelUsesTSYear &&
                second.Hardware().TimesourceYearToVantSoft);
    EXPECT_FALSE(second.AliasFree());
    EXPECT_EQ(second.SlaveExtClk(), "PosEdge");
    EXPECT_EQ(second.LocalIP(), "192.0.2.7");
    EXPECT_EQ(second.NetMask(), "255.255.255.0");
    // Not changed by this test, so the default of 10 has to survive the round trip too.
    EXPECT_EQ(second.SetupBufferSecondsValue(), 10);
    // Stored again, the document is the same.
    ASSERT_EQ(Send(second, 70, doc, At(Root(doc), "Devices"), true, 0), com::S_OK);
    // Comparing the whole text also covers elements not checked one by one, and shows that a
    // second store adds, drops or reorders nothing.
    EXPECT_EQ(doc->Xml(), stored);
    // The debug writer's state is static, so it is reset here to keep it out of the tests that
    // follow.
    TDaqDbgWriter::Reset();
}

}  // namespace
