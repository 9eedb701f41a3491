// The board layer's tests run without the services of the layers above:
// the board objects they make take no injector unless a test installs one.

#include "orvan_board_backends.h"

#include <gtest/gtest.h>

namespace {

class NoBoardServices : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_previous = OrvanBoardBackends::defaultInjector();
        OrvanBoardBackends::setDefaultInjector(nullptr);
    }
    void TearDown() override { OrvanBoardBackends::setDefaultInjector(m_previous); }

private:
    std::shared_ptr<IfOrvanBackendsInjector> m_previous;
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new NoBoardServices);

} // namespace
