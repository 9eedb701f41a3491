#pragma once
// TOrvanDAQ: the acquisition plug-in's object (IDaqDeviceMsg, IDaqDevice)
// and its class registration.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HardwareStartStop.h"
#include "JobUnit.h"
#include "NetInterfaces.h"
#include "OrvanChassis.h"
#include "OrvanJobs.h"
#include "SyncRouting.h"
#include "vantpxi_err.h"

#include "platform/com.h"
#include "platform/host/daq_host.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_abi.h"

class QWidget;

namespace platform {
class Clock;
}

namespace orvan {

using com::HRESULT;

inline constexpr const char* kOrvanClassId = "{8D34E682-B86D-467A-AD3E-5BF1A048DF66}";
inline constexpr const char* kOrvanClassName = "OrvanDAQ";
inline constexpr const char* kOrvanKey = "Software\\Vantsoft\\DAQs\\Orvan";
// Message 94 answers the device-info text.
inline constexpr int32_t kMessageDeviceInfo = 94;
// Message 0 hands over the host's setup document: load the settings, choose
// the network address and scan the boards.
inline constexpr int32_t kMessageLoadSetup = 0;
// Messages 0, 1 and 70 to 72 carry the host's setup document.
bool IsSetupMessage(int32_t messageId);

// The host version number of a version text: the first word split at ".",
// weighted 100, 10, 1 ("7.1.3 build 5" gives 713).
int32_t HostVersionNumber(const std::string& version);
// The setup-buffer seconds of an edit text: an integer clamped to 5..50,
// else current.
int32_t SetupBufferSeconds(const std::string& text, int32_t current);

// The low-pass re-evaluation after a mode or rate change: pending for a
// channel (-1: all), armed to run before the next host message.
struct TFilterReevaluation {
    bool Pending = false;
    int32_t Channel = -1;
    bool Armed = false;
    int32_t OutstandingReports = 0;
};

struct TSettingsRecord;

class TOrvanDAQ final : public com::ComObject<host::IDaqDeviceMsg, host::IDaqDevice> {
public:
    TOrvanDAQ();
    ~TOrvanDAQ() override;

    // IDaqDeviceMsg
    HRESULT HandleMessage(int32_t messageId, const com::Variant& param, com::Variant* reply, int32_t* result) override;

    // IDaqDevice
    HRESULT GetAvailable(com::WordBool* available) override;
    HRESULT GetChannelCount(int32_t* count) override;
    HRESULT CheckBoardsPresent() override;
    HRESULT GetRawRange(int32_t index, int32_t* range) override;
    HRESULT GetSampleRates(com::Variant* rates) override;
    HRESULT AdjustSampleRate(int32_t rate, int32_t x, int32_t param, int32_t* result) override;
    HRESULT StartAcquisition(int32_t x, com::WordBool mode) override;
    HRESULT StopAcquisition() override;
    HRESULT GetData(int32_t* count) override;
    HRESULT GetPosition(int64_t* position) override;
    HRESULT SetApp(host::IApp* app) override;
    HRESULT GetDeviceName(std::string* name) override;
    HRESULT GetInterfaceVersion(int32_t* argument) override;
    HRESULT GetMaxBufferSamples(int32_t* samples) override;
    HRESULT ShowSetup(intptr_t handle, intptr_t parentWindow) override;
    HRESULT HideSetup() override;
    HRESULT Reserved19(float* value) override;
    HRESULT Reserved20(const com::Variant& a, const com::Variant& b, const com::Variant& c) override;
    HRESULT Reserved21(int32_t* value) override;
    HRESULT Reserved22(const com::Variant& a, const com::Variant& b) override;
    HRESULT GetCounterChannelCount(int32_t* count) override;
    HRESULT GetCounterResolution(int32_t index, int32_t* bits) override;

    // Creation's steps after construction.
    void Initialize();
    // A failed device-API call: logs it and tells the host; true when failed.
    bool CheckResult(int code, const std::string& text);
    // A text for the log and the host's debug output.
    void ReportText(const std::string& text);
    // The data transfer lost data at position: notes the time in the log.
    void NoteDataLoss(int64_t position);

