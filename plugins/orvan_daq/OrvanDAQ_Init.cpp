// The board scan of TOrvanDAQ: the network interface list, the library's
// network configuration, and the scan that builds the board and enclosure
// model from the boards' property documents.

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

// A folder of this scan's own for the property files the library writes,
// made on first use under $TMPDIR and removed with everything in it at the
// end of the scan: no other user can plant a file or link under its name.
class ScanFolder {
public:
    ScanFolder() = default;
    // Not copyable, because the destructor deletes the folder: a copy going out of scope would
    // remove it while the other object still hands out its path.
    ScanFolder(const ScanFolder&) = delete;
    ScanFolder& operator=(const ScanFolder&) = delete;
    ~ScanFolder()
    {
        if (path_.empty())
            return;
        // The overload with an error code reports a failed removal without a filesystem exception,
        // which must not leave a destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    // The folder with a trailing "/", "" when it cannot be made.
    std::string Path()
    {
        // failed_ keeps a failed attempt from being repeated for each further board; every later
        // call then answers "" at once.
        if (path_.empty() && !failed_) {
            const char* tmp = std::getenv("TMPDIR");
            // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X characters
            // in place, so after success pattern itself is the folder's real name.
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvan_scan_XXXXXX";
            if (::mkdtemp(pattern.data()))
                path_ = pattern;
            else
                failed_ = true;
        }
        return path_.empty() ? std::string() : path_ + "/";
    }

private:
    std::string path_;
    bool failed_ = false;
};

}  // namespace

// Starts a new list each time, so no entry of the former one stays; without the library the list
// is not refreshed.
void TOrvanDAQ::RefreshNetInterfaces()
{
    netInterfaces_ = std::make_unique<TNetInterfaceList>();
    if (loaded_)
        netInterfaces_->Refresh();
}

void TOrvanDAQ::ConfigureORVANetNetwork()
{
    // The address alone decides for both entries: without one, the mask is cleared as well, even
    // if netMask_ still holds text.
    const bool none = localIP_.empty();
    const std::string target = "orvanetapi/config";
    for (const auto& [item, value] : {std::pair<std::string, std::string>{"Network/IPV4/LocalIP", none ? "" : localIP_},
                                      std::pair<std::string, std::string>{"Network/IPV4/NetMask", none ? "" : netMask_}})
        CheckResult(VantSetParam_str(target, item, value, true),
                    "TOrvanDAQ.ConfigureORVANetNetwork.VantSetParam_str( " + target + ", " + item + ", " + value + ")");
}

void TOrvanDAQ::FreeScannedBoards()
{
    // The jobs, the enclosures and the board lists refer to the boards:
    // emptied first.
    prepared_ = false;
    cntJobs_.Clear();
    diJobs_.Clear();
    aiJobs_.Clear();
    aiEntries_.clear();
    cntEntries_.clear();
    diEntries_.clear();
    hardware_.GPSBoards.clear();
    hardware_.ReleaseChannels();
    boards_.ClearAll();
    chassises_.Clear();
    // This list owns the boards through unique pointers, while the other containers hold plain
    // pointers to them. Clearing it destroys the boards, so it has to stay last.
    scannedBoards_.clear();
}

// Runs both halves of the scan in the calling thread. A caller of ScanBoardsOffHostThread has to
// call CompleteScan itself.
void TOrvanDAQ::InitORVANDevices(const TInterfaceAddress* address)
{
    ScanBoards(address);
    CompleteScan();
}

void TOrvanDAQ::ScanBoardsOffHostThread(const TInterfaceAddress* address)
{
    // The flag is raised only while ScanBoards runs. Both ways out lower it, and an exception is
    // passed on to the caller afterwards.
    scanOffHostThread_.store(true, std::memory_order_release);
    try {
        ScanBoards(address);
    } catch (...) {
        scanOffHostThread_.store(false, std::memory_order_release);
        throw;
    }
    scanOffHostThread_.store(false, std::memory_order_release);
}

