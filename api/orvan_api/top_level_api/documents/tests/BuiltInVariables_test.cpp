#include "BuiltInVariables.h"

#include "ApiErrorCodes.h"
#include "VirtualTarget.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "orvan_system_sim.h"

#include "CommandIds.h"
#include "orvan_dev_transport.h"
#include "vtpxi_api.h"

#include "../../../tests/unit_support/managers_env.h"
#include "../../tests/unit_support/recording_transport.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

Variables Read(const XmlDocumentPtr& document)
{
    Variables read;
    const pugi::xml_node board = document->child("__API").child("Board");
    for (const pugi::xml_node element : board.children())
        read.emplace_back(element.name(), element.text().get());
    return read;
}

class BuiltInVariablesTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        BoardCount = 2;
        SimulationActive = true;
        std::strcpy(BoardProps[1].identity.boardName, "ORVAN-5202-dLV");
        BoardProps[1].identity.boardIdLow = 0x1F;
        BoardProps[1].slot = 3;
        BoardProps[1].pciBus = 4;
        BoardProps[1].pciDevice = 0;
    }
    OrvanBoard& Board(int n) { return *OrvanBoardMgr::Instance().getBoardAt(n); }
};

} // namespace

TEST_F(BuiltInVariablesTest, SimulatedBoardOutsideAnEnclosure)
{
    Board(1).attach(1, &BoardProps[1]);
    const XmlDocumentPtr document = Board(1).getApiXMLNode();
    EXPECT_STREQ(document->child("__API").child("Board").attribute("board_id").value(), "1");
    const Variables expected = {
        {"BoardID", "1"},
        {"BoardName", "ORVAN-5202-dLV"},
        {"BoardFWRevision", "0000001F"},
        {"ConFWRevision", "00000000"},
        {"BoardPXISlotNo", "3"},
        {"BoardChassisNo", "4294967295"},
        {"BoardPCIDeviceID", "Currently not available within API"},
        {"BoardPCIBusNo", "4"},
        {"BoardPCIDevNo", "0"},
        {"BaseE2PromStatus", "OK"},
        {"BaseE2PromHeaderStatus", "NA"},
        {"BaseE2PromHeaderSerialNo", "12345678"},
        {"BaseE2PromAutoBackupFile", "ERROR_BASEEEPROM_NO_BACKUP_FILE"},
        {"BaseE2PromE2PromUsage", "NA"},
        {"BaseE2PromFormatVersion", "0"},
        {"ConE2PromStatus", "OK"},
        {"ConE2PromHeaderStatus", "NA"},
        {"ConE2PromHeaderSerialNo", "12345678"},
        {"ConE2PromAutoBackupFile", "ERROR_CONEEPROM_NO_BACKUP_FILE"},
        {"ConE2PromE2PromUsage", "0 %"},
        {"ConE2PromFormatVersion", "1"},
    };
    EXPECT_EQ(Read(document), expected);
}

TEST_F(BuiltInVariablesTest, EEPromSourcesDecideStatusAndName)
{
    const struct {
        int32_t source;
        const char* status;
        const char* headerStatus;
        const char* name;
    } cases[] = {
        {E2PROM_SOURCE_SAFE_DEFAULT, "ERROR", "ERROR", "[E2PROM-ERROR]ORVAN-5202-dLV"},
        {E2PROM_SOURCE_DEFAULT, "OK", "NA", "ORVAN-5202-dLV"},
        {E2PROM_SOURCE_SIMULATION, "OK", "ERROR", "ORVAN-5202-dLV"},
        {E2PROM_SOURCE_E2PROM, "OK", "ERROR", "ORVAN-5202-dLV"},
    };
    for (const auto& c : cases) {
        Board(1).reset();
        Board(1).attach(1, &BoardProps[1]);
        Board(1).setBaseE2PromXML(std::make_shared<pugi::xml_document>(), c.source);
        const Variables read = Read(Board(1).getApiXMLNode());
        ASSERT_EQ(read.size(), 21u);
        EXPECT_EQ(read[1].second, c.name) << c.source;
        EXPECT_EQ(read[9].second, c.status) << c.source;
        EXPECT_EQ(read[10].second, c.headerStatus) << c.source;
    }
}

TEST_F(BuiltInVariablesTest, SlotNumberAddsTheEnclosureOffset)
{
    const struct {
        int32_t enclosure;
        int32_t slot;
        int32_t offset;
        const char* pxiSlot;
        const char* chassis;
    } cases[] = {{-1, 3, 10, "3", "4294967295"}, {0, 3, 10, "13", "0"}, {0, 3, -8, "0", "0"}};
    OrvanEnclosureMgr::Instance().setEnclosureCount(1);
    for (const auto& c : cases) {
        BoardProps[1].enclosure = c.enclosure;
        BoardProps[1].slot = c.slot;
        OrvanEnclosureMgr::Instance().getEnclosure(0).slotNoOffset = c.offset;
        pugi::xml_document document;
        BuildBuiltInVariables(document.append_child("__API"), 1);
        const pugi::xml_node board = document.child("__API").child("Board");
        EXPECT_STREQ(board.child("BoardPXISlotNo").text().get(), c.pxiSlot) << c.offset;
        EXPECT_STREQ(board.child("BoardChassisNo").text().get(), c.chassis) << c.offset;
    }
}

