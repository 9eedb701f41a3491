#include "ApiStrCalls.h"
#include "ApiStrCommands.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "MakeTargetString.h"
#include "orvan_board_prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace {

// Detected boards with open records and channel counts, restored afterwards.
class TargetGrammarTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        BoardCount = 0;
        for (BOARD_PROP& record : BoardProps)
            InitBoardProp(record);
    }

    static void SetBoards(std::initializer_list<uint32_t> aiCounts, uint32_t arefCount = 2)
    {
        BoardCount = 0;
        for (const uint32_t ai : aiCounts) {
            BOARD_PROP& record = BoardProps[BoardCount++];
            record.open = 1;
            record.channelAvailability = 1;
            record.propChannelCount[KIND_AI] = ai;
            record.propChannelCount[KIND_AREF] = arefCount;
        }
    }
};

struct Parsed {
    int32_t rc;
    TARGETINFO target, sub;
    std::string rest;
};

Parsed Parse(const char* text)
{
    Parsed p;
    p.rc = ParseTarget(text, &p.target, &p.sub, &p.rest);
    return p;
}

Parsed ParseXml(const char* text)
{
    Parsed p;
    p.rc = ParseTargetXML(text, &p.target, &p.sub, &p.rest);
    return p;
}

// --- recording handlers for the executor --------------------------------------

struct Call {
    int board, channel;
    std::string input;
};
std::vector<Call> g_calls;
std::vector<std::pair<std::pair<int, int>, int32_t>> g_results;  // (board, channel) -> code
std::string g_answerPrefix;

int32_t ResultFor(int board, int channel)
{
    for (const auto& [key, code] : g_results)
        if (key.first == board && key.second == channel)
            return code;
    return 0;
}

int32_t RecordSet(int board, int channel, const char* value)
{
    g_calls.push_back({board, channel, value});
    return ResultFor(board, channel);
}

int32_t AnswerUsed(int board, int channel, std::string& result)
{
    g_calls.push_back({board, channel, result});
    result = (board + channel) % 2 == 0 ? "True" : "False";
    return ResultFor(board, channel);
}

int32_t AnswerXml(int board, int channel, std::string& result)
{
    g_calls.push_back({board, channel, result});
    result = g_answerPrefix + "<v>" + std::to_string(board * 10 + channel) + "</v></" +
             g_answerPrefix.substr(1, g_answerPrefix.find('>') - 1) + ">";
    return ResultFor(board, channel);
}

int32_t AnswerText(int board, int channel, std::string& result)
{
    g_calls.push_back({board, channel, result});
    result = "line\nnext " + std::to_string(channel);
    return ResultFor(board, channel);
}

int32_t ExpandChannels(std::vector<int>* list, int board, int /*index*/)
{
    list->clear();
    for (uint32_t c = 0; c < BoardProps[board].propChannelCount[KIND_AI]; ++c)
        list->push_back(static_cast<int>(c));
    return 0;
}

int32_t ExpandReference(std::vector<int>* list, int board, int /*index*/)
{
    list->clear();
    for (uint32_t c = 0; c < BoardProps[board].propChannelCount[KIND_AREF]; ++c)
        list->push_back(static_cast<int>(c));
    return 0;
}

constexpr ItemModes kEveryChannel{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannels};

// Every channel for the all-channels index, else the one channel.
int32_t ExpandChannelsOrOne(std::vector<int>* list, int board, int index)
{
    if (index == INDEX_ALL_CHANNELS)
        return ExpandChannels(list, board, index);
    list->assign(1, index);
    return 0;
}

constexpr ItemModes kChannelOrAll{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelsOrOne};

// Target handlers record the indices of the records they receive.
int32_t RecordTargetSet(const TARGETINFO& target, const TARGETINFO& sub, const char*, const char* value)
{
    g_calls.push_back({target.index, sub.index, value});
    return ResultFor(target.index, sub.index);
}

int32_t AnswerTargetUsed(const TARGETINFO& target, const TARGETINFO& sub, const char*, std::string& result)
{
    g_calls.push_back({target.index, sub.index, result});
    result = (target.index + sub.index) % 2 == 0 ? "True" : "False";
    return ResultFor(target.index, sub.index);
}

class ExecutorTest : public TargetGrammarTest {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_results.clear();
        g_answerPrefix.clear();
    }

    static std::string Get(const char* target, const GetOperation& op, const char* item, int32_t& rc,
                           std::string input = std::string())
    {
        Parsed p = Parse(target);
        EXPECT_EQ(p.rc, 0) << target;
        rc = ExecuteGetOperation(p.rc, op, p.target, p.sub, item, input);
        return input;
    }
};

} // namespace

