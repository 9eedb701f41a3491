/*
 * Tests how boards are found, sorted, looked up and prepared. The manager tests work on the global
 * BoardProps and BoardCount through a fixture that creates both managers and restores the globals
 * afterwards; scans run against empty device files or a recording transport that plays the driver.
 * The board tests need no manager: they attach a local record to an OrvanBoard and replace the
 * steps of its property pipeline with fakes. The last tests cover swapping, copying and saving
 * parts of the records themselves.
 */
#include "orvan_board_mgr.h"
#include "orvan_dev.h"
#include "orvan_dev_enc.h"
#include "platform/devfile.h"

#include "../../tests/unit_support/recording_transport.h"

#include "../../tests/unit_support/scratch_env.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch environment with both managers created. The records and the board
// count are globals that outlive the managers, so the teardown resets them by hand.
class BoardMgrTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        OrvanBoardMgr::CreateInstance();
        OrvanEnclosureMgr::CreateInstance();
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        OrvanEnclosureMgr::ReleaseInstance();
        for (auto& record : BoardProps)
            InitBoardProp(record);
        BoardCount = 0;
        ScratchEnvTest::TearDown();
    }
};

} // namespace

TEST_F(BoardMgrTest, DeviceFilesAreCountedInTheDeviceFolder)
{
    EXPECT_EQ(platform::CountDeviceFiles(), 0);  // no device folder at all
    fs::create_directories(devices);
    EXPECT_EQ(platform::CountDeviceFiles(), 0);
    // Only a plain file named "orvan" plus digits alone counts: orvan0, orvan1 and orvan12 make
    // the 3 expected below. The folder orvan5 is left out in spite of its fitting name.
    for (const char* name : {"orvan0", "orvan1", "orvan12", "orvanX", "orvan", "xorvan0", "orvan1a"})
        WriteFile(devices / name, "");
    fs::create_directories(devices / "orvan5");
    EXPECT_EQ(platform::CountDeviceFiles(), 3);

    const platform::DeviceHandle handle = platform::OpenDeviceFile(1);
    EXPECT_TRUE(platform::IsValidDeviceHandle(handle));
    platform::CloseDeviceFile(handle);
    // No file orvan7 exists, so the open yields an invalid handle. The path of device 3 is built
    // below without any such file either.
    EXPECT_FALSE(platform::IsValidDeviceHandle(platform::OpenDeviceFile(7)));
    EXPECT_EQ(platform::DeviceFilePath(3), (devices / "orvan3").string());

    // A plain file in the place of the device folder counts as no devices rather than as an error.
    fs::remove_all(devices);
    WriteFile(devices, "not a folder");
    EXPECT_EQ(platform::CountDeviceFiles(), 0);
}