    // The network interfaces the library reports, built anew.
    void RefreshNetInterfaces();
    // Tells the library the local address and net mask to use.
    void ConfigureORVANetNetwork();
    // The board scan over the interface address chosen by the caller
    // (nullptr: none): the boards' scan, then its completion.
    void InitORVANDevices(const TInterfaceAddress* address);
    // The boards' scan of a rescan on a worker thread: device-API calls
    // only; the texts its failures give the host wait for CompleteScan.
    void ScanBoardsOffHostThread(const TInterfaceAddress* address);
    // On the host's thread after the scan: the texts kept from the scan go
    // to the host, the used boards and the masters are chosen and the
    // stored settings applied (they read the host's rate).
    void CompleteScan();
    // Rebuilds the used-board list from the enabled boards.
    void ChangeUsedBoardList();
    // Chooses used board usedIndex's divider and rate for hostRate and
    // corrects its analog channels' dividers in the host
    // (OrvanDAQ_Dividers.cpp).
    void UpdateBoardDivider(int32_t usedIndex, bool rateChanged, double hostRate);
    // Synchronisation routing (OrvanDAQ_Sync.cpp). Writes every
    // synchronisation setting of the board at position of the list of all
    // boards and its update commands; preview: the setup preview's routing.
    void UpdateSyncOptions(int32_t position, bool preview);
    // What the routing takes of the plug-in's settings and state.
    TSyncSettings SyncSettings() const;
    // Messages 104, 106, 20200, 20400 and 20402.
    bool MasterStartsExternally() const;
    void SetStartOnTrigger(bool on) { startOnTrigger_ = on; }
    bool MasterHasTimingSignals() const;
    void SetVideoFrameRate(float rate);
    float GetVideoFrequency() const;
    void SetSlaveExtClk(const std::string& value) { slaveExtClk_ = value; }
    void SetSetupMode(bool on) { hardware_.SetupMode = on; }
    // The host program's synchronisation set-up: per-board options, the
    // slaves' clock, the trigger start and the host rate (with the boards'
    // dividers) from a document; nothing changes, and error says why, when
    // the document cannot be read. Then UpdateSyncOptions for every board.
    bool LoadSyncSetup(const std::string& xml, std::string& error);
    void UpdateAllSyncOptions();
    // The settings in the host's setup document (OrvanDAQ_Settings.cpp).
    // Messages 0, 1 and 70 to 72: [document, node] and for all but 0 also
    // [Write, UpdateType]; a message 0 without a document scans the boards
    // and loads no settings.
    void SetupMessage(int32_t messageId, const com::Variant& param);
    // Message 0: keeps the document for later scans, chooses the network
    // address, scans, applies the indexed enables and loads the settings
    // (setup nullptr: no document).
    void LoadSetup(TXMLSetup* setup, const NodePtr& node);
    void ReadNetworkSetup(TXMLSetup& setup, const NodePtr& node);
    // Stores (Write) or loads the options and the per-board records under
    // node (the parent of the plug-in's Device element); mode is the host's
    // update type, 255 a load after a scan.
    void UpdateSettings(TXMLSetup& setup, const NodePtr& node, int32_t mode);
    // The end of a scan: the settings of the document message 0 handed
    // over last, when there is one.
    void ApplyStoredSettings();
    // Messages 1, 72 and 71: the indexed per-board count records.
    void WriteAIChannelInfo(TXMLSetup& setup, const NodePtr& node);
    void WriteCNTChannelInfo(TXMLSetup& setup, const NodePtr& node);
    void WriteDIChannelInfo(TXMLSetup& setup, const NodePtr& node);
    const std::string& SlaveExtClk() const { return slaveExtClk_; }
    // A host message: the re-evaluation due before it, then its handler
    // (OrvanDAQ_Msg.cpp); an id without a handler does nothing.
    void Dispatch(int32_t messageId, const com::Variant& param, com::Variant& reply);
    TFilterReevaluation& FilterReevaluation() { return filterReevaluation_; }
    // Clears the self-test results of analog channel ch.
    void SelfTestResultReset(int32_t ch);

