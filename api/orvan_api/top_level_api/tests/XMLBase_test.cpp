/*
 * Checks the XML helpers that load, save and place documents, and those that find and change
 * nodes. The file tests work on real files in a fresh temporary folder, which also stands in for
 * the common documents folder through an environment variable, so the log folder ends up inside
 * it. Saved files are mostly read back through OpenXML, so a fault there shows up in the save
 * tests too. The node tests need no files and use a document parsed from text.
 */
#include "XMLBase.h"

#include "ApiErrorCodes.h"
#include "FilePaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private common documents folder for the test.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = fs::temp_directory_path().string() + "/xmlbase_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer, and pattern holds
        // the real folder name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        const char* previous = std::getenv("ORVAN_COMMON_DOCUMENTS");
        // The value is copied before setenv, which may invalidate the pointer from getenv.
        if (previous)
            saved = previous;
        // Tells a variable that was unset from one set to an empty string, so TearDown can restore
        // either state.
        hadPrevious = previous != nullptr;
        setenv("ORVAN_COMMON_DOCUMENTS", root.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadPrevious)
            setenv("ORVAN_COMMON_DOCUMENTS", saved.c_str(), 1);
        else
            unsetenv("ORVAN_COMMON_DOCUMENTS");
        // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static pugi::xml_document Sample()
    {
        pugi::xml_document document;
        document.append_child("Manifest").append_child("Version").text() = "1";
        return document;
    }

    fs::path root;
    std::string saved;
    bool hadPrevious = false;
};

} // namespace

TEST_F(XmlFileTest, OpenXmlLoadsOrAnswersNull)
{
    EXPECT_EQ(OpenXML(""), nullptr);
    EXPECT_EQ(OpenXML((root / "missing.xml").string()), nullptr);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // OpenXML reads it. The closing tag does not match the open b element, which makes the
    // document malformed.
    std::ofstream(root / "bad.xml") << "<a><b></a>";
    EXPECT_EQ(OpenXML((root / "bad.xml").string()), nullptr);
    std::ofstream(root / "good.xml") << "<a><b>x</b></a>";
    const auto document = OpenXML((root / "good.xml").string());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(xpugi::node_text(document->child("a").child("b")), "x");
}

TEST_F(XmlFileTest, SavedFilesKeepTheProcessPermissions)
{
    // The mask is fixed so that the expected mode does not depend on the environment: 0666 without
    // 022 is 0644. It belongs to the whole process and is therefore put back below.
    const mode_t previous = umask(022);
    const fs::path path = root / "saved.xml";
    const auto document = Sample();
    ASSERT_TRUE(SaveXML(document, path.string()));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    umask(previous);

    const auto loaded = OpenXML(path.string());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(xpugi::node_text(loaded->child("Manifest").child("Version")), "1");
    // Missing parent folders are not created; the save just reports failure.
    EXPECT_FALSE(SaveXML(document, (root / "no/such/folder/x.xml").string()));
    EXPECT_FALSE(SaveXML(document, ""));

    // Saving again replaces the file; a save that cannot complete leaves no
    // partial file behind.
    pugi::xml_document other;
    other.append_child("Other");
    ASSERT_TRUE(SaveXML(other, path.string()));
    EXPECT_TRUE(OpenXML(path.string())->child("Other"));
    // A folder already holding the target name makes the save fail, and it must survive the
    // attempt.
    fs::create_directory(root / "a_folder");
    EXPECT_FALSE(SaveXML(document, (root / "a_folder").string()));
    EXPECT_TRUE(fs::is_directory(root / "a_folder"));
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

    const fs::path ofNode = root / "of_node.xml";
    // Passing an inner node still writes the whole document it belongs to, hence the check for
    // Manifest above Version.
    ASSERT_TRUE(SaveXMLOfNode(document.child("Manifest").child("Version"), ofNode.string()));
    const auto whole = OpenXML(ofNode.string());
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->child("Manifest").child("Version"));
    EXPECT_FALSE(SaveXMLOfNode(pugi::xml_node(), ofNode.string()));
}

