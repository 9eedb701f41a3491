#pragma once
// TBoard: one acquisition board as its property document describes it
// (identity, location, board-level capabilities, the per-board settings)
// and the capability records its reading fills.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AIProps.h"
#include "CNTProps.h"
#include "XMLSetupUnit.h"

namespace orvan {

class TChassis;
class BoardReader;

// A calibration stamp.
struct TCalProps {
    std::string Date, Time, BaseBoardTemp, ConPanelTemp;
};

// The selectable resolutions: (resolution bits, sample width bits).
struct TChnResolution {
    struct Entry {
        int32_t Resolution = 0;
        int32_t SampleWidth = 0;
    };
    std::vector<Entry> Items;
    int32_t Selected = 0;
    int32_t Default = 0;

    void Clear();
    // Appends; makeDefault makes the new entry the selected and default one.
    void Add(int32_t resolution, int32_t sampleWidth, bool makeDefault);
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    // Of the selected entry; 0 when there is none.
    int32_t SelectedResolution() const;
    int32_t SelectedSampleWidth() const;
};

// The selectable sample rates (Hz) and the programmable limits.
struct TSampleRate {
    std::vector<double> Rates;
    int32_t Selected = 0;
    int32_t Default = 0;
    double ProgMin = 0;
    double ProgMax = 0;
    std::string ProgRes;
    // The user's limit of the board's rate (0 until the settings set it).
    double Limit = 0;

    void Clear();
    void Add(double rate, bool makeDefault);
    int32_t Count() const { return static_cast<int32_t>(Rates.size()); }
};

// The board's synchronisation settings (SyncOptions.h has the choices a
// board offers for them and their repair).
struct TOrvanSyncOptions {
    bool DumbMode = false;
    std::string SyncInSignal = "System";
    double SyncInCLCValue = 0;
    bool SyncInCLCValid = false;
    double SyncInStartDelayValue = 0;
    bool SyncInStartDelayValid = false;
    bool SyncInFallingEdgeValue = false;
    bool SyncInFallingEdgeValid = false;
    std::string SyncOutSignal = "Disable";
    double SyncOutFreqValue = 0;
    bool SyncOutFreqValid = false;
    std::string AUXOutSignal = "Disable";
    double AUXOutFreqValue = 0;
    bool AUXOutFreqValid = false;
    bool AUXOutContOutValue = false;
    bool AUXOutContOutValid = false;
    bool SyncIOCapable = false;
    bool ExtSync10Capable = false;
};

class TBoard {
public:
    TBoard();
    ~TBoard();
    TBoard(const TBoard&) = delete;
    TBoard& operator=(const TBoard&) = delete;

    // Identity
    std::string Target;
    uint8_t BoardID = 0;
    std::string BoardName, SerialNumber, ModelNumber, BoardAssembly, BoardRevision, ConnectorPanel, FWRevision;
    TCalProps BaseCal, SelfCal;
    std::string UserName, UserLocation, CertificateNumber;
    // Location
    int32_t SlotNo = 0;
    std::string EnclosureName;
    int32_t ChassisId = -1;
    bool StarHubBoard = false;
    bool SyncIO = false;
    std::string BusNo, DevNo;
    // Capabilities
    std::vector<std::unique_ptr<TAIProps>> AIList;
    TChnResolution AIResolutions;
    std::vector<std::unique_ptr<TCNTProps>> CNTList;
    TChnResolution CNTResolutions;
    double CNTTimeBase = 0;
    std::vector<std::unique_ptr<TDiscretProps>> DIList;
    int32_t CANChannelCount = 0;
    bool HasAsyncPorts = false;
    TSampleRate SampleRates;
    int32_t MaxBufferSize = 0, MaxBlockSize = 0;
    int32_t IntSigDividerMax[2] = {0, 0};
    double StartDelayMin = 0, StartDelayMax = 0;
    bool OverSamplingOn = false;
    std::vector<std::string> TimeSources;
    std::vector<std::string> IrigOptions;
    bool AuxSource = false, ExtSync00 = false, ExtSync10 = false, IrigIO = false;
    // Settings
    bool BoardEnabled = true;
    int32_t EnabledAIChannels = 0, EnabledCNTChannels = 0, EnabledDIChannels = 0;
    TOrvanSyncOptions SyncOptions;
    TStringListDefault ReceiverDynamics, GGAUpdateRates;
    std::string ReceiverDynamic, GGA_UpdateRate;
    // Roles and state kept for the other parts of the plug-in
    bool Master = false, BackPanelMaster = false, TimingDevice = false;
    bool Parsed = false;
    TChassis* Chassis = nullptr;
    bool Active = false;
    bool HighSpeed16 = false;
    int64_t AvailableSamples = 0, SampleCount = 0, DroppedSamples = 0, DroppedTotal = 0;
    int32_t TimingState = 0;
    bool TimingStateChanged = false;
    // The timing-state checks' memory (SyncOptions.cpp), kept over
    // ResetRunState: the resync deadline and the last check on the plug-in's
    // clock, the last state read (0 until a read succeeds) and the count of
    // failed state reads.
    std::chrono::milliseconds TimingResyncDeadline{0}, TimingLastCheck{0};
    int32_t TimingLastState = 0;
    int32_t TimingFailedReads = 0;
    bool ResyncPending = false, Resynced = false;
    // The DMA ring's block size in scans and its block count, and the
    // board's own rate and its divisor of the host rate, as the acquisition
    // preparation sets them (0, 0, 0 and 1 before it).
    int32_t BlockSize = 0, BlockCount = 0;
    double BoardSampleRate = 0;
    int32_t RateDivisor = 1;
    // The run's converter delay in scans and the five ring values as the
    // board reported them after the preparation (start and end address,
    // total, block and scan size in bytes); board samples this data call
    // moves.
    int32_t AdcDelay = 0;
    uintptr_t RingStart = 0, RingEnd = 0;
    int64_t RingTotalSize = 0, RingBlockSize = 0, RingScanSize = 0;
    int64_t TransferCount = 0;
    // The divisor for arithmetic: RateDivisor, or 1 when no divider was
    // found (0) or none chosen yet.
    int32_t Divisor() const { return RateDivisor > 0 ? RateDivisor : 1; }
    // Start and stop (HardwareStartStop.cpp): the board was started and not
    // stopped since; its DMA UART was opened by a start; the start source
    // to restore after a sync-cable run ("" for none); a lost sync cable
    // was reported and not yet its return. The GPS sentence rate the UART
    // set-up wrote (TimingGPS.cpp).
    bool AcqStarted = false, UartOpen = false;
    std::string SavedStartSource;
    bool SyncCableLost = false;
    int32_t GPSUpdateRate = 1;
    // The frequency the board's video output runs at (0 until the routing
    // computes it).
    double VideoFrequency = 0;

