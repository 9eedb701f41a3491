#pragma once
// A simulated system as a client sees it: the configuration in the test's
// data root, the board answers through the string and XML grammars, and the
// developer log the start-up wrote; the demo system started from the demo
// configuration, and the client's own acquisition on one of its boards.

#include "api_process.h"
#include "client_codes.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a file whole, creating its folder.
inline void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

class SimulatedSystemTest : public ApiProcessTest {
protected:
    void SetUp() override
    {
        ApiProcessTest::SetUp();
        data = documents / "Vantelis" / "Orvan";
        std::filesystem::create_directories(data);
    }

    void WriteConfig(const std::string& config)
    {
        std::ofstream(data / "vtpxi_api_config.xml", std::ios::trunc) << config;
    }

    int Set(const std::string& target, const std::string& item, const std::string& value)
    {
        return api.VantSetParamStruct_str(target.c_str(), item.c_str(), value.c_str());
    }

    std::string Get(const std::string& target, const std::string& item, int& rc)
    {
        std::vector<char> buffer(1 << 20, '\0');
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        return buffer.data();
    }

    // The property document's answer to an XPath through the XML grammar.
    std::string Property(int board, const std::string& path, int& rc)
    {
        std::vector<char> buffer(1 << 16, '\0');
        const std::string target = "BoardId" + std::to_string(board) + "/boardproperties";
        rc = api.VantGetParamXML_str(target.c_str(), path.c_str(), buffer.data(), buffer.size());
        return buffer.data();
    }

    // An item's answer, which must succeed.
    std::string Read(const std::string& target, const std::string& item)
    {
        int rc = -1;
        const std::string text = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return text;
    }

    // A document without its "<Source>" element, which names where it was
    // read from.
    static std::string WithoutSource(std::string document)
    {
        const size_t at = document.find("<Source>");
        const size_t end = document.find("</Source>", at);
        if (at != std::string::npos && end != std::string::npos)
            document.erase(at, end + std::string("</Source>").size() - at);
        return document;
    }

    std::string DevLog() const { return ReadText(data / "LogFiles" / "VantOrvan_Dev.log"); }

    // A configuration text with the developer log at its most verbose level,
    // written as each record comes.
    static std::string WithVerboseDevLog(std::string config)
    {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{">LogOnError<", ">LogFuncCalls<"},
                                       {">Normal<", ">failsafe<"}}) {
            const size_t at = config.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                config.replace(at, from.size(), to);
        }
        return config;
    }

    // The demo configuration (ORVAN_DEMO_CONFIG) as this system's
    // configuration file.
    void UseDemoConfig()
    {
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, data / "vtpxi_api_config.xml",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void OpenBoard(int board) { ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0) << "board " << board; }

    // Starts the library on a configuration with the demo system's seven
    // simulated boards (the count comes negated) and opens the boards named.
    void StartDemo(std::initializer_list<int> boards = {})
    {
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), 0);
        ASSERT_EQ(count, -7);
        for (const int board : boards)
            ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    }

    // The client's own acquisition of a board's analog inputs: every
    // channel, a ring of 8 blocks of 2000 scans.
    void StartAiAcquisition(int board)
    {
        const std::string all = "BoardId" + std::to_string(board) + "/AIAll";
        ASSERT_EQ(api.VantSetParamStruct_str(all.c_str(), "Used", "True"), 0);
        ASSERT_EQ(api.VantSetParam_i32(board, kBlockSize, 2000), 0);
        ASSERT_EQ(api.VantSetParam_i32(board, kBlockCount, 8), 0);
        ASSERT_EQ(api.VantSetParam_i32(board, kUpdateAll, 0), 0);
        ASSERT_EQ(api.VantSetParam_i32(board, kStartAcquisition, 0), 0);
    }

    // The client frees every available sample of an acquiring board each
    // 20 ms, 600 times at the most, until done() holds; finished tells
    // whether it did. A failed poll or free is fatal.
    void FreeSamplesUntil(int board, const std::function<bool()>& done, bool& finished)
    {
        finished = false;
        for (int i = 0; i < 600 && !finished; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            int available = 0;
            ASSERT_EQ(api.VantGetParam_i32(board, kAvailableSamples, &available), 0);
            ASSERT_EQ(api.VantSetParam_i32(board, kFreeSamples, available), 0);
            finished = done();
        }
    }

    std::filesystem::path data;
};

// The demo system: the demo configuration in the data root; each test
// starts the library (StartDemo) or leaves that to the fixture's SetUp, and
// the library stops cleanly after it.
class DemoSystemTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        UseDemoConfig();
    }

    // The demo board 0 (3120-LV) with a faulty front end: channel 5's
    // shorted input lies at 3 % of its range in every range, beyond the
    // offset and balance limits. The library reads it at its next start.
    void UseFaultyShortedInputOnBoard0()
    {
        std::string config = ReadText(data / "vtpxi_api_config.xml");
        const std::string board = "<ConSerialNumber>0x20000001</ConSerialNumber>";
        const size_t at = config.find(board);
        ASSERT_NE(at, std::string::npos);
        config.insert(at + board.size(), "<ShortedInputFault Channel=\"5\" Fraction=\"0.03\"/>");
        WriteText(data / "vtpxi_api_config.xml", config);
    }

    void TearDown() override
    {
        if (api.VantDriverDeInit) {
            EXPECT_EQ(api.VantDriverDeInit(), 0);
        }
        SimulatedSystemTest::TearDown();
    }
};

// The records a property reader writes when a document does not read cleanly.
inline constexpr const char* kReaderFailureRecords[] = {"Unmappable Value in XML", "conversion failed for",
                                                        "Node without value", "Key already exists"};

// The seven channel families of the board features: the tag under
// "BoardFeatures" and the channel element prefix under "ChannelProperties".
inline constexpr const char* kChannelFamilies[] = {"AI", "CNT", "BoardCNT", "CAN", "Discret", "ARef", "UART"};
