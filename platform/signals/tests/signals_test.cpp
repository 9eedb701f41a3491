#include "platform/signals.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

volatile sig_atomic_t g_received = 0;

extern "C" void Record(int signal) { g_received = signal; }

struct sigaction ActionOf(int signal)
{
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action;
}

// Puts the default actions back, whatever a test installed.
class SignalHandlerTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (const int s : {SIGUSR1, SIGUSR2})
            signal(s, SIG_DFL);
        g_received = 0;
    }
};

} // namespace

TEST_F(SignalHandlerTest, InstallsTheHandlerForEverySignalWithTheAskedRestart)
{
    for (const auto calls : {platform::InterruptedCalls::Restart, platform::InterruptedCalls::Fail}) {
        ASSERT_TRUE(platform::InstallSignalHandler({SIGUSR1, SIGUSR2}, Record, calls));
        for (const int s : {SIGUSR1, SIGUSR2}) {
            const struct sigaction action = ActionOf(s);
            EXPECT_EQ(action.sa_handler, &Record) << s;
            EXPECT_EQ((action.sa_flags & SA_RESTART) != 0, calls == platform::InterruptedCalls::Restart) << s;
            raise(s);
            EXPECT_EQ(g_received, s);
        }
    }
}

TEST_F(SignalHandlerTest, StopsAtTheFirstSignalThatCannotBeHandled)
{
    // SIGKILL takes no handler: the signal after it keeps its action.
    EXPECT_FALSE(platform::InstallSignalHandler({SIGUSR1, SIGKILL, SIGUSR2}, Record,
                                                platform::InterruptedCalls::Restart));
    EXPECT_EQ(ActionOf(SIGUSR1).sa_handler, &Record);
    EXPECT_EQ(ActionOf(SIGUSR2).sa_handler, SIG_DFL);
}
