// The item tables of the channel, acquisition and service targets as a
// client sees them before any board or enclosure exists: the all-boards
// targets reach the tables without a board check, the numbered board and
// enclosure targets are refused by their targets.

#include "simulated_system.h"

#include <string>
#include <vector>

namespace {

class ItemTablesTest : public SimulatedSystemTest {
protected:
    std::string Get(const std::string& target, const std::string& item, int& rc)
    {
        int length = -1;
        const int lenRc = api.VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &length);
        std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, '#');
        buffer.back() = '\0';
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        EXPECT_EQ(lenRc, rc) << target << " " << item;
        return std::string(buffer.data());
    }
};

} // namespace

TEST_F(ItemTablesTest, UnknownItemsAnswerTheFamilyCode)
{
    const struct {
        const char* target;
        int code;
    } cases[] = {
        {"BoardIdAll/AIall", 120112},      {"BoardIdAll/AI3", 120112},         {"BoardIdAll/CNTall", 130112},
        {"BoardIdAll/Discretall", 150112}, {"BoardIdAll/BoardCNTall", 160112}, {"BoardIdAll/CANall", 140112},
        {"BoardIdAll/ARefall", 300012},    {"BoardIdAll/uartall", 100008},     {"BoardIdAll/AcqProp", 190112},
        {"BoardIdAll/AcqProp/Timing", 190112}, {"BoardIdAll/AcqProp/Timing/SystemTime", 190112},
        {"BoardIdAll/TRIG3", 190112},      {"BoardIdAll/IntSig1", 190112},     {"BoardIdAll/Base", 100008},
        {"BoardIdAll/I2C", 100008},        {"BoardIdAll/AI", 100008},          {"firmwarelisting", 100008},
        // Numbered board and enclosure targets need a board or an enclosure.
        {"BoardId0/AIall", 256},           {"BoardId0/AcqProp", 256},          {"EnclosureId0", 100023},
        {"EnclosureId0/options", 100023},
    };
    for (const auto& c : cases) {
        int rc = 0;
        EXPECT_EQ(Set(c.target, "xyz", "1"), c.code) << c.target;
        EXPECT_EQ(Get(c.target, "xyz", rc), "") << c.target;
        EXPECT_EQ(rc, c.code) << c.target;
    }
}

TEST_F(ItemTablesTest, ComposedAnswersOverNoBoards)
{
    int rc = -1;
    EXPECT_EQ(Get("BoardIdAll/AIall", "Used", rc), "<?xml version=\"1.0\"?><Used/>");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get("BoardIdAll/CNTall", "countermode", rc), "<?xml version=\"1.0\"?><countermode/>");
    EXPECT_EQ(Get("BoardIdAll/AcqProp", "SampleRate", rc), "<?xml version=\"1.0\"?><SampleRate/>");
    EXPECT_EQ(Set("BoardIdAll/AIall", "Used", "True"), 0);
    // A check item receives the all-boards target itself; before start the
    // check runners do not exist.
    EXPECT_EQ(Set("BoardIdAll/AIall", "hardwarecheck", "standardtest"), 100010);
}

TEST_F(ItemTablesTest, RefusedDirectionsAndBoards)
{
    int rc = 0;
    // One board at a time.
    EXPECT_EQ(Set("BoardIdAll/Base", "FWUpdate", ""), 768);
    EXPECT_EQ(Set("BoardIdAll/I2C", "bytestop", "A0"), 768);
    Get("BoardIdAll/I2C", "i2cchannel", rc);
    EXPECT_EQ(rc, 768);
    // The firmware listing: read-only, and not there before start.
    EXPECT_EQ(Set("firmwarelisting", "FileList", "x"), 100015);
    EXPECT_EQ(Get("firmwarelisting", "FileList", rc), "");
    EXPECT_EQ(rc, 100010);
}

TEST_F(ItemTablesTest, IdentificationItemsAnswerOnEveryTarget)
{
    int rc = -1;
    // Found in the identification tables, so no unknown-item code: with no
    // board nothing runs.
    EXPECT_EQ(Set("BoardIdAll/AcqProp", "TedsType", "x"), 0);
    EXPECT_EQ(Set("BoardIdAll/uartall", "TEDSMEM3", "00"), 0);
    EXPECT_EQ(Set("BoardIdAll/Base", "tedsinitex", "x"), 0);
    EXPECT_EQ(Get("BoardIdAll/AIall", "tedsreadex", rc), "<?xml version=\"1.0\"?><tedsreadex/>");
    EXPECT_EQ(rc, 0);
    Get("BoardIdAll/CANall", "TedsInOut1", rc);
    EXPECT_EQ(rc, 0);
}
