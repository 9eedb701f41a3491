/*
 * Turns the channel sections of a property document into entries of a Prop::Board, driven by the
 * rows and tables of a ReaderFamily. Control nests: ReadChannel adds a channel and lets
 * ProcessNode walk its children, ReadMode does the same for a mode below it, and ReadItem stores
 * one leaf as a property. ReadMode hands its mode name down through the walk's context pointer,
 * while ReadChannel passes none. A channel must therefore exist before its modes, and a mode
 * before its items. A non-zero answer from a step ends the walk that called it.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "XMLReaderSupport.h"

#include "KeywordTable.h"
#include "XMLSupport.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <algorithm>
#include <exception>
#include <strings.h>

namespace xmlread {

// ---------------------------------------------------------------------------
// Records

Records& Records::node(pugi::xml_node node)
{
    // Nothing is formatted unless debug arguments are wanted, so the argument text stays empty at
    // other thresholds.
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        m_args.AppendFormat(" pugi::xml_node pNode = %s,", node ? node.name() : "*NA*");
    return *this;
}

Records& Records::board(const void* pBd)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        m_args.AppendFormat(" Prop::Board* pBd = 0x" ORVAN_PTR ",", ORVAN_PTR_ARG(pBd));
    return *this;
}

Records& Records::integer(const char* name, int value)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        m_args.AppendFormat(" int %s = %d,", name, value);
    return *this;
}

Records& Records::text(const char* name, const char* value)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        m_args.AppendFormat(" const char* %s = '%s',", name, value ? value : "*NA*");
    return *this;
}

void Records::write(int32_t level, const char* message, int line)
{
    if (LogRecordWanted(level))
        LogWrite(level, message, m_tag, m_function, m_args.c_str(), line, m_first);
}

void Records::writeNamed(int32_t level, const char* message, const char* name, const char* value,
                         int line)
{
    // Tested here as well as in write, so that no text is assembled for an unwanted record. The
    // value is printed with %s and must not be null.
    if (!LogRecordWanted(level))
        return;
    LogArgBuffer text;
    text.Append(message);
    text.AppendFormat(" const char* %s = '%s' (0x" ORVAN_PTR "),", name, value, ORVAN_PTR_ARG(value));
    write(level, text.c_str(), line);
}

// ---------------------------------------------------------------------------
// Board record

BOARD_PROP* RecordOf(const Prop::Board& board)
{
    return IsBoardRecordIndex(board.boardId) ? &BoardProps[board.boardId] : nullptr;
}

uint32_t RecordChannelCapacity(int kind)
{
    // Kinds without a case answer 0, which makes CountChannel leave their count alone.
    switch (kind) {
    case KIND_AI:
        return kAiChannels;
    case KIND_CNT:
        return kCntChannels;
    case KIND_DI:
    case KIND_FOURTH:
        return kDiChannels;
    case KIND_CAN:
        return kCanChannels;
    case KIND_BOARDCNT:
        return 1;  // the one slot behind the counters
    case KIND_AREF:
        return kARefChannels;
    case KIND_UART:
        return kUartChannels;
    default:
        return 0;
    }
}

void CountChannel(const Prop::Board& board, int kind)
{
    BOARD_PROP* record = RecordOf(board);
    // The count is read for the comparison even when the capacity is 0, so kind must be a valid
    // index of propChannelCount in any case.
    if (record && record->propChannelCount[kind] < RecordChannelCapacity(kind))
        ++record->propChannelCount[kind];
}

std::string CutKey(std::string key)
{
    constexpr size_t kMaxKey = 256;
    // Keys that differ only behind the cut become equal, and a Check::Key row then refuses the
    // second one.
    if (key.size() > kMaxKey)
        key.resize(kMaxKey);
    return key;
}

std::string KeyWithUnit(const char* base, pugi::xml_node node)
{
    const pugi::xml_attribute unit = node.attribute("Unit");
    // Presence of the attribute decides, not its text: base "Range" with Unit='V' gives "Range
    // Unit='V'", and an empty Unit still gives "Range Unit=''".
    return unit ? CutKey(std::string(base) + " Unit='" + unit.value() + "'") : std::string(base);
}

namespace {

// The board counters' feature count of the record, when still unset (-1),
// from the board's features record.
void FillBoardCounterFeature(Records& log, const Prop::Board& board)
{
    BOARD_PROP* record = RecordOf(board);
    // UINT32_MAX is how the unset -1 reads in the unsigned field. A count that is already known is
    // kept.
    if (!record || record->hwChannelCount[KIND_BOARDCNT] != UINT32_MAX)
        return;
    try {
        const BoardFeatures* features = GetBoardFeatures(board.boardId);
        record->hwChannelCount[KIND_BOARDCNT] = features->channelFeatures[82 - kFirstChannelFeature];
    } catch (const std::exception& e) {
        // A failed feature lookup is recorded but does not stop the channel. The count stays
        // unset, so the next channel of the family tries again.
        log.write(LOG_LEVEL_ERROR, e.what());
    }
}

const ReaderItem* FindRow(const ReaderFamily& family, const char* name)
{
    // Case is ignored and the first match wins, so a later row of the same name is never reached.
    for (size_t i = 0; i < family.itemCount; ++i)
        if (strcasecmp(family.items[i].name, name) == 0)
            return &family.items[i];
    return nullptr;
}

// The converters' results are not passed on: a refused value leaves the property with fewer
// elements, yet ReadItem still answers 0.
void ConvertValues(const ReaderFamily& family, const ReaderItem& row, Prop::Property& property, pugi::xml_node node)
{
    const fpFloatStringLookup lookup = row.lookup ? family.lookup : nullptr;
    switch (row.convert) {
    case Convert::UInt32:
        XML2Elements_DW(property.elements, node, row.context, lookup);
        break;
    case Convert::Float:
        XML2Elements_F(property.elements, node, row.context, lookup);
        break;
    case Convert::Text:
        XML2Elements_STR(property.elements, node);
        break;
    case Convert::Span:
        XML2Elements_Span(property.elements, node);
        break;
    case Convert::NodeText:
        // Takes the text of the element itself as a single value, where the other converters are
        // given the node to read their values from.
        property.elements.push_back(Prop::Element{Prop::Attribute(xpugi::node_text(node)), {}});
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Channel reader, mode handler, item handler

int ReadChannel(const ReaderFamily& family, const char* function, pugi::xml_node node, void* pBd, int nIndex)
{
    Records log(family.tag, function);
    log.node(node).board(pBd).integer("nIndex", nIndex);
    // Written at error level on each call of such a family, whatever the outcome, and before the
    // board check so that it appears even without a board.
    if (family.insideRecord)
        log.write(LOG_LEVEL_ERROR, family.insideRecord);
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    if (family.fillBoardCounterFeature)
        FillBoardCounterFeature(log, *board);
    if (board->addChannel(nIndex, family.type) < 0)
        return -1;
    // The null context tells the handlers below that they are outside a mode.
    const int rc = ProcessNode(node, family.channelTable->map(), pBd, nIndex, nullptr);
    // A channel whose walk failed stays in the model but is not counted.
    if (rc == 0)
        CountChannel(*board, family.kind);
    return rc;
}

int ReadMode(const ReaderFamily& family, const char* function, pugi::xml_node node, void* pBd, int nChannelNo, int nIndex)
{
    Records log(family.tag, function);
    log.node(node).board(pBd).integer("nChannelNo", nChannelNo).integer("nIndex", nIndex);
    if (family.insideRecord && family.insideRecordInMode)
        log.write(LOG_LEVEL_ERROR, family.insideRecord);
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    const pugi::xml_attribute attribute = node.attribute("Mode");
    if (!attribute) {
        log.write(LOG_LEVEL_ERROR, "Attribute 'Mode' not found");
        return -1;
    }
    // An unknown mode name skips this mode and its children but answers 0, so the walk goes on
    // with the siblings behind it.
    if (family.lookup(attribute.value(), static_cast<int32_t>(family.modeContext)) == KEYWORD_PARAM_NOT_KNOWN) {
        log.writeNamed(LOG_LEVEL_ERROR, "Unmapable Value within XML: ", "(pModeNode.value())", attribute.value());
        return 0;
    }
    const std::string mode = family.trimModeNames ? xpugi::value_of(attribute) : std::string(attribute.value());
    if (board->addChannelMode(nChannelNo, family.type, mode) != 0)
        return -1;
    Prop::ChannelProperties* channel = board->findChannel(nChannelNo, family.type);
    const pugi::xml_attribute def = node.parent().attribute("Default");
    if (channel && def) {
        const std::string wanted = family.trimModeNames ? xpugi::value_of(def) : std::string(def.value());
        // Case is ignored, but the mode's own spelling is stored: Default='single' on the channel
        // and Mode='Single' here store "Single".
        if (strcasecmp(wanted.c_str(), mode.c_str()) == 0)
            channel->attributes.insert_or_assign("Default", Prop::Attribute(mode));
    }
    if (!board->findChannelMode(nChannelNo, family.type, mode))
        return -1;
    // Points into the local string, which lives until the walk below returns. ModeItemOf casts it
    // back to const char* and only reads it.
    void* context = const_cast<char*>(mode.c_str());
    return ProcessNode(node, family.modeTable->map(), pBd, nChannelNo, &context);
}

int ReadItem(const ReaderFamily& family, pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, const char* mode)
{
    const ReaderItem* row = FindRow(family, node.name());
    char function[96] = "ReadItem";
    // The row's handler is a format string in these families. It is expanded only when debug
    // arguments are wanted; otherwise the records carry "ReadItem".
    if (row && family.handlerPart && LogArgsWanted(LOG_DEVELOPER_DEBUG))
        FormatString(function, sizeof function, row->handler, family.handlerPart);
    Records log(family.tag, row && !family.handlerPart ? row->handler : function);
    log.node(node).board(pBd).integer("nChannelNo", nChannelNo).integer("nIndex", nIndex);
    if (mode)
        log.text("szModeName", mode);
    Prop::Board* board = BoardOf(pBd);
    if (!board || !row)
        return -1;
    // The key takes the row's spelling, not the document's, so <range> and <Range> meet under one
    // key.
    const std::string key = row->makeKey ? row->makeKey(node) : std::string(row->name);

    Prop::ChannelProperties* channel = board->findChannel(nChannelNo, family.type);
    if (row->check == Check::ReplaceInChannel && !channel) {
        log.write(LOG_LEVEL_ERROR, "Channel not found");
        return -1;
    }
    Prop::PropertyMap* place = nullptr;
    if (row->place == Place::Channel)
        place = channel ? &channel->properties : nullptr;
    else if (Prop::PropertyGroup* group = board->findChannelMode(nChannelNo, family.type, mode ? mode : ""))
        place = &group->properties;
    if (!place)
        return -1;
    // A duplicate answers -1, which also ends the walk over the remaining siblings.
    if (row->check == Check::Key && place->find(key) != place->end()) {
        log.writeNamed(LOG_LEVEL_ERROR, "Key already exists : ", row->keyArg, key.c_str());
        return -1;
    }
    // Assigning a fresh property drops the old elements and attributes first. Without it a
    // replacing row would add to the former values, because the converters append.
    Prop::Property& property = (*place)[key] = Prop::Property{};
    if (row->attributes)
        XML2Attributes(property.attributes, node);
    ConvertValues(family, *row, property, node);
    // Runs last because it gets the whole map and may rely on the property just converted.
    if (row->after)
        row->after(*place, node);
    return 0;
}

} // namespace xmlread
