/*
 * Reads XML self-measurement definitions into test cases for a board and channel, and judges each
 * case's reading against its limit. Generate checks the definition node, collects the channel's
 * setup rules and turns the children of each checkpoint into cases; SetRange has to come before
 * ReadDefinition there, because built-in rules and some limits are derived from the range. An
 * accepted case starts as Pending. SetMeasValue stores a reading and calls Evaluate, which
 * replaces the state with a verdict, so a measured gain case needs its reference and offset in
 * place before that call. The queries return pointers into the one shared list, so a state changed
 * through one of them shows in later queries.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfMeasTests.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "uni_convert.h"

#include <algorithm>
#include <sstream>
#include <strings.h>

namespace {

// Ignores case, and serves attribute values, operation words and the names of check elements. The
// "Setting" element and the parameter names are compared exactly instead, so "gain" is accepted as
// a check but "limit" is not accepted as a parameter.
bool SameWord(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool HasBoard(const std::vector<int>& boards, int board)
{
    return std::find(boards.begin(), boards.end(), board) != boards.end();
}

// Zero passes: a case may ask for no settling time, or for a limit that only an exact reading
// meets.
bool IsNonNegativeValid(const Scalar& value) { return value.IsValid() && value.Val >= 0.0f; }

// |value| <= limit in the base units of both.
bool WithinLimit(const Scalar& value, const Scalar& limit)
{
    // The limit itself still passes, and the sign of either side is dropped: a deviation of -0.1 V
    // meets a limit of 0.1 V. Both sides go to base units first, so 50 mV and 0.1 V compare
    // correctly.
    return value.ToBaseUnit().Abs() <= limit.ToBaseUnit().Abs();
}

// The offset of a gain case: 0 in the range's unit while none was handed over.
Scalar OffsetOrZero(const SelfMeasTestTest& test)
{
    return test.offsetValue.IsValid() ? test.offsetValue : Scalar(0.0f, test.range.Unit);
}

// Gain error in percent of the reference: ((raw - offset) - ref) / ref x 100,
// carried in the limit's unit.
Scalar GainError(const SelfMeasTestTest& test)
{
    const Scalar raw = test.rawMeasValue.ToBaseUnit();
    const Scalar reference = test.refValue.ToBaseUnit();
    const Scalar offset = OffsetOrZero(test).ToBaseUnit();
    // With a raw reading of 10.02 V, an offset of 0.01 V and a reference of 10 V this gives (10.01
    // - 10) / 10 x 100 = 0.1 %. The reference is the divisor and must be set and non-zero by now.
    const float error = ((raw.Val - offset.Val) - reference.Val) / reference.Val * 100.0f;
    return Scalar(error, test.limit.Unit);
}

void AddRule(SelfMeasTestTest& test, int32_t type, const char* item, const std::string& value)
{
    test.AddBuiltInRule(SetupRule{type, "", value, item});
}

} // namespace

// Returns 0 for a usable rule and 2 for any other node. The attributes Type, Path and Item must be
// present, though their text may be empty, and the value is the element's own text. Types 1, 2 and
// 4 can come from a definition; type 3 is only given to built-in rules. The result is assembled in
// a local rule, so the caller's rule is untouched on failure.
int32_t ReadSetupRule(const pugi::xml_node& node, SetupRule& rule)
{
    if (node.type() != pugi::node_element || std::string(node.name()) != "Setting")
        return 2;
    const pugi::xml_attribute type = node.attribute("Type");
    const pugi::xml_attribute path = node.attribute("Path");
    const pugi::xml_attribute item = node.attribute("Item");
    if (!type || !path || !item)
        return 2;
    SetupRule read;
    if (SameWord(type.value(), "AcqProp"))
        read.type = 1;
    else if (SameWord(type.value(), "AI"))
        read.type = 2;
    else if (SameWord(type.value(), "ARef"))
        read.type = 4;
    else
        return 2;
    read.path = path.value();
    read.item = item.value();
    read.value = node.text().get();
    rule = read;
    return 0;
}

std::string ScalarText(const Scalar& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

Scalar ParseValueWithUnit(const std::string& text)
{
    const Scalar value = ParseScalar(text.c_str(), KeywordLookup());
    return value.IsValid() ? value : Scalar(0.0f, UNIT_NONE);
}

// --- SelfMeasTestTest ----------------------------------------------------------

int32_t SelfMeasTestTest::SetRange(const std::string& text)
{
    const Scalar parsed = ParseValueWithUnit(text);
    if (!parsed.IsValid())
        return 2;
    range = parsed;
    // The text is kept as written next to the parsed value because the built-in "range" rules pass
    // on the text, not the number.
    rangeText = text;
    return 0;
}

// Accepts only the states a runner may impose from outside. Pending and True are refused with
// false and leave the state as it was: Pending is set by a successful ReadDefinition, and True has
// to be earned in Evaluate.
bool SelfMeasTestTest::SetState(int32_t newState)
{
    switch (newState) {
    case StateRunning:
    case StateNA:
    case StateHardwareError:
    case StateSetupError:
    case StateOverLimit:
    case StateFalse:
        state = newState;
        return true;
    default:
        return false;
    }
}

void SelfMeasTestTest::SetMeasValue(const Scalar& value)
{
    // Both fields start with the reading. Evaluate may then turn measValue into a percentage or a
    // deviation, while rawMeasValue goes on holding the reading the verdict was based on.
    measValue = value;
    rawMeasValue = value;
    Evaluate();
}

int32_t SelfMeasTestTest::SetParameter(const std::string& name, const std::string& value, const std::string& unit)
{
    // Names are matched exactly. Value and unit are joined before parsing, so "5" and "ms" are
    // read as "5ms", and the field is only written once the result has proved valid.
    Scalar* field = name == "PreTime" ? &preTime : name == "MeasTime" ? &measTime : name == "Limit" ? &limit : nullptr;
    if (!field)
        return 2;
    const Scalar parsed = ParseValueWithUnit(value + unit);
    if (!parsed.IsValid())
        return 2;
    *field = parsed;
    return 0;
}

std::string TestStateAsString(int32_t state)
{
    // Indexed by the state number, so the order here must follow the state constants. States 7 and
    // 8 share one text, state 0 gives an empty one, and a number outside the table, such as 12,
    // gives "Unknown TestState: 12".
    static const char* const kTexts[] = {"",   "Pending",       "InProgress",    "Running",    "True",      "NA",
                                         "Overload", "HardwareError", "HardwareError", "SetupError", "OverLimit", "False"};
    if (state >= 0 && state <= 11)
        return kTexts[state];
    return "Unknown TestState: " + std::to_string(state);
}

// --- HWChecksAITestTest ----------------------------------------------------------

bool HWChecksAITestTest::MatchesBlueprint(const SelfMeasTestTest& other) const
{
    // Only gain cases are tied to a range; other checks can join whatever group the blueprint
    // stands for. The unit test comes first so that ranges of different quantities are turned down
    // before their values are compared.
    if (checkType != Gain)
        return true;
    return range.IsConvertibleTo(other.range.Unit) && range == other.range;
}

int32_t HWChecksAITestTest::SetParameter(const std::string& name, const std::string& value, const std::string& unit)
{
    if (name == "Operation") {
        if (SameWord(value.c_str(), "Meas"))
            operation = OpMeas;
        else if (SameWord(value.c_str(), "Calc"))
            operation = OpCalc;
        else {
            operation = OpNone;
            return 2;
        }
        return 0;
    }
    return SelfMeasTestTest::SetParameter(name, value, unit);
}

bool HWChecksAITestTest::IsValid() const
{
    // A rule of type 1 changes an acquisition property, which a single case may not do, so one
    // such rule rejects the whole case.
    for (const SetupRule& rule : explicitRules)
        if (rule.type == 1)
            return false;
    if (checkType == Unknown || operation == OpNone)
        return false;
    if (operation == OpMeas && (!IsNonNegativeValid(preTime) || !IsNonNegativeValid(measTime)))
        return false;
    // An excitation current check may come without a limit; Evaluate then reports it as True
    // whatever the reading is.
    if (checkType == ExcitationCurrent)
        return true;
    return IsNonNegativeValid(limit);
}

void HWChecksAITestTest::Evaluate()
{
    switch (checkType) {
    case Gain:
        // A computed case already carries its final value in measValue, so only a measured one has
        // the gain error worked out from its raw reading.
        if (operation == OpMeas)
            measValue = GainError(*this);
        state = WithinLimit(measValue, limit) ? StateTrue : StateOverLimit;
        return;
    case Offset:
    case LineResistance:
        // A reading that cannot be expressed in the limit's unit cannot be compared at all. It
        // ends as False, which keeps it apart from OverLimit, the result of a real comparison.
        if (!measValue.IsConvertibleTo(limit.Unit)) {
            state = StateFalse;
            return;
        }
        state = WithinLimit(measValue, limit) ? StateTrue : StateOverLimit;
        return;
    case ExcitationCurrent:
    case ExcitationVoltage: {
        if (checkType == ExcitationCurrent && !limit.IsValid()) {
            state = StateTrue;
            return;
        }
        if (!measValue.IsConvertibleTo(limit.Unit)) {
            state = StateFalse;
            return;
        }
        // The nominal excitation is the range itself. With a range of 10 V, a reading of 10.05 V
        // and a limit of 0.1 V, the deviation is 0.05 V and the case is True. The deviation then
        // overwrites measValue, so evaluating again without a fresh SetMeasValue would subtract
        // the range twice.
        refValue = range;
        const Scalar deviation = measValue - refValue;
        state = WithinLimit(deviation, limit) ? StateTrue : StateOverLimit;
        measValue = deviation;
        return;
    }
    default:
        state = StateFalse;
        return;
    }
}

int32_t HWChecksAITestTest::ReadDefinition(const pugi::xml_node& element)
{
    // Another version is answered with 1 and leaves the case as it was, unlike a malformed
    // definition, which gives 2 and marks the case SetupError.
    if (version != 2)
        return 1;
    const char* name = element.name();
    if (SameWord(name, "Gain"))
        checkType = Gain;
    else if (SameWord(name, "Offset"))
        checkType = Offset;
    else if (SameWord(name, "ExcitationVoltage"))
        checkType = ExcitationVoltage;
    else if (SameWord(name, "ExcitationCurrent"))
        checkType = ExcitationCurrent;
    else if (SameWord(name, "LineResistance0") || SameWord(name, "LineResistance1"))
        checkType = LineResistance;
    else {
        state = StateSetupError;
        return 2;
    }
    for (const pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element)
            continue;
        int32_t rc = 0;
        if (std::string(child.name()) == "Setting") {
            SetupRule rule;
            rc = ReadSetupRule(child, rule);
            if (rc == 0)
                explicitRules.push_back(rule);
        } else {
            rc = SetParameter(child.name(), child.text().get(), child.attribute("Unit").value());
        }
        // One bad child spoils the case: a setting or parameter that was skipped would leave it
        // measuring under conditions the definition did not ask for.
        if (rc != 0) {
            state = StateSetupError;
            return 2;
        }
    }
    // Checked only after the whole element has been read, since the children may come in any
    // order.
    if (!IsValid()) {
        state = StateSetupError;
        return 2;
    }
    // Computed cases touch no hardware and get no rules. A gain case switches the input to the
    // calibration source and an offset case to a short, both on the case's own range with the
    // input offset at 0 V. The excitation and line resistance checks get nothing here and depend
    // on the rules in their definition. Rules are run in list order, so the order of these calls
    // matters.
    if (operation != OpCalc) {
        if (checkType == Gain) {
            AddRule(*this, 3, "InputType", "CalSource");
            AddRule(*this, 2, "Mode", "Calibration");
            AddRule(*this, 2, "InputType", "CalSource");
            AddRule(*this, 2, "range", rangeText);
            AddRule(*this, 2, "inputoffset", "0 V");
        } else if (checkType == Offset) {
            AddRule(*this, 3, "InputType", "Short");
            AddRule(*this, 2, "Mode", "Calibration");
            AddRule(*this, 2, "InputType", "Short");
            AddRule(*this, 2, "range", rangeText);
            AddRule(*this, 2, "inputoffset", "0 V");
        }
    }
    state = StatePending;
    return 0;
}

// --- ModeChecksAITestTest ---------------------------------------------------------

bool ModeChecksAITestTest::MatchesBlueprint(const SelfMeasTestTest& other) const
{
    // Check type 1 is the gain check, the only one that needs the same range as its blueprint.
    if (checkType != 1)
        return true;
    return range.IsConvertibleTo(other.range.Unit) && range == other.range;
}

bool ModeChecksAITestTest::IsValid() const
{
    for (const SetupRule& rule : explicitRules)
        if (rule.type == 1)
            return false;
    if (checkType == 0 || operation == 0)
        return false;
    if (operation == 1 && (!IsNonNegativeValid(preTime) || !IsNonNegativeValid(measTime)))
        return false;
    if (checkType != 1)
        return true;
    // A gain case must name its reference source itself, through at least one "ARef" setting. The
    // built-in type 4 rule does not count, as it is added only after this check. Limits are not
    // looked at here.
    return std::any_of(explicitRules.begin(), explicitRules.end(), [](const SetupRule& r) { return r.type == 4; });
}

void ModeChecksAITestTest::Evaluate()
{
    switch (checkType) {
    case 1:
        if (operation == 1) {
            // A reference of 0 gives no gain error: the case cannot be set up.
            if (!refValue.IsValid() || refValue.ToBaseUnit().Val == 0.0f) {
                state = StateSetupError;
                return;
            }
            measValue = GainError(*this);
        }
        state = WithinLimit(measValue, limit) ? StateTrue : StateOverLimit;
        return;
    case 2:
        if (!measValue.IsConvertibleTo(limit.Unit)) {
            state = StateFalse;
            return;
        }
        state = WithinLimit(measValue, limit) ? StateTrue : StateOverLimit;
        return;
    case 3:
    case 4: {
        const bool current = checkType == 4;
        // Without a limit there is nothing to judge, so the case is True and measValue keeps the
        // reading, sign included.
        if (current && !limit.IsValid()) {
            state = StateTrue;
            return;
        }
        if (!measValue.IsConvertibleTo(limit.Unit)) {
            state = StateFalse;
            return;
        }
        Scalar deviation(0.0f, measValue.Unit);
        // The units must be identical here, not merely convertible. Otherwise no deviation is
        // formed: it stays 0, the case is True, and only rawMeasValue still shows what was read.
        if (measValue.Unit == range.Unit) {
            refValue = range;
            // The direction of the current does not count. With a range of 4 mA and a reading of
            // -4.1 mA the deviation is 4.1 - 4 = 0.1 mA, where the signed value would have given
            // -8.1 mA.
            if (current) {
                measValue = measValue.Abs();
                rawMeasValue = rawMeasValue.Abs();
            }
            deviation = measValue - refValue;
            state = WithinLimit(deviation, limit) ? StateTrue : StateOverLimit;
        } else {
            if (current)
                rawMeasValue = rawMeasValue.Abs();
            state = StateTrue;
        }
        // Converted last, after the comparison, so that excitation results are reported in mA or V
        // whatever unit the reading came in.
        measValue = deviation.ConvertTo(UnitCodeFromName(current ? "mA" : "V"));
        return;
    }
    default:
        state = StateFalse;
        return;
    }
}

int32_t ModeChecksAITestTest::ReadParameter(const pugi::xml_node& child)
{
    const std::string name = child.name();
    const std::string value = child.text().get();
    const std::string unit = child.attribute("Unit").value();
    if (name == "Operation") {
        if (SameWord(value.c_str(), "Meas"))
            operation = 1;
        else if (SameWord(value.c_str(), "Calc"))
            operation = 2;
        else {
            operation = 0;
            return 2;
        }
        return 0;
    }
    // Gain and offset limits are a plain number with a unit. An excitation limit is built from
    // child elements instead, so checkType must already be set when this runs.
    if (name == "PreTime" || name == "MeasTime" || (name == "Limit" && (checkType == 1 || checkType == 2)))
        return SelfMeasTestTest::SetParameter(name, value, unit);
    // An excitation limit: absolute and relative parts.
    double absolute = 0.0, relative = 0.0;
    std::string absUnit;
    for (const pugi::xml_node part : child.children()) {
        if (part.type() != pugi::node_element)
            continue;
        const std::string partName = part.name();
        const bool isAbs = partName.find("Abs") != std::string::npos;
        const bool isRel = partName.find("Rel") != std::string::npos;
        // A part is recognised by "Abs" or "Rel" anywhere in its name. One with neither, or one
        // without a unit, makes the limit unreadable rather than being ignored.
        if (!isAbs && !isRel)
            return 2;
        const pugi::xml_attribute partUnit = part.attribute("Unit");
        if (!partUnit)
            return 2;
        const auto number = uni::ScanFloat(part.text().get());
        if (!number)
            return 2;
        const std::string u = partUnit.value();
        if (isAbs) {
            absUnit = u;
            if (u.find("mA") != std::string::npos || u.find('V') != std::string::npos)
                absolute = number->value;
        } else if (u.find('%') != std::string::npos) {
            relative = number->value;
        }
    }
    // The relative part is a percentage of the range's number. For a range of 10 V with 0.05 V
    // absolute and 0.5 % relative, the limit is 0.05 + 0.5 / 100 x 10 = 0.1 V. The sum takes the
    // unit of the absolute part, so a relative part alone is refused below.
    const double total = absolute + relative / 100.0 * static_cast<double>(range.Val);
    std::ostringstream text;
    text << total;
    const Scalar parsed = ParseValueWithUnit(text.str() + " " + absUnit);
    if (absUnit.empty() || !parsed.IsValid())
        return 2;
    limit = parsed;
    return 0;
}

int32_t ModeChecksAITestTest::ReadDefinition(const pugi::xml_node& element)
{
    if (version != 2)
        return 1;
    const char* name = element.name();
    if (SameWord(name, "Gain"))
        checkType = 1;
    else if (SameWord(name, "Offset"))
        checkType = 2;
    else if (SameWord(name, "ExcitationVoltage"))
        checkType = 3;
    else if (SameWord(name, "ExcitationCurrent"))
        checkType = 4;
    else {
        state = StateSetupError;
        return 2;
    }
    for (const pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element)
            continue;
        int32_t rc = 0;
        if (std::string(child.name()) == "Setting") {
            SetupRule rule;
            rc = ReadSetupRule(child, rule);
            if (rc == 0)
                explicitRules.push_back(rule);
        } else {
            rc = ReadParameter(child);
        }
        if (rc != 0) {
            state = StateSetupError;
            return 2;
        }
    }
    if (!IsValid()) {
        state = StateSetupError;
        return 2;
    }
    // Computed cases again get no rules. Gain differs from offset in that its type 3 rules set the
    // mode as well as the input, and in that it ends with a reference rule. The excitation checks
    // only switch the channel to the matching monitor mode.
    if (operation != 2) {
        switch (checkType) {
        case 1:
            AddRule(*this, 3, "Mode", "Calibration");
            AddRule(*this, 3, "InputType", "CalSource");
            AddRule(*this, 2, "InputType", "CalSource");
            AddRule(*this, 2, "range", rangeText);
            AddRule(*this, 2, "inputoffset", "0 V");
            AddRule(*this, 4, "Mode", "RefPosOutDis");
            break;
        case 2:
            AddRule(*this, 3, "InputType", "Short");
            AddRule(*this, 2, "Mode", "Calibration");
            AddRule(*this, 2, "InputType", "Short");
            AddRule(*this, 2, "range", rangeText);
            AddRule(*this, 2, "inputoffset", "0 V");
            break;
        case 3:
            AddRule(*this, 2, "Mode", "ExcVoltMonitor");
            break;
        case 4:
            AddRule(*this, 2, "Mode", "ExcCurrentMonitor");
            break;
        }
    }
    state = StatePending;
    return 0;
}

// --- SelfTestTestList ---------------------------------------------------------------

template <class T>
int32_t SelfTestTestList<T>::Generate(int board, int channel, const pugi::xml_node& definition, int version,
                                      const std::vector<Scalar>& rangeFilter)
{
    if (version != 2)
        return 1;
    // Copies of all three containers are taken up front, because a bad setting is only found after
    // earlier ones have been added. A failed call therefore leaves the list as it was, with the
    // cases of earlier calls intact.
    const hwctestvec_t savedTests = tests;
    const SettingsMap savedSettings = settings;
    const std::map<int, SelfMeasAcqAdmin> savedAdmin = acqAdmin;
    const auto restore = [&](int32_t rc) {
        tests = savedTests;
        settings = savedSettings;
        acqAdmin = savedAdmin;
        return rc;
    };
    int32_t rc = IsDefinitionNode(definition, 2);
    if (rc != 0)
        return restore(rc);
    // The relative XPath selects direct children of the definition only. A "Setting" nested inside
    // a check belongs to that case and is read by its ReadDefinition.
    rc = ReadSettings(board, channel, definition.select_nodes("Setting"));
    if (rc != 0)
        return restore(rc);
    rc = ReadCheckpoints(board, channel, 2, definition.select_nodes("Checkpoint"), rangeFilter);
    if (rc != 0)
        return restore(rc);
    return 0;
}

// Returns 0 for a match and 2 for anything else, so the result is an error code and not a truth
// value.
template <class T>
int32_t SelfTestTestList<T>::IsDefinitionNode(const pugi::xml_node& node, int version) const
{
    if (m_kind == SelfMeasListKind::ThreeWire) {
        // Its own element, read whatever its "Target" says.
        if (node.type() != pugi::node_element || std::string(node.name()) != "ThreeWireInternalLineResistance" ||
            !node.first_attribute())
            return 2;
        int32_t number = 0;
        const pugi::xml_attribute attribute = node.attribute("Version");
        return attribute && uni::ParseInt(attribute.value(), number, 0) && number == version ? 0 : 2;
    }
    const char* element = m_kind == SelfMeasListKind::ModeCheck      ? "ModeCheck"
                          : m_kind == SelfMeasListKind::SelfJustage ? "GainSelfJustage"
                                                                    : "HardwareCheck";
    if (node.type() != pugi::node_element || std::string(node.name()) != element)
        return 2;
    // A self-justage definition is accepted without a "Target"; the other two kinds must name "AI"
    // exactly.
    if (m_kind != SelfMeasListKind::SelfJustage && std::string(node.attribute("Target").value()) != "AI")
        return 2;
    const pugi::xml_attribute attribute = node.attribute("Version");
    if (!attribute)
        return 2;
    int32_t number = 0;
    if (!uni::ParseInt(attribute.value(), number, 0) || number != version)
        return 2;
    return 0;
}

template <class T>
int32_t SelfTestTestList<T>::ReadSettings(int board, int channel, const pugi::xpath_node_set& settingNodes)
{
    // Rules are appended, so a second definition for the same channel adds to the first one's
    // rules. The first unreadable rule ends the call, and Generate takes back those already added.
    HWChecksAITestSetupRuleList& list = GetSettings(board, channel);
    for (const pugi::xpath_node& selected : settingNodes) {
        SetupRule rule;
        if (ReadSetupRule(selected.node(), rule) != 0)
            return 2;
        list.push_back(rule);
    }
    return 0;
}

template <class T>
int32_t SelfTestTestList<T>::ReadCheckpoints(int board, int channel, int version,
                                             const pugi::xpath_node_set& checkpoints,
                                             const std::vector<Scalar>& rangeFilter)
{
    for (const pugi::xpath_node& selected : checkpoints) {
        const pugi::xml_node checkpoint = selected.node();
        if (checkpoint.type() != pugi::node_element)
            continue;
        std::string text;
        if (m_kind == SelfMeasListKind::ThreeWire) {
            // The range is the channel's own, read when the case is run.
            for (const pugi::xml_node child : checkpoint.children()) {
                T test(version, board, channel);
                if (child.type() == pugi::node_element && test.ReadDefinition(child) == 0)
                    tests.push_back(test);
            }
            continue;
        }
        if (const pugi::xml_attribute rangeAttr = checkpoint.attribute("Range")) {
            const pugi::xml_attribute unit = checkpoint.attribute("Unit");
            if (!unit)
                continue;
            text = std::string(rangeAttr.value()) + unit.value();
            // An empty filter lets every range through. Otherwise the range must equal one of the
            // allowed values, with convertibility checked first: a filter holding only 10 V passes
            // a 10 V checkpoint and drops 5 V and 10 mA.
            const Scalar value = ParseValueWithUnit(text);
            if (!rangeFilter.empty() &&
                std::none_of(rangeFilter.begin(), rangeFilter.end(), [&](const Scalar& allowed) {
                    return value.IsValid() && value.IsConvertibleTo(allowed.Unit) && value == allowed;
                }))
                continue;
        } else if (const pugi::xml_attribute excitation = checkpoint.attribute("Excitation");
                   excitation && m_kind != SelfMeasListKind::SelfJustage) {
            const pugi::xml_attribute unit = checkpoint.attribute("Unit");
            if (!unit)
                continue;
            text = std::string(excitation.value()) + unit.value();
        } else {
            continue;
        }
        for (const pugi::xml_node child : checkpoint.children()) {
            if (child.type() != pugi::node_element)
                continue;
            // A check that cannot be read is dropped on its own and the rest of the checkpoint
            // still counts, in contrast to a bad channel-wide setting, which fails the whole
            // definition.
            T test(version, board, channel);
            if (test.SetRange(text) != 0 || test.ReadDefinition(child) != 0)
                continue;
            tests.push_back(test);
        }
    }
    return 0;
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetTestsOfBoard(int board)
{
    return GetTestsOfBoard(std::vector<int>{board});
}

// Cases come back in list order, and a board named twice does not yield its cases twice. The
// pointers lead into the list itself, so they must not be kept across a call of Generate, which
// can move or replace its elements.
template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetTestsOfBoard(const std::vector<int>& boards)
{
    hwctestptrvec_t out;
    for (T& test : tests)
        if (HasBoard(boards, test.board))
            out.push_back(&test);
    return out;
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetPendingTestsOfBoard(int board)
{
    return GetPendingTestsOfBoard(std::vector<int>{board});
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t
SelfTestTestList<T>::GetPendingTestsOfBoard(const std::vector<int>& boards)
{
    hwctestptrvec_t out;
    for (T& test : tests)
        if (HasBoard(boards, test.board) && test.IsPending())
            out.push_back(&test);
    return out;
}

// Gives a list of one case or none, so that a caller can treat it like the other queries. The
// first match in definition order wins, which makes that order the order in which cases are
// picked.
template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetFirstPendingTest(int board, int operation)
{
    for (T& test : tests)
        if (test.board == board && test.IsPending() && test.operation == operation)
            return {&test};
    return {};
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetTestsOfChannel(int board, int channel)
{
    hwctestptrvec_t out;
    for (T& test : tests)
        if (test.board == board && test.channel == channel)
            out.push_back(&test);
    return out;
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetPendingTestsOfChannel(int board, int channel)
{
    hwctestptrvec_t out;
    for (T& test : tests)
        if (test.board == board && test.channel == channel && test.IsPending())
            out.push_back(&test);
    return out;
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetRunningTestsOfChannel(int board, int channel)
{
    hwctestptrvec_t out;
    for (T& test : tests)
        if (test.board == board && test.channel == channel && test.state == SelfMeasTestTest::StateRunning)
            out.push_back(&test);
    return out;
}

template <class T>
typename SelfTestTestList<T>::hwctestptrvec_t SelfTestTestList<T>::GetTestsOfOperation(int board, int channel, int op)
{
    hwctestptrvec_t out;
    for (T& test : tests)
        if (test.board == board && test.channel == channel && test.operation == op)
            out.push_back(&test);
    return out;
}

template <class T>
HWChecksAITestSetupRuleList& SelfTestTestList<T>::GetSettings(int board, int channel)
{
    // Board 1, channel 3 is found under "B1" and then "C3". Asking for a channel that has no rules
    // yet creates an empty entry, so even a plain lookup can change the map.
    return settings["B" + std::to_string(board)]["C" + std::to_string(channel)];
}

template <class T>
bool SelfTestTestList<T>::SetStateOfBoard(int board, int32_t newState)
{
    bool all = true;
    for (T& test : tests)
        if (test.board == board)
            all = test.SetState(newState) && all;
    return all;
}

template <class T>
bool SelfTestTestList<T>::AllBoardsIdle(const std::vector<int>& boards) const
{
    // Relies on the numbering of the states: everything below True is still waiting or running,
    // everything from True upwards is finished, errors included. Boards without cases count as
    // idle.
    for (const T& test : tests)
        if (HasBoard(boards, test.board) && test.state < SelfMeasTestTest::StateTrue)
            return false;
    return true;
}

template <class T>
Scalar SelfTestTestList<T>::GetEstimatedDuration(const std::vector<int>& boards) const
{
    Scalar sum(0.0f, UnitCodeFromName("msec"));
    for (const int b : boards)
        for (const T& test : tests)
            if (test.board == b && test.state < SelfMeasTestTest::StateTrue)
                // A computed case has no times: unset ones count as nothing
                // rather than making the whole sum invalid.
                for (const Scalar* time : {&test.preTime, &test.measTime})
                    if (time->IsValid())
                        sum = sum + *time;
    return sum;
}

// The member templates are defined in this source file, so other files can only link against the
// types instantiated here. A new case type needs its own line.
template class SelfTestTestList<HWChecksAITestTest>;
template class SelfTestTestList<ModeChecksAITestTest>;
