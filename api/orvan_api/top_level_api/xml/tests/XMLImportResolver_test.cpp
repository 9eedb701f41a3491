#include "XMLImportResolver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

pugi::xml_document Parse(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    return document;
}

std::string Raw(const pugi::xml_node& node)
{
    std::string text;
    struct Writer : pugi::xml_writer {
        std::string* out;
        void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
    } writer;
    writer.out = &text;
    node.print(writer, "", pugi::format_raw);
    return text;
}

const char* kGlobal = "<GlobalUsedListing><BoardFeatures><AllSafe><AI>0</AI><CNT>0</CNT></AllSafe>"
                      "<F1><AI>6</AI></F1></BoardFeatures><NoEnclosure><Name>None</Name></NoEnclosure>"
                      "</GlobalUsedListing>";
const char* kContext = "<Ctx><Values><V2>ok</V2><V3>three</V3></Values><Map><AI3>V2</AI3><AI4>x' or '1'='1</AI4>"
                       "<AI5>5</AI5><Q>Values</Q></Map><Chan><AI7>V3</AI7></Chan></Ctx>";

// Resolves the document's element against the two contexts above and
// answers it printed.
struct Resolved {
    std::string text;
    bool unresolved;
};

Resolved Resolve(const std::string& document, int32_t pass = 0)
{
    pugi::xml_document global = Parse(kGlobal);
    pugi::xml_document context = Parse(kContext);
    pugi::xml_document target = Parse(document);
    XMLImportResolver resolver(pass);
    EXPECT_TRUE(resolver.addContext(global.document_element(), "GlobalUsedListing"));
    EXPECT_TRUE(resolver.addContext(context.document_element(), "Ctx"));
    EXPECT_TRUE(resolver.resolve(target.document_element()));
    EXPECT_EQ(resolver.depth(), 0u);
    // The registered nodes themselves never change.
    EXPECT_EQ(Raw(global.document_element()), Raw(Parse(kGlobal).document_element()));
    return {Raw(target.document_element()), resolver.unresolved()};
}

struct ResolveCase {
    const char* what;
    const char* document;
    const char* resolved;
    bool unresolved;
    int32_t pass;
};

