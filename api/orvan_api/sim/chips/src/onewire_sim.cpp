#include "onewire_sim.h"

#include "orvan_ioctl.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orvan_api_sim {

uint8_t OneWireCrc8(const uint8_t* data, size_t size)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            byte >>= 1;
        }
    }
    return crc;
}

uint16_t OneWireCrc16(uint16_t crc, uint8_t byte)
{
    for (int bit = 0; bit < 8; ++bit) {
        const bool mix = ((crc ^ byte) & 1) != 0;
        crc >>= 1;
        if (mix)
            crc ^= 0xA001;
        byte >>= 1;
    }
    return crc;
}

// --- ROM layer -------------------------------------------------------------------

namespace onewire {

BaseDevice::BaseDevice(uint8_t familyCode, uint64_t serialNumber)
{
    m_rom[0] = familyCode;
    for (int i = 0; i < 6; ++i)
        m_rom[1 + i] = static_cast<uint8_t>(serialNumber >> (8 * i));
    m_rom[7] = OneWireCrc8(m_rom.data(), 7);
}

bool BaseDevice::reset()
{
    m_romState = 0;
    m_romIndex = -1;
    return true;
}

int32_t BaseDevice::writeByte(uint8_t byte)
{
    if (m_romState == 0) {
        if (byte == 0x33) {
            m_romState = 1;
            m_romIndex = 0;
            return ApiSuccess;
        }
        if (byte == 0xCC) {
            m_romState = 2;
            return ApiSuccess;
        }
    } else if (m_romState == 2) {
        const int32_t status = writeFunctionByte(byte);
        if (status != ApiSuccess)
            m_romState = 0;
        return status;
    }
    m_romState = 0;
    return ApiFailed;
}

int32_t BaseDevice::readByte(uint8_t& byte)
{
    if (m_romState == 1) {
        byte = m_rom[static_cast<size_t>(m_romIndex)];
        ++m_romIndex;
        if (m_romIndex >= 8)
            m_romState = 2;
        return ApiSuccess;
    }
    if (m_romState == 2) {
        const int32_t status = readFunctionByte(byte);
        if (status != ApiSuccess)
            m_romState = 0;
        return status;
    }
    m_romState = 0;
    return ApiFailed;
}

} // namespace onewire

// --- 1-Wire EEPROM ---------------------------------------------------------------