void TOrvanDAQ::CompleteScan()
{
    {
        // Texts kept during the scan go to the host before the test of loaded_, so they arrive
        // even when there is no library and nothing to complete. The mutex covers the list for the
        // whole hand-over.
        std::lock_guard<std::mutex> lock(keptTextsMutex_);
        HandOnHostTexts(keptTexts_, app_.Get());
    }
    if (!loaded_)
        return;
    // The used board list comes first, then the masters, and the stored settings are applied last,
    // to the finished model.
    ChangeUsedBoardList();
    boards_.DetectMasters();
    ApplyStoredSettings();
}

// Builds the board and enclosure model anew. The old model is freed before the test of loaded_, so
// without the library it ends up empty instead of outdated. Finding masters and applying settings
// is left to CompleteScan.
void TOrvanDAQ::ScanBoards(const TInterfaceAddress* address)
{
    FreeScannedBoards();
    if (!loaded_)
        return;
    NetApiTable& api = NetApi();
    // The driver is shut down before the network entries change and started after them, so its
    // search for boards runs with the new address and mask.
    api.VantDriverDeInit();
    localIP_ = address ? address->Address : std::string();
    netMask_ = address ? address->Mask : std::string();
    ConfigureORVANetNetwork();
    int count = 0;
    api.VantDriverInit(&count);
    // A negative count marks simulated boards, and its magnitude is their number: -3 means three
    // simulated boards. The sign is recorded before it is dropped.
    simulated_ = count < 0;
    if (count < 0)
        count = -count;
    boardsFound_ = count > 0;

    ScanFolder folder;
    TXMLSetup xml(TXMLSetup::Lenient);
    if (boardsFound_) {
        CheckResult(api.VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0),
                    "TOrvanDAQ.InitORVANDevices.VantSetParam_i32(0, CMD_OPEN_BOARD_ALL, 0)");
        CheckResult(api.VantSetParam_i32(0, VTPXI_CMD_RESET_BOARD_ALL, 0),
                    "TOrvanDAQ.InitORVANDevices.VantSetParam_i32(0, CMD_RESET_BOARD_ALL, 0)");
    }
    for (int n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        // One document object serves all boards. Closing it first keeps the previous board's
        // properties from being read as this one's when both ways of loading fail below.
        xml.CloseDocument();
        std::string name;
        VantGetParam_str("BoardID" + number, "BoardName", name);
        std::string text;
        const bool failed = CheckResult(VantGetParam_str("BoardId" + number, "BoardProperties", text),
                                        "TOrvanDAQ.InitORVANDevices.VantGetParam_str(BoardId" + number +
                                            ", BoardProperties )");
        // CheckResult answers true for a failure. The properties are then requested as a file in
        // the scan's folder; if that fails too, the document stays empty and ReadProperties
        // decides about the board.
        if (failed) {
            const std::string dir = folder.Path();
            if (!dir.empty()) {
                const std::string file = dir + "BoardProp_" + number + ".XML";
                // The call takes the file name in this string and may write to it, so a copy is
                // passed and file keeps the path to load.
                std::string request = file;
                if (!CheckResult(VantGetParam_str("BoardId" + number, "BoardPropertiesFile", request),
                                 "TOrvanDAQ.InitORVANDevices.VantGetParam_str(BoardId" + number +
                                     ", BoardPropertiesFile, " + file + ")"))
                    xml.LoadXMLDocument(file);
            }
        } else {
            xml.LoadFromString(text);
        }
        auto board = std::make_unique<TBoard>();
        board->Target = "BoardID" + number;
        // The document's own "BoardID" replaces the number when it has one.
        board->BoardID = static_cast<uint8_t>(n);
        // A board whose properties cannot be read is closed in the library and left out, so list
        // positions need not equal device numbers: if device 1 of 0 to 2 fails, the list holds
        // BoardID0 and BoardID2.
        if (!board->ReadProperties(xml)) {
            board.reset();
            CheckResult(api.VantSetParam_i32(n, VTPXI_CMD_CLOSE_BOARD, 0),
                        "TOrvanDAQ.InitORVANDevices.VantSetParam_i32(" + number + ", CMD_CLOSE_BOARD, 0)");
            continue;
        }
        board->Parsed = true;
        // Taken before the move: moving the unique pointer changes the owner but not the board's
        // address, so b stays valid.
        TBoard* b = board.get();
        scannedBoards_.push_back(std::move(board));
        boards_.Add(b);
        std::string check;
        VantGetParam_str("BoardID" + number + "/Base", "FWCheck", check);

        // FirstSlot ends as the lowest slot of the enclosure's boards: slots 5, 3 and 7 in that
        // order give 5, then 3, then 3.
        if (TChassis* existing = chassises_.FindById(b->ChassisId)) {
            if (b->SlotNo < existing->FirstSlot)
                existing->FirstSlot = b->SlotNo;
        } else {
            auto chassis = std::make_unique<TChassis>();
            chassis->EnclosureID = b->ChassisId;
            chassis->ReadProperties();
            chassis->FirstSlot = b->SlotNo;
            // ReadProperties may replace the enclosure's id, so the board takes over the final
            // one; otherwise the lookup further down could miss.
            b->ChassisId = chassis->EnclosureID;
            // Looked up again under the final id. If that enclosure is already listed, only its
            // first slot is updated and the new object is dropped, so one enclosure is not listed
            // twice.
            if (TChassis* same = chassises_.FindById(chassis->EnclosureID)) {
                if (b->SlotNo < same->FirstSlot)
                    same->FirstSlot = b->SlotNo;
            } else {
                chassises_.Add(std::move(chassis));
            }
        }
        // Found by id once more, because the board may have joined an existing enclosure or a new
        // one that has been moved into the list. The links in both directions are set together.
        if (TChassis* chassis = chassises_.FindById(b->ChassisId)) {
            chassis->AddBoard(b);
            b->Chassis = chassis;
        }
    }
    xml.CloseDocument();
}

