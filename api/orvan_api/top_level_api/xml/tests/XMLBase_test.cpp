/*
 * Checks the XML helpers in two groups. The file tests use XmlFileTest, which points
 * ORVAN_COMMON_DOCUMENTS at a fresh folder, and follow documents through naming, saving and
 * loading; they compare bytes, permissions and inodes and look for leftover .tmp files. The node
 * tests need no folder: they parse short XML strings and check child lookup, key attributes,
 * version queries, changes to checkpoint elements and document copies. Many cases stand in tables
 * that pair an input with its expected result, so a new case is usually one more row.
 */
#include "XMLBase.h"

#include "ApiErrorCodes.h"
#include "FilePaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private common documents folder for the test.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string and not
        // a literal.
        std::string pattern = fs::temp_directory_path().string() + "/xmlbase_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The pointer leads into the environment and may go stale once setenv changes the
        // variable, so the value is copied before that.
        const char* previous = std::getenv("ORVAN_COMMON_DOCUMENTS");
        if (previous)
            saved = previous;
        // Kept apart from the saved text, because a variable that was set but empty must come back
        // as empty, while one that was not set must be unset again.
        hadPrevious = previous != nullptr;
        setenv("ORVAN_COMMON_DOCUMENTS", root.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadPrevious)
            setenv("ORVAN_COMMON_DOCUMENTS", saved.c_str(), 1);
        else
            unsetenv("ORVAN_COMMON_DOCUMENTS");
        // With an error code, a removal that fails does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Built anew for each call; a pugi::xml_document can be moved out but not copied.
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
    // OpenXML reads it.
    std::ofstream(root / "bad.xml") << "<a><b></a>";
    // Malformed text has to give null. pugixml itself keeps the part of the tree it built before
    // the error, and that part must not reach the caller.
    EXPECT_EQ(OpenXML((root / "bad.xml").string()), nullptr);
    std::ofstream(root / "good.xml") << "<a><b>x</b></a>";
    const auto document = OpenXML((root / "good.xml").string());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(xpugi::node_text(document->child("a").child("b")), "x");
}

TEST_F(XmlFileTest, SavedFilesKeepTheProcessPermissions)
{
    // Fixes the umask so that the expected mode is known: 0666 without the bits of 022 is 0644. A
    // file left with the 0600 that mkstemp gives would fail the check.
    const mode_t previous = umask(022);
    const fs::path path = root / "saved.xml";
    const auto document = Sample();
    ASSERT_TRUE(SaveXML(document, path.string()));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    umask(previous);

    const auto loaded = OpenXML(path.string());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(xpugi::node_text(loaded->child("Manifest").child("Version")), "1");
    // Missing folders are not created for a path that names its own folder.
    EXPECT_FALSE(SaveXML(document, (root / "no/such/folder/x.xml").string()));
    EXPECT_FALSE(SaveXML(document, ""));

    // Saving again replaces the file; a save that cannot complete leaves no
    // partial file behind.
    pugi::xml_document other;
    other.append_child("Other");
    ASSERT_TRUE(SaveXML(other, path.string()));
    EXPECT_TRUE(OpenXML(path.string())->child("Other"));
    // A file cannot take the place of a folder, so this save has to fail and leave the folder
    // standing.
    fs::create_directory(root / "a_folder.xml");
    EXPECT_FALSE(SaveXML(document, (root / "a_folder.xml").string()));
    EXPECT_TRUE(fs::is_directory(root / "a_folder.xml"));
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

    // A node is written with its subtree only, without declaration.
    const fs::path ofNode = root / "of_node.xml";
    ASSERT_TRUE(SaveXMLOfNode(document.child("Manifest").child("Version"), ofNode.string()));
    std::ifstream in(ofNode);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "<Version>1</Version>");
    // Removed so that the check at the end can show that the two refused saves created nothing.
    fs::remove(ofNode);
    EXPECT_FALSE(SaveXMLOfNode(pugi::xml_node(), ofNode.string()));
    EXPECT_FALSE(SaveXMLOfNode(document.child("Manifest"), ""));
    EXPECT_FALSE(fs::exists(ofNode));
}

