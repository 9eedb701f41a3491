/*
 * Checks the calculators that turn the samples of one channel into its results. They write into a
 * shared MeasResults, in the entry that bears the channel's name, and the tests read a copy of
 * that entry back. CalculonSpecialSamples also takes its block size, filter points and trigger
 * level from a shared MeasDetails, and notes there the channels whose first values and trigger it
 * has recorded. Order matters for the phase: the reference channel has to be calculated before the
 * channels that are compared with it, so those tests run whole chains inside one update.
 */
#include "Calculon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The analog chain of one channel in the order the measurement runs it.
struct AnalogChain {
    // The four calculators share one name and so one entry, in which they fill different fields.
    // Phase comes after the minimum, maximum and averages of the same samples.
    AnalogChain(const std::string& name, std::shared_ptr<MeasResults> results, std::shared_ptr<MeasDetails> details)
    {
        calculators.push_back(std::make_shared<CalculonMinMax>(name, results));
        calculators.push_back(std::make_shared<CalculonAvgRms>(name, results));
        calculators.push_back(std::make_shared<CalculonPhase>(name, results));
        calculators.push_back(std::make_shared<CalculonSpecialSamples>(name, results, details));
    }
    // Takes the caller's writer, so that the chains of several channels can run inside a single
    // update.
    void run(MeasResults::Writer& writer, const std::vector<double>& values)
    {
        for (const auto& calculator : calculators)
            calculator->calculate(writer, values);
    }
    std::vector<std::shared_ptr<Calculon>> calculators;
};

class CalculonTest : public ::testing::Test {
protected:
    // Hands out a copy, which stays as it is when a later calculation changes the entry. The tests
    // use it for names that were not added with addChannel, too.
    ChannelData entry(const std::string& name)
    {
        ChannelData data;
        results->update([&](MeasResults::Writer& w) { data = w.entry(name); });
        return data;
    }

    std::shared_ptr<MeasResults> results = std::make_shared<MeasResults>();
    std::shared_ptr<MeasDetails> details = std::make_shared<MeasDetails>();
};

TEST_F(CalculonTest, MinMaxAndAverages)
{
    struct Row {
        const char* name;
        std::vector<double> values;
        double min, max, avg, avg2, acrms, rms;
    };
    const double nan = std::nan("");
    // The spread is divided by the number of values, not by one less: for 1 2 3 4 the squares of
    // the deviations add up to 5, so ACRMS is the root of 5 / 4, and RMS the root of 30 / 4. With
    // no value MIN, MAX and AVG are 0, while the other three are NaN.
    const std::vector<Row> rows = {
        {"1 2 3 4", {1, 2, 3, 4}, 1, 4, 2.5, 2.5, std::sqrt(1.25), std::sqrt(7.5)},
        {"no value", {}, 0, 0, 0, nan, nan, nan},
        {"one value", {-3}, -3, -3, -3, -3, 0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CalculonMinMax(row.name, results).calculate(row.values);
        CalculonAvgRms(row.name, results).calculate(row.values);
        const ChannelResults r = entry(row.name).results;
        EXPECT_EQ(r.MIN, row.min);
        EXPECT_EQ(r.MAX, row.max);
        EXPECT_DOUBLE_EQ(r.AVG, row.avg);
        // NaN is not equal even to itself, so it needs a check of its own.
        for (const auto& [got, want] : {std::pair{r.AVG2, row.avg2}, {r.ACRMS, row.acrms}, {r.RMS, row.rms}}) {
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << got;
            else
                EXPECT_NEAR(got, want, 1e-12);
        }
    }
}

TEST_F(CalculonTest, WelfordKeepsTheDigitsOfASmallSpreadFarFromZero)
{
    // The squares are near 1e12 and the variance is near 1e-6, a ratio of 1e18. A double carries
    // about 16 digits, so subtracting the squared mean from the mean square would lose the spread
    // entirely.
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 1e-3);
    std::vector<double> values;
    for (int i = 0; i < 10000; ++i)
        values.push_back(1e6 + noise(random));
    CalculonAvgRms("AI0", results).calculate(values);

    // The reference takes two passes in long double: the mean first, then the deviations from it.
    // This avoids the subtraction of two large numbers.
    long double sum = 0;
    for (const double v : values)
        sum += v;
    const long double mean = sum / values.size();
    long double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    const long double acrms = std::sqrt(squares / values.size());
    const long double rms = std::sqrt(squares / values.size() + mean * mean);

    const ChannelResults r = entry("AI0").results;
    EXPECT_NEAR(r.AVG, static_cast<double>(mean), 1e-9 * static_cast<double>(mean));
    // The tolerance is relative: at a spread of about 1e-3 it allows an error of about 1e-12.
    EXPECT_NEAR(r.ACRMS, static_cast<double>(acrms), 1e-9 * static_cast<double>(acrms));
    EXPECT_NEAR(r.RMS, static_cast<double>(rms), 1e-9 * static_cast<double>(rms));
}

