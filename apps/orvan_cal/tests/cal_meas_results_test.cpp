/*
 * Checks the store of measurement results without a device. Values go in through a Writer inside
 * update, set by hand or by the calculators, and come out as the texts that getResult and
 * getFilteredValues build from a channel name and a kind. Further cases cover what a reset and a
 * clear remove and what they keep. The last case runs a writing thread against a reading one to
 * show that one update is seen as a whole.
 */
#include "Calculon.h"
#include "MeasResults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// One record field set to a value, or a channel's filter values.
struct TextRow {
    std::string channel;
    std::string kind;
    std::function<void(ChannelData&)> fill;
    std::string expected;
};

TEST(MeasResultsTexts, EntryAndKindGiveTheStationsText)
{
    // The channel's name picks the format. Digital entries give eight hex digits, so 42480 reads
    // 0000A5F0, and counters give hex without padding, so 1000 reads 3E8. Counter values are cut
    // to whole numbers and wrapped to 32 bits: 80.9 gives 50, which is 80 in hex, and 4294967301
    // gives 5. NaN and infinity count as 0 there, while analog entries print NAN and INF.
    // DIFF_FIRST stays decimal even for a counter, and kinds are case-sensitive.
    const std::vector<TextRow> rows = {
        {"AI0", "ACT", [](ChannelData& d) { d.results.ACT = 0.5; }, "0.5"},
        {"DISCRET0", "ACT", [](ChannelData& d) { d.results.ACT = 255; }, "000000FF"},
        {"DI3", "ACT", [](ChannelData& d) { d.results.ACT = 1; }, "00000001"},
        {"DI1", "ACT", [](ChannelData& d) { d.results.ACT = 42480; }, "0000A5F0"},
        {"CNT1", "ACT", [](ChannelData& d) { d.results.ACT = 1000; }, "3E8"},
        {"CNT1", "ACT", [](ChannelData& d) { d.results.ACT = 500; }, "1F4"},
        {"BoardCNT0", "ACT", [](ChannelData& d) { d.results.ACT = 80.9; }, "50"},
        {"CNT0", "ACT", [](ChannelData& d) { d.results.ACT = -1; }, "FFFFFFFF"},
        {"CNT0", "ACT", [](ChannelData& d) { d.results.ACT = 4294967296.0 + 5; }, "5"},
        {"CNT0", "ACT", [](ChannelData& d) { d.results.ACT = std::nan(""); }, "0"},
        {"CNT0", "ACT", [](ChannelData& d) { d.results.ACT = -HUGE_VAL; }, "0"},
        {"SubCNT0", "DIFF", [](ChannelData& d) { d.results.DIFF1_actual = 16; d.results.DIFF2_actual = 32; }, "10; 20"},
        {"AI3", "DIFF", [](ChannelData& d) { d.results.DIFF1_actual = 1.5; d.results.DIFF2_actual = -0.25; },
         "1.5; -0.25"},
        {"CNT0", "DIFF_FIRST", [](ChannelData& d) { d.results.DIFF1_first = 16; d.results.DIFF2_first = 1e7; },
         "16; 1E+07"},
        {"AI0", "TRIG",
         [](ChannelData& d) { d.results.DIFF1_trigger = 0.001; d.results.DIFF2_trigger = 0.002; d.results.DIFF_length = 512; },
         "0.001;0.002;512"},
        {"AI0", "MIN", [](ChannelData& d) { d.results.MIN = 1234567.0; }, "1.23457E+06"},
        {"AI0", "MAX", [](ChannelData& d) { d.results.MAX = 1500; }, "1500"},
        {"AI0", "AVG", [](ChannelData& d) { d.results.AVG = 0.00001; }, "1E-05"},
        {"AI0", "RMS", [](ChannelData& d) { d.results.RMS = std::nan(""); }, "NAN"},
        {"AI0", "ACRMS", [](ChannelData& d) { d.results.ACRMS = HUGE_VAL; }, "INF"},
        {"AI0", "PHASE", [](ChannelData& d) { d.results.PHASE = -90; }, "-90"},
        {"AI1", "PHASE", [](ChannelData& d) { d.results.PHASE = -HUGE_VAL; }, "-INF"},
        {"AI0", "AVG2", [](ChannelData&) {}, "0"},
        {"AI0", "act", [](ChannelData& d) { d.results.ACT = 1; }, "No result"},
        {"AI0", "FILT", [](ChannelData& d) { d.filterValues = {1, 2}; }, "No result"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel + " " + row.kind);
        // A fresh store for each row keeps the values of an earlier row out of the next text.
        MeasResults store;
        store.update([&](MeasResults::Writer& w) { row.fill(w.entry(row.channel)); });
        EXPECT_EQ(store.getResult(row.channel, row.kind), row.expected);
    }
}

