/*
 * Connects the host's COM-style device interface to the boards: start and end of the object, the
 * host connection, the setup window, simple queries, the registry entry and the exported
 * functions. CreateOrvan makes the object and calls Initialize, which acquires the device API and
 * starts the job pool; Destroy winds both down and is also run by the destructor. SetApp supplies
 * the host interfaces used for messages and channel groups. Methods that raise errors do so inside
 * SafeCall, whose HRESULT they return. loaded_ guards use of the device library, and
 * scanOffHostThread_ decides whether messages go to the host or are kept.
 */
#include "OrvanDAQ.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "DaqLoggerLow.h"
#include "FloatFormat.h"
#include "VantPxiNet_Load.h"
#include "vantpxi_err.h"

#ifdef ORVAN_DAQ_SETUP_WINDOW
#include <QWidget>

#include "DaqFrame.h"
#include "platform/vcl.h"
#endif

using com::EComError;
using com::SafeCall;
using com::HRESULT;

namespace orvan {

// Turns the dotted version before the first space into one number with weights 100, 10 and 1:
// "7.0.3 beta" gives 700 + 0 + 3 = 703. Parts after the third are ignored and missing ones count
// as 0. A part above 9 carries into the next place, so "7.12" gives 820.
int32_t HostVersionNumber(const std::string& version)
{
    const std::string first = version.substr(0, version.find(' '));
    int32_t number = 0;
    int32_t weight = 100;
    size_t start = 0;
    // Allowing start to equal the size lets a trailing dot yield an empty last part, which atoi
    // reads as 0.
    while (weight > 0 && start <= first.size()) {
        const size_t end = first.find('.', start);
        const std::string part = first.substr(start, end == std::string::npos ? std::string::npos : end - start);
        number += weight * std::atoi(part.c_str());
        weight /= 10;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return number;
}

// Reads the buffer length typed in the setup and limits it to 5 to 50 seconds: "3" gives 5, "12"
// gives 12 and "80" gives 50. Text that is empty, not wholly a number or too large for a long
// keeps the current value.
int32_t SetupBufferSeconds(const std::string& text, int32_t current)
{
    if (text.empty())
        return current;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A rest after the digits, as in "12s", or text without digits leaves end on a character other
    // than the terminator.
    if (*end != '\0' || errno == ERANGE)
        return current;
    return static_cast<int32_t>(value < 5 ? 5 : value > 50 ? 50 : value);
}

TOrvanDAQ::TOrvanDAQ()
{
    hardware_.ClassId = kOrvanClassId;
    // The hardware control writes a board's routing and stamps the absolute
    // time with the acquisition position through the plug-in.
    hardware_.UpdateSyncOptions = [this](TBoard& board, bool preview) {
        // The control knows a board by its address, the plug-in by its position in the list; a
        // board not in the list is ignored.
        for (int32_t p = 0; p < boards_.Count(); ++p)
            if (boards_.Boards(p) == &board) {
                UpdateSyncOptions(p, preview);
                return;
            }
    };
    hardware_.Position = [this]() -> int64_t {
        int64_t position = 0;
        if (com::Failed(GetPosition(&position)))
            return 0;
        // A failed or negative position counts as 0, so the control gets no negative position to
        // stamp with.
        return std::max<int64_t>(position, 0);
    };
}

TOrvanDAQ::~TOrvanDAQ()
{
    Destroy();
}

void TOrvanDAQ::Initialize()
{
    TDaqLogger::SetFileName("DaqLog.txt");
    // A missing library does not stop the start: the object still comes up, with the device info
    // saying so and loaded_ false.
    loaded_ = AcquireDeviceApi();
    if (loaded_) {
        deviceInfo_ = GetBuildInfo();
        std::string revision;
        if (VantGetParam_str("Driver/API", "versionrevision", revision) == 0)
            deviceInfo_ += " (" + revision + ")";
    } else {
        deviceInfo_ = std::string(kNetApiFileName) + " not found";
    }
    RefreshNetInterfaces();
    // The pool's threads start once and sleep between data calls; the jobs
    // stay in their queues from one call to the next.
    pool_ = std::make_unique<TJobManager>(0);
    pool_->FreeJobs = false;
    pool_->StartThreads();
}

// Takes the object down in dependency order: boards are closed while the device API is loaded and
// app_ can still receive errors, and the API is released last. It can run more than once, because
// loaded_, pool_ and the interface pointers are cleared on the way and the second pass finds
// nothing to close or release.
void TOrvanDAQ::Destroy()
{
    for (int32_t i = 0; loaded_ && i < boards_.Count(); ++i) {
        TBoard* board = boards_.Boards(i);
        if (!board->Parsed)
            continue;
        CheckResult(NetApi().VantSetParam_i32(board->BoardID, VTPXI_CMD_CLOSE_BOARD, 0),
                    "TOrvanDAQ.Destroy.VantSetParam_i32(" + std::to_string(board->BoardID) + ", CMD_CLOSE_BOARD, 0)");
        // Marks the board as closed whether or not the close command succeeded, so it is not
        // closed a second time.
        board->Parsed = false;
    }
    FreeScannedBoards();
    // The worker threads are stopped before the pool that owns them is destroyed.
    if (pool_)
        pool_->StopThreads();
    pool_.reset();
    DropFrame();
    TDaqLogger::Free();
    TDaqDbgWriter::SetApp(nullptr);
    hardware_.ReleaseChannels();
    hardware_.App = nullptr;
    cntGroup_ = nullptr;
    diGroup_ = nullptr;
    aiGroup_ = nullptr;
    daq_ = nullptr;
    app_ = nullptr;
    netInterfaces_.reset();
    if (loaded_)
        ReleaseDeviceApi();
    loaded_ = false;
}

void TOrvanDAQ::DropFrame()
{
#ifdef ORVAN_DAQ_SETUP_WINDOW
    delete frame_;
#endif
    // HideSetup and SetSetupNotifyWindow test this pointer, so it must not outlive the window.
    frame_ = nullptr;
}

// Passes a device API result on for checking. While a scan runs off the host's thread, the texts
// are collected in keptTexts_ instead of going to the host; the lock covers the whole check
// because that may append to the list.
bool TOrvanDAQ::CheckResult(int code, const std::string& text)
{
    if (scanOffHostThread_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(keptTextsMutex_);
        return CheckApiResult(code, text, keptTexts_);
    }
    return CheckApiResult(code, text, app_.Get());
}

void TOrvanDAQ::ReportText(const std::string& text)
{
    // The log gets the text at once in both cases; only the host's copy is held back during a scan
    // off its thread, or dropped when no host is set.
    TDaqLogger::Log(text);
    if (scanOffHostThread_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(keptTextsMutex_);
        keptTexts_.push_back(HostTexts{text, std::string()});
        return;
    }
    if (app_)
        app_->AddDebugText(text);
}

HRESULT TOrvanDAQ::HandleMessage(int32_t messageId, const com::Variant& param, com::Variant* reply, int32_t* result)
{
    return SafeCall([&] {
        if (result)
            *result = 0;
        // Dispatch takes the reply by reference, so a caller that passes no reply gets a throwaway
        // one.
        com::Variant unused;
        Dispatch(messageId, param, reply ? *reply : unused);
    });
}

HRESULT TOrvanDAQ::GetAvailable(com::WordBool* available)
{
    return SafeCall([&] {
        if (!available)
            throw EComError(com::E_POINTER);
        *available = com::WordTrue;
    });
}

HRESULT TOrvanDAQ::GetChannelCount(int32_t* count)
{
    return SafeCall([&] {
        if (!count)
            throw EComError(com::E_POINTER);
        *count = boards_.AIChannelCount();
    });
}

// S_FALSE is a success code in COM, so a caller has to compare with S_OK; a test for failure would
// not notice that no board is used.
HRESULT TOrvanDAQ::CheckBoardsPresent() { return boards_.UsedCount() == 0 ? com::S_FALSE : com::S_OK; }

// Gives the number of raw steps of a channel, two to the power of its board's resolution: 16 bits
// give 65536, 24 bits give 16777216. An index outside the channels falls back to the first used
// board through BoardOfAIChannel.
HRESULT TOrvanDAQ::GetRawRange(int32_t index, int32_t* range)
{
    return SafeCall([&] {
        if (!range)
            throw EComError(com::E_POINTER);
        if (boards_.AIChannelCount() == 0) {
            *range = 65536;
            return;
        }
        // At 32 bits the count, 4294967296, no longer fits the 32-bit result, so -1 stands for it.
        // The shift is done in 64 bits.
        const int32_t bits = boards_.BoardOfAIChannel(index)->AIResolutions.SelectedResolution();
        *range = bits >= 32 ? -1 : static_cast<int32_t>(int64_t{1} << bits);
    });
}

// Accepts the requested rate as it is, apart from 0, which becomes 1; the other two inputs play no
// part.
HRESULT TOrvanDAQ::AdjustSampleRate(int32_t rate, int32_t, int32_t, int32_t* result)
{
    return SafeCall([&] {
        if (!result)
            throw EComError(com::E_POINTER);
        *result = rate == 0 ? 1 : rate;
    });
}

// Connects the object to the host, or disconnects it when app is null. The cached interfaces are
// dropped before the new host is asked for its own, so a step that fails midway leaves no group of
// the former host behind.
HRESULT TOrvanDAQ::SetApp(host::IApp* app)
{
    return SafeCall([&] {
        app_ = app;
        daq_ = nullptr;
        hardware_.App = app;
        aiGroup_ = nullptr;
        cntGroup_ = nullptr;
        diGroup_ = nullptr;
        TDaqDbgWriter::SetApp(app);
        if (!app)
            return;
        com::ComPtr<host::IData> data;
        com::Check(app->Get_Data(data.Put()), "IApp.Get_Data");
        com::ComPtr<host::IChannelGroups> groups;
        com::Check(data->Get_Groups(groups.Put()), "IData.Get_Groups");
        com::ComPtr<com::IUnknown> group;
        com::Check(groups->Get_Item(1, group.Put()), "IChannelGroups.Get_Item(1)");
        aiGroup_ = com::QueryAs<host::IChannelList>(group.Get());
        // The pointer is emptied before Put hands out its address again for the next group.
        group = nullptr;
        com::Check(groups->Get_Item(6, group.Put()), "IChannelGroups.Get_Item(6)");
        cntGroup_ = com::QueryAs<host::ICNTGroup>(group.Get());
        group = nullptr;
        com::Check(groups->Get_Item(7, group.Put()), "IChannelGroups.Get_Item(7)");
        diGroup_ = com::QueryAs<host::IDIGroup>(group.Get());
        std::string version;
        com::Check(app->Get_Version(&version), "IApp.Get_Version");
        hostVersion_ += HostVersionNumber(version);
    });
}

HRESULT TOrvanDAQ::ShowSetup(intptr_t, intptr_t parentWindow)
{
    return SafeCall([&] {
#ifdef ORVAN_DAQ_SETUP_WINDOW
        if (!platform::HostApplicationPresent())
            throw EComError(com::E_FAIL, "no host application");
        // The adapter list is read anew at each opening, before Init fills the window from it.
        RefreshNetInterfaces();
        // At most one setup window exists at a time; an earlier one is deleted before its
        // replacement is made.
        DropFrame();
        QWidget* parent = platform::WidgetOfHandle(parentWindow);
        auto* frame = new TDaqFrame(parent);
        // Inside a host window the frame fills the parent's area; without a parent it keeps its
        // default geometry.
        if (parent)
            frame->setGeometry(parent->rect());
        frame_ = frame;
        frame->Init(boards_, chassises_, netMask_, localIP_, *this);
        frame->show();
#else
        (void)parentWindow;
        throw EComError(com::E_NOTIMPL, "built without its setup window");
#endif
    });
}

HRESULT TOrvanDAQ::HideSetup()
{
    return SafeCall([&] {
#ifdef ORVAN_DAQ_SETUP_WINDOW
        // The choices live in the window's controls, so they are copied out before DropFrame
        // deletes it. If no window was open, the stored settings stay as they are, but the boards
        // are still updated below.
        if (auto* frame = static_cast<TDaqFrame*>(frame_)) {
            aliasFree_ = frame->AAFFiltersChecked();
            setupBufferSeconds_ = SetupBufferSeconds(frame->SetupBufferText(), setupBufferSeconds_);
            localIP_ = frame->SelectedAddress().Address;
            netMask_ = frame->SelectedAddress().Mask;
        }
#endif
        DropFrame();
        // What the setup changed reaches the boards: the low-pass choices
        // are reported again before the next host message, the used boards
        // follow the enables, every board gets its routing and the timing
        // boards are brought up.
        filterReevaluation_.Pending = true;
        filterReevaluation_.Armed = true;
        filterReevaluation_.Channel = -1;
        // Comes before the routing, which has to work with the boards enabled now rather than
        // those used before the setup.
        ChangeUsedBoardList();
        if (loaded_) {
            UpdateAllSyncOptions();
            hardware_.UpdateTimingDevices();
        }
    });
}

void TOrvanDAQ::SetSetupNotifyWindow(intptr_t window)
{
#ifdef ORVAN_DAQ_SETUP_WINDOW
    // The window is told only while it is open; the handle is not kept for a later one.
    if (auto* frame = static_cast<TDaqFrame*>(frame_))
        frame->SetNotifyWindow(window);
#else
    (void)window;
#endif
}

HRESULT TOrvanDAQ::Reserved19(float* value)
{
    return SafeCall([&] {
        if (!value)
            throw EComError(com::E_POINTER);
        *value = -1.0f;
    });
}

HRESULT TOrvanDAQ::Reserved20(const com::Variant&, const com::Variant&, const com::Variant&) { return com::E_NOTIMPL; }

HRESULT TOrvanDAQ::Reserved21(int32_t* value)
{
    return SafeCall([&] {
        if (!value)
            throw EComError(com::E_POINTER);
        *value = 0;
    });
}

HRESULT TOrvanDAQ::Reserved22(const com::Variant&, const com::Variant&) { return com::E_NOTIMPL; }

HRESULT TOrvanDAQ::GetCounterChannelCount(int32_t* count)
{
    return SafeCall([&] {
        if (!count)
            throw EComError(com::E_POINTER);
        *count = boards_.CNTChannelCount();
    });
}

// Answers 32 bits for any counter, without looking at the index.
HRESULT TOrvanDAQ::GetCounterResolution(int32_t, int32_t* bits)
{
    return SafeCall([&] {
        if (!bits)
            throw EComError(com::E_POINTER);
        *bits = 32;
    });
}

// Writes or removes the plug-in's registry entries: the COM class and the plug-in's own key under
// the local machine. Removal takes both away.
com::HRESULT UpdateOrvanRegistry(bool registering, plugins::RegistryAccess& registry)
{
    return SafeCall([&] {
        if (!registering) {
            plugins::UnregisterServerClass(registry, kOrvanClassId);
            registry.DeleteKey(plugins::kLocalMachine, kOrvanKey);
            return;
        }
        // The address of this very function identifies the library that contains it, so the
        // registered path follows the file to wherever it is loaded from. The threading model
        // matches the one in kEntry.
        plugins::RegisterServerClass(registry, kOrvanClassId, kOrvanClassName,
                                     plugins::LibraryPathOf(reinterpret_cast<const void*>(&UpdateOrvanRegistry)),
                                     "Apartment");
        registry.CreateKey(plugins::kLocalMachine, kOrvanKey);
        registry.WriteString(plugins::kLocalMachine, kOrvanKey, "GUID", kOrvanClassId);
        registry.WriteString(plugins::kLocalMachine, kOrvanKey, "Name", "Vantelis Orvan");
        registry.WriteString(plugins::kLocalMachine, kOrvanKey, "Version", "0.2");
        registry.WriteInteger(plugins::kLocalMachine, kOrvanKey, "TLB", 7);
        registry.WriteString(plugins::kLocalMachine, kOrvanKey, "Description", "Multifunction device");
        registry.WriteString(plugins::kLocalMachine, kOrvanKey, "Vendor", "Vantelis");
    });
}

// Lists the samples per second for each host analog channel, at the position of its HostIndex. A
// channel without an entry stays at 0, and entries whose index lies outside the list are skipped.
std::vector<double> TOrvanDAQ::AnalogChannelRates() const
{
    std::vector<double> rates(static_cast<size_t>(std::max(boards_.AIChannelCount(), 0)), 0.0);
    for (const TAIEntry& entry : aiEntries_) {
        if (entry.HostIndex < 0 || static_cast<size_t>(entry.HostIndex) >= rates.size())
            continue;
        // In the setup preview every board runs at the host rate.
        const double board = hardware_.SetupMode ? sampleRate_ : entry.Board->BoardSampleRate;
        // A repeat count multiplies the board's rate: 1000 with a count of 4 gives 4000. A count
        // of 0 is taken as 1, so the rate does not vanish.
        rates[static_cast<size_t>(entry.HostIndex)] = board * std::max(entry.Job->RepeatCount, 1);
    }
    return rates;
}

}  // namespace orvan

namespace {

// Makes an initialized object for the plug-in table and hands its reference to the caller through
// Detach. Exceptions stop here and become nullptr, since they must not cross the library boundary;
// the smart pointer then releases the half-started object.
com::IUnknown* CreateOrvan()
{
    try {
        auto object = com::MakeObject<orvan::TOrvanDAQ>();
        object->Initialize();
        return static_cast<host::IDaqDevice*>(object.Detach());
    } catch (...) {
        return nullptr;
    }
}

// TDAQObjectFactory: multi-instance, apartment threading.
const plugins::OrvanPluginEntry kEntry{plugins::kPluginAbiVersion, orvan::kOrvanClassId, orvan::kOrvanClassName,
                                       "Apartment", &CreateOrvan, &orvan::UpdateOrvanRegistry,
                                       &plugins::CanUnloadNow};

}  // namespace

// Returns the static table that describes the plug-in; it belongs to the library, and the caller
// must not free it.
extern "C" ORVAN_PLUGIN_EXPORT const plugins::OrvanPluginEntry* orvan_plugin_entry()
{
    return &kEntry;
}

// Diagnostics of the small host: the boards and enclosures of the last scan
// of an object of this library, as text. False when object is none of ours.
namespace {

// What an export of the small host's diagnostics answers from the
// acquisition object behind object: false when it is none of ours, out is
// none, or the answer fails.
template <typename Answer>
bool Diagnose(com::IUnknown* object, Answer answer)
{
    try {
        auto device = com::QueryAs<host::IDaqDevice>(object);
        // The cast tells this library's class from another device with the same interface; for a
        // null pointer it yields null, which also ends in false. The device variable holds its
        // reference until the answer is done.
        auto* daq = dynamic_cast<orvan::TOrvanDAQ*>(device.Get());
        return daq && answer(*daq);
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" ORVAN_PLUGIN_EXPORT bool orvan_daq_scan_report(com::IUnknown* object, std::string* text)
{
    // A null text is refused before the object is touched, and if the report throws, the caller's
    // string keeps its content.
    return text && Diagnose(object, [&](orvan::TOrvanDAQ& daq) {
        *text = daq.ScanReport();
        return true;
    });
}

// Diagnostics of the small host: the rate at which each host analog
// channel receives its samples (TOrvanDAQ::AnalogChannelRates). False when
// object is none of ours.
extern "C" ORVAN_PLUGIN_EXPORT bool orvan_daq_channel_rates(com::IUnknown* object, std::vector<double>* rates)
{
    // Follows the same pattern as the scan report: the list is replaced only once the rates have
    // been worked out in full.
    return rates && Diagnose(object, [&](orvan::TOrvanDAQ& daq) {
        *rates = daq.AnalogChannelRates();
        return true;
    });
}
