/*
 * Fills a TBoard from its XML property document and answers questions about the result.
 * ReadProperties drives the reading in a fixed order: identity, location, features, acquisition
 * limits, then the details of the single channels, each step using what earlier ones stored in the
 * board. A board whose name marks it as unsupported is read again from a small generated document,
 * so that it ends up with an identity but no channels. The remaining methods work on the filled
 * lists: they count and look up channels, work out block sizes and dividers, and clear the state
 * of a run while leaving capabilities and settings in place.
 */
#include "OrvanBoard.h"

#include <strings.h>

#include <cerrno>
#include <charconv>
#include <unordered_map>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "BoardReader.h"
#include "Orvan_UtilsUnit.h"

namespace orvan {

namespace {


// rfind with start position 0 can match only at the very beginning, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The child's "Channels" count of feature element name of node.
int32_t Channels(BoardReader& xml, const NodePtr& node, const std::string& name)
{
    return ChildInt(xml, xml.FindNode(node, name), "Channels", 0);
}

// A size text with its "Unit" attribute, in bytes.
int32_t SizeInBytes(BoardReader& xml, const NodePtr& parent, const std::string& name, double defValue)
{
    const NodePtr node = xml.FindNode(parent, name);
    // The value and its unit come from the same element; a missing unit counts as kBytes, which is
    // also the unit of defValue.
    const double value = ChildDouble(xml, parent, name, defValue);
    const double bytes = std::round(value * UnitFactor(xml.ReadNodePropStr(node, "Unit", "kBytes"), "Bytes"));
    // The test is written as a negation so that NaN, which fails every comparison, also gives 0.
    // Negative sizes and sizes beyond int32_t give 0 as well, which keeps the cast below defined.
    if (!(bytes >= 0) || bytes > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(bytes);
}

constexpr const char* kTimeSources[] = {"Disable", "Irig", "GPS", "System", "PPS"};
constexpr const char* kIrigOptions[] = {"CodeA_AC", "CodeA_DC", "CodeA_TTL", "CodeB_AC", "CodeB_DC", "CodeB_TTL"};

// Exact, case-sensitive match; N is deduced from the array, so a list can grow without a separate
// count.
template <size_t N>
bool OneOf(const std::string& text, const char* const (&items)[N])
{
    for (const char* item : items)
        if (text == item)
            return true;
    return false;
}

}  // namespace

// ---- capability records ----------------------------------------------------

void TChnResolution::Clear()
{
    // Selected goes back to 0 although no entry is left; the range checks of the Selected...
    // getters turn that into 0 bits.
    Items.clear();
    Selected = Default = 0;
}

// Without makeDefault the selection stays where it is. After Clear that is index 0, so the first
// entry added is the selected one until an entry marked as default arrives.
void TChnResolution::Add(int32_t resolution, int32_t sampleWidth, bool makeDefault)
{
    Items.push_back({resolution, sampleWidth});
    if (makeDefault)
        Selected = Default = Count() - 1;
}

int32_t TChnResolution::SelectedResolution() const
{
    return Selected >= 0 && Selected < Count() ? Items[static_cast<size_t>(Selected)].Resolution : 0;
}

int32_t TChnResolution::SelectedSampleWidth() const
{
    return Selected >= 0 && Selected < Count() ? Items[static_cast<size_t>(Selected)].SampleWidth : 0;
}

// Limit is left alone: it is the user's setting and not something the document describes.
void TSampleRate::Clear()
{
    Rates.clear();
    Selected = Default = 0;
    ProgMin = ProgMax = 0;
    ProgRes.clear();
}

void TSampleRate::Add(double rate, bool makeDefault)
{
    Rates.push_back(rate);
    if (makeDefault)
        Selected = Default = Count() - 1;
}

void TStringListDefault::Clear()
{
    Items.clear();
    DefaultIndex = 0;
}

// Returns the first exact match or -1; the comparison is case-sensitive.
int32_t TStringListDefault::IndexOf(const std::string& text) const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == text)
            return static_cast<int32_t>(i);
    return -1;
}