TEST_F(BoardMgrTest, LookupsInsideAndOutsideTheDetectedBoards)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    EXPECT_EQ(BoardCount, 0);
    // getBoard never answers null here: an index outside the detected boards gets one shared
    // placeholder, recognisable by its missing record. With BoardCount at 0 even index 0 is
    // outside.
    OrvanBoard* empty = manager.getBoard(-1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(manager.getBoard(0), empty);
    EXPECT_EQ(manager.getBoard(200), empty);
    EXPECT_EQ(empty->getBoardRecord(), nullptr);
    EXPECT_FALSE(manager.isValidBoard(0));

    // getBoardAt goes by the board objects that exist, not by BoardCount, so it works before any
    // detection. 128 is the last valid index and 129 throws.
    OrvanBoard* virtualBoard = manager.getBoardAt(128);
    EXPECT_EQ(virtualBoard->getBoardIndex(), 128);
    EXPECT_EQ(virtualBoard->getBoardRecord(), &BoardProps[128]);
    try {
        manager.getBoardAt(129);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_THROW(manager.getBoardAt(-1), std::out_of_range);

    // With two boards counted, index 1 now leads to the real board, while index 2 still leads to
    // the placeholder.
    BoardCount = 2;
    EXPECT_TRUE(manager.isValidBoard(1));
    EXPECT_EQ(manager.getBoard(1), manager.getBoardAt(1));
    EXPECT_EQ(manager.getBoard(2), empty);
    // The features are reachable for board 5 although only two boards are counted, as they come
    // from the getBoardAt lookup.
    EXPECT_EQ(GetBoardFeatures(5), &manager.getBoardAt(5)->getBoardFeatures());
}

namespace {

// Leaves board 3 used: a start result, an open record with a slot, a device
// and a name, and four boards counted.
void UseBoard3(OrvanBoardMgr& manager)
{
    // The start result lives in the board object and the rest in the global record, so the later
    // checks can tell whether both were renewed.
    manager.getBoardAt(3)->setStartResult(100012);
    BoardProps[3].open = 1;
    BoardProps[3].slot = 7;
    BoardProps[3].deviceNumber = 2;
    std::strcpy(BoardProps[3].identity.boardName, "ORVAN-TEST");
    BoardCount = 4;
}

void ExpectFreshBoard3(OrvanBoardMgr& manager)
{
    // A fresh record marks slot and device number with -1, since 0 is a valid device number.
    EXPECT_EQ(BoardCount, 0);
    EXPECT_EQ(BoardProps[3].open, 0);
    EXPECT_EQ(BoardProps[3].slot, -1);
    EXPECT_EQ(BoardProps[3].deviceNumber, -1);
    EXPECT_STREQ(BoardProps[3].identity.boardName, "");
    EXPECT_EQ(manager.getBoardAt(3)->getBoardRecord(), &BoardProps[3]);
    EXPECT_EQ(manager.getBoardAt(3)->getStartResult(), 0);  // a new board object
}

} // namespace

// Creating the boards again replaces the board objects and also clears the records and the count.
TEST_F(BoardMgrTest, CreateBoardsStartsAgainFromFreshRecords)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    UseBoard3(manager);
    manager.createBoards();
    ExpectFreshBoard3(manager);
}

TEST_F(BoardMgrTest, ReleasedBoardsLeaveNoBoardAndTheNextManagerStartsFromFreshRecords)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    // The placeholder is fetched before the release, to show that the same object still serves
    // lookups once the boards are gone.
    OrvanBoard* empty = manager.getBoard(-1);
    UseBoard3(manager);
    manager.releaseBoards();
    EXPECT_EQ(BoardCount, 0);
    EXPECT_FALSE(manager.isValidBoard(3));
    EXPECT_EQ(manager.getBoard(3), empty);
    // After the release there are no board objects left, so an index that was valid before now
    // throws.
    EXPECT_THROW(manager.getBoardAt(3), std::out_of_range);

    OrvanBoardMgr::ReleaseInstance();
    ExpectFreshBoard3(OrvanBoardMgr::CreateInstance());
}

// A scan can fail in two ways that leave different traces: without device files the records stay
// untouched, while files that do not answer still leave a driver name and an assigned mark.
TEST_F(BoardMgrTest, ScanWithoutUsableDevicesFindsNoBoard)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    EXPECT_FALSE(manager.scanBoards());
    EXPECT_EQ(BoardCount, 0);
    EXPECT_STREQ(BoardProps[0].driverName, "");
    EXPECT_EQ(BoardProps[0].state.deviceAssigned, 0);

    // Device files that answer no driver request: found, but not usable.
    fs::create_directories(devices);
    WriteFile(devices / "orvan0", "");
    WriteFile(devices / "orvan1", "");
    EXPECT_FALSE(manager.scanBoards());
    EXPECT_EQ(BoardCount, 0);
    // Record 1 carries the traces of the second file although no board is counted. The device
    // number stays at -1 because no device became usable.
    EXPECT_STREQ(BoardProps[1].driverName, "OrvanPxi");
    EXPECT_EQ(BoardProps[1].state.deviceAssigned, 1);
    EXPECT_EQ(BoardProps[0].deviceNumber, -1);
}

// Devices of the fake transport: handle 100 + n sits on bus 10 + n, device 20 + n.
bool LocatedDevices(uint32_t code, orvan_ioctl_packet& packet, uint32_t refusingReset)
{
    // The packet does not say which device is asked, so the handle is taken from the request
    // recorded last.
    const uint32_t handle = RecordingTransport::Requests().back().handle;
    packet.status = ApiSuccess;
    if (code == ORVAN_GET_PCI_LOCATION) {
        // The location answer puts the bus in value 1 and the device in value 2. Handle 102, for
        // example, yields bus 12 and device 22.
        packet.data.values[1] = 10 + handle - fake_transport::kFirstHandle;
        packet.data.values[2] = 20 + handle - fake_transport::kFirstHandle;
    } else if (code == ORVAN_PCI_BOARD_RESET && handle == refusingReset) {
        // The refusal is told through the packet's status; the function returns true all the same.
        packet.status = ApiFailed;
    }
    return true;
}

