/*
 * Folds outcome texts into one verdict and builds the pieces of the check documents.
 * GetOverallResult turns each text into a counter index and then tests the counters in a fixed
 * order of precedence. AppendStampAndTemperatures copies two file-wide texts that
 * UpdateCheckDateTime sets, so the update has to run first; AppendDateTime reads the clock itself
 * and leaves those texts alone. Both take the time from the replaceable clock behind CheckNow.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "CheckResults.h"

#include "ApiStrCommands.h"
#include "DateTimeStrings.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <cstdio>
#include <cstring>

namespace {

// The outcome texts the rule knows, in the order of its counters.
enum Outcome {
    // The order has to match kOutcomeTexts, because Classify casts the index of the text it finds:
    // "NA" stands at index 6, which is kNA. kUnknown serves both as the number of texts and as the
    // counter for the rest; kOutcomes sizes the counters.
    kTrue,
    kFalse,
    kHardwareError,
    kSetupError,
    kOverLimit,
    kUndone,
    kNA,
    kSuccess,
    kFailure,
    kUnknown,
    kOutcomes,
};

constexpr const char* kOutcomeTexts[kUnknown] = {"True",   "False", "HardwareError", "SetupError", "OverLimit",
                                                 "Undone", "NA",    "eTR_Success",   "eTR_Failure"};

Outcome Classify(const std::string& text)
{
    for (int i = 0; i < kUnknown; ++i)
        if (text == kOutcomeTexts[i])
            return static_cast<Outcome>(i);
    return kUnknown;
}

std::tm SystemLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local structure instead of a static one shared with other threads.
    localtime_r(&now, &local);
    return local;
}

// Holds a callable function at all times, as SetCheckLocalTime replaces null with the system
// clock, so CheckNow calls it without a test.
CheckLocalTime g_clock = SystemLocalTime;
std::string g_date;
std::string g_time;

} // namespace

std::string GetOverallResult(const std::string* results, int count)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" void* Results = 0x" ORVAN_PTR ",", ORVAN_PTR_ARG(results));
        args.AppendFormat(" int Len = %d,", count);
    }
    ORVAN_LOG_SCOPE("GetOverallResult", args.c_str());
    int counts[kOutcomes] = {};
    for (int i = 0; i < count; ++i) {
        const Outcome outcome = Classify(results[i]);
        if (outcome == kUnknown && LogRecordWanted(LOG_LEVEL_DEBUG)) {
            char text[256];
            FormatString(text, sizeof text, "Unknwon Result:  std::string Results[i] = '%s',", results[i].c_str());
            ORVAN_LOG(LOG_LEVEL_DEBUG, text);
        }
        ++counts[outcome];
    }
    // Once this test has failed, single "NA" entries carry no weight: "NA" with "True" gives
    // "True".
    if (counts[kNA] == count)
        return "NA";
    // An outcome missing from the table outranks the known ones, so "Timeout" beside "OverLimit"
    // gives "False"; an empty text counts as unknown as well.
    if (counts[kUnknown])
        return "False";
    if (counts[kSetupError])
        return "SetupError";
    if (counts[kHardwareError])
        return "HardwareError";
    if (counts[kOverLimit])
        return "OverLimit";
    if (counts[kFalse])
        return "False";
    if (counts[kUndone])
        return "Undone";
    if (counts[kFailure])
        return "False";
    return "True";
}

std::string GetOverallResult(const std::vector<std::string>& results)
{
    return GetOverallResult(results.data(), static_cast<int>(results.size()));
}

void SetCheckLocalTime(CheckLocalTime clock) { g_clock = clock ? clock : SystemLocalTime; }

std::tm CheckNow() { return g_clock(); }

void AppendDateTime(pugi::xml_node node)
{
    std::string date;
    std::string time;
    GetDateTimeStrings(CheckNow(), date, time);
    node.append_child("Date").text().set(date.c_str());
    node.append_child("Time").text().set(time.c_str());
}

void UpdateCheckDateTime()
{
    const std::tm local = CheckNow();
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 4 is printed as 05.
    std::snprintf(text, sizeof text, "%02i.%02i.%i", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    g_date = text;
    std::snprintf(text, sizeof text, "%02i:%02i:%02i", local.tm_hour, local.tm_min, local.tm_sec);
    g_time = text;
}

// References to the shared texts: empty before the first update, and changed under the caller by
// the next one.
const std::string& CheckDateText() { return g_date; }
const std::string& CheckTimeText() { return g_time; }

namespace check_doc {

CheckDocumentPtr NewCheckDocument(const std::string& target, const char* type)
{
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_node check = document->append_child("Check");
    check.append_attribute("Target") = target.c_str();
    check.append_attribute("Type") = type;
    check.append_attribute("Passed") = "";
    return document;
}

pugi::xml_node AppendPlaceholder(pugi::xml_node parent, const std::string& target, const char* type)
{
    pugi::xml_node check = parent.append_child("Check");
    check.append_attribute("Target") = target.c_str();
    check.append_attribute("Type") = type;
    check.append_attribute("Passed") = "Undone";
    return check;
}

pugi::xml_node AppendCopy(pugi::xml_node parent, const CheckDocumentPtr& document)
{
    // The empty node tells the caller that nothing was appended; pugixml ignores further calls on
    // it.
    if (!document || !document->document_element())
        return {};
    return parent.append_copy(document->document_element());
}

std::string PassedOf(const CheckDocumentPtr& document)
{
    if (!document || !document->document_element())
        return {};
    return document->document_element().attribute("Passed").value();
}

pugi::xml_node AppendBoardEntry(pugi::xml_node parent, const char* name, int board)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    pugi::xml_node entry = parent.append_child(name);
    entry.append_attribute("BrdName") = object->getBoardName().c_str();
    entry.append_attribute("Slot") = object->getSlotNo().c_str();
    entry.append_attribute("SerialNumber") = object->getBaseSerialNumber().c_str();
    return entry;
}

void AppendStampAndTemperatures(pugi::xml_node check, const std::string& boardTarget)
{
    check.append_child("Date").text().set(CheckDateText().c_str());
    check.append_child("Time").text().set(CheckTimeText().c_str());
    for (const auto& [element, item] : {std::pair<const char*, const char*>{"BaseBoardTemp", "BaseTemp"},
                                        {"ConPanelTemp", "ConTemp"}}) {
        std::string value;
        // A non-zero code replaces whatever the read left in value, so both elements are written
        // in either case.
        if (nested::GetParamStruct_str(boardTarget, item, value) != 0)
            value = "False";
        check.append_child(element).text().set(value.c_str());
    }
}

std::string SummaryText(const pugi::xml_document& document) { return xpugi::document_to_string(document, false); }

} // namespace check_doc
