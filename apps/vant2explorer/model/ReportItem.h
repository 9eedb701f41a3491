#pragma once
// One line of a test report: a board, a check, a channel or a measured
// quantity, with its verdict and the items of the next level.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModelNode;

struct ReportItem {
    ReportItem() = default;
    // An item of the demo system starts as not performed.
    ReportItem(int32_t boardNumber, int32_t slotNumber, bool demo, std::string itemName);

    // Back to the state of a new item; the children are released.
    void reset();

    int32_t board = -1;
    int32_t slot = -1;  // as shown: slot number plus the enclosure's offset
    uint8_t demoSystem = 0;
    std::string name;
    std::string verdict;
    std::string remark;
    ModelNode* node = nullptr;  // the board's node, not owned
    std::vector<std::shared_ptr<ReportItem>> children;
};
