#pragma once
// The low-pass and high-pass filters of one measurement mode: types, their
// orders and each order's cut-off values, the offered low-pass choices and
// the carry-over of a selection from one mode to another.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvan {

struct TFiltProps {
    double Value = 0;
    bool Offerable = false;
};

// The IIR frequency series (Hz).
inline constexpr double kIIRSeries[] = {1,     10,     30,     50,     100,    300,    500,    1000,   3000,
                                        5000,  10000,  30000,  50000,  100000, 300000, 500000, 600000, 900000};

class TFiltOrderProps {
public:
    // Value i (-1: the selected one); nullptr when there is none.
    const TFiltProps* Value(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(Values.size()); }
    void Add(double value, bool offerable) { Values.push_back({value, offerable}); }

    std::vector<TFiltProps> Values;
    std::vector<TFiltProps> Choices;
    int32_t Selected = 0, Default = 0;
    double CurrentValue = 0;
    int32_t Order = 0;
    bool ManualFlag = false;
    bool ChoiceFlag = false;
};

class TFiltTypeProps {
public:
    // Order i (-1: the selected one); nullptr when there is none.
    TFiltOrderProps* Order(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(Orders.size()); }
    int32_t VisibleCount() const { return Hidden ? 0 : Count(); }
    TFiltOrderProps& Add();

    std::vector<std::unique_ptr<TFiltOrderProps>> Orders;
    int32_t Selected = 0, Default = 0;
    bool Hidden = false;
    std::string Name;
};

class TFilterTypeList {
public:
    // Type i (-1: the selected one); nullptr when there is none.
    TFiltTypeProps* Type(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(Types.size()); }
    int32_t VisibleCount() const { return Hidden ? 0 : Count(); }
    TFiltTypeProps& Add();
    void Clear();
    // The selected order of the selected type, nullptr when there is none.
    TFiltOrderProps* SelectedOrder() const;

    void CarryOverLowPass(const TFilterTypeList& old);
    void CarryOverHighPass(const TFilterTypeList& old);

    std::vector<std::unique_ptr<TFiltTypeProps>> Types;
    int32_t Selected = 0, Default = 0;
    bool Hidden = false;
};

// Rebuilds the offered choices of order R (of a mode whose low-pass list is
// the IIR series when iir) and answers the position of the marked choice.
int32_t BuildFilterChoices(TFiltOrderProps& R, bool iir, bool showAll, bool overSampling, double wanted,
                           double maxRate, double rate);
// The position of the first offered choice of R with the value x, -1 when none.
int32_t IndexOfChoice(const TFiltOrderProps& R, double x);

}  // namespace orvan
