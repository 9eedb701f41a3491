// The demo system as a client sees it: every simulated board gets its
// catalogue name, its merged listing and its property document.

#include "api_process.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoBoardsTest : public ApiProcessTest {
protected:
    void SetUp() override
    {
        ApiProcessTest::SetUp();
        data = documents / "Vantelis" / "Orvan";
        fs::create_directories(data);
        fs::copy_file(ORVAN_DEMO_CONFIG, data / "vtpxi_api_config.xml", fs::copy_options::overwrite_existing);
    }

    std::string Get(const std::string& target, const std::string& item, int& rc)
    {
        std::vector<char> buffer(1 << 20, '\0');
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        return buffer.data();
    }

    fs::path data;
};

} // namespace

TEST_F(DemoBoardsTest, EveryBoardGetsItsMergedListingAndPropertyDocument)
{
    int count = 0;
    api.VantDriverInit(&count);
    ASSERT_EQ(count, -6);
    // The model names of the connector sub-types of the demo boards.
    const char* const models[] = {"ORVAN-3120-LV-6-BNC", "ORVAN-5220-POWER-8", "ORVAN-5202-dLV-16-D",
                                  nullptr /* the listing's fallback entry */, "ORVAN-CNT-8", "ORVAN-CAN-4"};
    const fs::path system = data / "SystemXML";
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        const std::string prefix = "Board" + std::to_string(b);
        std::ifstream in(system / (prefix + "_MergeResult.XML"));
        ASSERT_TRUE(in.good());
        std::stringstream text;
        text << in.rdbuf();
        if (models[b]) {
            EXPECT_NE(text.str().find(std::string("<BoardName>") + models[b] + "</BoardName>"), std::string::npos);
        }
        EXPECT_NE(text.str().find("<BaseVersion>00100</BaseVersion><ConModel>"), std::string::npos);
        EXPECT_TRUE(fs::exists(system / (prefix + "_Properties.XML")));
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