// An index outside the list gives an empty text, so a default read from a document may be stored
// unchecked.
std::string TStringListDefault::DefaultText() const
{
    return DefaultIndex >= 0 && DefaultIndex < static_cast<int32_t>(Items.size())
               ? Items[static_cast<size_t>(DefaultIndex)]
               : std::string();
}

// ---- TBoard ----------------------------------------------------------------

TBoard::TBoard() = default;
TBoard::~TBoard() = default;

// Returns false as soon as a required section is missing, and what was read up to then stays in
// the board. Channels are appended to the lists, so the method expects a board whose lists are
// still empty. Target must be set beforehand, because the channels' own targets are built from it.
bool TBoard::ReadProperties(TXMLSetup& xml)
{
    if (!xml.DOMDoc)
        return false;
    const NodePtr root(xml.DOMDoc->DocumentElement().Get());
    if (!root)
        return false;
    // A document without the attribute keeps the BoardID set before. It has to be known before
    // SystemInfo is read, where it stands in for a missing slot number.
    const int32_t id = xml.ReadNodePropInt(root, "BoardID", BoardID);
    BoardID = static_cast<uint8_t>(id);
    auto loaded = std::make_unique<BoardReader>(xml);
    if (!ReadBoardInfo(*loaded, loaded->FindNode(root, "BoardInfo")) ||
        !ReadSystemInfo(*loaded, loaded->FindNode(root, "SystemInfo")))
        return false;
    // The order of these locals matters: they are destroyed in reverse, so the start node and the
    // reader go before the substitute document they refer to.
    std::unique_ptr<TXMLSetup> substitute;
    BoardReader* document = loaded.get();
    std::unique_ptr<BoardReader> substituteReader;
    NodePtr start = root;
    // BoardName is known only after ReadBoardInfo, so the decision falls here. The values just
    // read are the source of the substitute document, which is why SystemInfo is read before the
    // switch too.
    if (!IsSupportedBoard()) {
        // The reader was built on xml, so it is destroyed before xml closes its document.
        loaded.reset();
        start = nullptr;
        xml.CloseDocument();
        substitute = BuildSubstituteDocument();
        substituteReader = std::make_unique<BoardReader>(*substitute);
        document = substituteReader.get();
        start = NodePtr(substitute->DOMDoc->DocumentElement().Get());
        // This second pass sets the board's name to the generic one. Fields the substitute does
        // not carry, such as the calibration stamps and the PCI location, keep the values of the
        // first pass.
        if (!ReadBoardInfo(*document, document->FindNode(start, "BoardInfo")) ||
            !ReadSystemInfo(*document, document->FindNode(start, "SystemInfo")))
            return false;
        // A board that can never be enabled does not start enabled either.
        BoardEnabled = false;
    }
    // The channel readers use the resolution, time base and rates read before them.
    if (!ReadBoardFeatures(*document, document->FindNode(start, "BoardFeatures")) ||
        !ReadAcquisitionProperties(*document, document->FindNode(start, "AcquisitionProperties")) ||
        !ReadChannelProperties(*document, document->FindNode(start, "ChannelProperties")))
        return false;
    // Comes last because it needs the final serial number, ChassisId and SlotNo, and the second
    // pass above would overwrite an earlier change.
    MakeSerialUnique();
    return true;
}

