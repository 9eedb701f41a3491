#pragma once
// The hardware update of a board's digital channels: an update object chosen
// by the board's model enables the digital buses that hold used channels
// and, on the Cyclone3 boards, writes each channel's input filter and the
// direction of the bidirectional lines. The buffer configuration it reports
// is the digital slot of the board's acquisition buffer settings.

#include "ChannelPropSupport.h"

#include <cstdint>
#include <memory>

namespace paramupdatedi {

// BAR 1 registers of the digital channels.
constexpr uint32_t kDioBusEnableReg = 0x40A0;    // bit 0 bus 0, bit 1 bus 1
constexpr uint32_t kDioDirectionLowReg = 0x40A4;  // channels 0..31, a set bit drives
constexpr uint32_t kDioDirectionHighReg = 0x40A8; // channels 32..63
constexpr uint32_t kDioFilterReg = 0x4080;        // + 4k: filter codes of channels 10k..10k+9, 3 bits each

// The I/O expander that drives channels 0..7 of the Cyclone3 boards with
// bidirectional lines: a PCA9554 at hardware address 0 on I2C bus 11, output
// register 1 holding the inverted direction bits (a low bit drives).
constexpr uint8_t kDioExpanderPins = 0;
constexpr uint32_t kDioExpanderBus = 0x8000000;
constexpr uint8_t kDioExpanderOutputReg = 1;

class IfUpdateDI {
public:
    virtual ~IfUpdateDI() = default;
    // Writes the board's digital settings: 0, a warning or an error.
    virtual int32_t UpdateHardware(int boardno) = 0;
    // The digital slot of the board's buffer configuration, from the bus
    // enable flags of the last update.
    virtual BOARD_CHANNEL_CONFIG& GetChannelConfig(BOARD_CHANNEL_CONFIG& out, int boardno) = 0;
};

// The 3100-dLV and 5202-dLV boards: two buses of digital inputs, channels
// 0..7 and 8 up; one byte of the scan per enabled bus.
class UpdateDI_5202_dV : public IfUpdateDI {
public:
    int32_t UpdateHardware(int boardno) override;
    BOARD_CHANNEL_CONFIG& GetChannelConfig(BOARD_CHANNEL_CONFIG& out, int boardno) override;
    int32_t updateDio_bus_en(int boardno);
};

// The Cyclone3 digital boards: buses of channels 0..31 and 32..63, one
// 32-bit word of the scan per enabled bus, input filters and directions.
class UpdateDI_Cyclone3 : public IfUpdateDI {
public:
    int32_t UpdateHardware(int boardno) override;
    BOARD_CHANNEL_CONFIG& GetChannelConfig(BOARD_CHANNEL_CONFIG& out, int boardno) override;
    int32_t updateDio_bus_en(int boardno);
    int32_t updateDio_filter_set(int boardno);
    int32_t updateDio_bus_con1_2(int boardno);
};

// The update object of the digital-update kind of the board's model row:
// 0, or 100010 and no object for a model without digital update.
int32_t CreateUpdateDI(int boardno, std::shared_ptr<IfUpdateDI>& updater);

// Writes the board's digital channels and stores their buffer
// configuration; 0 for a board without digital channels.
int32_t ParamUpdateDI(int boardno);

} // namespace paramupdatedi