    // Analog channel settings (OrvanDAQ_AISettings.cpp): the channel's
    // choices written as its target's string items; the update of one
    // channel on its board with the read-back; the shunt and short switches.
    void WriteChannelSettings(int32_t ch, const std::string& logPrefix);
    bool AmplUpdate(int32_t ch);
    void SetShunt(int32_t ch, bool on);
    void SetInputShort(int32_t ch, bool on);
    void SetShuntAll(bool on);

    // Channel queries and the read-back (OrvanDAQ_AIQueries.cpp).
    // Selects range index (204: the custom range of span 2 x 5 / value);
    // answers the selected range's gain.
    double SelectRange(int32_t ch, int32_t index, double value);
    // Selects the range of gain g (the custom range when none has it).
    void SelectRangeByGain(int32_t ch, double g);
    // Selects the high-pass value frequency when offered; answers the selected one.
    double SelectHighPass(int32_t ch, double frequency);
    // The input offset in percent of the selected range's half span and its
    // limits; -9999 when the range takes no input offset.
    double InputOffsetPercent(int32_t ch);
    bool ReadBackChannelSettings(int32_t ch, const std::string& logPrefix);
    void ReadBackInputOffset(int32_t ch, const std::string& logPrefix);
    // Message 99: whether the channel's board balances without asking.
    bool BalanceCheckQuestion(int32_t ch);

    // Low-pass choice and host filter reports (OrvanDAQ_Filter.cpp).
    bool ReadManualFilter(int32_t ch, double& value);
    void WriteManualFilter(int32_t ch, bool manual, double value);
    int32_t LowPassChoiceCount(int32_t ch, bool showAll);
    double LowPassChoice(int32_t ch, int32_t i, bool showAll, bool& choiceFlag);
    double SetLowPassFilter(int32_t ch, double value);
    void ReportFilters(int32_t ch, double rate);
    // Messages 44 and 47: another low-pass order number or type name.
    int32_t SelectLowPassOrder(int32_t ch, int32_t order);
    std::string SelectLowPassType(int32_t ch, const std::string& name);
    void SetAliasFree(bool on) { aliasFree_ = on; }
    bool AliasFree() const { return aliasFree_; }

    // Board-list answers (OrvanDAQ_Boards.cpp).
    int32_t GetBoardCount() const;
    std::string GetChannelLocation(int32_t ch);
    std::string SelectBridgeType(int32_t ch, const std::string& name);
    double SelectBridgeResistance(int32_t ch, double value);

    // Counters and digital inputs (OrvanDAQ_Counter.cpp), by flat channel
    // number. The capability documents (nullptr for no such channel).
    std::unique_ptr<TXMLSetup> BuildCNTCapability(int32_t counter);
    std::unique_ptr<TXMLSetup> BuildDICapability(int32_t input);
    // The host counter channel's settings written to the counter; an index
    // of the host's outside its list raises EComError before any write.
    bool CntSetHW(int32_t counter, bool allSubChannels);
    // Kind 1: a digital input; else a counter. False for no such channel.
    bool UpdateTrigSettings(int32_t kind, int32_t index);
    // Kind 1: a digital input, 0: a counter; the levels (mV) written and
    // answered as the device read them back. False for no such channel.
    bool AcceptTrigLevel(int32_t kind, int32_t index, int32_t& retrigger, int32_t& threshold);
    // The source positions input 0..2 of counting mode 0..7 may take and
    // the default one; false for indexes outside their lists.
    bool GetCounterSources(int32_t counter, int32_t input, int32_t countingIndex, int32_t& selected,
                           std::vector<int32_t>& list);
    // The groups of four digital inputs (and the single rest) of the used boards.
    int32_t DigitalInputLayoutCount() const;

