// Table-driven dispatch of a node's children and the build-once node maps.

#include "ProcessNode.h"

#include "../../../tests/unit_support/memory_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// What the handlers were called with, in call order.
std::vector<std::string> s_calls;
// Calls count from 0, so -1 lets every handler succeed.
int s_failOn = -1;  // the call number whose handler answers -1

// The call is stored first, so its number is the new size less one: with s_failOn = 1 the second
// call answers -1 and is still listed.
int Note(const std::string& what)
{
    s_calls.push_back(what);
    return static_cast<int>(s_calls.size()) - 1 == s_failOn ? -1 : 0;
}

// Notes the name as written in the document, which shows that matching ignores case without
// changing the node.
int HandleAI(pugi::xml_node node, void*, int index, void*)
{
    return Note(std::string("AI:") + node.name() + ":" + std::to_string(index));
}
int HandleARef(pugi::xml_node node, void*, int index, void*)
{
    return Note(std::string("ARef:") + node.name() + ":" + std::to_string(index));
}
int HandleStarHub(pugi::xml_node node, void*, int index, void*)
{
    return Note(std::string("StarHub:") + node.name() + ":" + std::to_string(index));
}
// Receives the context itself, where HandleMode receives the pointer to it. Both note "ctx", so
// the dispatcher must dereference for this handler type.
int HandleStar(pugi::xml_node node, void*, int channel, int index, void* context)
{
    return Note(std::string("Star:") + node.name() + ":" + std::to_string(channel) + ":" + std::to_string(index) +
                ":" + static_cast<const char*>(context));
}
int HandleMode(pugi::xml_node node, void*, int channel, int index, void** contextPtr)
{
    return Note(std::string("Mode:") + node.name() + ":" + std::to_string(channel) + ":" + std::to_string(index) +
                ":" + static_cast<const char*>(*contextPtr));
}
// Its note differs from HandleMode's, so a call through the duplicate "MODE" row would show up in
// the list.
int HandleMODE(pugi::xml_node, void*, int, int, void**) { return Note("MODE"); }
// This handler type gets no index. Comparing the board with the address of s_calls proves that the
// pointer arrives unchanged.
int HandleItem(pugi::xml_node node, void* board, int channel, void** contextPtr)
{
    return Note(std::string("Item:") + node.name() + ":" + std::to_string(channel) + ":" +
                (board == &s_calls ? "board" : "?") + ":" + (contextPtr ? "ctx" : "null"));
}

// The second column admits a number behind the name. "MODE" repeats "Mode" in other case, "Empty"
// has no handler at all, and the row with the null name ends the table.
const NodeTableEntry kRows[] = {
    {"AI", 1, HandleAI, nullptr, nullptr, nullptr},
    {"ARef", 1, HandleARef, nullptr, nullptr, nullptr},
    {"StarHub", 0, HandleStarHub, nullptr, nullptr, nullptr},
    {"Star", 1, nullptr, HandleStar, nullptr, nullptr},
    {"Mode", 0, nullptr, nullptr, HandleMode, nullptr},
    {"MODE", 0, nullptr, nullptr, HandleMODE, nullptr},
    {"Item", 0, nullptr, nullptr, nullptr, HandleItem},
    {"Empty", 0, nullptr, nullptr, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

NodeTable s_table(kRows);

class ProcessNodeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The call list and the failure number are globals, so they must be reset or one test
        // would see the calls of another.
        s_calls.clear();
        s_failOn = -1;
    }

    // Walks the children of the root element. The address of s_calls serves as a recognisable
    // board, and the context lives on the stack for the length of the call.
    int Run(const char* xml, int channel = 2)
    {
        EXPECT_TRUE(m_doc.load_string(xml));
        void* context = const_cast<char*>("ctx");
        return ProcessNode(m_doc.document_element(), s_table.map(), &s_calls, channel, &context);
    }

    // Nodes are handles into this document, so it has to outlive the walk.
    pugi::xml_document m_doc;
};

} // namespace

TEST(NodeMapTest, SortedIgnoringCaseAndTheFirstOfTwoNamesWins)
{
    NodeMap map;
    BuildNodeMap(kRows, map);
    std::vector<std::string> names;
    for (const auto& [name, row] : map) {
        names.emplace_back(name);
        EXPECT_STREQ(row->szNodeName, name);
    }
    // Eight named rows give seven entries: "MODE" is dropped in favour of the earlier "Mode".
    EXPECT_THAT(names, testing::ElementsAre("AI", "ARef", "Empty", "Item", "Mode", "Star", "StarHub"));
    // The finished map holds no spare storage.
    EXPECT_EQ(map.capacity(), map.size());
}

