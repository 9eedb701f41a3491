/*
 * Turns measured gain errors per AI range into correction factors and writes them to a board's
 * self-calibration document and EEPROM. A run saves the board configurations, builds the cases,
 * prepares the acquisition, registers a first step per board and then lets one board drive the
 * pump until its partners are done. The base class calls back for the computed cases and, once per
 * finished board, for storing the results. Storing fills in the factors first and builds the
 * channel documents from the same cases afterwards, so that order must stay. The case list and the
 * sets of restored and finished boards are shared with the base class.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfJustageAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "BoardOpenXML.h"
#include "CalAccess.h"
#include "CalText.h"
#include "CheckResults.h"
#include "ChannelPropAi.h"
#include "CommandIds.h"
#include "SelfCal.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "uni_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

void Log(const char* function, const std::string& text) { ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text.c_str()); }

// Logs a code under the function's name; 0 leaves no record.
void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}

OrvanBoard* BoardOf(int board) { return FindBoardObject(board); }


// Six decimals, so 0.9950249 becomes "0.995025"; NaN, the mark of a factor that was never
// computed, becomes "NA".
std::string Fixed6(double value)
{
    if (std::isnan(value))
        return "NA";
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The unit test must come first: ranges of different kinds count as different and are not compared
// by value.
bool SameRange(const SelfMeasTestTest& a, const SelfMeasTestTest& b)
{
    return a.range.IsConvertibleTo(b.range.Unit) && a.range == b.range;
}

// Only a positive code gives "False"; after a warning the text that was read is kept.
std::string ItemOrFalse(int board, const char* item)
{
    std::string text;
    return SelfMeasIoNow().getItem(BoardTarget(board), item, text) > 0 ? "False" : text;
}

// The factor the self-calibration document holds after the update: a case
// that was never measured keeps the earlier factor.
double WrittenGain(const HWChecksAITestTest& test)
{
    // Within its limit the case has its new factor in the document. The branches here must match
    // what updatee2prom_selfcal writes, or New_Gain would report a factor the board does not use.
    if (test.state == SelfMeasTestTest::StateTrue)
        return test.adjustedGain;
    if (test.state == SelfMeasTestTest::StateSetupError)
        return test.previousGain;
    // A measured case outside its limit: the correction is taken back to the neutral factor.
    return 1.0;
}

// One computed range: its volts and the three measured ranges whose errors combine as first minus
// second plus third. The order of the terms therefore matters.
struct CalcRow {
    float volts;
    float terms[3];
};
constexpr CalcRow kCalcRows[] = {{100.0f, {10.0f, 0.2f, 2.0f}}, {50.0f, {10.0f, 0.2f, 1.0f}}};

} // namespace

namespace orvan_31xx_gainerrors {

// Finds the row for the case's range, looks up the measured gain case of each of its three ranges
// and combines their errors in percent. With errors of 0.30, 0.05 and 0.10 for 10 V, 0.2 V and 2
// V, the 100 V case gets 0.30 - 0.05 + 0.10 = 0.35 percent. If the range has no row or a term has
// no measured case, the case gets no value and the caller has to set its state.
int32_t calcGainErrorForRange(HWChecksAITestTest& test, const std::vector<HWChecksAITestTest*>& measured)
{
    ORVAN_LOG_SCOPE("orvan_31xx_gainerrors::calcGainErrorForRange", "");
    const CalcRow* row = nullptr;
    for (const CalcRow& candidate : kCalcRows)
        if (test.range.IsConvertibleTo(UNIT_VOLT) && test.range == Scalar(candidate.volts, UNIT_VOLT))
            row = &candidate;
    if (!row)
        return ERR_INTERNAL_ERROR;
    Scalar errors[3];
    for (int i = 0; i < 3; ++i) {
        const Scalar wanted(row->terms[i], UNIT_VOLT);
        const auto found = std::find_if(measured.begin(), measured.end(), [&](const HWChecksAITestTest* m) {
            return m->checkType == HWChecksAITestTest::Gain && m->range.IsConvertibleTo(UNIT_VOLT) && m->range == wanted;
        });
        if (found == measured.end()) {
            ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
            return ERR_INTERNAL_ERROR;
        }
        const HWChecksAITestTest copy = **found;
        errors[i] = copy.measValue.ConvertTo(UNIT_PERCENT);
    }
    test.SetMeasValue(((errors[0] - errors[1]) + errors[2]).ConvertTo(UNIT_PERCENT));
    return 0;
}

} // namespace orvan_31xx_gainerrors

// Works in two steps, because the self-calibration document names ranges by ID only: the range
// list of the base EEPROM document gives the ID whose value equals the range, and that ID leads to
// the element. For channel 3 and ID2 the path is "AI3/ADC/Range/ID2/Gain". The element is a handle
// into the board's own document, so writing to it changes that document.
int32_t FindSelfCalGainElement(int board, int channel, const Scalar& range, pugi::xml_node& element)
{
    OrvanBoard* object = BoardOf(board);
    // The shared pointer has to live as long as the nodes taken from it below, since pugixml nodes
    // do not own their document.
    const XmlDocumentPtr base = object ? object->getBaseE2PromXML().document : nullptr;
    if (!base)
        return ERR_INTERNAL_ERROR;
    // Without calibration access the list is an empty node, the loop finds nothing and the search
    // ends in the error for a missing ID.
    const cal::CalAccessPtr access = cal::GetCalAccess(board);
    const pugi::xml_node list =
        access ? access->getCalMethodNode(channel, base->document_element()).child("Range") : pugi::xml_node();
    int id = -1;
    for (const pugi::xml_node item : list.children()) {
        if (item.type() != pugi::node_element)
            continue;
        // Entries whose text is no number, or whose name yields no ID, are passed over and do not
        // end the search.
        const std::optional<double> value = cal::ParseNumber(cal::NodeText(item));
        if (!value)
            continue;
        const std::optional<int> itemId = cal::IdOfName(item.name());
        if (itemId && range.IsConvertibleTo(UNIT_VOLT) && Scalar(static_cast<float>(*value), UNIT_VOLT) == range) {
            id = *itemId;
            break;
        }
    }
    if (id < 0)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node selfCal = object->getSelfCalNode();
    element = selfCal.first_element_by_path(
        ("AI" + std::to_string(channel) + "/ADC/Range/ID" + std::to_string(id) + "/Gain").c_str());
    return element ? 0 : ERR_INTERNAL_ERROR;
}

// --- The run ---------------------------------------------------------------------------

int32_t SelfJustageAI::performSelfJustageAI(int nBoardNo, int nChannelNo)
{
    ORVAN_LOG_SCOPE("SelfJustageAI::performSelfJustageAI", "");
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    if (!IsTestListIdle(*this, nBoardNo))
        return ERR_BOARD_ALREADY_STARTED;
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    for (const int b : boards) {
        // A board whose state cannot be read is treated like a running one, so no settings are
        // changed under an acquisition that may be active.
        int32_t state = 0;
        if (SelfMeasIoNow().getNumeric(b, CMD_ACQ_STATE, &state) > 0 || state != 0)
            return ERR_BOARD_ALREADY_STARTED;
    }
    m_configs.clear();
    // A failure here is logged and the run goes on: buildTestTree leaves out each board that has
    // no saved configuration, as there would be nothing to put back after the measurement.
    const int32_t pushed = PushBoardConfig(m_configs, nBoardNo);
    if (pushed != 0) {
        ORVAN_LOG_RESULT(pushed);
        Log("SelfJustageAI", "was not able to store away current Board-Configurations - aborting");
    }
    buildTestTree(nBoardNo, nChannelNo);
    BeginRun();
    for (const int b : boards)
        if (m_list.GetTestsOfBoard(b).empty()) {
            // A board without cases takes no part in the measurement. It is put back at once and
            // marked restored and finished, and its channel documents are replaced by ones that
            // say "NA".
            LogCode("SelfJustageAI", PopBoardConfig(m_configs, b, true));
            m_restored.insert(b);
            m_finished.insert(b);
            LogCode("SelfJustageAI::storeResult", storeResult(b));
        }
    if (boards.empty())
        return 0;
    // Must precede the first steps: it records the block size and sample rate of each board, and
    // without them SetupAvgAcqAdminData fails every case of the step.
    setupAcquisition(boards);
    // All first steps are registered before any board is started, so the hardware already has the
    // settings of the first cases when samples begin to arrive.
    for (const int b : boards)
        if (!m_list.GetTestsOfBoard(b).empty())
            RegisterFirstStep(b, true);
    const auto hasCases = [this](int b) { return !m_list.GetTestsOfBoard(b).empty(); };
    for (const int b : boards)
        if (hasCases(b)) {
            const int32_t rc = SelfMeasIoNow().setNumeric(b, CMD_START_ACQUISITION, 0);
            LogCode("SelfJustageAI", rc);
            if (rc > 0)
                Log("SelfJustageAI", "Unable to start Board  int nBoardNo = " + std::to_string(b) + ",");
        }
    // The first board with cases drives the pump and the others become its partners. With boards
    // 0, 1 and 2 where 0 has no cases, board 1 drives and 0 and 2 are listed as partners.
    std::vector<int> partners = boards;
    auto driver = std::find_if(partners.begin(), partners.end(), hasCases);
    int driving = partners.front();
    if (driver != partners.end()) {
        driving = *driver;
        partners.erase(driver);
    }
    SetPartners(driving, partners);
    // The pump gets the way to abort and the expected duration. The abort leaves the driving board
    // running, which is why the stop follows here.
    PerformDataAcq(driving, PumpRunner{[this](int b) { Terminate(b, false); }, ExpectedRunMs(boards)});
    SelfMeasIoNow().setNumeric(driving, CMD_STOP_ACQUISITION, 0);
    return 0;
}

// Starts from an empty list, so cases of an earlier run are gone. A board without a saved
// configuration or without a "GainSelfJustage" definition adds no cases, and the result is still
// 0.
int32_t SelfJustageAI::buildTestTree(int nBoardNo, int nChannelNo)
{
    m_list.Clear();
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    for (const int b : boards) {
        if (!m_configs.count(b))
            continue;
        int version = -1;
        const pugi::xml_node definition = FindSelfTestDefinition(b, "GainSelfJustage", nullptr, version);
        if (!definition)
            continue;
        std::vector<int> channels;
        ExpandChannelListAI(&channels, b, nChannelNo);
        for (const int c : channels)
            m_list.Generate(b, c, definition, version, {});
    }
    return 0;
}

// Handles the open computed cases one at a time until none is pending, so every pass has to move
// its case out of the pending state or the loop would not end. It runs after the measured cases of
// the board, whose errors it combines per channel. The result is that of the last case handled.
int32_t SelfJustageAI::performcalctests(int boardno)
{
    int32_t result = 0;
    for (;;) {
        const ptrvec next = m_list.GetFirstPendingTest(boardno, HWChecksAITestTest::OpCalc);
        if (next.empty())
            return result;
        HWChecksAITestTest& test = *next.front();
        const ptrvec measured = m_list.GetTestsOfOperation(boardno, test.channel, HWChecksAITestTest::OpMeas);
        // The index check guards the access to BoardProps and has to stay on the left of the
        // condition.
        const bool model =
            IsBoardRecordIndex(boardno) && board_model::Find(BoardProps[boardno].identity).whole().computedGainCases;
        result = model ? orvan_31xx_gainerrors::calcGainErrorForRange(test, measured) : ERR_INTERNAL_ERROR;
        if (result > 0) {
            LogCode("performcalctests", result);
            test.SetState(SelfMeasTestTest::StateSetupError);
        }
    }
}

// Gives each gain case of the channel its previous and its adjusted factor and writes the outcome
// into the self-calibration document in memory; the EEPROM is written later by storeResult. A
// range without an element is logged and skipped. The returned code is that of the administrative
// data alone.
int32_t SelfJustageAI::updatee2prom_selfcal(int nBoardNo, int chnno, const std::vector<HWChecksAITestTest*>& cases)
{
    ORVAN_LOG_SCOPE("SelfJustageAI::updatee2prom_selfcal", "");
    for (HWChecksAITestTest* test : cases) {
        // A case still open at this point will get no value any more, so it is closed as a setup
        // error and keeps its old factor.
        if (test->state < SelfMeasTestTest::StateTrue)
            test->SetState(SelfMeasTestTest::StateSetupError);
        // Cases that already have both factors are left alone. Handling them again would read back
        // the factor just written as the previous one and apply the correction twice.
        if (test->checkType != HWChecksAITestTest::Gain ||
            (!std::isnan(test->previousGain) && !std::isnan(test->adjustedGain)))
            continue;
        pugi::xml_node element;
        const int32_t found = FindSelfCalGainElement(nBoardNo, chnno, test->range, element);
        if (found != 0) {
            ORVAN_LOG_RESULT(found);
            continue;
        }
        const std::optional<double> parsed = cal::ParseNumber(cal::NodeText(element));
        // An element without a readable number counts as factor 1.0, meaning no earlier
        // correction.
        const double previous = parsed ? *parsed : 1.0;
        const double error = static_cast<double>(test->measValue.ConvertTo(UNIT_PERCENT).Val);
        test->previousGain = previous;
        // Divides the error out of the factor in use: an error of 0.5 percent on a previous factor
        // of 1.002 gives 1 / 1.005 * 1.002 = 0.997015. The previous factor has to be included
        // because the error was measured on top of it.
        test->adjustedGain = 1.0 / (error / 100.0 + 1.0) * previous;
        // A case that was never measured keeps the range's factor; a
        // measured one out of its limit loses its correction.
        if (test->state == SelfMeasTestTest::StateSetupError)
            continue;
        element.text() = Fixed6(test->state == SelfMeasTestTest::StateTrue ? test->adjustedGain : 1.0).c_str();
    }
    std::string date, time;
    GetDateTimeStrings(date, time);
    std::string base, con;
    // A temperature that cannot be read is stored as an empty text and does not keep the date and
    // time from being stored.
    if (SelfMeasIoNow().getItem(BoardTarget(nBoardNo), "BaseTemp", base) > 0)
        base.clear();
    if (SelfMeasIoNow().getItem(BoardTarget(nBoardNo), "ConTemp", con) > 0)
        con.clear();
    const int32_t result = SetSelfCalAdminData(nBoardNo, base, con, date, time);
    if (result != 0)
        ORVAN_LOG_RESULT(result);
    return result;
}

int32_t SelfJustageAI::SetSelfCalAdminData(int nBoardNo, const std::string& sBaseTemp, const std::string& sConTemp,
                                           const std::string& sDate, const std::string& sTime)
{
    // The leading scope operator selects the free function; without it the method would call
    // itself without end.
    return ::SetSelfCalAdminData(nBoardNo, sBaseTemp, sConTemp, sDate, sTime);
}

// Called once per finished board, and directly for a board without cases. For each channel it
// first settles the factors and then builds the document, because the document prints the factors
// and states the update sets. Channels without cases get a new document too, so no result of an
// earlier run stays behind.
int32_t SelfJustageAI::storeResult(int nBoardNo)
{
    OrvanBoard* object = BoardOf(nBoardNo);
    if (!object)
        return ERR_INTERNAL_ERROR;
    int32_t result = 0;
    UpdateCheckDateTime();
    for (int c = 0; c < AiChannelsWithResults(nBoardNo); ++c) {
        const ptrvec cases = m_list.GetTestsOfChannel(nBoardNo, c);
        if (!cases.empty()) {
            const int32_t rc = updatee2prom_selfcal(nBoardNo, c, cases);
            LogCode("SelfJustageAI::storeResult", rc);
            result = CombineResults(result, rc);
        }
        object->getChannelSelfJustageResults().set(static_cast<size_t>(c), BuildSelfJustageDocument(nBoardNo, c, cases));
    }
    // The EEPROM is written once, after all channels, and only when there were cases and no
    // channel reported an error; warnings, being negative, do not prevent it.
    if (!m_list.GetTestsOfBoard(nBoardNo).empty() && result <= 0) {
        const int32_t rc = SelfMeasIoNow().setNumeric(nBoardNo, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, 0);
        LogCode("SelfJustageAI::storeResult", rc);
        result = CombineResults(result, rc);
    }
    return result;
}

// Closes open cases as setup errors, then writes one group per range with the channel's gain and
// offset cases. Any exception ends in a null pointer, which getResults reports as "Undone".
CheckDocumentPtr BuildSelfJustageDocument(int board, int channel, const std::vector<HWChecksAITestTest*>& cases)
{
    try {
        int32_t highest = 0;
        for (HWChecksAITestTest* test : cases) {
            if (test->state < SelfMeasTestTest::StateTrue)
                test->SetState(SelfMeasTestTest::StateSetupError);
            highest = std::max(highest, test->state);
        }
        auto document = std::make_shared<pugi::xml_document>();
        pugi::xml_node root = document->append_child("Check");
        root.append_attribute("Target") = ("AI" + std::to_string(channel)).c_str();
        // The highest state among the cases decides, and no cases at all give "NA". The temporary
        // string lives to the end of the statement, by which time pugixml has copied it.
        root.append_attribute("Passed") = highest == 0 ? "NA" : TestStateAsString(highest).c_str();
        AppendDateTime(root);
        root.append_child("BaseBoardTemp").text() = ItemOrFalse(board, "BaseTemp").c_str();
        root.append_child("ConPanelTemp").text() = ItemOrFalse(board, "ConTemp").c_str();
        std::vector<const HWChecksAITestTest*> handled;
        int id = 0;
        // Check type 1 is written as "Gain" and type 2 as "Offset"; cases of other types get no
        // entry here but still count for the root's "Passed".
        const auto adc = [](const HWChecksAITestTest& t) { return t.checkType == 1 || t.checkType == 2; };
        for (size_t i = 0; i < cases.size(); ++i) {
            const HWChecksAITestTest& opening = *cases[i];
            // The first case of a range opens its group and later ones are skipped here. Cases for
            // 10 V, 10 V and 5 V give ID0 for 10 V and ID1 for 5 V.
            if (!adc(opening) || std::any_of(handled.begin(), handled.end(), [&](const HWChecksAITestTest* h) {
                    return SameRange(*h, opening);
                }))
                continue;
            handled.push_back(&opening);
            pugi::xml_node group = root.append_child(("ID" + std::to_string(id++)).c_str());
            group.append_attribute("Device") = "ADC";
            group.append_attribute("Range") = opening.rangeText.c_str();
            int32_t groupHighest = 0;
            // Starting at the opening case is enough, since an earlier case of the same range
            // would have opened the group itself.
            for (size_t j = i; j < cases.size(); ++j) {
                const HWChecksAITestTest& test = *cases[j];
                if (!adc(test) || !SameRange(test, opening))
                    continue;
                groupHighest = std::max(groupHighest, test.state);
                if (test.checkType == 1) {
                    pugi::xml_node gain = group.append_child("Gain");
                    if (test.limit.IsValid())
                        gain.append_attribute("Limit") = ScalarText(test.limit).c_str();
                    gain.append_attribute("RefValRaw") = ScalarText(test.refValue).c_str();
                    gain.append_attribute("Old_Gain") = Fixed6(test.previousGain).c_str();
                    // New_Gain is the factor now in use and Meas_Gain the one computed from the
                    // error. They differ for a case out of its limit, where New_Gain is 1.000000.
                    gain.append_attribute("New_Gain") = Fixed6(WrittenGain(test)).c_str();
                    gain.append_attribute("Meas_Gain") = Fixed6(test.adjustedGain).c_str();
                } else {
                    pugi::xml_node offset = group.append_child("Offset");
                    if (test.limit.IsValid())
                        offset.append_attribute("Limit") = ScalarText(test.limit).c_str();
                    offset.text() = ScalarText(test.measValue).c_str();
                }
            }
            group.append_attribute("Passed") = groupHighest == 4   ? "True"
                                               : groupHighest == 0 ? "NA"
                                                                   : TestStateAsString(groupHighest).c_str();
        }
        return document;
    } catch (...) {
        return nullptr;
    }
}

// While cases of the selected boards are open, the summary carries only the estimated remaining
// duration. Otherwise each board gets its overall result and a copy of each channel's stored
// document.
int32_t SelfJustageAI::getResults(int board, int channel, const std::string& subTarget, std::string& text)
{
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    pugi::xml_document summary;
    pugi::xml_node root = summary.append_child("SelfJustage");
    if (!IsTestListIdle(*this, board)) {
        root.append_attribute("EstDuration") = ScalarText(SumPendingDurations(*this, board)).c_str();
    } else {
        // The channel argument counts only when a sub-target is given.
        const int selected = subTarget.empty() ? 100000 : channel;
        for (const int b : boards) {
            pugi::xml_node entry = check_doc::AppendBoardEntry(root, ("BoardId" + std::to_string(b)).c_str(), b);
            std::vector<int> channels;
            ExpandChannelListAI(&channels, b, selected);
            OrvanBoard* object = BoardOf(b);
            std::vector<std::string> outcomes;
            for (const int c : channels) {
                const CheckDocumentPtr stored =
                    object ? object->getChannelSelfJustageResults().get(static_cast<size_t>(c)) : nullptr;
                // A channel without a stored document, or of a board that is not there, counts as
                // "Undone" in the overall result and gets a placeholder below.
                outcomes.push_back(stored ? check_doc::PassedOf(stored) : "Undone");
            }
            entry.append_attribute("Passed") = channels.empty() ? "NA" : GetOverallResult(outcomes).c_str();
            for (const int c : channels) {
                const CheckDocumentPtr stored =
                    object ? object->getChannelSelfJustageResults().get(static_cast<size_t>(c)) : nullptr;
                if (!check_doc::AppendCopy(entry, stored))
                    check_doc::AppendPlaceholder(entry, "AI" + std::to_string(c), "HardwareCheckRange");
            }
        }
    }
    text = check_doc::SummaryText(summary);
    return 0;
}
