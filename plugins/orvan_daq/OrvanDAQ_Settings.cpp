// The plug-in's settings in the host's setup document: the general options
// and one record per board under Devices/Device[@Config="OrvanDaq"], the
// load that chooses the network address and scans the boards, and the
// channel-count records the host asks for.
//
// The document comes from the host and may hold any text: every value is
// read through the typed readers with its default, counts are clamped to
// the board's channels, and the direction letters index only the board's
// own digital lines.

#include <algorithm>
#include <array>
#include <string_view>

#include "BoardReader.h"
#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "SyncOptions.h"

using com::EComError;
using com::Variant;

namespace orvan {

namespace {

constexpr const char* kDevices = "Devices";
constexpr const char* kDevice = "Device";
constexpr const char* kConfig = "Config";
constexpr const char* kOrvanConfig = "OrvanDaq";
constexpr const char* kCard = "Card";

// std::clamp needs a lower bound that is not above the upper one, so a negative count is raised to
// 0 first. With 8 channels a stored 12 becomes 8 and -3 becomes 0.
int32_t Clamp(int32_t value, int32_t count) { return std::clamp(value, int32_t{0}, std::max(count, int32_t{0})); }

// One synchronisation option as a child of SyncOptions: a text with its
// default, or a flag (default false) or a number (default 0).
struct TSyncField {
    std::string_view Name;
    // Each row sets exactly one of the three member pointers, and ExchangeSyncOptions chooses the
    // element's type by the one that is not null.
    std::string TOrvanSyncOptions::*Text = nullptr;
    const char* TextDefault = "";
    bool TOrvanSyncOptions::*Flag = nullptr;
    double TOrvanSyncOptions::*Number = nullptr;
};
constexpr TSyncField Text(std::string_view name, std::string TOrvanSyncOptions::*member, const char* def)
{
    return {name, member, def, nullptr, nullptr};
}
constexpr TSyncField Flag(std::string_view name, bool TOrvanSyncOptions::*member) { return {name, nullptr, "", member, nullptr}; }
constexpr TSyncField Number(std::string_view name, double TOrvanSyncOptions::*member)
{
    return {name, nullptr, "", nullptr, member};
}

using TOpts = TOrvanSyncOptions;
// In the order they are written.
constexpr TSyncField kSyncFields[] = {
    Text("SyncInSignal", &TOpts::SyncInSignal, "System"),
    Flag("SyncInCLCValid", &TOpts::SyncInCLCValid),
    Number("SyncInCLCValue", &TOpts::SyncInCLCValue),
    Flag("SyncInStartDelayValid", &TOpts::SyncInStartDelayValid),
    Number("SyncInStartDelayValue", &TOpts::SyncInStartDelayValue),
    Flag("SyncInFallingEdgeValid", &TOpts::SyncInFallingEdgeValid),
    Flag("SyncInFallingEdgeValue", &TOpts::SyncInFallingEdgeValue),
    Text("SyncOutSignal", &TOpts::SyncOutSignal, "Disable"),
    Flag("SyncOutFreqValid", &TOpts::SyncOutFreqValid),
    Number("SyncOutFreqValue", &TOpts::SyncOutFreqValue),
    Text("AUXOutSignal", &TOpts::AUXOutSignal, "Disable"),
    Flag("AUXOutFreqValid", &TOpts::AUXOutFreqValid),
    Number("AUXOutFreqValue", &TOpts::AUXOutFreqValue),
    Flag("AUXOutContOutValid", &TOpts::AUXOutContOutValid),
    Flag("AUXOutContOutValue", &TOpts::AUXOutContOutValue),
};
constexpr size_t kSyncFieldCount = std::size(kSyncFields);
// The names are derived from the table, so position i of a search result belongs to row i. A new
// row in kSyncFields needs no second list.
constexpr auto kSyncNames = [] {
    std::array<std::string_view, kSyncFieldCount> names{};
    for (size_t i = 0; i < kSyncFieldCount; ++i)
        names[i] = kSyncFields[i].Name;
    return names;
}();

// The synchronisation options as the children of SyncOptions, both ways;
// reading finds all the elements in one walk.
void ExchangeSyncOptions(TXMLSetup& s, const NodePtr& n, TOrvanSyncOptions& o)
{
    if (s.Write) {
        for (const TSyncField& f : kSyncFields) {
            const std::string name(f.Name);
            if (f.Text)
                s.WriteString(n, name, o.*f.Text, f.TextDefault);
            else if (f.Flag)
                s.WriteBoolean(n, name, o.*f.Flag, false);
            else
                s.WriteDouble(n, name, o.*f.Number, 0);
        }
        return;
    }
    NodePtr found[kSyncFieldCount];
    s.FindNodes(n, kSyncNames, found);
    for (size_t i = 0; i < kSyncFieldCount; ++i) {
        const TSyncField& f = kSyncFields[i];
        if (f.Text)
            s.ReadValue(found[i], o.*f.Text, f.TextDefault);
        else if (f.Flag)
            s.ReadValue(found[i], o.*f.Flag, false);
        else
            s.ReadValue(found[i], o.*f.Number, 0);
    }
}

// The elements of a record that loading reads, in the order they are written.
enum TCardRead {
    crSamplingLim,
    crSyncOptions,
    crBoardSpec,
    crBoardEnabled,
    crEnabledAIChannels,
    crAIResolution,
    crEnabledCNTChannels,
    crEnabledDIChannels,
    crDIOConfiguration,
    crCount
};
// The order must follow TCardRead, because ReadCardRecord picks the elements by those constants. A
// name left out would still compile and leave an empty one at the end.
constexpr std::string_view kCardReads[crCount] = {"SamplingLim",         "SyncOptions",        "BoardSpec",
                                                  "BoardEnabled",        "EnabledAIChannels",  "AIResolution",
                                                  "EnabledCNTChannels",  "EnabledDIChannels",  "DIOConfiguration"};
// ReadCardRecord uses positions 0, 1 and 2 of this list directly, so a change of order here must
// be made there too.
constexpr std::string_view kSpecReads[] = {"ReceiverDynamic", "GGA_UpdateRate", "UseAI0AsCAN"};

void WriteCalStamp(TXMLSetup& s, const NodePtr& n, const TCalProps& stamp)
{
    s.WriteString(n, "Date", stamp.Date, "");
    s.WriteString(n, "Time", stamp.Time, "");
    s.WriteString(n, "BaseBoardTemp", stamp.BaseBoardTemp, "");
    s.WriteString(n, "ConPanelTemp", stamp.ConPanelTemp, "");
}

// Position k of the text belongs to digital line k, and ReadCardRecord applies the letters by the
// same position. The text covers all DICount lines, not just the DIInputCount ones.
std::string DirectionLetters(const TBoard& b)
{
    std::string letters;
    for (int32_t k = 0; k < b.DICount(); ++k)
        letters += b.DI(k)->DirectionLetter();
    return letters;
}

bool IsCard(const NodePtr& node) { return TXMLSetup::IsElementNode(node) && SameTextCI(node->NodeName(), kCard); }

}  // namespace

// A Card element of the plug-in's element with its name and serial number.
struct TSettingsRecord {
    NodePtr Node;
    std::string Name, Serial;
    // Both must agree, so two boards of the same name are told apart by their serial numbers.
    bool Matches(const TBoard& b) const { return SameTextCI(Name, b.BoardName) && SameTextCI(Serial, b.SerialNumber); }
};

namespace {

// The records in document order, each name and serial number read once.
std::vector<TSettingsRecord> Records(TXMLSetup& s, const NodePtr& device)
{
    // Without a device element the list is empty. The order matters for duplicates: UpdateSettings
    // takes the first record that matches a board.
    std::vector<TSettingsRecord> records;
    for (NodePtr child = device ? device->FirstChild() : nullptr; child; child = child->NextSibling())
        if (IsCard(child)) {
            TSettingsRecord& r = records.emplace_back();
            r.Node = child;
            s.ReadString(child, "BoardName", r.Name, "");
            s.ReadString(child, "SerialNumber", r.Serial, "");
        }
    return records;
}

// Interface p of a message's parameter; none for an empty value.
template <class T>
com::ComPtr<T> ParamInterface(const Variant& value)
{
    // An empty parameter is not an error here: it gives null, and the caller decides whether it
    // can go on. An object without the wanted interface throws instead.
    if (value.IsEmpty())
        return nullptr;
    com::ComPtr<com::IUnknown> unknown = value.AsInterface();
    if (!unknown)
        return nullptr;
    com::ComPtr<T> p = com::QueryAs<T>(unknown.Get());
    if (!p)
        throw EComError(com::E_INVALIDARG, "the setup message's parameter is not a document node");
    return p;
}

}  // namespace

// These are the same numbers as the cases in SetupMessage, so a new message has to be added in
// both places.
bool IsSetupMessage(int32_t messageId)
{
    return messageId == 0 || messageId == 1 || (messageId >= 70 && messageId <= 72);
}

// Message 0 accepts a missing or short array, since both its document and its node are optional.
// The other messages need four elements and a document, and throw without them.
void TOrvanDAQ::SetupMessage(int32_t messageId, const Variant& param)
{
    com::ComPtr<dom::IDOMDocument> document;
    NodePtr node;
    bool write = false;
    int32_t updateType = 2;
    if (messageId == 0) {
        // A message 0 without a document scans the boards and loads no settings.
        if (param.IsArray() && param.Length() > 0)
            document = ParamInterface<dom::IDOMDocument>(param.Element(0));
        if (param.IsArray() && param.Length() > 1)
            node = ParamInterface<dom::IDOMNode>(param.Element(1));
        if (!document) {
            LoadSetup(nullptr, nullptr);
            return;
        }
    } else {
        if (!param.IsArray() || param.Length() < 4)
            throw EComError(com::E_INVALIDARG, "the setup message needs [document, node, Write, UpdateType]");
        document = ParamInterface<dom::IDOMDocument>(param.Element(0));
        node = ParamInterface<dom::IDOMNode>(param.Element(1));
        write = param.Element(2).AsBoolean();
        updateType = param.Element(3).AsInteger();
        if (!document)
            throw EComError(com::E_INVALIDARG, "the setup message holds no document");
    }
    // This wrapper lives only for the call. Write must be set before the dispatch, because
    // UpdateSettings and WriteChannelCounts decide by it whether to act.
    TXMLSetup setup(TXMLSetup::Lenient);
    setup.CreateXmlDocument(document.Get());
    setup.Write = write;
    setup.UpdateType = updateType;
    switch (messageId) {
    case 0: LoadSetup(&setup, node); break;
    case 1: WriteAIChannelInfo(setup, node); break;
    case 70: UpdateSettings(setup, node, updateType); break;
    case 71: WriteDIChannelInfo(setup, node); break;
    case 72: WriteCNTChannelInfo(setup, node); break;
    default: break;
    }
}

// The order of the steps matters: the address is chosen first, the scan uses it, then the boards
// are enabled and their roles detected. The settings come last, because their records are matched
// against the boards found.
void TOrvanDAQ::LoadSetup(TXMLSetup* setup, const NodePtr&)
{
    if (!loaded_)
        return;
    // Every later scan reloads the settings of the boards it finds from
    // this document (none: a scan loads no settings).
    settingsDoc_.reset();
    if (setup && setup->DOMDoc) {
        // A separate wrapper is made because the one from SetupMessage ends with that call, while
        // ApplyStoredSettings needs the document later.
        settingsDoc_ = std::make_unique<TXMLSetup>(TXMLSetup::Lenient);
        settingsDoc_->CreateXmlDocument(setup->DOMDoc.Get());
    }
    const NodePtr devices = setup ? setup->FindNode(setup->StartNode, kDevices) : nullptr;

    // An address the plug-in already holds is kept for the scan; the
    // settings load afterwards takes the document's.
    if (localIP_.empty()) {
        // ReadNetworkSetup changes nothing when the plug-in's element is missing. Clearing the
        // mask here keeps an old one from staying beside an empty address.
        netMask_.clear();
        if (setup && devices)
            ReadNetworkSetup(*setup, devices);
        bool taken = false;
        // Noted before the loop, because the loop itself can fill localIP_. A stored address is
        // accepted only if an interface has it with the same mask; otherwise no other adapter is
        // tried.
        const bool stored = !localIP_.empty();
        for (int32_t i = 0; netInterfaces_ && !taken && i < netInterfaces_->Count(); ++i) {
            const TNetInterface& nic = *netInterfaces_->Item(i);
            for (int32_t a = 0; !taken && a < nic.AddressCount(); ++a) {
                const TInterfaceAddress& address = *nic.Address(a);
                if (stored) {
                    taken = address.Address == localIP_ && address.Mask == netMask_;
                } else if (address.Address.find('.') != std::string::npos && nic.IsOwnAdapter()) {
                    // With nothing stored, the first address with a dot in its text on an own
                    // adapter wins, which passes over plain IPv6 texts. Setting taken ends both
                    // loops.
                    localIP_ = address.Address;
                    netMask_ = address.Mask;
                    taken = true;
                }
            }
        }
        // Also reached when there is no interface list. The scan then gets an empty address and
        // mask, and the next load chooses again unless the settings have supplied an address
        // meanwhile.
        if (!taken) {
            localIP_.clear();
            netMask_.clear();
        }
    }
    TInterfaceAddress chosen;
    chosen.IPv4 = true;
    chosen.Address = localIP_;
    chosen.Mask = netMask_;
    InitORVANDevices(&chosen);
    if (!setup) {
        // No settings to load: the timing boards are brought up as they
        // stand (the GPS board list, every used board's routing, the time).
        if (boardsFound_)
            hardware_.UpdateTimingDevices();
        return;
    }

    if (boardsFound_) {
        // This first pass finds a board's record by its Index attribute, and a board without one
        // counts as enabled. UpdateSettings below sets the flag again, from the record with the
        // board's name and serial number.
        const NodePtr device = setup->FindIndexNode(devices, kDevice, kConfig, kOrvanConfig);
        for (int32_t i = 0; i < boards_.Count(); ++i) {
            const NodePtr card = setup->FindIndexNode(device, kCard, "Index", std::to_string(i));
            bool enabled = true;
            setup->ReadBoolean(card, "BoardEnabled", enabled, true);
            boards_.Boards(i)->SetEnabled(enabled);
            boards_.AddUsed(boards_.Boards(i));
        }
    }
    ChangeUsedBoardList();
    boards_.DetectMasters();
    UpdateSettings(*setup, devices, 255);
}

void TOrvanDAQ::ReadNetworkSetup(TXMLSetup& setup, const NodePtr& node)
{
    const NodePtr device = setup.FindIndexNode(node, kDevice, kConfig, kOrvanConfig);
    if (!device)
        return;
    setup.ReadString(device, "NetworkAdaptor", localIP_, "");
    setup.ReadString(device, "NetworkSubnet", netMask_, "");
}

// Reads again from the document kept by the last LoadSetup; after a load without a document it
// does nothing.
void TOrvanDAQ::ApplyStoredSettings()
{
    if (settingsDoc_ && settingsDoc_->DOMDoc)
        UpdateSettings(*settingsDoc_, settingsDoc_->FindNode(settingsDoc_->StartNode, kDevices), 255);
}

// Mode 255 forces reading, mode 2 follows setup.Write, and in other modes only writing has an
// effect: mode 1 with Write false changes nothing.
void TOrvanDAQ::UpdateSettings(TXMLSetup& setup, const NodePtr& node, int32_t mode)
{
    // The object belongs to the caller, so its direction is remembered here and put back after a
    // forced read.
    const bool direction = setup.Write;
    if (mode == 255)
        setup.Write = false;
    else if (setup.Write && !node)
        return;
    if (setup.Write || mode == 2 || mode == 255) {
        setup.WriteDefault = true;
        NodePtr device = setup.FindIndexNode(node, kDevice, kConfig, kOrvanConfig);
        // Only writing creates the element. When reading finds none, the record list is empty and
        // each board is read without a record.
        if (!device && setup.Write)
            device = setup.CreateIndexNode(node, kDevice, kConfig, kOrvanConfig, false);
        ExchangeGeneralOptions(setup, device);
        std::vector<TSettingsRecord> records = Records(setup, device);
        // Runs before the boards are matched, and only for writing, so loading removes no record
        // from the document.
        if (setup.Write)
            RemoveStaleRecords(device, records);
        const bool search = setup.SearchForExistingNodes;
        for (int32_t i = 0; i < boards_.Count(); ++i) {
            TBoard& b = *boards_.Boards(i);
            // Without a match the card stays null: writing then creates a record, while reading
            // still calls ReadCardRecord, so that the board gets its defaults.
            const auto record = std::find_if(records.begin(), records.end(), [&b](const TSettingsRecord& r) { return r.Matches(b); });
            NodePtr card = record == records.end() ? nullptr : record->Node;
            if (setup.Write) {
                // A new record has no element to look for.
                const bool created = !card;
                if (created)
                    card = setup.CreateNode(device, kCard, true);
                setup.SearchForExistingNodes = search && !created;
                WriteCardRecord(setup, card, b);
                setup.SearchForExistingNodes = search;
                if (created) {
                    // Adding can move the list's storage, so the iterator record must not be used
                    // from here on; the next board searches afresh. A later board with the same
                    // name and serial number would find this element.
                    TSettingsRecord& r = records.emplace_back();
                    r.Node = card;
                    r.Name = b.BoardName;
                    r.Serial = b.SerialNumber;
                }
            } else {
                ReadCardRecord(setup, card, b);
            }
        }
        if (!setup.Write) {
            // The roles once every board's options are repaired: the
            // detection inside the loop ran before the last board's repair.
            boards_.DetectMasters();
            hardware_.UpdateTimingDevices();
        }
    }
    // Put back before the test below. A run with mode 255 on an object set to writing therefore
    // skips ChangeUsedBoardList, and one set to reading runs it.
    if (mode == 255)
        setup.Write = direction;
    if (!setup.Write && (mode == 2 || mode == 255))
        ChangeUsedBoardList();
}

void TOrvanDAQ::ExchangeGeneralOptions(TXMLSetup& s, const NodePtr& device)
{
    if (s.Write)
        s.WriteString(device, "DriverVersion", deviceInfo_, "");
    // The logging and debug switches are reached through functions, so they pass through local
    // copies and are set only after reading. Writing leaves them as they are.
    bool logging = TDaqLogger::Logging();
    s.UpdateBoolean(device, "Logging", logging, false);
    bool debug = TDaqDbgWriter::Debug();
    s.UpdateBoolean(device, "DebugOut", debug, false);
    s.UpdateString(device, "SlaveExtClk", slaveExtClk_, "False");
    s.UpdateBoolean(device, "MountsTimeChannel", hardware_.MountsTimeChannel, false);
    s.UpdateBoolean(device, "TimeChannelUsesTSYear", hardware_.TimeChannelUsesTSYear, false);
    s.UpdateBoolean(device, "TimesourceYearToVantSoft", hardware_.TimesourceYearToVantSoft, false);
    s.UpdateBoolean(device, "AAFFilters", aliasFree_, true);
    s.UpdateString(device, "NetworkAdaptor", localIP_, "");
    s.UpdateString(device, "NetworkSubnet", netMask_, "");
    s.UpdateInteger(device, "setupScreenBufferTime", setupBufferSeconds_, 10);
    if (!s.Write) {
        TDaqLogger::SetLogging(logging);
        TDaqDbgWriter::SetDebug(debug);
    }
}

// Takes a record out of both the document and the list, so the two stay in step. With records A/1
// and B/2 and only board A/1 present, B/2 goes; with no boards at all, every record goes.
void TOrvanDAQ::RemoveStaleRecords(const NodePtr& device, std::vector<TSettingsRecord>& records)
{
    std::erase_if(records, [&](const TSettingsRecord& r) {
        for (int32_t i = 0; i < boards_.Count(); ++i)
            if (r.Matches(*boards_.Boards(i)))
                return false;
        device->RemoveChild(r.Node.Get());
        return true;
    });
}

void TOrvanDAQ::WriteCardRecord(TXMLSetup& s, const NodePtr& card, TBoard& b)
{
    // The pairs hold pointers to the board's own strings. Of these elements only BoardName and
    // SerialNumber are read back, by Records, to match the record with its board.
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"BoardName", &b.BoardName},
                                      {"SerialNumber", &b.SerialNumber}, {"ModelNumber", &b.ModelNumber},
                                      {"BoardAssembly", &b.BoardAssembly}, {"BoardRevision", &b.BoardRevision},
                                      {"ConnectorPanel", &b.ConnectorPanel}, {"FWRevision", &b.FWRevision}})
        s.WriteString(card, name, *value, "");
    s.WriteDouble(card, "SamplingMax", b.SampleRates.ProgMax, 0);
    s.WriteDouble(card, "SamplingMin", b.SampleRates.ProgMin, 0);
    s.WriteDouble(card, "SamplingLim", b.SampleRates.Limit, 0);
    s.WriteString(card, "SamplingRes", b.SampleRates.ProgRes, "");
    ExchangeSyncOptions(s, s.CreateNode(card, "SyncOptions", false), b.SyncOptions);
    const NodePtr spec = s.CreateNode(card, "BoardSpec", false);
    s.WriteString(spec, "ReceiverDynamic", b.ReceiverDynamic, "");
    s.WriteString(spec, "GGA_UpdateRate", b.GGA_UpdateRate, "");
    // True only if channel 0 exists, is able to serve as CAN and is used that way. A board without
    // analog inputs is written as false.
    const TAIProps* ai0 = b.AICount() > 0 ? b.AI(0) : nullptr;
    s.WriteBoolean(spec, "UseAI0AsCAN", ai0 && ai0->CANCapable && ai0->UsedAsCAN, false);
    const NodePtr baseCal = s.CreateNode(card, "BaseCal", false);
    WriteCalStamp(s, baseCal, b.BaseCal);
    s.WriteString(baseCal, "UserName", b.UserName, "");
    s.WriteString(baseCal, "UserLocation", b.UserLocation, "");
    s.WriteString(baseCal, "CertificateNumber", b.CertificateNumber, "");
    WriteCalStamp(s, s.CreateNode(card, "SelfCal", false), b.SelfCal);
    s.WriteBoolean(card, "BoardEnabled", b.BoardEnabled, true);
    s.WriteInteger(card, "AIChannels", b.AICount(), 0);
    s.WriteInteger(card, "EnabledAIChannels", b.EnabledAIChannels, 0);
    // A board without analog inputs is written with 16, as in WriteAIChannelInfo.
    s.WriteInteger(card, "AIResolution", b.AICount() > 0 ? b.AIResolutions.SelectedResolution() : 16, 0);
    s.WriteInteger(card, "CNTChannels", b.CNTCount(), 0);
    s.WriteInteger(card, "EnabledCNTChannels", b.EnabledCNTChannels, 0);
    s.WriteInteger(card, "DIChannels", b.DIInputCount(), 0);
    s.WriteInteger(card, "EnabledDIChannels", b.EnabledDIChannels, 0);
    s.WriteString(card, "DIOConfiguration", DirectionLetters(b), "");
}

