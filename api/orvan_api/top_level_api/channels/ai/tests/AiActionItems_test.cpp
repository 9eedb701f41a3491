// The arguments of the AI action items as they reach the check runners.

#include "AIOffset.h"
#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "HardwareChecks.h"
#include "SelfTestAI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Replaces the check and balance runners with functions that append to one shared list, calls the
// string setters and compares the list with the expected calls. The fixture creates the self-test
// holder and installs the recording runners before a test, and undoes both afterwards. What is
// recorded ends in g_calls, so the list is emptied before each table row.
struct Call {
    std::string runner;
    int board, channel;
    int64_t argument;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;

int32_t RecordCheck(int board, int channel, int kind)
{
    g_calls.push_back({"check", board, channel, kind});
    return 0;
}
int32_t RecordCheckRange(int board, int channel, int kind)
{
    g_calls.push_back({"range", board, channel, kind});
    return 0;
}
// Fills both of the first two BalanceRunners entries, so a recorded "balance" does not tell which
// of them was called.
int32_t RecordBalance(int board, int channel, uint32_t ms)
{
    g_calls.push_back({"balance", board, channel, ms});
    return 0;
}
int32_t RecordCancel()
{
    g_calls.push_back({"cancel", 0, 0, 0});
    return 0;
}

class AiActionItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SelfTestAISingleton::CreateInstance();
        // Static storage keeps both tables valid after SetUp returns, while the test body runs
        // with their addresses installed.
        static const AICheckRunners checks{RecordCheck, RecordCheckRange};
        static const BalanceRunners balance{RecordBalance, RecordBalance, RecordCancel};
        SetAICheckRunners(&checks);
        SetBalanceRunners(&balance);
        g_calls.clear();
    }
    void TearDown() override
    {
        SetAICheckRunners(nullptr);
        SetBalanceRunners(nullptr);
        // Also runs after the test that has released the holder itself, so a second release in a
        // row must be tolerated.
        SelfTestAISingleton::ReleaseInstance();
    }
};

} // namespace

TEST_F(AiActionItemsTest, TextsBecomeRunnerArguments)
{
    using Setter = int32_t (*)(int, int, const char*);
    struct Case {
        Setter setter;
        int board;
        const char* text;
        int32_t rc;
        std::vector<Call> calls;
    };
    // Texts match in any letter case, and "30 sec" becomes 30 * 1000 = 30000 ms. Cancelling goes
    // with the all-boards index: "Cancel" for board 3 is refused and records nothing.
    const Case cases[] = {
        {SetAIHardwareCheck_Str, 3, "StandardTest", 0, {{"check", 3, 2, 1}}},
        {SetAIHardwareCheck_Str, 3, "", 0, {{"check", 3, 2, 1}}},
        {SetAIHardwareCheck_Str, 3, "factorytest", 0, {{"check", 3, 2, 2}}},
        {SetAIHardwareCheck_Str, 3, "excitationtest", 0, {{"check", 3, 2, 3}}},
        {SetAIHardwareCheck_Str, 3, "foo", ERR_PARAM_INVALID, {}},
        {SetAIHardwareCheck_Str, 3, nullptr, ERR_PARAM_INVALID, {}},
        {SetAIHardwareCheckRange_Str, 3, "", 0, {{"range", 3, 2, 1}}},
        {SetAIHardwareCheckRange_Str, 3, "FactoryTest", 0, {{"range", 3, 2, 2}}},
        {SetAIHardwareCheckRange_Str, 3, "StandardTest", ERR_PARAM_INVALID, {}},
        {SetAIHardwareCheckRange_Str, 3, nullptr, ERR_PARAM_INVALID, {}},
        {SetChannelPropAiAmplifierOffset_Str, 3, "30 sec", 0, {{"balance", 3, 2, 30000}}},
        {SetChannelPropAiAmplifierOffset_Str, 3, "5 V", ERR_INVALID_VALUE, {}},
        {SetChannelPropAiAmplifierOffset_Str, 3, "Cancel", ERR_NOT_SUPPORTED_FUNCTION, {}},
        {SetChannelPropAiAmplifierOffset_Str, INDEX_ALL_BOARDS, "cancel all", 0, {{"cancel", 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        g_calls.clear();
        EXPECT_EQ(c.setter(c.board, 2, c.text), c.rc);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(AiActionItemsTest, WithoutTheSelfTestHolderNoCheckRuns)
{
    // The recording runners stay installed, so the empty list shows that the call ends before a
    // runner is reached.
    SelfTestAISingleton::ReleaseInstance();
    EXPECT_EQ(SetAIHardwareCheck_Str(0, 0, "standardtest"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SetAIHardwareCheckRange_Str(0, 0, ""), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(g_calls.empty());
}