    // Acquisition preparation (OrvanDAQ_Prepare.cpp). PreInitiate tells
    // every used board its channels, rate, resolution and ring, reads the
    // rings back and builds the channel jobs; only a preparation that ran
    // to its end leaves the plug-in prepared.
    void PreInitiate(bool setupMode, bool fromStart);
    bool Prepared() const { return prepared_; }
    void ApplyFrameRate();
    // The sample rates the host may offer, ascending, as decimal texts.
    std::vector<std::string> GetSelectableSampleRates() const;
    struct TRateCheck {
        double Rate = 0;
        double Span = 0;
        bool Changed = false;
    };
    // The rate the used boards accept for requested, with the alias-free span.
    TRateCheck CheckSampleRate(double requested);
    void ReleaseAsyncChannels();
    // Message 97: the check, its filter re-evaluation and the rates applied.
    com::Variant SampleRateMessage(const com::Variant& param);
    // The digital outputs of the used boards (messages 20500-20503).
    int32_t DigitalOutputCount() const;
    std::vector<std::string> DigitalOutputNames(size_t count) const;
    void ClearDigitalOutputs();
    void SetDigitalOutput(int32_t index, bool state);

    // The data transfer (OrvanDAQ_Transfer.cpp).
    // Counts the new scans every used board can hand over; true when data
    // were lost on the way.
    bool SamplesToProcess(int32_t& count);
    // Raises E_FAIL with bufferReadFailure_ (count 0) when it is set.
    void FailOnBufferReadFailure(int32_t& count) const;
    bool FreeSamples(TBoard& board, int64_t count);
    void RefreshTimingStates();
    void QueryTimingStates(bool& changed, bool& allLocked);
    // The clock of the position interpolation, the transfer's deadlines and
    // the timing checks (the system's monotonic clock when none is set).
    void SetClock(const platform::Clock* clock) { clock_ = clock; }
    void SetTestDataLost(bool on) { testDataLost_ = on; }
    bool TestDataLost() const { return testDataLost_; }
    bool SetupMode() const { return hardware_.SetupMode; }
    int32_t MaxSamplesPerCall() const { return maxSamplesPerCall_; }
    double AppliedRate() const { return appliedRate_; }

    // Hardware start and stop, timing boards, sync-cable supervision, GPS
    // receivers and absolute time (HardwareStartStop.cpp, TimingGPS.cpp).
    THardwareControl& Hardware() { return hardware_; }
    bool HardwareACQStart(bool masters, bool slaves) { return hardware_.HardwareACQStart(masters, slaves); }
    bool HardwareACQStop(bool preview) { return hardware_.HardwareACQStop(preview); }

    // Balance (OrvanDAQ_Balance.cpp): one channel's amplifier balance; the
    // amplifier or sensor balance of channel groups, answering the time to
    // wait; the measured sensor offset written as the channel's input
    // offset; the input short of every channel. A channel index outside the
    // channels raises EComError before anything is written.
    void AmplBalanceAmpl(int32_t ch);
    int32_t AmplCommonAmplBalance(const std::vector<int32_t>& channels);
    int32_t AmplCommonSensorBalance(const std::vector<int32_t>& channels);
    bool AmplPerformFinalSensorBalanceStep(int32_t ch);
    void AmplSetShortAll(bool on);
    // The wait a balance answer's "EstDuration" asks for (0 without one).
    int32_t EstimatedDuration(const std::string& answer) const;

    // Self test (OrvanDAQ_SelfTest.cpp): the start on channel groups, a
    // channel's result read and evaluated once, its RTF report.
    void AmplDoCommonSelfTest(const std::vector<int32_t>& channels);
    void SelfTestResultUpdate(int32_t ch);
    std::string SelfTestReport(int32_t ch);

    // The sensor chip's memory of analog channel ch into the host's
    // in/out array (OrvanDAQ_Teds.cpp).
    void ReadTeds(int32_t ch, com::Variant& reply);

