// The local node against the built device API with simulated boards, a
// missing library, a library of the oldest level and hardware held by
// another process. Every case runs in a process of its own (the loaded
// library is process-wide) with its own data root.

#include "orvan_client_node_wrapper.h"
#include "simulated_boards.h"
#include "uni_log.h"
#include "uni_test_scratch.h"
#include "vtpxi_api_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvanet_api::ORVANetLocalClientNode;
using ::testing::HasSubstr;

using orvanet_test::kSimulatedBoards;

class LocalNodeTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
        fs::create_directories(root / "dev");
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        orvanet_test::WriteSimulatedConfig(documents);
        log = root / "orvanetapi.log";
        uni::log::init();
        uni::log::addTextFileSink(log.string(), true, UNI_LOG_DEBUG, 1u << 30, false, "", 0, 0, "orvanetapi");
    }

    // The log lines of channel "orvanetapi" that hold text.
    std::vector<std::string> LinesWith(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : ReadLines(log))
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // A read straight from the library with a buffer larger than any answer.
    static std::string DirectStructRead(const char* target, const char* item)
    {
        std::vector<char> buffer(1 << 22, '\0');
        const vtpxi_api_guard api;
        EXPECT_EQ(api->VantGetParamStruct_str(target, item, buffer.data(), buffer.size()), 0);
        return buffer.data();
    }

    // Connects and opens every board, as the explorer does before it reads them.
    static void ConnectAndOpen(ORVANetLocalClientNode& node)
    {
        ASSERT_EQ(node.connect(), 0);
        ASSERT_EQ(node.SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0), 0);
    }

    fs::path log;
};

