/*
 * Models the amplifier ranges as gains, where a range's half span is 5 / gain, and offsets as
 * percentages of the half span. Callers address ranges by position among the enabled ones, while
 * the selection is kept as an index into the whole list; IndexOfPosition and SelectedPosition
 * translate between the two. The gain window decides through UpdateEnabled which ranges count, so
 * positions shift when it changes. Most queries go through Range(), where -1 means the current
 * selection, and output offsets are limited against that selection, so a range must be selected
 * before its offset is set.
 */
#include "RangeProps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvan {

// Below a magnitude of 1 the tolerance is absolute, above it grows with the smaller value: near
// 1000 the default allows a difference of 1e-9.
bool SameValue(double a, double b, double tolerance)
{
    const double smaller = std::min(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= std::max(tolerance, tolerance * smaller);
}

bool BelowValue(double a, double b, double tolerance) { return a < b && !SameValue(a, b, tolerance); }

namespace {

// One number of a span text: the characters up to the first that is not a
// digit, a blank, ",", "-" or "."; "," or "." as separator.
bool ParseSpanNumber(const std::string& part, double& value)
{
    // Blanks are skipped even between digits, so "1 000 V" reads as 1000, with the "V" ending the
    // scan.
    std::string number;
    for (char c : part) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == ',' || c == '-' || c == '.'))
            break;
        if (c == ' ')
            continue;
        number += c == ',' ? '.' : c;
    }
    if (number.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    // The whole collected text must convert, so "1.2.3" and "5-3" fail although strtod accepts
    // their beginnings.
    return end == number.c_str() + number.size() && std::isfinite(value);
}

}  // namespace

// A single number means a span around zero: "10" and "-10" both give -10 to 10, half span 10 and
// offset 0. "0 .. 10" gives half span 5 and offset -(10 + 0) / 10 * 100 = -100.
bool ParseSpanText(const std::string& text, double& halfSpan, double& offset)
{
    const size_t dots = text.find("..");
    double s = 0, e = 0;
    double first = 0;
    if (!ParseSpanNumber(dots == std::string::npos ? text : text.substr(0, dots), first))
        first = -1;
    if (dots == std::string::npos) {
        // A lone 0 would give an empty span, so it is read as -1 to 1.
        if (first == 0)
            first = 1;
        s = -first;
        e = first;
    } else {
        double second = 0;
        if (!ParseSpanNumber(text.substr(dots + 2), second))
            second = 1;
        s = first;
        e = second;
    }
    if (s > e)
        std::swap(s, e);
    // Equal ends such as "5 .. 5" stop here, before the division by the span; both outputs keep
    // their old values.
    if (!(e - s > 0))
        return false;
    halfSpan = (e - s) / 2;
    offset = -(e + s) / (e - s) * 100;
    return true;
}

// Frees the entries, so pointers obtained from Entry() or Range() become invalid. The gain window
// is unset afterwards and has to be filled before UpdateEnabled or SetCustomGain is used.
void TRangeList::Clear()
{
    ranges_.clear();
    custom_ = TRangeProps();
    selected_ = default_ = 0;
    MinGain = MaxGain = kNoValue;
    Programmable = false;
    OutputOffset = InputOffset = 0;
    RequestedInputOffset = kNoValue;
}

int32_t TRangeList::EnabledCount() const
{
    return static_cast<int32_t>(std::count_if(ranges_.begin(), ranges_.end(), [](const auto& r) { return r->Enabled; }));
}

TRangeProps* TRangeList::Entry(int32_t i) const
{
    return i >= 0 && i < Count() ? ranges_[static_cast<size_t>(i)].get() : nullptr;
}

// If entry 0 is disabled and entries 1 and 2 are enabled, position 0 is index 1 and position 1 is
// index 2. The counter advances only on enabled entries.
int32_t TRangeList::IndexOfPosition(int32_t k) const
{
    if (k < 0)
        return -1;
    int32_t position = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (ranges_[static_cast<size_t>(i)]->Enabled && position++ == k)
            return i;
    return -1;
}

