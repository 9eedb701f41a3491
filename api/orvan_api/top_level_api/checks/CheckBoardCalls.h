#pragma once
// The board's services that the checks call: the configuration stack around
// the data-transfer check and the I2C items of the framework's I2C test.
// They belong to boards/, above this folder, which installs them when the
// library's services are installed (the first call holds); before that each
// call answers ERR_INTERNAL_ERROR and does nothing.

#include <cstdint>
#include <map>
#include <string>

namespace check_board_calls {

// Saved configuration documents by board number.
using ConfigStore = std::map<int, std::string>;

struct Calls {
    int32_t (*pushConfig)(ConfigStore& store, int board) = nullptr;
    int32_t (*popConfig)(ConfigStore store, int board, bool update) = nullptr;
    int32_t (*setClkSource)(int board, int index, const char* text) = nullptr;
    int32_t (*setCtrlByteStop)(int board, int index, const char* text) = nullptr;
};

void Install(const Calls& calls);

// PushBoardConfig, PopBoardConfig (one board), SetClkSource_str and
// SetCtrlByteStop_str of boards/.
int32_t PushConfig(ConfigStore& store, int board);
int32_t PopConfig(ConfigStore store, int board, bool update);
int32_t SetClkSource(int board, int index, const char* text);
int32_t SetCtrlByteStop(int board, int index, const char* text);

} // namespace check_board_calls