namespace ds2431 {

bool Device::reset()
{
    BaseDevice::reset();
    m_function = 0;
    m_authorised = false;
    m_memoryIndex = -1;
    m_crc = 0;
    return true;
}

void Device::writeMemory(const uint8_t* data, size_t length, size_t offset)
{
    if (offset >= kDataSize)
        return;
    std::memcpy(m_memory.data() + offset, data, std::min(length, kDataSize - offset));
}

bool Device::isProtected(uint16_t address) const
{
    const uint8_t copyProtection = m_memory[0x84];
    return (copyProtection == 0x55 || copyProtection == 0xAA) && m_memory[0x80 + address / 32] == 0x55;
}

int32_t Device::writeFunctionByte(uint8_t byte)
{
    switch (m_function) {
    case 0:
        add(byte);
        switch (byte) {
        case 0x0F:
            m_function = 7;
            return ApiSuccess;
        case 0xAA:
            m_function = 10;
            return ApiSuccess;
        case 0x55:
            m_function = 13;
            return ApiSuccess;
        case 0xF0:
            m_function = 4;
            return ApiSuccess;
        default:
            break;
        }
        break;
    case 7:
        add(byte);
        m_ta1 = byte;
        m_function = 8;
        return ApiSuccess;
    case 8:
        add(byte);
        m_ta2 = byte;
        m_es = static_cast<uint8_t>((m_ta1 & 7) | (m_es & 0x58) | 0x20);
        m_function = 6;
        return ApiSuccess;
    case 6: {
        add(byte);
        const unsigned e = m_es & 7u;
        m_scratchpad[e] = byte;
        if (e == 7) {
            if ((m_ta1 & 7) == 0)
                m_es = static_cast<uint8_t>(m_es & ~0x20);
            m_function = 16;
        } else {
            m_es = static_cast<uint8_t>((m_es & ~7u) | ((e + 1) & 7u));
        }
        return ApiSuccess;
    }
    case 4:
        m_ta1 = byte;
        m_function = 5;
        return ApiSuccess;
    case 5:
        m_ta2 = byte;
        if (target() < kMemorySize)
            m_memoryIndex = target();
        m_function = 3;
        return ApiSuccess;
    case 13:
        m_authorised = byte == m_ta1;
        m_function = 14;
        return ApiSuccess;
    case 14:
        m_authorised = m_authorised && byte == m_ta2;
        m_function = 15;
        return ApiSuccess;
    case 15: {
        m_authorised = m_authorised && byte == m_es;
        const uint16_t ta = target();
        if (m_authorised && ta <= 143 && !(m_es & 0x20) && !isProtected(ta)) {
            m_es |= 0x80;
            std::memcpy(m_memory.data() + ta, m_scratchpad.data(), std::min<size_t>(8, kMemorySize - ta));
            m_function = 2;
        } else {
            m_function = 1;
        }
        return ApiSuccess;
    }
    default:
        break;
    }
    m_function = 0;
    return ApiFailed;
}

int32_t Device::readFunctionByte(uint8_t& byte)
{
    switch (m_function) {
    case 1:
        byte = 0xFF;
        return ApiSuccess;
    case 2:
        byte = 0xAA;
        return ApiSuccess;
    case 3:
        if (m_memoryIndex >= 0 && m_memoryIndex < static_cast<int32_t>(kMemorySize)) {
            byte = m_memory[static_cast<size_t>(m_memoryIndex)];
            ++m_memoryIndex;
        } else {
            byte = 0xFF;
            m_function = 1;
        }
        return ApiSuccess;
    case 10:
        byte = m_ta1;
        add(byte);
        m_function = 11;
        return ApiSuccess;
    case 11:
        byte = m_ta2;
        add(byte);
        m_function = 12;
        return ApiSuccess;
    case 12:
        byte = m_es;
        add(byte);
        m_position = m_ta1 & 7u;
        m_function = 9;
        return ApiSuccess;
    case 9:
        byte = m_scratchpad[m_position];
        add(byte);
        if (m_position == (m_es & 7u))
            m_function = 16;
        else
            m_position = (m_position + 1) & 7u;
        return ApiSuccess;
    case 16:
        byte = static_cast<uint8_t>(~m_crc & 0xFF);
        m_function = 17;
        return ApiSuccess;
    case 17:
        byte = static_cast<uint8_t>((~m_crc >> 8) & 0xFF);
        m_function = 1;
        return ApiSuccess;
    default:
        m_function = 0;
        return ApiFailed;
    }
}

} // namespace ds2431

// --- 1-Wire master ---------------------------------------------------------------

namespace ds2482 {

namespace {

// The low nibble of a code byte is the complement of its high nibble.
bool CodeChecks(uint8_t byte) { return ((byte + (byte >> 4)) & 0x0F) == 0x0F; }

} // namespace

Device::Device(uint8_t address, unsigned channelCount) : m_address(address), m_channels(channelCount) {}

void Device::resetRegisters()
{
    m_registers = {kDeviceReset, 0, 0, 0};
    m_readPointer = 0;
}

bool Device::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    m_state = 0;
    resetRegisters();
    return true;
}

bool Device::setOWDevice(unsigned channel, std::shared_ptr<IfOWDevice> slave)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (channel >= m_channels.size())
        return false;
    m_channels[channel] = std::move(slave);
    return true;
}

std::shared_ptr<IfOWDevice> Device::owDevice(unsigned channel) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return channel < m_channels.size() ? m_channels[channel] : nullptr;
}

void Device::setStaysBusy(bool busy)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_staysBusy = busy;
}

void Device::setStatusReadsAfterReset(int reads)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_statusReadsAfterReset = reads;
    m_statusReadsLeft = reads;
}

IfOWDevice* Device::selected() const
{
    const unsigned channel = m_registers[ChannelSelection];
    return channel < m_channels.size() ? m_channels[channel].get() : nullptr;
}

