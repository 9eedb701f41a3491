#pragma once
// The analog-input capability model: per channel its measurement modes, per
// mode the excitation units (each with its range list), the filters, the
// input, bridge and shunt types and the features, with the selection rules
// that keep every choice valid when the mode or the excitation changes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FilterProps.h"
#include "RangeProps.h"

namespace orvan {

// Vocabularies; a name is compared after trimming and upper-casing.
bool IsMeasurementMode(const std::string& name);
bool IsInputType(const std::string& name);
bool IsBridgeType(const std::string& name);
bool IsShuntMode(const std::string& name);
// text trimmed and upper-cased.
std::string NormalName(const std::string& text);

struct TTypeProps {
    std::string Name;
    double Value = kNoValue;
};

// A list of texts with a default position.
struct TStringListDefault {
    std::vector<std::string> Items;
    int32_t DefaultIndex = 0;

    void Clear();
    int32_t IndexOf(const std::string& text) const;
    // The entry at DefaultIndex, "" when there is none.
    std::string DefaultText() const;
};

class TTypeList {
public:
    // Entry i (-1: the selected one); nullptr when there is none.
    const TTypeProps* Item(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    int32_t VisibleCount() const { return Hidden ? 0 : Count(); }
    void Add(const std::string& name, double value) { Items.push_back({name, value}); }
    void Clear();
    void CarryOverType(const TTypeList& old);
    // The entry of the smallest / largest Value (the first of equal ones);
    // the fallback entry when the list is empty.
    const TTypeProps& MinEntry() const;
    const TTypeProps& MaxEntry() const;

    std::vector<TTypeProps> Items;
    int32_t Selected = 0, Default = 0;
    bool Hidden = false;
    bool Programmable = false;
    double ProgMin = 0, ProgMax = 0;
    TTypeProps Fallback{"UNKNOWN", kNoValue};
};

// Feature names, stored in upper case.
class TChannelFeatureList {
public:
    void Add(const std::string& name) { Items.push_back(name); }
    void Clear() { Items.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    const std::string& Item(int32_t i) const { return Items[static_cast<size_t>(i)]; }
    // Holds name, compared without regard to case.
    bool Contains(const std::string& name) const;

    std::vector<std::string> Items;
};

class TExcUnitProps {
public:
    TExcUnitProps() { Clear(); }
    void Clear();
    // Value i (-1: the selected one, 204: the custom one); kNoValue when
    // there is none.
    double Excitation(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(Values.size()); }
    void SelectExcitation(int32_t k);
    void SetCustomExcitation(double x);
    void SelectExcitationValue(double x);
    bool HasBridgeGainLimits() const { return GainPerUnitMin != kNoValue && GainPerUnitMax != kNoValue; }

    std::vector<double> Values;
    int32_t Selected = 0, Default = 0;
    double ProgMin = kNoValue, ProgMax = kNoValue, ProgRes = kNoValue;
    bool Programmable = false;
    double Custom = kNoValue;
    TRangeList Ranges;
    double GainPerUnit = kNoValue, GainPerUnitMin = kNoValue, GainPerUnitMax = kNoValue;
    std::string Unit = "UNKNOWN";
};

class TExcUnitList {
public:
    // Unit i (-1: the selected one); nullptr when there is none.
    TExcUnitProps* Item(int32_t i) const;
    int32_t Count() const { return static_cast<int32_t>(Units.size()); }
    int32_t VisibleCount() const { return Hidden ? 0 : Count(); }
    TExcUnitProps& Add(std::unique_ptr<TExcUnitProps> unit);
    void Clear();
    // Carries the old mode's excitation into this list of mode newMode.
    void CarryOverExcitation(const TExcUnitList& old, const std::string& newMode, const std::string& oldMode);

