// The item tables of the channel, acquisition and service targets as the
// string workers reach them: the items each table holds, the unknown-item
// codes, the refused directions, the board and channel modes and the
// fall-back to the sensor-identification tables.

#include "../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "HardwareChecks.h"
#include "SelfTestAI.h"
#include "orvan_dev_enc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads a table through the same GetItemTable call the lookups use, so the expected lists are held
// against the live entries. A type without a table gives an empty list rather than a crash, which
// then shows up as a mismatch in the comparison.
std::vector<std::string> ItemNames(int type)
{
    std::vector<std::string> names;
    // The table carries no length: its end is the entry whose item pointer is null. The first test
    // in the condition covers a null table, the second the end mark, and their order matters
    // because the second dereferences the entry.
    for (const ItemTableEntry* entry = GetItemTable(type); entry && entry->item; ++entry)
        names.emplace_back(entry->item);
    return names;
}

// Expected counter items in table order. Positions count as well as names, because
// BoardCounterItems inserts at a fixed index into a copy of this list; an item added before
// "source_z" moves that index.
const std::vector<std::string> kCounterItems = {
    "used", "countermode", "mode", "threshold", "retrigger", "source_a", "inverted_a", "filter_a", "retrigger_a",
    "threshold_a", "hpfilter_val_a", "retrigger_b", "threshold_b", "hpfilter_val_b", "retrigger_z", "threshold_z",
    "hpfilter_val_z", "encodermode", "encoderreset", "source_z", "inverted_z", "filter_z", "countdown", "reset",
    "source_b", "inverted_b", "filter_b", "repeatlastvalue", "usedsub", "modesub", "mode_sub", "inputsub",
    "source_sub", "scandescriptor", "scandescriptor_v2"};

// Derives the board counter list from the counter list, so the two differ in just the two ways
// coded here: the spelling of the high-pass items and one extra item. An item added to
// kCounterItems is therefore expected of both families.
std::vector<std::string> BoardCounterItems()
{
    std::vector<std::string> items = kCounterItems;
    // The loop takes references so that the copy is changed in place. The prefix "hpfilter_val_"
    // is 13 characters long, so substr(13) keeps just the input letter: "hpfilter_val_a" becomes
    // "hpfilterval_a". Items without the prefix stay as they are.
    for (std::string& item : items)
        if (item.rfind("hpfilter_val_", 0) == 0)
            item = "hpfilterval_" + item.substr(13);
    // Index 19 is that of "source_z", counted from "used" at 0, so the new item lands between
    // "encoderreset" and "source_z". Renaming keeps the positions, so it makes no difference that
    // it ran first.
    items.insert(items.begin() + 19, "supportteds");
    return items;
}

} // namespace

