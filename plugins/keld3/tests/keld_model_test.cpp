// The module model: tables, input blocks and the refresh of a module's
// ranges into its host channels.

#include <gtest/gtest.h>

#include "KELDUnit.h"
#include "KELDUtils.h"
#include "platform/host/harness.h"

namespace {

using keld::TQOBModule;

// One row sets the three fields the refresh reads and states the list it must give. A row with
// count 0 leaves first and last null, and they are not read then.
struct OfferedCase {
    uint8_t code;
    uint8_t info;
    std::array<uint8_t, 7> available;
    size_t count;
    const char* first;
    const char* last;
};

TEST(KeldModel, PossibleRangesPerCodeAndBlock)
{
    // The rows with code 12 show that ModuleInfo takes part in the choice: info 0 gives 7 ranges,
    // while info 2 with six non-zero available codes gives 11. The length of AvailableRangeCodes
    // is therefore not the length of the offered list.
    const OfferedCase cases[] = {
        {10, 0, {}, 9, "+/- 15 mV", "+/- 1500mV"},
        {12, 0, {}, 7, "+/- 15 mV", "TC T: -270..400 \u00B0C"},
        {13, 0, {}, 7, "+/- 100mV", "+/- 50 V"},
        {2, 0, {}, 16, "+/- 15 mV", "TC C: 0..2320 \u00B0C"},
        {14, 0, {}, 0, nullptr, nullptr},
        // a universal block: its thermocouple table
        {12, 2, {20, 5, 21, 9, 22, 25, 0}, 11, "TC J: -210..1200 \u00B0C", "Voltage: -1.5V..1.5V"},
        {10, 3, {14, 15, 16, 17, 0, 0, 0}, 11, "TC J: -210..1200 \u00B0C", "Voltage: -150mV..150mV"},
    };
    for (const OfferedCase& c : cases) {
        // A new module for each row keeps the state of an earlier refresh out of the next one.
        TQOBModule module;
        module.ModuleCode = c.code;
        module.ModuleInfo = c.info;
        module.AvailableRangeCodes = c.available;
        module.RefreshVariables();
        const auto& ranges = module.GetPossibleRanges(0);
        // The size is asserted, not just expected, because front() and back() below have no
        // defined result on an empty list.
        ASSERT_EQ(ranges.size(), c.count) << int(c.code);
        if (c.count) {
            EXPECT_EQ(ranges.front(), c.first);
            EXPECT_EQ(ranges.back(), c.last);
        }
    }
}

TEST(KeldModel, NamesAndTypes)
{
    struct Case {
        uint8_t code;
        const char* name;
        int type;
    } cases[] = {{14, "Unknown", 0}, {1, "QOB-V8", 0}, {10, "KELD2-TH8", 2}, {13, "KELD3-V8", 3}, {0, "Unknown", 0}};
    for (const Case& c : cases) {
        TQOBModule module;
        module.ModuleCode = c.code;
        // Code 8 is "+/- 10 V" on a module with code 13, so the zero limits checked for code 14
        // come from the unknown module and not from an unset range.
        module.SelectedRangeCode.fill(8);
        module.RefreshVariables();
        EXPECT_EQ(module.ModuleName, c.name);
        EXPECT_EQ(module.ModuleType, c.type) << c.name;
        if (c.code == 14) {
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(module.MinValue[i], 0.0);
                EXPECT_EQ(module.MaxValue[i], 0.0);
            }
        }
    }
    // One object is refreshed first as code 11 and then as code 12, and both flags hold
    // afterwards. Code that reuses a module object must not treat IsKELD2 and IsKELD3 as
    // exclusive.
    TQOBModule v8;
    v8.ModuleCode = 11;
    v8.RefreshVariables();
    v8.ModuleCode = 12;
    v8.RefreshVariables();
    EXPECT_TRUE(v8.IsKELD2());  // never cleared
    EXPECT_TRUE(v8.IsKELD3());
    // The argument is an index into the rates, not a frequency: 14 gives 100 Hz. EXPECT_STREQ
    // compares the characters, since EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(keld::SampleRateName(0), "Off");
    EXPECT_STREQ(keld::SampleRateName(14), "100 Hz");
    EXPECT_STREQ(keld::SampleRateName(15), "Max");
}

TEST(KeldModel, LimitsOfARange)
{
    TQOBModule module;
    module.ModuleCode = 3;
    // Entry i of the selected codes drives entry i of RangeName, MinValue, MaxValue and Unit_.
    // Channel 0 gets code 20, channel 1 code 14, and channel 2 a code without a row.
    module.SelectedRangeCode = {20, 14, 99, 20, 20, 20, 20, 20};
    module.RefreshVariables();
    EXPECT_EQ(module.RangeName[0], "TC B: 0..1832 \u00B0C");
    EXPECT_EQ(module.MinValue[0], 0.0);
    EXPECT_EQ(module.MaxValue[0], 1820.0);
    EXPECT_EQ(module.Unit_[0], "\u00B0C");
    EXPECT_EQ(module.MinValue[1], -210.0);
    // a code no row carries: limits 0
    EXPECT_EQ(module.MinValue[2], 0.0);
    EXPECT_EQ(module.MaxValue[2], 0.0);
}