    // Reads the board's property document; true when the board is usable.
    bool ReadProperties(TXMLSetup& xml);
    bool IsSupportedBoard() const;
    // A document describing this board as an unsupported module.
    std::unique_ptr<TXMLSetup> BuildSubstituteDocument() const;
    void MakeSerialUnique();

    // Sets BoardEnabled (never for an unsupported board); IsSupportedBoard.
    bool SetEnabled(bool enabled);
    int32_t AICount() const { return static_cast<int32_t>(AIList.size()); }
    int32_t CNTCount() const { return static_cast<int32_t>(CNTList.size()); }
    int32_t DICount() const { return static_cast<int32_t>(DIList.size()); }
    int32_t ChannelCNTCount() const;
    int32_t DIInputCount() const;
    int32_t DIOutputCapableCount() const;
    int32_t DOCount() const;
    TAIProps* AI(int32_t i) const;
    TCNTProps* CNT(int32_t i) const;
    TDiscretProps* DI(int32_t i) const;
    // The k-th line that can be an input, nullptr when there is none.
    TDiscretProps* DIInput(int32_t k) const;

    int32_t BlockScans() const;
    int32_t AIDividerLCM() const;
    bool HasActiveOutputs() const;
    void ResetRunState();
    void ClearSampleCounters();

private:
    bool ReadBoardInfo(BoardReader& xml, const NodePtr& node);
    bool ReadSystemInfo(BoardReader& xml, const NodePtr& node);
    bool ReadBoardFeatures(BoardReader& xml, const NodePtr& node);
    void ReadChannelNumbering(BoardReader& xml, const NodePtr& node);
    bool ReadAcquisitionProperties(BoardReader& xml, const NodePtr& node);
    void ReadIntSigDividers(BoardReader& xml, const NodePtr& node);
    void ReadTiming(BoardReader& xml, const NodePtr& node);
    bool ReadChannelProperties(BoardReader& xml, const NodePtr& node);
    void ReadReceiverDynamics(BoardReader& xml, const NodePtr& node);
    void ReadGGAUpdateRates(BoardReader& xml, const NodePtr& node);
    void ReadCounters(BoardReader& xml, const NodePtr& node, bool boardCounters);
    // The counters' and digital lines' capabilities (CNTProps.cpp).
    void ReadCounter(BoardReader& xml, const NodePtr& properties, int32_t i);
    void ReadCounterFilter(BoardReader& xml, const NodePtr& element, TCNTDetailProps& mode);
    void ReadCounterHPFilter(BoardReader& xml, const NodePtr& element, TCNTDetailProps& mode);
    void ReadCounterSources(BoardReader& xml, const NodePtr& element, TCNTProps& counter, char input,
                            TTypeList& list);
    void ReadLevels(BoardReader& xml, const NodePtr& element, const std::string& name, bool counter, TTypeList& list);
    void ReadSubModes(BoardReader& xml, const NodePtr& element, TCNTDetailProps& mode);
    void ReadDigitalLine(BoardReader& xml, const NodePtr& properties, int32_t i);
    // The analog inputs' capabilities (ChannelReader.cpp).
    void ReadChannel(BoardReader& xml, const NodePtr& properties, TAIProps& ai);
    std::unique_ptr<TMeasProps> ReadMode(BoardReader& xml, const NodePtr& element, const std::string& name);
    void ReadTypes(BoardReader& xml, const NodePtr& element, const std::string& valueAttribute, TTypeList& list,
                   bool (*known)(const std::string&));
    void ReadExcitations(BoardReader& xml, const NodePtr& element, TMeasProps& mode);
    void ReadExcitationValues(BoardReader& xml, const NodePtr& element, TExcUnitProps& unit);
    void ReadRanges(BoardReader& xml, const NodePtr& element, TExcUnitProps& unit, TMeasProps& mode);
    void ReadLowPassFilters(BoardReader& xml, const NodePtr& element, TMeasProps& mode);
    void ReadHighPassFilters(BoardReader& xml, const NodePtr& element, TMeasProps& mode);
};

}  // namespace orvan
