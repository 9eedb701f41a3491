/*
 * Builds nodes, templates and records by hand, without the parser, and checks how bits become
 * records and records become bits again. Bits supplies an image to read, property and scaled make
 * nodes, and encoded returns what a node writes as one integer, so raw values compare directly.
 * Further tests cover published names, the flat view of an instance, unit formulas, lookup in the
 * registry and the round trip of a whole template. Enum links must be set, by hand or through
 * resolveEnums, before decoding can give texts.
 */
#include "PhysicalUnit.h"
#include "TdlNodes.h"
#include "TdlTemplate.h"
#include "TdlTemplateRegistry.h"
#include "TEDSDescription.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace teds::tdl;
using Record = teds::TEDSTemplateInstance::Property;
using RecordList = std::vector<Record>;

// A reader over the bits value holds, count bits long.
struct Bits {
    // The comma operator runs fill before the reader is constructed, so the reader starts on a
    // filled buffer.
    explicit Bits(uint64_t value, size_t bytes = 8)
        : data(bytes), reader((fill(value), data.data()), data.size())
    {
    }
    void fill(uint64_t value)
    {
        // The lowest byte goes first, so the low bits of value are read first. The bound of 8
        // keeps the shift below 64; a longer buffer keeps zeros in the rest, and a shorter one
        // drops the high bytes.
        for (size_t i = 0; i < data.size() && i < 8; ++i)
            data[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // Must stay declared before reader: members are initialised in this order, and the reader
    // takes its pointer and size from here.
    std::vector<uint8_t> data;
    teds::BitReader reader;
};

// An access of 1 marks the property as DEFAULT, which takes no bits; the other tests leave it at
// 0.
std::unique_ptr<nodes::Property> property(const std::string& name, int type, unsigned size, int access = 0)
{
    auto p = std::make_unique<nodes::Property>(name, access, "", "", 0, size);
    p->setType(type);
    return p;
}

// With ConRes a raw value r means start + r * step, with ConRelRes it means start * (1 + 2 *
// step)^r.
std::unique_ptr<nodes::Property> scaled(const std::string& name, int type, unsigned size, double start,
                                        double step)
{
    auto p = std::make_unique<nodes::Property>(name, 0, "", "", 0, size);
    p->setType(type, start, step);
    return p;
}

// Encodes record through node into a writer of one 8-byte word.
std::optional<uint64_t> encoded(const nodes::Node& node, const Record& record)
{
    teds::BitWriter writer(8);
    // A refusal gives nullopt. A node that succeeds without writing anything gives 0, and the
    // tests rely on that difference.
    if (!node.encode(writer, record))
        return std::nullopt;
    uint64_t v = 0;
    // Puts the bytes together lowest first, the reverse of Bits::fill, so the result can be
    // compared with the raw value that was decoded.
    for (size_t i = 0; i < 8; ++i)
        v |= uint64_t{writer.data()[i]} << (8 * i);
    return v;
}

TEST(TdlNodesTest, NumericPropertiesDecodeAndEncode)
{
    const auto unint = property("U", nodes::Property::UNINT, 8);
    const auto conRes = scaled("R", nodes::Property::ConRes, 8, 0.5, 0.25);
    const auto conRelRes = scaled("Q", nodes::Property::ConRelRes, 8, 1.0, 0.5);
    const auto byDefault = property("D", nodes::Property::UNINT, 8, 1);

    // All ones in the width of the field means no value, so 255 in 8 bits is NoValue and 254 is
    // the largest number. The scaled rows give 0.5 + 4 * 0.25 = 1.5 and 1 * 2^3 = 8.
    const struct {
        const nodes::Node* node;
        uint64_t raw;
        Record::ValueType type;
        Record::Value value;
        size_t bitsRead;
    } cases[] = {
        {unint.get(), 255, Record::NoValue, uint32_t{0}, 8},
        {unint.get(), 254, Record::UnsignedInt, uint32_t{254}, 8},
        {conRes.get(), 4, Record::Real, 1.5, 8},
        {conRelRes.get(), 3, Record::Real, 8.0, 8},
    };
    for (const auto& c : cases) {
        Bits bits(c.raw);
        RecordList records;
        ASSERT_TRUE(c.node->decode(bits.reader, records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].valueType(), c.type) << c.raw;
        EXPECT_EQ(records[0].value(), c.value) << c.raw;
        EXPECT_EQ(bits.reader.bitPosition(), c.bitsRead);
        // Encoding the decoded record writes the same raw value.
        EXPECT_EQ(encoded(*c.node, records[0]), c.raw) << c.raw;
    }
    std::ostringstream dump;
    Record(std::string("U"), Record::NoValue, uint32_t{0}, unint.get()).dump(dump, "");
    EXPECT_EQ(dump.str(), "U = 0\n");

    // (1.6 - 0.5) / 0.25 is 4.4, which goes to the nearest step, 4. A value between two steps is
    // therefore accepted and not refused.
    EXPECT_EQ(encoded(*conRes, Record("R", Record::Real, 1.6, nullptr)), 4u);
    EXPECT_EQ(encoded(*conRelRes, Record("Q", Record::Real, 8.0, nullptr)), 3u);

    // All ones, so a property that did read its 8 bits would deliver a NoValue record instead of
    // an empty list.
    Bits none(0xFF);
    RecordList records;
    EXPECT_TRUE(byDefault->decode(none.reader, records));
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(none.reader.bitPosition(), 0u) << "a DEFAULT property reads no bits";
    EXPECT_EQ(encoded(*byDefault, Record("D[DEFAULT]", Record::UnsignedInt, uint32_t{7}, nullptr)), 0u)
        << "and writes none";
}

TEST(TdlNodesTest, EncodingNeverWritesWhatReadsBackDifferently)
{
    // A step of 0.1 from 0.1: raw 19 decodes to 1.9, which truncation would
    // turn into 18.
    const auto tenth = scaled("R", nodes::Property::ConRes, 8, 0.1, 0.1);
    Bits bits(19);
    RecordList records;
    ASSERT_TRUE(tenth->decode(bits.reader, records));
    EXPECT_EQ(encoded(*tenth, records[0]), 19u);

    const auto zeroStep = scaled("R", nodes::Property::ConRes, 8, 1.0, 0.0);
    const auto zeroStart = scaled("Q", nodes::Property::ConRelRes, 8, 0.0, 0.5);
    const auto conRelRes = scaled("Q", nodes::Property::ConRelRes, 8, 1.0, 0.5);
    const auto bitBin = property("B", nodes::Property::BitBin, 8);
    const auto date = property("D", nodes::Property::DATE, 16);
    // These three have no raw value to write: a step of 0 leaves nothing to divide by, a start of
    // 0 allows no ratio, and the ratio of -2.0 to 1.0 has no logarithm.
    EXPECT_FALSE(encoded(*zeroStep, Record("R", Record::Real, 2.0, nullptr)));
    EXPECT_FALSE(encoded(*zeroStart, Record("Q", Record::Real, 2.0, nullptr)));
    EXPECT_FALSE(encoded(*conRelRes, Record("Q", Record::Real, -2.0, nullptr)));
    const auto conRes = scaled("R", nodes::Property::ConRes, 8, 0.5, 0.25);
    // The step count would be about 4e12, while 32 bits end near 4.29e9.
    EXPECT_FALSE(encoded(*conRes, Record("R", Record::Real, 1e12, nullptr))) << "beyond 32-bit steps";
    EXPECT_FALSE(encoded(*bitBin, Record("B", Record::UnsignedInt, uint32_t{1}, nullptr)));
    EXPECT_FALSE(encoded(*date, Record("D", Record::Real, 1.0, nullptr))) << "the wrong alternative";
    EXPECT_EQ(encoded(*date, Record("D", Record::NoValue, uint32_t{0}, nullptr)), 0xFFFFu) << "no value: all ones";
    // The scaling plays no part for a missing value; the field is filled with ones over its 8
    // bits.
    EXPECT_EQ(encoded(*conRelRes, Record("Q", Record::NoValue, uint32_t{0}, nullptr)), 0xFFu);
}

TEST(TdlNodesTest, EnumerationsSelectionsAndArrays)
{
    nodes::Enum letters("Letters");
    letters.addValue("A");
    letters.addValue("B");
    letters.addValue("C");
    letters.addValue(2.5);
    EXPECT_EQ(letters.textAt(3), "") << "a number value has no text";
    EXPECT_EQ(letters.indexOf("C"), 2);

    nodes::EnumProperty plain("E", "", 0, 3, "Letters");
    // Links by plain pointer, as no template is there to resolve the name. The enum is declared
    // before its properties and so outlives them.
    plain.setLinkedEnum(&letters);
    nodes::EnumProperty fixedName("F", "", 0, 3, "Letters");
    fixedName.setLinkedEnum(&letters);
    // The name is turned into its index, so "C" yields 2 and the bits of the image stay unread.
    fixedName.setFixedValueName("C");
    // Three bits reach up to 7, but the enum has four values. Raw 6 is therefore kept as an index
    // with empty text and is not an error, which lets it be written back unchanged.
    const struct {
        const nodes::EnumProperty* node;
        uint64_t raw;
        Record::EnumValue value;
        size_t bitsRead;
    } cases[] = {
        {&plain, 1, {1, "B"}, 3},
        {&plain, 6, {6, ""}, 3},
        {&fixedName, 1, {2, "C"}, 0},
    };
    for (const auto& c : cases) {
        Bits bits(c.raw);
        RecordList records;
        ASSERT_TRUE(c.node->decode(bits.reader, records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].valueType(), Record::Enumeration);
        EXPECT_EQ(std::get<Record::EnumValue>(records[0].value()), c.value) << c.raw;
        EXPECT_EQ(bits.reader.bitPosition(), c.bitsRead);
        // What decoding did not read, encoding does not write.
        EXPECT_EQ(encoded(*c.node, records[0]), c.bitsRead ? std::optional<uint64_t>(c.raw) : 0u) << c.raw;
    }

    // Two select bits give the cases 0 to 3. The factory returns null for a bit count above
    // kMaxBits, so the result is checked before use.
    auto select = nodes::SelectCase::create("Mode", 0, 2);
    ASSERT_TRUE(select);
    EXPECT_FALSE(nodes::SelectCase::create("Huge", 0, nodes::SelectCase::kMaxBits + 1)) << "refused when built";
    select->setCaseName(3, "Third");
    select->addNode(0, property("Zero", nodes::Property::UNINT, 4));
    select->addNode(3, property("Three", nodes::Property::UNINT, 4));
    // The low two bits hold 3 and choose the case, the next four hold 5 for its property: 5 << 2 |
    // 3 = 23.
    Bits chosen(0x5 << 2 | 3);
    RecordList records;
    ASSERT_TRUE(select->decode(chosen.reader, records));
    // The choice itself is the first record, followed in the same list by the records of the
    // chosen case. Nothing of case 0 appears.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].valueType(), Record::Selection);
    EXPECT_EQ(std::get<Record::EnumValue>(records[0].value()), (Record::EnumValue{3, "Third"}));
    EXPECT_EQ(records[1].name(), "Three");
    EXPECT_EQ(records[1].value(), Record::Value(uint32_t{5}));
    std::ostringstream dump;
    select->dump(dump, "");
    EXPECT_EQ(dump.str(), "select case //Mode\n case 0:\n  Property 'Zero'; type=2; sz=4 //\n case 1:\n case 2:\n"
                          " case 3:\n  Property 'Three'; type=2; sz=4 //\n");

    // A count of 0 still gives a record for the array, with no elements in it, so a reader of the
    // records can tell that the array was there.
    nodes::StructArray empty("Channels", "", 0, 4);
    empty.addMember(property("Gain", nodes::Property::UNINT, 8));
    Bits zero(0);
    RecordList arrays;
    ASSERT_TRUE(empty.decode(zero.reader, arrays));
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].valueType(), Record::Array);
    EXPECT_TRUE(std::get<Record::ArrayValue>(arrays[0].value()).empty());

