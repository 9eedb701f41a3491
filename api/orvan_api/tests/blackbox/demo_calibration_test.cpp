// The calibration of the demo system's analog boards as a client sees it:
// the AI update of every channel takes each channel's hardware range and
// calibration from the boards' EEPROM documents and writes the FPGA scaling
// of the used channels; the self-calibration reset rebuilds the
// self-calibration document from the model's defaults, writes it to the
// EEPROM, and a restart of the library reads the same document back.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <string>

namespace {

// The demo boards with analog inputs and their AI channel counts.
struct AiBoard {
    int board;
    int channels;
};
constexpr AiBoard kAiBoards[] = {{0, 6}, {1, 8}, {2, 16}};

// The power board's modules on AI0 to AI3: converter span over displayed
// span from their TEDS (20 A, 2 A, 10 V and 600 V modules).
constexpr double kModuleSpans[] = {(50.23829 + 50.359) / 80.0, (4.567 + 4.123) / 8.0, (10.789 + 10.123) / 20.0,
                                   2401.36 / 2400.0};

class DemoCalibrationTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        Start();
    }

    // The library started with the boards of kAiBoards open.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(StartDemo());
        for (const AiBoard& b : kAiBoards)
            ASSERT_NO_FATAL_FAILURE(OpenBoard(b.board));
    }

    uint32_t Register(int board, uint32_t offset)
    {
        int value = 0;
        EXPECT_EQ(api.VantGetParam_i32(board, static_cast<int>((offset << 16) | kRegisterBar1), &value), 0);
        return static_cast<uint32_t>(value);
    }

    std::string Item(int board, const char* item) { return Read("BoardId" + std::to_string(board), item); }

    // Every channel used, then the AI update of all channels.
    int UpdateAllChannels(int board)
    {
        const std::string all = "BoardId" + std::to_string(board) + "/AIAll";
        EXPECT_EQ(api.VantSetParamStruct_str(all.c_str(), "Used", "True"), 0);
        return api.VantSetParam_i32(board, kUpdateAi, kAllChannels);
    }
};

TEST_F(DemoCalibrationTest, EveryAnalogBoardUpdatesAllChannelsAndWritesTheirScaling)
{
    for (const AiBoard& b : kAiBoards) {
        SCOPED_TRACE(b.board);
        for (int c = 0; c < b.channels; ++c)
            ASSERT_EQ(Register(b.board, 0x104 + 8 * c), 0u) << "gain register of AI" << c << " before";
        EXPECT_EQ(UpdateAllChannels(b.board), 0);
        // The nominal calibration maps each channel's amplifier range onto
        // the converter with gain 1 (0x7FFFF) and no offset. The power
        // board's channels with a module scale by the module's converter
        // span over its displayed span instead.
        for (int c = 0; c < b.channels; ++c) {
            const double moduleSpan = b.board == 1 && c < 4 ? kModuleSpans[c] : 1.0;
            EXPECT_NEAR(Register(b.board, 0x104 + 8 * c), 0x7FFFF * moduleSpan, 2.0) << "gain of AI" << c;
            if (moduleSpan == 1.0)
                EXPECT_EQ(Register(b.board, 0x100 + 8 * c), 0u) << "offset of AI" << c;
        }
    }
}

TEST_F(DemoCalibrationTest, SelfCalibrationResetHoldsEveryRangeAndSurvivesARestart)
{
    std::string documents[3];
    for (const AiBoard& b : kAiBoards) {
        SCOPED_TRACE(b.board);
        ASSERT_EQ(api.VantSetParam_i32(b.board, kResetSelfCal, 0), 0);
        const std::string selfCalText = Item(b.board, "baseeepromselfcal");
        EXPECT_NE(selfCalText.find("<Source>Default</Source>"), std::string::npos);
        pugi::xml_document selfCal;
        pugi::xml_document base;
        ASSERT_TRUE(selfCal.load_string(selfCalText.c_str()));
        ASSERT_TRUE(base.load_string(Item(b.board, "baseeeprom").c_str()));
        const pugi::xml_node cal = selfCal.document_element().child("SelfCal");
        ASSERT_TRUE(cal);
        EXPECT_TRUE(selfCal.document_element().select_node("BoardInfo/SelfCal/FeatureSet"));
        // Every range of the channel's calibration method (the power board's
        // channels name theirs by tag) has its values.
        for (int c = 0; c < b.channels; ++c) {
            const std::string ai = "AI" + std::to_string(c);
            const pugi::xml_node adc = base.document_element().child("BaseCal").child(ai.c_str()).child("ADC");
            pugi::xml_node method = base.document_element().child("CalMethod").child("AI_ADC");
            if (adc.attribute("Tag"))
                method = base.document_element().child("CalMethod").find_child_by_attribute("AI_ADC", "Tag",
                                                                                             adc.attribute("Tag").value());
            ASSERT_TRUE(method.child("Range").first_child()) << ai;
            for (const pugi::xml_node range : method.child("Range").children()) {
                const pugi::xml_node values = cal.child(ai.c_str()).child("ADC").child("Range").child(range.name());
                EXPECT_TRUE(values.child("Gain") && values.child("Offset") && values.child("OffsetAC"))
                    << ai << " " << range.name();
            }
        }
        documents[&b - kAiBoards] = selfCalText;
    }

    ASSERT_EQ(api.VantDriverDeInit(), 0);
    Start();
    for (const AiBoard& b : kAiBoards) {
        SCOPED_TRACE(b.board);
        const std::string again = Item(b.board, "baseeepromselfcal");
        EXPECT_NE(again.find("<Source>E2PROM</Source>"), std::string::npos);
        EXPECT_EQ(WithoutSource(again), WithoutSource(documents[&b - kAiBoards]));
        // The calibration read back from the EEPROM serves the update.
        EXPECT_EQ(UpdateAllChannels(b.board), 0);
    }
}

} // namespace