bool TBoard::ReadBoardInfo(BoardReader& xml, const NodePtr& node)
{
    if (!node)
        return false;
    BoardName = ChildText(xml, node, "BoardName");
    SerialNumber = ChildText(xml, node, "SerialNumber");
    ModelNumber = ChildText(xml, node, "ModelNumber");
    BoardAssembly = ChildText(xml, node, "BoardAssembly");
    BoardRevision = ChildText(xml, node, "BoardRevision");
    ConnectorPanel = ChildText(xml, node, "ConnectorPanel");
    FWRevision = ChildText(xml, node, "FWRevision");
    if (const NodePtr base = xml.FindNode(node, "BaseBoard")) {
        // Fills the four fields that both calibrations share; the user, location and certificate
        // are read for BaseCal alone.
        const auto stamp = [&](const NodePtr& n, TCalProps& cal) {
            cal.Date = ChildText(xml, n, "Date");
            cal.Time = ChildText(xml, n, "Time");
            cal.BaseBoardTemp = ChildText(xml, n, "BaseBoardTemp");
            cal.ConPanelTemp = ChildText(xml, n, "ConPanelTemp");
        };
        if (const NodePtr cal = xml.FindNode(base, "BaseCal")) {
            stamp(cal, BaseCal);
            UserName = ChildText(xml, cal, "UserName");
            UserLocation = ChildText(xml, cal, "UserLocation");
            CertificateNumber = ChildText(xml, cal, "CertificateNumber");
        }
        if (const NodePtr cal = xml.FindNode(base, "SelfCal"))
            stamp(cal, SelfCal);
    }
    return true;
}

bool TBoard::ReadSystemInfo(BoardReader& xml, const NodePtr& node)
{
    if (!node)
        return false;
    SlotNo = ChildInt(xml, node, "SlotNo", 0);
    // Slot 0 stands for "not given", so the board's ID takes its place. The star-hub comparison
    // below already uses the replaced number.
    if (SlotNo == 0)
        SlotNo = BoardID;
    if (const NodePtr enclosure = xml.FindNode(node, "EnclosureInfo")) {
        EnclosureName = ChildText(xml, enclosure, "Name");
        ChassisId = xml.ReadNodePropInt(enclosure, "ChassisId", -1);
        // The flag is only ever set here. It marks a candidate: ReadAcquisitionProperties takes it
        // back when the acquisition properties hold no Timing element.
        if (ChildInt(xml, enclosure, "StarHubSlot", 0) == SlotNo)
            StarHubBoard = true;
        SyncIO = SameTextCI(ChildText(xml, enclosure, "Sync"), "SYNC I/O");
        SyncOptions.SyncIOCapable = SyncIO;
    }
    if (const NodePtr pci = xml.FindNode(node, "PCIInfo")) {
        BusNo = ChildText(xml, pci, "BusNo");
        DevNo = ChildText(xml, pci, "DevNo");
    }
    return true;
}

// Creates the channel objects and the board-wide lists; what each channel can do is filled in
// later by ReadChannelProperties. ChnNoStart is required even when it is empty, which is why the
// substitute document contains an empty one.
bool TBoard::ReadBoardFeatures(BoardReader& xml, const NodePtr& node)
{
    if (!node)
        return false;
    const NodePtr numbering = xml.FindNode(node, "ChnNoStart");
    if (!numbering)
        return false;

    const NodePtr ai = xml.FindNode(node, "AI");
    const int32_t aiCount = ChildInt(xml, ai, "Channels", 0);
    for (int32_t i = 0; i < aiCount; ++i) {
        auto channel = std::make_unique<TAIProps>();
        channel->BoardID = BoardID;
        channel->Index = i;
        channel->Name = "AI" + std::to_string(i);
        // Target is copied into the text now, so changing the board's Target later does not reach
        // its channels.
        channel->Target = Target + "/" + channel->Name;
        AIList.push_back(std::move(channel));
    }
    EnabledAIChannels = AICount();
    if (const NodePtr resolution = xml.FindNode(ai, "Resolution")) {
        const bool dLV = BoardName.find("ORVAN-3100-dLV") != std::string::npos ||
                         BoardName.find("ORVAN-5202-dLV") != std::string::npos;
        const int32_t count = xml.ReadNodePropInt(resolution, "Count", 0);
        const int32_t def = xml.ReadNodePropInt(resolution, "Default", 0);
        for (int32_t n = 0; n < count; ++n) {
            const int32_t bits = ChildInt(xml, resolution, Id(n), 0);
            // For a dLV board only the 32-bit entries count, and they are recorded as 24 bits in a
            // 32-bit sample. With the entries 16 and 32 and default 1, the list gets the single
            // entry (24, 32) at index 0. Add marks the entry it has just appended, so the default
            // remains right although the positions have shifted.
            if (bits <= 0 || (dLV && bits != 32))
                continue;
            if (dLV)
                AIResolutions.Add(24, 32, n == def);
            else
                AIResolutions.Add(bits, bits, n == def);
        }
    }

    // Channel counters go into CNTList before board counters. With two CNT and one BoardCNT, the
    // board counter is CNT(2) but has Index 0 and the name BoardCNT0.
    ReadCounters(xml, xml.FindNode(node, "CNT"), false);
    ReadCounters(xml, xml.FindNode(node, "BoardCNT"), true);

    const NodePtr discret = xml.FindNode(node, "Discret");
    const int32_t lines = ChildInt(xml, discret, "DIO", 0) + ChildInt(xml, discret, "DI", 0);
    for (int32_t i = 0; i < lines; ++i) {
        auto line = std::make_unique<TDiscretProps>();
        line->BoardID = BoardID;
        line->Index = i;
        line->Name = "Discret" + std::to_string(i);
        line->Target = Target + "/" + line->Name;
        DIList.push_back(std::move(line));
    }
    // A first value; ReadChannelProperties counts again once the lines' capabilities are known.
    EnabledDIChannels = DIInputCount();

    CANChannelCount = Channels(xml, node, "CAN");
    HasAsyncPorts = (xml.FindNode(node, "CAN") && CANChannelCount > 0) ||
                    (xml.FindNode(node, "UART") && Channels(xml, node, "UART") > 0);
    // Has to follow the creation of all channels, since it walks the finished lists.
    ReadChannelNumbering(xml, numbering);
    return true;
}

