// The plug-in's synchronisation routing: every board's routing written to
// the device, the host's trigger-start, video and master-signal messages,
// and the host program's synchronisation set-up.

#include <cmath>
#include <exception>

#include "BoardReader.h"
#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "SyncOptions.h"

namespace orvan {

// Routes synchronisation by gathering the plug-in's settings into one value and passing it, with a
// board and a device target, to free functions that do the writing. Loading a set-up works in two
// stages: the XML is parsed and checked into local variables, then the members and board options
// are assigned, the masters detected and unsuitable options repaired. Loading does not write the
// routing itself; that is a separate pass over the boards, which the exported entry point runs
// after a successful load. Each board write gathers the settings afresh, so it sees what the last
// load left.
TSyncSettings TOrvanDAQ::SyncSettings() const
{
    TSyncSettings s;
    s.SampleRate = sampleRate_;
    s.SetupMode = hardware_.SetupMode;
    s.SlaveExtClk = slaveExtClk_;
    s.StartOnTrigger = startOnTrigger_;
    s.VideoFrameRate = videoFrameRate_;
    s.DividerLCM = StartCounterLCM(boards_);
    // A failed query stores 0, so the field cannot carry a half-written answer on to the routing.
    if (app_ && com::Failed(app_->Get_SampleRate(&s.HostSampleRate)))
        s.HostSampleRate = 0;
    return s;
}

void TOrvanDAQ::UpdateSyncOptions(int32_t position, bool preview)
{
    // position counts every board found, not just the used ones; anything outside that range is
    // ignored without an error.
    if (position < 0 || position >= boards_.Count())
        return;
    TDeviceSyncTarget out(app_.Get());
    // The namespace is spelled out because the member of the same name hides the free function
    // here.
    orvan::UpdateSyncOptions(*boards_.Boards(position), preview, SyncSettings(), out);
}

bool TOrvanDAQ::MasterStartsExternally() const { return orvan::MasterStartsExternally(boards_); }

bool TOrvanDAQ::MasterHasTimingSignals() const { return HasTimingSignals(*boards_.Boards(boards_.MasterIndex)); }

void TOrvanDAQ::SetVideoFrameRate(float rate)
{
    videoFrameRate_ = rate;
    // Taken after the new rate is stored, since the outputs read the rate from this copy.
    const TSyncSettings settings = SyncSettings();
    TDeviceSyncTarget out(app_.Get());
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        TBoard& b = *boards_.UsedBoard(i);
        // The two outputs are tested separately, so a board with Video on both gets both written.
        if (SameTextCI(b.SyncOptions.SyncOutSignal, "Video"))
            OutputVideo(b, "IRIG_IO", false, settings, out);
        if (SameTextCI(b.SyncOptions.AUXOutSignal, "Video"))
            OutputVideo(b, "AUX", false, settings, out);
    }
}

float TOrvanDAQ::GetVideoFrequency() const
{
    return static_cast<float>(boards_.Boards(boards_.MasterIndex)->VideoFrequency);
}

