#pragma once
// The measurement jobs: one per analog or counter channel of the scan and
// one per group of digital inputs. A job decodes its channel's values out
// of a block of scans and hands them to its calculators.

#include "Calculon.h"
#include "MeasDetails.h"
#include "MeasResults.h"
#include "ScanLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OrvanAccess;

class OrvanCalMeasurementJob {
public:
    // Registers the job's name with the result store.
    OrvanCalMeasurementJob(std::string name, const ScanChannel& channel, const std::shared_ptr<MeasResults>& results);
    virtual ~OrvanCalMeasurementJob() = default;

    // One value per scan of count scans of scanSize bytes, oldest first.
    virtual std::vector<double> decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const = 0;
    // Decodes and runs every calculator over the values inside the caller's
    // store update; returns the values.
    std::vector<double> run(MeasResults::Writer& writer, const uint8_t* buffer, unsigned scanSize, unsigned count);

    void addCalculator(std::shared_ptr<Calculon> calculator) { m_calculators.push_back(std::move(calculator)); }
    size_t calculatorCount() const { return m_calculators.size(); }
    const std::string& name() const { return m_name; }
    const ScanChannel& channel() const { return m_channel; }

protected:
    std::string m_name;
    ScanChannel m_channel;
    std::vector<std::shared_ptr<Calculon>> m_calculators;
};

// A signed little-endian sample of 16, 24 or 32 bits, times scale plus
// offset.
class OrvanCalAnalogJob : public OrvanCalMeasurementJob {
public:
    OrvanCalAnalogJob(std::string name, const ScanChannel& channel, const std::shared_ptr<MeasResults>& results,
                      double scale, double offset);
    std::vector<double> decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const override;

    void setScale(double scale, double offset);
    double scale() const { return m_scale; }
    double offset() const { return m_offset; }

    static bool decodable(int size) { return size == 16 || size == 24 || size == 32; }

private:
    double m_scale;
    double m_offset;
};

// A signed 32-bit little-endian counter value, unscaled.
class OrvanCalCounterJob : public OrvanCalMeasurementJob {
public:
    using OrvanCalMeasurementJob::OrvanCalMeasurementJob;
    std::vector<double> decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const override;
};

// The 32-bit word at the group's offset AND the group's mask (the low width
// bits).
class OrvanCalDigitalGroupJob : public OrvanCalMeasurementJob {
public:
    OrvanCalDigitalGroupJob(std::string name, const DigitalGroup& group, const std::shared_ptr<MeasResults>& results);
    std::vector<double> decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const override;

    uint64_t mask() const { return m_mask; }

private:
    uint64_t m_mask;
};

using MeasurementJobs = std::vector<std::shared_ptr<OrvanCalMeasurementJob>>;

// The digital groups of a board, by group name: its property document's
// Discret* elements, grouped by their "DiGroup" attribute (width 8), or by
// position into "DI0", "DI1", ... of 32 inputs each when none carries one;
// filled from the scan's digital entries.
struct DigitalGroups {
    int width = 32;
    std::vector<std::pair<std::string, DigitalGroup>> groups; // sorted by name
};
DigitalGroups digitalGroups(const pugi::xml_document& boardProperties, const std::vector<ScanChannel>& channels);

// The jobs of a board's scan: analog jobs with the channel's scale and
// offset read from the device API, counter jobs, then one job per digital
// group in the order of its name. Entries whose bytes lie outside a scan of
// the details' scan size, and analog entries of a width without decoder,
// get no job (logged). The calculators are attached when withCalculators is
// set.
MeasurementJobs buildMeasurementJobs(OrvanAccess& access, int board, const std::vector<ScanChannel>& channels,
                                     const std::shared_ptr<MeasDetails>& details,
                                     const std::shared_ptr<MeasResults>& results, bool withCalculators);

// The scale and offset of AI channel, 1 and 0 for a text that is not a
// number.
std::pair<double, double> readScale(OrvanAccess& access, int board, unsigned channel);
