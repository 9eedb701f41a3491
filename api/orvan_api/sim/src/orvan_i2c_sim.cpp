#include "orvan_i2c_sim.h"

#include "BasicTEDS.h"
#include "cy22150_sim.h"
#include "front_end_values_sim.h"
#include "logging.h"
#include "onewire_chips_sim.h"
#include "onewire_sim.h"
#include "orvan_bar_sim.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_i2c_chips_sim.h"
#include "orvan_system_sim.h"
#include "pca95xx_sim.h"
#include "source_tag.h"
#include "tedsbits.h"
#include "temperature_sensor_sim.h"

#include <array>
#include <optional>
#include <vector>
#include <cstring>
#include <stdexcept>
#include <strings.h>

ORVAN_SOURCE_TAG();

namespace orvan_api_sim {

namespace {

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

const char* YesNo(bool value) { return value ? "true" : "false"; }

// Creates a chip with its address, resets it through setAddress.
template <class Chip, class... Args>
std::shared_ptr<Chip> MakeChip(uint8_t address, Args... args)
{
    auto chip = std::make_shared<Chip>(address, args...);
    chip->setAddress(address);
    return chip;
}

double g_baseCelsius = 25.0;
double g_conCelsius = 25.0;

// One row of the power sub-modules' TEDS.
struct SubModule {
    const char* name;
    uint32_t model;
    uint32_t currentFlag;
    std::array<float, 5> values;
};

const SubModule kSubModules[] = {
    {"ORVAN-POWER-SUB-CUR-20A-1", 51, 1, {-50.359f, 50.23829f, -40.0f, 40.0f, 20.0f}},
    {"ORVAN-POWER-SUB-CUR-2A-1S", 56, 1, {-4.123f, 4.567f, -4.0f, 4.0f, 2.0f}},
    {"ORVAN-POWER-SUB-CUR-2A-1", 52, 1, {-4.123f, 4.567f, -4.0f, 4.0f, 2.0f}},
    {"ORVAN-POWER-SUB-10V-1", 53, 0, {-10.123f, 10.789f, -10.0f, 10.0f, 5.0f}},
    {"ORVAN-POWER-SUB-600V-1", 54, 0, {-1200.68f, 1200.68f, -1200.0f, 1200.0f, 600.0f}},
};

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

uint32_t ChannelBusRegisterValue(int channel)
{
    if (channel < 0 || channel > 7)
        throw std::runtime_error("I2C setup error");
    return 0x10000u << channel;
}

std::shared_ptr<ds2431::Device> MakePowerSubModuleTEDSChip(const std::string& moduleName,
                                                                          unsigned channel)
{
    const SubModule* module = nullptr;
    for (const SubModule& row : kSubModules)
        if (SameName(moduleName, row.name))
            module = &row;
    if (!module)
        return nullptr;

    teds::BitWriter image(124);
    image.writeBits(64, teds::MakeBasicTEDS(teds::kMakerManufacturerId, module->model, 'A', 1, channel));
    const std::pair<unsigned, uint64_t> head[] = {{2, 1}, {8, 55}, {8, module->model - 50}, {8, 1}, {4, 4},
                                                  {25, 1000000}, {4, 0}, {16, 0}, {1, 0}};
    for (const auto& [width, value] : head)
        image.writeBits(width, value);
    for (float value : module->values)
        image.writeBits(32, FloatBits(value));
    const std::pair<unsigned, uint64_t> tail[] = {{4, module->currentFlag}, {25, 1000000}, {25, 400000}, {1, 1},
                                                  {1, 0}, {16, 7130}, {15, 23716}, {12, 720}, {2, 3}, {1, 1}};
    for (const auto& [width, value] : tail)
        image.writeBits(width, value);

    uint64_t serial = 0;
    const char text[] = "DS2431";
    for (int i = 0; i < 6; ++i)
        serial |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    auto chip = std::make_shared<ds2431::Device>(serial);
    for (unsigned page = 0; page < 4; ++page) {
        std::array<uint8_t, 32> bytes{};
        uint8_t sum = 0;
        for (unsigned i = 0; i < 31; ++i) {
            bytes[1 + i] = image.data()[31 * page + i];
            sum = static_cast<uint8_t>(sum + bytes[1 + i]);
        }
        bytes[0] = static_cast<uint8_t>(-sum);
        chip->writeMemory(bytes.data(), bytes.size(), 32 * page);
    }
    return chip;
}

void OrvanI2CSim::init(OrvanBoardSim* board)
{
    m_board = board;
    m_bus = 0;
    m_inTransaction = 0;
    m_address = 0;
    m_devices.clear();
    OrvanBarSim& bar = board->getBarSim();
    bar.addWriteCallback(OrvanBarSim::kBar, kCtrlReg, this, &OrvanI2CSim::onCtrlRegChanged);
    bar.addWriteCallback(OrvanBarSim::kBar, kWriteBufferReg, this, &OrvanI2CSim::onWBRegChanged);
    addBaseChips();
}

namespace {

// The callbacks' argument text and their level-4 record.
void LogCallback(LogScope& scope, LogArgBuffer& args, uint32_t barIndex, uint32_t offset, uint32_t value)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" uint32 barIndex = %d,", barIndex);
    args.AppendFormat(" uint32 offset = 0x%08X,", offset);
    char message[48];
    FormatString(message, sizeof message, "- uint32 data = 0x%08X,", value);
    ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, message);
}

} // namespace

