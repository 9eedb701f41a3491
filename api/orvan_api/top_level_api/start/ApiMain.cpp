#include "ApiMain.h"

#include "orvan_dev_transport.h"
#include "BoardSaveLoad.h"

#include "manifest.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "BoardOpenXML.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "DocumentCache.h"
#include "DriverInitXML.h"
#include "FilePaths.h"
#include "HardwareChecks.h"
#include "HardwareChecksCommon.h"
#include "HardwareChecksPublisher.h"
#include "ListingArchive.h"
#include "SelfTestAI.h"
#include "XMLRead.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "orvan_pci_devices.h"
#include "orvan_system_sim.h"
#include "orvan_tedsparser_mgr.h"
#include "source_tag.h"
#include "step_timing.h"
#include "uni_files.h"
#include "uni_lockfile.h"

#include "platform/devfile.h"
#include "platform/paths.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

constexpr const char* kLockName = "VantelisOrvanAPI";

// The exclusive-access lock while it is held; empty otherwise.
std::shared_ptr<uni::LockFile> g_lockHolder;

// Runs one teardown step; a failing step does not keep the others from
// running, so that the next start finds nothing left behind.
template <class Step>
void Guarded(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// With the pool on, the boards' property models (most of what freeing a
// board costs) are freed on the workers before the boards go.
void ReleasePropertyModelsOnThePool()
{
    if (!OrvanMain::Exists() || !OrvanConfig::Exists() ||
        !OrvanConfig::Obtain().getBool(config_keys::ThreadEnabled))
        return;
    uni::ThreadPool& pool = OrvanMain::Instance().getThreadPool();
    if (!pool.IsActive())
        return;
    OrvanBoardMgr& boards = OrvanBoardMgr::Instance();
    for (int n = 0; n < kMaxBoards; ++n) {
        OrvanBoard* board = boards.getBoard(n);
        if (!board)
            continue;
        if (std::shared_ptr<const Prop::Board> model = board->takePropBoard())
            pool.Post([model = std::move(model)]() mutable { model.reset(); });
    }
    pool.WaitAll();
}

void TearDownSingletons() noexcept
{
    // The board objects go first; their records are initialised again by
    // the board manager of the next start.
    Guarded([] {
        if (OrvanBoardMgr::Exists()) {
            ReleasePropertyModelsOnThePool();
            OrvanBoardMgr::Instance().releaseBoards();
        }
    });
    Guarded([] {
        if (OrvanEnclosureMgr::Exists())
            OrvanEnclosureMgr::Instance().clear();
    });
    Guarded([] { DocumentCache::ReleaseInstance(); });
    Guarded([] { ResetVirtualTargetDocuments(); });
    Guarded([] { OrvanConfig::ReleaseInstance(); });
    Guarded([] { OrvanBoardMgr::ReleaseInstance(); });
    Guarded([] { OrvanEnclosureMgr::ReleaseInstance(); });
    Guarded([] { OrvanTEDSParserMgr::ReleaseInstance(); });
    Guarded([] { orvan_api_sim::OrvanSystemSim::ReleaseInstance(); });
    Guarded([] { hwtest::HardwareCheckDocument::ReleaseInstance(); });
    Guarded([] { hwtest::TestRunner::ReleaseInstance(); });
    Guarded([] { hwtest::TestPublisher::ReleaseInstance(); });
    Guarded([] { SelfTestAISingleton::ReleaseInstance(); });
}

// Everything a start builds, in the order of the stop: the managers, the
// main object (its pool stops) and the lock.
void ReleaseStarted() noexcept
{
    TearDownSingletons();
    Guarded([] { OrvanMain::ReleaseInstance(); });
    Guarded([] { ReleaseExclusiveAccess(); });
    // Nothing extracted from the listing archive outlives the library's run.
    Guarded([] { RemoveExtractionFolder(); });
}

int ReportedBoardCount() { return SimulationActive ? -BoardCount : BoardCount; }

// How long a start or stop waits for another program's turn on the boards
// before it goes on without one (a program that hangs in its start must
// not keep every other one from starting).
constexpr std::chrono::seconds kBoardTurnPatience(120);

// The turn on the boards of the machine for a start's probe, set-up and
// manifest or a stop's closes: the programs that share the board devices (device files or
// the driver host) take turns, so that one's board reset does not meet
// another's handle on the board (the driver refuses it, and the board is
// left out of the listing). Null when there are no board devices to share
// (a forced simulation, or none found). A folder every user may open (the
// device files' /dev) gives no turn, or any local user could hold every
// start off; there the lock of the machine's data folder keeps a second
// program out.
std::unique_ptr<platform::DeviceFolderTurn> TakeBoardTurn(const char* function)
{
    OrvanConfig& config = OrvanConfig::Obtain();
    if (config.find(config_keys::SimulationMode) &&
        config.getSimulationMode(config_keys::SimulationMode) == SIMMODE_FORCE)
        return nullptr;
    DevEnsureTransportChosen();
    const std::string host = HostTransportFolder();
    if (host.empty() && platform::CountDeviceFiles() == 0)
        return nullptr;
    const std::string folder = platform::BoardTurnFolder(host.empty() ? platform::DeviceFolder() : host);
    auto turn = std::make_unique<platform::DeviceFolderTurn>(folder, kBoardTurnPatience);
    if (turn->Result() == platform::DeviceFolderTurn::Outcome::TimedOut)
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, function, "void",
                       ("Another program kept its turn on the board devices in " + folder + " for " +
                        std::to_string(kBoardTurnPatience.count()) + " s: going on without it")
                           .c_str());
    else if (turn->Result() == platform::DeviceFolderTurn::Outcome::OpenToEveryone)
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "void",
                       ("Every user may open " + folder + ": no turn on the board devices taken there").c_str());
    return turn;
}

