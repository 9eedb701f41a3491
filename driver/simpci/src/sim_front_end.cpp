/*
 * Works out which calibration level each channel of a simulated board sees and writes the matching
 * ADC codes into its sample stream. Register writes and I2C expander writes change the relay,
 * range, source and PWM state, and the model chosen in SetModel decides how they are understood.
 * Each such change ends in Refresh, which turns the levels of the channels in the current layout
 * into ready-made sample bytes. Overlay then only copies these bytes over packet data, so the
 * stream path computes no levels. No lock is taken here.
 */
#include "sim_front_end.hpp"

#include "front_end_values_sim.h"
#include "orvan_i2c_chips_sim.h"
#include "sim_i2c_wb.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace simpci {

namespace {

constexpr uint8_t kExpanderAddress = 0x22; // address byte 0x44
constexpr unsigned kLv3120Channels = 6;
constexpr unsigned kDlv5202Channels = 16;
constexpr double kLv3120Ranges[] = {10.0, 1.0, 0.1};
constexpr double kDlv5202Ranges[] = {10.0, 1.0};

} // namespace

// An identity not listed gives Model::None, for which Level has no value, so the stream's own
// bytes stay as they are.
FrontEnd::Model FrontEnd::ModelOf(uint32_t identity)
{
    switch (identity) {
    case 0x02000001:
        return Model::Lv3120;
    case 0x02205202:
        return Model::Dlv5202;
    default:
        return Model::None;
    }
}

// Opens the calibration relays and puts the ranges back to index 0, while the PWM, source and
// enable values carry over. Lv3120 gets six expanders, expander c on bus c + 1; Dlv5202 gets one
// on bus 1. The chips' callbacks keep a plain pointer to this object, so it must stay in place for
// as long as the chips can be written.
void FrontEnd::SetModel(Model model, I2cWishboneMaster& i2c)
{
    model_ = model;
    calibration_.fill(false);
    range_.fill(0);
    const auto add = [&](uint32_t bus, unsigned expander) {
        i2c.AddChip(bus, kExpanderAddress,
                    std::make_shared<orvan_api_sim::tca6424::ObservedDevice>(
                        kExpanderAddress, [this, expander](uint32_t word) { ExpanderWritten(expander, word); }));
    };
    if (model == Model::Lv3120)
        for (unsigned c = 0; c < kLv3120Channels; ++c)
            add(c + 1, c);
    else if (model == Model::Dlv5202)
        add(1, 0);
    Refresh();
}

// Returns false, with value untouched, for an offset that the current model does not have.
bool FrontEnd::Read(uint32_t offset, uint32_t& value) const
{
    if (offset == kAdcEnableHigh) {
        value = adcEnableHigh_;
        return true;
    }
    if (model_ == Model::Lv3120 && offset == kPwmLv3120) {
        value = pwm_;
        return true;
    }
    if (model_ == Model::Dlv5202 && (offset == kPwm5202 || offset == kRange5202)) {
        value = offset == kPwm5202 ? pwm_ : range5202_;
        return true;
    }
    return false;
}

bool FrontEnd::Write(uint32_t offset, uint32_t value)
{
    uint32_t* kept = nullptr;
    if (offset == kAdcEnableHigh)
        kept = &adcEnableHigh_;
    else if (model_ == Model::Lv3120 && offset == kPwmLv3120)
        kept = &pwm_;
    else if (model_ == Model::Dlv5202 && offset == kPwm5202)
        kept = &pwm_;
    else if (model_ == Model::Dlv5202 && offset == kRange5202)
        kept = &range5202_;
    if (!kept)
        return false;
    *kept = value;
    // The PWM code and the 5202 range bits both enter into Level, so the cached samples must be
    // rebuilt after a write.
    Refresh();
    return true;
}

// Decodes an expander's output word into relay, range and source state. An expander number that
// the current model does not use changes nothing.
void FrontEnd::ExpanderWritten(unsigned expander, uint32_t word)
{
    if (model_ == Model::Lv3120 && expander < kLv3120Channels) {
        calibration_[expander] = orvan_api_sim::front_end::InputRelayOnBus(calibration_[expander], word);
        // The range moves only when bit 18 or 19 is set; any other word leaves the earlier range
        // in force.
        if (word & 0xC0000u) {
            // A known range needs bit 19 set, bit 18 clear, one of bits 12 to 14 set and bits 6 to
            // 8 clear. For example, 0x82000 selects index 1, the 1 V range.
            switch (word & 0xC71C0u) {
            case 0x84000u:
                range_[expander] = 0;
                break;
            case 0x82000u:
                range_[expander] = 1;
                break;
            case 0x81000u:
                range_[expander] = 2;
                break;
            default:
                // Level returns nothing for a negative index, so the channel gets no sample until
                // a known range is selected.
                range_[expander] = -1; // a range this model does not have
                break;
            }
        }
        // The source is shared by all channels, and only the first expander switches it.
        if (expander == 0)
            bus_ = orvan_api_sim::front_end::ReferenceOnBus(word) ? Bus::Reference : Bus::Ground;
    } else if (model_ == Model::Dlv5202 && expander == 0) {
        // Bits 0 to 15 are one relay per channel, bits 17 to 19 the source: 0xA0005 connects
        // channels 0 and 2 to the reference.
        for (unsigned c = 0; c < kDlv5202Channels; ++c)
            calibration_[c] = (word >> c) & 1u;
        switch (word & 0xE0000u) {
        case 0x80000u:
            bus_ = Bus::Ground;
            break;
        case 0xC0000u:
            bus_ = Bus::NegativeReference;
            break;
        case 0x20000u:
            bus_ = Bus::EvenGround;
            break;
        case 0x40000u:
            bus_ = Bus::OddGround;
            break;
        case 0xE0000u:
            bus_ = Bus::Open; // the common-mode reference: no level of its own here
            break;
        default:
            bus_ = Bus::Reference; // 0xA0000, or no selection: the reference output
            break;
        }
    }
    Refresh();
}