void TBoard::ReadCounters(BoardReader& xml, const NodePtr& node, bool boardCounters)
{
    const int32_t count = ChildInt(xml, node, "Channels", 0);
    const std::string prefix = boardCounters ? "BoardCNT" : "CNT";
    for (int32_t i = 0; i < count; ++i) {
        auto counter = std::make_unique<TCNTProps>();
        counter->BoardID = BoardID;
        counter->Index = i;
        counter->IsBoardCounter = boardCounters;
        counter->Name = prefix + std::to_string(i);
        counter->Target = Target + "/" + counter->Name;
        CNTList.push_back(std::move(counter));
    }
    // Counts the whole list, so after the second call it covers both kinds of counter.
    EnabledCNTChannels = CNTCount();
    const int32_t resolution = ChildInt(xml, node, "Resolution", 0);
    // Both kinds share CNTResolutions and CNTTimeBase. The last element that states a resolution
    // supplies the selected entry and the time base, and one without a resolution leaves the
    // earlier values.
    if (resolution > 0) {
        CNTResolutions.Add(resolution, resolution, true);
        const NodePtr timeBase = xml.FindNode(node, "TimeBase");
        const std::string unit = xml.ReadNodePropStr(timeBase, "Unit", "");
        CNTTimeBase = ChildDouble(xml, node, "TimeBase", 0) * UnitFactor(unit, "Hz");
    }
}

void TBoard::ReadChannelNumbering(BoardReader& xml, const NodePtr& node)
{
    // The numbers shown to the user start at 1 unless the document says otherwise: with AI at 1,
    // AI0 gets Number 1, and with AI at 9 it gets 9.
    const int32_t ai = ChildInt(xml, node, "AI", 1);
    const int32_t cnt = ChildInt(xml, node, "CNT", 1);
    const int32_t discret = ChildInt(xml, node, "Discret", 1);
    for (auto& channel : AIList)
        channel->Number = ai + channel->Index;
    // Counters and board counters are numbered each from CNT.
    for (auto& counter : CNTList)
        counter->Number = cnt + counter->Index;
    for (auto& line : DIList)
        line->Number = discret + line->Index;
}