void OrvanI2CSim::onCtrlRegChanged(OrvanBarSim&, uint32_t barIndex, uint32_t offset, uint32_t value)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("sim::OrvanI2CSim::onCtrlRegChanged", args.c_str());
    LogCallback(orvanLogScope, args, barIndex, offset, value);
    if (barIndex == OrvanBarSim::kBar && offset == kCtrlReg)
        i2cClockSelect((value >> 16) & 0xFFF, 1);
}

void OrvanI2CSim::onWBRegChanged(OrvanBarSim&, uint32_t barIndex, uint32_t offset, uint32_t value)
{
    LogArgBuffer args;
    ORVAN_LOG_SCOPE("sim::OrvanI2CSim::onWBRegChanged", args.c_str());
    LogCallback(orvanLogScope, args, barIndex, offset, value);
    if (barIndex == OrvanBarSim::kBar && offset == kWriteBufferReg)
        ORVAN_LOG(LOG_LEVEL_ERROR, "Error: Accessed I2C_WB_REG from userspace");
}

int32_t OrvanI2CSim::i2cClockSelect(uint32_t selector, uint32_t clock400kHz)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" uint32 chan_sel = %d,", selector);
        args.AppendFormat(" uint32 clock_400_kHz = %d,", clock400kHz);
    }
    ORVAN_LOG_SCOPE("sim::OrvanI2CSim::i2cClockSelect", args.c_str());
    if (m_inTransaction) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Error: Reset of clocksource during a I2C transaction");
        return ApiSuccess;
    }
    m_bus = selector;
    return ApiSuccess;
}

void OrvanI2CSim::i2cTransactionStart(uint32_t address)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" uint32 address = 0x%08X,", address);
    ORVAN_LOG_SCOPE("sim::OrvanI2CSim::i2cTransactionStart", args.c_str());
    if (m_inTransaction && m_address != address)
        ORVAN_LOG(LOG_LEVEL_ERROR, "Error: Repeated TransactionStart with non matching address");
    m_inTransaction = 1;
    m_address = address;
}

int32_t OrvanI2CSim::i2cWriteByte(bool start, bool stop, uint8_t byte)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" bool bstart = %s,", YesNo(start));
        args.AppendFormat(" bool bstop = %s,", YesNo(stop));
        args.AppendFormat(" uint8 data = %d,", byte);
    }
    ORVAN_LOG_SCOPE("sim::OrvanI2CSim::i2cWriteByte", args.c_str());
    if (m_bus == 0)
        ORVAN_LOG(LOG_LEVEL_ERROR, "Error: No I2C Clock Source set");
    if (start) {
        if (stop)
            return ApiFailed;
        i2cTransactionStart(byte & 0xFE);
    }
    int32_t status = ApiSuccess;
    if (const std::shared_ptr<IfI2CDevice> device = findDevice(m_bus, static_cast<uint8_t>(m_address)))
        status = device->write(byte, start, stop);
    if (stop)
        m_inTransaction = 0;
    return status;
}

int32_t OrvanI2CSim::i2cReadByte(bool start, bool stop, uint8_t& byte)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" bool bstart = %s,", YesNo(start));
        args.AppendFormat(" bool bstop = %s,", YesNo(stop));
    }
    ORVAN_LOG_SCOPE("sim::OrvanI2CSim::i2cReadByte", args.c_str());
    if (m_bus == 0)
        ORVAN_LOG(LOG_LEVEL_ERROR, "Error: No I2C Clock Source set");
    if (start)
        return ApiFailed;
    int32_t status = ApiSuccess;
    if (const std::shared_ptr<IfI2CDevice> device = findDevice(m_bus, static_cast<uint8_t>(m_address)))
        status = device->read(byte, false, stop);
    else
        byte = 0;
    if (stop)
        m_inTransaction = 0;
    return status;
}

std::shared_ptr<IfI2CDevice> OrvanI2CSim::findDevice(uint32_t selector, uint8_t addressByte) const
{
    const auto it = m_devices.find(Key{selector, static_cast<uint8_t>((addressByte >> 1) & 0x7F)});
    return it == m_devices.end() ? nullptr : it->second;
}

