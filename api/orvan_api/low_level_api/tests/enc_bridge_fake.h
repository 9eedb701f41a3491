#pragma once
// Enclosure bridges in memory for the tests of the bridge list and the
// enclosure manager.

#include "orvan_enc_bridge.h"

#include <array>
#include <cstring>
#include <vector>

using Image = std::array<uint8_t, kEncImageSize>;

// Bridges in memory: their word tables, which can refuse to open or read.
class FakeBridges final : public EncBridgeAccess {
public:
    struct Bridge {
        EncBridgeDevice device;
        Image table{};
        bool opens = true;
        bool reads = true;
    };
    explicit FakeBridges(std::vector<Bridge>* bridges) : m_bridges(bridges) {}
    std::vector<EncBridgeDevice> listBridges() override
    {
        std::vector<EncBridgeDevice> devices;
        for (const Bridge& bridge : *m_bridges)
            devices.push_back(bridge.device);
        return devices;
    }
    bool open(int i) override { return (*m_bridges)[static_cast<size_t>(i)].opens; }
    bool readRecord(int i, uint16_t first, uint8_t* words) override
    {
        const Bridge& bridge = (*m_bridges)[static_cast<size_t>(i)];
        std::memset(words, 0, kEncImageSize);
        std::memcpy(words, bridge.table.data() + 2 * first, kEncImageSize - 2u * first);
        return bridge.reads;
    }
    bool writeRecord(int i, uint16_t first, const uint8_t* words, size_t length) override
    {
        std::memcpy((*m_bridges)[static_cast<size_t>(i)].table.data() + 2 * first, words, length);
        return true;
    }

private:
    std::vector<Bridge>* m_bridges;
};
