/*
 * Pins down where used input channels land in a scan, in bits from its start, for two layout
 * classes fed with the same ScanLayoutInputs. A test fills the inputs by hand, calls buildFrom,
 * which replaces the entries and answers 0, and then looks channels up by names such as AI0, CNT0
 * or Discret3. Further tests turn entries into bit masks and XML. The last one goes the whole way:
 * a board record and its buffer settings become inputs, and the board builds its layout from them.
 */
#include "scandescriptor_avalon.h"
#include "scandescriptor_cyclone3.h"

#include "../../tests/unit_support/board_records.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Inputs with the given AI channels used (of eight), room enough for every value.
ScanLayoutInputs Inputs(uint32_t width, std::initializer_list<int> ai, uint32_t scanBytes = 1024)
{
    ScanLayoutInputs inputs;
    inputs.aiSampleWidth = width;
    // Eight flags, so the indexes in ai must lie in 0 to 7; the vector's operator[] does not check
    // them.
    inputs.aiUsed.assign(8, false);
    for (int i : ai)
        inputs.aiUsed[i] = true;
    // Given in bytes while offsets are in bits: the default of 1024 leaves 8192 bits.
    inputs.scanBytes = scanBytes;
    return inputs;
}

// getChannel throws for an unknown name, so a missing channel fails the test instead of passing as
// offset 0.
uint32_t Offset(const IfScanDescriptor& d, const std::string& name) { return d.getChannel(name).offset; }

TEST(ScanDescriptorTest, AvalonPacksValuesOneAfterTheOther)
{
    // The two 24-bit samples take bits 0 to 47, the counter 48 to 79, its sub-value 80 to 111 and
    // the board counter's sub-value 112 to 143.
    ScanLayoutInputs inputs = Inputs(24, {0, 2});
    inputs.counters = {{true, true}};
    inputs.boardCounters = {{false, true}};
    inputs.diUsed.assign(16, false);
    inputs.diUsed[0] = inputs.diUsed[9] = true;
    // 21 bytes are 168 bits, enough for the digital inputs from 144 on, and not a multiple of 4,
    // so the rounding to 24 becomes visible.
    inputs.scanBytes = 21;
    ScanDescriptorAvalon layout;
    ASSERT_EQ(layout.buildFrom(inputs), 0);
    EXPECT_TRUE(layout.isAvalonLayout());
    EXPECT_EQ(Offset(layout, "AI0"), 0u);
    EXPECT_EQ(Offset(layout, "AI2"), 24u);
    EXPECT_EQ(layout.getChannel("AI2").size, 24u);
    const ScanDescriptorEntry& counter = layout.getChannel("CNT0");
    EXPECT_EQ(counter.offset, 48u);
    EXPECT_EQ(counter.size, 32u);
    // A sub-value is not a channel of its own: it hangs below its counter, with an absolute offset
    // just after the 32 bits of the primary value.
    ASSERT_EQ(counter.subEntries.size(), 1u);
    EXPECT_EQ(counter.subEntries[0].offset, 80u);
    EXPECT_EQ(counter.subEntries[0].type, SCAN_ENTRY_COUNTER_SUB);
    // A board counter with only its sub-value: an entry of size 0 with the sub-value.
    const ScanDescriptorEntry& boardCounter = layout.getChannel("BoardCNT0");
    EXPECT_EQ(boardCounter.size, 0u);
    ASSERT_EQ(boardCounter.subEntries.size(), 1u);
    EXPECT_EQ(boardCounter.subEntries[0].offset, 112u);
    EXPECT_EQ(boardCounter.subEntries[0].type, SCAN_ENTRY_BOARDCOUNTER_SUB);
    // Digital inputs follow at P = 144 without moving it: 0 at P, 9 at P + 8 + 1.
    EXPECT_EQ(Offset(layout, "Discret0"), 144u);
    EXPECT_EQ(Offset(layout, "Discret9"), 144u + 9);
    EXPECT_EQ(layout.getScanSize(), 24u) << "rounded up to whole 32-bit words";
    EXPECT_FALSE(layout.hasChannel("AI1"));
    // The inner try checks the message and throws again, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                layout.getChannel("AI1");
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "invalid map<K, T> key");
                throw;
            }
        },
        std::out_of_range);
}

