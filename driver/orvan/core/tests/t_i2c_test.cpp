// The board's I2C part against the simulated wishbone master: controller
// initialisation, clock sources, the byte transfers' register traffic and
// their failures, and the requests that reach them.
#include "serial_fixture.hpp"

#include "orvan_i2c_chips_sim.h"

namespace orvan::test {
namespace {

using Words = std::vector<uint32_t>;
using I2cEngine = SerialTest;

TEST_F(I2cEngine, EveryD0EntryInitialisesTheControllerFor100kHz)
{
    // After the opening 0x0, each command goes out twice, first with 0x70000 added and then
    // without: 0x702C0, 0x2C0. The low byte is the data, so the last pair puts 0xC0 in the control
    // register, after both prescale bytes are set.
    const Words init{0x0, 0x70000, 0x0, 0x70100, 0x100, 0x70041, 0x41, 0x702C0, 0x2C0};
    EXPECT_EQ(sim.i2c.CommandWords(), init);
    EXPECT_TRUE(host.Traced("i2c wb: init: 100kHz"));
    EXPECT_EQ(sim.i2c.Prescale(), 0x41);
    EXPECT_EQ(sim.i2c.PrescaleHigh(), 0x00);
    EXPECT_EQ(sim.i2c.Control(), 0xC0);
    EXPECT_TRUE(sim.i2c.ProtocolErrors().empty());

    // Clearing the log separates the two steps: powering down writes no command at all, and
    // powering up repeats the whole sequence.
    sim.i2c.ClearLog();
    ASSERT_EQ(dev.PowerDown(), ORVAN_STATUS_SUCCESS);
    EXPECT_TRUE(sim.i2c.CommandWords().empty());
    ASSERT_EQ(dev.PowerUp(), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(sim.i2c.CommandWords(), init);
}

TEST_F(I2cEngine, EachClockSourceIsOneReadAndOneWriteOfItsBusBit)
{
    // Thirteen sources, 0 to 12, each with its own bit: source 0 writes 0x8000 and source 10
    // writes 0x2000000. The same thread asks each time, so it moves from source to source without
    // waiting for an owner. The 99 must come back as 0, which shows that the driver fills in that
    // value.
    for (uint32_t source = 0; source <= 12; ++source) {
        sim.i2c.ClearLog();
        orvan_ioctl_packet packet = Values({source, 99});
        ASSERT_EQ(Request(thread, ORVAN_I2C_SET_CLOCKSOURCE, packet).status, ORVAN_STATUS_SUCCESS);
        EXPECT_EQ(packet.status, uint32_t{ApiSuccess}) << source;
        EXPECT_EQ(packet.data.values[1], 0u) << "no wait";
        EXPECT_EQ(sim.i2c.ClockReads(), 1u) << source;
        EXPECT_EQ(sim.i2c.ClockWrites(), Words{0x8000u << source}) << source;
        EXPECT_EQ(sim.i2c.Bus(), source);
        EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), thread.Identity());
    }
    sim.i2c.ClearLog();
    // 13 is the first number past the range, and the trace prints it in hexadecimal as d. It is
    // refused before the clock register is written, so source 12 stays selected.
    orvan_ioctl_packet packet = Values({13});
    Request(thread, ORVAN_I2C_SET_CLOCKSOURCE, packet);
    EXPECT_EQ(packet.status, uint32_t{ApiI2CInvalidClocksource});
    EXPECT_TRUE(host.Traced("i2c wb: invalid clocksource value: d"));
    EXPECT_TRUE(sim.i2c.ClockWrites().empty());
    EXPECT_EQ(t_i2c_txn_clock_source(Txn()), 12u) << "the owner keeps its source";
}

// One EEPROM transaction, step by step: each byte operation with its exact
// command-window words (status polls go to the read-back register).
TEST_F(I2cEngine, ByteOperationsWriteTheirCommandWords)
{
    // With the chip full of zeros, a 0x5A read later can only be the byte written by this test.
    sim.eeprom->loadContents(std::vector<uint8_t>(0x8000, 0x00));
    // The clock source is taken once, for all the steps; the stop in the middle gives up the bus
    // but not the source.
    ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); }),
              uint32_t{ApiSuccess});
    struct Step {
        const char* name;
        // Read steps store their byte through the reference; write steps ignore it.
        std::function<uint32_t(uint8_t&)> op;
        Words words;
        bool read;
        uint8_t byte; // the byte read
    };
    // The steps form one conversation and depend on their order. Bytes 0x01 and 0x20 address
    // 0x0120, where 0x5A is stored. They are then sent again without data to set the chip's
    // position, and after the repeated start the two reads return 0x0120 and 0x0121, hence 0x5A
    // and 0x00. Sent bytes show in the low byte of a word, as in 0x703A0, and adding a stop turns
    // 0x70410 into 0x70450. The reads end with 0x60300, which fetches the received byte.
    const Step steps[] = {
        {"start + write of 0xA0",
         [&](uint8_t&) { return t_i2c_legacy_start_write(Block(), kEepromWrite, nullptr); },
         {0x703A0, 0x3A0, 0x70490, 0x490, 0x60400}, false, 0},
        {"write of 0x01", [&](uint8_t&) { return t_i2c_legacy_write(Block(), 0x01); },
         {0x70301, 0x301, 0x70410, 0x410, 0x60400}, false, 0},
        {"write of 0x20", [&](uint8_t&) { return t_i2c_legacy_write(Block(), 0x20); },
         {0x70320, 0x320, 0x70410, 0x410, 0x60400}, false, 0},
        {"write + stop of 0x5A", [&](uint8_t&) { return t_i2c_legacy_write_stop(Block(), 0x5A); },
         {0x7035A, 0x35A, 0x70450, 0x450, 0x60400}, false, 0},
        {"start + write of 0xA0 again",
         [&](uint8_t&) { return t_i2c_legacy_start_write(Block(), kEepromWrite, nullptr); },
         {0x703A0, 0x3A0, 0x70490, 0x490, 0x60400}, false, 0},
        {"write of 0x01", [&](uint8_t&) { return t_i2c_legacy_write(Block(), 0x01); },
         {0x70301, 0x301, 0x70410, 0x410, 0x60400}, false, 0},
        {"write of 0x20", [&](uint8_t&) { return t_i2c_legacy_write(Block(), 0x20); },
         {0x70320, 0x320, 0x70410, 0x410, 0x60400}, false, 0},
        {"repeated start + write of 0xA1",
         [&](uint8_t&) { return t_i2c_legacy_start_write(Block(), kEepromRead, nullptr); },
         {0x703A1, 0x3A1, 0x70490, 0x490, 0x60400}, false, 0},
        {"read", [&](uint8_t& b) { return t_i2c_legacy_read(Block(), &b); },
         {0x70420, 0x420, 0x60400, 0x300, 0x60300}, true, 0x5A},
        {"read + stop", [&](uint8_t& b) { return t_i2c_legacy_read_stop(Block(), &b); },
         {0x70468, 0x468, 0x60400, 0x300, 0x60300}, true, 0x00},
    };
    for (const Step& step : steps) {
        sim.i2c.ClearLog();
        // 0xEE is neither of the bytes the chip returns, so a read that stored nothing would be
        // noticed, and a write step must leave it as it is.
        uint8_t byte = 0xEE;
        EXPECT_EQ(As(thread, [&] { return step.op(byte); }), uint32_t{ApiSuccess}) << step.name;
        EXPECT_EQ(sim.i2c.CommandWords(), step.words) << step.name;
        // Polls do not appear among the command words, so they are counted separately; more than
        // one shows that the operation really waited.
        EXPECT_GT(sim.i2c.ReadbackReads(), 1u) << step.name;
        EXPECT_EQ(byte, step.read ? step.byte : 0xEE) << step.name;
    }
    EXPECT_EQ(sim.eeprom->peek(0x0120), 0x5A);
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), nullptr) << "the stop released the bus";
    EXPECT_TRUE(sim.i2c.ProtocolErrors().empty());
    EXPECT_FALSE(sim.i2c.BusBusy());
}