// One enclosure whose slots sit on the buses 10 .. 12; boards outside every
// enclosure are dropped by the sort.
void OneEnclosureOnBuses10To12()
{
    OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
    EnclosureRecord& record = enclosures.getEnclosure(0);
    record.busCount = 3;
    // The slots get buses 10, 11 and 12, matching the locations reported for the first three
    // handles, so that the scan can place each device in enclosure 0.
    for (int p = 0; p < 3; ++p)
        record.setSlotBus(p, 10 + p);
    enclosures.setEnclosureCount(1);
}

// Of three devices the middle one does not open. The two others must fill records 0 and 1 without
// a gap, each keeping its own device number: record 1 holds device 2 on bus 12.
TEST_F(BoardMgrTest, ScanPacksTheDevicesThatOpenWithTheirOwnLocations)
{
    RecordingTransport transport(3);
    RecordingTransport::RefuseOpen(1);
    // No device has handle 0, so passing 0 means that no reset is refused.
    RecordingTransport::Reply([](uint32_t code, orvan_ioctl_packet& p) { return LocatedDevices(code, p, 0); });
    OneEnclosureOnBuses10To12();
    EXPECT_TRUE(OrvanBoardMgr::Instance().scanBoards());
    EXPECT_EQ(BoardCount, 2);
    const struct {
        int32_t device, bus, pciDevice;
    } expected[] = {{0, 10, 20}, {2, 12, 22}};
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(BoardProps[b].deviceNumber, expected[b].device) << b;
        EXPECT_EQ(BoardProps[b].pciBus, expected[b].bus) << b;
        EXPECT_EQ(BoardProps[b].pciDevice, expected[b].pciDevice) << b;
        EXPECT_EQ(BoardProps[b].enclosure, 0) << b;
        EXPECT_STREQ(BoardProps[b].driverName, "OrvanPxi");
        // The scan leaves its boards closed, with the handle cleared, although it had to open each
        // device to ask for its location.
        EXPECT_FALSE(BoardProps[b].open);
        EXPECT_EQ(BoardProps[b].handle, 0u);
    }
    EXPECT_TRUE(RecordingTransport::OpenHandles().empty()) << "every device is closed again";
}

TEST_F(BoardMgrTest, ADeviceThatDoesNotResetTakesNoRecordAndIsClosed)
{
    RecordingTransport transport(3);
    // Handle 101 is device 1. It opens, unlike in the test above, but fails its reset, so the scan
    // has an open handle to give back.
    RecordingTransport::Reply([](uint32_t code, orvan_ioctl_packet& p) { return LocatedDevices(code, p, 101); });
    OneEnclosureOnBuses10To12();
    EXPECT_TRUE(OrvanBoardMgr::Instance().scanBoards());
    EXPECT_EQ(BoardCount, 2);
    EXPECT_EQ(BoardProps[0].deviceNumber, 0);
    EXPECT_EQ(BoardProps[1].deviceNumber, 2);
    EXPECT_EQ(BoardProps[1].pciBus, 12);
    EXPECT_TRUE(RecordingTransport::OpenHandles().empty());
}