TEST_F(BuiltInVariablesTest, DocumentIsBuiltOncePerBoardReset)
{
    Board(1).attach(1, &BoardProps[1]);
    const XmlDocumentPtr first = Board(1).getApiXMLNode();
    std::strcpy(BoardProps[1].identity.boardName, "ORVAN-7402-dSTG");
    EXPECT_EQ(Board(1).getApiXMLNode(), first);
    EXPECT_EQ(Read(first)[1].second, "ORVAN-5202-dLV");
    Board(1).reset();
    Board(1).attach(1, &BoardProps[1]);
    EXPECT_EQ(Read(Board(1).getApiXMLNode())[1].second, "ORVAN-7402-dSTG");
}

TEST_F(BuiltInVariablesTest, WithoutManagersNameAndSlotRaise)
{
    OrvanEnclosureMgr::ReleaseInstance();
    pugi::xml_document document;
    EXPECT_THROW(BuildBuiltInVariables(document.append_child("__API"), 1), std::runtime_error);
    OrvanEnclosureMgr::CreateInstance();
}

// --- virtual targets -----------------------------------------------------------

class VirtualRunTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        BoardCount = 2;
        SimulationActive = false;
    }
};

TEST_F(VirtualRunTest, BoardCountAndSimulationComeBackOnEveryPath)
{
    const char* description = "<SimulatedBoards><IDDEMO><KEY BaseModel='0x1A' ConModel='0x20'/></IDDEMO>"
                              "</SimulatedBoards>";
    // Without a simulator the run breaks off after the count was changed;
    // with one it runs to its end. Either way the state is put back.
    for (bool withSimulator : {false, true}) {
        if (withSimulator)
            orvan_api_sim::OrvanSystemSim::CreateInstance();
        const int32_t rc = RunVirtualBoard(description, false);
        EXPECT_GT(rc, 0) << withSimulator;
        EXPECT_EQ(BoardCount, 2) << withSimulator;
        EXPECT_FALSE(SimulationActive) << withSimulator;
        EXPECT_EQ(BoardProps[kVirtualBoard].open, 0) << withSimulator;
    }
    // A text that is no document is an error, and the state is kept too.
    EXPECT_GT(RunVirtualBoard("<unclosed", true), 0);
    EXPECT_EQ(BoardCount, 2);
    EXPECT_FALSE(SimulationActive);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
}

TEST_F(VirtualRunTest, VirtualEnclosureWithoutPropertyDocumentIsNoSuccess)
{
    OrvanEnclosureMgr::Instance().setEnclosureCount(1);
    EXPECT_EQ(RunVirtualEnclosure("<SimulatedEnclosures><IDDEMO><KEY UserSlotCnt='8'/></IDDEMO>"
                                  "</SimulatedEnclosures>"),
              100010);
    EXPECT_EQ(OrvanEnclosureMgr::Instance().getEnclosureCount(), 1);
    EXPECT_EQ(OrvanEnclosureMgr::Instance().getEnclosure(kVirtualEnclosure).userSlotCount, 8);
    std::string result;
    EXPECT_EQ(InternalGetParamStruct_str("virtualenclosure/", "properties", result), 100007);
    EXPECT_EQ(RunVirtualEnclosure("no xml"), 260803);
}

// A poller of a real board keeps reaching the driver while a virtual run
// brings board 128 up on the simulator in another thread: the run holds the
// simulation switch for its own thread only, and none of its operations
// reaches the driver. (scripts/tsan-stress.sh runs this case under
// ThreadSanitizer.)
TEST_F(VirtualRunTest, PollsOfARealBoardReachTheDriverWhileARunStarts)
{
    RecordingTransport transport(1);
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    BoardCount = 1;
    BOARD_PROP& record = BoardProps[0];
    record.handle = PciOpenDevice(0);
    ASSERT_TRUE(IsValidDeviceHandle(record.handle));
    record.state.deviceAssigned = 1;
    record.channelAvailability = 1;
    record.open = 1;

    std::atomic<bool> runOver{false};
    std::atomic<bool> polling{false};
    int polls = 0;
    std::vector<std::pair<int, int>> failed;  // result and state of a poll that did not find the board idle
    std::thread poller([&] {
        for (; !runOver.load() || polls < 50; ++polls) {
            int state = -1;
            const int rc = VantGetParam_i32(0, CMD_ACQ_STATE, &state);
            if (rc != ERR_NONE || state != 0)
                failed.emplace_back(rc, state);
            polling = true;
        }
    });
    while (!polling.load())
        std::this_thread::yield();
    std::string description = "<SimulatedBoards><IDDEMO><KEY BaseModel='0x1A' ConModel='0x20'/></IDDEMO>"
                              "</SimulatedBoards>";
    std::string target = "virtualboard/", item = "key";
    VantSetParamStruct_str(target.data(), item.data(), description.data());
    runOver = true;
    poller.join();

    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << polls
                                << " polls did not find the board idle, the first answering " << failed.front().first;
    EXPECT_EQ(RecordingTransport::Requests().size(), static_cast<size_t>(polls));
    size_t elsewhere = 0;
    for (const fake_transport::Request& request : RecordingTransport::Requests())
        elsewhere += request.handle != record.handle;
    EXPECT_EQ(elsewhere, 0u) << "requests for another handle than the real board's";
    EXPECT_EQ(BoardCount, 1);
    EXPECT_FALSE(SimulationActive);
    record.open = 0;
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
}
