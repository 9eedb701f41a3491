// The board logic of BAR 1 and the sample packets of the simulated boards.
#include "sim_boards.hpp"

#include "temperature_sensor_sim.h"

#include "orvan_i2c_chips_sim.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace simpci {

// ---- Packets -------------------------------------------------------------------------------

void PacketClock::SetRate(uint64_t packetsPerSecond, uint64_t now)
{
    // Count has to run before the fields change: it banks in base_ the packets earned at the old
    // rate, and the new rate then counts from now alone.
    base_ = Count(now);
    since_ = now;
    rate_ = packetsPerSecond;
}

void PacketClock::On(uint64_t now)
{
    // A second On must leave since_ as it is; moving it forward would lose the packets counted
    // since the first one.
    if (on_)
        return;
    since_ = now;
    on_ = true;
}

void PacketClock::Off(uint64_t now)
{
    if (!on_)
        return;
    // The count is taken while on_ is still true, because Count gives only base_ once the clock is
    // off.
    base_ = Count(now);
    on_ = false;
}

uint64_t PacketClock::Count(uint64_t now) const
{
    if (!on_ || rate_ == 0 || now <= since_)
        return base_;
    // Elapsed microseconds times rate can exceed 64 bits, hence the 128-bit product. The division
    // rounds down, so a packet counts only when it is complete: 500000 us at 3 per second is 1.
    return base_ + static_cast<uint64_t>((static_cast<unsigned __int128>(now - since_) * rate_) / 1000000u);
}

uint64_t PacketClock::TimeOf(uint64_t count) const
{
    // A count that base_ already covers is answered with since_, even if it was reached earlier,
    // and also while the clock is stopped.
    if (count <= base_)
        return since_;
    // UINT64_MAX stands for never: a stopped or zero-rate clock does not get past base_.
    if (!on_ || rate_ == 0)
        return UINT64_MAX;
    const unsigned __int128 need = static_cast<unsigned __int128>(count - base_) * 1000000u;
    // Rounded up so that Count at the returned time has really reached the count. At 3 per second
    // from base 0, packet 1 is due at 333334 us; at 333333 us Count still gives 0.
    return since_ + static_cast<uint64_t>((need + rate_ - 1) / rate_);
}

void PacketClock::Hold(uint64_t count)
{
    // Pins the count and stops the clock; a later On resumes from exactly this value.
    base_ = count;
    on_ = false;
}

uint32_t PacketWord(uint64_t index, uint32_t w)
{
    // Word 0 carries the low 32 bits of the index, later words their own number in the top byte
    // over the low 24 bits. Index 0x01000005 gives 0x01000005 in word 0 and 0x02000005 in word 2.
    if (w == 0)
        return static_cast<uint32_t>(index);
    return (w << 24) | static_cast<uint32_t>(index & 0xFFFFFFu);
}

void PacketBytes(uint64_t index, uint32_t packetSize, uint32_t offset, uint8_t* out, uint32_t length)
{
    // Only whole words inside the packet take this path. It stores words in host order, while the
    // byte loop below puts the low byte first, so the two agree on a little-endian host.
    if (offset % 4 == 0 && length % 4 == 0 && offset + length <= packetSize) {
        // PacketWord word by word, its first word apart: the rest is one
        // expression the compiler can do several words at a time.
        const uint32_t first = offset / 4;
        const uint32_t count = length / 4;
        const uint32_t low = static_cast<uint32_t>(index & 0xFFFFFFu);
        uint32_t w = 0;
        if (first == 0 && count > 0) {
            const uint32_t word = PacketWord(index, 0);
            std::memcpy(out, &word, 4);
            w = 1;
        }
        for (; w < count; ++w) {
            const uint32_t word = ((first + w) << 24) | low;
            std::memcpy(out + 4 * w, &word, 4);
        }
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t at = offset + i;
        // Bytes past the packet's end read as zero. Inside it, byte 6 is word 1 shifted right by
        // 16, which is bits 16 to 23 of the index.
        out[i] = at < packetSize ? static_cast<uint8_t>(PacketWord(index, at / 4) >> (8 * (at % 4))) : 0;
    }
}

