// The node-utility wrapper over a table-driven fake node: the closed and
// unbound rules, the result mapping, the conversions and the service
// commands, each with the calls it sent.

#include "FakeNode.h"
#include "ModelNode.h"
#include "OrvanNodeUtilWrapper.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using v2e::OrvanNodeUtilWrapper;
using v2e_test::FakeAnswer;
using v2e_test::FakeNode;
using Calls = std::vector<std::string>;

const char* const kSentinel = "untouched";

struct Fixture {
    Fixture(bool open = true)
    {
        node = std::make_shared<FakeNode>();
        wrapper.bindNode(node);
        wrapper.setOpen(open);
    }
    std::shared_ptr<FakeNode> node;
    OrvanNodeUtilWrapper wrapper;
};

// One request with every out text preset to the sentinel; answers the
// result and whether every out text is still the sentinel.
struct Request {
    const char* name;
    std::function<int(OrvanNodeUtilWrapper&, std::string&, std::string&, std::string&)> call;
};

void FillEnclosure(EnclosureNode& enclosure)
{
    enclosure.number = 1;
    enclosure.encType = 2;
    enclosure.encVersion = 3;
    enclosure.typeCode = 0xab12;
    enclosure.serialNumber = "S1";
    enclosure.userData = "U";
    enclosure.options.push_back({0, "Fan", 1, "on"});
    enclosure.options.push_back({0, "Light", 0, "off"});
}

const EnclosureNode& TestEnclosure()
{
    static const EnclosureNode* enclosure = [] {
        auto* made = new EnclosureNode(0);
        FillEnclosure(*made);
        return made;
    }();
    return *enclosure;
}

