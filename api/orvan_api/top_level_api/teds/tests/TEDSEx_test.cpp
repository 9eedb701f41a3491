// Smart sensor adapters, the TEDSData document and the extended TEDS
// functions over a scripted TEDS access.

#include "TEDSPublisher.h"
#include "ZNXData.h"
#include "orvan_tedsparser_mgr.h"
#include "tedsex.h"

#include "AmplifierRange.h"
#include "ApiErrorCodes.h"
#include "DocumentCache.h"
#include "PropertyXMLReaders.h"
#include "TEDSHWAccess.h"
#include "orvan_board.h"
#include "orvan_board_backends.h"
#include "orvan_board_mgr.h"

#include "../../../tests/unit_support/simulated_boards.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

using Record = teds::TEDSTemplateInstance::Property;

// A file that cannot be opened gives an empty string, so a wrong path shows up later, as a missing
// template or a listing that does not load.
std::string ReadSource(const std::string& path)
{
    std::ifstream in(std::string(ORVAN_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A template of the maker whose "minphysval" is a plain number.
const char* const kUnsignedRangeTemplate = R"(TEMPLATE 672, 8, 30, "Test adapter"
TDL_VERSION_NUMBER 3
%minphysval, "Lowest value", ID, 8, UNINT, ,
ENDTEMPLATE
)";

// The parser manager with the shipped template files (and one of the test's).
class ParserMgrFixture {
public:
    ParserMgrFixture()
    {
        // An instance that exists already is used as it is, without loading the templates again.
        if (OrvanTEDSParserMgr::Exists())
            return;
        OrvanTEDSParserMgr::CreateInstance();
        m_created = true;
        for (const char* name : {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"})
            OrvanTEDSParserMgr::Instance().parser().loadTemplateFile(ReadSource(std::string("data/teds/") + name));
        // This template has manufacturer 672, an ID width of 8 bits and the ID 30. AdapterTable
        // uses it to get a minphysval that decodes as an unsigned number.
        OrvanTEDSParserMgr::Instance().parser().loadTemplateFile(kUnsignedRangeTemplate);
    }
    ~ParserMgrFixture()
    {
        // Only the fixture that created the manager releases it; releasing another owner's
        // instance would leave that owner without a parser.
        if (m_created)
            OrvanTEDSParserMgr::ReleaseInstance();
    }

private:
    // Stays false when the manager was there before, and so decides whether the destructor may
    // release it.
    bool m_created = false;
};

teds::TEDSParser& Parser() { return OrvanTEDSParserMgr::Instance().parser(); }

teds::TEDSTemplateInstance Instance(uint32_t manufacturer, uint32_t id, std::vector<Record> records)
{
    teds::TEDSTemplateInstance instance;
    // No template pointer is given, so encoding has to find the template by manufacturer and ID
    // among the loaded ones.
    instance.init(manufacturer, id, nullptr);
    for (Record& r : records)
        instance.addProperty(std::move(r));
    return instance;
}

// Encodes a Basic TEDS, with template instances if wanted, through the shared parser. A
// ParserMgrFixture must therefore be alive when this is called.
std::vector<uint8_t> Image(uint32_t manufacturer, uint32_t model, uint32_t version, uint32_t serial,
                           std::vector<teds::TEDSTemplateInstance> instances = {})
{
    teds::TEDSDescription d;
    d.TedsVersion = 2;
    d.Manufacturer = manufacturer;
    d.Model = model;
    d.VersionLetter = 'A';
    d.VersionNumber = version;
    d.Serial = serial;
    d.templates = std::move(instances);
    // 124 is what a DS2431 offers for the TEDS: 128 bytes less one checksum byte for each of its
    // four pages.
    return Parser().encodeTEDS(d, 124);
}

Record Real(const char* name, double value) { return Record(name, Record::Real, value, nullptr); }

// The records of template 2 of manufacturer 672. The first two are the range that ZNXDecoder picks
// out; the others are there because the template has them too, and the decoder passes over them.
std::vector<Record> VoltageAdapter(double low, double high)
{
    return {Real("minphysval", low), Real("maxphysval", high), Real("Gain", 1.0), Real("HPFilter", 0.5),
            Record("CalDate", Record::Date, uint32_t{7130}, nullptr)};
}

class ZNXDecoderTest : public ::testing::Test {
protected:
    // A member and not a local, so that the templates are loaded before the test body builds its
    // images.
    ParserMgrFixture parsers;
};

TEST_F(ZNXDecoderTest, AdapterTable)
{
    // The range after a reset. Cases that find no range, or refuse the one they find, expect it
    // for both ends.
    const Scalar invalid{0.0f, UNIT_NONE};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool result;
        int32_t type;
        std::string serial;
        Scalar min, max;
    };
    // The cases follow the decoder's exits in turn: wrong maker, type 1, type 0, no templates, and
    // a range that is read or refused. MinPhysVal in capitals shows that record names match in
    // either case. The last case keeps its serial although it fails, because the serial is set
    // before the records are scanned and a reset leaves it.
    const Case cases[] = {
        {"another maker", Image(20, 4, 1, 5), false, 0, "", invalid, invalid},
        {"model 4, version 3", Image(672, 4, 3, 0x00ABCDEF), true, 1, "00ABCDEF", invalid, invalid},
        {"model 47", Image(672, 47, 1, 7), true, 1, "00000007", invalid, invalid},
        {"model 51", Image(672, 51, 1, 7), false, 0, "", invalid, invalid},
        {"model 36", Image(672, 36, 1, 7), true, 17, "00000007", invalid, invalid},
        {"model 4 without templates", Image(672, 4, 1, 7), true, 5, "00000007", invalid, invalid},
        {"adapter range", Image(672, 4, 1, 9, {Instance(672, 2, VoltageAdapter(-10.0, 10.0))}), true, 5, "00000009",
         Scalar{-10.0f, 0x10000}, Scalar{10.0f, 0x10000}},
        {"standard template's MinPhysVal", Image(672, 5, 2, 9, {Instance(0, 33, {Real("MinPhysVal", -2.5), Real("MaxPhysVal", 2.5)})}),
         true, 8, "00000009", Scalar{-2.5f, 0x10000}, Scalar{2.5f, 0x10000}},
        {"unsigned minphysval",
         Image(672, 4, 1, 9, {Instance(672, 30, {Record("minphysval", Record::UnsignedInt, uint32_t{3}, nullptr)})}),
         false, 0, "00000009", invalid, invalid},
    };
    for (const Case& c : cases) {
        // Fresh data for each case: an empty serial then proves that the decoder left before
        // setting one.
        auto data = ZNXData::Create();
        EXPECT_EQ(ZNXDecoder().decode(data, c.bytes), c.result) << c.what;
        EXPECT_EQ(data->getZNXType(), c.type) << c.what;
        EXPECT_EQ(data->getSerial(), c.serial) << c.what;
        EXPECT_EQ(data->getMinPhysVal().Val, c.min.Val) << c.what;
        // The unit is compared along with the number, since a range of 0 in no unit and one of 0 V
        // would otherwise look the same.
        EXPECT_EQ(data->getMinPhysVal().Unit, c.min.Unit) << c.what;
        EXPECT_EQ(data->getMaxPhysVal().Val, c.max.Val) << c.what;
        EXPECT_EQ(data->getMaxPhysVal().Unit, c.max.Unit) << c.what;
    }
}

// The adapter type of every model and version of the maker's adapters.
TEST_F(ZNXDecoderTest, AdapterTypeOfEveryModelAndVersion)
{
    // Each row is model, version and expected type. Version 3 of model 4 gives 1, model 42 gives
    // 16 + 7 = 23 whatever its version, and models 0, 51 and 63 lie outside 1 to 50 and give 0.
    const struct {
        uint32_t model, version;
        int32_t type;
    } rows[] = {
        {1, 1, 2},   {1, 3, 2},   {2, 1, 3},   {2, 2, 3},   {3, 1, 4},   {3, 5, 4},   {4, 1, 5},
        {4, 2, 6},   {4, 3, 1},   {5, 1, 7},   {5, 2, 8},   {5, 3, 1},   {6, 1, 9},   {6, 2, 9},
        {6, 3, 1},   {7, 1, 10},  {7, 4, 10},  {8, 1, 11},  {8, 2, 11},  {9, 1, 1},   {10, 1, 12},
        {10, 2, 13}, {10, 3, 14}, {10, 4, 1},  {11, 1, 1},  {12, 1, 15}, {12, 3, 15}, {13, 1, 1},
        {34, 1, 1},  {35, 1, 16}, {36, 2, 17}, {37, 1, 18}, {38, 1, 19}, {39, 1, 20}, {40, 1, 21},
        {41, 1, 22}, {42, 3, 23}, {43, 1, 1},  {45, 1, 1},  {46, 1, 24}, {46, 2, 24}, {47, 1, 1},
        {50, 1, 1},  {51, 1, 0},  {63, 1, 0},  {0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("model " + std::to_string(row.model) + " version " + std::to_string(row.version));
        auto data = ZNXData::Create();
        // These images carry no template, so the result depends on the type alone: true for any
        // type but 0, type 1 included.
        EXPECT_EQ(ZNXDecoder().decode(data, Image(672, row.model, row.version, 7)), row.type != 0);
        EXPECT_EQ(data->getZNXType(), row.type);
    }
}

TEST(ZNXData, TypesModesAndReset)
{
    auto data = ZNXData::Create();
    // Pairs of type and mode around the edges of the table: 0, 1 and 25 lie outside and give -1,
    // and 2 and 24 are its first and last entries. Types 12, 16 and 24 catch a shift where the
    // mode ids do not simply count up.
    const std::pair<int32_t, int32_t> modes[] = {{0, -1}, {1, -1}, {2, 13}, {9, 20}, {10, 34}, {11, 35}, {12, 21},
                                                 {16, 26}, {23, 33}, {24, 25}, {25, -1}};
    for (const auto& [type, mode] : modes) {
        data->setZNXType(type);
        EXPECT_EQ(data->getPreferredMode(), mode) << type;
    }
    // Type 24 is the charge adapter that stands apart from types 12 to 15, right after the
    // thermocouple types 16 to 23, so both groups are checked.
    data->setZNXType(24);
    EXPECT_TRUE(data->isCharge());
    EXPECT_FALSE(data->isThermocouple());
    data->setZNXType(10);
    EXPECT_TRUE(data->isRTD());
    data->setZNXType(9);
    EXPECT_TRUE(data->isAccOrVoltage());
    data->setSerial("0000002A");
    // Gives the range a unit first, so that the check after the reset can tell a cleared range
    // from one never set.
    data->setMinPhysVal(Scalar{1.0f, 0x10000});
    EXPECT_EQ(data->reset(), 0);
    EXPECT_EQ(data->getZNXType(), 0);
    EXPECT_EQ(data->getMinPhysVal().Unit, UNIT_NONE);
    // The serial text outlives a reset.
    EXPECT_EQ(data->getSerial(), "0000002A");
}

// --- The TEDSData document ----------------------------------------------------------

teds::IfTEDSDataPtr Chip(int32_t type, uint64_t serial)
{
    auto data = teds::TEDSData::Create();
    // The chip type brings the memory regions, so region 0 can be filled once this is set.
    data->setTEDSType(type);
    data->setSerialNumber(serial);
    return data;
}

TEST(TEDSPublisherTest, DocumentOfAChip)
{
    auto data = Chip(teds::kTedsTypeDS2431, 0x0000123456789ABCull);
    data->setROMCode({0x2D, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x8E});
    // 124 bytes are the data part of the region; the document still gives the size of the whole
    // memory, 128, because the checksum bytes are counted there.
    std::vector<uint8_t> bytes(124);
    bytes[0] = 0xA5;
    data->setMemRegionData(0, bytes);
    const auto document = TEDSPublisher(data).toXml();
    const pugi::xml_node root = document->child("TEDSData");
    EXPECT_STREQ(root.child_value("TEDSType"), "DS2431");
    EXPECT_STREQ(root.child_value("SerialNumber"), "123456789ABC");
    const pugi::xml_node region = root.child("MemoryRegion");
    EXPECT_STREQ(region.attribute("Name").value(), "EEPROM");
    EXPECT_STREQ(region.attribute("Writeable").value(), "true");
    EXPECT_STREQ(region.child("MemorySize").attribute("Unit").value(), "Byte");
    EXPECT_STREQ(region.child_value("MemorySize"), "128");
    // Two digits for each byte: A5 for the first and 246 zeros for the other 123, which makes 248
    // characters.
    EXPECT_EQ(std::string(region.child_value("Data")), "A5" + std::string(246, '0'));
    EXPECT_STREQ(root.child_value("ROMCodeRaw"), "2DBC9A785634128E");
    // Without a description there is no "TEDSInfo"; without adapter no "ZNXInfo".
    EXPECT_FALSE(root.child("TEDSInfo"));
    EXPECT_FALSE(root.child("ZNXInfo"));

    // Read back into a fresh image: the same identity, region data and ROM.
    auto back = teds::TEDSData::Create();
    // The fresh image has no chip type yet; it takes type and regions from the document, which is
    // why the region data can be stored in it.
    ASSERT_TRUE(TEDSPublisher(back).fromXml(root));
    EXPECT_EQ(back->getTEDSType(), teds::kTedsTypeDS2431);
    EXPECT_EQ(back->getSerialNumber(), 0x0000123456789ABCull);
    EXPECT_EQ(back->getMemRegionData(0), bytes);
    EXPECT_EQ(back->getROMCode(), data->getROMCode());

    // Without TEDS data the document is empty.
    EXPECT_FALSE(TEDSPublisher(nullptr).toXml()->first_child());
}

TEST(TEDSPublisherTest, InfoAttributesValuesAndTheirReadBack)
{
    // The values are picked for what text can lose: a fraction without an exact binary form,
    // not-a-number, an infinity, a record without a value, and a count above the signed 32-bit
    // range.
    auto description = std::make_shared<teds::TEDSDescription>();
    description->TedsVersion = 2;
    description->Manufacturer = 672;
    description->Serial = 2;
    description->Model = 53;
    description->VersionLetter = 'A';
    description->VersionNumber = 1;
    description->templates.push_back(
        Instance(672, 55,
                 {Real("Tenth", 0.1), Real("NaN", std::numeric_limits<double>::quiet_NaN()),
                  Real("Low", -std::numeric_limits<double>::infinity()), Record("Empty", Record::NoValue, uint32_t{0}, nullptr),
                  Record("Text", Record::Text, std::string("DEW"), nullptr),
                  Record("Count", Record::UnsignedInt, uint32_t{4000000000u}, nullptr),
                  Record("Kind", Record::Enumeration, Record::EnumValue{3, "ORVAN-POWER-SUB-10V-1"}, nullptr)}));
    TEDSPublisher publisher(Chip(teds::kTedsTypeDS2431, 1));
    publisher.setDescription(description);
    const auto document = publisher.toXml();
    const pugi::xml_node info = document->child("TEDSData").child("TEDSInfo");
    std::vector<std::string> names;
    for (const pugi::xml_attribute a : info.attributes())
        names.push_back(a.name());
    // The whole list is compared, so the order of the attributes is fixed as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"Manufacturer", "Serial", "TedsVersion", "Model", "VersionLetter",
                                               "VersionNumber"}));
    const pugi::xml_node instance = info.child("Template");
    // Seventeen significant digits are enough to bring any double back unchanged, and that is why
    // 0.1 is written in this long form and compares equal after reading.
    EXPECT_STREQ(instance.find_child_by_attribute("Property", "Name", "Tenth").child_value(), "0.10000000000000001");
    EXPECT_STREQ(instance.find_child_by_attribute("Property", "Name", "NaN").child_value(), "nan");
    EXPECT_STREQ(instance.find_child_by_attribute("Property", "Name", "Low").child_value(), "-infinity");
    // An enumeration is written as its index, not its text, so the read-back below compares just
    // the index.
    EXPECT_STREQ(instance.find_child_by_attribute("Property", "Name", "Kind").child_value(), "3");

    auto back = std::make_shared<teds::TEDSDescription>();
    TEDSPublisher reader(teds::TEDSData::Create());
    // The reader fills the description it is given, so it must be attached before fromXml.
    reader.setDescription(back);
    ASSERT_TRUE(reader.fromXml(document->child("TEDSData")));
    EXPECT_EQ(back->TedsVersion, 2);
    EXPECT_EQ(back->Manufacturer, 672u);
    EXPECT_EQ(back->Model, 53u);
    EXPECT_EQ(back->VersionLetter, 'A');
    ASSERT_EQ(back->templates.size(), 1u);
    const auto& records = back->templates[0].records();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(std::get<double>(records[0].value()), 0.1);
    // Not-a-number compares unequal to itself, so it needs isnan in place of an equality check.
    EXPECT_TRUE(std::isnan(std::get<double>(records[1].value())));
    EXPECT_EQ(std::get<double>(records[2].value()), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(records[3].valueType(), Record::NoValue);
    EXPECT_EQ(records[3].name(), "Empty");
    EXPECT_EQ(std::get<std::string>(records[4].value()), "DEW");
    EXPECT_EQ(std::get<uint32_t>(records[5].value()), 4000000000u);
    EXPECT_EQ(std::get<Record::EnumValue>(records[6].value()).index, 3);

    // A description without instances writes no "TEDSInfo".
    description->templates.clear();
    // The publisher shares the description through its pointer, so clearing the templates here
    // changes what the next toXml writes.
    EXPECT_FALSE(publisher.toXml()->child("TEDSData").child("TEDSInfo"));
}

TEST(TEDSPublisherTest, ReadingRefusals)
{
    struct Case {
        const char* what;
        const char* text;
    };
    // Each text breaks one rule and is otherwise acceptable, so a failing case points at the rule.
    // The real value 1.5x shows that a number must use up its whole text, and ABC that hex digits
    // must come in pairs.
    const Case cases[] = {
        {"not xml", "<TEDSData"},
        {"regions out of order",
         "<TEDSData><TEDSType>DS2430A</TEDSType><MemoryRegion Name='EEPROM'><Data/></MemoryRegion>"
         "<MemoryRegion Name='APPLICATIONREGISTER'><Data/></MemoryRegion></TEDSData>"},
        {"one region too many",
         "<TEDSData><TEDSType>DS2431</TEDSType><MemoryRegion Name='EEPROM'><Data/></MemoryRegion>"
         "<MemoryRegion Name='EEPROM'><Data/></MemoryRegion></TEDSData>"},
        {"region without chip type", "<TEDSData><MemoryRegion Name='EEPROM'><Data/></MemoryRegion></TEDSData>"},
        {"region without data", "<TEDSData><TEDSType>DS2431</TEDSType><MemoryRegion Name='EEPROM'/></TEDSData>"},
        {"odd hex", "<TEDSData><TEDSType>DS2431</TEDSType><MemoryRegion Name='EEPROM'><Data>ABC</Data>"
                    "</MemoryRegion></TEDSData>"},
        {"no hex digit", "<TEDSData><SerialNumber>12G4</SerialNumber></TEDSData>"},
        {"version letter", "<TEDSData><TEDSInfo Manufacturer='1' Serial='1' TedsVersion='2' Model='1' "
                           "VersionLetter='AB' VersionNumber='1'/></TEDSData>"},
        {"number", "<TEDSData><TEDSInfo Manufacturer='x' Serial='1' TedsVersion='2' Model='1' VersionLetter='A' "
                   "VersionNumber='1'/></TEDSData>"},
        {"real", "<TEDSData><TEDSInfo Manufacturer='1' Serial='1' TedsVersion='2' Model='1' VersionLetter='A' "
                 "VersionNumber='1'><Template Number='1' Manufacturer='1'><Property Name='a' Type='2'>1.5x"
                 "</Property></Template></TEDSInfo></TEDSData>"},
        {"array type", "<TEDSData><TEDSInfo Manufacturer='1' Serial='1' TedsVersion='2' Model='1' VersionLetter='A' "
                       "VersionNumber='1'><Template Number='1' Manufacturer='1'><Property Name='a' Type='6'>0"
                       "</Property></Template></TEDSInfo></TEDSData>"},
    };
    for (const Case& c : cases) {
        TEDSPublisher publisher(teds::TEDSData::Create());
        // A description is attached in every case, because the TEDSInfo cases are about values
        // that are read into it.
        publisher.setDescription(std::make_shared<teds::TEDSDescription>());
        EXPECT_FALSE(publisher.fromXmlText(c.text)) << c.what;
    }
}

TEST(TEDSPublisherTest, SerialNumbers)
{
    uint64_t serial = 0;
    // Twelve digits make six bytes, read with the most significant first.
    ASSERT_TRUE(TEDSPublisher::parseSerialNumber("123456789ABC", serial));
    EXPECT_EQ(serial, 0x123456789ABCull);
    // A longer text keeps its last eight bytes.
    ASSERT_TRUE(TEDSPublisher::parseSerialNumber("FF0102030405060708", serial));
    // Nine bytes were given, so the leading FF has dropped out and the last eight remain.
    EXPECT_EQ(serial, 0x0102030405060708ull);
    // Bits above 47 are not written.
    auto data = teds::TEDSData::Create();
    data->setTEDSType(teds::kTedsTypeDS2431);
    // Bit 48 is set here, one above the 48 bits a serial number may use, so the image refuses it.
    EXPECT_FALSE(data->setSerialNumber(0x0001000000000005ull));
    data->setSerialNumber(5);
    // A small serial number is padded to all twelve digits.
    EXPECT_STREQ(TEDSPublisher(data).toXml()->child("TEDSData").child_value("SerialNumber"), "000000000005");
    EXPECT_EQ(TEDSPublisher::chipTypeName(7), "DS2406");
    EXPECT_EQ(TEDSPublisher::chipTypeName(0), "");
    // 25 is one past the last adapter type; unknown numbers give a fixed text here, while an
    // unknown chip type gives an empty one.
    EXPECT_EQ(TEDSPublisher::znxTypeName(25), "UNKNOWN TEDS OR ZNX");
    EXPECT_EQ(TEDSPublisher::znxPrefModeName(-1), "UNKNOWN ZNX MODE");
    // Mode 34 is the preferred mode of type 10, and it bears the name of that adapter.
    EXPECT_EQ(TEDSPublisher::znxPrefModeName(34), "ZNX-BR-RTD");
}

// Every definition of the shipped TEDS listing encodes into a DS2431's
// capacity and decodes back to its template with its values (to the
// resolution of their encodings).
TEST(TedsListingData, EveryDefinitionEncodesAndDecodesBack)
{
    ParserMgrFixture parsers;
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_string(ReadSource("data/listings/TedsListing.xml").c_str()));
    int keys = 0;
    for (const pugi::xml_node key : listing.document_element().children("KEY")) {
        ++keys;
        const std::string name = key.attribute("Name").value();
        // A new chip and description for each definition, so that nothing of the one before can
        // remain in the result.
        auto data = Chip(teds::kTedsTypeDS2431, 1);
        auto description = std::make_shared<teds::TEDSDescription>();
        TEDSPublisher publisher(data);
        publisher.setDescription(description);
        ASSERT_TRUE(publisher.fromXml(key)) << name;
        std::vector<uint8_t> image;
        // The capacity is worked out from the image after the definition was read into it, in the
        // same way as TEDSExInitialize does. A definition too large for the chip would throw and
        // fail here.
        ASSERT_NO_THROW(image = Parser().encodeTEDS(*description, teds::getTEDSCapacity(data))) << name;
        teds::TEDSDescription decoded;
        Parser().decodeTEDS(image, nullptr, decoded);
        EXPECT_EQ(decoded.Model, description->Model) << name;
        // A fatal check, because the loop below indexes both lists with the same k.
        ASSERT_EQ(decoded.templates.size(), description->templates.size()) << name;
        for (size_t k = 0; k < decoded.templates.size(); ++k) {
            const auto& want = description->templates[k].records();
            const auto& got = decoded.templates[k].records();
            ASSERT_EQ(got.size(), want.size()) << name;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].name(), want[i].name()) << name;
                // Only real values are compared by number, within 7 percent of the wanted value:
                // 10 may come back as anything from 9.3 to 10.7. The small constant leaves room
                // for a wanted value of 0.
                if (const double* real = std::get_if<double>(&want[i].value()))
                    EXPECT_NEAR(std::get<double>(got[i].value()), *real, std::fabs(*real) * 0.07 + 1e-12)
                        << name << " " << want[i].name();
            }
        }
        // The adapters' definitions are recognised as adapters.
        if (name.rfind("ZNX-", 0) == 0) {
            auto adapter = ZNXData::Create();
            EXPECT_TRUE(ZNXDecoder().decode(adapter, image)) << name;
            // Ties three tables together: the model and version in the listing must lead
            // AdapterType to the type whose name is the key of the definition.
            EXPECT_EQ(TEDSPublisher::znxTypeName(adapter->getZNXType()), name);
        }
    }
    // Without this count an empty listing would pass, since the loop would have nothing to check.
    // The number has to follow the listing when a definition is added or removed.
    EXPECT_EQ(keys, 10);
}

