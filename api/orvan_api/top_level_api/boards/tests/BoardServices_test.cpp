// The services a board is bound to: the calibration access by board family,
// the calibration method of a channel, and the factories' need of the board
// manager.

#include "BoardPropertyXML.h"
#include "CalAccess.h"
#include "OrvanBackendsInjector.h"
#include "TEDSHWAccess.h"
#include "XMLRead.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_sim.h"

#include "../../../tests/unit_support/managers_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

TEST(BoardServicesFactoryTest, NeedTheBoardManager)
{
    ASSERT_FALSE(OrvanBoardMgr::Exists());
    const std::function<void()> factories[] = {[] { cal::CreateCalAccess(0); },
                                               [] { CreateTEDSHWAccessForBoard(0); },
                                               [] { OrvanBackendsInjector().createCalAccess(0); }};
    for (const auto& factory : factories) {
        try {
            factory();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Singleton not instantiated");
        }
    }
}

class BoardServicesTest : public ManagersTest {};

// A program that links the library's archive has the layers' services in
// place from its start, without linking every member of the archive.
TEST_F(BoardServicesTest, TheServicesOfTheLayersAreInPlaceFromTheStart)
{
    EXPECT_EQ(DevSimulationBackend(), &orvan_api_sim::SimulatorBackend());
    const OrvanBoard::PropertyPipeline pipeline = OrvanBoard::getPropertyPipeline();
    EXPECT_EQ(pipeline.merge, &ProcessBoardListing_Merge);
    EXPECT_EQ(pipeline.generate, &GenerateBoardPropertyXML);
    EXPECT_TRUE(pipeline.read && pipeline.save && pipeline.built);
    EXPECT_EQ(pipeline.detectModules, &DetectChannelModules);
    EXPECT_TRUE(dynamic_cast<OrvanBackendsInjector*>(OrvanBoardBackends::defaultInjector().get()));

    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
    board->attach(0, &BoardProps[0]);
    board->reloadE2PromManager();
    EXPECT_TRUE(board->getBaseE2PromMgr());
    EXPECT_TRUE(board->getApiXMLNode()->child("__API").child("Board"));
}

TEST_F(BoardServicesTest, TheCalibrationAccessFollowsTheBaseModel)
{
    const struct {
        int32_t model;
        bool power;
        bool teds;
    } cases[] = {{0x2000009, true, true}, {0x2000001, false, true}, {0x2000008, false, false},
                 {0x200000A, false, false}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        BoardProps[0].identity.baseModelId = c.model;
        const std::shared_ptr<cal::IfCalAccess> made = cal::CreateCalAccess(0);
        ASSERT_TRUE(made);
        EXPECT_TRUE(dynamic_cast<cal::CalAccessBase*>(made.get()));
        EXPECT_EQ(dynamic_cast<cal::CalAccess_52xxPower*>(made.get()) != nullptr, c.power);

        // The board object gets the same choice through its injector, the
        // TEDS access of the base model's family and no GPS receiver access.
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
        board->bindServices();
        const OrvanBoardBackends& services = board->getBackends();
        ASSERT_TRUE(services.getCalAccess());
        EXPECT_EQ(dynamic_cast<cal::CalAccess_52xxPower*>(services.getCalAccess().get()) != nullptr, c.power);
        EXPECT_EQ(services.getTedsAccess() != nullptr, c.teds);
        EXPECT_FALSE(services.getGpsAccess());

        // Without a base-EEPROM document there is no calibration data, and
        // the parameters stay as they were.
        cal::AmpParameters parameters;
        EXPECT_EQ(made->determineCalData(0, 0, parameters), 100010);
        EXPECT_EQ(parameters.gain, 1.0);
        EXPECT_EQ(parameters.offset, 0.0);
    }
    EXPECT_THROW(cal::CreateCalAccess(129), std::out_of_range);
    EXPECT_THROW(CreateTEDSHWAccessForBoard(-1), std::out_of_range);
}

TEST(CalMethodTest, PowerBoardsChooseTheMethodByTheChannelsTag)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<BaseEEPROM>
      <BaseCal><AI0><ADC Tag="A"/></AI0><AI1><ADC Tag="B"/></AI1><AI2><ADC Tag="x' or '1'='1"/></AI2>
        <AI3><ADC/></AI3><AI4><ADC Tag="C"/></AI4></BaseCal>
      <CalMethod><AI_ADC Tag="A" Id="1"/><AI_ADC Tag="B" Id="2"/><AI_ADC Tag="B" Id="3"/></CalMethod>
    </BaseEEPROM>)"));
    const pugi::xml_node root = document.document_element();
    cal::CalAccessBase base;
    cal::CalAccess_52xxPower power;
    // Id of the chosen method, "" for none.
    const struct {
        int channel;
        const char* base;
        const char* power;
    } cases[] = {
        {0, "1", "1"}, {1, "1", "2"},  // the first method of a tag
        {2, "1", ""},                  // a quote in the tag selects nothing else
        {3, "1", ""},                  // no tag
        {4, "1", ""},                  // a tag no method carries
        {7, "1", ""},                  // no such channel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_STREQ(base.getCalMethodNode(c.channel, root).attribute("Id").value(), c.base);
        EXPECT_STREQ(power.getCalMethodNode(c.channel, root).attribute("Id").value(), c.power);
    }
    EXPECT_FALSE(base.getCalMethodNode(0, pugi::xml_node()));
    EXPECT_FALSE(power.getCalMethodNode(0, pugi::xml_node()));
}

} // namespace
