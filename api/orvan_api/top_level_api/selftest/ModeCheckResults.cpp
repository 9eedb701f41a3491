/*
 * Turns the stored channel documents of the mode checks into one "ModeCheck" text. getResults
 * expands the board number to a list and first asks whether a board is still acquiring; if so, it
 * writes only the estimate. Otherwise AppendBoardResult adds an element per board, copies the
 * channels' documents into it and derives the board's verdict from ClassifyPassed.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The "modecheck" getter: the channel documents of the mode checks gathered
// per board, or the estimated remaining time while a board still acquires.

#include "ModeChecksAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropAi.h"
#include "CheckResults.h"
#include "CommandIds.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// Compares only the prefix and ignores case, so "TRUE" matches "true", and so does any longer text
// that begins with it.
bool StartsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, strlen(prefix)) == 0; }

} // namespace

// Answers 0 for passed, 1 for failed and 2 for not applicable. A missing attribute counts as
// passed, but a text that is present and unknown, an empty one included, counts as failed.
int32_t ClassifyPassed(const pugi::xml_node& node)
{
    const pugi::xml_attribute passed = node.attribute("Passed");
    if (!passed || StartsWith(passed.value(), "true"))
        return 0;
    if (StartsWith(passed.value(), "false"))
        return 1;
    if (StartsWith(passed.value(), "NA"))
        return 2;
    return 1;
}

int32_t AppendBoardResult(pugi::xml_node node, int board, int channel)
{
    if (!OrvanBoardMgr::Exists() || !IsBoardRecordIndex(board))
        return ERR_INTERNAL_ERROR;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const std::string target = "BoardId" + std::to_string(board);
    pugi::xml_node element = check_doc::AppendBoardEntry(node, target.c_str(), board);
    if (!element)
        return ERR_INTERNAL_ERROR;
    // The attribute is prepended so that ID stands before whatever attributes AppendBoardEntry has
    // already set.
    element.prepend_attribute("ID") = target.c_str();
    std::vector<int> channels;
    ExpandChannelListAI(&channels, board, channel);
    bool failed = false, passed = false, notApplicable = false;
    for (const int c : channels) {
        // A channel that has no stored document is passed over and has no influence on the
        // verdict.
        const CheckDocumentPtr document = object->getHwCheckEntry().modeChecks().get(static_cast<size_t>(c));
        if (!document || !document->document_element())
            continue;
        const pugi::xml_node copy = check_doc::AppendCopy(element, document);
        switch (ClassifyPassed(copy)) {
        case 0:
            passed = true;
            break;
        case 2:
            notApplicable = true;
            break;
        default:
            failed = true;
        }
    }
    // Every document falls in one class, so with none of them set no
    // channel had a document.
    const char* overall = failed             ? "False"
                          : passed           ? "True"
                          : notApplicable    ? "NA"
                          : channels.empty() ? "NA"
                                             : "False";
    // One failed channel outweighs all others, and one passed channel outweighs those not
    // applicable: True, NA, True gives "True", while True, NA, False gives "False". Channels that
    // were asked for but have no documents give "False"; only an empty channel list or nothing but
    // NA gives "NA".
    element.append_attribute("Passed") = overall;
    return 0;
}

int32_t ModeChecksAI::getResults(int board, int channel, std::string& text)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int BoardNo = %d,", board);
        args.AppendFormat(" int ChannelNo = %d,", channel);
        args.AppendFormat(" int eTestType = %d,", 5);
        args.AppendFormat(" std::string sval = '%s',", text.c_str());
    }
    ORVAN_LOG_SCOPE("ModeChecksAI::GetTestResultsXML", args.c_str());
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("ModeCheck");
    if (!root)
        return ERR_INTERNAL_ERROR;
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    bool acquiring = false;
    // A list that is not idle is not enough for the estimate: at least one board must also report
    // state 3 through a read without a positive code. If none does, the results are written as for
    // idle boards.
    if (!m_list.AllBoardsIdle(boards)) {
        for (const int b : boards) {
            int32_t state = 0;
            if (SelfMeasIoNow().getNumeric(b, CMD_ACQ_STATE, &state) <= 0 && state == 3)
                acquiring = true;
        }
    }
    if (acquiring) {
        char number[32];
        // Nine significant digits without trailing zeros: 12.5 is written as "12.5".
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(m_list.GetEstimatedDuration(boards).Val));
        root.append_attribute("TestCount") = "Unknown";
        root.append_attribute("EstDuration") = number;
    } else {
        // A board that cannot be added is only logged, so the other boards still appear and the
        // call answers 0.
        for (const int b : boards)
            if (AppendBoardResult(root, b, channel) != 0)
                ORVAN_LOG(LOG_LEVEL_DEBUG, "no board element");
    }
    text = check_doc::SummaryText(document);
    return 0;
}