void OrvanI2CSim::addDevice(uint32_t selector, uint8_t address, std::shared_ptr<IfI2CDevice> device)
{
    m_devices[Key{selector, address}] = std::move(device);
}

void OrvanI2CSim::addBaseChips()
{
    auto clock = MakeChip<cy22150::Device>(0x69);
    clock->setReferenceFrequency(12800000);
    addDevice(kClockBusSelector, 0x69, clock);
    auto eeprom = MakeChip<I2CDevice_24LCXX>(0x50);
    eeprom->setMemorySize(0x8000);
    addDevice(kBaseEEPromBusSelector, 0x50, eeprom);
    using temperature::Kind;
    addDevice(kBaseTemperatureBusSelector, kTemperatureSensorAddress,
              std::make_shared<temperature::Device>(kTemperatureSensorAddress, Kind::LM73, &g_baseCelsius));
    addDevice(kConTemperatureBusSelector, kTemperatureSensorAddress,
              std::make_shared<temperature::Device>(kTemperatureSensorAddress, Kind::LM73, &g_conCelsius));
}

void OrvanI2CSim::setTemperatures(double baseCelsius, double conCelsius)
{
    g_baseCelsius = baseCelsius;
    g_conCelsius = conCelsius;
}

void OrvanI2CSim::addPowerSubModuleSet(const std::map<std::string, std::string>& channelModules)
{
    auto master = MakeChip<ds2482::Device>(0x18, 8u);
    for (unsigned n = 0; n < 4; ++n) {
        const auto module = channelModules.find("AI" + std::to_string(n));
        if (module != channelModules.end())
            master->setOWDevice(n, MakePowerSubModuleTEDSChip(module->second, n));
    }
    addDevice(1, 0x18, master);

    auto multiplexer = std::make_shared<pca9546::Device>(0x70);
    addDevice(4, 0x70, multiplexer);
    addDevice(4, 0x22, multiplexer);
    for (unsigned n = 0; n < 4; ++n)
        multiplexer->setChannelDevice(n, MakeChip<tca6424::Device>(0x22));
    multiplexer->setAddress(0x70);
}

void OrvanI2CSim::addPerChannelBus(uint32_t analogInputChannels, uint8_t address,
                                   const std::function<std::shared_ptr<IfI2CDevice>()>& make)
{
    for (uint32_t n = 0; n < analogInputChannels; ++n) {
        const uint32_t selector = ChannelBusRegisterValue(static_cast<int>(n)) >> 16;
        addDevice(selector, address, make());
    }
}

void OrvanI2CSim::addExpanderPerChannel(uint32_t analogInputChannels)
{
    // Each channel's expander moves the channel's input relay; a new set of
    // chips starts with every input on its signal input.
    auto relays = std::make_shared<InputRelays>();
    m_inputRelays = relays;
    uint32_t channel = 0;
    addPerChannelBus(analogInputChannels, 0x22, [&relays, &channel] {
        const uint32_t n = channel++;
        return MakeChip<tca6424::ObservedDevice>(0x22, [relays, n](uint32_t word) {
            if (n < relays->onBus.size())
                relays->onBus[n] = front_end::InputRelayOnBus(relays->onBus[n], word);
            if (n == 0)
                relays->channelZeroWord = word;
        });
    });
}

void OrvanI2CSim::addPotentiometerPerChannel(uint32_t analogInputChannels)
{
    // The common-mode potentiometer of each channel, address byte 0x5C.
    addPerChannelBus(analogInputChannels, 0x2E, [] { return MakeChip<tpl0401a::Device>(0x2E); });
}

void OrvanI2CSim::addOneExpander() { addDevice(1, 0x22, MakeChip<tca6424::Device>(0x22)); }

void OrvanI2CSim::addOneWireMasters(uint32_t analogInputChannels)
{
    // The one-channel DS2482 of each channel's TEDS line.
    addPerChannelBus(analogInputChannels, 0x18, [] { return MakeChip<ds2482::Device>(0x18, 1u); });
}

void OrvanI2CSim::populate(board_model::SimChipSet chips, uint32_t analogInputChannels,
                           const std::map<std::string, std::string>& channelModules)
{
    m_inputRelays.reset();
    switch (chips) {
    case board_model::SimChipSet::ExpanderPerChannel:
        addExpanderPerChannel(analogInputChannels);
        break;
    case board_model::SimChipSet::OneExpander:
        addOneExpander();
        break;
    case board_model::SimChipSet::PowerSubModules:
        addPowerSubModuleSet(channelModules);
        break;
    case board_model::SimChipSet::OneWireMastersAndPotentiometers:
        addOneWireMasters(analogInputChannels);
        addPotentiometerPerChannel(analogInputChannels);
        break;
    case board_model::SimChipSet::None:
        break;
    }
}