TEST_F(CalculonTest, SpecialSamplesFilterValuesActualsFirstsAndTrigger)
{
    details->blockSize = 100;
    details->averageBlockCount = 1;
    details->filterPoints = 5;
    details->filterTrigger = 0.5;
    std::vector<double> values(100);
    // The values rise from 1 to 30 and then drop, so index 30 is the first one below the trigger
    // level.
    for (int i = 0; i < 100; ++i)
        values[i] = i < 30 ? 1.0 + i : 0.25; // falls below 0.5 at index 30
    CalculonSpecialSamples samples("AI0", results, details);
    samples.calculate(values);

    ChannelData data = entry("AI0");
    // Five points over 100 values are 100 / 4 = 25 apart. The fifth would fall on index 100, so
    // the last value, 99, is taken.
    EXPECT_EQ(data.filterValues, (std::vector<double>{values[0], values[25], values[50], values[75], values[99]}));
    EXPECT_EQ(data.results.ACT, 0.25);
    // DIFF1_actual is the first value of the set and DIFF2_actual the last. The first set also
    // stores this pair as the firsts.
    EXPECT_EQ(data.results.DIFF1_actual, 1.0);
    EXPECT_EQ(data.results.DIFF2_actual, 0.25);
    EXPECT_EQ(data.results.DIFF1_first, 1.0);
    EXPECT_EQ(data.results.DIFF2_first, 0.25);
    EXPECT_EQ(data.results.DIFF1_trigger, 0.25);
    EXPECT_EQ(data.results.DIFF2_trigger, 0.25);
    // Counts the values behind the trigger: index 30 is the 31st value, which leaves 69.
    EXPECT_EQ(data.results.DIFF_length, 100u - 31u);
    // The channel's name in these lists stands for a recorded trigger and recorded firsts.
    EXPECT_EQ(details->triggerList, std::vector<std::string>{"AI0"});
    EXPECT_EQ(details->firstValues, std::vector<std::string>{"AI0"});

    // A second set: firsts and trigger stay; P = 1 keeps the filter values.
    details->filterPoints = 1;
    // ACT follows the new set, while the recorded values must not turn into 7.
    const std::vector<double> other(100, 7.0);
    samples.calculate(other);
    data = entry("AI0");
    EXPECT_EQ(data.filterValues.size(), 5u);
    EXPECT_EQ(data.results.ACT, 7.0);
    EXPECT_EQ(data.results.DIFF1_first, 1.0);
    EXPECT_EQ(data.results.DIFF2_first, 0.25);
    EXPECT_EQ(data.results.DIFF_length, 69u);
}