// Boards outside every enclosure stay counted (a real system of boards on a
// root bus would list none otherwise) and follow in device-number order.
TEST_F(BoardMgrTest, SortOrdersByEnclosureAndSlotAndKeepsBoardsOutsideEnclosuresLast)
{
    struct Key {
        int enclosure;
        int slot;
        int device;
    };
    // Enclosure comes first and slot second, with -1 sorted behind the real enclosures. The record
    // given at index 3, enclosure 0 and slot 2, therefore ends up first.
    const Key given[] = {{1, 3, 0}, {-1, 9, 5}, {0, 5, 1}, {0, 2, 2}, {-1, 4, 3}};
    const Key sorted[] = {{0, 2, 2}, {0, 5, 1}, {1, 3, 0}, {-1, 4, 3}, {-1, 9, 5}};
    for (int i = 0; i < 5; ++i) {
        BoardProps[i].enclosure = given[i].enclosure;
        BoardProps[i].slot = given[i].slot;
        BoardProps[i].deviceNumber = given[i].device;
        BoardProps[i].channelGroups[0] = {i};  // moves with its record
    }
    BoardCount = 5;
    EXPECT_TRUE(SortBoards());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(BoardProps[i].enclosure, sorted[i].enclosure) << i;
        EXPECT_EQ(BoardProps[i].slot, sorted[i].slot) << i;
        EXPECT_EQ(BoardProps[i].deviceNumber, sorted[i].device) << i;
    }
    // The channel group still holds the old index 3, which shows that the vectors travel with the
    // record and not only the plain fields.
    EXPECT_EQ(BoardProps[0].channelGroups[0], std::vector<int32_t>{3});
    EXPECT_EQ(BoardCount, 5);

    // Two boards outside any enclosure: both listed.
    BoardProps[0].enclosure = -1;
    BoardProps[0].deviceNumber = 1;
    BoardProps[1].enclosure = -1;
    BoardProps[1].deviceNumber = 0;
    BoardCount = 2;
    // The slots left from the sort above are 2 for device 1 and 5 for device 0. Device 0 still
    // comes first, so outside the enclosures the device number decides and not the slot.
    EXPECT_TRUE(SortBoards());
    EXPECT_EQ(BoardCount, 2);
    EXPECT_EQ(BoardProps[0].deviceNumber, 0);

    // A single board is left as it is, even outside any enclosure.
    BoardProps[0].enclosure = -1;
    BoardCount = 1;
    EXPECT_TRUE(SortBoards());
    EXPECT_EQ(BoardCount, 1);
}

