#pragma once
// The library-wide registries of the hardware checks: the result document
// (latest result per board and test) and the test runner (one test per
// test type). Created at start in this order, released at stop.

#include "uni_singleton.h"

namespace hwtest {

class HardwareCheckDocument : public uni::Singleton<HardwareCheckDocument> {
public:
    HardwareCheckDocument() = default;
};

class TestRunner : public uni::Singleton<TestRunner> {
public:
    TestRunner() = default;
};

} // namespace hwtest
