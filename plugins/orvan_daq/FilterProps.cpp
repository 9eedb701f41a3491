/*
 * Looks up filter types, orders and cut-off values, carries a selection over from one list to
 * another and builds the choices offered for an order. A selection is one index at each of three
 * levels: type, order and value. The carry-overs go down these levels in turn, because each index
 * counts within the parent just chosen. BuildFilterChoices fills Choices from Values, and
 * IndexOfChoice searches that result.
 */
#include "FilterProps.h"

#include <algorithm>

#include "RangeProps.h"

namespace orvan {

// Selected is range-checked too, so an index left over from a longer list gives nullptr and not a
// read past the end.
const TFiltProps* TFiltOrderProps::Value(int32_t i) const
{
    if (i == -1)
        i = Selected;
    return i >= 0 && i < Count() ? &Values[static_cast<size_t>(i)] : nullptr;
}

TFiltOrderProps* TFiltTypeProps::Order(int32_t i) const
{
    if (i == -1)
        i = Selected;
    return i >= 0 && i < Count() ? Orders[static_cast<size_t>(i)].get() : nullptr;
}

TFiltOrderProps& TFiltTypeProps::Add()
{
    // Held by unique_ptr, so the returned reference stays valid when later calls grow the vector.
    Orders.push_back(std::make_unique<TFiltOrderProps>());
    return *Orders.back();
}

TFiltTypeProps* TFilterTypeList::Type(int32_t i) const
{
    if (i == -1)
        i = Selected;
    return i >= 0 && i < Count() ? Types[static_cast<size_t>(i)].get() : nullptr;
}

TFiltTypeProps& TFilterTypeList::Add()
{
    Types.push_back(std::make_unique<TFiltTypeProps>());
    return *Types.back();
}

void TFilterTypeList::Clear()
{
    Types.clear();
    Selected = Default = 0;
    Hidden = false;
}

TFiltOrderProps* TFilterTypeList::SelectedOrder() const
{
    const TFiltTypeProps* type = Type(-1);
    return type ? type->Order(-1) : nullptr;
}

namespace {

// Both lists' selected orders hold a value; then step 1 of both carry-overs:
// the type of the old selection's name, when the new list offers it.
bool CarryOverType(TFilterTypeList& n, const TFilterTypeList& o)
{
    const TFiltOrderProps* newOrder = n.SelectedOrder();
    const TFiltOrderProps* oldOrder = o.SelectedOrder();
    if (!newOrder || !oldOrder || newOrder->Count() == 0 || oldOrder->Count() == 0)
        return false;
    if (o.VisibleCount() > 0)
        for (int32_t i = 0; i < n.VisibleCount(); ++i)
            if (n.Type(i)->Name == o.Type(-1)->Name) {
                n.Selected = i;
                break;
            }
    // Also true when no name matched: the new list keeps its own type and the later steps still
    // run.
    return true;
}

}  // namespace

void TFilterTypeList::CarryOverLowPass(const TFilterTypeList& old)
{
    if (!CarryOverType(*this, old))
        return;
    // CarryOverType found a selected order in both lists, so neither Type(-1) is null here.
    TFiltTypeProps& type = *Type(-1);
    const TFiltTypeProps& oldType = *old.Type(-1);
    if (oldType.VisibleCount() > 0) {
        const int32_t o = oldType.Order(-1)->Order;
        // Takes the first order that reaches the old one within 5 %. For old order 4 and orders 2,
        // 4, 8 the products are 2.1 and 4.2, so 4 is selected. When none passes, the selection
        // stays.
        for (int32_t j = 0; j < type.VisibleCount(); ++j)
            if (type.Order(j)->Order * 1.05 >= o) {
                type.Selected = j;
                break;
            }
    }
    // Looked up again because the type may have changed, and the new type's selected order can be
    // missing.
    TFiltOrderProps* order = type.Order(-1);
    const TFiltProps* oldValue = old.SelectedOrder()->Value(-1);
    if (!order || !oldValue)
        return;
    // Searches from the end, so among falling values the smallest one that passes wins: of 1000,
    // 300 and 100 an old value of 310 picks 300, since 315 reaches it.
    for (int32_t k = order->Count() - 1; k >= 0; --k)
        if (order->Values[static_cast<size_t>(k)].Value * 1.05 >= oldValue->Value) {
            order->Selected = k;
            break;
        }
}

void TFilterTypeList::CarryOverHighPass(const TFilterTypeList& old)
{
    if (!CarryOverType(*this, old))
        return;
    TFiltTypeProps& type = *Type(-1);
    const TFiltTypeProps& oldType = *old.Type(-1);
    if (oldType.VisibleCount() > 0) {
        const int32_t o = oldType.Order(-1)->Order;
        // The limit now lies above the old order: for old 4 it is 4.2, so of 8, 4, 2 the first to
        // pass is 4.
        for (int32_t j = 0; j < type.VisibleCount(); ++j)
            if (type.Order(j)->Order <= 1.05 * o) {
                type.Selected = j;
                break;
            }
    }
    TFiltOrderProps* order = type.Order(-1);
    const TFiltProps* oldValue = old.SelectedOrder()->Value(-1);
    if (!order || !oldValue)
        return;
    const double v = oldValue->Value;
    for (int32_t k = 0; k < order->Count(); ++k)
        if (SameValue(order->Values[static_cast<size_t>(k)].Value, v)) {
            order->Selected = k;
            return;
        }
    // Without an equal value the closest lower one is taken. For 5 among 10, 3 and 1, d is -4.999,
    // 2.001 and 4.001, so 3 is selected.
    int32_t best = -1;
    double bestD = 0;
    for (int32_t k = 0; k < order->Count(); ++k) {
        const double d = v - order->Values[static_cast<size_t>(k)].Value + 0.001;
        if (d > 0 && d < 100000 && (best < 0 || d < bestD)) {
            best = k;
            bestD = d;
        }
    }
    if (best >= 0)
        order->Selected = best;
}

int32_t BuildFilterChoices(TFiltOrderProps& R, bool iir, bool showAll, bool overSampling, double w, double b, double c)
{
    constexpr double kExtended = 1e-16;
    const double e = R.CurrentValue;
    const bool t = R.ChoiceFlag;
    const double F = 0.3 * c;
    auto& choices = R.Choices;
    choices.clear();
    choices.push_back({kNoValue, false});
    bool currentSeen = false, wantedSeen = false, rateSeen = false;
    bool marked = false;
    double mark = 0;
    auto setMark = [&](double value) {
        marked = true;
        mark = value;
        rateSeen = true;
    };
    for (const TFiltProps& entry : R.Values) {
        if (!entry.Offerable)
            continue;
        const double v = entry.Value;
        if (!currentSeen)
            currentSeen = SameValue(v, e);
        // With falling Values, the first entry below e shows that e is not in the list, so it is
        // put in here. The wanted value w is treated the same way.
        if (!currentSeen && BelowValue(v, e) && e != kNoValue) {
            choices.push_back({e, iir});
            if (SameValue(e, F, kExtended))
                setMark(e);
            currentSeen = true;
        }
        if (w >= 0 && !SameValue(w, e)) {
            if (!wantedSeen)
                wantedSeen = SameValue(v, w);
            if (!wantedSeen && BelowValue(v, w)) {
                choices.push_back({w, t});
                if (SameValue(w, F, kExtended))
                    setMark(w);
                wantedSeen = true;
            }
        }
        // Rate 1000 makes F 300. With iir on, showAll off and w and e both 300, the entries 1000,
        // 500, 300, 100 go as follows: 1000 puts in F and marks it, 500 and 300 are skipped, 100
        // is kept. The answer is position 1, behind kNoValue.
        if (c == 0 || BelowValue(v, F, kExtended)) {
            choices.push_back(entry);
            if (SameValue(v, F))
                setMark(v);
        } else if (!rateSeen && iir && SameValue(v, F)) {
            choices.push_back(entry);
            setMark(v);
        } else if (!rateSeen && iir) {
            choices.push_back({F, true});
            setMark(F);
        } else if (showAll && overSampling && !(rateSeen && SameValue(v, 0.3 * b))) {
            choices.push_back(entry);
        }
    }
    // No entry reached F in the loop, so F is added here.
    if (!rateSeen && iir) {
        choices.push_back({F, true});
        setMark(F);
    }
    // A wanted kNoValue overrides a mark set by the rate.
    if (SameValue(w, kNoValue)) {
        marked = true;
        mark = kNoValue;
    }
    // Values put in above can stand out of order, so the position is searched only after this
    // sort.
    std::stable_sort(choices.begin(), choices.end(), [](const TFiltProps& x, const TFiltProps& y) {
        const bool xn = x.Value == kNoValue, yn = y.Value == kNoValue;
        if (xn != yn)
            return xn;
        return !xn && x.Value > y.Value;
    });
    // Position 0 is the kNoValue entry, which the sort keeps in front.
    if (!marked)
        return 0;
    for (size_t i = 0; i < choices.size(); ++i)
        if (SameValue(choices[i].Value, mark))
            return static_cast<int32_t>(i);
    return 0;
}

int32_t IndexOfChoice(const TFiltOrderProps& R, double x)
{
    for (size_t i = 0; i < R.Choices.size(); ++i)
        if (SameValue(R.Choices[i].Value, x))
            return static_cast<int32_t>(i);
    return -1;
}

}  // namespace orvan