// --- Extended TEDS functions over a scripted sensor ------------------------------

// A TEDS access whose sensor is an image held by the test.
class ScriptedAccess : public teds::IfTEDSHWAccess {
public:
    int IdentifyTEDS(const teds::IfTEDSDataPtr& image, int, int) override
    {
        ++identifies;
        // A scripted failure leaves the image untouched, just as if no chip had answered.
        if (identifyResult != 0)
            return identifyResult;
        image->setTEDSType(sensor->getTEDSType());
        image->setSerialNumber(sensor->getSerialNumber());
        // Identity only: the region data stay out, so a test can tell identifying a chip from
        // reading it.
        image->setROMCode(sensor->getROMCode());
        return 0;
    }
    int ReadTEDS(const teds::IfTEDSDataPtr& image, int board, int channel, int flags) override
    {
        lastReadFlags = flags;
        // An error stops before the image is filled. A warning, being below 0, still delivers the
        // data and is answered at the end, which is what the checksum case needs.
        if (readResult > 0)
            return readResult;
        IdentifyTEDS(image, board, channel);
        for (int i = 0; i < sensor->getMemRegionCount(); ++i)
            image->setMemRegionData(i, sensor->getMemRegionData(i));
        return readResult;
    }
    int WriteTEDS(const teds::IfTEDSDataPtr& image, int, int, int flags) override
    {
        // Counted before the serial check, so a count of 0 proves that WriteTEDS was not reached
        // at all.
        ++writes;
        lastWriteFlags = flags;
        // An image made for another chip is refused; a document in a test must therefore carry the
        // serial number of the scripted sensor.
        if (image->getSerialNumber() != sensor->getSerialNumber())
            return ERROR_TEDS_WRITE_CHECK;
        for (int i = 0; i < image->getMemRegionCount(); ++i)
            sensor->setMemRegionData(i, image->getMemRegionData(i));
        return 0;
    }
    // Reports TEDS for any board and channel, so a missing access is the one way for a test to get
    // an unsupported board.
    bool supportsTEDS(int, int) override { return true; }
    int prepareHardware(int, int) override { return 0; }
    int restoreHardware(int, int) override { return 0; }
    std::shared_ptr<teds::IfTEDSHWConnection> createConnection(int, int) override { return nullptr; }
    uint32_t connectionClockSource(int, int) override { return 0; }

