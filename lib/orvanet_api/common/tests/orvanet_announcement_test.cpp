/*
 * Tests the XML announcements from both sides: the exact text the writers produce, and what the
 * readers take from a document, leave alone or reject. The number and text helpers get tables of
 * their own. Ports and version numbers are pinned as literals, so a change of a default or of the
 * element order has to be repeated here. Each test builds its own documents, so the tests do not
 * depend on their order.
 */
#include "orvanet_announcement.h"

#include "uni_ipv4.h"
#include "xpugi/xpugi.h"

#include <gtest/gtest.h>

namespace {

using namespace orvanet_api;

// The element names below the node, in document order.
std::vector<std::string> Names(const pugi::xml_node& node)
{
    std::vector<std::string> names;
    // children() also yields text nodes, whose name is empty, so stray text between the elements
    // would show up as an extra "" in the list.
    for (const pugi::xml_node& child : node.children())
        names.emplace_back(child.name());
    return names;
}

pugi::xml_document Parse(const std::string& text)
{
    pugi::xml_document doc;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. After a failure the test goes on with whatever was
    // loaded.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    return doc;
}

TEST(Announcement, LogServerReplyWithPortsAndLogSection)
{
    pugi::xml_document doc;
    // The default PortRecord supplies the 9237, 9247 and 9242 expected below. The mask goes in as
    // a number and comes out as dotted text.
    const pugi::xml_node netBase = writeNetBase(doc, kLogServerCmdVersion, "", "192.168.1.10",
                                                uni::ipv4::toAddress("255.255.255.0"), PortRecord{}, "192.168.1.20", 0);
    // Compares node handles: the returned node must be the very one inside doc, not one with equal
    // content.
    ASSERT_EQ(netBase, doc.child("Cmd").child("NetBase"));
    EXPECT_EQ(Names(doc), (std::vector<std::string>{"Cmd"}));
    EXPECT_EQ(Names(doc.child("Cmd")), (std::vector<std::string>{"NetBase", "Log"}));
    EXPECT_EQ(Names(netBase), (std::vector<std::string>{"cmd-version", "sw-version", "net-addr", "net-mask",
                                                        "ctrl_port", "data_port", "mode", "client-addr"}));
    EXPECT_EQ(xpugi::to_string(doc.child("Cmd"), false),
              "<Cmd><NetBase><cmd-version>257</cmd-version><sw-version/><net-addr>192.168.1.10</net-addr>"
              "<net-mask>255.255.255.0</net-mask><ctrl_port>9237</ctrl_port><data_port>9247</data_port>"
              "<mode>0</mode><client-addr>192.168.1.20</client-addr></NetBase><Log><log_port>9242</log_port></Log></Cmd>");

    // Read back from the text the peer receives.
    const pugi::xml_document received = Parse(xpugi::document_to_string(doc, false));
    NetBaseFields fields;
    // An element that is present but empty, as sw-version is here, must overwrite the preset with
    // "". A missing element would leave it.
    fields.swVersion = "preset";
    ASSERT_TRUE(readNetBase(received, fields));
    EXPECT_EQ(fields.cmdVersion, 257u);
    EXPECT_EQ(fields.swVersion, "");
    EXPECT_EQ(fields.address, "192.168.1.10");
    EXPECT_EQ(fields.netMask, "255.255.255.0");
    EXPECT_EQ(fields.ctrlPort, 9237u);
    EXPECT_EQ(fields.dataPort, 9247u);
    EXPECT_EQ(fields.mode, 0u);
    EXPECT_EQ(fields.clientAddress, "192.168.1.20");
    // The log port lies in Cmd/Log, outside NetBase, so it is looked up by its path.
    EXPECT_EQ(xpugi::get_xpath_text(xpugi::select_node(received, "Cmd/Log/log_port")), "9242");
}

TEST(Announcement, PlainWriterAndMissingElements)
{
    pugi::xml_document doc;
    // Given a single port instead of a PortRecord, the writer emits one port element and no mode,
    // client-addr or Log.
    writeNetBase(doc, kDiscoveryCmdVersion, "2.1.0", "10.0.0.7", uni::ipv4::toAddress("255.0.0.0"), 9239);
    EXPECT_EQ(xpugi::to_string(doc.child("Cmd"), false),
              "<Cmd><NetBase><cmd-version>65793</cmd-version><sw-version>2.1.0</sw-version><net-addr>10.0.0.7</net-addr>"
              "<net-mask>255.0.0.0</net-mask><port>9239</port></NetBase></Cmd>");
    // Elements that are missing leave the caller's values.
    NetBaseFields fields;
    // The document has port but no ctrl_port. If ctrlPort still holds 1 afterwards, the reader has
    // not taken the 9239 of the other element for it.
    fields.ctrlPort = 1;
    fields.clientAddress = "unchanged";
    ASSERT_TRUE(readNetBase(doc, fields));
    EXPECT_EQ(fields.cmdVersion, 65793u);
    EXPECT_EQ(fields.swVersion, "2.1.0");
    EXPECT_EQ(fields.ctrlPort, 1u);
    EXPECT_EQ(fields.clientAddress, "unchanged");

    // Without a client address there is no client-addr element.
    pugi::xml_document withoutClient;
    const pugi::xml_node netBase =
        writeNetBase(withoutClient, kLogServerCmdVersion, "", "10.0.0.7", 0, PortRecord{1000, 1010, 1005}, "", 3);
    EXPECT_TRUE(netBase.child("client-addr").empty());
    EXPECT_EQ(xpugi::get_text(netBase.child("mode")), "3");
    EXPECT_EQ(xpugi::get_text(netBase.child("net-mask")), "0.0.0.0");
    EXPECT_EQ(xpugi::get_text(withoutClient.child("Cmd").child("Log").child("log_port")), "1005");
}

TEST(Announcement, NodeReader)
{
    // The spaces around 3 and rack-7 must be trimmed, and a simulation of -1 must count as true
    // because it is not zero. The first Enclosure has no enc_serial, so the serial comes from the
    // second, SN-42; the third must not replace it.
    const pugi::xml_document full = Parse(
        "<Cmd><Node><board_cnt> 3 </board_cnt><simulation>-1</simulation><enc_cnt>1</enc_cnt><name> rack-7 </name>"
        "<sync_state>2</sync_state><firmware>fw 1.2</firmware><api>4.5.6</api><driver>7.8</driver>"
        "<enc_access>rw</enc_access><EnclosureList><Enclosure><enc_name>x</enc_name></Enclosure>"
        "<Enclosure><enc_serial>SN-42</enc_serial></Enclosure><Enclosure><enc_serial>SN-43</enc_serial></Enclosure>"
        "</EnclosureList></Node></Cmd>");
    NodeFields fields;
    ASSERT_TRUE(readNode(full, fields));
    EXPECT_EQ(fields.boardCount, 3u);
    EXPECT_TRUE(fields.simulation);
    EXPECT_EQ(fields.enclosureCount, 1u);
    EXPECT_EQ(fields.name, "rack-7");
    EXPECT_EQ(fields.syncState, 2u);
    EXPECT_EQ(fields.firmware, "fw 1.2");
    EXPECT_EQ(fields.apiVersion, "4.5.6");
    EXPECT_EQ(fields.driverVersion, "7.8");
    EXPECT_EQ(fields.enclosureAccess, "rw");
    EXPECT_EQ(fields.enclosureSerial, "SN-42");

    // Without an EnclosureList the serial is emptied; the rest stays.
    NodeFields preset;
    preset.enclosureSerial = "old";
    preset.name = "kept";
    ASSERT_TRUE(readNode(Parse("<Cmd><Node><board_cnt>0</board_cnt><simulation>0</simulation></Node></Cmd>"), preset));
    EXPECT_EQ(preset.enclosureSerial, "");
    EXPECT_EQ(preset.name, "kept");
    EXPECT_FALSE(preset.simulation);
}

TEST(Announcement, DocumentsTheReadersReject)
{
    // The two flags are the results expected from readNetBase() and readNode() for the same text.
    // Each reader needs its own element below Cmd, so a document with only a Node is always false
    // for readNetBase(), whatever its numbers are.
    struct Case {
        const char* what;
        std::string text;
        bool netBase;
        bool node;
    } cases[] = {
        {"root other than Cmd", "<Answer><NetBase/><Node/></Answer>", false, false},
        {"Cmd without either", "<Cmd><Other/></Cmd>", false, false},
        {"Node only", "<Cmd><Node/></Cmd>", false, true},
        {"NetBase only", "<Cmd><NetBase/></Cmd>", true, false},
        {"board_cnt with a letter", "<Cmd><Node><board_cnt>3a</board_cnt></Node></Cmd>", false, false},
        {"board_cnt empty", "<Cmd><Node><board_cnt></board_cnt></Node></Cmd>", false, false},
        {"board_cnt beyond 32 bits", "<Cmd><Node><board_cnt>4294967296</board_cnt></Node></Cmd>", false, false},
        {"board_cnt at 32 bits", "<Cmd><Node><board_cnt>4294967295</board_cnt></Node></Cmd>", false, true},
        {"board_cnt negative", "<Cmd><Node><board_cnt>-1</board_cnt></Node></Cmd>", false, false},
        {"simulation not a number", "<Cmd><Node><simulation>yes</simulation></Node></Cmd>", false, false},
        {"sync_state spaces only", "<Cmd><Node><sync_state>  </sync_state></Node></Cmd>", false, false},
        {"ctrl_port not a number", "<Cmd><NetBase><ctrl_port>x</ctrl_port></NetBase></Cmd>", false, false},
        {"cmd-version beyond 32 bits", "<Cmd><NetBase><cmd-version>99999999999</cmd-version></NetBase></Cmd>", false,
         false},
        {"mode with a sign", "<Cmd><NetBase><mode>+1</mode></NetBase></Cmd>", false, false},
    };
    // The texts are all well-formed XML, so a rejection comes from the readers and not from
    // Parse(). The board_cnt limit is tested on both sides: 4294967295 is 2^32 - 1 and passes,
    // while 4294967296 must be refused and not wrap to 0.
    for (const Case& c : cases) {
        const pugi::xml_document doc = Parse(c.text);
        NetBaseFields netBase;
        NodeFields node;
        EXPECT_EQ(readNetBase(doc, netBase), c.netBase) << c.what;
        EXPECT_EQ(readNode(doc, node), c.node) << c.what;
    }
}

TEST(Announcement, NumberConversions)
{
    // Whitespace around the digits is allowed, tabs and line ends included, but not between them,
    // so "1 2" fails. "0042" is decimal 42, not octal 34. A minus sign is refused even before 0.
    // After a refused text, value must still be 0.
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } unsignedCases[] = {
        {" 3 ", true, 3}, {"3a", false, 0}, {"", false, 0}, {"4294967296", false, 0}, {"0042", true, 42},
        {"\t7\n", true, 7}, {"-0", false, 0}, {"1 2", false, 0},
    };
    for (const auto& c : unsignedCases) {
        uint32_t value = 0;
        EXPECT_EQ(parseUnsigned(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // 2147483647 is 2^31 - 1, the largest int32_t; one more must fail and not turn negative. A
    // sign without digits is no number.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } signedCases[] = {
        {"-5", true, -5}, {" 2147483647 ", true, 2147483647}, {"2147483648", false, 0}, {"-", false, 0},
        {"", false, 0},
    };
    for (const auto& c : signedCases) {
        int32_t value = 0;
        EXPECT_EQ(parseSigned(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// The readers take each value without a copy where they can; what they
// get must be what xpugi::get_text gives, whatever the element holds.
TEST(Announcement, ElementTextIsTheTrimmedDirectText)
{
    // Only text directly below the element counts, and its pieces are joined before the ends are
    // trimmed. In " a <x>inner</x> b " the pieces " a " and " b " join to " a  b ", which leaves
    // "a  b" with both inner spaces. CDATA is left out even when there is text on both sides of
    // it.
    const struct {
        const char* document;
        const char* text;
    } cases[] = {
        {"<v>plain</v>", "plain"},
        {"<v> \t padded\n </v>", "padded"},
        {"<v></v>", ""},
        {"<v>   </v>", ""},
        {"<v>a<!-- note -->b</v>", "ab"},
        {"<v> a <x>inner</x> b </v>", "a  b"},
        {"<v><x>inner</x></v>", ""},
        {"<v><![CDATA[ raw ]]></v>", ""},
        {"<v>before<![CDATA[raw]]>after</v>", "beforeafter"},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.document)) << c.document;
        const pugi::xml_node element = document.child("v");
        std::string storage;
        EXPECT_EQ(elementText(element, storage), c.text) << c.document;
        EXPECT_EQ(xpugi::get_text(element), c.text) << c.document;
    }
}

} // namespace
