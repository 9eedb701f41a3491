#include "server.hpp"

#include "orvan_i2c_chips_sim.h"

#include <fstream>
#include <iterator>

#include "encf_ioctl.h"
#include "identity.hpp"
#include "limits.hpp"
#include "refusal_log.hpp"

#include "orvan_host.hpp"
#include "orvan_host_dma.hpp"
#include "orvan_i2c_device_sim.h"
#include "orvan_ioctl.h"
#include "platform/hostlink.h"
#include "sim_boards.hpp"

#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace orvand {

namespace hl = platform::hostlink;
using orvan::host::ClientProcess;
using orvan::host::ClientThread;
using orvan::host::HostDevice;
using orvan::host::HostFile;

namespace {

// The slot chip of a board's backplane connector: register 0 answers the
// slot number (bus 11, the clock source of the board's slot lines; address
// byte 0x74, 7-bit address 0x3A).
class SlotChip final : public orvan_api_sim::IfI2CDevice {
public:
    static constexpr uint32_t kBus = 11;
    static constexpr uint8_t kAddress = 0x3A;
    explicit SlotChip(uint8_t slot) : slot_(slot) {}
    pugi::xml_node describe(pugi::xml_node parent) override
    {
        if (!parent)
            return {};
        pugi::xml_node node = parent.append_child("Device");
        node.append_attribute("Type") = "Slot";
        node.append_attribute("Slot") = slot_;
        return node;
    }
    bool setAddress(uint8_t address) override
    {
        address_ = address;
        return true;
    }
    uint8_t address() const override { return address_; }
    int32_t write(uint8_t byte, bool start, bool) override
    {
        if (start && (byte >> 1) != address_)
            return ApiFailed;
        return ApiSuccess;
    }
    int32_t read(uint8_t& byte, bool, bool) override
    {
        byte = slot_;
        return ApiSuccess;
    }

private:
    uint8_t address_ = kAddress;
    uint8_t slot_;
};

// Listens at name in the host's folder (the descriptor folder): the socket
// is bound through the folder's descriptor, so it lands in the folder the
// host checked whatever its path names meanwhile.
int ListenAt(int folder, const std::string& shown, const std::string& name, gid_t group, std::string& error)
{
    unlinkat(folder, name.c_str(), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        error = shown + ": " + (fd < 0 ? std::strerror(errno) : "path too long");
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Made with no rights for others from the start, then given its group.
    const mode_t saved = umask(0117);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(saved);
    if (!bound || fchownat(folder, name.c_str(), static_cast<uid_t>(-1), group, AT_SYMLINK_NOFOLLOW) != 0 ||
        fchmodat(folder, name.c_str(), 0660, 0) != 0 || listen(fd, 64) != 0) {
        error = shown + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Opens the host's folder: made here, or an existing one taken only when
// it is a folder (not a link) of the host's own user that no one else may
// write to, so that no other user can have put or can put an entry in it.
// Its group and mode are set through the descriptor. -1 with a message.
int OpenOwnFolder(const std::string& dir, gid_t group, std::string& error)
{
    const bool made = mkdir(dir.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return -1;
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        struct stat link {};
        if (lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            error = dir + ": a symbolic link, not a folder: refused (give the host a folder of its own)";
        else
            error = dir + ": " + (cause == ENOTDIR ? std::string("not a folder: refused") : std::strerror(cause));
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = dir + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        char text[160];
        std::snprintf(text, sizeof text,
                      ": a folder of uid %u, mode %03o: refused (the host takes only a folder of its own user "
                      "(uid %u) that no one else may write to)",
                      static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_mode & 07777),
                      static_cast<unsigned>(geteuid()));
        error = dir + text;
        close(fd);
        return -1;
    }
    if (fchown(fd, static_cast<uid_t>(-1), group) != 0 || fchmod(fd, 0750) != 0) {
        error = dir + ": " + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

// The frames of one connection, read with one recv for as many bytes as
// have come (a request frame, and a cancel that follows it, in one call).
class FrameReader {
public:
    explicit FrameReader(int fd) : fd_(fd) {}
    int Fd() const { return fd_; }
    // Makes at least count bytes ready; false at end of stream or on an error.
    bool Fill(size_t count)
    {
        if (end_ - begin_ >= count)
            return true;
        std::memmove(bytes_, bytes_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const ssize_t n = hl::ReadAtLeast(fd_, bytes_ + end_, count - end_, sizeof bytes_ - end_);
        if (n < 0)
            return false;
        end_ += static_cast<size_t>(n);
        return true;
    }
    // Moves count ready bytes to out.
    void Take(void* out, size_t count)
    {
        std::memcpy(out, bytes_ + begin_, count);
        begin_ += count;
    }

private:
    int fd_;
    uint8_t bytes_[2 * (sizeof(hl::RequestHeader) + hl::kMaxBridgeLength)];
    size_t begin_ = 0;
    size_t end_ = 0;
};

struct Board {
    BoardSpec spec;
    // The simulated board's own time, on which the driver's busy waits for
    // it pass (it outlives the board, whose alarms run on it).
    std::shared_ptr<simpci::BoardClock> clock;
    std::unique_ptr<simpci::LegacyBoard> legacy;
    std::unique_ptr<simpci::AvalonBoard> avalon;
    HostDevice* device = nullptr;
    int32_t number = -1;
    std::string socket;
    int listener = -1;
    // The device's file list is not guarded by the OS layer: opens and
    // closes of the board's connections take turns.
    std::mutex files;
};

struct Bridge {
    BridgeSpec spec;
    int index = 0;
    std::mutex mutex;
    std::unique_ptr<BridgeStack> stack;
    std::string socket;
    int listener = -1;
};

// One mapped memfd of a client: unmapped when the last holder lets go
// (the client's registration, or a lock that still covers it).
struct Mapping {
    void* address = nullptr;
    size_t length = 0;
    ~Mapping()
    {
        if (address)
            munmap(address, length);
    }
};

} // namespace

struct Server::Impl {
    Options options;
    Limits limits;
    std::unique_ptr<BridgeStackFactory> factory;
    Topology topology;
    FilterRegistry registry;
    gid_t socketGroup = 0;
    bool adminGroupSet = false;
    gid_t adminGroup = 0;
    std::unique_ptr<orvan::host::Host> host;
    std::list<Board> boards;
    // The boards share one back panel: a start by software on one starts
    // the armed boards that wait for a trigger line. Its edges are timed on
    // the host's clock, which every board's clock runs over (made with the
    // host).
    std::shared_ptr<simpci::Backplane> backplane;
    std::list<Bridge> bridges;
    // The host's folder, opened once it is known to be the host's own: every
    // socket is made, and unlinked, through it.
    int folder = -1;
    int control = -1;
    int wake[2] = {-1, -1};
    // Kept for taking a connection off the backlog when descriptors run out.
    int spare = -1;
    std::atomic<bool> stopping{false};

    // Identities and their shared state.
    struct Client {
        Identity identity;
        ClientProcess* process = nullptr;
        // Each thread with the number of open connections that saw it.
        struct Thread {
            ClientThread* thread = nullptr;
            int connections = 0;
        };
        std::map<uint64_t, Thread> threads;
        std::map<uintptr_t, size_t> regions; // client address -> length
        uint64_t regionBytes = 0;
        size_t connections = 0;
    };
    std::mutex clientsMutex;
    std::map<std::pair<uint32_t, uint64_t>, std::unique_ptr<Client>> clients;
    // The open connections of each user (uid) that has one.
    std::map<uint32_t, size_t> userConnections;
    // The open connections of the users other than root, together.
    size_t usersConnections = 0;
    // Registered regions: of each user, and of everyone (the users other
    // than root hold all but root's).
    std::map<uint32_t, size_t> userRegions;
    size_t regionCount = 0;

    // Connections.
    struct Connection {
        int fd = -1;
        std::atomic<bool> done{false};     // gone from the records and the counts
        std::atomic<bool> finished{false}; // its thread no longer uses the descriptor
    };
    std::mutex connectionsMutex;
    std::list<Connection> connections;

    // The threads that serve connections, parked between them: a new
    // connection wakes a parked thread, where a thread started for it would
    // wait behind the running tasks of a loaded machine before it served
    // its first request (the device API opens a board at every step of its
    // start). A thread is started only when none is parked. A flood of
    // connections leaves many threads parked: beyond the floor, a thread
    // parked for the idle time ends (the most recently parked serve first,
    // so the others stay idle), and the main loop joins it.
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> job;
        bool ended = false; // left the pool; joined by the main loop
    };
    std::mutex workersMutex;
    std::list<Worker> workers;
    std::vector<Worker*> parked;
    // A thread kept for root's control connections, started with the host:
    // when no other thread can be had (the system's threads or memory
    // maps spent), root can still look at and mend the host. Idle between
    // its jobs; never parked with the others and never ended for idling.
    Worker* reserved = nullptr;
    bool reservedIdle = false;
    // Tests: at most this many threads beside the kept one, as if the
    // system had no more (0: no such bound).
    size_t testThreadBound = 0;
    bool workersEnd = false;
    size_t endedWorkers = 0;

    // Waits for a job while parked; false when the thread is to end (the
    // host stops, or it idled beyond the floor).
    bool AwaitJob(Worker& worker, std::unique_lock<std::mutex>& lock)
    {
        auto until = std::chrono::steady_clock::now() + options.poolIdle;
        while (!worker.job && !workersEnd) {
            if (worker.wake.wait_until(lock, until) != std::cv_status::timeout)
                continue;
            if (worker.job || workersEnd)
                break;
            if (&worker != reserved && parked.size() > options.poolFloor) {
                parked.erase(std::find(parked.begin(), parked.end(), &worker));
                worker.ended = true;
                ++endedWorkers;
                return false;
            }
            until = std::chrono::steady_clock::now() + options.poolIdle;
        }
        return static_cast<bool>(worker.job);
    }

    void WorkerLoop(Worker& worker)
    {
        // The serving loop's thread takes SIGTERM and SIGINT: a worker that
        // waits for work must not be the one a stop is handed to.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        std::unique_lock<std::mutex> lock(workersMutex);
        for (;;) {
            if (!AwaitJob(worker, lock)) {
                if (worker.ended) {
                    lock.unlock();
                    Wake(); // the main loop joins it
                }
                return;
            }
            std::function<void()> job = std::move(worker.job);
            worker.job = nullptr;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            if (&worker == reserved)
                reservedIdle = true;
            else
                parked.push_back(&worker);
        }
    }

    // Runs job on a parked thread, or on a new one; a root control
    // connection (rootControl) for which neither can be had gets the kept
    // thread when it is idle. Throws std::system_error when no thread can
    // be had.
    void RunOnWorker(std::function<void()> job, bool rootControl = false)
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        Worker* worker = nullptr;
        if (!parked.empty()) {
            worker = parked.back();
            parked.pop_back();
        } else {
            try {
                worker = &StartWorker();
            } catch (const std::system_error&) {
                if (!rootControl || !reserved || !reservedIdle)
                    throw;
                reservedIdle = false;
                worker = reserved;
            }
        }
        worker->job = std::move(job);
        worker->wake.notify_one();
    }

    // A new thread of the pool (workersMutex held); throws std::system_error
    // when none can be started.
    Worker& StartWorker()
    {
        if (testThreadBound && workers.size() >= testThreadBound + (reserved ? 1 : 0))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "the test's bound of threads");
        Worker& added = workers.emplace_back();
        try {
            added.thread = std::thread([this, &added] { WorkerLoop(added); });
        } catch (...) {
            workers.pop_back();
            throw;
        }
        return added;
    }

    // Starts the thread kept for root's control connections; false when it
    // cannot be started.
    bool StartReservedWorker(std::string& error)
    {
        // The new thread waits for workersMutex before it looks at reserved.
        std::lock_guard<std::mutex> lock(workersMutex);
        try {
            reserved = &StartWorker();
        } catch (const std::system_error& e) {
            error = std::string("no thread for root's control connections: ") + e.what();
            return false;
        }
        reservedIdle = true;
        return true;
    }

    // Lets the parked threads end once their connections are served, and
    // waits for them.
    void EndWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(workersMutex);
            workersEnd = true;
            for (Worker& worker : workers)
                worker.wake.notify_one();
        }
        for (Worker& worker : workers)
            if (worker.thread.joinable())
                worker.thread.join();
    }

    // Joins the threads that left the pool; once it is down to its floor,
    // the memory they and their connections used goes back to the system
    // (once for a flood, not for each thread).
    void JoinEndedWorkers()
    {
        std::list<Worker> ended;
        bool atFloor = false;
        {
            std::lock_guard<std::mutex> lock(workersMutex);
            if (endedWorkers == 0)
                return;
            for (auto it = workers.begin(); it != workers.end();) {
                auto next = std::next(it);
                if (it->ended)
                    ended.splice(ended.end(), workers, it);
                it = next;
            }
            endedWorkers = 0;
            atFloor = parked.size() <= options.poolFloor;
        }
        for (Worker& worker : ended)
            worker.thread.join();
        ended.clear();
        if (atFloor)
            malloc_trim(0);
    }

    Impl(Options o, std::unique_ptr<BridgeStackFactory> f)
        : options(std::move(o)), factory(std::move(f)), registry(options.registry)
    {
    }

    // Tests: how long the close of a connection that asked for the driver's
    // version is held, the board still open (its client waits for it as for
    // every close).
    const std::chrono::milliseconds versionCloseHold{[] {
        const char* hold = std::getenv("ORVAND_TEST_VERSION_CLOSE_HOLD_MS");
        return hold ? std::strtoul(hold, nullptr, 10) : 0ul;
    }()};

    void Log(uint32_t level, int32_t device, const std::string& text)
    {
        if (host)
            host->AddTrace(level, device, text.c_str());
        else
            std::fprintf(stderr, "orvand: %s\n", text.c_str());
    }

    RefusalLog refusals{[this](uint32_t level, const std::string& line) { Log(level, -1, line); }};

    // ---- Clients ---------------------------------------------------------------------

    // The process's record with one more connection; null (logged) when a
    // connection limit refuses it. Root's connections to the control socket
    // pass the total, so that root can always look at and mend a host that
    // others fill; the users other than root share the total less the part
    // kept for root, so that root's board connections always have room.
    Client* Attach(const Identity& id, size_t openConnections, bool control)
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        char line[192];
        const bool root = id.uid == 0;
        const bool rootControl = control && root;
        if (!rootControl && openConnections >= limits.connections) {
            std::snprintf(line, sizeof line, "orvand: connection of pid %u refused: %zu connections are open (at most %zu)",
                          static_cast<unsigned>(id.pid), openConnections, limits.connections);
            refusals.Refused("connections in total at their limit", ORVAN_TRACE_WARNING, line);
            return nullptr;
        }
        if (!root && usersConnections >= limits.UsersConnections()) {
            std::snprintf(line, sizeof line,
                          "orvand: connection of pid %u refused: the users have %zu connections (at most %zu, %zu kept "
                          "for root)",
                          static_cast<unsigned>(id.pid), usersConnections, limits.UsersConnections(),
                          limits.rootConnections);
            refusals.Refused("the users' connections at their limit", ORVAN_TRACE_WARNING, line);
            return nullptr;
        }
        auto user = userConnections.find(id.uid);
        if (!root && user != userConnections.end() && user->second >= limits.connectionsPerUser) {
            std::snprintf(line, sizeof line,
                          "orvand: connection of pid %u refused: user %u has %zu connections (at most %zu)",
                          static_cast<unsigned>(id.pid), static_cast<unsigned>(id.uid), user->second,
                          limits.connectionsPerUser);
            refusals.Refused("a user's connections at their limit", ORVAN_TRACE_WARNING, line);
            return nullptr;
        }
        auto found = clients.find({id.pid, id.startTime});
        if (found != clients.end() && found->second->connections >= limits.connectionsPerProcess) {
            std::snprintf(line, sizeof line,
                          "orvand: connection of pid %u refused: the process has %zu connections (at most %zu)",
                          static_cast<unsigned>(id.pid), found->second->connections, limits.connectionsPerProcess);
            refusals.Refused("a process's connections at their limit", ORVAN_TRACE_WARNING, line);
            return nullptr;
        }
        auto& slot = clients[{id.pid, id.startTime}];
        if (!slot) {
            slot = std::make_unique<Client>();
            slot->identity = id;
            slot->process = &host->NewProcess(id.pid);
        }
        ++slot->connections;
        ++userConnections[id.uid];
        if (!root)
            ++usersConnections;
        return slot.get();
    }