TEST(KeldModel, InputBlocks)
{
    // A universal block also answers true to IsRTDBlock, so BlockName has to settle on "Universal"
    // before it considers RTD. The rows with info 3 and 4 share code 12 and range 13, yet only
    // info 3 is an LA block.
    struct Case {
        uint8_t info, code, rangeCode;
        std::array<uint8_t, 7> available;
        bool universal, rtd, la;
        // The index alone does not prove an RTD block: the thermocouple row gives 4 and the
        // voltage rows give 1 while IsRTDBlock is false. For RTD blocks, 2 and 3 become the suffix
        // of the name and 0 gives the bare name.
        int rtdIndex;
        const char* block;
    } cases[] = {
        {2, 12, 0, {20, 5, 21, 9, 22, 25, 0}, true, true, false, 4, "Universal"},
        {2, 12, 0, {21, 20, 22, 25, 0, 0, 0}, false, false, false, 4, "Thermocouple block"},
        {1, 10, 112, {112, 113, 114, 115, 116, 119, 121}, false, true, false, 3, "RTD8 - 3"},
        {1, 10, 112, {112, 113, 116, 119, 121, 0, 0}, false, true, false, 2, "RTD8 - 2"},
        {1, 12, 117, {112, 113, 114, 115, 116, 117, 0}, false, true, false, 0, "RTD8"},
        {3, 12, 13, {}, false, false, true, 1, "KELD-LA"},
        {1, 10, 15, {}, false, false, false, 1, "Thermocouple Typ. K"},
        {0, 12, 13, {}, false, false, false, 1, "Voltage"},
        {4, 12, 13, {}, false, false, false, 1, "Voltage"},
    };
    for (const Case& c : cases) {
        TQOBModule module;
        module.ModuleInfo = c.info;
        module.ModuleCode = c.code;
        module.RangeCode = c.rangeCode;
        module.AvailableRangeCodes = c.available;
        // No RefreshVariables runs here, so these queries must work from the raw fields alone.
        EXPECT_EQ(module.IsCB8UnivBlock(), c.universal) << c.block;
        EXPECT_EQ(module.IsRTDBlock(), c.rtd) << c.block;
        EXPECT_EQ(module.IsLABlock(), c.la) << c.block;
        EXPECT_EQ(module.ComputeRTDIndex(), c.rtdIndex) << c.block;
        EXPECT_EQ(module.BlockName(), c.block);
    }
}

TEST(KeldModel, AddressValidityAndBits)
{
    TQOBModule module;
    // 1024 is the first address refused without the extended identifier; 1023 is still accepted at
    // the end, when that bit is cleared again.
    module.CANAddress = 1024;
    EXPECT_FALSE(module.IsAddressValid());
    module.SetExtendedIdent(true);
    EXPECT_TRUE(module.IsAddressValid());
    EXPECT_EQ(module.DataFormat, 0x02);
    module.SetSendsSyncIdent(true);
    // Each setter may touch only its own bit: 0x02 plus 0x08 gives 0x0A, and clearing the extended
    // bit must leave 0x08.
    module.SetExtendedIdent(false);
    EXPECT_EQ(module.DataFormat, 0x08);
    module.CANAddress = 1023;
    EXPECT_TRUE(module.IsAddressValid());
}

TEST(KeldModel, SetRangeOfAPlaceholderRefreshesAtOnce)
{
    TQOBModule module;
    module.ModuleCode = 13;
    module.RefreshVariables();
    // The second argument is a position in the offered ranges, not a range code: position 5 stores
    // code 8, and position 0 further down stores code 2.
    module.SetRange(2, 5);  // "+/- 10 V"
    EXPECT_EQ(module.SelectedRangeCode[2], 8);
    EXPECT_EQ(module.RangeName[2], "+/- 10 V");
    EXPECT_EQ(module.MaxValue[2], 10.0);
    // With FIsEmpty false the module counts as real, so SetRange stores the new code but leaves
    // the name and limits as they were.
    module.FIsEmpty = false;
    module.SetRange(2, 0);
    EXPECT_EQ(module.SelectedRangeCode[2], 2);
    EXPECT_EQ(module.RangeName[2], "+/- 10 V");  // refreshed when the module confirms
}

TEST(KeldModel, RefreshPushesToAMountedChannelOnlyOnAChange)
{
    auto channel = com::MakeObject<host::harness::HostChannel>();
    TQOBModule module;
    module.ModuleCode = 13;
    // Seven of the eight entries stay null, so the refresh must pass over channels that are not
    // mounted.
    module.Channels.assign(8, nullptr);
    module.Channels[1] = channel;
    module.SelectedRangeCode[1] = 9;  // "+/- 5 V"
    module.RefreshVariables();
    auto p = channel->Properties();
    EXPECT_EQ(p.unit, "V");
    EXPECT_EQ(p.inputMin, -5.0);
    EXPECT_EQ(p.inputMax, 5.0);
    // The count after the first refresh is the baseline, so the checks below measure only what
    // each later refresh adds.
    const int unitCalls = channel->Calls().Calls(43);
    module.RefreshVariables();  // same range name: nothing pushed
    EXPECT_EQ(channel->Calls().Calls(43), unitCalls);
    module.SelectedRangeCode[1] = 50;
    module.RefreshVariables();
    // p is a copy of the properties and has to be fetched again to show the second push.
    p = channel->Properties();
    EXPECT_EQ(p.inputMax, 50.0);
    EXPECT_EQ(channel->Calls().Calls(43), unitCalls + 1);
}

}  // namespace