// A save of the bytes the file already holds leaves the file alone (the
// same inode); any other content replaces it whole, through a new file.
TEST_F(XmlFileTest, SavesReplaceOnlyFilesWhoseBytesDiffer)
{
    const auto document = Sample();
    pugi::xml_document other;
    other.append_child("Other").text() = "2";
    using Save = std::function<bool(const pugi::xml_document&, const std::string&)>;
    // The saving functions are wrapped to one signature so that the same steps run over all of
    // them. For SaveXMLOfNode the first child stands for the document, as both documents here hold
    // a single element and no declaration.
    const struct {
        const char* name;
        Save save;
    } saves[] = {
        {"SaveXML", [](const pugi::xml_document& d, const std::string& p) { return SaveXML(d, p); }},
        {"SaveGeneratedXML", [](const pugi::xml_document& d, const std::string& p) { return SaveGeneratedXML(d, p); }},
        {"SaveGeneratedText",
         [](const pugi::xml_document& d, const std::string& p) { return SaveGeneratedText(GeneratedXMLText(d), p); }},
        {"SaveXMLOfNode",
         [](const pugi::xml_document& d, const std::string& p) { return SaveXMLOfNode(d.first_child(), p); }},
    };
    // lstat gives the inode of a link itself, not of its target. Zero stands for a path that
    // cannot be examined, which is why the first save is checked against it.
    const auto inode = [](const fs::path& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
    };
    const auto text = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.name);
        const fs::path path = root / (std::string(c.name) + ".xml");
        ASSERT_TRUE(c.save(document, path.string()));
        const std::string first = text(path);
        const ino_t written = inode(path);
        ASSERT_NE(written, ino_t{0});

        ASSERT_TRUE(c.save(document, path.string()));
        // The same inode after a second save shows that no new file was put in place of the old
        // one.
        EXPECT_EQ(inode(path), written);
        EXPECT_EQ(text(path), first);

        ASSERT_TRUE(c.save(other, path.string()));
        // A new file made while the old one still exists cannot share its inode number, so a
        // different number tells a replacement from writing over the old file.
        EXPECT_NE(inode(path), written);
        const std::string second = text(path);
        EXPECT_NE(second, first);

        // Bytes that differ only past the document, or within it at the same
        // length, are replaced by the document.
        for (const std::string& stale : {second + " ", std::string(second.size(), 'x')}) {
            // Two kinds of stale content: the document with one blank added, which a comparison of
            // the document's length alone would miss, and a run of x of equal size, which a
            // comparison of sizes alone would miss.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << stale;
            // Taken after the stale bytes are written, so that the comparison below covers the
            // save alone.
            const ino_t before = inode(path);
            ASSERT_TRUE(c.save(other, path.string()));
            EXPECT_EQ(text(path), second);
            EXPECT_NE(inode(path), before);
        }

        // A link at the path is replaced by a file, never written through.
        const fs::path target = root / (std::string(c.name) + "_target");
        // The target holds exactly the bytes about to be saved. A comparison that followed the
        // link would find nothing to do and leave the link in place.
        std::ofstream(target, std::ios::binary) << second;
        fs::remove(path);
        fs::create_symlink(target, path);
        ASSERT_TRUE(c.save(other, path.string()));
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(text(path), second);
    }
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(XmlFileTest, MakeXmlFilePathPlacesAndNamesTheFile)
{
    const fs::path logs = root / "Vantelis/Orvan/LogFiles";
    // A bare name goes to the log folder, while a name with a folder part keeps it, even a
    // relative one. An extension other than xml is replaced, and xml in any case is kept:
    // sub/c.log gives sub/c.xml, a.Xml stays a.Xml.
    const struct {
        std::string name;
        fs::path expected;
    } cases[] = {
        {"dump", logs / "dump.xml"},
        {"dump.txt", logs / "dump.xml"},
        {"a.Xml", logs / "a.Xml"},
        {"/data/b.XML", "/data/b.XML"},
        {"sub/c.log", "sub/c.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeXMLFilePath(c.name), c.expected) << c.name;

    // Bare names and other extensions also when saving directly.
    ASSERT_TRUE(SaveXML(Sample(), "direct.txt"));
    EXPECT_TRUE(fs::is_regular_file(logs / "direct.xml"));
    // The temporary document lives until the end of the full expression, so the node taken from it
    // is valid during the call.
    ASSERT_TRUE(SaveXMLOfNode(Sample().child("Manifest"), "node"));
    EXPECT_TRUE(fs::is_regular_file(logs / "node.xml"));
}

TEST_F(XmlFileTest, StoreXmlWritesUnindentedAndReleasesItsShare)
{
    auto document = xpugi::create_document();
    document->append_child("a").append_child("b").text() = "1";
    // A weak pointer watches the document without holding a share. The caller's share is moved
    // into StoreXML, so the pointer expires once the function and what it calls have let go.
    const std::weak_ptr<pugi::xml_document> watch = document;
    EXPECT_EQ(StoreXML(std::move(document), "stored"), 0);
    EXPECT_TRUE(watch.expired());
    std::ifstream in(root / "Vantelis/Orvan/LogFiles/stored.xml");
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // pugixml adds the declaration when a document has none. Without indentation there are no line
    // breaks, not even at the end.
    EXPECT_EQ(written, "<?xml version=\"1.0\"?><a><b>1</b></a>");
}

TEST_F(XmlFileTest, StoreXmlPlacesAndNamesTheFile)
{
    std::string logs;
    ASSERT_EQ(GetLogFilesFolder(logs), 0);
    EXPECT_EQ(fs::path(logs), root / "Vantelis/Orvan/LogFiles");
    // The folder has to exist after the call that names it; the counts further down walk through
    // it.
    EXPECT_TRUE(fs::is_directory(logs));

    // The same naming rules as for MakeXMLFilePath, here seen in the files that appear on disk.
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
    // The extension is replaced, so no second file may appear under the name as it was given.
    EXPECT_FALSE(fs::exists(root / "Vantelis/Orvan/LogFiles/report.txt"));

    // Counting the entries catches a file under whatever name, not just the names passed below.
    const size_t before = std::distance(fs::directory_iterator(logs), fs::directory_iterator());
    // Having nothing to write is a success: an empty document, an empty name and a null document
    // are answered with 0 and leave no file.
    EXPECT_EQ(StoreXML(pugi::xml_document(), "empty.xml"), 0);
    EXPECT_EQ(StoreXML(document, ""), 0);
    EXPECT_EQ(StoreXML(xpugi::shared_document(), "null.xml"), 0);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(logs), fs::directory_iterator())), before);
    // A real failure, here a folder that does not exist, is told apart from the cases above by its
    // error code.
    EXPECT_EQ(StoreXML(document, (root / "missing/dir/x.xml").string()), ERR_INTERNAL_ERROR);
}

