// The CAN-module simulator against the host's port: the configuration
// exchange frame by frame, the baud change, data and synchronisation
// frames on virtual time, stored commands, faults and bus files.

#include <gtest/gtest.h>

#include "ModuleSim.h"
#include "RS485Frames.h"
#include "platform/host/harness.h"

namespace {

using host::harness::CanFrame;
using host::harness::HostCANPort;
using keld::sim::ModuleBus;
using keld::sim::ModuleConfig;
using keld::sim::ModuleFaults;
using keld::sim::RawSource;
using keld::sim::SourceKind;

// Each module answers at two identifiers built on this base: kScan + 2 * serial and that plus one.
// The base alone reaches a module whose serial number is not yet known. For serial 200123 the
// offset is 400246 (0x61B76), so kConfigId is 0x1C061B76.
constexpr uint32_t kScan = 0x1C000000u;
constexpr int32_t kSerial = 200123;
constexpr uint32_t kConfigId = kScan + 2u * kSerial;

// Returned by value, so a test can alter its copy before AddModule without touching the others.
ModuleConfig Keld3V8()
{
    ModuleConfig c;
    c.serialNumber = kSerial;
    // Three different bytes, so a swapped byte order shows in the replies. It is too large for an
    // 11-bit identifier; tests that check such data identifiers set a small address instead.
    c.canAddress = 0x010205;
    c.moduleCode = 13;
    c.rangeCode = 4;
    c.moduleInfo = 1;
    c.hwRevision = 9;
    c.sampleRateCode3 = 11;  // 10 Hz
    c.dataFormat = 0x04;     // by address, 11-bit, Intel
    c.availableRanges = {2, 3, 10, 5, 9, 8, 50};
    c.selectedRanges = {8, 9, 10, 5, 2, 3, 50, 8};
    // A different value for each channel, 0x1234 for channel 0 up to 0x123B for channel 7, so a
    // data byte shows which channel it came from and in what byte order.
    for (size_t i = 0; i < 8; ++i)
        c.sources[i] = RawSource{SourceKind::Constant, double(0x1234 + i), 0, 1};
    return c;
}

struct Rx {
    double timestamp;
    uint32_t id;
    // The frame's length is not kept here: a short frame still gives eight bytes. A test that
    // needs the length takes a CanFrame from the bus.
    std::vector<uint8_t> bytes;  // all eight
    bool valid;
};

// Tests write requests through the port and read back what the simulated module queued. Time moves
// only when a test advances the clock, so replies arrive without any wait and data frames appear
// only after Advance.
class KeldSim : public ::testing::Test {
protected:
    // Packs the bytes into the port's two words, first byte lowest: {2, 14, 7, 0, 0, 0x0B} becomes
    // lo 0x00070E02 and hi 0x00000B00. Takes at most eight bytes.
    void Send(uint32_t id, std::vector<uint8_t> bytes)
    {
        uint32_t lo = 0, hi = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            (i < 4 ? lo : hi) |= uint32_t(bytes[i]) << (8 * (i % 4));
        int32_t result = 0;
        // A failed assertion leaves only Send; the calling test runs on, already marked as failed.
        ASSERT_EQ(port->WriteMessage(-1, id, lo, hi, static_cast<int32_t>(bytes.size()), &result), com::S_OK);
    }
    // Empties the receive queue up to the count taken at the start, so a test also calls it just
    // to discard old frames.
    std::vector<Rx> ReadAll()
    {
        std::vector<Rx> out;
        int32_t count = 0;
        port->Get_MessageCount(&count);
        for (int32_t i = 0; i < count; ++i) {
            Rx rx;
            uint32_t lo = 0, hi = 0;
            com::WordBool valid = 0;
            EXPECT_EQ(port->ReadMessage(&rx.timestamp, &rx.id, &lo, &hi, &valid), com::S_OK);
            for (int b = 0; b < 8; ++b)
                rx.bytes.push_back(static_cast<uint8_t>((b < 4 ? lo : hi) >> (8 * (b % 4))));
            rx.valid = valid != 0;
            out.push_back(rx);
        }
        return out;
    }
    // The one reply to a request, checked for its id and type.
    Rx Exchange(uint32_t id, std::vector<uint8_t> request, uint32_t replyId)
    {
        // The queue must be empty before this call, as a data frame left over would be counted as
        // a second reply.
        Send(id, std::move(request));
        std::vector<Rx> got = ReadAll();
        EXPECT_EQ(got.size(), 1u);
        if (got.empty())
            return {};
        EXPECT_EQ(got[0].id, replyId);
        return got[0];
    }