bool TBoard::ReadAcquisitionProperties(BoardReader& xml, const NodePtr& node)
{
    if (!node)
        return false;
    const auto selectable = [&](const std::string& name) {
        // A signal counts as selectable from two sources upwards; with one source there is nothing
        // to choose.
        return xml.ReadNodePropInt(xml.FindNode(xml.FindNode(node, name), "Source"), "Count", 0) > 1;
    };
    ExtSync00 = ExtSync10 = IrigIO = false;
    AuxSource = selectable("AUX");
    ExtSync00 = selectable("ExtSync00");
    ExtSync10 = selectable("ExtSync10");
    SyncOptions.ExtSync10Capable = ExtSync10;
    IrigIO = selectable("IRIG_IO");
    ReadIntSigDividers(xml, node);

    const NodePtr acq = xml.FindNode(node, "AcqProp");
    // A board without AcqProp is still usable. It keeps the rates, sizes and delays it had, which
    // is the path the substitute document takes.
    if (!acq)
        return true;
    // A matching slot is not enough for the star-hub role: the Timing element must be there too,
    // or the flag set by ReadSystemInfo is withdrawn.
    if (StarHubBoard) {
        if (const NodePtr timing = xml.FindNode(acq, "Timing"))
            ReadTiming(xml, timing);
        else
            StarHubBoard = false;
    }

    if (const NodePtr rates = xml.FindNode(acq, "SampleRate")) {
        const double factor = UnitFactor(xml.ReadNodePropStr(rates, "Unit", "Hz"), "Hz");
        const int32_t count = xml.ReadNodePropInt(rates, "Count", 0);
        const int32_t def = xml.ReadNodePropInt(rates, "Default", 0);
        for (int32_t n = 0; n < count; ++n) {
            // Rates are converted to Hz while reading, and entries that are missing or not
            // positive are skipped. As Add marks the entry just appended, a skipped entry in front
            // of the default does no harm.
            const double rate = ChildDouble(xml, rates, Id(n), 0) * factor;
            if (rate > 0)
                SampleRates.Add(rate, n == def);
        }
        // The first and last rates serve as limits when the document names none; the check is
        // needed because front() and back() are undefined on an empty list.
        if (SampleRates.Count() > 0) {
            SampleRates.ProgMin = xml.ReadNodePropDouble(rates, "ProgMin", SampleRates.Rates.front());
            SampleRates.ProgMax = xml.ReadNodePropDouble(rates, "ProgMax", SampleRates.Rates.back());
            SampleRates.ProgRes = xml.ReadNodePropStr(rates, "ProgRes", "");
        }
    }

    MaxBufferSize = SizeInBytes(xml, node, "MaxBufferSize", 10240);
    MaxBlockSize = SizeInBytes(xml, node, "MaxBlockSize", 2048);

    OverSamplingOn = false;
    if (const NodePtr over = xml.FindNode(acq, "OverSampling")) {
        // A missing default reads as -1 and leaves oversampling off. Otherwise the text of the
        // default entry decides, and any text but "Off" turns it on.
        const int32_t def = xml.ReadNodePropInt(over, "Default", -1);
        if (def >= 0)
            OverSamplingOn = !SameTextCI(ChildText(xml, over, Id(def), "Off"), "Off");
    }

    if (const NodePtr delay = xml.FindNode(acq, "StartDelay")) {
        StartDelayMin = xml.ReadNodePropDouble(delay, "ProgMin", 0);
        StartDelayMax = xml.ReadNodePropDouble(delay, "ProgMax", 0);
        const int32_t def = xml.ReadNodePropInt(delay, "Default", -1);
        // Only a stated default changes the start delay; without one the value in SyncOptions
        // stays.
        if (def >= 0)
            SyncOptions.SyncInStartDelayValue = ChildDouble(xml, delay, Id(def), 0);
    }
    return true;
}

// A divider limit of 0 means that the document describes no programmable divider for that internal
// signal.
void TBoard::ReadIntSigDividers(BoardReader& xml, const NodePtr& node)
{
    for (int i = 0; i < 2; ++i)
        IntSigDividerMax[i] = xml.ReadNodePropInt(
            xml.FindNode(xml.FindNode(node, "IntSig" + std::to_string(i)), "Divider"), "ProgMax", 0);
}

