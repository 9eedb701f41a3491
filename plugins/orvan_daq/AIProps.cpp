/*
 * Keeps the choices of an analog input consistent while its mode or excitation changes. Lookups
 * take a position, where -1 stands for the current selection, and give null when nothing is there,
 * so the channel's shortcuts end in null without a mode. SelectMode is the centre: it hands the
 * old mode's excitation, range, filters and input type to the new one. Range lists belong to
 * excitation units, so a change of excitation also changes which ranges apply or how they are
 * scaled. Only the two filter-choice methods take the channel's lock; selecting does not.
 */
#include "AIProps.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace orvan {

namespace {

constexpr const char* kModes[] = {"VOLTAGE", "CURRENT", "RESISTANCE", "TEMPERATURE", "IEPE",
                                  "CHARGE",  "BRIDGE",  "POTENTIOMETER", "FREQUENCY"};
constexpr const char* kInputTypes[] = {
    "DIFF",    "SE",      "BIPOLAR", "UNIPOLAR", "CURRDIRECT", "CURFLEXCOIL", "TERM_50OHM",
    "TERM_1MOHM", "PT100", "PT200",  "PT500",    "PT1000",     "PT2000",      "PT100 (390)",
    "PTCUST1", "PTCUST2", "THERM_K", "THERM_J",  "THERM_T",    "THERM_E",     "THERM_R",
    "THERM_S", "THERM_N", "THERM_B", "THERM_L",  "THERM_C",    "THERM_U",     "THERM_CUST1"};
constexpr const char* kBridgeTypes[] = {"BRFULL",      "BRHALF",          "BRQUARTER3W",
                                        "BRQUARTER4W", "BRFULLINDUCTIVE", "BRHALFINDUCTIVE"};
constexpr const char* kShuntModes[] = {"OFF", "INTERNAL", "EXTERNAL", "RELAY"};

template <size_t N>
bool InTable(const char* const (&table)[N], const std::string& name)
{
    // Only name is normalised, so a table entry must be written in upper case without outer blanks
    // or it can never match. Inner blanks count: " pt100 (390) " is found, "PT100(390)" is not.
    const std::string n = NormalName(name);
    return std::any_of(std::begin(table), std::end(table), [&](const char* entry) { return n == entry; });
}

}  // namespace

