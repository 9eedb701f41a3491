#pragma once
// TQOBModule: one CAN signal-conditioning module with eight input
// channels: its identity on the bus, its configuration, each channel's
// range and scaling, its host channels, and the commands sent to it.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include "QOBConstUnit.h"
#include "RS485Frames.h"
#include "platform/clock.h"
#include "platform/host/can_host.h"
#include "platform/vcl.h"

namespace keld {

inline constexpr int kChCount = 8;
// The pause before every command to a module, in milliseconds.
inline constexpr uint32_t kCommandPauseMs = 50;

// DataFormat bits.
inline constexpr int kBitMotorola = 0;
inline constexpr int kBitExtendedIdent = 1;
inline constexpr int kBitCanAddressIdent = 2;
inline constexpr int kBitSendsSyncIdent = 3;

using RS485Frame = std::array<uint8_t, 8>;
// The two frames that switch a module's bus to RS485 (product data of
// data/keld/rs485_switch.xml).
inline constexpr std::span<const RS485Frame> kRS485Frames{kRS485FrameData};

class TQOBModule {
public:
    // Commands wait on sleeper before they are sent.
    explicit TQOBModule(platform::Sleeper& sleeper = platform::SystemClock());
    ~TQOBModule();
    TQOBModule(const TQOBModule&) = delete;
    TQOBModule& operator=(const TQOBModule&) = delete;

    bool bKELD2 = false;
    bool bKELD3 = false;
    bool FInitialized = false;
    std::vector<std::string> FPossibleRanges;
    bool FIsEmpty = true;
    bool FIsExpanded = true;
    int32_t FModuleChID = -1;
    int32_t FTimeout = 3;
    int32_t AliveTimer = 0;
    int32_t SNoIdent = -1;
    std::vector<com::ComPtr<host::IChannel>> Channels;
    std::vector<double> SetupValues;
    int32_t SerialNumber = -1;
    int32_t CANAddress = 0;
    uint8_t ModuleCode = 10;
    uint8_t RangeCode = 0;
    uint8_t ModuleInfo = 0;
    uint8_t HWRevision = 0;
    uint8_t SampleRateCode = 0;
    uint8_t SampleRateCode3 = 0;
    uint8_t DataFormat = 0;
    std::array<uint8_t, 7> AvailableRangeCodes{};
    std::array<uint8_t, 8> SelectedRangeCode{};
    std::string ModuleName;
    uint8_t ModuleType = 0;
    std::array<std::string, 8> Unit_;
    std::array<double, 8> MinValue{};
    std::array<double, 8> MaxValue{};
    std::array<std::string, 8> RangeName;
    std::array<std::string, 8> ChUnit;
    int32_t RTDIndex = 0;

    // Properties.
    bool IsKELD2() const { return bKELD2; }
    bool IsKELD3() const { return bKELD3; }
    bool Initialized() const { return FInitialized; }
    bool IsEmpty() const { return FIsEmpty; }
    int32_t Timeout() const { return FTimeout; }
    bool MotorolaFormat() const;
    void SetMotorolaFormat(bool on);
    bool ExtendedIdent() const;
    void SetExtendedIdent(bool on);
    bool CanAddressIdent() const;
    void SetCanAddressIdent(bool on);
    bool SendsSyncIdent() const;
    void SetSendsSyncIdent(bool on);
    bool IsAddressValid() const;
    static int ChCount() { return kChCount; }
    // Expires when the module is freed. A holder outside the module lists
    // (the open channel dialog) checks it under the settings lock, which
    // the scan thread also holds while it frees timed-out modules.
    std::weak_ptr<const void> Life() const { return life_; }

    std::string GetSampleRateName() const;
    bool IsBlockConnected() const;
    bool IsCB8UnivBlock() const;
    bool IsLABlock() const;
    bool IsRTDBlock() const;
    // RTDIndex from the available range codes.
    int32_t ComputeRTDIndex() const;
    std::string BlockName() const;
    const std::vector<std::string>& GetPossibleRanges(int chIdx);
    void SetRange(int chIdx, int rangeIdx);
    void RefreshVariables();

    // Four raw samples of a data frame (bytes of the frame, channels 0-3 or
    // 4-7 when chBit) into SetupValues.
    void ReadData(const std::array<uint8_t, 8>& canData, bool chBit);
    // The identifier of the module's first data frame; extended ones marked
    // with 0x80000000.
    int64_t GetMessageArbID() const;