class ImportResolution : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ImportResolution, GivesTheExpectedDocument)
{
    const ResolveCase& c = GetParam();
    const Resolved result = Resolve(c.document, c.pass);
    EXPECT_EQ(result.text, c.resolved) << c.what;
    EXPECT_EQ(result.unresolved, c.unresolved) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportResolution,
    ::testing::Values(
        ResolveCase{"a child and grandchild name imports the grandchild's children",
                    "<R><B><ImportFrom src='GlobalUsedListing:BoardFeatures/AllSafe'/></B></R>",
                    "<R><B><AI>0</AI><CNT>0</CNT></B></R>", false, 0},
        ResolveCase{"a path with a predicate imports the element itself",
                    "<R><B><ImportFrom src='GlobalUsedListing:BoardFeatures/AllSafe[1]'/></B></R>",
                    "<R><B><AllSafe><AI>0</AI><CNT>0</CNT></AllSafe></B></R>", false, 0},
        ResolveCase{"a text result replaces the element", "<R><N><ImportFrom src='GlobalUsedListing:NoEnclosure/Name/text()'/></N></R>",
                    "<R><N>None</N></R>", false, 0},
        ResolveCase{"a number is written with 17 digits", "<R><N><ImportFrom src='Ctx:0.1'/></N><M v='[Ctx:1 div 0]'/></R>",
                    "<R><N>0.10000000000000001</N><M v=\"infinity\"/></R>", false, 0},
        ResolveCase{"default-src is tried when src yields nothing",
                    "<R><N><ImportFrom src='Ctx:Nothing' default-src='GlobalUsedListing:NoEnclosure/Name/text()'/></N></R>",
                    "<R><N>None</N></R>", false, 0},
        ResolveCase{"ResolveAlways replaces an unresolvable import by the comment",
                    "<R><N><ImportFrom src='Ctx:Nothing' strategy='ResolveAlways'/></N></R>",
                    "<R><N><!--ImportFrom removed because ResolveAlways was active--></N></R>", true, 0},
        ResolveCase{"a strategy in other letter case keeps the element",
                    "<R><N><ImportFrom src='Ctx:Nothing' strategy='resolvealways'/></N></R>",
                    "<R><N><ImportFrom src=\"Ctx:Nothing\" strategy=\"resolvealways\"/></N></R>", true, 0},
        ResolveCase{"an import without src stays and the walk goes on",
                    "<R><ImportFrom/><E v='[Ctx:Values/V2]'/></R>", "<R><ImportFrom/><E v=\"ok\"/></R>", false, 0},
        ResolveCase{"a reference attribute takes the text it names; other values stay",
                    "<R><E v='[Ctx:Values/V2]' w='plain' x=']['/></R>", "<R><E v=\"ok\" w=\"plain\" x=\"][\"/></R>", false, 0},
        ResolveCase{"the normal pass leaves deferred names and elements alone",
                    "<R><E X-Deferred='[Ctx:Values/V2]'/><ImportFrom Deferred='TRUE' src='Ctx:Values/V3/text()'/></R>",
                    "<R><E X-Deferred=\"[Ctx:Values/V2]\"/><ImportFrom Deferred=\"TRUE\" src=\"Ctx:Values/V3/text()\"/></R>",
                    false, 0},
        ResolveCase{"the deferred pass renames and resolves them",
                    "<R><E X-Deferred='[Ctx:Values/V2]'/><ImportFrom Deferred='TRUE' src='Ctx:Values/V3/text()'/></R>",
                    "<R><E X=\"ok\"/>three</R>", false, 1},
        ResolveCase{"$CURRENT_PARENT names the parent inside an inline reference",
                    "<R><AI3><E v='[Ctx:Values/${Ctx:Map/$CURRENT_PARENT}]'/></AI3></R>",
                    "<R><AI3><E v=\"ok\"/></AI3></R>", false, 0},
        ResolveCase{"$CURRENT_CHANNEL names the channel element being walked",
                    "<R><ChannelProperties><AI7><M><E v='[Ctx:Values/${Ctx:Chan/$CURRENT_CHANNEL}]'/></M></AI7>"
                    "</ChannelProperties></R>",
                    "<R><ChannelProperties><AI7><M><E v=\"three\"/></M></AI7></ChannelProperties></R>", false, 0},
        ResolveCase{"a referenced text holding a quote is not put into a query",
                    "<R><AI4><E v=\"[Ctx:Values/*[name()='${Ctx:Map/$CURRENT_PARENT}']]\"/></AI4></R>",
                    "<R><AI4><E v=\"[Ctx:Values/*[name()='${Ctx:Map/$CURRENT_PARENT}']]\"/></AI4></R>", true, 0},
        ResolveCase{"a ${...} value naming the digit 5 becomes 5", "<R><E v='${Ctx:Map/AI5}'/></R>",
                    "<R><E v=\"5\"/></R>", false, 0},
        ResolveCase{"a ${...} value naming a name selects those elements below the element",
                    "<R><E v='${Ctx:Map/Q}'><Values>in</Values></E><F v='${Ctx:Map/Q}'/></R>",
                    "<R><E v=\"in\"><Values>in</Values></E><F v=\"${Ctx:Map/Q}\"/></R>", true, 0},
        ResolveCase{"an unregistered context and a syntax error stay unresolved",
                    "<R><E v='[Nobody:A/B]'/><F v='[Ctx:Values/[[]'/><ImportFrom src='Ctx:Values/(('/></R>",
                    "<R><E v=\"[Nobody:A/B]\"/><F v=\"[Ctx:Values/[[]\"/><ImportFrom src=\"Ctx:Values/((\"/></R>",
                    true, 0},
        ResolveCase{"a relative path without context is read at the element",
                    "<R><Here>7</Here><E v='[../Here]'/><ImportFrom src='../Here'/></R>",
                    "<R><Here>7</Here><E v=\"7\"/><Here>7</Here></R>", false, 0}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ImportResolver, ContextsRegisterOnceAndNeverEmpty)
{
    pugi::xml_document a = Parse("<A><x/></A>");
    pugi::xml_document b = Parse("<B/>");
    XMLImportResolver resolver;
    EXPECT_FALSE(resolver.addContext(pugi::xml_node(), "A"));
    EXPECT_TRUE(resolver.addContext(a.document_element(), "A"));
    EXPECT_FALSE(resolver.addContext(b.document_element(), "A"));
    EXPECT_STREQ(resolver.getContext("A").name(), "A");
    EXPECT_FALSE(resolver.getContext("B"));
    // The registered node is a copy.
    a.document_element().append_child("y");
    EXPECT_FALSE(resolver.getContext("A").child("y"));
}

TEST(ImportResolver, SplitsReferences)
{
    const XMLImportResolver resolver;
    struct Split {
        const char* text;
        bool ok;
        const char* context;
        const char* path;
    };
    for (const Split& s : {Split{"Ctx:A/B", true, "Ctx", "A/B"}, Split{"[Ctx:A:B]", true, "Ctx", "A:B"},
                           Split{"A/B", true, "", "A/B"}, Split{"${X:Y}", true, "", "${X:Y}"},
                           Split{"a/b:c", true, "a/b", "c"}, Split{"", false, "", ""}}) {
        std::string context;
        std::string path;
        EXPECT_EQ(resolver.splitReference(s.text, context, path), s.ok) << s.text;
        EXPECT_EQ(context, s.context) << s.text;
        EXPECT_EQ(path, s.path) << s.text;
    }
}

// A context whose N<k> holds an import of N<k+1>; N<last> holds an element.
std::string Chain(int imports)
{
    std::string levels;
    for (int k = 1; k < imports; ++k)
        levels += "<N" + std::to_string(k) + "><ImportFrom src='C:L/N" + std::to_string(k + 1) + "'/></N" +
                  std::to_string(k) + ">";
    levels += "<N" + std::to_string(imports) + "><leaf/></N" + std::to_string(imports) + ">";
    return "<C><L>" + levels + "</L></C>";
}

TEST(ImportResolver, NineNestedImportsResolveAndTenThrow)
{
    for (const int imports : {9, 10}) {
        SCOPED_TRACE(imports);
        pugi::xml_document context = Parse(Chain(imports));
        pugi::xml_document document = Parse("<R><ImportFrom src='C:L/N1'/></R>");
        XMLImportResolver resolver;
        ASSERT_TRUE(resolver.addContext(context.document_element(), "C"));
        if (imports == 9) {
            EXPECT_TRUE(resolver.resolve(document.document_element()));
            EXPECT_EQ(Raw(document.document_element()), "<R><leaf/></R>");
        } else {
            try {
                resolver.resolve(document.document_element());
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Recursion error in N10/leaf");
            }
            // Nothing of the temporary copies is left behind.
            EXPECT_EQ(Raw(document.document_element()), "<R><ImportFrom src=\"C:L/N1\"/></R>");
        }
    }
}

TEST(ImportResolver, CircularImportThrows)
{
    pugi::xml_document context = Parse("<C><L><A><ImportFrom src='C:L/B'/></A><B><ImportFrom src='C:L/A'/></B></L></C>");
    pugi::xml_document document = Parse("<R><ImportFrom src='C:L/A'/></R>");
    XMLImportResolver resolver;
    ASSERT_TRUE(resolver.addContext(context.document_element(), "C"));
    EXPECT_THROW(resolver.resolve(document.document_element()), std::runtime_error);
}

TEST(ImportResolver, ImportOfAnImportElementResolvesInPlace)
{
    // The imported node is itself an import: its resolution replaces the
    // temporary copy, and what took its place is imported.
    pugi::xml_document context = Parse("<C><L><A><X>1</X></A></L><M><ImportFrom src='C:L/A'/></M></C>");
    pugi::xml_document document = Parse("<R><ImportFrom src='C:M/ImportFrom[1]'/></R>");
    XMLImportResolver resolver;
    ASSERT_TRUE(resolver.addContext(context.document_element(), "C"));
    EXPECT_TRUE(resolver.resolve(document.document_element()));
    EXPECT_EQ(Raw(document.document_element()), "<R><X>1</X></R>");
    EXPECT_EQ(Raw(resolver.getContext("C")), Raw(Parse("<C><L><A><X>1</X></A></L><M><ImportFrom src='C:L/A'/></M></C>").document_element()));
}

} // namespace

