// The analog front end of a simulated PCI board: what its analog inputs
// read while the device API has switched them to the calibration bus, as
// the board's own hardware sees it (the expander words written over I2C,
// the range register and the reference's PWM), per model:
//
// - 3120-LV (identity 0x02000001): one TCA6424 per channel (bus c + 1,
//   address 0x22). Bit 0 of a word latches the channel's input relay to the
//   calibration bus, bit 1 back to the signal input; a word that sets
//   neither keeps it. The range bits (mask 0xC71C0) of a word that carries
//   the range relay's pulse (0xC0000) select range 10 V (0x84000), 1 V
//   (0x82000) or 0.1 V (0x81000). Channel 0's bits 22-23 both set put the
//   reference on the calibration bus, otherwise it is grounded. The
//   reference is PWM register 0x140.
// - 5202-dLV-16 (identity 0x02205202): one TCA6424 (bus 1, address 0x22);
//   bits 0-15 route channels to the calibration bus, bits 17-19 say what the
//   bus carries (0x80000 ground, 0xC0000 the reference's negative, 0x20000 /
//   0x40000 ground on even / odd channels and the reference on the others,
//   0xE0000 the common-mode reference, which reads as the signal input here;
//   0xA0000 or no selection the reference). Bit c of register 0xF4 selects channel c's 1 V range (clear:
//   10 V). The reference is PWM register 0xF0.
// - Every model: the reference's PWM gives 100000 codes per volt (the
//   demo boards' calibration table), a grounded input reads the board's
//   small offset and the reference its small gain error
//   (orvan_api_sim::front_end, the values of the device API's simulator).
//
// A channel on its signal input, or of a model without such a front end,
// keeps the board's test pattern. Not guarded: the board's mutex covers it.
#pragma once

#include "orvan_i2c_device_sim.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace simpci {

class I2cWishboneMaster;

class FrontEnd {
public:
    enum class Model { None, Lv3120, Dlv5202 };
    static constexpr unsigned kChannels = 32;
    static constexpr uint32_t kPwmLv3120 = 0x140;
    static constexpr uint32_t kPwm5202 = 0xF0;
    static constexpr uint32_t kRange5202 = 0xF4;
    static constexpr uint32_t kAdcEnableHigh = 0x90;
    static constexpr double kPwmCodesPerVolt = 100000.0;

    static Model ModelOf(uint32_t identity);
    // The model of the board's identity; its expanders go on the bus master.
    void SetModel(Model model, I2cWishboneMaster& i2c);
    Model Which() const { return model_; }
    // The model's ADC gives 16-bit samples (the 3120-LV's).
    bool SixteenBit() const { return model_ == Model::Lv3120; }
    // The number that picks the board's offsets (its slot in the demo).
    void SetBoardNumber(int number) { boardNumber_ = number; }

    // A BAR 1 register the front end keeps; false for another offset.
    bool Read(uint32_t offset, uint32_t& value) const;
    bool Write(uint32_t offset, uint32_t value);
    // The output word an expander was written (channel: the expander's).
    void ExpanderWritten(unsigned expander, uint32_t word);

    // The level of a channel as a fraction of its range's full scale; none
    // while it reads its signal input.
    std::optional<double> Level(unsigned channel) const;

    // Where a channel's sample lies in a scan.
    struct Field {
        unsigned channel;
        uint32_t byte;  // first byte in the scan
        unsigned width; // bits: 16, 24 or 32
    };
    // A legacy board's scan: the ADC enable word (0x8C) and whether its
    // samples are 16 bits (pairs in one word); an avalon board's: 0x8C and
    // 0x90, two bits per channel, samples packed in channel order.
    static std::vector<Field> LegacyLayout(uint32_t adcEnable, bool sixteenBit);
    static std::vector<Field> AvalonLayout(uint32_t low, uint32_t high);

    // The scan's samples that read a level, with their bytes.
    void SetLayout(std::vector<Field> fields);
    bool Active() const { return !samples_.empty(); }
    // Overwrites those samples in length bytes of back-to-back packets of
    // packetSize bytes, out holding the packet's bytes from within on.
    void Overlay(uint32_t packetSize, uint32_t within, uint8_t* out, uint32_t length) const;

private:
    struct Sample {
        uint32_t byte;
        uint8_t size;
        std::array<uint8_t, 4> bytes;
    };
    void Refresh();

    Model model_ = Model::None;
    int boardNumber_ = 0;
    uint32_t pwm_ = 0;
    uint32_t range5202_ = 0;
    uint32_t adcEnableHigh_ = 0;
    std::array<bool, kChannels> calibration_{};
    std::array<int, kChannels> range_{};
    enum class Bus { Ground, Reference, NegativeReference, EvenGround, OddGround, Open };
    Bus bus_ = Bus::Ground;
    std::vector<Field> fields_;
    std::vector<Sample> samples_;
};

} // namespace simpci
