// The plug-in object through the loader, its registration, the binding of
// the network device API (against the scriptable fake), the error check,
// the helpers and the product build of the network device API.

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include <sys/wait.h>

#include "OrvanDAQ.h"
#include "Orvan_UtilsUnit.h"
#include "DaqLoggerLow.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"
#include "platform/locale.h"
#include "platform/plugin_loader.h"
#include "platform/plugin_registry.h"
#include "vantpxi_err.h"

using namespace orvan;
using orvan_test::OrvanTest;

namespace {

// Shared by the tests below. The base fixture supplies the scratch directory root_, the call log
// at log_ and the Scenario and CallsOf helpers.
class Binding : public OrvanTest {
protected:
    // The bound device API, the logger's switch and file name and the decimal separator outlive a
    // test object, so a test that leaves them changed would alter the result of the next one. The
    // base clean-up runs last, when the library is already unbound and the logger freed.
    void TearDown() override
    {
        UnloadDeviceApi();
        TDaqLogger::Free();
        TDaqLogger::SetLogging(false);
        TDaqLogger::SetFileName("");
        platform::locale::setDecimalSeparator('\0');
        OrvanTest::TearDown();
    }
};

// Goes through the plug-in file and its interfaces as a host would, with a library path that leads
// nowhere. The object must still be created, and its slots must give fixed neutral answers.
TEST_F(Binding, ObjectWithoutTheLibraryAnswersEveryDeviceSlot)
{
    // Set before the object is created, so no library can be bound on the way. The path is
    // absolute because a relative one is refused before any file is looked for.
    setenv("ORVAN_NETAPI_PATH", (root_ + "/missing/libvtpxi_netapi.so").c_str(), 1);
    auto library = plugins::PluginLibrary::Open(ORVAN_PLUGIN_FILE);
    EXPECT_STREQ(library->Entry().className, "OrvanDAQ");
    EXPECT_STREQ(library->Entry().classId, "{8D34E682-B86D-467A-AD3E-5BF1A048DF66}");
    EXPECT_STREQ(library->Entry().threadingModel, "Apartment");
    {
        // The inner scope releases msg, device and object before library is destroyed. Their code,
        // including the release itself, lives in the loaded plug-in file, so no pointer may
        // outlive it.
        com::ComPtr<com::IUnknown> object = library->CreateObject();
        auto device = com::QueryAs<host::IDaqDevice>(object.Get());
        auto msg = com::QueryAs<host::IDaqDeviceMsg>(object.Get());
        ASSERT_TRUE(device && msg);
        com::Variant reply;
        int32_t result = -5;
        ASSERT_EQ(msg->HandleMessage(94, com::Variant(), &reply, &result), com::S_OK);
        // The reply names the library file without the directory that was tried, and the call
        // itself still succeeds. The host program shows the same text as its DeviceInfo line.
        EXPECT_EQ(reply.AsString(), "libvtpxi_netapi.so not found");

        // Starts at 99 so that the 0 expected below can come only from the call. The later resets
        // of value to 9 and 1234 serve the same end.
        int32_t value = 99;
        EXPECT_EQ(device->GetChannelCount(&value), com::S_OK);
        EXPECT_EQ(value, 0);
        // S_FALSE is a success code in COM, so a caller that tests only for failure would take
        // this answer for a board being present.
        EXPECT_EQ(device->CheckBoardsPresent(), com::S_FALSE);
        EXPECT_EQ(device->GetRawRange(0, &value), com::S_OK);
        EXPECT_EQ(value, 65536);
        EXPECT_EQ(device->GetMaxBufferSamples(&value), com::S_OK);
        EXPECT_EQ(value, -1);
        std::string name = "x";
        EXPECT_EQ(device->GetDeviceName(&name), com::S_OK);
        EXPECT_EQ(name, "");
        float single = 0;
        EXPECT_EQ(device->Reserved19(&single), com::S_OK);
        EXPECT_EQ(single, -1.0f);
        // These two slots refuse with E_NOTIMPL, while their neighbours 19 and 21 succeed and fill
        // in a value. A change that gives the reserved slots one common answer breaks this.
        EXPECT_EQ(device->Reserved20(com::Variant(), com::Variant(), com::Variant()), com::E_NOTIMPL);
        EXPECT_EQ(device->Reserved22(com::Variant(), com::Variant()), com::E_NOTIMPL);
        value = 9;
        EXPECT_EQ(device->Reserved21(&value), com::S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(device->GetCounterResolution(3, &value), com::S_OK);
        EXPECT_EQ(value, 32);
        // Without a library the requested rate comes back as it is, 500 for 500, but 0 is raised
        // to 1 so that the host does not get a zero rate.
        for (auto [rate, expected] : {std::pair{0, 1}, {500, 500}}) {
            EXPECT_EQ(device->AdjustSampleRate(rate, 0, 0, &value), com::S_OK);
            EXPECT_EQ(value, expected) << rate;
        }
        // This slot hands back the version 7 as its return value, where its neighbours return a
        // status, and leaves the out parameter alone. That is why 1234 must still be there
        // afterwards.
        value = 1234;
        EXPECT_EQ(device->GetInterfaceVersion(&value), 7);
        EXPECT_EQ(value, 1234);
        com::WordBool available = com::WordFalse;
        EXPECT_EQ(device->GetAvailable(&available), com::S_OK);
        EXPECT_EQ(available, com::WordTrue);
    }
    // Checked after the scope has closed, so the destruction of the object is covered too: it may
    // not call the driver's clean-up when nothing was bound.
    EXPECT_TRUE(Calls().empty()) << "no device-API call without the library";
}

TEST_F(Binding, RegistrationWritesTheKeyAndUnregisteringRemovesOnlyIt)
{
    const std::string registry = root_ + "/registry.xml";
    // The register tool runs as a child process and inherits this variable, which makes it write
    // to the scratch file.
    setenv("ORVAN_PLUGIN_REGISTRY", registry.c_str(), 1);
    {
        // Puts another plug-in's key under the same parent first. Unregistering must spare it,
        // which an empty registry could not show. The temporary stream closes at the end of its
        // statement, so the file is complete before the tool reads it.
        plugins::RegistryStore store = plugins::RegistryStore::Load(registry);
        store.OpenKey(plugins::kLocalMachine, "Software\\Vantsoft\\DAQs\\Other");
        std::ofstream(registry) << store.ToXml();
    }
    ASSERT_EQ(std::system((std::string(PLUGIN_REGISTER) + " " + ORVAN_PLUGIN_FILE + " >/dev/null").c_str()), 0);
    {
        // Loaded afresh because the tool changed the file in another process; the store from the
        // block above knows nothing of the new keys.
        const plugins::RegistryStore store = plugins::RegistryStore::Load(registry);
        const std::string key = "Software\\Vantsoft\\DAQs\\Orvan";
        EXPECT_EQ(store.ReadString(plugins::kLocalMachine, key, "GUID"), "{8D34E682-B86D-467A-AD3E-5BF1A048DF66}");
        EXPECT_EQ(store.ReadString(plugins::kLocalMachine, key, "Name"), "Vantelis Orvan");
        EXPECT_EQ(store.ReadString(plugins::kLocalMachine, key, "Version"), "0.2");
        // TLB is read as an integer, while Version beside it is a string. Its 7 is the same number
        // that GetInterfaceVersion returns, so the two have to change together.
        EXPECT_EQ(store.ReadInteger(plugins::kLocalMachine, key, "TLB"), 7);
        EXPECT_EQ(store.ReadString(plugins::kLocalMachine, key, "Description"), "Multifunction device");
        EXPECT_EQ(store.ReadString(plugins::kLocalMachine, key, "Vendor"), "Vantelis");
        const std::string clsid = "CLSID\\{8D34E682-B86D-467A-AD3E-5BF1A048DF66}";
        EXPECT_EQ(store.ReadString(plugins::kClassesRoot, clsid, ""), "OrvanDAQ");
        EXPECT_EQ(store.ReadString(plugins::kClassesRoot, clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    }
    ASSERT_EQ(std::system((std::string(PLUGIN_REGISTER) + " --unregister " + ORVAN_PLUGIN_FILE + " >/dev/null").c_str()),
              0);
    const plugins::RegistryStore store = plugins::RegistryStore::Load(registry);
    const auto daqs = store.SubKeys(plugins::kLocalMachine, "Software\\Vantsoft\\DAQs");
    // Compares the whole list of subkeys, so both a leftover key of this plug-in and a lost
    // neighbour would show up.
    EXPECT_EQ(daqs, std::vector<std::string>{"Other"});
    EXPECT_FALSE(store.ReadString(plugins::kClassesRoot, "CLSID\\{8D34E682-B86D-467A-AD3E-5BF1A048DF66}", ""));
    // TearDown of this class does not reset this variable, so the test takes it back itself.
    unsetenv("ORVAN_PLUGIN_REGISTRY");
}

TEST_F(Binding, HostVersionNumbers)
{
    // The parts are weighted 100, 10 and 1, so 7.1.3 gives 700 + 10 + 3 = 713 and a lone 10 gives
    // 1000. Missing parts count as 0, and a fourth part or trailing words are ignored.
    const std::pair<const char*, int32_t> cases[] = {{"7.1.3 build 5", 713}, {"10", 1000}, {"7.1", 710},
                                                     {"7.1.3.9", 713}};
    for (auto [text, number] : cases)
        EXPECT_EQ(HostVersionNumber(text), number) << text;
    // The same rule reached through the object: SetApp receives the host, and HostVersion then
    // gives the number made from the host's version text.
    auto app = com::MakeObject<host::harness::HostApp>();
    app->version = "7.1.3 build 5";
    auto daq = com::MakeObject<TOrvanDAQ>();
    ASSERT_EQ(daq->SetApp(app.Get()), com::S_OK);
    EXPECT_EQ(daq->HostVersion(), 713);
}

// The result lies between 5 and 50: 3 is raised to 5 and 80 is cut to 50. Text that is not a
// number as a whole, such as 7x, keeps the current value 12 and is not read as 7.
TEST_F(Binding, SetupBufferSecondsAreClamped)
{
    const std::tuple<const char*, int32_t, int32_t> cases[] = {
        {"3", 10, 5}, {"80", 10, 50}, {"20", 10, 20}, {"abc", 12, 12}, {"", 12, 12}, {"7x", 12, 12}};
    for (auto [text, current, expected] : cases)
        EXPECT_EQ(SetupBufferSeconds(text, current), expected) << text;
}

// Binding is all or nothing. A half-filled table would leave callers with function pointers that
// were never set, so one absent function must undo the ones already found.
TEST_F(Binding, AllThirtyOneBoundOrNoneWithAnIncompleteLibrary)
{
    EXPECT_TRUE(LoadDeviceApi());
    EXPECT_TRUE(DeviceApiLoaded());
    EXPECT_EQ(BoundFunctionCount(), kNetApiFunctionCount);
    UnloadDeviceApi();
    // The count is back at 0 here, so the 0 after the incomplete library is not a leftover of a
    // full table, and functions bound by that failed attempt would show.
    EXPECT_EQ(BoundFunctionCount(), 0);

    setenv("ORVAN_NETAPI_PATH", NETAPI_FAKE_INCOMPLETE, 1);
    EXPECT_FALSE(LoadDeviceApi());
    EXPECT_FALSE(DeviceApiLoaded());
    EXPECT_EQ(BoundFunctionCount(), 0);

    // A bare file name would let the dynamic loader pick a file from its own search path. The path
    // function answers with an empty string instead, and loading then fails without a search.
    setenv("ORVAN_NETAPI_PATH", "libvtpxi_netapi.so", 1);
    EXPECT_EQ(NetApiLibraryPath(), "") << "a relative path is never searched";
    EXPECT_FALSE(LoadDeviceApi());
}

TEST_F(Binding, StringReadsSizeTheBufferAndRetryOnceWhenTooSmall)
{
    // At 300 characters this cannot fit the first buffer of 100 bytes, so it takes the second read
    // to fetch it.
    const std::string longAnswer(300, 'a');
    // Answers for the same item are handed out in order. The first read of retry gets code 230001
    // and the second gets the text, while twice fails on both reads.
    Scenario("<Scenario>"
             "<Answer target='T' item='short' value='ok'/>"
             "<Answer target='T' item='retry' result='230001'/><Answer target='T' item='retry' value='" +
             longAnswer +
             "'/>"
             "<Answer target='T' item='twice' result='230001'/><Answer target='T' item='twice' result='230001' value='" +
             std::string(150, 'b') + "'/>"
             "</Scenario>");
    ASSERT_TRUE(LoadDeviceApi());

    struct Case {
        std::string input, item;
        int rc;
        std::string sizes;  // the sizes of the reads in the call log
        std::string output;
    };
    // The first buffer holds the input and its terminator but is at least 100 bytes: 150
    // characters need 151, while 20 and 99 both give 100. The second buffer fits the long answer,
    // 300 + 1 = 301. After a second failure the code is returned and the caller's string keeps its
    // input.
    const Case cases[] = {
        {std::string(150, 'x'), "short", 0, "151", "ok"},
        {std::string(20, 'y'), "short", 0, "100", "ok"},
        {std::string(99, 'z'), "short", 0, "100", "ok"},
        {"in", "retry", 0, "100 301", longAnswer},
        {"in", "twice", 230001, "100 151", "in"},
    };
    for (const Case& c : cases) {
        // Removing the log makes CallsOf return just the reads of this case; otherwise the sizes
        // of earlier cases would be joined in.
        std::filesystem::remove(log_);
        std::string value = c.input;
        EXPECT_EQ(VantGetParam_str("T", c.item, value), c.rc) << c.item;
        EXPECT_EQ(value, c.output) << c.item;
        std::string sizes;
        // The last field checked here has the form size:content, for example 100:in. The content
        // must equal the input on the second read too, so the input has to be copied into the
        // larger buffer again.
        for (const auto& call : CallsOf("VantGetParamStruct_str")) {
            sizes += (sizes.empty() ? "" : " ") + call[3].substr(0, call[3].find(':'));
            EXPECT_EQ(call[3].substr(call[3].find(':') + 1), c.input) << "the buffer holds the input";
        }
        EXPECT_EQ(sizes, c.sizes) << c.item;
    }
}

TEST_F(Binding, SetWithToPointSendsAPointUnderADecimalComma)
{
    ASSERT_TRUE(LoadDeviceApi());
    platform::locale::setDecimalSeparator(',');
    // With the flag set, the locale's comma is turned into a point before the value reaches the
    // driver.
    EXPECT_EQ(VantSetParam_str("AI0", "range", "2,5", true), 0);
    // Without the flag the text goes through untouched. A name may contain a comma of its own,
    // which a general conversion would corrupt.
    EXPECT_EQ(VantSetParam_str("AI0", "name", "a,b", false), 0);
    const auto calls = CallsOf("VantSetParamStruct_str");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][3], "2.5");
    EXPECT_EQ(calls[1][3], "a,b");
}

// Separates three outcomes: a real failure is logged, sent to the host and returned as true; some
// codes are logged but return false and stay off the host; 0 leaves no trace.
TEST_F(Binding, CheckApiResultLogsAndReportsOnlyRealFailures)
{
    ASSERT_TRUE(LoadDeviceApi());
    TDaqLogger::SetFileName("DaqLog.txt");
    TDaqLogger::SetLogging(true);
    const std::string line = "T failed with errorcode(230001 = ERROR_BUFFER_TOO_SMALL (230001))";
    struct Case {
        int code;
        bool failed;
        std::string logged;  // "" when nothing is logged
        std::vector<std::string> host;
    };
    // The bracketed part repeats the code in that error's own notation: 0x0405 is 1029 in
    // hexadecimal. A code without a known text, here -1, becomes ERROR_NOT_KNOWN and is not
    // treated as a failure.
    const Case cases[] = {
        {230001, true, line, {"Error: " + line, line + " DaqVer: 2.5.48441.00"}},
        {1029, false, "T failed with errorcode(1029 = ERR_CAN_ALREADY_STARTED (0x0405))", {}},
        {131210, false, "T failed with errorcode(131210 = ERROR_CNT_THRESHOLD_TO_HIGH (131210))", {}},
        {-1, false, "T failed with errorcode(-1 = ERROR_NOT_KNOWN)", {}},
        {0, false, "", {}},
    };
    // The logger was given a bare file name and places it in this folder below the documents
    // directory.
    const std::string file = root_ + "/docs/Vantelis/Orvan/VS.Daq/DaqLog.txt";
    for (const Case& c : cases) {
        // A new host for each case, so that Texts holds just the messages of the one call under
        // test.
        auto app = com::MakeObject<host::harness::HostApp>();
        // The log file grows from case to case. What lies beyond this size was written by the call
        // that follows.
        const size_t before = ReadFile(file).size();
        EXPECT_EQ(CheckApiResult(c.code, "T", app.Get()), c.failed) << c.code;
        const std::string added = ReadFile(file).substr(before);
        if (c.logged.empty()) {
            EXPECT_EQ(added, "") << c.code;
        } else {
            // Searches within the added text because a log line carries a prefix before the colon
            // that this test leaves open.
            EXPECT_NE(added.find(": " + c.logged + "\n"), std::string::npos) << added;
        }
        std::vector<std::string> host;
        for (const auto& t : app->Texts())
            host.push_back(t.text);
        EXPECT_EQ(host, c.host) << c.code;
    }
}

TEST_F(Binding, Helpers)
{
    // Applies to the whole test, which is why numbers below come out with a comma even where the
    // input has a point.
    platform::locale::setDecimalSeparator(',');
    // Upper and lower case matter in the prefix: MV to mV is 1e6 times 1e3, so 1e9. Units of
    // different families, or an unknown unit, give 0, which callers must check before they divide.
    // Bytes step by 1024, not 1000.
    const std::tuple<const char*, const char*, double> factors[] = {
        {"kHz", "Hz", 1000}, {"Hz", "kHz", 0.001}, {"ms", "s", 0.001}, {"kV", "Hz", 0},
        {"Hz", "Hz", 1},     {"MV", "mV", 1e9},    {"mV", "MV", 1e-9}, {"kBytes", "Bytes", 1024},
        {"Hz", "xyz", 0}};
    // The tolerance is relative to the expected factor. Where 0 is expected it is 0 as well, so
    // those results must match exactly.
    for (auto [from, to, factor] : factors)
        EXPECT_NEAR(UnitFactor(from, to), factor, std::abs(factor) * 1e-12) << from << "->" << to;

    // Either decimal mark is accepted and written as the locale's own. The number ends at a second
    // mark, so 1.2.3 gives 1,2, and at a minus that is not in front, so 5-3 gives 5.
    const std::pair<const char*, const char*> numbers[] = {{"-12.5mV", "-12,5"}, {"1.2.3", "1,2"}, {"5-3", "5"},
                                                           {"abc", ""}, {"7,25", "7,25"}};
    for (auto [text, number] : numbers)
        EXPECT_EQ(ExtractNumber(text), number) << text;

    const std::pair<const char*, const char*> suffixes[] = {{"10kHz", "kHz"}, {"5 mV/V", "mV/V"}, {"12", ""}};
    for (auto [text, suffix] : suffixes)
        EXPECT_EQ(ExtractUnitSuffix(text), suffix) << text;
    EXPECT_EQ(UnitSuffixOrDefault("12", "V"), "V");
    // Just the points are exchanged; a comma already in the text stays, so the result can hold two
    // of them.
    EXPECT_EQ(ToLocaleDecimal("1.5,2"), "1,5,2");
    EXPECT_EQ(ToPointDecimal("1,5"), "1.5");

    // A first argument of 0 gives 0 here, not the other number as in mathematics. The sign is
    // dropped: -4 and 6 give 2.
    const std::pair<int, int> gcds[] = {{0, 5}, {12, 18}, {-4, 6}, {7, 7}, {3, 9}, {17, 5}};
    const int gcdAnswers[] = {0, 6, 2, 7, 3, 1};
    for (size_t i = 0; i < std::size(gcds); ++i)
        EXPECT_EQ(Gcd(std::get<0>(gcds[i]), std::get<1>(gcds[i])), gcdAnswers[i]) << i;
    EXPECT_EQ(Lcm(4, 6), 12);
    // Neighbouring integers share no factor, so their least common multiple is the full product,
    // about 4.6e18. That overflows 32 bits but fits 64, so the multiplication must be done in the
    // wider type.
    EXPECT_EQ(Lcm(2147483647, 2147483646), int64_t{2147483647} * 2147483646);
    EXPECT_EQ(Lcm(0, 6), 0);

    const std::vector<std::string> items{"a", "b", "c", "b"};
    // The result counts from Start: b is the second item, so 3 + 1 = 4. The first match wins; the
    // other b would give 6.
    EXPECT_EQ(IndexInStringArray("b", items, 3, 6), 4);
    EXPECT_EQ(IndexInStringArray("c", items, 3, 4), -1) << "only Stop - Start + 1 entries";
    EXPECT_EQ(IndexInStringArray("z", items, 3, 6), -1);
    // The last argument is the highest index searched, itself included. c stands at index 2, so a
    // limit of 1 misses it.
    EXPECT_TRUE(IsInStringArray("c", items, 2));
    EXPECT_FALSE(IsInStringArray("c", items, 1));

    // The key is changed in place, and '\0' means it is swallowed. A point becomes the locale's
    // comma, a minus passes only when signs are allowed, and backspace passes so that the field
    // stays editable.
    const std::tuple<char, bool, char> decimalKeys[] = {{'.', false, ','}, {'5', false, '5'}, {'-', false, '\0'},
                                                        {'-', true, '-'},  {'x', true, '\0'}, {'\b', false, '\b'}};
    for (auto [key, sign, out] : decimalKeys) {
        char k = key;
        FilterDecimalKey(k, sign);
        EXPECT_EQ(k, out) << key;
    }
    char k = ',';
    FilterIntegerKey(k, true);
    EXPECT_EQ(k, '\0');
    // The true difference is -4000000000, which does not fit 32 bits; wrapped, it would be
    // +294967296 and reverse the order. For small values the result is the plain difference, 7 - 3
    // = 4.
    EXPECT_LT(CompareAsIntegers(-2000000000, 2000000000), 0);
    EXPECT_EQ(CompareAsIntegers(7, 3), 4);

    std::vector<std::string> list{"old"};
    // The old content of the list is replaced. Quotes protect a delimiter inside them and are
    // themselves removed, and two delimiters in a row yield an empty entry.
    SplitDelimited(';', "a;\"b;c\";;d", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b;c", "", "d"}));
}

TEST_F(Binding, TheLastObjectDeinitialisesTheLibrary)
{
    Scenario("<Scenario boards='-1'><Answer target='Driver/API' item='versionrevision' value='r7'/></Scenario>");
    auto first = com::MakeObject<TOrvanDAQ>();
    // Both objects use the one set of bound functions, so its lifetime has to follow the number of
    // living objects and not a single owner.
    first->Initialize();
    auto second = com::MakeObject<TOrvanDAQ>();
    second->Initialize();
    ASSERT_TRUE(first->Loaded() && second->Loaded());
    EXPECT_EQ(first->DeviceInfo(), "3.2.1.0 (r7)");
    // Clearing the pointer destroys the first object. The second still needs the driver, so the
    // functions must stay bound and no clean-up call may appear in the log yet.
    first = nullptr;
    EXPECT_TRUE(DeviceApiLoaded());
    EXPECT_EQ(BoundFunctionCount(), kNetApiFunctionCount);
    EXPECT_TRUE(CallsOf("VantDriverDeInit").empty());
    // With the last object gone the driver is closed exactly once. That call goes through the
    // bound functions, so it has to come before they are unbound.
    second = nullptr;
    EXPECT_FALSE(DeviceApiLoaded());
    EXPECT_EQ(CallsOf("VantDriverDeInit").size(), 1u);
}

TEST_F(Binding, VersionsOfFileNames)
{
    // The version is what follows .so. in the name, filled up with zeros to four parts: 1.0.0
    // becomes 1.0.0.0. With no number, or with a part that is not one, the answer is Unknown.
    const std::pair<const char*, const char*> cases[] = {{"libvtpxi_netapi.so.1.0.0", "1.0.0.0"},
                                                         {"libvtpxi_netapi.so.2.5.48441.7", "2.5.48441.7"},
                                                         {"libvtpxi_netapi.so", "Unknown"},
                                                         {"libvtpxi_netapi.so.1.x", "Unknown"}};
    for (auto [name, version] : cases)
        EXPECT_EQ(VersionOfFileName(name), version) << name;
}

TEST_F(Binding, ProductLibraryAnswersTheNetworkTargetsAndSimulates)
{
    const std::string fixture = root_ + "/interfaces.xml";
    // The second interface has no address on purpose: the enumeration must pass it on as well.
    std::ofstream(fixture) << "<Network><Enumerate>"
                              "<Interface name='eth0' flags='4163' hwaddress='00:11:22:33:44:55'>"
                              "<Address family='2' address='10.0.0.5' mask='255.255.255.0'/></Interface>"
                              "<Interface name='eth1' flags='4099' hwaddress='00:11:22:33:44:56'/>"
                              "</Enumerate></Network>";
    // These variables are set before the library is loaded, so it finds them whenever it first
    // reads them.
    setenv("ORVAN_NETAPI_INTERFACES", fixture.c_str(), 1);
    setenv("ORVAN_NETAPI_PATH", NETAPI_PRODUCT, 1);
    // No board device files; the device API's configuration lists two
    // boards to simulate when there is no hardware.
    std::filesystem::create_directories(root_ + "/dev");
    // An empty directory stands in for the system's device files, so hardware in the machine that
    // runs the test cannot change the board count.
    setenv("ORVAN_DEVICE_DIR", (root_ + "/dev").c_str(), 1);
    std::filesystem::create_directories(root_ + "/docs/Vantelis/Orvan");
    std::ofstream(root_ + "/docs/Vantelis/Orvan/vtpxi_api_config.xml")
        << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
           "<SimulationMode>SIMMODE_NORMAL</SimulationMode><SimulatedBoards>"
           "<ID0><KEY BaseModel='0x1234' BaseVersion='0x10000' ConModel='0x20' ConVersion='1' FeatureSet='0'/>"
           "<SerialNumber>1000</SerialNumber></ID0>"
           "<ID1><KEY BaseModel='0x1234' BaseVersion='0x10000' ConModel='0x20' ConVersion='1' FeatureSet='0'/>"
           "<SerialNumber>1001</SerialNumber></ID1>"
           "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>";
    ASSERT_TRUE(LoadDeviceApi());
    std::string text;
    EXPECT_EQ(VantGetParam_str("OrvanEtApi", "network/enumerate", text), 0);
    // The enumeration must come back as the exact text of the file, not as a rebuilt document.
    EXPECT_EQ(text, ReadFile(fixture));
    // Written in mixed case and read back in lower case below, so the item name must be matched
    // without regard to case. The decimal conversion is on but finds no comma to change.
    EXPECT_EQ(VantSetParam_str("orvanetapi/config", "Network/IPV4/LocalIP", "10.0.0.5", true), 0);
    std::string ip;
    EXPECT_EQ(VantGetParam_str("orvanetapi/config", "network/ipv4/localip", ip), 0);
    EXPECT_EQ(ip, "10.0.0.5");
    int count = 0;
    NetApi().VantDriverInit(&count);
    // The sign carries information: a negative count stands for simulated boards, here the two
    // entries ID0 and ID1 of the configuration.
    EXPECT_EQ(count, -2) << "no board device files: simulated boards";
    // Closed by hand because this test works on the bound functions directly, with no plug-in
    // object to do it. It must happen before TearDown unbinds them.
    EXPECT_EQ(NetApi().VantDriverDeInit(), 0);
    unsetenv("ORVAN_NETAPI_INTERFACES");
    unsetenv("ORVAN_DEVICE_DIR");
}

#ifdef VANTSOFT_HOST
// vantsoft_host --plugin OrvanDAQ --info against each library.
TEST_F(Binding, HostProgramPrintsTheDeviceInfo)
{
    const std::string registry = root_ + "/registry.xml";
    const std::string out = root_ + "/out.txt";
    // The variables are put in front of the command, so they apply to that child alone. Output
    // overwrites the same file on each run, which therefore holds the latest run only. The
    // offscreen setting lets Qt start without a display.
    const auto run = [&](const std::string& command) {
        const int status = std::system(("QT_QPA_PLATFORM=offscreen ORVAN_PLUGIN_REGISTRY=" + registry + " " + command +
                                        " >" + out + " 2>/dev/null")
                                           .c_str());
        // std::system returns a wait status, not an exit code. A child ended by a signal gives -1,
        // which cannot be confused with success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run(std::string(PLUGIN_REGISTER) + " " + ORVAN_PLUGIN_FILE), 0);
    // The revision query fails here, so DeviceInfo must be the bare version with no parentheses.
    // The newline in the expected text checks that nothing follows it.
    Scenario("<Scenario><Answer target='Driver/API' item='versionrevision' result='100007'/></Scenario>");
    // Child processes inherit the environment; with this variable gone, the library named after
    // --netapi is the one that counts.
    unsetenv("ORVAN_NETAPI_PATH");
    struct Case {
        std::string library;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {NETAPI_FAKE, {"GetAvailable: True", "GetInterfaceVersion: 7", "DeviceInfo: 3.2.1.0\n"}},
        {root_ + "/none/libvtpxi_netapi.so",
         {"GetAvailable: True", "GetChannelCount: 0", "GetRawRange(0): 65536",
          "DeviceInfo: libvtpxi_netapi.so not found\n"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string(VANTSOFT_HOST) + " --plugin OrvanDAQ --netapi " + c.library + " --info"), 0)
            << c.library;
        const std::string text = ReadFile(out);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    // The product build: its version and, in parentheses, its revision.
    ASSERT_EQ(run(std::string(VANTSOFT_HOST) + " --plugin OrvanDAQ --netapi " + NETAPI_PRODUCT + " --info"), 0);
    const std::string text = ReadFile(out);
    // Checks the shape, four numbers and a non-empty revision in parentheses, so a new version of
    // the library does not break the test.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nDeviceInfo: [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ \\(.+\\)\n")))
        << text;
    EXPECT_NE(text.find("GetInterfaceVersion: 7\n"), std::string::npos) << text;
}
#endif

}  // namespace
