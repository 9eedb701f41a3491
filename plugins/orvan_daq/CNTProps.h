#pragma once
// The counter and digital-line capability model: per counter its modes with
// their sources, levels, filters and sub-modes; per digital line its levels,
// high-pass filter and directions; and the vocabularies that map the host's
// counter measurements onto the device's counter modes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AIProps.h"
#include "FilterProps.h"

namespace orvan {

// One counter mode.
struct TCNTDetailProps {
    // Upper case, for example "EVENTS".
    std::string Mode;
    // Input filter values of input A (ns) and high-pass values (Hz).
    TFilterTypeList InputFilter, HPFilter;
    // Levels in V.
    TTypeList Thresholds, Retriggers;
    // Upper case.
    TStringListDefault SubModes;
    // Name: the source name; Value: its position in the counter's Sources.
    TTypeList SourcesA, SourcesB, SourcesZ;
};

// One counter or board counter.
struct TCNTProps {
    int32_t BoardID = 0;
    // Position among the board's counters (or its board counters).
    int32_t Index = 0;
    int32_t Number = 0;
    bool IsBoardCounter = false;
    int32_t SampleBytes = 4;
    double TimeBase = 0;
    std::string Target;
    std::string Name;
    std::vector<std::unique_ptr<TCNTDetailProps>> Modes;
    int32_t SelectedMode = 0, DefaultMode = 0;
    // Every source name of every mode and input, each once.
    TStringListDefault Sources;
    // The most inputs (A, B, Z) any mode gives sources for.
    int32_t InputCount = 0;

    // Per acquisition: position among the used boards' counters, in use,
    // the input-level sub-channels switched on, a second value word
    // present, the second value kept at its last non-zero value and that
    // value, and the ring-buffer values.
    int32_t FlatIndex = -1;
    bool Used = false;
    std::array<bool, 3> SubChannelOn{};
    bool SecondWord = false;
    bool HoldLast = false;
    uint32_t LastSecondValue = 0;
    int64_t RingStart = 0, RingEnd = 0, RingSize = 0, ScanSize = 0, Position = 0;

    void ClearRing() { RingStart = RingEnd = RingSize = ScanSize = Position = 0; }
    // Mode i (-1: the selected one); nullptr when there is none.
    TCNTDetailProps* Mode(int32_t i) const;
    int32_t ModeCount() const { return static_cast<int32_t>(Modes.size()); }
    // The first mode named name (without regard to case); nullptr when none.
    TCNTDetailProps* FindMode(const std::string& name) const;
};

// The levels and high-pass filter (ns) of one digital line.
struct TDIDetailProps {
    TTypeList Thresholds, Retriggers;
    TFilterTypeList HPFilter;
};

// One digital line.
struct TDiscretProps {
    int32_t BoardID = 0;
    int32_t Index = 0;
    int32_t Number = 0;
    std::string Target;
    std::string Name;
    std::vector<std::unique_ptr<TDIDetailProps>> Details;
    bool InputCapable = false;
    bool OutputCapable = false;
    // The line declares no pure input mode.
    bool OutputOnly = false;
    // The line drives its output.
    bool OutputEnabled = false;
    bool UsedInRun = false;

    // The only detail (i = -1 or 0); nullptr when there is none.
    TDIDetailProps* Detail(int32_t i) const;
    // "X": cannot be an output; "E": output-capable and enabled; "D" otherwise.
    char DirectionLetter() const;
};

// The host's counter measurement kinds (the counter's base modes).
inline constexpr const char* kMeasurementKinds[] = {"AngleSensor", "EventCounting", "Timing"};

bool SupportsMeasurement(const std::string& kind, const TCNTProps& counter);
// A mode named exactly name.
bool HasMode(const std::string& name, const TCNTProps& counter);
// The mode named mode lists sub among its sub-modes.
bool ModeHasSubMode(const std::string& mode, const std::string& sub, const TCNTProps& counter);
// The host mode's index when the counter has the device mode it needs, else -1.
int32_t HostModeIndex(const std::string& hostMode, const TCNTProps& counter);
// The host mode name of index 0..7; "" for any other.
std::string HostModeName(int32_t index);
// The device's spelling of a host mode (without regard to case); "" when none.
std::string DeviceModeName(const std::string& hostMode);
// The input mode table's cell of kind 0..2 and host mode index: its first and
// second text ("" for an empty cell or one outside the table).
std::string InputModeName(int32_t kind, int32_t index);
std::string InputModeSecond(int32_t kind, int32_t index);
inline bool InputModeAvailable(int32_t, int32_t) { return true; }

}  // namespace orvan
