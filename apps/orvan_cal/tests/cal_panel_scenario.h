#pragma once
// The scripted connector panel of board 2 for the fake device API: a
// scenario with the panel's I2C replies, its register reads and a ring whose
// counters the hardware checks accept (CNT0 and CNT1 at 80, the board
// counters at 800000, 4160 and 1600). Shared by the tests and the bench.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cal_scenario_text.h"

// One scan of 24 bytes: AI0, CNT0, CNT1 and three board counters.
inline const char* const kPanelDescriptor =
    "<ScanDescriptor><Board2><ScanDescription version=\"2\">"
    "<C type=\"Analog\" index=\"0\"><S offset=\"0\" size=\"24\"/></C>"
    "<C type=\"Counter\" index=\"0\"><S offset=\"32\" size=\"32\"/></C>"
    "<C type=\"Counter\" index=\"1\"><S offset=\"64\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"0\"><S offset=\"96\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"1\"><S offset=\"128\" size=\"32\"/></C>"
    "<C type=\"BoardCounter\" index=\"2\"><S offset=\"160\" size=\"32\"/></C>"
    "</ScanDescription></Board2></ScanDescriptor>";

// What the scripted panel answers; the defaults are a good panel.
struct Panel {
    std::string temperature = "1A40";
    // The three ByteNoStop reads of the first read, then of the verify.
    std::vector<std::string> byteNoStop = {"11", "22", "33", "11", "22", "33"};
    std::vector<std::string> byteStop = {"44", "44"};
    int firstByteResult = 0;
    uint32_t readA = 0, readB = 0x5555, readC = 0xAAAA, readD = 0xFFFF;
    std::vector<uint32_t> reads00BC = {0x81102, 0x81102, 0x51102};
};

namespace panel_scenario {

using scenario_text::answer;

inline std::string registerRows(uint32_t offset, const std::vector<std::pair<uint32_t, int>>& rows)
{
    std::string out;
    const auto word = static_cast<int32_t>(offset << 16 | 1282u);
    for (const auto& [value, result] : rows)
        out += "<I32 board=\"2\" command=\"" + std::to_string(word) + "\" value=\"" + std::to_string(value) +
               "\" result=\"" + std::to_string(result) + "\"/>";
    return out;
}

inline std::string i2c(const char* item, const std::vector<std::string>& values, int firstResult = 0)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += answer("BoardId2/I2C", item, values[i], i == 0 ? firstResult : 0);
    return out;
}

// The writes of the write-back take rows of their keys too: the first
// read's rows, one row per write, the verify's rows.
inline std::vector<std::string> eepromRows(const std::vector<std::string>& reads, size_t perRead)
{
    std::vector<std::string> rows(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(perRead));
    rows.insert(rows.end(), perRead, "");
    rows.insert(rows.end(), reads.begin() + static_cast<std::ptrdiff_t>(perRead), reads.end());
    return rows;
}

} // namespace panel_scenario

// The rows of the scenario (without the Scenario element).
inline std::string PanelScenario(const Panel& p)
{
    using namespace panel_scenario;
    auto word = [](int byte, int value) {
        return "<Word byte=\"" + std::to_string(byte) + "\" size=\"4\" value=\"" + std::to_string(value) + "\"/>";
    };
    std::vector<std::pair<uint32_t, int>> bc = {{0, 0}, {0, 0}};
    for (uint32_t v : p.reads00BC)
        bc.push_back({v, 0});
    return answer("BoardId2/BaseEEPROM/BoardInfo", "BaseVersion", "5") + i2c("WordStop", {p.temperature}) +
           i2c("ByteNoStop", eepromRows(p.byteNoStop, 3), p.firstByteResult) + i2c("ByteStop", eepromRows(p.byteStop, 1)) +
           registerRows(0x40AC, {{0, 0}, {p.readA, 0}, {0, 0}, {p.readB, 0}, {0, 0}, {p.readC, 0}, {p.readD, 0}}) +
           registerRows(0x00BC, bc) + answer("BoardID2", "ScanDescriptor_v2", kPanelDescriptor) +
           answer("BoardID2/AI0", "scalevalue", "1") + answer("BoardID2/AI0", "scaleoffset", "0") +
           answer("BoardID2", "BoardProperties", "<P/>") + answer("BoardID2/AcqProp", "ResolutionAI", "24") +
           "<Ring board=\"2\" scanSize=\"24\" blockSize=\"128\" blockCount=\"4\">" + word(4, 80) + word(8, 80) +
           word(12, 800000) + word(16, 4160) + word(20, 1600) + "<Avail value=\"128\"/></Ring>";
}
