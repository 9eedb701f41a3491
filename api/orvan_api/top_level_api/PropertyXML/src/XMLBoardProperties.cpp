/*
 * Starts the reading of a board's property document and finds property templates in the board
 * listing. ProcessBoardPropertyXML hands the root's sections to their readers, and
 * ProcessChannelProperties does the same for the channel kinds after clearing their counts. The
 * template functions work apart from this and report a missing template as an empty node.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The root of a board's property document and its channel section.

#include "PropertyXMLReaders.h"
#include "XMLReaderSupport.h"

#include "DocumentCache.h"
#include "XMLBase.h"

#include <cstdio>

namespace {

using namespace xmlread;

constexpr NodeTableEntry kRootRows[] = {
    {"AcquisitionProperties", 0, ProcessAcquisitionProperties, nullptr, nullptr, nullptr},
    {"BoardFeatures", 0, ProcessBoardFeatures, nullptr, nullptr, nullptr},
    {"ChannelProperties", 0, ProcessChannelProperties, nullptr, nullptr, nullptr},
    {},
};
NodeTable s_rootTable{kRootRows};

// These rows have 1 in the second field where the root rows have 0. The elements they stand for
// are numbered, such as "AI<n>", and the readers take that position as nIndex.
constexpr NodeTableEntry kChannelRows[] = {
    {"AI", 1, ProcessChannelPropAI, nullptr, nullptr, nullptr},
    {"CNT", 1, ProcessChannelPropCNT, nullptr, nullptr, nullptr},
    {"BoardCNT", 1, ProcessChannelPropBoardCNT, nullptr, nullptr, nullptr},
    {"Discret", 1, ProcessChannelPropDIO, nullptr, nullptr, nullptr},
    {"CAN", 1, ProcessChannelPropCAN, nullptr, nullptr, nullptr},
    {"ARef", 1, ProcessChannelPropARef, nullptr, nullptr, nullptr},
    {"UART", 1, ProcessChannelPropUART, nullptr, nullptr, nullptr},
    {},
};
NodeTable s_channelTable{kChannelRows};

} // namespace

int ProcessBoardPropertyXML(pugi::xml_node root, Prop::Board* pBd)
{
    if (!pBd)
        return -1;
    return ProcessNode(root, s_rootTable.map(), pBd, 0, nullptr);
}

int ProcessChannelProperties(pugi::xml_node pNode, void* pBd, int, void*)
{
    Prop::Board* board = BoardOf(pBd);
    if (!board)
        return -1;
    // Clearing comes before the walk so that counts from an earlier read do not remain. This also
    // clears AI, CNT, CAN and BoardCNT counts that "BoardFeatures" stored before this point.
    if (BOARD_PROP* record = RecordOf(*board))
        for (const int kind : {KIND_AI, KIND_CNT, KIND_DI, KIND_CAN, KIND_BOARDCNT, KIND_AREF, KIND_UART})
            record->propChannelCount[kind] = 0;
    return ProcessNode(pNode, s_channelTable.map(), pBd, 0, nullptr);
}

pugi::xml_node GetPropertyTemplateRoot()
{
    pugi::xml_document* listing = getBoardListingXML();
    if (!listing)
        return pugi::xml_node();
    return SelectSingleNode(listing->document_element(), "PropertyTemplate");
}

// The version 0xFFFFFFFF asks for the highest one listed. With "0001A" and "00102" present, the
// scan ends at 0x102 and the query looks for '00102'.
pugi::xml_node GetBoardPropertyTemplate(uint32_t version)
{
    const pugi::xml_node root = GetPropertyTemplateRoot();
    if (!root)
        return pugi::xml_node();
    if (version == 0xFFFFFFFFu) {
        version = 0;
        for (const pugi::xpath_node& properties : root.select_nodes("BoardProperty/Properties")) {
            unsigned value = 0;
            // Versions are hexadecimal text. A missing or unreadable attribute counts as 0 and so
            // cannot win the comparison.
            if (std::sscanf(properties.node().attribute("Version").value(), "%X", &value) != 1)
                value = 0;
            if (value > version)
                version = value;
        }
    }
    char query[260];
    // XPath compares the version as text, so an attribute matches only when written in upper case
    // and padded to five digits: 0x1A finds "0001A" but neither "1A" nor "0001a".
    std::snprintf(query, sizeof query, "BoardProperty/Properties['%05X'=@Version]", version);
    return FindChildNode(root, query);
}
