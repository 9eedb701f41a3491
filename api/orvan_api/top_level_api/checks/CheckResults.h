#pragma once
// What every check document of the library shares: the outcome texts and
// the rule that folds several of them into one, the date and time stamps,
// and the pieces of the per-board summaries the check items answer.
//
// A check document is a separate XML document whose root "Check" carries
// "Target", "Type" and "Passed" (in that order), followed by "Date",
// "Time", "BaseBoardTemp", "ConPanelTemp" and one "ID<n>" element per tested
// device. Summaries are answered without indentation, XML declaration first.

#include "orvan_hw_check_entry.h"

#include <pugixml.hpp>

#include <ctime>
#include <string>
#include <vector>

// The overall outcome of a list of outcome texts: "NA" when every entry is
// "NA" (also for none); else by the first rule that holds: an unknown text
// (logged as "Unknwon Result: ") gives "False", then "SetupError",
// "HardwareError", "OverLimit", "False", "Undone", "eTR_Failure" (as
// "False"); otherwise "True". Texts compare case-sensitively.
std::string GetOverallResult(const std::string* results, int count);
std::string GetOverallResult(const std::vector<std::string>& results);

// The local time the checks stamp their documents with; a test puts its
// own clock in (null puts the system's back).
using CheckLocalTime = std::tm (*)();
void SetCheckLocalTime(CheckLocalTime clock);
std::tm CheckNow();

// Appends "Date" ("DD.MM.YYYY") and "Time" ("HH:MM:SS") of the current local
// time below the node.
void AppendDateTime(pugi::xml_node node);

// Sets the hardware checks' shared date and time texts from the current
// local time; the result writers call it first and copy the texts.
void UpdateCheckDateTime();
const std::string& CheckDateText();
const std::string& CheckTimeText();

namespace check_doc {

// A new document with its root "Check" and the attributes "Target", "Type"
// and "Passed" (empty until set).
CheckDocumentPtr NewCheckDocument(const std::string& target, const char* type);
// Appends a placeholder "Check" (Target, Type, "Passed" "Undone") below parent.
pugi::xml_node AppendPlaceholder(pugi::xml_node parent, const std::string& target, const char* type);
// Appends a deep copy of the document's root element below parent.
pugi::xml_node AppendCopy(pugi::xml_node parent, const CheckDocumentPtr& document);
// The root's "Passed", or the empty text without a root.
std::string PassedOf(const CheckDocumentPtr& document);
// Appends the board entry element (name) with "BrdName", "Slot" and
// "SerialNumber" of the board.
pugi::xml_node AppendBoardEntry(pugi::xml_node parent, const char* name, int board);
// Appends "Date", "Time" (the shared texts), "BaseBoardTemp" and
// "ConPanelTemp" read on the board target ("False" when a read fails).
void AppendStampAndTemperatures(pugi::xml_node check, const std::string& boardTarget);
// The summary's text: no indentation, XML declaration first.
std::string SummaryText(const pugi::xml_document& document);

} // namespace check_doc