// Compares whole vectors, so a missing, extra, moved or differently spelled item fails. Letter
// case counts here although the lookup of channel items ignores it.
TEST(ItemTableContentsTest, EveryTableHoldsItsItemsInOrder)
{
    // The names are the texts callers pass in, so spellings such as "powercontinous" must stay
    // exactly as the tables have them. A new table item needs its place in the matching row.
    const struct {
        int type;
        std::vector<std::string> items;
    } cases[] = {
        {TARGETTYPE_AI,
         {"Used", "Mode", "range", "rangeunit", "scalevalue", "scaleoffset", "lpfilter_val", "lpfilter_type",
          "lpfilter_order", "hpfilter_val", "hpfilter_type", "hpfilter_order", "iirfilter_val", "iirfilter_type",
          "iirfilter_order", "InputType", "Excitation", "bridgeres", "shunttype", "shuntresistance", "inputoffset",
          "powerpeak", "powercontinous", "SensorType", "LinearisationTable", "SensorRes0", "adcmode",
          "adcmaxsamplerate", "InputPos", "InputNeg", "InputPosScaled", "InputNegScaled", "LimitsPosScaled",
          "LimitsNegScaled", "sensoroffset", "amplifieroffset", "hardwarecheck", "hardwarecheckrange",
          "ThreeWireInternalLineResistance", "selfjustage", "modecheck", "scandescriptor", "scandescriptor_v2"}},
        {TARGETTYPE_AREF, {"mode", "value"}},
        {TARGETTYPE_CNT, kCounterItems},
        {TARGETTYPE_BOARDCNT, BoardCounterItems()},
        {TARGETTYPE_DISCRET,
         {"mode", "Used", "direction", "threshold", "retrigger", "filter", "scandescriptor", "scandescriptor_v2"}},
        {TARGETTYPE_CAN, {"mode", "used", "baudrate", "listenonly", "termination", "phylayer", "synccounter"}},
        {TARGETTYPE_UART,
         {"Mode", "Used", "BaudRate", "SyncCounter", "receiverdynamic", "zda_msg", "gga_msg", "gll_msg", "gsa_msg",
          "gsv_msg", "rmc_msg", "vtg_msg", "zda_updaterate", "gga_updaterate", "gll_updaterate", "gsa_updaterate",
          "gsv_updaterate", "rmc_updaterate", "vtg_updaterate"}},
        {TARGETTYPE_ACQPROP,
         {"Source", "Inverted", "GlitchFilt", "Divider", "DivHigh", "Inverted_Input", "StartSync", "OverSampling",
          "sampleratecheck", "afspancheck", "adcmode", "acqoverclock", "plloverclock", "SampleRate",
          "SampleRateDivider", "StartCounter", "StartDelay", "ResolutionAI", "OperationMode", "ExtTrigger", "ExtClk",
          "StartCondition", "acqclkchaininfo"}},
        {TARGETTYPE_ACQ_TIMING,
         {"TimeSource", "OptionIrig", "OptionGPS", "OptionGPSUart", "OptionExtClkDiv", "OptionExtClkSrc", "IrigOut",
          "Enable", "PropCoeff", "IntCoeff", "ControlValue", "CorrLimit", "DelayComp"}},
        {TARGETTYPE_ACQ_SYSTEMTIME, {"Year", "Day", "Sec", "SubSec"}},
        {TARGETTYPE_AI_FEATURES, {"channels"}},
        {TARGETTYPE_CNT_FEATURES, {"channels"}},
        {TARGETTYPE_DISCRET_FEATURES, {"channels"}},
        {TARGETTYPE_BOARDCNT_FEATURES, {"channels"}},
        {TARGETTYPE_CAN_FEATURES, {"channels"}},
        {TARGETTYPE_ENCLOSUREINFO,
         {"enclosureproperties", "enclosurepropertiesfile", "SYNC", "key", "EncName", "EncOption", "RegenXML",
          "StoreData", "MaxUserData", "EncType", "EncVersion"}},
        {TARGETTYPE_ENCLOSUREOPTIONS, {""}},
        {TARGETTYPE_FIRMWARE, {"FWUpdate", "FWCheck", "FWRevision", "datatransfercheck", "i2ccheck", "hardwarecheck"}},
        {TARGETTYPE_FIRMWARELISTING, {"FileList"}},
        {TARGETTYPE_I2C,
         {"i2cchannel", "ctrlnostop", "ctrlbytenostop", "ctrlbytestop", "ctrlwordnostop", "ctrlwordstop", "bytestop",
          "bytenostop", "wordstop", "wordnostop", "i2cchannel_ctrlbytestop", "i2cchannel_ctrlwordstop"}},
        {TARGETTYPE_TEDSEX, {"tedsreadex", "tedswriteex", "tedsinitex"}},
        {TARGETTYPE_TEDS, {"TedsType", "TedsMem", "TedsInOut"}},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each
    // table that differs. The type is printed as a number.
    for (const auto& c : cases)
        EXPECT_EQ(ItemNames(c.type), c.items) << "type " << c.type;
    // Pins the count apart from the list above: adding an AI item to both the table and the list
    // still fails until this number is changed too.
    EXPECT_EQ(ItemNames(TARGETTYPE_AI).size(), 43u);

    // One table serves the acquisition target and every signal target.
    for (int type = TARGETTYPE_SIG_TRIG; type <= TARGETTYPE_SIG_IRIG_IO; ++type)
        EXPECT_EQ(GetItemTable(type), GetItemTable(TARGETTYPE_ACQPROP)) << type;
    // Synonyms share their handlers.
    const ItemTableEntry* cnt = GetItemTable(TARGETTYPE_CNT);
    // The first pair is spelled out because the element type of the braced list is deduced from
    // it; the bare brace pairs after it are then converted to that type.
    for (const auto& [a, b] : {std::pair{"countermode", "mode"}, {"modesub", "mode_sub"}, {"inputsub", "source_sub"}}) {
        const ItemTableEntry* first = FindItemEntry(cnt, a);
        const ItemTableEntry* second = FindItemEntry(cnt, b);
        // ASSERT, since the next lines dereference both entries; a missing synonym ends the test
        // here instead of crashing it.
        ASSERT_TRUE(first && second) << a;
        // Set and get are compared separately, so a synonym that shared just one direction would
        // still be caught.
        EXPECT_EQ(first->set.byIndex, second->set.byIndex) << a;
        EXPECT_EQ(first->get.byIndex, second->get.byIndex) << a;
    }
}

// Shows the two ways of matching side by side: "TedsMem" and "TedsInOut" accept text after their
// name, where the caller puts a number, while "TedsType" and the channel items need the full name.
TEST(ItemTableContentsTest, PrefixEntriesMatchTheWholeItemText)
{
    const ItemTableEntry* teds = GetItemTable(TARGETTYPE_TEDS);
    // The returned entry keeps the table's own spelling, not the caller's, and the number 12 is
    // not part of it; whoever needs the number has to take it from the item text.
    EXPECT_STREQ(FindItemEntry(teds, "TEDSMEM12")->item, "TedsMem");
    EXPECT_STREQ(FindItemEntry(teds, "tedsinout3")->item, "TedsInOut");
    EXPECT_EQ(FindItemEntry(teds, "TedsTypeX"), nullptr);
    // Channel items match whole names without regard to case.
    EXPECT_STREQ(FindItemEntry(GetItemTable(TARGETTYPE_AI), "RANGE")->item, "range");
    // "Use" is the beginning of "Used" and still finds nothing: a shortened item name is not
    // completed.
    EXPECT_EQ(FindItemEntry(GetItemTable(TARGETTYPE_AI), "Use"), nullptr);
    // Every option name reaches the one options entry.
    EXPECT_NE(FindItemEntry(GetItemTable(TARGETTYPE_ENCLOSUREOPTIONS), "AnyOption"), nullptr);
}

// Gives each test two boards with equal channel counts and one enclosure. The tests then write
// straight into BoardProps and read the values back through Set and Get.
class ChannelAndServiceItemsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // Both boards get the same counts, so valid channel numbers are 0 and 1 for most families
        // and just 0 for the board counter. The expected answers below list exactly these
        // channels.
        SetBoards(2, {{KIND_AI, 2}, {KIND_CNT, 2}, {KIND_DI, 2}, {KIND_CAN, 2}, {KIND_BOARDCNT, 1}, {KIND_AREF, 2},
                      {KIND_UART, 2}});
        // With a count of one, EnclosureId0 is the enclosure target the tests can address.
        OrvanEnclosureMgr::CreateInstance().setEnclosureCount(1);
    }
    // Both singletons outlive a test unless released here, and would carry their state into the
    // next one. They go before the base class clears up. The self-test release also runs after
    // tests that did not create that instance themselves.
    void TearDown() override
    {
        OrvanEnclosureMgr::ReleaseInstance();
        SelfTestAISingleton::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
};