TEST(XmlNodeHelpersTest, FindChildNodeBuildsItsExpression)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<r><KEY BaseModel='1' ConModel='2'/><KEY BaseModel='1' ConModel='3'/>"
                                     "<Other q=\"it's\"/></r>"));
    const pugi::xml_node r = document.child("r");
    // The pairs have to hold together: both KEY elements have BaseModel 1, and only ConModel 3
    // singles out the second.
    const XmlAttributeList second = {{"BaseModel", "1"}, {"ConModel", "3"}};
    EXPECT_EQ(FindChildNode(r, "KEY", &second), r.child("KEY").next_sibling("KEY"));
    // The apostrophe would end an XPath literal in single quotes, so the expression has to quote
    // this value in another way.
    const XmlAttributeList quoted = {{"q", "it's"}};
    EXPECT_EQ(FindChildNode(r, "", &quoted), r.child("Other"));
    // With neither a name nor attributes the first child is the answer.
    EXPECT_EQ(FindChildNode(r, ""), r.first_child());
    // The name becomes part of the XPath expression as it stands, so a position may follow it.
    EXPECT_EQ(FindChildNode(r, "KEY[2]"), r.child("KEY").next_sibling("KEY"));
    // A pair without value is a predicate as it stands.
    const AttribList predicate = {{"BaseModel", "1"}, {"@ConModel > 2", ""}};
    EXPECT_EQ(FindChildNode(r, "KEY", &predicate), r.child("KEY").next_sibling("KEY"));
    // An empty list must not narrow the search, nor leave an empty predicate behind, which XPath
    // would reject.
    const AttribList empty;
    EXPECT_EQ(FindChildNode(r, "KEY", &empty), r.child("KEY"));
    const XmlAttributeList none = {{"BaseModel", "9"}};
    EXPECT_FALSE(FindChildNode(r, "KEY", &none));
    EXPECT_FALSE(FindChildNode(pugi::xml_node(), "KEY"));
    // A very long expression is answered like a miss, with the empty node and without an
    // exception.
    EXPECT_FALSE(FindChildNode(r, "KEY[@BaseModel='" + std::string(1100, '1') + "']"));
    // A malformed expression raises pugixml's exception and so differs from a search that finds
    // nothing.
    EXPECT_THROW(FindChildNode(r, "KEY[["), pugi::xpath_exception);

    EXPECT_EQ(SelectSingleNode(r, "Other"), r.child("Other"));
    EXPECT_FALSE(SelectSingleNode(pugi::xml_node(), "Other"));
    EXPECT_STREQ(SetNodeName(r.child("Other"), "Renamed").name(), "Renamed");
    // The first call adds the attribute and the second overwrites it; both answer true, so the
    // result does not tell which of the two happened.
    EXPECT_TRUE(SetOrAddAttribute(r, "a", "1"));
    EXPECT_TRUE(SetOrAddAttribute(r, "a", "2"));
    EXPECT_EQ(xpugi::get_attribute(r, "a"), "2");
    EXPECT_FALSE(SetOrAddAttribute(pugi::xml_node(), "a", "1"));
}