TEST_F(LocalNodeTest, ConnectsToTheSimulatedBoards)
{
    ORVANetLocalClientNode node(5, false);
    EXPECT_FALSE(node.isConnected());
    EXPECT_EQ(node.getBoardCount(), 0);
    EXPECT_EQ(node.getName(), "LocalNode");

    ConnectAndOpen(node);
    EXPECT_TRUE(node.isConnected());
    EXPECT_TRUE(node.isSimulation());
    EXPECT_EQ(node.getBoardCount(), kSimulatedBoards);
    EXPECT_EQ(std::to_string(node.getEnclosureCount()), DirectStructRead("System", "EnclosureCount"));

    EXPECT_EQ(node.getNodeId(), 5u);
    EXPECT_EQ(node.getSyncState(), 1u);
    EXPECT_TRUE(node.isOnline());
    EXPECT_TRUE(node.isLocal());
    EXPECT_FALSE(node.isRemoved());
    EXPECT_EQ(node.getAddress(), "");
    EXPECT_EQ(node.getNetMask(), "");
    EXPECT_EQ(node.getEnclosureSerial(), "");
    EXPECT_EQ(node.restartServer(), 0);
    EXPECT_EQ(node.rebootSystem(), 0);
    EXPECT_EQ(node.setIpConfig(1, "10.1.2.3", "255.255.0.0"), 0);
    EXPECT_EQ(node.setName(""), 0);
    EXPECT_EQ(node.getName(), "");
    EXPECT_EQ(node.setRecording(true), 0);
    EXPECT_TRUE(node.getRecording());

    std::string text;
    EXPECT_EQ(node.ErrorConstantToString(256, text), 0);
    EXPECT_EQ(text, "ERR_BOARD_NOT_FOUND (0x0100)");
    int state = -1;
    EXPECT_EQ(node.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &state), 0);
    EXPECT_EQ(state, 0) << "idle";

    // Connecting again counts the node once: one disconnect unloads.
    ASSERT_EQ(node.connect(), 0);
    node.disconnect();
    EXPECT_FALSE(node.isConnected());
    EXPECT_EQ(node.getBoardCount(), 0);
    EXPECT_EQ(node.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &state), 2);
    EXPECT_EQ(dlopen(VTPXI_API_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was released";
}

TEST_F(LocalNodeTest, LongAnswersArriveWholeAndFailedReadsKeepTheText)
{
    ORVANetLocalClientNode node(0, false);
    ConnectAndOpen(node);
    const std::string expected = DirectStructRead("BoardID0", "BoardProperties");
    ASSERT_GT(expected.size(), 4096u) << "a document longer than any first buffer";
    int length = 0;
    EXPECT_EQ(node.GetParamStruct_strLEN("BoardID0", "BoardProperties", &length), 0);
    EXPECT_EQ(static_cast<size_t>(length), expected.size());

    std::string document;
    EXPECT_EQ(node.GetParamStruct_str("BoardID0", "BoardProperties", document), 0);
    EXPECT_EQ(document, expected);
    // Again with the grown buffer, then a short answer into it.
    EXPECT_EQ(node.GetParamStruct_str("BoardID0", "BoardProperties", document), 0);
    EXPECT_EQ(document, expected);
    std::string count = "longer than the answer";
    EXPECT_EQ(node.GetParamStruct_str("System", "EnclosureCount", count), 0);
    EXPECT_EQ(count, std::to_string(node.getEnclosureCount()));

    std::string kept = "as it was";
    EXPECT_GT(node.GetParamStruct_str("BoardID99", "BoardProperties", kept), 0);
    EXPECT_EQ(kept, "as it was");
    EXPECT_GT(node.GetParamXML_str("NoSuchTarget", "NoSuchItem", kept), 0);
    EXPECT_EQ(kept, "as it was");
    node.disconnect();
}

TEST_F(LocalNodeTest, MissingLibrary)
{
    SetEnv("VTPXI_API_LIBRARY", (temp / "nowhere" / "libvtpxi_api.so").c_str());
    ORVANetLocalClientNode node(0, false);
    EXPECT_EQ(node.connect(), 2);
    EXPECT_FALSE(node.isConnected());
    EXPECT_EQ(node.getBoardCount(), 0);
    EXPECT_THAT(ReadFile(log), HasSubstr("orvanetapi [ERROR] Unable to load libvtpxi_api.so"));
}

TEST_F(LocalNodeTest, EveryDeviceApiOperationAnswersTwoWithoutTheLibrary)
{
    ORVANetLocalClientNode node(0, false);
    int value = 7;
    int64_t wide = 7;
    std::string text = "kept";
    BOARD_CAN_FRAME can[2] = {};
    BOARD_CAN_RAW_FRAME* rawCan = nullptr;
    UartFrame uart[2] = {};
    UartRawFrame* rawUart = nullptr;
    int count = 2;
    const int results[] = {
        node.SetParam_i32(0, 1, 2), node.GetParam_i32(0, 1, &value), node.SetParam_i64(0, 1, 2),
        node.GetParam_i64(0, 1, &wide), node.SetParamStruct_str("System", "x", "y"),
        node.GetParamStruct_str("System", "EnclosureCount", text),
        node.GetParamStruct_strLEN("System", "EnclosureCount", &value), node.SetParamXML_str("t", "i", "<d/>"),
        node.GetParamXML_str("t", "i", text), node.GetParamXML_strLEN("t", "i", &value),
        node.ErrorConstantToString(0, text), node.OpenCAN(0), node.CloseCAN(0), node.StartCAN(0, -1),
        node.StopCAN(0, 0), node.ReadCAN(0, can, &count), node.ReadCANRawFrame(0, &rawCan, &count),
        node.FreeFramesCAN(0, 1), node.WriteCAN(0, can, &count), node.ErrorCntCAN(0, 0, &value),
        node.OpenDmaUart(0), node.CloseDmaUart(0), node.StartDmaUart(0, 1), node.StopDmaUart(0, 1),
        node.ReadDmaUart(0, uart, &count), node.ReadDmaUartRawFrame(0, &rawUart, &count),
        node.FreeDmaUartRawFrame(0, 1), node.WriteDmaUart(0, uart, &count),
    };
    static_assert(sizeof(results) / sizeof(results[0]) == 28);
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], 2) << "operation " << i;
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(count, 2);
}