TEST_F(I2cEngine, ReadsWaitForTheirExactStatus)
{
    // The completion shows after 120 us: 3 polls of 50 us.
    sim.i2c.SetTransferMicroseconds(120);
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromRead, nullptr); }),
              uint32_t{ApiSuccess});
    sim.i2c.ClearLog();
    const uint64_t before = Now();
    uint8_t byte = 0;
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_read(Block(), &byte); }), uint32_t{ApiSuccess});
    // The status is read at 0, 50, 100 and 150 us. The transfer is done at 120 us, so only the
    // fourth read sees it and the wait is rounded up to 150.
    EXPECT_EQ(Now() - before, 150u);
    EXPECT_EQ(sim.i2c.ReadbackReads(), 4u + 1u) << "four status reads, then the byte";
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_read_stop(Block(), &byte); }), uint32_t{ApiSuccess});
}

struct FailureRow {
    const char* name;
    simpci::I2cWishboneMaster::Fault fault;
    // A read row always begins with a start to 0xA1, so its address field is not used for the
    // failing call.
    bool read;  // the failing operation is a read after start + write of 0xA1
    uint8_t address;
    uint32_t status;
    // Compared exactly, so a change to a retry count or a polling interval in the driver must be
    // matched here.
    uint64_t microseconds; // virtual time the failing operation takes
    std::vector<std::string> lines;
};

