#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiStrCommands.h"

#include "ApiErrorCodes.h"
#include "AcquisitionProp.h"
#include "ApiProp.h"
#include "ApiStrCommandsCheck.h"
#include "ApiSupport.h"
#include "ChannelPropARef.h"
#include "ChannelPropAi.h"
#include "ChannelPropBdCnt.h"
#include "ChannelPropCAN.h"
#include "ChannelPropCnt.h"
#include "ChannelPropDi.h"
#include "ChannelPropUART.h"
#include "EnclosureInfo.h"
#include "FirmwareUpdate.h"
#include "I2CStrCommands.h"
#include "TEDS.h"
#include "VirtualTarget.h"
#include "boardInfoSystemInfo.h"
#include "MakeTargetString.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "tedsex.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------
// Grammars

int32_t TopCheckBoard(int number, int) { return CheckTargetBoardId(number); }
int32_t TopCheckEnclosure(int number, int) { return CheckTargetEnclosureId(number); }

constexpr uint8_t kNumbered = 1;
constexpr uint8_t kNoNumber = 0;

// Constant rows: name, numbered, check, fixed index, type, sub-table.
constexpr TargetGrammarEntry kEnclosureTable[] = {
    {"options", kNoNumber, nullptr, 0, TARGETTYPE_ENCLOSUREOPTIONS, nullptr},
    {"", kNoNumber, nullptr, 0, TARGETTYPE_ENCLOSUREINFO, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kDriverTable[] = {
    {"api", kNoNumber, nullptr, 0, TARGETTYPE_DRIVER_API, nullptr},
    {"sys", kNoNumber, nullptr, 0, TARGETTYPE_DRIVER_SYS, nullptr},
    {"api/config", kNoNumber, nullptr, 0, TARGETTYPE_API_CONFIG, nullptr},
    {"api/config/*", kNoNumber, nullptr, 0, TARGETTYPE_API_CONFIG, nullptr},
    {"api/OrvanSystemSim", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM_SIM, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kSystemTable[] = {
    {"config", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM_PATH, nullptr},
    {"log", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM_PATH, nullptr},
    {"systemxml", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM_PATH, nullptr},
    {"testresults", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM_PATH, nullptr},
    {"backup", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM_PATH, nullptr},
    {"", kNoNumber, nullptr, 0, TARGETTYPE_SYSTEM, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kBoardListingTable[] = {
    {"BaseEEPROM", kNoNumber, nullptr, 0, TARGETTYPE_BOARDLISTING_BASEEEPROM, nullptr},
    {"ConEEPROM", kNoNumber, nullptr, 0, TARGETTYPE_BOARDLISTING_CONEEPROM, nullptr},
    {"Key2Name", kNoNumber, nullptr, 0, TARGETTYPE_BOARDLISTING_KEY2NAME, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kEnclosureListingTable[] = {
    {"Listing", kNoNumber, nullptr, 0, TARGETTYPE_ENCLOSURELISTING, nullptr},
    {"Key2Name", kNoNumber, nullptr, 0, TARGETTYPE_ENCLOSURELISTING_KEY2NAME, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kFirmwareListingTable[] = {
    {"", kNoNumber, nullptr, 0, TARGETTYPE_FIRMWARELISTING, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kVirtualEnclosureTable[] = {
    {"", kNoNumber, nullptr, 0, TARGETTYPE_VIRTUALENCLOSURE, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kVirtualBoardTable[] = {
    {"", kNoNumber, nullptr, 0, TARGETTYPE_VIRTUALBOARD, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

// The board sub-table: 27 constant rows, then the signal, acquisition and
// firmware rows that are added on first use, then the end row.
constexpr TargetGrammarEntry kBoardConstantRows[] = {
    {"ai", kNumbered, CheckTargetChannelAI, 0, TARGETTYPE_AI, nullptr},
    {"aiall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_AI, nullptr},
    {"aigrp", kNoNumber, nullptr, INDEX_CHANNEL_GROUP, TARGETTYPE_AI, nullptr},
    {"discret", kNumbered, CheckTargetChannelDI, 0, TARGETTYPE_DISCRET, nullptr},
    {"discretall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_DISCRET, nullptr},
    {"digrp", kNoNumber, nullptr, INDEX_CHANNEL_GROUP, TARGETTYPE_DISCRET, nullptr},
    {"boardcnt", kNumbered, CheckTargetChannelBoardCNT, 0, TARGETTYPE_BOARDCNT, nullptr},
    {"boardcntall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_BOARDCNT, nullptr},
    {"boardcntgrp", kNoNumber, nullptr, INDEX_CHANNEL_GROUP, TARGETTYPE_BOARDCNT, nullptr},
    {"cnt", kNumbered, CheckTargetChannelCNT, 0, TARGETTYPE_CNT, nullptr},
    {"cntall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_CNT, nullptr},
    {"cntgrp", kNoNumber, nullptr, INDEX_CHANNEL_GROUP, TARGETTYPE_CNT, nullptr},
    {"can", kNumbered, CheckTargetChannelCAN, 0, TARGETTYPE_CAN, nullptr},
    {"canall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_CAN, nullptr},
    {"uart", kNumbered, nullptr, 0, TARGETTYPE_UART, nullptr},  // every index; the expansion sorts out
    {"uartall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_UART, nullptr},
    {"uartgrp", kNoNumber, nullptr, INDEX_CHANNEL_GROUP, TARGETTYPE_UART, nullptr},
    {"", kNoNumber, nullptr, 0, TARGETTYPE_BOARDINFO, nullptr},
    {"ai", kNoNumber, nullptr, 0, TARGETTYPE_AI_FEATURES, nullptr},
    {"discret", kNoNumber, nullptr, 0, TARGETTYPE_DISCRET_FEATURES, nullptr},
    {"boardcnt", kNoNumber, nullptr, 0, TARGETTYPE_BOARDCNT_FEATURES, nullptr},
    {"cnt", kNoNumber, nullptr, 0, TARGETTYPE_CNT_FEATURES, nullptr},
    {"can", kNoNumber, nullptr, 0, TARGETTYPE_CAN_FEATURES, nullptr},
    {"aref", kNumbered, CheckTargetChannelARef, 0, TARGETTYPE_AREF, nullptr},
    {"arefall", kNoNumber, nullptr, INDEX_ALL_CHANNELS, TARGETTYPE_AREF, nullptr},
    {"arefgrp", kNoNumber, nullptr, INDEX_CHANNEL_GROUP, TARGETTYPE_AREF, nullptr},
    {"i2c", kNoNumber, nullptr, 0, TARGETTYPE_I2C, nullptr},
};

// The command grammar, built once on first use. The names of the signal and
// acquisition rows are the acquisition keywords of those targets.
struct CommandGrammar {
    std::vector<TargetGrammarEntry> board;
    std::vector<TargetGrammarEntry> top;

    CommandGrammar()
    {
        board.assign(std::begin(kBoardConstantRows), std::end(kBoardConstantRows));
        const TargetGrammarEntry appended[] = {
            {"TRIG", kNumbered, nullptr, 0, TARGETTYPE_SIG_TRIG, nullptr},
            {"Star", kNumbered, nullptr, 0, TARGETTYPE_SIG_STAR, nullptr},
            {"StarHub", kNoNumber, nullptr, 0, TARGETTYPE_SIG_STARHUB, nullptr},
            {"AUX", kNoNumber, nullptr, 0, TARGETTYPE_SIG_AUX, nullptr},
            {"LBR", kNumbered, nullptr, 0, TARGETTYPE_SIG_LBR, nullptr},
            {"ExtSync", kNumbered, nullptr, 0, TARGETTYPE_SIG_EXTSYNC, nullptr},
            {"IRIG_IO", kNoNumber, nullptr, 0, TARGETTYPE_SIG_IRIG_IO, nullptr},
            {"IntSig", kNumbered, nullptr, 0, TARGETTYPE_SIG_INTSIG, nullptr},
            {"AcqSync", kNoNumber, nullptr, 0, TARGETTYPE_SIG_ACQSYNC, nullptr},
            {"AcqStart", kNoNumber, nullptr, 0, TARGETTYPE_SIG_ACQSTART, nullptr},
            {"AcqClk", kNoNumber, nullptr, 0, TARGETTYPE_SIG_ACQCLK, nullptr},
            {"AcqProp/Timing/SystemTime", kNoNumber, nullptr, 0, TARGETTYPE_ACQ_SYSTEMTIME, nullptr},
            {"AcqProp/Timing", kNoNumber, nullptr, 0, TARGETTYPE_ACQ_TIMING, nullptr},
            {"AcqProp", kNoNumber, nullptr, 0, TARGETTYPE_ACQPROP, nullptr},
            {"Base", kNoNumber, nullptr, 0, TARGETTYPE_FIRMWARE, nullptr},
            {"Con", kNoNumber, nullptr, 0, TARGETTYPE_FIRMWARE, nullptr},
            {nullptr, 0, nullptr, 0, 0, nullptr},
        };
        board.insert(board.end(), std::begin(appended), std::end(appended));
        top = {
            {"enclosureid", kNumbered, TopCheckEnclosure, 0, 0, kEnclosureTable},
            {"boardid", kNumbered, TopCheckBoard, 0, 0, board.data()},
            {"boardidall", kNoNumber, nullptr, INDEX_ALL_BOARDS, 0, board.data()},
            {"driver", kNoNumber, nullptr, 0, 0, kDriverTable},
            {"system", kNoNumber, nullptr, 0, 0, kSystemTable},
            {"boardlisting", kNoNumber, nullptr, 0, 0, kBoardListingTable},
            {"enclosurelisting", kNoNumber, nullptr, 0, 0, kEnclosureListingTable},
            {"firmwarelisting", kNoNumber, nullptr, 0, 0, kFirmwareListingTable},
            {"virtualenclosure", kNoNumber, nullptr, 0, 0, kVirtualEnclosureTable},
            {"virtualboard", kNoNumber, nullptr, 0, 0, kVirtualBoardTable},
            {nullptr, 0, nullptr, 0, 0, nullptr},
        };
    }
};

const CommandGrammar& Commands()
{
    static const CommandGrammar grammar;
    return grammar;
}

constexpr TargetGrammarEntry kXmlBoardTable[] = {
    {"baseeepromselfcal*", kNoNumber, nullptr, 0, TARGETTYPE_XML_BASEEEPROMSELFCAL, nullptr},
    {"baseeeprom*", kNoNumber, nullptr, 0, TARGETTYPE_XML_BASEEEPROM, nullptr},
    {"coneeprom*", kNoNumber, nullptr, 0, TARGETTYPE_XML_CONEEPROM, nullptr},
    {"boardproperties*", kNoNumber, nullptr, 0, TARGETTYPE_XML_BOARDPROPERTIES, nullptr},
    {"baseeeprom*", kNumbered, nullptr, 0, TARGETTYPE_XML_BASEEEPROM, nullptr},
    {"coneeprom*", kNumbered, nullptr, 0, TARGETTYPE_XML_CONEEPROM, nullptr},
    {"boardproperties*", kNumbered, nullptr, 0, TARGETTYPE_XML_BOARDPROPERTIES, nullptr},
    {"aitedsex*", kNumbered, CheckTargetChannelAI, 0, TARGETTYPE_XML_AITEDSEX, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kXmlEnclosureTable[] = {
    {"encproperties*", kNoNumber, nullptr, 0, TARGETTYPE_XML_ENCPROPERTIES, nullptr},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

constexpr TargetGrammarEntry kXmlGrammar[] = {
    {"boardid", kNumbered, TopCheckBoard, 0, 0, kXmlBoardTable},
    {"enclosureid", kNumbered, TopCheckEnclosure, 0, 0, kXmlEnclosureTable},
    {nullptr, 0, nullptr, 0, 0, nullptr},
};

// ---------------------------------------------------------------------------
// Parsing

constexpr int kNoIndex = -1;

// Targets and item names are ASCII words: fold the ASCII letters only.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(char a, char b) { return UpperAscii(a) == UpperAscii(b); }

// Compares a table name with text in one pass over the name: true when text
// equals the name or, with prefix, begins with it. With trailingStar, a name
// ending in "*" matches every text that begins with the rest.
bool MatchesName(const char* name, std::string_view text, bool prefix, bool trailingStar)
{
    size_t i = 0;
    for (; name[i]; ++i) {
        if (trailingStar && name[i] == '*' && name[i + 1] == '\0')
            return true;
        if (i >= text.size() || !EqualNoCase(name[i], text[i]))
            return false;
    }
    return prefix || i == text.size();
}

// Splits the trailing digits off: the word before them and their value
// (kNoIndex when there are none; INT_MAX for a value too large for an int,
// which no check accepts as a board or channel).
void SplitNumber(std::string_view text, std::string_view& word, int& number)
{
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    word = text.substr(0, start);
    if (start == text.size()) {
        number = kNoIndex;
        return;
    }
    long long value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            value = INT_MAX;
            break;
        }
    }
    number = static_cast<int>(value);
}

bool NumberAgrees(const TargetGrammarEntry& entry, int number)
{
    return entry.numbered ? number != kNoIndex : number == kNoIndex;
}

// The text after the count-th "/", empty when there are fewer.
std::string_view AfterSlashes(std::string_view text, int count)
{
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t slash = text.find('/', start);
        if (slash == std::string_view::npos)
            return std::string_view();
        start = slash + 1;
    }
    return text.substr(start);
}

// ---------------------------------------------------------------------------
// Lookup indices, built once

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// UpperAscii on eight bytes at once.
inline uint64_t UpperAscii8(uint64_t x)
{
    const uint64_t low7 = x & (0x7F * kEveryByte);
    const uint64_t atLeastA = low7 + (0x80 - 'a') * kEveryByte;      // bit 7: byte >= 'a'
    const uint64_t beyondZ = low7 + (0x80 - 'z' - 1) * kEveryByte;   // bit 7: byte > 'z'
    const uint64_t lower = atLeastA & ~beyondZ & ~x & (0x80 * kEveryByte);
    return x - (lower >> 2);
}

// The n bytes at p (n at most 8) as a number, zero above them; nothing
// beyond p + n is read.
inline uint64_t LoadUpTo8(const char* p, size_t n)
{
    if (n >= 4) {
        uint32_t low = 0, high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (static_cast<uint64_t>(high) << ((n - 4) * 8));
    }
    if (n == 0)
        return 0;
    const auto byte = [p](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(p[k])) << (k * 8); };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// True when the n bytes at a and b are equal but for the case of ASCII
// letters (EqualNoCase on each).
inline bool SameFolded(const char* a, const char* b, size_t n)
{
    for (; n > 8; a += 8, b += 8, n -= 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y && UpperAscii8(x) != UpperAscii8(y))
            return false;
    }
    const uint64_t x = LoadUpTo8(a, n), y = LoadUpTo8(b, n);
    return x == y || UpperAscii8(x) == UpperAscii8(y);
}

// A table name with its length: NameMatches and MatchesName without a pass
// over the name to find its end.
struct RowName {
    std::string_view whole;  // the name as written
    bool star = false;       // it ends in "*": every word that begins with the rest matches

    explicit RowName(const char* name) : whole(name), star(!whole.empty() && whole.back() == '*') {}

    // NameMatches(name, word).
    bool Matches(std::string_view word) const
    {
        const size_t n = whole.size() - (star ? 1 : 0);
        return (star ? word.size() >= n : word.size() == n) && SameFolded(whole.data(), word.data(), n);
    }
    // MatchesName(name, text, prefix, false).
    bool Matches(std::string_view text, bool prefix) const
    {
        const size_t n = whole.size();
        return (prefix ? text.size() >= n : text.size() == n) && SameFolded(whole.data(), text.data(), n);
    }
};

// The rows of a grammar table that can match a word, by the word's first
// character (ASCII letters folded) and in table order, so the first of them
// that matches is the first row of the table that matches. A name "*"
// matches every word, "" only the empty one.
class GrammarIndex {
public:
    explicit GrammarIndex(const TargetGrammarEntry* rows) : m_rows(rows)
    {
        std::array<std::vector<uint16_t>, kBuckets> buckets;
        for (uint16_t i = 0; rows[i].name; ++i) {
            const char* name = rows[i].name;
            m_names.emplace_back(name);
            if (name[0] == '*' && name[1] == '\0') {
                for (std::vector<uint16_t>& bucket : buckets)
                    bucket.push_back(i);
            } else {
                buckets[name[0] == '\0' ? kEmptyWord : Bucket(name[0])].push_back(i);
            }
        }
        for (size_t b = 0; b < kBuckets; ++b) {
            m_start[b] = static_cast<uint16_t>(m_candidates.size());
            m_candidates.insert(m_candidates.end(), buckets[b].begin(), buckets[b].end());
        }
        m_start[kBuckets] = static_cast<uint16_t>(m_candidates.size());
    }

    const TargetGrammarEntry* rows() const { return m_rows; }
    const RowName& name(size_t row) const { return m_names[row]; }

    std::span<const uint16_t> Candidates(std::string_view word) const
    {
        const size_t b = word.empty() ? kEmptyWord : Bucket(word[0]);
        return std::span<const uint16_t>(m_candidates.data() + m_start[b], m_start[b + 1] - m_start[b]);
    }

private:
    static constexpr size_t kEmptyWord = 256;
    static constexpr size_t kBuckets = 257;
    static size_t Bucket(char c) { return static_cast<unsigned char>(UpperAscii(c)); }

    const TargetGrammarEntry* m_rows;
    std::vector<RowName> m_names;
    std::vector<uint16_t> m_candidates;
    std::array<uint16_t, kBuckets + 1> m_start{};
};

// A two-level grammar with the index of its top table and of each row's
// sub-table.
class IndexedGrammar {
public:
    explicit IndexedGrammar(const TargetGrammarEntry* top) : m_top(top)
    {
        for (const TargetGrammarEntry* row = top; row->name; ++row)
            m_subOf.push_back(row->subTable ? &IndexOf(row->subTable) : nullptr);
    }

    const GrammarIndex& top() const { return m_top; }
    const GrammarIndex& sub(size_t row) const { return *m_subOf[row]; }

private:
    const GrammarIndex& IndexOf(const TargetGrammarEntry* table)
    {
        for (const GrammarIndex& index : m_tables)
            if (index.rows() == table)
                return index;
        return m_tables.emplace_back(table);
    }

    GrammarIndex m_top;
    std::deque<GrammarIndex> m_tables;  // the sub-tables, each once
    std::vector<const GrammarIndex*> m_subOf;
};

// The finder of an item table: its rows matched by whole name through a
// hash of the folded name (the first row of each name), and the rows that
// match by prefix or catch everything, which are tried in table order before
// the row found by name.
class ItemIndex {
public:
    explicit ItemIndex(const ItemTableEntry* table) : m_table(table)
    {
        size_t count = 0;
        while (table[count].item)
            m_names.emplace_back(table[count++].item);
        size_t size = 8;
        while (size < 2 * count)
            size *= 2;
        m_slots.assign(size, 0);
        m_mask = static_cast<uint32_t>(size - 1);
        for (size_t i = 0; i < count; ++i) {
            if (table[i].catchAll || table[i].prefixMatch == 1) {
                m_special.push_back(static_cast<uint16_t>(i));
                continue;
            }
            const std::string_view name = m_names[i].whole;
            uint32_t slot = Hash(name) & m_mask;
            while (m_slots[slot] && !m_names[m_slots[slot] - 1u].Matches(name, false))
                slot = (slot + 1) & m_mask;
            if (!m_slots[slot])
                m_slots[slot] = static_cast<uint16_t>(i + 1);
        }
    }

    const ItemTableEntry* table() const { return m_table; }

    // The first row that matches, as FindItemEntry finds it.
    const ItemTableEntry* Find(std::string_view item) const
    {
        size_t byName = SIZE_MAX;
        for (uint32_t slot = Hash(item) & m_mask; m_slots[slot]; slot = (slot + 1) & m_mask) {
            if (m_names[m_slots[slot] - 1u].Matches(item, false)) {
                byName = m_slots[slot] - 1u;
                break;
            }
        }
        for (const uint16_t row : m_special) {
            if (row > byName)
                break;
            const ItemTableEntry& entry = m_table[row];
            if (entry.catchAll || m_names[row].Matches(item, true))
                return &entry;
        }
        return byName != SIZE_MAX ? &m_table[byName] : nullptr;
    }

private:
    // Length and three folded characters: cheap, and enough to spread the
    // names of one table.
    static uint32_t Hash(std::string_view text)
    {
        uint32_t h = static_cast<uint32_t>(text.size());
        if (!text.empty()) {
            h = h * 31u + static_cast<unsigned char>(UpperAscii(text.front()));
            h = h * 31u + static_cast<unsigned char>(UpperAscii(text.back()));
            h = h * 31u + static_cast<unsigned char>(UpperAscii(text[text.size() / 2]));
        }
        return (h * 0x9E3779B1u) >> 7;
    }

    const ItemTableEntry* m_table;
    std::vector<RowName> m_names;
    std::vector<uint16_t> m_slots;  // row + 1 of the name hashed there; 0 for none
    uint32_t m_mask = 0;
    std::vector<uint16_t> m_special;
};

void FillRecord(TARGETINFO& record, const TargetGrammarEntry& entry, const RowName& name, int number)
{
    record.type = entry.type;
    record.index = entry.numbered ? number : entry.fixedIndex;
    record.keyword = name.whole;
}

void ResetRecord(TARGETINFO& record)
{
    record.type = TARGETTYPE_NONE;
    record.index = 0;
    record.word.clear();
    record.keyword = "";
}

// ---------------------------------------------------------------------------
// Worker helpers


// The string layer's merge: the first error wins; before it the latest
// warning stands.
void Merge(int32_t& acc, int32_t r) { acc = CombineResultsErrorsStick(acc, r); }

// The argument text of a worker; value may be null (not shown).
void CallArgs(LogArgBuffer& args, const char* target, const char* item, const char* value)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" std::string Target = '%s',", target);
    args.AppendFormat(" std::string Item = '%s',", item);
    if (value)
        args.AppendFormat(" std::string Var = '%s',", value);
}

bool IsChannelSentinel(int index) { return index == INDEX_ALL_CHANNELS || index == INDEX_CHANNEL_GROUP; }

// Board list of a Target index; r receives a refusal.
template <class Operation>
void BuildBoardList(const Operation& op, int index, std::vector<int>& boards, int32_t& r)
{
    boards.clear();
    if (index == INDEX_ALL_BOARDS) {
        switch (op.boardMode) {
        case EXPAND_REFUSE:
            r = ERR_INVALID_BOARD_NO;
            break;
        case EXPAND_PASS:
            boards.push_back(index);
            break;
        case EXPAND_LIST:
            if (op.boardExpand)
                op.boardExpand(&boards, index, 0);
            else
                r = ERR_INTERNAL_ERROR;
            break;
        default:
            r = ERR_INTERNAL_ERROR;
            break;
        }
        return;
    }
    if (op.boardExpand)
        op.boardExpand(&boards, index, 0);
    else
        boards.push_back(index);
}

// Channel list of a SubTarget index on one board; r receives a refusal.
template <class Operation>
void BuildChannelList(const Operation& op, int board, int index, std::vector<int>& channels, int32_t& r)
{
    channels.clear();
    if (IsChannelSentinel(index)) {
        switch (op.channelMode) {
        case EXPAND_REFUSE:
            r = ERR_INVALID_CHANNEL_NO;
            break;
        case EXPAND_PASS:
            channels.push_back(index);
            break;
        case EXPAND_LIST:
            if (op.channelExpand)
                op.channelExpand(&channels, board, index);
            else
                r = ERR_INTERNAL_ERROR;
            break;
        default:
            r = ERR_INTERNAL_ERROR;
            break;
        }
        return;
    }
    if (op.channelExpand)
        op.channelExpand(&channels, board, index);
    else
        channels.push_back(index);
}

// Adds one getter answer to the board element of a composed read; false
// when a node cannot be created.
bool AddComposedAnswer(pugi::xml_node boardNode, int type, int channel, const char* item, int32_t r,
                       const std::string& answer)
{
    pugi::xml_node node = boardNode;
    const std::string name = MakeTargetStringChannel(static_cast<uint32_t>(type), channel);
    if (!name.empty()) {
        node = boardNode.append_child(name.c_str());
        if (!node)
            return false;
    }
    if (r > 0) {
        xpugi::set_text(node, ErrorConstantToString(r));
        return true;
    }
    pugi::xml_document parsed;
    if (!parsed.load_string(answer.c_str(), pugi::parse_default)) {
        xpugi::set_text(node, answer);
        return true;
    }
    const pugi::xml_node root = parsed.document_element();
    if (strcasecmp(root.name(), item) == 0)
        xpugi::copy_children(node, root, true);
    else
        node.append_copy(root);
    return true;
}

// A valid XML element name (letters, digits, '.', '-', '_', ':' and any
// non-ASCII byte; not beginning with a digit, '.' or '-').
bool IsElementName(const std::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool start = std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
        const bool inner = start || std::isdigit(c) || c == '.' || c == '-';
        if (!(i == 0 ? start : inner))
            return false;
    }
    return true;
}

// The answer of one selected node of an XML read.
std::string NodeAnswer(const pugi::xpath_node& selected)
{
    if (selected.attribute())
        return xpugi::value_of(selected.attribute());
    const pugi::xml_node node = selected.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return xpugi::node_text(node);
    if (!node.first_child())
        return std::string();
    const pugi::xml_node only = node.first_child();
    if (node.type() == pugi::node_element && !only.next_sibling() &&
        (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return xpugi::node_text(node);
    return xpugi::node_to_string(node, false);
}

// The base node of an XML call: the root element, or the first node the rest
// selects below it. An invalid rest raises pugi::xpath_exception.
pugi::xml_node BaseNode(const pugi::xml_node& root, const std::string& rest, bool retry)
{
    if (rest.empty())
        return root;
    pugi::xml_node base = retry ? SelectSingleNode(root, rest) : pugi::xml_node();
    if (!base)
        base = FindChildNode(root, rest);
    return base;
}

// ---------------------------------------------------------------------------
// Item tables

struct ItemTableRegistration {
    int type;
    const ItemTableEntry* table;
};

// Every target type's item table, registered here and nowhere else.
const ItemTableRegistration kItemTables[] = {
    {TARGETTYPE_DRIVER_API, DriverApiItemTable},
    {TARGETTYPE_DRIVER_SYS, DriverSysItemTable},
    {TARGETTYPE_SYSTEM, SystemItemTable},
    {TARGETTYPE_API_CONFIG, ApiConfigItemTable},
    {TARGETTYPE_SYSTEM_SIM, SystemSimItemTable},
    {TARGETTYPE_AI, AiItemTable},
    {TARGETTYPE_CNT, CntItemTable},
    {TARGETTYPE_DISCRET, DiItemTable},
    {TARGETTYPE_BOARDCNT, BdCntItemTable},
    {TARGETTYPE_CAN, CanItemTable},
    {TARGETTYPE_AREF, ARefItemTable},
    {TARGETTYPE_UART, UartItemTable},
    {TARGETTYPE_AI_FEATURES, AiFeaturesItemTable},
    {TARGETTYPE_CNT_FEATURES, CntFeaturesItemTable},
    {TARGETTYPE_DISCRET_FEATURES, DiFeaturesItemTable},
    {TARGETTYPE_BOARDCNT_FEATURES, BdCntFeaturesItemTable},
    {TARGETTYPE_CAN_FEATURES, CanFeaturesItemTable},
    {TARGETTYPE_ACQPROP, AcqPropItemTable},
    {TARGETTYPE_SIG_TRIG, AcqPropItemTable},
    {TARGETTYPE_SIG_STAR, AcqPropItemTable},
    {TARGETTYPE_SIG_STARHUB, AcqPropItemTable},
    {TARGETTYPE_SIG_AUX, AcqPropItemTable},
    {TARGETTYPE_SIG_LBR, AcqPropItemTable},
    {TARGETTYPE_SIG_INTSIG, AcqPropItemTable},
    {TARGETTYPE_SIG_ACQSYNC, AcqPropItemTable},
    {TARGETTYPE_SIG_ACQSTART, AcqPropItemTable},
    {TARGETTYPE_SIG_ACQCLK, AcqPropItemTable},
    {TARGETTYPE_SIG_EXTSYNC, AcqPropItemTable},
    {TARGETTYPE_SIG_IRIG_IO, AcqPropItemTable},
    {TARGETTYPE_ACQ_TIMING, AcqTimingItemTable},
    {TARGETTYPE_ACQ_SYSTEMTIME, AcqSystemTimeItemTable},
    {TARGETTYPE_ENCLOSUREINFO, EnclosureItemTable},
    {TARGETTYPE_ENCLOSUREOPTIONS, EnclosureOptionsItemTable},
    {TARGETTYPE_FIRMWARE, FirmwareItemTable},
    {TARGETTYPE_FIRMWARELISTING, FirmwareListingItemTable},
    {TARGETTYPE_I2C, I2CItemTable},
    {TARGETTYPE_TEDSEX, TedsExItemTable},
    {TARGETTYPE_TEDS, TedsItemTable},
    {TARGETTYPE_BOARDINFO, BoardInfoItemTable},
    {TARGETTYPE_SYSTEM_PATH, SystemPathItemTable},
    {TARGETTYPE_BOARDLISTING_BASEEEPROM, BoardListingBaseEEPromItemTable},
    {TARGETTYPE_BOARDLISTING_CONEEPROM, BoardListingConEEPromItemTable},
    {TARGETTYPE_BOARDLISTING_KEY2NAME, BoardListingKey2NameItemTable},
    {TARGETTYPE_ENCLOSURELISTING, EnclosureListingItemTable},
    {TARGETTYPE_ENCLOSURELISTING_KEY2NAME, EnclosureListingKey2NameItemTable},
    {TARGETTYPE_VIRTUALENCLOSURE, VirtualEnclosureItemTable},
    {TARGETTYPE_VIRTUALBOARD, VirtualBoardItemTable},
};

int32_t UnknownItemCode(int type)
{
    switch (type) {
    case TARGETTYPE_AI:
        return ERR_AI_ITEM_NOT_VALID;
    case TARGETTYPE_CNT:
        return ERR_CNT_ITEM_NOT_VALID;
    case TARGETTYPE_DISCRET:
        return ERR_DI_ITEM_NOT_VALID;
    case TARGETTYPE_BOARDCNT:
        return ERR_BOARDCNT_ITEM_NOT_VALID;
    case TARGETTYPE_CAN:
        return ERR_CAN_ITEM_NOT_VALID;
    case TARGETTYPE_AREF:
        return ERR_AREF_CHANNEL_NOT_VALID;
    default:
        if ((type >= TARGETTYPE_ACQPROP && type <= TARGETTYPE_ACQ_SYSTEMTIME) ||
            (type >= TARGETTYPE_SIG_TRIG && type <= TARGETTYPE_SIG_IRIG_IO))
            return ERROR_ACQUISITION_ITEM_NOT_VALID;
        return ERR_TARGET_UNKNOWN;
    }
}

// The finder of every registered table and the finder of each type (its
// first registration), built on first use.
class ItemLookup {
public:
    ItemLookup()
    {
        for (const ItemTableRegistration& registration : kItemTables) {
            if (Registered(registration.type))
                continue;
            const ItemIndex* index = IndexOf(registration.table);
            if (registration.type >= kLowestType && registration.type <= kHighestType)
                m_byType[static_cast<size_t>(registration.type - kLowestType)] = {true, index};
            else
                m_others.push_back({registration.type, index});
        }
    }

    // The type's finder, null for a type without a table.
    const ItemIndex* Of(int type) const
    {
        if (type >= kLowestType && type <= kHighestType)
            return m_byType[static_cast<size_t>(type - kLowestType)].index;
        for (const auto& [other, index] : m_others)
            if (other == type)
                return index;
        return nullptr;
    }

private:
    static constexpr int kLowestType = TARGETTYPE_TEDSEX;
    static constexpr int kHighestType = TARGETTYPE_FIRMWARELISTING;
    struct Slot {
        bool registered = false;
        const ItemIndex* index = nullptr;
    };

    bool Registered(int type) const
    {
        if (type >= kLowestType && type <= kHighestType)
            return m_byType[static_cast<size_t>(type - kLowestType)].registered;
        for (const auto& other : m_others)
            if (other.first == type)
                return true;
        return false;
    }

    const ItemIndex* IndexOf(const ItemTableEntry* table)
    {
        if (!table)
            return nullptr;
        for (const ItemIndex& index : m_indices)
            if (index.table() == table)
                return &index;
        return &m_indices.emplace_back(table);
    }

    std::deque<ItemIndex> m_indices;  // each table once
    std::array<Slot, kHighestType - kLowestType + 1> m_byType{};
    std::vector<std::pair<int, const ItemIndex*>> m_others;
};

const ItemLookup& Items()
{
    static const ItemLookup lookup;
    return lookup;
}

const ItemTableEntry* FindByType(int type, std::string_view item)
{
    const ItemIndex* index = Items().Of(type);
    return index ? index->Find(item) : nullptr;
}

// The indexed forms of the library's two grammars, built on first use.
struct IndexedGrammars {
    IndexedGrammar commands{Commands().top.data()};
    IndexedGrammar xml{kXmlGrammar};
};

const IndexedGrammars& Grammars()
{
    static const IndexedGrammars grammars;
    return grammars;
}

// The indexed form of a grammar; null for one that is not the library's.
const IndexedGrammar* IndexedGrammarOf(const TargetGrammarEntry* grammar)
{
    const IndexedGrammars& grammars = Grammars();
    if (grammar == kXmlGrammar)
        return &grammars.xml;
    return grammar == grammars.commands.top().rows() ? &grammars.commands : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Grammar interface

const TargetGrammarEntry* TargetGrammar() { return Commands().top.data(); }

const TargetGrammarEntry* TargetGrammarXML() { return kXmlGrammar; }

namespace {

// The words of the two parsed records, in the parsed text.
struct TargetWords {
    std::string_view target;
    std::string_view sub;

    void FillInto(TARGETINFO& targetRecord, TARGETINFO& subRecord) const
    {
        targetRecord.word.assign(target.data(), target.size());
        subRecord.word.assign(sub.data(), sub.size());
    }
};

// ParseTargetString, leaving the records' words empty: words receives them,
// for FillInto when a handler is to see the records.
// What a target text resolves to in a grammar: the rows, the numbers and
// where the words lie, which the text alone decides. Plain data, so that
// the memo of each thread below needs no construction.
struct ResolvedTarget {
    const TargetGrammarEntry* top;
    const TargetGrammarEntry* sub;
    const RowName* topName;
    const RowName* subName;
    int number;
    int subNumber;
    uint32_t wordLength;     // the top word: the text's first wordLength characters
    uint32_t subWordStart;   // the sub word: subWordLength characters from subWordStart
    uint32_t subWordLength;
};

// True when the n bytes at a and b are equal.
inline bool SameBytes(const char* a, const char* b, size_t n)
{
    for (; n > 8; a += 8, b += 8, n -= 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    return LoadUpTo8(a, n) == LoadUpTo8(b, n);
}

// 0 with out filled; 100007 for an empty text, 100008 when no rows match.
int32_t ResolveTarget(std::string_view whole, const IndexedGrammar& indexed, ResolvedTarget& out)
{
    if (whole.empty())
        return ERR_PARAM_INVALID;
    // The first part names the board-level entry, all after its "/" the
    // sub-target.
    const size_t firstSlash = whole.find('/');
    std::string_view word;
    int number = kNoIndex;
    SplitNumber(whole.substr(0, firstSlash), word, number);
    const size_t subStart = firstSlash == std::string_view::npos ? whole.size() : firstSlash + 1;
    const std::string_view subText = whole.substr(subStart);
    std::string_view subWord;
    int subNumber = kNoIndex;
    SplitNumber(subText, subWord, subNumber);

    // The first top row that matches whose sub-table has a matching row, and
    // that row, searched through the rows that can match the words.
    const TargetGrammarEntry* grammar = indexed.top().rows();
    for (const uint16_t t : indexed.top().Candidates(word)) {
        const TargetGrammarEntry& row = grammar[t];
        if (!indexed.top().name(t).Matches(word) || !NumberAgrees(row, number) || !row.subTable)
            continue;
        const GrammarIndex& subIndex = indexed.sub(t);
        for (const uint16_t s : subIndex.Candidates(subWord)) {
            const TargetGrammarEntry& subRow = row.subTable[s];
            if (subIndex.name(s).Matches(subWord) && NumberAgrees(subRow, subNumber)) {
                out.top = &row;
                out.sub = &subRow;
                out.topName = &indexed.top().name(t);
                out.subName = &subIndex.name(s);
                out.number = number;
                out.subNumber = subNumber;
                out.wordLength = static_cast<uint32_t>(word.size());
                out.subWordStart = static_cast<uint32_t>(subStart);
                out.subWordLength = static_cast<uint32_t>(subWord.size());
                return ERR_NONE;
            }
        }
    }
    return ERR_TARGET_UNKNOWN;
}

// The checks of the resolved rows, then the records (reset before), words
// and rest: ParseTargetString's answer.
int32_t ApplyTarget(const ResolvedTarget& resolved, std::string_view whole, TARGETINFO& target, TARGETINFO& subTarget,
                    std::string* rest, TargetWords& words)
{
    const TargetGrammarEntry& top = *resolved.top;
    const TargetGrammarEntry& sub = *resolved.sub;
    const int targetIndex = top.numbered ? resolved.number : top.fixedIndex;
    int32_t rc = ERR_NONE;
    if (top.check) {
        rc = top.check(resolved.number, kNoIndex);
        if (rc > 0)
            return rc;
    }
    if (sub.check) {
        rc = sub.check(targetIndex, resolved.subNumber);
        if (rc > 0)
            return rc;
    }

    FillRecord(target, top, *resolved.topName, resolved.number);
    FillRecord(subTarget, sub, *resolved.subName, resolved.subNumber);
    words = TargetWords{whole.substr(0, resolved.wordLength),
                        whole.substr(resolved.subWordStart, resolved.subWordLength)};
    if (rest) {
        if (resolved.topName->star)
            rest->assign(AfterSlashes(whole, 1));
        else if (resolved.subName->star)
            rest->assign(AfterSlashes(whole, 2));
    }
    return rc;
}

// ParseTargetString, leaving the records' words empty: words receives them,
// for FillInto when a handler is to see the records.
int32_t ParseRecords(const char* text, const IndexedGrammar& indexed, TARGETINFO* target, TARGETINFO* subTarget,
                     std::string* rest, TargetWords& words)
{
    if (!target || !subTarget || !text)
        return ERR_PARAM_INVALID;
    ResetRecord(*target);
    ResetRecord(*subTarget);
    if (rest)
        rest->clear();
    const std::string_view whole(text);
    ResolvedTarget resolved{};
    const int32_t rc = ResolveTarget(whole, indexed, resolved);
    if (rc != ERR_NONE)
        return rc;
    return ApplyTarget(resolved, whole, *target, *subTarget, rest, words);
}

// The resolutions of the target and item texts of the string commands a
// thread gave last: what the grammar and the item tables alone decide, so
// that a caller asking for the same items again skips their search. The
// checks, which depend on the boards, run on every call. Texts longer than
// an entry holds are resolved every time. Plain data: a thread's memo
// starts zero-filled, every entry unused.
class ResolutionMemo {
public:
    struct Entry {
        uint16_t targetLength;
        uint16_t itemLength;
        bool used;
        int32_t resolveCode;  // ResolveTarget's answer
        ResolvedTarget resolved;
        int32_t lookupCode;   // LookupItemOperation's answer, when resolveCode is 0
        const ItemTableEntry* entry;
        char texts[104];      // the target, then the item

        bool Holds(std::string_view target, std::string_view item) const
        {
            return used && targetLength == target.size() && itemLength == item.size() &&
                   SameBytes(texts, target.data(), target.size()) &&
                   SameBytes(texts + target.size(), item.data(), item.size());
        }
    };

    // The entry of the two texts, resolved now when it is not kept; null
    // for texts too long to keep.
    const Entry* Find(std::string_view target, std::string_view item)
    {
        if (target.size() + item.size() > sizeof(Entry::texts))
            return nullptr;
        Entry& entry = m_entries[Slot(target, item)];
        if (entry.Holds(target, item))
            return &entry;
        entry.used = false;
        entry.resolved = ResolvedTarget{};
        entry.entry = nullptr;
        entry.lookupCode = ERR_NONE;
        entry.resolveCode = ResolveTarget(target, Grammars().commands, entry.resolved);
        if (entry.resolveCode == ERR_NONE)
            entry.lookupCode = LookupItemOperation(&entry.entry, entry.resolved.sub->type, item.data());
        std::memcpy(entry.texts, target.data(), target.size());
        std::memcpy(entry.texts + target.size(), item.data(), item.size());
        entry.targetLength = static_cast<uint16_t>(target.size());
        entry.itemLength = static_cast<uint16_t>(item.size());
        entry.used = true;
        return &entry;
    }

private:
    static constexpr size_t kEntries = 8;
    static size_t Slot(std::string_view target, std::string_view item)
    {
        size_t h = target.size() * 31u + item.size();
        if (!target.empty())
            h = h * 31u + static_cast<unsigned char>(target.back());
        if (!item.empty())
            h = h * 31u + static_cast<unsigned char>(item.front()) * 7u + static_cast<unsigned char>(item.back());
        return (h ^ (h >> 3)) % kEntries;
    }

    Entry m_entries[kEntries];
};
static_assert(std::is_trivial_v<ResolutionMemo>, "a thread's memo needs no construction");

const GetOperation kNoGetOperation{};

ResolutionMemo& Memo()
{
    thread_local ResolutionMemo memo;
    return memo;
}

// The parse of a string command's target and, when it answers 0, the lookup
// of its item: the parse's code, or then the lookup's, with entry the item's
// row (null when none). The records' words are left to words.
int32_t ParseAndLookUp(const char* target, const char* item, TARGETINFO& parsedTarget, TARGETINFO& parsedSub,
                       TargetWords& words, const ItemTableEntry*& entry)
{
    entry = nullptr;
    if (target && item) {
        const std::string_view whole(target);
        if (const ResolutionMemo::Entry* memo = Memo().Find(whole, std::string_view(item))) {
            ResetRecord(parsedTarget);
            ResetRecord(parsedSub);
            if (memo->resolveCode != ERR_NONE)
                return memo->resolveCode;
            const int32_t r = ApplyTarget(memo->resolved, whole, parsedTarget, parsedSub, nullptr, words);
            if (r != ERR_NONE)
                return r;
            entry = memo->entry;
            return memo->lookupCode;
        }
    }
    const int32_t r = ParseRecords(target, Grammars().commands, &parsedTarget, &parsedSub, nullptr, words);
    return r == ERR_NONE ? LookupItemOperation(&entry, parsedSub.type, item) : r;
}

} // namespace

int32_t ParseTargetString(const char* text, const TargetGrammarEntry* grammar, TARGETINFO* target,
                          TARGETINFO* subTarget, std::string* rest)
{
    if (!grammar)
        return ERR_PARAM_INVALID;
    // Another grammar than the library's is indexed for this parse only.
    const IndexedGrammar* indexed = IndexedGrammarOf(grammar);
    std::unique_ptr<IndexedGrammar> own;
    if (!indexed) {
        own = std::make_unique<IndexedGrammar>(grammar);
        indexed = own.get();
    }
    TargetWords words;
    const int32_t rc = ParseRecords(text, *indexed, target, subTarget, rest, words);
    if (rc <= 0)
        words.FillInto(*target, *subTarget);
    return rc;
}

int32_t ParseTarget(const char* text, TARGETINFO* target, TARGETINFO* subTarget, std::string* rest)
{
    return ParseTargetString(text, TargetGrammar(), target, subTarget, rest);
}

int32_t ParseTargetXML(const std::string& text, TARGETINFO* target, TARGETINFO* subTarget, std::string* rest)
{
    return ParseTargetString(text.c_str(), TargetGrammarXML(), target, subTarget, rest);
}

// ---------------------------------------------------------------------------
// Item lookup

const ItemTableEntry* GetItemTable(int type)
{
    const ItemIndex* index = Items().Of(type);
    return index ? index->table() : nullptr;
}

const ItemTableEntry* FindItemEntry(const ItemTableEntry* table, const char* item)
{
    if (!table || !item)
        return nullptr;
    const std::string_view text(item);
    for (const ItemTableEntry* entry = table; entry->item; ++entry) {
        if (entry->catchAll)
            return entry;
        if (MatchesName(entry->item, text, entry->prefixMatch == 1, false))
            return entry;
    }
    return nullptr;
}

int32_t LookupItemOperation(const ItemTableEntry** entry, int type, const char* item)
{
    const ItemTableEntry* found = nullptr;
    if (item) {
        const std::string_view text(item);
        found = FindByType(type, text);
        if (!found)
            found = FindByType(TARGETTYPE_TEDSEX, text);
        if (!found)
            found = FindByType(TARGETTYPE_TEDS, text);
    }
    if (entry)
        *entry = found;
    return found ? ERR_NONE : UnknownItemCode(type);
}

int32_t GetSetOperation(SetOperation* operation, int type, const char* item)
{
    const ItemTableEntry* entry = nullptr;
    const int32_t rc = LookupItemOperation(&entry, type, item);
    if (operation)
        *operation = entry ? entry->set : SetOperation();
    return rc;
}

int32_t GetGetOperation(GetOperation* operation, int type, const char* item)
{
    const ItemTableEntry* entry = nullptr;
    const int32_t rc = LookupItemOperation(&entry, type, item);
    if (operation)
        *operation = entry ? entry->get : GetOperation();
    return rc;
}

namespace {

// A parsed record naming one board or channel: the index of the call.
TARGETINFO ForCall(const TARGETINFO& parsed, int index)
{
    TARGETINFO record = parsed;
    record.index = index;
    return record;
}

// Which records the handler of a target operation receives on each call:
// the parsed ones, or ones naming the call's board and channel (for a
// handler that expands the target itself).
enum class CallRecords { AsParsed, PerCall };

// A board or channel list whose storage goes back to the spares when the
// call ends, so that repeated calls reuse it instead of allocating. A
// handler that expands its own target runs a nested worker, which takes
// lists of its own. The spares are the library's, under a mutex, not each
// thread's: storage kept per thread would be freed by a destructor at the
// thread's end, and a library with such destructors pending is not unloaded
// by dlclose.
class ReusedList {
public:
    ReusedList()
    {
        std::lock_guard<std::mutex> lock(SparesMutex());
        std::vector<std::vector<int>>& spares = Spares();
        if (!spares.empty()) {
            m_list = std::move(spares.back());
            spares.pop_back();
        }
    }
    ~ReusedList()
    {
        m_list.clear();
        try {
            std::lock_guard<std::mutex> lock(SparesMutex());
            // As many as calls run at once need, and no more.
            if (Spares().size() < kKeptSpares)
                Spares().push_back(std::move(m_list));
        } catch (...) {
            // The storage is freed with the list instead.
        }
    }
    ReusedList(const ReusedList&) = delete;
    ReusedList& operator=(const ReusedList&) = delete;

    std::vector<int>& list() { return m_list; }

private:
    static constexpr size_t kKeptSpares = 64;

    static std::vector<std::vector<int>>& Spares()
    {
        static std::vector<std::vector<int>> spares;
        return spares;
    }
    static std::mutex& SparesMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::vector<int> m_list;
};

} // namespace

int32_t SetCommandInvalid_Str(int, int, const char*) { return ERR_COMMAND_INVALID; }
int32_t GetCommandInvalid_Str(int, int, std::string&) { return ERR_COMMAND_INVALID; }
int32_t SetCommandNotAllowed_Str(int, int, const char*) { return ERR_COMMAND_NOT_ALLOWED; }
int32_t GetCommandNotAllowed_Str(int, int, std::string&) { return ERR_COMMAND_NOT_ALLOWED; }

namespace {

// The one handler call of an operation (RunSetOperation, RunGetOperation).
template <class Value>
int32_t RunOperation(const ItemOperation<Value>& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                     int board, int channel, const char* item, Value value)
{
    switch (operation.kind) {
    case ITEM_BY_INDEX:
        return operation.byIndex ? operation.byIndex(board, channel, value) : ERR_INTERNAL_ERROR;
    case ITEM_BY_ITEM:
        return operation.byItem ? operation.byItem(board, channel, item, value) : ERR_INTERNAL_ERROR;
    case ITEM_BY_TARGET:
        return operation.byTarget ? operation.byTarget(target, subTarget, item, value) : ERR_INTERNAL_ERROR;
    default:
        return ERR_INTERNAL_ERROR;
    }
}

} // namespace

int32_t RunSetOperation(const SetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, const char* value)
{
    return RunOperation<const char*>(operation, target, subTarget, board, channel, item.c_str(), value);
}

int32_t RunGetOperation(const GetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, std::string& result)
{
    return RunOperation<std::string&>(operation, target, subTarget, board, channel, item.c_str(), result);
}

// ---------------------------------------------------------------------------
// String workers

namespace {

int32_t ExecuteSet(int32_t r, const SetOperation& op, CallRecords records, const TARGETINFO& target,
                   const TARGETINFO& subTarget, const char* item, const char* value)
{
    if (r > 0)
        return r;
    int32_t acc = r;
    ReusedList boardList, channelList;
    std::vector<int>& boards = boardList.list();
    BuildBoardList(op, target.index, boards, r);
    Merge(acc, r);
    if (acc > 0)
        return acc;
    std::vector<int>& channels = channelList.list();
    for (const int board : boards) {
        BuildChannelList(op, board, subTarget.index, channels, r);
        Merge(acc, r);
        for (const int channel : channels) {
            r = records == CallRecords::PerCall
                    ? RunOperation<const char*>(op, ForCall(target, board), ForCall(subTarget, channel), board,
                                                channel, item, value)
                    : RunOperation<const char*>(op, target, subTarget, board, channel, item, value);
            Merge(acc, r);
        }
    }
    return acc;
}

int32_t ExecuteGet(int32_t r, const GetOperation& op, CallRecords records, const TARGETINFO& target,
                   const TARGETINFO& subTarget, const char* item, std::string& result)
{
    static const char* const kFunction = "InternalGetParamStruct_str";
    // Without an operation there is nothing to expand: the parse or lookup
    // code is the answer.
    if (r > 0)
        return r;
    // One board and channel with nothing to expand: the one call, as parsed.
    if (!NamesSeveralTargets(target, subTarget) && !op.channelExpand) {
        if (!op.boardExpand)
            return RunOperation<std::string&>(op, target, subTarget, target.index, subTarget.index, item, result);
        // The expander of board numbers gives one number for a number it
        // takes and none for one it refuses.
        if (op.boardExpand == ExpandIndexList) {
            if (target.index < 0 || target.index >= BoardCount)
                return r;
            return RunOperation<std::string&>(op, target, subTarget, target.index, subTarget.index, item, result);
        }
    }
    int32_t acc = r;
    ReusedList boardList, channelList;
    std::vector<int>& boards = boardList.list();
    BuildBoardList(op, target.index, boards, r);
    Merge(acc, r);
    if (acc > 0)
        return r;

    const bool composed = (target.index == INDEX_ALL_BOARDS || IsChannelSentinel(subTarget.index)) &&
                          (op.boardMode == EXPAND_LIST || op.channelMode == EXPAND_LIST);
    std::optional<pugi::xml_document> document;
    pugi::xml_node root;
    bool generationFailed = false;
    if (composed) {
        try {
            document.emplace();
            root = document->append_child(item);
        } catch (...) {
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", "Unknown Error");
        }
        generationFailed = !root;
    }

    // Every call starts from what the result held on entry (the caller's
    // text, which query items read); it is kept aside only when a second
    // call follows.
    std::string input;
    bool called = false;
    std::vector<int>& channels = channelList.list();
    for (size_t i = 0; i < boards.size() && !generationFailed; ++i) {
        const int board = boards[i];
        pugi::xml_node boardNode;
        if (composed) {
            boardNode = root.append_child(("BoardId" + std::to_string(board)).c_str());
            if (!boardNode) {
                generationFailed = true;
                break;
            }
        }
        BuildChannelList(op, board, subTarget.index, channels, r);
        Merge(acc, r);
        for (const int channel : channels) {
            if (called)
                result = input;
            else if (i + 1 < boards.size() || channels.size() > 1)
                input = result;
            called = true;
            r = records == CallRecords::PerCall
                    ? RunOperation<std::string&>(op, ForCall(target, board), ForCall(subTarget, channel), board,
                                                 channel, item, result)
                    : RunOperation<std::string&>(op, target, subTarget, board, channel, item, result);
            Merge(acc, r);
            if (composed && !AddComposedAnswer(boardNode, subTarget.type, channel, item, r, result)) {
                generationFailed = true;
                break;
            }
        }
    }
    if (generationFailed) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, "", "Error on Result XML - generation ");
        return ERR_INTERNAL_ERROR;
    }
    if (composed)
        result = xpugi::document_to_string(*document, false);
    return r;
}

// An expansion that would hand a sentinel index on unchanged: a handler
// expanding its own target would be reached with it again.
template <class Operation>
bool PassesSentinelOn(const Operation& op, const TARGETINFO& target, const TARGETINFO& subTarget)
{
    return (target.index == INDEX_ALL_BOARDS && op.boardMode == EXPAND_PASS) ||
           (IsChannelSentinel(subTarget.index) && op.channelMode == EXPAND_PASS);
}

} // namespace

int32_t ExecuteSetOperation(int32_t r, const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, const char* value)
{
    return ExecuteSet(r, op, CallRecords::AsParsed, target, subTarget, item.c_str(), value);
}

int32_t ExecuteGetOperation(int32_t r, const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, std::string& result)
{
    return ExecuteGet(r, op, CallRecords::AsParsed, target, subTarget, item.c_str(), result);
}

bool NamesSeveralTargets(const TARGETINFO& target, const TARGETINFO& subTarget)
{
    return target.index == INDEX_ALL_BOARDS || IsChannelSentinel(subTarget.index);
}

int32_t RunForEachTarget(const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                         const char* item, const char* value)
{
    if (PassesSentinelOn(op, target, subTarget))
        return ERR_INTERNAL_ERROR;
    return ExecuteSet(ERR_NONE, op, CallRecords::PerCall, target, subTarget, item ? item : "", value);
}

int32_t RunForEachTarget(const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                         const char* item, std::string& result)
{
    if (PassesSentinelOn(op, target, subTarget))
        return ERR_INTERNAL_ERROR;
    return ExecuteGet(ERR_NONE, op, CallRecords::PerCall, target, subTarget, item ? item : "", result);
}

int32_t InternalSetParamStruct_str(const std::string& target, const std::string& item, const std::string& value)
{
    return InternalSetParamStruct_str(target.c_str(), item.c_str(), value.c_str());
}

int32_t InternalSetParamStruct_str(const char* target, const char* item, const char* value)
{
    static const char* const kFunction = "InternalSetParamStruct_str";
    LogArgBuffer args;
    CallArgs(args, target, item, value);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    TARGETINFO parsedTarget, parsedSub;
    TargetWords words;
    const ItemTableEntry* entry = nullptr;
    const int32_t r = ParseAndLookUp(target, item, parsedTarget, parsedSub, words, entry);
    const SetOperation op = entry ? entry->set : SetOperation();
    if (r <= 0 && op.kind == ITEM_BY_TARGET)
        words.FillInto(parsedTarget, parsedSub);
    const int32_t acc = ExecuteSet(r, op, CallRecords::AsParsed, parsedTarget, parsedSub, item, value);
    ORVAN_LOG_RESULT(acc);
    return acc;
}

int32_t InternalGetParamStruct_str(const std::string& target, const std::string& item, std::string& result)
{
    return InternalGetParamStruct_str(target.c_str(), item.c_str(), result);
}

int32_t InternalGetParamStruct_str(const char* target, const char* item, std::string& result)
{
    static const char* const kFunction = "InternalGetParamStruct_str";
    // The name its records always carried, from the form with std::string
    // arguments.
    static const char* const kRecordName =
        "int32_t InternalGetParamStruct_str(const std::string&, const std::string&, std::string&)";
    LogArgBuffer args;
    CallArgs(args, target, item, result.c_str());
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    TARGETINFO parsedTarget, parsedSub;
    TargetWords words;
    const ItemTableEntry* entry = nullptr;
    int32_t r = ParseAndLookUp(target, item, parsedTarget, parsedSub, words, entry);
    const GetOperation& op = entry ? entry->get : kNoGetOperation;
    // Only a handler that takes the records sees their words.
    if (r <= 0 && op.kind == ITEM_BY_TARGET)
        words.FillInto(parsedTarget, parsedSub);
    r = ExecuteGet(r, op, CallRecords::AsParsed, parsedTarget, parsedSub, item, result);

    ORVAN_LOG_RESULT(r);
    if (r > 0)
        result.clear();
    if (r != 0 && LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer shown;
        shown.AppendFormat(" std::string Var = '%s',", result.c_str());
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kRecordName, "", shown.c_str());
    }
    return r;
}

int32_t InternalGetParamStruct_strLEN(const std::string& target, const std::string& item, int* length)
{
    if (!length)
        return ERR_PARAM_INVALID;
    std::string result;
    const int32_t rc = InternalGetParamStruct_str(target, item, result);
    *length = rc <= 0 ? static_cast<int>(result.size()) : 0;
    if (rc < 0) {
        LogArgBuffer args;
        CallArgs(args, target.c_str(), item.c_str(), nullptr);
        ORVAN_LOG_SCOPE("InternalGetParamStruct_strLEN", args.c_str());
        ORVAN_LOG_RESULT(rc);
    }
    return rc;
}

// ---------------------------------------------------------------------------
// XML workers

int32_t SelectXmlDocument(SelectedXmlDocument* out, int index, int /*subIndex*/, int type)
{
    if (!out)
        return ERR_PARAM_INVALID;
    *out = SelectedXmlDocument();
    // Only the 129 board records exist.
    if (index < 0 || index >= kBoardRecordCount)
        return ERR_BOARD_NO_NOT_VALID;
    xpugi::shared_document document;
    int32_t missing = ERR_TARGET_UNKNOWN;
    switch (type) {
    case TARGETTYPE_XML_BASEEEPROM:
        document = GetBoardXmlDocument(index, BoardDocument::BaseEEProm);
        break;
    case TARGETTYPE_XML_CONEEPROM:
        document = GetBoardXmlDocument(index, BoardDocument::ConEEProm);
        break;
    case TARGETTYPE_XML_BASEEEPROMSELFCAL:
        document = GetBoardXmlDocument(index, BoardDocument::SelfCal);
        break;
    case TARGETTYPE_XML_BOARDPROPERTIES:
        document = GetBoardXmlDocument(index, BoardDocument::Properties);
        missing = ERR_INTERNAL_ERROR;
        break;
    case TARGETTYPE_XML_AITEDSEX:
        document = GetBoardXmlDocument(index, BoardDocument::TedsEx);
        missing = ERR_INTERNAL_ERROR;
        break;
    case TARGETTYPE_XML_ENCPROPERTIES:
        document = GetEnclosureXmlDocument(index);
        missing = ERR_INTERNAL_ERROR;
        break;
    default:
        break;
    }
    if (!document)
        return missing;
    out->document = document;
    out->root = document->document_element();
    return ERR_NONE;
}

int32_t EvaluateXmlRead(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                        std::string& result)
{
    result.clear();
    int32_t rc = ERR_NONE;
    try {
        const pugi::xml_node base = BaseNode(root, rest, false);
        if (!base)
            return ERR_TARGET_UNKNOWN;
        const pugi::xpath_query query(item.c_str());
        char text[512];
        switch (query.return_type()) {
        case pugi::xpath_type_node_set: {
            const pugi::xpath_node_set nodes = query.evaluate_node_set(base);
            if (nodes.empty())
                return ERR_TARGET_UNKNOWN;
            result = NodeAnswer(nodes.first());
            if (nodes.size() > 1)
                rc = WARNING_XML_XPATH_MULTIPLE_RESULT_NODES;
            break;
        }
        case pugi::xpath_type_number:
            // Fixed notation with six decimals; every double fits the buffer.
            FormatString(text, sizeof text, "%lf", query.evaluate_number(base));
            result = text;
            break;
        case pugi::xpath_type_string:
            result = query.evaluate_string(base);
            break;
        case pugi::xpath_type_boolean:
            FormatString(text, sizeof text, "%i", query.evaluate_boolean(base) ? 1 : 0);
            result = text;
            break;
        default:
            break;
        }
    } catch (const pugi::xpath_exception&) {
        return ERROR_XML_XPATH_COMPILATION_ERROR;
    }
    for (char& c : result)
        if (c == '\n' || c == '\r')
            c = ' ';
    return rc;
}

int32_t ApplyXmlWrite(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                      const std::string& value)
{
    try {
        pugi::xml_node base = BaseNode(root, rest, true);
        if (!base)
            return ERR_TARGET_UNKNOWN;
        pugi::xpath_node chosen = xpugi::select_node(base, item);
        if (!chosen) {
            // Only a plain element name may be created; a path or any other
            // expression that selects nothing names no node.
            if (item.find('/') != std::string::npos || !IsElementName(item))
                return ERR_TARGET_UNKNOWN;
            chosen = pugi::xpath_node(base.append_child(item.c_str()));
            if (!chosen)
                return ERR_INTERNAL_ERROR;
        }
        if (chosen.attribute()) {
            xpugi::set_value(chosen.attribute(), value);
            return ERR_NONE;
        }
        pugi::xml_node node = chosen.node();
        pugi::xml_document parsed;
        if (node.type() != pugi::node_element || !parsed.load_string(value.c_str(), pugi::parse_default)) {
            xpugi::set_text(node, value);
            return ERR_NONE;
        }
        // The replacement keeps a name that makes a well-formed document:
        // the item when it is an element name, else the name of the element
        // it replaces.
        pugi::xml_node replacement = parsed.document_element();
        SetNodeName(replacement, IsElementName(item) ? item : std::string(node.name()));
        return xpugi::replace_child(node.parent(), replacement, node) ? ERR_NONE : ERR_INTERNAL_ERROR;
    } catch (const pugi::xpath_exception&) {
        return ERROR_XML_XPATH_COMPILATION_ERROR;
    }
}

namespace {

// Parses an XML target and selects its document; 0 or the failure code.
int32_t SelectXmlTarget(const std::string& target, SelectedXmlDocument& selected, std::string& rest)
{
    TARGETINFO parsedTarget, parsedSub;
    int32_t rc = ParseTargetXML(target, &parsedTarget, &parsedSub, &rest);
    if (rc > 0)
        return rc;
    return SelectXmlDocument(&selected, parsedTarget.index, parsedSub.index, parsedSub.type);
}

} // namespace

int32_t InternalGetParamXML_str(const std::string& target, const std::string& item, std::string& result)
{
    static const char* const kFunction = "InternalGetParamXML_str";
    LogArgBuffer args;
    CallArgs(args, target.c_str(), item.c_str(), result.c_str());
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    result.clear();

    SelectedXmlDocument selected;
    std::string rest;
    int32_t rc = SelectXmlTarget(target, selected, rest);
    if (rc <= 0)
        rc = EvaluateXmlRead(selected.root, rest, item, result);
    ORVAN_LOG_RESULT(rc);
    return rc;
}

int32_t InternalGetParamXML_strLEN(const std::string& target, const std::string& item, int* length)
{
    if (!length)
        return ERR_PARAM_INVALID;
    std::string result;
    const int32_t rc = InternalGetParamXML_str(target, item, result);
    *length = rc <= 0 ? static_cast<int>(result.size()) : 0;
    return rc;
}

int32_t InternalSetParamXML_str(const std::string& target, const std::string& item, const std::string& value)
{
    static const char* const kFunction = "InternalSetParamXML_str";
    LogArgBuffer args;
    CallArgs(args, target.c_str(), item.c_str(), value.c_str());
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    SelectedXmlDocument selected;
    std::string rest;
    int32_t rc = SelectXmlTarget(target, selected, rest);
    if (rc <= 0)
        rc = ApplyXmlWrite(selected.root, rest, item, value);
    ORVAN_LOG_RESULT(rc);
    return rc;
}
