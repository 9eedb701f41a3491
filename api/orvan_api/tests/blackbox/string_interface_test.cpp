// The string and XML interface as a client sees it, before any board exists.

#include "api_process.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Resumes the search one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". Callers pass tag openings such as "<item ", which cannot overlap themselves.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Both helpers take an xml flag that switches between the two call families, so a table of cases
// can be driven through either grammar with the same checks.
class StringInterfaceTest : public ApiProcessTest {
protected:
    // A string get with a buffer of the needed size; rc receives the code.
    std::string Get(const std::string& target, const std::string& item, int& rc, bool xml = false)
    {
        // Starts at -1 so that a length call that writes nothing still leads to a valid one-byte
        // buffer below: anything not above 0 counts as length 0.
        int length = -1;
        const int lenRc = xml ? api.VantGetParamXML_strLEN(target.c_str(), item.c_str(), &length)
                              : api.VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &length);
        // Exactly the reported length plus the terminator, so a length call that answers too
        // little makes the get itself fail. The '#' fill contains no zero, so the returned string
        // ends where the library wrote its own.
        std::vector<char> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, '#');
        // The XML calls take writable char pointers, which the const arguments cannot give, hence
        // the local copies.
        std::string t = target, i = item;
        rc = xml ? api.VantGetParamXML_str(t.data(), i.data(), buffer.data(), static_cast<uint32_t>(buffer.size()))
                 : api.VantGetParamStruct_str(t.c_str(), i.c_str(), buffer.data(), buffer.size());
        // Every read through this helper also checks that the length call and the get answer the
        // same code, for successes and refusals alike. The caller's rc is that of the get.
        EXPECT_EQ(lenRc, rc) << target << " " << item;
        return std::string(buffer.data());
    }

    // For reads that must succeed. A failure is recorded but not fatal, so the test goes on with
    // whatever text came back.
    std::string Get(const std::string& target, const std::string& item)
    {
        int rc = -1;
        std::string value = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return value;
    }

    int Set(const std::string& target, const std::string& item, const std::string& value, bool xml = false)
    {
        std::string t = target, i = item, v = value;
        return xml ? api.VantSetParamXML_str(t.data(), i.data(), v.data())
                   : api.VantSetParamStruct_str(t.data(), i.data(), v.data());
    }
};

} // namespace

// The length call excludes the terminator, so a buffer of just that length is one byte short. For
// a version of 8 characters, size 8 is refused with 230001 and size 9 succeeds.
TEST_F(StringInterfaceTest, CopyRuleTogetherWithTheLengthCall)
{
    int length = -1;
    // Fatal checks, because the length sizes the buffer and every size passed below.
    ASSERT_EQ(api.VantGetParamStruct_strLEN("driver/api", "version", &length), 0);
    ASSERT_GT(length, 0);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 'x');
    // Ends the 'x' fill so that it can be copied as a string and compared after the refused call;
    // even a partial copy would show.
    buffer.back() = '\0';
    const std::string before(buffer.data());
    char target[] = "driver/api";
    char item[] = "version";
    EXPECT_EQ(api.VantGetParamStruct_str(target, item, buffer.data(), static_cast<size_t>(length)), 230001);
    EXPECT_EQ(std::string(buffer.data()), before);  // left untouched
    ASSERT_EQ(api.VantGetParamStruct_str(target, item, buffer.data(), static_cast<size_t>(length) + 1), 0);
    const std::string version(buffer.data());
    EXPECT_EQ(version.size(), static_cast<size_t>(length));
    // Four dot-separated numbers, the last one with two digits.
    int a = -1, b = -1, c = -1;
    // Room for two digits and the terminator. The last number is scanned as text because its
    // leading zero counts: "05" has the required length 2, while "5" would fail.
    char last[3] = {};
    EXPECT_EQ(std::sscanf(version.c_str(), "%d.%d.%d.%2[0-9]", &a, &b, &c, last), 4) << version;
    EXPECT_EQ(std::strlen(last), 2u) << version;

    // The extended texts are built from the same version.
    EXPECT_EQ(Get("driver/api", "versionex").rfind(version + " (", 0), 0u);
    EXPECT_NE(Get("driver/api", "versionrevision").find(" ["), std::string::npos);
    // The comment describes the build on one line: the library and its
    // version, the revision and the time of the build information.
    const std::string comment = Get("driver/api", "comment");
    EXPECT_EQ(comment.find_first_of("\r\n"), std::string::npos) << comment;
    // Calling rfind with position 0 tests for a prefix: it can match only at the start of the
    // text.
    EXPECT_EQ(comment.rfind("VANTELIS ORVAN application library " + version + " revision ", 0), 0u) << comment;
    const std::string versionex = Get("driver/api", "versionex");
    // Takes what follows ") -" in the extended version, three characters on from the match, and
    // expects it after " built " in the comment. A versionex ending in ") -T" thus requires "
    // built T".
    EXPECT_NE(comment.find(" built " + versionex.substr(versionex.find(") -") + 3)), std::string::npos) << comment;
    EXPECT_FALSE(Get("driver/api", "buildtype").empty());
    // The version cannot be set; the read that follows shows that the refused call changed
    // nothing.
    EXPECT_EQ(Set("driver/api", "version", "9.9"), 100010);
    EXPECT_EQ(Get("driver/api", "version"), version);
}

