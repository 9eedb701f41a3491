#pragma once
// What the files of the string interface share among themselves: the parse
// steps of the grammar (ApiStrGrammar.cpp), the grammar indices and the
// memoised parse and lookup (ApiStrLookup.cpp), and the workers' argument
// text (ApiStrCommands.cpp). Not for use outside the string interface.

#include "ApiStrCalls.h"
#include "ApiStrNames.h"

#include "logging.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strcmd {

// ---------------------------------------------------------------------------
// Grammar indices (the library's two are built in ApiStrLookup.cpp)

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

// The indexed form of a grammar; null for one that is not the library's.
const IndexedGrammar* IndexedGrammarOf(const TargetGrammarEntry* grammar);

// ---------------------------------------------------------------------------
// Parsing (ApiStrGrammar.cpp)

constexpr int kNoIndex = -1;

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

// What a target text resolves to in a grammar: the rows, the numbers and
// where the words lie, which the text alone decides. Plain data, so that
// the memo of each thread (ApiStrLookup.cpp) needs no construction.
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

void ResetRecord(TARGETINFO& record);

// 0 with out filled; 100007 for an empty text, 100008 when no rows match.
int32_t ResolveTarget(std::string_view whole, const IndexedGrammar& indexed, ResolvedTarget& out);

// The checks of the resolved rows, then the records (reset before), words
// and rest: ParseTargetString's answer.
int32_t ApplyTarget(const ResolvedTarget& resolved, std::string_view whole, TARGETINFO& target, TARGETINFO& subTarget,
                    std::string* rest, TargetWords& words);

// ParseTargetString, leaving the records' words empty: words receives them,
// for FillInto when a handler is to see the records.
int32_t ParseRecords(const char* text, const IndexedGrammar& indexed, TARGETINFO* target, TARGETINFO* subTarget,
                     std::string* rest, TargetWords& words);

// ---------------------------------------------------------------------------
// Parse and lookup of a string command (ApiStrLookup.cpp)

// The parse of a string command's target and, when it answers 0, the lookup
// of its item: the parse's code, or then the lookup's, with entry the item's
// row (null when none). The records' words are left to words.
int32_t ParseAndLookUp(const char* target, const char* item, TARGETINFO& parsedTarget, TARGETINFO& parsedSub,
                       TargetWords& words, const ItemTableEntry*& entry);

// ---------------------------------------------------------------------------
// Workers (ApiStrCommands.cpp)

// The argument text of a worker; value may be null (not shown).
void CallArgs(LogArgBuffer& args, const char* target, const char* item, const char* value);

} // namespace strcmd