void PacketRun(uint64_t index, uint32_t packetSize, uint32_t count, uint8_t* out, bool streaming)
{
#if defined(__SSE2__)
    if (packetSize % 16 == 0) {
        // Four words per store: word w of every packet but the first word is
        // (w << 24) | the low 24 bits of its index, so one set of word
        // numbers serves all packets.
        const bool aligned = reinterpret_cast<uintptr_t>(out) % 16 == 0;
        // _mm_set_epi32 takes the highest lane first, so this mask clears lane 0, the packet's
        // first word, to make room for the full 32-bit index.
        const __m128i firstLane = _mm_set_epi32(-1, -1, -1, 0);
        // Each step moves the four word numbers on, from 0..3 to 4..7, without touching the low 24
        // bits, where the index is ORed in.
        const __m128i step = _mm_set1_epi32(4 << 24);
        const __m128i start = _mm_set_epi32(3 << 24, 2 << 24, 1 << 24, 0);
        for (uint32_t p = 0; p < count; ++p, out += packetSize) {
            const uint64_t packet = index + p;
            const __m128i low = _mm_set1_epi32(static_cast<int>(packet & 0xFFFFFFu));
            __m128i words = start;
            for (uint32_t at = 0; at < packetSize; at += 16) {
                __m128i v = _mm_or_si128(words, low);
                if (at == 0)
                    v = _mm_or_si128(_mm_and_si128(v, firstLane),
                                     _mm_cvtsi32_si128(static_cast<int>(static_cast<uint32_t>(packet))));
                auto* to = reinterpret_cast<__m128i*>(out + at);
                // _mm_stream_si128 needs a 16-byte aligned address. Checking out once is enough,
                // because packetSize is a multiple of 16 here. Streaming stores are weakly
                // ordered, so StoreFence must come before another thread is told that the data is
                // there.
                if (streaming && aligned)
                    _mm_stream_si128(to, v);
                else
                    _mm_storeu_si128(to, v);
                words = _mm_add_epi32(words, step);
            }
        }
        return;
    }
#endif
    (void)streaming;
    // Other packet sizes are built one by one with ordinary stores. The size_t product keeps the
    // output offset from wrapping at 32 bits.
    for (uint32_t p = 0; p < count; ++p)
        PacketBytes(index + p, packetSize, 0, out + size_t{p} * packetSize, packetSize);
}

void StoreFence()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void UartSentBytes::Add(uint8_t byte)
{
    // When full, the oldest byte makes way and is counted, so the queue holds the latest kCapacity
    // bytes.
    if (bytes_.size() == kCapacity) {
        bytes_.pop_front();
        ++dropped_;
    }
    bytes_.push_back(byte);
}

std::vector<uint8_t> UartRawFrame(uint8_t byte, uint64_t microseconds, uint32_t counterSelect)
{
    // Byte 0x41 at 1000000 us with select 0 gives word0 0x0F424041 and word1 1000 (milliseconds),
    // sent low byte first as 41 40 42 0F E8 03 00 00. Any other select puts the low 32 bits of the
    // microseconds in word1.
    const uint32_t word0 = byte | (static_cast<uint32_t>(microseconds & 0xFFFFFFu) << 8);
    const uint32_t word1 = counterSelect == 0 ? static_cast<uint32_t>(microseconds / 1000u)
                                              : static_cast<uint32_t>(microseconds);
    std::vector<uint8_t> frame(8);
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<uint8_t>(word0 >> (8 * i));
        frame[4 + i] = static_cast<uint8_t>(word1 >> (8 * i));
    }
    return frame;
}

// ---- BAR 1 -------------------------------------------------------------------------------------

BoardLogic::BoardLogic(const Clock& clock, uint32_t identity, uint32_t revision)
    : reset(clock, 50),
      i2c(clock),
      can(clock, canFrames),
      eeprom(std::make_shared<I2CDevice_24LCXX>(0x50)),
      conEeprom(std::make_shared<I2CDevice_24LCXX>(0x50)),
      sampleClock(std::make_shared<orvan_api_sim::cy22150::Device>(kClockAddress)),
      identity_(identity),
      revision_(revision),
      clock_(clock)
{
    // The base board's EEPROM and the connector panel's, each on its own
    // clock line.
    const struct {
        const std::shared_ptr<orvan_api_sim::IfI2CDevice>& chip;
        uint32_t bus;
        uint32_t size;
    } chips[] = {{eeprom, 10, 0x8000}, {conEeprom, 12, 0x1000}};
    for (const auto& entry : chips) {
        // The downcast holds because the initialiser list created both chips as I2CDevice_24LCXX.
        auto chip = std::static_pointer_cast<I2CDevice_24LCXX>(entry.chip);
        chip->setAddress(0x50);
        chip->setMemorySize(entry.size);
        i2c.AddChip(entry.bus, 0x50, entry.chip);
    }
    sampleClock->setReferenceFrequency(kClockReferenceHz);
    i2c.AddChip(kClockBus, kClockAddress, sampleClock);
    using orvan_api_sim::temperature::Device;
    using orvan_api_sim::temperature::Kind;
    // The sensors receive this value's address, so it is static to stay valid after the
    // constructor returns.
    static constexpr double kCelsius = kRoomCelsius;
    i2c.AddChip(11, 0x49, std::make_shared<Device>(0x49, Kind::LM73, &kCelsius));
    i2c.AddChip(12, 0x49, std::make_shared<Device>(0x49, Kind::LM73, &kCelsius));
    i2c.AddChip(2, 0x48, std::make_shared<Device>(0x48, Kind::TMP112, &kCelsius));
}