    // The order of these three matters: the bus is built on the clock and the port on the bus, and
    // they are destroyed in reverse.
    platform::VirtualClock clock;
    ModuleBus bus{clock};
    com::ComPtr<HostCANPort> port = com::MakeObject<HostCANPort>(bus);
};

TEST_F(KeldSim, TheConfigurationExchangeFrameByFrame)
{
    bus.AddModule(Keld3V8());
    Rx settings = Exchange(kScan, {0}, kConfigId);
    // The first byte repeats the command. The address follows low byte first, 0x010205 as 05 02
    // 01, then module code, range code, info and hardware revision.
    EXPECT_EQ(settings.bytes, (std::vector<uint8_t>{0, 0x05, 0x02, 0x01, 13, 4, 1, 9}));
    Rx rate = Exchange(kConfigId, {1}, kConfigId);
    EXPECT_EQ(rate.bytes, (std::vector<uint8_t>{1, 11, 0x05, 0x02, 0x01, 0x04, 0, 0}));
    Rx available = Exchange(kConfigId, {3}, kConfigId);
    EXPECT_EQ(available.bytes, (std::vector<uint8_t>{3, 2, 3, 10, 5, 9, 8, 50}));
    // Eight selected ranges do not fit beside the command byte, so they travel in halves: the even
    // identifier carries channels 0 to 3, the odd one channels 4 to 7.
    Rx first = Exchange(kConfigId, {4}, kConfigId);
    EXPECT_EQ(first.bytes, (std::vector<uint8_t>{4, 8, 9, 10, 5, 0, 0, 0}));
    Rx second = Exchange(kConfigId + 1, {4}, kConfigId + 1);  // ChBit set
    EXPECT_EQ(second.bytes, (std::vector<uint8_t>{4, 2, 3, 50, 8, 0, 0, 0}));
    EXPECT_TRUE(bus.UnknownFrames().empty());
}

TEST_F(KeldSim, CommandsAreStoredAndUnknownFramesRecorded)
{
    bus.AddModule(Keld3V8());
    Send(kConfigId, {2, 14, 0x07, 0x00, 0x00, 0x0B});
    // Sent to the odd identifier, so only channels 4 to 7 change; the first four keep 8, 9, 10, 5.
    Send(kConfigId + 1, {5, 20, 21, 22, 25});
    Send(kConfigId, {6, 3});
    Send(kConfigId, {9});
    Send(0x123, {1, 2});
    const ModuleConfig c = bus.Module(0);
    EXPECT_EQ(c.sampleRateCode3, 14);
    EXPECT_EQ(c.canAddress, 7);
    EXPECT_EQ(c.dataFormat, 0x0B);
    EXPECT_EQ(c.selectedRanges, (std::array<uint8_t, 8>{8, 9, 10, 5, 20, 21, 22, 25}));
    EXPECT_EQ(c.ledMode, 3);
    // The unknown command 9 and the foreign identifier 0x123, in the order sent. The three stored
    // commands leave no entry.
    ASSERT_EQ(bus.UnknownFrames().size(), 2u);
    EXPECT_EQ(bus.UnknownFrames()[1].id, 0x123u);
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_EQ(Exchange(kConfigId, {1}, kConfigId).bytes[1], 14);  // the rate reported back
}

TEST_F(KeldSim, AModuleAtAnotherBaudNeitherHearsNorIsHeard)
{
    bus.AddModule(Keld3V8());
    Send(kScan, {7, 7});  // to 1000 kBaud
    EXPECT_EQ(bus.Module(0).baudRate, 1000000);
    // The port is still at the old rate, so this request goes unheard.
    Send(kScan, {0});
    clock.Advance(1000);
    EXPECT_TRUE(ReadAll().empty());  // nor data frames
    ASSERT_EQ(port->Set_BaudRate(1000000), com::S_OK);
    // The checks are inside Exchange: exactly one reply, which also shows that nothing from the
    // second before was held back and delivered late.
    Exchange(kScan, {0}, kConfigId);
    Send(kScan, {7, 5});  // code 5 has no rate: nothing changes
    EXPECT_EQ(bus.Module(0).baudRate, 1000000);
    // Only the refused baud code is recorded; the request sent at the wrong baud left no trace.
    EXPECT_EQ(bus.UnknownFrames().size(), 1u);
}

TEST_F(KeldSim, DataFramesAtTheRateCodesPeriod)
{
    // Format bit 0x04 takes the identifier from the address instead of the serial number, 0x02
    // makes it 29-bit and 0x01 selects Motorola byte order. The identifier is twice the number:
    // address 5 gives 0x0A.
    struct Case {
        uint8_t rate3;
        uint8_t format;
        uint32_t firstId;
        uint64_t periodMs;
    } cases[] = {
        {11, 0x04, 0x0A, 100},                      // by address, 11-bit
        {14, 0x06, 2u * 0x010205, 10},              // by address, 29-bit
        {8, 0x00, 0x1E000000u + 2u * kSerial, 1000},  // by serial number
        {13, 0x01, 0x1E000000u + 2u * kSerial, 20},   // Motorola
    };
    for (const Case& c : cases) {
        // A new clock and bus for each case, so Pending counts that case's frames alone.
        platform::VirtualClock time;
        ModuleBus simulated(time);
        auto hostPort = com::MakeObject<HostCANPort>(simulated);
        ModuleConfig config = Keld3V8();
        if (c.format & 0x04)
            config.canAddress = (c.format & 0x02) ? 0x010205 : 5;
        config.sampleRateCode3 = c.rate3;
        config.dataFormat = c.format;
        simulated.AddModule(config);
        // One millisecond short of the tenth period: nine pairs, 18 frames. The first pair comes
        // after a full period, not at time 0.
        time.Advance(c.periodMs * 10 - 1);
        EXPECT_EQ(simulated.Pending(), 18) << int(c.rate3);
        time.Advance(1);
        EXPECT_EQ(simulated.Pending(), 20) << int(c.rate3);
        CanFrame first, second;
        ASSERT_TRUE(simulated.Receive(first));
        ASSERT_TRUE(simulated.Receive(second));
        EXPECT_EQ(first.id, c.firstId);
        EXPECT_EQ(second.id, c.firstId + 1);
        EXPECT_DOUBLE_EQ(first.timestamp, double(c.periodMs) / 1000.0);
        EXPECT_EQ(first.length, 8);
        const bool motorola = c.format & 1;
        EXPECT_EQ(first.data[0], motorola ? 0x12 : 0x34);
        EXPECT_EQ(first.data[1], motorola ? 0x34 : 0x12);
        // The second frame carries channels 4 to 7 at two bytes each, so channel 7 starts at byte
        // 6.
        EXPECT_EQ(second.data[6], motorola ? 0x12 : 0x3B);  // channel 7: 0x123B
    }
}

// The RS485 switch: the second frame right after the first moves the
// module's data off CAN; it still answers its configuration requests.
TEST_F(KeldSim, TheRS485FramesMoveTheDataOffCan)
{
    bus.AddModule(Keld3V8());
    const auto frame = [](size_t i) {
        return std::vector<uint8_t>(keld::kRS485FrameData[i].begin(), keld::kRS485FrameData[i].end());
    };
    clock.Advance(300);
    EXPECT_EQ(ReadAll().size(), 6u);  // 10 Hz, two frames each
    // the second alone, or with another frame between, does nothing
    Send(kConfigId, frame(1));
    Send(kConfigId, frame(0));
    // A valid command, so it is not recorded as unknown, yet it breaks the pair: the frame after
    // it no longer counts as the second.
    Send(kConfigId, {6, 1});
    Send(kConfigId, frame(1));
    Send(kConfigId + 1, frame(0));  // not at the second identifier either
    Send(kConfigId, frame(1));
    EXPECT_FALSE(bus.Module(0).rs485);
    // The three second frames without a first right before them, and the first frame sent to the
    // odd identifier. A first frame at the right identifier is not recorded, so the complete pair
    // below adds nothing.
    EXPECT_EQ(bus.UnknownFrames().size(), 4u);
    Send(kConfigId, frame(0));
    Send(kConfigId, frame(1));
    EXPECT_TRUE(bus.Module(0).rs485);
    EXPECT_EQ(bus.UnknownFrames().size(), 4u);
    ReadAll();
    clock.Advance(1000);
    EXPECT_TRUE(ReadAll().empty());  // no data on CAN
    // the configuration still answers on CAN
    const Rx settings = Exchange(kScan, {0}, kConfigId);
    EXPECT_EQ(settings.bytes[0], 0);
    EXPECT_EQ(Exchange(kConfigId, {1}, kConfigId).bytes[1], 11);
}

TEST_F(KeldSim, SyncFramesAndFollowersAtCodeOne)
{
    ModuleConfig master = Keld3V8();
    master.canAddress = 5;
    master.sampleRateCode3 = 12;   // 50 ms
    // Bit 0x08 makes this module send synchronisation frames.
    master.dataFormat = 0x04 | 0x08;
    ModuleConfig follower = Keld3V8();
    follower.serialNumber = kSerial + 1;
    follower.canAddress = 9;
    follower.sampleRateCode3 = 1;  // one pair per sync frame
    bus.AddModule(master);
    bus.AddModule(follower);
    clock.Advance(100);
    const std::vector<Rx> got = ReadAll();
    // Two master periods of five frames: the synchronisation frame, the master's pair, the
    // follower's pair.
    ASSERT_EQ(got.size(), 10u);
    for (int n = 0; n < 2; ++n) {
        const Rx* at = &got[static_cast<size_t>(n) * 5];
        // The synchronisation identifier carries a running count from 1: kScan + 2, then kScan +
        // 4.
        EXPECT_EQ(at[0].id, kScan + 2u * static_cast<uint32_t>(n + 1));
        EXPECT_EQ(at[1].id, 0x0Au);
        EXPECT_EQ(at[3].id, 0x12u);
        EXPECT_EQ(at[4].id, 0x13u);
        // The follower answers at the very time of the synchronisation frame, without a period of
        // its own.
        EXPECT_DOUBLE_EQ(at[4].timestamp, at[0].timestamp);
    }
}

TEST_F(KeldSim, Faults)
{
    bus.AddModule(Keld3V8());
    ModuleFaults faults;
    faults.dropReplies = 1;
    bus.SetFaults(0, faults);
    Send(kScan, {0});
    EXPECT_TRUE(ReadAll().empty());
    Exchange(kScan, {0}, kConfigId);  // only the next reply was dropped

    // Cleared before each new fault, so that every block tests one fault by itself.
    faults = {};
    faults.shortReplies = 1;
    bus.SetFaults(0, faults);
    Send(kScan, {0});
    CanFrame frame;
    ASSERT_TRUE(bus.Receive(frame));
    EXPECT_EQ(frame.length, 7);
    // The full settings reply ends in the hardware revision 9, so a 0 here shows that the last
    // byte was left out.
    EXPECT_EQ(frame.data[7], 0);

    faults = {};
    faults.invalid = true;
    bus.SetFaults(0, faults);
    EXPECT_FALSE(Exchange(kScan, {0}, kConfigId).valid);
    clock.Advance(100);
    for (const Rx& rx : ReadAll())
        EXPECT_FALSE(rx.valid);

    faults = {};
    faults.silent = true;
    bus.SetFaults(0, faults);
    Send(kScan, {0});
    clock.Advance(1000);
    EXPECT_TRUE(ReadAll().empty());

    // The module is still silent, so the one frame read is the request itself coming back.
    bus.SetEchoScanRequest(true);
    Send(kScan, {0});
    const std::vector<Rx> echo = ReadAll();
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].id, kScan);
    EXPECT_EQ(echo[0].bytes[0], 0);

    // The type sits in the bits from 25 up. kScan has type 14 there, so 1 to 13 stay below the
    // module's own configuration identifiers.
    for (uint32_t t = 1; t <= 13; ++t)
        bus.InjectForeignFrame(t);
    const std::vector<Rx> foreign = ReadAll();
    ASSERT_EQ(foreign.size(), 13u);
    for (uint32_t t = 1; t <= 13; ++t)
        EXPECT_EQ(foreign[t - 1].id >> 25, t);
}

