#pragma once
#include <functional>
#include <string>

namespace uni::test {

enum class NamespaceStatus { Ran, NoPermission, SetUpFailed };

inline constexpr const char* kNeedsNetAdmin = "needs CAP_NET_ADMIN for a private network namespace";

// Runs body on a thread of its own inside a fresh network namespace with
// "lo" up and an interface "dummy0" up (a dummy interface, or one end of a
// veth pair on kernels without the dummy driver), neither with an IPv6
// link-local address. The namespace ends with the thread. why tells what
// failed when the body did not run.
NamespaceStatus RunInNetNamespace(const std::function<void()>& body, std::string& why);

// Runs "ip <arguments>" quietly; true when it succeeded.
bool Ip(const std::string& arguments);

} // namespace uni::test

// In a test body: runs the lambda given inside a private network namespace,
// or skips the test where the process may not make one.
#define IN_NET_NAMESPACE(...)                                                                  \
    do {                                                                                       \
        std::string why_;                                                                      \
        const auto status_ = ::uni::test::RunInNetNamespace(__VA_ARGS__, why_);                \
        if (status_ == ::uni::test::NamespaceStatus::NoPermission)                             \
            GTEST_SKIP() << ::uni::test::kNeedsNetAdmin;                                       \
        ASSERT_EQ(status_, ::uni::test::NamespaceStatus::Ran) << why_;                         \
    } while (0)