void TBoard::ReadTiming(BoardReader& xml, const NodePtr& node)
{
    // allowed is taken by reference so that it stays an array; as a plain pointer it would lose
    // the length OneOf deduces. Texts outside the known list are dropped and the others keep the
    // document's order.
    const auto texts = [&](const std::string& name, auto& allowed, std::vector<std::string>& out) {
        out.clear();
        const NodePtr list = xml.FindNode(node, name);
        const int32_t count = xml.ReadNodePropInt(list, "Count", 0);
        for (int32_t n = 0; n < count; ++n) {
            const std::string text = ChildText(xml, list, Id(n));
            if (OneOf(text, allowed))
                out.push_back(text);
        }
    };
    texts("TimeSource", kTimeSources, TimeSources);
    texts("OptionIrig", kIrigOptions, IrigOptions);
}

bool TBoard::ReadChannelProperties(BoardReader& xml, const NodePtr& node)
{
    if (!node)
        return false;
    // The three loops hand each existing object to its reader; the element for a channel the
    // features did not announce is not looked at here.
    for (auto& channel : AIList)
        ReadChannel(xml, node, *channel);
    for (int32_t i = 0; i < CNTCount(); ++i)
        ReadCounter(xml, node, i);
    for (int32_t i = 0; i < DICount(); ++i)
        ReadDigitalLine(xml, node, i);
    // Counted again now that ReadDigitalLine has been through the lines, since the value from
    // ReadBoardFeatures was taken before.
    EnabledDIChannels = DIInputCount();
    // A line that can only be an output has no direction to choose, so it is switched to output at
    // once and DOCount can include it.
    for (auto& line : DIList)
        if (line->OutputOnly)
            line->OutputEnabled = true;
    if (const NodePtr uart = xml.FindNode(node, "UART0"))
        for (NodePtr child = uart->FirstChild(); child; child = child->NextSibling())
            if (TXMLSetup::IsElementNode(child) && SameTextCI(xml.ReadNodePropStr(child, "Mode", ""), "NMEA")) {
                ReadReceiverDynamics(xml, child);
                ReadGGAUpdateRates(xml, child);
            }
    return true;
}

void TBoard::ReadReceiverDynamics(BoardReader& xml, const NodePtr& node)
{
    const NodePtr list = xml.FindNode(node, "ReceiverDynamic");
    ReceiverDynamics.Clear();
    const int32_t count = xml.ReadNodePropInt(list, "Count", 0);
    for (int32_t n = 0; n < count; ++n) {
        const std::string text = ChildText(xml, list, Id(n));
        // A text that is already in the list is not added twice.
        if (ReceiverDynamics.IndexOf(text) < 0)
            ReceiverDynamics.Items.push_back(text);
    }
    ReceiverDynamics.DefaultIndex = xml.ReadNodePropInt(list, "Default", 0);
    ReceiverDynamic = ReceiverDynamics.DefaultText();
}

void TBoard::ReadGGAUpdateRates(BoardReader& xml, const NodePtr& node)
{
    const NodePtr list = xml.FindNode(node, "GGA_UpdateRate");
    GGAUpdateRates.Clear();
    // This list is read without a count: it ends at the first entry that is missing or empty, so
    // entries after a gap are not reached.
    for (int32_t n = 0;; ++n) {
        const std::string text = ChildText(xml, list, Id(n));
        if (text.empty())
            break;
        char* end = nullptr;
        // strtol reports overflow only through errno and never resets it, so an old error would
        // otherwise reject a good number.
        errno = 0;
        std::strtol(text.c_str(), &end, 10);
        // The whole text must be a decimal number: "10" is kept, while "5 Hz" stops at the blank
        // and is dropped. The text itself is stored, not the number.
        if (*end == '\0' && errno == 0)
            GGAUpdateRates.Items.push_back(text);
    }
    GGAUpdateRates.DefaultIndex = xml.ReadNodePropInt(list, "Default", 0);
    GGA_UpdateRate = GGAUpdateRates.DefaultText();
}

// Compares the start of the name, so variants with a suffix are covered too. The third prefix is
// the name the substitute document gives, which keeps such a board unsupported after it has been
// read again.
bool TBoard::IsSupportedBoard() const
{
    return !StartsWith(BoardName, "ORVAN-5210M-POWER") && !StartsWith(BoardName, "ORVAN-5220-POWER") &&
           !StartsWith(BoardName, "Unsupported ORVAN module");
}

