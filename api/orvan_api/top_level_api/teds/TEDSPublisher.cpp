/*
 * Writes the chip's memory image, the adapter's data and the decoded description as one XML tree,
 * and reads such a tree back. Reading goes from the text or element through readElement, which
 * fills the TEDS data, to readInfo, which fills the description when there is one. Values are
 * stored as soon as they are read, not collected first. The small text helpers work in pairs, so
 * that a number written by toXml reads back as the same number. The adapter's data is only
 * written, never read back.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "TEDSPublisher.h"

#include "ChannelPropAi.h"
#include "TEDSHexText.h"
#include "TdlTemplate.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

using Property = teds::TEDSTemplateInstance::Property;

// Accepts only a complete decimal number: "12x", " 12", "-1" and "4294967296" all fail, as does an
// empty text. The value may have been changed even on failure ("12x" leaves 12), so callers must
// look at the result first.
bool ParseUnsigned(std::string_view text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && last == end;
}

bool ParseReal(std::string_view text, double& value)
{
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is removed here. It
    // also reads "nan" and "infinity", the words RealText writes.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && last == end;
}

std::string RealText(double value)
{
    // Spelled out here because the C library may print NaN and infinity in different ways.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-infinity" : "infinity";
    char text[40];
    // 17 significant digits bring back exactly the same double, at the price of texts such as
    // 0.10000000000000001 for 0.1. The longest result, like -2.2250738585072014e-308, has 24
    // characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.*g", 17, value);
    return text;
}

std::string ValueText(const Property& record)
{
    // The declared type and the stored alternative are checked separately: a record whose value
    // does not match its type yields a fallback text instead of an exception from std::get.
    const Property::Value& value = record.value();
    switch (record.valueType()) {
    case Property::Text:
        if (const auto* text = std::get_if<std::string>(&value))
            return *text;
        return "";
    case Property::Real:
        if (const auto* real = std::get_if<double>(&value))
            return RealText(*real);
        return "";
    case Property::Enumeration:
        // Only the index is written; the item's text is left out, and ReadProperty leaves it
        // empty.
        if (const auto* item = std::get_if<Property::EnumValue>(&value))
            return std::to_string(item->index);
        return "";
    // Unsigned numbers, dates and "no value" records all hold a uint32_t.
    default:
        if (const auto* number = std::get_if<uint32_t>(&value))
            return std::to_string(*number);
        return "0";
    }
}

// The record a "Property" element describes; false when its type or value
// does not read.
bool ReadProperty(const pugi::xml_node& element, Property& out)
{
    const std::string name = element.attribute("Name").value();
    const std::string text = xpugi::node_text(element);
    uint32_t type = 0;
    // The attribute holds the numeric value of the ValueType enumerator, as toXml writes it.
    // Renumbering that enumeration would therefore change the meaning of existing documents.
    if (!ParseUnsigned(xpugi::value_of(element.attribute("Type")), type))
        return false;
    uint32_t number = 0;
    double real = 0.0;
    switch (type) {
    case Property::NoValue:
        // The element's text is ignored, as the type alone says that there is no value. As with
        // the other records built here, no template node is attached.
        out = Property(name, Property::NoValue, uint32_t{0}, nullptr);
        return true;
    case Property::Text:
        out = Property(name, Property::Text, text, nullptr);
        return true;
    case Property::Real:
        if (!ParseReal(text, real))
            return false;
        out = Property(name, Property::Real, real, nullptr);
        return true;
    case Property::UnsignedInt:
    case Property::Date:
        if (!ParseUnsigned(text, number))
            return false;
        out = Property(name, static_cast<Property::ValueType>(type), number, nullptr);
        return true;
    case Property::Enumeration:
        // The index is kept as an int, so larger numbers are refused before the cast below.
        if (!ParseUnsigned(text, number) || number > 0x7FFFFFFFu)
            return false;
        out = Property(name, Property::Enumeration, Property::EnumValue{static_cast<int>(number), ""}, nullptr);
        return true;
    default:
        // Arrays and selections are written expanded or left out: an element
        // claiming one did not come from a TEDSData document.
        return false;
    }
}

} // namespace

// Types count from 1, so 2 gives "DS2431", while 0 and 8 give an empty text. readElement compares
// against these same strings, which makes them part of the document format.
std::string TEDSPublisher::chipTypeName(int32_t type)
{
    static const char* const kNames[] = {"Unsupported TEDS", "DS2431", "DS2433", "DS2430A",
                                         "DS28EC20",         "DS2432", "DS2406"};
    return type >= 1 && type <= 7 ? kNames[type - 1] : "";
}

// Types count from 1 here as well: 5 gives "ZNX-BR-ACC". A number outside 1 to 24 gets a text of
// its own, distinct from the "UNKNOWN ZNX" of type 1.
std::string TEDSPublisher::znxTypeName(int32_t type)
{
    static const char* const kNames[] = {
        "UNKNOWN ZNX",        "ZNX-BR-TH-K",        "ZNX-BR-TH-J",  "ZNX-BR-TH-T",  "ZNX-BR-ACC",
        "ZNX-BR-ACC-S1",      "ZNX-V-ACC",          "ZNX-V-ACC-S1", "ZNX-BR-V-200", "ZNX-BR-RTD",
        "ZNX-V-RTD",          "ZNX-BR-CHA-50",      "ZNX-BR-CHA-50-L-S1", "ZNX-BR-CHA-50-L-S2",
        "ZNX-V-CHA-50",       "ZNX-BR-TH-E",        "ZNX-BR-TH-N",  "ZNX-BR-TH-R",  "ZNX-BR-TH-S",
        "ZNX-BR-TH-B",        "ZNX-BR-TH-L",        "ZNX-BR-TH-C",  "ZNX-BR-TH-U",  "ZNX-BR-CHA-100"};
    return type >= 1 && type <= 24 ? kNames[type - 1] : "UNKNOWN TEDS OR ZNX";
}

std::string TEDSPublisher::znxPrefModeName(int32_t mode)
{
    // Handled before the cast, which would turn -1 into 4294967295.
    if (mode == -1)
        return "UNKNOWN ZNX MODE";
    return ChannelPropAiValueName(static_cast<uint32_t>(mode), ai_category::Mode);
}

bool TEDSPublisher::parseSerialNumber(const std::string& text, uint64_t& serial)
{
    std::vector<uint8_t> bytes;
    if (!teds::DecodeHexText(text, bytes))
        return false;
    // Most significant byte first in the text: the last eight bytes are the
    // serial's, the last one its lowest.
    serial = 0;
    // A shorter text fills only the low bytes: the bytes 01 02 give 0x0102 = 258. Of a longer one
    // the leading bytes are ignored.
    const size_t count = std::min<size_t>(bytes.size(), 8);
    // Each byte is widened to 64 bits before the shift, because shifts of up to 56 bits would
    // overflow an int.
    for (size_t i = 0; i < count; ++i)
        serial |= uint64_t{bytes[bytes.size() - 1 - i]} << (8 * i);
    return true;
}

xpugi::shared_document TEDSPublisher::toXml() const
{
    auto document = xpugi::create_document();
    // The caller still gets a document object, only without a root element.
    if (!m_data)
        return document;
    pugi::xml_node root = xpugi::append_element(*document, "TEDSData");
    xpugi::set_text(xpugi::append_element(root, "TEDSType"), chipTypeName(m_data->getTEDSType()));

    const uint64_t serial = m_data->getSerialNumber();
    std::vector<uint8_t> serialBytes;
    // Six bytes, highest first, matching the order parseSerialNumber expects: serial 258 becomes
    // 00 00 00 00 01 02. Bits above the 48th are not written.
    for (int i = 5; i >= 0; --i)
        serialBytes.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    xpugi::set_text(xpugi::append_element(root, "SerialNumber"), teds::EncodeHexText(serialBytes));

    // The regions are written in index order, and readElement depends on that: it pairs them by
    // position and then compares the names.
    for (int i = 0; i < m_data->getMemRegionCount(); ++i) {
        pugi::xml_node region = xpugi::append_element(root, "MemoryRegion");
        xpugi::set_attribute(region, "Name", m_data->getMemRegionName(i));
        xpugi::set_attribute(region, "Writeable", m_data->isMemRegionWritable(i) ? "true" : "false");
        pugi::xml_node size = xpugi::append_element(region, "MemorySize");
        xpugi::set_attribute(size, "Unit", "Byte");
        xpugi::set_text(size, std::to_string(m_data->getMemRegionSize(i)));
        xpugi::set_text(xpugi::append_element(region, "Data"), teds::EncodeHexText(m_data->getMemRegionData(i)));
    }
    xpugi::set_text(xpugi::append_element(root, "ROMCodeRaw"), teds::EncodeHexText(m_data->getROMCode()));

    if (m_adapter) {
        pugi::xml_node info = xpugi::append_element(root, "ZNXInfo");
        xpugi::set_attribute(info, "ZNXType", znxTypeName(m_adapter->getZNXType()));
        const std::string mode = znxPrefModeName(m_adapter->getPreferredMode());
        // A mode without a name leaves out both mode attributes, so the supported flag never
        // appears alone.
        if (!mode.empty()) {
            xpugi::set_attribute(info, "ZNXPrefMode", mode);
            xpugi::set_attribute(info, "ZNXPrefModeSupported", m_modeSupported ? "true" : "false");
        }
        const std::string adapterSerial = m_adapter->getSerial();
        if (!adapterSerial.empty())
            xpugi::set_attribute(info, "SerialNumber", adapterSerial);
    }

    // A description without templates writes no TEDSInfo, not even its Basic TEDS fields. Reading
    // such a document back succeeds and leaves the description as it was.
    if (m_description && !m_description->templates.empty()) {
        const teds::TEDSDescription& d = *m_description;
        pugi::xml_node info = xpugi::append_element(root, "TEDSInfo");
        xpugi::add_attribute(info, "Manufacturer", std::to_string(d.Manufacturer));
        xpugi::add_attribute(info, "Serial", std::to_string(d.Serial));
        xpugi::add_attribute(info, "TedsVersion", std::to_string(d.TedsVersion));
        xpugi::add_attribute(info, "Model", std::to_string(d.Model));
        // A text of exactly one character, which readInfo insists on.
        xpugi::add_attribute(info, "VersionLetter", std::string(1, d.VersionLetter));
        xpugi::add_attribute(info, "VersionNumber", std::to_string(d.VersionNumber));
        for (const teds::TEDSTemplateInstance& instance : d.templates) {
            pugi::xml_node element = xpugi::append_element(info, "Template");
            xpugi::add_attribute(element, "Number", std::to_string(instance.templateId()));
            xpugi::add_attribute(element, "Manufacturer", std::to_string(instance.manufacturerId()));
            // An instance may have no template, for example one built by readInfo; its numbers are
            // written all the same, without title and abstract.
            if (const teds::tdl::Template* tmpl = instance.getTemplate()) {
                xpugi::add_attribute(element, "Title", tmpl->title());
                xpugi::add_attribute(element, "Abstract", tmpl->abstractText());
            }
            for (size_t i = 0; i < instance.propertyCount(); ++i) {
                Property record;
                // An index that yields no record is skipped, so the element can hold fewer
                // properties than propertyCount() says.
                if (!instance.property(i, record))
                    continue;
                pugi::xml_node property = xpugi::append_element(element, "Property");
                xpugi::add_attribute(property, "Name", record.name());
                xpugi::add_attribute(property, "Type", std::to_string(static_cast<int>(record.valueType())));
                xpugi::set_text(property, ValueText(record));
            }
        }
    }
    return document;
}

bool TEDSPublisher::fromXml(const pugi::xml_node& element)
{
    // readElement uses m_data unchecked and relies on this test. The element's own name is not
    // compared with "TEDSData".
    if (!element || !m_data)
        return false;
    return readElement(element);
}

bool TEDSPublisher::fromXmlText(const std::string& text)
{
    // The document owns the nodes and must live until fromXml has returned; nothing read from it
    // may keep a node.
    pugi::xml_document document;
    if (!document.load_string(text.c_str()))
        return false;
    return fromXml(document.document_element());
}

// Every child is optional, and a missing one leaves its part of the data unchanged. A failure
// returns at once, with the children handled earlier already stored.
bool TEDSPublisher::readElement(const pugi::xml_node& element)
{
    if (const pugi::xml_node type = element.child("TEDSType")) {
        const std::string name = xpugi::node_text(type);
        // A name that matches no chip sets the unsupported type and is not an error.
        int32_t chip = teds::kTedsTypeUnsupported;
        for (int32_t candidate = teds::kTedsTypeDS2431; candidate <= teds::kTedsTypeDS2406; ++candidate)
            if (name == chipTypeName(candidate))
                chip = candidate;
        m_data->setTEDSType(chip);
    }
    if (const pugi::xml_node serialNode = element.child("SerialNumber")) {
        uint64_t serial = 0;
        if (!parseSerialNumber(xpugi::node_text(serialNode), serial))
            return false;
        // The image keeps 48 bits and takes its serial once.
        m_data->setSerialNumber(serial);
    }
    if (const pugi::xml_node rom = element.child("ROMCodeRaw")) {
        std::vector<uint8_t> bytes;
        if (!teds::DecodeHexText(xpugi::node_text(rom), bytes))
            return false;
        m_data->setROMCode(bytes);
    }
    int i = 0;
    for (const pugi::xml_node region : element.children("MemoryRegion")) {
        // More regions than the chip has are an error; fewer are accepted, and the remaining ones
        // keep their data.
        if (i >= m_data->getMemRegionCount())
            return false;
        if (std::string(region.attribute("Name").value()) != m_data->getMemRegionName(i))
            return false;
        const pugi::xml_node data = region.child("Data");
        if (!data)
            return false;
        std::vector<uint8_t> bytes;
        if (!teds::DecodeHexText(xpugi::node_text(data), bytes))
            return false;
        m_data->setMemRegionData(i, bytes);
        ++i;
    }
    const pugi::xml_node info = element.child("TEDSInfo");
    // Without a description, or without a TEDSInfo element, the chip data alone counts as success.
    if (!m_description || !info)
        return true;
    return readInfo(info);
}

bool TEDSPublisher::readInfo(const pugi::xml_node& info)
{
    teds::TEDSDescription& d = *m_description;
    uint32_t manufacturer = 0, model = 0, serial = 0, version = 0, versionNumber = 0;
    // All the numbers and the letter are checked before the first one is stored, so a bad
    // attribute leaves the Basic TEDS fields untouched. The extra limit on the version is there
    // because it is stored as an int.
    if (!ParseUnsigned(xpugi::value_of(info.attribute("Manufacturer")), manufacturer) ||
        !ParseUnsigned(xpugi::value_of(info.attribute("Model")), model) ||
        !ParseUnsigned(xpugi::value_of(info.attribute("Serial")), serial) ||
        !ParseUnsigned(xpugi::value_of(info.attribute("TedsVersion")), version) || version > 0x7FFFFFFFu ||
        !ParseUnsigned(xpugi::value_of(info.attribute("VersionNumber")), versionNumber))
        return false;
    const std::string letter = info.attribute("VersionLetter").value();
    if (letter.size() != 1)
        return false;
    d.Manufacturer = manufacturer;
    d.Model = model;
    d.Serial = serial;
    d.TedsVersion = static_cast<int>(version);
    d.VersionNumber = versionNumber;
    d.VersionLetter = letter[0];

    for (const pugi::xml_node element : info.children("Template")) {
        uint32_t templateManufacturer = 0, number = 0;
        if (!ParseUnsigned(xpugi::value_of(element.attribute("Manufacturer")), templateManufacturer) ||
            !ParseUnsigned(xpugi::value_of(element.attribute("Number")), number))
            return false;
        teds::TEDSTemplateInstance instance;
        // The instance gets its two identifying numbers but no template; its properties come from
        // the document alone.
        instance.init(templateManufacturer, number, nullptr);
        for (const pugi::xml_node property : element.children("Property")) {
            Property record;
            if (!ReadProperty(property, record))
                return false;
            instance.addProperty(std::move(record));
        }
        // Appended to what the description already holds. When a later Template element fails, the
        // instances added before it stay.
        d.templates.push_back(std::move(instance));
    }
    return true;
}