TRangeProps* TRangeList::Range(int32_t k) const
{
    if (k == kCustomPosition || (k == -1 && selected_ == kCustomPosition))
        return const_cast<TRangeProps*>(&custom_);
    // The selected entry is returned even if it has been disabled since, because selected_ is a
    // list index.
    if (k == -1) {
        if (TRangeProps* r = Entry(selected_))
            return r;
        return Entry(0);
    }
    const int32_t i = IndexOfPosition(k);
    return i >= 0 ? Entry(i) : Entry(0);
}

// Counts the enabled entries before the selected one. If the selected entry is itself disabled,
// this is the position of the next enabled one, if there is one.
int32_t TRangeList::SelectedPosition() const
{
    if (selected_ == kCustomPosition)
        return kCustomPosition;
    int32_t position = 0;
    for (int32_t i = 0; i < selected_ && i < Count(); ++i)
        if (ranges_[static_cast<size_t>(i)]->Enabled)
            ++position;
    return position;
}

void TRangeList::SelectRange(int32_t k)
{
    // The custom range is selected only through SetCustomGain, which also gives it a gain.
    if (k == kCustomPosition)
        return;
    const int32_t i = IndexOfPosition(k);
    if (i < 0)
        return;
    // Leaving the custom range drops its gain. This has to be checked before selected_ is
    // overwritten.
    if (selected_ == kCustomPosition)
        custom_.Gain = kNoValue;
    selected_ = i;
}

void TRangeList::SetCustomGain(double g)
{
    if (g < MinGain)
        g = MinGain;
    else if (g > MaxGain)
        g = MaxGain;
    custom_.Gain = g;
    // The custom range borrows its offset limits from the first enabled range whose gain reaches
    // g: with gains 1, 2 and 5, a custom gain of 3 takes those of 5. If none reaches it, the
    // earlier limits stay.
    for (const auto& r : ranges_)
        if (r->Enabled && r->Gain >= g) {
            custom_.MinOutputOffset = r->MinOutputOffset;
            custom_.MaxOutputOffset = r->MaxOutputOffset;
            custom_.MinInputOffset = r->MinInputOffset;
            custom_.MaxInputOffset = r->MaxInputOffset;
            custom_.MinTotalOffset = r->MinTotalOffset;
            custom_.MaxTotalOffset = r->MaxTotalOffset;
            custom_.OutputOffsetAdjustable = r->OutputOffsetAdjustable;
            custom_.InputOffsetAdjustable = r->InputOffsetAdjustable;
            custom_.HasFixedOffset = r->HasFixedOffset;
            break;
        }
    selected_ = kCustomPosition;
}

void TRangeList::UpdateEnabled()
{
    // SameValue at both edges keeps a range whose gain equals a limit except for rounding. The
    // selection is not moved here.
    for (auto& r : ranges_)
        r->Enabled = (r->Gain >= MinGain || SameValue(r->Gain, MinGain)) &&
                     (r->Gain <= MaxGain || SameValue(r->Gain, MaxGain));
}

bool TRangeList::HasFixedOffsetSelected() const
{
    const TRangeProps* r = Range(-1);
    return r && r->HasFixedOffset == 1;
}

bool TRangeList::InputOffsetAdjustableSelected() const
{
    const TRangeProps* r = Range(-1);
    return r && r->InputOffsetAdjustable;
}

// A fixed offset counts as one choice in OffsetChoiceCount, so it has to be ruled out separately.
bool TRangeList::OffsetAdjustable() const { return OffsetChoiceCount(-1) > 0 && !HasFixedOffsetSelected(); }

double TRangeList::InputOffsetFor(int32_t b) const
{
    const TRangeProps* r = Range(b);
    const TRangeProps* selected = Range(-1);
    // Guards the division and also covers a custom range whose gain is still kNoValue.
    if (!r || !selected || r->Gain <= 0)
        return 0;
    const double i = InputOffsetAdjustableSelected() ? InputOffset : 0;
    // For the selected range the factor is 1. With selected gain 2 and input offset 20, a range of
    // gain 4 gets 20 * 2 / 4 = 10.
    return i * selected->Gain / r->Gain;
}