std::string FolderOfModule()
{
    char module[PATH_MAX + 1];
    if (!GetApiModuleFileName(module, sizeof module))
        return std::string();
    const std::string path(module);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::FILE* OpenInFolder(const std::string& folder, const char* name)
{
    if (folder.empty())
        return nullptr;
    const std::string path = folder.back() == '/' ? folder + name : folder + "/" + name;
    return std::fopen(path.c_str(), "r");
}

// A hexadecimal number filling the whole field.
bool ParseHexField(const std::string& field, uint64_t& value)
{
    if (field.empty() || !std::isxdigit(static_cast<unsigned char>(field[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(field.c_str(), &end, 16);
    return errno != ERANGE && end && *end == '\0';
}

// A decimal number filling the whole field; "," stands for the point.
bool ParseTimeField(std::string field, double& value)
{
    std::replace(field.begin(), field.end(), ',', '.');
    if (field.empty())
        return false;
    const char* end = field.data() + field.size();
    const auto parsed = std::from_chars(field.data(), end, value);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

// One line of a simulated CAN data file; false when it is dropped.
bool ParseCanLine(std::string line, SimulatedCanFrame& frame)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    constexpr size_t kMaxFields = 10;
    std::vector<std::string> fields;
    bool lastFollowedByTab = false;
    size_t position = 0;
    while (fields.size() < kMaxFields) {
        const size_t tab = line.find('\t', position);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(position));
            lastFollowedByTab = false;
            break;
        }
        fields.push_back(line.substr(position, tab - position));
        lastFollowedByTab = true;
        position = tab + 1;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool followedByTab = i + 1 < fields.size() || lastFollowedByTab;
        if (followedByTab && fields[i].size() <= 1)
            return false;
    }
    // Identifier and time stamp are required; up to eight data bytes follow.
    if (fields.size() < 2)
        return false;

    uint64_t identifier = 0;
    if (!ParseHexField(fields[0], identifier) || identifier > UINT32_MAX)
        return false;
    double timestamp = 0.0;
    if (!ParseTimeField(fields[1], timestamp))
        return false;
    SimulatedCanFrame parsed;
    parsed.identifier = static_cast<uint32_t>(identifier);
    parsed.timestamp = timestamp;
    parsed.length = static_cast<uint8_t>(fields.size() - 2);
    for (size_t i = 2; i < fields.size(); ++i) {
        uint64_t byte = 0;
        if (!ParseHexField(fields[i], byte))
            return false;
        parsed.data[i - 2] = static_cast<uint8_t>(byte & 0xFFu);
    }
    frame = parsed;
    return true;
}

void CopyName(char (&field)[64], const char* name)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name, strnlen(name, sizeof field - 1));
}

// One board's preparation; an exception becomes the board's start result.
void PrepareBoard(int n)
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(n);
    try {
        board->initTedsExSupport();
        int32_t rebuilt = ERR_NONE;
        {
            const orvan::timing::StepTimer step(orvan::timing::kIdentity);
            rebuilt = RebuildBoard(n);
        }
        const int32_t initialised = board->initialize();
        if (rebuilt != ERR_NONE || initialised != ERR_NONE)
            board->setStartResult(rebuilt != ERR_NONE ? rebuilt : initialised);
    } catch (const std::exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "PrepareBoard", "", e.what());
        board->setStartResult(ERR_INTERNAL_ERROR);
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "PrepareBoard", "", "unknown exception");
        board->setStartResult(ERR_INTERNAL_ERROR);
    }
}

