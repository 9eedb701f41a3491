// Fuzz target of the XML layer's routines that take documents and queries
// from outside: parsing, the text readers, copying, printing and the walk
// (XMLSupport), the node look-ups and XPath helpers (XMLBase), the listing
// look-up by board identity and the EEPROM readers (XMLRead), and the XML
// read and write of the XML interface.
//
// An input is a header and a document, separated by the first NUL byte
// (without one the whole input is the document). The header's lines are,
// in this order: an XPath expression; a child name; an attribute name and
// value; a text; the four identity texts of the listing look-up (connector
// model, base model, base version, feature set); and the rest, item and
// value of an XML read and write. Missing lines are empty.

#include "fuzz_support.h"

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "BaseEEProm.h"
#include "XMLBase.h"
#include "XMLRead.h"
#include "XMLSupport.h"
#include "orvan_board_mgr.h"

#include <array>
#include <string>
#include <string_view>

namespace {

enum Field {
    kXPath, kChild, kAttribute, kAttributeValue, kText, kConModel, kBaseModel, kBaseVersion, kFeatureSet,
    kRest, kItem, kValue, kFieldCount
};

struct Input {
    std::array<std::string, kFieldCount> fields;
    std::string_view document;
};

Input Split(std::string_view text)
{
    Input input;
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
        input.document = text;
        return input;
    }
    input.document = text.substr(nul + 1);
    std::string_view header = text.substr(0, nul);
    for (std::string& field : input.fields) {
        if (header.empty())
            break;
        const size_t newline = header.find('\n');
        field.assign(header.substr(0, newline));
        header = newline == std::string_view::npos ? std::string_view() : header.substr(newline + 1);
    }
    return input;
}

// Reads every node the way the library's readers do and prints the document.
void ReadAndPrint(const pugi::xml_document& document)
{
    size_t seen = 0;
    xpugi::Traversal::special::TreeWalker walker(
        ~0u,
        [&](pugi::xml_node& node) {
            ++seen;
            xpugi::node_text(node);
            xpugi::node_value(node);
            for (const pugi::xml_attribute attribute : node.attributes())
                xpugi::value_of(attribute);
        },
        [&](pugi::xml_node&) { ++seen; });
    xpugi::traverse(document.document_element(), walker);
    xpugi::document_to_string(document, true);
    xpugi::node_to_string(document.document_element(), false);
    const xpugi::shared_document copy = xpugi::clone_document(document);
    pugi::xml_document shallow;
    xpugi::copy_children(shallow, document, false);
    xpugi::append_copy_to_document(shallow, document.document_element(), true);
}

// The XPath helpers; an invalid expression raises, as the callers expect.
void Query(pugi::xml_document& document, const Input& in)
{
    const pugi::xml_node root = document.document_element();
    try {
        for (const pugi::xpath_node& found : xpugi::select_nodes(root, in.fields[kXPath])) {
            xpugi::xpath_text(found);
            xpugi::xpath_value(found);
        }
        SelectSingleNode(root, in.fields[kXPath]);
    } catch (const pugi::xpath_exception&) {
    }
    try {
        const XmlAttributeList attributes = {{in.fields[kAttribute], in.fields[kAttributeValue]}};
        FindChildNode(root, in.fields[kChild], in.fields[kAttribute].empty() ? nullptr : &attributes);
    } catch (const pugi::xpath_exception&) {
    }
    Key2Node(root, in.fields[kConModel], in.fields[kBaseModel], in.fields[kBaseVersion], in.fields[kFeatureSet]);
    std::string result;
    EvaluateXmlRead(root, in.fields[kRest], in.fields[kItem], result);
}

// The setters and the XML write change the document in place.
void Change(pugi::xml_document& document, const Input& in)
{
    pugi::xml_node root = document.document_element();
    ApplyXmlWrite(root, in.fields[kRest], in.fields[kItem], in.fields[kValue]);
    root = document.document_element();
    pugi::xml_node first = root.first_child();
    xpugi::set_text(first, in.fields[kText]);
    xpugi::set_attribute(root, in.fields[kAttribute], in.fields[kAttributeValue]);
    xpugi::add_attribute(first, in.fields[kAttribute], in.fields[kAttributeValue]);
    SetOrAddAttribute(first, in.fields[kAttribute], in.fields[kText]);
    try {
        xpugi::append_element(root, in.fields[kChild]);
        const xpugi::xml_element element(first);
    } catch (const xpugi::xml_element_exception&) {
    }
    if (first)
        xpugi::replace_child(root, root.last_child(), first);
    xpugi::document_to_string(document, false);
}

// The document as a board's base, self-calibration and connector EEPROM
// content, read into the board record and printed by the string items.
void AsBoardDocuments(const pugi::xml_document& document)
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
    auto shared = xpugi::create_document();
    shared->reset(document);
    board->setBaseE2PromXML(shared, E2PROM_SOURCE_E2PROM);
    board->setSelfCalE2PromXML(shared, E2PROM_SOURCE_E2PROM);
    board->setConE2PromXML(shared, E2PROM_SOURCE_E2PROM);
    ReadBaseEEPromBoardInfo(0);
    ReadConEEPromBoardInfo(0);
    board->getBaseCalNode();
    board->getSelfCalNode();
    pugi::xml_document merged;
    merged.reset(document);
    MergeSelfCalNode(merged, document);
    for (const char* item : {"baseeeprom", "baseeepromselfcal", "baseeeprom/basecal", "baseeeprom/selfcal",
                             "coneeprom", "serialnumber", "basemodel", "conmodel"}) {
        std::string result;
        InternalGetParamStruct_str("BoardId0", item, result);
    }
    board->setBaseE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    board->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    board->setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    OrvanBoardMgr::CreateInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input input = Split(std::string_view(reinterpret_cast<const char*>(data), size));
    pugi::xml_document document;
    // As the library reads files (encoding detected) and as it reads texts.
    if (!document.load_buffer(input.document.data(), input.document.size(), pugi::parse_default)) {
        const std::string text(input.document);
        if (!document.load_string(text.c_str(), pugi::parse_default))
            return 0;
    }
    ReadAndPrint(document);
    Query(document, input);
    AsBoardDocuments(document);
    Change(document, input);
    return 0;
}
