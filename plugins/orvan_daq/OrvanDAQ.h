#pragma once
// TOrvanDAQ: the acquisition plug-in's object (IDaqDeviceMsg, IDaqDevice)
// and its class registration.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetInterfaces.h"
#include "OrvanChassis.h"

#include "platform/com.h"
#include "platform/host/daq_host.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_abi.h"

class QWidget;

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
    // (nullptr: none).
    void InitORVANDevices(const TInterfaceAddress* address);
    // Rebuilds the used-board list from the enabled boards.
    void ChangeUsedBoardList();
    // Chooses used board usedIndex's divider and rate for hostRate and
    // corrects its analog channels' dividers in the host
    // (OrvanDAQ_Dividers.cpp).
    void UpdateBoardDivider(int32_t usedIndex, bool rateChanged, double hostRate);
    // Host message 0: the settings, the network address and the scan.
    void LoadSetup();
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
    const std::string& DeviceInfo() const { return deviceInfo_; }
    int32_t HostVersion() const { return hostVersion_; }
    int32_t SetupBufferSecondsValue() const { return setupBufferSeconds_; }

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
    // Frees the boards of the last scan once nothing refers to them.
    void FreeScannedBoards();

    // Host
    com::ComPtr<host::IApp> app_;
    com::ComPtr<host::IChannelList> aiGroup_;
    com::ComPtr<host::ICNTGroup> cntGroup_;
    com::ComPtr<host::IDIGroup> diGroup_;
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
    std::string localIP_;
    std::string netMask_;
    // Timing and acquisition
    double sampleRate_ = 0.0;
    // Options
    bool aliasFree_ = false;
    // The board's largest rate equals the host rate over the channel
    // dividers (set while the filters are reported).
    bool ratesMatch_ = false;
    TFilterReevaluation filterReevaluation_;
    int32_t setupBufferSeconds_ = 10;
    // UI
    QWidget* frame_ = nullptr;
};

com::HRESULT UpdateOrvanRegistry(bool registering, plugins::RegistryAccess& registry);

}  // namespace orvan