void BoardLogic::SetIdentity(uint32_t identity)
{
    identity_ = identity;
    // The model goes first: UpdateFrontEndLayout does nothing while the front end has none, and
    // otherwise computes the layout from it.
    frontEnd.SetModel(FrontEnd::ModelOf(identity), i2c);
    UpdateFrontEndLayout();
}

void BoardLogic::UseAvalonLayout()
{
    avalonLayout_ = true;
    UpdateFrontEndLayout();
}

void BoardLogic::UpdateFrontEndLayout()
{
    if (frontEnd.Which() == FrontEnd::Model::None)
        return;
    // The high enables are kept by the front end, not in this class, so they are fetched through
    // its register.
    uint32_t high = 0;
    frontEnd.Read(FrontEnd::kAdcEnableHigh, high);
    frontEnd.SetLayout(avalonLayout_ ? FrontEnd::AvalonLayout(adcEnable_, high)
                                     : FrontEnd::LegacyLayout(adcEnable_, frontEnd.SixteenBit()));
}

uint64_t BoardLogic::ProgrammedScanRate() const
{
    const uint64_t hz = sampleClock->output(orvan_api_sim::cy22150::LCLK1).first;
    // The converter register of the model: the one whose word names an
    // over-clock (a model writes its own; the other offset may be another
    // register of its logic).
    const uint32_t converter = ((converter_[1] >> 24) & 0x7Fu) ? converter_[1] : converter_[0];
    const uint32_t field = (converter >> 24) & 0x7Fu;
    if (hz == 0 || field == 0)
        return 0;
    // A divider of 0 counts as 1, which also keeps the division below from failing.
    const uint64_t divider = std::max<uint32_t>(sourceDivider_ & 0xFFFFu, 1u);
    const uint64_t overClock = 2u * (uint64_t{field} + 1u);
    const uint64_t skip = uint64_t{converter & 0xFFFFFFu} + 1u;
    // With 100 MHz, a source divider of 5 and converter word 0x04000001, the over-clock is 2 * (4
    // + 1) = 10 and the skip 2, so the rate is 1000000 scans per second.
    return hz / (divider * overClock * skip);
}

bool BoardLogic::Read(uint32_t offset, uint32_t& value)
{
    switch (offset) {
    case kIdentity:
        value = identity_;
        return true;
    case kRevision:
        value = revision_;
        return true;
    case ResetRegister::kOffset:
        value = reset.Read();
        return true;
    case kRun:
        value = run_;
        return true;
    case kScratch:
        value = scratch_;
        return true;
    case kAcqRouting:
        value = routing_;
        return true;
    case kAcqControl:
        // Bits 24 to 26 show the live state. Write strips the same bits, so a written value cannot
        // set the state.
        value = (acqControl_ & ~0x7000000u) | (static_cast<uint32_t>(acqState_) << 24);
        return true;
    case kSourceDivider:
        value = sourceDivider_;
        return true;
    case kConverter:
    case kConverterFirstGeneration:
        value = converter_[offset == kConverter ? 0 : 1];
        return true;
    default:
        if (uint32_t* channels = ChannelRegister(offset)) {
            value = *channels;
            return true;
        }
        if (frontEnd.Read(offset, value))
            return true;
        // Offsets are offered in a fixed order and the first taker wins; false means that nothing
        // on the board answers this one.
        return i2c.Read(offset, value) || can.Read(offset, value);
    }
}

