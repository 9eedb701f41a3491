/*
 * Checks that TEDS images, the packed bit fields describing a sensor or module, are decoded and
 * encoded through templates read from TDL text. The parser tests load small inline templates or
 * the shipped files, build images with a bit writer or take one from the simulated power module,
 * and compare the description, the dump text and the bytes written back. The manager tests feed
 * the same files through an archive and watch the developer log, then publish a module's template
 * as XML. Templates have to be loaded before any decoding or encoding, since a template ID that is
 * not registered ends in an empty template list or an "Invalid template" error.
 */
#include "TEDSParser.h"

#include "ListingArchive.h"
#include "TdlParser.h"
#include "XMLRead.h"
#include "onewire_sim.h"
#include "orvan_i2c_sim.h"
#include "orvan_tedsparser_mgr.h"

#include "../../../tests/unit_support/listing_archive_writer.h"
#include "../../../tests/unit_support/memory_log.h"
#include "../../../tests/unit_support/scratch_env.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

using Record = teds::TEDSTemplateInstance::Property;

// The order matters: the manager tests expect their log messages in this sequence and replace the
// entry at index 2, legacy.tdl, by position.
const char* const kShippedFiles[] = {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"};

std::string ReadShipped(const std::string& name)
{
    // A file that cannot be opened gives an empty string rather than an error here. LoadShipped
    // then sees a count of 0 and reports the file name. Binary mode keeps the line ends as they
    // are on disk.
    std::ifstream in(std::string(ORVAN_SOURCE_DIR) + "/data/teds/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ASSERT_GT returns only from this helper, which is why it has to return void. After a failure the
// calling test still carries on with whatever was loaded so far.
void LoadShipped(teds::TEDSParser& parser)
{
    for (const char* name : kShippedFiles)
        ASSERT_GT(parser.loadTemplateFile(ReadShipped(name)), 0u) << name;
}

// The payload bytes of the power sub-module's TEDS chip as the simulator
// writes it: 31 bytes of every 32-byte page after its checksum byte.
std::vector<uint8_t> PowerModuleImage(const std::string& module, unsigned channel)
{
    auto chip = orvan_api_sim::MakePowerSubModuleTEDSChip(module, channel);
    std::vector<uint8_t> image;
    // The end of the range is exclusive: page 0 gives bytes 1 to 31, and page 1 gives bytes 33 to
    // 63, leaving out byte 32. Four pages make 4 * 31 = 124 bytes, so the chip memory must hold at
    // least 128.
    for (size_t page = 0; page < 4; ++page)
        image.insert(image.end(), chip->memory().begin() + 32 * page + 1, chip->memory().begin() + 32 * page + 32);
    return image;
}

// Returns the first record of that name, or null when there is none, so callers have to check the
// result before using it.
const Record* Find(const teds::TEDSTemplateInstance& instance, const std::string& name)
{
    for (const Record& r : instance.records())
        if (r.name() == name)
            return &r;
    return nullptr;
}

TEST(TEDSParserDataTest, ShippedFilesLoadWhole)
{
    // The counts add up to 5 + 4 + 3 + 1 = 13, which is also the number of IDs looked up at the
    // end of the test (8 under manufacturer 0 and 5 under the maker's). A template added to a
    // shipped file needs its count here and should get its ID there.
    const struct {
        const char* file;
        size_t templates;
    } files[] = {{"default.tdl", 5}, {"vantsoft.tdl", 4}, {"legacy.tdl", 3}, {"power.tdl", 1}};
    // One parser takes all four files, so an ID width set by an earlier file also binds the later
    // ones.
    teds::TEDSParser parser;
    for (const auto& f : files) {
        const std::string text = ReadShipped(f.file);
        teds::tdl::TdlParseResult result;
        // Each text is parsed on its own first, because loadTemplateFile gives back just a count,
        // while the parse result exposes the templates whose enums and units are resolved below.
        EXPECT_EQ(teds::tdl::ParseTdlText(text, result), teds::tdl::kTdlAccepted) << f.file;
        ASSERT_EQ(result.completed.size(), f.templates) << f.file;
        for (auto& tmpl : result.completed) {
            std::vector<std::string> messages;
            EXPECT_TRUE(tmpl->resolveEnums(&messages)) << f.file << " " << tmpl->templateId();
            EXPECT_TRUE(tmpl->resolveUnits(&messages)) << f.file << " " << tmpl->templateId();
            EXPECT_TRUE(messages.empty()) << f.file << ": " << (messages.empty() ? "" : messages[0]);
        }
        // One width per manufacturer across the files: all of them register.
        EXPECT_EQ(parser.loadTemplateFile(text), f.templates) << f.file;
    }
    // Unused bytes at the end of an image are zero. They read as selector 0, a standard template,
    // followed by template ID 0. If such a template existed, decoding would run on into the
    // padding.
    EXPECT_EQ(parser.findTemplate(0, 0), nullptr) << "a zero-filled tail must stop decoding";
    for (uint32_t id : {1u, 2u, 24u, 25u, 33u, 36u, 37u, 40u})
        EXPECT_NE(parser.findTemplate(0, id), nullptr) << id;
    for (uint32_t id : {1u, 2u, 3u, 4u, 55u})
        EXPECT_NE(parser.findTemplate(teds::kMakerManufacturerId, id), nullptr) << id;
}

TEST(TEDSParserTest, ALaterWidthOfAManufacturerIsRefused)
{
    teds::TEDSParser parser;
    // The second number of a TEMPLATE line is the width of the template ID in bits. Manufacturer 0
    // is fixed to 8 bits by template 25, so template 27 with 6 bits is dropped and template 26 is
    // still taken, which gives 2. A decoder must know the width before it can read the ID, hence
    // one width per manufacturer.
    EXPECT_EQ(parser.loadTemplateFile("TEMPLATE 0, 8, 25,\nENDTEMPLATE\nTEMPLATE 0, 6, 27,\nENDTEMPLATE\n"
                                      "TEMPLATE 0, 8, 26,\nENDTEMPLATE\nVALIDATION_KEYCODE 1\n"),
              2u);
    EXPECT_NE(parser.findTemplate(0, 26), nullptr);
    EXPECT_EQ(parser.findTemplate(0, 27), nullptr);
    EXPECT_EQ(parser.loadTemplateFile("TEMPLATE 0, 8, 25, \"" + std::string(200, 'x') + "\"\n"), 0u)
        << "a template without its end is not completed";
    // Unlike a differing width, which costs one template, the 120-digit ID makes the whole text
    // fail. Template 30 is complete and stands before it, yet it is not registered either.
    EXPECT_EQ(parser.loadTemplateFile("TEMPLATE 0, 8, 30,\nENDTEMPLATE\nTEMPLATE 0, 8, " + std::string(120, '1') +
                                      ",\nENDTEMPLATE\nVALIDATION_KEYCODE 1\n"),
              0u)
        << "a refused file registers nothing";
    EXPECT_EQ(parser.findTemplate(0, 30), nullptr);
}

class TEDSDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Manufacturer 0 serves selector 0. Manufacturer 43 is the one written into the Basic TEDS
        // by Image, so selector 1 finds its template 3. Field U takes 8 bits and M takes 4, and
        // the images below have to use these widths.
        ASSERT_EQ(parser.loadTemplateFile("TEMPLATE 0, 8, 25,\n%U, , , 8, UNINT, ,\nENDTEMPLATE\n"
                                          "TEMPLATE 43, 8, 3,\n%M, , , 4, UNINT, ,\nENDTEMPLATE\n"
                                          "VALIDATION_KEYCODE 1\n"),
                  2u);
    }

    // The Basic TEDS (43, 1234, 'B', 3, 123456) and then the given fields.
    static std::vector<uint8_t> Image(std::initializer_list<std::pair<unsigned, uint64_t>> fields, size_t size = 16)
    {
        // The size is in bytes, so the default leaves 128 bits. The longest row below adds 2 + 14
        // + 2 + 14 + 8 + 4 + 2 + 1 = 47 bits to the Basic TEDS.
        teds::BitWriter writer(size);
        teds::writeBasicTEDS(writer, {2, 43, 1234, 'B', 3, 123456});
        for (const auto& [width, value] : fields)
            writer.writeBits(width, value);
        return {writer.data(), writer.end()};
    }

    // Fills the description and returns the dump text, so that a test can compare both from a
    // single pass.
    std::string Decode(const std::vector<uint8_t>& image, teds::TEDSDescription& description) const
    {
        std::ostringstream dump;
        parser.decodeTEDS(image, &dump, description);
        return dump.str();
    }

    teds::TEDSParser parser;
};

TEST_F(TEDSDecodeTest, DescriptorsAndTheirDump)
{
    const std::string basic = "Basic TEDS: Mfgr 43; Model 1234-B-3; Serial 123456\n";
    // Each pair is a bit width and a value. In the first row {2, 0} selects a standard template,
    // {8, 25} is its ID, {8, 7} is U, and {2, 3} with {1, 1} closes the list. The dump prints the
    // last bit inverted: 1 gives "Freeform? 0" and 0 gives "Freeform? 1". A manufacturer's
    // template ID is printed as both numbers run together, so 43 and 3 become M433. An unknown ID
    // still gets its header lines in the dump but adds no template.
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        std::string dump;
        std::vector<uint32_t> templates; // template IDs decoded
    } cases[] = {
        {"a standard template, then the end",
         Image({{2, 0}, {8, 25}, {8, 7}, {2, 3}, {1, 1}}),
         basic + "Next Descriptor = 0\nNext: IEEE template\n  Template ID: I25\n% Template 0-25 instance\n"
                 "%   U = 7\nNext Descriptor = 3\nNext: Extended (Freeform? 0)\n",
         {25}},
        {"the sensor manufacturer's template",
         Image({{2, 1}, {8, 3}, {4, 9}, {2, 3}, {1, 0}}),
         basic + "Next Descriptor = 1\nNext: Manufacturer template\n  Template ID: M433\n% Template 43-3 instance\n"
                 "%   M = 9\nNext Descriptor = 3\nNext: Extended (Freeform? 1)\n",
         {3}},
        {"extended first", Image({{2, 3}, {1, 0}}),
         basic + "Next Descriptor = 3\nNext: Extended (Freeform? 1)\n", {}},
        {"an unknown template", Image({{2, 0}, {8, 99}, {8, 7}}),
         basic + "Next Descriptor = 0\nNext: IEEE template\n  Template ID: I99\n% Template 0-99 instance\n", {}},
        {"a user id is skipped, the next selector follows it",
         Image({{2, 2}, {14, 3}, {2, 2}, {14, 43}, {8, 3}, {4, 2}, {2, 3}, {1, 1}}),
         basic + "Next Descriptor = 2\nNext: User or different manufacturer template\n  Use: 1 (mfgr=0)\n"
                 "Next Descriptor = 2\nNext: User or different manufacturer template\n  Use: 0 (mfgr=43)\n"
                 "Next Descriptor = 3\nNext: Extended (Freeform? 0)\n",
         {3}},
    };
    for (const auto& c : cases) {
        // A new description for each row keeps templates of the previous row out of the
        // comparison.
        teds::TEDSDescription description;
        EXPECT_EQ(Decode(c.image, description), c.dump) << c.what;
        EXPECT_EQ(description.Manufacturer, 43u) << c.what;
        EXPECT_EQ(description.Model, 1234u);
        EXPECT_EQ(description.VersionLetter, 'B');
        EXPECT_EQ(description.VersionNumber, 3u);
        EXPECT_EQ(description.Serial, 123456u);
        std::vector<uint32_t> ids;
        for (const auto& instance : description.templates)
            ids.push_back(instance.templateId());
        EXPECT_EQ(ids, c.templates) << c.what;
    }
}

