// The document and its node vocabulary.
#include "XMLSetupUnit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/clipboard.h"
#include "platform/host/harness.h"

namespace {

// A document parsed from text, its root as StartNode.
struct Doc {
    // The lenient choice goes to the constructor, so it is in force before the text is parsed.
    explicit Doc(const std::string& xml, bool lenient = false) : setup(lenient) { setup.LoadFromString(xml); }
    NodePtr Root() const { return setup.StartNode; }
    std::string Xml() { return setup.GetString(); }
    TXMLSetup setup;
};

}  // namespace

TEST(XMLSetupDocument, LoadingNeverRaises)
{
    TXMLSetup setup;
    EXPECT_EQ(setup.GetString(), "") << "no document";
    // Badly formed text raises nothing. The document counts as opened but has no root, so callers
    // must test StartNode and not just IsDocumentOpened.
    setup.LoadFromString("<Setup><Unclosed></Setup>");
    EXPECT_TRUE(setup.IsDocumentOpened());
    EXPECT_FALSE(setup.StartNode);
    // A search under an empty node returns an empty node, so lookups can be chained without a
    // check at each step.
    EXPECT_FALSE(setup.FindNode(setup.StartNode, "Unclosed"));
    EXPECT_FALSE(setup.Write);

    // An unreadable file, unlike bad text, leaves no document open, and the one loaded before is
    // gone as well.
    setup.LoadXMLDocument("/nonexistent/setup.xml");
    EXPECT_FALSE(setup.IsDocumentOpened());
    EXPECT_EQ(setup.GetString(), "");
}

TEST(XMLSetupDocument, SavesAndLoadsFilesStreamsAndTheClipboard)
{
    // The process id keeps test runs in parallel from sharing a file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("xml_setup_" + std::to_string(getpid()) + ".xml")).string();
    TXMLSetup setup;
    setup.CreateXmlDocument("Setup", 1);
    EXPECT_TRUE(setup.Write);
    setup.WriteInteger(setup.StartNode, "Rate", 500, 0);
    setup.SaveToFile(file);
    TXMLSetup loaded;
    loaded.LoadXMLDocument(file);
    // Removed before the checks, so that a failure leaves nothing behind; the reads below work
    // from memory.
    std::filesystem::remove(file);
    int32_t rate = 0;
    loaded.ReadInteger(loaded.StartNode, "Rate", rate, 0);
    EXPECT_EQ(rate, 500);
    EXPECT_EQ(loaded.GetString(), "<Setup><Rate>500</Rate></Setup>");

    MemoryStream stream;
    // Two bytes come first, so the size check tells appending at the position apart from
    // overwriting the start.
    stream.Write("xx", 2);
    setup.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 2 + setup.GetString().size()) << "written at the stream's position";

    // Has to exist before the copy, and stays in place for the paste, which reads the same text
    // back.
    platform::ClipboardRecorder clipboard;
    setup.CopyToClipboard();
    EXPECT_EQ(clipboard.Text(), "<Setup><Rate>500</Rate></Setup>");
    TXMLSetup pasted;
    pasted.PasteFromClipboard();
    EXPECT_TRUE(pasted.FindNode(pasted.StartNode, "rate"));

    // The host's own document is only wrapped, never saved through the unit.
    auto host = host::harness::NewHostDocument("<Host><Plugin/></Host>");
    TXMLSetup wrapped;
    // This overload takes the host's document instead of making a new one; the edits below
    // therefore go straight into the host's tree.
    wrapped.CreateXmlDocument(host.Get());
    EXPECT_TRUE(wrapped.Write);
    wrapped.WriteString(wrapped.FindNode(wrapped.StartNode, "Plugin"), "Name", "x", "");
    EXPECT_EQ(host->Xml(), "<Host><Plugin><Name>x</Name></Plugin></Host>") << "the host's document itself changes";
    std::string text;
    // Saving is refused for a wrapped document, even into a string.
    EXPECT_THROW(wrapped.SaveToString(text), EXMLSetup);
}