std::vector<Request> AllRequests()
{
    using W = OrvanNodeUtilWrapper;
    using S = std::string;
    static const EnclosureNode& enclosure = TestEnclosure();
    return {
        {"getBoardCount", [](W& w, S&, S&, S&) { return w.getBoardCount(); }},
        {"getApiConfigPath", [](W& w, S& a, S&, S&) { return w.getApiConfigPath(a); }},
        {"getSystemVersions", [](W& w, S& a, S&, S&) { return w.getSystemVersions(a); }},
        {"getBoardKey", [](W& w, S& a, S&, S&) { return w.getBoardKey(0, a); }},
        {"getBoardProperties", [](W& w, S& a, S&, S&) { return w.getBoardProperties(0, a); }},
        {"getBaseEepromDocument", [](W& w, S& a, S&, S&) { return w.getBaseEepromDocument(0, a); }},
        {"checkFirmware", [](W& w, S& a, S&, S&) { return w.checkFirmware(0, a); }},
        {"getBoardTemperatures", [](W& w, S& a, S& b, S&) { return w.getBoardTemperatures(0, a, b); }},
        {"getEepromSvnRevisions", [](W& w, S& a, S& b, S&) { return w.getEepromSvnRevisions(0, a, b); }},
        {"getBoardLocation",
         [](W& w, S&, S&, S&) {
             int32_t chassis = 77, slot = 77;
             const int r = w.getBoardLocation(0, chassis, slot);
             return chassis == 77 && slot == 77 ? r : -1;
         }},
        {"getBaseEepromInfo",
         [](W& w, S& a, S& b, S& c) {
             S serial = kSentinel;
             bool fromEeprom = true;
             const int r = w.getBaseEepromInfo(0, a, b, c, serial, fromEeprom);
             return serial == kSentinel && fromEeprom ? r : -1;
         }},
        {"getEepromDataSource",
         [](W& w, S&, S&, S&) {
             int32_t value = 77;
             const int r = w.getEepromDataSource(0, value);
             return value == 77 ? r : -1;
         }},
        {"getEnclosureKey", [](W& w, S& a, S&, S&) { return w.getEnclosureKey(0, a); }},
        {"getEnclosureProperties", [](W& w, S& a, S&, S&) { return w.getEnclosureProperties(0, a); }},
        {"getBoardKey2NameListing", [](W& w, S& a, S&, S&) { return w.getBoardKey2NameListing(a); }},
        {"getBaseEepromListing", [](W& w, S& a, S&, S&) { return w.getBaseEepromListing(a); }},
        {"getEnclosureListing", [](W& w, S& a, S&, S&) { return w.getEnclosureListing(a); }},
        {"getEnclosureKey2NameListing", [](W& w, S& a, S&, S&) { return w.getEnclosureKey2NameListing(a); }},
        {"getFirmwareListing", [](W& w, S& a, S&, S&) { return w.getFirmwareListing(a); }},
        {"createVirtualBoard", [](W& w, S& a, S& b, S& c) { return w.createVirtualBoard("<KEY/>", a, b, c); }},
        {"createVirtualEnclosure", [](W& w, S& a, S&, S&) { return w.createVirtualEnclosure("<KEY/>", a); }},
        {"getAmplifierOffset", [](W& w, S& a, S&, S&) { return w.getAmplifierOffset(0, a); }},
        {"getSelfJustage", [](W& w, S& a, S&, S&) { return w.getSelfJustage(0, a); }},
        {"runHardwareCheckAll", [](W& w, S& a, S&, S&) { return w.runHardwareCheckAll(0, a); }},
        {"runHardwareCheckBoard", [](W& w, S& a, S&, S&) { return w.runHardwareCheckBoard(0, a); }},
        {"getThreeWireResistance", [](W& w, S& a, S&, S&) { return w.getThreeWireResistance(0, a); }},
        {"runVirtualHardwareCheck", [](W& w, S& a, S&, S&) { return w.runVirtualHardwareCheck(a); }},
        {"runAmplifierOffset", [](W& w, S&, S&, S&) { return w.runAmplifierOffset(0); }},
        {"runSelfJustage", [](W& w, S&, S&, S&) { return w.runSelfJustage(0); }},
        {"runHardwareCheckWith", [](W& w, S&, S&, S&) { return w.runHardwareCheckWith(0, "x"); }},
        {"runThreeWireMeasurement", [](W& w, S&, S&, S&) { return w.runThreeWireMeasurement(0); }},
        {"runSelfTest", [](W& w, S&, S&, S&) { return w.runSelfTest("x"); }},
        {"resetSelfCal", [](W& w, S&, S&, S&) { return w.resetSelfCal(0); }},
        {"resetSelfCalAll", [](W& w, S&, S&, S&) { return w.resetSelfCalAll(2); }},
        {"saveBaseEepromToFile", [](W& w, S&, S&, S&) { return w.saveBaseEepromToFile(0, "/nonexistent"); }},
        {"saveConEepromToFile", [](W& w, S&, S&, S&) { return w.saveConEepromToFile(0, "/nonexistent"); }},
        {"restoreBaseEepromFromFile", [](W& w, S&, S&, S&) { return w.restoreBaseEepromFromFile(0, "/x"); }},
        {"restoreConEepromFromFile", [](W& w, S&, S&, S&) { return w.restoreConEepromFromFile(0, "/x"); }},
        {"configureBaseEeprom", [](W& w, S&, S&, S&) { return w.configureBaseEeprom(0, "1", "", "M", "V"); }},
        {"restoreBaseEepromBackup", [](W& w, S&, S&, S&) { return w.restoreBaseEepromBackup(0); }},
        {"restoreConEepromBackup", [](W& w, S&, S&, S&) { return w.restoreConEepromBackup(0); }},
        {"eraseBaseEeprom", [](W& w, S&, S&, S&) { return w.eraseBaseEeprom(0); }},
        {"setBoardFeatureSet", [](W& w, S&, S&, S&) { return w.setBoardFeatureSet(0, "0000001a"); }},
        {"rebaseBoard", [](W& w, S&, S&, S&) { return w.rebaseBoard(0, "02000001"); }},
        {"updateFirmware", [](W& w, S&, S&, S&) { return w.updateFirmware(0, "/fw.bin"); }},
        {"storeEnclosureData", [](W& w, S&, S&, S&) { return w.storeEnclosureData(enclosure); }},
        {"requestServerRestart", [](W& w, S&, S&, S&) { return w.requestServerRestart(); }},
        {"requestSystemReboot", [](W& w, S&, S&, S&) { return w.requestSystemReboot(); }},
        {"requestIpConfig", [](W& w, S&, S&, S&) { return w.requestIpConfig(1, "10.0.0.2", "255.0.0.0"); }},
    };
}