TEST(ScanDescriptorTest, AvalonDigitalGroupsTakeAByteOnlyAfterAUsedGroup)
{
    ScanLayoutInputs inputs = Inputs(16, {});
    inputs.diUsed.assign(24, false);
    // Input 17 is bit 1 of the group 16..23. Only the used group 0..7 moves the position on, so it
    // lands at 8 + 1 = 9 and not at 17.
    inputs.diUsed[3] = inputs.diUsed[17] = true;  // the group 8..15 is empty
    ScanDescriptorAvalon layout;
    ASSERT_EQ(layout.buildFrom(inputs), 0);
    EXPECT_EQ(Offset(layout, "Discret3"), 3u);
    EXPECT_EQ(Offset(layout, "Discret17"), 8u + 1) << "the empty group before takes no byte";
}

TEST(ScanDescriptorTest, Cyclone3PutsValuesIntoWords)
{
    // 16-bit channels share a word in pairs, the odd one in the upper half: AI1 alone sits at 16
    // and AI2 opens the next word at 32. A pair with no used channel takes no word, so AI4 follows
    // at 32 when 2 and 3 are unused. A 24-bit sample fills the upper bits of its own word, hence
    // 8, and 32-bit samples take a word each. The counter starts at the next whole word, even
    // after a half-filled one.
    const struct {
        uint32_t width;
        std::initializer_list<int> used;
        std::vector<std::pair<const char*, uint32_t>> offsets;
        uint32_t counterOffset;
    } cases[] = {
        {16, {1, 2}, {{"AI1", 16}, {"AI2", 32}}, 64},
        {16, {0, 1, 4}, {{"AI0", 0}, {"AI1", 16}, {"AI4", 32}}, 64},
        {24, {0}, {{"AI0", 8}}, 32},
        {32, {1, 3}, {{"AI1", 0}, {"AI3", 32}}, 64},
    };
    for (const auto& c : cases) {
        ScanLayoutInputs inputs = Inputs(c.width, c.used);
        // Counter 0 is unused and takes no word, so CNT1 comes directly after the analog words.
        // Discret1 is then bit 1 of the word that follows the counter's 32 bits.
        inputs.counters = {{false, false}, {true, false}};
        inputs.diUsed = {false, true};
        ScanDescriptorCyclone3 layout;
        ASSERT_EQ(layout.buildFrom(inputs), 0);
        EXPECT_FALSE(layout.isAvalonLayout());
        for (const auto& [name, offset] : c.offsets) {
            EXPECT_EQ(Offset(layout, name), offset) << c.width << " " << name;
            EXPECT_EQ(layout.getChannel(name).size, c.width);
        }
        EXPECT_EQ(Offset(layout, "CNT1"), c.counterOffset) << c.width;
        EXPECT_EQ(Offset(layout, "Discret1"), c.counterOffset + 32 + 1) << c.width;
        EXPECT_EQ(layout.getScanSize(), 1024u) << "not rounded";
    }
}

TEST(ScanDescriptorTest, ValuesThatDoNotFitTheScanAreLeftOut)
{
    // Two 32-bit channels and a counter with a sub-value, in a scan of 10 bytes.
    ScanLayoutInputs inputs = Inputs(32, {0, 1}, 10);
    // The analog values fill bits 0 to 63 of the 80, and the sub-value would need 64 to 95. With
    // its only value gone the counter gets no entry at all, yet buildFrom still answers 0.
    inputs.counters = {{false, true}};
    ScanDescriptorCyclone3 layout;
    ASSERT_EQ(layout.buildFrom(inputs), 0);
    EXPECT_TRUE(layout.hasChannel("AI0"));
    EXPECT_TRUE(layout.hasChannel("AI1"));
    EXPECT_FALSE(layout.hasChannel("CNT0")) << "its only value would end at bit 96 of 80";

    // A sample width the layout does not know never reaches past the scan.
    ScanDescriptorAvalon odd;
    ASSERT_EQ(odd.buildFrom(Inputs(0xFFFF0000u, {0}, 64)), 0);
    EXPECT_FALSE(odd.hasChannel("AI0"));
    // The end is summed in 64 bits: in 32 bits a huge size could wrap round to a small number and
    // pass.
    for (const auto& [name, entry] : odd.getEntries())
        EXPECT_LE(uint64_t{entry.offset} + entry.size, 64u * 8) << name;
}

