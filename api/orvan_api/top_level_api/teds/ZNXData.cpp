/*
 * Turns a decoded TEDS into an adapter type, a serial text and a voltage range. ZNXDecoder::decode
 * resets the data, lets identifyZNX set the type through AdapterType, then scans the template
 * records for the two range values. Type 0 means no adapter; type 1 is a model in the maker's
 * range without a type of its own, so it has no preferred mode and its records are not read.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ZNXData.h"

#include "TEDSDescription.h"
#include "orvan_tedsparser_mgr.h"

#include <cstdio>
#include <sstream>
#include <strings.h>

namespace {

// AI mode ids (category 0x10000) of the known adapter types 2 to 24.
constexpr int32_t kPreferredModes[] = {13, 14, 15, 16, 17, 18, 19, 20, 34, 35, 21, 22,
                                       23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 25};

// The adapter type of a model and version number of the maker's Basic TEDS.
int32_t AdapterType(uint32_t model, uint32_t version)
{
    switch (model) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    // The version picks the type here: version 2 gives 6, while version 3 falls back to 1, which
    // still counts as an adapter.
    case 4: return version == 1 ? 5 : version == 2 ? 6 : 1;
    case 5: return version == 1 ? 7 : version == 2 ? 8 : 1;
    case 6: return version == 1 || version == 2 ? 9 : 1;
    case 7: return 10;
    case 8: return 11;
    case 10: return version == 1 ? 12 : version == 2 ? 13 : version == 3 ? 14 : 1;
    case 12: return 15;
    case 46: return 24;
    default: break;
    }
    // These eight models map in order onto types 16 to 23, so model 36 gives 16 + 1 = 17.
    if (model >= 35 && model <= 42)
        return static_cast<int32_t>(16 + (model - 35));
    return model >= 1 && model <= 50 ? 1 : 0;
}

} // namespace

int32_t ZNXData::reset()
{
    // The serial text is not cleared, so it survives a decode that fails later on a range record.
    m_type = 0;
    m_min = Scalar{0.0f, UNIT_NONE};
    m_max = Scalar{0.0f, UNIT_NONE};
    return 0;
}

bool ZNXData::isThermocouple() const { return (m_type >= 2 && m_type <= 4) || (m_type >= 16 && m_type <= 23); }
bool ZNXData::isAccOrVoltage() const { return m_type >= 5 && m_type <= 9; }
bool ZNXData::isCharge() const { return (m_type >= 12 && m_type <= 15) || m_type == 24; }
bool ZNXData::isRTD() const { return m_type == 10; }

int32_t ZNXData::getPreferredMode() const
{
    // Type 2 reads index 0 and type 24 index 22, so the table has to keep 23 entries in type
    // order; type 5 reads index 3 and gives mode 16.
    return m_type >= 2 && m_type <= 24 ? kPreferredModes[m_type - 2] : -1;
}

bool identifyZNX(const IfZNXDataPtr& data, const teds::BasicTEDS& basic)
{
    data->setZNXType(0);
    if (basic.Manufacturer != teds::kMakerManufacturerId)
        return false;
    const int32_t type = AdapterType(basic.Model, basic.VersionNumber);
    data->setZNXType(type);
    return type != 0;
}

bool ZNXDecoder::decode(const IfZNXDataPtr& data, const std::vector<uint8_t>& bytes) const
{
    const teds::TEDSParser& parser = OrvanTEDSParserMgr::Instance().parser();
    auto description = std::make_shared<teds::TEDSDescription>();
    std::ostringstream discarded;
    parser.decodeTEDS(bytes, &discarded, *description);

    data->reset();
    if (!identifyZNX(data, *description))
        return false;
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08X", description->Serial);
    data->setSerial(serial);
    if (data->getZNXType() == 1 || description->templates.empty())
        return true;

    using Property = teds::TEDSTemplateInstance::Property;
    for (const teds::TEDSTemplateInstance& instance : description->templates) {
        if (!instance.getTemplate()) {
            data->reset();
            return false;
        }
        for (const Property& record : instance.records()) {
            const bool isMin = strcasecmp(record.name().c_str(), "minphysval") == 0;
            const bool isMax = strcasecmp(record.name().c_str(), "maxphysval") == 0;
            if (!isMin && !isMax)
                continue;
            const double* value = std::get_if<double>(&record.value());
            // A range value must be a real number: an unsigned 3 stored as minphysval refuses the
            // whole TEDS.
            if (record.valueType() != Property::Real || !value) {
                data->reset();
                return false;
            }
            const Scalar physical{static_cast<float>(*value), UNIT_VOLT};
            if (isMin)
                data->setMinPhysVal(physical);
            else
                data->setMaxPhysVal(physical);
        }
    }
    return true;
}
