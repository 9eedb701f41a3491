#include "cy22150_sim.h"

#include "orvan_ioctl.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace orvan_api_sim::cy22150 {

using i2c_sim::CheckAddress;

namespace {

const char* const kOutputNames[kOutputCount] = {"LCLK1", "LCLK2", "LCLK3", "LCLK4", "CLK5", "CLK6"};

std::string RegisterAddressText(uint8_t address)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02XH", address);
    return text;
}

bool PumpFits(unsigned pump, double p)
{
    switch (pump) {
    case 0:
        return p >= 16 && p <= 44;
    case 1:
        return p >= 45 && p <= 479;
    case 2:
        return p >= 480 && p <= 639;
    case 3:
        return p >= 640 && p <= 799;
    case 4:
        return p >= 800 && p <= 1023;
    default:
        return false;
    }
}

size_t IndexOf(uint8_t address)
{
    for (size_t i = 0; i < Device::kAddresses.size(); ++i)
        if (Device::kAddresses[i] == address)
            return i;
    i2c_sim::Refuse("Attempt to access invalid address %#x", address);
}

} // namespace

uint8_t Device::getRegister(uint8_t address) const
{
    const size_t index = IndexOf(address);
    std::lock_guard<std::mutex> lock(m_registerLock);
    return m_registers[index];
}

void Device::setRegister(uint8_t address, uint8_t value)
{
    const size_t index = IndexOf(address);
    std::lock_guard<std::mutex> lock(m_registerLock);
    m_registers[index] = value;
}

bool Device::setAddress(uint8_t address)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_address = address;
    m_state = State::Idle;
    m_writePointer.reset();
    m_readPointer.reset();
    return true;
}

void Device::setReferenceFrequency(uint32_t hz)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_referenceHz = hz;
}

// Every check comes before the first change, so a refused byte leaves the
// state, the pointers and the registers as they were.
void Device::handleWrite(uint8_t byte, bool start, bool stop)
{
    switch (m_state) {
    case State::Idle:
        if (!start || stop)
            throw std::runtime_error("Nothing to stop or continue");
        CheckAddress(byte, m_address);
        if (byte & 1)
            throw std::runtime_error("Would not know where to read from");
        m_state = State::Writing;
        m_writePointer.reset();
        m_autoIncrement = false;
        return;
    case State::Writing:
        if (start && !stop) {
            CheckAddress(byte, m_address);
            if (byte & 1) {
                m_readPointer = m_writePointer;
                m_state = State::Reading;
            } else {
                m_writePointer.reset();
            }
            return;
        }
        if (!m_writePointer) {
            m_writePointer = byte;
        } else {
            setRegister(*m_writePointer, byte);
            if (!stop) {
                m_writePointer = static_cast<uint8_t>(*m_writePointer + 1);
                m_autoIncrement = true;
            }
        }
        if (stop)
            m_state = State::Idle;
        return;
    case State::Reading:
        if (!start || stop)
            throw std::runtime_error("Expecting start of write transaction");
        CheckAddress(byte, m_address);
        if (!(byte & 1)) {
            m_state = State::Writing;
            m_writePointer.reset();
        }
        return;
    }
}

void Device::handleRead(uint8_t& byte, bool start, bool stop)
{
    switch (m_state) {
    case State::Idle:
        throw std::runtime_error("Cannot initiate a read from idle");
    case State::Writing:
        throw std::runtime_error("Cannot read in writing state");
    case State::Reading:
        if (start)
            throw std::runtime_error("Write already initiated");
        if (!m_readPointer)
            throw std::runtime_error("Do not know where to read from");
        byte = getRegister(*m_readPointer);
        m_readPointer = static_cast<uint8_t>(*m_readPointer + 1);
        if (stop)
            m_state = State::Idle;
        return;
    }
}

int32_t Device::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        handleWrite(byte, start, stop);
    } catch (const std::exception&) {
        return ApiFailed;
    }
    return ApiSuccess;
}

int32_t Device::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    try {
        handleRead(byte, start, stop);
    } catch (const std::exception&) {
        return ApiFailed;
    }
    return ApiSuccess;
}