TEST(BoardFeaturesTest, NeedTheBoardManager)
{
    // This test uses no fixture and depends on earlier tests having released their manager.
    // Without one, both functions throw instead of working on the global records.
    ASSERT_FALSE(OrvanBoardMgr::Exists());
    try {
        GetBoardFeatures(0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Singleton not instantiated");
    }
    EXPECT_THROW(SortBoards(), std::runtime_error);
}

// Installs a pipeline for the length of a test and puts the previous one back.
class PipelineGuard {
public:
    // The initialiser list saves the current pipeline before the body replaces it. The pipeline is
    // shared by all boards, so a fake left behind would reach the tests that follow.
    explicit PipelineGuard(const OrvanBoard::PropertyPipeline& pipeline) : m_saved(OrvanBoard::getPropertyPipeline())
    {
        OrvanBoard::setPropertyPipeline(pipeline);
    }
    ~PipelineGuard() { OrvanBoard::setPropertyPipeline(m_saved); }

private:
    OrvanBoard::PropertyPipeline m_saved;
};

TEST(OrvanBoardTest, WithoutPropertyDocumentTheBoardIsNotReady)
{
    const PipelineGuard guard(OrvanBoard::PropertyPipeline{});
    // The board refers to the record instead of copying it, as isOpen shows by following
    // record.open below. The record is declared first so that it outlives the board.
    BOARD_PROP record;
    OrvanBoard board;
    board.attach(4, &record);
    EXPECT_FALSE(board.isOpen());
    record.open = 1;
    EXPECT_TRUE(board.isOpen());
    // With an empty pipeline no step delivers a document. The board then reports -1, keeps it as
    // its start result and answers the name with a fixed failure text.
    EXPECT_EQ(board.initialize(), -1);
    EXPECT_EQ(board.getStartResult(), -1);
    EXPECT_EQ(board.getPropertiesXML(), nullptr);
    EXPECT_EQ(board.getBoardName(), "BoardName Failed");

    // The preparation's reset forgets the record and renews the extended
    // identification document.
    board.setBaseE2PromXML(std::make_shared<pugi::xml_document>(), E2PROM_SOURCE_SIMULATION);
    // The leftover node makes the renewal visible: afterwards the document must have its root
    // element again, without this child.
    board.getTedsExXML()->append_child("Leftover");
    board.initTedsExSupport();
    EXPECT_EQ(board.getBoardRecord(), nullptr);
    EXPECT_FALSE(board.isOpen());
    EXPECT_EQ(board.getStartResult(), 0);
    EXPECT_EQ(board.getBaseE2PromXML().document, nullptr);
    EXPECT_EQ(board.getBaseE2PromXML().source, E2PROM_SOURCE_NONE);
    EXPECT_STREQ(board.getTedsExXML()->document_element().name(), "AITEDSEx");
    EXPECT_FALSE(board.getTedsExXML()->child("Leftover"));
}

// A failing step of the pipeline (a listing that recurses, an unreadable
// number, a bad path) ends the board's preparation with an internal error
// instead of leaving it as an exception.
XmlDocumentPtr ThrowingMerge(int) { throw std::runtime_error("Recursion limit exceeded"); }
XmlDocumentPtr ThrowingGenerate(int, uint32_t) { throw std::invalid_argument("bad lexical cast"); }

// The second case has no merge step and still reaches the generate step, so a missing merge does
// not end the preparation early. Both exceptions become the result 100010, and neither a property
// document nor a listing remains.
TEST(OrvanBoardTest, AFailingPipelineStepEndsTheBoardWithAnInternalError)
{
    const struct {
        XmlDocumentPtr (*merge)(int);
        XmlDocumentPtr (*generate)(int, uint32_t);
    } cases[] = {{ThrowingMerge, nullptr}, {nullptr, ThrowingGenerate}};
    for (const auto& c : cases) {
        OrvanBoard::PropertyPipeline pipeline;
        pipeline.merge = c.merge;
        pipeline.generate = c.generate;
        const PipelineGuard guard(pipeline);
        BOARD_PROP record;
        OrvanBoard board;
        board.attach(2, &record);
        int32_t rc = 0;
        EXPECT_NO_THROW(rc = board.initialize());
        EXPECT_EQ(rc, 100010);
        EXPECT_EQ(board.getPropertiesXML(), nullptr);
        EXPECT_EQ(board.GetBoardListingResult(), nullptr);
    }
}

// A reset empties the board's merged listing where the board holds it
// alone; one that other boards share stays as it is for them, and the
// board holds an empty one of its own.
XmlDocumentPtr SharedMerge(int)
{
    // The static pointer is a holder of its own, so this document never counts as held by a single
    // board. Each call hands out the same one.
    static const XmlDocumentPtr shared = [] {
        auto document = std::make_shared<pugi::xml_document>();
        document->append_child("Merged");
        return document;
    }();
    return shared;
}
XmlDocumentPtr OwnMerge(int)
{
    // Each call makes a new document, which leaves the calling board as its only holder.
    auto document = std::make_shared<pugi::xml_document>();
    document->append_child("Merged");
    return document;
}

TEST(OrvanBoardTest, AResetEmptiesOnlyAMergedListingTheBoardHoldsAlone)
{
    // Both merge steps give the same content, so only the ownership differs between the two
    // rounds.
    for (const bool shared : {true, false}) {
        OrvanBoard::PropertyPipeline pipeline;
        pipeline.merge = shared ? &SharedMerge : &OwnMerge;
        const PipelineGuard guard(pipeline);
        BOARD_PROP records[2];
        OrvanBoard first, second;
        first.attach(0, &records[0]);
        second.attach(1, &records[1]);
        // The results are not checked, because the pipeline has no generate step. The merged
        // listing is kept by the board nonetheless, and that is all this test needs.
        first.initialize();
        second.initialize();
        ASSERT_TRUE(first.GetBoardListingResult() && second.GetBoardListingResult()) << shared;
        // The address is taken before the reset, to tell a document emptied in place from a new
        // empty one.
        const pugi::xml_document* held = first.GetBoardListingResult().get();
        EXPECT_EQ(held == second.GetBoardListingResult().get(), shared);
        first.reset();
        ASSERT_TRUE(first.GetBoardListingResult()) << shared;
        EXPECT_FALSE(first.GetBoardListingResult()->document_element()) << shared;
        EXPECT_STREQ(second.GetBoardListingResult()->document_element().name(), "Merged") << shared;
        // A document held alone is emptied where it is.
        EXPECT_EQ(first.GetBoardListingResult().get() == held, !shared) << shared;
    }
}

// The generated document the fake pipeline hands out: eight AI channels,
// two Discret channels, one CNT.
const char* const kGeneratedProperties = R"(<Properties>
  <BoardInfo><BoardName>ORVAN-TEST-8</BoardName></BoardInfo>
  <SystemInfo><SlotNo>5</SlotNo></SystemInfo>
  <BoardFeatures><AI><Channels>8</Channels></AI><CNT><Channels>1</Channels></CNT>
    <Discret><DI>2</DI><DIO>2</DIO></Discret></BoardFeatures>
  <ChannelProperties><AI0/><AI1/><AI2/><AI3/><AI4/><AI5/><AI6/><AI7/><AIx/><CNT0/><Discret0/><Discret1/></ChannelProperties>
</Properties>)";

