// The acquisition defaults of a property model and the default acquisition
// control of a board's role.

#include "../../../tests/unit_support/board_records.h"
#include "AcqPropDefaults.h"
#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Loads a small property model into board 0 and checks what LoadAcqPropDefaults and
// SetDefaultAcqCtrl leave in its BoardProps record. The XML is parsed into a model that is
// attached to the board held by OrvanBoardMgr, so the manager has to exist first. The load comes
// before the control step, because the control is picked by the OperationMode found in the record.
// In the model, "Default" is a zero-based index into the ID elements.
constexpr char kModel[] = R"(<Board><AcquisitionProperties>
  <AcqProp>
    <SampleRate Default="1"><ID0>1000</ID0><ID1>20000</ID1></SampleRate>
    <SampleRateDivider Default="2"><ID0>1</ID0><ID1>2</ID1></SampleRateDivider>
    <StartDelay Default="0" Unit="ms"><ID0>5</ID0></StartDelay>
    <OperationMode Default="1"><ID0>Master</ID0><ID1>Slave</ID1></OperationMode>
    <ExtTrigger Default="0"><ID0>NegEdge</ID0><ID1>False</ID1></ExtTrigger>
    <ExtClk Default="0"><ID0>False</ID0></ExtClk>
  </AcqProp>
  <TRIG5 Default="0"><Source Default="0"><ID0>LBL2</ID0><ID1>TRIG3</ID1></Source>
    <Inverted Default="0"><ID0>False</ID0><ID1>True</ID1></Inverted></TRIG5>
</AcquisitionProperties></Board>)";

// The group number goes into the upper 16 bits, so group 5 is looked up as 0x50000. The cast
// matches the unsigned fields of the record.
uint32_t Code(const char* name, int group) { return static_cast<uint32_t>(LookupAcqPropValueName(name, group << 16)); }

class AcqPropDefaultsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // GiveModel and the tests reach board 0 through Instance(), so this has to run before any
        // test body.
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {});
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
    // The returned pointer does not own the model. It stays usable only while the board holds its
    // shared_ptr, so it must not be kept after another model is attached.
    static Prop::Board* GiveModel(const char* text)
    {
        pugi::xml_document document;
        // EXPECT is used because the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(document.load_string(text));
        auto model = std::make_shared<Prop::Board>(0);
        EXPECT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(model);
        return model.get();
    }
};

TEST_F(AcqPropDefaultsTest, DefaultsComeFromTheDefaultIndexOrAreNotUsed)
{
    GiveModel(kModel);
    // A zero count is replaced by 1000 during the load, while the 7 set further down survives a
    // second load.
    OrvanBoardMgr::Instance().getBoard(0)->setBlockCount(0);
    ASSERT_EQ(LoadAcqPropDefaults(0), ERR_NONE);
    const BOARD_PROP& record = BoardProps[0];
    // Default="1" selects ID1, the second element, hence 20000 and not 1000.
    EXPECT_EQ(record.AcqProp.SampleRate, 20000.0f);
    // "Default" equal to the element count: one past the end, not the last.
    EXPECT_EQ(record.AcqProp.SampleRateDivider, static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED));
    EXPECT_EQ(record.AcqProp.StartDelay.Val, 5.0f);
    EXPECT_NE(record.AcqProp.StartDelay.Unit, UNIT_NONE);
    EXPECT_EQ(record.AcqProp.OperationMode, Code("Slave", 1));
    EXPECT_EQ(record.SigRoute.Trig[5].Source, Code("LBL2", 5));
    // No "OverSampling" in the model: not used, and its setter says so.
    EXPECT_EQ(record.AcqProp.Oversampling, static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED));
    EXPECT_EQ(Set("BoardId0/AcqProp", "OverSampling", "Auto"), -193110);
    // The load flags both internal signals as changed although the model has no element for them.
    EXPECT_EQ(record.AcqPropChanged, 1);
    EXPECT_EQ(record.SigRouteChanged, 1);
    EXPECT_EQ(record.IntSigChanged[0], 1);
    EXPECT_EQ(record.IntSigChanged[1], 1);
    EXPECT_EQ(OrvanBoardMgr::Instance().getBoard(0)->getBlockCount(), 1000u);
    OrvanBoardMgr::Instance().getBoard(0)->setBlockCount(7);
    ASSERT_EQ(LoadAcqPropDefaults(0), ERR_NONE);
    EXPECT_EQ(OrvanBoardMgr::Instance().getBoard(0)->getBlockCount(), 7u);
    EXPECT_EQ(LoadAcqPropDefaults(129), ERR_BOARD_NOT_FOUND);
}