TEST(XmlNodeHelpersTest, SelectSingleNodeAnswersNodesOnly)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<r><a x='1'/><a x='2'/></r>"));
    const pugi::xml_node r = document.child("r");
    EXPECT_EQ(SelectSingleNode(r, "a[@x='2']"), r.last_child());
    // The expression finds an attribute. The answer is then the empty node, not the element that
    // owns the attribute.
    EXPECT_FALSE(SelectSingleNode(r, "a/@x"));
    EXPECT_FALSE(SelectSingleNode(r, "b"));
    EXPECT_THROW(SelectSingleNode(r, "a[["), pugi::xpath_exception);
}

TEST(XmlNodeHelpersTest, KeyAttributesFollowTheTable)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<r><checkpoint Unit='V' Range='10' Other='x'/><Other Unit='V'/>"
                                     "<SETTING Item='i' Type=' t ' /><RANGE Unit='mA'/>"
                                     "<HardwareCheck TestType='Gain' Target='AI'/><Mode/></r>"));
    const pugi::xml_node r = document.child("r");
    // The element name decides which attributes count: checkpoint gives Range and Unit but leaves
    // out Other, while the element called Other gives nothing although it has a Unit. Values are
    // not trimmed, as " t " shows.
    const struct {
        const char* node;
        AttribList expected;
    } cases[] = {
        {"checkpoint", {{"Range", "10"}, {"Unit", "V"}}},
        {"Other", {}},
        {"SETTING", {{"Type", " t "}, {"Item", "i"}}},
        {"RANGE", {{"Unit", "mA"}}},
        {"HardwareCheck", {{"Target", "AI"}, {"TestType", "Gain"}}},
        {"Mode", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNodeKeyAttributes(r.child(c.node)), c.expected) << c.node;
    EXPECT_TRUE(GetNodeKeyAttributes(pugi::xml_node()).empty());
}