// Writes exactly the elements that the readers demand. Identity and location are copied from the
// board, while features, acquisition and channel sections stay empty, so no channels are created.
// The caller owns the document.
std::unique_ptr<TXMLSetup> TBoard::BuildSubstituteDocument() const
{
    auto doc = std::make_unique<TXMLSetup>(TXMLSetup::Lenient);
    doc->CreateXmlDocument("Properties", 0);
    const NodePtr root = doc->StartNode;
    const NodePtr info = doc->CreateNode(root, "BoardInfo", true);
    const auto text = [&](const NodePtr& parent, const std::string& name, const std::string& value) {
        doc->SetNodeText(doc->CreateNode(parent, name, true), value);
    };
    text(info, "BoardName", "Unsupported ORVAN module");
    text(info, "SerialNumber", SerialNumber);
    text(info, "ModelNumber", ModelNumber);
    text(info, "BoardAssembly", BoardAssembly);
    text(info, "BoardRevision", BoardRevision);
    text(info, "ConnectorPanel", ConnectorPanel);
    text(info, "FWRevision", FWRevision);
    const NodePtr system = doc->CreateNode(root, "SystemInfo", true);
    text(system, "SlotNo", std::to_string(SlotNo));
    const NodePtr enclosure = doc->CreateNode(system, "EnclosureInfo", true);
    text(enclosure, "Name", EnclosureName);
    doc->SetAttr(enclosure, "ChassisId", com::Variant(std::to_string(ChassisId)));
    text(enclosure, "StarHubSlot", "2");
    text(enclosure, "Sync", SyncIO ? "SYNC I/O" : "");
    const NodePtr features = doc->CreateNode(root, "BoardFeatures", true);
    doc->CreateNode(features, "ChnNoStart", true);
    doc->CreateNode(root, "AcquisitionProperties", true);
    doc->CreateNode(root, "ChannelProperties", true);
    // Clears the document's Write flag, as the document serves only to be read back by
    // ReadProperties.
    doc->Write = false;
    return doc;
}

void TBoard::MakeSerialUnique()
{
    // The placeholder serial can occur on several boards, so chassis and slot are added: chassis 1
    // and slot 3 give "1234567890E1S3". The result no longer equals the placeholder, so a second
    // call changes nothing.
    if (SameTextCI(SerialNumber, "1234567890"))
        SerialNumber = "1234567890E" + std::to_string(ChassisId) + "S" + std::to_string(SlotNo);
}

// The return value tells whether the board is supported, not whether it is now enabled: switching
// off a supported board returns true.
bool TBoard::SetEnabled(bool enabled)
{
    const bool supported = IsSupportedBoard();
    BoardEnabled = supported && enabled;
    return supported;
}

// Leaves out the board counters, unlike CNTCount, which is the size of the whole list.
int32_t TBoard::ChannelCNTCount() const
{
    int32_t n = 0;
    for (const auto& c : CNTList)
        n += c->IsBoardCounter ? 0 : 1;
    return n;
}

int32_t TBoard::DIInputCount() const
{
    int32_t n = 0;
    for (const auto& d : DIList)
        n += d->InputCapable ? 1 : 0;
    return n;
}

int32_t TBoard::DIOutputCapableCount() const
{
    int32_t n = 0;
    for (const auto& d : DIList)
        n += d->OutputCapable ? 1 : 0;
    return n;
}

// Counts lines that are switched to output now; DIOutputCapableCount counts those that could be.
int32_t TBoard::DOCount() const
{
    int32_t n = 0;
    for (const auto& d : DIList)
        n += d->OutputCapable && d->OutputEnabled ? 1 : 0;
    return n;
}

// An index outside the list gives nullptr, so callers can probe without checking the count first.
// The board keeps ownership.
TAIProps* TBoard::AI(int32_t i) const
{
    return i >= 0 && i < AICount() ? AIList[static_cast<size_t>(i)].get() : nullptr;
}