void TOrvanDAQ::ReadCardRecord(TXMLSetup& s, const NodePtr& card, TBoard& b)
{
    // Reading changes no element: all of them are found first, in one walk.
    NodePtr e[crCount];
    s.FindNodes(card, kCardReads, e);
    bool enabled = true;
    s.ReadValue(e[crBoardEnabled], enabled, true);
    b.SetEnabled(enabled);
    // Without a stored limit the board's own ProgMax becomes the limit.
    s.ReadValue(e[crSamplingLim], b.SampleRates.Limit, b.SampleRates.ProgMax);
    // If the whole element is missing, the board keeps its present options. If it is there but
    // incomplete, the missing children are read with the defaults of kSyncFields.
    if (e[crSyncOptions])
        ExchangeSyncOptions(s, e[crSyncOptions], b.SyncOptions);
    if (const NodePtr& spec = e[crBoardSpec]) {
        NodePtr values[std::size(kSpecReads)];
        s.FindNodes(spec, kSpecReads, values);
        s.ReadValue(values[0], b.ReceiverDynamic, "");
        s.ReadValue(values[1], b.GGA_UpdateRate, "");
        bool can = false;
        s.ReadValue(values[2], can, false);
        if (b.AICount() > 0)
            b.AI(0)->UsedAsCAN = can;
    }
    // Options the board does not offer (an edited document, another board
    // model under the same name) fall back to its first allowed choice.
    boards_.DetectMasters();
    ValidateSyncOptions(b);
    int32_t value = 0;
    if (b.AICount() > 0) {
        s.ReadValue(e[crEnabledAIChannels], value, b.AICount());
        b.EnabledAIChannels = Clamp(value, b.AICount());
        // The default is the present resolution, and a number that is not offered leaves the
        // selection alone. With 16 and 24 in the list, 24 selects index 1 and 20 changes nothing.
        s.ReadValue(e[crAIResolution], value, b.AIResolutions.SelectedResolution());
        for (int32_t i = 0; i < b.AIResolutions.Count(); ++i)
            if (b.AIResolutions.Items[static_cast<size_t>(i)].Resolution == value) {
                b.AIResolutions.Selected = i;
                break;
            }
    }
    if (b.CNTCount() > 0) {
        s.ReadValue(e[crEnabledCNTChannels], value, b.ChannelCNTCount());
        b.EnabledCNTChannels = Clamp(value, b.CNTCount());
    }
    if (b.DIInputCount() > 0) {
        // The default is the count the board has now, so a missing element keeps it within the
        // clamp. For analog channels the default is the full channel count instead.
        s.ReadValue(e[crEnabledDIChannels], value, b.EnabledDIChannels);
        b.EnabledDIChannels = Clamp(value, b.DIInputCount());
    }
    std::string letters;
    s.ReadValue(e[crDIOConfiguration], letters, "");
    for (int32_t k = 0; k < b.DICount() && static_cast<size_t>(k) < letters.size(); ++k) {
        const char c = letters[static_cast<size_t>(k)];
        if (c == 'D')
            b.DI(k)->OutputEnabled = false;
        else if (c == 'E')
            b.DI(k)->OutputEnabled = true;
    }
}