namespace {

bool Within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// The standard offsets range r allows with input offset m.
std::vector<double> AllowedOffsets(const TRangeProps& r, double m)
{
    std::vector<double> allowed;
    // Two zero limits mean the range has no output offset, so not even the standard 0 is offered.
    if (r.MinOutputOffset == 0 && r.MaxOutputOffset == 0)
        return allowed;
    // The offset must fit its own limits and, with m added, the total limits. With both at -100 to
    // 100 and m = 30, the choices 100, 80 and 75 drop out and 50 is the largest left.
    for (double p : kStandardOffsets)
        if (Within(p + m, r.MinTotalOffset, r.MaxTotalOffset) && Within(p, r.MinOutputOffset, r.MaxOutputOffset))
            allowed.push_back(p);
    return allowed;
}

}  // namespace

int32_t TRangeList::OffsetChoiceCount(int32_t b) const
{
    const TRangeProps* r = Range(b);
    if (!r)
        return 0;
    if (r->HasFixedOffset == 1)
        return 1;
    return static_cast<int32_t>(AllowedOffsets(*r, InputOffsetFor(b)).size());
}

// A negative k returns the current output offset, and a k past the last choice returns kNoValue.
// The choices are the ones OffsetChoiceCount(-1) counts, in the same order.
double TRangeList::OffsetChoice(int32_t k) const
{
    if (k < 0)
        return OutputOffset;
    const TRangeProps* r = Range(-1);
    if (!r)
        return kNoValue;
    if (r->HasFixedOffset == 1)
        return k == 0 ? r->FixedOffset : kNoValue;
    const auto allowed = AllowedOffsets(*r, InputOffsetFor(-1));
    return k < static_cast<int32_t>(allowed.size()) ? allowed[static_cast<size_t>(k)] : kNoValue;
}

double TRangeList::MaxOutputOffsetFor(int32_t b) const
{
    const TRangeProps* r = Range(b);
    if (!r)
        return 0;
    const double m = InputOffsetFor(b);
    double v = r->MaxOutputOffset + m;
    // The input offset uses up part of the total: with an output limit of 100, a total limit of
    // 120 and m = 30, 120 - 30 = 90 remains.
    if (r->MaxTotalOffset < v)
        v = r->MaxTotalOffset - m;
    return std::min(v, r->MaxOutputOffset);
}

double TRangeList::MinOutputOffsetFor(int32_t b) const
{
    const TRangeProps* r = Range(b);
    if (!r)
        return 0;
    const double m = InputOffsetFor(b);
    double v = r->MinOutputOffset + m;
    // Mirror of the upper limit: output limit -100, total limit -120 and m = -30 leave -90.
    if (r->MinTotalOffset > v)
        v = r->MinTotalOffset - m;
    return std::max(v, r->MinOutputOffset);
}

int32_t TRangeList::RangeForValue(double x) const
{
    // Callers pass the result on to Range(), which takes -1 as the selected range.
    if (x <= 0)
        return -1;
    int32_t position = 0;
    for (const auto& r : ranges_) {
        if (!r->Enabled)
            continue;
        // Finds the first enabled range whose half span is no larger than x. For x = 3 and gains
        // 0.5, 1 and 2 the threshold is 5 / 3 = 1.67, so gain 2 at position 2 is taken, with half
        // span 2.5.
        if (r->Gain >= 5 / x)
            return position;
        ++position;
    }
    return LastEnabledPosition();
}

void TRangeList::SetOutputOffset(double x)
{
    // A missing range has no choices either, so the dereference below is reached only with a valid
    // range.
    if (HasFixedOffsetSelected() || OffsetChoiceCount(-1) == 0)
        return;
    const TRangeProps& r = *Range(-1);
    const double i = InputOffset;
    // Out-of-limit values are moved to a limit rather than refused: with a total limit of 100 and
    // input offset 30, a request of 90 becomes 70. Values inside the limits are not rounded to the
    // standard offsets.
    if (x + i < r.MinTotalOffset)
        OutputOffset = r.MinTotalOffset - i;
    else if (x < r.MinOutputOffset)
        OutputOffset = r.MinOutputOffset;
    else if (x + i > r.MaxTotalOffset)
        OutputOffset = r.MaxTotalOffset - i;
    else if (x > r.MaxOutputOffset)
        OutputOffset = r.MaxOutputOffset;
    else
        OutputOffset = x;
}