// The first call's whole start.
int32_t StartLibrary(int* pBoardCount)
{
    // The records of VantDriverInit's start (level 256, argument text
    // "void") go out under the export frame's source tag.
    const char* const s_SourceTag = kExportFrameSourceTag;

    // The result-name and command-name tables are built here rather than
    // on a caller's first lookup.
    ErrorConstantToString(ERR_NONE);
    CommandIdToName(1);

    OrvanMain& main = OrvanMain::CreateInstance();
    main.createSingletons();
    int32_t rc = main.createDataFolders();
    if (rc != ERR_NONE) {
        // Nothing of this start is kept, so that the next call starts again.
        ReleaseStarted();
        return rc;
    }
    main.loadEnclosureListingIndexes();
    LogStartup();
    ReadApiConfig();
    OrvanTEDSParserMgr::Instance().Init();

    rc = AcquireExclusiveAccess();
    if (rc != ERR_NONE) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ALWAYS, "VantDriverInit", "void",
                       "DriverInit() failed to get exclusive driver access");
        ReleaseStarted();
        // The version manifest is not built here: the lock holder's
        // manifest stays as the holder wrote it.
        return rc;
    }

    ORVAN_LOG_ONCE(LOG_LEVEL_ALWAYS, "VantDriverInit", "void", "DriverInit() Start");
    main.loadBoardListingIndexes();
    // From the enclosures to the manifest the boards are reset, opened and
    // closed: another program's start waits. The manifest's driver version
    // opens device 0 too, so it is read before the turn is given back; a
    // start that took the turn would otherwise meet that handle in its
    // probe and leave device 0 out of its listing.
    const std::unique_ptr<platform::DeviceFolderTurn> turn = TakeBoardTurn("VantDriverInit");
    main.setupEnclosures();
    if (main.decideSimulation())
        BoardCount = main.simulatedBoardCount();

    *pBoardCount = ReportedBoardCount();
    rc = PrepareAllBoards();
    ORVAN_LOG_ONCE(LOG_LEVEL_ALWAYS, "VantDriverInit", "void", "DriverInit() End");
    // The manifest describes this start; a refused lock returned earlier,
    // so the lock holder's manifest is left as it is.
    try {
        orvan_version::BuildVersionManifest();
    } catch (const std::exception&) {
        // The manifest is informational: its failure does not change the start.
    }
    return rc;
}

} // namespace

namespace {

// The pool of ProcessThreadPool while it exists, for the fork handler.
std::atomic<uni::ThreadPool*> g_processPool{nullptr};

void ForgetWorkersInChild()
{
    if (uni::ThreadPool* pool = g_processPool.load())
        pool->AbandonWorkersAfterFork();
}

// The pool and its fork handler; its destructor, run when the library is
// unloaded or the process ends, lets the workers finish and joins them.
// (glibc drops a library's fork handlers when it is unloaded.)
struct ProcessPool {
    uni::ThreadPool pool;

