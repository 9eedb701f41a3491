// A client process of the device API for the end-to-end tests: it reads one
// command a line on standard input and answers each with one line, so a test
// can run several clients of the driver host at once and kill one of them.
// Its data root, temporary folder and device folder come from the
// environment the test gives it.
//
//   init                  -> "init <rc> <count>"
//   open <b>              -> "open <rc>"
//   acquire <b> <scans> <block> [<group>]
//                         -> "acquire <rc> <available> <gapless 0|1> <first scan out of order> <scan size>"
//                            every channel of the group in the scan (AIAll,
//                            the default, CNTAll, DiscretAll or BoardCNTAll),
//                            blocks of <block> scans; waits for <scans>
//                            scans, then reads their counters at the ring's
//                            start (gapless: each one more than the one
//                            before). The run goes on.
//   wait <b>              -> "waiting", then "wait <rc> <available>" once the
//                            wait for the next block returns
//   slot <b>              -> "slot <rc> <slot number>"
//   free <b>              -> "free <rc> <scans freed>": hands back every
//                            available scan
//   state <b>             -> "state <rc> <acquisition state>" (0 idle, 2 running)
//   stop <b>              -> "stop <rc>"
//   get <target> <item>   -> "get <rc> <text>": the string item (a text of one line)
//   deinit                -> "deinit <rc>": the library stops; a later init
//                            starts it again
//   quit                  -> leaves (the library stops)
#include "vtpxi_api.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

void Answer(const std::string& line)
{
    std::cout << line << std::endl;
}

// The update command of a channel group's kind; 0 for an unknown group.
int UpdateCommandOf(const std::string& group)
{
    const struct {
        const char* group;
        int command;
    } kinds[] = {{"AIAll", VTPXI_CMD_UPDATE_PARAM_AI},
                 {"CNTAll", VTPXI_CMD_UPDATE_PARAM_CNT},
                 {"DiscretAll", VTPXI_CMD_UPDATE_PARAM_DI},
                 {"BoardCNTAll", VTPXI_CMD_UPDATE_PARAM_BOARD_CNT}};
    for (const auto& kind : kinds)
        if (group == kind.group)
            return kind.command;
    return 0;
}

std::string Acquire(int board, int scans, int block, const std::string& group)
{
    const int update = UpdateCommandOf(group);
    if (update == 0)
        return "acquire -4 0 0 -1 0";
    const std::string inputs = "BoardId" + std::to_string(board) + "/" + group;
    int rc = VantSetParamStruct_str(inputs.c_str(), "Used", "True");
    VantSetParam_i32(board, update, 100000);
    if (rc == 0)
        rc = VantSetParam_i32(board, VTPXI_CMD_BUFFER_BLOCK_SIZE, block);
    if (rc == 0 && VantSetParam_i32(board, VTPXI_CMD_UPDATE_PARAM_ACQ, 0) > 0)
        rc = -1;
    int scanSize = 0;
    if (rc == 0)
        rc = VantGetParam_i32(board, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &scanSize);
    if (rc == 0 && VantSetParam_i32(board, VTPXI_CMD_START_ACQUISITION, 0) > 0)
        rc = -2;
    if (rc != 0)
        return "acquire " + std::to_string(rc) + " 0 0 -1 " + std::to_string(scanSize);
    int available = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (available < scans && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        VantGetParam_i32(board, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available);
    }
    int64_t start = 0;
    rc = VantGetParam_i64(board, VTPXI_CMD_BUFFER_START_POINTER, &start);
    int outOfOrder = -1;
    if (rc == 0 && available >= scans && scanSize >= 4) {
        // Every scan begins with the board's scan counter; a run on a board
        // that ran before goes on from the board's count.
        const auto* ring = reinterpret_cast<const unsigned char*>(static_cast<intptr_t>(start));
        uint32_t first = 0;
        std::memcpy(&first, ring, sizeof first);
        for (int k = 1; k < scans && outOfOrder < 0; ++k) {
            uint32_t counter = 0;
            std::memcpy(&counter, ring + static_cast<size_t>(k) * static_cast<size_t>(scanSize), sizeof counter);
            if (counter != first + static_cast<uint32_t>(k))
                outOfOrder = k;
        }
    }
    const bool gapless = rc == 0 && available >= scans && outOfOrder < 0;
    return "acquire " + std::to_string(rc) + " " + std::to_string(available) + " " + (gapless ? "1" : "0") + " " +
           std::to_string(outOfOrder) + " " + std::to_string(scanSize);
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        int board = 0;
        in >> command >> board;
        if (command == "init") {
            int count = -999;
            const int rc = VantDriverInit(&count);
            Answer("init " + std::to_string(rc) + " " + std::to_string(count));
        } else if (command == "open") {
            Answer("open " + std::to_string(VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0)));
        } else if (command == "acquire") {
            int scans = 0, block = 0;
            std::string group;
            in >> scans >> block >> group;
            Answer(Acquire(board, scans, block, group.empty() ? "AIAll" : group));
        } else if (command == "wait") {
            Answer("waiting");
            int available = 0;
            const int rc = VantGetParam_i32(board, VTPXI_CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE, &available);
            Answer("wait " + std::to_string(rc) + " " + std::to_string(available));
        } else if (command == "free") {
            int available = 0;
            int rc = VantGetParam_i32(board, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available);
            if (rc == 0)
                rc = VantSetParam_i32(board, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, available);
            Answer("free " + std::to_string(rc) + " " + std::to_string(available));
        } else if (command == "slot") {
            char slot[32] = {};
            const std::string target = "BoardId" + std::to_string(board);
            const int rc = VantGetParamStruct_str(target.c_str(), "SlotNo", slot, sizeof slot);
            Answer("slot " + std::to_string(rc) + " " + slot);
        } else if (command == "state") {
            int state = -1;
            const int rc = VantGetParam_i32(board, VTPXI_CMD_ACQ_STATE, &state);
            Answer("state " + std::to_string(rc) + " " + std::to_string(state));
        } else if (command == "stop") {
            Answer("stop " + std::to_string(VantSetParam_i32(board, VTPXI_CMD_STOP_ACQUISITION, 0)));
        } else if (command == "get") {
            std::istringstream words(line);
            std::string verb, target, item;
            words >> verb >> target >> item;
            std::string text(65536, '\0');
            const int rc = VantGetParamStruct_str(target.c_str(), item.c_str(), text.data(), static_cast<int>(text.size()));
            Answer("get " + std::to_string(rc) + " " + text.c_str());
        } else if (command == "deinit") {
            Answer("deinit " + std::to_string(VantDriverDeInit()));
        } else if (command == "quit") {
            break;
        } else {
            Answer("unknown " + command);
        }
    }
    VantDriverDeInit();
    return 0;
}
