#include "orvan_i2c_chips_sim.h"

#include "orvan_ioctl.h"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

using orvan_api_sim::i2c_sim::AppendText;
using orvan_api_sim::i2c_sim::BitsText;
using orvan_api_sim::i2c_sim::CheckAddress;
using orvan_api_sim::i2c_sim::HexAddress;

namespace {

pugi::xml_node AppendDevice(pugi::xml_node parent, const char* partNumber, uint8_t address)
{
    pugi::xml_node device = parent.append_child("Device");
    orvan_api_sim::i2c_sim::AddAttribute(device, "PartNumber", partNumber);
    orvan_api_sim::i2c_sim::AddAttribute(device, "Address", HexAddress(address));
    return device;
}

// RFC 4648 Base64 with "=" padding, no line breaks.
std::string Base64(const uint8_t* data, size_t size)
{
    using namespace boost::archive::iterators;
    using Encoder = base64_from_binary<transform_width<const uint8_t*, 6, 8>>;
    std::string text(Encoder(data), Encoder(data + size));
    text.append((3 - size % 3) % 3, '=');
    return text;
}

} // namespace

namespace orvan_api_sim {

// --- multiplexer -----------------------------------------------------------------

namespace pca9546 {

bool Device::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    m_control = 0;
    m_state = State::Idle;
    return true;
}

bool Device::setChannelDevice(unsigned channel, std::shared_ptr<IfI2CDevice> device)
{
    if (channel >= m_channels.size())
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel] = std::move(device);
    return true;
}

uint8_t Device::controlRegister() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_control;
}

IfI2CDevice* Device::forwardTarget() const
{
    for (unsigned n = 0; n < 8; ++n) {
        if (m_control & (1u << n)) {
            if (n >= m_channels.size())
                throw std::out_of_range("array<>: index out of range");
            // An enabled channel with nothing behind it takes the byte like
            // a bus without a chip.
            return m_channels[n].get();
        }
    }
    return nullptr;
}

int32_t Device::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        if (start && !stop) {
            const bool own = ((byte >> 1) & 0x7F) == m_address;
            switch (m_state) {
            case State::Idle:
                if (!own)
                    m_state = State::Forwarding;
                break;
            case State::Forwarding:
                if (own)
                    m_state = State::Idle;
                break;
            case State::Writing:
                if (!own)
                    throw std::runtime_error("Writing state unable to handle this operation");
                break;
            case State::Reading:
                if (!own)
                    throw std::runtime_error("Reading state unable to handle this operation");
                break;
            }
        }
        switch (m_state) {
        case State::Idle:
            if (!start || stop)
                throw std::runtime_error("Nothing to stop or continue");
            m_state = (byte & 1) ? State::Reading : State::Writing;
            break;
        case State::Writing:
            if (!start || stop) {
                m_control = byte;
                if (stop)
                    m_state = State::Idle;
            } else if (byte & 1) {
                m_state = State::Reading;
            }
            break;
        case State::Reading:
            if (!start || stop)
                throw std::runtime_error("Expecting start of write transaction");
            if (!(byte & 1))
                m_state = State::Writing;
            break;
        case State::Forwarding:
            if (IfI2CDevice* device = forwardTarget())
                return device->write(byte, start, stop);
            break;
        }
    } catch (const std::exception&) {
        return ApiFailed;
    }
    return ApiSuccess;
}

int32_t Device::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        switch (m_state) {
        case State::Idle:
            throw std::runtime_error("Cannot initiate a read from idle");
        case State::Writing:
            throw std::runtime_error("Cannot read in writing state");
        case State::Reading:
            if (start)
                throw std::runtime_error("Write already initiated");
            byte = m_control;
            if (stop)
                m_state = State::Idle;
            break;
        case State::Forwarding:
            if (IfI2CDevice* device = forwardTarget())
                return device->read(byte, start, stop);
            break;
        }
    } catch (const std::exception&) {
        return ApiFailed;
    }
    return ApiSuccess;
}

pugi::xml_node Device::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = AppendDevice(parent, "PCA9546", m_address);
    AppendText(device, "ControlRegister", BitsText(m_control, 8));
    for (size_t n = 0; n < m_channels.size(); ++n) {
        pugi::xml_node channel = device.append_child("Channel");
        orvan_api_sim::i2c_sim::AddAttribute(channel, "Number", std::to_string(n));
        if (m_channels[n])
            m_channels[n]->describe(channel);
    }
    return device;
}

} // namespace pca9546