    std::vector<std::unique_ptr<TExcUnitProps>> Units;
    int32_t Selected = 0, Default = 0;
    bool Hidden = false;
};

struct TMeasProps {
    std::string Name;
    std::string Unit;
    TExcUnitList Excitations;
    TFilterTypeList LPFilters, HPFilters;
    TTypeList InputTypes, BridgeTypes, ShuntTypes;
    TChannelFeatureList Features;
    bool IIRFilter = false;
    bool LPFilterDeclared = false;

    // The range list of the selected excitation unit (nullptr without units).
    TRangeList* Ranges() const;
};

// One result group of the self test: value 1 (only ever set by the reset),
// value 2 and the state (1 not tested or not passed, 2 failed, 3 passed).
struct TSelfTestGroup {
    float Value1 = -9999.0f;
    float Value2 = -9999.0f;
    uint8_t State = 1;
};
// The positions of the groups in TAIProps::SelfTestGroups.
inline constexpr int kSelfTestExcitation = 0;
inline constexpr int kSelfTestGain = 1;
inline constexpr int kSelfTestOffset = 2;

// One analog input.
class TAIProps {
public:
    int32_t BoardID = 0;
    int32_t Index = 0;
    int32_t Number = 0;
    int32_t SampleBytes = 2;
    std::string Target;
    std::string Name;
    std::vector<std::unique_ptr<TMeasProps>> Modes;
    int32_t SelectedMode = 0, DefaultMode = 0;
    bool CurrentFromVoltage = false;
    bool TemperatureFromResistance = false;
    int32_t RateDivider = 1;
    TChannelFeatureList Features;
    bool CANCapable = false;
    bool UsedAsCAN = false;
    // The host's shunt switch and input short of the channel.
    bool ShuntOn = false;
    bool InputShortOn = false;
    // The self test: pending from its start until a final result document
    // was read, that document, and the groups it gave.
    bool SelfTestPending = false;
    std::string SelfTestDocument;
    TSelfTestGroup SelfTestGroups[3];
    // The sensor chip's identification (its last eight characters) and the
    // memory read for it.
    std::string TedsId;
    std::string TedsData;
    // Guards the offered filter choices of the channel's modes.
    std::mutex Lock;

    // Position among the analog inputs of the used boards (-1: not used).
    int32_t FlatIndex = -1;
    bool Used = false;
    bool Changed = false;
    // Changed as well; cleared by the settings read-back.
    bool Changed2 = false;
    int64_t RingStart = 0, RingEnd = 0, RingSize = 0, ScanSize = 0, Position = 0;
    void ClearRing() { RingStart = RingEnd = RingSize = ScanSize = Position = 0; }

    // Mode i (-1: the selected one); nullptr when there is none.
    TMeasProps* Mode(int32_t i) const;
    int32_t ModeCount() const { return static_cast<int32_t>(Modes.size()); }
    void SelectMode(int32_t i);

    // Parts of the selected mode; nullptr without modes.
    TExcUnitList* Excitations() const;
    TRangeList* Ranges() const;
    TFilterTypeList* LPFilters() const;
    TFiltOrderProps* LPOrder() const;
    TFiltOrderProps* HPOrder() const;
    TTypeList* InputTypes() const;
    TTypeList* BridgeTypes() const;
    TTypeList* ShuntTypes() const;
    std::string Unit() const;

    bool SupportsAmplifierZero() const { return ModeHas("AMPLIFIERZERO"); }
    bool SupportsSensorUnbalance() const { return ModeHas("SENSORUNBALANCE"); }
    bool SupportsInputShort() const { return ModeHas("INPUTSHORT"); }
    bool SupportsTEDS() const { return ModeHas("SUPPORTTEDS"); }
    bool SupportsShunt() const;
    bool SupportsSensorAdapter() const { return Features.Contains("ZNXSupport"); }
    bool IsCAN() const { return CANCapable && UsedAsCAN; }

    // The offered low-pass choices of the selected order, under the lock.
    int32_t BuildFilterChoices(bool showAll, bool overSampling, double wanted, double maxRate, double rate);
    int32_t IndexOfChoice(double x);

private:
    bool ModeHas(const std::string& feature) const;
};

}  // namespace orvan