TEST_F(TEDSDecodeTest, ShortImagesReadNothingBeyondTheirEnd)
{
    teds::TEDSDescription description;
    // A value that no decoding has set, so that any write to the field would show.
    description.Model = 5;
    parser.decodeTEDS({}, nullptr, description);
    EXPECT_EQ(description.Model, 5u) << "an empty image leaves the description untouched";
    EXPECT_EQ(description.TedsVersion, 0);

    // Three bytes: the missing ones read as 0, so the layout is the old one
    // and no descriptor follows.
    const std::vector<uint8_t> image = {0x2B, 0x00, 0x01};
    parser.decodeTEDS(image, nullptr, description);
    EXPECT_EQ(description.TedsVersion, 1);
    EXPECT_EQ(description.Manufacturer, 0x02Bu);
    EXPECT_EQ(description.Model, 0x0010u);
    EXPECT_TRUE(description.templates.empty());
}

TEST_F(TEDSDecodeTest, EncodingFailuresAndCapacity)
{
    teds::TEDSDescription description;
    const auto image = Image({{2, 0}, {8, 25}, {8, 7}, {2, 3}, {1, 1}});
    parser.decodeTEDS(image, nullptr, description);
    ASSERT_EQ(description.templates.size(), 1u);

    // The decoded description holds all that is needed to rebuild the image, including the closing
    // selector and its bit.
    EXPECT_EQ(parser.encodeTEDS(description, 16), image);
    // The second argument limits the output in bytes. Too small a limit cuts the result even
    // inside the Basic TEDS and gives a plain prefix of the full image, without an exception.
    const auto four = parser.encodeTEDS(description, 4);
    EXPECT_EQ(four, std::vector<uint8_t>(image.begin(), image.begin() + 4));
    EXPECT_EQ(parser.encodeTEDS(description, 9).size(), 9u) << "a template cut short is no error";

    auto wrongVersion = description;
    wrongVersion.TedsVersion = 3;
    // A try block is used instead of EXPECT_THROW because the message is compared too. ADD_FAILURE
    // reports the case where nothing is thrown, and an exception of another type leaves the block
    // and fails the test.
    try {
        parser.encodeTEDS(wrongVersion, 16);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported TEDS version");
    }

    // Records read from XML carry no node: a NoValue record finds none, and
    // neither does a template that is not loaded.
    auto fromXml = [&](Record record, uint32_t templateId) {
        teds::TEDSDescription d = description;
        d.templates.clear();
        teds::TEDSTemplateInstance instance;
        instance.init(0, templateId, nullptr);
        instance.addProperty(std::move(record));
        d.templates.push_back(instance);
        return d;
    };
    // Three ways for the lookup to fail: a record marked NoValue although U exists, a name that
    // template 25 does not have, and template 99, which was never loaded. All of them end in the
    // same message.
    for (const auto& d : {fromXml(Record("U", Record::NoValue, uint32_t{0}, nullptr), 25),
                          fromXml(Record("Other", Record::UnsignedInt, uint32_t{1}, nullptr), 25),
                          fromXml(Record("U", Record::UnsignedInt, uint32_t{1}, nullptr), 99)}) {
        try {
            parser.encodeTEDS(d, 16);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid template");
        }
    }
    EXPECT_EQ(parser.encodeTEDS(fromXml(Record("U", Record::UnsignedInt, uint32_t{7}, nullptr), 25), 16), image)
        << "a record without a node is written by the property of its name";
}