// --- I/O expander ----------------------------------------------------------------

namespace tca6424 {

uint8_t& Device::RegisterGroup::next()
{
    uint8_t& port = ports[position];
    if (autoIncrement)
        position = (position + 1) % 3;
    return port;
}

bool Device::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    m_groups[Output].ports = {0xFF, 0xFF, 0xFF};
    m_groups[PolarityInversion].ports = {0, 0, 0};
    m_groups[Configuration].ports = {0xFF, 0xFF, 0xFF};
    m_state = State::Idle;
    m_group.reset();
    return true;
}

uint8_t Device::port(Group group, unsigned port) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_groups.at(group).ports.at(port);
}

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
        m_group.reset();
        return;
    case State::Writing:
        if (start && !stop) {
            CheckAddress(byte, m_address);
            if (byte & 1)
                m_state = State::Reading;
            else
                m_group.reset();
            return;
        }
        if (!m_group) {
            if (byte & 0x70)
                i2c_sim::Refuse("Invalid command byte %#x", byte);
            const unsigned port = byte & 3u;
            if (port == 3)
                throw std::runtime_error("Invalid register port");
            RegisterGroup& group = m_groups[(byte >> 2) & 3u];
            group.autoIncrement = (byte & 0x80) != 0;
            group.position = port;
            m_group = (byte >> 2) & 3u;
        } else {
            m_groups[*m_group].next() = byte;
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
            m_group.reset();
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
        if (!m_group)
            throw std::runtime_error("Do not know where to read from");
        byte = m_groups[*m_group].next();
        if (stop)
            m_state = State::Idle;
        return;
    }
}

int32_t Device::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        handleWrite(byte, start, stop);
    } catch (const std::exception&) {
        return ApiFailed;
    }
    return ApiSuccess;
}

int32_t Device::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        handleRead(byte, start, stop);
    } catch (const std::exception&) {
        return ApiFailed;
    }
    return ApiSuccess;
}

pugi::xml_node Device::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    static const char* const kSemantics[kGroupCount] = {"Input", "Output", "PolarityInversion", "Configuration"};
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = AppendDevice(parent, "TCA6424", m_address);
    pugi::xml_node dump = device.append_child("MemoryDump");
    for (int g = 0; g < kGroupCount; ++g) {
        pugi::xml_node group = dump.append_child("RegisterGroup");
        orvan_api_sim::i2c_sim::AddAttribute(group, "Semantic", kSemantics[g]);
        for (unsigned p = 0; p < 3; ++p) {
            pugi::xml_node reg = AppendText(group, "Register", BitsText(m_groups[g].ports[p], 8));
            orvan_api_sim::i2c_sim::AddAttribute(reg, "Port", std::to_string(p));
        }
    }
    return device;
}

int32_t ObservedDevice::write(uint8_t byte, bool start, bool stop)
{
    m_bytes = start ? 1 : m_bytes + 1;
    if (m_bytes == 2)
        m_command = byte;
    const int32_t status = m_chip.write(byte, start, stop);
    // Address, command, three ports: the word is whole. Only a write to the
    // output ports is a word (not the direction or polarity registers).
    const bool output = ((m_command >> 2) & 3u) == Output;
    if (m_written && output && (m_bytes == 5 || (stop && m_bytes > 2)))
        m_written(m_chip.port(Output, 0) | (uint32_t{m_chip.port(Output, 1)} << 8) |
                  (uint32_t{m_chip.port(Output, 2)} << 16));
    return status;
}

int32_t ObservedDevice::read(uint8_t& byte, bool start, bool stop)
{
    m_bytes = 0;
    return m_chip.read(byte, start, stop);
}

} // namespace tca6424

// --- digital potentiometer ---------------------------------------------------------

namespace tpl0401a {

bool Device::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    m_wiper = kPowerUpWiper;
    m_state = State::Idle;
    return true;
}

uint8_t Device::wiper() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_wiper;
}

int32_t Device::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    bool accepted = true;
    if (start) {
        if (((byte >> 1) & 0x7F) != m_address)
            accepted = false;
        else
            m_state = (byte & 1) ? State::Reading : State::Command;
    } else if (m_state == State::Command && byte == 0x00) {
        m_state = State::Data;
    } else if (m_state == State::Data) {
        m_wiper = byte & 0x7F;
        m_state = State::Written;
    } else {
        accepted = false;
    }
    if (!accepted || stop)
        m_state = State::Idle;
    return accepted ? ApiSuccess : ApiFailed;
}