int32_t Device::command(uint8_t byte, bool stop)
{
    switch (byte) {
    case 0xF0:
        if (!stop)
            return ApiFailed;
        resetRegisters();
        m_state = 0;
        return ApiSuccess;
    case 0xE1:
    case 0xD2:
    case 0xC3:
    case 0xA5:
        if (stop)
            return ApiFailed;
        m_state = byte == 0xE1 ? 4 : byte == 0xD2 ? 5 : byte == 0xC3 ? 3 : 6;
        return ApiSuccess;
    case 0xB4: {
        if (!stop)
            return ApiFailed;
        m_registers[Status] = static_cast<uint8_t>((m_registers[Status] & 0xF8) | kBusy);
        m_readPointer = 0;
        m_statusReadsLeft = m_statusReadsAfterReset;
        if (IfOWDevice* slave = selected(); slave && slave->shorted())
            m_registers[Status] |= kShort | kPresence;
        else if (slave && slave->reset())
            m_registers[Status] |= kPresence;
        m_state = 0;
        return ApiSuccess;
    }
    case 0x96: {
        if (!stop)
            return ApiFailed;
        m_registers[Status] |= kBusy;
        m_readPointer = 0;
        m_state = 0;
        if (IfOWDevice* slave = selected())
            return slave->readByte(m_registers[ReadData]);
        m_registers[ReadData] = 0;
        return ApiSuccess;
    }
    default:
        return ApiFailed;
    }
}

int32_t Device::handleWrite(uint8_t byte, bool start, bool stop)
{
    if (m_state == 0) {
        if (!start || stop || ((byte >> 1) & 0x7F) != m_address)
            return ApiFailed;
        m_state = (byte & 1) ? 1 : 2;
        return ApiSuccess;
    }
    if (start)
        return ApiFailed;
    switch (m_state) {
    case 2:
        return command(byte, stop);
    case 3:
        if (!stop)
            return kApiUnsupportedFunction;
        if (!CodeChecks(byte) || (byte & 0x0Fu) >= m_channels.size())
            return ApiFailed;
        m_registers[ChannelSelection] = byte & 0x0F;
        return ApiSuccess;
    case 4:
        if (!stop || !CodeChecks(byte) || (byte & 0x0Fu) > 3)
            return ApiFailed;
        m_readPointer = byte & 0x0F;
        return ApiSuccess;
    case 5:
        if (!stop)
            return kApiUnsupportedFunction;
        if (!CodeChecks(byte))
            return ApiFailed;
        m_registers[Configuration] = byte & 0x0F;
        m_readPointer = 3;
        return ApiSuccess;
    case 6: {
        if (!stop)
            return kApiUnsupportedFunction;
        int32_t status = ApiSuccess;
        if (IfOWDevice* slave = selected())
            status = slave->writeByte(byte);
        m_registers[Status] |= kBusy;
        m_readPointer = 0;
        return status;
    }
    default:
        return ApiFailed;
    }
}

int32_t Device::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int32_t status = handleWrite(byte, start, stop);
    if (stop || status != ApiSuccess)
        m_state = 0;
    return status;
}

int32_t Device::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const bool readable = m_state == 1 && !start;
    m_state = 0;
    if (!readable)
        return ApiFailed;
    if (m_readPointer == Status && m_statusReadsLeft == 0)
        return ApiFailed;
    if (m_readPointer == Status && m_statusReadsLeft > 0)
        --m_statusReadsLeft;
    byte = m_registers[m_readPointer];
    if (m_readPointer == Status && !m_staysBusy)
        m_registers[Status] = static_cast<uint8_t>(m_registers[Status] & ~kBusy);
    (void)stop;
    return ApiSuccess;
}

pugi::xml_node Device::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    static const char* const kNames[] = {"Status", "ReadData", "ChannelSelection", "Configuration"};
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = parent.append_child("Device");
    i2c_sim::AddAttribute(device, "PartNumber", "DS2482");
    i2c_sim::AddAttribute(device, "Address", i2c_sim::HexAddress(m_address));
    i2c_sim::AddAttribute(device, "NumChannels", std::to_string(m_channels.size()));
    for (size_t r = 0; r < m_registers.size(); ++r) {
        pugi::xml_node reg = i2c_sim::AppendText(device, "Register", i2c_sim::BitsText(m_registers[r], 8));
        i2c_sim::AddAttribute(reg, "Name", kNames[r]);
    }
    return device;
}

} // namespace ds2482

} // namespace orvan_api_sim
