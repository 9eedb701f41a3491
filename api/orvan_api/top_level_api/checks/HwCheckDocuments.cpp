/*
 * Turns the outcomes in the per-board check records into XML documents, keeps these in the board's
 * check entry and assembles summaries from them. The GenerateResultXML functions are the writing
 * side: they build a document per part and replace the stored one. The collecting functions are
 * the reading side: they copy stored documents, or put placeholders for absent ones, and return
 * text. The writers therefore have to run after the tests and before a summary is asked for. The
 * range summary also consults the self-measurement test list and gives an estimated duration while
 * work is pending.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HwCheckDocuments.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelCount.h"
#include "CheckResults.h"
#include "HardwareChecks.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <sstream>
#include <strings.h>

namespace {

std::string BoardTarget(const char* format, int board)
{
    char text[32];
    // The format decides the padding: for board 5, "BoardId%d" gives "BoardId5" and "BoardId%02i"
    // gives "BoardId05". Longer text is cut to the buffer.
    std::snprintf(text, sizeof text, format, board);
    return text;
}

OrvanHwCheckEntry& Entry(int board) { return OrvanBoardMgr::Instance().getBoard(board)->getHwCheckEntry(); }

bool AllPassed(const std::vector<I2CTest>& tests)
{
    // An empty list passes. A test built from a declaration starts with ERR_INTERNAL_ERROR, so one
    // that was never executed counts as failed, as does a negative result.
    for (const I2CTest& test : tests)
        if (test.result != 0)
            return false;
    return true;
}

void LogWriterArgs(LogArgBuffer& args, int board, int partIndex, const char* part)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int BrdNo = %d,", board);
    args.AppendFormat(" int TargetNo = %d,", partIndex);
    // A null pointer must not reach "%s", so it is logged as "*NA*".
    if (part)
        args.AppendFormat(" char* Target = '%s' (0x" ORVAN_PTR "),", part, ORVAN_PTR_ARG(part));
    else
        args.AppendFormat(" char* Target = %s (0x" ORVAN_PTR "),", "*NA*", ORVAN_PTR_ARG(part));
}

// One I2C-based document of a part: the part's I2C tests and, for the
// hardware check of the base board, the command tests after them.
CheckDocumentPtr BuildPartDocument(int board, const char* target, const char* type, bool withCommands)
{
    // Dereferenced without a test; WritePartDocuments has already refused boards that have no
    // record.
    const HwCheckBoardRecord& record = *GetHwCheckRecord(board);
    const bool base = strcasecmp(target, "Base") == 0;
    const std::vector<I2CTest>& tests = base ? record.baseTests : record.conTests;
    CheckDocumentPtr document = check_doc::NewCheckDocument(target, type);
    pugi::xml_node check = document->document_element();
    check_doc::AppendStampAndTemperatures(check, BoardTarget("BoardId%d", board));
    WriteI2CTestElements(tests, check);
    bool commandFailed = false;
    if (withCommands) {
        // Keeps the loop inside the fixed arrays, whatever the count says.
        const int count = std::min(record.commandCount, HwCheckBoardRecord::kCommandSlots);
        for (int k = 0; k < count; ++k) {
            // The numbering continues after the I2C tests, so the IDs stay unique: with three I2C
            // tests the first command test becomes "ID3".
            const std::string id = "ID" + std::to_string(tests.size() + static_cast<size_t>(k));
            pugi::xml_node device = check.append_child(id.c_str());
            device.append_attribute("Device") = record.commandDescriptions[k].c_str();
            const bool failed = record.commandFailed[k] != 0;
            device.append_attribute("Passed") = failed ? "HardwareError" : "True";
            commandFailed = commandFailed || failed;
        }
    }
    // A failed command test (the data transfer) fails the part as well,
    // though less severely than a device that does not answer.
    const char* passed = !AllPassed(tests) ? "HardwareError" : commandFailed ? "False" : "True";
    // Set last because it depends on both groups. With one failed I2C test and one failed command
    // test the part reads "HardwareError", since the I2C tests are looked at first.
    check.attribute("Passed") = passed;
    return document;
}

template <class Build>
int32_t GuardedWrite(const char* function, Build&& build)
{
    // Exceptions end here and become an error code. The build steps store a document only once it
    // is complete, so a throw while building leaves the previously stored one in place.
    try {
        build();
        return ERR_NONE;
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", "Unknown Error");
        return ERR_HWTEST_XMLGENERATION;
    }
}

// The stored document's "Passed" of a part, "Undone" when the part declares
// tests but has no document, nothing when it declares none.
bool PartOutcome(int board, bool base, std::string& outcome)
{
    const OrvanHwCheckEntry& entry = Entry(board);
    const CheckDocumentPtr stored = base ? entry.getHardwareCheckBaseResult() : entry.getHardwareCheckConResult();
    // A stored document decides even if the part no longer declares tests. When the answer is
    // false, outcome is left untouched and must not be used.
    if (stored) {
        outcome = check_doc::PassedOf(stored);
        return true;
    }
    if (DeclaresTests(board, base ? "Base" : "Con")) {
        outcome = "Undone";
        return true;
    }
    return false;
}

std::string ChannelsOverall(int board, int channel, bool trimmed)
{
    std::vector<int> channels;
    ExpandChannelListAI(&channels, board, channel);
    // Answered here, so that GetOverallResult is not called with an empty list.
    if (channels.empty())
        return "NA";
    std::vector<std::string> outcomes;
    const ChannelResultSlots& slots = Entry(board).channels();
    for (const int c : channels) {
        const CheckDocumentPtr stored = slots.get(static_cast<size_t>(c));
        std::string passed = stored ? check_doc::PassedOf(stored) : "Undone";
        if (trimmed)
            passed.erase(passed.find_last_not_of(" \t\r\n") + 1);
        // For a text of blanks alone, find_last_not_of gives npos, and adding 1 wraps to 0, so the
        // whole text is erased.
        outcomes.push_back(passed);
    }
    return GetOverallResult(outcomes);
}

std::vector<int> Boards(int board)
{
    // One board index can stand for several boards, which is why the summaries loop over this
    // list.
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    return boards;
}

} // namespace

CheckPart ClassifyCheckPart(const std::string& part)
{
    // The empty part means the whole board, and a prefix in any case is enough: "base1" is Base
    // and "Control" is Con. "AI" is not a part here and gives Unknown; functions that accept
    // channels test for it themselves.
    if (part.empty())
        return CheckPart::Board;
    if (strncasecmp(part.c_str(), "Base", 4) == 0)
        return CheckPart::Base;
    if (strncasecmp(part.c_str(), "Con", 3) == 0)
        return CheckPart::Con;
    return CheckPart::Unknown;
}

void WriteI2CTestElements(const std::vector<I2CTest>& tests, pugi::xml_node parent)
{
    for (size_t i = 0; i < tests.size(); ++i) {
        pugi::xml_node device = parent.append_child(("ID" + std::to_string(i)).c_str());
        device.append_attribute("Device") = tests[i].name.c_str();
        // Any result other than 0 reads "HardwareError", including that of a test that has not
        // been executed.
        device.append_attribute("Passed") = tests[i].result == 0 ? "True" : "HardwareError";
    }
}

namespace {

int32_t WritePartDocuments(int board, int partIndex, const char* part, const char* function, const char* type,
                           bool hardwareCheck)
{
    LogArgBuffer args;
    LogWriterArgs(args, board, partIndex, part);
    ORVAN_LOG_SCOPE(function, args.c_str());
    UpdateCheckDateTime();
    const CheckPart which = ClassifyCheckPart(part ? part : "");
    // This test is what allows BuildPartDocument to use the record without looking for null.
    if (which == CheckPart::Unknown || !GetHwCheckRecord(board))
        return ERR_TARGET_UNKNOWN;
    return GuardedWrite(function, [&] {
        OrvanHwCheckEntry& entry = Entry(board);
        // Each condition excludes just the other part, so CheckPart::Board passes both and writes
        // two documents. Base is stored before Con is built: if Con throws, the new Base document
        // stays.
        if (which != CheckPart::Con) {
            // Command tests go only into the Base document of the hardware check. The I2C check
            // passes false here, and Con does so for both checks.
            CheckDocumentPtr document = BuildPartDocument(board, "Base", type, hardwareCheck);
            hardwareCheck ? entry.setHardwareCheckBaseResult(document) : entry.setI2CCheckBaseResult(document);
        }
        if (which != CheckPart::Base) {
            CheckDocumentPtr document = BuildPartDocument(board, "Con", type, false);
            hardwareCheck ? entry.setHardwareCheckConResult(document) : entry.setI2CCheckConResult(document);
        }
    });
}

} // namespace

int32_t GenerateResultXML_HWCHECK(int board, int partIndex, const char* part)
{
    return WritePartDocuments(board, partIndex, part, "GenerateResultXML_HWCHECK", "HardwareCheck", true);
}

int32_t GenerateResultXML_I2C(int board, int partIndex, const char* part)
{
    return WritePartDocuments(board, partIndex, part, "GenerateResultXML_I2C", "I2CCheck", false);
}

int32_t GenerateResultXML_DataTrans(int board, int partIndex, const char* part)
{
    LogArgBuffer args;
    LogWriterArgs(args, board, partIndex, part);
    ORVAN_LOG_SCOPE("GenerateResultXML_DataTrans", args.c_str());
    // The whole word is compared, in any case; a mere prefix such as "Base1" is refused, unlike in
    // ClassifyCheckPart.
    if (!part || strcasecmp(part, "Base") != 0 || !GetHwCheckRecord(board))
        return ERR_TARGET_UNKNOWN;
    UpdateCheckDateTime();
    return GuardedWrite("GenerateResultXML_DataTrans", [&] {
        // The data transfer has a single outcome, in slot 0, and it goes unchanged into both the
        // check and its "ID0" element. While it is undecided, both attributes are empty.
        const std::string& outcome = GetHwCheckRecord(board)->commandResults[0];
        CheckDocumentPtr document = check_doc::NewCheckDocument("Base", "DataTransferCheck");
        pugi::xml_node check = document->document_element();
        check.attribute("Passed") = outcome.c_str();
        check_doc::AppendStampAndTemperatures(check, BoardTarget("BoardId%02i", board));
        pugi::xml_node device = check.append_child("ID0");
        device.append_attribute("Device") = "SRAM";
        device.append_attribute("Passed") = outcome.c_str();
        Entry(board).setDataTransferResult(document);
    });
}

std::string GetTargetCheckOverall(int board, int partIndex, const std::string& part)
{
    std::string outcome;
    // An empty answer means that the part has neither a stored document nor declared tests, which
    // differs from "Undone".
    if (strncasecmp(part.c_str(), "Base", 4) == 0)
        return PartOutcome(board, true, outcome) ? outcome : std::string();
    if (strncasecmp(part.c_str(), "Con", 3) == 0)
        return PartOutcome(board, false, outcome) ? outcome : std::string();
    // Here partIndex is the channel; the other parts ignore it.
    if (strncasecmp(part.c_str(), "Ai", 2) == 0)
        return ChannelsOverall(board, partIndex, false);
    if (!part.empty())
        return "Target Unknown";
    std::vector<std::string> outcomes;
    // The variable can be shared by both calls because its value is taken only after a true
    // answer, and then it has just been written.
    if (PartOutcome(board, false, outcome))
        outcomes.push_back(outcome);
    if (PartOutcome(board, true, outcome))
        outcomes.push_back(outcome);
    // Without AI channels ChannelsOverall would answer "NA"; the test keeps that out of the
    // combined outcome.
    if (RecordChannelCount(BoardProps[board], KIND_AI) > 0)
        outcomes.push_back(ChannelsOverall(board, 100000, false));
    return GetOverallResult(outcomes);
}

// Differs from the "Ai" branch of GetTargetCheckOverall in the trimming: a stored "True " counts
// as "True" here.
std::string GetChannelCheckOverall(int board, int channel) { return ChannelsOverall(board, channel, true); }

int32_t CollectHardwareCheckResults(int board, int partIndex, const std::string& part, std::string& result)
{
    // An empty part sets all three flags; otherwise at most one prefix fits, and none is an error.
    const bool base = part.empty() || strncasecmp(part.c_str(), "Base", 4) == 0;
    const bool con = part.empty() || strncasecmp(part.c_str(), "Con", 3) == 0;
    const bool ai = part.empty() || strncasecmp(part.c_str(), "AI", 2) == 0;
    if (!base && !con && !ai)
        return ERR_TARGET_UNKNOWN;
    try {
        pugi::xml_document summary;
        pugi::xml_node root = summary.append_child("HardwareCheck");
        for (const int b : Boards(board)) {
            pugi::xml_node entry = check_doc::AppendBoardEntry(root, ("BoardId" + std::to_string(b)).c_str(), b);
            // The overall outcome is worked out separately from the copies below, but from the
            // same stored documents.
            entry.append_attribute("Passed") = GetTargetCheckOverall(b, partIndex, part).c_str();
            const OrvanHwCheckEntry& stored = Entry(b);
            // The declaration is tested first, so a part without tests adds neither a copy nor a
            // placeholder. AppendCopy answers false when nothing is stored, and the placeholder
            // then marks the gap.
            if (base && DeclaresTests(b, "Base")) {
                if (!check_doc::AppendCopy(entry, stored.getHardwareCheckBaseResult()))
                    check_doc::AppendPlaceholder(entry, "Base", "HardwareCheck");
            }
            if (con && DeclaresTests(b, "Con")) {
                if (!check_doc::AppendCopy(entry, stored.getHardwareCheckConResult()))
                    check_doc::AppendPlaceholder(entry, "Con", "HardwareCheck");
            }
            if (ai) {
                std::vector<int> channels;
                // Without a part, partIndex is ignored and the same channel value as in
                // GetTargetCheckOverall is used, so the list matches the overall outcome.
                ExpandChannelListAI(&channels, b, part.empty() ? 100000 : partIndex);
                for (const int c : channels)
                    if (!check_doc::AppendCopy(entry, stored.channels().get(static_cast<size_t>(c))))
                        check_doc::AppendPlaceholder(entry, "AI" + std::to_string(c), "HardwareCheck");
            }
        }
        // Assigned as the last step, so an exception while the summary is being built leaves the
        // caller's text as it was.
        result = check_doc::SummaryText(summary);
        return ERR_NONE;
    } catch (...) {
        return ERR_HWTEST_XMLGENERATION;
    }
}

int32_t GetDataTransferCheckResults(int board, int, const std::string& part, std::string& result)
{
    // The empty part is classified as Board and is refused here; the caller has to name "Base".
    if (ClassifyCheckPart(part) != CheckPart::Base)
        return ERR_TARGET_UNKNOWN;
    try {
        pugi::xml_document summary;
        pugi::xml_node root = summary.append_child("DataTransferCheck");
        for (const int b : Boards(board)) {
            pugi::xml_node entry = check_doc::AppendBoardEntry(root, ("BoardId" + std::to_string(b)).c_str(), b);
            const CheckDocumentPtr stored = Entry(b).getDataTransferResult();
            if (stored) {
                entry.append_attribute("Passed") = check_doc::PassedOf(stored).c_str();
                check_doc::AppendCopy(entry, stored);
            } else {
                entry.append_attribute("Passed") = "Undone";
                check_doc::AppendPlaceholder(entry, "Base", "DataTransferCheck");
            }
        }
        result = check_doc::SummaryText(summary);
        return ERR_NONE;
    } catch (...) {
        return ERR_HWTEST_XMLGENERATION;
    }
}

int32_t GetI2CCheckResults(int board, int, const std::string& part, std::string& result)
{
    const CheckPart which = ClassifyCheckPart(part);
    if (which == CheckPart::Unknown)
        return ERR_TARGET_UNKNOWN;
    try {
        pugi::xml_document summary;
        pugi::xml_node root = summary.append_child("I2CCheck");
        for (const int b : Boards(board)) {
            check_doc::AppendBoardEntry(root, ("BoardId" + std::to_string(b)).c_str(), b);
            const OrvanHwCheckEntry& stored = Entry(b);
            const auto append = [&](const char* name, const CheckDocumentPtr& document) {
                pugi::xml_node element = root.append_child(name);
                // The temporary string of PassedOf lives until the end of this statement, and
                // pugixml copies the text into the document before that.
                element.append_attribute("Passed") = document ? check_doc::PassedOf(document).c_str() : "Undone";
                check_doc::AppendCopy(element, document);
            };
            // As in WritePartDocuments, each test excludes the other part, so the empty part adds
            // both elements.
            if (which != CheckPart::Con)
                append("BaseBoard", stored.getI2CCheckBaseResult());
            if (which != CheckPart::Base)
                append("ConPanel", stored.getI2CCheckConResult());
        }
        result = check_doc::SummaryText(summary);
        return ERR_NONE;
    } catch (...) {
        return ERR_HWTEST_XMLGENERATION;
    }
}

bool IsTestListIdle(const SelfMeasTestListView& runner, int board)
{
    const std::vector<int> boards = Boards(board);
    bool idle = true;
    runner.forEachTestCase([&](const SelfMeasCaseInfo& info) {
        // A state below 4 is unfinished. SumPendingDurations uses the same limit as <= 3; the two
        // must change together, or a busy list could report no remaining time. With no matching
        // case the board is idle.
        if (info.state < 4 && std::find(boards.begin(), boards.end(), info.board) != boards.end())
            idle = false;
    });
    return idle;
}

Scalar SumPendingDurations(const SelfMeasTestListView& runner, int board)
{
    const std::vector<int> boards = Boards(board);
    // The zero carries a unit, so the sum is a time even when nothing is pending. Two pending
    // cases with 10 msec waiting and 20 msec averaging each add up to 60 msec.
    Scalar sum(0.0f, UnitCodeFromName("msec"));
    for (const int b : boards)
        runner.forEachTestCase([&](const SelfMeasCaseInfo& info) {
            if (info.board == b && info.state <= 3)
                sum = sum + info.waitingTime + info.averagingTime;
        });
    return sum;
}

int32_t GetHardwareCheckRangeResults(int board, int partIndex, const std::string& part,
                                     const SelfMeasTestListView& runner, std::string& result)
{
    pugi::xml_document summary;
    pugi::xml_node root = summary.append_child("HardwareCheckRange");
    // partIndex counts only when a part is named; the text of the part itself is not examined.
    const int channel = part.empty() ? 100000 : partIndex;
    // Stored results are shown only once no case of these boards is pending. Until then the root
    // carries just the estimated duration, so a caller can tell from "EstDuration" that it has to
    // ask again.
    if (IsTestListIdle(runner, board)) {
        for (const int b : Boards(board)) {
            pugi::xml_node entry = check_doc::AppendBoardEntry(root, ("BoardId" + std::to_string(b)).c_str(), b);
            entry.append_attribute("Passed") = GetChannelCheckOverall(b, channel).c_str();
            std::vector<int> channels;
            ExpandChannelListAI(&channels, b, channel);
            for (const int c : channels)
                if (!check_doc::AppendCopy(entry, Entry(b).channels().get(static_cast<size_t>(c))))
                    check_doc::AppendPlaceholder(entry, "AI" + std::to_string(c), "HardwareCheckRange");
        }
    } else {
        std::ostringstream text;
        text << SumPendingDurations(runner, board);
        root.append_attribute("EstDuration") = text.str().c_str();
    }
    result = check_doc::SummaryText(summary);
    return ERR_NONE;
}