int32_t Device::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (start || m_state != State::Reading) {
        m_state = State::Idle;
        return ApiFailed;
    }
    byte = m_wiper;
    if (stop)
        m_state = State::Idle;
    return ApiSuccess;
}

pugi::xml_node Device::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = AppendDevice(parent, "TPL0401A", m_address);
    AppendText(device, "Wiper", std::to_string(m_wiper));
    return device;
}

} // namespace tpl0401a

} // namespace orvan_api_sim

// --- serial EEPROM ---------------------------------------------------------------

bool I2CDevice_24LCXX::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    m_state = 0;
    m_current = 0;
    m_pageStart.reset();
    return true;
}

I2CDevice_24LCXX::Contents::Contents(uint32_t size, uint8_t fill)
    : m_size(size), m_fill(fill), m_blocks((size + kBlockSize - 1) / kBlockSize)
{
}

I2CDevice_24LCXX::Contents::Contents(const Contents& other)
    : m_size(other.m_size), m_fill(other.m_fill), m_blocks(other.m_blocks.size())
{
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        if (!other.m_blocks[b])
            continue;
        m_blocks[b] = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        std::memcpy(m_blocks[b].get(), other.m_blocks[b].get(), kBlockSize);
    }
}

uint8_t I2CDevice_24LCXX::Contents::at(uint32_t offset) const
{
    const auto& block = m_blocks[offset / kBlockSize];
    return block ? block[offset % kBlockSize] : m_fill;
}

void I2CDevice_24LCXX::Contents::read(uint32_t offset, uint8_t* out, uint32_t count) const
{
    while (count > 0) {
        const uint32_t inBlock = offset % kBlockSize;
        const uint32_t part = std::min(count, kBlockSize - inBlock);
        if (const auto& block = m_blocks[offset / kBlockSize])
            std::memcpy(out, block.get() + inBlock, part);
        else
            std::memset(out, m_fill, part);
        offset += part;
        out += part;
        count -= part;
    }
}

void I2CDevice_24LCXX::Contents::write(uint32_t offset, const uint8_t* in, uint32_t count)
{
    while (count > 0) {
        const uint32_t inBlock = offset % kBlockSize;
        const uint32_t part = std::min(count, kBlockSize - inBlock);
        auto& block = m_blocks[offset / kBlockSize];
        const bool blank = std::all_of(in, in + part, [this](uint8_t byte) { return byte == m_fill; });
        if (!block && !blank) {
            block = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
            std::memset(block.get(), m_fill, kBlockSize);
        }
        if (block)
            std::memcpy(block.get() + inBlock, in, part);
        offset += part;
        in += part;
        count -= part;
    }
}

size_t I2CDevice_24LCXX::Contents::heldBlocks() const
{
    return static_cast<size_t>(std::count_if(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b != nullptr; }));
}

size_t I2CDevice_24LCXX::Bytes::size() const
{
    return m_bytes ? m_bytes->size() : 0;
}

uint8_t I2CDevice_24LCXX::Bytes::at(uint32_t offset) const
{
    return m_bytes->at(offset);
}

void I2CDevice_24LCXX::Bytes::read(uint32_t offset, uint8_t* out, uint32_t count) const
{
    m_bytes->read(offset, out, count);
}

void I2CDevice_24LCXX::Bytes::write(uint32_t offset, const uint8_t* in, uint32_t count)
{
    if (!m_bytes)
        return;
    if (!m_own || m_bytes.use_count() > 1) {
        m_bytes = std::make_shared<Contents>(*m_bytes);
        m_own = true;
    }
    const_cast<Contents&>(*m_bytes).write(offset, in, count);
}

void I2CDevice_24LCXX::Bytes::assign(size_t count, uint8_t value)
{
    m_bytes = std::make_shared<Contents>(static_cast<uint32_t>(count), value);
    m_own = true;
}

void I2CDevice_24LCXX::Bytes::take(Image image)
{
    m_bytes = std::move(image);
    m_own = false;
}

bool I2CDevice_24LCXX::setMemorySize(uint32_t size)
{
    if (size == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_pageStart.reset();
    m_memory.assign(size, 0);
    return true;
}

uint32_t I2CDevice_24LCXX::memorySize() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<uint32_t>(m_memory.size());
}

uint8_t I2CDevice_24LCXX::peek(uint32_t offset) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return offset < static_cast<uint32_t>(m_memory.size()) ? m_memory.at(offset) : 0;
}