TEST(ExplorerNodeUtilWrapper, ClosedOrUnboundAnswers5000AndSendsNothing)
{
    Fixture closed(false);
    OrvanNodeUtilWrapper unbound;
    unbound.setOpen(true);
    for (const Request& request : AllRequests()) {
        for (OrvanNodeUtilWrapper* wrapper : {&closed.wrapper, &unbound}) {
            std::string a = kSentinel, b = kSentinel, c = kSentinel;
            EXPECT_EQ(request.call(*wrapper, a, b, c), 5000) << request.name;
            EXPECT_EQ(a + b + c, std::string(kSentinel) + kSentinel + kSentinel) << request.name;
        }
    }
    EXPECT_EQ(closed.node->calls, Calls{});
    EXPECT_EQ(closed.wrapper.getEnclosureCount(), 0);
    EXPECT_EQ(unbound.getEnclosureCount(), 0);

    // Forwarders of an unbound wrapper never reach an empty node.
    std::string text;
    EXPECT_EQ(unbound.getParamStruct("System", "EnclosureCount", text), 5000);
    EXPECT_EQ(unbound.setBoardStruct(0, std::nullopt, "x", "y"), 5000);
    EXPECT_EQ(unbound.restartServer(), 5000);

    // Results stored while open stay readable after closing.
    Fixture fixture;
    fixture.node->answer("i32 3 773", 7);
    EXPECT_EQ(fixture.wrapper.getSelfCalResult(3), 0);
    EXPECT_EQ(fixture.wrapper.resetSelfCal(3), 0);
    fixture.wrapper.setOpen(false);
    EXPECT_EQ(fixture.wrapper.getSelfCalResult(3), 7);
}

TEST(ExplorerNodeUtilWrapper, MapsNodeResultsToItsOwnCodes)
{
    struct Case {
        const char* key;
        int nodeResult;
        std::function<int(OrvanNodeUtilWrapper&, std::string&)> call;
        int expected;
        Calls calls;
    };
    const Case cases[] = {
        {"get BoardID0/Base FWCheck", -260901, [](auto& w, auto& t) { return w.checkFirmware(0, t); }, -260901,
         {"get BoardID0/Base FWCheck"}},
        {"get BoardID0/Base FWCheck", 260003, [](auto& w, auto& t) { return w.checkFirmware(0, t); }, 202,
         {"get BoardID0/Base FWCheck"}},
        {"get BoardID4 key", 7, [](auto& w, auto& t) { return w.getBoardKey(4, t); }, 203, {"get BoardID4 key"}},
        {"get BoardID0 boardproperties", 7, [](auto& w, auto& t) { return w.getBoardProperties(0, t); }, 200,
         {"get BoardID0 boardproperties"}},
        {"get driver/api SystemVersions", 9, [](auto& w, auto& t) { return w.getSystemVersions(t); }, 100,
         {"get driver/api SystemVersions"}},
        {"get EnclosureListing/Listing Raw", 9, [](auto& w, auto& t) { return w.getEnclosureListing(t); }, 103,
         {"get EnclosureListing/Listing Raw"}},
        {"get EnclosureListing/Key2Name Raw", 9, [](auto& w, auto& t) { return w.getEnclosureKey2NameListing(t); },
         103, {"get EnclosureListing/Key2Name Raw"}},
        {"get BoardListing/Key2Name Raw", 9, [](auto& w, auto& t) { return w.getBoardKey2NameListing(t); }, 102,
         {"get BoardListing/Key2Name Raw"}},
        {"get BoardListing/BaseEEPROM entries", 9, [](auto& w, auto& t) { return w.getBaseEepromListing(t); }, 9,
         {"get BoardListing/BaseEEPROM entries"}},
        {"get System/Config Path", 2, [](auto& w, auto& t) { return w.getApiConfigPath(t); }, 4,
         {"get System/Config Path"}},
        {"get EnclosureId2 key", 9,
         [](auto& w, auto& t) {
             const int r = w.getEnclosureKey(2, t);
             return t.empty() ? r : -1;
         },
         0, {"get EnclosureId2 key"}},
        {"get EnclosureId1 enclosureproperties", 9, [](auto& w, auto& t) { return w.getEnclosureProperties(1, t); },
         9, {"get EnclosureId1 enclosureproperties"}},
        {"get virtualboard config", 9,
         [](auto& w, auto& t) {
             std::string config, firmware;
             const int r = w.createVirtualBoard("<KEY/>", t, config, firmware);
             return t == "<Properties/>" ? r : -1;
         },
         201, {"set virtualboard key = <KEY/>", "get virtualboard properties", "get virtualboard config"}},
        {"set virtualenclosure key", 9,
         [](auto& w, auto& t) { return w.createVirtualEnclosure("<KEY/>", t); }, 302,
         {"set virtualenclosure key = <KEY/>"}},
        {"get virtualenclosure properties", 9,
         [](auto& w, auto& t) { return w.createVirtualEnclosure("<KEY/>", t); }, 300,
         {"set virtualenclosure key = <KEY/>", "get virtualenclosure properties"}},
        {"get BoardID0 ConTemp", -3,
         [](auto& w, auto& t) {
             std::string connector;
             return w.getBoardTemperatures(0, t, connector);
         },
         -3, {"get BoardID0 BaseTemp", "get BoardID0 ConTemp"}},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        fixture.node->answer("get virtualboard properties", 0, "<Properties/>");
        fixture.node->answer("get BoardID0 BaseTemp", 9);
        fixture.node->answer(c.key, c.nodeResult, "<Answer/>");
        std::string text;
        EXPECT_EQ(c.call(fixture.wrapper, text), c.expected) << c.key << " " << c.nodeResult;
        EXPECT_EQ(fixture.node->calls, c.calls) << c.key;
    }
}