// Sends one unknown item to each kind of target, once to write and once to read. The code comes
// from the target, not the item: callers see different codes for the same mistake on different
// families.
TEST_F(ChannelAndServiceItemsTest, UnknownItemsAnswerTheFamilyCode)
{
    // The three AI rows show that expanding to all channels or all boards keeps the family's code.
    // TRIG3, IntSig0 and IRIG_IO answer with the acquisition code, in line with the table they
    // share with AcqProp. UART answers with the unknown-target code.
    const struct {
        const char* target;
        int32_t code;
    } cases[] = {
        {"BoardId0/AI0", ERR_AI_ITEM_NOT_VALID},
        {"BoardId0/AIall", ERR_AI_ITEM_NOT_VALID},
        {"BoardIdAll/AIall", ERR_AI_ITEM_NOT_VALID},
        {"BoardId0/CNT1", ERR_CNT_ITEM_NOT_VALID},
        {"BoardId0/Discret0", ERR_DI_ITEM_NOT_VALID},
        {"BoardId0/BoardCNT0", ERR_BOARDCNT_ITEM_NOT_VALID},
        {"BoardId0/CAN0", ERR_CAN_ITEM_NOT_VALID},
        {"BoardId0/ARef1", ERR_AREF_CHANNEL_NOT_VALID},
        {"BoardId0/uart0", ERR_TARGET_UNKNOWN},
        {"BoardId0/AcqProp", ERROR_ACQUISITION_ITEM_NOT_VALID},
        {"BoardId0/AcqProp/Timing", ERROR_ACQUISITION_ITEM_NOT_VALID},
        {"BoardId0/AcqProp/Timing/SystemTime", ERROR_ACQUISITION_ITEM_NOT_VALID},
        {"BoardId1/TRIG3", ERROR_ACQUISITION_ITEM_NOT_VALID},
        {"BoardId0/IntSig0", ERROR_ACQUISITION_ITEM_NOT_VALID},
        {"BoardId0/IRIG_IO", ERROR_ACQUISITION_ITEM_NOT_VALID},
        {"BoardId0/AI", ERR_TARGET_UNKNOWN},
        {"BoardId0/Base", ERR_TARGET_UNKNOWN},
        {"BoardId0/I2C", ERR_TARGET_UNKNOWN},
        {"EnclosureId0", ERR_TARGET_UNKNOWN},
        {"firmwarelisting", ERR_TARGET_UNKNOWN},
    };
    for (const auto& c : cases) {
        int32_t rc = 0;
        EXPECT_EQ(Set(c.target, "xyz", "1"), c.code) << c.target;
        // "kept" stands in the answer before the call; the empty result shows that a refused read
        // clears it, so no earlier text can pass for an answer.
        EXPECT_EQ(Get(c.target, "xyz", rc, "kept"), "") << c.target;
        EXPECT_EQ(rc, c.code) << c.target;
    }
    // Each counter family knows only its own spelling of the high-pass items.
    int32_t rc = 0;
    // The same item is valid on CNT0, so this refusal comes from the board counter table alone.
    // The next read is the mirror case.
    Get("BoardId0/BoardCNT0", "hpfilter_val_a", rc);
    EXPECT_EQ(rc, ERR_BOARDCNT_ITEM_NOT_VALID);
    Get("BoardId0/CNT0", "hpfilterval_a", rc);
    EXPECT_EQ(rc, ERR_CNT_ITEM_NOT_VALID);
    // "supportteds" is the one item the board counter table has beyond the counter table.
    Get("BoardId0/CNT0", "supportteds", rc);
    EXPECT_EQ(rc, ERR_CNT_ITEM_NOT_VALID);
}