    ProcessPool()
    {
        g_processPool.store(&pool);
        pthread_atfork(nullptr, nullptr, ForgetWorkersInChild);
    }
    ~ProcessPool()
    {
        g_processPool.store(nullptr);
        try {
            pool.SetPoolSize(0);
        } catch (...) {
        }
    }
};

} // namespace

uni::ThreadPool& ProcessThreadPool()
{
    static ProcessPool processPool;
    return processPool.pool;
}

OrvanMain::OrvanMain() = default;

// The five documents go; the pool stays with the process.
OrvanMain::~OrvanMain() = default;

uni::ThreadPool& OrvanMain::getThreadPool() { return ProcessThreadPool(); }

void OrvanMain::createSingletons()
{
    std::setlocale(LC_NUMERIC, "C");
    OrvanConfig::Obtain();
    OrvanBoardMgr::CreateInstance();
    OrvanEnclosureMgr::CreateInstance();
    OrvanTEDSParserMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    hwtest::HardwareCheckDocument::CreateInstance();
    hwtest::TestRunner::CreateInstance();
    hwtest::TestPublisher::CreateInstance();
    SelfTestAISingleton::CreateInstance();
    DocumentCache::CreateInstance();
    applyThreadPoolSize(true);
}

int32_t OrvanMain::createDataFolders()
{
    int32_t (*const folders[])(std::string&) = {GetDataFolder, GetLogFilesFolder, GetSystemXMLFolder,
                                                  GetHWTestResultsFolder, GetBackupFolder};
    for (auto folder : folders) {
        std::string path;
        const int32_t rc = folder(path);
        if (rc != ERR_NONE)
            return rc;
    }
    return ERR_NONE;
}

void OrvanMain::loadEnclosureListingIndexes()
{
    enclosureKey2NameIndex = BuildEnclosureKey2NameIndex();
    enclosureListing = ResolveEnclosureListingImports();
    BuildEnclosureOptionsIndex();
}

void OrvanMain::loadBoardListingIndexes()
{
    baseEEPromDefaultIndex = BuildBaseEEPromDefaultIndex();
    conEEPromDefaultIndex = BuildConEEPromDefaultIndex();
    key2NameIndex = BuildKey2NameIndex();
}