TEST(ExplorerNodeUtilWrapper, EnclosureCountConvertsTheWholeAnswer)
{
    const struct {
        int result;
        const char* text;
        int expected;
    } cases[] = {{0, "3", 3}, {0, "+2", 2}, {0, " 3", 0}, {0, "3x", 0}, {0, "", 0}, {0, "99999999999", 0},
                 {7, "3", 0}};
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.node->answer("get System EnclosureCount", c.result, c.text);
        EXPECT_EQ(fixture.wrapper.getEnclosureCount(), c.expected) << "'" << c.text << "' " << c.result;
    }
}

TEST(ExplorerNodeUtilWrapper, BoardLocation)
{
    const struct {
        FakeAnswer chassis;
        FakeAnswer slot;
        int result;
        int32_t chassisOut;
        int32_t slotOut;
        Calls calls;
    } cases[] = {
        {{0, "1"}, {-5, ""}, -5, 1, -1, {"get BoardID0 chassisno", "get BoardID0 slotno"}},
        {{0, "0"}, {0, "4"}, 0, 0, 4, {"get BoardID0 chassisno", "get BoardID0 slotno"}},
        {{9, ""}, {0, "4"}, 9, -1, -1, {"get BoardID0 chassisno"}},
        {{0, " 2"}, {0, "2 "}, 0, -1, -1, {"get BoardID0 chassisno", "get BoardID0 slotno"}},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.node->answers["get BoardID0 chassisno"] = c.chassis;
        fixture.node->answers["get BoardID0 slotno"] = c.slot;
        int32_t chassis = 55, slot = 55;
        EXPECT_EQ(fixture.wrapper.getBoardLocation(0, chassis, slot), c.result);
        EXPECT_EQ(chassis, c.chassisOut) << c.chassis.text;
        EXPECT_EQ(slot, c.slotOut) << c.slot.text;
        EXPECT_EQ(fixture.node->calls, c.calls);
    }
}