TEST_F(CalculonTest, TriggerOnlyInTheFirstHalfOfTheLastBlock)
{
    // The first value below the level at position i of the last block is
    // recorded only for i < B / 2 (integer division); later, nothing is
    // recorded and the next set is searched again.
    const struct {
        // With B = 101 the half is 50, so position 49 is recorded and 50 is not, the same limit as
        // for B = 100.
        int64_t blockSize;
        int64_t position; // in the last block
        bool recorded;
    } cases[] = {
        {100, 0, true},  {100, 30, true},  {100, 49, true}, {100, 50, false},
        {100, 60, false}, {100, 99, false}, {101, 49, true}, {101, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "B = " << c.blockSize << ", i = " << c.position);
        // Fresh details give each case empty lists. The results are shared by the cases, which is
        // why the name below carries block size and position.
        details = std::make_shared<MeasDetails>();
        details->blockSize = c.blockSize;
        details->averageBlockCount = 2; // the last block starts at B
        details->filterTrigger = 0.5;
        const auto total = static_cast<size_t>(2 * c.blockSize);
        std::vector<double> values(total, 1.0);
        values[10] = 0.0; // in the first block: not searched
        values[static_cast<size_t>(c.blockSize + c.position)] = 0.1;
        const std::string name = "AI" + std::to_string(c.blockSize) + "_" + std::to_string(c.position);
        CalculonSpecialSamples samples(name, results, details);
        samples.calculate(values);
        const ChannelResults r = entry(name).results;
        EXPECT_EQ(details->triggerList.size(), c.recorded ? 1u : 0u);
        // The position counts from the start of the last block and the total covers both blocks: B
        // = 100 and i = 30 give 200 - 30 - 1 = 169.
        EXPECT_EQ(r.DIFF_length, c.recorded ? static_cast<uint32_t>(total - static_cast<size_t>(c.position) - 1) : 0u);
        EXPECT_EQ(r.DIFF1_trigger, c.recorded ? 0.1 : 0.0);
        if (c.recorded)
            continue;
        // Not recorded: the next set is searched again.
        std::vector<double> early(total, 1.0);
        // The same calculator gets a set with the drop at position 30, inside the first half, and
        // now records it.
        early[static_cast<size_t>(c.blockSize + 30)] = 0.2;
        samples.calculate(early);
        EXPECT_EQ(entry(name).results.DIFF1_trigger, 0.2);
        EXPECT_EQ(entry(name).results.DIFF_length, static_cast<uint32_t>(total - 31));
    }
}

TEST_F(CalculonTest, TooFewValuesWriteNothing)
{
    details->blockSize = 100;
    // Known values are put in beforehand, so that an unwanted write would show.
    results->update([](MeasResults::Writer& w) { w.entry("AI0").results.ACT = 42; w.entry("CNT0").results.ACT = 43; });
    // 99 values are one short of a block.
    CalculonSpecialSamples("AI0", results, details).calculate(std::vector<double>(99, 1.0));
    CalculonSpecialSamples("AI0", results, details).calculate({});
    CalculonCNT("CNT0", results).calculate({});
    CalculonDI("DI0", results, 8).calculate({});
    CalculonPhase("AI0", results).calculate({});
    EXPECT_EQ(entry("AI0").results.ACT, 42);
    EXPECT_EQ(entry("CNT0").results.ACT, 43);
    // A set that is too short must not mark the channel either, or the next full set would no
    // longer store its firsts. The empty phase buffer likewise shows that no reference was kept.
    EXPECT_TRUE(details->firstValues.empty());
    EXPECT_TRUE(results->phaseBuffer1().empty());
}

TEST_F(CalculonTest, CounterAndDigitalGroup)
{
    // Eleven values from 100 to 200; the counter keeps the first, the last and the last again as
    // ACT.
    std::vector<double> counter;
    for (int v = 100; v <= 200; v += 10)
        counter.push_back(v);
    CalculonCNT("CNT0", results).calculate(counter);
    const ChannelResults c = entry("CNT0").results;
    EXPECT_EQ(c.DIFF1_actual, 100);
    EXPECT_EQ(c.DIFF2_actual, 200);
    EXPECT_EQ(c.ACT, 200);

    // Group 1 with four inputs covers DI4 to DI7, from 1 x 4 + 0 to 1 x 4 + 3.
    CalculonDI group("DI1", results, 4);
    EXPECT_EQ(group.groupIndex(), 1);
    // 0x5 is 0101 and 0xA is 1010, so each input is 1 in three of the six samples. That gives a
    // mean of 0.5 and, with deviations of 0.5 throughout, an ACRMS of 0.5. ACT of the group is the
    // last sample, not split into bits.
    group.calculate({0x5, 0xA, 0x5, 0xA, 0x5, 0xA});
    EXPECT_EQ(entry("DI1").results.ACT, 0xA);
    for (const char* input : {"DI4", "DI5", "DI6", "DI7"}) {
        SCOPED_TRACE(input);
        EXPECT_DOUBLE_EQ(entry(input).results.AVG, 0.5);
        EXPECT_DOUBLE_EQ(entry(input).results.ACRMS, 0.5);
    }
    // The index is the number inside the name, whatever letters stand around it; -1 stands for a
    // name without one.
    EXPECT_EQ(CalculonDI("Group", results, 8).groupIndex(), -1);
    EXPECT_EQ(CalculonDI("Port12x", results, 8).groupIndex(), 12);
}