// TRIG5 starts from the model with Source LBL2 and Inverted False. The slave defaults turn this
// into TRIG3 and True, and a matching mode entry then puts only Source back to LBL2.
TEST_F(AcqPropDefaultsTest, SlaveControlAppliesTheDefaultsThenTheEdgeEntry)
{
    Prop::Board* model = GiveModel(kModel);
    const auto named = [](Prop::PropertyGroup& group, const char* key, const char* item, uint32_t code) {
        group.properties[key].namedElements[item] = Prop::Element{Prop::Attribute(code), {}};
    };
    Prop::PropertyGroup& defaults = *Prop::getDefaultAcqCtrl(model, kBoardRoleSlave);
    named(defaults, "TRIG5", "Source", Code("TRIG3", 5));
    named(defaults, "TRIG5", "Inverted", Code("True", 6));
    const struct {
        bool withEntry;
        uint32_t source;
    } cases[] = {{false, Code("TRIG3", 5)}, {true, Code("LBL2", 5)}};
    for (const auto& c : cases) {
        Prop::PropertyGroupMap& modes = *Prop::getDefaultAcqCtrlModes(model, kBoardRoleSlave);
        // Both rounds share one model, so entries of the previous round have to go.
        modes.clear();
        if (c.withEntry)
            named(modes["NegEdge|False"], "TRIG5", "Source", Code("LBL2", 5));
        // Reloading restores the model's own TRIG5 values, so no round sees the result of the one
        // before.
        ASSERT_EQ(LoadAcqPropDefaults(0), ERR_NONE);
        EXPECT_EQ(SetDefaultAcqCtrl(0), ERR_NONE);
        EXPECT_EQ(BoardProps[0].SigRoute.Trig[5].Source, c.source) << c.withEntry;
        // True in both rounds shows that the defaults are applied even when a mode entry exists.
        EXPECT_TRUE(BoardProps[0].SigRoute.Trig[5].Inverted) << c.withEntry;
    }
    // A role without a name (no model value) applies nothing.
    BoardProps[0].AcqProp.OperationMode = static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED);
    BoardProps[0].SigRoute.Trig[5].Source = Code("LBL2", 5);
    EXPECT_EQ(SetDefaultAcqCtrl(0), ERR_NONE);
    EXPECT_EQ(BoardProps[0].SigRoute.Trig[5].Source, Code("LBL2", 5));
}

// The model loads as Slave, so the Master control stays without effect until Set changes the role.
// Set then applies it without a separate call to SetDefaultAcqCtrl.
TEST_F(AcqPropDefaultsTest, ANewRoleReappliesTheDefaultControl)
{
    Prop::Board* model = GiveModel(kModel);
    Prop::getDefaultAcqCtrl(model, kBoardRoleMaster)->properties["TRIG5"].namedElements["Source"] =
        Prop::Element{Prop::Attribute(Code("TRIG3", 5)), {}};
    ASSERT_EQ(LoadAcqPropDefaults(0), ERR_NONE);
    ASSERT_EQ(BoardProps[0].SigRoute.Trig[5].Source, Code("LBL2", 5));
    EXPECT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Master"), ERR_NONE);
    EXPECT_EQ(BoardProps[0].SigRoute.Trig[5].Source, Code("TRIG3", 5));
}

} // namespace
