// The digital channels against a property model: the mode and its defaults,
// the choice items, the levels and the filter with their limits and allowed
// values, the retrigger lifting the threshold, the getters, the scan
// descriptor items and the family target's channel count.

#include "../../../tests/channel_model_fixture.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "ChannelPropDi.h"
#include "scandescriptor_cyclone3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);

// Mode "DI": every item with a default; the threshold has a programmable
// range, the retrigger and the filter only allowed values. Mode "DIO":
// only a direction. Mode "DO" is not listed.
constexpr char kModel[] = R"(<Board><ChannelProperties>
  <Discret0 Default="DI">
    <Mode Mode="DI">
      <direction Default="0"><ID0>input</ID0></direction>
      <threshold Default="1" ProgMin="0" ProgMax="10"><ID0>1</ID0><ID1>2.5</ID1></threshold>
      <retrigger Default="0"><ID0>0.5</ID0><ID1>1</ID1><ID2>1.5</ID2><ID3>5</ID3></retrigger>
      <filter Default="1"><ID0>0</ID0><ID1>0.001</ID1><ID2>0.01</ID2></filter>
    </Mode>
    <Mode Mode="DIO">
      <direction Default="2"><ID0>input</ID0><ID1>output</ID1><ID2>inputoutput</ID2></direction>
      <filter Default="3"><ID0>0</ID0></filter>
    </Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </Discret0>
  <Discret1 Default="DI">
    <Mode Mode="DI"/>
  </Discret1>
</ChannelProperties></Board>)";

using Prepare = std::function<void(BOARD_DI_CHANNEL_PROP&)>;

class DigitalChannelTest : public ModelBoardTest {
protected:
    void SetUp() override
    {
        ModelBoardTest::SetUp();
        Fresh();
    }

    // The model, channel 0 in mode "DI" with its defaults, the change
    // state cleared.
    static void Fresh()
    {
        GiveModel({{KIND_DI, 2}}, kModel);
        ASSERT_EQ(Set("BoardId0/Discret0", "mode", "DI"), ERR_NONE);
        Changed() = 0;
    }

    static BOARD_DI_CHANNEL_PROP& Di(int channel = 0) { return BoardProps[0].channels.di[channel]; }
    static uint8_t& Changed(int channel = 0) { return BoardProps[0].channelStates.di[channel].Changed; }
};

} // namespace

TEST_F(DigitalChannelTest, ModeLoadsItsDefaultsOnlyWhenItChanges)
{
    // The defaults of "DI" (the fixture set it on a zeroed record).
    EXPECT_EQ(Di().Mode, 1u);
    EXPECT_EQ(Di().Threshold, 2.5f);
    EXPECT_EQ(Di().ReTrigger, 0.5f);
    EXPECT_EQ(Di().Direction, 1u);
    EXPECT_EQ(Di().Filter, 0.001f);
    EXPECT_EQ(Di().Used, 0u);

    // The same mode again reloads nothing and raises nothing.
    Di().Threshold = 7.0f;
    EXPECT_EQ(Set("BoardId0/Discret0", "mode", "DI"), ERR_NONE);
    EXPECT_EQ(Di().Threshold, 7.0f);
    EXPECT_EQ(Changed(), 0);

    // Another mode loads its own defaults; what it does not describe is
    // not used. Used keeps its value.
    Di().Used = 1;
    EXPECT_EQ(Set("BoardId0/Discret0", "mode", "DIO"), ERR_NONE);
    EXPECT_EQ(Di().Mode, 3u);
    EXPECT_EQ(Di().Direction, 3u);
    EXPECT_TRUE(IsParamNotUsed(Di().Threshold));
    EXPECT_TRUE(IsParamNotUsed(Di().ReTrigger));
    // A default index beyond the elements: no default, not used.
    EXPECT_TRUE(IsParamNotUsed(Di().Filter));
    EXPECT_EQ(Di().Used, 1u);
    EXPECT_EQ(Changed(), 1);

    // A mode the model does not list, and a text that is no mode.
    for (const char* mode : {"DO", "fast", ""}) {
        EXPECT_EQ(Set("BoardId0/Discret0", "mode", mode), ERROR_DI_MODE_NOT_VALID) << mode;
        EXPECT_EQ(Di().Mode, 3u);
    }
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/Discret0", "mode", rc), "DIO");
    EXPECT_EQ(rc, ERR_NONE);
}

