/*
 * Carries the host-facing side of the plug-in object: start-up and teardown, port selection,
 * module scan, LED commands, the setup window and host events, then the factory and registry
 * entries that make the class loadable. Init has to run first, because it creates both module
 * lists and the mutex that guards them; RequireInit makes the entry points that depend on these
 * fail until then. SetCANPort fills FPort, without which scans and LED commands do nothing. Most
 * entry points run their body in SafeCall, so a raised failure becomes the returned HRESULT. The
 * scan thread shares the lists and FSettingsSync with the object.
 */
#include "KELDImpl.h"

#include <cstdio>
#include <QWidget>

#include "KELDUtils.h"
#include "KELD_Form.h"
#include "XMLSetupUnit.h"
#include "platform/host/can_host.h"
#include "platform/vcl.h"

namespace keld {

using com::HRESULT;
using com::SafeCall;
using com::Variant;

namespace {

// Element i of the event's variant array as the interface I; nil when the
// element holds none or one that does not offer I.
template <class I>
com::ComPtr<I> ElementAs(const Variant& param, size_t index)
{
    const Variant element = param.Element(index);
    if (element.Type() != com::VarType::Interface)
        return nullptr;
    return com::QueryAs<I>(element.AsInterface().Get());
}

}  // namespace

TPlugin::TPlugin() = default;

TPlugin::~TPlugin()
{
    // The scan thread and the window use the lists freed below.
    StopScan();
    // Without a prior Init this merely returns a failure code, which is ignored here, so
    // destroying an uninitialised object does not raise.
    HideSetup();
    if (FPortIndex != -1 && FUsed)
        ReleasePort();
    FreeLists();
}

void TPlugin::FreeLists()
{
    // Either list is null until Init has run. Only the modules go; the list objects stay and can
    // be filled again.
    if (ModuleList)
        ModuleList->FreeModules();
    if (UnassignedList)
        UnassignedList->FreeModules();
}

void TPlugin::StopScan()
{
    // Resetting an empty pointer does nothing, so callers need not ask whether a scan is running.
    ScanModulesThread.reset();
}

bool TPlugin::HavePort()
{
    if (FPort)
        return true;
    // Callers may ask again and again; only the first refusal is logged, later ones return false
    // silently.
    if (!portReported_) {
        portReported_ = true;
        LogToHost(FApp.Get(), "no CAN port selected (index " + std::to_string(FPortIndex) + ")");
    }
    return false;
}

void TPlugin::SetNewTimeout(int32_t newBaud)
{
    // Slower buses get longer time-outs: 125 kBaud gives 6 and 50 gives 8, while a rate not
    // listed, such as 500, keeps 3.
    int32_t timeout = 3;
    switch (newBaud) {
    case 50: timeout = 8; break;
    case 100: timeout = 7; break;
    case 125: timeout = 6; break;
    case 200: timeout = 5; break;
    case 250: timeout = 4; break;
    default: break;
    }
    // Init creates the lists and the mutex together, so this one test also covers the dereference
    // of FSettingsSync below.
    if (!ModuleList)
        return;
    std::lock_guard lock(*FSettingsSync);
    for (TQOBModule* module : *ModuleList)
        module->FTimeout = timeout;
}

void TPlugin::LedMeasure()
{
    if (!ModuleList || !HavePort())
        return;
    std::lock_guard lock(*FSettingsSync);
    // Both lists get the same LED code here, unlike LedOnAssigned, which sends 1 to assigned
    // modules and 0 to the rest.
    for (TQOBModule* module : *ModuleList)
        module->SendLedMsg(FPort.Get(), 3);
    for (TQOBModule* module : *UnassignedList)
        module->SendLedMsg(FPort.Get(), 3);
}

void TPlugin::LedOnAssigned()
{
    if (!ModuleList || !HavePort())
        return;
    std::lock_guard lock(*FSettingsSync);
    for (TQOBModule* module : *ModuleList)
        module->SendLedMsg(FPort.Get(), 1);
    for (TQOBModule* module : *UnassignedList)
        module->SendLedMsg(FPort.Get(), 0);
}

void TPlugin::LedOnModule(int32_t serialNumber)
{
    if (!ModuleList || !HavePort())
        return;
    std::lock_guard lock(*FSettingsSync);
    // A module in either list whose serial number matches gets 3 and the others get 0; a number
    // that matches nothing therefore sends 0 to all of them.
    for (TModuleList* list : {ModuleList.get(), UnassignedList.get()})
        for (TQOBModule* module : *list)
            module->SendLedMsg(FPort.Get(), module->SerialNumber == serialNumber ? 3 : 0);
}

void TPlugin::BlinkSelectedLedAssigned(int32_t serialNumber)
{
    if (!ModuleList || !HavePort())
        return;
    std::lock_guard lock(*FSettingsSync);
    // Differs from LedOnModule in that the other assigned modules get 1 instead of 0, so they stay
    // distinct from the unassigned ones.
    for (TQOBModule* module : *ModuleList)
        module->SendLedMsg(FPort.Get(), module->SerialNumber == serialNumber ? 3 : 1);
    for (TQOBModule* module : *UnassignedList)
        module->SendLedMsg(FPort.Get(), module->SerialNumber == serialNumber ? 3 : 0);
}

void TPlugin::ReleasePort()
{
    if (!FApp)
        return;
    // Runs from the destructor, where an escaping exception would end the process; hence failures
    // are dropped here and the result of Set_Active is ignored.
    try {
        com::ComPtr<host::ICANPorts> ports;
        if (com::Failed(FApp->Get_CANPorts(ports.Put())) || !ports)
            return;
        int32_t count = 0;
        // The port is looked up afresh by index rather than through FPort, so the index must be
        // checked against the host's present count.
        if (com::Failed(ports->Get_Count(&count)) || FPortIndex >= count || FPortIndex < 0)
            return;
        com::ComPtr<host::ICANPort> port;
        if (com::Succeeded(ports->Get_Item(FPortIndex, port.Put())) && port)
            (void)port->Set_Active(com::WordFalse);
    } catch (...) {
    }
}

void TPlugin::ActivatePort()
{
    if (FPortIndex == -1 || !FPort)
        return;
    // A refusal by the host raises, and SetCANPort passes it on as its own result.
    com::Check(FPort->Set_Active(com::WordTrue), "ICANPort.Set_Active");
}

bool TPlugin::UpdateXMLRaw(bool update, bool write, dom::IDOMDocument* document, dom::IDOMNode* node)
{
    TXMLSetup setup;
    try {
        setup.CreateXmlDocument(document);
        setup.Write = write;
        // With update false nothing is read or written; the answer is true once the document has
        // been accepted by CreateXmlDocument.
        return update ? UpdateXML(setup, NodePtr(node)) : true;
    } catch (const std::exception& e) {
        LogToHost(FApp.Get(), std::string("TPlugin.UpdateXMLRaw: ") + e.what());
        return false;
    }
}

void TPlugin::RequireInit() const
{
    if (!ModuleList || !UnassignedList || !FSettingsSync)
        throw com::EComError(com::E_FAIL, "the plug-in is not initialised");
}

HRESULT TPlugin::Init(host::IApp* app)
{
    return SafeCall([&] {
        FPortIndex = -1;
        FBaudRate = -1;
        // The lists take the sleeper that CommandSleeper points to at this moment, so a test has
        // to set its own before calling Init.
        ModuleList = std::make_unique<TModuleList>(true, *CommandSleeper);
        UnassignedList = std::make_unique<TModuleList>(false, *CommandSleeper);
        FApp = app;
        FSettingsSync = std::make_unique<std::recursive_mutex>();
    });
}

HRESULT TPlugin::ResetSyncTime()
{
    FSyncTimestamp = -1.0;
    return com::S_OK;
}

HRESULT TPlugin::StartModuleScan()
{
    return SafeCall([&] {
        RequireInit();
        // A missing port is not a failure for the host: the call succeeds and no scan starts.
        if (!HavePort())
            return;
        // A second start replaces the running scan.
        StopScan();
        ScanModulesThread = std::make_unique<TScanModulesThread>(FPort.Get(), *FSettingsSync);
        // The thread works on these lists, so both pointers must be set before Start.
        ScanModulesThread->FAssignedList = ModuleList.get();
        ScanModulesThread->FUnassignedList = UnassignedList.get();
        ScanModulesThread->Start();
        LedOnAssigned();
    });
}

HRESULT TPlugin::StopModuleScan()
{
    return SafeCall([&] {
        RequireInit();
        if (!ScanModulesThread)
            return;
        LedMeasure();
        StopScan();
    });
}

HRESULT TPlugin::GetPluginGUID(std::string* classId)
{
    return SafeCall([&] {
        if (!classId)
            throw com::EComError(com::E_POINTER);
        *classId = kClassId;
    });
}

HRESULT TPlugin::NewSetup()
{
    return SafeCall([&] {
        RequireInit();
        FIsNewSetup = true;
        std::lock_guard lock(*FSettingsSync);
        // Host channels are reached through their modules, so they must be unmounted before the
        // lists are emptied. Reading a setup, by contrast, frees the modules without this step and
        // leaves the channels with the host.
        UnmountChannels();
        FreeLists();
    });
}

HRESULT TPlugin::ClearChannels()
{
    return SafeCall([&] {
        RequireInit();
        std::lock_guard lock(*FSettingsSync);
        // Each assigned module ends up with kChCount null entries, not an empty vector. UpdateXML
        // skips only modules with an empty vector, so these are still saved, with Channel elements
        // that hold no values.
        for (TQOBModule* module : *ModuleList)
            module->Channels.assign(kChCount, nullptr);
    });
}

HRESULT TPlugin::ShowSetup(intptr_t parentWindow, com::WordBool* ok)
{
    return SafeCall([&] {
        RequireInit();
        if (!platform::HostApplicationPresent())
            throw com::EComError(com::E_FAIL, "no host application");
        // At most one window exists; a second call replaces the first one.
        HideSetup();
        auto* form = new TSetupForm(platform::WidgetOfHandle(parentWindow), this);
        FForm = form;
        form->show();
        FormHooks = form;
        form->Initialize();
        if (ok)
            *ok = com::WordTrue;
    });
}

HRESULT TPlugin::HideSetup()
{
    return SafeCall([&] {
        RequireInit();
        if (!FForm)
            return;
        // The hooks point into the form, so they are cleared before it is deleted; otherwise a
        // poll could call into a dead object.
        FormHooks = nullptr;
        FForm->hide();
        // Takes the form out of the host's window before it is deleted.
        FForm->setParent(nullptr);
        delete FForm;
        FForm = nullptr;
    });
}

HRESULT TPlugin::ResizeSetup(int32_t width, int32_t height)
{
    return SafeCall([&] {
        RequireInit();
        if (FForm)
            FForm->resize(width, height);
    });
}

HRESULT TPlugin::Get_Used(com::WordBool* used)
{
    return SafeCall([&] {
        if (!used)
            throw com::EComError(com::E_POINTER);
        *used = com::ToWordBool(FUsed);
    });
}

HRESULT TPlugin::Set_Used(com::WordBool used)
{
    // Any non-zero value counts as true. The destructor deactivates the port only when this flag
    // is set.
    FUsed = used != 0;
    return com::S_OK;
}

HRESULT TPlugin::GetInterfaceVersion(int32_t* version)
{
    return SafeCall([&] {
        if (!version)
            throw com::EComError(com::E_POINTER);
        *version = kInterfaceVersion;
    });
}

HRESULT TPlugin::Get_ModuleLists(std::string* text)
{
    return SafeCall([&] {
        RequireInit();
        if (!text)
            throw com::EComError(com::E_POINTER);
        // The text is built aside and assigned at the end, so a failure on the way leaves the
        // caller's string as it was.
        std::lock_guard lock(*FSettingsSync);
        std::string lines;
        for (const TModuleList* list : {ModuleList.get(), UnassignedList.get()})
            for (const TQOBModule* m : *list) {
                // Holds the fixed part of a line, for example "assigned: 5 serial 1234 X rates 3/0
                // format 0A ranges". snprintf cuts anything longer than 159 characters; the range
                // names are appended to the string and are not limited by it.
                char head[160];
                std::snprintf(head, sizeof head, "%s: %d serial %d %s%s rates %u/%u format %02X ranges",
                              list->IsAssignedList() ? "assigned" : "unassigned", m->CANAddress, m->SerialNumber,
                              m->ModuleName.c_str(), m->IsEmpty() ? " placeholder" : "",
                              unsigned(m->SampleRateCode), unsigned(m->SampleRateCode3), unsigned(m->DataFormat));
                lines += head;
                for (size_t i = 0; i < m->RangeName.size(); ++i)
                    lines += (i ? ", " : " ") + m->RangeName[i];
                lines += "\n";
            }
        *text = lines;
    });
}

HRESULT TPlugin::SetCANPort(int32_t portIndex)
{
    return SafeCall([&] {
        RequireInit();
        FPortIndex = portIndex;
        // Cleared before the lookup, so that a failure or a bad index leaves no port selected
        // instead of the previous one.
        FPort = nullptr;
        if (portIndex == -1 || !FApp)
            return;
        com::ComPtr<host::ICANPorts> ports;
        com::Check(FApp->Get_CANPorts(ports.Put()), "IApp.Get_CANPorts");
        int32_t count = 0;
        if (ports)
            com::Check(ports->Get_Count(&count), "ICANPorts.Count");
        // When the host gives no port collection, count is still 0 and this returns before ports
        // is dereferenced. An index out of range still counts as success, but HavePort will then
        // refuse.
        if (portIndex < 0 || portIndex >= count)
            return;
        com::Check(ports->Get_Item(portIndex, FPort.Put()), "ICANPorts.Item");
        ActivatePort();
    });
}

HRESULT TPlugin::Reserved44(const Variant&, com::WordBool* answer)
{
    if (answer)
        *answer = com::WordFalse;
    return com::S_OK;
}

HRESULT TPlugin::OnEvent(int32_t eventId, const Variant& param, Variant* result)
{
    return SafeCall([&] {
        switch (eventId) {
        // 108 updates the setup and 121 only checks it. Both take the document, the node and the
        // write flag as elements 0 to 2.
        case 108:
        case 121: {
            RequireInit();
            auto document = ElementAs<dom::IDOMDocument>(param, 0);
            auto node = ElementAs<dom::IDOMNode>(param, 1);
            const bool write = param.Element(2).AsBoolean();
            if (eventId == 108 && !FVantsoftVersion.empty()) {
                // Fetched as the host hands them; they have no use here.
                (void)param.Element(3);
                (void)param.Element(4);
            }
            // A failed update reaches the host as false in the result variant, not as a failing
            // HRESULT.
            const bool answer = UpdateXMLRaw(eventId == 108, write, document.Get(), node.Get());
            if (result)
                *result = Variant(answer);
            break;
        }
        case 124:
            if (result)
                *result = Variant(ReplayMode);
            break;
        case 126:
            // Besides being kept, a non-empty version makes event 108 fetch two further elements.
            FVantsoftVersion = param.AsString();
            break;
        case 128:
            if (result)
                *result = Variant(kMissingModulesText);
            break;
        // Unknown events succeed and leave the result untouched.
        default:
            break;
        }
    });
}

// ---- the factory ------------------------------------------------------------

namespace {

com::IUnknown* Create()
{
    try {
        // Detach hands the reference to the caller. The class has several interface bases, so the
        // cast through IPlugin4 settles which one supplies the IUnknown pointer.
        return static_cast<host::IPlugin4*>(com::MakeObject<TPlugin>().Detach());
    } catch (...) {
        // No exception may cross the plug-in boundary; the host sees a null pointer instead.
        return nullptr;
    }
}

}  // namespace

HRESULT UpdateRegistry(bool registering, plugins::RegistryAccess& registry)
{
    return SafeCall([&] {
        if (!registering) {
            plugins::UnregisterServerClass(registry, kClassId);
            registry.DeleteKey(plugins::kLocalMachine, kRegistryKey);
            return;
        }
        // The address of Create lies inside this library, which is how LibraryPathOf can find the
        // file to register.
        plugins::RegisterServerClass(registry, kClassId, "Plugin",
                                     plugins::LibraryPathOf(reinterpret_cast<const void*>(&Create)), "Apartment");
        const auto root = plugins::kLocalMachine;
        registry.CreateKey(root, kRegistryKey);
        registry.WriteString(root, kRegistryKey, "GUID", kClassId);
        registry.WriteString(root, kRegistryKey, "Name", "KELD3_D");
        registry.WriteString(root, kRegistryKey, "Version", "2.1.446.00");
        registry.WriteString(root, kRegistryKey, "Description", "KELD3_D CAN plugin");
        registry.WriteString(root, kRegistryKey, "Vendor", "Vantsoft/Vantelis");
        registry.WriteInteger(root, kRegistryKey, "Vantsoft version", 1);
        registry.WriteInteger(root, kRegistryKey, "TLB", 7);
        registry.WriteBool(root, kRegistryKey, "CAN", true);
    });
}

namespace {
// Multi-instance: every creation request makes a new object.
const plugins::OrvanPluginEntry kEntry = {
    plugins::kPluginAbiVersion, kClassId, "Plugin", "Apartment", &Create, &UpdateRegistry, &plugins::CanUnloadNow,
};
}  // namespace

}  // namespace keld

// C linkage keeps the exported name unmangled, so it can be looked up by name. The entry is a
// constant with static storage, which the caller must not free.
extern "C" ORVAN_PLUGIN_EXPORT const plugins::OrvanPluginEntry* orvan_plugin_entry() { return &keld::kEntry; }