TEST(ScanDescriptorTest, ARebuildReplacesEveryEntry)
{
    ScanDescriptorCyclone3 layout;
    ASSERT_EQ(layout.buildFrom(Inputs(16, {0, 5})), 0);
    // The same object is built a second time; leftovers of AI0 or AI5 would raise the count above
    // 1.
    ASSERT_EQ(layout.buildFrom(Inputs(16, {1})), 0);
    ASSERT_EQ(layout.getEntries().size(), 1u);
    EXPECT_EQ(Offset(layout, "AI1"), 16u);
    layout.clear();
    EXPECT_TRUE(layout.getEntries().empty());
}

TEST(ScanDescriptorTest, EntriesAndTheirBitFields)
{
    // The mask is relative to the 32-bit word that holds the value: offset 48 is bit 16 of its
    // word, so 16 bits give 0xFFFF0000, and offset 37 is bit 5, so one bit gives 0x20. Size 32 is
    // the edge case where the mask must cover the full word.
    const struct {
        uint32_t offset, size;
        uint64_t mask;
    } cases[] = {{0, 16, 0xFFFF}, {48, 16, 0xFFFF0000}, {8, 24, 0xFFFFFF00}, {32, 32, 0xFFFFFFFF}, {37, 1, 0x20}};
    for (const auto& c : cases) {
        ScanDescriptorEntry entry;
        entry.type = SCAN_ENTRY_ANALOG;
        entry.name = "AI0";
        entry.offset = c.offset;
        entry.size = c.size;
        const SampleField field = entry.getBitField();
        EXPECT_EQ(field.mask, c.mask) << c.offset << "/" << c.size;
        // Unlike the mask, the position stays counted from the start of the scan.
        EXPECT_EQ(field.bitPosition, c.offset);
        EXPECT_EQ(field.width, c.size);
        // The entry alone does not determine a slot, so the field comes back with -1 and is valid
        // all the same.
        EXPECT_EQ(field.slot, -1);
        EXPECT_TRUE(field.IsValid());
        EXPECT_TRUE(entry.isValid());
    }
    ScanDescriptorEntry empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.getBitField().IsValid());
    // Size 0 is accepted when there is a sub-entry, the form a counter with only its sub-value
    // has. The type SCAN_ENTRY_INVALID overrides that.
    ScanDescriptorEntry subOnly;
    subOnly.name = "CNT0";
    subOnly.subEntries.resize(1);
    EXPECT_TRUE(subOnly.isValid());
    subOnly.type = SCAN_ENTRY_INVALID;
    EXPECT_FALSE(subOnly.isValid());
}

TEST(ScanDescriptorTest, ChannelXmlOfBothVersions)
{
    ScanDescriptorCyclone3 layout;
    ScanLayoutInputs inputs = Inputs(24, {0});
    inputs.counters = {{false, true}};
    ASSERT_EQ(layout.buildFrom(inputs), 0);
    const ScanDescriptorEntry& ai = layout.getChannel("AI0");
    // The same entry, stored at bit 8, is written with offset 0 in version 1 and with its stored
    // offset in version 2.
    EXPECT_EQ(ScanDescriptorData::toXmlString(ai, 1),
              "<Channel type=\"Analog\" index=\"0\" name=\"AI0\"><Sample offset=\"0\" size=\"24\"/></Channel>");
    EXPECT_EQ(ScanDescriptorData::toXmlString(ai, 2),
              "<Channel type=\"Analog\" index=\"0\" name=\"AI0\"><Sample offset=\"8\" size=\"24\"/></Channel>");
    // The primary value is unused, so no Sample is written for it; the sub-value starts at 32,
    // after the word of AI0.
    EXPECT_EQ(ScanDescriptorData::toXmlString(layout.getChannel("CNT0"), 2),
              "<Channel type=\"Counter\" index=\"0\" name=\"CNT0\"><Sample subchannel=\"Counter/Sub\" offset=\"32\" "
              "size=\"32\"/></Channel>");
    // A type without a name of its own still yields an element, marked Unknown.
    ScanDescriptorEntry unknown;
    unknown.type = 6;
    unknown.name = "X";
    unknown.size = 1;
    EXPECT_NE(ScanDescriptorData::toXmlString(unknown, 2).find("type=\"Unknown\""), std::string::npos);
}

