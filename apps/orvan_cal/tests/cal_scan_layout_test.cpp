// The scan layout: descriptor parsing, digital groups, the jobs a scan
// gives and the sample decoders.

#include "MeasurementJobs.h"
#include "OrvanAccess.h"
#include "ScanLayout.h"
#include "cal_test_support.h"

#include <gmock/gmock.h>

#include <cstring>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Flattens the entries into one string, so a single comparison checks names, order, offsets and
// sizes together. Each entry ends with a blank, so the expected texts do too.
std::string Describe(const std::vector<ScanChannel>& entries)
{
    std::string text;
    for (const ScanChannel& e : entries)
        text += channelName(e) + "@" + std::to_string(e.offset) + "/" + std::to_string(e.size) + " ";
    return text;
}

// Gives every outcome as text, so entries and errors can share one table. "not XML" points at a
// malformed document in the table rather than at the parser; an exception other than
// std::runtime_error is not caught here and fails the test.
std::string Parse(const std::string& xml)
{
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        return "not XML";
    try {
        return Describe(parseScanDescriptor(doc));
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

// Puts the channels below a board node, since a ScanDescription directly under the root is not
// found, as one of the cases shows.
std::string Descriptor(const std::string& version, const std::string& channels)
{
    return "<ScanDescriptor><Board0><ScanDescription version=\"" + version + "\">" + channels +
           "</ScanDescription></Board0></ScanDescriptor>";
}

TEST(CalScanDescriptor, DocumentsGiveEntriesOrErrors)
{
    // Version 1 moves a 24-bit analog sample up by 8 bits, so offset 64 becomes 72; 16 bits in
    // version 1 or 24 bits in version 2 stay at 64. A subchannel must match its own channel type:
    // "BoardCounter/Sub" under a Counter leaves the sample a plain CNT0. Of the three spellings of
    // the digital type just "Discret" gives an entry, and the others are skipped without an error.
    // "8x" and "-1" are both refused as numbers.
    const struct {
        std::string document;
        std::string expected;
    } cases[] = {
        {Descriptor("1", "<C type=\"Analog\" index=\"0\"><S offset=\"64\" size=\"24\"/></C>"), "AI0@72/24 "},
        {Descriptor("2", "<C type=\"Analog\" index=\"0\"><S offset=\"64\" size=\"24\"/></C>"), "AI0@64/24 "},
        {Descriptor("1", "<C type=\"Analog\" index=\"1\"><S offset=\"64\" size=\"16\"/></C>"), "AI1@64/16 "},
        // The last sample of an analog channel counts; none gives 0 and 0.
        {Descriptor("2", "<C type=\"Analog\" index=\"2\"><S offset=\"0\" size=\"16\"/><S offset=\"32\" size=\"32\"/></C>"),
         "AI2@32/32 "},
        {Descriptor("2", "<C type=\"Analog\" index=\"3\"/>"), "AI3@0/0 "},
        {Descriptor("2", "<C type=\"Counter\" index=\"1\"><S offset=\"0\" size=\"32\"/>"
                         "<S offset=\"32\" size=\"32\" subchannel=\"Counter/Sub\"/></C>"),
         "CNT1@0/32 SubCNT1@32/32 "},
        {Descriptor("2", "<C type=\"BoardCounter\" index=\"0\"><S offset=\"0\" size=\"32\"/>"
                         "<S offset=\"32\" size=\"32\" subchannel=\"BoardCounter/Sub\"/><S offset=\"64\" size=\"32\"/></C>"),
         "BoardCNT0@0/32 SubBoardCNT0@32/32 SubBoardCNT0@64/32 "},
        {Descriptor("2", "<C type=\"Counter\" index=\"0\"><S offset=\"0\" size=\"32\"/>"
                         "<S offset=\"32\" size=\"32\" subchannel=\"BoardCounter/Sub\"/></C>"),
         "CNT0@0/32 CNT0@32/32 "},
        {Descriptor("2", "<C type=\"Discret\" index=\"5\"><S offset=\"101\" size=\"1\"/></C>"
                         "<C type=\"Discrete\" index=\"6\"><S offset=\"102\" size=\"1\"/></C>"
                         "<C type=\"discret\" index=\"7\"><S offset=\"103\" size=\"1\"/></C>"),
         "DISCRET5@101/1 "},
        {"<Other><B><ScanDescription version=\"1\"/></B></Other>", "error: Root element ScanDescriptor not found"},
        {"<ScanDescriptor><ScanDescription version=\"1\"/></ScanDescriptor>", "error: Cannot find ScanDescription node"},
        {Descriptor("x", ""), "error: Attribute version is not a number: x"},
        {Descriptor("2", "<C type=\"Analog\" index=\"a\"><S offset=\"0\" size=\"16\"/></C>"),
         "error: Attribute index is not a number: a"},
        {Descriptor("2", "<C type=\"Analog\" index=\"0\"><S offset=\"8x\" size=\"16\"/></C>"),
         "error: Attribute offset is not a number: 8x"},
        {Descriptor("2", "<C type=\"Analog\" index=\"-1\"><S offset=\"0\" size=\"16\"/></C>"),
         "error: Attribute index is not a number: -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.document), c.expected) << c.document;
}

TEST(CalScanDescriptor, ChannelNamesByKind)
{
    // Pairs with kinds by position. Kinds 0 to 5 have a prefix; 6 and -1 lie just outside that
    // range and give "?" with the index still attached.
    const char* names[] = {"AI4", "CNT4", "SubCNT4", "DISCRET4", "BoardCNT4", "SubBoardCNT4", "?4", "?4"};
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(channelName(ScanChannel{kinds[i], 4, 0, 0, 0}), names[i]);
}

// Decoding one scan of bytes for one entry.
double DecodeOne(const std::shared_ptr<OrvanCalMeasurementJob>& job, const std::vector<uint8_t>& scan)
{
    const auto values = job->decode(scan.data(), static_cast<unsigned>(scan.size()), 1);
    // The fallback is a fraction while the expected values are whole numbers, so a decoder that
    // returns no value, or several, cannot pass by chance.
    return values.size() == 1 ? values[0] : -12345.5;
}

TEST(CalJobDecoders, SamplesDecodeByKindAndWidth)
{
    auto results = std::make_shared<MeasResults>();
    auto analog = [&](int size, double scale, double offset) {
        return std::make_shared<OrvanCalAnalogJob>("AI0", ScanChannel{0, 0, 8, 0, size}, results, scale, offset);
    };
    // The low byte comes first: 00 00 80 is 0x800000, which sign-extends to -8388608. The scale
    // applies before the offset, so 3 gives 3 * 2 + 1 = 7. The 0xEE bytes change the result if a
    // decoder starts a byte early or reads past its width. A digital group keeps as many low bits
    // as its size: 8 bits of 0x1234ABCD leave 0xCD.
    const struct {
        std::shared_ptr<OrvanCalMeasurementJob> job;
        std::vector<uint8_t> scan; // the sample at byte 1
        double expected;
    } cases[] = {
        {analog(24, 1, 0), {0xEE, 0x00, 0x00, 0x80, 0xEE}, -8388608},
        {analog(24, 1, 0), {0xEE, 0xFF, 0xFF, 0x7F, 0xEE}, 8388607},
        {analog(16, 1, 0), {0xEE, 0xFF, 0x7F, 0xEE}, 32767},
        {analog(16, 1, 0), {0xEE, 0x00, 0x80, 0xEE}, -32768},
        {analog(32, 1, 0), {0xEE, 0x00, 0x00, 0x00, 0x80}, -2147483648.0},
        {analog(16, 2, 1), {0xEE, 0x03, 0x00}, 7},
        {analog(24, 2, 1), {0xEE, 0xFF, 0xFF, 0xFF}, -1},
        {std::make_shared<OrvanCalCounterJob>("CNT0", ScanChannel{1, 0, 8, 0, 32}, results),
         {0xEE, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {std::make_shared<OrvanCalDigitalGroupJob>("A", DigitalGroup{3, 0, 8, 0, 8}, results),
         {0xEE, 0xCD, 0xAB, 0x34, 0x12}, 0xCD},
        {std::make_shared<OrvanCalDigitalGroupJob>("DI0", DigitalGroup{3, 0, 8, 0, 32}, results),
         {0xEE, 0xCD, 0xAB, 0x34, 0x12}, 0x1234ABCD},
        // A word reaching past the scan takes only the bytes inside it.
        {std::make_shared<OrvanCalDigitalGroupJob>("B", DigitalGroup{3, 0, 8, 0, 8}, results), {0xEE, 0x5A}, 0x5A},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeOne(c.job, c.scan), c.expected) << c.job->name() << " " << c.job->channel().size;
}

TEST(CalJobDecoders, EveryScanGivesOneValueOldestFirst)
{
    auto results = std::make_shared<MeasResults>();
    OrvanCalCounterJob job("CNT0", ScanChannel{1, 0, 32, 0, 32}, results);
    // Three scans of 8 bytes, one after another. The counter starts at bit 32, so its low byte in
    // scan i is at i * 8 + 4: bytes 4, 12 and 20.
    std::vector<uint8_t> buffer(3 * 8, 0);
    for (int i = 0; i < 3; ++i)
        buffer[i * 8 + 4] = static_cast<uint8_t>(10 + i);
    EXPECT_THAT(job.decode(buffer.data(), 8, 3), ElementsAre(10, 11, 12));
    // A width of 12 bits has no decoder, and the result is an empty list rather than three zeros.
    OrvanCalAnalogJob odd("AI0", ScanChannel{0, 0, 0, 0, 12}, results, 1, 0);
    EXPECT_TRUE(odd.decode(buffer.data(), 8, 3).empty());
}

class CalDigitalGroups : public CalLogTest {
protected:
    // One-bit inputs of kind 3 on consecutive bits: input n lies at firstBit + n.
    std::vector<ScanChannel> Inputs(int count, int firstBit)
    {
        std::vector<ScanChannel> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(ScanChannel{3, static_cast<unsigned>(i), firstBit + i, 0, 1});
        return entries;
    }
    // The scan size is in bytes, whereas the offsets and sizes of the entries are in bits.
    std::shared_ptr<MeasDetails> Details(const std::string& properties, unsigned scanSize)
    {
        auto details = std::make_shared<MeasDetails>();
        details->boardProperties.load_string(properties.c_str());
        details->scanSize = scanSize;
        return details;
    }
    OrvanAccess access; // not loaded: scales fall back to 1 and 0
    std::shared_ptr<MeasResults> results = std::make_shared<MeasResults>();
};

TEST_F(CalDigitalGroups, DiGroupAttributesMakeGroupsOfEightSortedByName)
{
    // Inputs 0-7 belong to B and 8-15 to A, so document order and name order differ and the test
    // can tell which one the jobs follow. AI0 has no DiGroup and adds no group.
    std::string properties = "<BoardProperties><ChannelProperties>";
    for (int i = 0; i < 16; ++i)
        properties += "<Discret" + std::to_string(i) + " DiGroup=\"" + (i < 8 ? "B" : "A") + "\"/>";
    properties += "<AI0/></ChannelProperties></BoardProperties>";
    const auto jobs = buildMeasurementJobs(access, 0, Inputs(16, 64), Details(properties, 12), results, true);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]->name(), "A");
    EXPECT_EQ(jobs[1]->name(), "B");
    for (const auto& job : jobs) {
        EXPECT_EQ(job->channel().size, 8);
        // The cast is to a reference, so a job of another type throws std::bad_cast and fails the
        // test.
        EXPECT_EQ(dynamic_cast<OrvanCalDigitalGroupJob&>(*job).mask(), 0xFFu);
        EXPECT_EQ(job->calculatorCount(), 1u);
    }
    EXPECT_EQ(jobs[0]->channel().offset, 72); // inputs 8-15: the byte at bit 72
    EXPECT_EQ(jobs[1]->channel().offset, 64);
}

TEST_F(CalDigitalGroups, WithoutDiGroupInputsFormWordsOfThirtyTwo)
{
    std::string properties = "<BoardProperties><ChannelProperties>";
    for (int i = 0; i < 64; ++i)
        properties += "<Discret" + std::to_string(i) + "/>";
    properties += "</ChannelProperties></BoardProperties>";
    // Four bytes in front, because the inputs start at bit 32, and eight bytes for the 64 one-bit
    // inputs.
    const unsigned scanSize = 4 + 8;
    const auto jobs = buildMeasurementJobs(access, 0, Inputs(64, 32), Details(properties, scanSize), results, false);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]->name(), "DI0");
    EXPECT_EQ(jobs[1]->name(), "DI1");
    EXPECT_EQ(jobs[0]->calculatorCount(), 0u);
    // Input n high in a scan whose inputs start at bit 32: bit n % 32 of
    // group n / 32.
    for (int input : {0, 5, 31, 32, 40, 63}) {
        // Input 40, for example, sits at bit 72, so byte 9 becomes 0x01; group 1 then decodes to 1
        // << 8 = 256 and group 0 to 0.
        std::vector<uint8_t> scan(scanSize, 0);
        const int bit = 32 + input;
        scan[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
        // The shift is unsigned, so input 31 expects 2147483648. A group's word is not
        // sign-extended, unlike the 32-bit counter sample.
        EXPECT_EQ(DecodeOne(jobs[input / 32], scan), static_cast<double>(1u << (input % 32))) << input;
        EXPECT_EQ(DecodeOne(jobs[1 - input / 32], scan), 0) << input;
    }
}

TEST_F(CalDigitalGroups, EntriesOutsideTheScanAndOddWidthsGetNoJob)
{
    // An entry is kept when it ends within the 6 * 8 = 48 bits of the scan: 24 + 24 = 48 just
    // fits, 32 + 24 = 56 does not. Rejected entries are dropped without an error and leave no gap,
    // so the counter is jobs[2] below.
    const std::vector<ScanChannel> entries = {
        {0, 0, 0, 0, 24},   // inside
        {0, 1, 24, 0, 24},  // bytes 3..5 of a 6-byte scan: inside
        {0, 2, 32, 0, 24},  // bytes 4..6: outside
        {0, 3, 0, 0, 12},   // no decoder
        {1, 0, 16, 0, 32},  // bytes 2..5: inside
        {1, 1, 800, 0, 32}, // outside
    };
    const auto jobs = buildMeasurementJobs(access, 0, entries, Details("", 6), results, true);
    std::vector<std::string> names;
    for (const auto& job : jobs)
        names.push_back(job->name());
    EXPECT_THAT(names, ElementsAreArray({"AI0", "AI1", "CNT0"}));
    EXPECT_EQ(jobs[0]->calculatorCount(), 4u);
    EXPECT_EQ(jobs[2]->calculatorCount(), 1u);
    EXPECT_EQ(dynamic_cast<OrvanCalAnalogJob&>(*jobs[0]).scale(), 1.0);
    EXPECT_EQ(dynamic_cast<OrvanCalAnalogJob&>(*jobs[0]).offset(), 0.0);
}

} // namespace