TEST(XMLSetupNodes, TheNodeVocabulary)
{
    // The comment and the text ahead of the first element check that a search passes over nodes
    // that are not elements.
    Doc d("<R><!-- c -->text<CARD n=\"1\"/><card n=\"2\"/><C\xC3\x84RD/>"
          "<Item Index=\"2\"/><Rec A=\"x\"/><Rec B=\"y\"/><Rec/></R>");
    TXMLSetup& s = d.setup;
    const NodePtr root = d.Root();
    // The first match in document order wins, so both spellings find n=1. Letter case is ignored
    // for A to Z only, which is why the lower-case umlaut finds nothing. The beginning of a name
    // is no match, nor is an empty name.
    const struct {
        const char* name;
        const char* attribute;  // n of the node found, nullptr: none found
    } finds[] = {{"Card", "1"}, {"card", "1"}, {"C\xC3\xA4rd", nullptr}, {"Car", nullptr}, {"", nullptr}};
    for (const auto& f : finds) {
        NodePtr found = s.FindNode(root, f.name);
        if (!f.attribute)
            EXPECT_FALSE(found) << f.name;
        else
            EXPECT_EQ(s.ReadNodePropStr(found, "n", ""), f.attribute) << f.name;
    }
    EXPECT_TRUE(s.FindNode(root, "C\xC3\x84RD")) << "the same letters outside A to Z";
    EXPECT_FALSE(s.FindNode(NodePtr(), "Card"));

    // With false as the last argument an existing element with that index is returned; with true,
    // below, another one is appended even though the index is taken.
    NodePtr item = s.CreateIndexNode(root, "Item", "Index", "2", false);
    EXPECT_TRUE(item->IsSameNode(s.FindIndexNode(root, "item", "Index", "2").Get()));
    const int before = root->ChildCount();
    s.CreateIndexNode(root, "Item", "Index", "2", true);
    EXPECT_EQ(root->ChildCount(), before + 1);

    NodePtr first = s.FindNodeWithWithoutAttr(root, "Rec", "C", "1", "D", "2");
    EXPECT_TRUE(s.HasAttr(first, "A")) << "neither attribute: the first element of the name";
    // No Rec has C, so the second pair decides. It is found although the document has y and the
    // call asks for Y.
    EXPECT_TRUE(s.HasAttr(s.FindNodeWithWithoutAttr(root, "Rec", "C", "1", "B", "Y"), "B"));

    Doc many("<R><X/><Y/><x/><X>t</X><Z/></R>");
    // Matches in either letter case go, with or without content. The result says whether something
    // was deleted, so the repeated call gives false.
    EXPECT_TRUE(many.setup.DeleteAllNodes(many.Root(), "X"));
    EXPECT_EQ(many.Xml(), "<R><Y/><Z/></R>");
    EXPECT_FALSE(many.setup.DeleteAllNodes(many.Root(), "X"));
    EXPECT_TRUE(many.setup.DeleteNode(many.Root(), "y"));
    EXPECT_FALSE(many.setup.DeleteNode(many.Root(), NodePtr()));

    Doc empties("<R><E a=\"1\"/><T>text</T></R>");
    NodePtr e = empties.setup.FindNode(empties.Root(), "E");
    NodePtr t = empties.setup.FindNode(empties.Root(), "T");
    // An attribute does not save an element from deletion; E has one and goes, while T stays
    // because of its text. The node is passed by reference so that the caller is not left holding
    // a removed element.
    EXPECT_TRUE(empties.setup.CheckNodeForDelete(e));
    EXPECT_FALSE(e) << "the reference is cleared";
    EXPECT_FALSE(empties.setup.CheckNodeForDelete(t));
    EXPECT_TRUE(t);
    EXPECT_EQ(empties.Xml(), "<R><T>text</T></R>");
    empties.setup.ClearChildNodes(empties.Root());
    EXPECT_EQ(empties.Xml(), "<R/>");

    Doc update("<R/>");
    // Write decides what a miss means: when reading, the result is empty and the document stays as
    // it is; when writing, the element is created.
    update.setup.Write = false;
    EXPECT_FALSE(update.setup.UpdateNode(update.Root(), "N")) << "reading creates nothing";
    update.setup.Write = true;
    EXPECT_TRUE(update.setup.UpdateNode(update.Root(), "N"));
    EXPECT_TRUE(update.setup.UpdateIndexNode(update.Root(), "I", "Config", "a"));
    EXPECT_EQ(update.Xml(), "<R><N/><I Config=\"a\"/></R>");
}

TEST(XMLSetupNodes, NodeTextStrictAndLenient)
{
    const char* xml = "<R><W> word \n</W><E/><C><X/></C><Two>a<!--c--></Two><D><![CDATA[ cd ]]></D></R>";
    // Two parsed copies, because strictness is fixed at construction and nodes belong to their own
    // document.
    Doc strict(xml);
    Doc lenient(xml, TXMLSetup::Lenient);
    // Text is trimmed, line breaks included, and a CDATA section counts as text. C holds an
    // element, and Two holds a comment beside its text; neither is a plain text node.
    const struct {
        const char* name;
        const char* text;  // nullptr: "Not a text node" when strict, "" when lenient
    } cases[] = {{"W", "word"}, {"E", ""}, {"D", "cd"}, {"C", nullptr}, {"Two", nullptr}};
    for (const auto& c : cases) {
        NodePtr s = strict.setup.FindNode(strict.Root(), c.name);
        NodePtr l = lenient.setup.FindNode(lenient.Root(), c.name);
        if (c.text) {
            EXPECT_EQ(strict.setup.GetNodeText(s), c.text) << c.name;
            EXPECT_EQ(lenient.setup.GetNodeText(l), c.text) << c.name;
        } else {
            // A try block instead of EXPECT_THROW, because the message is checked too.
            try {
                strict.setup.GetNodeText(s);
                ADD_FAILURE() << c.name << " read as text";
            } catch (const EXMLSetup& e) {
                EXPECT_STREQ(e.what(), "Not a text node");
            }
            EXPECT_EQ(lenient.setup.GetNodeText(l), "") << c.name;
        }
    }
    // Setting text into an element whose first child is no text node.
    EXPECT_THROW(strict.setup.SetNodeText(strict.setup.FindNode(strict.Root(), "C"), "x"), std::logic_error);
    EXPECT_NO_THROW(lenient.setup.SetNodeText(lenient.setup.FindNode(lenient.Root(), "C"), "x"));
    // The first child of W is its text node, which cannot carry attributes.
    EXPECT_THROW(strict.setup.SetAttr(strict.Root()->Child(0)->Child(0), "a", com::Variant("1")), EXMLSetup);
}