TEST(XmlNodeHelpersTest, VersionQueries)
{
    const auto definitions = [](const std::string& version) {
        // The word none leaves the attribute out altogether, which is a different case from an
        // attribute with an empty value.
        const std::string attribute = version == "none" ? "" : " Version='" + version + "'";
        return "<Def><Variable><HardwareCheck Target='AI' TestType='Gain'" + attribute + "/><ModeCheck Target='AI'" +
               attribute + "/><GainSelfJustage" + attribute + "/><ThreeWireInternalLineResistance" + attribute +
               "/></Variable></Def>";
    };
    const struct {
        const char* version;
        // Blanks around the number and a sign are accepted. Text that is not entirely a number,
        // such as 2x, or that does not fit 32 bits, such as 99999999999, gives -1, and a missing
        // attribute gives 0.
        int32_t expected;
        // Differs from the other queries in one row: without the attribute this query gives -1 and
        // not 0.
        int32_t threeWire;
    } cases[] = {
        {"2", 2, 2}, {" -7 ", -7, -7}, {"+3", 3, 3}, {"x", -1, -1}, {"2x", -1, -1}, {"", -1, -1},
        {"99999999999", -1, -1}, {"none", 0, -1},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(definitions(c.version).c_str()));
        const pugi::xml_node root = document.document_element();
        const pugi::xml_node variable = root.child("Variable");
        // No row expects 42, so a query that finds its node but does not write the version is
        // noticed. The value is set again before each query for the same reason.
        int32_t version = 42;
        EXPECT_EQ(GetHardwareCheckVersion(root, &version, "Gain"), variable.child("HardwareCheck"));
        EXPECT_EQ(version, c.expected) << c.version;
        version = 42;
        EXPECT_EQ(GetModeCheckVersion(root, &version), variable.child("ModeCheck"));
        EXPECT_EQ(version, c.expected) << c.version;
        version = 42;
        EXPECT_EQ(GetGainSelfJustageVersion(root, &version), variable.child("GainSelfJustage"));
        EXPECT_EQ(version, c.expected) << c.version;
        version = 42;
        EXPECT_EQ(GetThreeWireInternalLineResistanceVersion(root, &version),
                  variable.child("ThreeWireInternalLineResistance"));
        EXPECT_EQ(version, c.threeWire) << c.version;
        // The version may be left out: with a null pointer the node is still found and returned.
        EXPECT_TRUE(GetThreeWireInternalLineResistanceVersion(root, nullptr));
        EXPECT_TRUE(GetModeCheckVersion(root, nullptr));
    }

    // Not found: the empty node, the version untouched.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<Def><Variable><HardwareCheck Target='AI' TestType='Gain'/></Variable></Def>"));
    int32_t version = 42;
    EXPECT_FALSE(GetHardwareCheckVersion(document.document_element(), &version, "Offset"));
    EXPECT_FALSE(GetModeCheckVersion(document.document_element(), &version));
    EXPECT_FALSE(GetGainSelfJustageVersion(pugi::xml_node(), &version));
    EXPECT_FALSE(GetThreeWireInternalLineResistanceVersion(document.document_element().child("Variable"), &version));
    // One variable goes through the four failed queries, so a single check at the end covers them
    // together.
    EXPECT_EQ(version, 42);
}

TEST(XmlNodeHelpersTest, CheckpointsAreRetiredAndRestored)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<Checks><Checkpoint Unit='mV'/><Checkpoint Excitation='5' Unit=' mV '/>"
                                     "<Checkpoint Excitation='2' Unit='mV'/><Checkpoint Excitation='1' Unit='V'/></Checks>"));
    pugi::xml_node checks = document.child("Checks");
    // Leads from a channel to its unit. BoardId0/AI2 is not in the map, so the first call below
    // has to leave all four checkpoints as they are.
    const std::map<std::string, std::string> units = {{"BoardId0/AI1", "mV"}};
    InvalidateCheckpointByUnit(checks, units, "BoardId0/AI2");
    EXPECT_EQ(std::distance(checks.children("Checkpoint").begin(), checks.children("Checkpoint").end()), 4);
    // The first checkpoint has no Excitation and is passed over. The second matches although its
    // unit is written " mV ", so blanks around it do not count. The third would match too but
    // keeps its name, because the walk has ended.
    InvalidateCheckpointByUnit(checks, units, "BoardId0/AI1");
    // Only the first checkpoint with both attributes and the unit.
    std::vector<std::string> names;
    for (const pugi::xml_node child : checks.children())
        names.push_back(child.name());
    EXPECT_EQ(names, (std::vector<std::string>{"Checkpoint", "Invalid", "Checkpoint", "Checkpoint"}));

    // Back again; a child without attributes keeps its name.
    checks.append_child("Invalid");
    RenameInvalidNodesToCheckpoint(checks);
    EXPECT_STREQ(checks.first_child().next_sibling().name(), "Checkpoint");
    EXPECT_STREQ(checks.last_child().name(), "Invalid");
    EXPECT_FALSE(RenameInvalidNodesToCheckpoint(pugi::xml_node()));

    // A comment is no element, and a walk that meets one raises the exception.
    checks.append_child(pugi::node_comment).set_value("c");
    EXPECT_THROW(RenameInvalidNodesToCheckpoint(checks), xpugi::xml_element_exception);
    // The unit none matches no checkpoint, so no match ends the walk before it comes to the
    // comment at the end.
    EXPECT_THROW(InvalidateCheckpointByUnit(checks, {{"k", "none"}}, "k"), xpugi::xml_element_exception);
}