std::string NormalName(const std::string& text)
{
    size_t begin = 0, end = text.size();
    // The casts matter: isspace and toupper are undefined for negative char values. A text of
    // blanks alone ends with begin == end and gives "".
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string name = text.substr(begin, end - begin);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool IsMeasurementMode(const std::string& name) { return InTable(kModes, name); }
bool IsInputType(const std::string& name) { return InTable(kInputTypes, name); }
bool IsBridgeType(const std::string& name) { return InTable(kBridgeTypes, name); }
bool IsShuntMode(const std::string& name) { return InTable(kShuntModes, name); }

// Type lists

const TTypeProps* TTypeList::Item(int32_t i) const
{
    if (i == -1)
        i = Selected;
    return i >= 0 && i < Count() ? &Items[static_cast<size_t>(i)] : nullptr;
}

void TTypeList::Clear()
{
    // Programmable, ProgMin and ProgMax survive this, so code that refills a list has to reset
    // them itself, as ReadLevels does.
    Items.clear();
    Selected = Default = 0;
    Hidden = false;
}

void TTypeList::CarryOverType(const TTypeList& old)
{
    // A hidden list takes no part on either side. Names are compared exactly, the first match
    // wins, and without a match this list keeps the selection it had.
    if (VisibleCount() == 0 || old.VisibleCount() == 0 || !old.Item(-1))
        return;
    const std::string& name = old.Item(-1)->Name;
    for (int32_t i = 0; i < Count(); ++i)
        if (Items[static_cast<size_t>(i)].Name == name) {
            Selected = i;
            return;
        }
}

// The result refers into Items or to Fallback, so adding to or clearing the list can leave the
// reference dangling.
const TTypeProps& TTypeList::MinEntry() const
{
    if (Items.empty())
        return Fallback;
    return *std::min_element(Items.begin(), Items.end(),
                             [](const TTypeProps& a, const TTypeProps& b) { return a.Value < b.Value; });
}

const TTypeProps& TTypeList::MaxEntry() const
{
    if (Items.empty())
        return Fallback;
    const TTypeProps* best = &Items.front();
    for (const auto& entry : Items)
        if (entry.Value > best->Value)
            best = &entry;
    return *best;
}

bool TChannelFeatureList::Contains(const std::string& name) const
{
    return std::any_of(Items.begin(), Items.end(),
                       [&](const std::string& item) { return strcasecmp(item.c_str(), name.c_str()) == 0; });
}

// Excitation units

void TExcUnitProps::Clear()
{
    // Unit is not reset, so a cleared object still names its unit.
    Values.clear();
    Selected = Default = 0;
    ProgMin = ProgMax = ProgRes = kNoValue;
    Programmable = false;
    Custom = kNoValue;
    Ranges.Clear();
    GainPerUnit = GainPerUnitMin = GainPerUnitMax = kNoValue;
}

double TExcUnitProps::Excitation(int32_t i) const
{
    if (i == -1)
        i = Selected;
    // Tested before the bounds, since the custom position is a marker and not an index into
    // Values. Selected can hold it too, so -1 may lead here.
    if (i == kCustomPosition)
        return Custom;
    return i >= 0 && i < Count() ? Values[static_cast<size_t>(i)] : kNoValue;
}

void TExcUnitProps::SelectExcitation(int32_t k)
{
    // Selected must change first, because Excitation(-1) below reads it to rescale the ranges.
    // Without both gain limits the ranges stay as they are.
    Selected = k;
    if (HasBridgeGainLimits())
        Ranges.RescaleForExcitation(Excitation(-1), GainPerUnitMin, GainPerUnitMax);
}

void TExcUnitProps::SetCustomExcitation(double x)
{
    // Limits of 0 and 10 turn 12 into 10. Custom has to be stored before the selection, which
    // reads it back when it rescales the ranges.
    Custom = x < ProgMin ? ProgMin : x > ProgMax ? ProgMax : x;
    SelectExcitation(kCustomPosition);
}

void TExcUnitProps::SelectExcitationValue(double x)
{
    if (Values.empty())
        return;
    // With the values 0, 5 and 10, an x of 5 selects position 1. An x of 7 matches none: a
    // programmable unit takes it as the custom value, within its limits, and another falls back to
    // its default. The loop has no break, so the last of several matches stays.
    for (int32_t k = 0; k < Count(); ++k)
        if (SameValue(Values[static_cast<size_t>(k)], x))
            SelectExcitation(k);
    // Also holds when the custom value already equals x; that selection is then kept.
    if (SameValue(Excitation(-1), x))
        return;
    if (Programmable)
        SetCustomExcitation(x);
    else
        SelectExcitation(Default);
}

TExcUnitProps* TExcUnitList::Item(int32_t i) const
{
    if (i == -1)
        i = Selected;
    return i >= 0 && i < Count() ? Units[static_cast<size_t>(i)].get() : nullptr;
}

TExcUnitProps& TExcUnitList::Add(std::unique_ptr<TExcUnitProps> unit)
{
    // The list owns the units through pointers, so the returned reference survives later additions
    // and ends with Clear.
    Units.push_back(std::move(unit));
    return *Units.back();
}

void TExcUnitList::Clear()
{
    Units.clear();
    Selected = Default = 0;
    Hidden = false;
}

void TExcUnitList::CarryOverExcitation(const TExcUnitList& old, const std::string& newMode, const std::string& oldMode)
{
    if (VisibleCount() == 0)
        return;
    if (old.VisibleCount() > 0 && old.Item(-1)) {
        const TExcUnitProps& previous = *old.Item(-1);
        // The default unit stands unless one of the same name is found. A value is carried over
        // only within the same unit, since the number means nothing in another; otherwise the
        // unit's own default is taken.
        Selected = Default;
        for (int32_t i = 0; i < VisibleCount(); ++i)
            if (Units[static_cast<size_t>(i)]->Unit == previous.Unit) {
                Selected = i;
                break;
            }
        TExcUnitProps& unit = *Item(-1);
        if (unit.Unit != previous.Unit)
            unit.SelectExcitation(unit.Default);
        else
            unit.SelectExcitationValue(previous.Excitation(-1));
    }
    TExcUnitProps* unit = Item(-1);
    if (!unit)
        return;
    // This runs even when the old list was hidden or empty. A bridge gives no signal at zero
    // excitation, so it gets the default instead. On leaving a bridge, 0 is asked for, which may
    // end at the custom value or the default if 0 is not listed.
    if (newMode == "BRIDGE" && unit->Excitation(-1) == 0)
        unit->SelectExcitation(unit->Default);
    else if (newMode != "BRIDGE" && oldMode == "BRIDGE")
        unit->SelectExcitationValue(0);
}

TRangeList* TMeasProps::Ranges() const
{
    TExcUnitProps* unit = Excitations.Item(-1);
    return unit ? &unit->Ranges : nullptr;
}

// Channels

TMeasProps* TAIProps::Mode(int32_t i) const
{
    if (i == -1)
        i = SelectedMode;
    return i >= 0 && i < ModeCount() ? Modes[static_cast<size_t>(i)].get() : nullptr;
}

void TAIProps::SelectMode(int32_t i)
{
    TMeasProps* p = Mode(-1);
    TMeasProps* q = Mode(i);
    if (!q)
        return;
    SelectedMode = i;
    // Nothing is carried over when the mode stays the same or no valid mode was selected before.
    if (p == q || !p)
        return;
    // Excitation goes first, because Ranges() below returns the list of the unit selected here.
    // Carrying the range first could set it in a list that is then no longer the current one.
    q->Excitations.CarryOverExcitation(p->Excitations, q->Name, p->Name);
    if (q->Ranges() && p->Ranges())
        q->Ranges()->CarryOverRange(*p->Ranges(), p->Unit == q->Unit);
    q->LPFilters.CarryOverLowPass(p->LPFilters);
    // An IEPE mode keeps its own high-pass selection. Bridge and shunt types are not carried into
    // any mode.
    if (q->Name != "IEPE")
        q->HPFilters.CarryOverHighPass(p->HPFilters);
    q->InputTypes.CarryOverType(p->InputTypes);
}

TExcUnitList* TAIProps::Excitations() const
{
    TMeasProps* m = Mode(-1);
    return m ? &m->Excitations : nullptr;
}

TRangeList* TAIProps::Ranges() const
{
    TMeasProps* m = Mode(-1);
    return m ? m->Ranges() : nullptr;
}

TFilterTypeList* TAIProps::LPFilters() const
{
    TMeasProps* m = Mode(-1);
    return m ? &m->LPFilters : nullptr;
}

TFiltOrderProps* TAIProps::LPOrder() const
{
    TMeasProps* m = Mode(-1);
    return m ? m->LPFilters.SelectedOrder() : nullptr;
}

TFiltOrderProps* TAIProps::HPOrder() const
{
    TMeasProps* m = Mode(-1);
    return m ? m->HPFilters.SelectedOrder() : nullptr;
}

TTypeList* TAIProps::InputTypes() const
{
    TMeasProps* m = Mode(-1);
    return m ? &m->InputTypes : nullptr;
}

TTypeList* TAIProps::BridgeTypes() const
{
    TMeasProps* m = Mode(-1);
    return m ? &m->BridgeTypes : nullptr;
}

TTypeList* TAIProps::ShuntTypes() const
{
    TMeasProps* m = Mode(-1);
    return m ? &m->ShuntTypes : nullptr;
}

std::string TAIProps::Unit() const
{
    TMeasProps* m = Mode(-1);
    return m ? m->Unit : std::string();
}

bool TAIProps::ModeHas(const std::string& feature) const
{
    TMeasProps* m = Mode(-1);
    // Looks at the mode's features, not at the channel's own list of the same name, which
    // SupportsSensorAdapter uses.
    return m && m->Features.Contains(feature);
}

bool TAIProps::SupportsShunt() const
{
    TMeasProps* m = Mode(-1);
    // The feature alone is not enough: a hidden or empty shunt list also means no support.
    return m && m->Features.Contains("SETSHUNT") && m->ShuntTypes.VisibleCount() > 0;
}

int32_t TAIProps::BuildFilterChoices(bool showAll, bool overSampling, double wanted, double maxRate, double rate)
{
    // The mutex is not recursive, so nothing called while it is held may lock it again; Mode and
    // LPOrder do not.
    std::lock_guard<std::mutex> guard(Lock);
    TMeasProps* m = Mode(-1);
    TFiltOrderProps* order = LPOrder();
    if (!m || !order)
        return 0;
    // The qualifier is needed, as the member of the same name hides the free function.
    return orvan::BuildFilterChoices(*order, m->IIRFilter, showAll, overSampling, wanted, maxRate, rate);
}

int32_t TAIProps::IndexOfChoice(double x)
{
    std::lock_guard<std::mutex> guard(Lock);
    const TFiltOrderProps* order = LPOrder();
    return order ? orvan::IndexOfChoice(*order, x) : -1;
}

}  // namespace orvan
