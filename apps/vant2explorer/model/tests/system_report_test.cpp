// The system report of a tree's board table in its two layouts, and the
// file rules of saving it.

#include "FakeNode.h"
#include "SystemModel.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using v2e::SystemModel;
using v2e_test::FakeLocalNode;

std::string Board(const std::string& name, const std::string& baseSerial)
{
    return "<Properties><BoardInfo><BoardName>" + name + "</BoardName><BaseBoard><BaseModel>BM</BaseModel>"
           "<BaseVersion>BV</BaseVersion><SerialNumber>" + baseSerial + "</SerialNumber><BaseCal><Date>BD</Date>"
           "<BaseBoardTemp>BT</BaseBoardTemp></BaseCal><BaseTest><Passed>BP</Passed><Date>BTD</Date>"
           "<BaseBoardTemp>BTT</BaseBoardTemp></BaseTest></BaseBoard><ConPanel><ConModel>CM</ConModel>"
           "<ConVersion>CV</ConVersion><SerialNumber>CS</SerialNumber><ConCal><Date>CD</Date>"
           "<ConPanelTemp>CT</ConPanelTemp></ConCal><ConTest><Passed>CP</Passed><Date>CTD</Date>"
           "<ConPanelTemp>CTT</ConPanelTemp></ConTest></ConPanel></BoardInfo></Properties>";
}

class ExplorerSystemReport : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        node = std::make_shared<FakeLocalNode>();
        node->boardCount = 2;
        node->answer("get System EnclosureCount", 0, "0");
        node->answer("get BoardID0 boardproperties", 0, Board("B0", "S0"));
        node->answer("get BoardID1 boardproperties", 0, Board("B1", ""));
        node->answer("get BoardID0/BaseEEPROM SVNRevision", 0, "11");
        node->answer("get BoardID0/ConEEPROM SVNRevision", 0, "12");
        model = std::make_unique<SystemModel>(false, node);
        model->wrapper().bindNode(node);
        model->wrapper().setOpen(true);
        ASSERT_EQ(model->buildSystemTree(SYSTEM_LOCAL), 0);
    }

    std::shared_ptr<FakeLocalNode> node;
    std::unique_ptr<SystemModel> model;
};

TEST_F(ExplorerSystemReport, Layouts)
{
    const struct {
        bool full;
        std::vector<std::string> lines;
    } cases[] = {
        {false,
         {"Board Name; Base Serial; Base Cal Date; Con Serial; ", "B0; S0; BD; CS; ", "B1; ; BD; CS; "}},
        {true,
         {"Board Name; Base SVN Rev; Base Version; Base Serial; Base Cal Date; Base Cal Temp; Base Test Date; "
          "Base Test Temp; Base Test Result; Con SVN Rev; Con Version; Con Serial; Con CalDate; Con Cal Temp; "
          "Con Test Date; Con Test Temp; Con Test Result; ",
          "B0; 11; BV; S0; BD; BT; BTD; BTT; BP; 12; CV; CS; CD; CT; CTD; CTT; CP; ",
          "B1; ; BV; ; BD; BT; BTD; BTT; BP; ; CV; CS; CD; CT; CTD; CTT; CP; "}},
    };
    for (const auto& c : cases) {
        const auto path = temp / "report.txt";
        ASSERT_EQ(model->saveSystemReport(path.string(), SYSTEM_LOCAL, c.full), 0);
        EXPECT_EQ(ReadLines(path), c.lines) << c.full;
        EXPECT_EQ(ReadFile(path).back(), '\n');
    }
}

TEST_F(ExplorerSystemReport, FileRules)
{
    const auto kept = temp / "kept.txt";
    std::ofstream(kept) << "earlier report\n";
    EXPECT_EQ(model->saveSystemReport(kept.string(), 4, true), 7);
    EXPECT_EQ(ReadFile(kept), "earlier report\n") << "an unknown kind leaves the file as it was";
    EXPECT_EQ(model->saveSystemReport("", SYSTEM_LOCAL, true), 1001);
    EXPECT_EQ(model->saveSystemReport((temp / "missing" / "r.txt").string(), SYSTEM_LOCAL, true), 1001);

    // A tree emptied by reset has no rows; a tree never built its caption row.
    model->clearRemoteSystem();
    EXPECT_EQ(model->saveSystemReport(kept.string(), SYSTEM_REMOTE, false), 0);
    EXPECT_EQ(ReadFile(kept), "");
    EXPECT_EQ(model->saveSystemReport(kept.string(), SYSTEM_DEMO, false), 0);
    EXPECT_EQ(ReadLines(kept), std::vector<std::string>{"Board Name; Base Serial; Base Cal Date; Con Serial; "});

    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(model->writeSystemReport(out, SYSTEM_LOCAL, true), 7);
}

} // namespace