TEST(XmlNodeHelpersTest, CheckpointExcitationFromTheMappedValue)
{
    // The value is a number and a unit with blanks between: "2.5 V" sets Excitation to 2.5 and
    // turns mV into V, while a checkpoint in Ohm is not changed by a value in V. A value without a
    // unit changes nothing. A Checkpoint without Excitation is passed over, and an element named
    // MyCheckpoint is accepted as one.
    const struct {
        const char* document;
        const char* value;
        const char* expected;
    } cases[] = {
        {"<c><Checkpoint Excitation='1' Unit='mV'/></c>", "2.5 V", "<c><Checkpoint Excitation=\"2.5\" Unit=\"V\"/></c>"},
        {"<c><Checkpoint Excitation='1' Unit='mA'/></c>", "4  mA ", "<c><Checkpoint Excitation=\"4\" Unit=\"mA\"/></c>"},
        // The first full checkpoint ends the walk, changed or not.
        {"<c><Checkpoint Excitation='1' Unit='Ohm'/><Checkpoint Excitation='1' Unit='V'/></c>", "5 V",
         "<c><Checkpoint Excitation=\"1\" Unit=\"Ohm\"/><Checkpoint Excitation=\"1\" Unit=\"V\"/></c>"},
        {"<c><Checkpoint Unit='V'/><x/><MyCheckpoint Excitation='1' Unit='V'/></c>", "5 V",
         "<c><Checkpoint Unit=\"V\"/><x/><MyCheckpoint Excitation=\"5\" Unit=\"V\"/></c>"},
        {"<c><Checkpoint Excitation='1' Unit='V'/></c>", "5", "<c><Checkpoint Excitation=\"1\" Unit=\"V\"/></c>"},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.document));
        SetCheckpointExcitation(document.child("c"), {{"key", c.value}}, "key");
        EXPECT_EQ(xpugi::node_to_string(document.child("c"), false), c.expected) << c.value;
        // The key other is not in the map, so the document has to stay as the first call left it,
        // with no trace of 9 V.
        SetCheckpointExcitation(document.child("c"), {{"key", "9 V"}}, "other");
        EXPECT_EQ(xpugi::node_to_string(document.child("c"), false), c.expected) << c.value;
    }
    EXPECT_FALSE(SetCheckpointExcitation(pugi::xml_node(), {{"key", "1 V"}}, "key"));
}

TEST(XmlNodeHelpersTest, CopyXmlDocumentCopiesEveryChild)
{
    pugi::xml_document document;
    // By default pugixml drops the declaration and comments. The flags keep them, so the document
    // has three children at the top and a copy of the root element alone would fail the
    // comparison.
    ASSERT_TRUE(document.load_string("<?xml version='1.0'?><!--c--><r a='1'><b/></r>",
                                     pugi::parse_default | pugi::parse_declaration | pugi::parse_comments));
    const xpugi::shared_document copy = CopyXMLDocument(document);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(xpugi::document_to_string(*copy, false), xpugi::document_to_string(document, false));
    // The copy has to be deep: removing b from it must not touch the b of the original.
    copy->child("r").remove_child("b");
    EXPECT_TRUE(document.child("r").child("b"));
}