// Stands in for the steps of the pipeline and records what was called. The counters are static and
// keep their values between tests, so a test that checks the reads sets them to 0 first.
struct FakePipeline {
    static inline int reads = 0;
    static inline int built = -1;
    static XmlDocumentPtr merge(int) { return std::make_shared<pugi::xml_document>(); }
    static XmlDocumentPtr generate(int, uint32_t)
    {
        auto document = std::make_shared<pugi::xml_document>();
        EXPECT_TRUE(document->load_string(kGeneratedProperties));
        return document;
    }
    static int read(pugi::xml_node root, Prop::Board* model)
    {
        ++reads;
        // 0 means success, so the step fails when it gets an empty root or no model.
        return root && model ? 0 : 1;
    }
    static void onBuilt(int board) { built = board; }
};

// The generated document lists more channels than a board may have. The build trims it to the
// counts in the record: with 4 AI channels, AI4 to AI7 go and the count text becomes "4". The AIx
// entry goes in each case, even with all 8 channels present.
TEST(OrvanBoardTest, BuildCapsTheDocumentToTheHardwareCounts)
{
    OrvanBoard::PropertyPipeline pipeline;
    pipeline.merge = &FakePipeline::merge;
    pipeline.generate = &FakePipeline::generate;
    pipeline.read = &FakePipeline::read;
    pipeline.built = &FakePipeline::onBuilt;
    const PipelineGuard guard(pipeline);
    FakePipeline::reads = 0;

    struct Case {
        uint32_t ai, di;
        std::vector<std::string> channels;
        const char* aiCount;
        const char* diText;
    } const cases[] = {
        {4, 0, {"AI0", "AI1", "AI2", "AI3", "CNT0"}, "4", "0"},
        {8, 2, {"AI0", "AI1", "AI2", "AI3", "AI4", "AI5", "AI6", "AI7", "CNT0", "Discret0", "Discret1"}, "8", "2"},
        // A non-zero DI count leaves the discrete section alone.
        {0, 1, {"CNT0", "Discret0", "Discret1"}, "0", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ai);
        BOARD_PROP record;
        // The counts have to be in the record before initialize, which trims the document by them.
        record.hwChannelCount[KIND_AI] = c.ai;
        record.hwChannelCount[KIND_CNT] = 1;
        record.hwChannelCount[KIND_DI] = c.di;
        OrvanBoard board;
        board.attach(6, &record);
        EXPECT_EQ(board.initialize(), 0);
        ASSERT_NE(board.getPropertiesXML(), nullptr);
        const pugi::xml_node root = board.getPropertiesXML()->document_element();
        std::vector<std::string> names;
        for (const pugi::xml_node child : root.child("ChannelProperties").children())
            names.push_back(child.name());
        EXPECT_EQ(names, c.channels);
        EXPECT_STREQ(root.child("BoardFeatures").child("AI").child("Channels").text().get(), c.aiCount);
        EXPECT_STREQ(root.child("BoardFeatures").child("Discret").child("DIO").text().get(), c.diText);
        EXPECT_EQ(board.getNumberOfAIChannels(), std::stoi(c.aiCount));
        EXPECT_EQ(board.getBoardName(), "ORVAN-TEST-8");
        EXPECT_EQ(board.getSlotNo(), "5");
        ASSERT_NE(board.getPropBoard(), nullptr);
        EXPECT_EQ(board.getPropBoard()->boardId, 6);
        // The last step of the pipeline is told the index given to attach.
        EXPECT_EQ(FakePipeline::built, 6);
    }
    EXPECT_EQ(FakePipeline::reads, 3);
}