// The items here are known, so the codes differ from those for unknown items. They are not
// uniform: writing the read-only "SYNC" gives ERR_COMMAND_INVALID, writing the read-only
// "acqclkchaininfo" gives ERR_COMMAND_NOT_ALLOWED. Callers can tell them apart, so each row pins
// its own code.
TEST_F(ChannelAndServiceItemsTest, DirectionsATableDoesNotOfferAreRefused)
{
    // Created here and not in SetUp, so the other tests of this fixture run without creating it;
    // TearDown releases it.
    SelfTestAISingleton::CreateInstance();
    // The set column picks the direction: true writes, false reads. The AI0 rows with "tedsreadex"
    // and "tedswriteex" are not in the AI table and are answered by way of the
    // sensor-identification tables. The last row is found in the shared table, yet refused because
    // AcqProp itself is no signal.
    const struct {
        const char* target;
        const char* item;
        bool set;
        int32_t code;
    } cases[] = {
        // Operations an entry does not offer.
        {"BoardId0/AI0", "rangeunit", true, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "InputPos", true, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "scandescriptor", true, ERR_INTERNAL_ERROR},
        {"BoardId0/CNT0", "scandescriptor_v2", true, ERR_INTERNAL_ERROR},
        {"BoardId0/I2C", "ctrlnostop", false, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "tedsreadex", true, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "tedswriteex", false, ERR_INTERNAL_ERROR},
        // Read-only items and actions.
        {"BoardId0/AI", "channels", true, ERR_COMMAND_INVALID},
        {"BoardId0/CAN", "channels", true, ERR_COMMAND_INVALID},
        {"BoardId0/AcqProp", "adcmode", true, ERR_COMMAND_INVALID},
        {"BoardId0/AcqProp", "sampleratecheck", true, ERR_COMMAND_INVALID},
        {"EnclosureId0", "SYNC", true, ERR_COMMAND_INVALID},
        {"EnclosureId0", "RegenXML", false, ERR_COMMAND_INVALID},
        {"EnclosureId0", "MaxUserData", true, ERR_COMMAND_INVALID},
        {"BoardId0/AcqProp", "acqclkchaininfo", true, ERR_COMMAND_NOT_ALLOWED},
        {"BoardId0/AcqProp/Timing/SystemTime", "SubSec", true, ERR_COMMAND_NOT_ALLOWED},
        {"BoardId0/Base", "FWUpdate", false, ERR_COMMAND_NOT_ALLOWED},
        {"BoardId0/Con", "FWCheck", true, ERR_COMMAND_NOT_ALLOWED},
        {"BoardId0/Base", "FWRevision", true, ERR_COMMAND_NOT_ALLOWED},
        {"firmwarelisting", "FileList", true, ERR_COMMAND_NOT_ALLOWED},
        // Features not there in this build.
        {"BoardId0/CNT0", "threshold_a", true, ERR_FUNCTION_NOT_IMPLEMENTED},
        {"BoardId0/AI0", "modecheck", true, ERR_INTERNAL_ERROR},  // the run needs the boards' objects
        // Boards one at a time.
        {"BoardIdAll/Base", "FWUpdate", true, ERR_INVALID_BOARD_NO},
        {"BoardIdAll/I2C", "bytestop", true, ERR_INVALID_BOARD_NO},
        {"BoardIdAll/I2C", "i2cchannel", false, ERR_INVALID_BOARD_NO},
        // The signal items on the acquisition target itself.
        {"BoardId0/AcqProp", "Source", false, ERR_TARGET_UNKNOWN},
    };
    for (const auto& c : cases) {
        int32_t rc = 0;
        // Each write sends "1.5"; the rows have no column for a value, so a case that depends on
        // the text needs one added.
        if (c.set)
            rc = Set(c.target, c.item, "1.5");
        else
            Get(c.target, c.item, rc);
        EXPECT_EQ(rc, c.code) << c.target << " " << c.item << (c.set ? " set" : " get");
    }
}