TEST(ExplorerNodeUtilWrapper, BaseEepromInfo)
{
    const struct {
        const char* document;
        int result;
        bool fromEeprom;
    } cases[] = {
        {"<BaseEEPROM Name='N'><BoardInfo><BaseModel>M</BaseModel><BaseVersion>V</BaseVersion>"
         "<SerialNumber>S</SerialNumber></BoardInfo><Source>e2prom</Source></BaseEEPROM>",
         0, true},
        {"<BaseEEPROM Name='N'><BoardInfo><BaseModel>M</BaseModel><BaseVersion>V</BaseVersion>"
         "<SerialNumber>S</SerialNumber></BoardInfo><Source>EEPROM</Source></BaseEEPROM>",
         0, false},
        {"<BaseEEPROM Name='N'><BoardInfo><BaseModel>M</BaseModel><BaseVersion>V</BaseVersion>"
         "<SerialNumber>S</SerialNumber></BoardInfo></BaseEEPROM>",
         -4, false},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.node->answer("get BoardID1 BaseEEPROM", c.result, c.document);
        std::string name, model, version, serial;
        bool fromEeprom = !c.fromEeprom;
        EXPECT_EQ(fixture.wrapper.getBaseEepromInfo(1, name, model, version, serial, fromEeprom), c.result);
        EXPECT_EQ(name + model + version + serial, "NMVS");
        EXPECT_EQ(fromEeprom, c.fromEeprom) << c.document;
    }

    Fixture fixture;
    fixture.node->answer("get BoardID1 BaseEEPROM", 0, "");
    std::string name = "n", model = "m", version = "v", serial = "s";
    bool fromEeprom = true;
    EXPECT_EQ(fixture.wrapper.getBaseEepromInfo(1, name, model, version, serial, fromEeprom), 260803);
    EXPECT_EQ(name + model + version + serial, "nmvs");
    EXPECT_TRUE(fromEeprom);
}

TEST(ExplorerNodeUtilWrapper, ApiConfigPathNamesTheFile)
{
    const struct {
        const char* answer;
        const char* path;
    } cases[] = {
        {"/data/config", "/data/config/vtpxi_api_config.xml"},
        {"/data/config/", "/data/config/vtpxi_api_config.xml"},
        {"/tmp/x/vtpxi_api_config.xml", "/tmp/x/vtpxi_api_config.xml"},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        fixture.node->answer("get System/Config Path", 0, c.answer);
        std::string path;
        EXPECT_EQ(fixture.wrapper.getApiConfigPath(path), 0);
        EXPECT_EQ(path, c.path);
    }
}

