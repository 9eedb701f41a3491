/*
 * Picks a board's calibration access and finds the calibration-method element of a channel in a
 * pugixml document. CreateCalAccess chooses the class from the board's base model, while
 * GetCalAccess looks up the access to use: an installed factory first, then the board's own, then
 * a plain CalAccessBase. The installed factory is the one piece of state shared here, and a mutex
 * guards it.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "CalAccess.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace cal {

namespace {

// The arguments are formatted only if error logging wants them, but the error code is returned
// either way. Callers pass no output object in, so theirs stays unchanged.
int32_t NotBuilt(const char* function, int board, int channel)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_ERROR)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, args.c_str(), ErrorConstantToString(ERR_FUNCTION_NOT_IMPLEMENTED));
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

} // namespace

int32_t CalAccessBase::getHWRangeNode(int board, int channel, int32_t /*source*/, _sValNode& /*out*/)
{
    return NotBuilt("cal::CalAccessBase::getHWRangeNode", board, channel);
}

int32_t CalAccessBase::determineCalData(int board, int channel, AmpParameters& /*out*/)
{
    return NotBuilt("cal::CalAccessBase::determineCalData", board, channel);
}

pugi::xml_node CalAccessBase::getCalMethodNode(int /*channel*/, pugi::xml_node baseRoot)
{
    if (!baseRoot)
        return pugi::xml_node();
    return baseRoot.select_node("CalMethod/AI_ADC").node();
}

int32_t CalAccess_52xxPower::getHWRangeNode(int board, int channel, int32_t /*source*/, _sValNode& /*out*/)
{
    return NotBuilt("cal::CalAccess_52xxPower::getHWRangeNode", board, channel);
}

int32_t CalAccess_52xxPower::determineCalData(int board, int channel, AmpParameters& /*out*/)
{
    return NotBuilt("cal::CalAccess_52xxPower::determineCalData", board, channel);
}

pugi::xml_node CalAccess_52xxPower::getCalMethodNode(int channel, pugi::xml_node baseRoot)
{
    if (!baseRoot)
        return pugi::xml_node();
    const std::string path = "BaseCal/AI" + std::to_string(channel) + "/ADC/@Tag";
    const pugi::xpath_node tag = baseRoot.select_node(path.c_str());
    // A channel without an ADC tag gives an empty node; it does not fall back to the first AI_ADC
    // as the base class would.
    if (!tag.attribute())
        return pugi::xml_node();
    // The tag is text of the EEPROM document: it reaches the expression as
    // a variable, so that no text of it changes what the query selects.
    pugi::xpath_variable_set variables;
    // Must be set before the query is built, because pugixml resolves $tag while compiling the
    // expression. For channel 3, the value comes from BaseCal/AI3/ADC.
    variables.set("tag", tag.attribute().value());
    const pugi::xpath_query query("CalMethod/AI_ADC[@Tag = $tag]", &variables);
    return baseRoot.select_node(query).node();
}

std::shared_ptr<IfCalAccess> CreateCalAccess(int board)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    switch (board_model::FindByBaseModel(object->getBaseModelId()).calAccess) {
    case board_model::CalAccessKind::Power52xx:
        return std::make_shared<CalAccess_52xxPower>();
    case board_model::CalAccessKind::Base:
        break;
    }
    return std::make_shared<CalAccessBase>();
}

namespace {

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

CalAccessFactory& Factory()
{
    static CalAccessFactory factory;
    return factory;
}

} // namespace

CalAccessPtr GetCalAccess(int board)
{
    CalAccessFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        // Copied under the lock and called after its release, so a factory may itself call
        // SetCalAccessFactory without deadlocking on this non-recursive mutex.
        factory = Factory();
    }
    if (factory)
        return factory(board);
    // Tested first because Instance() throws std::runtime_error without a manager, which the
    // handler below does not catch.
    if (OrvanBoardMgr::Exists()) {
        try {
            if (OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board))
                if (CalAccessPtr own = object->getBackends().getCalAccess())
                    return own;
        } catch (const std::out_of_range&) {
            // not a board object: the base access answers
        }
    }
    return std::make_shared<CalAccessBase>();
}

void SetCalAccessFactory(CalAccessFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

} // namespace cal
