#pragma once
// The latest result objects of a board's hardware checks and background
// measurement, per channel and per check. The holder only keeps shared
// references; the result objects belong to the code that creates them.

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

class OrvanHwCheckResults {
public:
    static constexpr size_t kChannels = 32;

    // The channel's result, or null for an index beyond the channels.
    OrvanCheckResult* getChannelResult(size_t index) const
    {
        return index < kChannels ? channelResults[index].get() : nullptr;
    }
    // Indices beyond the channels store nothing.
    void setChannelResult(size_t index, CheckResultPtr result) { Store(channelResults, index, std::move(result)); }
    void setMeasurementResult(size_t index, CheckResultPtr result)
    {
        Store(measurementResults, index, std::move(result));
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

    OrvanCheckResult* getMeasurementResult(size_t index) const
    {
        return index < kChannels ? measurementResults[index].get() : nullptr;
    }
    CheckResultGroup& firstGroup() { return m_first; }
    CheckResultGroup& secondGroup() { return m_second; }

private:
    using Table = std::array<CheckResultPtr, kChannels>;
    static void Store(Table& table, size_t index, CheckResultPtr result)
    {
        if (index < kChannels)
            table[index] = std::move(result);
    }

    // Members are destroyed in reverse order: the groups, then the tables.
    Table channelResults;
    Table measurementResults;
    Table extraChannelResults;
    CheckResultGroup m_first;
    CheckResultGroup m_second;
};
