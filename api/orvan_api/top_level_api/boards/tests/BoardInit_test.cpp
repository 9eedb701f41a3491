/*
 * Brings boards up against a recorded transport and compares the transcript of bus selections,
 * transfers, register accesses and waits with expected lists. A test describes a board in the
 * global BoardProps table, empties the transcript, runs InitBoardHighLevel or a model's own
 * function, then checks the result code and the transcript. Records and the transport's failure
 * settings are shared state, so describing and emptying have to come before the run. The last test
 * uses the board simulator instead and measures elapsed simulated milliseconds.
 */
#include "BoardInit.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "../../tests/board_traffic_fixture.h"
#include "../../../tests/unit_support/simulated_boards.h"
#include "Registers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;

// Rows fill this by position and leave out trailing zeros: {"ORVAN-CNT", 0, 2} is a board with two
// CNT channels and nothing else. Reordering the fields would silently change the meaning of the
// rows.
struct Model {
    const char* name;
    uint32_t ai = 0, cnt = 0, can = 0, uart = 0;
    int32_t modelId = 0;
};

class BoardInitTest : public BoardTrafficTest {
protected:
    // Overwrites only the fields below; everything else in the record keeps what an earlier case
    // left there. Of the property counts only the AI one is set.
    static void Describe(int b, const Model& m)
    {
        BOARD_PROP& record = BoardProps[b];
        SetBoardName(record, m.name);
        record.identity.baseModelId = m.modelId;
        record.hwChannelCount[KIND_AI] = record.propChannelCount[KIND_AI] = m.ai;
        record.hwChannelCount[KIND_CNT] = m.cnt;
        record.hwChannelCount[KIND_CAN] = m.can;
        record.hwChannelCount[KIND_UART] = m.uart;
        // InitBoardHighLevel answers ERR_BOARD_NOT_OPEN for a closed record, so a case about
        // closed boards clears this after describing.
        record.open = 1;
    }
    // Taking the transcript also empties it, so a bare call before a run discards what was
    // recorded so far.
    static Lines Traffic() { return BoardTraffic::Take(); }
};

// Expected ahead of the model's own transfers, even for a name that no model matches. The first
// byte after W or R is the I2C address byte, even for writing and odd for reading, as 70 and 71
// for one device.
const Lines kGeneric = {"bus 04000000", "bus 04000000", "W 78 03 00", "W 78 02 00", "bus 04000000",
                        "W 78 01 FF",   "bus 04000000", "W 74 03 1F", "W 74 02 00"};
// Kept apart from kGeneric because some boards go without it, such as the ORVAN-5202-dLV and
// ORVAN-5220-POWER rows.
const Lines kLM73 = {"bus 04000000", "W 92 01 50"};

