/*
 * Supplies the steps that the AI runners have in common: finding a test definition, reading and
 * comparing temperatures, computing gain cases and building channel documents. Temperatures travel
 * as text in a map with keys such as "BoardId0_BaseTemp"; ReadBoardTemperatures fills it and
 * TemperatureDeviates reads it, so both have to form the keys alike. Two templates serve the
 * hardware check and the mode checks, with thin overloads choosing the case type. Case states
 * change here as well: the computing step settles pending Calc cases, and building a document
 * closes cases that are still open.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfTestSupport.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "CheckResults.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "uni_convert.h"

#include <algorithm>

namespace {

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}

OrvanBoard* BoardOf(int board) { return FindBoardObject(board); }

// A number filling the whole text (blanks around it allowed).
bool WholeNumber(const std::string& text, double& value)
{
    // Whatever follows the number must be blank: "36.5 " gives 36.5, while "36.5deg" is refused.
    // On failure value keeps what it had.
    const auto scanned = uni::ScanFloat(text);
    if (!scanned)
        return false;
    for (size_t i = scanned->end; i < text.size(); ++i)
        if (!uni::IsCSpace(text[i]))
            return false;
    value = scanned->value;
    return true;
}

// The stages of the computed ranges: first and second amplifier stage.
struct CalcStages {
    float volts;
    const char* first;
    const char* second;
};
// The volts are compared for equality with a case's range, so a range between two rows, such as 20
// V, has no row.
constexpr CalcStages kCalcStages[] = {{100.0f, "D0.02", "A1_B1"}, {50.0f, "D0.02", "A1_B2"}, {10.0f, "D0.02", "A1_B5"}};

// The board's model carries computed gain cases.
bool HasComputedGainCases(int board)
{
    // The index check comes first because BoardProps is read straight after it.
    return IsBoardRecordIndex(board) && board_model::Find(BoardProps[board].identity).whole().computedGainCases;
}

} // namespace

int AiChannelsWithResults(int board)
{
    if (!IsBoardRecordIndex(board))
        return 0;
    // The smaller of the two counts keeps a channel number usable as an index into the result
    // slots.
    return std::min<int>(static_cast<int>(BoardProps[board].propChannelCount[KIND_AI]),
                         static_cast<int>(ChannelResultSlots::kSlots));
}

int32_t GetStageGainErrors(int, int, std::map<std::string, float>& errors)
{
    // The stage errors are not measured separately yet: the one stage the
    // map knows has no error.
    errors.clear();
    errors["A4_B5"] = 0.0f;
    return 0;
}

// The first matching element wins. The returned node is a handle into the board's property
// document and is usable only while that document lives.
pugi::xml_node FindSelfTestDefinition(int board, const char* element, const char* testType, int& version)
{
    // Set before any return, so a caller sees -1 whenever no definition is found.
    version = -1;
    OrvanBoard* object = BoardOf(board);
    const XmlDocumentPtr document = object ? object->getPropertiesXML() : nullptr;
    if (!document)
        return pugi::xml_node();
    for (const pugi::xml_node node : document->document_element().child("Variable").children(element)) {
        // A null testType skips the comparison of both Target and TestType, so the first element
        // of that name is taken.
        if (testType && (std::string(node.attribute("Target").value()) != "AI" ||
                         std::string(node.attribute("TestType").value()) != testType))
            continue;
        int32_t number = -1;
        // A missing or unreadable version does not reject the definition; it is returned with -1.
        if (!uni::ParseInt(node.attribute("Version").value(), number, -1))
            number = -1;
        version = number;
        return node;
    }
    return pugi::xml_node();
}

// --- The temperatures of a run ----------------------------------------------------------

bool TemperatureDeviates(const std::map<std::string, std::string>& temperatures, int board, float threshold)
{
    const auto base = temperatures.find(BoardTarget(board) + "_BaseTemp");
    const auto cal = temperatures.find(BoardTarget(board) + "_CalTemp");
    if (base == temperatures.end() || cal == temperatures.end())
        return false;
    double baseValue = 0.0, calValue = 0.0;
    // A text that is no number (a failed reading's "False") counts as no
    // deviation: nothing says the board runs off its temperature.
    if (!WholeNumber(base->second, baseValue) || !WholeNumber(cal->second, calValue))
        return false;
    // Both ends count as a deviation. With a threshold of 10 and a calibration temperature of 25,
    // a base temperature of 35 or 15 deviates and 34.9 does not.
    const float b = static_cast<float>(baseValue), c = static_cast<float>(calValue);
    return b <= c - threshold || b >= c + threshold;
}

int32_t ReadBoardTemperatures(std::map<std::string, std::string>& temperatures, int nBoardNo, const char* scope,
                              const char* calFallback, bool keepFirst)
{
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    // A later failure replaces an earlier one, and a later success does not set this back to 0.
    // The value is therefore the last error of all boards read.
    int32_t result = 0;
    for (const int b : boards) {
        for (const char* item : {"BaseTemp", "ConTemp"}) {
            std::string text;
            const int32_t rc = SelfMeasIoNow().getItem(BoardTarget(b), item, text);
            // Only positive codes count as a failed reading; with a negative one the text is used
            // as it came.
            if (rc > 0) {
                LogCode(scope, rc);
                result = rc;
                text = "False";
            }
            const std::string key = BoardTarget(b) + "_" + item;
            // With keepFirst the item is still read and an error still reaches the result; just
            // the stored text stays as it was.
            if (!keepFirst || temperatures.find(key) == temperatures.end())
                temperatures[key] = text;
        }
        const std::string calKey = BoardTarget(b) + "_CalTemp";
        // Asked before temperatures[calKey], because that access would insert the key and make it
        // look present.
        const bool calKept = keepFirst && temperatures.find(calKey) != temperatures.end();
        std::string scratch;
        // When the old value is kept, the assignments below land in scratch, so the error paths
        // need no second check of keepFirst.
        std::string& cal = calKept ? scratch : temperatures[calKey];
        OrvanBoard* object = BoardOf(b);
        const XmlDocumentPtr base = object ? object->getBaseE2PromXML().document : nullptr;
        if (!base) {
            cal = calFallback;
            result = ERROR_XML_FILE_NOT_FOUND;
            continue;
        }
        const pugi::xml_node node = base->document_element().first_element_by_path("BoardInfo/BaseCal/BaseBoardTemp");
        if (!node) {
            cal = calFallback;
            result = ERROR_XML_PATH_NOT_FOUND;
            continue;
        }
        const std::string text = node.text().get();
        // "25.3 deg" becomes "25.3 ", and WholeNumber accepts the trailing blank. Without "deg"
        // the find gives npos and the whole text is kept.
        cal = text.substr(0, text.find("deg"));
    }
    return result;
}

// --- The computed gain cases ---------------------------------------------------------------

namespace {

template <class T>
int32_t ComputeCases(SelfTestTestList<T>& list, int boardno)
{
    int32_t result = 0;
    // The loop ends when no pending case is left, so each path has to move the front case out of
    // the pending state. A new path that left its state unchanged would repeat for ever.
    for (;;) {
        const auto next = list.GetFirstPendingTest(boardno, 2);
        if (next.empty())
            return result;
        T& test = *next.front();
        if (!HasComputedGainCases(boardno)) {
            result = ERR_INTERNAL_ERROR;
            LogCode("performcalctests", result);
            test.SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        std::map<std::string, float> errors;
        result = GetStageGainErrors(boardno, test.channel, errors);
        if (result > 0) {
            LogCode("performcalctests", result);
            test.SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        const CalcStages* row = nullptr;
        // Convertibility is tested before the comparison, so a range that is no voltage finds no
        // row instead of being compared with volts.
        for (const CalcStages& stages : kCalcStages)
            if (test.range.IsConvertibleTo(UNIT_VOLT) && test.range == Scalar(stages.volts, UNIT_VOLT))
                row = &stages;
        // A range without a row counts as a failed case, not as a set-up error.
        if (!row) {
            test.SetState(SelfMeasTestTest::StateFalse);
            continue;
        }
        // Turns a percentage error into a factor: an error of 2 gives (2 + 100) / 100 = 1.02.
        const auto factor = [&](const char* stage) {
            const auto found = errors.find(stage);
            return found == errors.end() ? 0.0f : (found->second + 100.0f) / 100.0f;
        };
        test.SetMeasValue(Scalar(factor(row->first) * factor(row->second) - 1.0f, UNIT_PERCENT));
    }
}

} // namespace

int32_t ComputeCalcCases(SelfTestTestList<HWChecksAITestTest>& list, int boardno) { return ComputeCases(list, boardno); }

int32_t ComputeCalcCases(SelfTestTestList<ModeChecksAITestTest>& list, int boardno) { return ComputeCases(list, boardno); }

// --- The channel documents -------------------------------------------------------------

namespace {

// The unit test comes first, so ranges of different quantities are unequal without their values
// being compared.
bool SameRange(const SelfMeasTestTest& a, const SelfMeasTestTest& b)
{
    return a.range.IsConvertibleTo(b.range.Unit) && a.range == b.range;
}

// Types 1 and 2 form the ADC family, 3 and 4 the excitation family. The default of ResultElement
// stands for type 4, because the document builder lets no type outside these families reach it.
bool IsAdc(int32_t type) { return type == 1 || type == 2; }
bool IsExcitation(int32_t type) { return type == 3 || type == 4; }

const char* ResultElement(int32_t type)
{
    switch (type) {
    case 1:
        return "Gain";
    case 2:
        return "Offset";
    case 3:
        return "ExcitationVoltage";
    default:
        return "ExcitationVoltage-Current";
    }
}

} // namespace

namespace {

// The channel document of the hardware check or of the mode checks: the
// channel's cases grouped by range (gain and offset) and by excitation.
// The mode checks' groups also name the channel's range, their members
// their averaging time, and an invalid limit writes "NA" for its unit and
// value.
template <class T>
CheckDocumentPtr BuildGroupedCheckDocument(int channel, const std::vector<T*>& cases, const std::string& baseTemp,
                                           const std::string& conTemp, bool modeCheck)
{
    // An exception drops the half-built document and returns an empty one rather than null. State
    // changes made to the cases before it remain.
    try {
        int32_t highest = 0;
        for (T* test : cases) {
            // Open cases are closed before the maximum is taken, so the overall result and the
            // groups are built from final states.
            if (test->state < SelfMeasTestTest::StateTrue)
                test->SetState(SelfMeasTestTest::StateSetupError);
            highest = std::max(highest, test->state);
        }
        CheckDocumentPtr document = check_doc::NewCheckDocument("AI" + std::to_string(channel),
                                                                   modeCheck ? "Mode Check" : "HardwareCheck");
        pugi::xml_node root = document->document_element();
        // The texts from TestStateAsString are temporaries; they last until the end of the
        // statement, by which time pugixml has copied them.
        root.attribute("Passed") = (modeCheck ? highest == 0 : cases.empty()) ? (modeCheck ? "NA Check" : "NA") : TestStateAsString(highest).c_str();
        AppendDateTime(root);
        root.append_child("BaseBoardTemp").text() = baseTemp.c_str();
        root.append_child("ConPanelTemp").text() = conTemp.c_str();
        // One list per family, so an ADC range and an excitation of the same voltage open separate
        // groups.
        std::vector<const T*> adcOpened, excitationOpened;
        int id = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            const T& opening = *cases[i];
            const bool adc = IsAdc(opening.checkType);
            // Other types get no group, yet their state has already counted towards the document's
            // overall "Passed".
            if (!adc && !IsExcitation(opening.checkType))
                continue;
            auto& opened = adc ? adcOpened : excitationOpened;
            // Cases Gain 10 V, Gain 5 V and Offset 10 V give two groups: the first opens ID0 and
            // collects both 10 V cases, the second opens ID1, and the third finds its range opened
            // and is skipped.
            if (std::any_of(opened.begin(), opened.end(),
                            [&](const T* o) { return SameRange(*o, opening); }))
                continue;
            opened.push_back(&opening);
            pugi::xml_node group = root.append_child(("ID" + std::to_string(id++)).c_str());
            group.append_attribute("Device") = adc ? "ADC" : "Excitation";
            if (modeCheck && adc) {
                group.append_attribute("HWRange") = opening.rangeText.c_str();
                group.append_attribute("Range") = opening.channelRangeText.c_str();
            } else {
                group.append_attribute("Range") = opening.rangeText.c_str();
            }
            int32_t groupHighest = 0;
            bool hasGain = false, hasOffset = false;
            // Starting at i is enough, since an earlier case of this family and range would have
            // opened the group itself.
            for (size_t j = i; j < cases.size(); ++j) {
                const T& test = *cases[j];
                const bool family = adc ? IsAdc(test.checkType) : IsExcitation(test.checkType);
                if (!family || !SameRange(test, opening))
                    continue;
                groupHighest = std::max(groupHighest, test.state);
                hasGain = hasGain || test.checkType == 1;
                hasOffset = hasOffset || test.checkType == 2;
                pugi::xml_node result = group.append_child(ResultElement(test.checkType));
                result.append_attribute("Limit") = test.limit.IsValid() ? ScalarText(test.limit).c_str() : "NA";
                result.append_attribute("RawMeas") = ScalarText(test.rawMeasValue).c_str();
                if (test.checkType == 1)
                    result.append_attribute("RefValRaw") = ScalarText(test.refValue).c_str();
                // Without a valid limit the mode check gives neither unit nor value. The hardware
                // check writes "NA" for the limit alone and still reports what it measured.
                const bool noLimit = modeCheck && !test.limit.IsValid();
                result.append_attribute("Unit") = noLimit ? "NA" : UnitCodeToName(test.measValue.Unit);
                if (modeCheck && test.measTime.IsValid())
                    result.append_attribute("Averaging") = ScalarText(test.measTime).c_str();
                result.text() = noLimit ? "NA" : ScalarText(test.measValue).c_str();
            }
            // Readers find both a Gain and an Offset element in an ADC group, even if one of them
            // was not tested.
            if (adc && !hasGain)
                group.append_child("Gain").text() = "NA";
            if (adc && !hasOffset)
                group.append_child("Offset").text() = "NA";
            // Written after the loop because the group's worst state is known only then.
            group.append_attribute("Passed") = TestStateAsString(groupHighest).c_str();
        }
        return document;
    } catch (...) {
        return std::make_shared<pugi::xml_document>();
    }
}

} // namespace

CheckDocumentPtr BuildHardwareCheckDocument(int channel, const std::vector<HWChecksAITestTest*>& cases,
                                            const std::string& baseTemp, const std::string& conTemp)
{
    return BuildGroupedCheckDocument(channel, cases, baseTemp, conTemp, false);
}

CheckDocumentPtr BuildChannelResultDocument(int channel, const std::vector<ModeChecksAITestTest*>& cases,
                                            const std::string& baseTemp, const std::string& conTemp)
{
    return BuildGroupedCheckDocument(channel, cases, baseTemp, conTemp, true);
}
