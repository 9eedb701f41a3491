#pragma once
// The registry of the publishers that write check results as XML; created
// at start after the test runner, released at stop.

#include "uni_singleton.h"

namespace hwtest {

class TestPublisher : public uni::Singleton<TestPublisher> {
public:
    TestPublisher() = default;
};

} // namespace hwtest