TEST_F(KeldSim, RawSources)
{
    const RawSource ramp{SourceKind::Ramp, 65000, 1000, 1};
    EXPECT_EQ(ramp.At(0), 65000);
    // 65000 + 1000 = 66000, less 65536 gives 464.
    EXPECT_EQ(ramp.At(1), 464);  // wraps at 65536
    const RawSource sine{SourceKind::Sine, 32768, 40000, 4};
    EXPECT_EQ(sine.At(0), 32768);
    // A quarter of the four-sample period: 32768 + 40000 = 72768, above the range. At three
    // quarters it is -7232, held to 0.
    EXPECT_EQ(sine.At(1), 65535);  // held to the raw range
    EXPECT_EQ(sine.At(3), 0);
}

TEST_F(KeldSim, TheDemoBusFile)
{
    auto demo = ModuleBus::FromFile(KELD_DEMO_BUS, clock);
    ASSERT_EQ(demo->ModuleCount(), 3);
    struct Expected {
        int32_t serial, address;
        uint8_t code, info, format;
    } expected[] = {{200101, 5, 13, 0, 0x04}, {200202, 7, 10, 2, 0x05}, {200303, 300, 12, 0, 0x00}};
    for (int i = 0; i < 3; ++i) {
        const ModuleConfig c = demo->Module(i);
        EXPECT_EQ(c.serialNumber, expected[i].serial);
        EXPECT_EQ(c.canAddress, expected[i].address);
        EXPECT_EQ(c.moduleCode, expected[i].code);
        EXPECT_EQ(c.moduleInfo, expected[i].info);
        EXPECT_EQ(c.dataFormat, expected[i].format);
        EXPECT_EQ(c.baudRate, 500000);
    }
    EXPECT_EQ(demo->BaudRatesKbaud(), (std::vector<int32_t>{50, 100, 125, 250, 500, 1000}));
}