TEST_F(DigitalChannelTest, SettersCheckTheirValues)
{
    const struct {
        const char* item;
        const char* value;
        Prepare setup;
        int32_t rc;
        Prepare expected;  // null: the record and the change state stay as they were
    } cases[] = {
        // Used and direction: frozen while the board acquires, members of the property's list.
        {"Used", "True", nullptr, ERR_NONE, [](BOARD_DI_CHANNEL_PROP& d) { d.Used = 1; }},
        {"Used", "False", nullptr, ERR_NONE, nullptr},
        {"Used", "maybe", nullptr, ERROR_DI_USED_NOT_VALID, nullptr},
        {"direction", "input", nullptr, ERR_NONE, nullptr},
        {"direction", "output", nullptr, ERROR_DI_DIRECTION_NOT_VALID, nullptr},
        {"direction", "sideways", nullptr, ERROR_DI_DIRECTION_NOT_VALID, nullptr},
        {"direction", "input", [](BOARD_DI_CHANNEL_PROP& d) { d.Direction = kParamNotUsed; },
         WARNING_DI_DIRECTION_NOT_USED, nullptr},
        // The threshold within its programmable range.
        {"threshold", "5", nullptr, ERR_NONE, [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 5.0f; }},
        {"threshold", "12", nullptr, ERROR_DI_THRESHOLD_TO_HIGH, [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 10.0f; }},
        {"threshold", "-1", nullptr, ERROR_DI_THRESHOLD_TO_LOW, [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 0.0f; }},
        {"threshold", "abc", nullptr, ERROR_DI_THRESHOLD_NOT_VALID, nullptr},
        {"threshold", "abc", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = kNotUsed; }, WARNING_DI_THRESHOLD_NOT_USED,
         nullptr},
        // The filter snapped up to an allowed value.
        {"filter", "0.01", nullptr, ERR_NONE, [](BOARD_DI_CHANNEL_PROP& d) { d.Filter = 0.01f; }},
        {"filter", "0.005", nullptr, WARNING_DI_FILTER_ADJUSTED, [](BOARD_DI_CHANNEL_PROP& d) { d.Filter = 0.01f; }},
        {"filter", "1", nullptr, ERROR_DI_FILTER_TO_HIGH, [](BOARD_DI_CHANNEL_PROP& d) { d.Filter = 0.01f; }},
        {"filter", "-1", nullptr, ERROR_DI_FILTER_TO_LOW, [](BOARD_DI_CHANNEL_PROP& d) { d.Filter = 0.0f; }},
        {"filter", "x", nullptr, ERROR_DI_FILTER_NOT_VALID, nullptr},
        // The retrigger below the threshold leaves the threshold alone.
        {"retrigger", "2", nullptr, WARNING_DI_RETRIGGER_ADJUSTED,
         [](BOARD_DI_CHANNEL_PROP& d) { d.ReTrigger = 5.0f; }},
        {"retrigger", "1", nullptr, ERR_NONE, [](BOARD_DI_CHANNEL_PROP& d) { d.ReTrigger = 1.0f; }},
        // Above it, the threshold follows at twice the retrigger.
        {"retrigger", "1.5", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 1.0f; }, WARNING_DI_THRESHOLD_ADJUSTED,
         [](BOARD_DI_CHANNEL_PROP& d) { d.ReTrigger = 1.5f; d.Threshold = 3.0f; }},
        // ... within the threshold's own range.
        {"retrigger", "5", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 1.0f; }, WARNING_DI_THRESHOLD_ADJUSTED,
         [](BOARD_DI_CHANNEL_PROP& d) { d.ReTrigger = 5.0f; d.Threshold = 10.0f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " = " + c.value);
        Fresh();
        if (c.setup)
            c.setup(Di());
        BOARD_DI_CHANNEL_PROP expected = Di();
        if (c.expected)
            c.expected(expected);
        EXPECT_EQ(Set("BoardId0/Discret0", c.item, c.value), c.rc);
        EXPECT_EQ(std::memcmp(&expected, &Di(), sizeof expected), 0);
        EXPECT_EQ(Changed(), c.expected ? 1 : 0);
    }
}

