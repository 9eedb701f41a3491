#pragma once
// The I2C controller of a simulated board and the chips each simulated
// board carries. The controller watches the I2C control register (BAR 1,
// offset 80: a one-hot bus selector in bits 16-27), keeps the selected bus
// and the open transaction, and routes every byte to the chip at (bus,
// 7-bit address). Problems the controller itself sees are logged and do not
// stop the byte; the only refusals are a START with a STOP on a write and a
// START on a read (513).

#include "orvan_board_model.h"
#include "orvan_i2c_device_sim.h"

#include <boost/container/flat_map.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace orvan_api_sim::ds2431 {
class Device;
}
namespace orvan_api_sim::ds2482 {
class Device;
}
namespace orvan_api_sim::onewire {
class LineSwitch;
}

namespace orvan_api_sim {

class IfOWDevice;
class OrvanBarSim;
class OrvanBoardSim;

// Bus selectors: 1 << n the bus of channel n (0..7), the sample-clock bus,
// the base EEPROM bus and the buses of the base board's and the connector
// panel's temperature sensors.
constexpr uint32_t kClockBusSelector = 0x100;
constexpr uint32_t kBaseEEPromBusSelector = 0x200;
constexpr uint32_t kBaseTemperatureBusSelector = 0x400;
constexpr uint32_t kConTemperatureBusSelector = 0x800;
constexpr uint8_t kTemperatureSensorAddress = 0x49;
// The TMP112 of the models that have one (bus 0x20000, address byte 0x90).
constexpr uint32_t kTmp112BusSelector = 0x2;
constexpr uint8_t kTmp112Address = 0x48;

// The control-register value that selects the bus of channel n: 0x10000 << n;
// throws std::runtime_error "I2C setup error" for any other channel.
uint32_t ChannelBusRegisterValue(int channel);

// The TEDS chip of a power sub-module on channel AI<channel>: a 1-Wire
// EEPROM with the serial text "DS2431" holding the module's TEDS image,
// each 32-byte page led by the byte that makes it sum to 0; null for a
// module name not in the table.
std::shared_ptr<ds2431::Device> MakePowerSubModuleTEDSChip(const std::string& moduleName,
                                                                          unsigned channel);

class OrvanI2CSim {
public:
    static constexpr uint32_t kCtrlReg = 80;
    static constexpr uint32_t kWriteBufferReg = 84;
    using Key = std::pair<uint32_t, uint8_t>;  // (bus selector, 7-bit address)

    // Remembers the board, hooks offsets 80 and 84 of its register space
    // and adds the base chips.
    void init(OrvanBoardSim* board);

    void onCtrlRegChanged(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);
    void onWBRegChanged(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);

    // Selects the bus unless a transaction is open (then logged, ignored);
    // 512.
    int32_t i2cClockSelect(uint32_t selector, uint32_t clock400kHz);
    void i2cTransactionStart(uint32_t address);
    int32_t i2cWriteByte(bool start, bool stop, uint8_t byte);
    int32_t i2cReadByte(bool start, bool stop, uint8_t& byte);

    uint32_t selectedBus() const { return m_bus; }
    bool inTransaction() const { return m_inTransaction != 0; }

    // The chip at (selector, address byte >> 1), or empty.
    std::shared_ptr<IfI2CDevice> findDevice(uint32_t selector, uint8_t addressByte) const;
    // Enters a chip, replacing one under the same key.
    void addDevice(uint32_t selector, uint8_t address, std::shared_ptr<IfI2CDevice> device);
    size_t deviceCount() const { return m_devices.size(); }

    // The clock synthesiser at (0x100, 0x69), the 32 KiB base EEPROM at
    // (0x200, 0x50) and the two temperature sensors at (0x400, 0x49) and
    // (0x800, 0x49).
    void addBaseChips();
    // What every simulated base board and connector panel reads (25 degrees
    // until set); tests set their own.
    static void setTemperatures(double baseCelsius, double conCelsius);
    // The chips of the model row whose property-document model name is
    // boardName (compared whole, letter case ignored; the map is not cleared
    // first); nothing for a name no row has.
    void populate(const std::string& boardName, uint32_t analogInputChannels,
                  const std::map<std::string, std::string>& channelModules);
    // The chips of a chip set: the channel buses' expanders (one per analog
    // input channel; more than 8 channels throw "I2C setup error"), the one
    // expander on bus 1, the power sub-module set (1-Wire TEDS chips from the
    // channel modules "AI0" to "AI3", multiplexer and expanders) or a 1-Wire
    // master and a TPL0401A on each analog input channel's bus (more than 8
    // channels throw as above); nothing for SimChipSet::None.
    void populate(board_model::SimChipSet chips, uint32_t analogInputChannels,
                  const std::map<std::string, std::string>& channelModules);

    // The TEDS line of the model: the bridge (0x18) and the expanders that
    // route its 1-Wire line to the channel they select; nothing for
    // SimTedsLine::None.
    void addTedsLine(board_model::SimTedsLine line, uint32_t analogInputChannels);
    // Puts a sensor's 1-Wire chip on the TEDS line of an analog input
    // channel (a null chip takes it off): behind the line switch, on the
    // power boards' bridge channel or on the channel bus's own bridge.
    // False when the board has no TEDS line for the channel.
    bool attachTedsSensor(unsigned channel, std::shared_ptr<IfOWDevice> sensor);
    // The bridge that serves the channel's TEDS line, or empty.
    std::shared_ptr<ds2482::Device> tedsBridge(unsigned channel) const;

    // The latching input relays of a board with an expander per channel
    // (the 3120-LV family), as the words written to the channels'
    // expanders moved them, and channel 0's last word, which says what the
    // calibration bus carries (front_end_values_sim.h). Empty for the other
    // chip sets.
    struct InputRelays {
        std::array<std::atomic<bool>, 8> onBus{};
        std::atomic<uint32_t> channelZeroWord{0};
    };
    std::shared_ptr<const InputRelays> inputRelays() const { return m_inputRelays; }

private:
    // A chip from make at the address on the bus of each analog input
    // channel.
    void addPerChannelBus(uint32_t analogInputChannels, uint8_t address,
                          const std::function<std::shared_ptr<IfI2CDevice>()>& make);
    void addExpanderPerChannel(uint32_t analogInputChannels);
    void addPotentiometerPerChannel(uint32_t analogInputChannels);
    void addOneExpander();
    void addOneWireMasters(uint32_t analogInputChannels);
    void addPowerSubModuleSet(const std::map<std::string, std::string>& channelModules);

    OrvanBoardSim* m_board = nullptr;
    uint32_t m_bus = 0;
    uint8_t m_inTransaction = 0;
    uint32_t m_address = 0;
    boost::container::flat_map<Key, std::shared_ptr<IfI2CDevice>> m_devices;
    std::shared_ptr<onewire::LineSwitch> m_tedsLine;
    uint32_t m_tedsBus = 0;
    std::shared_ptr<InputRelays> m_inputRelays;
};

} // namespace orvan_api_sim
