#pragma once
// The calculators that turn one channel's decoded values of one result set
// into its results record.
//
// calculate(values) writes under the store's lock on its own; the
// measurement runs all calculators of a set inside one MeasResults::update
// and calls calculate(writer, values) there, so a reader never sees half a
// set. A calculator that gets no value (or, where it needs the last block,
// fewer values than the set's blocks) writes nothing, except MinMax and
// AvgRms, whose results for no value are defined.

#include "MeasDetails.h"
#include "MeasResults.h"

#include <memory>
#include <string>
#include <vector>

class Calculon {
public:
    Calculon(std::string name, std::shared_ptr<MeasResults> results);
    virtual ~Calculon() = default;

    void calculate(const std::vector<double>& values);
    virtual void calculate(MeasResults::Writer& writer, const std::vector<double>& values) = 0;

    const std::string& name() const { return m_name; }

protected:
    std::string m_name; // the entry it writes
    std::shared_ptr<MeasResults> m_results;
};

// MIN and MAX; both 0 without values.
class CalculonMinMax : public Calculon {
public:
    using Calculon::Calculon;
    using Calculon::calculate;
    void calculate(MeasResults::Writer& writer, const std::vector<double>& values) override;
};

// AVG (running mean), AVG2 (plain sum over count), RMS and ACRMS from the
// running spread; AVG2, RMS and ACRMS are NaN without values.
class CalculonAvgRms : public Calculon {
public:
    using Calculon::Calculon;
    using Calculon::calculate;
    void calculate(MeasResults::Writer& writer, const std::vector<double>& values) override;
};

// PHASE against the store's reference channel, whose signal and derivative
// it keeps in the phase buffers. Runs after AvgRms of the same set.
class CalculonPhase : public Calculon {
public:
    using Calculon::Calculon;
    using Calculon::calculate;
    void calculate(MeasResults::Writer& writer, const std::vector<double>& values) override;
};

// Filter values, ACT and DIFF of the last block, DIFF_FIRST once and TRIG
// once per channel until the lists in the details are emptied.
class CalculonSpecialSamples : public Calculon {
public:
    CalculonSpecialSamples(std::string name, std::shared_ptr<MeasResults> results,
                           std::shared_ptr<MeasDetails> details);
    using Calculon::calculate;
    void calculate(MeasResults::Writer& writer, const std::vector<double>& values) override;

private:
    std::shared_ptr<MeasDetails> m_details;
};

// ACT and DIFF of a counter channel.
class CalculonCNT : public Calculon {
public:
    using Calculon::Calculon;
    using Calculon::calculate;
    void calculate(MeasResults::Writer& writer, const std::vector<double>& values) override;
};

// A digital group of width bits: ACT of the group, and per bit b the share
// of high samples (AVG) and its spread (ACRMS) in the record "DI" + (b +
// width x group index).
class CalculonDI : public Calculon {
public:
    CalculonDI(std::string name, std::shared_ptr<MeasResults> results, int width);
    using Calculon::calculate;
    void calculate(MeasResults::Writer& writer, const std::vector<double>& values) override;

    int groupIndex() const { return m_groupIndex; }

private:
    int m_width;
    int m_groupIndex; // the number in the name from its first digit, -1 without one
};