    // The serial is the one that WriteExTakesOnlyADocument spells out in its document.
    teds::IfTEDSDataPtr sensor = Chip(teds::kTedsTypeDS2431, 0x313334325344ull);
    int identifyResult = 0;
    int readResult = 0;
    int identifies = 0;
    int writes = 0;
    // -1 marks that no read has happened yet, as the functions pass 3 for reading and 2 for
    // writing.
    int lastReadFlags = -1;
    int lastWriteFlags = -1;
};

class ScriptedInjector : public IfOrvanBackendsInjector {
public:
    // Whatever board asks gets the same object, so the boards share one sensor and the test can
    // script it from outside.
    std::shared_ptr<teds::IfTEDSHWAccess> createTEDSHWAccess(int) override { return access; }
    std::shared_ptr<gps::IfGPSHWAccess> createGPSHWAccess(int, int) override { return nullptr; }
    std::shared_ptr<cal::IfCalAccess> createCalAccess(int) override { return nullptr; }
    std::shared_ptr<ScriptedAccess> access = std::make_shared<ScriptedAccess>();
};

class TedsExTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        saved = OrvanBoardBackends::defaultInjector();
        // Installed before the boards are set up, so that they find the scripted access when they
        // fetch their backends.
        OrvanBoardBackends::setDefaultInjector(injector);
        SimulatedBoardsTest::SetUp();
        // The cache is created only when no one else has done so, and TearDown releases it under
        // the same condition.
        if (!DocumentCache::Exists()) {
            DocumentCache::CreateInstance();
            createdCache = true;
        }
        Board(0)->getBackends().bind(0);
        // The sensor starts as an adapter: model 4 in version 1 gives type 5, with a range of -10
        // to 10 V.
        access().sensor->setMemRegionData(0, Image(672, 4, 1, 9, {Instance(672, 2, VoltageAdapter(-10.0, 10.0))}));
    }
    void TearDown() override
    {
        if (createdCache)
            DocumentCache::ReleaseInstance();
        // The boards go first and the old injector comes back last, in the reverse order of SetUp.
        SimulatedBoardsTest::TearDown();
        OrvanBoardBackends::setDefaultInjector(saved);
    }
    ScriptedAccess& access() { return *injector->access; }
    // The channel's element as raw text, so that two calls can be compared to prove that nothing
    // in it changed. A channel without a document gives an empty string.
    std::string Stored(int channel) const
    {
        std::ostringstream text;
        Board(0)->getTedsExChannelNode(channel).print(text, "", pugi::format_raw);
        return text.str();
    }
    std::string StoredData(int channel) const
    {
        return Board(0)->getTedsExChannelNode(channel).child("MemoryRegion").child_value("Data");
    }

    // Built with the fixture object and so ahead of SetUp, which already needs the parser to
    // encode the sensor's image.
    ParserMgrFixture parsers;
    std::shared_ptr<ScriptedInjector> injector = std::make_shared<ScriptedInjector>();
    std::shared_ptr<IfOrvanBackendsInjector> saved;
    bool createdCache = false;
};