TEST(TEDSPowerModuleTest, TheSimulatedModuleDecodesThroughItsTemplate)
{
    teds::TEDSParser parser;
    LoadShipped(parser);
    // The channel number passed to the simulator comes back as the serial number, here 2.
    const auto image = PowerModuleImage("ORVAN-POWER-SUB-10V-1", 2);
    ASSERT_EQ(image.size(), 124u);
    teds::TEDSDescription description;
    std::ostringstream dump;
    parser.decodeTEDS(image, &dump, description);
    EXPECT_EQ(description.Manufacturer, 672u);
    EXPECT_EQ(description.Model, 53u);
    EXPECT_EQ(description.VersionLetter, 'A');
    EXPECT_EQ(description.VersionNumber, 1u);
    EXPECT_EQ(description.Serial, 2u);
    ASSERT_EQ(description.templates.size(), 1u) << dump.str();
    const auto& instance = description.templates[0];
    EXPECT_EQ(instance.manufacturerId(), 672u);
    EXPECT_EQ(instance.templateId(), 55u);
    EXPECT_NE(dump.str().find("\n  Template ID: M67255\n"), std::string::npos) << dump.str();

    // Values are compared exactly, type included. The measured ADC limits are single-precision
    // numbers widened to double, so a plain 10.789 would not match 10.789f. Enum records must
    // agree in both index and text.
    const struct {
        const char* name;
        Record::Value value;
    } expected[] = {
        {"AmplifierType", Record::EnumValue{3, "ORVAN-POWER-SUB-10V-1"}},
        {"AdcMode", uint32_t{1}},
        {"AdcMaxSampleRate", uint32_t{1000000}},
        {"AdcMinValue", -10.123000144958496},
        {"AdcMaxValue", static_cast<double>(10.789f)},
        {"AdcDisplayedMinValue", -10.0},
        {"AdcDisplayedMaxValue", 10.0},
        {"MeasurementType", Record::EnumValue{0, "VOLTAGE"}},
        {"CalDate", uint32_t{7130}},
        {"CalInitials", std::string("DEW")},
        {"CalPeriod", uint32_t{720}},
        {"Connector", Record::EnumValue{3, "TERMINAL"}},
        {"FactoryCalibrated", Record::EnumValue{1, "YES"}},
    };
    for (const auto& e : expected) {
        const Record* record = Find(instance, e.name);
        // Stops the test here, since the next line dereferences the pointer.
        ASSERT_NE(record, nullptr) << e.name;
        EXPECT_EQ(record->value(), e.value) << e.name;
    }

    // Written again into 124 bytes it reads back the same; the closing
    // selector now follows the template's last bit.
    const auto encoded = parser.encodeTEDS(description, 124);
    ASSERT_EQ(encoded.size(), 124u);
    // Bytes 0 to 49 cover bits 0 to 399, which must not change. In byte 50, which starts at bit
    // 400, shifting by 2 leaves bits 402 to 404: the two bits of selector 3 and the single bit
    // after it, all set.
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.begin() + 50, image.begin()));
    EXPECT_EQ((encoded[50] >> 2) & 0x7u, 0x7u) << "bits 402 to 404";
    teds::TEDSDescription again;
    parser.decodeTEDS(encoded, nullptr, again);
    ASSERT_EQ(again.templates.size(), 1u);
    EXPECT_EQ(again.Serial, 2u);
    // Covers the template bits that the byte comparison above leaves out, bits 400 and 401, as
    // well as every value before them.
    EXPECT_EQ(again.templates[0].records(), instance.records());
}