// Covers how the XML answer is built: the root node bears the item name as the caller wrote it,
// below it stands a node per board, and below that a node per channel where the type has node
// names.
TEST_F(ChannelAndServiceItemsTest, ComposedAnswersNameEveryBoardAndChannel)
{
    // The two flags are set crosswise, channel 1 on board 0 and channel 0 on board 1, so an answer
    // that mixed up boards or channels would differ from the expected text.
    BoardProps[0].channels.ai[1].Used = 1;
    BoardProps[1].channels.ai[0].Used = 1;
    BoardProps[1].channels.cnt[1].Mode = 6;
    // Set on the last UART, because UART answers have no channel node and the later channel
    // replaces the earlier. Set on channel 0 instead, the flag would be overwritten and board 1
    // would read "disabled".
    BoardProps[1].channels.uart[1].GgaMsg = 1;
    // Starts at -1 so that the 0 checked after the first read must have been written by the call.
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardIdAll/AIall", "Used", rc),
              "<?xml version=\"1.0\"?><Used><BoardId0><AI0>False</AI0><AI1>True</AI1></BoardId0>"
              "<BoardId1><AI0>True</AI0><AI1>False</AI1></BoardId1></Used>");
    EXPECT_EQ(rc, 0);
    // CNT1 holds mode 6 and reads "Encoder"; CNT0 was not given a mode and appears as an empty
    // node instead of being left out.
    EXPECT_EQ(Get("BoardId1/CNTall", "countermode", rc),
              "<?xml version=\"1.0\"?><countermode><BoardId1><CNT0/><CNT1>Encoder</CNT1></BoardId1></countermode>");
    EXPECT_EQ(Get("BoardIdAll/BoardCNTall", "reset", rc),
              "<?xml version=\"1.0\"?><reset><BoardId0><BoardCNT0>False</BoardCNT0></BoardId0>"
              "<BoardId1><BoardCNT0>False</BoardCNT0></BoardId1></reset>");
    EXPECT_EQ(Get("BoardId0/Discretall", "mode", rc),
              "<?xml version=\"1.0\"?><mode><BoardId0><Discret0/><Discret1/></BoardId0></mode>");
    EXPECT_EQ(Get("BoardId0/CANall", "mode", rc),
              "<?xml version=\"1.0\"?><mode><BoardId0><CAN0>HighSpeed</CAN0><CAN1>HighSpeed</CAN1></BoardId0></mode>");
    // Types without node names: each channel's answer replaces the one before.
    BoardProps[0].channels.aref[0].ARefMode = 4;
    // Channel 1 is read last, so its mode 11 gives the "RefPos" in the answer and the mode 4 of
    // channel 0 does not show.
    BoardProps[0].channels.aref[1].ARefMode = 11;
    EXPECT_EQ(Get("BoardId0/ARefall", "mode", rc), "<?xml version=\"1.0\"?><mode><BoardId0>RefPos</BoardId0></mode>");
    // The family targets answer per board.
    BoardProps[1].propChannelCount[KIND_AI] = 8;
    // A family target has no channel number, so the count stands directly in the board node: 2
    // from SetUp for board 0, 8 from the line above for board 1.
    EXPECT_EQ(Get("BoardIdAll/AI", "channels", rc),
              "<?xml version=\"1.0\"?><channels><BoardId0>2</BoardId0><BoardId1>8</BoardId1></channels>");

    // Items that take the parsed target still run once per board and
    // channel of an expanded target, with that board and channel.
    EXPECT_EQ(Get("BoardIdAll/uartall", "GGA_MSG", rc),
              "<?xml version=\"1.0\"?><GGA_MSG><BoardId0>disabled</BoardId0><BoardId1>enabled</BoardId1></GGA_MSG>");
    EXPECT_EQ(rc, 0);
    // Board 1 alone gets source 9, which reads "ACQ_SYNC"; board 0 keeps its initial source and
    // reads "TRIG0", which proves that each board's own record is read.
    BoardProps[1].SigRoute.Trig[3].Source = 9;
    EXPECT_EQ(Get("BoardIdAll/TRIG3", "Source", rc),
              "<?xml version=\"1.0\"?><Source><BoardId0>TRIG0</BoardId0><BoardId1>ACQ_SYNC</BoardId1></Source>");
    EXPECT_EQ(rc, 0);
}