TEST(ExplorerNodeUtilWrapper, ServiceCommandsSendWhatTheyShould)
{
    const EnclosureNode& enclosure = TestEnclosure();
    const struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> answers;
        std::function<int(OrvanNodeUtilWrapper&)> call;
        int expected;
        Calls calls;
    } cases[] = {
        {"rebase already open", {{"i32 0 1", 260}}, [](auto& w) { return w.rebaseBoard(0, "02000001"); }, 4001,
         {"i32 0 1", "set BoardID0 rebase = 02000001"}},
        {"rebase opened", {}, [](auto& w) { return w.rebaseBoard(0, "02000001"); }, 4001,
         {"i32 0 1", "set BoardID0 rebase = 02000001", "i32 0 2"}},
        {"rebase not opened", {{"i32 0 1", 258}}, [](auto& w) { return w.rebaseBoard(0, "02000001"); }, 258,
         {"i32 0 1"}},
        {"rebase firmware file", {{"set BoardID0 rebase", 260003}},
         [](auto& w) { return w.rebaseBoard(0, "02000001"); }, 1,
         {"i32 0 1", "set BoardID0 rebase = 02000001", "i32 0 2"}},
        {"rebase no base file", {{"set BoardID0 rebase", 220001}, {"i32 0 1", 260}},
         [](auto& w) { return w.rebaseBoard(0, "c"); }, 4003, {"i32 0 1", "set BoardID0 rebase = c"}},
        {"rebase write error", {{"set BoardID0 rebase", 220003}, {"i32 0 1", 260}},
         [](auto& w) { return w.rebaseBoard(0, "c"); }, 4004, {"i32 0 1", "set BoardID0 rebase = c"}},
        {"rebase update failed", {{"set BoardID0 rebase", 260004}, {"i32 0 1", 260}},
         [](auto& w) { return w.rebaseBoard(0, "c"); }, 3002, {"i32 0 1", "set BoardID0 rebase = c"}},
        {"reset all", {}, [](auto& w) { return w.resetSelfCalAll(2); }, 0, {"i32 0 773", "i32 1 773"}},
        {"reset none", {}, [](auto& w) { return w.resetSelfCalAll(0); }, 0, {}},
        {"feature set", {{"i32 2 1027", 9}, {"i32 2 1056", -7}},
         [](auto& w) { return w.setBoardFeatureSet(2, "0000001a"); }, -7,
         {"xml BoardID2/BaseEEPROMSelfCal BoardInfo/SelfCal/FeatureSet = 0000001a", "i32 2 1027", "i32 2 1056"}},
        {"feature set refused", {{"xml BoardID2/BaseEEPROMSelfCal BoardInfo/SelfCal/FeatureSet", 8}},
         [](auto& w) { return w.setBoardFeatureSet(2, "0000001a"); }, 8,
         {"xml BoardID2/BaseEEPROMSelfCal BoardInfo/SelfCal/FeatureSet = 0000001a"}},
        {"amplifier offset refused", {{"set BoardID1/AIAll AmplifierOffset", 9}},
         [](auto& w) { return w.runAmplifierOffset(1); }, 0, {"set BoardID1/AIAll AmplifierOffset = 200 ms"}},
        {"self test refused", {{"set virtualboard selftest", 9}}, [](auto& w) { return w.runSelfTest("a"); }, 0,
         {"set virtualboard selftest = a"}},
        {"firmware update", {{"set BoardID1/Base FWUpdate", 260003}},
         [](auto& w) { return w.updateFirmware(1, "/f.bin"); }, 260003, {"set BoardID1/Base FWUpdate = /f.bin"}},
        {"erase", {{"i32 1 1044", 5}}, [](auto& w) { return w.eraseBaseEeprom(1); }, 5, {"i32 1 1044"}},
        {"restore backups", {{"i32 1 1029", 6}},
         [](auto& w) { return w.restoreBaseEepromBackup(1) * 10 + w.restoreConEepromBackup(1); }, 6,
         {"i32 1 1028", "i32 1 1029"}},
        {"configure", {{"get BoardListing/baseeeprom default/<BaseEEPROM  BaseModel='M' BaseVersion='V'/>", 0}},
         [](auto& w) { return w.configureBaseEeprom(0, "77", "", "M", "V"); }, 4005,
         {"get BoardListing/baseeeprom default/<BaseEEPROM  BaseModel='M' BaseVersion='V'/>"}},
        {"configure quoted", {}, [](auto& w) { return w.configureBaseEeprom(0, "1", "", "M'", "V"); }, 4005, {}},
        {"configure ampersand", {}, [](auto& w) { return w.configureBaseEeprom(0, "1", "", "M", "<&"); }, 4005,
         {}},
        {"enclosure clear refused", {{"set EnclosureId1/Options Clear", 9}},
         [&](auto& w) { return w.storeEnclosureData(enclosure); }, 303,
         {"set EnclosureId1 EncType = 2", "set EnclosureId1 EncVersion = 3", "set EnclosureId1 EncName = 0000AB12",
          "set EnclosureId1/Options Clear = "}},
        {"enclosure option refused", {{"set EnclosureId1/Options Fan", 9}},
         [&](auto& w) { return w.storeEnclosureData(enclosure); }, 1000,
         {"set EnclosureId1 EncType = 2", "set EnclosureId1 EncVersion = 3", "set EnclosureId1 EncName = 0000AB12",
          "set EnclosureId1/Options Clear = ", "set EnclosureId1/Options Fan = 1",
          "set EnclosureId1/Options Light = 0", "set EnclosureId1 RegenXML = ",
          "xml EnclosureId1/EncProperties EnclosureInfo/SerialNumber = S1",
          "xml EnclosureId1/EncProperties EnclosureInfo/UserData = U", "set EnclosureId1 StoreData = "}},
        {"enclosure store refused", {{"set EnclosureId1 StoreData", 9}},
         [&](auto& w) { return w.storeEnclosureData(enclosure); }, 303,
         {"set EnclosureId1 EncType = 2", "set EnclosureId1 EncVersion = 3", "set EnclosureId1 EncName = 0000AB12",
          "set EnclosureId1/Options Clear = ", "set EnclosureId1/Options Fan = 1",
          "set EnclosureId1/Options Light = 0", "set EnclosureId1 RegenXML = ",
          "xml EnclosureId1/EncProperties EnclosureInfo/SerialNumber = S1",
          "xml EnclosureId1/EncProperties EnclosureInfo/UserData = U", "set EnclosureId1 StoreData = "}},
        {"enclosure type not read", {},
         [&](auto& w) {
             EnclosureNode unread(0);
             unread.encType = -1;
             return w.storeEnclosureData(unread);
         },
         303, {}},
        {"node control", {{"rebootSystem", 700002}},
         [](auto& w) {
             return w.requestServerRestart() + w.requestSystemReboot() + w.requestIpConfig(1, "10.0.0.2", "255.0.0.0");
         },
         700002, {"restartServer", "rebootSystem", "setIpConfig 1 10.0.0.2 255.0.0.0"}},
    };
    for (const Case& c : cases) {
        Fixture fixture;
        for (const auto& [key, result] : c.answers)
            fixture.node->answer(key, result, "not xml");
        EXPECT_EQ(c.call(fixture.wrapper), c.expected) << c.name;
        EXPECT_EQ(fixture.node->calls, c.calls) << c.name;
    }
}

