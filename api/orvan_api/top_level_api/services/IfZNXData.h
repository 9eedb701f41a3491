#pragma once
// What a board keeps of the smart sensor adapter on each AI channel (the
// sensor identification, teds/, fills it; ZNXData.h).

#include "Scalar.h"

#include <cstdint>
#include <memory>
#include <string>

// Adapter types: 0 no adapter, 1 an adapter of an unknown model, 2 to 24
// the known models (ZNXTypeName in the publisher gives their names).
class IfZNXData {
public:
    virtual ~IfZNXData() = default;
    // Type 0 and both physical values invalid; the serial text stays. 0.
    virtual int32_t reset() = 0;
    virtual void setZNXType(int32_t type) = 0;
    virtual int32_t getZNXType() const = 0;
    virtual bool isThermocouple() const = 0;
    virtual bool isAccOrVoltage() const = 0;
    virtual bool isCharge() const = 0;
    virtual bool isRTD() const = 0;
    virtual void setMinPhysVal(const Scalar& value) = 0;
    virtual Scalar getMinPhysVal() const = 0;
    virtual void setMaxPhysVal(const Scalar& value) = 0;
    virtual Scalar getMaxPhysVal() const = 0;
    virtual void setSerial(const std::string& serial) = 0;
    virtual std::string getSerial() const = 0;
    // The AI mode id (category 0x10000) the adapter fits, -1 for types 0 and 1.
    virtual int32_t getPreferredMode() const = 0;
};

using IfZNXDataPtr = std::shared_ptr<IfZNXData>;