TEST_F(TargetGrammarTest, ParseCommandTargets)
{
    SetBoards({4, 4, 8, 8});
    BoardProps[1].open = 0;
    const struct {
        const char* text;
        int32_t rc;
        int type, targetIndex, subIndex;
        const char* rest;
    } cases[] = {
        {"BoardId0", 0, TARGETTYPE_BOARDINFO, 0, 0, ""},
        {"BoardId0/", 0, TARGETTYPE_BOARDINFO, 0, 0, ""},
        {"BoardId0/AI3", 0, TARGETTYPE_AI, 0, 3, ""},
        {"boardid0/ai3", 0, TARGETTYPE_AI, 0, 3, ""},
        {"BOARDID0/Ai3", 0, TARGETTYPE_AI, 0, 3, ""},
        {"BoardId00/AI03", 0, TARGETTYPE_AI, 0, 3, ""},
        {"BoardIdAll/AIall", 0, TARGETTYPE_AI, INDEX_ALL_BOARDS, INDEX_ALL_CHANNELS, ""},
        {"BoardId2/aigrp", 0, TARGETTYPE_AI, 2, INDEX_CHANNEL_GROUP, ""},
        {"BoardId0/AI", 0, TARGETTYPE_AI_FEATURES, 0, 0, ""},
        {"BoardId0/AcqProp/Timing", 0, TARGETTYPE_ACQ_TIMING, 0, 0, ""},
        {"BoardId0/AcqProp/Timing/SystemTime", 0, TARGETTYPE_ACQ_SYSTEMTIME, 0, 0, ""},
        {"BoardId0/TRIG2", 0, TARGETTYPE_SIG_TRIG, 0, 2, ""},
        {"BoardId0/Con", 0, TARGETTYPE_FIRMWARE, 0, 0, ""},
        {"driver/api", 0, TARGETTYPE_DRIVER_API, 0, 0, ""},
        {"Driver/API/Config", 0, TARGETTYPE_API_CONFIG, 0, 0, ""},
        {"driver/api/config/a/b", 0, TARGETTYPE_API_CONFIG, 0, 0, "config/a/b"},
        {"system", 0, TARGETTYPE_SYSTEM, 0, 0, ""},
        {"system/log", 0, TARGETTYPE_SYSTEM_PATH, 0, 0, ""},
        {"boardlisting/Key2Name", 0, TARGETTYPE_BOARDLISTING_KEY2NAME, 0, 0, ""},
        {"virtualboard", 0, TARGETTYPE_VIRTUALBOARD, 0, 0, ""},
        // Refusals.
        {"", ERR_PARAM_INVALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/AI3/", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/AI3/x", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/AIall3", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/TRIG", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/AUX1", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId/AI0", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"driver/api/config/x1", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"nosuchroot/api", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId5/AI0", ERR_BOARD_NO_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId99999999999999/AI0", ERR_BOARD_NO_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId1/AI0", ERR_BOARD_NOT_OPEN, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/AI4", ERR_AI_CHANNEL_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/AI99999999999", ERR_AI_CHANNEL_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/ARef2", ERR_AREF_CHANNEL_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/CNT0", ERR_CNT_CHANNEL_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"BoardId0/uart99", ERR_CAN_CHANNEL_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        {"EnclosureId0", ERR_ENCLOSURE_NO_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
        // A numbered channel on all boards must exist on every board.
        {"BoardIdAll/AI3", 0, TARGETTYPE_AI, INDEX_ALL_BOARDS, 3, ""},
        {"BoardIdAll/AI5", ERR_AI_CHANNEL_NOT_VALID, TARGETTYPE_NONE, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.rc, c.rc) << c.text;
        EXPECT_EQ(p.sub.type, c.type) << c.text;
        EXPECT_EQ(p.target.index, c.targetIndex) << c.text;
        EXPECT_EQ(p.sub.index, c.subIndex) << c.text;
        EXPECT_EQ(p.rest, c.rest) << c.text;
        EXPECT_EQ(p.target.type, c.rc == 0 ? 0 : TARGETTYPE_NONE) << c.text;
    }

    const Parsed words = Parse("BOARDID0/Ai3");
    EXPECT_EQ(words.target.word, "BOARDID");
    EXPECT_EQ(words.target.keyword, "boardid");
    EXPECT_EQ(words.sub.word, "Ai");
    EXPECT_EQ(words.sub.keyword, "ai");
    const Parsed config = Parse("driver/api/config/Thread");
    EXPECT_EQ(config.sub.word, "api/config/Thread");
    EXPECT_EQ(config.sub.keyword, "api/config/*");

    TARGETINFO t, s;
    EXPECT_EQ(ParseTarget(nullptr, &t, &s, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(ParseTarget("driver/api", nullptr, &s, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(ParseTarget("driver/api", &t, &s, nullptr), 0);
}

TEST_F(TargetGrammarTest, BoardTargetsWithoutBoards)
{
    for (const char* text : {"BoardId0", "BoardId0/AI0", "BoardId3/AcqProp"})
        EXPECT_EQ(Parse(text).rc, ERR_BOARD_NOT_FOUND) << text;
    // The all-boards forms parse; there is simply nothing to run on.
    EXPECT_EQ(Parse("BoardIdAll/AI7").rc, 0);
    EXPECT_EQ(ParseXml("BoardId0/baseeeprom").rc, ERR_BOARD_NOT_FOUND);
}

TEST_F(TargetGrammarTest, BoardsWhoseChannelsAreNotAvailableAreRefused)
{
    SetBoards({4, 4, 4});
    BoardProps[1].channelAvailability = 0;
    BoardProps[2].channelAvailability = 0;
    BoardProps[2].open = 0;
    const struct {
        const char* text;
        bool xml;
        int32_t rc;
    } cases[] = {
        {"BoardId1", false, ERR_CHANNEL_NOT_AVAILABLE},
        {"BoardId1/AI0", false, ERR_CHANNEL_NOT_AVAILABLE},
        {"BoardId1/AcqProp", false, ERR_CHANNEL_NOT_AVAILABLE},
        {"BoardId1/baseeeprom", true, ERR_CHANNEL_NOT_AVAILABLE},
        {"BoardId2/AI0", false, ERR_BOARD_NOT_OPEN},  // the open check comes first
        {"BoardId0/AI0", false, 0},
        {"BoardId0/baseeeprom", true, 0},
        {"BoardIdAll/AIall", false, 0},  // the all-boards row has no check
    };
    for (const auto& c : cases)
        EXPECT_EQ((c.xml ? ParseXml(c.text) : Parse(c.text)).rc, c.rc) << c.text;
    // Any word other than 0 makes the channels available.
    BoardProps[1].channelAvailability = 7;
    EXPECT_EQ(CheckTargetBoardId(1), 0);
    EXPECT_EQ(Parse("BoardId1/AI3").rc, 0);
}

TEST_F(TargetGrammarTest, ParseXmlTargets)
{
    SetBoards({8});
    const struct {
        const char* text;
        int32_t rc;
        int type;
        const char* rest;
    } cases[] = {
        {"BoardId0/baseeepromselfcal", 0, TARGETTYPE_XML_BASEEEPROMSELFCAL, ""},
        {"BoardId0/baseeeprom", 0, TARGETTYPE_XML_BASEEEPROM, ""},
        {"BoardId0/baseeeprom/BoardInfo/SerialNumber", 0, TARGETTYPE_XML_BASEEEPROM, "BoardInfo/SerialNumber"},
        {"BoardId0/coneeprom2", 0, TARGETTYPE_XML_CONEEPROM, ""},
        {"BoardId0/BoardProperties/AcqProp", 0, TARGETTYPE_XML_BOARDPROPERTIES, "AcqProp"},
        {"BoardId0/aitedsex7", 0, TARGETTYPE_XML_AITEDSEX, ""},
        {"BoardId0/aitedsex8", ERR_AI_CHANNEL_NOT_VALID, TARGETTYPE_NONE, ""},
        {"BoardId0/aitedsex9", ERR_AI_CHANNEL_NOT_VALID, TARGETTYPE_NONE, ""},
        {"BoardIdAll/baseeeprom", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, ""},
        {"BoardId0/AI0", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, ""},
        {"driver/api", ERR_TARGET_UNKNOWN, TARGETTYPE_NONE, ""},
        {"EnclosureId0/encproperties", ERR_ENCLOSURE_NO_NOT_VALID, TARGETTYPE_NONE, ""},
    };
    for (const auto& c : cases) {
        const Parsed p = ParseXml(c.text);
        EXPECT_EQ(p.rc, c.rc) << c.text;
        EXPECT_EQ(p.sub.type, c.type) << c.text;
        EXPECT_EQ(p.rest, c.rest) << c.text;
    }
}

TEST_F(TargetGrammarTest, ExpandIndexList)
{
    std::vector<int> list = {42};
    EXPECT_EQ(ExpandIndexList(&list, INDEX_ALL_BOARDS, 0), 0);
    EXPECT_TRUE(list.empty());
    SetBoards({1, 1, 1});
    const struct {
        int index;
        int32_t rc;
        std::vector<int> list;
    } cases[] = {
        {INDEX_ALL_BOARDS, 0, {0, 1, 2}},
        {1, 0, {1}},
        {3, ERR_BOARD_NO_NOT_VALID, {}},
        {-1, ERR_BOARD_NO_NOT_VALID, {}},
        {INDEX_ALL_CHANNELS, ERR_BOARD_NO_NOT_VALID, {}},
    };
    for (const auto& c : cases) {
        list = {42};
        EXPECT_EQ(ExpandIndexList(&list, c.index, 7), c.rc) << c.index;
        EXPECT_EQ(list, c.list) << c.index;
    }
}

TEST(ItemTablesTest, LookupAndUnknownItemCodes)
{
    const ItemTableEntry* entry = nullptr;
    EXPECT_EQ(LookupItemOperation(&entry, TARGETTYPE_DRIVER_API, "VERSION"), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->item, "version");
    EXPECT_EQ(LookupItemOperation(&entry, TARGETTYPE_DRIVER_API, "versio"), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(entry, nullptr);
    // The configuration table ends in a catch-all behind its named entries.
    EXPECT_EQ(LookupItemOperation(&entry, TARGETTYPE_API_CONFIG, "listing"), 0);
    EXPECT_STREQ(entry->item, "Listing");
    EXPECT_EQ(LookupItemOperation(&entry, TARGETTYPE_API_CONFIG, "PoolSize"), 0);
    EXPECT_NE(entry->catchAll, 0);

    const struct {
        int type;
        int32_t rc;
    } unknown[] = {
        {TARGETTYPE_AI, ERR_AI_ITEM_NOT_VALID},         {TARGETTYPE_CNT, ERR_CNT_ITEM_NOT_VALID},
        {TARGETTYPE_DISCRET, ERR_DI_ITEM_NOT_VALID},    {TARGETTYPE_BOARDCNT, ERR_BOARDCNT_ITEM_NOT_VALID},
        {TARGETTYPE_CAN, ERR_CAN_ITEM_NOT_VALID},       {TARGETTYPE_AREF, ERR_AREF_CHANNEL_NOT_VALID},
        {TARGETTYPE_ACQPROP, ERROR_ACQUISITION_ITEM_NOT_VALID}, {TARGETTYPE_ACQ_SYSTEMTIME, ERROR_ACQUISITION_ITEM_NOT_VALID},
        {TARGETTYPE_SIG_TRIG, ERROR_ACQUISITION_ITEM_NOT_VALID}, {TARGETTYPE_SIG_IRIG_IO, ERROR_ACQUISITION_ITEM_NOT_VALID},
        {TARGETTYPE_UART, ERR_TARGET_UNKNOWN},          {TARGETTYPE_BOARDINFO, ERR_TARGET_UNKNOWN},
        {TARGETTYPE_XML_BASEEEPROM, ERR_TARGET_UNKNOWN}, {TARGETTYPE_DRIVER_API, ERR_TARGET_UNKNOWN},
    };
    for (const auto& c : unknown)
        EXPECT_EQ(LookupItemOperation(&entry, c.type, "no-such-item"), c.rc) << c.type;

    GetOperation get;
    get.kind = 99;
    EXPECT_EQ(GetGetOperation(&get, TARGETTYPE_AI, "x"), ERR_AI_ITEM_NOT_VALID);
    EXPECT_EQ(get.kind, 0);
    EXPECT_EQ(get.byIndex, nullptr);
    SetOperation set;
    EXPECT_EQ(GetSetOperation(&set, TARGETTYPE_DRIVER_API, "loglevel"), 0);
    EXPECT_EQ(set.kind, ITEM_BY_INDEX);
    EXPECT_EQ(set.boardMode, EXPAND_REFUSE);
    EXPECT_EQ(GetSetOperation(&set, TARGETTYPE_DRIVER_API, "version"), 0);
    EXPECT_EQ(set.kind, ITEM_NOT_OFFERED);
}

TEST(ItemTablesTest, EntryMatching)
{
    const ItemTableEntry table[] = {
        {SetOperation(), GetOperation(), "exact", 0, 0},
        {SetOperation(), GetOperation(), "pre", 1, 0},
        {SetOperation(), GetOperation(), "", 0, 1},
        {SetOperation(), GetOperation(), "after", 0, 0},
        {SetOperation(), GetOperation(), nullptr, 0, 0},
    };
    const struct {
        const char* item;
        int entry;
    } cases[] = {{"EXACT", 0}, {"exactly", 2}, {"prefix", 1}, {"PRE", 1}, {"pr", 2}, {"after", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FindItemEntry(table, c.item), &table[c.entry]) << c.item;

    const ItemTableEntry emptyPrefix[] = {
        {SetOperation(), GetOperation(), "", 1, 0},
        {SetOperation(), GetOperation(), nullptr, 0, 0},
    };
    EXPECT_EQ(FindItemEntry(emptyPrefix, "anything"), &emptyPrefix[0]);
    const ItemTableEntry exactOnly[] = {
        {SetOperation(), GetOperation(), "a", 0, 0},
        {SetOperation(), GetOperation(), nullptr, 0, 0},
    };
    EXPECT_EQ(FindItemEntry(exactOnly, "b"), nullptr);
    EXPECT_EQ(FindItemEntry(nullptr, "a"), nullptr);
}

namespace {

// Every target type the header names.
constexpr int kAllTargetTypes[] = {
    TARGETTYPE_TEDSEX, TARGETTYPE_TEDS, TARGETTYPE_AI, TARGETTYPE_CNT, TARGETTYPE_DISCRET, TARGETTYPE_BOARDCNT,
    TARGETTYPE_CAN, TARGETTYPE_AREF, TARGETTYPE_UART, TARGETTYPE_NONE, TARGETTYPE_BOARDINFO, TARGETTYPE_ENCLOSUREINFO,
    TARGETTYPE_ENCLOSUREOPTIONS, TARGETTYPE_AI_FEATURES, TARGETTYPE_CNT_FEATURES, TARGETTYPE_DISCRET_FEATURES,
    TARGETTYPE_BOARDCNT_FEATURES, TARGETTYPE_CAN_FEATURES, TARGETTYPE_DRIVER_API, TARGETTYPE_DRIVER_SYS,
    TARGETTYPE_SYSTEM, TARGETTYPE_SYSTEM_PATH, TARGETTYPE_API_CONFIG, TARGETTYPE_SYSTEM_SIM,
    TARGETTYPE_XML_BASEEEPROM, TARGETTYPE_XML_CONEEPROM, TARGETTYPE_XML_BOARDPROPERTIES,
    TARGETTYPE_XML_ENCPROPERTIES, TARGETTYPE_XML_BASEEEPROMSELFCAL, TARGETTYPE_XML_AITEDSEX, TARGETTYPE_I2C,
    TARGETTYPE_ACQPROP, TARGETTYPE_ACQ_TIMING, TARGETTYPE_ACQ_SYSTEMTIME, TARGETTYPE_SIG_TRIG, TARGETTYPE_SIG_STAR,
    TARGETTYPE_SIG_STARHUB, TARGETTYPE_SIG_AUX, TARGETTYPE_SIG_LBR, TARGETTYPE_SIG_INTSIG, TARGETTYPE_SIG_ACQSYNC,
    TARGETTYPE_SIG_ACQSTART, TARGETTYPE_SIG_ACQCLK, TARGETTYPE_SIG_EXTSYNC, TARGETTYPE_SIG_IRIG_IO,
    TARGETTYPE_BOARDLISTING_BASEEEPROM, TARGETTYPE_BOARDLISTING_CONEEPROM, TARGETTYPE_BOARDLISTING_KEY2NAME,
    TARGETTYPE_FIRMWARE, TARGETTYPE_ENCLOSURELISTING, TARGETTYPE_ENCLOSURELISTING_KEY2NAME,
    TARGETTYPE_VIRTUALENCLOSURE, TARGETTYPE_VIRTUALBOARD, TARGETTYPE_FIRMWARELISTING, 999, -7,
};

// Item texts to try on a table: every name as written, in upper and lower
// case, cut short, lengthened, and a few that name nothing.
std::vector<std::string> ItemTexts(const ItemTableEntry* table)
{
    std::vector<std::string> texts = {"", "x", "no-such-item", "version", "VERSION", "default/abc", "Listing"};
    for (const ItemTableEntry* entry = table; entry && entry->item; ++entry) {
        std::string name = entry->item, upper = name, lower = name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        texts.insert(texts.end(), {name, upper, lower, name + "x", name + "/rest"});
        if (!name.empty())
            texts.push_back(name.substr(0, name.size() - 1));
    }
    return texts;
}

// The search the indexed lookup replaces: the type's table, then the
// extended-TEDS and the TEDS tables, each scanned in order.
const ItemTableEntry* LinearLookup(int type, const char* item)
{
    const ItemTableEntry* found = FindItemEntry(GetItemTable(type), item);
    if (!found)
        found = FindItemEntry(GetItemTable(TARGETTYPE_TEDSEX), item);
    if (!found)
        found = FindItemEntry(GetItemTable(TARGETTYPE_TEDS), item);
    return found;
}

// The grammar search the indexed parse replaces, row by row as it was
// written: ASCII case folded, a final "*" matching every word that begins
// with the rest.
bool LinearNameMatches(const char* name, const std::string& word)
{
    size_t i = 0;
    for (; name[i]; ++i) {
        if (name[i] == '*' && name[i + 1] == '\0')
            return true;
        if (i >= word.size() || std::toupper(static_cast<unsigned char>(name[i])) !=
                                    std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    }
    return i == word.size();
}

void LinearSplit(const std::string& text, std::string& word, int& number)
{
    size_t start = text.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    word = text.substr(0, start);
    number = start == text.size() ? -1 : 0;
    long long value = 0;
    for (size_t i = start; i < text.size() && value <= INT_MAX; ++i)
        value = value * 10 + (text[i] - '0');
    if (start != text.size())
        number = static_cast<int>(std::min<long long>(value, INT_MAX));
}

// The rows the linear search picks for a text: top and sub row, or nulls.
std::pair<const TargetGrammarEntry*, const TargetGrammarEntry*> LinearRows(const TargetGrammarEntry* grammar,
                                                                           const std::string& text)
{
    const size_t slash = text.find('/');
    std::string word, subWord;
    int number = -1, subNumber = -1;
    LinearSplit(text.substr(0, slash), word, number);
    LinearSplit(slash == std::string::npos ? std::string() : text.substr(slash + 1), subWord, subNumber);
    const auto agrees = [](const TargetGrammarEntry& e, int n) { return e.numbered ? n != -1 : n == -1; };
    for (const TargetGrammarEntry* t = grammar; t->name; ++t) {
        if (!LinearNameMatches(t->name, word) || !agrees(*t, number) || !t->subTable)
            continue;
        for (const TargetGrammarEntry* s = t->subTable; s->name; ++s)
            if (LinearNameMatches(s->name, subWord) && agrees(*s, subNumber))
                return {t, s};
    }
    return {nullptr, nullptr};
}

// Target texts to try on a grammar: every pair of a top and a sub-table
// name, with and without numbers, in both cases, cut and lengthened.
std::vector<std::string> TargetTexts(const TargetGrammarEntry* grammar)
{
    std::vector<std::string> texts = {"", "/", "x", "//", "driver//api", "BoardId0/AI3/x", "BoardIdAll"};
    for (const TargetGrammarEntry* t = grammar; t->name; ++t) {
        for (const std::string& top : {std::string(t->name), std::string(t->name) + "0", std::string(t->name) + "12"}) {
            texts.push_back(top);
            for (const TargetGrammarEntry* s = t->subTable; s && s->name; ++s) {
                std::string sub = s->name;
                if (!sub.empty() && sub.back() == '*')
                    sub.back() = 'Q';
                std::string upper = top + "/" + sub;
                for (char& c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                texts.insert(texts.end(), {top + "/" + sub, top + "/" + sub + "1", upper, top + "/" + sub + "x",
                                           top + "/" + sub + "/more"});
                if (!sub.empty())
                    texts.push_back(top + "/" + sub.substr(0, sub.size() - 1));
            }
        }
    }
    return texts;
}

} // namespace

TEST(ItemTablesTest, TheIndexedLookupFindsWhatTheTablesScannedInOrderFind)
{
    size_t tried = 0;
    for (const int type : kAllTargetTypes) {
        for (const int table : {type, static_cast<int>(TARGETTYPE_TEDSEX), static_cast<int>(TARGETTYPE_TEDS)}) {
            for (const std::string& text : ItemTexts(GetItemTable(table))) {
                const ItemTableEntry* entry = nullptr;
                const int32_t rc = LookupItemOperation(&entry, type, text.c_str());
                const ItemTableEntry* expected = LinearLookup(type, text.c_str());
                EXPECT_EQ(entry, expected) << "type " << type << " item '" << text << "'";
                EXPECT_EQ(rc == ERR_NONE, expected != nullptr) << "type " << type << " item '" << text << "'";
                ++tried;
            }
        }
    }
    EXPECT_GT(tried, 1000u);
}

TEST_F(TargetGrammarTest, TheIndexedGrammarPicksTheRowsTheLinearSearchPicks)
{
    SetBoards({16, 16});
    size_t compared = 0;
    for (const TargetGrammarEntry* grammar : {TargetGrammar(), TargetGrammarXML()}) {
        // A copy of the top table at another address is parsed without the
        // library's index (indexed for the one parse).
        std::vector<TargetGrammarEntry> copy;
        for (const TargetGrammarEntry* t = grammar;; ++t) {
            copy.push_back(*t);
            if (!t->name)
                break;
        }
        for (const std::string& text : TargetTexts(grammar)) {
            const auto [top, sub] = LinearRows(grammar, text);
            const TargetGrammarEntry* copied = copy.data();
            for (const TargetGrammarEntry* parsedWith : {grammar, copied}) {
                TARGETINFO target, subTarget;
                std::string rest;
                const int32_t rc = ParseTargetString(text.c_str(), parsedWith, &target, &subTarget, &rest);
                if (text.empty()) {
                    EXPECT_EQ(rc, ERR_PARAM_INVALID);
                    continue;
                }
                if (!sub) {
                    EXPECT_EQ(rc, ERR_TARGET_UNKNOWN) << text;
                    continue;
                }
                if (rc > 0) {
                    // Refused by a check: the rows matched, the numbers did not pass.
                    EXPECT_TRUE(top->check || sub->check) << text << " " << rc;
                    continue;
                }
                EXPECT_EQ(subTarget.type, sub->type) << text;
                EXPECT_EQ(subTarget.keyword, sub->name) << text;
                EXPECT_EQ(target.keyword, top->name) << text;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 500u);
}

TEST_F(TargetGrammarTest, RepeatedCommandsRunTheirChecksEveryTime)
{
    SetBoards({4, 4});
    std::string result;
    // The same texts answer alike on every call, from the first on.
    for (int i = 0; i < 3; ++i) {
        result = "before";
        EXPECT_EQ(InternalGetParamStruct_str("BoardId0", "boardname", result), ERR_NONE) << i;
        EXPECT_EQ(InternalGetParamStruct_str("BoardId0", "nosuchitem", result), ERR_TARGET_UNKNOWN) << i;
        EXPECT_EQ(InternalGetParamStruct_str("nosuchtarget", "boardname", result), ERR_TARGET_UNKNOWN) << i;
        EXPECT_EQ(InternalGetParamStruct_str("", "boardname", result), ERR_PARAM_INVALID) << i;
        EXPECT_EQ(InternalGetParamStruct_str("BoardId0/AI3", "nosuchitem", result), ERR_AI_ITEM_NOT_VALID) << i;
    }
    // What the boards decide is asked again: a closed board, then none.
    BoardProps[0].open = 0;
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0", "boardname", result), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0/AI3", "nosuchitem", result), ERR_BOARD_NOT_OPEN);
    BoardProps[0].open = 1;
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0/AI3", "nosuchitem", result), ERR_AI_ITEM_NOT_VALID);
    BoardProps[0].propChannelCount[KIND_AI] = 2;
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0/AI3", "nosuchitem", result), ERR_AI_CHANNEL_NOT_VALID);
    BoardCount = 0;
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0", "boardname", result), ERR_BOARD_NOT_FOUND);
    // Texts too long to keep are parsed every time, with the same answers.
    const std::string longItem(200, 'x');
    SetBoards({4});
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0", longItem.c_str(), result), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(InternalGetParamStruct_str("BoardId0", longItem.c_str(), result), ERR_TARGET_UNKNOWN);
}

TEST(TargetBuildersTest, Texts)
{
    const struct {
        int board;
        uint32_t type;
        int channel;
        const char* target;
        const char* channelName;
    } cases[] = {
        {0, TARGETTYPE_AI, 3, "BoardId0/AI3", "AI3"},
        {1, TARGETTYPE_CNT, 0, "BoardId1/CNT0", "CNT0"},
        {2, TARGETTYPE_DISCRET, 5, "BoardId2/Discret5", "Discret5"},
        {0, TARGETTYPE_BOARDCNT, 1, "BoardId0/BoardCNT1", "BoardCNT1"},
        {0, TARGETTYPE_CAN, 1, "BoardId0/CAN1", "CAN1"},
        {2, TARGETTYPE_AREF, 1, "BoardId2/ARef1", ""},
        {0, TARGETTYPE_UART, 0, "BoardId0/uart0", ""},
        {0, TARGETTYPE_AI, INDEX_ALL_CHANNELS, "BoardId0/AI100000", "AIAll"},
        {0, TARGETTYPE_BOARDINFO, 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeTargetString(c.board, c.type, c.channel), c.target);
        EXPECT_EQ(MakeTargetStringChannel(c.type, c.channel), c.channelName);
    }
}

TEST_F(ExecutorTest, EveryCallStartsFromTheCallersText)
{
    const GetOperation used = OperationByIndex(AnswerUsed, kChannelOrAll);
    const std::string longText(40, 'q');  // longer than a string keeps inline
    const struct {
        uint32_t firstChannels, secondChannels;  // AI channels of the two boards
        const char* target;
        size_t calls;
    } cases[] = {
        {2, 2, "BoardIdAll/AIall", 4},
        {2, 2, "BoardId1/AIall", 2},
        {2, 2, "BoardIdAll/AI1", 2},
        {2, 2, "BoardId1/AI1", 1},
        {0, 2, "BoardIdAll/AIall", 2},  // the first board has nothing to call
    };
    for (const auto& c : cases) {
        for (const std::string& input : {std::string("query"), longText}) {
            SetBoards({c.firstChannels, c.secondChannels});
            g_calls.clear();
            int32_t rc = -1;
            const std::string answer = Get(c.target, used, "Used", rc, input);
            EXPECT_EQ(rc, 0) << c.target;
            ASSERT_EQ(g_calls.size(), c.calls) << c.target;
            for (const Call& call : g_calls)
                EXPECT_EQ(call.input, input) << c.target << " " << call.board << "/" << call.channel;
            if (c.calls == 1) {
                EXPECT_EQ(answer, "True") << c.target;  // board 1, channel 1: the handler's own answer
            }
        }
    }
}

TEST_F(ExecutorTest, ComposedReadNamesEveryBoardAndChannel)
{
    SetBoards({2, 2});
    const GetOperation used = OperationByIndex(AnswerUsed, kEveryChannel);
    int32_t rc = -1;
    const std::string answer = Get("BoardIdAll/AIall", used, "Used", rc, "query");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(answer, "<?xml version=\"1.0\"?><Used><BoardId0><AI0>True</AI0><AI1>False</AI1></BoardId0>"
                      "<BoardId1><AI0>False</AI0><AI1>True</AI1></BoardId1></Used>");
    ASSERT_EQ(g_calls.size(), 4u);
    for (const Call& call : g_calls)
        EXPECT_EQ(call.input, "query");  // every call sees the caller's text

    // One board, all channels.
    g_calls.clear();
    EXPECT_EQ(Get("BoardId1/AIall", used, "Used", rc),
              "<?xml version=\"1.0\"?><Used><BoardId1><AI0>False</AI0><AI1>True</AI1></BoardId1></Used>");

    // No boards: nothing runs, an empty composition.
    BoardCount = 0;
    g_calls.clear();
    Parsed p = Parse("BoardIdAll/AIall");
    std::string empty;
    EXPECT_EQ(ExecuteGetOperation(p.rc, used, p.target, p.sub, "Used", empty), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(empty, "<?xml version=\"1.0\"?><Used/>");
}

TEST_F(ExecutorTest, ComposedReadResultIsTheLastCall)
{
    SetBoards({1, 1, 1, 1});
    const GetOperation used = OperationByIndex(AnswerUsed, kEveryChannel);
    int32_t rc = 0;

    g_results = {{{1, 0}, ERR_AI_ITEM_NOT_VALID}};
    std::string answer = Get("BoardIdAll/AIall", used, "Used", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(answer.find(std::string("<BoardId1><AI0>") + ErrorConstantToString(ERR_AI_ITEM_NOT_VALID) + "</AI0>"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("<BoardId3><AI0>False</AI0></BoardId3>"), std::string::npos) << answer;

    g_results = {{{3, 0}, ERR_AI_ITEM_NOT_VALID}};
    answer = Get("BoardIdAll/AIall", used, "Used", rc);
    EXPECT_EQ(rc, ERR_AI_ITEM_NOT_VALID);

    g_results = {{{0, 0}, -5}, {{1, 0}, ERR_AI_ITEM_NOT_VALID}, {{2, 0}, -6}};
    answer = Get("BoardIdAll/AIall", used, "Used", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(g_calls.size(), 12u);
}

TEST_F(ExecutorTest, ComposedAnswersThatAreXml)
{
    SetBoards({1});
    const GetOperation xml = OperationByIndex(AnswerXml, kEveryChannel);
    int32_t rc = 0;
    // A root named like the item is not wrapped a second time.
    g_answerPrefix = "<item>";
    EXPECT_EQ(Get("BoardId0/AIall", xml, "ITEM", rc),
              "<?xml version=\"1.0\"?><ITEM><BoardId0><AI0><v>0</v></AI0></BoardId0></ITEM>");
    g_answerPrefix = "<other>";
    EXPECT_EQ(Get("BoardId0/AIall", xml, "ITEM", rc),
              "<?xml version=\"1.0\"?><ITEM><BoardId0><AI0><other><v>0</v></other></AI0></BoardId0></ITEM>");
    // Text answers keep their line feeds.
    const GetOperation text = OperationByIndex(AnswerText, kEveryChannel);
    EXPECT_NE(Get("BoardId0/AIall", text, "t", rc).find("line\nnext 0"), std::string::npos);
}

TEST_F(ExecutorTest, ChannelTypesWithoutNodeNamesShareTheBoardElement)
{
    SetBoards({1}, 2);
    GetOperation used = OperationByIndex(AnswerUsed, {EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandReference});
    int32_t rc = 0;
    EXPECT_EQ(Get("BoardId0/ARefall", used, "Used", rc),
              "<?xml version=\"1.0\"?><Used><BoardId0>False</BoardId0></Used>");
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(ExecutorTest, ModesAndKinds)
{
    SetBoards({2, 2});
    const struct {
        const char* target;
        ItemModes modes;
        int32_t rc;
        size_t calls;
    } cases[] = {
        {"BoardIdAll/AI0", {EXPAND_REFUSE, nullptr, EXPAND_REFUSE, nullptr}, ERR_INVALID_BOARD_NO, 0},
        {"BoardId0/AIall", {EXPAND_REFUSE, nullptr, EXPAND_REFUSE, nullptr}, ERR_INVALID_CHANNEL_NO, 0},
        {"BoardId0/aigrp", {EXPAND_REFUSE, nullptr, EXPAND_LIST, nullptr}, ERR_INTERNAL_ERROR, 0},
        {"BoardIdAll/AI0", {EXPAND_LIST, nullptr, EXPAND_REFUSE, nullptr}, ERR_INTERNAL_ERROR, 0},
        {"BoardIdAll/AI0", {7, nullptr, EXPAND_REFUSE, nullptr}, ERR_INTERNAL_ERROR, 0},
        {"BoardId0/AIall", {EXPAND_REFUSE, nullptr, 0, nullptr}, ERR_INTERNAL_ERROR, 0},
        {"BoardIdAll/AIall", {EXPAND_PASS, nullptr, EXPAND_PASS, nullptr}, 0, 1},
        {"BoardIdAll/AIall", {EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannels}, 0, 4},
        {"BoardId1/AI1", {EXPAND_REFUSE, nullptr, EXPAND_REFUSE, nullptr}, 0, 1},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        const Parsed p = Parse(c.target);
        ASSERT_EQ(p.rc, 0) << c.target;
        const SetOperation op = OperationByIndex(RecordSet, c.modes);
        EXPECT_EQ(ExecuteSetOperation(p.rc, op, p.target, p.sub, "x", "v"), c.rc) << c.target;
        EXPECT_EQ(g_calls.size(), c.calls) << c.target;
    }
    g_calls.clear();
    const Parsed pass = Parse("BoardIdAll/AIall");
    ExecuteSetOperation(0, OperationByIndex(RecordSet, {EXPAND_PASS, nullptr, EXPAND_PASS, nullptr}), pass.target,
                        pass.sub, "x", "v");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].board, INDEX_ALL_BOARDS);
    EXPECT_EQ(g_calls[0].channel, INDEX_ALL_CHANNELS);

    // An operation that is not offered refuses once per pair.
    const Parsed all = Parse("BoardIdAll/AIall");
    SetOperation notOffered = OperationByIndex(RecordSet, kEveryChannel);
    notOffered.kind = ITEM_NOT_OFFERED;
    EXPECT_EQ(ExecuteSetOperation(0, notOffered, all.target, all.sub, "x", "v"), ERR_INTERNAL_ERROR);
    notOffered.kind = 3;
    std::string result;
    GetOperation getNotOffered = OperationByIndex(AnswerUsed, kEveryChannel);
    getNotOffered.kind = 3;
    EXPECT_EQ(ExecuteGetOperation(0, getNotOffered, all.target, all.sub, "Used", result), ERR_INTERNAL_ERROR);

    // A parse or lookup failure runs nothing.
    g_calls.clear();
    EXPECT_EQ(ExecuteSetOperation(ERR_AI_ITEM_NOT_VALID, SetOperation(), TARGETINFO(), TARGETINFO(), "x", "v"),
              ERR_AI_ITEM_NOT_VALID);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ExecutorTest, SetMergesFirstErrorAfterLatestWarning)
{
    SetBoards({2, 2});
    const Parsed all = Parse("BoardIdAll/AIall");
    const SetOperation op = OperationByIndex(RecordSet, kEveryChannel);
    const struct {
        std::vector<std::pair<std::pair<int, int>, int32_t>> results;
        int32_t rc;
    } cases[] = {
        {{}, 0},
        {{{{0, 1}, -3}, {{1, 0}, -4}}, -4},
        {{{{0, 0}, -3}, {{0, 1}, 120012}, {{1, 0}, -4}, {{1, 1}, 130012}}, 120012},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        g_results = c.results;
        EXPECT_EQ(ExecuteSetOperation(0, op, all.target, all.sub, "x", "v"), c.rc);
        EXPECT_EQ(g_calls.size(), 4u);  // a failing pair does not stop the loops
    }
}

TEST_F(ExecutorTest, TargetHandlersReceiveTheRecordsAsParsed)
{
    SetBoards({2, 2});
    const SetOperation set = OperationByTarget<const char*>(RecordTargetSet, kChannelOrAll);
    const struct {
        const char* target;
        std::vector<std::pair<int, int>> calls;  // indices of the records of each call
    } cases[] = {
        {"BoardIdAll/AIall", {{INDEX_ALL_BOARDS, INDEX_ALL_CHANNELS}, {INDEX_ALL_BOARDS, INDEX_ALL_CHANNELS},
                              {INDEX_ALL_BOARDS, INDEX_ALL_CHANNELS}, {INDEX_ALL_BOARDS, INDEX_ALL_CHANNELS}}},
        {"BoardId1/AIall", {{1, INDEX_ALL_CHANNELS}, {1, INDEX_ALL_CHANNELS}}},
        {"BoardIdAll/AI1", {{INDEX_ALL_BOARDS, 1}, {INDEX_ALL_BOARDS, 1}}},
        {"BoardId1/AI0", {{1, 0}}},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        const Parsed p = Parse(c.target);
        ASSERT_EQ(p.rc, 0) << c.target;
        EXPECT_EQ(ExecuteSetOperation(p.rc, set, p.target, p.sub, "x", "v"), 0) << c.target;
        std::vector<std::pair<int, int>> seen;
        for (const Call& call : g_calls)
            seen.emplace_back(call.board, call.channel);
        EXPECT_EQ(seen, c.calls) << c.target;
    }
    // The getter as well: every board element holds the answer to the
    // parsed records.
    g_calls.clear();
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardIdAll/AI0", OperationByTarget<std::string&>(AnswerTargetUsed, kChannelOrAll), "Used", rc),
              "<?xml version=\"1.0\"?><Used><BoardId0><AI0>True</AI0></BoardId0>"
              "<BoardId1><AI0>True</AI0></BoardId1></Used>");
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].board, INDEX_ALL_BOARDS);
}

TEST_F(ExecutorTest, HandlersThatExpandTheirTargetRunOncePerBoardAndChannel)
{
    SetBoards({2, 2});
    const SetOperation set = OperationForEachTarget<const char*, RecordTargetSet, kChannelOrAll>();
    // The row passes the sentinels on and keeps the expanders for single
    // numbers.
    EXPECT_EQ(set.boardMode, EXPAND_PASS);
    EXPECT_EQ(set.channelMode, EXPAND_PASS);
    EXPECT_EQ(set.boardExpand, &ExpandIndexList);
    EXPECT_EQ(set.channelExpand, &ExpandChannelsOrOne);

    const Parsed all = Parse("BoardIdAll/AIall");
    g_results = {{{0, 1}, -3}, {{1, 0}, ERR_AI_CHANNEL_NOT_VALID}, {{1, 1}, -4}};
    EXPECT_EQ(ExecuteSetOperation(0, set, all.target, all.sub, "x", "v"), ERR_AI_CHANNEL_NOT_VALID);
    std::vector<std::pair<int, int>> seen;
    for (const Call& call : g_calls)
        seen.emplace_back(call.board, call.channel);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    g_results.clear();

    // One board and channel reaches the handler once, as it is.
    g_calls.clear();
    const Parsed one = Parse("BoardId1/AI1");
    EXPECT_EQ(ExecuteSetOperation(0, set, one.target, one.sub, "x", "v"), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(std::make_pair(g_calls[0].board, g_calls[0].channel), std::make_pair(1, 1));

    // A read composes the same answer as a row the executor expands.
    int32_t rc = -1;
    const std::string expanded = Get("BoardIdAll/AIall", OperationByIndex(AnswerUsed, kChannelOrAll), "Used", rc);
    g_calls.clear();
    EXPECT_EQ(Get("BoardIdAll/AIall", OperationForEachTarget<std::string&, AnswerTargetUsed, kChannelOrAll>(), "Used",
                  rc, "query"),
              expanded);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(g_calls.size(), 4u);
    for (const Call& call : g_calls)
        EXPECT_EQ(call.input, "query");

    // Modes that would hand the sentinels on again are refused.
    g_calls.clear();
    EXPECT_EQ(RunForEachTarget(OperationByTarget<const char*>(RecordTargetSet, kPassModes), all.target, all.sub, "x",
                               "v"),
              ERR_INTERNAL_ERROR);
    EXPECT_TRUE(g_calls.empty());
}

TEST(XmlDocumentTest, ReadsAnswerByResultType)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<Root><BoardInfo><SerialNumber> 1234 </SerialNumber><Name a=' x '>N</Name>"
                                     "<Mixed>t<b/></Mixed><Empty/><Lines>a\nb\rc</Lines></BoardInfo></Root>"));
    const pugi::xml_node root = document.document_element();
    const struct {
        const char* rest;
        const char* item;
        int32_t rc;
        const char* answer;
    } cases[] = {
        {"", "BoardInfo/SerialNumber", 0, "1234"},
        {"BoardInfo", "SerialNumber", 0, "1234"},
        {"BoardInfo", "Name/@a", 0, "x"},
        {"BoardInfo", "Name/text()", 0, "N"},
        {"BoardInfo", "Empty", 0, ""},
        {"BoardInfo", "Mixed", 0, "<Mixed>t<b/></Mixed>"},
        {"BoardInfo", "count(*)", 0, "5.000000"},
        {"BoardInfo", "string(Name)", 0, "N"},
        {"BoardInfo", "count(*) > 2", 0, "1"},
        {"BoardInfo", "*", WARNING_XML_XPATH_MULTIPLE_RESULT_NODES, "1234"},
        {"BoardInfo", "Lines", 0, "a b c"},
        {"BoardInfo", "Missing", ERR_TARGET_UNKNOWN, ""},
        {"Missing", "x", ERR_TARGET_UNKNOWN, ""},
        {"BoardInfo", "Name[[", ERROR_XML_XPATH_COMPILATION_ERROR, ""},
        {"Board[[", "x", ERROR_XML_XPATH_COMPILATION_ERROR, ""},
    };
    for (const auto& c : cases) {
        std::string answer = "previous";
        EXPECT_EQ(EvaluateXmlRead(root, c.rest, c.item, answer), c.rc) << c.item;
        EXPECT_EQ(answer, c.answer) << c.item;
    }
    std::string answer;
    EXPECT_EQ(EvaluateXmlRead(pugi::xml_node(), "", "x", answer), ERR_TARGET_UNKNOWN);
}

TEST(XmlDocumentTest, WritesChangeTheDocument)
{
    const struct {
        const char* rest;
        const char* item;
        const char* value;
        int32_t rc;
        const char* after;
    } cases[] = {
        {"", "NewElement", "v", 0, "<Root><A x=\"1\">old</A><NewElement>v</NewElement></Root>"},
        {"", "a/b", "v", ERR_TARGET_UNKNOWN, "<Root><A x=\"1\">old</A></Root>"},
        {"", "New[1]", "v", ERR_TARGET_UNKNOWN, "<Root><A x=\"1\">old</A></Root>"},
        {"", "@absent", "v", ERR_TARGET_UNKNOWN, "<Root><A x=\"1\">old</A></Root>"},
        {"", "A/@x", "2", 0, "<Root><A x=\"2\">old</A></Root>"},
        {"", "A", "new", 0, "<Root><A x=\"1\">new</A></Root>"},
        {"", "A", "", 0, "<Root><A x=\"1\">old</A></Root>"},
        {"", "A", "<Other y=\"3\"><c/></Other>", 0, "<Root><A y=\"3\"><c/></A></Root>"},
        {"", "*[1]", "<Other/>", 0, "<Root><A/></Root>"},
        {"A", "@x", "5", 0, "<Root><A x=\"5\">old</A></Root>"},
        {"Missing", "x", "v", ERR_TARGET_UNKNOWN, "<Root><A x=\"1\">old</A></Root>"},
        {"", "A[[", "v", ERROR_XML_XPATH_COMPILATION_ERROR, "<Root><A x=\"1\">old</A></Root>"},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string("<Root><A x='1'>old</A></Root>"));
        EXPECT_EQ(ApplyXmlWrite(document.document_element(), c.rest, c.item, c.value), c.rc) << c.item;
        EXPECT_EQ(xpugi::node_to_string(document.document_element(), false), c.after) << c.item;
    }
}

TEST(XmlDocumentTest, SelectorAcceptsOnlyBoardRecords)
{
    SelectedXmlDocument selected;
    const struct {
        int index, type;
        int32_t rc;
    } cases[] = {
        {-1, TARGETTYPE_XML_BASEEEPROM, ERR_BOARD_NO_NOT_VALID},
        {129, TARGETTYPE_XML_BASEEEPROM, ERR_BOARD_NO_NOT_VALID},
        // Without a board manager no board holds a document.
        {128, TARGETTYPE_XML_BASEEEPROM, ERR_TARGET_UNKNOWN},
        {0, TARGETTYPE_XML_CONEEPROM, ERR_TARGET_UNKNOWN},
        {0, TARGETTYPE_XML_BASEEEPROMSELFCAL, ERR_TARGET_UNKNOWN},
        {0, TARGETTYPE_XML_BOARDPROPERTIES, ERR_INTERNAL_ERROR},
        {0, TARGETTYPE_XML_AITEDSEX, ERR_INTERNAL_ERROR},
        {0, TARGETTYPE_XML_ENCPROPERTIES, ERR_INTERNAL_ERROR},
        {0, TARGETTYPE_AI, ERR_TARGET_UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectXmlDocument(&selected, c.index, 0, c.type), c.rc) << c.index << " " << c.type;
        EXPECT_EQ(selected.document, nullptr);
    }
    EXPECT_EQ(SelectXmlDocument(nullptr, 0, 0, TARGETTYPE_XML_BASEEEPROM), ERR_PARAM_INVALID);
}

TEST_F(ExecutorTest, UnknownItemOnAllBoardsKeepsItsCode)
{
    SetBoards({2});
    const Parsed p = Parse("BoardIdAll/AIall");
    std::string result = "input";
    EXPECT_EQ(ExecuteGetOperation(ERR_AI_ITEM_NOT_VALID, GetOperation(), p.target, p.sub, "x", result),
              ERR_AI_ITEM_NOT_VALID);
    EXPECT_EQ(ExecuteSetOperation(ERR_AI_ITEM_NOT_VALID, SetOperation(), p.target, p.sub, "x", "v"),
              ERR_AI_ITEM_NOT_VALID);
}