TEST_F(TedsExTest, ReadPublishesStoresAndKeepsTheAdapter)
{
    std::string text;
    ASSERT_EQ(teds::GetTEDSReadEx_Str(0, 3, text), 0);
    // 3 is the page check and the checksum flag together.
    EXPECT_EQ(access().lastReadFlags, 3);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str()));
    const pugi::xml_node znx = document.child("TEDSData").child("ZNXInfo");
    // Type 5 leads to mode 16, and both have the same name here, so the two attributes agree.
    EXPECT_STREQ(znx.attribute("ZNXType").value(), "ZNX-BR-ACC");
    EXPECT_STREQ(znx.attribute("ZNXPrefMode").value(), "ZNX-BR-ACC");
    // The board has no property model here: the mode is not offered.
    EXPECT_STREQ(znx.attribute("ZNXPrefModeSupported").value(), "false");
    EXPECT_STREQ(znx.attribute("SerialNumber").value(), "00000009");
    EXPECT_STREQ(Board(0)->getTedsExChannelNode(3).child_value("TEDSType"), "DS2431");
    // The read also left the adapter on the board; the document alone would not serve the
    // conversions checked below.
    const auto adapter = Board(0)->getTedsData(3);
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->getZNXType(), 5);
    EXPECT_EQ(adapter->getMaxPhysVal().Val, 10.0f);
    // The adapter modes' conversions take the board's adapter data.
    const auto module = amplifierrange::ChannelModule(0, 3);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->type, 5);
    EXPECT_EQ(module->physMin.Val, -10.0f);
    // Channel 2 was never read, which shows that the adapter is kept per channel.
    EXPECT_FALSE(amplifierrange::ChannelModule(0, 2));

    // A page-checksum warning still gives the document.
    access().readResult = WARNING_TEDS_READ_CHECK;
    text.clear();
    // The warning is logged and not answered, so the call gives 0.
    EXPECT_EQ(teds::GetTEDSReadEx_Str(0, 3, text), 0);
    EXPECT_FALSE(text.empty());
    // A read error answers its code and leaves value and stored document.
    const std::string before = Stored(3);
    access().readResult = ERROR_TEDS_COMMUNICATION;
    text = "unchanged";
    EXPECT_EQ(teds::GetTEDSReadEx_Str(0, 3, text), ERROR_TEDS_COMMUNICATION);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(Stored(3), before);
    EXPECT_TRUE(Board(0)->getTedsData(3));

    // A sensor that is no adapter takes the adapter's place.
    access().readResult = 0;
    // Same model and version, but manufacturer 20: identifyZNX stops at the maker, and the
    // channel's adapter is replaced by none.
    access().sensor->setMemRegionData(0, Image(20, 4, 1, 9));
    ASSERT_EQ(teds::CmdBoardAiTEDSExRead(0, 3), 0);
    EXPECT_FALSE(Board(0)->getTedsData(3));
    EXPECT_FALSE(amplifierrange::ChannelModule(0, 3));
    EXPECT_FALSE(Board(0)->getTedsExChannelNode(3).child("ZNXInfo"));
}