double TRangeList::MaxInputOffsetNow() const
{
    const TRangeProps* r = Range(-1);
    if (!r)
        return 0;
    double v = r->MaxInputOffset + OutputOffset;
    // Here the output offset is the part already used: input limit 100, total limit 150 and output
    // offset 80 leave 70.
    if (r->MaxTotalOffset < v)
        v = r->MaxTotalOffset - OutputOffset;
    return std::min(v, r->MaxInputOffset);
}

double TRangeList::MinInputOffsetNow() const
{
    const TRangeProps* r = Range(-1);
    if (!r)
        return 0;
    double v = r->MinInputOffset + OutputOffset;
    if (r->MinTotalOffset > v)
        v = r->MinTotalOffset - OutputOffset;
    return std::max(v, r->MinInputOffset);
}

// x is stored without limiting it; MinInputOffsetNow and MaxInputOffsetNow give the bounds. A
// range without adjustable input offset stores 0, while GetInputOffset reports kNoValue for it.
void TRangeList::SetInputOffset(double x) { InputOffset = InputOffsetAdjustableSelected() ? x : 0; }

double TRangeList::GetInputOffset() const { return InputOffsetAdjustableSelected() ? InputOffset : kNoValue; }

void TRangeList::RangeLimits(double& lower, double& upper) const
{
    lower = upper = 0;
    const TRangeProps* r = Range(-1);
    if (!r || r->Gain == 0)
        return;
    // An output offset left from another range must not shift a range that has no offset choices.
    const double a = OffsetChoiceCount(-1) > 0 ? OutputOffset : 0;
    const double h = 5 / r->Gain;
    // A negative offset moves the span upwards, the reverse of ParseSpanText: gain 1 and offset
    // -100 give h = 5, lower -5 + 5 = 0 and upper 5 + 5 = 10.
    lower = -h - h * a / 100;
    upper = h - a * h / 100;
    // Clears rounding remainders, so that RangeText writes "0" instead of a tiny number.
    if (std::fabs(lower) < 1e-5)
        lower = 0;
    if (std::fabs(upper) < 1e-5)
        upper = 0;
}

std::string TRangeList::RangeText() const
{
    double lower = 0, upper = 0;
    RangeLimits(lower, upper);
    auto format = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", v);
        return std::string(buffer);
    };
    const std::string lo = format(lower), hi = format(upper);
    // A symmetric span is shortened to its upper end, so -10 to 10 reads "10" and 0 to 10 reads "0
    // .. 10". ParseSpanText understands both forms.
    std::string text = lo == "-" + hi ? hi : lo + " .. " + hi;
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Tries to keep the old setting: first an enabled range of the same gain, then, if programmable, a
// custom gain held to this list's window. With another unit or no match it falls back to the
// default range and offset 0.
void TRangeList::CarryOverRange(const TRangeList& old, bool sameUnit)
{
    const TRangeProps* previous = old.Range(-1);
    if (sameUnit && previous) {
        int32_t position = 0;
        for (const auto& r : ranges_) {
            if (!r->Enabled)
                continue;
            if (SameValue(r->Gain, previous->Gain)) {
                // The range is selected first because SetOutputOffset limits the old offset
                // against the selected range.
                SelectRange(position);
                if (OffsetAdjustable())
                    SetOutputOffset(old.OutputOffset);
                return;
            }
            ++position;
        }
        if (Programmable) {
            SetCustomGain(previous->Gain);
            if (OffsetAdjustable())
                SetOutputOffset(old.OutputOffset);
            return;
        }
    }
    SelectRange(default_);
    if (OffsetAdjustable())
        SetOutputOffset(0);
}

void TRangeList::RescaleForExcitation(double v, double gainPerUnitMin, double gainPerUnitMax)
{
    const TRangeProps* selected = Range(-1);
    const double g = selected ? selected->Gain : 0;
    // For v = 10 and 0.1 to 10 per unit, the window becomes 1 to 100.
    MaxGain = v * gainPerUnitMax;
    MinGain = v * gainPerUnitMin;
    UpdateEnabled();
    // Relies on the entries being ordered by rising gain: a gain below the window moves to the
    // first enabled range, one above it to the last. A gain inside the window keeps its selection,
    // custom or not.
    if (BelowValue(g, MinGain))
        SelectRange(0);
    else if (BelowValue(MaxGain, g))
        SelectRange(LastEnabledPosition());
}

}  // namespace orvan
