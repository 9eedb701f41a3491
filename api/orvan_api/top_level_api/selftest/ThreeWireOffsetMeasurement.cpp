/*
 * Measures the internal line resistance of AI channels, puts passing pairs into the board's
 * self-calibration document and keeps a result document per channel. performMeasurement saves
 * configurations and temperatures, builds the cases, moves the old resistances into a backup and
 * gives the boards their first step; then it either pumps the data itself or leaves the rest to a
 * board that already acquires. storeResult later writes the new values or puts the backup back,
 * and abnormal termination takes the same way back. m_restored, m_finished and m_terminated keep a
 * board's clean-up from running twice. Late callbacks ask the holder check before they touch the
 * runner.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ThreeWireOffsetMeasurement.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "BoardOpenXML.h"
#include "ChannelPropAi.h"
#include "CheckResults.h"
#include "CommandIds.h"
#include "HwCheckDocuments.h"
#include "SelfCal.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

std::string ChannelName(int channel) { return "AI" + std::to_string(channel); }

void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}


// Hands out the board's own document, not a copy: the functions below change it in place, and
// storeResult later has it written to the board.
XmlDocumentPtr SelfCalDocument(int board)
{
    OrvanBoard* object = FindBoardObject(board);
    return object ? object->getSelfCalE2PromXML().document : nullptr;
}

// "SelfCal/AI<n>" of the document, or an empty node.
pugi::xml_node ChannelElement(const XmlDocumentPtr& document, int channel)
{
    if (!document || !document->document_element())
        return {};
    // A missing "SelfCal" needs no check of its own, because child() on an empty pugixml node
    // gives another empty node.
    return document->document_element().child("SelfCal").child(ChannelName(channel).c_str());
}

// Ampere with a negative power of ten of 3, so 0.001 A converts to 1.
constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3u;
constexpr const char* kType = "ThreeWireInternalLineResistance";

OrvanBoard* BoardOf(int board) { return FindBoardObject(board); }

int AiChannelCount(int board)
{
    OrvanBoard* object = BoardOf(board);
    if (!object)
        return 0;
    // Capped at the number of result slots, because the channel number is used as a slot index.
    return std::min<int>(object->getNumberOfAIChannels(), static_cast<int>(ChannelResultSlots::kSlots));
}

// The greatest state of the cases; the first of equal ones counts.
int32_t WorstState(const std::vector<HWChecksAITestTest*>& cases)
{
    // No cases give 0, which StateText writes as "NA".
    int32_t worst = 0;
    for (const HWChecksAITestTest* test : cases)
        worst = std::max(worst, test->state);
    return worst;
}

// The groups of the line-resistance cases by range text, in byte order.
void LineResistanceReport(pugi::xml_node check, const std::vector<HWChecksAITestTest*>& cases)
{
    std::vector<HWChecksAITestTest*> lines;
    for (HWChecksAITestTest* test : cases)
        if (test->checkType == HWChecksAITestTest::LineResistance)
            lines.push_back(test);
    // Cases of other types are ignored for this count. The exception is caught in
    // CreateThreeWireResultDocument, which keeps the header elements written before it.
    if (lines.size() != 2)
        throw std::runtime_error("Exactly two LineResistance test cases expected");
    // Groups are ordered by text, not by value: "10 V" sorts before "5 V" and becomes ID0.
    std::map<std::string, std::vector<HWChecksAITestTest*>> groups;
    for (HWChecksAITestTest* test : lines)
        groups[test->rangeText].push_back(test);
    int k = 0;
    // The groups are all created before a value is added, so a failed conversion in the second
    // loop still leaves them complete with their "Passed". The pointers to the members stay good
    // because the map does not change any more.
    std::vector<std::pair<pugi::xml_node, std::vector<HWChecksAITestTest*>*>> elements;
    for (auto& [range, members] : groups) {
        pugi::xml_node id = check.append_child(("ID" + std::to_string(k++)).c_str());
        id.append_attribute("Device") = "ADC";
        id.append_attribute("Range") = range.c_str();
        id.append_attribute("Passed") = StateText(WorstState(members)).c_str();
        elements.emplace_back(id, &members);
    }
    for (auto& [id, members] : elements)
        for (const HWChecksAITestTest* test : *members) {
            // Only cases that were really judged get a value element; a set-up error shows in the
            // group's "Passed" alone.
            if (test->state < SelfMeasTestTest::StateTrue || test->state > SelfMeasTestTest::StateFalse ||
                test->state == SelfMeasTestTest::StateSetupError)
                continue;
            pugi::xml_node value = id.append_child(kType);
            // Without a valid limit the value stands alone, and the excitation is neither written
            // nor checked.
            if (test->limit.IsValid()) {
                value.append_attribute("Limit") = ScalarText(test->limit).c_str();
                if (!test->excitation.IsValid() || !test->excitation.IsConvertibleTo(kMilliAmpere))
                    throw std::runtime_error("Cannot convert to mA");
                value.append_attribute("Excitation") =
                    (ShortestFloatText(test->excitation.ConvertTo(kMilliAmpere).Val) + " mA").c_str();
            }
            value.text() = ScalarText(test->measValue).c_str();
        }
}

} // namespace

std::string ShortestFloatText(float value)
{
    // Takes the first text that reads back as the same float: 0.25 becomes "0.2" with one digit,
    // which does not match, and then "0.25". Nine digits are enough for any finite float. NaN
    // equals nothing, so it leaves the loop and returns the last text printed.
    char text[48];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            return text;
    }
    return text;
}

int32_t TemperatureManager::measure(int nBoardNo)
{
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    int32_t result = 0;
    // A failed reading erases the board's old text, so a temperature of an earlier run cannot end
    // up in the new documents; the getters then answer "False". The result keeps the last failure,
    // and a later success does not clear it.
    const auto read = [&](int board, const char* item, std::map<int, std::string>& texts) {
        std::string text;
        const int32_t rc = SelfMeasIoNow().getItem(BoardTarget(board), item, text);
        if (rc > 0) {
            LogCode("TemperatureManager::measure", rc);
            texts.erase(board);
            result = rc;
            return;
        }
        texts[board] = text;
    };
    for (const int board : boards) {
        read(board, "BaseTemp", m_base);
        read(board, "ConTemp", m_con);
    }
    return result;
}

std::string TemperatureManager::getBaseTemp(int board) const
{
    // The lookup uses find, as operator[] would insert an empty text and is not available in a
    // const method.
    const auto found = m_base.find(board);
    return found == m_base.end() ? "False" : found->second;
}

std::string TemperatureManager::getConTemp(int board) const
{
    const auto found = m_con.find(board);
    return found == m_con.end() ? "False" : found->second;
}

// More than a query: cases that are still open become set-up errors first, so they fail the test
// below and stay closed afterwards.
bool HasTwoPassedLineResistances(const std::vector<HWChecksAITestTest*>& cases)
{
    for (HWChecksAITestTest* test : cases)
        if (test->state <= SelfMeasTestTest::StateRunning)
            test->SetState(SelfMeasTestTest::StateSetupError);
    // The count covers all the channel's cases, so a further case of another type makes the answer
    // false even if both line resistances passed.
    if (cases.size() != 2)
        return false;
    for (const HWChecksAITestTest* test : cases)
        if (test->checkType != HWChecksAITestTest::LineResistance || test->state != SelfMeasTestTest::StateTrue)
            return false;
    return true;
}

// Moves the stored resistances out of the self-calibration document. From here until
// updatee2prom_selfcal or restoreChannel runs, the channel holds none.
CheckDocumentPtr BackupLineResistances(int board, const std::vector<HWChecksAITestTest*>& cases)
{
    auto backup = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = backup->append_child("Backup");
    const XmlDocumentPtr document = SelfCalDocument(board);
    // Null tells performMeasurement that there is nothing to store results in, and it fails the
    // board's cases.
    if (!document || !document->document_element())
        return nullptr;
    for (const HWChecksAITestTest* test : cases) {
        pugi::xml_node channel = ChannelElement(document, test->channel);
        const pugi::xml_node values = channel.child("ThreeWireLineRes");
        // The second case of a channel ends here, since the first has already moved the entry; the
        // backup therefore holds one entry per channel.
        if (!values)
            continue;
        // Copied before it is removed, because values is a handle into the tree that the removal
        // destroys.
        root.append_child(ChannelName(test->channel).c_str()).append_copy(values);
        channel.remove_child(values);
    }
    return backup;
}

int32_t RestoreLineResistanceBackup(int board, int channel, pugi::xml_node backup)
{
    const XmlDocumentPtr document = SelfCalDocument(board);
    if (!document)
        return ERR_INTERNAL_ERROR;
    pugi::xml_node target = ChannelElement(document, channel);
    if (!target)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node saved = backup ? backup.child(ChannelName(channel).c_str()) : pugi::xml_node();
    // No saved entry is not an error: the channel had no stored resistances before the run, or
    // they have been put back already.
    if (!saved)
        return 0;
    const auto count = std::distance(saved.children().begin(), saved.children().end());
    // A saved entry is expected to hold exactly the one "ThreeWireLineRes" element that
    // BackupLineResistances copied.
    if (count != 1)
        return ERR_INTERNAL_ERROR;
    if (!target.append_copy(saved.first_child()))
        return ERR_INTERNAL_ERROR;
    // Dropped only after the copy succeeded, so a failed restore keeps its backup.
    backup.remove_child(saved);
    return 0;
}

CheckDocumentPtr ThreeWireOffsetMeasurement::GetBackup(int board) const
{
    const auto found = m_backups.find(board);
    return found == m_backups.end() ? nullptr : found->second;
}

// Call this at most once per channel and run. The first call uses up the backup; a second would
// delete the entry just restored and find nothing to put back.
void ThreeWireOffsetMeasurement::restoreChannel(int board, int channel)
{
    // What the run wrote before it failed goes first, so the channel never
    // holds two "ThreeWireLineRes" entries.
    pugi::xml_node target = ChannelElement(SelfCalDocument(board), channel);
    // On a missing channel the target is an empty node, child() gives nothing and the loop does
    // not start.
    while (const pugi::xml_node written = target.child("ThreeWireLineRes"))
        target.remove_child(written);
    const CheckDocumentPtr backup = GetBackup(board);
    const pugi::xml_node root = backup ? backup->document_element() : pugi::xml_node();
    // Nothing is returned to the caller; a failed restore shows up in the log alone.
    LogCode("ThreeWireOffsetMeasurement::updatee2prom_selfcal", RestoreLineResistanceBackup(board, channel, root));
}

// Writes one case as "ID<k>" below the channel's "ThreeWireLineRes" and creates both elements when
// they are absent. The change is in memory until storeResult sends the write command.
int32_t ThreeWireOffsetMeasurement::StoreLineResistance(int k, const HWChecksAITestTest& test)
{
    pugi::xml_node channel = ChannelElement(SelfCalDocument(test.board), test.channel);
    if (!channel)
        return ERR_INTERNAL_ERROR;
    pugi::xml_node values = channel.child("ThreeWireLineRes");
    if (!values)
        values = channel.append_child("ThreeWireLineRes");
    if (!values)
        return ERR_INTERNAL_ERROR;
    // A second entry of the same index would hide behind the first one for
    // every reader: the index's element is reused when it is there.
    const std::string name = "ID" + std::to_string(k);
    pugi::xml_node element = values.child(name.c_str());
    if (!element)
        element = values.append_child(name.c_str());
    if (!element)
        return ERR_INTERNAL_ERROR;
    // This test comes after the elements were created, so a failure leaves an empty one behind;
    // updatee2prom_selfcal removes it through restoreChannel.
    if (!test.excitation.IsValid() || !test.excitation.IsConvertibleTo(kMilliAmpere) ||
        !test.measValue.IsValid() || !test.measValue.IsConvertibleTo(UNIT_OHM))
        return ERR_INTERNAL_ERROR;
    // An excitation of 1 mA is stored as "1", with its unit in a separate attribute.
    xpugi::set_attribute(element, "Excitation", ShortestFloatText(test.excitation.ConvertTo(kMilliAmpere).Val));
    xpugi::set_attribute(element, "ExcitationUnit", "mA");
    char text[48];
    // Resistances are stored in ohms with six decimals: 0.25 becomes "0.250000".
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(test.measValue.ConvertTo(UNIT_OHM).Val));
    xpugi::set_text(element, text);
    return 0;
}

int32_t ThreeWireOffsetMeasurement::SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp,
                                                        const std::string& sConTemp, const std::string& sDate,
                                                        const std::string& sTime)
{
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::SetSelfCalAdminData", "");
    // The leading :: is needed. Without it the name would find this member again and the call
    // would recurse without end.
    return ::SetSelfCalAdminData(nBoardNo, sBaseTemp, sConTemp, sDate, sTime);
}

int32_t ThreeWireOffsetMeasurement::updatee2prom_selfcal(int nBoardNo, int chnno,
                                                         const std::vector<HWChecksAITestTest*>& cases)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int chnno = %d,", chnno);
    }
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::updatee2prom_selfcal", args.c_str());
    // A failed measurement is not a storage error: the channel gets its previous values back and 0
    // is returned, so storeResult can still write the board's other channels.
    if (!HasTwoPassedLineResistances(cases)) {
        restoreChannel(nBoardNo, chnno);
        return 0;
    }
    int32_t result = 0;
    // Counts the stored cases, so a passing pair becomes ID0 and ID1 in the order of the list.
    int k = 0;
    for (const HWChecksAITestTest* test : cases) {
        if (test->board != nBoardNo || test->channel != chnno || test->checkType != HWChecksAITestTest::LineResistance)
            continue;
        const int32_t rc = StoreLineResistance(k++, *test);
        result = CombineResults(result, rc);
        if (rc > 0) {
            // Both values or neither: if ID1 cannot be stored, restoreChannel also removes the ID0
            // written just before.
            restoreChannel(nBoardNo, chnno);
            break;
        }
    }
    if (result > 0) {
        ORVAN_LOG_RESULT(result);
        return result;
    }
    // The date and the temperatures are updated only once both new values stand, so restored
    // values do not get a new date.
    std::string date, time;
    GetDateTimeStrings(date, time);
    return CombineResults(result, SetSelfCalAdminData(nBoardNo, m_temperatures.getBaseTemp(nBoardNo),
                                             m_temperatures.getConTemp(nBoardNo), date, time));
}

// State 0 comes from a channel without cases (see WorstState) and is written as "NA".
std::string StateText(int32_t state) { return state == 0 ? "NA" : TestStateAsString(state); }

CheckDocumentPtr CreateThreeWireResultDocument(int board, int channel, const std::vector<HWChecksAITestTest*>& cases,
                                               const std::string& baseTemp, const std::string& conTemp)
{
    (void)board;
    // Declared outside the try block, so the handler for runtime_error can still return what was
    // built before the exception.
    CheckDocumentPtr document;
    try {
        // Closes cases that are still open, so the overall result below is taken from final
        // states.
        for (HWChecksAITestTest* test : cases)
            if (test->state <= SelfMeasTestTest::StateRunning)
                test->SetState(SelfMeasTestTest::StateSetupError);
        document = std::make_shared<pugi::xml_document>();
        pugi::xml_node check = document->append_child("Check");
        check.append_attribute("Target") = ChannelName(channel).c_str();
        check.append_attribute("Type") = kType;
        check.append_attribute("Passed") = StateText(WorstState(cases)).c_str();
        AppendDateTime(check);
        check.append_child("ConPanelTemp").text() = conTemp.c_str();
        check.append_child("BaseBoardTemp").text() = baseTemp.c_str();
        LineResistanceReport(check, cases);
    } catch (const std::runtime_error& error) {
        // The document keeps what it has.
        ORVAN_LOG_SCOPE("CreateThreeWireResultDocument", "");
        ORVAN_LOG(LOG_LEVEL_ERROR, error.what());
    } catch (...) {
        // Other exceptions give null. Stored in a result slot, this makes
        // GetThreeWireLineResistanceResults treat the channel as having no result.
        return nullptr;
    }
    return document;
}

// Takes one board: nBoardNo goes into the pairs as it stands and is not expanded.
int32_t ThreeWireOffsetMeasurement::buildTestTree(ThreeWireOffsetMeasurementTestList& list, int nBoardNo,
                                                  int nChannelNo)
{
    std::vector<int> channels;
    ExpandChannelListAI(&channels, nBoardNo, nChannelNo);
    std::vector<std::pair<int, int>> pairs;
    for (const int c : channels)
        pairs.emplace_back(nBoardNo, c);
    return buildTestTree(list, pairs);
}

int32_t ThreeWireOffsetMeasurement::buildTestTree(ThreeWireOffsetMeasurementTestList& list,
                                                  const std::vector<std::pair<int, int>>& pairs)
{
    list.Clear();
    struct Definition {
        pugi::xml_node node;
        int version = -1;
    };
    // The definition is looked up once per board, however many of its channels are listed. An
    // empty node is remembered too, so a board without a definition is not searched again.
    std::map<int, Definition> definitions;
    for (const auto& [board, channel] : pairs) {
        auto found = definitions.find(board);
        if (found == definitions.end()) {
            Definition definition;
            definition.node = FindSelfTestDefinition(board, kType, nullptr, definition.version);
            found = definitions.emplace(board, definition).first;
        }
        // A board without the definition adds no cases, and this is not reported as an error.
        if (found->second.node)
            list.Generate(board, channel, found->second.node, found->second.version, {});
    }
    return 0;
}

// Needs the backups and temperatures of the run, and the cases still in m_list. Channels that were
// not part of the run keep the document of an earlier one.
int32_t ThreeWireOffsetMeasurement::storeResult(int nBoardNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::storeResult", args.c_str());
    OrvanBoard* object = BoardOf(nBoardNo);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const std::string base = m_temperatures.getBaseTemp(nBoardNo);
    const std::string con = m_temperatures.getConTemp(nBoardNo);
    int32_t result = 0;
    for (int c = 0; c < AiChannelCount(nBoardNo); ++c) {
        const ptrvec cases = m_list.GetTestsOfChannel(nBoardNo, c);
        if (cases.empty())
            continue;
        // Comes before the document is built and closes the cases still open, so what is stored
        // and what is reported rest on the same states.
        const int32_t rc = updatee2prom_selfcal(nBoardNo, c, cases);
        LogCode("ThreeWireOffsetMeasurement::storeResult", rc);
        result = CombineResults(result, rc);
        object->getThreeWireResults().set(static_cast<size_t>(c),
                                          CreateThreeWireResultDocument(nBoardNo, c, cases, base, con));
    }
    // One write per board after all its channels. If the combined result is positive the write is
    // left out, so a channel that could not be stored also holds back the others.
    if (!m_list.GetTestsOfBoard(nBoardNo).empty() && result <= 0) {
        const int32_t rc = SelfMeasIoNow().setNumeric(nBoardNo, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, 0);
        LogCode("ThreeWireOffsetMeasurement::storeResult", rc);
        result = CombineResults(result, rc);
    }
    return result;
}

// While cases are open the answer is just the estimated remaining duration. Otherwise it collects
// the stored channel documents of the boards and fills the gaps with placeholders.
int32_t ThreeWireOffsetMeasurement::GetThreeWireLineResistanceResults(int board, int channel,
                                                                      const std::string& subTarget, std::string& text)
{
    pugi::xml_document summary;
    pugi::xml_node root = summary.append_child(kType);
    if (!IsTestListIdle(*this, board)) {
        root.append_attribute("EstDuration") = ScalarText(SumPendingDurations(*this, board)).c_str();
    } else if (OrvanBoardMgr::Exists()) {
        // Without a sub-target the channel argument is ignored.
        const int selected = subTarget.empty() ? 100000 : channel;
        std::vector<int> boards;
        ExpandIndexList(&boards, board, 0);
        for (const int b : boards) {
            pugi::xml_node entry = check_doc::AppendBoardEntry(root, ("BoardId" + std::to_string(b)).c_str(), b);
            std::vector<int> channels;
            ExpandChannelListAI(&channels, b, selected);
            // A separate list is needed because buildTestTree clears the one it is given; with
            // m_list the cases of the last run would be lost.
            ThreeWireOffsetMeasurementTestList scratch(SelfMeasListKind::ThreeWire);
            buildTestTree(scratch, b, selected);
            // Tells a board that has nothing to test ("NA") from one whose cases could run but
            // have no result yet ("Undone").
            const char* missing = scratch.tests.empty() ? "NA" : "Undone";
            OrvanBoard* object = BoardOf(b);
            std::vector<std::string> outcomes;
            // stored and outcomes are filled in step with channels; the loop that appends the
            // documents relies on equal indexes.
            std::vector<CheckDocumentPtr> stored;
            for (const int c : channels) {
                stored.push_back(object ? object->getThreeWireResults().get(static_cast<size_t>(c)) : nullptr);
                outcomes.push_back(stored.back() ? check_doc::PassedOf(stored.back()) : missing);
            }
            entry.append_attribute("Passed") = channels.empty() ? "NA" : GetOverallResult(outcomes).c_str();
            for (size_t i = 0; i < channels.size(); ++i)
                if (!check_doc::AppendCopy(entry, stored[i]))
                    check_doc::AppendPlaceholder(entry, ChannelName(channels[i]), kType)
                        .attribute("Passed")
                        .set_value(missing);
        }
    }
    text = check_doc::SummaryText(summary);
    return 0;
}

// --- The run ---------------------------------------------------------------------

namespace {

int32_t LibraryPump(int board, const PumpRunner& runner) { return PerformDataAcq(board, runner); }
// The loop that performMeasurement runs on idle boards. SetPump replaces it, and a null pump
// brings this default back.
ThreeWireOffsetMeasurement::Pump g_pump = LibraryPump;

// The holder's check: none before a holder was made.
std::atomic<ThreeWireOffsetMeasurement::HolderCheck> g_holderCheck{nullptr};

bool HolderStands()
{
    // Loaded once, so the pointer that is tested is also the one that is called, even if another
    // thread stores a new one in between.
    const ThreeWireOffsetMeasurement::HolderCheck check = g_holderCheck.load();
    return check && check();
}

void LogText(const char* function, const std::string& text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text.c_str());
}

bool Contains(const std::vector<int>& boards, int board)
{
    return std::find(boards.begin(), boards.end(), board) != boards.end();
}

// Used after the first steps to tell the boards that go on to measure from those whose cases have
// already ended.
bool HasAcquisitionHook(int board)
{
    OrvanBoard* object = BoardOf(board);
    return object && object->getBackgroundRecord().fAcquisition != nullptr;
}

} // namespace

void ThreeWireOffsetMeasurement::SetPump(Pump pump) { g_pump = pump ? pump : LibraryPump; }

// The SelfTestAISingleton constructor passes its static Exists here, which can still be called
// when no holder object is left.
void ThreeWireOffsetMeasurement::SetHolderCheck(HolderCheck check) { g_holderCheck.store(check); }

void ThreeWireOffsetMeasurement::logResult(const char* function, int32_t rc) const { LogCode(function, rc); }

// Computed cases are not supported by this measurement. A pending one causes a single log entry
// per call, its state stays as it was, and the result is 0 all the same.
int32_t ThreeWireOffsetMeasurement::performcalctests(int board)
{
    for (const HWChecksAITestTest* test : m_list.GetPendingTestsOfBoard(board))
        if (test->IsCalc()) {
            LogCode("HWTestAIProcessingFunc", ERR_HW_TEST);
            break;
        }
    return 0;
}

// Reads range and excitation from the board for cases whose definition leaves them open. A case
// that cannot be completed becomes a set-up error and the others continue, so the result is 0 in
// any event.
int32_t ThreeWireOffsetMeasurement::RetrieveDynamicTestcaseData(const ptrvec& cases)
{
    constexpr const char* kFunction = "ThreeWireOffsetMeasurement::RetrieveDynamicTestcaseData";
    for (HWChecksAITestTest* test : cases) {
        // For board 0 and channel 3 this is "BoardId0/AI3".
        const std::string target = BoardTarget(test->board) + "/" + ChannelName(test->channel);
        std::string text;
        int32_t rc = SelfMeasIoNow().getItem(target, "Range", text);
        LogCode(kFunction, rc);
        if (rc > 0) {
            test->SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        rc = test->SetRange(text);
        LogCode(kFunction, rc);
        if (rc > 0) {
            test->SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        // The range is needed by all cases, the excitation by line resistances alone.
        if (test->checkType != HWChecksAITestTest::LineResistance)
            continue;
        rc = SelfMeasIoNow().getItem(target, "Excitation", text);
        LogCode(kFunction, rc);
        // A failed reading and a text that cannot be parsed both end as an invalid value, so the
        // one test below covers them.
        const Scalar excitation = rc > 0 ? Scalar() : ParseValueWithUnit(text);
        if (!excitation.IsValid()) {
            test->SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        test->excitation = excitation;
    }
    return 0;
}

BackgroundProcFunc ThreeWireOffsetMeasurement::processingCallback()
{
    // Once the holder is gone, so is the runner: a late call is refused
    // before it reaches the runner.
    ThreeWireOffsetMeasurement* self = this;
    return [self](int32_t n, AVGDATAACQ* record, const BackgroundAcqFunc& acquisition,
                  const BackgroundErrorFunc& abnormal) -> int32_t {
        // Asked here and not left to the method, because calling a member of a destroyed runner
        // would already be undefined behaviour.
        if (!HolderStands())
            return ERR_HW_TEST;
        return self->HWTestAIProcessingFunc(n, record, acquisition, abnormal);
    };
}

int32_t ThreeWireOffsetMeasurement::HWTestAIProcessingFunc(int32_t nSamplesProcessed, AVGDATAACQ* pDataAcq,
                                                           const BackgroundAcqFunc& fAcquisition,
                                                           const BackgroundErrorFunc& fAbnormal)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nSamplesProcessed = %d,", nSamplesProcessed);
        args.AppendFormat(" void* pDataAcq = 0x%p,", static_cast<void*>(pDataAcq));
        args.AppendFormat(" void* fAcquisition = 0x%p,", static_cast<const void*>(&fAcquisition));
    }
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::HWTestAIProcessingFunc", args.c_str());
    // Asked again because performMeasurement calls this method directly, without the callback's
    // check. Without a holder the first step is thus refused with ERR_HW_TEST.
    if (!HolderStands())
        return ERR_HW_TEST;
    return ProcessingFunc(nSamplesProcessed, pDataAcq, fAcquisition, fAbnormal);
}

void ThreeWireOffsetMeasurement::AbnormalBackgroundTermination(int nBoardNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    ORVAN_LOG_SCOPE("ThreeWireOffsetMeasurement::AbnormalBackgroundTermination", args.c_str());
    // The loop's end calls the board's termination and then the runner's.
    if (!m_terminated.insert(nBoardNo).second)
        return;
    OrvanBoard* object = BoardOf(nBoardNo);
    // Copied before Terminate runs, because that call changes the board's background record.
    std::vector<int> boards = object ? object->getBackgroundRecord().vOtherBoards : std::vector<int>{};
    // Stops the further boards, restores the board, drops its hooks and
    // ends the open cases of all of them.
    Terminate(nBoardNo, false);
    boards.push_back(nBoardNo);
    for (const int board : boards) {
        if (!m_finished.insert(board).second)
            continue;  // its results were stored already
        // The further boards were stopped with it: they go back to their
        // configuration as well, and no later step reaches them.
        if (m_restored.insert(board).second)
            LogCode("ThreeWireOffsetMeasurement::AbnormalBackgroundTermination", restoreBoard(board));
        // The hooks of nBoardNo itself were dropped by Terminate; those of its partners are
        // dropped here, so that no later data reaches a finished board.
        if (board != nBoardNo)
            if (OrvanBoard* further = BoardOf(board))
                further->updateBackgroundRecord([](BackgroundRecord& r) {
                    r.fAcquisition = nullptr;
                    r.fProcessing = nullptr;
                });
        // The line resistances moved into the backup go back, so a later
        // self-calibration write does not lose them.
        std::vector<int> channels;
        // Duplicates are filtered out on purpose. A channel has two cases, and a second
        // restoreChannel would delete the resistances the first one has just put back.
        for (const HWChecksAITestTest* test : m_list.GetTestsOfBoard(board))
            if (!Contains(channels, test->channel))
                channels.push_back(test->channel);
        for (const int channel : channels)
            restoreChannel(board, channel);
    }
}

// Returns an error when the run cannot begin. Later failures are mostly logged and the outcome is
// found in the stored documents, and with a board that already acquires the call returns before
// the measurement ends.
int32_t ThreeWireOffsetMeasurement::performMeasurement(int nBoardNo, int nChannelNo)
{
    constexpr const char* kFunction = "ThreeWireOffsetMeasurement::performMeasurement";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    // The boards' objects hold the documents: nothing runs without them.
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    // Comes before the clearing below, so an open run keeps its backups and saved configurations.
    if (!IsTestListIdle(*this, nBoardNo))
        return ERR_BOARD_ALREADY_STARTED;
    std::vector<int> boards;
    const int32_t expanded = ExpandIndexList(&boards, nBoardNo, 0);
    if (expanded > 0) {
        ORVAN_LOG_RESULT(expanded);
        return expanded;
    }
    // Entries left from an earlier run would do harm: a board still in m_terminated would skip its
    // abnormal termination, and an old backup could overwrite newer resistances.
    m_backups.clear();
    m_configs.clear();
    m_terminated.clear();
    BeginRun();
    const int32_t pushed = PushBoardConfig(m_configs, nBoardNo);
    if (pushed != 0) {
        ORVAN_LOG_RESULT(pushed);
        LogText(kFunction, "was not able to store away current Board-Configurations - aborting");
    }
    const int32_t measured = m_temperatures.measure(nBoardNo);
    if (measured != 0) {
        ORVAN_LOG_RESULT(measured);
        LogText(kFunction, "Temperature measurement failed");
    }

    // The channels: on a board that acquires, only those it uses.
    std::vector<std::pair<int, int>> pairs;
    for (const int b : boards) {
        // Without a saved configuration the board could not be put back after the run, so it gets
        // no cases and is completed as finished further down.
        if (!m_configs.count(b))
            continue;
        std::vector<int> channels;
        ExpandChannelListAI(&channels, b, nChannelNo);
        const bool acquiring = BoardProps[b].acqRunning == 1;
        // The comparison with kAiChannels comes before the access, which keeps the array index in
        // bounds.
        for (const int c : channels)
            if (!acquiring || (c < kAiChannels && BoardProps[b].channels.ai[c].Used == 1))
                pairs.emplace_back(b, c);
    }
    const int32_t built = buildTestTree(m_list, pairs);
    if (built != 0) {
        ORVAN_LOG_RESULT(built);
        LogText(kFunction, "generation of Test-Tree for System failed");
        return built;
    }

    for (const int b : boards) {
        const ptrvec cases = m_list.GetTestsOfBoard(b);
        if (!cases.empty()) {
            // Has to happen before the first step, since a board can finish and store its results
            // within that step.
            CheckDocumentPtr backup = BackupLineResistances(b, cases);
            if (!backup) {
                // With no document to store into, the cases fail now; the empty backup makes the
                // later restore find nothing to put back.
                for (HWChecksAITestTest* test : cases)
                    test->SetState(SelfMeasTestTest::StateSetupError);
                backup = std::make_shared<pugi::xml_document>();
            }
            StoreBackup(b, backup);
        }
        bool open = false;
        // Stays false for a board without cases as well, so both kinds are completed right here.
        for (const HWChecksAITestTest* test : cases)
            open = open || test->state < SelfMeasTestTest::StateTrue;
        if (!open) {
            m_restored.insert(b);
            m_finished.insert(b);
            LogCode(kFunction, PopBoardConfig(m_configs, b, true));
            // Comes after the backup was stored: for failed cases updatee2prom_selfcal puts the
            // old resistances back from it.
            LogCode(kFunction, storeResult(b));
        }
    }

    std::vector<int> idle, running;
    LogCode(kFunction, SplitBoardsByAcqState(boards, idle, running));
    LogCode(kFunction, setupAcquisition(idle));
    LogCode(kFunction, setupAvgAdminAppBoards(running));

    // Every board with cases takes its first step: one whose cases all
    // failed their set-up is finished, restored and stored by it.
    for (const int b : boards) {
        // Boards completed above are skipped; their results are stored and their configuration is
        // back.
        if (m_finished.count(b) || m_list.GetTestsOfBoard(b).empty())
            continue;
        AVGDATAACQ& record = GetAvgDataAcq(b);
        // Data left from an earlier acquisition must not be evaluated as part of this run.
        record.acqEntries.clear();
        record.avgEntries.clear();
        record.bAPIBoard = Contains(idle, b) ? 1 : 0;
        ThreeWireOffsetMeasurement* self = this;
        LogCode(kFunction, HWTestAIProcessingFunc(-1, &record, BackgroundAvgAcq_v2, [self](int board) {
                    if (HolderStands())
                        self->AbnormalBackgroundTermination(board);
                }));
    }
    // The idle boards that measure: started, and one of them drives the rest.
    std::vector<int> measuring;
    // Decided after the first steps, because a board whose cases all failed there has no
    // acquisition left to start.
    for (const int b : idle)
        if (HasAcquisitionHook(b))
            measuring.push_back(b);
    for (const int b : measuring) {
        const int32_t rc = SelfMeasIoNow().setNumeric(b, CMD_START_ACQUISITION, 0);
        LogCode(kFunction, rc);
        if (rc > 0)
            LogText(kFunction, "Unable to start Board  int nBoardNo = " + std::to_string(b) + ",");
    }
    if (idle.empty())
        return 0;
    // The call ends here with cases possibly still pending; the idle boards are attached to the
    // first running board as its partners.
    if (!running.empty()) {
        SetPartners(running.front(), idle);
        return 0;
    }
    // Nothing to measure on the idle boards: no loop over an acquisition
    // that was never started.
    if (measuring.empty())
        return 0;
    const int master = measuring.front();
    std::vector<int> further = idle;
    // The master is one of the idle boards, so find succeeds here; erasing at end() would be
    // undefined. With idle boards 0, 1 and 2, of which 1 and 2 measure, the master is 1 and the
    // partners are 0 and 2.
    further.erase(std::find(further.begin(), further.end(), master));
    SetPartners(master, further);
    ThreeWireOffsetMeasurement* self = this;
    // The callback checks the holder before it uses the captured pointer, as the runner may be
    // gone when the loop reports an abnormal end.
    g_pump(master, PumpRunner{[self](int board) {
                                  if (HolderStands())
                                      self->AbnormalBackgroundTermination(board);
                              },
                              ExpectedRunMs(boards)});
    // Sent once the pump has returned, whether or not the run ended normally; a failure to stop is
    // logged and does not change the result.
    LogCode(kFunction, SelfMeasIoNow().setNumeric(master, CMD_STOP_ACQUISITION, 0));
    return 0;
}
