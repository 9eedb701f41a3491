#pragma once
// The hardware-check documents of a board: one shared XML document each for
// the hardware check of the base board and of the connector panel, the I2C
// checks of both parts and the data-transfer check, and one per analog input
// channel for the AI hardware checks and one per channel for the mode checks. Each setter replaces the document it
// names (null empties the slot); a getter answers the stored document or
// null. The documents are shared: a reader keeps what it got even when a
// later check replaces the slot.

#include <pugixml.hpp>

#include <array>
#include <cstddef>
#include <memory>

using CheckDocumentPtr = std::shared_ptr<pugi::xml_document>;

// Per-channel check documents; indices of kSlots and beyond hold nothing.
class ChannelResultSlots {
public:
    static constexpr size_t kSlots = 32;

    CheckDocumentPtr get(size_t index) const { return index < kSlots ? m_slots[index] : nullptr; }
    void set(size_t index, CheckDocumentPtr document)
    {
        if (index < kSlots)
            m_slots[index] = std::move(document);
    }
    void clear() { m_slots.fill(nullptr); }

private:
    std::array<CheckDocumentPtr, kSlots> m_slots;
};

class OrvanHwCheckEntry {
public:
    void setHardwareCheckBaseResult(CheckDocumentPtr document) { m_hardwareCheckBase = std::move(document); }
    void setHardwareCheckConResult(CheckDocumentPtr document) { m_hardwareCheckCon = std::move(document); }
    void setI2CCheckBaseResult(CheckDocumentPtr document) { m_i2cCheckBase = std::move(document); }
    void setI2CCheckConResult(CheckDocumentPtr document) { m_i2cCheckCon = std::move(document); }
    void setDataTransferResult(CheckDocumentPtr document) { m_dataTransfer = std::move(document); }

    CheckDocumentPtr getHardwareCheckBaseResult() const { return m_hardwareCheckBase; }
    CheckDocumentPtr getHardwareCheckConResult() const { return m_hardwareCheckCon; }
    CheckDocumentPtr getI2CCheckBaseResult() const { return m_i2cCheckBase; }
    CheckDocumentPtr getI2CCheckConResult() const { return m_i2cCheckCon; }
    CheckDocumentPtr getDataTransferResult() const { return m_dataTransfer; }

    // The AI hardware checks' documents, one per channel.
    ChannelResultSlots& channels() { return m_channels; }
    const ChannelResultSlots& channels() const { return m_channels; }
    // The mode checks' documents, one per channel.
    ChannelResultSlots& modeChecks() { return m_modeChecks; }
    const ChannelResultSlots& modeChecks() const { return m_modeChecks; }

    // Empties every slot.
    void clear() { *this = OrvanHwCheckEntry{}; }

private:
    CheckDocumentPtr m_hardwareCheckBase;
    CheckDocumentPtr m_hardwareCheckCon;
    CheckDocumentPtr m_i2cCheckBase;
    CheckDocumentPtr m_i2cCheckCon;
    CheckDocumentPtr m_dataTransfer;
    ChannelResultSlots m_channels;
    ChannelResultSlots m_modeChecks;
};