TCNTProps* TBoard::CNT(int32_t i) const
{
    return i >= 0 && i < CNTCount() ? CNTList[static_cast<size_t>(i)].get() : nullptr;
}

TDiscretProps* TBoard::DI(int32_t i) const
{
    return i >= 0 && i < DICount() ? DIList[static_cast<size_t>(i)].get() : nullptr;
}

TDiscretProps* TBoard::DIInput(int32_t k) const
{
    for (const auto& d : DIList)
        if (d->InputCapable && k-- == 0)
            return d.get();
    return nullptr;
}

// Returns how many scans fit into MaxBlockSize, counting the 4-byte words one scan takes. With
// MaxBlockSize 4000 and 5 words this is 4000 / 5 / 4 = 200; with no words in use it is 1000.
int32_t TBoard::BlockScans() const
{
    int32_t words = 0;
    const bool wide = AIResolutions.SelectedSampleWidth() > 16;
    for (int32_t i = 0; i < EnabledAIChannels && i < AICount(); ++i) {
        if (!AIList[static_cast<size_t>(i)]->Used)
            continue;
        // Two 16-bit inputs at 2k and 2k+1 share one word.
        if (wide || i % 2 == 0 || !AIList[static_cast<size_t>(i - 1)]->Used)
            ++words;
    }
    for (int32_t i = 0; i < EnabledCNTChannels && i < CNTCount(); ++i) {
        words += CNTList[static_cast<size_t>(i)]->Used ? 1 : 0;
        words += CNTList[static_cast<size_t>(i)]->SecondWord ? 1 : 0;
    }
    return words == 0 ? MaxBlockSize / 4 : MaxBlockSize / words / 4;
}

int32_t TBoard::AIDividerLCM() const
{
    // Starts at 1, so a board with no used inputs gives 1; dividers of 2, 3 and 4 give 12. A
    // divider of 0 is passed over, since it has no common multiple to contribute.
    int64_t lcm = 1;
    for (const auto& channel : AIList)
        if (channel->Used && channel->RateDivider != 0)
            lcm = Lcm(static_cast<int>(lcm), channel->RateDivider);
    return static_cast<int32_t>(lcm);
}

bool TBoard::HasActiveOutputs() const
{
    static const char* const kActive[] = {"Clk and Trig", "Sync I/O", "Trigger", "Acquisition Clock", "Frequency",
                                          "Video"};
    // Asynchronous ports alone are enough, whatever the sync settings say. Otherwise one of the
    // two output signals must be in the list; their initial "Disable" is not.
    if (HasAsyncPorts)
        return true;
    for (const char* signal : kActive)
        if (SameTextCI(SyncOptions.SyncOutSignal, signal) || SameTextCI(SyncOptions.AUXOutSignal, signal))
            return true;
    return false;
}

// DroppedTotal is left out, so it goes on adding up until ResetRunState clears it.
void TBoard::ClearSampleCounters()
{
    AvailableSamples = SampleCount = DroppedSamples = 0;
}

// Clears what belongs to one run: counters, ring values, channel usage and resync flags. Channel
// lists, capabilities, sync options, block sizes and the rate divisor stay, as do AcqStarted and
// UartOpen.
void TBoard::ResetRunState()
{
    Active = false;
    ClearSampleCounters();
    TimingState = 0;
    TimingStateChanged = false;
    DroppedTotal = 0;
    ResyncPending = Resynced = false;
    HighSpeed16 = false;
    for (auto& channel : AIList) {
        channel->Used = false;
        // The channel objects live on between runs, so each one's ring is cleared along with its
        // Used flag.
        channel->ClearRing();
    }
    for (auto& counter : CNTList) {
        counter->Used = false;
        counter->ClearRing();
    }
    for (auto& line : DIList)
        line->UsedInRun = false;
    AdcDelay = 0;
    RingStart = RingEnd = 0;
    RingTotalSize = RingBlockSize = RingScanSize = 0;
    TransferCount = 0;
}

}  // namespace orvan