TEST_F(ProcessNodeTest, NumberedChildrenReachTheirHandlersWithTheirIndex)
{
    // Three numbered-looking names reach no handler: AIx has no digits behind AI, StarHub2 belongs
    // to a row that admits no number and must not fall to Star, and Other5 has no row. The
    // comment, the text and the processing instruction are no elements.
    EXPECT_EQ(Run("<Root><AI0/><ai12/><ARef1/><AIx/><AI/><StarHub2/><Star3/><STARHUB/><Other5/>"
                  "<!-- note -->text<?pi x?><mode/><Item/></Root>"),
              0);
    // A child matched by its whole name has index 0, whatever numbered
    // children came before it.
    EXPECT_THAT(s_calls, testing::ElementsAre("AI:AI0:0", "AI:ai12:12", "ARef:ARef1:1", "AI:AI:0",
                                              "Star:Star3:2:3:ctx", "StarHub:STARHUB:0", "Mode:mode:2:0:ctx",
                                              "Item:Item:2:board:ctx"));
}

TEST_F(ProcessNodeTest, DigitsOnlyNamesAreSkippedAndHugeNumbersSaturate)
{
    m_doc.load_string("<Root/>");
    pugi::xml_node root = m_doc.document_element();
    // Added through the DOM because an XML name cannot start with a digit and the parser would
    // refuse it.
    root.append_child("123");
    root.append_child("AI99999999999999999999");
    EXPECT_EQ(ProcessNode(root, s_table.map(), nullptr, 0, nullptr), 0);
    // Twenty nines exceed even 64 bits, and the index stops at 2147483647, the largest int. "123"
    // has no name left in front of its digits.
    EXPECT_THAT(s_calls, testing::ElementsAre("AI:AI99999999999999999999:2147483647"));
}

TEST_F(ProcessNodeTest, ANonZeroHandlerResultStopsTheWalk)
{
    // The second call fails, so AI2 is never reached and the handler's -1 becomes the result of
    // the walk.
    s_failOn = 1;
    EXPECT_EQ(Run("<Root><AI0/><AI1/><AI2/></Root>"), -1);
    EXPECT_THAT(s_calls, testing::ElementsAre("AI:AI0:0", "AI:AI1:1"));
}

TEST_F(ProcessNodeTest, EmptyNodeAnswersZero)
{
    // The map is valid here, so the 0 comes from the empty node alone.
    EXPECT_EQ(ProcessNode(pugi::xml_node(), s_table.map(), nullptr, 0, nullptr), 0);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(ProcessNodeTest, MissingMapAndMissingHandlerAnswerMinusOneWithTheirRecord)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    m_doc.load_string("<Root><Empty/><AI0/></Root>");
    EXPECT_EQ(ProcessNode(m_doc.document_element(), nullptr, nullptr, 4, nullptr), -1);
    // The row "Empty" matches but has no handler, which ends the walk before AI0.
    EXPECT_EQ(ProcessNode(m_doc.document_element(), s_table.map(), nullptr, 4, nullptr), -1);
    EXPECT_TRUE(s_calls.empty());
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    // Both calls write their own head, since each is a separate call. The null board prints as
    // sixteen hexadecimal digits.
    const std::string head = "ProcessNode( pugi::xml_node pNode = Root, void* pBd = 0x0000000000000000, int nChannelNo = 4,)";
    EXPECT_EQ(records[0].level, "*E*");
    EXPECT_EQ(records[0].head, head);
    EXPECT_EQ(records[0].message, "sMapWrapper not set to valid pointer");
    EXPECT_EQ(records[1].level, "*E*");
    EXPECT_EQ(records[1].head, head);
    // The address of the name changes from run to run, so only its form is matched.
    EXPECT_THAT(records[1].message,
                testing::MatchesRegex("Neither NodeFunction1 nor NodeFunction2 set for  const char\\* "
                                      "hit_entry->szNodeName = 'Empty' \\(0x[0-9A-F]{16}\\),"));
}

TEST(NodeTableTest, BuiltOnceWhenManyThreadsAskAtOnce)
{
    // The map keeps pointers to these rows, so they must live as long as the table.
    static const NodeTableEntry rows[] = {
        {"B", 0, HandleAI, nullptr, nullptr, nullptr},
        {"a", 0, HandleAI, nullptr, nullptr, nullptr},
        {"b", 0, HandleARef, nullptr, nullptr, nullptr},
        {nullptr, 0, nullptr, nullptr, nullptr, nullptr},
    };
    static NodeTable table(rows);
    std::vector<const NodeMap*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own slot of a vector that is already at full size, so the slots need
    // no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = table.map(); });
    for (auto& t : threads)
        t.join();
    for (const NodeMap* map : seen) {
        // Equal addresses show that the threads share one map. It holds "a" and "B", and the entry
        // for "B" points to the first row because "b" came later.
        ASSERT_EQ(map, seen[0]);
        ASSERT_EQ(map->size(), 2u);
        EXPECT_STREQ((*map)[0].first, "a");
        EXPECT_EQ((*map)[1].second, &rows[0]);
    }
}