// Property models of a board whose one channel offers the voltage
// adapter's mode or not.
std::shared_ptr<Prop::Board> ChannelModes(const char* adapterMode)
{
    // The mode under test is inserted by name between a plain Voltage mode and the rest, so two
    // models differ in nothing but that name.
    const std::string text = std::string(R"(<Board><ChannelProperties><AI Default="Voltage">
  <Mode Mode="Voltage"><range Unit="V" Default="0"><ID0>-10..10</ID0></range></Mode>
  <Mode Mode=")") + adapterMode + R"("><range Unit="V" Default="0"><ID0>-10..10</ID0></range></Mode>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties></Board>)";
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str()));
    auto model = std::make_shared<Prop::Board>(0);
    ProcessBoardPropertyXML(document.document_element(), model.get());
    return model;
}

TEST_F(TedsExTest, PreferredModeIsSupportedWhereTheChannelOffersIt)
{
    // The sensor asks for ZNX-BR-ACC both times. The first model offers it; the second offers a
    // different adapter's mode, so the preferred one is not found.
    for (const auto& [mode, supported] : {std::pair<const char*, const char*>{"ZNX-BR-ACC", "true"},
                                          {"ZNX-V-ACC", "false"}}) {
        Board(0)->setPropBoard(ChannelModes(mode));
        std::string text;
        ASSERT_EQ(teds::GetTEDSReadEx_Str(0, 0, text), 0);
        EXPECT_STREQ(Board(0)->getTedsExChannelNode(0).child("ZNXInfo").attribute("ZNXPrefModeSupported").value(),
                     supported)
            << mode;
    }
}

