#pragma once
// The TEDSData XML document: everything the library knows about the sensor
// on an analog input (the memory image of its TEDS chip, the data of a
// smart sensor adapter, the decoded TEDS) in one document, written for
// programs and read back to write the sensor or to re-encode its TEDS.

#include "TEDSData.h"
#include "TEDSDescription.h"
#include "XMLSupport.h"
#include "ZNXData.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

class TEDSPublisher {
public:
    explicit TEDSPublisher(teds::IfTEDSDataPtr data) : m_data(std::move(data)) {}

    void setDescription(std::shared_ptr<teds::TEDSDescription> description) { m_description = std::move(description); }
    void setZNXData(IfZNXDataPtr adapter, bool modeSupported)
    {
        m_adapter = std::move(adapter);
        m_modeSupported = modeSupported;
    }

    // The document "TEDSData"; empty without TEDS data.
    xpugi::shared_document toXml() const;
    // Reads an element with the children of "TEDSData" into the TEDS data
    // and, when the publisher has a description, into it. False for a null
    // element, regions that do not match the chip's, and texts that do not
    // read; what was set before a failure stays set.
    bool fromXml(const pugi::xml_node& element);
    // The same for a document text (default parse options); false when it
    // does not parse.
    bool fromXmlText(const std::string& text);

    static std::string chipTypeName(int32_t type);
    static std::string znxTypeName(int32_t type);
    static std::string znxPrefModeName(int32_t mode);
    // Hex text, most significant byte first, into a 64-bit serial (the last
    // 8 bytes of a longer text); false for text that is not hex.
    static bool parseSerialNumber(const std::string& text, uint64_t& serial);

private:
    bool readElement(const pugi::xml_node& element);
    bool readInfo(const pugi::xml_node& info);

    teds::IfTEDSDataPtr m_data;
    IfZNXDataPtr m_adapter;
    bool m_modeSupported = false;
    std::shared_ptr<teds::TEDSDescription> m_description;
};
