#pragma once
// A simulated system as a client sees it: the configuration in the test's
// data root, the board answers through the string and XML grammars, and the
// developer log the start-up wrote.

#include "api_process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

    static std::string ReadText(const std::filesystem::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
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

    std::filesystem::path data;
};

// The records a property reader writes when a document does not read cleanly.
inline constexpr const char* kReaderFailureRecords[] = {"Unmappable Value in XML", "conversion failed for",
                                                        "Node without value", "Key already exists"};

// The seven channel families of the board features: the tag under
// "BoardFeatures" and the channel element prefix under "ChannelProperties".
inline constexpr const char* kChannelFamilies[] = {"AI", "CNT", "BoardCNT", "CAN", "Discret", "ARef", "UART"};