    bool Loaded() const { return loaded_; }
    bool Simulated() const { return simulated_; }
    bool BoardsFound() const { return boardsFound_; }
    const std::string& LocalIP() const { return localIP_; }
    const std::string& NetMask() const { return netMask_; }
    TBoards& Boards() { return boards_; }
    TChassises& Chassises() { return chassises_; }
    const TNetInterfaceList* NetInterfaces() const { return netInterfaces_.get(); }
    // One line per detected board (number, name, serial, enclosure and
    // slot, roles, channel counts, rate range) for diagnostics.
    std::string ScanReport() const;
    // The rate, in Hz, at which each host analog channel of the prepared
    // acquisition receives its samples, by host channel; 0 for a channel
    // the acquisition does not fill. A channel of a board that runs divided
    // gets one sample per board sample (the board's rate) unless its
    // reduction filter has each repeated up to the host rate.
    std::vector<double> AnalogChannelRates() const;
    const std::string& DeviceInfo() const { return deviceInfo_; }
    int32_t HostVersion() const { return hostVersion_; }
    int32_t SetupBufferSecondsValue() const { return setupBufferSeconds_; }
    // Host message 20302: the window the shown setup frame notifies.
    void SetSetupNotifyWindow(intptr_t window);
    // The shown setup frame (nullptr when hidden).
    QWidget* SetupFrame() const { return frame_; }

private:
    void Destroy();
    void DropFrame();
    // Item ch of the host's analog group; nullptr when there is none.
    com::ComPtr<host::IChannel> HostAIChannel(int32_t ch) const;
    // Messages 44 and 47: select runs between keeping the value in use and
    // setting it again.
    void ChangeLowPass(int32_t ch, TAIProps& ai, const std::function<void()>& select);
    // Sets a switch of channel ch, marks it changed and updates it.
    void SetSwitch(int32_t ch, bool TAIProps::*flag, bool on);
    // Item i of the host's counter / digital group; nullptr when there is none.
    com::ComPtr<host::ICNTChannel> HostCounter(int32_t i) const;
    com::ComPtr<host::IDIChannel> HostDigital(int32_t i) const;
    // The counter's update command on its board.
    void SendCounterUpdate(const TCNTProps& counter, const std::string& logPrefix);
    // Empties every board's analog group, resets the listed channels'
    // self-test results and gives each board named its group.
    void SetChannelGroups(const std::vector<int32_t>& channels, const std::string& logPrefix);
    static std::string BoardTargetOf(const TAIProps& ai);
    int32_t CommonBalance(const std::vector<int32_t>& channels, bool sensor);
    // The chip's memory by its identification, from the cache when the chip
    // is unchanged.
    std::string ReadTedsMemory(TAIProps& ai, int32_t& family, std::string& id);
    // Frees the boards of the last scan once nothing refers to them.
    void FreeScannedBoards();
    // The device part of InitORVANDevices.
    void ScanBoards(const TInterfaceAddress* address);
    // Parts of UpdateSettings (OrvanDAQ_Settings.cpp).
    void ExchangeGeneralOptions(TXMLSetup& setup, const NodePtr& device);
    void RemoveStaleRecords(const NodePtr& device, std::vector<TSettingsRecord>& records);
    void WriteCardRecord(TXMLSetup& setup, const NodePtr& card, TBoard& board);
    void ReadCardRecord(TXMLSetup& setup, const NodePtr& card, TBoard& board);
    void WriteChannelCounts(TXMLSetup& setup, const NodePtr& node,
                            const std::function<void(const NodePtr&, const TBoard&)>& write);