// Gives the level as a fraction of full scale, or nothing when the relay is open, the source is
// open or the range is unknown. Example: 5 V on the 10 V range gives 0.5 times (1 + gain error)
// plus the range's offset.
std::optional<double> FrontEnd::Level(unsigned channel) const
{
    if (channel >= kChannels || !calibration_[channel] || bus_ == Bus::Open)
        return std::nullopt;
    int range = range_[channel];
    double fullScale = 0.0;
    if (model_ == Model::Lv3120) {
        if (range < 0 || range >= static_cast<int>(std::size(kLv3120Ranges)))
            return std::nullopt;
        fullScale = kLv3120Ranges[range];
    } else if (model_ == Model::Dlv5202) {
        // This model takes its range from one register bit per channel, not from range_: 0 is 10 V
        // and 1 is 1 V.
        range = (range5202_ >> channel) & 1u;
        fullScale = kDlv5202Ranges[range];
    } else {
        return std::nullopt;
    }
    const double offset = orvan_api_sim::front_end::ShortOffsetFraction(boardNumber_, channel, range);
    const bool even = channel % 2 == 0;
    // A grounded channel shows its offset alone. With EvenGround or OddGround the channels of the
    // other parity still see the reference.
    if (bus_ == Bus::Ground || (bus_ == Bus::EvenGround && even) || (bus_ == Bus::OddGround && !even))
        return offset;
    // The range's offset sits on every reading of the range, the reference too.
    const double volts = static_cast<double>(pwm_ & 0xFFFFFu) / kPwmCodesPerVolt;
    const double sign = bus_ == Bus::NegativeReference ? -1.0 : 1.0;
    return sign * volts * (1.0 + orvan_api_sim::front_end::CalSourceGainError(range)) / fullScale + offset;
}

// Each enabled bit takes one 32-bit word and disabled bits take no room. Example: adcEnable 0x05
// with 16-bit samples puts channels 0 and 1 at bytes 0 and 2, and channels 4 and 5 at bytes 4 and
// 6.
std::vector<FrontEnd::Field> FrontEnd::LegacyLayout(uint32_t adcEnable, bool sixteenBit)
{
    std::vector<Field> fields;
    uint32_t word = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (!((adcEnable >> bit) & 1u))
            continue;
        if (sixteenBit) {
            fields.push_back({2 * bit, 4 * word, 16});
            fields.push_back({2 * bit + 1, 4 * word + 2, 16});
        } else {
            // A 24-bit value in the word's upper three bytes.
            fields.push_back({bit, 4 * word + 1, 24});
        }
        ++word;
    }
    return fields;
}

// Two mask bits per channel give the width: 0 is off, 1 is 24 bits, 2 is 16 and 3 is 32. Fields
// are packed without padding: low = 0x39 puts channels 0, 1 and 2 at bytes 0, 3 and 5.
std::vector<FrontEnd::Field> FrontEnd::AvalonLayout(uint32_t low, uint32_t high)
{
    const uint64_t mask = low | (uint64_t{high} << 32);
    std::vector<Field> fields;
    uint32_t byte = 0;
    for (unsigned c = 0; c < kChannels; ++c) {
        const unsigned code = (mask >> (2 * c)) & 3u;
        if (code == 0)
            continue;
        const unsigned width = code == 1 ? 24 : code == 2 ? 16 : 32;
        fields.push_back({c, byte, width});
        byte += width / 8;
    }
    return fields;
}

void FrontEnd::SetLayout(std::vector<Field> fields)
{
    fields_ = std::move(fields);
    Refresh();
}

void FrontEnd::Refresh()
{
    samples_.clear();
    for (const Field& field : fields_) {
        const std::optional<double> level = Level(field.channel);
        // A channel without a level gets no sample, so Overlay leaves its bytes in the packet
        // unchanged.
        if (!level)
            continue;
        const uint32_t code = static_cast<uint32_t>(orvan_api_sim::front_end::RawCode(*level, field.width));
        Sample sample{field.byte, static_cast<uint8_t>(field.width / 8), {}};
        // The code is stored low byte first; Overlay uses only the first size bytes, so the upper
        // ones do not matter for narrow fields.
        for (unsigned i = 0; i < 4; ++i)
            sample.bytes[i] = static_cast<uint8_t>(code >> (8 * i));
        samples_.push_back(sample);
    }
}

// The buffer may start and end anywhere in a packet. Example: packetSize 8, within 6 and length 10
// give a span of 2 bytes and then one of 8, so a sample at byte 7 lands in out[1] and out[9].
// Sample bytes beyond the packet's end are dropped.
void FrontEnd::Overlay(uint32_t packetSize, uint32_t within, uint8_t* out, uint32_t length) const
{
    if (samples_.empty() || packetSize == 0)
        return;
    // Packet by packet: the byte range [start, end) of the current packet.
    uint64_t done = 0;
    uint32_t at = within % packetSize;
    while (done < length) {
        const uint32_t span = static_cast<uint32_t>(std::min<uint64_t>(packetSize - at, length - done));
        for (const Sample& sample : samples_)
            for (uint32_t i = 0; i < sample.size; ++i) {
                const uint32_t byte = sample.byte + i;
                if (byte >= at && byte < at + span && byte < packetSize)
                    out[done + (byte - at)] = sample.bytes[i];
            }
        done += span;
        at = 0;
    }
}

} // namespace simpci