// A fake reader whose model holds one AI channel per channel the document
// keeps after the cap.
int ReadChannelsIntoTheModel(pugi::xml_node root, Prop::Board* model)
{
    // The index of a new channel is the number already in the model, so they run from 0 without
    // gaps. Names shorter than two characters are harmless, as substr simply returns what there
    // is.
    for (const pugi::xml_node child : root.child("ChannelProperties").children())
        if (std::string_view(child.name()).substr(0, 2) == "AI")
            model->addChannel(model->channels.size(), 0);
    return 0;
}

// Boards whose documents read into identical models hold one model; a board
// whose model differs holds its own, and a board that lets its model go
// leaves the others' as it is.
TEST(OrvanBoardTest, BoardsWithIdenticalModelsShareOne)
{
    OrvanBoard::PropertyPipeline pipeline;
    pipeline.merge = &FakePipeline::merge;
    pipeline.generate = &FakePipeline::generate;
    pipeline.read = &ReadChannelsIntoTheModel;
    const PipelineGuard guard(pipeline);
    // The first two boards end with 8 channels each and may share a model; the third is trimmed to
    // 4 and needs its own.
    const uint32_t aiCounts[] = {8, 8, 4};
    BOARD_PROP records[3];
    OrvanBoard boards[3];
    for (int b = 0; b < 3; ++b) {
        records[b].hwChannelCount[KIND_AI] = aiCounts[b];
        records[b].hwChannelCount[KIND_CNT] = 1;
        boards[b].attach(b, &records[b]);
        ASSERT_EQ(boards[b].initialize(), 0) << b;
        ASSERT_NE(boards[b].getPropBoard(), nullptr) << b;
    }
    EXPECT_EQ(boards[0].getPropBoard(), boards[1].getPropBoard());
    EXPECT_NE(boards[2].getPropBoard(), boards[0].getPropBoard());
    EXPECT_EQ(boards[1].getPropBoard()->channels.size(), 8u);
    EXPECT_EQ(boards[2].getPropBoard()->channels.size(), 4u);
    // The reset drops only this board's hold on the model. Board 1 must still see its 8 channels.
    boards[0].reset();
    EXPECT_EQ(boards[0].getPropBoard(), nullptr);
    ASSERT_NE(boards[1].getPropBoard(), nullptr);
    EXPECT_EQ(boards[1].getPropBoard()->channels.size(), 8u);
}

// What decides about a new build is whether the board still holds a property document, even an
// emptied one. After a reset, initialize therefore reports success without reading, and the board
// has neither model nor name; only releasing the documents brings both steps back.
TEST(OrvanBoardTest, InitializeBuildsOnceUntilTheDocumentsAreReleased)
{
    OrvanBoard::PropertyPipeline pipeline;
    pipeline.merge = &FakePipeline::merge;
    pipeline.generate = &FakePipeline::generate;
    pipeline.read = &FakePipeline::read;
    const PipelineGuard guard(pipeline);
    FakePipeline::reads = 0;
    BOARD_PROP record;
    OrvanBoard board;
    board.attach(2, &record);
    EXPECT_EQ(board.initialize(), 0);
    EXPECT_EQ(board.initialize(), 0);
    EXPECT_EQ(FakePipeline::reads, 1);
    // The reset keeps the emptied document: no new build.
    board.reset();
    board.attach(2, &record);
    EXPECT_EQ(board.initialize(), 0);
    EXPECT_EQ(FakePipeline::reads, 1);
    EXPECT_EQ(board.getPropBoard(), nullptr);
    EXPECT_EQ(board.getBoardName(), "BoardName Failed");
    board.releaseXMLDocuments();
    EXPECT_EQ(board.initialize(), 0);
    EXPECT_EQ(FakePipeline::reads, 2);
    EXPECT_NE(board.getPropBoard(), nullptr);
}

TEST(OrvanBoardTest, FeaturesRecordStartsZeroed)
{
    // This record starts with base model 0, unlike a BOARD_PROP, which starts with -1.
    OrvanBoard board;
    const BoardFeatures& features = board.getBoardFeatures();
    EXPECT_EQ(features.identity.baseModelId, 0);
    EXPECT_EQ(features.identity.featureSet, 0);
    EXPECT_EQ(features.slotNumber, 0);
    EXPECT_EQ(features.enclosureNumber, 0);
    EXPECT_FALSE(features.canDataLoaded);
    EXPECT_TRUE(features.simulatedCanFrames.empty());
    EXPECT_STREQ(features.identity.boardName, "");
}