TEST(ExplorerNodeUtilWrapper, ConfigureBaseEepromSetsTheSerialAndWrites)
{
    Fixture fixture;
    const std::string item = "default/<BaseEEPROM  BaseModel='M' BaseVersion='V'/>";
    fixture.node->answer("get BoardListing/baseeeprom " + item, 0,
                         "<BaseEEPROM Name='D'><BoardInfo><SerialNumber>0</SerialNumber></BoardInfo></BaseEEPROM>");
    EXPECT_EQ(fixture.wrapper.configureBaseEeprom(1, "0x1234", "ignored", "M", "V"), 0);
    const Calls expected = {
        "get BoardListing/baseeeprom " + item,
        "set BoardID1 baseeeprom = <?xml version=\"1.0\"?><BaseEEPROM Name=\"D\"><BoardInfo>"
        "<SerialNumber>0x1234</SerialNumber></BoardInfo></BaseEEPROM>",
        "i32 1 1025",
    };
    EXPECT_EQ(fixture.node->calls, expected);

    fixture.node->calls.clear();
    fixture.node->answer("i32 1 1025", 9);
    EXPECT_EQ(fixture.wrapper.configureBaseEeprom(1, "", "", "M", "V"), 4005);
    ASSERT_EQ(fixture.node->calls.size(), 3u);
    // An empty serial number is written empty, not left at the default's.
    EXPECT_NE(fixture.node->calls[1].find("<SerialNumber/>"), std::string::npos) << fixture.node->calls[1];
}