bool TOrvanDAQ::LoadSyncSetup(const std::string& xml, std::string& error)
{
    // The document is read whole before anything changes.
    TXMLSetup doc(TXMLSetup::Lenient);
    NodePtr root;
    try {
        doc.LoadFromString(xml);
        // A document without a DOM yields a null root, which the root check below reports like a
        // wrong root name.
        root = doc.DOMDoc ? NodePtr(doc.DOMDoc->DocumentElement().Get()) : NodePtr();
    } catch (const std::exception& e) {
        error = std::string("cannot read the synchronisation set-up: ") + e.what();
        return false;
    }
    if (!root || !TXMLSetup::IsNodeName(root, "SyncSetup")) {
        error = "the synchronisation set-up has no root element SyncSetup";
        return false;
    }
    // The current setting serves as the default, so a document without SlaveExtClk keeps it.
    std::string slaveClock = slaveExtClk_;
    doc.ReadString(root, "SlaveExtClk", slaveClock, slaveClock);
    if (!SameTextCI(slaveClock, "False") && !SameTextCI(slaveClock, "PosEdge")) {
        error = "SlaveExtClk must be False or PosEdge, not \"" + slaveClock + "\"";
        return false;
    }
    bool trigger = startOnTrigger_;
    doc.ReadBoolean(root, "StartOnTrigger", trigger, trigger);
    // Presence is noted apart from the value: a missing rate leaves the sampling untouched, while
    // a present one must be finite and above zero.
    const bool hasRate = doc.NodeExists(root, "SampleRate");
    double rate = 0;
    doc.ReadDouble(root, "SampleRate", rate, -1);
    if (hasRate && !(rate > 0 && std::isfinite(rate))) {
        error = "SampleRate must be a positive number";
        return false;
    }
    std::vector<std::pair<TBoard*, NodePtr>> options;
    for (NodePtr n = root->FirstChild(); n; n = n->NextSibling()) {
        if (!TXMLSetup::IsNodeName(n, "Board"))
            continue;
        int32_t id = -1;
        if (!doc.GetIndexAttr(n, id, "ID")) {
            error = "a Board element without its board number ID";
            return false;
        }
        TBoard* board = nullptr;
        for (int32_t i = 0; i < boards_.Count(); ++i)
            if (boards_.Boards(i)->BoardID == id)
                board = boards_.Boards(i);
        if (!board) {
            error = "no board " + std::to_string(id) + " was found";
            return false;
        }
        // The node may be null; such a board keeps its options but still has its capability copies
        // refreshed.
        options.emplace_back(board, doc.FindNode(n, "SyncOptions"));
    }

    // The refusals with an error text all lie above this point, so a refused document has changed
    // nothing.
    slaveExtClk_ = slaveClock;
    startOnTrigger_ = trigger;
    for (auto& [board, node] : options) {
        if (node)
            ReadSyncOptions(doc, node, board->SyncOptions);
        // The capability copies stay the board's own.
        board->SyncOptions.SyncIOCapable = board->SyncIO;
        board->SyncOptions.ExtSync10Capable = board->ExtSync10;
    }
    // The roles follow the options; options a board does not offer are
    // repaired before anything is written.
    boards_.DetectMasters();
    for (int32_t i = 0; i < boards_.Count(); ++i) {
        TBoard& b = *boards_.Boards(i);
        const TOrvanSyncOptions before = b.SyncOptions;
        if (!ValidateSyncOptions(b))
            ReportText(b.Target + ": synchronisation options repaired: \"" + before.SyncInSignal + "\", \"" +
                       before.SyncOutSignal + "\", \"" + before.AUXOutSignal + "\" became \"" +
                       b.SyncOptions.SyncInSignal + "\", \"" + b.SyncOptions.SyncOutSignal + "\", \"" +
                       b.SyncOptions.AUXOutSignal + "\"");
    }
    // Detected a second time because a repair may have changed the options the first detection
    // went by.
    boards_.DetectMasters();
    if (hasRate) {
        sampleRate_ = rate;
        for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
            // Used boards get the divider for the new rate and become active, so the data calls
            // count them in.
            UpdateBoardDivider(i, true, rate);
            boards_.UsedBoard(i)->Active = true;
        }
    }
    return true;
}

void TOrvanDAQ::UpdateAllSyncOptions()
{
    for (int32_t i = 0; i < boards_.Count(); ++i)
        UpdateSyncOptions(i, false);
}

}  // namespace orvan

// The small host's synchronisation set-up: the document (when xml is
// given, --sync-options) read into the boards of the last scan of an
// object of this library, then, with apply (--apply-sync), every board's
// routing written. False, with the reason in error, when object is none of
// ours or the document cannot be read.
extern "C" ORVAN_PLUGIN_EXPORT bool orvan_daq_sync_setup(com::IUnknown* object, const std::string* xml, bool apply,
                                                         std::string* error)
{
    try {
        auto device = com::QueryAs<host::IDaqDevice>(object);
        // Another plug-in's object can offer the same interface; the cast tells whether this one
        // is ours.
        auto* daq = dynamic_cast<orvan::TOrvanDAQ*>(device.Get());
        if (!daq || !error)
            return false;
        // A failed load returns before anything is written; without xml the options already held
        // are applied.
        if (xml && !daq->LoadSyncSetup(*xml, *error))
            return false;
        if (apply)
            daq->UpdateAllSyncOptions();
        return true;
    } catch (const std::exception& e) {
        // error is tested again because the query above can throw before the null check is
        // reached.
        if (error)
            *error = e.what();
        return false;
    } catch (...) {
        return false;
    }
}