void OrvanMain::setupEnclosures()
{
    OrvanConfig& config = OrvanConfig::Obtain();
    OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
    if (config.find(config_keys::SimulationMode) && config.find(config_keys::EnclosureRedirectFile)) {
        const ApiSimulationMode mode = config.getSimulationMode(config_keys::SimulationMode);
        // Any answer but 0, the failure answer included, means devices: the
        // board devices of the transport in use (device files or the driver host).
        if (mode == SIMMODE_OFF || (mode == SIMMODE_NORMAL && GetDeviceCount() != 0)) {
            const std::string redirect = config.getString(config_keys::EnclosureRedirectFile);
            int count = 0;
            if (redirect.empty()) {
                LaunchBridgeUpdater();
                enclosures.enumerateBridges(count, nullptr, 0);
            } else if (uni::FileExists(redirect)) {
                std::ifstream file(redirect, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                enclosures.enumerateBridges(count, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            }
            enclosures.setEnclosureCount(count);
            enclosures.buildEnclosureList();
        }
    }

    // Only enclosure records are visited, whatever the count says.
    const int count = std::min(enclosures.getEnclosureCount(), kEnclosureRecordCount);
    for (int e = 0; e < count; ++e)
        enclosures.applyEnclosureInfoXML(e, GenerateEnclosurePropertyXML(e));
}

bool OrvanMain::decideSimulation()
{
    SimulationActive = false;
    m_simulatedBoardCount = 0;
    OrvanConfig& config = OrvanConfig::Obtain();
    const ApiSimulationMode mode = config.find(config_keys::SimulationMode)
                                       ? config.getSimulationMode(config_keys::SimulationMode)
                                       : SIMMODE_NORMAL;
    if (mode == SIMMODE_FORCE) {
        SimulationActive = true;
        m_simulationReason = REASON_FORCED;
        setupSimulatedBoards();
        return true;
    }

    m_simulationReason = REASON_HARDWARE;
    // The count of simulated boards the configuration described.
    const int described = BoardCount;
    const bool found = OrvanBoardMgr::Instance().scanBoards();
    if (!found && mode == SIMMODE_NORMAL) {
        SimulationActive = true;
        m_simulationReason = REASON_NO_BOARD;
        BoardCount = described;
        setupSimulatedBoards();
        return true;
    }
    return false;
}

void OrvanMain::setupSimulatedBoards()
{
    // Consecutively numbered boards with a name; a gap ends the list.
    int count = 0;
    while (count < kMaxBoards && GetBoardFeatures(count)->identity.boardName[0] != '\0') {
        SetupSimulatedBoard(count);
        ++count;
    }
    orvan_api_sim::OrvanSystemSim::Instance().init(count);
    // Each board's base EEPROM holds what was written to a board of the
    // same configured identity before a stop in this process.
    orvan_api_sim::OrvanSystemSim::Instance().tieBaseE2PromsToIdentities();
    orvan_api_sim::OrvanSystemSim::Instance().setConfigRebuild(&GetBoardConfigXML);
    m_simulatedBoardCount = count;
}

void OrvanMain::applyThreadPoolSize(bool starting)
{
    OrvanConfig& config = OrvanConfig::Obtain();
    if (!config.getBool(config_keys::ThreadEnabled)) {
        // A start begins without workers, as the pool of every start did
        // before the pool was the process's.
        if (starting)
            ProcessThreadPool().SetPoolSize(0);
        return;
    }
    int32_t size = 0;
    try {
        size = config.getInt(config_keys::ThreadPoolSize);
    } catch (const std::exception& e) {
        // A size that does not read as a number means no workers.
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "OrvanMain::applyThreadPoolSize", "", e.what());
        size = 0;
    }
    try {
        ProcessThreadPool().SetPoolSize(size);
    } catch (const std::exception& e) {
        // The pool keeps the workers that could be started.
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "OrvanMain::applyThreadPoolSize", "", e.what());
    }
}

int32_t AcquireExclusiveAccess()
{
    OrvanConfig& config = OrvanConfig::Obtain();
    if (config.find(config_keys::SimulationMode) &&
        config.getSimulationMode(config_keys::SimulationMode) == SIMMODE_FORCE)
        return ERR_NONE;
    std::string folder;
    if (GetDataFolder(folder) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    std::string machineFolder;
    if (!CommonDocumentsAreMachineWide(machineFolder)) {
        // Processes of other users look for the lock in their own folders.
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" std::string folder = '%s',", folder.c_str());
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "AcquireExclusiveAccess", args.c_str(),
                       ("The machine-wide folder " + machineFolder +
                        " cannot be used: exclusive access holds only for this user")
                           .c_str());
    }
    g_lockHolder = uni::LockFile::Create(folder, kLockName);
    if (!g_lockHolder || !g_lockHolder->IsLocked()) {
        // A lock file that cannot be opened keeps every start out as a
        // holder would: the record names it, so that it can be mended.
        if (g_lockHolder && !g_lockHolder->Problem().empty())
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "AcquireExclusiveAccess", "", g_lockHolder->Problem().c_str());
        return ERR_HARDWARE_ALREADY_IN_USE;
    }
    return ERR_NONE;
}

void ReleaseExclusiveAccess()
{
    if (g_lockHolder && g_lockHolder->IsLocked())
        g_lockHolder->Release();
    g_lockHolder.reset();
}

