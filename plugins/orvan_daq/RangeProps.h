#pragma once
// The amplifier ranges of one excitation unit: each range's gain (5 divided
// by its half span), its fixed or adjustable offsets and their limits, the
// gain window that decides which ranges are usable, and the custom range.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

// The value meaning "not given" / "none" throughout the capability model.
inline constexpr double kNoValue = -9999.0;
// The position of the custom range or custom excitation.
inline constexpr int32_t kCustomPosition = 204;

// a and b are the same value: |a - b| <= max(tol, tol * min(|a|, |b|)).
bool SameValue(double a, double b, double tolerance = 1e-12);
// a < b and not the same value.
bool BelowValue(double a, double b, double tolerance = 1e-12);

// Parses a span text such as "0 .. 10" or "-10" into its half span and the
// fixed offset in percent; false when the span is empty (no finite gain).
bool ParseSpanText(const std::string& text, double& halfSpan, double& offset);

struct TRangeProps {
    int32_t HasFixedOffset = 0;
    double FixedOffset = 0;
    bool OutputOffsetAdjustable = false;
    double MinOutputOffset = 0, MaxOutputOffset = 0;
    double MinTotalOffset = 0, MaxTotalOffset = 0;
    bool InputOffsetAdjustable = false;
    double MinInputOffset = 0, MaxInputOffset = 0;
    bool Enabled = true;
    double Gain = 1.0;
};

class TRangeList {
public:
    TRangeList() { Clear(); }

    void Clear();
    void Add(std::unique_ptr<TRangeProps> range) { ranges_.push_back(std::move(range)); }
    int32_t Count() const { return static_cast<int32_t>(ranges_.size()); }
    int32_t EnabledCount() const;
    // Entry i of the whole list (nullptr outside it).
    TRangeProps* Entry(int32_t i) const;

    // The k-th enabled range, the custom range for 204, the selected one for
    // -1, the first range when there is no k-th enabled range; nullptr only
    // for an empty list.
    TRangeProps* Range(int32_t k) const;
    int32_t SelectedPosition() const;
    int32_t SelectedIndex() const { return selected_; }
    int32_t DefaultIndex() const { return default_; }
    void SetDefaultIndex(int32_t i) { default_ = i; }

    void SelectRange(int32_t k);
    void SetCustomGain(double g);
    double CustomGain() const { return custom_.Gain; }
    void UpdateEnabled();

    bool HasFixedOffsetSelected() const;
    bool InputOffsetAdjustableSelected() const;
    bool OffsetAdjustable() const;

    int32_t OffsetChoiceCount(int32_t b) const;
    double OffsetChoice(int32_t k) const;
    double InputOffsetFor(int32_t b) const;
    double MaxOutputOffsetFor(int32_t b) const;
    double MinOutputOffsetFor(int32_t b) const;

    int32_t RangeForValue(double x) const;
    double MaxOutputOffsetForValue(double x) const { return MaxOutputOffsetFor(RangeForValue(x)); }
    double MinOutputOffsetForValue(double x) const { return MinOutputOffsetFor(RangeForValue(x)); }
    int32_t OffsetChoiceCountForValue(double x) const { return OffsetChoiceCount(RangeForValue(x)); }

    void SetOutputOffset(double x);
    double MaxInputOffsetNow() const;
    double MinInputOffsetNow() const;
    void SetInputOffset(double x);
    double GetInputOffset() const;

    void RangeLimits(double& lower, double& upper) const;
    std::string RangeText() const;

    void CarryOverRange(const TRangeList& old, bool sameUnit);
    // Recomputes the gain window for excitation value v from the
    // gain-per-unit limits and keeps the selection inside it.
    void RescaleForExcitation(double v, double gainPerUnitMin, double gainPerUnitMax);

    double MinGain = kNoValue, MaxGain = kNoValue;
    bool Programmable = false;
    double OutputOffset = 0;
    double InputOffset = 0;
    double RequestedInputOffset = kNoValue;

private:
    // The list index of the k-th enabled range, -1 when there is none.
    int32_t IndexOfPosition(int32_t k) const;
    int32_t LastEnabledPosition() const { return EnabledCount() - 1; }

    std::vector<std::unique_ptr<TRangeProps>> ranges_;
    TRangeProps custom_;
    int32_t selected_ = 0;
    int32_t default_ = 0;
};

// The standard output offsets in percent, in the order they are offered.
inline constexpr double kStandardOffsets[] = {100, 80, 75, 50, 25, 20, 0, -20, -25, -50, -75, -80, -100};

}  // namespace orvan
