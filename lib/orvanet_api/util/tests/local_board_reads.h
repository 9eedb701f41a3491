#pragma once
// What a test compares a remote system's answers with: board 0 of the
// simulated boards read through a local node of this process's device API
// (boards opened first, as the explorer does).

#include "orvan_client_node_wrapper.h"
#include "vtpxi_api.h"

#include <string>

namespace orvanet_test {

struct LocalBoardReads {
    int result = -1; // 0 when every read answered 0
    std::string properties;
    int acquisitionState = -1;
};

inline LocalBoardReads ReadLocalBoard()
{
    LocalBoardReads reads;
    orvanet_api::ORVANetLocalClientNode local(0, false);
    reads.result = local.connect();
    if (reads.result == 0)
        reads.result = local.SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0);
    if (reads.result == 0)
        reads.result = local.GetParamStruct_str("BoardID0", "BoardProperties", reads.properties);
    if (reads.result == 0)
        reads.result = local.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &reads.acquisitionState);
    local.disconnect();
    return reads;
}

} // namespace orvanet_test
