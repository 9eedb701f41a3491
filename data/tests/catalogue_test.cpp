// The product data: the listings parse, every board key finds its listing
// entry and its EEPROM defaults, channel counts agree wherever two places
// state them, and the catalogue page and the listing name the same ids.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the shipped product data by cross-referencing it: XML files, the catalogue page and the
// firmware images are read from the source tree and compared with one another. The board listing
// is parsed once and shared by the tests, while the other documents are loaded inside the test
// that needs them. A board test typically walks the KEY entries as Key records, then follows the
// ids to the listing entry and to the base and connector EEPROM defaults. For calibration checks a
// default is first copied and its shared imports expanded, so the shared tree stays unmodified.
// Null pugixml nodes read as empty text, so missing data shows up as a failed expectation.
const std::string kRoot = ORVAN_SOURCE_DIR;
const std::string kListings = kRoot + "/data/listings/";

// These strings serve as element names under the shared features and the listing's BoardFeatures,
// and as name prefixes in ChannelProperties. They must match the XML spelling exactly; the
// ChnNoStart elements checked further down are spelled differently ("BdCNT", "Discrete"), so the
// two lists can't be merged.
constexpr const char* kKinds[] = {"AI", "CNT", "BoardCNT", "CAN", "Discret", "ARef", "UART"};

pugi::xml_document Load(const std::string& path)
{
    // Nodes are plain handles into their document, so a caller has to keep the returned document
    // in a variable for as long as it uses nodes from it.
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    // EXPECT is used because an ASSERT can't return from a function that yields a value. After a
    // parse error the caller still gets a document, and its own checks fail on the nodes that
    // aren't there.
    EXPECT_TRUE(result) << path << ": " << result.description() << " at " << result.offset;
    return document;
}

const pugi::xml_document& BoardListing()
{
    // The function-local static is parsed on first use and lives until the program ends, which
    // lets helpers hand out nodes of this listing without passing the document along.
    static const pugi::xml_document document = Load(kListings + "BoardListing.xml");
    return document;
}

pugi::xml_node BoardRoot() { return BoardListing().document_element(); }