// Checks both directions on an all-boards target, above all that an error on one board is not lost
// when another succeeds.
TEST_F(ChannelAndServiceItemsTest, SignalAndFirmwareItemsRunOnEveryBoardOfAnAllBoardsTarget)
{
    // Their handlers work on one board: the all-boards target reaches them
    // as parsed and each board is handled in turn.
    for (int b = 0; b < 2; ++b)
        BoardProps[b].SigRoute.Trig[3].Source = 9;
    EXPECT_EQ(Set("BoardIdAll/TRIG3", "Source", "ACQ_SYNC"), 0);  // already stored on both
    BoardProps[0].SigRoute.Trig[3].Source = 0;
    // Board 1 still holds 9 and would succeed as before, so the code is that of board 0: the later
    // success does not overwrite the earlier error.
    EXPECT_EQ(Set("BoardIdAll/TRIG3", "Source", "ACQ_SYNC"), ERR_SIGROUTE_ITEM_NOT_VALID);  // board 0 differs
    EXPECT_EQ(Set("BoardIdAll/IntSig1", "Divider", "0"), 0);
    // Just board 1 is changed, so the answer has to show 0 and 7 in board order.
    BoardProps[1].IntSig[1].DivHigh = 7;
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardIdAll/IntSig1", "DivHigh", rc),
              "<?xml version=\"1.0\"?><DivHigh><BoardId0>0</BoardId0><BoardId1>7</BoardId1></DivHigh>");
    EXPECT_EQ(rc, 0);
    // The firmware check of each board's part (no firmware listing here).
    Get("BoardIdAll/Base", "FWCheck", rc);
    // The missing listing is reported, not ERR_INVALID_BOARD_NO: unlike "FWUpdate", "FWCheck"
    // accepts BoardIdAll.
    EXPECT_EQ(rc, ERROR_LISTING_FILE_NOT_FOUND);
}