// The parser manager over archives of the test's own.
class TEDSParserMgrTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        // The manager is a shared instance that something else may already have created. It is
        // made here only when absent, and the flag lets TearDown release just what this fixture
        // made, before the scratch environment goes away.
        if (!OrvanTEDSParserMgr::Exists()) {
            OrvanTEDSParserMgr::CreateInstance();
            created = true;
        }
    }
    void TearDown() override
    {
        if (created)
            OrvanTEDSParserMgr::ReleaseInstance();
        ScratchEnvTest::TearDown();
    }

    // Loads the files of the archive at folder into a fresh manager.
    void Load(OrvanTEDSParserMgr& mgr, const ArchiveEntries& entries)
    {
        // The callback gets a file name and fills in the text, and its return value is the
        // extraction status. A failed ASSERT_TRUE leaves only this helper, so a test then goes on
        // with a manager that has loaded nothing.
        const std::string folder = (root / "lib").string();
        ASSERT_TRUE(WriteListingArchive(root / "lib" / "VtOrvan.lst", entries));
        mgr.LoadTemplates([&](const std::string& name, std::string& text) {
            return ExtractTedsTemplateFromArchiveIn(folder, "TDL", name, text);
        });
    }

    static std::vector<std::string> Messages(const DevLogCapture& log)
    {
        std::vector<std::string> out;
        // rfind with position 0 can match at the start only, so this is a prefix test. Other log
        // records are left out, and the level is put in front, giving lines such as "Dbg Error
        // Loading TemplateFile ...".
        for (const auto& record : log.records())
            if (record.message.rfind("Error ", 0) == 0)
                out.push_back(record.level + " " + record.message);
        return out;
    }

    bool created = false;
};

