// I2C sequences of the device layer over the driver: a transport that
// carries runs of requests gets them as runs, and every request, answer,
// byte and failure is what the same steps one by one give.

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_transport.h"
#include "orvan_ioctl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kHandle = 7;
constexpr int32_t kClockTaken = 786;

// A driver whose requests are written down; reads answer 0x10, 0x11, ...;
// the request numbered failAt answers failStatus; the first takenStarts
// start writes answer that another client took the clock source.
struct FakeDriver {
    std::vector<std::string> requests;
    int frames = 0;
    int failAt = -1;
    int32_t failStatus = 0;
    int takenStarts = 0;
    uint8_t nextRead = 0x10;

    bool send(uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned)
    {
        char line[48];
        const uint32_t byte = packet->data.values[0];
        int32_t status = ApiSuccess;
        switch (code) {
        case ORVAN_I2C_WRITEBYTE_STARTNOSTOP:
            std::snprintf(line, sizeof line, "WS %02X", byte);
            if (takenStarts > 0) {
                --takenStarts;
                status = kClockTaken;
            }
            break;
        case ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP:
            std::snprintf(line, sizeof line, "WN %02X", byte);
            break;
        case ORVAN_I2C_WRITEBYTE_NOSTARTSTOP:
            std::snprintf(line, sizeof line, "WP %02X", byte);
            break;
        case ORVAN_I2C_READBYTE_NOSTARTNOSTOP:
        case ORVAN_I2C_READBYTE_NOSTARTSTOP:
            std::snprintf(line, sizeof line, code == ORVAN_I2C_READBYTE_NOSTARTSTOP ? "RP" : "RN");
            packet->data.values[0] = nextRead++;
            break;
        case ORVAN_BAR_SET:
            std::snprintf(line, sizeof line, "BAR %u %X = %X", packet->data.bar.bar, packet->data.bar.offset,
                          packet->data.bar.value);
            break;
        default:
            std::snprintf(line, sizeof line, "request %X", code);
            break;
        }
        if (static_cast<int>(requests.size()) == failAt)
            status = failStatus;
        requests.push_back(line);
        packet->status = static_cast<uint32_t>(status);
        *returned = sizeof *packet;
        return true;
    }
};

FakeDriver g_driver;

bool Send(uint32_t, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int*)
{
    return g_driver.send(code, packet, returned);
}

// Made as the driver host makes a run: until a request does not answer
// ApiSuccess, the data byte of each earlier one kept.
bool SendRun(uint32_t, uint32_t count, const uint32_t* codes, const orvan_ioctl_packet* packets, uint8_t* bytes,
             uint32_t* made, orvan_ioctl_packet* last, uint32_t* returned, int*)
{
    ++g_driver.frames;
    *made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        *last = packets[i];
        g_driver.send(codes[i], last, returned);
        ++*made;
        if (last->status != ApiSuccess || i + 1 == count)
            break;
        bytes[i] = static_cast<uint8_t>(last->data.values[0]);
    }
    return true;
}

const DevTransport kOneByOne = {.name = "one by one", .send = Send};
const DevTransport kRuns = {.name = "runs", .send = Send, .sendRun = SendRun};

// One start of the steps over the transport: the answer, the steps made,
// the bytes of the reads and the requests the driver saw.
struct Outcome {
    int32_t status;
    uint32_t done;
    std::vector<uint8_t> bytes;
    std::vector<std::string> requests;
    int frames;
};

// selectOn: the handle of this thread's bus selection before the steps, if any.
Outcome Transfer(const DevTransport& transport, std::vector<I2CStep> steps, const FakeDriver& driver,
                 uint32_t selectOn)
{
    g_driver = driver;
    DevInstallTransport(&transport);
    if (selectOn) {
        EXPECT_EQ(DevRegWrite(selectOn, 1, 0x50, 0x4000000u), ApiSuccess);
        g_driver.requests.clear();
    }
    Outcome outcome{};
    outcome.status = DevTransferI2C(kHandle, steps.data(), static_cast<uint32_t>(steps.size()), &outcome.done);
    DevInstallTransport(nullptr);
    for (const I2CStep& step : steps)
        outcome.bytes.push_back(step.byte);
    outcome.requests = g_driver.requests;
    outcome.frames = g_driver.frames;
    return outcome;
}

TEST(DeviceLayerI2CRuns, StepsInRunsAnswerAsTheStepsOneByOne)
{
    SimulationActive = false;
    const std::vector<I2CStep> read = {
        {I2CStepKind::WriteStart, 0xA0}, {I2CStepKind::Write, 0x00},     {I2CStepKind::Write, 0x10},
        {I2CStepKind::WriteStart, 0xA1}, {I2CStepKind::Read, 0},         {I2CStepKind::Read, 0},
        {I2CStepKind::Read, 0},          {I2CStepKind::Read, 0},         {I2CStepKind::ReadStop, 0}};
    FakeDriver failsThird;
    failsThird.failAt = 2;
    failsThird.failStatus = 790; // the chip did not acknowledge
    FakeDriver failsLastRead;
    failsLastRead.failAt = 8;
    failsLastRead.failStatus = ApiFailed;
    FakeDriver startTakenTwice;
    startTakenTwice.takenStarts = 2;
    const struct {
        const char* name;
        FakeDriver driver;
        uint32_t selectOn;
        int32_t status;
        uint32_t done;
    } cases[] = {
        {"all through", FakeDriver{}, 0, ApiSuccess, 9},
        {"third write refused", failsThird, 0, 790, 2},
        {"last read failed", failsLastRead, 0, ApiFailed, 8},
        // The start takes its clock source again and goes on; the steps
        // after it go on too.
        {"clock source taken twice", startTakenTwice, kHandle, ApiSuccess, 9},
        // With this thread's selection on another handle the start's 786
        // is the answer.
        {"clock source taken, selected elsewhere", startTakenTwice, kHandle + 1, kClockTaken, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome single = Transfer(kOneByOne, read, c.driver, c.selectOn);
        const Outcome runs = Transfer(kRuns, read, c.driver, c.selectOn);
        EXPECT_EQ(single.status, c.status);
        EXPECT_EQ(single.done, c.done);
        EXPECT_EQ(runs.status, single.status);
        EXPECT_EQ(runs.done, single.done);
        EXPECT_EQ(runs.bytes, single.bytes);
        EXPECT_EQ(runs.requests, single.requests);
        EXPECT_EQ(single.frames, 0);
        EXPECT_GE(runs.frames, 1);
    }
    // The reads of a sequence that went through hold their bytes.
    const Outcome whole = Transfer(kRuns, read, FakeDriver{}, 0);
    EXPECT_EQ(whole.frames, 1);
    EXPECT_EQ(whole.bytes, (std::vector<uint8_t>{0xA0, 0x00, 0x10, 0xA1, 0x10, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(whole.requests, (std::vector<std::string>{"WS A0", "WN 00", "WN 10", "WS A1", "RN", "RN", "RN", "RN", "RP"}));
    // A start taken twice: the run ends at it, the retakes select the bus
    // again, and the rest goes in a second run.
    const Outcome retaken = Transfer(kRuns, read, startTakenTwice, kHandle);
    EXPECT_EQ(retaken.frames, 2);
    ASSERT_EQ(retaken.requests.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(retaken.requests.begin(), retaken.requests.begin() + 6),
              (std::vector<std::string>{"WS A0", "BAR 1 50 = 4000000", "WS A0", "BAR 1 50 = 4000000", "WS A0",
                                        "WN 00"}));
}

} // namespace