    nodes::Align align(8);
    RecordList none;
    // The failure does not come from a lack of bits: only the 4 count bits of the 64 have been
    // read.
    EXPECT_FALSE(align.decode(zero.reader, none));
}

TEST(TdlNodesTest, ImageCountsCannotRunAway)
{
    // A count of 2^16 - 1 elements over a 4-byte image ends with the image.
    nodes::StructArray array("A", "", 0, 16);
    array.addMember(property("V", nodes::Property::UNINT, 8));
    // The count takes 16 of the 32 bits, which leaves room for two elements of 8 bits. Decoding
    // succeeds with these two and does not report the excess count as an error.
    Bits big(0xFFFF, 4);
    RecordList records;
    ASSERT_TRUE(array.decode(big.reader, records));
    EXPECT_EQ(std::get<Record::ArrayValue>(records[0].value()).size(), 2u);

    // Members that take no bit: one element, not 2^16 - 1.
    nodes::StructArray defaults("B", "", 0, 16);
    defaults.addMember(property("V", nodes::Property::UNINT, 8, 1));
    Bits again(0xFFFF, 4);
    // Decoding appends to the list, so without this records[0] would still be the array from
    // above.
    records.clear();
    ASSERT_TRUE(defaults.decode(again.reader, records));
    EXPECT_EQ(std::get<Record::ArrayValue>(records[0].value()).size(), 1u);

    // An array written back carries its count and its elements.
    teds::BitWriter writer(4);
    // Lowest byte first: the count is 0x0002, then come the elements 0x11 and 0x22. Together they
    // fill the 4 bytes, so the whole image can be compared.
    Bits image(0x2211'0002, 4);
    RecordList decoded;
    ASSERT_TRUE(array.decode(image.reader, decoded));
    ASSERT_TRUE(array.encode(writer, decoded[0]));
    EXPECT_EQ(std::vector<uint8_t>(writer.data(), writer.end()), image.data);
}

TEST(TdlNodesTest, PublishedNames)
{
    nodes::StructArray channels("Channels", "", 0, 4);
    channels.addMember(property("Gain", nodes::Property::UNINT, 8));
    std::vector<std::string> qualified, plain;
    // The flag decides whether the array name is put in front of the member with a bar between
    // them.
    channels.publish("", true, qualified);
    channels.publish("", false, plain);
    EXPECT_EQ(qualified, std::vector<std::string>{"Channels|Gain"});
    EXPECT_EQ(plain, std::vector<std::string>{"Gain"});

    auto select = nodes::SelectCase::create("S", 0, 1);
    select->addNode(0, property("Zeta", nodes::Property::UNINT, 8));
    select->addNode(0, property("Gain", nodes::Property::UNINT, 8));
    select->addNode(1, property("Gain", nodes::Property::UNINT, 8));
    std::vector<std::string> names;
    select->publish("", false, names);
    // Names from all cases end up in one sorted list without repeats: Gain occurs in both cases
    // but shows once, and Zeta follows it although it was added first.
    EXPECT_EQ(names, (std::vector<std::string>{"Gain", "Zeta"}));
}

TEST(TedsRecordsTest, FlatViewAssignmentIdsAndDump)
{
    teds::TEDSTemplateInstance instance;
    instance.init(672, 55, nullptr);
    EXPECT_EQ(instance.templateIdText(), "M67255");
    // One inner list per element, each with its own A and B records.
    Record::ArrayValue elements{
        {Record("A", Record::UnsignedInt, uint32_t{1}, nullptr), Record("B", Record::Text, std::string("x"), nullptr)},
        {Record("A", Record::UnsignedInt, uint32_t{2}, nullptr), Record("B", Record::Text, std::string("y"), nullptr)},
    };
    instance.addProperty(Record("", Record::Selection, Record::EnumValue{1, "One"}, nullptr));
    instance.addProperty(Record("Arr", Record::Array, elements, nullptr));
    instance.addProperty(Record("Gain", Record::Real, 2.5, nullptr));
    EXPECT_EQ(instance.recordCount(), 3u);
    EXPECT_EQ(instance.record(3), nullptr);
    // The flat view leaves out the selection and replaces the array by its members: A, B, A, B,
    // Gain. Index 3 is thus the B of the second element, and 5 is past the end.
    EXPECT_EQ(instance.propertyCount(), 5u);
    Record out;
    ASSERT_TRUE(instance.property(3, out));
    EXPECT_EQ(out.value(), Record::Value(std::string("y")));
    EXPECT_FALSE(instance.property(5, out));

    // Assignment looks at top-level records only and keeps the alternative a record already holds.
    // An A inside the array is not found, and an integer cannot replace the real value of Gain.
    EXPECT_FALSE(instance.assignValue(Record("A", Record::UnsignedInt, uint32_t{9}, nullptr))) << "inside an array";
    EXPECT_FALSE(instance.assignValue(Record("Gain", Record::UnsignedInt, uint32_t{9}, nullptr))) << "other alternative";
    EXPECT_TRUE(instance.assignValue(Record("Gain", Record::Real, 4.0, nullptr)));
    EXPECT_EQ(instance.record(2)->value(), Record::Value(4.0));

    std::ostringstream dump;
    instance.dump(dump, "% ");
    // The selection has an empty name, which explains the gap before its equals sign. The prefix
    // is repeated on each line, nested ones included.
    EXPECT_EQ(dump.str(), "% Template 672-55 instance\n"
                          "%    = 1, 'One'\n"
                          "%   Arr = array[2] {\n"
                          "%    [0] A = 1\n"
                          "%    [0] B = 'x'\n"
                          "%    [1] A = 2\n"
                          "%    [1] B = 'y'\n"
                          "%   }\n"
                          "%   Gain = 4\n");

    // Starting the instance again drops its old records, so one object can serve several templates
    // in turn.
    instance.init(0, 25, nullptr);
    EXPECT_EQ(instance.templateIdText(), "I25");
    EXPECT_EQ(instance.recordCount(), 0u);
}

TEST(PhysicalUnitTest, FormulaTexts)
{
    using E = PhysicalUnitRecord::Exponents;
    // Positions 2 to 6 of the exponents are m, kg, s, A and K. An exponent of 0 is left out and 1
    // is not printed, so {0, 0, 2, 1, -3, -1} reads m2*kg*s-3*A-1. A scale of 1 and an offset of 0
    // are left out too. Kind 1 shows the unit over itself, kind 3 the log10 of that, and kind 9
    // gives an empty text.
    const struct {
        int kind;
        E exponents;
        double scale, offset;
        const char* text;
    } cases[] = {
        {0, {0, 0, 1, 0, -2}, 1, 0, "(m*s-2)"},
        {0, {0, 0, 0, 0, 0, 0, 1}, 1, 273.15, "(K) + 273.150000"},
        {0, {0, 0, 2, 1, -3, -1}, 2, 0, "2.000000 * (m2*kg*s-3*A-1)"},
        {0, {0, 0, 0, 0, 0, 0, 1}, 2, 1, "2.000000 * ((K) + 1.000000)"},
        {1, {0, 0, 1}, 1, 0, "(m)/(m)"},
        {3, {}, 1, 0, "log10(()/())"},
        {4, {1}, 3, 4, "No Unit"},
        {9, {}, 1, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhysicalUnitRecord(c.kind, c.exponents, c.scale, c.offset).formula(), c.text) << c.text;
    // 1e300 prints 301 digits before the point. Added to that are 7 for ".000000", 3 for " * " and
    // 2 for "()".
    EXPECT_EQ(PhysicalUnitRecord(0, {}, 1e300, 0).formula().size(), 301u + 7 + 3 + 2) << "no length limit";
}

std::unique_ptr<Template> makeTemplate(uint32_t manufacturer, uint32_t width, uint32_t id)
{
    auto t = std::make_unique<Template>();
    // setHeader takes the ID before the title and the width last, unlike the order in TDL text;
    // both numbers are integers, so a swap would compile.
    t->setHeader(manufacturer, id, "", width);
    // The property name carries the ID, so a decoded record shows which template was used.
    t->addNode(property("V" + std::to_string(id), nodes::Property::UNINT, 4));
    return t;
}

TEST(TdlRegistryTest, GroupsLookupsDecodeAndEncode)
{
    teds::TdlTemplateRegistry registry;
    auto t25 = makeTemplate(0, 8, 25);
    auto t26 = makeTemplate(0, 8, 26);
    // Same manufacturer, other ID width. The registry refuses it, as the templates of one
    // manufacturer have to agree on how many bits the ID takes.
    auto t27 = makeTemplate(0, 6, 27);
    auto duplicate = makeTemplate(0, 8, 25);
    const Template* first25 = t25.get();
    EXPECT_TRUE(registry.registerTemplate(t25));
    EXPECT_TRUE(registry.registerTemplate(t26));
    EXPECT_FALSE(registry.registerTemplate(t27));
    // The pointer is handed over by reference and emptied only when the template is accepted, so
    // the caller must look at the return value to know who owns it.
    EXPECT_TRUE(t27) << "a refused template stays the caller's";
    EXPECT_TRUE(registry.registerTemplate(duplicate));
    // A second template with the same key is accepted, but the lookup keeps returning the first
    // one.
    EXPECT_EQ(registry.find(0, 25), first25);
    EXPECT_EQ(registry.find(0, 27), nullptr);

    // The low 8 bits are the template ID 26, the next 4 the value 9. The registry reads the ID by
    // itself and then decodes with the template it found.
    Bits image(26 | (0x9 << 8));
    teds::TEDSTemplateInstance instance;
    ASSERT_TRUE(registry.decode(image.reader, 0, instance));
    EXPECT_EQ(instance.templateId(), 26u);
    ASSERT_EQ(instance.recordCount(), 1u);
    EXPECT_EQ(instance.record(0)->name(), "V26");
    EXPECT_EQ(instance.record(0)->value(), Record::Value(uint32_t{9}));

    Bits untouched(26);
    EXPECT_FALSE(registry.decode(untouched.reader, 5, instance));
    EXPECT_EQ(untouched.reader.bitPosition(), 0u) << "no group: no bit read";

    teds::TEDSTemplateInstance unknown;
    unknown.init(0, 99, nullptr);
    teds::BitWriter writer(2);
    EXPECT_FALSE(registry.encode(writer, 0, unknown));
    // The lookup fails only after the ID went out, so after a false return the writer does not
    // hold what it held before.
    EXPECT_EQ(writer.data()[0], 99) << "the ID bits are written";
}

TEST(TdlTemplateTest, RoundTripAndWalks)
{
    Template t;
    t.setHeader(0, 40, "Round trip", 8);
    t.addNode(std::make_unique<nodes::Abstract>("first"));
    t.addNode(property("Count", nodes::Property::UNINT, 6));
    t.addNode(property("Level", nodes::Property::Single, 32));
    t.addNode(scaled("Gain", nodes::Property::ConRes, 10, 0.5, 0.01));
    t.addNode(property("Name", nodes::Property::CHR5, 15));
    t.addNode(property("Made", nodes::Property::DATE, 16));
    auto letters = std::make_unique<nodes::Enum>("Letters");
    letters->addValue("A");
    letters->addValue("B");
    t.addNode(std::move(letters));
    t.addNode(std::make_unique<nodes::EnumProperty>("Pick", "", 0, 2, "Letters"));
    // Its enum does not exist. This makes resolveEnums return false, but the property still
    // decodes to an index without text.
    t.addNode(std::make_unique<nodes::EnumProperty>("Lost", "", 0, 2, "Nowhere"));
    auto unitless = property("Speed", nodes::Property::UNINT, 0);
    unitless->setTexts("", "m/s");
    auto select = nodes::SelectCase::create("S", 0, 1);
    // Lies inside a case on purpose: the walks for abstract texts and for properties have to go
    // down into the select as well.
    select->addNode(1, std::make_unique<nodes::Abstract>("second"));
    select->addNode(1, std::move(unitless));
    t.addNode(std::move(select));

    EXPECT_EQ(t.abstractText(), "first\nsecond");
    // Count, Level, Gain, Name, Made and Speed. The two enum properties are of another kind and
    // are not counted.
    EXPECT_EQ(t.collectNodes(Template::Kind::Property).size(), 6u);
    std::vector<std::string> messages;
    // One unknown name makes the result false, yet the other links are still made: Pick decodes to
    // "B" below. Both calls append to the same message list.
    EXPECT_FALSE(t.resolveEnums(&messages));
    EXPECT_FALSE(t.resolveUnits(&messages));
    EXPECT_EQ(messages, (std::vector<std::string>{"Property 'Lost' uses unknown enum 'Nowhere'.",
                                                  "Property 'Speed' uses unknown unit 'm/s'."}));

    // Fields: 6 + 32 + 10 + 15 + 16 + 2 + 2 + 1 = 84 bits.
    teds::BitWriter source(11);
    source.writeBits(6, 42);
    source.writeBits(32, std::bit_cast<uint32_t>(1.25f));
    source.writeBits(10, 150);
    teds::writeChr5String(source, "AB.");
    source.writeBits(16, 12345);
    source.writeBits(2, 1);
    source.writeBits(2, 3);
    // Chooses case 0, which holds no nodes, so Speed takes no part in the decoding.
    source.writeBits(1, 0);

    teds::BitReader reader(source.data(), source.size());
    teds::TEDSTemplateInstance instance;
    instance.init(0, 40, &t);
    ASSERT_TRUE(t.decode(reader, instance));
    // Five plain properties, two enum properties and the selection. The abstract and the enum
    // definition leave no record.
    ASSERT_EQ(instance.recordCount(), 8u);
    EXPECT_EQ(instance.record(1)->value(), Record::Value(1.25));
    // 0.5 + 150 * 0.01 is 2, compared with a tolerance because 0.01 has no exact binary form. The
    // 1.25 above is exact in both float and double.
    EXPECT_NEAR(std::get<double>(instance.record(2)->value()), 2.0, 1e-12);
    EXPECT_EQ(instance.record(3)->value(), Record::Value(std::string("AB.")));
    EXPECT_EQ(std::get<Record::EnumValue>(instance.record(5)->value()), (Record::EnumValue{1, "B"}));

    teds::BitWriter copy(11);
    ASSERT_TRUE(t.encodeInstance(copy, instance));
    EXPECT_EQ(std::vector<uint8_t>(copy.data(), copy.end()), std::vector<uint8_t>(source.data(), source.end()));

    // Records read from elsewhere find their node by name.
    teds::TEDSTemplateInstance named;
    named.addProperty(Record("Count", Record::UnsignedInt, uint32_t{5}, nullptr));
    named.addProperty(Record("Pick", Record::Enumeration, Record::EnumValue{2, ""}, nullptr));
    teds::BitWriter byName(1);
    ASSERT_TRUE(t.encodeInstance(byName, named));
    // Only the records given are written: 5 in the 6 bits of Count and 2 in the next 2 bits for
    // Pick, which makes 5 + 128 = 133 and fills the single byte.
    EXPECT_EQ(byName.data()[0], 5 | (2 << 6));
    named.addProperty(Record("Nobody", Record::UnsignedInt, uint32_t{5}, nullptr));
    EXPECT_FALSE(t.encodeInstance(byName, named));

    t.clear();
    EXPECT_TRUE(t.nodes().empty());
    EXPECT_TRUE(t.title().empty());
}

TEST(TdlTemplateTest, MessagesAreCut)
{
    Template t;
    t.addNode(std::make_unique<nodes::EnumProperty>(std::string(2000, 'x'), "", 0, 2, "E"));
    std::vector<std::string> messages;
    EXPECT_FALSE(t.resolveEnums(&messages));
    ASSERT_EQ(messages.size(), 1u);
    // The name alone is longer than the limit. The cut takes the tail off, so the start of the
    // message stays readable.
    EXPECT_EQ(messages[0].size(), 1023u);
    EXPECT_EQ(messages[0].substr(0, 11), "Property 'x");
}

} // namespace
