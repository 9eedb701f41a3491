// The board model read from property documents, the enclosure list and the
// board lists with their master roles and flat channel numbering.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "NetInterfaces.h"
#include "OrvanChassis.h"
#include "orvan_test_support.h"

using namespace orvan;
using orvan_test::Fixture;

namespace {

// A board read from a document text; ok tells ReadProperties' result.
std::unique_ptr<TBoard> Read(const std::string& xml, bool& ok, int number = 0)
{
    auto board = std::make_unique<TBoard>();
    // Set before the document is read. Channel targets begin with this text, as in BoardID0/AI15.
    board->Target = "BoardID" + std::to_string(number);
    // Lenient mode lets broken text through without an exception, so the outcome shows in the
    // result of ReadProperties. The error cases further down rely on this.
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(xml);
    ok = board->ReadProperties(doc);
    return board;
}

// Pairs a fixture file with the checks on the board read from it. The board is passed as non-const
// because a check may also call methods that change it, such as SetEnabled.
struct ModelCase {
    const char* name;
    const char* fixture;
    std::function<void(TBoard&)> check;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// ModelCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class BoardModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(BoardModel, ReadsTheDocument)
{
    bool ok = false;
    auto board = Read(Fixture(GetParam().fixture), ok);
    // Stops here on a failed read, because the checks index into channel lists that would then be
    // empty.
    ASSERT_TRUE(ok);
    GetParam().check(*board);
}

const ModelCase kModelCases[] = {
    {"AnalogBoard", "ai16.xml",
     [](TBoard& b) {
         EXPECT_EQ(b.BoardName, "ORVAN-3120-LV");
         EXPECT_EQ(b.FWRevision, "0x0102");
         EXPECT_EQ(b.BaseCal.BaseBoardTemp, "31.5");
         EXPECT_EQ(b.SelfCal.Time, "08:30");
         EXPECT_EQ(b.CertificateNumber, "C-17");
         EXPECT_EQ(b.SlotNo, 3);
         EXPECT_EQ(b.ChassisId, 0);
         // The capability is held twice, on the board and in its SyncOptions, and both must be
         // filled from the document.
         EXPECT_TRUE(b.SyncIO);
         EXPECT_TRUE(b.SyncOptions.SyncIOCapable);
         EXPECT_EQ(b.BusNo, "4");
         // 16 inputs numbered from AI 0, the default resolution 24 selected.
         ASSERT_EQ(b.AICount(), 16);
         // After reading, every channel counts as enabled. The flat channel lookups of the board
         // lists work with this count, not with the length of the list.
         EXPECT_EQ(b.EnabledAIChannels, 16);
         EXPECT_EQ(b.AI(0)->Number, 0);
         EXPECT_EQ(b.AI(15)->Number, 15);
         EXPECT_EQ(b.AI(15)->Target, "BoardID0/AI15");
         ASSERT_EQ(b.AIResolutions.Count(), 2);
         EXPECT_EQ(b.AIResolutions.SelectedResolution(), 24);
         // kHz rates 1, 0 and 10: the 0 is dropped; limits default to the first and last rate.
         EXPECT_EQ(b.SampleRates.Rates, (std::vector<double>{1000, 10000}));
         EXPECT_EQ(b.SampleRates.ProgMin, 1000);
         EXPECT_EQ(b.SampleRates.ProgMax, 10000);
         // Both sizes are in bytes: a 4 MiB buffer and a 2 MiB block. BlockScans divides the block
         // size by the bytes of one scan.
         EXPECT_EQ(b.MaxBufferSize, 4194304);
         EXPECT_EQ(b.MaxBlockSize, 2097152);
         EXPECT_TRUE(b.AuxSource);
         EXPECT_FALSE(b.ExtSync00);
         EXPECT_TRUE(b.ExtSync10);
         EXPECT_TRUE(b.SyncOptions.ExtSync10Capable);
         EXPECT_EQ(b.IntSigDividerMax[0], 65535);
         EXPECT_EQ(b.IntSigDividerMax[1], 255);
         EXPECT_TRUE(b.OverSamplingOn);
         EXPECT_EQ(b.StartDelayMax, 10);
         EXPECT_EQ(b.SyncOptions.SyncInStartDelayValue, 0.5);
         EXPECT_FALSE(b.HasAsyncPorts);
         // The shared test serial becomes unique by enclosure and slot.
         EXPECT_EQ(b.SerialNumber, "1234567890E0S3");
     }},
    {"DLVBoard", "dlv.xml",
     [](TBoard& b) {
         // The number comes from the document; Read was called with 0 for this board.
         EXPECT_EQ(b.BoardID, 2);
         EXPECT_EQ(b.SlotNo, 2);      // "ab" is no slot: the board number
         EXPECT_EQ(b.ChassisId, -1);  // "one" is no id
         ASSERT_EQ(b.AIResolutions.Count(), 1);
         // Resolution and storage differ: a 24-bit sample occupies 32 bits. Buffer arithmetic has
         // to use the width, not the resolution.
         EXPECT_EQ(b.AIResolutions.Items[0].Resolution, 24);
         EXPECT_EQ(b.AIResolutions.Items[0].SampleWidth, 32);
         EXPECT_EQ(b.AI(0)->Number, 1);  // numbering without children starts at 1
         EXPECT_EQ(b.MaxBufferSize, 10485760);
         // The buffer is larger than that of the analog board above, 10 MiB against 4 MiB, yet the
         // block size is the same, so it does not simply grow with the buffer.
         EXPECT_EQ(b.MaxBlockSize, 2097152);
         EXPECT_EQ(b.SampleRates.ProgRes, "1");
         // No enclosure and slot are appended here; that is kept for the serial number shared by
         // test boards.
         EXPECT_EQ(b.SerialNumber, "10000003");
     }},
    {"CounterBoard", "counter.xml",
     [](TBoard& b) {
         EXPECT_EQ(b.SlotNo, 1);  // slot 0: the board number
         // In the star-hub slot, but no Timing element: no star-hub board.
         EXPECT_FALSE(b.StarHubBoard);
         EXPECT_TRUE(b.TimeSources.empty());
         EXPECT_TRUE(b.IrigOptions.empty());
         ASSERT_EQ(b.CNTCount(), 3);
         // The list holds the two channel counters and, after them, the board's own counter.
         // CNTCount includes it and ChannelCNTCount does not, so the two must not be swapped in
         // loops.
         EXPECT_EQ(b.ChannelCNTCount(), 2);
         EXPECT_EQ(b.EnabledCNTChannels, 3);
         EXPECT_EQ(b.CNT(0)->Number, 5);
         EXPECT_EQ(b.CNT(1)->Number, 6);
         EXPECT_TRUE(b.CNT(2)->IsBoardCounter);
         // The board counter carries the same number as the first channel counter, so Number does
         // not identify an entry; IsBoardCounter tells them apart.
         EXPECT_EQ(b.CNT(2)->Number, 5);
         EXPECT_EQ(b.CNT(2)->Name, "BoardCNT0");
         EXPECT_EQ(b.CNTTimeBase, 80e6);
         EXPECT_EQ(b.CNTResolutions.SelectedResolution(), 32);
         EXPECT_EQ(b.DICount(), 8);
         // Index and number are different things: the line at index 7 has the number 16.
         EXPECT_EQ(b.DI(7)->Number, 16);
         EXPECT_EQ(b.MaxBlockSize, 524288);
     }},
    {"UnsupportedBoard", "power.xml",
     [](TBoard& b) {
         // A module of an unsupported kind keeps its place and serial number, so it can still be
         // listed, but it gets no channels, rates or buffer.
         EXPECT_EQ(b.BoardName, "Unsupported ORVAN module");
         EXPECT_EQ(b.SerialNumber, "10000002");
         EXPECT_EQ(b.SlotNo, 4);
         EXPECT_EQ(b.ChassisId, 0);
         EXPECT_EQ(b.AICount() + b.CNTCount() + b.DICount(), 0);
         EXPECT_EQ(b.SampleRates.Count(), 0);
         EXPECT_EQ(b.MaxBufferSize, 0);
         EXPECT_FALSE(b.BoardEnabled);
         // The refusal is reported by the return value, and the flag must stay false, so such a
         // board cannot enter an acquisition by way of this call.
         EXPECT_FALSE(b.SetEnabled(true));
         EXPECT_FALSE(b.BoardEnabled);
     }},
    {"TimingBoardWithGps", "gps.xml",
     [](TBoard& b) {
         // Unlike the counter board above, this one does count as a star-hub board, and its time
         // sources and IRIG options are filled in.
         EXPECT_TRUE(b.StarHubBoard);
         EXPECT_EQ(b.TimeSources, (std::vector<std::string>{"Disable", "GPS", "PPS"}));
         EXPECT_EQ(b.IrigOptions, (std::vector<std::string>{"CodeB_DC", "CodeA_TTL"}));
         EXPECT_TRUE(b.IrigIO);
         EXPECT_TRUE(b.HasAsyncPorts);
         EXPECT_TRUE(b.HasActiveOutputs());
         EXPECT_EQ(b.ReceiverDynamics.Items, (std::vector<std::string>{"Stationary", "Automotive"}));
         // The selected entry is kept as text next to the list it was chosen from; the update rate
         // below works the same way.
         EXPECT_EQ(b.ReceiverDynamic, "Automotive");
         // Up to the first missing entry, integers only.
         EXPECT_EQ(b.GGAUpdateRates.Items, (std::vector<std::string>{"1", "5", "10"}));
         EXPECT_EQ(b.GGA_UpdateRate, "5");
     }},
};

// The case name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Fixtures, BoardModel, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An exception would fail the test, so each document must be answered by a plain false or by a
// board with fallback values.
TEST(BoardModelErrors, MissingSectionsOrBrokenValuesNeverRaise)
{
    struct Case {
        const char* name;
        std::string xml;
        bool usable;
    };
    const std::string ai16 = Fixture("ai16.xml");
    // Cuts from the opening text to the first closing text after it. For the self-closed
    // ChannelProperties the closing text is just the bracket that ends the same tag. Both texts
    // must occur in the fixture exactly as written.
    const auto without = [&](const std::string& open, const std::string& close) {
        const size_t a = ai16.find(open), b = ai16.find(close, a);
        return ai16.substr(0, a) + ai16.substr(b + close.size());
    };
    // A missing section makes the document unusable, but bad values do not: the last case has all
    // its sections and is accepted although its numbers cannot be read.
    const Case cases[] = {
        {"no numbering", Fixture("no_numbering.xml"), false},
        {"no board info", without("<BoardInfo>", "</BoardInfo>"), false},
        {"no system info", without("<SystemInfo>", "</SystemInfo>"), false},
        {"no acquisition", without("<AcquisitionProperties>", "</AcquisitionProperties>"), false},
        {"no channel properties", without("<ChannelProperties/>", ">"), false},
        {"not XML", "<Properties", false},
        {"empty", "", false},
        {"numbers that are no numbers",
         "<Properties BoardID='x'><BoardInfo/><SystemInfo><SlotNo>9999999999999</SlotNo></SystemInfo>"
         "<BoardFeatures><AI><Channels>many</Channels><Resolution Count='z'/></AI><ChnNoStart><AI>q</AI></ChnNoStart>"
         "</BoardFeatures><AcquisitionProperties><MaxBufferSize Unit='parsec'>3</MaxBufferSize><AcqProp>"
         "<SampleRate Unit='kHz' Count='2'><ID0>fast</ID0><ID1>2</ID1></SampleRate></AcqProp>"
         "</AcquisitionProperties><ChannelProperties/></Properties>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        auto board = Read(c.xml, ok);
        EXPECT_EQ(ok, c.usable);
        // The unreadable channel count gives 0 channels, and the slot, too large for 32 bits,
        // falls back to the board number. Of the two rates the word is dropped and 2 kHz remains
        // as 2000 Hz.
        if (c.usable) {
            EXPECT_EQ(board->AICount(), 0);
            EXPECT_EQ(board->SlotNo, 0);  // board number 0
            EXPECT_EQ(board->SampleRates.Rates, (std::vector<double>{2000}));
            EXPECT_EQ(board->MaxBufferSize, 0);  // a unit of no family
        }
    }
}

TEST(BoardModelRules, MissingSlotIsTheBoardNumber)
{
    std::string xml = Fixture("ai16.xml");
    // The counts 18 and 11 are the lengths of the texts searched for. If the fixture changes and a
    // text is no longer found, replace throws std::out_of_range and the test fails at once.
    xml.replace(xml.find("<SlotNo>3</SlotNo>"), 18, "");
    xml.replace(xml.find("BoardID=\"0\""), 11, "BoardID=\"5\"");
    bool ok = false;
    auto board = Read(xml, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(board->BoardID, 5);
    EXPECT_EQ(board->SlotNo, 5);
    // The suffix shows the slot after the fallback, S5, so the slot must be settled before the
    // serial number is extended.
    EXPECT_EQ(board->SerialNumber, "1234567890E0S5");
}

TEST(BoardModelRules, BlockScansCountsWordsPerScan)
{
    bool ok = false;
    auto board = Read(Fixture("ai16.xml"), ok);
    ASSERT_TRUE(ok);
    // Drops the resolutions of the fixture so that the one added next, with its last argument
    // true, is the selected one. The 24-bit entry added later takes over the selection in the same
    // way.
    board->AIResolutions.Clear();
    board->AIResolutions.Add(16, 16, true);
    // With no channel in use a scan still counts as one word of 4 bytes, 2097152 / 4 = 524288,
    // which also avoids a division by zero.
    EXPECT_EQ(board->BlockScans(), 2097152 / 4);  // nothing in use
    for (int i : {0, 1, 2})
        board->AI(i)->Used = true;
    // At 16 bits, channels 0 and 1 fill one word and channel 2 needs a second, so a scan is 8
    // bytes: 2097152 / 8 = 262144.
    EXPECT_EQ(board->BlockScans(), 262144);  // 0 and 1 share a word, 2 takes one
    board->AIResolutions.Add(24, 32, true);
    // At 32 bits each of the three channels takes a word, so a scan has 12 bytes and the whole
    // number of scans is 174762.
    EXPECT_EQ(board->BlockScans(), 2097152 / 3 / 4);

    board->AI(1)->RateDivider = 4;
    board->AI(2)->RateDivider = 6;
    // The dividers 4 and 6 meet again after 12 scans, their least common multiple.
    EXPECT_EQ(board->AIDividerLCM(), 12);
    // Must clear what a run leaves behind: the first channel is no longer in use and the common
    // divider is back at 1.
    board->ResetRunState();
    EXPECT_FALSE(board->AI(0)->Used);
    EXPECT_EQ(board->AIDividerLCM(), 1);
}

TEST(BoardModelRules, ActiveOutputsAndSerials)
{
    TBoard board;
    EXPECT_FALSE(board.HasActiveOutputs());
    board.SyncOptions.AUXOutSignal = "video";
    EXPECT_TRUE(board.HasActiveOutputs());
    // The auxiliary output is switched off again, so the true result below can come only from the
    // sync output.
    board.SyncOptions.AUXOutSignal = "Disable";
    board.SyncOptions.SyncOutSignal = "Sync I/O";
    EXPECT_TRUE(board.HasActiveOutputs());

    // Differs from the shared test serial in its last digit alone. A real serial number must stay
    // as it is.
    board.SerialNumber = "1234567891";
    board.MakeSerialUnique();
    EXPECT_EQ(board.SerialNumber, "1234567891");
}

// ---- enclosures and board lists ----------------------------------------------

// A parsed board with the given place, enabled state and rate range.
std::unique_ptr<TBoard> Placed(int number, int enclosure, int slot, bool enabled = true, int ai = 0)
{
    // Built by hand, without a document, so the channel indexes and the enabled count that reading
    // would supply are set here. The number must fit the unsigned 8-bit board id.
    auto b = std::make_unique<TBoard>();
    b->BoardID = static_cast<uint8_t>(number);
    b->ChassisId = enclosure;
    b->SlotNo = slot;
    b->BoardEnabled = enabled;
    for (int i = 0; i < ai; ++i) {
        b->AIList.push_back(std::make_unique<TAIProps>());
        b->AIList.back()->Index = i;
    }
    b->EnabledAIChannels = ai;
    return b;
}

struct MasterCase {
    const char* name;
    std::vector<std::tuple<int, int, bool>> boards;  // enclosure, slot, enabled
    int master;                                      // index, -1: none
    std::vector<int> backPanelMasters;
};

// The master is the enabled board with the lowest enclosure, then the lowest slot. Each enclosure
// with an enabled board also has a back-panel master, its board in the lowest slot.
TEST(BoardLists, DetectMasters)
{
    // In the second case enclosure 0 holds boards 2 and 3 in slots 9 and 4, so board 3 is the
    // master, while board 0 leads enclosure 1. A board without an enclosure, -1, loses to
    // enclosure 2 despite its lower slot, but still leads its own group.
    const MasterCase cases[] = {
        {"slots 5 and 3", {{0, 5, true}, {0, 3, true}}, 1, {1}},
        {"two enclosures", {{1, 2, true}, {1, 7, true}, {0, 9, true}, {0, 4, true}}, 3, {0, 3}},
        {"disabled enclosure", {{0, 3, true}, {1, 2, false}, {1, 4, false}}, 0, {0}},
        {"slot tie, first wins", {{0, 3, true}, {0, 3, true}}, 0, {0}},
        {"no enclosure ranks last", {{-1, 1, true}, {2, 8, true}}, 1, {0, 1}},
        {"none enabled", {{0, 1, false}}, -1, {}},
    };
    for (const MasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list works with raw pointers, so the boards are owned here. Declared before the
        // list, they are destroyed after it.
        std::vector<std::unique_ptr<TBoard>> owned;
        TBoards boards;
        std::vector<std::string> log;
        boards.OnLog = [&](const std::string& line) { log.push_back(line); };
        for (auto [enclosure, slot, enabled] : c.boards) {
            owned.push_back(Placed(static_cast<int>(owned.size()), enclosure, slot, enabled));
            boards.Add(owned.back().get());
        }
        boards.DetectMasters();
        std::vector<int> back;
        for (int i = 0; i < boards.Count(); ++i) {
            // Checks the flag on each board, not just on the expected one, so a second master
            // would be noticed.
            EXPECT_EQ(boards.Boards(i)->Master, i == c.master) << i;
            if (boards.Boards(i)->BackPanelMaster)
                back.push_back(i);
        }
        EXPECT_EQ(back, c.backPanelMasters);
        if (c.master >= 0) {
            EXPECT_EQ(boards.MasterIndex, c.master);
            EXPECT_TRUE(log.empty());
        } else {
            // With no candidate the search reports its starting values, -1 for enclosure and slot,
            // and no board is marked as master.
            EXPECT_EQ(log, (std::vector<std::string>{"No Master would be detected. Best Candidate on Enc:-1 Slot:-1"}));
        }
    }
}

TEST(BoardLists, TimingDevices)
{
    // Either direction is enough: a time signal at the input, or one sent out while the input is
    // System. Signal names are matched with regard to case, so gps in lower case does not count.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"System", "PPS", true}, {"System", "Disable", false}, {"IrigB_TTL", "", true},
        {"GPS", "", true},       {"gps", "", false},           {"System", "IrigB_DC", true},
    };
    for (auto [in, out, timing] : cases) {
        auto b = Placed(0, 0, 1);
        b->SyncOptions.SyncInSignal = in;
        b->SyncOptions.SyncOutSignal = out;
        TBoards boards;
        boards.Add(b.get());
        // The timing flag is set as part of the master detection, so it is not valid before this
        // call.
        boards.DetectMasters();
        EXPECT_EQ(b->TimingDevice, timing) << in << "/" << out;
    }
}

TEST(BoardLists, UsedBoardsRatesAndFlatChannels)
{
    // The list must span the lowest minimum and the highest maximum. Both come from board b, so
    // adding it first checks that the later board does not overwrite them.
    for (bool reversed : {false, true}) {
        auto a = Placed(0, 0, 3, true, 4), b = Placed(1, 0, 5, true, 2);
        a->SampleRates.ProgMin = 10;
        a->SampleRates.ProgMax = 100000;
        b->SampleRates.ProgMin = 5;
        b->SampleRates.ProgMax = 200000;
        TBoards boards;
        boards.AddUsed(reversed ? b.get() : a.get());
        boards.AddUsed(reversed ? a.get() : b.get());
        EXPECT_EQ(boards.SampleRateMin, 5);
        EXPECT_EQ(boards.SampleRateMax, 200000);
    }
    auto a = Placed(0, 0, 3, true, 4), b = Placed(1, 0, 5, true, 2);
    a->AIResolutions.Add(16, 16, true);
    b->AIResolutions.Add(24, 32, true);
    // Set before the board is added, to show that AddUsed clears it.
    a->AI(1)->Used = true;
    TBoards boards;
    // On an empty list both lookups give the same placeholder board, so callers can read its
    // fields without a null check and recognise it by its empty name.
    EXPECT_EQ(boards.UsedBoard(0), boards.Boards(0));  // the placeholder, never nil
    EXPECT_EQ(boards.UsedBoard(0)->BoardName, "");
    boards.AddUsed(a.get());
    boards.AddUsed(b.get());
    EXPECT_FALSE(a->AI(1)->Used);  // cleared for the preparation to set
    // Flat numbers run through the boards in the order they were added: 0 to 3 on a, then 4 and 5
    // on b. The second channel of b is therefore 4 + 1 = 5.
    EXPECT_EQ(boards.AIChannelCount(), 6);
    EXPECT_EQ(b->AI(1)->FlatIndex, 5);
    EXPECT_EQ(boards.AIChannel(4), b->AI(0));
    EXPECT_EQ(boards.AIChannel(6), nullptr);
    EXPECT_EQ(boards.AIChannel(-1), nullptr);
    EXPECT_EQ(boards.BoardOfAIChannel(5), b.get());
    // A channel lookup past the end gives null, but the board and resolution lookups fall back to
    // the first used board. A valid board is thus no proof that the channel exists.
    EXPECT_EQ(boards.BoardOfAIChannel(6), a.get());  // used board 0
    EXPECT_EQ(boards.AIResolutionOfChannel(4), 24);
    EXPECT_EQ(boards.AIResolutionOfChannel(6), 16);
    EXPECT_EQ(boards.UsedBoard(2)->BoardName, "");
    // An index of -1 asks for the master, so the answer follows MasterIndex; an index past the end
    // gave the placeholder above.
    boards.MasterIndex = 1;
    EXPECT_EQ(boards.UsedBoard(-1), boards.Boards(1));
}

TEST(BoardLists, CounterAndDigitalLookupsCountEnabledChannels)
{
    bool ok = false;
    auto counters = Read(Fixture("counter.xml"), ok, 1);
    ASSERT_TRUE(ok);
    // Has no counters or digital lines and is added first, so flat counter 0 must skip it. Being
    // used board 0, it is also what the fallback returns, which keeps the two results apart.
    auto plain = Placed(0, 0, 3, true, 2);
    counters->EnabledCNTChannels = 2;  // the board counter is not in use
    // Takes the input away from the first of eight lines, which leaves seven and moves flat input
    // 0 to the line at index 1.
    counters->DI(0)->InputCapable = false;
    counters->EnabledDIChannels = counters->DIInputCount();
    // That line is made an output as well. It still counts as an input, so one line can appear in
    // both flat lists.
    counters->DI(1)->OutputCapable = counters->DI(1)->OutputEnabled = true;
    TBoards boards;
    boards.AddUsed(plain.get());
    boards.AddUsed(counters.get());
    // The count includes the board counter, while the lookup stops at the two enabled ones. A loop
    // up to this count must therefore expect a null for index 2.
    EXPECT_EQ(boards.CNTChannelCount(), 3);
    EXPECT_EQ(boards.CNTChannel(1), counters->CNT(1));
    EXPECT_EQ(boards.CNTChannel(2), nullptr);  // past the enabled counters
    EXPECT_EQ(boards.BoardOfCNTChannel(0), counters.get());
    EXPECT_EQ(boards.BoardOfCNTChannel(2), plain.get());
    EXPECT_EQ(boards.DIChannelCount(), 7);
    EXPECT_EQ(boards.DIChannel(0), counters->DI(1));  // the first input-capable line
    EXPECT_EQ(boards.DIChannel(7), nullptr);
    EXPECT_EQ(boards.DOChannelCount(), 1);
    EXPECT_EQ(boards.BoardOfDOChannel(0), counters.get());
    EXPECT_EQ(boards.BoardOfDIChannel(9), plain.get());
}

TEST(Enclosures, ClockSlaveFindByIdAndDocuments)
{
    TChassises list;
    // Add takes ownership and returns access to the stored item, so the id is set afterwards. The
    // ids are out of order on purpose: the first enclosure added gets clock slave 0 and the later
    // ones 1, whatever their ids.
    for (int id : {3, 0, 7})
        list.Add(std::make_unique<TChassis>())->EnclosureID = id;
    EXPECT_EQ(list.Items(0)->ClockSlave, 0);
    EXPECT_EQ(list.Items(1)->ClockSlave, 1);
    EXPECT_EQ(list.Items(2)->ClockSlave, 1);
    TChassis* found = nullptr;
    EXPECT_TRUE(list.FindById(7, found));
    EXPECT_EQ(found, list.Items(2));
    // A miss is told by the return value, so callers should test that and not the pointer.
    EXPECT_FALSE(list.FindById(-1, found));
    // An index past the end throws here, unlike the channel lookups of the board lists, which
    // return null.
    EXPECT_THROW(list.Items(3), std::out_of_range);

    TChassis c;
    ASSERT_TRUE(c.ReadDocument(Fixture("enclosure0.xml")));
    EXPECT_EQ(c.EnclosureID, 0);
    EXPECT_EQ(c.Name, "ORVAN-ENC-17");
    EXPECT_EQ(c.SerialNumber, "00001711");
    EXPECT_EQ(c.StarHubSlot, 2);
    EXPECT_EQ(c.UserData, "rack A");
    EXPECT_EQ(c.NetNodeName, "node-a");
    EXPECT_EQ(c.NetNodeIP, "192.0.2.20");
    TChassis d;
    ASSERT_TRUE(d.ReadDocument(Fixture("enclosure4.xml")));
    EXPECT_EQ(d.StarHubSlot, -1);
    TChassis e;
    // The read fails but the id has already been stored, so a false result does not mean that the
    // object is unchanged.
    EXPECT_FALSE(e.ReadDocument("<Enclosure><EnclosureID>5</EnclosureID></Enclosure>"));
    EXPECT_EQ(e.EnclosureID, 5);
    // The device API's own form: the id as the root's attribute.
    ASSERT_TRUE(e.ReadDocument("<Properties EnclosureID='3'><EnclosureInfo><Name>E</Name></EnclosureInfo></Properties>"));
    EXPECT_EQ(e.EnclosureID, 3);
    // An id that is not a number resets the field to -1, so the 3 from the previous document does
    // not linger.
    EXPECT_FALSE(e.ReadDocument("<Properties EnclosureID='x'/>"));
    EXPECT_EQ(e.EnclosureID, -1);
    EXPECT_FALSE(e.ReadDocument("no xml"));
}

// ---- network interfaces -------------------------------------------------------

TEST(NetInterfaces, ListFromTheEnumeration)
{
    // The enumeration may sit below another root element. Entries that cannot be read are left out
    // one by one: the address x is dropped without its interface, and the interface with bad flags
    // is dropped whole.
    TNetInterfaceList list;
    const std::string doc =
        "<Root><Network><Enumerate>"
        "<Interface name='eth0' flags='4163' hwaddress='02:00:00:00:F1:23'>"
        "<Address family='2' address='192.0.2.5' mask='255.255.255.0'/><Address family='2' address='x'/></Interface>"
        "<Interface name='bad' flags='x' hwaddress=''/>"
        "<Interface name='lo' flags='73' hwaddress=''/>"
        "</Enumerate></Network></Root>";
    // The result is the number of interfaces in the list, two of the three elements. The loopback
    // entry stays although it has neither hardware address nor network address.
    EXPECT_EQ(list.RefreshFrom(doc), 2);
    EXPECT_EQ(list.Item(0)->Name, "eth0");
    EXPECT_EQ(list.Item(0)->DisplayName, "eth0");
    EXPECT_EQ(list.Item(0)->Flags, 4163);
    ASSERT_EQ(list.Item(0)->AddressCount(), 1);
    // Address family 2 is AF_INET, that is IPv4.
    EXPECT_TRUE(list.Item(0)->Address(0)->IPv4);
    EXPECT_EQ(list.Item(0)->Address(0)->Address, "192.0.2.5");
    EXPECT_EQ(list.Item(0)->Address(0)->Mask, "255.255.255.0");
    EXPECT_EQ(list.Item(1)->Name, "lo");
    EXPECT_EQ(list.Item(1)->AddressCount(), 0);
    // A document that does not parse leaves the list as it was.
    EXPECT_EQ(list.RefreshFrom("<Network><Enumerate>"), 2);
    // Empty text counts as a document that cannot be parsed, so the result is again the size of
    // the old list.
    EXPECT_EQ(list.RefreshFrom(""), 2);
}

TEST(NetInterfaces, OwnAdapterBlock)
{
    // A value from the environment of the person running the test would replace the built-in
    // prefix and change the answers below.
    unsetenv("ORVAN_OWN_ADAPTER_PREFIX");
    // Colons and dashes are both accepted between the bytes. The match is case-sensitive, so the
    // lower-case address fails, and the length must be exactly six bytes, so the address with a
    // seventh fails despite its matching start.
    const std::pair<const char*, bool> cases[] = {
        {"02:00:00:00:F1:23", true}, {"02-00-00-00-FF-FF", true}, {"02:00:00:00:f1:23", false},
        {"", false},                 {"02:00:00:01:00:00", false}, {"02:00:00:00:F1:23:45", false},
    };
    for (auto [address, own] : cases) {
        TNetInterface item;
        item.HardwareAddress = address;
        EXPECT_EQ(item.IsOwnAdapter(), own) << address;
    }
    // The prefix has nine hex digits and so ends in the middle of the fifth byte: any address
    // whose fifth byte starts with E matches. The built-in prefix was already used above, so the
    // variable must be read again on a later call.
    setenv("ORVAN_OWN_ADAPTER_PREFIX", "AABBCCDDE", 1);
    TNetInterface item;
    item.HardwareAddress = "AA:BB:CC:DD:E0:01";
    EXPECT_TRUE(item.IsOwnAdapter());
    unsetenv("ORVAN_OWN_ADAPTER_PREFIX");
}

}  // namespace
