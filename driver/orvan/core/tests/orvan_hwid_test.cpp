// The hardware-ID parser and the model choice, seen through device add.
#include "driver_fixture.hpp"

#include "orvan_hwid.h"

namespace orvan::test {
namespace {

// One row of the table: a hardware ID and what device add makes of it. A row with
// ORVAN_MODEL_UNRECOGNISED needs at least one line, because the test reads the first one.
struct HwidCase {
    const char* text;
    enum orvan_board_model model;
    std::vector<std::string> lines; // error lines that must appear, in this order
};

class HardwareId : public DriverTest, public ::testing::WithParamInterface<HwidCase> {
protected:
    // Takes the property as raw bytes, so a test can also pass text that the narrow-string form
    // cannot express.
    host::HostDevice& AddWithProperty(std::vector<uint8_t> property)
    {
        simpci::Device pci;
        pci.rawHardwareId = std::move(property);
        return host.AddDevice(pci);
    }

    // The error lines in order of appearance, that contain one of the wanted texts.
    bool InOrder(const std::vector<std::string>& wanted)
    {
        // Index of the wanted line still to be found; it moves on only at a match, and other lines
        // may stand between. Wanted A, B against a trace X, A, Y, B ends at 2 and passes; against
        // B, A it ends at 1 and fails. The whole line must be equal, and an empty list passes at
        // once.
        size_t next = 0;
        for (const host::TraceLine& line : host.Trace())
            if (next < wanted.size() && line.text == wanted[next]) {
                EXPECT_EQ(line.level, ORVAN_TRACE_ERROR) << line.text;
                ++next;
            }
        return next == wanted.size();
    }
};

TEST_P(HardwareId, ChoosesTheModelOrLogsWhy)
{
    const HwidCase& c = GetParam();
    host::HostDevice& dev = AddWithProperty(simpci::Utf16Multi(std::vector<std::string>{c.text}));
    ASSERT_NE(dev.Core(), nullptr) << "device add succeeds whatever the IDs";
    EXPECT_EQ(orvan_device_model(dev.Core()), c.model);
    EXPECT_TRUE(InOrder(c.lines)) << c.text;
    const bool recognised = c.model != ORVAN_MODEL_UNRECOGNISED;
    // An unrecognised board has a core but neither queue nor node name, so clients never see it.
    EXPECT_EQ(dev.HasQueue(), recognised);
    EXPECT_EQ(dev.NodeName().empty(), !recognised);
    // The rfind with position 0 tests for a prefix. For the 8086 row the parse worked and only the
    // IDs are unknown, so no byte dump is expected; the other unrecognised rows failed in the
    // parser and must have one. For a recognised row the first operand keeps front() off an empty
    // list.
    const bool parseFailed = !recognised && c.lines.front().rfind("Unknown vendor/device IDs", 0) != 0;
    EXPECT_EQ(host.TracedContaining("  [0]: (int)"), parseFailed) << "the property's bytes follow a failed parse";
}

// Positions in these messages are byte offsets into UTF-16 text, two per character: the value
// pairs begin after the 4 characters of "PCI\", at 8, and the '+' stands after 12 characters, at
// 24. In the last row 4 + 15 characters give 38, so a name of fifteen letters is already too long.
// The third row shows that case does not matter. A row lists the lines it cares about, not all
// that are logged.
INSTANTIATE_TEST_SUITE_P(
    Table, HardwareId,
    ::testing::Values(
        HwidCase{"PCI\\VEN_1172&DEV_0DE4&SUBSYS_00000000&REV_00", ORVAN_MODEL_AVALON, {}},
        HwidCase{"PCI\\VEN_1172&DEV_0006", ORVAN_MODEL_LEGACY, {}},
        HwidCase{"pci\\ven_1172&dev_0006", ORVAN_MODEL_LEGACY, {}},
        HwidCase{"PCI\\VEN_8086&DEV_0DE4", ORVAN_MODEL_UNRECOGNISED,
                 {"Unknown vendor/device IDs: 8086/de4", "cannot determine PCI device type"}},
        HwidCase{"PCI\\DEV_0DE4", ORVAN_MODEL_UNRECOGNISED,
                 {"vendor ID missing", "Cannot parse bloody hardware ID string", "cannot determine device's PCI IDs"}},
        HwidCase{"PCI\\VEN_1172", ORVAN_MODEL_UNRECOGNISED, {"device ID missing"}},
        HwidCase{"PCI\\VEN_11720", ORVAN_MODEL_UNRECOGNISED,
                 {"string too long to fit in uint16", "VEN's value is not hexadecimal (was \"11720\")"}},
        HwidCase{"PCI\\VEN_1172&DEV_12G4", ORVAN_MODEL_UNRECOGNISED,
                 {"not a hexadecimal digit", "DEV's value is not hexadecimal (was \"12G4\")"}},
        HwidCase{"USB\\VID_1172", ORVAN_MODEL_UNRECOGNISED, {"type is not \"PCI\""}},
        HwidCase{"PCI\\VEN-1172", ORVAN_MODEL_UNRECOGNISED,
                 {"expected '_' after name at position 14", "expected name/value pair at position 8"}},
        HwidCase{"PCI/VEN_1172", ORVAN_MODEL_UNRECOGNISED,
                 {"expected '\\' after enumerator token at position 6", "cannot determine bus enumerator at position 0"}},
        HwidCase{"PCI\\VEN_1172+DEV_0DE4", ORVAN_MODEL_UNRECOGNISED, {"expected '&' at position 24"}},
        HwidCase{"PCI\\ABCDEFGHIJKLMNO_1", ORVAN_MODEL_UNRECOGNISED,
                 {"token bigger than 16 at position 38", "expected name/value pair at position 8"}}));

TEST_F(HardwareId, ACharacterAboveFFMakesTheParseFail)
{
    // The low byte of U+0131 is 0x31, the character '1'. A parser that dropped the high byte would
    // read 1172 and accept the board, so this text shows that the high byte is checked. Index 9 at
    // two bytes each gives position 18.
    std::u16string text = u"PCI\\VEN_1172&DEV_0DE4";
    text[9] = u'\u0131'; // the second character of the vendor value
    host::HostDevice& dev = AddWithProperty(simpci::Utf16Multi(std::vector<std::u16string>{text}));
    EXPECT_EQ(orvan_device_model(dev.Core()), ORVAN_MODEL_UNRECOGNISED);
    EXPECT_TRUE(host.Traced("character at position 18 is not followed by NULL"));
    EXPECT_FALSE(dev.HasQueue());
}

TEST_F(HardwareId, AFailedParseLogsEveryByteOfTheProperty)
{
    // The wrong bus type makes the parse fail early, yet the dump must still cover the whole
    // property, including the zero high bytes of the characters.
    const std::vector<uint8_t> property = simpci::Utf16Multi(std::vector<std::string>{"USB\\X"});
    AddWithProperty(property);
    for (size_t i = 0; i < property.size(); ++i)
        EXPECT_TRUE(host.Traced("  [" + std::to_string(i) + "]: (int)" + std::to_string(property[i]))) << i;
    // Looks for the index just past the end, which a dump running one byte too far would log.
    EXPECT_FALSE(host.TracedContaining("  [" + std::to_string(property.size()) + "]"));
}

TEST_F(HardwareId, AnUnreadablePropertyLeavesTheModelUnrecognised)
{
    simpci::Device pci;
    // Here the query itself fails, so there are no bytes to parse. The device is still added, and
    // its model can be asked for.
    pci.propertiesUnavailable = true;
    host::HostDevice& dev = host.AddDevice(pci);
    EXPECT_EQ(orvan_device_model(dev.Core()), ORVAN_MODEL_UNRECOGNISED);
    EXPECT_TRUE(host.TracedContaining("WdfDeviceQueryProperty(DevicePropertyHardwareID) failed"));
    EXPECT_TRUE(host.Traced("cannot determine device's PCI IDs"));
}

TEST_F(HardwareId, TheIdsAreLoggedOnSuccess)
{
    AddBoard(0x0006);
    // Each ID is logged in decimal and in hexadecimal: 0x1172 is 4466.
    EXPECT_TRUE(host.Traced("hardware IDs: vendorid 4466/0x1172, deviceid 6/0x6"));
    EXPECT_TRUE(host.Traced("instantiating legacy"));
}

} // namespace
} // namespace orvan::test