// Found by GoogleTest, which would otherwise print the parameter as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class I2cFailure : public SerialTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(I2cFailure, EndsTheTransferWithItsStatusAndReleasesTheBus)
{
    const FailureRow& row = GetParam();
    using Fault = simpci::I2cWishboneMaster::Fault;
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    // The start needed by a read row must succeed, so it runs before the fault is injected.
    if (row.read) {
        ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromRead, nullptr); }),
                  uint32_t{ApiSuccess});
    }
    sim.i2c.InjectFault(row.fault);
    sim.i2c.ClearLog();
    const uint64_t before = Now();
    uint8_t byte = 0;
    const uint32_t status = As(thread, [&] {
        return row.read ? t_i2c_legacy_read(Block(), &byte) : t_i2c_legacy_start_write(Block(), row.address, nullptr);
    });
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(Now() - before, row.microseconds);
    // Matched as parts of lines, because the start-failure line goes on with the name of the
    // owner.
    for (const std::string& line : row.lines)
        EXPECT_TRUE(host.TracedContaining(line)) << line;
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), nullptr);
    if (row.fault == Fault::ArbitrationLost) {
        // Recovery from lost arbitration sends nine stops of three words each. They follow the
        // five words of the failed start, so the log holds 5 + 27 = 32 words.
        Words stops;
        for (int i = 0; i < 9; ++i)
            stops.insert(stops.end(), {0x70440, 0x440, 0x60400});
        const Words& words = sim.i2c.CommandWords();
        ASSERT_EQ(words.size(), 5u + stops.size());
        EXPECT_EQ(Words(words.begin() + 5, words.end()), stops);
    }
}

// The times follow from the polling: a write gives up after 500 waits of 10 us, 5000 us, and a
// read after 200 waits of 50 us, 10000 us. NoAcknowledge needs no fault, since no chip answers at
// 0xA4; it takes 20 us and then 999 waits of 10 us, 10010 us. ArbitrationLost takes 20 us and then
// nine stops of 20 us, 200 us.
INSTANTIATE_TEST_SUITE_P(
    Faults, I2cFailure,
    ::testing::Values(
        FailureRow{"WriteTimeout", simpci::I2cWishboneMaster::Fault::NeverCompletes, false, 0xA0, ApiI2CTimeout,
                   500 * 10,
                   {"i2c transfer failed: timeout (wb status: 0x42)", "i2c/wb: write start failed",
                    "i2c start failed: clock SCL_EEP(10), addr 0xa0 (0x50+w), owner "}},
        FailureRow{"ReadTimeout", simpci::I2cWishboneMaster::Fault::NeverCompletes, true, 0xA1, ApiI2CTimeout,
                   200 * 50,
                   {"i2c wb: read nostartnostop: timeout after 200 retries, interval 50 us",
                    "i2c legacy (read/nostartnostop): read error"}},
        FailureRow{"NoAcknowledge", simpci::I2cWishboneMaster::Fault::None, false, 0xA4, ApiI2CNoAckSeen,
                   20 + 999 * 10, {"i2c/wb: no ack", "i2c/wb: write start failed"}},
        FailureRow{"ArbitrationLost", simpci::I2cWishboneMaster::Fault::ArbitrationLost, false, 0xA0,
                   ApiI2CArbitrationLost, 20 + 9 * 20,
                   {"i2c transfer failed: arbitration lost (wb status: 0x21)",
                    "i2c/wb: sending 9 stop bits to recover from arbitration loss", "i2c/wb: write start failed"}}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// The owner name closes the start-failure line.
TEST_F(I2cEngine, StartFailureNamesTheClockSourceOwner)
{
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    // The trace shows the address byte both ways: 0xA4 without its lowest bit, shifted right by
    // one, is chip 0x52, and the clear lowest bit makes it a write.
    As(thread, [&] { return t_i2c_legacy_start_write(Block(), 0xA4, nullptr); });
    EXPECT_TRUE(host.Traced("i2c start failed: clock SCL_EEP(10), addr 0xa4 (0x52+w), owner " + ThreadName(thread)));
}

// A simulated board that answers for absent chips acknowledges them and
// reads 0 from them; without it the same address is not acknowledged.
TEST_F(I2cEngine, AbsentChipsAnswerOnlyWhenTheBoardSaysSo)
{
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    sim.i2c.SetAbsentChipsAnswer(true);
    // 0xA5 and the 0xA4 used below address the same absent chip 0x52, once for reading and once
    // for writing, so only the switch decides whether it is acknowledged.
    ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), 0xA5, nullptr); }), uint32_t{ApiSuccess});
    uint8_t byte = 0xEE;
    // Reading with a stop ends the first transfer, so the second start does not begin in the
    // middle of it.
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_read_stop(Block(), &byte); }), uint32_t{ApiSuccess});
    EXPECT_EQ(byte, 0);
    sim.i2c.SetAbsentChipsAnswer(false);
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), 0xA4, nullptr); }),
              uint32_t{ApiI2CNoAckSeen});
}

} // namespace
} // namespace orvan::test