class ExplorerWrapperFiles : public UniScratchTest {
protected:
    std::vector<std::string> FilesIn(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string Write(const char* name, const std::string& text)
    {
        const auto path = temp / name;
        std::ofstream(path) << text;
        return path.string();
    }
};

TEST_F(ExplorerWrapperFiles, BackupFileNamesAndContents)
{
    const struct {
        const char* item;
        uint32_t board;
        int result;
        const char* answer;
        int expected;
        std::vector<std::string> files;
    } cases[] = {
        {"coneeprom", 1, 0, "<ConEEPROM Name='Con'/>", 0, {"Coneeprom_Brd1_Con_NoSerial.xml"}},
        {"baseeeprom", 0, 0, "<BaseEEPROM Name='../x/y'><BoardInfo><SerialNumber>S 1</SerialNumber></BoardInfo>"
                             "</BaseEEPROM>",
         0, {"Baseeeprom_Brd0_.._x_y_S_1.xml"}},
        {"baseeeprom", 0, 0, "not xml <", 4009, {}},
        {"baseeeprom", 0, 7, "", 7, {}},
    };
    for (const auto& c : cases) {
        const auto folder = temp / "backups";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Fixture fixture;
        fixture.node->answer(std::string("get BoardID") + std::to_string(c.board) + " " + c.item, c.result, c.answer);
        const int result = std::string(c.item) == "coneeprom"
                               ? fixture.wrapper.saveConEepromToFile(c.board, folder.string())
                               : fixture.wrapper.saveBaseEepromToFile(c.board, folder.string());
        EXPECT_EQ(result, c.expected) << c.answer;
        EXPECT_EQ(FilesIn(folder), c.files) << c.answer;
        if (!c.files.empty()) {
            EXPECT_EQ(ReadFile(folder / c.files[0]), std::string(c.answer) + "\n");
        }
    }

    Fixture fixture;
    fixture.node->answer("get BoardID0 baseeeprom", 0, "<BaseEEPROM Name='N'/>");
    EXPECT_EQ(fixture.wrapper.saveBaseEepromToFile(0, (temp / "missing").string()), 4009);
    EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

TEST_F(ExplorerWrapperFiles, RestoreChecksTheFileBeforeSending)
{
    const std::string good =
        Write("good.xml", "<BaseEEPROM Name='N'><BoardInfo><BaseModel>0x02000001</BaseModel></BoardInfo></BaseEEPROM>");
    const std::string sent = "set BoardID0 baseeeprom = <?xml version=\"1.0\"?><BaseEEPROM Name=\"N\"><BoardInfo>"
                             "<BaseModel>0x02000001</BaseModel></BoardInfo></BaseEEPROM>";
    const std::string lower = Write("lower.xml", "<baseeeprom Name='N'/>");
    const std::string con = Write("con.xml", "<ConEEPROM Name='C'/>");
    const std::string own = "get BoardID0 BaseEEPROM";
    const char* ownModel = "<BaseEEPROM><BoardInfo><BaseModel>0x02000001</BaseModel></BoardInfo></BaseEEPROM>";
    const char* otherModel = "<BaseEEPROM><BoardInfo><BaseModel>0x02000009</BaseModel></BoardInfo></BaseEEPROM>";

    const struct {
        const char* name;
        std::string file;
        bool base;
        std::vector<std::pair<std::string, FakeAnswer>> answers;
        int expected;
        Calls calls;
    } cases[] = {
        {"written", good, true, {{own, {0, ownModel}}}, 0, {own, sent, "i32 0 1025"}},
        {"erased board", good, true, {{own, {9, ""}}}, 0, {own, sent, "i32 0 1025"}},
        {"other model", good, true, {{own, {0, otherModel}}}, 4006, {own}},
        {"root in lower case", lower, true, {}, 4006, {}},
        {"missing file", (temp / "none.xml").string(), true, {}, 4005, {}},
        {"transfer refused", good, true, {{own, {0, ownModel}}, {"set BoardID0 baseeeprom", {9, ""}}}, 4005,
         {own, sent}},
        {"write refused", good, true, {{own, {0, ownModel}}, {"i32 0 1025", {9, ""}}}, 4007,
         {own, sent, "i32 0 1025"}},
        {"connector written", con, false, {}, 0,
         {"set BoardID0 coneeprom = <?xml version=\"1.0\"?><ConEEPROM Name=\"C\"/>", "i32 0 1026"}},
        {"connector write refused", con, false, {{"i32 0 1026", {9, ""}}}, 4008,
         {"set BoardID0 coneeprom = <?xml version=\"1.0\"?><ConEEPROM Name=\"C\"/>", "i32 0 1026"}},
        {"base file on connector", good, false, {}, 4006, {}},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        for (const auto& [key, answer] : c.answers)
            fixture.node->answers[key] = answer;
        const int result = c.base ? fixture.wrapper.restoreBaseEepromFromFile(0, c.file)
                                  : fixture.wrapper.restoreConEepromFromFile(0, c.file);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(fixture.node->calls, c.calls) << c.name;
    }
}

} // namespace