// The common frame of the three count messages: write gets the Card element with Index i together
// with board i. Records are found by position here, not by name and serial number.
void TOrvanDAQ::WriteChannelCounts(TXMLSetup& s, const NodePtr& node,
                                   const std::function<void(const NodePtr&, const TBoard&)>& write)
{
    if (!s.Write)
        return;
    // A count of 0 leaves no element (and removes one stored before).
    const bool writeDefault = s.WriteDefault;
    s.WriteDefault = false;
    for (int32_t i = 0; i < boards_.Count(); ++i)
        write(s.CreateIndexNode(node, kCard, "Index", std::to_string(i), false), *boards_.Boards(i));
    s.WriteDefault = writeDefault;
}

// A board without analog inputs gets no AIChannels element but still an AIResolution of 16,
// because 16 differs from the default 0.
void TOrvanDAQ::WriteAIChannelInfo(TXMLSetup& setup, const NodePtr& node)
{
    WriteChannelCounts(setup, node, [&setup](const NodePtr& card, const TBoard& b) {
        setup.WriteInteger(card, "AIChannels", b.AICount(), 0);
        setup.WriteInteger(card, "AIResolution", b.AICount() > 0 ? b.AIResolutions.SelectedResolution() : 16, 0);
    });
}

// Writes CNTCount, the bound to which ReadCardRecord clamps EnabledCNTChannels, and not
// ChannelCNTCount, the default used there.
void TOrvanDAQ::WriteCNTChannelInfo(TXMLSetup& setup, const NodePtr& node)
{
    WriteChannelCounts(setup, node,
                       [&setup](const NodePtr& card, const TBoard& b) { setup.WriteInteger(card, "CNTChannels", b.CNTCount(), 0); });
}

// Writes DIInputCount, the bound for EnabledDIChannels, which is not the DICount that sets the
// length of DIOConfiguration.
void TOrvanDAQ::WriteDIChannelInfo(TXMLSetup& setup, const NodePtr& node)
{
    WriteChannelCounts(setup, node, [&setup](const NodePtr& card, const TBoard& b) {
        setup.WriteInteger(card, "DIChannels", b.DIInputCount(), 0);
    });
}

}  // namespace orvan