    // Host
    com::ComPtr<host::IApp> app_;
    // While a scan runs off the host's thread: the host texts of its
    // failures, handed on by CompleteScan.
    std::atomic<bool> scanOffHostThread_{false};
    std::mutex keptTextsMutex_;
    std::vector<HostTexts> keptTexts_;
    com::ComPtr<host::IChannelList> aiGroup_;
    com::ComPtr<host::ICNTGroup> cntGroup_;
    com::ComPtr<host::IDIGroup> diGroup_;
    mutable com::ComPtr<host::IDaq> daq_;
    int32_t hostVersion_ = 0;
    // Device API
    bool loaded_ = false;
    std::string deviceInfo_;
    bool simulated_ = false;
    bool boardsFound_ = false;
    // Model: the list of detected boards does not own them; the boards of
    // one scan are kept here and freed at the next scan.
    TBoards boards_{false};
    TChassises chassises_;
    std::vector<std::unique_ptr<TBoard>> scannedBoards_;
    std::unique_ptr<TNetInterfaceList> netInterfaces_;
    THardwareControl hardware_{boards_, chassises_};
    std::string localIP_;
    std::string netMask_;
    // Timing and acquisition
    double sampleRate_ = 0.0;
    bool prepared_ = false;
    int32_t maxSamplesPerCall_ = -1;
    double appliedRate_ = 0.0;
    // The jobs of the run and the pool that runs them; the entries say
    // which board and channel each job serves, in queue order.
    struct TAIEntry {
        TBoard* Board;
        TAIProps* Channel;
        TOrvanAIJob* Job;
        int32_t HostIndex;
    };
    struct TCNTEntry {
        TBoard* Board;
        TCNTProps* Counter;
        TOrvanCNTJob* Job;
    };
    struct TDIEntry {
        TBoard* Board;
        int32_t Group;  // the board's group of four inputs
        TOrvanDIJob* Job;
    };
    std::unique_ptr<TJobManager> pool_;
    TJobQueue cntJobs_, diJobs_, aiJobs_, uartJobs_;
    std::vector<TAIEntry> aiEntries_;
    std::vector<TCNTEntry> cntEntries_;
    std::vector<TDIEntry> diEntries_;
    std::vector<int32_t> aiKeptDividers_;
    // The transfer state (zeroed by every start).
    const platform::Clock* clock_ = nullptr;
    bool started_ = false;
    bool restartPending_ = false;
    // The first buffer read of the current data call that failed with a
    // reported error (not "no data", not an overwrite); empty: none.
    std::string bufferReadFailure_;
    int64_t lastSyncTick_ = 0;  // nanoseconds of the clock; 0: none
    int64_t lastReportedPosition_ = 0;
    int64_t totalTransferred_ = 0;
    int32_t resyncCount_ = 0;
    bool testDataLost_ = false;
    int64_t nextTestDataLost_ = 0;  // milliseconds of the clock; 0: not armed
    uint64_t lastDebugText_ = 0;
    std::string debugText_;
    const platform::Clock& Clock() const;
    int64_t PerfCounter() const;
    host::IDaq* HostDaq() const;  // held in daq_
    bool DataLost() const;
    void SetDataLost(bool lost);
    // The host's analog, counter and digital channel counts.
    std::array<int32_t, 3> HostChannelCounts() const;
    void LayOutBoard(TBoard& board, uintptr_t position, int64_t blocks, int64_t blockLength, bool reduced);
    void FlushDebugText();
    void StartTransferState();
    // Synchronisation: the slaves' clock setting ("False": internally
    // clocked, else "PosEdge"), the trigger start of message 106 and the
    // video frame rate of message 20400. Whether the setup preview runs is
    // the hardware control's SetupMode, the one copy the preparation, the
    // routing and the start share.
    std::string slaveExtClk_ = "False";
    bool startOnTrigger_ = false;
    float videoFrameRate_ = 0;
    // Options
    bool aliasFree_ = false;
    // The board's largest rate equals the host rate over the channel
    // dividers (set while the filters are reported).
    bool ratesMatch_ = false;
    TFilterReevaluation filterReevaluation_;
    int32_t setupBufferSeconds_ = 10;
    // The wrapper of the host document of the last message 0 (none before
    // one): every scan loads the settings of its boards from it.
    std::unique_ptr<TXMLSetup> settingsDoc_;
    // UI
    QWidget* frame_ = nullptr;
};

com::HRESULT UpdateOrvanRegistry(bool registering, plugins::RegistryAccess& registry);

}  // namespace orvan