TEST_F(TedsExTest, WriteNeedsAStoredDocument)
{
    // Channel 1 has not been read in this test, so there is no element to take the image from.
    EXPECT_EQ(teds::CmdBoardAiTEDSExWrite(0, 1), ERROR_TEDS_DATA_INVALID);
    EXPECT_EQ(access().writes, 0);
    ASSERT_EQ(teds::CmdBoardAiTEDSExRead(0, 1), 0);
    EXPECT_EQ(teds::CmdBoardAiTEDSExWrite(0, 1), 0);
    // A write passes the checksum flag alone.
    EXPECT_EQ(access().lastWriteFlags, 2);
    // A board without TEDS access.
    Board(1)->getBackends().reset();
    // With its backends reset, board 1 has no access, and this is answered before the channel or
    // the text is looked at.
    EXPECT_EQ(teds::CmdBoardAiTEDSExRead(1, 0), ERROR_TEDS_NOT_SUPPORTED);
    EXPECT_EQ(teds::SetTEDSWriteEx_Str(1, 0, "<TEDSData/>"), ERROR_TEDS_NOT_SUPPORTED);
}

TEST_F(TedsExTest, WriteExTakesOnlyADocument)
{
    // A bare word is no XML element, so the text is refused before an access is used, as the write
    // count below shows.
    EXPECT_EQ(teds::SetTEDSWriteEx_Str(0, 0, "TEDSData"), ERR_PARAM_INVALID);
    EXPECT_EQ(teds::SetTEDSWriteEx_Str(0, 0, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(access().writes, 0);
    // 248 digits make 124 bytes of EE, which fills the TEDS part of a DS2431.
    const std::string data(248, 'E');
    const std::string document = "<TEDSData><TEDSType>DS2431</TEDSType><SerialNumber>313334325344</SerialNumber>"
                                 "<MemoryRegion Name='EEPROM'><Data>" + data + "</Data></MemoryRegion></TEDSData>";
    // The serial number in the text matches the scripted sensor; any other would come back as a
    // write-check error.
    EXPECT_EQ(teds::SetTEDSWriteEx_Str(0, 0, document.c_str()), 0);
    EXPECT_EQ(access().sensor->getMemRegionData(0), std::vector<uint8_t>(124, 0xEE));
    // The stored document is not touched.
    EXPECT_FALSE(Board(0)->getTedsExChannelNode(0));
}

TEST_F(TedsExTest, SynchroniseReencodesEditedValues)
{
    ASSERT_EQ(teds::CmdBoardAiTEDSExRead(0, 0), 0);
    const std::string before = StoredData(0);
    // This first holds the Template element and then, after the next statement, the maxphysval
    // property inside it.
    pugi::xml_node gain = Board(0)->getTedsExChannelNode(0).child("TEDSInfo").child("Template");
    gain = gain.find_child_by_attribute("Property", "Name", "maxphysval");
    gain.text().set("5");
    // The new 5 replaces the value decoded from the stored image, the result is encoded again, and
    // the document is published afresh from those bytes.
    ASSERT_EQ(teds::CmdBoardAiTEDSExSynchronize(0, 0), 0);
    const std::string after = StoredData(0);
    EXPECT_NE(after, before);
    // The image is encoded into as many bytes as before, so only the content may differ.
    EXPECT_EQ(after.size(), before.size());
    // The sensor is not written; the stored document shows the new value.
    EXPECT_EQ(access().writes, 0);
    EXPECT_STREQ(Board(0)
                     ->getTedsExChannelNode(0)
                     .child("TEDSInfo")
                     .child("Template")
                     .find_child_by_attribute("Property", "Name", "maxphysval")
                     .child_value(),
                 "5");

    // One instance more than the image holds: refused, nothing changed.
    pugi::xml_node info = Board(0)->getTedsExChannelNode(0).child("TEDSInfo");
    info.append_copy(info.child("Template"));
    const std::string stored = Stored(0);
    // The image holds one template and the edited document two, so mergeDescription stops at the
    // count. It works on a decoded copy, which is why the stored document stays the same.
    EXPECT_EQ(teds::CmdBoardAiTEDSExSynchronize(0, 0), ERROR_TEDS_DATA_INVALID);
    EXPECT_EQ(Stored(0), stored);
    // Without TEDS values there is nothing to take over.
    info.parent().remove_child(info);
    // The region data are still there at this point; what is missing is the element with the
    // values.
    EXPECT_EQ(teds::CmdBoardAiTEDSExSynchronize(0, 0), ERROR_TEDS_DATA_INVALID);
    // Channel 5 fails earlier, because it has no stored document at all.
    EXPECT_EQ(teds::CmdBoardAiTEDSExSynchronize(0, 5), ERROR_TEDS_DATA_INVALID);
}

TEST_F(TedsExTest, InitialiseFromHexOrDefinition)
{
    // Without a sensor the identification's answer, whatever the value.
    access().identifyResult = WARNING_TEDS_NOT_FOUND;
    // The text is malformed and the next one null, yet both get the identification's answer,
    // because the chip is identified first.
    EXPECT_EQ(teds::SetTEDSInitEx_Str(0, 0, "zz"), WARNING_TEDS_NOT_FOUND);
    EXPECT_EQ(teds::SetTEDSInitEx_Str(0, 0, nullptr), WARNING_TEDS_NOT_FOUND);
    access().identifyResult = 0;
    // One text for each way to be no hex: a single digit, two wrong characters, nothing at all,
    // and a wrong second digit.
    for (const char* bad : {"0", "zz", "", "0G"})
        EXPECT_EQ(teds::SetTEDSInitEx_Str(0, 0, bad), ERR_PARAM_INVALID) << bad;
    EXPECT_EQ(teds::SetTEDSInitEx_Str(0, 0, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(access().writes, 0);
    // Digits of both cases are taken, and the two bytes reach the sensor without any padding.
    EXPECT_EQ(teds::SetTEDSInitEx_Str(0, 0, "a0B1"), 0);
    EXPECT_EQ(access().sensor->getMemRegionData(0), (std::vector<uint8_t>{0xA0, 0xB1}));

    // A definition encodes its values into the identified chip.
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_string(ReadSource("data/listings/TedsListing.xml").c_str()));
    const pugi::xml_node key = listing.document_element().find_child_by_attribute("KEY", "Name", "ZNX-BR-RTD");
    auto data = teds::TEDSData::Create();
    // TEDSExInitialize expects an identified image, which SetTEDSInitEx_Str would otherwise have
    // prepared.
    ASSERT_EQ(access().IdentifyTEDS(data, 0, 0), 0);
    ASSERT_EQ(teds::TEDSExInitialize(0, 0, data, key), 0);
    // The encoded image fills the full capacity of 124 bytes, however short the values are.
    EXPECT_EQ(access().sensor->getMemRegionData(0).size(), 124u);
    auto adapter = ZNXData::Create();
    // The bytes are decoded again from the sensor, so this checks what was written and not what
    // was asked for.
    ASSERT_TRUE(ZNXDecoder().decode(adapter, access().sensor->getMemRegionData(0)));
    EXPECT_EQ(adapter->getZNXType(), 10);
    EXPECT_EQ(adapter->getMaxPhysVal().Val, 850.0f);
    EXPECT_STREQ(Board(0)->getTedsExChannelNode(0).child("ZNXInfo").attribute("ZNXType").value(), "ZNX-BR-RTD");

    // A definition that cannot be encoded writes nothing.
    const int writes = access().writes;
    pugi::xml_document broken;
    // The copy differs from the working definition in its TEDS version alone, so the refusal must
    // come from encoding.
    broken.append_copy(key).child("TEDSInfo").attribute("TedsVersion").set_value("3");
    auto again = teds::TEDSData::Create();
    ASSERT_EQ(access().IdentifyTEDS(again, 0, 0), 0);
    EXPECT_EQ(teds::TEDSExInitialize(0, 0, again, broken.first_child()), ERROR_TEDS_DATA_INVALID);
    // Encoding fails before the write, so the count must not move; it is compared with the earlier
    // value because the calls above have already written.
    EXPECT_EQ(access().writes, writes);
}

TEST_F(TedsExTest, BoardChannelElements)
{
    OrvanBoard& board = *Board(0);
    EXPECT_FALSE(board.getTedsExChannelNode(4));
    pugi::xml_document source;
    pugi::xml_node element = source.append_child("TEDSData");
    element.append_child("TEDSType").text().set("DS2433");
    // Stored directly on the board, without a sensor or a read, to test the board's own
    // bookkeeping.
    board.setTedsExChannelNode(4, element);
    EXPECT_STREQ(board.getTedsExChannelNode(4).child_value("TEDSType"), "DS2433");
    // Storing again replaces the children.
    element.remove_child("TEDSType");
    element.append_child("ROMCodeRaw");
    board.setTedsExChannelNode(4, element);
    EXPECT_FALSE(board.getTedsExChannelNode(4).child("TEDSType"));
    EXPECT_TRUE(board.getTedsExChannelNode(4).child("ROMCodeRaw"));
    // Storing twice for channel 4 must leave one channel element under the root, not two.
    EXPECT_EQ(std::distance(board.getTedsExXML()->child("AITEDSEx").children().begin(),
                            board.getTedsExXML()->child("AITEDSEx").children().end()),
              1);
    board.setTedsData(4, ZNXData::Create());
    EXPECT_TRUE(board.getTedsData(4));
    // A reset drops the document and the adapter data of the channels but keeps the empty root
    // element, so documents can be stored again afterwards.
    board.reset();
    EXPECT_FALSE(board.getTedsExChannelNode(4));
    EXPECT_FALSE(board.getTedsData(4));
    EXPECT_TRUE(board.getTedsExXML()->child("AITEDSEx"));
}

TEST(TedsExHex, HexTexts)
{
    EXPECT_EQ(teds::hexToBytes("00aBFf"), (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
    EXPECT_TRUE(teds::hexToBytes("ABC").empty());
    // The length is even here, so it is the character that gets refused, while the line before
    // fails on its length.
    EXPECT_TRUE(teds::hexToBytes("A-").empty());
    EXPECT_TRUE(teds::hexToBytes("").empty());
}

} // namespace