TEST_F(XmlFileTest, StoreXmlPlacesAndNamesTheFile)
{
    std::string logs;
    ASSERT_EQ(GetLogFilesFolder(logs), 0);
    EXPECT_EQ(fs::path(logs), root / "Vantelis/Orvan/LogFiles");
    EXPECT_TRUE(fs::is_directory(logs));

    // A bare name goes to the log folder, and one with a folder stays where it points. An xml
    // extension is kept in any case, a missing one is added, and another one is replaced.
    const struct {
        std::string name;
        fs::path expected;
    } cases[] = {
        {"API.DLL.Manifest.XML", root / "Vantelis/Orvan/LogFiles/API.DLL.Manifest.XML"},
        {"plain", root / "Vantelis/Orvan/LogFiles/plain.xml"},
        {"report.txt", root / "Vantelis/Orvan/LogFiles/report.xml"},
        {(root / "own.Xml").string(), root / "own.Xml"},
        {(root / "own.log").string(), root / "own.xml"},
    };
    const auto document = Sample();
    for (const auto& c : cases) {
        EXPECT_EQ(StoreXML(document, c.name), 0) << c.name;
        EXPECT_TRUE(fs::is_regular_file(c.expected)) << c.name;
    }
    EXPECT_FALSE(fs::exists(root / "Vantelis/Orvan/LogFiles/report.txt"));

    // An empty document, an empty name and a null document all count as success but write nothing.
    // Entries are counted because a stray file could have any name.
    const size_t before = std::distance(fs::directory_iterator(logs), fs::directory_iterator());
    EXPECT_EQ(StoreXML(pugi::xml_document(), "empty.xml"), 0);
    EXPECT_EQ(StoreXML(document, ""), 0);
    EXPECT_EQ(StoreXML(xpugi::shared_document(), "null.xml"), 0);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(logs), fs::directory_iterator())), before);
    EXPECT_EQ(StoreXML(document, (root / "missing/dir/x.xml").string()), ERR_INTERNAL_ERROR);
}

TEST(XmlNodeHelpersTest, FindChildNodeBuildsItsExpression)
{
    pugi::xml_document document;
    // The two KEY elements differ only in ConModel, so finding the second one requires both
    // attributes to match.
    ASSERT_TRUE(document.load_string("<r><KEY BaseModel='1' ConModel='2'/><KEY BaseModel='1' ConModel='3'/>"
                                     "<Other q=\"it's\"/></r>"));
    const pugi::xml_node r = document.child("r");
    const XmlAttributeList second = {{"BaseModel", "1"}, {"ConModel", "3"}};
    EXPECT_EQ(FindChildNode(r, "KEY", &second), r.child("KEY").next_sibling("KEY"));
    // The apostrophe would end a single-quoted XPath literal, so the expression has to be built
    // with this value in mind.
    const XmlAttributeList quoted = {{"q", "it's"}};
    // An empty name matches any element, leaving the attributes to decide; without attributes the
    // first child is returned.
    EXPECT_EQ(FindChildNode(r, "", &quoted), r.child("Other"));
    EXPECT_EQ(FindChildNode(r, ""), r.first_child());
    // The name is used as an XPath expression, so a predicate works in it, and positions count
    // from 1.
    EXPECT_EQ(FindChildNode(r, "KEY[2]"), r.child("KEY").next_sibling("KEY"));
    const XmlAttributeList none = {{"BaseModel", "9"}};
    EXPECT_FALSE(FindChildNode(r, "KEY", &none));
    EXPECT_FALSE(FindChildNode(pugi::xml_node(), "KEY"));
    // An overlong expression gives an empty node, whereas a malformed one throws, which callers
    // passing their own text must expect.
    EXPECT_FALSE(FindChildNode(r, "KEY[@BaseModel='" + std::string(1100, '1') + "']"));
    EXPECT_THROW(FindChildNode(r, "KEY[["), pugi::xpath_exception);

    EXPECT_EQ(SelectSingleNode(r, "Other"), r.child("Other"));
    EXPECT_FALSE(SelectSingleNode(pugi::xml_node(), "Other"));
    // The element is no longer called Other after this, so the lookups by that name have to come
    // first.
    EXPECT_STREQ(SetNodeName(r.child("Other"), "Renamed").name(), "Renamed");
    EXPECT_TRUE(SetOrAddAttribute(r, "a", "1"));
    // Setting an existing attribute changes its value, so reading it gives the second value and
    // not the first.
    EXPECT_TRUE(SetOrAddAttribute(r, "a", "2"));
    EXPECT_EQ(xpugi::get_attribute(r, "a"), "2");
    EXPECT_FALSE(SetOrAddAttribute(pugi::xml_node(), "a", "1"));
}
