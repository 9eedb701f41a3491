#pragma once
// The maker's smart sensor adapters (ZNX): small signal conditioners
// between a sensor and an analog input, each with a TEDS whose Basic TEDS
// names the maker and the adapter model. ZNXDecoder recognises such a TEDS;
// ZNXData keeps what the rest of the library needs of the adapter: its
// type, its serial number as text, the physical range of its output and
// the AI mode that fits it.

#include "IfZNXData.h"
#include "Scalar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace teds {
struct BasicTEDS;
}

class ZNXData : public IfZNXData {
public:
    static std::shared_ptr<ZNXData> Create() { return std::make_shared<ZNXData>(); }

    int32_t reset() override;
    void setZNXType(int32_t type) override { m_type = type; }
    int32_t getZNXType() const override { return m_type; }
    bool isThermocouple() const override;
    bool isAccOrVoltage() const override;
    bool isCharge() const override;
    bool isRTD() const override;
    void setMinPhysVal(const Scalar& value) override { m_min = value; }
    Scalar getMinPhysVal() const override { return m_min; }
    void setMaxPhysVal(const Scalar& value) override { m_max = value; }
    Scalar getMaxPhysVal() const override { return m_max; }
    void setSerial(const std::string& serial) override { m_serial = serial; }
    std::string getSerial() const override { return m_serial; }
    int32_t getPreferredMode() const override;

private:
    int32_t m_type = 0;
    std::string m_serial;
    Scalar m_min{0.0f, UNIT_NONE};
    Scalar m_max{0.0f, UNIT_NONE};
};

class ZNXDecoder {
public:
    // True when bytes are the TEDS of one of the maker's adapters and data
    // was filled; false with data reset otherwise. Decodes through the
    // template parser manager (std::runtime_error "Singleton not
    // instantiated" without it).
    bool decode(const IfZNXDataPtr& data, const std::vector<uint8_t>& bytes) const;
};

// The adapter type of a Basic TEDS into data; true for a type other than 0.
bool identifyZNX(const IfZNXDataPtr& data, const teds::BasicTEDS& basic);