TEST(MeasResultsTexts, FilteredValues)
{
    MeasResults store;
    // Asking the Writer for an entry is enough to create it, so AI1 exists afterwards with no
    // filter values, while AI7 was not named and is unknown.
    store.update([](MeasResults::Writer& w) {
        w.entry("AI0").filterValues = {1, 2.5};
        w.entry("AI1");
    });
    EXPECT_EQ(store.getFilteredValues("AI0"), "1;2.5");
    EXPECT_EQ(store.getFilteredValues("AI1"), "");
    EXPECT_EQ(store.getFilteredValues("AI7"), "No result");
    // Neither text operation creates an entry.
    EXPECT_EQ(store.getResult("AI7", "ACT"), "No result");
    EXPECT_EQ(store.getResult("AI9", "ACT"), "No result");
}

TEST(MeasResultsStore, ResetReferenceAndClear)
{
    MeasResults store;
    // AI2 stands before AI0 on purpose: the reference is the analog channel added first, not the
    // one with the lowest number, and the CNT0 ahead of both is passed over.
    const std::vector<std::string> names = {"CNT0", "AI2", "AI0", "A", "SubCNT0", "BoardCNT0", "SubBoardCNT0", "AI3"};
    for (const auto& name : names)
        store.addChannel(name);
    EXPECT_EQ(store.referenceChannel(), "AI2");
    const auto fillAll = [&] {
        store.update([&](MeasResults::Writer& w) {
            for (const auto& name : names) {
                w.entry(name).results.MIN = 1;
                w.entry(name).filterValues = {3};
            }
        });
    };
    fillAll();
    // 100000 addresses all channels of the kind, and CNT also covers the Sub, Board and SubBoard
    // counters. The entries stay in the store and read 0 after the reset.
    store.resetChannels("CNT", 100000);
    for (const auto& name : names) {
        const bool counter = name.find("CNT") != std::string::npos;
        EXPECT_EQ(store.getResult(name, "MIN"), counter ? "0" : "1") << name;
        EXPECT_EQ(store.getFilteredValues(name), counter ? "" : "3") << name;
    }
    // Filled again so that the next reset starts from non-zero values in all entries; otherwise
    // the counters would still read 0 from the reset before.
    fillAll();
    store.resetChannels("AI", 3);
    for (const auto& name : names)
        EXPECT_EQ(store.getResult(name, "MIN"), name == "AI3" ? "0" : "1") << name;
    store.resetChannels("AI", 9); // no such channel: no change, no entry
    EXPECT_EQ(store.getResult("AI9", "MIN"), "No result");

    store.update([](MeasResults::Writer& w) {
        w.phaseBuffer1() = {1, 2};
        w.phaseBuffer2() = {3};
        w.setResultsAvailable(true);
    });
    EXPECT_TRUE(store.resultsAvailable());
    // Clearing drops the entries, both phase buffers and the flag, but the reference channel
    // survives, and adding AI0 later does not replace it.
    store.clear();
    EXPECT_FALSE(store.resultsAvailable());
    EXPECT_TRUE(store.phaseBuffer1().empty());
    EXPECT_TRUE(store.phaseBuffer2().empty());
    EXPECT_EQ(store.getResult("AI2", "MIN"), "No result");
    EXPECT_EQ(store.referenceChannel(), "AI2");
    store.addChannel("AI0");
    EXPECT_EQ(store.referenceChannel(), "AI2");
    store.setResultsAvailable(true);
    EXPECT_TRUE(store.resultsAvailable());

    MeasResults other;
    other.addChannel("A");
    other.addChannel("CNT0");
    EXPECT_EQ(other.referenceChannel(), "");
}

