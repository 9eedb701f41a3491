// The lookups of the string interface: the registry of every target type's
// item table, the indices over the item tables and the library's two
// grammars, built once on first use, and each thread's memo of the last
// string commands it resolved.
#include "ApiStrInternal.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "ApiProp.h"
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
#include "tedsex.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

using namespace strcmd;

namespace {

// ---------------------------------------------------------------------------
// Item indices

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
    IndexedGrammar commands{TargetGrammar()};
    IndexedGrammar xml{TargetGrammarXML()};
};

const IndexedGrammars& Grammars()
{
    static const IndexedGrammars grammars;
    return grammars;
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


ResolutionMemo& Memo()
{
    thread_local ResolutionMemo memo;
    return memo;
}

} // namespace

namespace strcmd {

// The indexed form of a grammar; null for one that is not the library's.
const IndexedGrammar* IndexedGrammarOf(const TargetGrammarEntry* grammar)
{
    const IndexedGrammars& grammars = Grammars();
    if (grammar == TargetGrammarXML())
        return &grammars.xml;
    return grammar == grammars.commands.top().rows() ? &grammars.commands : nullptr;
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

} // namespace strcmd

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
