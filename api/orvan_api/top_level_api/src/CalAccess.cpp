#include "CalAccess.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "source_tag.h"

#include <mutex>

ORVAN_SOURCE_TAG();

namespace cal {

namespace {

// The calibration sources (base board, connector and self calibration)
// are not read on this build: every question is answered as "no usable
// calibration data", the node and the parameters untouched.
class CalAccessUnavailable : public IfCalAccess {
public:
    int32_t getHWRangeNode(int, int, int, _sValNode& node) override
    {
        node.ID = -1;
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "cal::CalAccessBase::getHWRangeNode", "",
                       ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    int32_t determineCalData(int, int, AmpParameters&) override
    {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "cal::CalAccessBase::determineCalData", "",
                       ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
};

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
        factory = Factory();
    }
    if (factory)
        return factory(board);
    return std::make_shared<CalAccessUnavailable>();
}

void SetCalAccessFactory(CalAccessFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

} // namespace cal