TEST_F(TEDSParserMgrTest, FailedFilesAreLoggedAndSkipped)
{
    {
        OrvanTEDSParserMgr mgr;
        DevLogCapture log(LOG_DEVELOPER_DEBUG);
        // A non-zero status for every file. Four messages are expected, one per file, which shows
        // that a failure does not stop the loop over the remaining files.
        mgr.LoadTemplates([](const std::string&, std::string&) { return int32_t{260010}; });
        EXPECT_EQ(Messages(log),
                  (std::vector<std::string>{"Dbg Error extracting TemplateFile  std::string template_filename = "
                                            "'default.tdl',",
                                            "Dbg Error extracting TemplateFile  std::string template_filename = "
                                            "'vantsoft.tdl',",
                                            "Dbg Error extracting TemplateFile  std::string template_filename = "
                                            "'legacy.tdl',",
                                            "Dbg Error extracting TemplateFile  std::string template_filename = "
                                            "'power.tdl',"}));
        EXPECT_EQ(mgr.findTemplate(0, 25), nullptr);
    }
    {
        // An archive without the folder: every entry reads as an empty text.
        OrvanTEDSParserMgr mgr;
        DevLogCapture log(LOG_DEVELOPER_DEBUG);
        Load(mgr, {{"XML/BoardListing.xml", "<Listing/>"}});
        // Extraction itself succeeds here, so the message names loading instead: an empty text
        // registers no template, and that counts as a failure for each of the four files.
        EXPECT_EQ(Messages(log).size(), 4u);
        for (const auto& message : Messages(log))
            EXPECT_EQ(message.rfind("Dbg Error Loading TemplateFile ", 0), 0u) << message;
    }
    for (const int32_t threshold : {LOG_DEVELOPER_DEBUG, LOG_COMMAND}) {
        OrvanTEDSParserMgr mgr;
        DevLogCapture log(threshold);
        ArchiveEntries entries;
        for (const char* name : kShippedFiles)
            entries.emplace_back(std::string("TDL/") + name, ReadShipped(name));
        // Index 2 is legacy.tdl. Its replacement has a malformed property line, so the file is
        // refused as a whole and template 1 of manufacturer 0 is missing below, while the
        // templates of the other three files are present.
        entries[2].second = "TEMPLATE 0, 8, 1,\n%Broken,\nENDTEMPLATE\nVALIDATION_KEYCODE 1\n";
        Load(mgr, entries);
        // The threshold affects only the trace. The lookups after this check run for both levels
        // and expect the same templates.
        if (threshold == LOG_DEVELOPER_DEBUG)
            EXPECT_EQ(Messages(log), (std::vector<std::string>{"Dbg Error Loading TemplateFile  std::string "
                                                               "template_filename = 'legacy.tdl',"}));
        else
            EXPECT_EQ(log.text(), "") << "above level 4 no trace";
        EXPECT_EQ(mgr.findTemplate(0, 1), nullptr);
        EXPECT_NE(mgr.findTemplate(0, 25), nullptr);
        EXPECT_NE(mgr.findTemplate(672, 1), nullptr);
        EXPECT_NE(mgr.findTemplate(672, 55), nullptr);
    }
}

