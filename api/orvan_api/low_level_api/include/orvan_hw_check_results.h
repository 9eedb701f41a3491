#pragma once
// The latest result objects of a board's hardware checks and background
// measurement, per channel and per check. The holder only keeps shared
// references; the result objects belong to the code that creates them.

#include <pugixml.hpp>

#include <array>
#include <cstddef>
#include <memory>

// Base of every stored result object.
class OrvanCheckResult {
public:
    virtual ~OrvanCheckResult() = default;
};
using CheckResultPtr = std::shared_ptr<OrvanCheckResult>;

struct CheckResultGroup {
    CheckResultPtr hardwareCheck;
    CheckResultPtr i2cCheck;
    CheckResultPtr dataTransferCheck;
    CheckResultPtr hardwareCheck2;
    CheckResultPtr i2cCheck2;
    std::array<CheckResultPtr, 32> table32;
    std::array<CheckResultPtr, 16> table16;
    std::array<CheckResultPtr, 8> table8;
    std::array<CheckResultPtr, 64> table64;
    std::array<CheckResultPtr, 1> table1;
    std::array<CheckResultPtr, 4> table4a;
    std::array<CheckResultPtr, 4> table4b;
};

// The balance checks' result documents of a board: slot n for the
// amplifier result of channel n, slot 32 + n for its sensor result. The
// documents are shared: a reader keeps its copy while a later check stores
// a new one.
class OrvanHwCheckResults {
public:
    static constexpr size_t kChannels = 32;
    using Document = std::shared_ptr<pugi::xml_document>;

    // The channel's amplifier-balance document, or null for an index beyond
    // the channels or an empty slot.
    Document getChannelResult(size_t index) const { return index < kChannels ? m_slots[index] : nullptr; }
    // Indices beyond the channels store nothing; a null document empties
    // the slot.
    void setChannelResult(size_t index, Document result)
    {
        if (index < kChannels)
            Store(index, std::move(result));
    }
    // The sensor-balance documents, the slots behind the amplifier ones.
    void setMeasurementResult(size_t index, Document result)
    {
        if (index < kChannels)
            Store(kChannels + index, std::move(result));
    }
    Document getMeasurementResult(size_t index) const
    {
        return index < kChannels ? m_slots[kChannels + index] : nullptr;
    }
    static void setHardwareCheckResult(CheckResultGroup& group, CheckResultPtr r) { group.hardwareCheck = std::move(r); }
    static void setI2CCheckResult(CheckResultGroup& group, CheckResultPtr r) { group.i2cCheck = std::move(r); }
    static void setDataTransferCheckResult(CheckResultGroup& group, CheckResultPtr r)
    {
        group.dataTransferCheck = std::move(r);
    }
    static void setHardwareCheckResult2(CheckResultGroup& group, CheckResultPtr r)
    {
        group.hardwareCheck2 = std::move(r);
    }
    static void setI2CCheckResult2(CheckResultGroup& group, CheckResultPtr r) { group.i2cCheck2 = std::move(r); }

    CheckResultGroup& firstGroup() { return m_first; }
    CheckResultGroup& secondGroup() { return m_second; }

private:
    void Store(size_t slot, Document result)
    {
        if (slot < m_slots.size())
            m_slots[slot] = std::move(result);
    }

    // Members are destroyed in reverse order: the groups, then the slots.
    std::array<Document, 2 * kChannels> m_slots;
    CheckResultGroup m_first;
    CheckResultGroup m_second;
};