    // Commands. None is sent for a module whose configuration id is not
    // known (SNoIdent below 0). Each waits kCommandPauseMs first.
    void SendSmlRateAndDataFormatMsg(host::ICANPort* port, int modType);
    void SendRangeCodeMsg(host::ICANPort* port, bool chBit);
    void SendLedMsg(host::ICANPort* port, uint8_t ledMode);
    // The bus-mode frames back to back, no pause; false (nothing sent)
    // without a configuration id or frames.
    bool SendSetToRS485(host::ICANPort* port, std::span<const RS485Frame> frames = kRS485Frames);

private:
    // The table GetPossibleRanges and RefreshVariables choose from, with the
    // number of its rows in use; blockOnly: any other connected block.
    TRangeTable ChosenTable(bool& otherBlock) const;
    void Write(host::ICANPort* port, uint32_t id, std::initializer_list<uint8_t> bytes);

    platform::Sleeper& sleeper_;
    std::shared_ptr<const void> life_ = std::make_shared<int>(0);
};

// A list of modules that does not own them: modules are freed explicitly
// (RemoveModule, FreeModules, the destructor), and one taken out with
// Extract lives on in another list.
class TModuleList {
public:
    TModuleList(bool assigned, platform::Sleeper& sleeper = platform::SystemClock())
        : FIsAssigned(assigned), sleeper_(sleeper)
    {
    }
    ~TModuleList();
    TModuleList(const TModuleList&) = delete;
    TModuleList& operator=(const TModuleList&) = delete;

    bool FIsAssigned;
    bool IsAssignedList() const { return FIsAssigned; }
    std::vector<com::ComPtr<host::IChannel>> RemovedChannels;
    int AllChannels() const;

    int Count() const { return static_cast<int>(items_.size()); }
    TQOBModule* GetItem(int index) const { return items_.at(static_cast<size_t>(index)); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    void Add(TQOBModule* module) { items_.push_back(module); }
    // Takes the module out without freeing it; false when not held.
    bool Extract(TQOBModule* module);
    int IndexOf(const TQOBModule* module) const;

    TQOBModule* FindModule(int32_t serialNumber) const;
    TQOBModule* FindModuleByAddress(int32_t canAddress) const;
    // The module whose data identifier (address or serial number) is id.
    TQOBModule* FindModuleData(uint32_t id) const;

    // Replies (byte 0 the reply type); true when anything changed.
    bool UpdateSettings(int32_t sNoIdent, int32_t serialNumber, const std::array<uint8_t, 8>& settings);
    bool UpdateSmplRateAndDataFormat(int32_t serialNumber, const std::array<uint8_t, 8>& settings);
    void UpdateAvailableRangeCodes(int32_t serialNumber, const std::array<uint8_t, 8>& settings);
    void UpdateSelectedRangeCode(int32_t serialNumber, const std::array<uint8_t, 8>& settings, bool chBit);

    void SortByAddress();
    void RemoveModule(TQOBModule* module);
    // Frees every module and empties the list.
    void FreeModules();
    bool IsSynchronized() const;
    static bool CanFillEmpty(TQOBModule* emptyModule, TQOBModule* newModule);
    bool FillEmpty(TQOBModule* emptyModule, TQOBModule* newModule, host::ICANPort* port);

private:
    std::vector<TQOBModule*> items_;
    platform::Sleeper& sleeper_;
};

// The pause between the commands of FillEmpty, in milliseconds.
inline constexpr uint32_t kFillPauseMs = 100;

// The module scan: a scan request when made and at every wake of its
// thread, which first counts the alive timers of both lists. WakeTimer
// ticks on the host's thread every second (a QTimer under an event loop,
// tick() by hand otherwise) and wakes the thread.
class TScanModulesThread {
public:
    TScanModulesThread(host::ICANPort* port, std::recursive_mutex& settingsSync);
    ~TScanModulesThread();
    TScanModulesThread(const TScanModulesThread&) = delete;
    TScanModulesThread& operator=(const TScanModulesThread&) = delete;

    TModuleList* FAssignedList = nullptr;
    TModuleList* FUnassignedList = nullptr;
    platform::HostTimer WakeTimer;

    void Start();
    // Wakes done (for callers that wait for a tick to be handled).
    uint64_t Wakes() const;
    // Waits until at least n wakes are done; false when the thread ended first.
    bool WaitForWakes(uint64_t n);
    void AliveTick();

private:
    void Execute();
    void Wake();

    com::ComPtr<host::ICANPort> FPort;
    std::recursive_mutex& settingsSync_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool wakeEvent_ = false;  // auto-reset
    bool stopEvent_ = false;  // manual-reset
    uint64_t wakes_ = 0;
    bool ended_ = false;
    std::thread thread_;
};

// Writes one frame (bytes 0-3 in the low word, byte 0 least significant).
void WriteFrame(host::ICANPort* port, uint32_t id, const uint8_t* bytes, int length);
// A scan request, broadcast.
void SendScanRequest(host::ICANPort* port);
// The baud change, broadcast; false (nothing sent) for a rate without code.
bool SendBaudChange(host::ICANPort* port, int32_t kbaud);

}  // namespace keld
