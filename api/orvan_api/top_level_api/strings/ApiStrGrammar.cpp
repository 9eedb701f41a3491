// The grammar of the string interface: the target tables of the string
// calls and of the XML calls, and the parse of a target text into its two
// records.
#include "ApiStrInternal.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"

#include <climits>
#include <iterator>
#include <memory>
#include <string_view>

using namespace strcmd;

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
    {"uart", kNumbered, CheckTargetChannelUART, 0, TARGETTYPE_UART, nullptr},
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

void FillRecord(TARGETINFO& record, const TargetGrammarEntry& entry, const RowName& name, int number)
{
    record.type = entry.type;
    record.index = entry.numbered ? number : entry.fixedIndex;
    record.keyword = name.whole;
}

} // namespace

// ---------------------------------------------------------------------------
// Grammar interface

const TargetGrammarEntry* TargetGrammar() { return Commands().top.data(); }

const TargetGrammarEntry* TargetGrammarXML() { return kXmlGrammar; }

namespace strcmd {

void ResetRecord(TARGETINFO& record)
{
    record.type = TARGETTYPE_NONE;
    record.index = 0;
    record.word.clear();
    record.keyword = "";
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

} // namespace strcmd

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