TEST(XMLSetupNodes, VersionChecksumAndIndexAttributes)
{
    Doc d("<R><A Version=\"65537\" CheckSum=\"x\"/><B Version=\"x\"/><C/>"
          "<I Index=\"2147483647\"/><J Index=\"7\"/><K Index=\"seven\"/></R>");
    TXMLSetup& s = d.setup;
    // Both start at 99, so a 0 below was really assigned and not just left over.
    uint16_t version = 99, checkSum = 99;
    s.ReadNodeVersion(s.FindNode(d.Root(), "A"), version);
    // Just the low 16 bits are kept: 65537 is 65536 + 1, which gives 1.
    EXPECT_EQ(version, 1);
    s.ReadNodeCheckSum(s.FindNode(d.Root(), "A"), checkSum);
    EXPECT_EQ(checkSum, 0);
    s.ReadNodeVersion(s.FindNode(d.Root(), "B"), version);
    EXPECT_EQ(version, 0);
    // Writing version 0 does not remove or reset an attribute that is already there.
    s.WriteNodeVersion(s.FindNode(d.Root(), "A"), 0);
    EXPECT_EQ(s.ReadNodePropStr(s.FindNode(d.Root(), "A"), "Version", ""), "65537") << "0 writes nothing";
    s.WriteNodeVersion(s.FindNode(d.Root(), "C"), 3);
    s.ReadNodeVersion(s.FindNode(d.Root(), "C"), version);
    EXPECT_EQ(version, 3);

    int32_t index = -5;
    // The largest integer doubles as the mark for an unreadable index: "seven" below yields the
    // same number. A real 2147483647 is therefore reported as a failure too, although the value is
    // stored.
    EXPECT_FALSE(s.GetIndexAttr(s.FindNode(d.Root(), "I"), index, "Index"));
    EXPECT_EQ(index, 2147483647);
    EXPECT_TRUE(s.GetIndexAttr(s.FindNode(d.Root(), "J"), index, "Index"));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(s.GetIndexAttr(s.FindNode(d.Root(), "K"), index, "Index"));
    EXPECT_EQ(index, 2147483647);
    // An absent attribute differs from an unreadable one: both return false, but here the variable
    // is not touched, so callers should set it beforehand.
    index = 4;
    EXPECT_FALSE(s.GetIndexAttr(s.FindNode(d.Root(), "C"), index, "Index"));
    EXPECT_EQ(index, 4) << "absent: unchanged";

    EXPECT_EQ(s.ReadNodePropInt(s.FindNode(d.Root(), "J"), "Index", -1), 7);
    EXPECT_EQ(s.ReadNodePropInt(s.FindNode(d.Root(), "K"), "Index", -1), -1);
    // The default applies only when the attribute is missing. One that is present with some other
    // text reads as false, even with a default of true.
    EXPECT_FALSE(s.ReadNodePropBoolean(s.FindNode(d.Root(), "K"), "Index", true));
    EXPECT_TRUE(s.ReadNodePropBoolean(s.FindNode(d.Root(), "K"), "Missing", true));
}

TEST(XMLSetupOther, ChangeCommaAndMessages)
{
    TXMLSetup s;
    // Set explicitly so that the result does not depend on the locale of the machine. The point
    // turns into the separator and the comma already there stays.
    s.DecimalSeparator = ',';
    EXPECT_EQ(s.ChangeComma("1.5,2"), "1,5,2");
    EXPECT_EQ(TXMLSetup::MakeStoredClassName("Plugin"), "TPlugin");
    EXPECT_EQ(TXMLSetup::GetStoredClassName("TPlugin"), "Plugin");
    // Created before the messages, since it can record only what is sent while it exists.
    platform::DebugOutputRecorder output;
    TXMLSetup::OutputMessage(xmRaw, "a");
    TXMLSetup::OutputMessage(xmError, "b");
    TXMLSetup::OutputMessage(xmWarning, "c");
    // The prefixes are padded to 19 characters, so the message texts line up in one column.
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"XML Setup Msg:     a", "XML Setup Error:   b", "XML Setup Warning: c"}));
}