TEST_F(DigitalChannelTest, UseAndDirectionWaitForTheAcquisition)
{
    BoardProps[0].acqRunning = 1;
    EXPECT_EQ(Set("BoardId0/Discret0", "Used", "True"), ERROR_DI_USED_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/Discret0", "direction", "input"), ERROR_DI_DIRECTION_NOT_VALID);
    EXPECT_EQ(Di().Used, 0u);
    EXPECT_EQ(Changed(), 0);
    // The levels may change meanwhile.
    EXPECT_EQ(Set("BoardId0/Discret0", "threshold", "4"), ERR_NONE);
    BoardProps[0].acqRunning = 0;
    Changed() = 0;
    EXPECT_EQ(Set("BoardId0/Discret0", "Used", "True"), ERR_NONE);
    EXPECT_EQ(Di().Used, 1u);
    EXPECT_EQ(Changed(), 1);
}

TEST_F(DigitalChannelTest, MissingPropertiesAndChannels)
{
    // Channel 1's mode has no properties, and the channel no "Used".
    ASSERT_EQ(Set("BoardId0/Discret1", "mode", "DI"), ERR_NONE);
    EXPECT_TRUE(IsParamNotUsed(BoardProps[0].channels.di[1].Threshold));
    EXPECT_EQ(Set("BoardId0/Discret1", "Used", "True"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Set("BoardId0/Discret1", "threshold", "1"), WARNING_DI_THRESHOLD_NOT_USED);
    BoardProps[0].channels.di[1].Filter = 0.0f;
    EXPECT_EQ(Set("BoardId0/Discret1", "filter", "1"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(BoardProps[0].channels.di[1].Filter, 0.0f);
    // The all-channels form reaches both; a channel beyond the count none.
    EXPECT_EQ(Set("BoardId0/DiscretAll", "mode", "DIO"), ERROR_DI_MODE_NOT_VALID);
    EXPECT_EQ(Di().Mode, 3u);
    EXPECT_EQ(Set("BoardId0/Discret2", "mode", "DI"), ERR_DI_CHANNEL_NOT_VALID);
    EXPECT_EQ(SetChannelPropDiMode(0, 64, {}), ERR_DI_CHANNEL_NOT_VALID);
    EXPECT_EQ(SetChannelPropDiDefault(129, 0, {}), ERR_BOARD_NOT_FOUND);
    BOARD_DI_CHANNEL_PROP unknown{};
    unknown.Mode = 2;
    EXPECT_EQ(SetChannelPropDiDefault(0, 0, unknown), -1);
}

TEST_F(DigitalChannelTest, GettersShowTheStoredSettings)
{
    const struct {
        const char* item;
        Prepare setup;
        const char* text;
    } cases[] = {
        {"Used", [](BOARD_DI_CHANNEL_PROP& d) { d.Used = 1; }, "True"},
        {"direction", [](BOARD_DI_CHANNEL_PROP& d) { d.Direction = 2; }, "output"},
        {"direction", [](BOARD_DI_CHANNEL_PROP& d) { d.Direction = 9; }, ""},
        {"filter", [](BOARD_DI_CHANNEL_PROP& d) { d.Filter = 0.001f; }, "0.001"},
        {"retrigger", [](BOARD_DI_CHANNEL_PROP& d) { d.ReTrigger = kNotUsed; }, "PARAM_NOT_USED"},
        // The effective threshold: twice the retrigger unless the threshold is above it.
        {"threshold", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 0.5f; d.ReTrigger = 1.0f; }, "2"},
        {"threshold", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 3.0f; d.ReTrigger = 1.0f; }, "3"},
        {"threshold", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 1.0f; d.ReTrigger = 1.0f; }, "2"},
        // A level that is not used is shown as such, not doubled.
        {"threshold", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = kNotUsed; d.ReTrigger = kNotUsed; },
         "PARAM_NOT_USED"},
        {"threshold", [](BOARD_DI_CHANNEL_PROP& d) { d.Threshold = 0.5f; d.ReTrigger = kNotUsed; }, "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        c.setup(Di());
        int32_t rc = -1;
        EXPECT_EQ(Get("BoardId0/Discret0", c.item, rc), c.text);
        EXPECT_EQ(rc, ERR_NONE);
    }
}

TEST_F(DigitalChannelTest, ScanDescriptorsAndChannelCount)
{
    int32_t rc = -1;
    // The stored group and all boards name no single layout.
    Get("BoardId0/DIgrp", "scandescriptor", rc);
    EXPECT_EQ(rc, ERR_TARGET_UNKNOWN);
    Get("BoardIdAll/Discret0", "scandescriptor_v2", rc);
    EXPECT_EQ(rc, ERR_TARGET_UNKNOWN);
    // A board without a layout has no entries: an empty text.
    EXPECT_EQ(Get("BoardId0/Discret0", "scandescriptor", rc, "old"), "");
    EXPECT_EQ(rc, ERR_NONE);
    Get("BoardId0/Discret5", "scandescriptor", rc);
    EXPECT_EQ(rc, ERR_DI_CHANNEL_NOT_VALID);

    // A layout with channel 1 only: its entry, in the version asked for.
    auto layout = std::make_shared<ScanDescriptorCyclone3>();
    ScanLayoutInputs inputs;
    inputs.diUsed = {false, true};
    inputs.scanBytes = 4;
    ASSERT_EQ(layout->buildFrom(inputs), 0);
    OrvanBoardMgr::Instance().getBoard(0)->setScanDescriptor(layout);
    for (const auto& [item, version] : {std::pair{"scandescriptor", "1"}, std::pair{"scandescriptor_v2", "2"}}) {
        SCOPED_TRACE(item);
        const std::string all = Get("BoardId0/DiscretAll", item, rc);
        EXPECT_EQ(rc, ERR_NONE);
        EXPECT_NE(all.find(std::string("version=\"") + version + "\""), std::string::npos) << all;
        EXPECT_NE(all.find("name=\"Discret1\""), std::string::npos) << all;
        EXPECT_EQ(all.find("Discret0"), std::string::npos) << all;
        EXPECT_EQ(Get("BoardId0/Discret0", item, rc), "");
        EXPECT_EQ(rc, ERR_NONE);
    }

    EXPECT_EQ(Get("BoardId0/Discret", "channels", rc), "2");
    EXPECT_EQ(rc, ERR_NONE);
    EXPECT_EQ(Get("BoardId0/CAN", "channels", rc), "0");
    EXPECT_EQ(rc, ERR_NONE);
    EXPECT_EQ(Set("BoardId0/Discret", "channels", "5"), ERR_COMMAND_INVALID);
    EXPECT_EQ(BoardProps[0].propChannelCount[KIND_DI], 2u);
}
