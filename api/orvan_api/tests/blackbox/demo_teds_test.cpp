// The TEDS items of the demo system's power board as a client sees them:
// the identity and the pages of a channel module's TEDS chip, a page
// written and read back, and the refusals of the items.

#include "simulated_system.h"

#include <string>

namespace {
const std::string kModule = "BoardId1/AI2";  // ORVAN-POWER-SUB-10V-1

class DemoTedsTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        StartDemo({1});
    }
};

TEST_F(DemoTedsTest, TheModuleChipIsReadThroughTheItems)
{
    int rc = -1;
    // Family 2D, the serial number whose bytes are the text "DS2431", CRC 32.
    EXPECT_EQ(Get(kModule, "TedsType", rc), "2D31333432534432");
    EXPECT_EQ(rc, 0);
    // The checksum byte, then the Basic TEDS of model 53 and serial 2.
    EXPECT_EQ(Get(kModule, "TedsMem0", rc), "0AA0420D2004020000DD0C041090D0030000F07C1F12ECFBC912040000120C00");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(kModule, "TEDSMEM1", rc), Get(kModule, "tedsmem1", rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get(kModule, "TedsMem4", rc), "");
    EXPECT_EQ(rc, 200006);
    Get(kModule, "TedsMemX", rc);
    EXPECT_EQ(rc, 200010);
    EXPECT_EQ(Set(kModule, "TedsType", "2D"), 200007);
}

TEST_F(DemoTedsTest, APageIsWrittenAndReadBack)
{
    int rc = -1;
    const std::string before = Get(kModule, "TedsMem3", rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(before.size(), 64u);
    std::string page = before;
    page.replace(60, 4, "a5c3");
    EXPECT_EQ(Set(kModule, "TedsMem3", page), 0);
    EXPECT_EQ(Get(kModule, "TedsMem3", rc), before.substr(0, 60) + "A5C3");
    // A value of the wrong length writes nothing.
    EXPECT_EQ(Set(kModule, "TedsMem3", page.substr(0, 62)), 200010);
    EXPECT_EQ(Set(kModule, "TedsMem3", std::string(63, '0') + "G"), 200010);
    EXPECT_EQ(Get(kModule, "TedsMem3", rc), before.substr(0, 60) + "A5C3");
    // Another page of the chip is left as it was.
    EXPECT_EQ(Get(kModule, "TedsMem0", rc), "0AA0420D2004020000DD0C041090D0030000F07C1F12ECFBC912040000120C00");
}

TEST_F(DemoTedsTest, SwitchItemsNeedADS2406)
{
    int rc = -1;
    // The module's chip has no switches.
    Get(kModule, "TedsInOut0", rc);
    EXPECT_EQ(rc, 200007);
    EXPECT_EQ(Set(kModule, "TedsInOut3", "1"), 200007);
}

} // namespace