namespace {

TEST(ImportResolver, AnImportInsideTheElementItImportsEndsWithTheRecursionError)
{
    // Resolving the context's own content: the import stands among the
    // children it copies, so every level finds itself again.
    const std::string text = "<C><L><N8>t<ImportFrom src='C:L/N8'/></N8></L></C>";
    pugi::xml_document context = Parse(text);
    pugi::xml_document document = Parse(text);
    XMLImportResolver resolver;
    ASSERT_TRUE(resolver.addContext(context.document_element(), "C"));
    EXPECT_THROW(resolver.resolve(document.document_element()), std::runtime_error);
    EXPECT_EQ(Raw(document.document_element()), Raw(Parse(text).document_element()));
}

TEST(ImportResolver, ImportsThatMultiplyStopAtTheSizeLimit)
{
    // Eight levels of eight imports each would copy 8^8 leaves.
    std::string levels;
    for (int k = 1; k <= 8; ++k) {
        levels += "<N" + std::to_string(k) + ">";
        for (int i = 0; i < 8; ++i)
            levels += "<ImportFrom src='C:L/N" + std::to_string(k + 1) + "'/>";
        levels += "</N" + std::to_string(k) + ">";
    }
    pugi::xml_document context = Parse("<C><L>" + levels + "<N9><leaf/></N9></L></C>");
    pugi::xml_document document = Parse("<R><ImportFrom src='C:L/N1'/></R>");
    XMLImportResolver resolver;
    ASSERT_TRUE(resolver.addContext(context.document_element(), "C"));
    try {
        resolver.resolve(document.document_element());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Import size limit exceeded in ", 0), 0u) << e.what();
    }
}

} // namespace
