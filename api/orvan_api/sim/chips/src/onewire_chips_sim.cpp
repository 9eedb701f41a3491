#include "onewire_chips_sim.h"

#include <algorithm>
#include <cstring>

namespace orvan_api_sim {

// --- Line switch -------------------------------------------------------------------

namespace onewire {

IfOWDevice* LineSwitch::connected() const
{
    const std::optional<unsigned> line = m_selection ? m_selection() : std::nullopt;
    return line && *line < m_sensors.size() ? m_sensors[*line].get() : nullptr;
}

bool LineSwitch::reset()
{
    IfOWDevice* sensor = connected();
    return sensor && sensor->reset();
}

int32_t LineSwitch::writeByte(uint8_t byte)
{
    IfOWDevice* sensor = connected();
    return sensor ? sensor->writeByte(byte) : ApiSuccess;
}

int32_t LineSwitch::readByte(uint8_t& byte)
{
    if (IfOWDevice* sensor = connected())
        return sensor->readByte(byte);
    byte = 0xFF;  // an idle line reads ones
    return ApiSuccess;
}

bool LineSwitch::shorted() const
{
    IfOWDevice* sensor = connected();
    return sensor && sensor->shorted();
}

bool LineSwitch::setSensor(unsigned line, std::shared_ptr<IfOWDevice> sensor)
{
    if (line >= m_sensors.size())
        return false;
    m_sensors[line] = std::move(sensor);
    return true;
}

std::shared_ptr<IfOWDevice> LineSwitch::sensor(unsigned line) const
{
    return line < m_sensors.size() ? m_sensors[line] : nullptr;
}

} // namespace onewire

// --- Paged EEPROM ----------------------------------------------------------------

namespace ds2433 {

Device::Device(uint8_t familyCode, uint64_t serialNumber, size_t memoryBytes, unsigned scratchpadBytes,
               bool writable)
    : BaseDevice(familyCode, serialNumber), m_writable(writable), m_scratchpad(scratchpadBytes),
      m_memory(memoryBytes)
{
}

bool Device::reset()
{
    BaseDevice::reset();
    m_function = 0;
    m_crc = 0;
    return true;
}

void Device::writeMemory(const uint8_t* data, size_t length, size_t offset)
{
    if (offset >= m_memory.size())
        return;
    std::memcpy(m_memory.data() + offset, data, std::min(length, m_memory.size() - offset));
}

int32_t Device::writeFunctionByte(uint8_t byte)
{
    m_received.push_back(byte);
    switch (m_function) {
    case 0:
        add(byte);
        if (byte == 0xF0) {
            m_function = 4;
            return ApiSuccess;
        }
        if (!m_writable)
            break;
        if (byte == 0x0F || byte == 0xAA || byte == 0x55) {
            m_function = byte == 0x0F ? 7 : byte == 0xAA ? 10 : 13;
            return ApiSuccess;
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
        m_es = static_cast<uint8_t>((m_ta1 & mask()) | 0x20);
        m_function = 6;
        return ApiSuccess;
    case 6: {
        add(byte);
        const unsigned e = m_es & mask();
        m_scratchpad[e] = byte;
        if (e == mask()) {
            if ((m_ta1 & mask()) == 0)
                m_es = static_cast<uint8_t>(m_es & ~0x20);
            m_function = 16;
        } else {
            m_es = static_cast<uint8_t>((m_es & ~mask()) | ((e + 1) & mask()));
        }
        return ApiSuccess;
    }
    case 4:
        m_ta1 = byte;
        m_function = 5;
        return ApiSuccess;
    case 5:
        m_ta2 = byte;
        m_memoryIndex = target();
        m_function = 3;
        return ApiSuccess;
    case 13:
        m_position = byte == m_ta1 ? 1 : 0;
        m_function = 14;
        return ApiSuccess;
    case 14:
        m_position = m_position && byte == m_ta2 ? 1 : 0;
        m_function = 15;
        return ApiSuccess;
    case 15: {
        const size_t start = target() & ~static_cast<size_t>(mask());
        if (m_position && byte == m_es && !(m_es & 0x20) && start < m_memory.size() && !m_copyRefused) {
            m_es |= 0x80;
            const size_t count = std::min<size_t>((m_es & mask()) + 1u, m_memory.size() - start);
            std::copy_n(m_scratchpad.begin(), count, m_memory.begin() + static_cast<std::ptrdiff_t>(start));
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
        if (m_memoryIndex < m_memory.size()) {
            byte = m_memory[m_memoryIndex++];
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
        m_position = m_ta1 & mask();
        m_function = 9;
        return ApiSuccess;
    case 9:
        byte = m_scratchpad[m_position];
        add(byte);
        if (m_position == (m_es & mask()))
            m_function = 16;
        else
            m_position = (m_position + 1) & mask();
        return ApiSuccess;
    case 16:
        byte = static_cast<uint8_t>(~m_crc & 0xFF);
        if (m_wrongCrc)
            byte ^= 0x01;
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

std::shared_ptr<Device> MakeDS2431(uint64_t serialNumber)
{
    return std::make_shared<Device>(0x2D, serialNumber, 128, 8, true);
}
std::shared_ptr<Device> MakeDS2433(uint64_t serialNumber)
{
    return std::make_shared<Device>(0x23, serialNumber, 512, 32, true);
}
std::shared_ptr<Device> MakeDS28EC20(uint64_t serialNumber)
{
    return std::make_shared<Device>(0x43, serialNumber, 2560, 32, true);
}
std::shared_ptr<Device> MakeDS2432(uint64_t serialNumber)
{
    return std::make_shared<Device>(0x33, serialNumber, 128, 8, false);
}

} // namespace ds2433

// --- DS2430A -----------------------------------------------------------------------

namespace ds2430a {

namespace {
// Function states: 0 command; 1 refusing reads; address byte of
// 2 write scratchpad, 3 read scratchpad, 4 read memory, 5 write register,
// 6 read register; data of 7 write scratchpad, 8 read scratchpad, 9 read
// memory, 10 write register, 11 read register; 12 copy key, 13 status
// address, 14 status byte, 15 lock key.
enum : int32_t { Command, Idle, WsAddr, RsAddr, RmAddr, WrAddr, RrAddr, WsData, RsData, RmData, WrData, RrData,
                 CopyKey, StatusAddr, StatusByte, LockKey };
} // namespace

bool Device::reset()
{
    BaseDevice::reset();
    m_function = Command;
    return true;
}

void Device::lockRegister(const std::array<uint8_t, 8>& bytes)
{
    m_register = bytes;
    m_locked = true;
}

int32_t Device::writeFunctionByte(uint8_t byte)
{
    switch (m_function) {
    case Command:
        switch (byte) {
        case 0x0F: m_function = WsAddr; return ApiSuccess;
        case 0xAA: m_function = RsAddr; return ApiSuccess;
        case 0xF0: m_function = RmAddr; return ApiSuccess;
        case 0x99: m_function = WrAddr; return ApiSuccess;
        case 0xC3: m_function = RrAddr; return ApiSuccess;
        case 0x55: m_function = CopyKey; return ApiSuccess;
        case 0x66: m_function = StatusAddr; return ApiSuccess;
        case 0x5A: m_function = LockKey; return ApiSuccess;
        default: break;
        }
        break;
    case WsAddr: case RsAddr: case RmAddr: case WrAddr: case RrAddr:
        m_address = byte;
        m_function += WsData - WsAddr;
        return ApiSuccess;
    case WsData:
        m_scratchpad[m_address++ & 31] = byte;
        return ApiSuccess;
    case WrData:
        if (!m_locked)
            m_register[m_address & 7] = byte;
        ++m_address;
        return ApiSuccess;
    case CopyKey:
        if (byte == 0xA5)
            m_memory = m_scratchpad;
        m_function = Idle;
        return ApiSuccess;
    case LockKey:
        if (byte == 0xA5)
            m_locked = true;
        m_function = Idle;
        return ApiSuccess;
    case StatusAddr:
        m_function = StatusByte;
        return ApiSuccess;
    default:
        break;
    }
    m_function = Command;
    return ApiFailed;
}

int32_t Device::readFunctionByte(uint8_t& byte)
{
    switch (m_function) {
    case RsData: byte = m_scratchpad[m_address++ & 31]; return ApiSuccess;
    case RmData: byte = m_memory[m_address++ & 31]; return ApiSuccess;
    case RrData: byte = m_register[m_address++ & 7]; return ApiSuccess;
    case StatusByte:
        byte = m_locked ? 0xFC : 0xFF;
        m_function = Idle;
        return ApiSuccess;
    case Idle: byte = 0xFF; return ApiSuccess;
    default:
        m_function = Command;
        return ApiFailed;
    }
}

} // namespace ds2430a

// --- DS2406 ------------------------------------------------------------------------

namespace ds2406 {

namespace {
// 0 command; 1 reading ones; 2 copy done (0xAA); scratchpad write 3 TA1,
// 4 TA2, 5 data, 6 CRC low, 7 CRC high; read scratchpad 8 TA1, 9 TA2, 10
// E/S, 11 data, then 6; 12 the three bytes after 0x55; 13 memory address
// low, 14 high, 15 memory data; 16 first, 17 second control byte of Channel
// Access, 18 the info byte.
enum : int32_t { Command, Ones, Copied, WsTa1, WsTa2, WsData, CrcLow, CrcHigh, RsTa1, RsTa2, RsEs, RsData,
                 After55, RmLow, RmHigh, RmData, Control1, Control2, Info };
} // namespace

bool Device::reset()
{
    BaseDevice::reset();
    m_function = Command;
    m_crc = 0;
    return true;
}

void Device::writeMemory(const uint8_t* data, size_t length, size_t offset)
{
    if (offset >= m_memory.size())
        return;
    std::memcpy(m_memory.data() + offset, data, std::min(length, m_memory.size() - offset));
}

int32_t Device::writeFunctionByte(uint8_t byte)
{
    const auto add = [this](uint8_t b) { m_crc = OneWireCrc16(m_crc, b); };
    switch (m_function) {
    case Command:
        add(byte);
        switch (byte) {
        case 0x0F: m_function = WsTa1; return ApiSuccess;
        case 0xAA: m_function = RsTa1; return ApiSuccess;
        case 0x55: m_function = After55; m_count = 0; return ApiSuccess;
        case 0xF0: m_function = RmLow; return ApiSuccess;
        case 0xF5: m_function = Control1; return ApiSuccess;
        default: break;
        }
        break;
    case WsTa1: add(byte); m_ta1 = byte; m_function = WsTa2; return ApiSuccess;
    case WsTa2:
        add(byte);
        m_ta2 = byte;
        m_es = static_cast<uint8_t>(m_ta1 & 7);
        m_function = WsData;
        return ApiSuccess;
    case WsData: add(byte); m_scratchpad = byte; m_function = CrcLow; return ApiSuccess;
    case After55:
        add(byte);
        m_bytes[m_count++] = byte;
        if (m_count < 3)
            return ApiSuccess;
        if (m_bytes[0] == m_ta1 && m_bytes[1] == m_ta2 && m_bytes[2] == m_es) {
            const size_t address = static_cast<size_t>(m_ta2 << 8 | m_ta1);
            if (address < m_memory.size())
                m_memory[address] = m_scratchpad;
            m_es |= 0x80;
            m_function = Copied;
            return ApiSuccess;
        }
        if (m_bytes[0] == 0x07 && m_bytes[1] == 0x00) {
            m_status = m_bytes[2];
            m_function = CrcLow;
            return ApiSuccess;
        }
        break;
    case RmLow: m_ta1 = byte; m_function = RmHigh; return ApiSuccess;
    case RmHigh:
        m_ta2 = byte;
        m_memoryIndex = static_cast<size_t>(m_ta2 << 8 | m_ta1);
        m_function = RmData;
        return ApiSuccess;
    case Control1: m_function = Control2; return ApiSuccess;
    case Control2: m_function = Info; return ApiSuccess;
    default:
        break;
    }
    m_function = Command;
    return ApiFailed;
}

int32_t Device::readFunctionByte(uint8_t& byte)
{
    const auto add = [this](uint8_t b) { m_crc = OneWireCrc16(m_crc, b); };
    switch (m_function) {
    case Ones: byte = 0xFF; return ApiSuccess;
    case Copied: byte = 0xAA; return ApiSuccess;
    case CrcLow: byte = static_cast<uint8_t>(~m_crc & 0xFF); m_function = CrcHigh; return ApiSuccess;
    case CrcHigh: byte = static_cast<uint8_t>((~m_crc >> 8) & 0xFF); m_function = Ones; return ApiSuccess;
    case RsTa1: byte = m_ta1; add(byte); m_function = RsTa2; return ApiSuccess;
    case RsTa2: byte = m_ta2; add(byte); m_function = RsEs; return ApiSuccess;
    case RsEs: byte = m_es; add(byte); m_function = RsData; return ApiSuccess;
    case RsData: byte = m_scratchpad; add(byte); m_function = CrcLow; return ApiSuccess;
    case RmData:
        byte = m_memoryIndex < m_memory.size() ? m_memory[m_memoryIndex++] : 0xFF;
        return ApiSuccess;
    case Info: {
        const bool a = (m_status & 0x20) != 0;
        const bool b = (m_status & 0x40) != 0;
        byte = m_info ? *m_info : static_cast<uint8_t>(0x40 | (a ? 0x05 : 0) | (b ? 0x0A : 0));
        m_function = Ones;
        return ApiSuccess;
    }
    default:
        m_function = Command;
        return ApiFailed;
    }
}

} // namespace ds2406

} // namespace orvan_api_sim
