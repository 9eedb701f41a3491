/*
 * Reads the "BoardFeatures" section through two levels of node tables: ProcessBoardFeatures
 * dispatches on the kind element, and WalkKind then dispatches on its "Channels" and "DIO"
 * children. The channel type travels from WalkKind to the leaf handlers inside the context
 * pointer. ProcessBoardFeatureChannels uses it to choose where a count goes, while
 * ProcessBoardFeatureDIO has one fixed slot. Both leaf handlers read their text through ReadCount
 * and return -1 without storing anything if the board, its record or the number is unusable.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// "BoardFeatures": the channel counts of each kind go into the board's
// features record and the document channel counts of its record.

#include "PropertyXMLReaders.h"
#include "XMLReaderSupport.h"

#include "XMLSupport.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

namespace {

using namespace xmlread;

// The count of a "Channels" or "DIO" element: its text as an unsigned
// decimal number (no sign), cut to the channels the record holds.
bool ReadCount(Records& log, pugi::xml_node node, int kind, uint32_t& count)
{
    const std::string text = xpugi::node_text(node);
    uint32_t value = 0;
    // The sign is tested first because the Boost conversion to an unsigned type accepts one: "-1"
    // would come back as 4294967295 and then be cut to the full capacity instead of being refused.
    if (text.empty() || text[0] == '-' || text[0] == '+' || !boost::conversion::try_lexical_convert(text, value)) {
        log.writeNamed(LOG_LEVEL_ERROR, "Invalid channel count: ", "(pNode.text())", text.c_str());
        return false;
    }
    // A count above the capacity is no error. With a capacity of 8, the text "12" gives 8 and the
    // caller goes on.
    count = std::min(value, RecordChannelCapacity(kind));
    return true;
}

// The context is a small integer stored in the pointer value itself, the reverse of the cast in
// WalkKind, so it must not be dereferenced.
int TypeOf(void* context) { return static_cast<int>(reinterpret_cast<intptr_t>(context)); }

int ProcessBoardFeatureChannels(pugi::xml_node pNode, void* pBd, int nIndex, void* context)
{
    const int type = TypeOf(context);
    Records log(s_SourceTag, "ProcessBoardFeatureChannels");
    log.node(pNode).board(pBd).integer("nIndex", nIndex).integer("nChannelType", type);
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    BOARD_PROP* record = RecordOf(*board);
    if (!record)
        return -1;
    // Maps a channel type to its slot in the board's features record and its slot in the document
    // counts. Type 6, for example, writes channelFeatures[82 - kFirstChannelFeature] and
    // propChannelCount[KIND_BOARDCNT]. A new row needs a feature number of at least
    // kFirstChannelFeature, or the index falls before the array.
    static const struct {
        int type;
        int feature;
        int kind;
    } kCounts[] = {{0, 78, KIND_AI}, {1, 79, KIND_CNT}, {8, 81, KIND_CAN}, {6, 82, KIND_BOARDCNT}};
    const auto* target = std::find_if(std::begin(kCounts), std::end(kCounts), [&](const auto& c) { return c.type == type; });
    uint32_t count = 0;
    // The text is checked even for a type without a row, so a malformed number under "Discret"
    // still fails. KIND_DI serves there just to give ReadCount a capacity, and the count is then
    // dropped.
    if (!ReadCount(log, pNode, target != std::end(kCounts) ? target->kind : KIND_DI, count))
        return -1;
    if (target == std::end(kCounts))
        return 0;
    // The features record is written before the document count, so an exception here leaves
    // propChannelCount as it was.
    try {
        GetBoardFeatures(board->boardId)->channelFeatures[target->feature - kFirstChannelFeature] = count;
    } catch (const std::exception& e) {
        log.write(LOG_LEVEL_ERROR, e.what());
        return -1;
    }
    record->propChannelCount[target->kind] = count;
    return 0;
}

// Stores its count under KIND_FOURTH and leaves the features record alone. The channel type in the
// context is used for the log record and has no effect on the result.
int ProcessBoardFeatureDIO(pugi::xml_node pNode, void* pBd, int nIndex, void* context)
{
    Records log(s_SourceTag, "ProcessBoardFeatureDIO");
    log.node(pNode).board(pBd).integer("nIndex", nIndex).integer("nChannelType", TypeOf(context));
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    BOARD_PROP* record = RecordOf(*board);
    uint32_t count = 0;
    if (!record || !ReadCount(log, pNode, KIND_FOURTH, count))
        return -1;
    record->propChannelCount[KIND_FOURTH] = count;
    return 0;
}

constexpr NodeTableEntry kChannelsRows[] = {{"Channels", 0, ProcessBoardFeatureChannels, nullptr, nullptr, nullptr}, {}};
constexpr NodeTableEntry kDiscretRows[] = {{"Channels", 0, ProcessBoardFeatureChannels, nullptr, nullptr, nullptr},
                                           {"DIO", 0, ProcessBoardFeatureDIO, nullptr, nullptr, nullptr},
                                           {}};
NodeTable s_channelsTable{kChannelsRows};
NodeTable s_discretTable{kDiscretRows};

// A kind's element: its "Channels" (and "DIO") with the channel type.
int WalkKind(NodeTable& table, int type, pugi::xml_node pNode, void* pBd, int nIndex)
{
    // ProcessNode is given the address of this local, so the pointer is valid for the duration of
    // that call and must not be kept.
    void* context = reinterpret_cast<void*>(static_cast<intptr_t>(type));
    return ProcessNode(pNode, table.map(), pBd, nIndex, &context);
}

int ProcessBoardFeaturesAI(pugi::xml_node n, void* pBd, int i, void*) { return WalkKind(s_channelsTable, 0, n, pBd, i); }
int ProcessBoardFeaturesCNT(pugi::xml_node n, void* pBd, int i, void*) { return WalkKind(s_channelsTable, 1, n, pBd, i); }
int ProcessBoardFeaturesBoardCNT(pugi::xml_node n, void* pBd, int i, void*)
{
    return WalkKind(s_channelsTable, 6, n, pBd, i);
}
int ProcessBoardFeaturesCAN(pugi::xml_node n, void* pBd, int i, void*) { return WalkKind(s_channelsTable, 8, n, pBd, i); }
// Type 2 has no row in kCounts, so of the two children just "DIO" changes the board's counts.
int ProcessBoardFeaturesDiscret(pugi::xml_node n, void* pBd, int i, void*)
{
    return WalkKind(s_discretTable, 2, n, pBd, i);
}

// "Discret" and "Discrete" are two accepted spellings of one element and share a handler. The
// empty last row closes the table.
constexpr NodeTableEntry kFeatureRows[] = {
    {"AI", 0, ProcessBoardFeaturesAI, nullptr, nullptr, nullptr},
    {"CNT", 0, ProcessBoardFeaturesCNT, nullptr, nullptr, nullptr},
    {"BoardCNT", 0, ProcessBoardFeaturesBoardCNT, nullptr, nullptr, nullptr},
    {"CAN", 0, ProcessBoardFeaturesCAN, nullptr, nullptr, nullptr},
    {"Discret", 0, ProcessBoardFeaturesDiscret, nullptr, nullptr, nullptr},
    {"Discrete", 0, ProcessBoardFeaturesDiscret, nullptr, nullptr, nullptr},
    {},
};
NodeTable s_featureTable{kFeatureRows};

} // namespace

// No context is passed at this level: the kind handlers ignore theirs and supply the type number
// themselves.
int ProcessBoardFeatures(pugi::xml_node pNode, void* pBd, int nIndex, void*)
{
    return ProcessNode(pNode, s_featureTable.map(), pBd, nIndex, nullptr);
}