bool BoardLogic::Write(uint32_t offset, uint32_t value)
{
    switch (offset) {
    case kIdentity:
    case kRevision:
        // Writes to the two read-only registers are claimed but change nothing.
        return true;
    case ResetRegister::kOffset:
        reset.Write(value);
        // Only the state falls back. acqControl_ keeps its enable bit, so the next write to the
        // routing or control register arms the board again.
        if (value & kAcqResetBit)
            acqState_ = AcqState::Idle;
        return true;
    case kRun:
        run_ = value;
        return true;
    case kScratch:
        scratch_ = value;
        return true;
    case kAcqRouting:
        routing_ = value;
        UpdateAcquisition(true);
        return true;
    case kAcqControl:
        acqControl_ = value & ~0x7000000u;
        UpdateAcquisition(false);
        return true;
    case kSourceDivider:
        sourceDivider_ = value;
        return true;
    case kConverter:
    case kConverterFirstGeneration:
        // The reset pulse between two settings is not a setting.
        if (value != kConverterReset)
            converter_[offset == kConverter ? 0 : 1] = value;
        return true;
    default:
        if (uint32_t* channels = ChannelRegister(offset)) {
            *channels = value;
            if (offset == kAdcEnable)
                UpdateFrontEndLayout();
            return true;
        }
        if (frontEnd.Write(offset, value)) {
            // The layout is built from values the front end holds, such as the high enables and
            // its 16-bit setting, so it is worked out again after each write it accepts.
            UpdateFrontEndLayout();
            return true;
        }
        return i2c.Write(offset, value) || can.Write(offset, value);
    }
}

uint32_t* BoardLogic::ChannelRegister(uint32_t offset)
{
    // Returning a pointer lets Read and Write share one address decoding; null means the offset is
    // not a channel register.
    if (offset == kAdcEnable)
        return &adcEnable_;
    if (offset == kBoardCounterSelect)
        return &boardCounterSelect_;
    if (offset == kDigitalBusEnable)
        return &digitalBusEnable_;
    if (offset >= kCounterSelect && offset < kCounterSelect + 4 * kCounters && offset % 4 == 0)
        return &counterSelect_[(offset - kCounterSelect) / 4];
    return nullptr;
}

uint32_t BoardLogic::LegacyScanBytes() const
{
    const auto counterWords = [](uint32_t select) {
        return ((select & kCounterUsed) ? 1u : 0u) + ((select & kSubCounterUsed) ? 1u : 0u);
    };
    // One word per enabled ADC bit and digital bus, up to two per counter. Three ADC bits, one bus
    // and a board counter with both flags make 6 words, or 24 bytes, if no other counter is used.
    uint32_t words = static_cast<uint32_t>(std::popcount(adcEnable_ & kAdcEnableWords)) +
                     static_cast<uint32_t>(std::popcount(digitalBusEnable_ & 3u)) + counterWords(boardCounterSelect_);
    for (const uint32_t select : counterSelect_)
        words += counterWords(select);
    return 4 * words;
}

// The start source acts when the routing register is written with it.
void BoardLogic::UpdateAcquisition(bool routingWritten)
{
    const bool forced = acqControl_ & kForcedStart;
    if (!(acqControl_ & kSyncEnable) && !forced) {
        acqState_ = AcqState::Idle;
        return;
    }
    // Arming needs the sync enable. The state is tested again below, so one control write with
    // both the enable and the forced start arms and starts in the same call.
    if (acqState_ == AcqState::Idle && (acqControl_ & kSyncEnable)) {
        acqState_ = AcqState::Armed;
        // Edges from before the arming are noted here so that FollowBackplane reacts only to a
        // later one.
        backplaneSeen_ = backplane_ ? backplane_->Edges() : 0;
    }
    const bool softwareStart = routingWritten && ((routing_ >> 8) & 0xFu) == kSoftwareStart;
    if (acqState_ == AcqState::Armed && (forced || softwareStart)) {
        acqState_ = AcqState::Running;
        // A software start also puts an edge on the backplane, for boards waiting there; a forced
        // start on its own does not.
        if (softwareStart && backplane_)
            backplane_->Edge(clock_.nowMicroseconds());
    }
}

void BoardLogic::AttachBackplane(std::shared_ptr<Backplane> backplane) { backplane_ = std::move(backplane); }

bool BoardLogic::WaitsForBackplane() const
{
    return backplane_ && acqState_ == AcqState::Armed && ((routing_ >> 8) & 0xFu) <= 7u;
}

uint64_t BoardLogic::FollowBackplane(uint64_t now)
{
    // Without a new edge the caller gets its own time back. With one the board runs, and the start
    // is dated by the backplane instead of by the moment of this call.
    if (!WaitsForBackplane() || backplane_->Edges() == backplaneSeen_)
        return now;
    acqState_ = AcqState::Running;
    return backplane_->LastEdgeAt(now);
}

} // namespace simpci