TEST_F(StringInterfaceTest, ConfigurationStoreThroughItsTargets)
{
    // The standard allows hardware_concurrency to answer 0 when the count is unknown; the expected
    // default pool size is then 1.
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_EQ(Get("driver/api/config/Thread", "PoolSize"), std::to_string(processors ? processors : 1));
    // Target and item are matched without regard to case.
    EXPECT_EQ(Get("Driver/Api/Config/thread", "enabled"), "false");
    EXPECT_EQ(Get("driver/api/config/simulation", "mode"), "SIMMODE_NORMAL");

    // A missing key answers 610000 with an emptied result.
    char target[] = "driver/api/config/Thread";
    char item[] = "NoSuchKey";
    // Filled beforehand so that the emptying is visible. This differs from the too-short buffer,
    // which the library leaves as it was.
    char buffer[16] = "previous";
    EXPECT_EQ(api.VantGetParamStruct_str(target, item, buffer, sizeof buffer), 610000);
    EXPECT_STREQ(buffer, "");
    int rc = 0;
    // The group belongs in the target: written into the item, even an existing key is not found.
    EXPECT_EQ(Get("driver/api/config", "Thread/PoolSize", rc), "");
    EXPECT_EQ(rc, 610000);
    EXPECT_EQ(Set("driver/api/config/Thread", "NoSuchKey", "1"), 610000);

    // Values are stored as given and read back, whatever the key's type.
    const struct {
        const char* target;
        const char* item;
        const char* value;
    } sets[] = {
        {"driver/api/config/Thread", "PoolSize", "3"},
        {"driver/api/config/THREAD", "Enabled", "yes"},
        {"driver/api/config/simulation", "mode", "SIMMODE_FORCE"},
        {"driver/api/config/exclusive_lock", "custom_path", "/some/folder"},
        {"driver/api/config/Thread", "PoolSize", "abc"},
    };
    // The order matters for the listing checked afterwards: PoolSize is set twice and must end as
    // "abc", which an int key accepts, and mode must end as SIMMODE_FORCE.
    for (const auto& s : sets) {
        EXPECT_EQ(Set(s.target, s.item, s.value), 0) << s.item;
        EXPECT_EQ(Get(s.target, s.item), s.value) << s.item;
    }

    // The listing is XML holding every key with its type and value, on one line.
    const std::string listing = Get("driver/api/config", "Listing");
    EXPECT_EQ(listing.rfind("<driver><api><config>", 0), 0u) << listing;
    EXPECT_NE(listing.find("<Thread><item name=\"PoolSize\" type=\"int\">abc</item></Thread>"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("<item name=\"mode\" type=\"ApiSimulationMode\">SIMMODE_FORCE</item>"), std::string::npos)
        << listing;
    EXPECT_EQ(Count(listing, "<item "), 9u);
    EXPECT_EQ(listing.find('\n'), std::string::npos);
    // The group of the target plays no role for the documents.
    EXPECT_EQ(Get("driver/api/config/Thread", "Listing"), listing);
    // The definition names the same nine keys without values, so each item closes itself and no
    // "</item>" occurs.
    const std::string definition = Get("driver/api/config", "Definition");
    EXPECT_NE(definition.find("<Thread><item name=\"PoolSize\" type=\"int\"/></Thread>"), std::string::npos)
        << definition;
    EXPECT_EQ(Count(definition, "<item "), 9u);
    EXPECT_EQ(Count(definition, "</item>"), 0u);
    EXPECT_EQ(Set("driver/api/config", "Definition", "<x/>"), 774);
    EXPECT_EQ(Set("driver/api/config", "Listing", "<x/>"), 774);
}

TEST_F(StringInterfaceTest, LogItemsAndTheirVocabularies)
{
    // These defaults are read before any set; the table below builds on them.
    EXPECT_EQ(Get("driver/api", "loglevel"), "LogOff");
    EXPECT_EQ(Get("driver/api", "logtype"), "normal");
    EXPECT_EQ(Get("driver/api", "logappend"), "append");

    // The rows run in order on one shared state, and reads is the answer after the row's set. A
    // refused row therefore repeats the earlier value: "nonsense" gives 100007 and the level still
    // reads LogDeveloperDebug. Accepted names read back in the table's spelling, so "logonwarning"
    // becomes "LogOnWarning".
    const struct {
        const char* item;
        const char* value;
        int rc;
        const char* reads;
    } cases[] = {
        {"loglevel", "logonwarning", 0, "LogOnWarning"},
        {"LOGLEVEL", "LogDeveloperDebug", 0, "LogDeveloperDebug"},
        {"loglevel", "nonsense", 100007, "LogDeveloperDebug"},
        {"loglevel", "", 100007, "LogDeveloperDebug"},
        // Any name of the table is accepted; its value becomes the level.
        {"loglevel", "overwrite", 0, ""},
        {"loglevel", "normal", 0, ""},
        {"loglevel", "LogOff", 0, "LogOff"},
        {"logtype", "LogOff", 100007, "normal"},
        {"logtype", "CrashSafe", 0, "crashsafe"},
        {"logtype", "failsafe", 0, "failsafe"},
        {"logappend", "normal", 100007, "append"},
        {"logappend", "Overwrite", 0, "overwrite"},
        {"logappend", "APPEND", 0, "append"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Set("driver/api", c.item, c.value), c.rc) << c.item << " " << c.value;
        // Read after refused sets as well, which shows that they leave the setting alone. The
        // empty text expected after "overwrite" and "normal" is a successful answer, since this
        // helper requires code 0.
        EXPECT_EQ(Get("driver/api", c.item), c.reads) << c.item << " " << c.value;
    }
    // The file-name items accept any name, the empty one included.
    EXPECT_EQ(Set("driver/api", "logfilelocation", ""), 0);
    EXPECT_EQ(Set("driver/api", "cmdlogfilelocation", "VantOrvan.log"), 0);
}

TEST_F(StringInterfaceTest, GrammarAndItemRefusals)
{
    const struct {
        const char* target;
        const char* item;
        int rc;
    } cases[] = {
        {"", "version", 100007},
        {"nosuchroot", "version", 100008},
        {"driver/nosuch", "version", 100008},
        {"driver/api", "nosuchitem", 100008},
        {"driver/api/config/x1", "PoolSize", 100008},
        {"BoardId0", "boardname", 256},
        {"BoardId0/AI0", "range", 256},
        {"boardid3/acqprop", "samplerate", 256},
        {"EnclosureId0", "name", 100023},
        {"BoardIdAll/AIall", "no-such-item", 120112},
        {"system", "EnclosureCount", 100010},
        {"driver/api/OrvanSystemSim", "<chip board='0' address='0x48' clock='0x10000'/>", 100010},
        {"driver/api/OrvanSystemSim", "<chip board='0' address='0x48'/>", 100010},
    };
    // Each refusal must give an empty text and the row's code. The helper already compares the
    // codes of both calls; the direct length call adds that the length is reset from -1 to 0.
    for (const auto& c : cases) {
        int rc = 0;
        EXPECT_EQ(Get(c.target, c.item, rc), "") << c.target << " " << c.item;
        EXPECT_EQ(rc, c.rc) << c.target << " " << c.item;
        int length = -1;
        EXPECT_EQ(api.VantGetParamStruct_strLEN(c.target, c.item, &length), c.rc);
        EXPECT_EQ(length, 0) << c.target << " " << c.item;
    }
    EXPECT_EQ(Get("system", "BoardCount"), "0");
    EXPECT_EQ(Set("system", "BoardCount", "3"), 100010);
    // Without boards the all-boards list is empty: no setter runs.
    EXPECT_EQ(Set("BoardIdAll", "boardname", "x"), 0);
    // A single board that does not exist is refused, unlike the all-boards target above, which
    // succeeds with nothing to do.
    EXPECT_EQ(Set("BoardId0", "boardname", "x"), 256);
}

TEST_F(StringInterfaceTest, XmlCallsBeforeBoardsAndEnclosuresExist)
{
    // Some targets the string calls accept are refused here: "driver/api" and "BoardIdAll" both
    // answer 100008 in the XML grammar.
    const struct {
        const char* target;
        const char* item;
        int rc;
    } cases[] = {
        {"BoardId0/baseeeprom", "BoardInfo/SerialNumber", 256},
        {"BoardId0/boardproperties/AcqProp", "*", 256},
        {"BoardId0/aitedsex0", "*", 256},
        {"EnclosureId0/encproperties", "*", 100023},
        {"driver/api", "version", 100008},
        {"BoardIdAll/baseeeprom", "*", 100008},
        {"", "*", 100007},
    };
    for (const auto& c : cases) {
        int rc = 0;
        EXPECT_EQ(Get(c.target, c.item, rc, true), "") << c.target;
        EXPECT_EQ(rc, c.rc) << c.target;
        // The set must be refused with the same code as the get, so one column serves both
        // directions.
        EXPECT_EQ(Set(c.target, c.item, "1", true), c.rc) << c.target;
    }
    char target[] = "BoardId0/baseeeprom";
    char var[8] = "x";
    // Null arguments are refused before the board is looked up: the same target with a valid item
    // answers 256 in the table above, not 100007.
    EXPECT_EQ(api.VantGetParamXML_str(target, nullptr, var, sizeof var), 100007);
    EXPECT_EQ(api.VantSetParamXML_str(target, nullptr, var), 100007);
    EXPECT_EQ(api.VantSetParamXML_str(target, var, nullptr), 100007);
    int length = 0;
    EXPECT_EQ(api.VantGetParamXML_strLEN(target, nullptr, &length), 100007);
}

TEST_F(StringInterfaceTest, SystemVersionsDocument)
{
    const std::string text = Get("driver/api", "SystemVersions");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><Versions><ID0 ", 0), 0u) << text;
    EXPECT_NE(text.find("Version=\"" + Get("driver/api", "version") + "\""), std::string::npos) << text;
    // The library names its own file, not the test program.
    const size_t path = text.find("FilePath=\"");
    // Fatal, because the substring below computes its offsets from this position.
    ASSERT_NE(path, std::string::npos) << text;
    // The searched text FilePath=" is 10 characters long, so the value starts at path + 10 and
    // runs to the next quote. With path at 40 and the closing quote at 70, it starts at 50 and has
    // 20 characters.
    const std::string filePath = text.substr(path + 10, text.find('"', path + 10) - path - 10);
    EXPECT_NE(filePath.find("libvtpxi_api.so"), std::string::npos) << filePath;
    EXPECT_NE(text.find("<ID1 "), std::string::npos) << text;
    // The enclosure filter's entry: in simulation no filter is asked and its
    // version is "Unknown"; its document has no second entry.
    EXPECT_NE(text.find("<ID2 Description=\"VANT2Enclosure Access\" FileName=\"vtencdrv.sys\" FilePath=\"\" "
                        "Version=\"Unknown\"/><ID4 "),
              std::string::npos)
        << text;
    // The match above only shows ID4 directly after ID2; this one rules out an ID3 anywhere in the
    // document.
    EXPECT_EQ(text.find("<ID3 "), std::string::npos) << text;
    EXPECT_NE(text.find("<ID7 FileName=\"TedsListing.xml\"/></Versions>"), std::string::npos) << text;
    // An empty version here is a successful answer, as the helper also requires code 0.
    EXPECT_EQ(Get("driver/sys", "version"), "");
}
