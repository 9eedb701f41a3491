#pragma once
// TPlugin: the CAN-module plug-in's object, which the host loads and
// drives through IPlugin2/IPlugin3/IPlugin4, and its factory's registry
// entries.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KELDUnit.h"
#include "KELDUtils.h"
#include "platform/host/can_export.h"
#include "platform/host/plugin_interfaces.h"
#include "platform/plugin_abi.h"

class QWidget;
class TXMLSetup;

namespace dom {
struct IDOMDocument;
struct IDOMNode;
}  // namespace dom

namespace keld {

inline constexpr const char* kClassId = "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}";
inline constexpr const char* kRegistryKey = "Software\\Vantsoft\\Plugins\\KELD3_D";
inline constexpr const char* kMissingModulesText = "Cannot start acquisition. Some used modules are missing.";
inline constexpr int32_t kInterfaceVersion = 7;
// The largest module key (host channel key level 1); the one after it
// would not fit.
inline constexpr int32_t kMaxModuleChID = 2147483646;

// What the polls show on the setup form while it is there.
class ISetupFormHooks {
public:
    virtual ~ISetupFormHooks() = default;
    // The port's received and error counts.
    virtual void MsgCounter(int32_t msg, int32_t errMsg) = 0;
    virtual void RefreshSettings() = 0;
    // The sample-rate list of KELD2 (moduleInfo 2) or KELD3 (3) modules.
    virtual void EnableRateSelector(int moduleInfo) = 0;
    virtual void Invalidate() = 0;
};

class TPlugin final
    : public com::ComObject<host::IPlugin4, host::IPlugin3, host::ICANDatabaseExport, host::ICANModuleLists> {
public:
    TPlugin();
    ~TPlugin() override;

    // Fields, in the order of the object.
    QWidget* FForm = nullptr;
    // The form's hooks while it is shown.
    ISetupFormHooks* FormHooks = nullptr;
    com::ComPtr<host::IApp> FApp;
    bool FUsed = false;
    int32_t FPortIndex = -1;
    int32_t FBaudRate = -1;
    std::string FVantsoftVersion;
    double FSyncTimestamp = -1.0;
    bool FIsSynchronized = false;
    bool FIsNewSetup = false;
    bool FAcqFoundAll = false;
    int32_t FAcqFoundCounter = 0;
    bool ReplayMode = false;
    com::ComPtr<host::ICANPort> FPort;
    std::unique_ptr<TModuleList> ModuleList;
    std::unique_ptr<TModuleList> UnassignedList;
    std::unique_ptr<TScanModulesThread> ScanModulesThread;
    std::unique_ptr<std::recursive_mutex> FSettingsSync;
    uint8_t FSampleRateCode = 0;
    uint8_t FSampleRateCode3 = 0;

    // The waits before module commands (the system clock unless a test sets one).
    platform::Sleeper* CommandSleeper = &platform::SystemClock();

    // Alive time-outs of the assigned modules from the baud rate in kBaud.
    void SetNewTimeout(int32_t newBaud);
    // Module LEDs.
    void LedMeasure();
    void LedOnAssigned();
    void LedOnModule(int32_t serialNumber);
    void BlinkSelectedLedAssigned(int32_t serialNumber);

    // Host channels of the assigned modules (Apply: IData.ApplyChannels after).
    void MountChannels(bool apply);
    void UnmountChannels();
    // True when every assigned module runs at the rate required; unless
    // checkOnly the rates are sent to every module.
    bool SetSampleRate(bool checkOnly);
    // A module key that no module of either list and no key of reserved
    // holds: one more than the largest while that is within kMaxModuleChID,
    // else the lowest free one; -1 only when every key is held.
    int32_t NextModuleChID(const std::vector<int32_t>& reserved = {}) const;
    // Whether another module of either list holds module's key.
    bool ModuleChIDTaken(const TQOBModule* module) const;
    void NameModuleDevices();
    // Has a shown form refresh its settings panel.
    void RefreshForm();

    // The setup document of the plug-in's node: update (true) or check.
    bool UpdateXMLRaw(bool update, bool write, dom::IDOMDocument* document, dom::IDOMNode* node);
    // Writes (setup.Write) or reads the plug-in's node; raises on a
    // malformed document.
    bool UpdateXML(TXMLSetup& setup, const com::ComPtr<dom::IDOMNode>& node);

    // The CAN database of the assigned modules: the file's text (UTF-8),
    // and the file in Windows-1252 (raises with the reason; the file
    // before stays on failure).
    std::string DBCText();
    void SaveDBC(const std::string& fileName);

    // IPlugin2
    com::HRESULT Init(host::IApp* app) override;
    com::HRESULT Reserved8() override { return com::S_OK; }
    com::HRESULT Reserved9() override { return com::S_OK; }
    com::HRESULT ResetSyncTime() override;
    com::HRESULT Reserved11() override { return com::S_OK; }
    com::HRESULT ProcessAcqMessages() override;
    com::HRESULT Reserved13(const com::Variant&, const com::Variant&) override { return com::S_OK; }
    com::HRESULT Reserved14() override { return com::S_OK; }
    com::HRESULT GetPluginGUID(std::string* classId) override;
    com::HRESULT Reserved16(const com::Variant&) override { return com::S_OK; }
    com::HRESULT Reserved17(const com::Variant&) override { return com::S_OK; }
    com::HRESULT NewSetup() override;
    com::HRESULT ClearChannels() override;
    com::HRESULT ShowSetup(intptr_t parentWindow, com::WordBool* ok) override;
    com::HRESULT HideSetup() override;
    com::HRESULT Reserved22() override { return com::S_OK; }
    com::HRESULT Get_Used(com::WordBool* used) override;
    com::HRESULT Set_Used(com::WordBool used) override;
    com::HRESULT Reserved25(const com::Variant&, const com::Variant&) override { return com::S_OK; }
    // IPlugin3
    com::HRESULT StartModuleScan() override;
    com::HRESULT StopModuleScan() override;
    com::HRESULT PrepareAcquisition(const com::Variant&) override;
    com::HRESULT Reserved29() override { return com::S_OK; }
    com::HRESULT Reserved30(const com::Variant&) override { return com::S_OK; }
    com::HRESULT Reserved31() override { return com::S_OK; }
    com::HRESULT Reserved32() override { return com::S_OK; }
    com::HRESULT Reserved33(const com::Variant&, const com::Variant&, const com::Variant&,
                            const com::Variant&) override
    {
        return com::S_OK;
    }
    com::HRESULT Reserved34() override { return com::S_OK; }
    com::HRESULT GetInterfaceVersion(int32_t* version) override;
    com::HRESULT ProcessSetupMessages() override;
    com::HRESULT ResizeSetup(int32_t width, int32_t height) override;
    com::HRESULT Reserved38(const com::Variant&) override { return com::S_OK; }
    com::HRESULT Reserved39(const com::Variant&, const com::Variant&) override { return com::S_OK; }
    com::HRESULT SetCANPort(int32_t portIndex) override;
    com::HRESULT Reserved41(const com::Variant&, const com::Variant&) override { return com::S_OK; }
    com::HRESULT Reserved42(const com::Variant&) override { return com::S_OK; }
    com::HRESULT Reserved43() override { return com::S_OK; }
    com::HRESULT Reserved44(const com::Variant&, com::WordBool* answer) override;
    com::HRESULT Reserved45() override { return com::S_OK; }
    // IPlugin4
    com::HRESULT OnEvent(int32_t eventId, const com::Variant& param, com::Variant* result) override;
    // ICANDatabaseExport
    com::HRESULT SaveDBC(const std::string& fileName, std::string* error) override;
    // ICANModuleLists
    com::HRESULT Get_ModuleLists(std::string* text) override;

    // Raises a failure while Init has not run: the entry points that work
    // on the host, the port, the module lists or the form answer it.
    void RequireInit() const;

private:
    // False (and reported once) while no port is selected.
    bool HavePort();
    void StopScan();
    void ActivatePort();
    void ReleasePort();
    com::ComPtr<host::IAsyncGroup> AsyncGroup();
    void DeleteChannel(host::IAsyncGroup* group, com::ComPtr<host::IChannel>& channel);
    // A reply of the setup (acquisition false) or acquisition poll.
    void HandleReply(uint32_t arbId, const TCANIdent& ident, const std::array<uint8_t, 8>& bytes, bool acquisition);
    // The placeholder that took module's identity, else nullptr.
    TQOBModule* FillEmptySlot(TQOBModule* module);
    void Request(uint32_t id, uint8_t type);
    void FreeLists();
    bool portReported_ = false;
};

// The longest name a DBC file gets.
inline constexpr size_t kDbcNameLength = 32;
// A name as a DBC identifier: letters and digits stay, umlauts become
// two letters, everything else "_"; a leading digit gets a "_" before it;
// at most 32 characters; never empty.
std::string DBCName(const std::string& text);

// The palette colour of channel i of a module at address A.
int32_t KeldPaletteColor(int channel, int32_t address);

// The registration of the class and of the plug-in's key.
com::HRESULT UpdateRegistry(bool registering, plugins::RegistryAccess& registry);

}  // namespace keld