// The calculators fill the store from one synthetic set, as the
// measurement does, and the station's reads answer from it.
TEST(MeasResultsStore, SyntheticSetAnswersTheStationsReads)
{
    auto store = std::make_shared<MeasResults>();
    auto details = std::make_shared<MeasDetails>();
    details->blockSize = 4;
    details->filterPoints = 3;
    std::vector<std::shared_ptr<Calculon>> ai0 = {
        std::make_shared<CalculonMinMax>("AI0", store), std::make_shared<CalculonAvgRms>("AI0", store),
        std::make_shared<CalculonPhase>("AI0", store), std::make_shared<CalculonSpecialSamples>("AI0", store, details)};
    CalculonCNT cnt1("CNT1", store);
    CalculonDI di1("DI1", store, 4);
    for (const char* name : {"AI0", "CNT1", "DI1"})
        store->addChannel(name);

    // All calculators run inside one update, so the values and the flag that announces them become
    // visible together.
    store->update([&](MeasResults::Writer& w) {
        for (const auto& calculator : ai0)
            calculator->calculate(w, {1, 2, 3, 4});
        cnt1.calculate(w, {1000});
        di1.calculate(w, {0x5, 0xA, 0x5, 0xA});
        w.setResultsAvailable(true);
    });
    EXPECT_TRUE(store->resultsAvailable());
    // The mean square of 1, 2, 3 and 4 is 30 / 4 = 7.5, and its root is 2.73861 at six digits.
    EXPECT_EQ(store->getResult("AI0", "RMS"), "2.73861");
    EXPECT_EQ(store->getResult("AI0", "ACT"), "4");
    EXPECT_EQ(store->getResult("AI0", "PHASE"), "0");
    EXPECT_EQ(store->getResult("CNT1", "ACT"), "3E8");
    // DI5 was not added by name; the calculator of DI1 supplies it. The samples 5, A, 5, A set
    // each of the four low bits in two of four samples, hence 0.5.
    EXPECT_EQ(store->getResult("DI5", "AVG"), "0.5");
    EXPECT_EQ(store->getResult("DI1", "ACT"), "0000000A");
    EXPECT_EQ(store->getFilteredValues("AI0"), "1;3;4");
    EXPECT_EQ(store->getResult("AI9", "ACT"), "No result");
}

// A writer thread writes whole sets (every field of a set holds its number)
// while a reader formats and resets: every text read is one set's.
TEST(MeasResultsStore, ReadersSeeWholeSetsOnly)
{
    MeasResults store;
    store.addChannel("AI0");
    store.addChannel("CNT0");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int set = 1; set <= 20000; ++set) {
            store.update([&](MeasResults::Writer& w) {
                for (const char* name : {"AI0", "CNT0"}) {
                    ChannelResults& r = w.entry(name).results;
                    // One number in all fields makes a mixed set visible in a single text. Up to
                    // 20000 it fits into six digits, so the floating-point fields and the
                    // whole-number length print alike.
                    r.ACT = r.MIN = r.DIFF1_actual = r.DIFF2_actual = r.DIFF1_trigger = r.DIFF2_trigger = set;
                    r.DIFF_length = static_cast<uint32_t>(set);
                }
                w.setResultsAvailable(true);
            });
        }
        done = true;
    });
    int reads = 0;
    int mismatches = 0;
    // At least 100 reads are made even if the writer finishes first.
    while (!done || reads < 100) {
        const std::string trig = store.getResult("AI0", "TRIG");
        const auto first = trig.substr(0, trig.find(';'));
        // A whole set reads like 7;7;7. Before the first set, and after a reset, the fields are
        // equal too, all being 0.
        if (trig != first + ";" + first + ";" + first)
            ++mismatches;
        const std::string diff = store.getResult("CNT0", "DIFF");
        if (diff != diff.substr(0, diff.find(';')) + "; " + diff.substr(0, diff.find(';')))
            ++mismatches;
        const std::string act = store.getResult("AI0", "ACT");
        // Both channels were added before the writer started and a reset keeps the entry, so "No
        // result" counts as a mismatch here.
        if (act.empty() || act == "No result")
            ++mismatches;
        if (++reads % 64 == 0)
            store.resetChannels("CNT", 100000);
        if (reads % 512 == 0)
            store.resetChannels("AI", 0);
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(store.getResult("AI0", "MIN"), "20000");
}

} // namespace