TEST(OrvanBoardTest, CanFrameMemoryIsReleased)
{
    OrvanBoard board;
    orvan::AsyncFrameMemory& frames = board.getCanBackend().frameMemory();
    // Two frames take 64 bytes, so byte 63 is the last one; reading 0 there shows that the memory
    // is cleared up to its end.
    ASSERT_NE(frames.allocate(orvan::kCanFrameWords, 2), nullptr);
    EXPECT_EQ(frames.sizeInBytes(), 64u);
    EXPECT_EQ(static_cast<const uint8_t*>(frames.data())[63], 0);
    frames.deallocate();
    EXPECT_EQ(frames.data(), nullptr);
    EXPECT_EQ(frames.sizeInBytes(), 0u);
    EXPECT_EQ(frames.frameCount, 0u);
    // A request for no frames gets a null pointer and not an empty block.
    EXPECT_EQ(frames.allocate(orvan::kCanFrameWords, 0), nullptr);
}

TEST(BoardRecordTest, SwapCopyAndPushPop)
{
    BOARD_PROP a, b;
    a.slot = 3;
    // The low 32 bits of this value are all zero, so a swap through a narrower field would lose it
    // entirely.
    a.ringStart = 0x7F00'0000'0000ull;
    a.channelGroups[GROUP_AI] = {1, 2};
    b.slot = 9;
    b.channelGroups[GROUP_UART] = {7};
    SwapBoardProp(a, b);
    EXPECT_EQ(a.slot, 9);
    EXPECT_EQ(b.slot, 3);
    EXPECT_EQ(b.ringStart, 0x7F00'0000'0000ull) << "ring addresses keep 64 bits";
    EXPECT_TRUE(a.channelGroups[GROUP_AI].empty());
    EXPECT_EQ(a.channelGroups[GROUP_UART], std::vector<int32_t>{7});
    EXPECT_EQ(b.channelGroups[GROUP_AI], (std::vector<int32_t>{1, 2}));

    // Push saves the properties of one channel and pop brings them back: the range goes from 10 to
    // 1 and returns to 10. An index of 32 or -1 is refused with false.
    b.channels.ai[4].RangeMax = 10.0f;
    EXPECT_TRUE(PushAiChannelProp(b, 4));
    b.channels.ai[4].RangeMax = 1.0f;
    EXPECT_TRUE(PopAiChannelProp(b, 4));
    EXPECT_EQ(b.channels.ai[4].RangeMax, 10.0f);
    EXPECT_FALSE(PushAiChannelProp(b, 32));
    EXPECT_FALSE(PopAiChannelProp(b, -1));

    FreeBoardPropVectors(b);
    EXPECT_TRUE(b.channelGroups[GROUP_AI].empty());
    CopyBoardPropIdentity(nullptr, a);  // nothing happens
    EXPECT_EQ(GetBoardSampleCount(nullptr), 0u);
    // Without a record the call has nothing to set and only has to return.
    SetBoardSampleCount(nullptr, 5);
}

// The copy takes what the scan found out about a device, including its handle and the reserved
// bytes, but not the identity: the base model 0x7402 stays behind.
TEST(BoardRecordTest, IdentityCopyTakesLocationSlotAndEnclosure)
{
    BOARD_PROP source, record;
    source.handle = 12;
    std::strcpy(source.driverName, "OrvanPxi");
    source.deviceNumber = 4;
    source.state.deviceAssigned = 1;
    source.reserved13[31] = 0x5A;
    source.pciBus = 7;
    source.pciDevice = 8;
    source.slot = 5;
    source.enclosure = 2;
    source.identity.baseModelId = 0x7402;
    CopyBoardPropIdentity(record, source);
    EXPECT_EQ(record.handle, 12u);
    EXPECT_STREQ(record.driverName, "OrvanPxi");
    EXPECT_EQ(record.deviceNumber, 4);
    EXPECT_EQ(record.state.deviceAssigned, 1);
    EXPECT_EQ(record.reserved13[31], 0x5A);
    EXPECT_EQ(record.pciBus, 7);
    EXPECT_EQ(record.pciDevice, 8);
    EXPECT_EQ(record.slot, 5);
    EXPECT_EQ(record.enclosure, 2);
    EXPECT_EQ(record.identity.baseModelId, -1) << "a real board reads its identity again";
}
