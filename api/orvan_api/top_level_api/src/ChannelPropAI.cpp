/*
 * Answers which AI channels a board and channel number select, and finds calibration nodes and
 * marker names for them. The channel lists come from the board's record in BoardProps, and the
 * power list is a filter over the general expansion. The calibration lookup instead goes through
 * the board object to its base EEPROM document. The name lookups read a constant table that holds
 * just the shared markers.
 */
#include "ChannelPropAI.h"

#include "ApiErrorCodes.h"
#include "KeywordTable.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <cstdio>

ORVAN_SOURCE_TAG();

namespace {

// The markers every family shares.
const KeywordTableEntry kMarkerValues[] = {
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

} // namespace

int32_t ExpandChannelListAI(int board, int channel, std::vector<int>& list)
{
    // Cleared before the checks, so a failing call leaves an empty list rather than old entries.
    list.clear();
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    const uint32_t count = record.propChannelCount[KIND_AI];
    if (channel == 100000) {
        for (uint32_t c = 0; c < count; ++c)
            list.push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    if (channel == 100001) {
        for (int32_t c : record.channelGroups[KIND_AI])
            list.push_back(c);
        return ERR_NONE;
    }
    // The sign test comes first because a negative channel cast to uint32_t would become a huge
    // number.
    if (channel < 0 || static_cast<uint32_t>(channel) >= count)
        return ERR_AI_CHANNEL_NOT_VALID;
    list.push_back(channel);
    return ERR_NONE;
}

int32_t GetPowerChannelList(int board, int channel, std::vector<int>& list)
{
    std::vector<int> all;
    const int32_t rc = ExpandChannelListAI(board, channel, all);
    list.clear();
    // Channel 2 on a board that has it gives ERR_NONE with an empty list, so success does not
    // promise an entry.
    for (int c : all)
        if (c >= 4 && c <= 7)
            list.push_back(c);
    return rc;
}

pugi::xml_node GetAIChannelCalNode(int board, int channel)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    const XmlDocumentPtr& document = object->getBaseE2PromXML().document;
    if (!document)
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "AI%d", channel);
    // The per-channel calibration nodes sit below the board's calibration
    // section of the base EEPROM document.
    const pugi::xml_node cal = document->document_element().child("BaseCal");
    return cal ? cal.child(name) : pugi::xml_node();
}

int32_t ChannelPropAiValueId(const char* valueName, int32_t category)
{
    return GetTableKeywordId(valueName, category, kMarkerValues);
}

KeywordTable MarkerValueTable() { return kMarkerValues; }