std::vector<uint8_t> I2CDevice_24LCXX::contents() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return contentsLocked();
}

std::vector<uint8_t> I2CDevice_24LCXX::contentsLocked() const
{
    std::vector<uint8_t> bytes(m_memory.size());
    if (!bytes.empty())
        m_memory.read(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

bool I2CDevice_24LCXX::loadContents(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (bytes.size() != static_cast<uint32_t>(m_memory.size()) || bytes.empty())
        return false;
    m_memory.write(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    m_pageStart.reset();
    return true;
}

I2CDevice_24LCXX::Image I2CDevice_24LCXX::sharedContents() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_memory.share();
}

bool I2CDevice_24LCXX::shareContents(Image image)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!image || image->size() != static_cast<uint32_t>(m_memory.size()) || image->empty())
        return false;
    m_memory.take(std::move(image));
    m_pageStart.reset();
    return true;
}

uint32_t I2CDevice_24LCXX::reduce(uint32_t address) const
{
    return address % static_cast<uint32_t>(m_memory.size());
}

// The page buffer holds the page of the current address; a memory that
// ends inside a page contributes only the bytes it has.
void I2CDevice_24LCXX::loadPage(uint32_t pageStart)
{
    m_page.fill(0);
    const uint32_t count = std::min(kPageSize, static_cast<uint32_t>(m_memory.size()) - pageStart);
    m_memory.read(pageStart, m_page.data(), count);
    m_pageStart = pageStart;
}

void I2CDevice_24LCXX::storePage()
{
    const uint32_t count = std::min(kPageSize, static_cast<uint32_t>(m_memory.size()) - *m_pageStart);
    m_memory.write(*m_pageStart, m_page.data(), count);
}

// A refused byte ends the transaction; bytes it left in the page buffer are
// never written back.
int32_t I2CDevice_24LCXX::refuse()
{
    m_state = 0;
    m_pageStart.reset();
    return ApiFailed;
}

int32_t I2CDevice_24LCXX::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    switch (m_state) {
    case 0:
        if (!start || stop || ((byte >> 1) & 0x7F) != m_address)
            return refuse();
        m_state = (byte & 1) ? 4 : 1;
        return ApiSuccess;
    case 1:
        if (start || stop)
            return refuse();
        m_current = uint32_t{byte} << 8;
        m_state = 2;
        return ApiSuccess;
    case 2:
        if (start || static_cast<uint32_t>(m_memory.size()) == 0)
            return refuse();
        m_current = reduce(m_current | byte);
        loadPage(m_current - m_current % kPageSize);
        m_state = stop ? 0 : 3;
        return ApiSuccess;
    default:
        if (start) {
            if (stop || !(byte & 1))
                return refuse();
            m_state = 4;
            return ApiSuccess;
        }
        if (static_cast<uint32_t>(m_memory.size()) == 0)
            return refuse();
        m_current = reduce(m_current);
        {
            const uint32_t pageStart = m_current - m_current % kPageSize;
            // Data that follow a read come to a page the buffer may not
            // hold yet: it is loaded first, so that the write-back keeps
            // the rest of that page.
            if (m_pageStart != pageStart)
                loadPage(pageStart);
            m_page[m_current % kPageSize] = byte;
            m_current = pageStart + (m_current + 1) % kPageSize;
        }
        if (stop) {
            storePage();
            m_state = 0;
        } else {
            m_state = 4;
        }
        return ApiSuccess;
    }
}

int32_t I2CDevice_24LCXX::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_state != 4 || start || static_cast<uint32_t>(m_memory.size()) == 0)
        return refuse();
    m_current = reduce(m_current);
    byte = m_memory.at(m_current);
    ++m_current;
    if (stop)
        m_state = 0;
    return ApiSuccess;
}

pugi::xml_node I2CDevice_24LCXX::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = AppendDevice(parent, "24LCxx", m_address);
    orvan_api_sim::i2c_sim::AddAttribute(device, "ROMSize", std::to_string(static_cast<uint32_t>(m_memory.size())));
    pugi::xml_node dump = device.append_child("MemoryDump");
    if (static_cast<uint32_t>(m_memory.size()) == 0)
        orvan_api_sim::i2c_sim::AddAttribute(dump, "Error", "No Data");
    else
        orvan_api_sim::i2c_sim::SetText(dump, Base64(contentsLocked().data(), static_cast<uint32_t>(m_memory.size())));
    return device;
}