TEST_F(CalculonTest, PhaseAgainstTheReference)
{
    const int n = 1000;
    const double pi = std::acos(-1.0);
    // Ten periods in 1000 samples make 100 samples per period, or 3.6 degrees per sample. The
    // tolerance of 0.5 below is thus finer than a shift by one sample. The offset of 2 must not
    // influence the phase.
    const auto sine = [&](double shiftDegrees) {
        std::vector<double> values(n);
        for (int i = 0; i < n; ++i)
            values[i] = 2.0 + std::sin(2 * pi * 10 * i / n + shiftDegrees * pi / 180);
        return values;
    };
    details->blockSize = n;
    results->addChannel("AI0");
    results->addChannel("AI1");
    results->addChannel("AI2");

    // Before any reference set a channel keeps its PHASE.
    results->update([](MeasResults::Writer& w) { w.entry("AI2").results.PHASE = 33; });
    AnalogChain ai2("AI2", results, details);
    // AI0, the reference, has not been calculated yet, so there is nothing to compare with and the
    // 33 must stay.
    results->update([&](MeasResults::Writer& w) { ai2.run(w, sine(45)); });
    EXPECT_EQ(entry("AI2").results.PHASE, 33);

    AnalogChain ai0("AI0", results, details);
    AnalogChain ai1("AI1", results, details);
    for (const double shift : {90.0, -90.0, 60.0}) {
        SCOPED_TRACE(shift);
        // The reference runs first within the update, so AI1 is compared with samples of the same
        // round. A positive phase means that the channel leads.
        results->update([&](MeasResults::Writer& w) {
            ai0.run(w, sine(0));
            ai1.run(w, sine(shift));
        });
        EXPECT_EQ(entry("AI0").results.PHASE, 0);
        EXPECT_NEAR(entry("AI1").results.PHASE, shift, 0.5);
    }
}

TEST_F(CalculonTest, ConstantChannelsGiveNaNPhase)
{
    details->blockSize = 10;
    results->addChannel("AI0");
    AnalogChain ai0("AI0", results, details);
    AnalogChain ai1("AI1", results, details);
    std::vector<double> ramp;
    for (int i = 0; i < 10; ++i)
        ramp.push_back(i);
    // A constant signal has no alternating part, so no phase can be derived, whichever side it is
    // on. NaN says so, where a 0 would read as a channel in step with the reference.
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> cases = {
        {std::vector<double>(10, 3.0), ramp}, // constant reference
        {ramp, std::vector<double>(10, 3.0)}, // constant channel
        {std::vector<double>(10, 0.0), std::vector<double>(10, 0.0)},
    };
    for (const auto& [reference, channel] : cases) {
        results->update([&](MeasResults::Writer& w) {
            ai0.run(w, reference);
            ai1.run(w, channel);
        });
        EXPECT_TRUE(std::isnan(entry("AI1").results.PHASE)) << entry("AI1").results.PHASE;
    }
}

TEST(ResultKinds, TheTwelveTextsExactly)
{
    // The texts are matched whole and with their case: "act" and "ACT " with a trailing space are
    // refused. DIFF_LENGTH is no kind, although the results have a field DIFF_length.
    for (const char* kind : {"ACT", "MIN", "MAX", "AVG", "AVG2", "ACRMS", "RMS", "PHASE", "DIFF_FIRST", "DIFF", "TRIG", "FILT"})
        EXPECT_TRUE(isResultKind(kind)) << kind;
    for (const char* other : {"act", "Act", "", "DIFF_LENGTH", "ACT ", "FILTER"})
        EXPECT_FALSE(isResultKind(other)) << other;
}

} // namespace