void SetupSimulatedBoard(int board)
{
    if (board < 0 || board >= kBoardRecordCount)
        return;
    BoardFeatures& features = *GetBoardFeatures(board);
    BOARD_PROP& record = BoardProps[board];

    record.identity = features.identity;
    record.identity.boardName[sizeof record.identity.boardName - 1] = '\0';
    // The configuration's firmware revision stands for what a real board's
    // BAR 1 register 4 gives (its low 16 bits), which a simulated board's
    // preparation does not read.
    record.identity.boardIdLow = static_cast<int32_t>(features.firmwareRevision & 0xFFFFu);
    std::copy(std::begin(features.featureWords), std::end(features.featureWords), std::begin(record.featureWords));
    record.slot = features.slotNumber;
    record.enclosure = features.enclosureNumber;
    record.state.deviceAssigned = 1;
    record.channelAvailability = 1;
    record.handle = static_cast<uint32_t>(board + 1);

    char name[sizeof record.identity.boardName];
    if (BoardNameFromKey2Name(name, sizeof name, &record.identity))
        CopyName(record.identity.boardName, name);

    features.canDataLoaded = false;
    if (features.canDataFile[0] != '\0')
        LoadSimulatedCanData(board);

    OrvanBoardMgr::Instance().getBoardAt(board)->getCanBackend().frameMemory().deallocate();
}

bool LoadSimulatedCanData(int board)
{
    BoardFeatures& features = *GetBoardFeatures(board);
    features.simulatedCanFrames.clear();
    const std::string name(features.canDataFile, strnlen(features.canDataFile, sizeof features.canDataFile));
    if (name.empty())
        return false;
    std::FILE* file = OpenInFolder(FolderOfModule(), name.c_str());
    if (!file) {
        std::string data;
        if (GetDataFolder(data) == ERR_NONE)
            file = OpenInFolder(data, name.c_str());
    }
    if (!file)
        return false;
    ReadSimulatedCanFrames(file, features.simulatedCanFrames);
    std::fclose(file);
    features.canDataLoaded = true;
    return true;
}

void ReadSimulatedCanFrames(std::FILE* file, std::vector<SimulatedCanFrame>& frames)
{
    if (!file)
        return;
    // A line is read up to 129 characters; a longer one continues as the
    // next line.
    char line[130];
    while (std::fgets(line, sizeof line, file)) {
        SimulatedCanFrame frame;
        if (ParseCanLine(line, frame))
            frames.push_back(frame);
    }
}

int32_t PrepareAllBoards()
{
    const orvan::timing::StepTimer step(orvan::timing::kPreparation);
    uni::ThreadPool& pool = OrvanMain::Instance().getThreadPool();
    const int count = std::clamp<int>(BoardCount, 0, kMaxBoards);
    const bool parallel = OrvanConfig::Obtain().getBool(config_keys::ThreadEnabled) && pool.IsActive();
    if (parallel) {
        for (int n = 0; n < count; ++n)
            pool.Post([n]() { PrepareBoard(n); });
        pool.WaitAll();
    } else {
        for (int n = 0; n < count; ++n)
            PrepareBoard(n);
    }

    int32_t rc = ERR_NONE;
    OrvanBoardMgr& boards = OrvanBoardMgr::Instance();
    for (int n = 0; n < count; ++n) {
        const int32_t result = boards.getBoard(n)->getStartResult();
        if (result != ERR_NONE)
            rc = result;
    }
    return rc;
}

int32_t InternalDriverInit(int* pBoardCount)
{
    *pBoardCount = 0;
    if (OrvanMain::Exists()) {
        // Nothing is scanned or read again.
        OrvanMain::Instance().applyThreadPoolSize();
        *pBoardCount = ReportedBoardCount();
        return ERR_NONE;
    }
    try {
        return StartLibrary(pBoardCount);
    } catch (const std::exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "InternalDriverInit", "", e.what());
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "InternalDriverInit", "", "unknown exception");
    }
    // A start that broke off keeps nothing, so that the next call starts again.
    ReleaseStarted();
    *pBoardCount = 0;
    return ERR_INTERNAL_ERROR;
}

int32_t InternalDriverDeInit()
{
    if (!OrvanMain::Exists())
        return ERR_NONE;
    try {
        // The closes reset the open boards: another program's start waits.
        const std::unique_ptr<platform::DeviceFolderTurn> turn =
            SimulationActive ? nullptr : TakeBoardTurn("VantDriverDeInit");
        InternalSetParam_i32(0, CMD_CLOSE_BOARD_ALL, 0, false);
    } catch (...) {
        // The boards are released with their manager below in any case.
    }
    ReleaseStarted();
    return ERR_NONE;
}
