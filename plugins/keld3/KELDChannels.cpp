// TPlugin between the host and the bus: the host channels of the assigned
// modules, the sample rates, and the setup and acquisition polls.

#include <algorithm>
#include <cmath>
#include <limits>

#include "KELDImpl.h"

namespace keld {

using com::Check;
using com::HRESULT;
using com::SafeCall;
using com::Variant;

namespace {

// Host colours (0x00BBGGRR; the last two are system colours 2 and 15).
constexpr uint32_t kPalette[64] = {
    0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0xFF0000, 0x808000, 0x008080, 0x008000, 0xFF8080, 0xFF80FF,
    0x80FF00, 0xFFFF80, 0xD6DAD6, 0x81ABB1, 0xCF63C7, 0x65CD92, 0x43E7EF, 0x5ED5D5, 0x953AC9, 0xF19A9C,
    0xAFE6A6, 0xA0ADEB, 0x55CAB9, 0x13E6E6, 0x10CBCB, 0xEA738A, 0x2E04EE, 0x4D5ED2, 0x9F9FA2, 0xC67362,
    0xC67362, 0xAA027C, 0xAA027C, 0xBDFFED, 0xFFFFFF, 0x5E0DE3, 0x8F8D61, 0x21E4AA, 0x2C49D3, 0xBC05B3,
    0x2E03BE, 0x93FDF0, 0x026458, 0xBC4151, 0x40A293, 0x656569, 0xB37015, 0x02DBCB, 0x21FEF3, 0x40B09A,
    0x8CFFDF, 0x9A8BFE, 0x716F4D, 0x5B49FE, 0x33079A, 0x01DA3D, 0x020DD2, 0x74852E, 0x3F41A0, 0x727070,
    0x00FFFF, 0xC0C0C0, 0xFF000002, 0xFF00000F,
};

// Ends the port's read bracket on every way out of a poll.
class ReadBracket {
public:
    // When Check throws on a failed BeginRead, the object was never built, so no EndRead follows.
    // The port is only borrowed and must outlive the bracket.
    explicit ReadBracket(host::ICANPort* port) : port_(port) { Check(port_->BeginRead(), "ICANPort.BeginRead"); }
    // The result is dropped because this may run during an exception and must not throw another.
    ~ReadBracket() { (void)port_->EndRead(); }
    ReadBracket(const ReadBracket&) = delete;
    ReadBracket& operator=(const ReadBracket&) = delete;

private:
    host::ICANPort* port_;
};

struct Received {
    double timestamp = 0;
    uint32_t id = 0;
    std::array<uint8_t, 8> bytes{};
    bool valid = false;
};

Received Read(host::ICANPort* port)
{
    Received r;
    uint32_t lo = 0, hi = 0;
    com::WordBool valid = 0;
    Check(port->ReadMessage(&r.timestamp, &r.id, &lo, &hi, &valid), "ICANPort.ReadMessage");
    // lo holds bytes 0 to 3 and hi bytes 4 to 7, lowest first: lo = 0x44332211 gives 0x11, 0x22,
    // 0x33, 0x44, and byte 5 comes from hi >> 8.
    for (size_t b = 0; b < 8; ++b)
        r.bytes[b] = static_cast<uint8_t>((b < 4 ? lo : hi) >> (8 * (b % 4)));
    r.valid = valid != 0;
    return r;
}

// Reads the frames waiting at the start (count), inside the port's read
// bracket, and hands each valid one with its decoded identifier to handle.
template <class Handle>
void ForEachFrame(host::ICANPort* port, Handle&& handle)
{
    // The count is fixed before the loop, so a frame that arrives meanwhile waits for the next
    // poll and a busy bus cannot hold the poll here. An invalid frame still uses up one of the
    // counted reads.
    int32_t count = 0;
    Check(port->Get_MessageCount(&count), "ICANPort.Get_MessageCount");
    ReadBracket bracket(port);
    for (int32_t n = 0; n < count; ++n) {
        const Received r = Read(port);
        if (!r.valid)
            continue;
        TCANIdent ident;
        DecodeArbID(r.id, ident);
        handle(r, ident);
    }
}

}  // namespace

// An address gets eight neighbouring colours, and address 8 starts again at the first: channel 2
// at address 1 takes entry 10, 0x80FF00. The unsigned remainder keeps the index inside the table
// even for a negative address, since -8 becomes 56.
int32_t KeldPaletteColor(int channel, int32_t address)
{
    return static_cast<int32_t>(kPalette[static_cast<uint32_t>(channel + 8 * address) % 64u]);
}

// Walks from the application to item 8 of its groups anew at each call, so callers fetch the group
// once and pass it on. If the item lacks the interface, it throws instead of returning an empty
// pointer.
com::ComPtr<host::IAsyncGroup> TPlugin::AsyncGroup()
{
    com::ComPtr<host::IData> data;
    Check(FApp->Get_Data(data.Put()), "IApp.Get_Data");
    com::ComPtr<host::IChannelGroups> groups;
    Check(data->Get_Groups(groups.Put()), "IData.Get_Groups");
    com::ComPtr<com::IUnknown> item;
    Check(groups->Get_Item(8, item.Put()), "IChannelGroups.Item(8)");
    auto group = com::QueryAs<host::IAsyncGroup>(item.Get());
    if (!group)
        throw com::EComError(com::E_NOINTERFACE, "the host's group 8 offers no IAsyncGroup");
    return group;
}

// Empties channel whatever the host answers. Detach gives up the smart pointer's reference, and it
// is released here only if the host refused the deletion and left raw set; releasing it after a
// success too would drop it twice.
void TPlugin::DeleteChannel(host::IAsyncGroup* group, com::ComPtr<host::IChannel>& channel)
{
    if (!channel)
        return;
    host::IChannel* raw = channel.Detach();
    if (com::Failed(group->DeleteChannel(&raw)) && raw)
        raw->Release();
}

// Finds a key that no module of either list and no entry of reserved holds, normally one above the
// highest: 0, 1 and 3 give 4. It takes no lock itself; MountChannels calls it with FSettingsSync
// held.
int32_t TPlugin::NextModuleChID(const std::vector<int32_t>& reserved) const
{
    std::vector<int32_t> taken;
    for (int32_t key : reserved)
        if (key >= 0 && key <= kMaxModuleChID)
            taken.push_back(key);
    for (TModuleList* list : {ModuleList.get(), UnassignedList.get()})
        for (TQOBModule* module : *list)
            if (module->FModuleChID >= 0 && module->FModuleChID <= kMaxModuleChID)
                taken.push_back(module->FModuleChID);
    if (taken.empty())
        return 0;
    std::sort(taken.begin(), taken.end());
    if (taken.back() < kMaxModuleChID)
        return taken.back() + 1;
    // The last key is held: the lowest key nobody holds, so that a module
    // is never left without one while almost every key is free.
    int32_t next = 0;
    // The keys are sorted, so the first one above next marks a gap: with 0, 1, 3 and the last key,
    // next reaches 2, and 3 > 2 returns it. A key held twice is below next the second time and is
    // passed over.
    for (int32_t key : taken) {
        if (key > next)
            return next;
        if (key == next)
            ++next;
    }
    return -1;  // every key from 0 to the last is held
}

// Compares by pointer over both lists, so the module's own entry does not count.
bool TPlugin::ModuleChIDTaken(const TQOBModule* module) const
{
    for (TModuleList* list : {ModuleList.get(), UnassignedList.get()})
        for (TQOBModule* other : *list)
            if (other != module && other->FModuleChID == module->FModuleChID)
                return true;
    return false;
}

// Can run again after each change of the lists: modules keep their key and existing channels, and
// only the differences are created or deleted. Callers may already hold FSettingsSync, as
// HandleReply does, because the mutex is recursive.
void TPlugin::MountChannels(bool apply)
{
    std::lock_guard lock(*FSettingsSync);
    auto group = AsyncGroup();
    for (TQOBModule* m : *ModuleList) {
        // The key is stored at once, so the search for the next module in this loop already counts
        // it as taken.
        if (m->FModuleChID < 0)
            m->FModuleChID = NextModuleChID();
        if (m->FModuleChID < 0) {
            // No key left: the module gets no host channels rather than
            // channels under a key another module holds.
            LogToHost(FApp.Get(), "no module key left for the module at address " + std::to_string(m->CANAddress) +
                                      "; its channels are not created");
            continue;
        }
        // The device has the one-part key {module key}, each channel the two-part key {module key,
        // index}; the number before the array is its length.
        Check(group->NameDevice(kClassId, 1, Variant(std::vector<int32_t>{m->FModuleChID}),
                                m->ModuleName + " " + std::to_string(m->CANAddress)),
              "IAsyncGroup.NameDevice");
        m->Channels.resize(kChCount);
        for (size_t i = 0; i < static_cast<size_t>(kChCount); ++i) {
            com::ComPtr<host::IChannel>& ch = m->Channels[i];
            // These settings go only to a new channel, so a name, colour or used flag changed
            // later in the host survives the next mount. The colour stays that of the address at
            // creation.
            if (!ch) {
                Check(group->CreateChannel(kClassId, 2,
                                           Variant(std::vector<int32_t>{m->FModuleChID, static_cast<int32_t>(i)}),
                                           ch.Put()),
                      "IAsyncGroup.CreateChannel");
                if (!ch)
                    throw com::EComError(com::E_POINTER, "IAsyncGroup.CreateChannel gave no channel");
                Check(ch->Set_KindCode(5), "IChannel.KindCode");
                Check(ch->Set_Async(com::WordTrue), "IChannel.Async");
                Check(ch->Set_Unit(m->Unit_[i]), "IChannel.Unit");
                Check(ch->Set_Name("Channel " + std::to_string(i)), "IChannel.Name");
                Check(ch->Set_Used(com::WordFalse), "IChannel.Used");
                Check(ch->Set_Stored(com::WordTrue), "IChannel.Stored");
                Check(ch->Set_Color(KeldPaletteColor(static_cast<int>(i), m->CANAddress)), "IChannel.Color");
                Check(ch->Set_Measurement(""), "IChannel.Measurement");
                Check(ch->Set_PresetValue(100.0f), "IChannel.PresetValue");
                Check(ch->Set_UserScaleMin(-std::numeric_limits<float>::infinity()), "IChannel.UserScaleMin");
                Check(ch->Set_UserScaleMax(std::numeric_limits<float>::infinity()), "IChannel.UserScaleMax");
                Check(ch->Set_FirstX(9999.0), "IChannel.FirstX");
                Check(ch->Set_SecondX(9999.0), "IChannel.SecondX");
            }
            // Runs for existing channels too, so that a changed range reaches the host at the next
            // mount. Without IChannelEx the range is left out.
            if (auto ex = com::QueryAs<host::IChannelEx>(ch.Get())) {
                Check(ex->Set_PresetFlag(0), "IChannelEx.PresetFlag");
                Check(ex->Set_InputMin(m->MinValue[i]), "IChannelEx.InputMin");
                Check(ex->Set_InputMax(m->MaxValue[i]), "IChannelEx.InputMax");
            }
        }
    }
    // The vector keeps its size with empty pointers and the module keeps its key, so a return to
    // ModuleList creates the channels again under the same key.
    for (TQOBModule* m : *UnassignedList)
        for (auto& ch : m->Channels)
            DeleteChannel(group.Get(), ch);
    for (auto& ch : ModuleList->RemovedChannels)
        DeleteChannel(group.Get(), ch);
    ModuleList->RemovedChannels.clear();
    // Comes last, so that the creations and deletions above are applied together.
    if (apply) {
        com::ComPtr<host::IData> data;
        Check(FApp->Get_Data(data.Put()), "IApp.Get_Data");
        Check(data->ApplyChannels(), "IData.ApplyChannels");
    }
}

// The flag any looks at the size of the vectors, so if no channels were ever mounted the host is
// not asked for its group.
void TPlugin::UnmountChannels()
{
    if (!ModuleList || !FApp)
        return;
    std::lock_guard lock(*FSettingsSync);
    bool any = false;
    for (TQOBModule* m : *ModuleList)
        any = any || !m->Channels.empty();
    if (!any)
        return;
    auto group = AsyncGroup();
    for (TQOBModule* m : *ModuleList)
        for (auto& ch : m->Channels)
            DeleteChannel(group.Get(), ch);
}

// Returns whether the assigned modules already had the wanted settings before the call. With
// checkOnly they stay untouched; otherwise all of them, not just the differing ones, are set and
// sent their settings.
bool TPlugin::SetSampleRate(bool checkOnly)
{
    std::lock_guard lock(*FSettingsSync);
    bool result = true;
    TQOBModule* master = nullptr;
    // In a synchronized setup the first module that is no placeholder sends the sync identifier.
    // With FSampleRateCode 12 it gets min(12, 10) = 10 and the others 1; with placeholders alone,
    // all get 1.
    if (FIsSynchronized)
        for (TQOBModule* m : *ModuleList)
            if (!m->FIsEmpty) {
                master = m;
                break;
            }
    for (TQOBModule* m : *ModuleList) {
        // A code of 0 becomes 10 here even with checkOnly, once there is an assigned module.
        if (FSampleRateCode == 0)
            FSampleRateCode = 10;
        if (FSampleRateCode3 == 0)
            FSampleRateCode3 = 10;
        bool sync = false;
        uint8_t rate = FSampleRateCode, rate3 = FSampleRateCode3;
        if (FIsSynchronized) {
            if (m == master) {
                sync = true;
                rate = std::min<uint8_t>(rate, 10);
                rate3 = std::min<uint8_t>(rate3, 10);
            } else {
                rate = rate3 = 1;
            }
        }
        if (m->SendsSyncIdent() != sync || m->SampleRateCode != rate || m->SampleRateCode3 != rate3)
            result = false;
        if (!checkOnly) {
            m->SetSendsSyncIdent(sync);
            m->SampleRateCode = rate;
            m->SampleRateCode3 = rate3;
            if (FPort)
                m->SendSmlRateAndDataFormatMsg(FPort.Get(), m->ModuleType);
        }
    }
    // Code 0 marks a module as unassigned: HandleReply moves an assigned module that reports it to
    // UnassignedList.
    if (!checkOnly)
        for (TQOBModule* m : *UnassignedList) {
            m->SampleRateCode = 0;
            if (FPort)
                m->SendSmlRateAndDataFormatMsg(FPort.Get(), 2);
        }
    return result;
}

void TPlugin::RefreshForm()
{
    if (FormHooks)
        FormHooks->RefreshSettings();
}

void TPlugin::NameModuleDevices()
{
    auto group = AsyncGroup();
    for (TQOBModule* m : *ModuleList)
        Check(group->NameDevice(kClassId, 1, Variant(std::vector<int32_t>{m->FModuleChID}),
                                "[" + std::to_string(m->CANAddress) + "] " + m->ModuleName),
              "IAsyncGroup.NameDevice");
}

// Uses FPort without a test, so the port must be open; the polls check HavePort first. The answer
// carries the same type in its byte 0.
void TPlugin::Request(uint32_t id, uint8_t type)
{
    const uint8_t bytes[1] = {type};
    WriteFrame(FPort.Get(), id, bytes, 1);
}

// Gives the module's identity to the first placeholder at its address that FillEmpty accepts. On
// success module has left its list, so callers go on with the returned placeholder; null means
// that none took it.
TQOBModule* TPlugin::FillEmptySlot(TQOBModule* module)
{
    // Only a module still unassigned can hand its identity to a placeholder;
    // an assigned one would leave two entries of one serial number.
    if (UnassignedList->IndexOf(module) < 0)
        return nullptr;
    for (TQOBModule* p : *ModuleList) {
        if (!p->FIsEmpty || p->CANAddress != module->CANAddress)
            continue;
        if (ModuleList->FillEmpty(p, module, FPort.Get())) {
            UnassignedList->RemoveModule(module);
            ModuleList->SortByAddress();
            return p;
        }
    }
    return nullptr;
}

// Drives the setup query of a module, each answer asking for the next: types 0, 1, 3, then 4 for
// arbId and again for arbId + 1. Progress lives only in the module entries, so a lost frame stops
// the chain until another type 0 arrives. During acquisition an assigned module is looked up for
// type 0 alone, so its later answers do not change it.
void TPlugin::HandleReply(uint32_t arbId, const TCANIdent& ident, const std::array<uint8_t, 8>& bytes,
                          bool acquisition)
{
    // Replies come only from a module's configuration identifier: the
    // broadcast (an echoed scan request) and sync frames are none.
    if (ident.IsData || ident.Kind != kKindSerial)
        return;
    const auto serial = static_cast<int32_t>(ident.Ident);
    std::lock_guard lock(*FSettingsSync);
    TQOBModule* m = acquisition ? nullptr : ModuleList->FindModule(serial);
    TModuleList* list = m ? ModuleList.get() : UnassignedList.get();
    if (!m)
        m = UnassignedList->FindModule(serial);
    switch (bytes[0]) {
    case 0: {
        if (acquisition && !m && ModuleList->FindModule(serial)) {
            m = ModuleList->FindModule(serial);
            list = ModuleList.get();
        }
        if (m) {
            if (!acquisition)
                m->AliveTimer = 0;
            list->UpdateSettings(static_cast<int32_t>(arbId), serial, bytes);
        } else {
            // A serial number found in neither list goes to ModuleList only in a new setup outside
            // acquisition.
            list = (FIsNewSetup && !acquisition) ? ModuleList.get() : UnassignedList.get();
            list->UpdateSettings(static_cast<int32_t>(arbId), serial, bytes);
        }
        Request(arbId, 1);
        break;
    }
    case 1: {
        if (!m)
            return;
        // Must come before the test for code 0 below, which reads the value just received.
        const bool changed = list->UpdateSmplRateAndDataFormat(serial, bytes);
        if (changed && FormHooks && !acquisition) {
            FormHooks->RefreshSettings();
            for (TQOBModule* assigned : *ModuleList)
                if (assigned->ModuleInfo == 2 || assigned->ModuleInfo == 3)
                    FormHooks->EnableRateSelector(assigned->ModuleInfo);
        }
        if (list == ModuleList.get() && m->SampleRateCode == 0) {
            ModuleList->Extract(m);
            UnassignedList->Add(m);
        }
        Request(arbId, 3);
        break;
    }
    case 3:
        if (!m)
            return;
        list->UpdateAvailableRangeCodes(serial, bytes);
        Request(arbId, 4);
        break;
    case 4: {
        if (m)
            list->UpdateSelectedRangeCode(serial, bytes, ident.ChBit);
        if (m && list == ModuleList.get() && !m->FInitialized) {
            // Taken over only until FInitialized is set. Code 1 is passed over because
            // SetSampleRate gives it to the followers in a synchronized setup, so it does not tell
            // the chosen rate.
            if (FSampleRateCode == 0 && m->SampleRateCode > 1) {
                FSampleRateCode = m->SampleRateCode;
                FIsSynchronized = ModuleList->IsSynchronized();
                RefreshForm();
            }
            if (FSampleRateCode3 == 0 && m->SampleRateCode3 > 1) {
                FSampleRateCode3 = m->SampleRateCode3;
                FIsSynchronized = ModuleList->IsSynchronized();
                RefreshForm();
            }
        }
        // The first half asks for the second; only the answer with ChBit set goes on to complete
        // the module.
        if (!ident.ChBit) {
            Request(arbId + 1, 4);
            break;
        }
        if (!m)
            return;
        m->RefreshVariables();
        if (!m->FInitialized) {
            // From here m may have left its list. Setup goes on with the returned placeholder,
            // while acquisition looks the serial number up again and marks the module only if it
            // is now assigned.
            TQOBModule* meant = FillEmptySlot(m);
            if (acquisition) {
                (void)meant;
                if (TQOBModule* assigned = ModuleList->FindModule(serial))
                    assigned->FInitialized = true;
            } else {
                (meant ? meant : m)->FInitialized = true;
            }
        }
        if (!acquisition)
            MountChannels(true);
        break;
    }
    default:
        break;
    }
}

HRESULT TPlugin::ProcessSetupMessages()
{
    return SafeCall([&] {
        RequireInit();
        if (FPortIndex == -1 || !HavePort())
            return;
        int32_t errors = 0, received = 0;
        Check(FPort->Get_ErrorCount(&errors), "ICANPort.Get_ErrorCount");
        Check(FPort->Get_RxCount(&received), "ICANPort.Get_RxCount");
        if (FormHooks)
            FormHooks->MsgCounter(received, errors);
        ForEachFrame(FPort.Get(), [&](const Received& r, const TCANIdent& ident) {
            if (ident.Kind == kKindSync || ident.Kind == kKindForeign)
                return;
            if (!ident.IsData) {
                HandleReply(r.id, ident, r.bytes, false);
                return;
            }
            // Locked for one frame at a time, so that painting can get in between two frames.
            std::lock_guard lock(*FSettingsSync);
            TQOBModule* m = ModuleList->FindModuleData(ident.Ident);
            if (!m)
                return;
            m->AliveTimer = 0;
            if (!m->FInitialized)
                return;
            m->ReadData(r.bytes, ident.ChBit);
            // A data frame carries four channels, 4 to 7 with ChBit and 0 to 3 without. The size
            // test below covers a module whose channels are not mounted yet.
            const size_t first = ident.ChBit ? 4 : 0;
            for (size_t k = first; k < first + 4 && k < m->Channels.size(); ++k)
                if (m->Channels[k])
                    Check(m->Channels[k]->AddAsyncSingleSample(static_cast<float>(m->SetupValues[k]), r.timestamp),
                          "IChannel.AddAsyncSingleSample");
        });
        // The first call only compares, so settings go out on the bus only when a module differs.
        if (!SetSampleRate(true) && FSampleRateCode != 0)
            SetSampleRate(false);
        if (FormHooks)
            FormHooks->Invalidate();
    });
}

HRESULT TPlugin::ProcessAcqMessages()
{
    return SafeCall([&] {
        RequireInit();
        if (FPortIndex == -1 || !HavePort())
            return;
        // Once true it stays true until PrepareAcquisition looks again, and scans and the handling
        // of replies stop.
        if (!FAcqFoundAll) {
            std::lock_guard lock(*FSettingsSync);
            FAcqFoundAll = std::none_of(ModuleList->begin(), ModuleList->end(),
                                        [](const TQOBModule* m) { return m->FIsEmpty; });
        }
        // PrepareAcquisition starts the counter at 50, so the first poll scans at once; after that
        // a scan follows every 51 polls while a placeholder is left.
        if (!FAcqFoundAll && ++FAcqFoundCounter > 50) {
            FAcqFoundCounter = 0;
            SendScanRequest(FPort.Get());
        }
        ForEachFrame(FPort.Get(), [&](const Received& r, const TCANIdent& ident) {
            if (ident.Kind == kKindSync) {
                // This time stamps the data up to the next sync frame, so that the modules'
                // samples share one instant.
                if (FIsSynchronized)
                    FSyncTimestamp = r.timestamp;
                return;
            }
            if (!ident.IsData) {
                if (!FAcqFoundAll)
                    HandleReply(r.id, ident, r.bytes, true);
                return;
            }
            std::lock_guard lock(*FSettingsSync);
            TQOBModule* m = ModuleList->FindModuleData(ident.Ident);
            if (!m || !m->FInitialized)
                return;
            m->ReadData(r.bytes, ident.ChBit);
            // Before the first sync frame there is no common time: the values are kept in the
            // module but not passed to the host.
            if (FIsSynchronized && !(FSyncTimestamp > -1.0))
                return;
            const double stamp = FIsSynchronized ? FSyncTimestamp : r.timestamp;
            const size_t first = ident.ChBit ? 4 : 0;
            for (size_t k = first; k < first + 4 && k < m->Channels.size(); ++k) {
                if (!m->Channels[k])
                    continue;
                // Unlike the setup poll, this one feeds only channels marked as used.
                com::WordBool used = com::WordFalse;
                Check(m->Channels[k]->Get_Used(&used), "IChannel.Used");
                if (used)
                    Check(m->Channels[k]->AddAsyncSingleSample(static_cast<float>(m->SetupValues[k]), stamp),
                          "IChannel.AddAsyncSingleSample");
            }
        });
        if (FormHooks)
            FormHooks->Invalidate();
    });
}

// Resets what ProcessAcqMessages relies on; otherwise a new measurement would stamp its first
// samples with the last sync time of the one before.
HRESULT TPlugin::PrepareAcquisition(const Variant&)
{
    return SafeCall([&] {
        RequireInit();
        std::lock_guard lock(*FSettingsSync);
        NameModuleDevices();
        FAcqFoundCounter = 50;
        FAcqFoundAll = std::none_of(ModuleList->begin(), ModuleList->end(),
                                    [](const TQOBModule* m) { return m->FIsEmpty; });
        FIsSynchronized = ModuleList->IsSynchronized();
        FSyncTimestamp = -1.0;
    });
}

}  // namespace keld