TEST_F(KeldSim, BadBusFilesSayWhy)
{
    // Each file with a word its error message must contain; the rest of the wording is free to
    // change.
    const std::pair<const char*, const char*> cases[] = {
        {"<nothing/>", "no <canbus>"},
        {"<canbus><module serial=\"199999\"/></canbus>", "serial"},
        {"<canbus><module serial=\"200000\" available=\"1 2 3 4 5 6 7 8\"/></canbus>", "available"},
        {"<canbus><module serial=\"200000\" selected=\"1 x\"/></canbus>", "selected"},
        {"<canbus><module serial=\"200000\"><channel index=\"8\"/></module></canbus>", "index"},
        {"<canbus><module serial=\"200000\"><channel index=\"0\" source=\"noise\"/></module></canbus>", "noise"},
        {"<canbus", "not an XML"},
        {"<canbus><module serial=\"200000\" silent-after=\"0\"/></canbus>", "silent-after"},
    };
    for (auto [xml, reason] : cases) {
        try {
            ModuleBus::FromXml(xml, clock);
            // Reached only when the bad file was accepted. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << xml;
        } catch (const keld::sim::BusFileError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ModuleBus::FromFile("/nonexistent/bus.xml", clock), keld::sim::BusFileError);
}

TEST_F(KeldSim, AModuleOfTheBusFileFallsSilentAtItsTime)
{
    // Hides the fixture's bus of the same name but runs on the same clock.
    auto bus = ModuleBus::FromXml("<canbus><module serial=\"200000\" address=\"1\" rate3=\"11\" format=\"4\" "
                                  "silent-after=\"0.5\"/></canbus>",
                                  clock);
    EXPECT_EQ(bus->Faults(0).silentFromMs, 500u);
    clock.Advance(1000);
    // data up to its last period before 0.5 s, nothing after
    CanFrame frame;
    double last = -1;
    int frames = 0;
    while (bus->Receive(frame)) {
        last = frame.timestamp;
        ++frames;
    }
    // The fifth period falls on 500 ms exactly and is already silent.
    EXPECT_EQ(frames, 2 * 4);  // 10 Hz, two frames a period, 0.1 to 0.4 s
    EXPECT_LT(last, 0.5);
    // Handed straight to the bus, as the fixture's port belongs to the other one. Requests go
    // unanswered too, not only data.
    bus->Transmit({0, kScan, 1, {0}});
    EXPECT_FALSE(bus->Receive(frame));
}

}  // namespace