std::string TOrvanDAQ::ScanReport() const
{
    std::ostringstream out;
    for (int32_t i = 0; i < boards_.Count(); ++i) {
        const TBoard* b = boards_.Boards(i);
        // The total comes first in the text, although the enabled count is the first argument: 5
        // enabled of 8 prints "8/5".
        const auto enabledCount = [](int32_t enabled, int32_t total) {
            return std::to_string(total) + "/" + std::to_string(enabled);
        };
        // BoardID is an 8-bit type, which a stream would print as a character; the cast makes it a
        // number.
        out << "board " << static_cast<int>(b->BoardID) << ": name=" << b->BoardName << " serial=" << b->SerialNumber
            << " enclosure=" << b->ChassisId << " slot=" << b->SlotNo << " parsed=" << (b->Parsed ? 1 : 0)
            << " enabled=" << (b->BoardEnabled ? 1 : 0) << " master=" << (b->Master ? 1 : 0)
            << " backpanelmaster=" << (b->BackPanelMaster ? 1 : 0) << " timingdevice=" << (b->TimingDevice ? 1 : 0)
            << " ai=" << enabledCount(b->EnabledAIChannels, b->AICount())
            << " cnt=" << enabledCount(b->EnabledCNTChannels, b->CNTCount())
            << " di=" << enabledCount(b->EnabledDIChannels, b->DIInputCount()) << " rates=" << b->SampleRates.ProgMin
            << ".." << b->SampleRates.ProgMax << "\n";
    }
    for (int32_t i = 0; i < chassises_.Count(); ++i) {
        const TChassis* c = chassises_.Items(i);
        out << "enclosure " << c->EnclosureID << ": name=" << c->Name << " serial=" << c->SerialNumber
            << " firstslot=" << c->FirstSlot << " boards=" << c->BoardCount() << " clockslave=" << c->ClockSlave
            << "\n";
    }
    out << "used boards: " << boards_.UsedCount() << " rate range: " << boards_.SampleRateMin << ".."
        << boards_.SampleRateMax << "\n";
    return out.str();
}

}  // namespace orvan