TEST_F(ChannelAndServiceItemsTest, ChannelExpansionOfTheFamilies)
{
    // The group holds channel 1 alone, so the answer must leave out CNT0 although the board has
    // it.
    BoardProps[0].channelGroups[GROUP_CNT] = {1};
    BoardProps[0].channels.cnt[1].Used = 1;
    int32_t rc = -1;
    // The stored group of a family.
    EXPECT_EQ(Get("BoardId0/CNTgrp", "used", rc),
              "<?xml version=\"1.0\"?><used><BoardId0><CNT1>True</CNT1></BoardId0></used>");
    // Every channel of a board without the family: no handler runs.
    BoardProps[0].propChannelCount[KIND_CNT] = 0;
    // No channels is not an error: the board node stays in the answer, empty, and the code is 0.
    // The group and the Used flag stored above do not bring CNT1 back.
    EXPECT_EQ(Get("BoardId0/CNTall", "used", rc), "<?xml version=\"1.0\"?><used><BoardId0/></used>");
    EXPECT_EQ(rc, 0);
    // A single channel goes through the expansion too; a UART index beyond
    // the board's channels is refused by the grammar, the UART group by the
    // expansion, whose code is the answer: no handler runs.
    EXPECT_EQ(Set("BoardId0/uart1", "BaudRate", "9600"), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(Get("BoardId0/uart5", "Mode", rc, "kept"), "");
    // Index 5 is beyond the two UARTs of SetUp, and the code for it is the one named after CAN, so
    // look for that name when tracing this refusal.
    EXPECT_EQ(rc, ERR_CAN_CHANNEL_NOT_VALID);
    EXPECT_EQ(Get("BoardId0/uartgrp", "Mode", rc), "");
    EXPECT_EQ(rc, ERR_FUNCTION_NOT_IMPLEMENTED);
    // The write gives the same code as the read, so the refusal does not depend on the direction.
    // CNTgrp above works, which makes this a limit of the UART family and not of groups.
    EXPECT_EQ(Set("BoardId0/uartgrp", "Mode", "Raw"), ERR_FUNCTION_NOT_IMPLEMENTED);
}

// These items are missing from the targets' own tables, yet none of the rows ends in the family's
// unknown-item code: the lookup goes on to the sensor-identification tables.
TEST_F(ChannelAndServiceItemsTest, SensorIdentificationItemsAnswerOnEveryTarget)
{
    // The value matters for writes only. A number that is missing or unreadable takes precedence
    // over lack of support: on uart0 "TedsInOut3" gives ERROR_TEDS_NOT_SUPPORTED, while the bare
    // "TedsInOut" gives ERROR_TEDS_DATA_INVALID. "TedsMemX" matches its entry by prefix and fails
    // on the X.
    const struct {
        const char* target;
        const char* item;
        bool set;
        const char* value;
        int32_t code;
    } cases[] = {
        {"BoardId0/AcqProp", "TedsType", false, "", ERROR_TEDS_NOT_SUPPORTED},
        {"BoardId0/AI1", "TedsType", true, "x", ERROR_TEDS_WRITE_SUPPORT},
        {"BoardId0/CNT0", "TEDSMEM1", false, "", ERROR_TEDS_NOT_SUPPORTED},
        {"BoardId0/AI0", "tedsmem1", true, "", ERR_NONE},
        {"BoardId0/AI0", "TedsMemX", false, "", ERROR_TEDS_DATA_INVALID},
        // No mode with TEDS: the switches are not set.
        {"BoardId0/uart0", "TedsInOut3", true, "x", ERROR_TEDS_NOT_SUPPORTED},
        {"BoardId0/uart0", "TedsInOut", true, "x", ERROR_TEDS_DATA_INVALID},
        {"BoardId0/Base", "tedsreadex", false, "", ERROR_TEDS_NOT_SUPPORTED},
        {"BoardId0/AI1", "tedsinitex", true, "0", ERROR_TEDS_NOT_SUPPORTED},
        {"EnclosureId0", "tedswriteex", true, "<TEDSData/>", ERROR_TEDS_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        int32_t rc = 0;
        if (c.set)
            rc = Set(c.target, c.item, c.value);
        else
            Get(c.target, c.item, rc);
        EXPECT_EQ(rc, c.code) << c.target << " " << c.item;
    }
    // A failed read leaves no answer; the read runs on bus 10 without a
    // chip on the line (100010 replaces the 200012 of the selection).
    int32_t rc = 0;
    // The 0 at the end is a valid number, so the read gets further than the bare "TedsInOut" above
    // and fails with another code. The text "kept" must be gone afterwards.
    EXPECT_EQ(Get("BoardId0/TRIG1", "TedsInOut0", rc, "kept"), "");
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
}