TEST_F(LocalNodeTest, OldestLibraryLevelLacksTheLaterExports)
{
    SetEnv("VTPXI_API_LIBRARY", STUB_LEVEL_ONE);
    ASSERT_EQ(vtpxi_api_load(), 1);
    ORVANetLocalClientNode node(0, false);
    std::string document = "kept";
    int length = 0;
    EXPECT_EQ(node.FreeFramesCAN(0, 1), 2);
    EXPECT_EQ(node.FreeDmaUartRawFrame(0, 1), 2);
    EXPECT_EQ(node.GetParamXML_str("BoardID0", "Config", document), 2);
    EXPECT_EQ(node.GetParamXML_strLEN("BoardID0", "Config", &length), 2);
    EXPECT_EQ(document, "kept");
    // The exports of the first level are called.
    EXPECT_NE(node.OpenCAN(0), 2);
    vtpxi_api_unload();
}

TEST_F(LocalNodeTest, HardwareHeldByAnotherProcess)
{
    // A second process takes the data folder first and holds it until its
    // pipe closes. Simulated boards need no exclusive access, so neither
    // process simulates.
    fs::remove(documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        close(release[1]);
        void* library = dlopen(VTPXI_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto init = library ? reinterpret_cast<decltype(&VantDriverInit)>(dlsym(library, "VantDriverInit")) : nullptr;
        int count = 0;
        const char result = init && init(&count) == 0 ? 'y' : 'n';
        if (write(ready[1], &result, 1) != 1)
            _exit(2);
        char done = 0;
        if (read(release[0], &done, 1) < 0)
            _exit(3);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    // Ends the holder however the test ends: it sees the pipe close.
    struct Releaser {
        int fd;
        pid_t pid;
        ~Releaser()
        {
            close(fd);
            waitpid(pid, nullptr, 0);
        }
    };
    std::unique_ptr<Releaser> releaser(new Releaser{release[1], holder});
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    ASSERT_EQ(started, 'y');

    ORVANetLocalClientNode node(0, false);
    EXPECT_EQ(node.connect(), 1);
    EXPECT_FALSE(node.isConnected());
    EXPECT_EQ(LinesWith("[WARNING] Hardware already in use. Will try again in 1 second.").size(), 3u);
    const std::vector<std::string> errors = LinesWith("[ERROR] Error 1 in VantDriverInit");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(ReadLines(log).back(), errors.front()) << "the error line comes last";
    EXPECT_EQ(dlopen(VTPXI_API_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was released";
    int value = 0;
    EXPECT_EQ(node.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &value), 2);

    close(ready[0]);
}

TEST_F(LocalNodeTest, TwoNodesShareTheLibraryUntilTheLastDisconnects)
{
    ORVANetLocalClientNode first(0, false), second(1, false);
    ConnectAndOpen(first);
    ConnectAndOpen(second);
    first.disconnect();
    std::string count;
    EXPECT_EQ(second.GetParamStruct_str("System", "EnclosureCount", count), 0);
    EXPECT_EQ(count, std::to_string(second.getEnclosureCount()));
    int state = -1;
    EXPECT_EQ(first.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &state), 0) << "the library serves every local node of the process";

    // Reads in flight on another thread while the last node disconnects:
    // each finishes whole or finds the library gone.
    std::atomic<bool> started{false}, stop{false};
    std::vector<int> unexpected;
    std::thread reader([&] {
        while (!stop) {
            std::string document;
            const int result = second.GetParamStruct_str("BoardID0", "BoardProperties", document);
            if (result == 0 && document.empty())
                unexpected.push_back(-1);
            else if (result != 0 && result != 2)
                unexpected.push_back(result);
            started = true;
            if (result == 2)
                break;
        }
    });
    while (!started)
        std::this_thread::yield();
    second.disconnect();
    stop = true;
    reader.join();
    EXPECT_TRUE(unexpected.empty());
    EXPECT_EQ(second.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &state), 2);
    EXPECT_EQ(first.GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &state), 2);
}

} // namespace