void OrvanI2CSim::populate(const std::string& boardName, uint32_t analogInputChannels,
                           const std::map<std::string, std::string>& channelModules)
{
    const board_model::Row* model = board_model::FindByModelName(boardName);
    populate(model ? model->chipSet : board_model::SimChipSet::None, analogInputChannels, channelModules);
    // The models with a TMP112 carry it on the base board's line of its own.
    if (model && model->temperatureSensor == board_model::TemperatureSensor::TMP112)
        addDevice(kTmp112BusSelector, kTmp112Address,
                  std::make_shared<temperature::Device>(kTmp112Address, temperature::Kind::TMP112, &g_baseCelsius));
    addTedsLine(model ? model->simTedsLine : board_model::SimTedsLine::None, analogInputChannels);
}

namespace {

constexpr uint32_t kBus10Selector = 0x400;
constexpr uint32_t kBus11Selector = 0x800;
constexpr uint8_t kBridgeAddress = 0x18;

uint8_t OutputOf(const pca9554::Device& expander) { return static_cast<uint8_t>(expander.output()); }

} // namespace

void OrvanI2CSim::addTedsLine(board_model::SimTedsLine line, uint32_t analogInputChannels)
{
    using board_model::SimTedsLine;
    if (line == SimTedsLine::None)
        return;
    const uint32_t bus = line == SimTedsLine::Lv31xx ? kBus11Selector : kBus10Selector;
    onewire::LineSwitch::Selection selection;
    if (line == SimTedsLine::Lv31xx) {
        // Channel bit 0 in bit 6 of the expander at 1, bits 1 and 2 in bits
        // 6 and 7 of the one at 3.
        auto low = MakeChip<pca9554::Device>(0x39);
        auto high = MakeChip<pca9554::Device>(0x3B);
        addDevice(bus, 0x39, low);
        addDevice(bus, 0x3B, high);
        selection = [low, high]() -> std::optional<unsigned> {
            return ((OutputOf(*low) >> 6) & 1u) | (((OutputOf(*high) >> 6) & 3u) << 1);
        };
    } else {
        auto mux = MakeChip<pca9554::Device>(0x3A);
        addDevice(bus, 0x3A, mux);
        if (line == SimTedsLine::Dstg) {
            // The channel in bits 5 to 7 of the expander at 2.
            selection = [mux]() -> std::optional<unsigned> { return (OutputOf(*mux) >> 5) & 7u; };
        } else {
            // Bit 6 of the expander at 2 clear connects the bridge; a
            // channel's line is on it while bits 0, 2 and 3 of its own
            // expander are clear (the lowest such channel).
            std::vector<std::shared_ptr<pca9535::Device>> ports;
            for (uint32_t n = 0; n < analogInputChannels && n < 8; ++n) {
                ports.push_back(MakeChip<pca9535::Device>(static_cast<uint8_t>(0x20 + n)));
                addDevice(bus, static_cast<uint8_t>(0x20 + n), ports.back());
            }
            selection = [mux, ports]() -> std::optional<unsigned> {
                if (OutputOf(*mux) & 0x40)
                    return std::nullopt;
                for (size_t n = 0; n < ports.size(); ++n)
                    if ((ports[n]->output() & 0x000Du) == 0)
                        return static_cast<unsigned>(n);
                return std::nullopt;
            };
        }
    }
    m_tedsLine = std::make_shared<onewire::LineSwitch>(8u, std::move(selection));
    m_tedsBus = bus;
    auto bridge = MakeChip<ds2482::Device>(kBridgeAddress, 1u);
    bridge->setOWDevice(0, m_tedsLine);
    addDevice(bus, kBridgeAddress, bridge);
}

std::shared_ptr<ds2482::Device> OrvanI2CSim::tedsBridge(unsigned channel) const
{
    if (m_tedsLine)
        return std::dynamic_pointer_cast<ds2482::Device>(findDevice(m_tedsBus, kBridgeAddress << 1));
    auto power = std::dynamic_pointer_cast<ds2482::Device>(findDevice(1, kBridgeAddress << 1));
    if (power && power->channelCount() == 8)
        return power;
    if (channel > 7)
        return nullptr;
    return std::dynamic_pointer_cast<ds2482::Device>(findDevice(1u << channel, kBridgeAddress << 1));
}

bool OrvanI2CSim::attachTedsSensor(unsigned channel, std::shared_ptr<IfOWDevice> sensor)
{
    if (m_tedsLine)
        return m_tedsLine->setSensor(channel, std::move(sensor));
    const auto bridge = tedsBridge(channel);
    if (!bridge)
        return false;
    return bridge->setOWDevice(bridge->channelCount() == 8 ? channel : 0u, std::move(sensor));
}

} // namespace orvan_api_sim