// Trims blanks around an element's text. A missing node, an empty element and a whitespace-only
// one all give "", so callers that must tell them apart test the node itself.
std::string Text(const pugi::xml_node& node)
{
    std::string text = node.child_value();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // For " 16\n" the first kept index is 1 and the last is 2, so two characters, "16", are
    // returned. The npos test has to come first, since blank text has no index to cut from.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool IsDecimal(const std::string& text)
{
    // Signs, points and blanks are rejected. The empty check is needed because find_first_not_of
    // also gives npos on an empty string. Tests call this before std::stoul or std::stoi, which
    // throw on text without a number.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHex8(const std::string& text)
{
    // Lower-case digits are refused because ids are matched as text in XPath and in string sets:
    // "020d5202" and "020D5202" would count as two different models.
    return text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

pugi::xpath_variable_set Vars(const std::map<std::string, std::string>& values)
{
    pugi::xpath_variable_set set;
    for (const auto& [name, value] : values)
        set.set(name.c_str(), value.c_str());
    // The values go in as XPath string variables, so a comparison with them is an exact text match
    // and quotes in a value can't change the query.
    return set;
}

pugi::xml_node SelectOne(const pugi::xml_node& from, const char* query, const std::map<std::string, std::string>& values)
{
    // The set is a named local because the compiled query refers to its variables while it is
    // evaluated. A $name in the query that is absent from the values makes compilation fail, so
    // both must be changed together.
    pugi::xpath_variable_set set = Vars(values);
    // Gives the first match in document order, or a null node when nothing matches; further
    // matches go unnoticed here.
    return from.select_node(pugi::xpath_query(query, &set)).node();
}

// The board features an EEPROM default imports: the element of
// GlobalUsedListing named by its BoardFeatures/ImportFrom.
pugi::xml_node ImportedFeatures(const pugi::xml_node& entry)
{
    // A missing BoardFeatures or ImportFrom yields an empty src, which fails the prefix test below
    // and ends in a null node.
    const std::string src = entry.child("BoardFeatures").child("ImportFrom").attribute("src").value();
    const std::string prefix = "GlobalUsedListing:BoardFeatures/";
    if (src.rfind(prefix, 0) != 0)
        return {};
    // What follows the prefix is taken as one element name:
    // "GlobalUsedListing:BoardFeatures/AllSafe" selects the child "AllSafe". A longer path with
    // another slash would find nothing.
    return BoardRoot().child("GlobalUsedListing").child("BoardFeatures").child(src.substr(prefix.size()).c_str());
}

// Channel elements of one kind in a ChannelProperties section before block
// expansion: an element with BlockCnt stands for that many channels.
unsigned ChannelElements(const pugi::xml_node& section, const std::string& kind)
{
    unsigned count = 0;
    for (const pugi::xml_node child : section.children()) {
        const std::string name = child.name();
        // The name must be the kind itself or the kind followed by a digit, so "AI" and "AI0"
        // count for "AI" but "AIx" doesn't. The size comparison guards the index, and the cast
        // keeps std::isdigit defined for negative char values.
        if (name.rfind(kind, 0) != 0 || (name.size() > kind.size() && !std::isdigit(static_cast<unsigned char>(name[kind.size()]))))
            continue;
        const pugi::xml_attribute blocks = child.attribute("BlockCnt");
        // An "AI0" with BlockCnt 4 followed by a plain "AI4" gives 4 + 1 = 5 channels.
        count += blocks ? blocks.as_uint() : 1;
    }
    return count;
}

// One KEY entry as text. It is filled by position, so reordering the members silently swaps values
// in Keys() and in the records the demo tests build by hand; those leave unused members blank.
struct Key {
    std::string base, baseVersion, con, conVersion, featureSet, family, type, conBv, display;
};

std::vector<Key> Keys()
{
    std::vector<Key> keys;
    // Records come in document order, with feature-set variants of one model as separate entries.
    // Attributes are taken as written while child elements are trimmed, so stray blanks in an id
    // attribute still reach the IsHex8 checks.
    for (const pugi::xml_node key : BoardRoot().child("Key2Name").children("KEY"))
        keys.push_back({key.attribute("BaseModel").value(), key.attribute("BaseVersion").value(),
                        key.attribute("ConModel").value(), key.attribute("ConVersion").value(),
                        key.attribute("FeatureSet").value(), Text(key.child("FamilyName")), Text(key.child("Type")), Text(key.child("ConBv")),
                        Text(key.child("DisplayName"))});
    return keys;
}

pugi::xml_node ListingBoard(const Key& key)
{
    // The connector model plays no part in the match: boards that differ in connector share one
    // entry and are told apart by its SubType elements. Only family, type and base of the key are
    // read, which is why a partly filled Key is enough.
    return SelectOne(BoardRoot().child("Listing"), "Board[@FamilyName=$f and @BoardName=$t and @BaseModel=$b]",
                     {{"f", key.family}, {"t", key.type}, {"b", key.base}});
}

pugi::xml_node BaseDefault(const std::string& base)
{
    // The id is compared with the element's untrimmed text, so blanks around it inside BaseModel
    // would make the default look missing.
    return SelectOne(BoardRoot().child("BaseEEPromDefault"), "BaseEEPROM[BoardInfo/BaseModel=$b]", {{"b", base}});
}

pugi::xml_node ConDefault(const std::string& con)
{
    return SelectOne(BoardRoot().child("ConEEPromDefault"), "ConEEPROM[BoardInfo/ConModel=$c]", {{"c", con}});
}

std::string ReadFile(const std::string& path)
{
    // An unreadable file isn't reported here; it gives empty text, and the comparison made with
    // the result has to expose it.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Hex8Tokens(const std::string& text)
{
    std::set<std::string> ids;
    // The word boundaries demand exactly eight digits standing alone: a nine-digit run gives no
    // token, and neither does "0x02000001", as there is no boundary between the x and the digit
    // after it.
    static const std::regex token("\\b[0-9A-F]{8}\\b");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
        ids.insert(it->str());
    return ids;
}

// A copy of an EEPROM default with its imports from the shared section
// resolved as the library resolves them: "GlobalUsedListing:<a>/<b>" stands
// for the children of that element. False when an import names nothing.
bool ResolveShared(pugi::xml_document& copy, const pugi::xml_node& entry)
{
    // Works on a private copy, since expanding imports in place would alter the listing the other
    // tests share. A null entry leaves the copy empty and still returns true, so callers go on to
    // check for the contents they need.
    copy.reset();
    copy.append_copy(entry);
    const std::string prefix = "GlobalUsedListing:";
    // Inserted children may hold imports of their own, which the next pass picks up. The exit test
    // sits at the start of a pass, so nine levels of nesting can resolve (passes 0 to 8 replace,
    // pass 9 finds none left), and an import cycle ends in false instead of looping forever.
    for (int pass = 0; pass < 10; ++pass) {
        const pugi::xpath_node_set imports = copy.select_nodes("//ImportFrom");
        if (imports.empty())
            return true;
        for (const pugi::xpath_node& import : imports) {
            const pugi::xml_node node = import.node();
            const std::string src = node.attribute("src").value();
            // Only imports from the shared section can be expanded here; one that names another
            // context makes the whole call fail.
            if (src.rfind(prefix, 0) != 0)
                return false;
            // The remainder is a slash-separated path, so "<a>/<b>" descends two levels below
            // GlobalUsedListing.
            const pugi::xml_node source =
                BoardRoot().child("GlobalUsedListing").first_element_by_path(src.substr(prefix.size()).c_str());
            if (!source)
                return false;
            // Each child is copied in front of the import, which keeps the source order and the
            // place in the parent. The import node is the anchor for these insertions, so it can
            // be removed only after the loop.
            for (const pugi::xml_node child : source.children())
                node.parent().insert_copy_before(child, node);
            node.parent().remove_child(node);
        }
    }
    return false;
}

// The "ID<n>" children of a list in document order with their numbers.
std::vector<std::pair<std::string, double>> IdList(const pugi::xml_node& list)
{
    // The whole name has to match, so siblings such as "IDALL" are skipped. std::stod throws on
    // text that doesn't begin with a number, which gtest reports as a failure of the running test.
    static const std::regex id("ID[0-9]+");
    std::vector<std::pair<std::string, double>> items;
    for (const pugi::xml_node child : list.children())
        if (std::regex_match(child.name(), id))
            items.emplace_back(child.name(), std::stod(Text(child)));
    return items;
}

bool Ascending(const std::vector<std::pair<std::string, double>>& items)
{
    // Equal neighbours count as not ascending, and the negated comparison also rejects NaN. A list
    // of zero or one item passes, so callers check separately that the list isn't empty.
    for (size_t i = 1; i < items.size(); ++i)
        if (!(items[i - 1].second < items[i].second))
            return false;
    return true;
}

bool IsNumber(const std::string& text)
{
    std::istringstream in(text);
    double value = 0.0;
    in >> value;
    // Reaching the end of the stream proves the whole text was the number: "1.5" passes, while
    // "1.5 V" leaves characters behind and fails. Text with trailing blanks would fail too, so
    // callers trim element text first.
    return !text.empty() && !in.fail() && in.eof();
}

TEST(CatalogueFiles, EveryFileParsesAndNamesItself)
{
    for (const char* name : {"BoardListing.xml", "EnclosureListing.xml", "FirmwareListing.xml", "TedsListing.xml"}) {
        SCOPED_TRACE(name);
        // The document is a local of the loop body because root and the nodes below it point into
        // it.
        const pugi::xml_document document = Load(kListings + name);
        const pugi::xml_node root = document.document_element();
        EXPECT_FALSE(Text(root.child("XMLDescription")).empty());
        EXPECT_TRUE(IsDecimal(Text(root.child("BaseRevision"))));
    }
    EXPECT_FALSE(Text(BoardRoot().child("XMLVersion")).empty());
    const pugi::xml_document demo = Load(kRoot + "/data/demo/vtpxi_api_config.xml");
    EXPECT_TRUE(demo.document_element().child("Configuration"));
}

TEST(BoardCatalogue, EveryKeyFindsItsListingEntryAndDefaults)
{
    // The non-empty check keeps the loop from passing without having looked at anything, as it
    // would if Key2Name were renamed.
    const std::vector<Key> keys = Keys();
    ASSERT_FALSE(keys.empty());
    std::set<std::string> identities;
    for (const Key& key : keys) {
        SCOPED_TRACE(key.display + " " + key.base + "/" + key.con);
        EXPECT_TRUE(IsHex8(key.base));
        EXPECT_TRUE(IsHex8(key.con));
        EXPECT_TRUE(IsHex8(key.featureSet));
        EXPECT_FALSE(key.family.empty());
        EXPECT_FALSE(key.type.empty());
        // With ids of fixed width the plain concatenation is unambiguous. The feature set belongs
        // to the identity because variants of a model share both model ids.
        EXPECT_TRUE(identities.insert(key.base + key.con + key.featureSet).second) << "two keys for one identity";

        const pugi::xml_node board = ListingBoard(key);
        // ASSERT leaves the test at once, so keys after the first one without an entry aren't
        // examined in that run; the EXPECT checks around it let the loop continue.
        ASSERT_TRUE(board) << "no Listing/Board";
        EXPECT_TRUE(board.child("General"));
        // A key without ConBv is described by the General part alone, so no sub-type is demanded
        // for it.
        if (!key.conBv.empty()) {
            EXPECT_TRUE(SelectOne(board, "SubType[@ConBv=$v]", {{"v", key.conBv}})) << "no connector sub-type";
        }

        const pugi::xml_node base = BaseDefault(key.base);
        ASSERT_TRUE(base) << "no BaseEEPROM default";
        // The version is stated twice, on the KEY and in the EEPROM default, and the two are
        // compared as text, so "1" and "01" would count as different.
        EXPECT_EQ(Text(base.child("BoardInfo").child("BaseVersion")), key.baseVersion);
        EXPECT_EQ(Text(base.child("BoardInfo").child("SelfCal").child("FeatureSet")), "00000000");
        const pugi::xml_node con = ConDefault(key.con);
        ASSERT_TRUE(con) << "no ConEEPROM default";
        EXPECT_EQ(Text(con.child("BoardInfo").child("ConVersion")), key.conVersion);
        EXPECT_TRUE(con.child("Variable"));
        for (const char* kind : {"AI", "CNT", "BdCNT", "Discrete", "CAN"})
            EXPECT_TRUE(IsDecimal(Text(con.child("ChannelProperties").child("ChnNoStart").child(kind)))) << kind;
    }
}

TEST(BoardCatalogue, ChannelCountsAgreeBetweenDefaultsAndListing)
{
    for (const Key& key : Keys()) {
        SCOPED_TRACE(key.display + " " + key.base + "/" + key.con);
        // Three statements of a channel count meet in this test: the features imported by the
        // EEPROM default, the Channels value in the listing, and the number of channel elements
        // the listing describes.
        const pugi::xml_node features = ImportedFeatures(BaseDefault(key.base));
        ASSERT_TRUE(features) << "the default's BoardFeatures import names no GlobalUsedListing entry";
        const pugi::xml_node general = ListingBoard(key).child("General");
        for (const char* kind : kKinds) {
            SCOPED_TRACE(kind);
            const std::string count = Text(features.child(kind));
            // Has to be an ASSERT placed before std::stoul below, which would throw on an empty or
            // non-numeric count.
            ASSERT_TRUE(IsDecimal(count));
            const pugi::xml_node stated = general.child("BoardFeatures").child(kind).child("Channels");
            ASSERT_TRUE(stated);
            EXPECT_EQ(Text(stated), count);
            // Blocks are counted by their BlockCnt, so a listing may describe eight inputs with
            // one element or with eight and still agree.
            EXPECT_EQ(ChannelElements(general.child("ChannelProperties"), kind), std::stoul(count));
        }
    }
    const pugi::xml_node safe = BoardRoot().child("GlobalUsedListing").child("BoardFeatures").child("AllSafe");
    for (const char* kind : kKinds)
        EXPECT_EQ(Text(safe.child(kind)), "0") << kind;
}

// The calibration contents of every analog model: every ID a default or a
// channel names resolves, the ranges and rate points ascend (the lookups take
// the first that reaches the wanted value), the rate points bracket every rate
// the model can run (from the listing's lowest to its highest sample rate;
// oversampling never exceeds the highest), every channel has its base points
// and a self-calibration entry for every range of its method, the
// connector panels hold an offset per channel, and no calibration section
// holds an input beyond the model's count.
TEST(BoardCatalogue, CalibrationOfEveryAnalogModelIsComplete)
{
    for (const Key& key : Keys()) {
        const pugi::xml_node features = ImportedFeatures(BaseDefault(key.base));
        // Unresolved features count as zero channels, so such a key is skipped here; the
        // channel-count test is the one that fails for it.
        const unsigned channels = features ? std::stoul(Text(features.child("AI"))) : 0;
        if (channels == 0)
            continue;
        SCOPED_TRACE(key.display + " " + key.base + "/" + key.con);
        pugi::xml_document resolved;
        ASSERT_TRUE(ResolveShared(resolved, BaseDefault(key.base)));
        const pugi::xml_node root = resolved.document_element();
        // The self-calibration items need only exist, while the base calibration items below must
        // also hold text.
        for (const char* item : {"Date", "Time", "BaseBoardTemp", "ConPanelTemp", "FeatureSet"})
            EXPECT_TRUE(root.child("BoardInfo").child("SelfCal").child(item)) << item;
        for (const char* item : {"Date", "BaseBoardTemp"})
            EXPECT_FALSE(Text(root.child("BoardInfo").child("BaseCal").child(item)).empty()) << item;

        const pugi::xml_node general = ListingBoard(key).child("General");
        const pugi::xml_node rates = general.child("AcquisitionProperties").child("AcqProp").child("SampleRate");
        const double lowest = rates.attribute("ProgMin").as_double();
        // A missing attribute reads as 0, so the assertion on the next line also catches an absent
        // ProgMax, which would otherwise make the upper bracket check trivially true.
        const double highest = rates.attribute("ProgMax").as_double();
        ASSERT_GT(highest, 0.0);
        const auto rangeDef = IdList(general.child("Variable").child("RangeDef"));
        EXPECT_FALSE(rangeDef.empty()) << "Variable/RangeDef";
        EXPECT_TRUE(Ascending(rangeDef)) << "Variable/RangeDef";

        for (unsigned c = 0; c < channels; ++c) {
            const std::string ai = "AI" + std::to_string(c);
            SCOPED_TRACE(ai);
            const pugi::xml_node adc = root.child("BaseCal").child(ai.c_str()).child("ADC");
            ASSERT_TRUE(adc);
            // An ADC without a Tag uses the first AI_ADC method. One with a Tag must find the
            // method of the same Tag; there is no fallback to the first, so an unknown Tag ends in
            // a null method and the assertion below.
            pugi::xml_node method = root.child("CalMethod").child("AI_ADC");
            if (const pugi::xml_attribute tag = adc.attribute("Tag"))
                method = root.child("CalMethod").find_child_by_attribute("AI_ADC", "Tag", tag.value());
            ASSERT_TRUE(method) << "no calibration method";
            const pugi::xml_node rangeList = method.child("Range");
            const pugi::xml_node rateList = method.child("SampleRate");
            const auto ranges = IdList(rangeList);
            const auto points = IdList(rateList);
            ASSERT_FALSE(ranges.empty());
            ASSERT_FALSE(points.empty());
            EXPECT_TRUE(Ascending(ranges));
            EXPECT_TRUE(Ascending(points));
            // Default holds just the number of the item: Default="3" refers to the child "ID3". A
            // missing attribute builds the name "ID", which no regular item has.
            EXPECT_TRUE(rangeList.child(("ID" + std::string(rangeList.attribute("Default").value())).c_str()));
            EXPECT_TRUE(rateList.child(("ID" + std::string(rateList.attribute("Default").value())).c_str()));
            // A list that starts at ID0 may begin exactly at the lowest rate, any other must begin
            // below it. With a lowest rate of 100, a first point of 100 passes as ID0 but fails as
            // ID1, where for instance 50 is needed.
            EXPECT_TRUE(points.front().first == "ID0" ? points.front().second <= lowest : points.front().second < lowest)
                << "no point below the lowest rate";
            EXPECT_GE(points.back().second, highest) << "no point above the highest rate";
            // The point's id links two places: "ID2" needs the coefficients "CoeffSR_ID2" in the
            // method and a gain and offset under SampleRate/ID2 of this channel. Adding a rate
            // point to a method therefore means extending both.
            for (const auto& [id, value] : points) {
                const pugi::xml_node coefficients = method.child("Gain").child(("CoeffSR_" + id).c_str());
                for (const char* n : {"ID0", "ID1", "ID2"})
                    EXPECT_TRUE(IsNumber(Text(coefficients.child(n)))) << "CoeffSR_" << id << "/" << n;
                const pugi::xml_node point = adc.child("SampleRate").child(id.c_str());
                for (const char* n : {"Gain", "Offset"})
                    EXPECT_TRUE(IsNumber(Text(point.child(n)))) << "SampleRate/" << id << "/" << n;
            }
            // Self-calibration is indexed with the same range ids as the base calibration, so a
            // range added to the method needs values in both sections of every channel that uses
            // it.
            const pugi::xml_node self = root.child("SelfCal").child(ai.c_str()).child("ADC").child("Range");
            for (const auto& [id, value] : ranges) {
                for (const char* n : {"Gain", "Offset", "OffsetAC"}) {
                    EXPECT_TRUE(IsNumber(Text(adc.child("Range").child(id.c_str()).child(n)))) << "Range/" << id << "/" << n;
                    EXPECT_TRUE(IsNumber(Text(self.child(id.c_str()).child(n)))) << "SelfCal " << id << "/" << n;
                }
            }
        }

        // The connector default is expanded into a document of its own, which has to outlive
        // conCal because that node points into it.
        pugi::xml_document con;
        ASSERT_TRUE(ResolveShared(con, ConDefault(key.con)));
        const pugi::xml_node conCal = con.document_element().child("ConCal");
        // No section holds an input the model does not have (a count once
        // corrected downwards left its inputs' elements behind).
        for (const pugi::xml_node section : {root.child("BaseCal"), root.child("SelfCal"), conCal}) {
            for (const pugi::xml_node child : section.children()) {
                const std::string name = child.name();
                // The length and digit tests keep std::stoul away from names such as "AI" or
                // "AIx". Inputs count from 0, so on a model with 8 channels "AI7" is the last one
                // allowed and "AI8" fails.
                if (name.size() > 2 && name.rfind("AI", 0) == 0 && IsDecimal(name.substr(2)))
                    EXPECT_LT(std::stoul(name.substr(2)), channels) << section.name() << "/" << name;
            }
        }
        if (!conCal.child("AI0"))
            continue;  // a board without connector panel calibration
        for (unsigned c = 0; c < channels; ++c) {
            const std::string ai = "AI" + std::to_string(c);
            const pugi::xml_node ranges = conCal.child(ai.c_str());
            ASSERT_TRUE(ranges.child("Range")) << "ConCal/" << ai;
            // A channel may have several Range elements, told apart by their Mode. The offset is
            // expected under IDALL, not under a numbered range id as in the base calibration.
            for (const pugi::xml_node range : ranges.children("Range")) {
                EXPECT_TRUE(range.attribute("Mode")) << "ConCal/" << ai;
                EXPECT_TRUE(IsNumber(Text(range.child("IDALL").child("Offset")))) << "ConCal/" << ai;
            }
        }
    }
}

// The library reads a channel's calibration values from the first child
// "AI<n>" of a calibration section, so a second element of one name would
// never be read (the 7402-MULTI defaults once held each channel's ADC points
// and its CMR and excitation values in two "AI<n>" elements, and the CMR
// update found no "CMR/ID0"). In every EEPROM default, with its shared
// imports resolved, each child of "BaseCal", "SelfCal" and "ConCal" is the
// only one of its name.
TEST(BoardCatalogue, CalibrationSectionsNameEachChildOnce)
{
    // Counts the sections actually visited, because a renamed element would otherwise let the
    // loops run empty and the test pass.
    unsigned sections = 0;
    for (const char* kind : {"BaseEEPromDefault", "ConEEPromDefault"}) {
        for (const pugi::xml_node entry : BoardRoot().child(kind).children()) {
            SCOPED_TRACE(std::string(kind) + " " + entry.attribute("Name").value());
            pugi::xml_document resolved;
            // Duplicates can arise from the expansion itself, when an imported "AI<n>" lands
            // beside one written in the default, so the raw entry wouldn't be enough.
            ASSERT_TRUE(ResolveShared(resolved, entry));
            for (const char* name : {"BaseCal", "SelfCal", "ConCal"}) {
                // Walks all sections of the name, not just the first, and counts within each one
                // separately: the same "AI0" in two sections isn't reported as a duplicate.
                for (const pugi::xml_node section : resolved.document_element().children(name)) {
                    ++sections;
                    std::map<std::string, int> seen;
                    // Comments and text nodes have an empty name, so without the type test two
                    // comments in one section would count as a duplicate.
                    for (const pugi::xml_node child : section.children())
                        if (child.type() == pugi::node_element)
                            ++seen[child.name()];
                    for (const auto& [child, count] : seen)
                        EXPECT_EQ(count, 1) << name << "/" << child;
                }
            }
        }
    }
    // The bound is a floor, not an exact count, so adding defaults doesn't require a change here.
    EXPECT_GT(sections, 50u);
}

// The 7402-MULTI boards have eight analog inputs, each on a bus of its own.
// Every model counts eight (features, listing, model name) and every
// channel's base calibration holds what the open and the channel update read
// (the CMR value, the ADC points, the voltage table and both current tables)
// with channel 0's values; the connector panel calibrates all eight.
TEST(BoardCatalogue, Multi7402ModelsCalibrateEachOfTheirEightChannels)
{
    constexpr unsigned kChannels = 8;
    // The child elements of a channel's node, named with their "Tag".
    const auto kinds = [](const pugi::xml_node& channel) {
        // A multiset keeps repeats, so a channel with two "ADC" elements differs from the expected
        // list; a plain set would hide the second one.
        std::multiset<std::string> names;
        for (const pugi::xml_node child : channel.children())
            if (child.type() == pugi::node_element)
                names.insert(std::string(child.name()) + (child.attribute("Tag") ? std::string(" Tag ") + child.attribute("Tag").value() : ""));
        return names;
    };
    const std::multiset<std::string> expected = {"ADC", "CMR", "ExcCur Tag 0", "ExcCur Tag 1", "ExcVoltage Tag 0"};
    // What a node holds, as text.
    const auto inner = [](const pugi::xml_node& node) {
        // Prints only the children, so the channel's own element name doesn't enter and "AI3" can
        // equal "AI0". Attributes and the order of the children do count in the comparison.
        std::ostringstream out;
        for (const pugi::xml_node child : node.children())
            child.print(out, "", pugi::format_raw);
        return out.str();
    };
    int models = 0;
    for (const Key& key : Keys()) {
        if (key.type != "7402-MULTI")
            continue;
        SCOPED_TRACE(key.base + "/" + key.con);
        ++models;
        EXPECT_EQ(Text(ImportedFeatures(BaseDefault(key.base)).child("AI")), std::to_string(kChannels));
        const pugi::xml_node general = ListingBoard(key).child("General");
        EXPECT_EQ(ChannelElements(general.child("ChannelProperties"), "AI"), kChannels);
        EXPECT_EQ(Text(general.child("BoardInfo").child("BoardName")), "ORVAN-7402-MULTI-8");
        // The connector sub-type is looked up for every key of this type, whatever ConBv the key
        // itself carries.
        EXPECT_EQ(Text(ListingBoard(key).find_child_by_attribute("SubType", "ConBv", "D").child("BoardInfo").child("BoardName")),
                  "ORVAN-7402-MULTI-8-D");
        pugi::xml_document base, con;
        ASSERT_TRUE(ResolveShared(base, BaseDefault(key.base)));
        ASSERT_TRUE(ResolveShared(con, ConDefault(key.con)));
        const pugi::xml_node baseCal = base.document_element().child("BaseCal");
        const pugi::xml_node conCal = con.document_element().child("ConCal");
        for (unsigned c = 0; c < kChannels; ++c) {
            const std::string ai = "AI" + std::to_string(c);
            SCOPED_TRACE(ai);
            EXPECT_EQ(kinds(baseCal.child(ai.c_str())), expected);
            // Comparing with channel 0 shows the channels are alike, not that the values are
            // right; the contents of channel 0 are covered by the check of its kinds and by the
            // general calibration test.
            EXPECT_EQ(inner(baseCal.child(ai.c_str())), inner(baseCal.child("AI0"))) << "channel 0's values";
            EXPECT_TRUE(base.document_element().child("SelfCal").child(ai.c_str()).child("ADC"));
            EXPECT_FALSE(inner(conCal.child(ai.c_str())).empty());
            EXPECT_EQ(inner(conCal.child(ai.c_str())), inner(conCal.child("AI0")));
        }
        for (const pugi::xml_node section : {baseCal, base.document_element().child("SelfCal"), conCal})
            EXPECT_FALSE(section.child(("AI" + std::to_string(kChannels)).c_str())) << section.name();
    }
    // Counts KEY entries, so a new key of this type, including a feature-set variant, changes the
    // number.
    EXPECT_EQ(models, 3);
}

// A model with filter nodes has one for each low- or high-pass value its
// modes offer (the node's ID is the code its front end gets, and no value
// has two nodes), and each of those items names a default, so the channel
// holds a value to look up. A filter item with a default always has its
// nodes; the models whose AI update takes no filter value from the channel
// keep their items without either (the setters answer "not used").
TEST(BoardCatalogue, FilterNodesCoverEveryOfferedFilterValue)
{
    static const std::regex id("ID[0-9]+");
    // "Off" and numbers, as the node lookup compares them.
    const auto same = [](const std::string& a, const std::string& b) {
        const auto off = [](std::string text) {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text == "off";
        };
        // "Off" equals only "Off" in any letter case, and must be handled before the numeric
        // comparison because it isn't a number.
        if (off(a) || off(b))
            return off(a) && off(b);
        // Values compare as numbers, so "1000" matches "1000.0". Text that is neither a number nor
        // "Off" matches nothing, not even itself, and so shows up below as a value without a node.
        return IsNumber(a) && IsNumber(b) && std::stod(a) == std::stod(b);
    };
    std::set<std::string> lists;
    for (const pugi::xml_node board : BoardRoot().child("Listing").children("Board")) {
        const pugi::xml_node general = board.child("General");
        for (const auto& [item, path] : {std::pair<const char*, const char*>{"lpfilter_val", "LPFlt"},
                                         {"hpfilter_val", "HPFlt"}}) {
            const pugi::xml_node nodes = general.child("Variable").child(path);
            // The base model is part of the label because several entries share a board name, such
            // as the three 7402-MULTI entries in the expected set.
            const std::string list = std::string(board.attribute("BoardName").value()) + " " +
                                     board.attribute("BaseModel").value() + " " + path;
            SCOPED_TRACE(list);
            if (nodes) {
                lists.insert(list);
                for (const pugi::xml_node node : nodes.children()) {
                    EXPECT_TRUE(std::regex_match(node.name(), id)) << node.name();
                    // Comparing a node with its later siblings covers each pair once and never
                    // compares the node with itself.
                    for (pugi::xml_node other = node.next_sibling(); other; other = other.next_sibling())
                        EXPECT_FALSE(same(Text(node), Text(other))) << Text(node) << " has two nodes";
                }
            }
            for (const pugi::xml_node mode : general.child("ChannelProperties").child("AI").children("Mode")) {
                const pugi::xml_node values = mode.child(item);
                if (!values)
                    continue;
                // Works in both directions: a default without nodes fails, and so do nodes without
                // a default. Without nodes there is nothing to match the offered values against,
                // hence the skip that follows.
                EXPECT_EQ(static_cast<bool>(values.attribute("Default")), static_cast<bool>(nodes))
                    << mode.attribute("Mode").value();
                if (!nodes)
                    continue;
                for (const pugi::xml_node value : values.children()) {
                    bool found = false;
                    for (const pugi::xml_node node : nodes.children())
                        found = found || same(Text(value), Text(node));
                    EXPECT_TRUE(found) << mode.attribute("Mode").value() << " " << Text(value);
                }
            }
        }
    }
    // The 5202-dLV, 3100-dLV, power and development boards have filter
    // items but no nodes: their updates read no filter value.
    const std::set<std::string> expected = {
        "3120-LV 02000001 LPFlt",    "3103-LV 02000002 LPFlt",    "3120-ACC 02000006 LPFlt",
        "3120-ACC 02000006 HPFlt",   "7402-MULTI 02000003 LPFlt", "7402-MULTI 02000004 LPFlt",
        "7402-MULTI 02105202 LPFlt", "7402-dACC 020D5202 LPFlt",  "7402-dACC 020D5202 HPFlt",
        "5216-dACC 020D5216 LPFlt",  "5216-dACC 020D5216 HPFlt",  "7402-dSTG 020E5202 LPFlt",
        "7400-dSTG 020E7400 LPFlt",  "7402-V 02005202 LPFlt"};
    // The exact set guards against a filter list that disappears, which the loop would accept
    // silently if the defaults went with it. A model that gains filter nodes has to be added here.
    EXPECT_EQ(lists, expected);
}

// Every feature set a model's feature list can give (one value of each
// feature, the bits outside a feature's mask left out) is a KEY of the model
// and has a base sub-type, so a board whose feature set is changed is still
// found in the listing when it starts again.
TEST(BoardCatalogue, EveryFeatureSetOfAFeatureListHasAKeyAndASubType)
{
    unsigned models = 0;
    for (const pugi::xml_node board : BoardRoot().child("Listing").children("Board")) {
        const pugi::xml_node list = board.child("General").child("BoardInfo").child("FeatureList");
        if (!list.child("FeatureItem"))
            continue;
        ++models;
        SCOPED_TRACE(board.attribute("BoardName").value());
        // Starts with the single value 0 so that the first feature has something to be combined
        // with.
        std::set<unsigned long> sets = {0};
        for (const pugi::xml_node item : list.children("FeatureItem")) {
            const unsigned long mask = std::stoul(item.attribute("Mask").value(), nullptr, 16);
            std::set<unsigned long> next;
            // Builds all combinations feature by feature. With mask 0F and values 1 and 2, then
            // mask F0 and values 10 and 20 (all hexadecimal), the set grows from {0} to {1, 2} and
            // then to {11, 12, 21, 22}.
            for (const unsigned long set : sets)
                for (const pugi::xml_node value : item.children("FeatureValue"))
                    next.insert(set | (std::stoul(value.attribute("Value").value(), nullptr, 16) & mask));
            // Replaces the old set instead of merging with it, since a combination must carry one
            // value of every feature; partial ones are dropped.
            sets = next;
        }
        for (const unsigned long set : sets) {
            char text[16];
            // The listing attribute is matched as text, so the number is padded and written in
            // upper case: 21 becomes "00000021".
            std::snprintf(text, sizeof text, "%08lX", set);
            SCOPED_TRACE(text);
            const std::map<std::string, std::string> values = {
                {"t", board.attribute("BoardName").value()}, {"b", board.attribute("BaseModel").value()}, {"s", text}};
            EXPECT_TRUE(SelectOne(BoardRoot().child("Key2Name"), "KEY[Type=$t and @BaseModel=$b and @FeatureSet=$s]", values));
            // A sub-type with a BaseVersion is taken as one of the base board; the condition keeps
            // sub-types without that attribute, or with an empty one, from satisfying the check.
            EXPECT_TRUE(SelectOne(board, "SubType[@BaseVersion != '' and @FeatureSet=$s]", values));
        }
    }
    // Pins how many entries have a feature list, so the checks above can't fall away unnoticed
    // when an element is renamed.
    EXPECT_EQ(models, 2u);
}

// A mode that describes an IIR low-pass gives its type, order and
// corner band, each with a default the channel defaults take; the orders
// fit the filter's four second-order stages. The power boards' modes list
// IIR types without orders or defaults (the acquisition plug-in does not
// take these boards); they are left out here.
TEST(BoardCatalogue, IirLowPassModesAreComplete)
{
    std::set<std::string> complete, incomplete;
    for (const pugi::xml_node board : BoardRoot().child("Listing").children("Board"))
        for (const pugi::xml_node mode : board.child("General").child("ChannelProperties").child("AI").children("Mode")) {
            const pugi::xml_node types = mode.child("iirfilter_type");
            if (!types)
                continue;
            const std::string name = std::string(board.attribute("BoardName").value()) + " " + mode.attribute("Mode").value();
            // Only a mode lacking both the orders and the default type is set aside. One that
            // lacks just one of them goes on as complete and fails below, so a half-written
            // description isn't overlooked.
            if (!mode.child("iirfilter_order") && !types.attribute("Default")) {
                incomplete.insert(name);
                continue;
            }
            complete.insert(name);
            SCOPED_TRACE(name);
            for (const pugi::xml_node type : types.children())
                EXPECT_TRUE(Text(type) == "Bessel" || Text(type) == "Butterworth") << Text(type);
            const pugi::xml_node orders = mode.child("iirfilter_order");
            ASSERT_TRUE(orders);
            for (const pugi::xml_node order : orders.children()) {
                ASSERT_TRUE(IsDecimal(Text(order))) << Text(order);
                EXPECT_GE(std::stoi(Text(order)), 1);
                // Four second-order stages give at most order 4 x 2 = 8.
                EXPECT_LE(std::stoi(Text(order)), 8);
            }
            const pugi::xml_node values = mode.child("iirfilter_val");
            ASSERT_TRUE(values);
            // Checked before std::stod, which would throw on a missing attribute. The band must
            // then start above 0 and have a width: equal ends fail.
            ASSERT_TRUE(IsNumber(values.attribute("ProgMin").value()) && IsNumber(values.attribute("ProgMax").value()));
            EXPECT_GT(std::stod(values.attribute("ProgMin").value()), 0);
            EXPECT_LT(std::stod(values.attribute("ProgMin").value()), std::stod(values.attribute("ProgMax").value()));
            for (const pugi::xml_node list : {types, orders, values})
                EXPECT_TRUE(IsDecimal(list.attribute("Default").value())) << list.name();
        }
    // The models whose AI update ends with the IIR step.
    EXPECT_EQ(complete, (std::set<std::string>{"3100-dLV Voltage", "3103-LV Voltage", "3120-ACC Voltage",
                                               "3120-LV Voltage", "5202-dLV Voltage", "7402-MULTI Voltage",
                                               "7402-V Voltage", "AVALON-DEV Voltage"}));
    // The space after the board name keeps a longer name with the same beginning from passing as
    // one of the power boards.
    for (const std::string& name : incomplete)
        EXPECT_TRUE(name.rfind("5220-POWER ", 0) == 0 || name.rfind("5210M-POWER ", 0) == 0) << name;
}

TEST(BoardCatalogue, FallbackEntryAndTemplateArePresent)
{
    // The trailing /General makes the query return the General child, so an entry that exists but
    // lacks this part fails as well.
    EXPECT_TRUE(SelectOne(BoardRoot().child("Listing"), "Board[@FamilyName=$f and @BoardName=$t and @BaseModel=$b]/General",
                          {{"f", "ORVAN"}, {"t", "UNKNOWN"}, {"b", "FFFFFFFF"}}));
    const pugi::xml_node properties = BoardRoot().child("PropertyTemplate").child("BoardProperty").child("Properties");
    ASSERT_TRUE(properties);
    const std::string version = properties.attribute("Version").value();
    EXPECT_EQ(version.size(), 5u);
    EXPECT_EQ(version.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // The words allowed before the colon of an import reference. An import from a new context
    // fails until its name is added here.
    const std::set<std::string> contexts = {"Variable", "GlobalUsedListing", "__API", "XMLMergeResult",
                                            "XMLBaseEEProm", "XMLConEEProm", "XMLEnclosureProperty",
                                            "ChannelConfig"};
    const pugi::xpath_node_set imports = BoardRoot().select_nodes("//ImportFrom");
    ASSERT_FALSE(imports.empty());
    for (const pugi::xpath_node& import : imports) {
        const pugi::xml_node node = import.node();
        // An import without a strategy attribute reads as "" and passes.
        EXPECT_STRNE(node.attribute("strategy").value(), "ResolveAlways");
        for (const char* name : {"src", "default-src"}) {
            // Both attributes are optional; an absent one is skipped, a present one must have the
            // form "<context>:<path>", of which only the context is checked.
            const std::string reference = node.attribute(name).value();
            if (reference.empty())
                continue;
            SCOPED_TRACE(reference);
            const auto colon = reference.find(':');
            ASSERT_NE(colon, std::string::npos);
            EXPECT_TRUE(contexts.count(reference.substr(0, colon)));
        }
    }
}

TEST(BoardCatalogue, CataloguePageAndListingNameTheSameIds)
{
    const std::string page = ReadFile(kRoot + "/docs/catalogue.md");
    std::set<std::string> documented;
    std::istringstream lines(page);
    std::string line;
    bool inBoards = false;
    while (std::getline(lines, line)) {
        // Any second-level heading opens or closes the section. "### " lines don't match the
        // prefix, so sub-headings inside "## Boards" leave it open.
        if (line.rfind("## ", 0) == 0)
            inBoards = line == "## Boards";
        if (!inBoards || line.rfind("| ORVAN-", 0) != 0)
            continue;
        // Columns 3 and 4 of a model row: base and connector model ids.
        std::vector<std::string> cells;
        // A row starts with the separator, so cells[0] is the empty text before it and cells[3] is
        // the third column. The size check asks for six cells, meaning at least five columns,
        // before any index is used.
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(cell);
        ASSERT_GT(cells.size(), 5u) << line;
        // The blank between the two cells keeps an id at the end of one from running into an id at
        // the start of the next, which would hide both from the token search.
        for (const std::string& id : Hex8Tokens(cells[3] + " " + cells[4]))
            documented.insert(id);
    }
    std::set<std::string> listed;
    for (const Key& key : Keys()) {
        listed.insert(key.base);
        listed.insert(key.con);
    }
    // Set equality works both ways: an id missing from the page fails just like one the page names
    // without a KEY in the listing.
    EXPECT_EQ(documented, listed);
}

TEST(EnclosureCatalogue, KeysAndOptionTablesAreComplete)
{
    const pugi::xml_document listing = Load(kListings + "EnclosureListing.xml");
    const pugi::xml_node root = listing.document_element();
    EXPECT_TRUE(IsDecimal(Text(root.child("Version"))));
    const pugi::xml_node fallback = root.child("Key2Name").find_child_by_attribute("KEY", "EncName", "01FFFFF0");
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback.child("SystemInfo"));
    // Counts enclosures with 16 user slots other than the fallback entry. The attribute is
    // compared through std::string because two char pointers would compare addresses, not text.
    unsigned starHubEnclosures = 0;
    for (const pugi::xml_node key : root.child("Key2Name").children("KEY")) {
        SCOPED_TRACE(key.attribute("EncName").value());
        EXPECT_TRUE(IsHex8(key.attribute("EncName").value()));
        EXPECT_FALSE(Text(key.child("Name")).empty());
        for (const char* name : {"SubVersion", "UserSlotCnt", "SlotNoOffset", "StarHubSlot"})
            EXPECT_TRUE(IsDecimal(Text(key.child(name)))) << name;
        EXPECT_TRUE(key.child("SystemInfo"));
        if (Text(key.child("UserSlotCnt")) == "16" && key.attribute("EncName").value() != std::string("01FFFFF0"))
            ++starHubEnclosures;
    }
    EXPECT_GE(starHubEnclosures, 1u);
    for (const pugi::xml_node table : root.child("EnclosureOptions").children("Table")) {
        EXPECT_TRUE(IsDecimal(table.attribute("Type").value()));
        EXPECT_TRUE(IsDecimal(table.attribute("Version").value()));
        for (const pugi::xml_node option : table.children("Option")) {
            EXPECT_TRUE(IsDecimal(option.attribute("Value").value()));
            EXPECT_TRUE(IsDecimal(option.attribute("Default").value()));
            for (const pugi::xml_node choice : option.children("Key"))
                EXPECT_TRUE(IsDecimal(choice.attribute("Value").value()));
        }
    }
}

TEST(DemoSystem, BoardsAndEnclosureComeFromTheCatalogue)
{
    const pugi::xml_document demo = Load(kRoot + "/data/demo/vtpxi_api_config.xml");
    const pugi::xml_node simulation = demo.document_element().child("Configuration").child("Simulation");
    EXPECT_EQ(Text(simulation.child("SimulationMode")), "SIMMODE_FORCE");

    const pugi::xml_document enclosures = Load(kListings + "EnclosureListing.xml");
    const pugi::xml_node enclosure = simulation.child("SimulatedEnclosures").child("ID0");
    const std::string encName = enclosure.child("KEY").attribute("EncName").value();
    // The configuration writes ids with "0x", the listing without. Asserting the prefix first also
    // guarantees that substr(2) below stays within the string.
    ASSERT_EQ(encName.rfind("0x", 0), 0u);
    const pugi::xml_node encKey =
        enclosures.document_element().child("Key2Name").find_child_by_attribute("KEY", "EncName", encName.substr(2).c_str());
    ASSERT_TRUE(encKey);
    EXPECT_EQ(Text(encKey.child("UserSlotCnt")), "16");

    std::set<std::string> generations;
    unsigned boards = 0;
    for (const pugi::xml_node board : simulation.child("SimulatedBoards").children()) {
        // Other children of SimulatedBoards aren't boards and must not enter the count.
        if (std::string(board.name()).rfind("ID", 0) != 0)
            continue;
        ++boards;
        SCOPED_TRACE(board.name());
        const std::string base = board.child("KEY").attribute("BaseModel").value();
        const std::string con = board.child("KEY").attribute("ConModel").value();
        ASSERT_EQ(base.rfind("0x", 0), 0u);
        ASSERT_EQ(con.rfind("0x", 0), 0u);
        // Only the two model ids are compared, so among feature-set variants the first KEY is
        // taken. That is enough here, as the family and type read from it lead to the listing
        // entry.
        const pugi::xml_node key = SelectOne(BoardRoot().child("Key2Name"), "KEY[@BaseModel=$b and @ConModel=$c]",
                                             {{"b", base.substr(2)}, {"c", con.substr(2)}});
        ASSERT_TRUE(key) << "no catalogue key for " << base << "/" << con;
        const Key listed{base.substr(2), "", con.substr(2), "", "", Text(key.child("FamilyName")), Text(key.child("Type")), "", ""};
        generations.insert(Text(ListingBoard(listed).child("General").child("BoardInfo").child("Generation")));
        if (const pugi::xml_node file = board.child("CANDataFile")) {
            // The file name is relative to the demo directory. Opening the stream is the existence
            // test; the contents aren't read.
            EXPECT_TRUE(std::ifstream(kRoot + "/data/demo/" + Text(file)).good()) << Text(file);
        }
    }
    EXPECT_GE(boards, 5u);
    // The demo has to include boards of both generations, so swapping boards in the configuration
    // can break this even if every id is valid.
    EXPECT_EQ(generations, (std::set<std::string>{"Avalon", "Cyclone3"}));
}

// The demo enclosure's star-hub slot, as the listing and the configuration
// give it, holds one board, and that board describes a time source and an
// IRIG line the acquisition can choose.
TEST(DemoSystem, TheStarHubSlotHoldsATimingBoard)
{
    const pugi::xml_document demo = Load(kRoot + "/data/demo/vtpxi_api_config.xml");
    const pugi::xml_node simulation = demo.document_element().child("Configuration").child("Simulation");
    const pugi::xml_node key = simulation.child("SimulatedEnclosures").child("ID0").child("KEY");
    const pugi::xml_document enclosures = Load(kListings + "EnclosureListing.xml");
    const pugi::xml_node listed = enclosures.document_element().child("Key2Name").find_child_by_attribute(
        "KEY", "EncName", std::string(key.attribute("EncName").value()).substr(2).c_str());
    ASSERT_TRUE(listed);
    // The configuration repeats these two values from the listing, so a change on one side must be
    // made on the other.
    for (const char* name : {"StarHubSlot", "SlotNoOffset"})
        EXPECT_EQ(Text(key.child(name)), Text(listed.child(name))) << name;
    ASSERT_TRUE(IsDecimal(Text(listed.child("StarHubSlot"))) && IsDecimal(Text(listed.child("SlotNoOffset"))));
    // The board's SlotNumber is counted with the offset removed: a StarHubSlot of 11 with a
    // SlotNoOffset of 1, for example, means slot 10.
    const int position = std::stoi(Text(listed.child("StarHubSlot"))) - std::stoi(Text(listed.child("SlotNoOffset")));
    EXPECT_GE(position, 2) << "slots begin at 2";

    std::vector<pugi::xml_node> inSlot;
    // EncNumber 0 is the enclosure ID0 read above. Slot numbers are compared as text, so a padded
    // "02" wouldn't match 2.
    for (const pugi::xml_node board : simulation.child("SimulatedBoards").children())
        if (std::string(board.name()).rfind("ID", 0) == 0 && Text(board.child("EncNumber")) == "0" &&
            Text(board.child("SlotNumber")) == std::to_string(position))
            inSlot.push_back(board);
    ASSERT_EQ(inSlot.size(), 1u);
    const pugi::xml_node board = inSlot.front().child("KEY");
    const pugi::xml_node catalogueKey =
        SelectOne(BoardRoot().child("Key2Name"), "KEY[@BaseModel=$b and @ConModel=$c]",
                  {{"b", std::string(board.attribute("BaseModel").value()).substr(2)},
                   {"c", std::string(board.attribute("ConModel").value()).substr(2)}});
    ASSERT_TRUE(catalogueKey);
    const Key k{std::string(board.attribute("BaseModel").value()).substr(2), "",
                std::string(board.attribute("ConModel").value()).substr(2), "", "", Text(catalogueKey.child("FamilyName")),
                Text(catalogueKey.child("Type")), "", ""};
    const pugi::xml_node acquisition = ListingBoard(k).child("General").child("AcquisitionProperties");
    const pugi::xml_node sources = acquisition.child("AcqProp").child("Timing").child("TimeSource");
    ASSERT_TRUE(sources);
    std::set<std::string> names;
    for (const pugi::xml_node source : sources.children())
        names.insert(Text(source));
    EXPECT_TRUE(names.count("PPS") && names.count("System")) << Text(catalogueKey.child("DisplayName"));
    for (const char* line : {"IRIG_IO", "AUX"}) {
        const pugi::xml_node source = acquisition.child(line).child("Source");
        // A missing Source or Count reads as 0 and fails; more than one source is needed for there
        // to be a choice.
        EXPECT_GT(source.attribute("Count").as_int(), 1) << line;
        EXPECT_TRUE(acquisition.child(line).child("Inverted")) << line;
    }
}

TEST(FirmwareCatalogue, EveryKeyNamesACatalogueModel)
{
    const pugi::xml_document listing = Load(kListings + "FirmwareListing.xml");
    // Base and connector ids share one set because a firmware KEY may name either kind.
    std::set<std::string> models;
    for (const Key& key : Keys()) {
        models.insert(key.base);
        models.insert(key.con);
    }
    const pugi::xml_node root = listing.document_element();
    ASSERT_TRUE(root.child("KEY"));
    for (const pugi::xml_node key : root.children("KEY")) {
        // The connector model is used when the KEY gives no base model. If both are absent the
        // name is empty and isn't found in the set.
        const std::string model = Text(key.child("BaseModel")).empty() ? Text(key.child("ConModel")) : Text(key.child("BaseModel"));
        SCOPED_TRACE(model);
        EXPECT_TRUE(models.count(model));
        ASSERT_TRUE(key.child("History"));
        for (const pugi::xml_node history : key.children("History"))
            EXPECT_FALSE(Text(history.child("FileName")).empty());
    }
}

// Every History's image lies in data/firmware with the size and byte sum
// the History gives, and its configuration header names the KEY's model
// and the History's revision, so the simulated boards run what was written.
TEST(FirmwareCatalogue, EveryHistorysImageIsShippedAndNamesItsModelAndRevision)
{
    const pugi::xml_document listing = Load(kListings + "FirmwareListing.xml");
    for (const pugi::xml_node key : listing.document_element().children("KEY")) {
        const std::string model = Text(key.child("BaseModel")).empty() ? Text(key.child("ConModel")) : Text(key.child("BaseModel"));
        for (const pugi::xml_node history : key.children("History")) {
            const std::string file = Text(history.child("FileName"));
            SCOPED_TRACE(file);
            // Binary mode keeps the bytes unchanged on platforms that translate line ends, where
            // size and sum would otherwise differ.
            std::ifstream in(kRoot + "/data/firmware/" + file, std::ios::binary);
            ASSERT_TRUE(in) << "shipped";
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The cast in the loop matters because char may be signed: the bytes FF 01 add up to
            // 100 hexadecimal, whereas a signed FF would count as -1. The sum wraps at 32 bits and
            // is then written as eight upper-case digits to match the attribute's text.
            uint32_t sum = 0;
            for (const char byte : bytes)
                sum += static_cast<uint8_t>(byte);
            EXPECT_EQ(std::to_string(bytes.size()), history.attribute("Size").value());
            char checksum[16];
            std::snprintf(checksum, sizeof checksum, "%08X", static_cast<unsigned>(sum));
            EXPECT_EQ(std::string(checksum), history.attribute("Checksum").value());
            EXPECT_EQ(static_cast<uint8_t>(bytes.at(0)), 0xFF) << "the pad a Cyclone3 board is not sent";
            // The header follows the pad byte. Its 25 characters are "ORVAN-FPGA " (11), the model
            // id (8), a blank (1), the revision (4) and the newline (1), so a revision of another
            // length fails.
            EXPECT_EQ(bytes.substr(1, 25), "ORVAN-FPGA " + model + " " + history.attribute("FWRevision").value() + "\n");
        }
    }
}

// Every board of the demo configuration and of the driver host's demo
// topology runs a revision its model's KEY lists, the recommended one
// unless the topology makes it older on purpose.
TEST(FirmwareCatalogue, EveryDemoBoardRunsARevisionItsKeyLists)
{
    const pugi::xml_document listing = Load(kListings + "FirmwareListing.xml");
    // Finds a KEY by base model; those that name a connector model have no BaseModel text and
    // aren't matched. No match gives a null node.
    const auto keyOf = [&](const std::string& model) {
        for (const pugi::xml_node key : listing.document_element().children("KEY"))
            if (Text(key.child("BaseModel")) == model)
                return key;
        return pugi::xml_node();
    };
    // Revisions are compared as numbers, because base 16 accepts the text with or without "0x" and
    // with any padding. Empty text throws and fails the test.
    const auto hex = [](const std::string& text) { return static_cast<unsigned>(std::stoul(text, nullptr, 16)); };
    const auto listed = [&](const pugi::xml_node& key, unsigned revision) {
        for (const pugi::xml_node history : key.children("History"))
            if (hex(history.attribute("FWRevision").value()) == revision)
                return true;
        return false;
    };
    const pugi::xml_document demo = Load(kRoot + "/data/demo/vtpxi_api_config.xml");
    const pugi::xml_node boards = demo.document_element().first_element_by_path("Configuration/Simulation/SimulatedBoards");
    int seen = 0;
    for (const pugi::xml_node board : boards.children()) {
        if (!board.child("KEY"))
            continue;
        const std::string model = std::string(board.child("KEY").attribute("BaseModel").value()).substr(2);
        SCOPED_TRACE("configuration " + model);
        const pugi::xml_node key = keyOf(model);
        ASSERT_TRUE(key);
        // The FWRevision child of the KEY itself is the recommended revision, as opposed to the
        // FWRevision attributes of its History entries.
        EXPECT_EQ(hex(Text(board.child("FWRevision"))), hex(Text(key.child("FWRevision")))) << "current";
        ++seen;
    }
    EXPECT_EQ(seen, 7);
    const pugi::xml_document topology = Load(kRoot + "/data/demo/orvand_topology.xml");
    int older = 0;
    for (const pugi::xml_node board : topology.document_element().children("Board")) {
        char model[16];
        // Brings the topology's model number into the listing's form, eight upper-case digits,
        // since keyOf compares text.
        std::snprintf(model, sizeof model, "%08X", hex(board.attribute("model").value()));
        SCOPED_TRACE(std::string("topology ") + model);
        const pugi::xml_node key = keyOf(model);
        ASSERT_TRUE(key);
        const unsigned runs = hex(board.attribute("firmware").value());
        // Unlike the configuration's boards, these may run any listed revision; the ones behind
        // the recommended revision are counted so that exactly the intended number stays outdated.
        EXPECT_TRUE(listed(key, runs));
        if (runs < hex(Text(key.child("FWRevision"))))
            ++older;
    }
    EXPECT_EQ(older, 2) << "the 3120-LV and the 5202-dLV are offered an update";
}

} // namespace