    // The last connection of a process gone: its regions are dropped (a
    // range a lock still covers stays mapped until the lock ends) and its
    // records freed.
    void Detach(Client* client)
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        auto user = userConnections.find(client->identity.uid);
        if (user != userConnections.end() && --user->second == 0)
            userConnections.erase(user);
        if (client->identity.uid != 0)
            --usersConnections;
        if (--client->connections > 0)
            return;
        for (const auto& [address, length] : client->regions)
            client->process->Unshare(address);
        CountRegions(client->identity.uid, -static_cast<long>(client->regions.size()));
        for (auto& [tid, thread] : client->threads)
            host->ForgetThread(*thread.thread);
        host->ForgetProcess(*client->process);
        clients.erase({client->identity.pid, client->identity.startTime});
    }

    // A thread is (process, frame thread id): another process's id never
    // reaches this process's threads. Counted once per connection that sees it.
    ClientThread* SeeThread(Client* client, uint64_t tid)
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        Client::Thread& thread = client->threads[tid];
        if (!thread.thread)
            thread.thread = &host->NewThread(*client->process, static_cast<uint32_t>(tid));
        ++thread.connections;
        return thread.thread;
    }

    // A closed connection lets go of the threads it saw; a thread no open
    // connection has seen is freed (the connection's close detached it).
    void ReleaseThreads(Client* client, const std::map<uint64_t, ClientThread*>& seen)
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        for (const auto& [tid, unused] : seen) {
            auto it = client->threads.find(tid);
            if (it == client->threads.end() || --it->second.connections > 0)
                continue;
            host->ForgetThread(*it->second.thread);
            client->threads.erase(it);
        }
    }

    // The host's bookkeeping, for the COUNTS control line.
    std::vector<std::string> Counts()
    {
        size_t connectionCount = 0;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex);
            for (const Connection& connection : connections)
                connectionCount += connection.done.load() ? 0 : 1;
        }
        std::lock_guard<std::mutex> lock(clientsMutex);
        size_t threads = 0, regions = 0;
        uint64_t bytes = 0;
        for (const auto& [key, client] : clients) {
            threads += client->threads.size();
            regions += client->regions.size();
            bytes += client->regionBytes;
        }
        size_t parked = 0;
        for (const Board& board : boards)
            if (board.device)
                parked += board.device->ParkedRequests();
        return {"connections " + std::to_string(connectionCount), "processes " + std::to_string(clients.size()),
                "threads " + std::to_string(threads), "regions " + std::to_string(regions),
                "region-bytes " + std::to_string(bytes),
                "host-processes " + std::to_string(host->ProcessCount()),
                "host-threads " + std::to_string(host->ThreadCount()), "waiting " + std::to_string(parked)};
    }

    // ---- Start -----------------------------------------------------------------------

    bool Start(std::string& error)
    {
        const group* g = getgrnam(options.group.c_str());
        if (!g) {
            error = "group \"" + options.group + "\" does not exist";
            return false;
        }
        socketGroup = g->gr_gid;
        std::vector<std::string> warnings;
        if (!ResolveLimits(options, GroupUsers(socketGroup), SystemMapLimit(), limits, error, warnings))
            return false;
        std::fprintf(stderr, "orvand: limits: %s\n", limits.Describe(options.group).c_str());
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "orvand: warning: %s\n", warning.c_str());
        if (!options.adminGroup.empty()) {
            const group* admin = getgrnam(options.adminGroup.c_str());
            if (!admin) {
                error = "group \"" + options.adminGroup + "\" does not exist";
                return false;
            }
            adminGroup = admin->gr_gid;
            adminGroupSet = true;
        }
        if (!LoadTopology(options.topology, topology, error))
            return false;
        if (!registry.Load(error))
            return false;
        folder = OpenOwnFolder(options.dir, socketGroup, error);
        if (folder < 0)
            return false;
        if (const char* bound = std::getenv("ORVAND_TEST_THREAD_BOUND"))
            testThreadBound = std::strtoul(bound, nullptr, 10);
        if (!StartReservedWorker(error))
            return false;
        spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (pipe2(wake, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }

        host = std::make_unique<orvan::host::Host>(orvan::host::ExecutorMode::Threaded);
        host->SetTraceCapture(false);
        host->SetTraceEcho(true);
        host->SetTraceFlags(options.trace);
        backplane = std::make_shared<simpci::Backplane>(host->Exec());
        for (const BoardSpec& spec : topology.boards) {
            if (!AddBoard(spec, error))
                return false;
        }
        int index = 0;
        for (const BridgeSpec& spec : topology.bridges) {
            if (!spec.enclosure)
                continue;
            if (!spec.upperFilters.empty())
                registry.SetDefault(index, FilterRegistry::MultiString(spec.upperFilters));
            Bridge& bridge = bridges.emplace_back();
            bridge.spec = spec;
            bridge.index = index++;
            if (!BuildStack(bridge, error))
                return false;
        }
        control = Listen("ctl", error);
        return control >= 0;
    }

    // The image goes to the start of the board's EEPROM (base or connector),
    // the rest stays blank; an image that cannot be read leaves it all blank
    // (logged).
    void LoadEeprom(const std::shared_ptr<orvan_api_sim::IfI2CDevice>& eeprom, const char* what, const std::string& name)
    {
        auto chip = std::static_pointer_cast<I2CDevice_24LCXX>(eeprom);
        const std::string path = options.eepromDir + "/" + name;
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof())
            image.clear();
        if (image.empty() || image.size() > chip->memorySize()) {
            std::fprintf(stderr, "orvand: %s EEPROM image %s cannot be read or does not fit: the EEPROM stays blank\n",
                         what, path.c_str());
            return;
        }
        image.resize(chip->memorySize(), 0);
        chip->loadContents(image);
    }

    bool AddBoard(const BoardSpec& spec, std::string& error)
    {
        Board& board = boards.emplace_back();
        board.spec = spec;
        simpci::Device pci;
        simpci::BoardLogic* logic = nullptr;
        board.clock = std::make_shared<simpci::BoardClock>(host->Exec());
        // Tests: a host slow to run the boards' steps.
        if (const char* delay = std::getenv("ORVAND_TEST_STEP_DELAY_US"))
            board.clock->DelayExpiries(std::chrono::microseconds(std::strtoul(delay, nullptr, 10)));
        switch (spec.kind) {
        case BoardKind::Legacy:
            board.legacy = std::make_unique<simpci::LegacyBoard>(*board.clock, orvan::host::Iommu::Get());
            logic = &board.legacy->Logic();
            if (spec.scan)
                board.legacy->SetPacketSize(spec.scan);
            else
                board.legacy->FollowChannelRegisters();
            board.legacy->SetRate(spec.rate);
            if (spec.followSampleClock)
                board.legacy->FollowSampleClock();
            if (spec.gpsReceiver)
                board.legacy->AttachGpsReceiver(std::make_shared<simpci::GpsReceiver>(spec.gpsReceiver));
            pci = board.legacy->Pci();
            break;
        case BoardKind::Avalon:
            board.avalon = std::make_unique<simpci::AvalonBoard>(*board.clock, orvan::host::Iommu::Get());
            logic = &board.avalon->Logic();
            board.avalon->SetRate(spec.rate);
            if (spec.followSampleClock)
                board.avalon->FollowSampleClock();
            pci = board.avalon->Pci();
            break;
        case BoardKind::Unknown:
            pci.vendorId = 0x1172;
            pci.deviceId = 0xFFFF;
            break;
        }
        if (logic) {
            logic->AttachBackplane(backplane);
            if (spec.model)
                logic->SetIdentity(spec.model);
            // The board's offsets follow its slot, as the device API's
            // simulator's follow its board number.
            logic->frontEnd.SetBoardNumber(spec.slot >= 0 ? spec.slot : 0);
            logic->SetRevision(spec.firmware);
            logic->i2c.SetAbsentChipsAnswer(spec.absentChipsAnswer);
            if (spec.slot >= 0)
                logic->i2c.AddChip(SlotChip::kBus, SlotChip::kAddress,
                                   std::make_shared<SlotChip>(static_cast<uint8_t>(spec.slot)));
            if (!spec.baseEeprom.empty())
                LoadEeprom(logic->eeprom, "base", spec.baseEeprom);
            if (!spec.conEeprom.empty())
                LoadEeprom(logic->conEeprom, "connector", spec.conEeprom);
        }
        if (logic)
            pci.clock = board.clock;
        pci.busNumber = static_cast<uint32_t>(spec.bus);
        pci.address = static_cast<uint32_t>(spec.device) << 16;
        pci.propertiesUnavailable =
            std::find(spec.faults.begin(), spec.faults.end(), "properties") != spec.faults.end();
        HostDevice& device = host->AddDevice(pci);
        board.device = &device;
        board.number = device.Number();
        if (device.NodeName().empty() || !device.HasQueue())
            return true; // not a board this driver serves: no socket
        if (!ORVAN_SUCCESS(device.Start())) {
            Log(ORVAN_TRACE_ERROR, board.number, "orvand: the board does not start; it gets no socket");
            return true;
        }
        board.socket = device.NodeName();
        board.listener = Listen(board.socket, error);
        return board.listener >= 0;
    }

    bool BuildStack(Bridge& bridge, std::string& error)
    {
        std::lock_guard<std::mutex> lock(bridge.mutex);
        if (bridge.listener >= 0) {
            close(bridge.listener);
            unlinkat(folder, bridge.socket.c_str(), 0);
            bridge.listener = -1;
        }
        bridge.stack.reset(); // remove
        bridge.stack = factory->Build(bridge.spec, bridge.index, FilterRegistry::Entries(registry.Get(bridge.index)));
        bridge.socket = "encbridge" + std::to_string(bridge.index);
        if (bridge.stack && bridge.stack->InterfaceEnabled()) {
            bridge.listener = Listen(bridge.socket, error);
            if (bridge.listener < 0)
                return false;
            // A running host picks the new listener up at its next poll.
            Wake();
        }
        return true;
    }

    int Listen(const std::string& name, std::string& error)
    {
        return ListenAt(folder, options.dir + "/" + name, name, socketGroup, error);
    }

    void Wake()
    {
        const char byte = 'w';
        if (wake[1] >= 0)
            (void)!write(wake[1], &byte, 1);
    }

    // ---- Serving ---------------------------------------------------------------------

    void Run()
    {
        while (!stopping.load()) {
            std::vector<pollfd> fds;
            std::vector<std::function<void(int)>> handlers;
            fds.push_back({wake[0], POLLIN, 0});
            handlers.push_back([this](int) {
                char bytes[64];
                (void)!read(wake[0], bytes, sizeof bytes);
            });
            fds.push_back({control, POLLIN, 0});
            handlers.push_back(
                [this](int fd) { Spawn(fd, true, [this](int c, Client* client) { ServeControl(c, client); }); });
            for (Board& board : boards) {
                if (board.listener < 0)
                    continue;
                fds.push_back({board.listener, POLLIN, 0});
                handlers.push_back([this, &board](int fd) {
                    Spawn(fd, false, [this, &board](int c, Client* client) { ServeBoard(c, client, board); });
                });
            }
            for (Bridge& bridge : bridges) {
                std::lock_guard<std::mutex> lock(bridge.mutex);
                if (bridge.listener < 0)
                    continue;
                fds.push_back({bridge.listener, POLLIN, 0});
                handlers.push_back([this, &bridge](int fd) {
                    Spawn(fd, false, [this, &bridge](int c, Client* client) { ServeBridge(c, client, bridge); });
                });
            }
            // The poll wakes for the refusals' next count line when one is due,
            // and at least once a second: a stop request whose wake byte a
            // deferred signal handler (as under a sanitizer's runtime) has not
            // written yet is still seen.
            const auto due = refusals.Flush();
            constexpr int kLongestWaitMs = 1000;
            const int timeout =
                due ? std::min(kLongestWaitMs,
                               static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due).count()))
                    : kLongestWaitMs;
            if (poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & POLLIN)
                    handlers[i](fds[i].fd);
            Reap(false);
            JoinEndedWorkers();
        }
        Shutdown();
    }

    void Spawn(int listener, bool control, std::function<void(int, Client*)> serve)
    {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EINTR || error == ECONNABORTED)
                return;
            refusals.Refused("accept failed", ORVAN_TRACE_ERROR,
                             std::string("orvand: accept failed: ") + std::strerror(error));
            if (error == EMFILE || error == ENFILE) {
                // The waiting peer is taken with the spare descriptor and
                // refused, so the listener does not stay readable.
                if (spare >= 0) {
                    close(spare);
                    const int refused = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (refused >= 0)
                        close(refused);
                    spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
                }
            }
            return;
        }
        Identity id;
        if (!PeerIdentity(fd, options.proc, id)) {
            refusals.Refused("a peer's identity cannot be read", ORVAN_TRACE_WARNING,
                             std::string("orvand: a peer whose identity cannot be read is refused: ") +
                                 std::strerror(errno));
            close(fd);
            return;
        }
        std::lock_guard<std::mutex> lock(connectionsMutex);
        size_t open = 0;
        for (const Connection& connection : connections)
            open += connection.done.load() ? 0 : 1;
        Client* client = Attach(id, open, control);
        if (!client) {
            close(fd);
            return;
        }
        Connection& connection = connections.emplace_back();
        connection.fd = fd;
        try {
            const bool rootControl = control && id.uid == 0;
            RunOnWorker([this, &connection, fd, client, serve] {
                serve(fd, client);
                // The peer sees the end only once the connection is gone from
                // the process's records and the counts: a client's close waits
                // for it. The descriptor is closed when the main loop reaps
                // the finished connection.
                Detach(client);
                connection.done = true;
                shutdown(fd, SHUT_RDWR);
                connection.finished = true;
                Wake();
            }, rootControl);
        } catch (const std::system_error& error) {
            refusals.Refused("no thread for a connection", ORVAN_TRACE_ERROR,
                             std::string("orvand: connection refused: no thread for it: ") + error.what());
            connections.pop_back();
            Detach(client);
            close(fd);
        }
    }

    // Closes the descriptors of the connections whose threads finished; with
    // all set, ends every connection and waits for its thread first.
    void Reap(bool all)
    {
        std::list<Connection> ended;
        {
            std::lock_guard<std::mutex> lock(connectionsMutex);
            for (auto it = connections.begin(); it != connections.end();) {
                if (all)
                    shutdown(it->fd, SHUT_RDWR);
                if (all || it->finished.load()) {
                    auto next = std::next(it);
                    ended.splice(ended.end(), connections, it);
                    it = next;
                } else {
                    ++it;
                }
            }
        }
        if (all)
            EndWorkers();
        for (Connection& connection : ended)
            close(connection.fd);
    }

    // SIGTERM: no new connections, every connection closed (cleanup and
    // close), then D0 exit, release and remove on every device, then the
    // sockets unlinked.
    void Shutdown()
    {
        close(control);
        for (Board& board : boards)
            if (board.listener >= 0)
                close(board.listener);
        for (Bridge& bridge : bridges) {
            // A control line's restart may still be rebuilding the bridge.
            std::lock_guard<std::mutex> lock(bridge.mutex);
            if (bridge.listener >= 0)
                close(bridge.listener);
        }
        Reap(true);
        for (Board& board : boards) {
            if (board.device)
                host->RemoveDevice(*board.device);
            board.device = nullptr;
        }
        for (Bridge& bridge : bridges)
            bridge.stack.reset();
        unlinkat(folder, "ctl", 0);
        for (Board& board : boards)
            if (!board.socket.empty())
                unlinkat(folder, board.socket.c_str(), 0);
        for (Bridge& bridge : bridges)
            if (bridge.listener >= 0)
                unlinkat(folder, bridge.socket.c_str(), 0);
        refusals.FlushAll();
        Log(ORVAN_TRACE_INFO, -1, "orvand: stopped");
    }

    // ---- Board connections -----------------------------------------------------------

    // Reads one request frame: false at end of stream or for a bad frame
    // (logged), which closes the connection.
    bool ReadFrame(FrameReader& reader, int32_t device, hl::RequestHeader& header, uint8_t* input,
                   uint32_t maxLength = hl::kMaxLength)
    {
        if (!reader.Fill(sizeof header))
            return false;
        reader.Take(&header, sizeof header);
        char line[128];
        if (header.magic != hl::kRequestMagic || header.version != hl::kVersion) {
            std::snprintf(line, sizeof line, "orvand: bad frame (magic 0x%08x, version %u): connection closed",
                          static_cast<unsigned>(header.magic), static_cast<unsigned>(header.version));
            Log(ORVAN_TRACE_ERROR, device, line);
            return false;
        }
        // A run of requests of their own carries their packets: more input
        // than a single request.
        const uint32_t inMax = header.code == hl::kRunCode ? hl::kMaxBridgeLength : maxLength;
        if (header.inLength > inMax || header.outLength > maxLength) {
            std::snprintf(line, sizeof line, "orvand: bad frame (in %u, out %u bytes, at most %u): connection closed",
                          static_cast<unsigned>(header.inLength), static_cast<unsigned>(header.outLength),
                          static_cast<unsigned>(header.inLength > inMax ? inMax : maxLength));
            Log(ORVAN_TRACE_ERROR, device, line);
            return false;
        }
        if (header.inLength && !reader.Fill(header.inLength))
            return false;
        reader.Take(input, header.inLength);
        return true;
    }

    static bool Reply(int fd, std::mutex& writeMutex, uint32_t status, uint32_t information, const uint8_t* out,
                      uint32_t length)
    {
        uint8_t frame[sizeof(hl::ReplyHeader) + hl::kMaxBridgeLength];
        if (length > hl::kMaxBridgeLength)
            return false;
        const hl::ReplyHeader reply{hl::kReplyMagic, status, information, length};
        std::memcpy(frame, &reply, sizeof reply);
        if (length)
            std::memcpy(frame + sizeof reply, out, length);
        std::lock_guard<std::mutex> lock(writeMutex);
        return hl::WriteAll(fd, frame, sizeof reply + length);
    }

    // A board connection's frames are read by one of two threads at a time,
    // which serves each request itself. A request that has to block (an
    // event wait that sleeps, a turn behind another connection's request)
    // first hands the reading to the other thread, so that a cancel or the
    // end of the connection still reaches it; its own thread waits for the
    // reading to come back once it has answered.
    struct BoardLink {
        explicit BoardLink(int fd) : reader(fd) {}
        std::mutex mutex;
        std::condition_variable reading; // the reading handed over, or the end
        std::condition_variable landed;  // the last request answered after the end
        // The request in flight (one per connection) and its thread.
        ClientThread* inFlight = nullptr;
        int pending = 0;         // requests taken and not answered yet
        bool handedOver = false; // the reading waits for the thread that does not hold it
        bool ended = false;
        // Used by the thread that holds the reading.
        FrameReader reader;
        ClientThread* opener = nullptr;
        HostFile* file = nullptr;
        std::map<uint64_t, ClientThread*> seen; // frame thread id -> thread
        std::mutex writeMutex;
        bool askedDriverVersion = false;
    };

    // One of a connection's two threads, told when its request blocks.
    // The connection's first thread starts the second one (startOther) when
    // one of its requests blocks for the first time; false when no thread
    // could be started, and the request then blocks with the reading.
    struct BoardSeat final : orvan::host::BlockingNotice {
        BoardSeat(BoardLink& l, const std::function<bool()>* start) : link(l), startOther(start) {}
        void Blocking() override
        {
            if (startOther && !(*startOther)())
                return;
            handed = true;
            {
                std::lock_guard<std::mutex> lock(link.mutex);
                link.handedOver = true;
            }
            link.reading.notify_all();
        }
        BoardLink& link;
        const std::function<bool()>* startOther;
        bool handed = false; // this thread's request handed the reading over
    };

    // Waits until the reading is handed to the calling thread; false when
    // the connection ended.
    static bool AwaitReading(BoardLink& link)
    {
        std::unique_lock<std::mutex> lock(link.mutex);
        link.reading.wait(lock, [&] { return link.handedOver || link.ended; });
        if (link.ended)
            return false;
        link.handedOver = false;
        return true;
    }

    // The requests of a run, made one after the other, each as its own frame
    // would be (same thread), until one does not answer success with its
    // whole packet and the packet's status ApiSuccess, or the run is done.
    // The reply (length bytes of out) holds the run's answer, the last
    // request's output and the first data byte of each earlier request's
    // packet. step(i, code, packet) gives request i.
    template <class Step>
    orvan::host::IoctlResult MakeRun(Board& board, HostFile* file, ClientThread& thread, uint32_t count, Step step,
                                     uint8_t* out, uint32_t& length)
    {
        constexpr uint32_t kPacket = sizeof(orvan_ioctl_packet);
        uint8_t bytes[hl::kMaxReadRun];
        hl::ReadRunReply answer{};
        uint8_t* const last = out + sizeof answer;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t code = 0;
            uint8_t packet[kPacket];
            step(i, code, packet);
            uint8_t reply[kPacket] = {};
            const orvan::host::IoctlResult result = board.device->Ioctl(file, code, packet, kPacket, reply, kPacket, thread);
            const uint32_t replyLength = result.copiedBack ? std::min(kPacket, result.information) : 0;
            uint32_t packetStatus = 0;
            std::memcpy(&packetStatus, reply, sizeof packetStatus);
            const bool whole =
                result.status == ORVAN_STATUS_SUCCESS && replyLength == kPacket && packetStatus == ApiSuccess;
            if (!whole || i + 1 == count) {
                answer = {i + 1, static_cast<uint32_t>(result.status), result.information, replyLength};
                std::memcpy(last, reply, replyLength);
                break;
            }
            bytes[i] = reply[ORVAN_IOCTL_DATA_OFFSET];
        }
        std::memcpy(out, &answer, sizeof answer);
        std::memcpy(last + answer.length, bytes, answer.made - 1);
        length = static_cast<uint32_t>(sizeof answer) + answer.length + answer.made - 1;
        return {ORVAN_STATUS_SUCCESS, length, true};
    }

    // A run of reads (hl::kReadRunCode): every request with the same input
    // packet, of the run's code and the last of its last code.
    orvan::host::IoctlResult ServeReadRun(Board& board, HostFile* file, ClientThread& thread, const uint8_t* input,
                                          uint32_t inLength, uint8_t* out, uint32_t& length)
    {
        constexpr uint32_t kPacket = sizeof(orvan_ioctl_packet);
        hl::ReadRunRequest run{};
        if (inLength != sizeof run + kPacket)
            return {ORVAN_STATUS_INVALID_PARAMETER, 0, false};
        std::memcpy(&run, input, sizeof run);
        if (run.count == 0 || run.count > hl::kMaxReadRun)
            return {ORVAN_STATUS_INVALID_PARAMETER, 0, false};
        const auto step = [&](uint32_t i, uint32_t& code, uint8_t* packet) {
            code = i + 1 == run.count ? run.lastCode : run.code;
            std::memcpy(packet, input + sizeof run, kPacket);
        };
        return MakeRun(board, file, thread, run.count, step, out, length);
    }

    // A run of requests of their own codes and packets (hl::kRunCode).
    orvan::host::IoctlResult ServeRun(Board& board, HostFile* file, ClientThread& thread, const uint8_t* input,
                                      uint32_t inLength, uint8_t* out, uint32_t& length)
    {
        constexpr uint32_t kPacket = sizeof(orvan_ioctl_packet);
        constexpr uint32_t kStep = sizeof(uint32_t) + kPacket;
        hl::RunRequest run{};
        if (inLength < sizeof run)
            return {ORVAN_STATUS_INVALID_PARAMETER, 0, false};
        std::memcpy(&run, input, sizeof run);
        if (run.count == 0 || run.count > hl::kMaxRun || run.packetLength != kPacket ||
            inLength != sizeof run + run.count * kStep)
            return {ORVAN_STATUS_INVALID_PARAMETER, 0, false};
        const auto step = [&](uint32_t i, uint32_t& code, uint8_t* packet) {
            const uint8_t* const at = input + sizeof run + i * kStep;
            std::memcpy(&code, at, sizeof code);
            std::memcpy(packet, at + sizeof code, kPacket);
        };
        return MakeRun(board, file, thread, run.count, step, out, length);
    }

    // A settle time of the board's hardware (hl::kSettleCode): it passes on
    // the board's own clock, answered once the board's work of that time
    // (its steps, their interrupts and the driver's answers) has run.
    static orvan::host::IoctlResult ServeSettle(Board& board, const uint8_t* input, uint32_t inLength)
    {
        hl::SettleRequest settle{};
        if (inLength != sizeof settle)
            return {ORVAN_STATUS_INVALID_PARAMETER, 0, false};
        std::memcpy(&settle, input, sizeof settle);
        board.clock->Settle(settle.microseconds);
        return {ORVAN_STATUS_SUCCESS, 0, false};
    }

    // Reads and serves frames while the calling thread holds the reading:
    // true once it has handed the reading over (and answered its request),
    // false when the connection ended.
    bool LeadBoard(Client* client, Board& board, BoardLink& link, const std::function<bool()>* startOther)
    {
        BoardSeat seat(link, startOther);
        hl::RequestHeader header{};
        uint8_t input[hl::kMaxBridgeLength];
        while (ReadFrame(link.reader, board.number, header, input)) {
            if (header.code == hl::kCancelCode) {
                // A cancel names no thread of its own: it alerts the request in flight.
                std::lock_guard<std::mutex> lock(link.mutex);
                if (link.inFlight)
                    link.inFlight->Alert();
                continue;
            }
            // The frame header is packed: its thread id is copied out before
            // it is used as a key (a reference to the field may be misaligned).
            const auto threadId = header.threadId;
            ClientThread*& seen = link.seen[threadId];
            if (!seen)
                seen = SeeThread(client, threadId);
            ClientThread* const thread = seen;
            if (!link.file) {
                // The connection is the file object: created with the first request's thread.
                link.opener = thread;
                std::lock_guard<std::mutex> files(board.files);
                link.file = board.device->Open(*thread);
                if (!link.file) {
                    Log(ORVAN_TRACE_ERROR, board.number, "orvand: the board refused the open");
                    break;
                }
            }
            {
                std::lock_guard<std::mutex> lock(link.mutex);
                if (link.inFlight) {
                    Log(ORVAN_TRACE_ERROR, board.number,
                        "orvand: a second request while one is in flight: connection closed");
                    break;
                }
                link.inFlight = thread;
                ++link.pending;
            }
            const uint32_t inLength = header.inLength;
            const uint32_t outLength = header.outLength;
            if (header.code == ORVAN_GET_VERSION_INFO_API_VERSION)
                link.askedDriverVersion = true;
            uint8_t out[hl::kMaxBridgeLength] = {};
            orvan::host::IoctlResult result;
            uint32_t length = 0;
            {
                orvan::host::BlockingScope blocking(&seat);
                if (header.code == hl::kReadRunCode) {
                    result = ServeReadRun(board, link.file, *thread, input, inLength, out, length);
                } else if (header.code == hl::kRunCode) {
                    result = ServeRun(board, link.file, *thread, input, inLength, out, length);
                } else if (header.code == hl::kSettleCode) {
                    result = ServeSettle(board, input, inLength);
                } else {
                    result = board.device->Ioctl(link.file, header.code, inLength ? input : nullptr, inLength,
                                                 outLength ? out : nullptr, outLength, *thread);
                    length = result.copiedBack ? std::min(outLength, result.information) : 0;
                }
            }
            // The request has returned before its reply is out, so the
            // client's next frame never meets it still in flight.
            {
                std::lock_guard<std::mutex> lock(link.mutex);
                link.inFlight = nullptr;
            }
            Reply(link.reader.Fd(), link.writeMutex, result.status, result.information, out, length);
            {
                std::lock_guard<std::mutex> lock(link.mutex);
                if (--link.pending == 0 && link.ended)
                    link.landed.notify_all();
            }
            if (seat.handed)
                return true;
        }
        {
            std::lock_guard<std::mutex> lock(link.mutex);
            if (link.inFlight) {
                Log(ORVAN_TRACE_INFO, board.number, "orvand: connection closed: alerting the request in flight");
                link.inFlight->Alert();
            }
            link.ended = true;
        }
        link.reading.notify_all();
        return false;
    }

    void ServeBoard(int fd, Client* client, Board& board)
    {
        BoardLink link(fd);
        // The second thread is started by the first request that blocks: a
        // connection whose requests never wait (the device API's opens of a
        // board at each step of its start) costs the host one thread, and
        // its close does not wait for a second one to end.
        std::thread other;
        const std::function<bool()> startOther = [&] {
            if (other.joinable())
                return true;
            try {
                other = std::thread([&] {
                    while (AwaitReading(link) && LeadBoard(client, board, link, nullptr)) {
                    }
                });
                return true;
            } catch (const std::system_error& e) {
                char line[192];
                std::snprintf(line, sizeof line,
                              "orvand: no thread to read the connection while its request waits: %s", e.what());
                Log(ORVAN_TRACE_ERROR, board.number, line);
                return false;
            }
        };
        while (LeadBoard(client, board, link, &startOther) && AwaitReading(link)) {
        }
        // End of the connection: the request in flight is alerted and has
        // returned before cleanup drops the process's ownerships, and close
        // detaches the threads seen on the connection (the framework's close
        // runs on the closing thread; a socket has none, so every thread
        // that sent on this connection stands for it).
        {
            std::unique_lock<std::mutex> lock(link.mutex);
            link.landed.wait(lock, [&] { return link.pending == 0; });
        }
        if (other.joinable())
            other.join();
        if (link.file) {
            if (link.askedDriverVersion && versionCloseHold.count() > 0)
                std::this_thread::sleep_for(versionCloseHold);
            std::vector<ClientThread*> closers;
            closers.push_back(link.opener);
            for (const auto& [tid, t] : link.seen)
                if (t != link.opener)
                    closers.push_back(t);
            std::lock_guard<std::mutex> files(board.files);
            board.device->Close(link.file, closers);
            Log(ORVAN_TRACE_INFO, board.number, "orvand: connection closed: file cleanup and close done");
        }
        ReleaseThreads(client, link.seen);
    }

    // ---- Bridge interface connections ------------------------------------------------

    void ServeBridge(int fd, Client*, Bridge& bridge)
    {
        std::mutex writeMutex;
        {
            std::lock_guard<std::mutex> lock(bridge.mutex);
            if (!bridge.stack || !ORVAN_SUCCESS(bridge.stack->Create()))
                return;
        }
        hl::RequestHeader header{};
        uint8_t input[hl::kMaxBridgeLength];
        FrameReader reader(fd);
        while (ReadFrame(reader, -1, header, input, hl::kMaxBridgeLength)) {
            if (header.code == hl::kCancelCode)
                continue;
            uint8_t out[hl::kMaxBridgeLength] = {};
            uint32_t information = 0;
            uint32_t status;
            {
                std::lock_guard<std::mutex> lock(bridge.mutex);
                status = bridge.stack ? bridge.stack->Control(header.code, input, header.inLength, out,
                                                              header.outLength, information)
                                      : 0xC0000010u;
            }
            // The filter's requests move their data in the output buffer
            // (its locked pages), whatever the information counts.
            const uint32_t length = ORVAN_SUCCESS(status) ? header.outLength : 0;
            if (!Reply(fd, writeMutex, status, information, out, length))
                break;
        }
        std::lock_guard<std::mutex> lock(bridge.mutex);
        if (bridge.stack)
            bridge.stack->Close();
    }

    // ---- Control ---------------------------------------------------------------------

    // Reads one line with at most one descriptor; false at end of stream.
    static bool ReadControlLine(int fd, std::string& buffer, std::string& line, int& passed)
    {
        for (;;) {
            const size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            if (buffer.size() > 4096)
                return false;
            char data[512];
            iovec io{data, sizeof data};
            alignas(cmsghdr) char controlBytes[CMSG_SPACE(sizeof(int) * 4)];
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = controlBytes;
            message.msg_controllen = sizeof controlBytes;
            const ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                    continue;
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int received;
                    std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
                    if (passed < 0)
                        passed = received;
                    else
                        close(received);
                }
            }
            buffer.append(data, static_cast<size_t>(n));
        }
    }

    static std::string Hex4(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
        return text;
    }

    // Lines that change the host's state (the filter lists, a bridge's
    // restart) need root or the admin group, by the groups the peer had
    // when it connected.
    bool MayChangeHost(const Client* client) const
    {
        if (client->identity.uid == 0)
            return true;
        return adminGroupSet && HasGroup(client->identity, adminGroup);
    }

    Bridge* BridgeAt(int index)
    {
        for (Bridge& bridge : bridges)
            if (bridge.index == index)
                return &bridge;
        return nullptr;
    }

    Board* BoardNumbered(long number)
    {
        for (Board& board : boards)
            if (board.listener >= 0 && board.number == number)
                return &board;
        return nullptr;
    }

    // Counts change regions of user uid (clientsMutex held).
    void CountRegions(uint32_t uid, long change)
    {
        if (change == 0)
            return;
        const auto apply = [change](size_t& count) { count = static_cast<size_t>(static_cast<long>(count) + change); };
        apply(regionCount);
        size_t& user = userRegions[uid];
        apply(user);
        if (user == 0)
            userRegions.erase(uid);
    }

    // The answer refusing one more region of size bytes of the client, or
    // null when the limits let it in (clientsMutex held); a refusal is
    // logged. Each region is one memory map of the host: the regions' total
    // stays below the system's map limit, the users other than root share
    // it less the part kept for root, and each user has a share of that.
    const char* RegionRefusal(const Client* client, size_t size)
    {
        char line[224];
        const unsigned pid = static_cast<unsigned>(client->identity.pid);
        const uint32_t uid = client->identity.uid;
        if (client->regions.size() >= limits.regionsPerProcess ||
            client->regionBytes + size > limits.regionBytesPerProcess) {
            std::snprintf(line, sizeof line,
                          "orvand: registration of pid %u refused: %zu regions of %llu bytes (at most %zu, %llu bytes)",
                          pid, client->regions.size(), static_cast<unsigned long long>(client->regionBytes),
                          limits.regionsPerProcess, static_cast<unsigned long long>(limits.regionBytesPerProcess));
            refusals.Refused("a process's regions at their limit", ORVAN_TRACE_WARNING, line);
            return "ERR 28 the process's regions are at their limit";
        }
        const auto regionsOf = [this](uint32_t of) {
            const auto found = userRegions.find(of);
            return found == userRegions.end() ? size_t{0} : found->second;
        };
        const size_t ofUser = regionsOf(uid);
        const size_t usersRegions = regionCount - regionsOf(0);
        if (uid != 0 && ofUser >= limits.regionsPerUser) {
            std::snprintf(line, sizeof line, "orvand: registration of pid %u refused: user %u has %zu regions (at most %zu)",
                          pid, static_cast<unsigned>(uid), ofUser, limits.regionsPerUser);
            refusals.Refused("a user's regions at their limit", ORVAN_TRACE_WARNING, line);
            return "ERR 28 the user's regions are at their limit";
        }
        if (uid != 0 && usersRegions >= limits.UsersRegions()) {
            std::snprintf(line, sizeof line,
                          "orvand: registration of pid %u refused: the users have %zu regions (at most %zu, %zu kept for "
                          "root)",
                          pid, usersRegions, limits.UsersRegions(), limits.rootRegions);
            refusals.Refused("the users' regions at their limit", ORVAN_TRACE_WARNING, line);
            return "ERR 28 the users' regions are at their limit";
        }
        if (regionCount >= limits.regions) {
            std::snprintf(line, sizeof line, "orvand: registration of pid %u refused: %zu regions are registered (at most %zu)",
                          pid, regionCount, limits.regions);
            refusals.Refused("regions in total at their limit", ORVAN_TRACE_WARNING, line);
            return "ERR 28 the host's regions are at their limit";
        }
        return nullptr;
    }

    // Registers [address, address + size) of the client as the memfd's pages.
    std::string Register(Client* client, uintptr_t address, size_t size, int fd)
    {
        if (fd < 0)
            return "ERR 22 no descriptor passed";
        const int seals = fcntl(fd, F_GET_SEALS);
        if (seals < 0 || !(seals & F_SEAL_SHRINK))
            return "ERR 1 the memory is not sealed against shrinking";
        struct stat info {};
        if (fstat(fd, &info) != 0 || size == 0 || static_cast<uint64_t>(info.st_size) != size)
            return "ERR 22 the size is not the memory's size";
        if (address % 4096 != 0)
            return "ERR 22 the address is not page-aligned";
        {
            std::lock_guard<std::mutex> lock(clientsMutex);
            const char* refused = RegionRefusal(client, size);
            if (refused)
                return refused;
        }
        auto mapping = std::make_shared<Mapping>();
        mapping->length = (size + 4095) / 4096 * 4096;
        void* local = mmap(nullptr, mapping->length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (local == MAP_FAILED)
            return "ERR " + std::to_string(errno) + " " + std::strerror(errno);
        mapping->address = local;
        std::lock_guard<std::mutex> lock(clientsMutex);
        for (const auto& [start, length] : client->regions)
            if (address < start + length && start < address + size)
                return "ERR 17 the range overlaps a registered region";
        if (const char* refused = RegionRefusal(client, size))
            return refused;
        client->process->ShareMemory(address, local, size, mapping);
        client->regions[address] = size;
        client->regionBytes += size;
        CountRegions(client->identity.uid, 1);
        return "OK";
    }

    std::string Unregister(Client* client, uintptr_t address)
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        auto region = client->regions.find(address);
        if (region == client->regions.end())
            return "ERR 2 no region at that address";
        client->regionBytes -= region->second;
        client->regions.erase(region);
        client->process->Unshare(address);
        CountRegions(client->identity.uid, -1);
        return "OK";
    }

    // One request line; data lines go to out, the answer's last line is returned.
    std::string Control(Client* client, const std::string& line, int& fd, std::vector<std::string>& out)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        auto number = [&](long long& value, int base = 0) {
            std::string word;
            if (!(words >> word))
                return false;
            char* end = nullptr;
            errno = 0;
            value = std::strtoll(word.c_str(), &end, base);
            return errno == 0 && end && *end == '\0';
        };
        if (verb == "LIST") {
            for (Board& board : boards)
                if (board.listener >= 0)
                    out.push_back(std::to_string(board.number));
            return "OK";
        }
        if (verb == "LOCATION") {
            long long n;
            if (!number(n))
                return "ERR 22 LOCATION needs a device number";
            Board* board = BoardNumbered(static_cast<long>(n));
            if (!board)
                return "ERR 19 no such device";
            if (board->device->Pci().propertiesUnavailable)
                return "ERR 5 the device's properties cannot be read";
            // The words of the location request, from the same properties.
            const uint32_t bus = board->device->Pci().busNumber;
            const uint32_t address = board->device->Pci().address;
            out.push_back(std::to_string((bus >> 8) & 0xFFFF) + " " + std::to_string(bus & 0xFF) + " " +
                          std::to_string(address >> 16) + " " + std::to_string(address & 0xFFFF));
            return "OK";
        }
        if (verb == "PARENT") {
            long long bus;
            if (!number(bus))
                return "ERR 22 PARENT needs a bus number";
            const BridgeSpec* parent = topology.ParentOfBus(static_cast<int32_t>(bus));
            if (!parent)
                return "ERR 2 a root bus";
            out.push_back(std::to_string(parent->bus) + " " + std::to_string(parent->device) + " " +
                          Hex4(parent->vendorId) + " " + Hex4(parent->deviceId));
            return "OK";
        }
        if (verb == "BRIDGES") {
            for (Bridge& bridge : bridges) {
                std::lock_guard<std::mutex> lock(bridge.mutex);
                if (bridge.listener >= 0)
                    out.push_back(std::to_string(bridge.spec.bus) + " " + std::to_string(bridge.spec.device) + " " +
                                  Hex4(bridge.spec.vendorId) + " " + Hex4(bridge.spec.deviceId) + " encbridge" +
                                  std::to_string(bridge.index));
            }
            return "OK";
        }
        if (verb == "FILTERVERSION") {
            // The bridge filter is part of this program: its version, and
            // the file it runs from.
            out.push_back(ENCF_FILTER_VERSION);
            char self[4096];
            const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
            out.push_back(length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string());
            return "OK";
        }
        if (verb == "REGISTER") {
            long long address, size;
            if (!number(address) || !number(size) || address <= 0 || size <= 0)
                return "ERR 22 REGISTER needs an address and a size";
            const int passed = fd;
            fd = -1;
            const std::string answer = Register(client, static_cast<uintptr_t>(address), static_cast<size_t>(size), passed);
            if (passed >= 0)
                close(passed);
            return answer;
        }
        if (verb == "UNREGISTER") {
            long long address;
            if (!number(address))
                return "ERR 22 UNREGISTER needs an address";
            return Unregister(client, static_cast<uintptr_t>(address));
        }
        if (verb == "COUNTS") {
            out = Counts();
            return "OK";
        }
        if (verb == "DEVICES") {
            for (Bridge& bridge : bridges)
                out.push_back(std::to_string(bridge.index) + " PCI\\VEN_" + Hex4(bridge.spec.vendorId) + "&DEV_" +
                              Hex4(bridge.spec.deviceId) + "&SUBSYS_00000000&REV_00");
            return "OK";
        }
        if (verb == "GETPROP" || verb == "SETPROP" || verb == "RESTART") {
            long long index;
            if (!number(index, 10))
                return "ERR 22 " + verb + " needs a device index";
            Bridge* bridge = BridgeAt(static_cast<int>(index));
            if (!bridge)
                return "ERR 19 no such device";
            if (verb == "RESTART") {
                if (!MayChangeHost(client))
                    return "ERR 13 Permission denied";
                std::string error;
                if (!BuildStack(*bridge, error))
                    return "ERR 5 " + error;
                return "OK";
            }
            std::string property;
            words >> property;
            if (property != "UpperFilters")
                return "ERR 22 only the UpperFilters property is kept";
            if (verb == "GETPROP") {
                const std::vector<uint8_t> bytes = registry.Get(bridge->index);
                out.push_back(std::to_string(bytes.size()) + " " + ToHex(bytes));
                return "OK";
            }
            long long size;
            std::string hex;
            if (!number(size, 10) || size < 0)
                return "ERR 22 SETPROP needs a size and the bytes";
            words >> hex;
            std::vector<uint8_t> bytes;
            if (!FromHex(hex, bytes) || bytes.size() != static_cast<size_t>(size))
                return "ERR 22 the bytes do not match the size";
            if (!MayChangeHost(client))
                return "ERR 13 Permission denied";
            if (!registry.Set(bridge->index, bytes))
                return "ERR " + std::to_string(errno) + " " + std::strerror(errno);
            return "OK";
        }
        return "ERR 22 unknown request";
    }

    void ServeControl(int fd, Client* client)
    {
        std::string buffer, line;
        int passed = -1;
        while (ReadControlLine(fd, buffer, line, passed)) {
            std::vector<std::string> out;
            const std::string last = Control(client, line, passed, out);
            if (passed >= 0) {
                close(passed);
                passed = -1;
            }
            std::string text;
            for (const std::string& data : out)
                text += data + "\n";
            text += last + "\n";
            if (!hl::WriteAll(fd, text.data(), text.size()))
                break;
        }
        if (passed >= 0)
            close(passed);
    }
};

Server::Server(Options options, std::unique_ptr<BridgeStackFactory> bridges)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(bridges)))
{
}

Server::~Server()
{
    if (impl_->folder >= 0)
        close(impl_->folder);
    if (impl_->wake[0] >= 0)
        close(impl_->wake[0]);
    if (impl_->wake[1] >= 0)
        close(impl_->wake[1]);
}

bool Server::Start(std::string& error) { return impl_->Start(error); }
void Server::Run() { impl_->Run(); }

void Server::RequestStop()
{
    impl_->stopping.store(true);
    const char byte = 's';
    (void)!write(impl_->wake[1], &byte, 1);
}

} // namespace orvand