Lines Join(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The direction and start word of a low-voltage channel's TCA6424.
Lines LvChannel(const char* bus) { return {bus, "W 44 8C 00 00 00", bus, "W 44 84 00 00 01"}; }

// A prefix match would be wrong here: ORVAN-3120-LV and ORVAN-3120-LV-6-L1B have different
// functions, and one trailing blank or letter must already give a null function.
TEST_F(BoardInitTest, ModelLookupComparesWholeNamesIgnoringCase)
{
    const struct {
        const char* name;
        InitFunc expected;
    } cases[] = {{"orvan-di64", &InitOrvan_DIO64},
                 {"ORVAN-DI", &InitOrvan_DI48},
                 {"ORVAN-DI64X", nullptr},
                 {"ORVAN-3120-LV-6-L1B", &InitOrvan_3120LV_L1B},
                 {"orvan-3120-lv", &InitOrvan_3120LV},
                 {"ORVAN-3120-LV ", nullptr},
                 {"ORVAN-7400-dSTG", &InitOrvan_7402dSTG},
                 {"ORVAN-7400-dSTG-OEM", &InitOrvan_7402dSTG},
                 {"ORVAN-7400-dSTG-X", nullptr},
                 {"ORVAN-DIO", &InitOrvan_DI48},
                 {"ORVAN-VGPS", &InitOrvanBase},
                 {"", nullptr},
                 {nullptr, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(_get_InitFunc(c.name), c.expected) << (c.name ? c.name : "(null)");
}

// Every model kind writes its sequence in order; the CAN back end follows,
// and the UART back end only on a board with UART channels.
TEST_F(BoardInitTest, ModelSequencesWriteTheirTransfersInOrder)
{
    // Result and transcript are checked independently: rows with ERR_TARGET_UNKNOWN still expect
    // the transcript to run on to the "can" entry, so a failing trim must not cut off the CAN
    // set-up. That entry carries the described number of CAN channels, "can 2" for the ORVAN-CAN
    // row.
    const struct {
        Model model;
        int32_t result;
        Lines traffic;
    } cases[] = {
        {{"ORVAN-3120-LV", 2},
         ERR_TARGET_UNKNOWN,  // the (last) trims of a board without property document
         Join({kGeneric, kLM73, {"reg 140 00100000", "wait 75", "wait 75"}, LvChannel("bus 00010000"),
               LvChannel("bus 00020000"), {"can 0"}})},
        {{"ORVAN-3120-LV-6-L1B", 1},
         ERR_TARGET_UNKNOWN,
         Join({kGeneric, kLM73, {"reg 140 00100000", "wait 150"}, LvChannel("bus 00010000"),
               {"bus 08000000", "W 72 03 00", "W 72 02 00", "bus 08000000", "W 72 01 00", "bus 08000000",
                "W 76 03 00", "W 76 02 00", "bus 08000000", "W 76 01 00", "wait 10", "bus 08000000", "W 76 01 3F",
                "wait 10", "bus 08000000", "W 76 01 00", "bus 08000000", "W 94 40 1F E0", "bus 08000000",
                "W 94 80 00 10", "can 0"}})},
        {{"ORVAN-5202-dLV", 16, 0, 0, 1},
         ERR_NONE,
         Join({kGeneric,
               {"bus 00010000", "W 44 8C 00 00 00", "bus 00010000", "W 44 84 FF FF 10", "wait 10", "bus 00010000",
                "W 44 84 00 00 00", "wait 10", "bus 00020000", "W 90 01 60 A0", "bus 00010000", "W 44 84 00 00 40",
                "can 0", "uart"}})},
        {{"ORVAN-BASE"},
         ERR_NONE,
         Join({kGeneric, kLM73,
               {"bus 08000000", "bus 08000000", "W 70 03 00", "W 70 02 00", "bus 08000000", "W 70 01 FF",
                "can 0"}})},
        {{"ORVAN-CNT", 0, 2},
         ERR_NONE,
         Join({kGeneric, kLM73,
               {"bus 00010000", "W 18 27 00 00", "bus 00020000", "W 18 27 00 00", "bus 00010000", "W 18 3F 00 01",
                "bus 00020000", "W 18 3F 00 01", "bus 04000000", "bus 04000000", "W 7C 03 00", "W 7C 02 00",
                "can 0"}})},
        {{"orvan-di64"},
         ERR_NONE,
         Join({kGeneric, kLM73, {"bus 04000000", "W 74 01 C0", "bus 04000000", "bus 04000000", "W 74 01 C0", "can 0"}})},
        {{"ORVAN-DI"}, ERR_NONE, Join({kGeneric, kLM73, {"can 0"}})},
        {{"ORVAN-CAN", 0, 0, 2},
         ERR_NONE,
         Join({kGeneric, kLM73, {"bus 04000000", "bus 04000000", "W 76 03 00", "W 76 02 00", "can 2"}})},
        {{"ORVAN-7402-V", 2},
         ERR_NONE,
         Join({kGeneric, kLM73,
               {"read 7C", "reg 7C 00000020", "read 204", "reg 204 00170000", "read 204", "reg 200 00000014",
                "read 204", "reg 204 1017FFFF", "wait 2", "read 204", "reg 200 00000034", "read 204",
                "reg 204 1017FFFF", "read 7C", "reg 7C 00000000", "can 0"}})},
        {{"ORVAN-5220-POWER", 8},
         ERR_TARGET_UNKNOWN,  // the trims end the work on each channel
         Join({kGeneric,
               {"bus 00040000", "W E0 08", "bus 00040000", "W 44 8C 00 00 F0", "bus 00040000", "W E0 04",
                "bus 00040000", "W 44 8C 00 00 F0", "bus 00040000", "W E0 02", "bus 00040000", "W 44 8C 00 00 F0",
                "bus 00040000", "W E0 01", "bus 00040000", "W 44 8C 00 00 F0", "bus 00020000", "W 90 01 60 A0",
                "can 0"}})},
    };
    for (const auto& c : cases) {
        Describe(0, c.model);
        Traffic();
        EXPECT_EQ(InitBoardHighLevel(0), c.result) << c.model.name;
        // ElementsAreArray compares length and order too, so one additional or swapped transfer
        // fails the row.
        EXPECT_THAT(Traffic(), ElementsAreArray(c.traffic)) << c.model.name;
    }
}

// The expander words of the 7402-MULTI channels around the ADC reset.
Lines MultiResetWords(const char* a0, const char* a1, const char* b0, const char* b1)
{
    // a0 and a1 go out before register 7C is touched, b0 and b1 while it holds 80000020. The list
    // ends with the final zero and no wait, because only the standard sequence pauses afterwards
    // ("wait 20" in std).
    return {"bus 00010000", a0, "bus 00020000", a1, "read 7C", "reg 7C 00000020", "wait 10", "reg 7C 80000020",
            "bus 00010000", b0, "bus 00020000", b1, "reg 7C 80000000", "wait 10", "reg 7C 00000000"};
}

// The three boards share one name, so the base model id alone decides which sequence runs.
TEST_F(BoardInitTest, MultiFunctionBoardsByBaseModel)
{
    const Lines head = Join({kGeneric, kLM73, {"reg 140 00100000", "wait 75", "wait 75"}});
    const Lines std = Join(
        {head,
         {"bus 00010000", "W 44 8C 00 00 00", "bus 00010000", "W 70 03 00", "W 70 02 00", "bus 00010000",
          "W 70 01 00", "wait 20", "bus 00010000", "W 70 01 01", "wait 20", "bus 00010000", "W 70 01 02", "wait 20",
          "bus 00010000", "W 70 01 00", "wait 20", "bus 00020000", "W 44 8C 00 00 00", "wait 10"},
         MultiResetWords("W 44 84 00 84 00", "W 44 84 00 84 00", "W 44 84 00 00 10", "W 44 84 00 00 10"),
         {"wait 20", "bus 00010000", "W 1E 27 00 00", "bus 00020000", "W 1E 27 00 00", "bus 00010000",
          "W 70 03 F0", "W 70 02 00", "bus 04000000", "W 70 03 00", "W 70 02 00", "bus 04000000", "W 70 01 FF",
          "bus 04000000", "W 72 03 00", "W 72 02 00", "bus 04000000", "W 72 01 FF", "bus 04000000", "W 76 03 00",
          "W 76 02 00", "bus 04000000", "W 76 01 FF"},
         // The range expander's read-modify-write of each channel; its
         // results count like the other steps'.
         {"bus 04000000", "W 70 01", "R 71 ??", "bus 04000000", "W 70 01 01", "bus 04000000", "W 72 01", "R 73 ??",
          "bus 04000000", "W 72 01 01", "can 1"}});
    // Unlike std, this variant sets up both expanders together, writes other words before the
    // reset and ends after the two W 1E transfers.
    const Lines custA =
        Join({head,
              {"bus 00010000", "W 44 8C 00 00 00", "bus 00020000", "W 44 8C 00 00 00", "wait 10"},
              MultiResetWords("W 44 84 04 84 C0", "W 44 84 04 84 C0", "W 44 84 00 00 10", "W 44 84 00 00 10"),
              {"bus 00010000", "W 1E 27 00 00", "bus 00020000", "W 1E 27 00 00"}});
    Describe(0, {"ORVAN-7402-MULTI", 2, 0, 1, 0, 0x2000003});
    Traffic();
    EXPECT_EQ(InitBoardHighLevel(0), ERR_TARGET_UNKNOWN) << "the (last) CMR step of a board without property document";
    EXPECT_THAT(Traffic(), ElementsAreArray(std));

    Describe(0, {"ORVAN-7402-MULTI", 2, 0, 0, 0, 0x2105202});
    Traffic();
    EXPECT_EQ(InitBoardHighLevel(0), ERR_TARGET_UNKNOWN);
    EXPECT_THAT(Traffic(), ElementsAreArray(Join({custA, {"can 0"}})));

    // An id the model function does not support ends in an error, yet CAN and UART are still set
    // up. An unknown board name, in contrast, stops before both.
    Describe(0, {"ORVAN-7402-MULTI", 2, 0, 1, 1, 0x2000005});
    Traffic();
    EXPECT_EQ(InitBoardHighLevel(0), ERR_INTERNAL_ERROR);
    EXPECT_THAT(Traffic(), ElementsAreArray(Join({kGeneric, {"can 1", "uart"}})))
        << "nothing written by the model function; CAN and UART still set up";
}

TEST_F(BoardInitTest, RangeExpanderFailuresAreNotReportedAsSuccess)
{
    Describe(0, {"ORVAN-7402-MULTI", 1, 0, 0, 0, 0x2000003});
    // Stays in force until changed, so the direct expander call below fails in the same way as the
    // one within the bring-up.
    BoardTraffic::State().failAddressByte = 0x71;  // the range expander's read on bus 10
    const int32_t rc = InitBoardHighLevel(0);
    const int32_t expander = I2C_SetExpanderChannelBits(0, 0, 1, 0);
    // Without this check a swallowed failure could pass, as both codes would then be 0. The
    // expander's code also has to win over the ERR_TARGET_UNKNOWN that this base model gives when
    // the transfers succeed.
    EXPECT_GT(expander, 0);
    EXPECT_EQ(rc, expander);
}

TEST_F(BoardInitTest, UnknownAndClosedBoards)
{
    // One CAN and one UART channel are described so that their absence from the transcript proves
    // the early end, not merely a board without such channels.
    Describe(0, {"ORVAN-DI64X", 0, 0, 1, 1});
    EXPECT_EQ(InitBoardHighLevel(0), ERR_BOARD_INIT_FAIL);
    EXPECT_THAT(Traffic(), ElementsAreArray(kGeneric)) << "no CAN or UART set-up";

    Describe(1, {"ORVAN-DI64", 0, 0, 1, 1});
    BoardProps[1].open = 0;
    EXPECT_EQ(InitBoardHighLevel(1), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(InitBoardHighLevel(5), ERR_BOARD_NO_NOT_VALID);
    EXPECT_TRUE(Traffic().empty());
}

TEST_F(BoardInitTest, AdcResetKeepsTheShadowWordsWithBit20Set)
{
    Describe(0, {"ORVAN-7402-MULTI", 3});
    // No bit, some bits and all bits set. Bit 20 is already set in the second and third word, so
    // only the first one changes, to 0x100000.
    const uint32_t before[] = {0x000000, 0x1234AB, 0xFFFFFF};
    for (int i = 0; i < 3; ++i)
        BoardProps[0].channelStates.ai[i].HwShadow0 = before[i];
    EXPECT_EQ(ADCReset_7402_MULTI_S1().ADCReset(0), ERR_NONE);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BoardProps[0].channelStates.ai[i].HwShadow0, before[i] | 0x100000) << i;
    // Kept in a variable because two checks need it and a second call would return an empty list.
    const Lines traffic = Traffic();
    // 0x1234AB xor 0xC08404 is 0xD2B0AF; clearing bit 20 gives 0xC2B0AF, which goes out lowest
    // byte first as AF B0 C2.
    EXPECT_THAT(traffic, ::testing::Contains("W 44 84 AF B0 C2")) << "0x1234AB toggled by 0xC08404, bit 20 clear";
    EXPECT_EQ(traffic.back(), "reg 7C 00000000") << "the custom variant has no final wait";

    // A failed register access stops the sequence with 100010.
    const struct {
        bool read;
        size_t entries;  // transcript entries up to and including the failed access
    } failures[] = {{true, 7}, {false, 8}};
    // Three channels write three pairs of bus selection and expander word, 6 entries. The first
    // read of 7C is therefore entry 7 and the write after it entry 8.
    for (const auto& f : failures) {
        (f.read ? BoardTraffic::State().failReadAt : BoardTraffic::State().failWriteAt) = 0x7C;
        EXPECT_EQ(ADCReset_7402_MULTI_STD().ADCReset(0), ERR_INTERNAL_ERROR);
        EXPECT_EQ(Traffic().size(), f.entries) << (f.read ? "read" : "write");
        // Without this the read failure of the first row would stop the second row at entry 7 as
        // well.
        BoardTraffic::State().failReadAt = BoardTraffic::State().failWriteAt = ~0u;
    }
}

TEST_F(BoardInitTest, ParallelLowVoltageBoardsKeepTheReferenceWritesApart)
{
    for (int b = 0; b < 2; ++b)
        Describe(b, {"ORVAN-3120-LV", 2});
    std::thread first([] { InitOrvan_3120LV(0); });
    std::thread second([] { InitOrvan_3120LV(1); });
    first.join();
    second.join();
    // Copied only after both joins, when neither thread can still add to the list.
    const std::vector<uint64_t> writes = BoardTraffic::State().refPwmWrites;
    ASSERT_EQ(writes.size(), 2u);
    // Either thread may come first. The times are unsigned, so subtracting the later from the
    // earlier would wrap to a huge gap and pass the check below.
    const uint64_t gap = writes[1] > writes[0] ? writes[1] - writes[0] : writes[0] - writes[1];
    EXPECT_GE(gap, 75u) << "fake times " << writes[0] << " and " << writes[1];
}

TEST(BoardNameParts, ConstructionAndAssignment)
{
    _sBoardNameParts parts("ORVAN-3120", "LV", nullptr, "ORVAN-3120-LV");
    EXPECT_EQ(parts.sFamilyName, "ORVAN-3120");
    EXPECT_EQ(parts.sType, "LV");
    EXPECT_EQ(parts.sConnector, "");
    EXPECT_EQ(parts.sDisplayName, "ORVAN-3120-LV");
    _sBoardNameParts copy;
    copy = parts;
    _sBoardNameParts& self = copy;
    // Assigning an object to itself must leave its strings intact; going through the reference
    // avoids the self-assignment warning some compilers give.
    copy = self;
    EXPECT_EQ(copy.sDisplayName, "ORVAN-3120-LV");
    EXPECT_EQ(copy.sFamilyName, "ORVAN-3120");
}

} // namespace

// Without a clock of the test's own, the pauses of a simulated board's
// bring-up and of its register bit sequences pass on the simulator's clock
// of that board alone; the writes are made all the same.
class SimulatedBringUpTest : public SimulatedBoardsTest {};

TEST_F(SimulatedBringUpTest, PausesOfASimulatedBoardPassOnTheSimulatorsClock)
{
    auto& system = orvan_api_sim::OrvanSystemSim::Instance();
    orvan_api_sim::OrvanBoardSim* sim = system.getBoard(0);
    ASSERT_NE(sim, nullptr);
    BoardProps[0].open = 1;
    const uint64_t before = sim->settledMs();
    InitOrvan_5202_Family(0);
    // Two pauses of 10 ms, like the two "wait 10" entries of the ORVAN-5202-dLV row.
    EXPECT_EQ(sim->settledMs() - before, 20u);

    EXPECT_EQ(Registers_WriteBitSequence(0, 0, 0x40, 0x4, "101", 3), ERR_NONE);
    // Still counted from the first reading, so the three-bit sequence itself takes 29 - 20 = 9 ms.
    EXPECT_EQ(sim->settledMs() - before, 29u);
    EXPECT_EQ(system.getBoard(1)->settledMs(), 0u);
}
