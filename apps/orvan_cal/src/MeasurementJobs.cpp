/*
 * Turns raw scan buffers into lists of numbers, one job per analog channel, counter or group of
 * digital inputs. buildMeasurementJobs() drops channels outside the scan, creates the jobs and
 * attaches their calculators; run() then decodes a buffer and passes the values to those
 * calculators, which get the store's Writer. The decoders share one routine that steps from scan
 * to scan and assembles a little-endian word, and differ in how they interpret that word. Digital
 * inputs are first merged into groups by the board's properties, so they yield one value per group
 * and not per input.
 */
#include "MeasurementJobs.h"

#include "CalLog.h"
#include "OrvanAccess.h"
#include "xpugi/xpugi.h"

#include <charconv>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// Up to four little-endian bytes at p, of which only those inside the scan
// are read.
uint32_t littleEndian(const uint8_t* p, unsigned bytes)
{
    // Bytes 34 12 (hex) give 0x1234, and bytes not read count as zero. The cast comes before the
    // shift because a byte promoted to int could overflow into the sign bit when shifted by 24.
    uint32_t value = 0;
    for (unsigned i = 0; i < bytes && i < 4; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// Channel offsets are in bits; a remainder is dropped, so offset 20 gives byte 2.
unsigned byteOffset(const ScanChannel& channel) { return static_cast<unsigned>(channel.offset) / 8; }

// The bytes of a value of size bits at the channel's offset that lie inside
// the scan.
unsigned bytesInside(const ScanChannel& channel, unsigned scanSize, unsigned size)
{
    // With a scan of 8 bytes, a 32-bit value at byte 6 has 2 bytes inside. The test for a start
    // past the end comes first, as the unsigned subtraction would otherwise wrap to a huge count.
    const unsigned at = byteOffset(channel);
    return at >= scanSize ? 0 : std::min(size / 8, scanSize - at);
}

// One value per scan from the word of `bits` bits at the channel's offset.
template <typename Value>
std::vector<double> decodeWords(const ScanChannel& channel, unsigned bits, const uint8_t* buffer, unsigned scanSize,
                                unsigned count, Value value)
{
    std::vector<double> values;
    if (!buffer)
        return values;
    // The same for every scan, so it is worked out once. If it is 0 the result still has count
    // values, each made from a zero word.
    const unsigned bytes = bytesInside(channel, scanSize, bits);
    values.reserve(count);
    const uint8_t* p = buffer + byteOffset(channel);
    for (unsigned i = 0; i < count; ++i, p += scanSize)
        values.push_back(value(littleEndian(p, bytes)));
    return values;
}

// Accepts the text only if all of it is one number in range: "1.5" passes, while "1.5 V", " 2" and
// "" give nothing. from_chars ignores the locale, so the decimal separator is always a point.
std::optional<double> decimal(const std::string& text)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

OrvanCalMeasurementJob::OrvanCalMeasurementJob(std::string name, const ScanChannel& channel,
                                               const std::shared_ptr<MeasResults>& results)
    : m_name(std::move(name)), m_channel(channel)
{
    // Registering here gives the channel an entry before its first run. It also means that the
    // order in which jobs are created decides which "AI" channel becomes the phase reference.
    results->addChannel(m_name);
}

// Needs a Writer, so it belongs inside MeasResults::update(). Calculators run in the order they
// were added, and they are called even when decoding gave no values.
std::vector<double> OrvanCalMeasurementJob::run(MeasResults::Writer& writer, const uint8_t* buffer, unsigned scanSize,
                                                unsigned count)
{
    std::vector<double> values = decode(buffer, scanSize, count);
    for (const auto& calculator : m_calculators)
        calculator->calculate(writer, values);
    return values;
}

OrvanCalAnalogJob::OrvanCalAnalogJob(std::string name, const ScanChannel& channel,
                                     const std::shared_ptr<MeasResults>& results, double scale, double offset)
    : OrvanCalMeasurementJob(std::move(name), channel, results), m_scale(scale), m_offset(offset)
{
}

// Applies to buffers decoded from now on; results already stored keep the earlier scaling.
void OrvanCalAnalogJob::setScale(double scale, double offset)
{
    m_scale = scale;
    m_offset = offset;
}

std::vector<double> OrvanCalAnalogJob::decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const
{
    const int size = m_channel.size;
    if (!decodable(size))
        return {};
    return decodeWords(m_channel, static_cast<unsigned>(size), buffer, scanSize, count, [&](uint32_t word) {
        // Extends the sign according to the sample width: 16-bit 0xFFFE becomes -2, and 24-bit
        // 0xFFFFFF becomes 0xFFFFFF - 0x1000000 = -1. With scale 0.5 and offset 1, a raw -2 then
        // gives 0.
        int64_t raw = 0;
        if (size == 16)
            raw = static_cast<int16_t>(word & 0xFFFFu);
        else if (size == 24)
            raw = (word & 0x800000u) ? static_cast<int64_t>(word & 0xFFFFFFu) - 0x1000000 : (word & 0xFFFFFFu);
        else
            raw = static_cast<int32_t>(word);
        return static_cast<double>(raw) * m_scale + m_offset;
    });
}

std::vector<double> OrvanCalCounterJob::decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const
{
    // Reads 32 bits whatever size the channel states, and as signed: 0xFFFFFFFF gives -1.
    return decodeWords(m_channel, 32, buffer, scanSize, count,
                       [](uint32_t word) { return static_cast<double>(static_cast<int32_t>(word)); });
}

// The mask keeps the low group.size bits, so size 8 gives 0xFF and size 0 or less gives 0. Sizes
// from 32 up are handled apart, which keeps the shift count in range.
OrvanCalDigitalGroupJob::OrvanCalDigitalGroupJob(std::string name, const DigitalGroup& group,
                                                 const std::shared_ptr<MeasResults>& results)
    : OrvanCalMeasurementJob(std::move(name), group, results),
      m_mask(group.size >= 32 ? 0xFFFFFFFFull : (1ull << std::max(group.size, 0)) - 1)
{
}

std::vector<double> OrvanCalDigitalGroupJob::decode(const uint8_t* buffer, unsigned scanSize, unsigned count) const
{
    // A word is fetched even for an 8-bit group and the mask removes the neighbours. For a group
    // in the scan's last byte only that byte is read.
    return decodeWords(m_channel, 32, buffer, scanSize, count,
                       [this](uint32_t word) { return static_cast<double>(word & m_mask); });
}

// Works in two steps: the board properties decide which group each input belongs to, then the
// scan's digital channels are merged into those groups. Groups without a channel in the scan don't
// appear in the result.
DigitalGroups digitalGroups(const pugi::xml_document& boardProperties, const std::vector<ScanChannel>& channels)
{
    DigitalGroups result;
    std::map<std::string, std::string> groupOf; // member name -> group name
    std::vector<std::string> selected;
    bool named = false;
    if (const pugi::xml_node root = boardProperties.document_element())
        for (const pugi::xpath_node& x : root.select_nodes("ChannelProperties/*[starts-with(local-name(), 'Discret')]")) {
            selected.push_back(x.node().name());
            // A single DiGroup attribute switches the whole board to named groups of width 8.
            if (xpugi::has_attribute(x.node(), "DiGroup")) {
                groupOf[x.node().name()] = xpugi::get_attribute(x.node(), "DiGroup");
                named = true;
            }
        }
    result.width = named ? 8 : 32;
    // Without names, inputs are numbered by position and cut into blocks of 32: 40 nodes put
    // Discret0 to Discret31 in DI0 and Discret32 to Discret39 in DI1.
    if (!named)
        for (size_t k = 0; k < selected.size(); ++k)
            groupOf["Discret" + std::to_string(k)] = "DI" + std::to_string(k / 32);

    std::map<std::string, DigitalGroup> groups;
    for (const ScanChannel& entry : channels) {
        if (entry.kind != SCAN_DIGITAL)
            continue;
        // Inputs with no assignment share one group whose name is empty.
        const auto it = groupOf.find("Discret" + std::to_string(entry.index));
        const std::string name = it == groupOf.end() ? std::string() : it->second;
        // Must be asked before the next line, since operator[] creates the group.
        const bool first = groups.find(name) == groups.end();
        DigitalGroup& group = groups[name];
        group.kind = SCAN_DIGITAL;
        // Input 35 falls in group 1 at width 32, and input 11 in group 1 at width 8.
        group.index = entry.index / static_cast<unsigned>(result.width);
        // Width 8: the bit position of the byte holding the member (the last
        // member decides). Width 32: the bit position of the 32-bit word
        // holding the group's first input, so that bit b is input b + 32g.
        if (result.width == 8)
            group.offset = (entry.offset / 8) * 8;
        else if (first)
            group.offset = (entry.offset / 32) * 32;
        group.mask |= entry.mask;
        group.size = result.width;
    }
    // The map hands the groups over sorted by name as text, so "DI10" comes before "DI2".
    for (auto& [name, group] : groups)
        result.groups.emplace_back(name, group);
    return result;
}

// Scale and offset fall back separately, to 1 and 0, when their text is empty or not a plain
// number; with both defaults the raw value passes unchanged.
std::pair<double, double> readScale(OrvanAccess& access, int board, unsigned channel)
{
    std::string scale, offset;
    access.getChannelString(static_cast<uint32_t>(board), "AI", channel, "scalevalue", scale);
    access.getChannelString(static_cast<uint32_t>(board), "AI", channel, "scaleoffset", offset);
    return {decimal(scale).value_or(1.0), decimal(offset).value_or(0.0)};
}

MeasurementJobs buildMeasurementJobs(OrvanAccess& access, int board, const std::vector<ScanChannel>& channels,
                                     const std::shared_ptr<MeasDetails>& details,
                                     const std::shared_ptr<MeasResults>& results, bool withCalculators)
{
    // Filtered before anything else because digitalGroups() must see only these channels too; a
    // dropped input would otherwise still shape its group's offset and mask.
    std::vector<ScanChannel> inside;
    for (const ScanChannel& entry : channels) {
        if (!insideScan(entry, details->scanSize)) {
            UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Channel " << channelName(entry) << " lies outside the scan of "
                                           << details->scanSize << " bytes (offset " << entry.offset << ", size "
                                           << entry.size << "): no measurement";
            continue;
        }
        inside.push_back(entry);
    }

    MeasurementJobs jobs;
    for (const ScanChannel& entry : inside) {
        const std::string name = channelName(entry);
        if (entry.kind == SCAN_ANALOG) {
            // Skipped before the job exists, so such a channel gets no entry in the results from
            // here.
            if (!OrvanCalAnalogJob::decodable(entry.size)) {
                UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Channel " << name << " has samples of " << entry.size
                                               << " bits: no measurement";
                continue;
            }
            const auto [scale, offset] = readScale(access, board, entry.index);
            auto job = std::make_shared<OrvanCalAnalogJob>(name, entry, results, scale, offset);
            // Without calculators a job still decodes and returns its values, but writes no
            // results.
            if (withCalculators) {
                job->addCalculator(std::make_shared<CalculonMinMax>(name, results));
                job->addCalculator(std::make_shared<CalculonAvgRms>(name, results));
                job->addCalculator(std::make_shared<CalculonPhase>(name, results));
                job->addCalculator(std::make_shared<CalculonSpecialSamples>(name, results, details));
            }
            jobs.push_back(job);
        } else if (entry.kind == SCAN_COUNTER || entry.kind == SCAN_SUB_COUNTER || entry.kind == SCAN_BOARD_COUNTER ||
                   entry.kind == SCAN_SUB_BOARD_COUNTER) {
            auto job = std::make_shared<OrvanCalCounterJob>(name, entry, results);
            if (withCalculators)
                job->addCalculator(std::make_shared<CalculonCNT>(name, results));
            jobs.push_back(job);
        }
    }

    // Digital channels matched neither branch above; they get their jobs here, one per group,
    // placed after all analog and counter jobs.
    const DigitalGroups groups = digitalGroups(details->boardProperties, inside);
    for (const auto& [name, group] : groups.groups) {
        auto job = std::make_shared<OrvanCalDigitalGroupJob>(name, group, results);
        if (withCalculators)
            job->addCalculator(std::make_shared<CalculonDI>(name, results, groups.width));
        jobs.push_back(job);
    }
    return jobs;
}