double Device::pllFrequency(uint32_t& flags) const
{
    const double ref = m_referenceHz;
    const uint8_t r40 = getRegister(0x40), r41 = getRegister(0x41), r42 = getRegister(0x42);
    const double q = (r42 & 0x7F) + 2;
    if (ref / q < 250000.0)
        flags |= kRefByQLow;
    const unsigned pb = ((r40 & 3u) << 8) | r41;
    const double p = 2.0 * (pb + 4) + ((r42 >> 7) & 1u);
    if (p < 16)
        flags |= kPLow;
    if (p > 1023)
        flags |= kPHigh;
    if (!PumpFits((r40 >> 2) & 7u, p))
        flags |= kPumpMismatch;
    const double vco = ref / q * p;
    if (vco < 100000000.0)
        flags |= kVcoLow;
    if (vco > 400000000.0)
        flags |= kVcoHigh;
    return vco;
}

double Device::crosspointFrequency(unsigned selection, uint32_t& flags) const
{
    // A divider of 0 would divide by zero: such an output reports 0 Hz.
    const auto divide = [](double f, double n) { return n == 0 ? 0.0 : f / n; };
    const auto source = [&](uint8_t reg) {
        return (getRegister(reg) & 0x80) ? double(m_referenceHz) : pllFrequency(flags);
    };
    switch (selection) {
    case 0:
        return m_referenceHz;
    case 1: {
        const unsigned n = getRegister(0x0C) & 0x7F;
        if (n < 4)
            flags |= kDiv1NLow;
        return divide(source(0x0C), n);
    }
    case 2:
        return source(0x0C) / 2;
    case 3:
        return source(0x0C) / 3;
    case 4: {
        const unsigned n = getRegister(0x47) & 0x7F;
        if (n < 4)
            flags |= kDiv2NLow;
        return divide(source(0x47), n);
    }
    case 5:
        return source(0x47) / 2;
    case 6:
        return source(0x47) / 4;
    default:
        flags |= kCrosspointInvalid;
        return 0;
    }
}

std::pair<uint64_t, uint32_t> Device::output(Output which)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_lastSanity = 0;
    if (!((getRegister(0x09) >> which) & 1u))
        return {0, 0};
    const uint8_t r44 = getRegister(0x44), r45 = getRegister(0x45), r46 = getRegister(0x46);
    unsigned selection = 0;
    switch (which) {
    case LCLK1:
        selection = (r44 >> 5) & 7u;
        break;
    case LCLK2:
        selection = (r44 >> 2) & 7u;
        break;
    case LCLK3:
        selection = ((r44 & 3u) << 1) | ((r45 >> 7) & 1u);
        break;
    case LCLK4:
        selection = (r45 >> 4) & 7u;
        break;
    case CLK5:
        selection = (r45 >> 1) & 7u;
        break;
    default:
        selection = ((r45 & 1u) << 2) | ((r46 >> 6) & 3u);
        break;
    }
    uint32_t flags = 0;
    const double hz = crosspointFrequency(selection, flags);
    m_lastSanity = flags;
    return {hz > 0 ? static_cast<uint64_t>(hz) : 0, flags};
}

pugi::xml_node Device::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    pugi::xml_node device = parent.append_child("Device");
    i2c_sim::AddAttribute(device, "PartNumber", "CY22150");
    i2c_sim::AddAttribute(device, "Address", RegisterAddressText(m_address));
    pugi::xml_node reference = i2c_sim::AppendText(device, "ReferenceFrequency", std::to_string(m_referenceHz));
    i2c_sim::AddAttribute(reference, "Unit", "Hz");
    pugi::xml_node outputs = device.append_child("Output");
    for (int o = 0; o < kOutputCount; ++o) {
        const auto [hz, flags] = output(static_cast<Output>(o));
        pugi::xml_node clock = outputs.append_child("Clock");
        i2c_sim::AddAttribute(clock, "Name", kOutputNames[o]);
        pugi::xml_node frequency = i2c_sim::AppendText(clock, "Frequency", std::to_string(hz));
        i2c_sim::AddAttribute(frequency, "Unit", "Hz");
        i2c_sim::AppendText(clock, "Sanity", i2c_sim::BitsText(flags, 9));
    }
    pugi::xml_node dump = device.append_child("MemoryDump");
    for (uint8_t address : kAddresses) {
        pugi::xml_node reg = i2c_sim::AppendText(dump, "Register", i2c_sim::BitsText(getRegister(address), 8));
        i2c_sim::AddAttribute(reg, "Address", RegisterAddressText(address));
    }
    return device;
}

} // namespace orvan_api_sim::cy22150