TEST(ScanDescriptorTest, DocumentOfABoard)
{
    // Text already in out must be replaced, not appended to.
    std::string out = "kept?";
    // The scan size goes in as bytes and comes out as bits: 12 * 8 = 96. The board number becomes
    // part of an element name, and the channel text is inserted unchanged.
    ScanDescriptor::toXmlString(3, 12, "<Channel/>", out, "2");
    EXPECT_EQ(out, "<?xml version=\"1.0\" ?><ScanDescriptor><BoardId3><ScanDescription version=\"2\" scan_size=\"96\" "
                   "byte_order=\"little_endian\" unit=\"bit\"><Channel/></ScanDescription></BoardId3></ScanDescriptor>");
}

class ScanDescriptorOfBoardTest : public BoardRecordsTest {
protected:
    // Boards are reached through the manager, so its instance must exist before getBoardAt is
    // called.
    void SetUp() override { OrvanBoardMgr::CreateInstance(); }
    void TearDown() override
    {
        // The manager goes first, because the test attaches one of its boards to a record in
        // BoardProps; the base class tears down only afterwards.
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
};

TEST_F(ScanDescriptorOfBoardTest, TheBoardsRecordAndBufferSettingsAreTheInputs)
{
    BOARD_PROP& record = BoardProps[0];
    record.AcqProp.ResolutionAI = 16;
    // The hardware count bounds the flags: with 4 channels ai[1] gets through and ai[5] is
    // dropped, although both are marked as used.
    record.hwChannelCount[KIND_AI] = 4;
    record.hwChannelCount[KIND_CNT] = 1;
    record.hwChannelCount[KIND_BOARDCNT] = 5;  // only one board counter is kept in the record
    record.hwChannelCount[KIND_DI] = 100;      // more than the record holds
    record.channels.ai[1].Used = 1;
    record.channels.ai[5].Used = 1;            // beyond the hardware's channels
    record.channels.cnt[0].UsedSub = 1;
    // The board counter lives in the same cnt array as the ordinary counters, in a slot of its
    // own, and comes out as boardCounters[0].
    record.channels.cnt[kBoardCounterSlot].Used = 1;
    record.channels.di[63].Used = 1;
    AcqBufferSettings settings;
    // The scan size in bytes comes from this pair: 2 * 10 = 20.
    settings.pairs[0][0] = 2;
    settings.pairs[0][1] = 10;
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
    board->attach(0, &record);
    board->setAcqBufferSettings(settings);

    const ScanLayoutInputs inputs = ScanLayoutInputs::OfBoard(0);
    EXPECT_EQ(inputs.aiSampleWidth, 16u);
    EXPECT_EQ(inputs.aiUsed, (std::vector<bool>{false, true, false, false}));
    ASSERT_EQ(inputs.counters.size(), 1u);
    EXPECT_TRUE(inputs.counters[0].sub);
    ASSERT_EQ(inputs.boardCounters.size(), 1u);
    EXPECT_TRUE(inputs.boardCounters[0].primary);
    EXPECT_EQ(inputs.diUsed.size(), 64u);
    EXPECT_EQ(inputs.scanBytes, 20u);
    // Board number 129 gives inputs without channels instead of a failure.
    EXPECT_TRUE(ScanLayoutInputs::OfBoard(129).aiUsed.empty());

    // The descriptor is handed over empty and the board fills it from the inputs checked above:
    // AI1, 16 bits wide, is the upper half of the first word.
    board->setScanDescriptor(std::make_shared<ScanDescriptorCyclone3>());
    EXPECT_EQ(board->getScanDescriptorCheck(), 0);
    EXPECT_EQ(board->getScanDescriptor()->getChannel("AI1").offset, 16u);
    EXPECT_EQ(board->getScanDescriptor()->getScanSize(), 20u);
    // With no descriptor set the check answers 1025, where a built layout answers 0.
    board->setScanDescriptor(nullptr);
    EXPECT_EQ(board->getScanDescriptorCheck(), 1025);
}

} // namespace