TEST_F(TEDSParserMgrTest, ChannelModulesArePublishedThroughTheirTemplate)
{
    auto& mgr = OrvanTEDSParserMgr::Instance();
    // PublishChannelModuleTemplate takes just two XML nodes and no parser, so the templates go
    // into the shared instance rather than a local manager. They are loaded only if the instance
    // does not have them yet.
    if (!mgr.findTemplate(672, 55))
        LoadShipped(mgr.parser());

    // The simulated module's decoded records as the TEDS document lists them.
    teds::TEDSDescription description;
    mgr.parser().decodeTEDS(PowerModuleImage("ORVAN-POWER-SUB-CUR-2A-1S", 0), nullptr, description);
    ASSERT_EQ(description.templates.size(), 1u);
    pugi::xml_document teds;
    pugi::xml_node tmpl = teds.append_child("Template");
    tmpl.append_attribute("Number") = description.templates[0].templateId();
    tmpl.append_attribute("Manufacturer") = description.templates[0].manufacturerId();
    for (const Record& r : description.templates[0].records()) {
        std::string value;
        // Enums are written as their index and not as their text, which leaves the translation
        // back to the function under test. Floating-point and string records are skipped.
        if (const auto* e = std::get_if<Record::EnumValue>(&r.value()))
            value = std::to_string(e->index);
        else if (const auto* u = std::get_if<uint32_t>(&r.value()))
            value = std::to_string(*u);
        else
            continue;
        pugi::xml_node p = tmpl.append_child("Property");
        p.append_attribute("Name") = r.name().c_str();
        p.text().set(value.c_str());
    }
    pugi::xml_document out;
    pugi::xml_node target = out.append_child("AI0");
    ASSERT_TRUE(PublishChannelModuleTemplate(tmpl, target));
    // The index stored under AmplifierType is turned into the module name and published as
    // ChannelModule, so no child keeps the old name. MeasurementType is translated from its index
    // too, but stays under its own name.
    EXPECT_STREQ(target.child_value("ChannelModule"), "ORVAN-POWER-SUB-CUR-2A-1S");
    EXPECT_STREQ(target.child_value("AdcMode"), "1");
    EXPECT_STREQ(target.child_value("MeasurementType"), "CURRENT");
    EXPECT_STREQ(target.child_value("AdcMaxSampleRate"), "1000000");
    // The limit is 0.3 times the maximum sample rate: 1000000 gives 300000, and the 20000 used
    // further down gives 6000.
    EXPECT_STREQ(target.child_value("MaxAAFIIR"), "300000");
    EXPECT_FALSE(target.child("AmplifierType"));

    pugi::xml_document small;
    small.load_string("<Template Number='55' Manufacturer='672'><Property Name='AdcMaxSampleRate'>20000</Property>"
                      "<Property Name='AdcMode'>x</Property></Template>");
    pugi::xml_node limit = out.append_child("AI1");
    // Succeeds without an AmplifierType property, so a template does not have to carry every
    // property to be published.
    ASSERT_TRUE(PublishChannelModuleTemplate(small.first_child(), limit));
    EXPECT_STREQ(limit.child_value("MaxAAFIIR"), "6000");
    EXPECT_STREQ(limit.child_value("AdcMode"), "x") << "the mode is not translated";

    // Loading replaces the whole document and invalidates nodes taken from it, which is why
    // first_child is fetched anew each time. An AmplifierType that is not a number makes the call
    // return false, as does a template number other than 55 in the next case.
    small.load_string("<Template Number='55' Manufacturer='672'><Property Name='AmplifierType'>x</Property></Template>");
    EXPECT_FALSE(PublishChannelModuleTemplate(small.first_child(), out.append_child("AI2")));
    small.load_string("<Template Number='56' Manufacturer='672'/>");
    EXPECT_FALSE(PublishChannelModuleTemplate(small.first_child(), out.append_child("AI3")));
    // A template number that is not numeric is not reported by the return value: the conversion
    // error reaches the caller as an exception.
    small.load_string("<Template Number='a' Manufacturer='672'/>");
    EXPECT_THROW(PublishChannelModuleTemplate(small.first_child(), out.append_child("AI4")),
                 boost::bad_lexical_cast);
}

} // namespace
