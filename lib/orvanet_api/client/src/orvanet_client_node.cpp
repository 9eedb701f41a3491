/*
 * Keeps the client's record of one remote node and runs the control connection to it, turning
 * calls into request packets and answers into result codes. A request takes m_requestLock, fills
 * the shared buffer through requestRegion, exchanges it in sendRequest and reads the fields
 * through Answer before the buffer is used again. m_lock guards the record's small fields and is
 * taken inside m_requestLock, not around it. Samples, CAN frames and UART frames come from the
 * rings of ORVANetDataClient, which the node tells about opening, starting and stopping. The order
 * is startNode, connect, the calls, then disconnect.
 */
#include "orvanet_client_node.h"

#include "orvanet_bytes.h"
#include "orvanet_client.h"
#include "orvanet_data_client.h"

#include "uni_log.h"

#include <pugixml.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

UNI_LOG_CHANNEL_LOGGER(oncn)

namespace orvanet_api {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Results decided on this side, before a request goes out or when no usable answer comes back.
// kNoFrames also answers a null value or length pointer, and kBadChannel also answers calls that
// need a data client when the node has none.
constexpr int kNotConnected = ORVANET_NODE_NOT_CONNECTED;
constexpr int kRemoved = ORVANET_NODE_REMOVED;
constexpr int kBoardNotFound = ORVANET_NODE_BOARD_NOT_FOUND;
constexpr int kNoFrames = ORVANET_NODE_NO_FRAMES;
constexpr int kBadChannel = ORVANET_NODE_BAD_CHANNEL;
constexpr int kNoAnswer = ORVANET_NODE_NO_ANSWER;
// A file that could not be created or fully written.
constexpr int kNoAccess = 700017;
// A 64-bit ring address asked for as a 32-bit value.
constexpr int kValueTooLarge = 772;
// A negative socket result is subtracted from this base: -5 from the socket becomes 700005.
constexpr int kSocketErrorBase = 700000;
// The text request's header: 4 bytes, then the text length.
constexpr uint32_t kTextHeader = 8;

// Command words the node answers itself or follows up.
constexpr int32_t CMD_OPEN_BOARD = 1;
constexpr int32_t CMD_START_ACQUISITION = 4;
constexpr int32_t CMD_STOP_ACQUISITION = 5;
// afterSet follows each of these three updates with a CTRL_BUFFER_INFO request, because the board
// record and the data client keep their own copy of the buffer layout.
constexpr int32_t CMD_UPDATE_PARAM_ALL = 16;
constexpr int32_t CMD_UPDATE_PARAM_ACQ_ALL = 17;
constexpr int32_t CMD_UPDATE_PARAM_ACQ = 19;
// The buffer commands from here to CMD_BUFFER_ONE_SCAN_SIZE cause no control traffic: localGet
// answers the readable ones, and setParam hands CMD_BUFFER_FREE_NO_SAMPLE to the data client.
constexpr int32_t CMD_BUFFER_START_POINTER = 32;
constexpr int32_t CMD_BUFFER_END_POINTER = 33;
constexpr int32_t CMD_BUFFER_AVAIL_NO_SAMPLE = 37;
constexpr int32_t CMD_BUFFER_ACT_SAMPLE_POS = 38;
constexpr int32_t CMD_BUFFER_FREE_NO_SAMPLE = 39;
constexpr int32_t CMD_BUFFER_TOTAL_MEM_SIZE = 40;
constexpr int32_t CMD_BUFFER_ONE_BLOCK_SIZE = 41;
constexpr int32_t CMD_BUFFER_ONE_SCAN_SIZE = 42;
constexpr int32_t CMD_BOARD_ACT_SAMPLE_COUNT = 769;
constexpr int32_t CMD_OPEN_BOARD_ALL = 1104;

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a holds. The casts are needed since std::tolower is undefined for negative char values.
bool equalsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
// getName gives this as long as the record holds an empty name.
constexpr const char* kUnnamed = "[RemoteNode]";

} // namespace

// Either count may still be 0 here: the setters ignore 0, so the real count can follow later. The
// request buffer takes the client's size, or the default when there is no client or its size is
// not positive.
ORVANetClientNode::ORVANetClientNode(ORVANetClient* client, uint32_t nodeId, uint32_t enclosureCount,
                                     uint32_t boardCount, bool simulation)
    : m_client(client), m_nodeId(nodeId), m_simulation(simulation)
{
    setBoardCount(boardCount);
    setEnclosureCount(enclosureCount);
    const int size = client ? client->getBufferSize() : static_cast<int>(kDefaultBufferSize);
    m_requestBuffer.assign(size > 0 ? static_cast<size_t>(size) : kDefaultBufferSize, 0);
}

// Closes the socket without sending CTRL_CLOSE and without telling the client; closeConnection is
// the path that does both.
ORVANetClientNode::~ORVANetClientNode() { m_socket.close(); }

// ---------------------------------------------------------------- records

uint32_t ORVANetClientNode::getNodeId() { return m_nodeId; }
bool ORVANetClientNode::isConnected() { return m_connected.load(); }
bool ORVANetClientNode::isRemoved() { return m_removed.load(); }

// connect() refuses a node in any other state. The state is loaded once, so both comparisons judge
// the same value even if another thread changes it meanwhile.
bool ORVANetClientNode::isOnline()
{
    const int32_t state = m_state.load();
    return state == kStateOccupied || state == kStateFree;
}

int ORVANetClientNode::getBoardCount() { return static_cast<int>(m_boardCount.load()); }
int ORVANetClientNode::getEnclosureCount() { return static_cast<int>(m_enclosureCount.load()); }
bool ORVANetClientNode::isSimulation() { return m_simulation; }
bool ORVANetClientNode::isLocal() { return false; }

std::string ORVANetClientNode::getAddress()
{
    const Guard lock(m_lock);
    return m_address.address();
}

std::string ORVANetClientNode::getNetMask()
{
    const Guard lock(m_lock);
    return m_address.netMaskText();
}

uint32_t ORVANetClientNode::getNetMaskValue() const
{
    const Guard lock(m_lock);
    return m_address.netMask();
}

// Gives the first enclosure's serial, or an empty string while the node has no enclosure.
std::string ORVANetClientNode::getEnclosureSerial() { return getEnclosureSerial(0); }

std::string ORVANetClientNode::getName()
{
    const Guard lock(m_lock);
    return m_name.empty() ? kUnnamed : m_name;
}

bool ORVANetClientNode::getRecording()
{
    const Guard lock(m_lock);
    return m_recording;
}

uint32_t ORVANetClientNode::getSyncState()
{
    const Guard lock(m_lock);
    return m_announcement.syncState;
}

// A value above kStateMax is dropped and the former state stays.
void ORVANetClientNode::setState(int state)
{
    if (state <= kStateMax)
        m_state.store(state);
}

// The count can be set once: zero and later calls do nothing. The vector therefore does not grow
// again, and pointers handed out by getBoard stay valid as long as the node does.
void ORVANetClientNode::setBoardCount(uint32_t count)
{
    if (m_boardCount.load() != 0 || count == 0)
        return;
    m_boards.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        m_boards.emplace_back(i);
    // Stored after the records exist, because readers test m_boardCount and then index m_boards
    // without a lock. Storing it earlier would let them reach a record that is still being built.
    m_boardCount.store(count);
}

// Follows the same rule as setBoardCount: set once, with the count published after the records are
// in place.
void ORVANetClientNode::setEnclosureCount(uint32_t count)
{
    if (m_enclosureCount.load() != 0 || count == 0)
        return;
    m_enclosures.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_enclosures[i].index = i;
    m_enclosureCount.store(count);
}

void ORVANetClientNode::setAddress(const uni::ipv4::IpAddressPair& pair)
{
    const Guard lock(m_lock);
    m_address = pair;
}

void ORVANetClientNode::setLocalAddress(const uni::ipv4::IpAddressPair& pair)
{
    const Guard lock(m_lock);
    m_localAddress = pair;
}

// An address already known is not added again, so the list keeps the order in which the addresses
// were first seen.
void ORVANetClientNode::addAddress(const uni::ipv4::IpAddressPair& pair)
{
    const Guard lock(m_lock);
    if (std::find(m_knownAddresses.begin(), m_knownAddresses.end(), pair) == m_knownAddresses.end())
        m_knownAddresses.push_back(pair);
}

// Returns a copy, so the caller can walk the list without the lock while addAddress extends the
// original.
std::vector<uni::ipv4::IpAddressPair> ORVANetClientNode::getAddresses() const
{
    const Guard lock(m_lock);
    return m_knownAddresses;
}

// startNode passes the base port to the socket, so ports set afterwards take effect with the next
// startNode.
void ORVANetClientNode::setPorts(const ORVANetPorts& ports)
{
    const Guard lock(m_lock);
    m_ports = ports;
}

ORVANetPorts ORVANetClientNode::getPorts() const
{
    const Guard lock(m_lock);
    return m_ports;
}

std::string ORVANetClientNode::getLocalAddress() const
{
    const Guard lock(m_lock);
    return m_localAddress.address();
}

std::string ORVANetClientNode::getLocalNetMask() const
{
    const Guard lock(m_lock);
    return m_localAddress.netMaskText();
}

// Looks for the local address that belongs to the remote one and stores it with the remote's net
// mask. If none is found, the former local address stays and is the one logged.
void ORVANetClientNode::guessLocalIpAddress(const uni::ipv4::IpAddressPair& remote)
{
    // addAddress takes m_lock itself, so it has to run before the guard below; std::mutex cannot
    // be locked twice by one thread. The local addresses are listed outside the lock too, so other
    // readers do not wait for it.
    addAddress(remote);
    const std::vector<uni::ipv4::IpAddressPair> locals = uni::ipv4::getLocalAddressPairs();
    // The result may point into locals, so that vector has to live until the address has been
    // copied.
    const uni::ipv4::IpAddressPair* found = ORVANetClient::findLocalPair(locals, remote);
    std::string local;
    {
        const Guard lock(m_lock);
        if (found)
            m_localAddress = uni::ipv4::IpAddressPair(found->address(), remote.netMask());
        local = m_localAddress.address();
    }
    UNI_LOG(oncn, UNI_LOG_INFO) << "guessLocalIpAddress remote = " << remote.address() << " -> local = " << local;
}

// Both halves are read under one lock, so a concurrent setSessionValue cannot mix old and new.
// High 1 and low 2 give 0x100000002.
uint64_t ORVANetClientNode::getSessionValue() const
{
    const Guard lock(m_lock);
    return (uint64_t{m_sessionHigh} << 32) | m_sessionLow;
}

void ORVANetClientNode::setSessionValue(uint64_t value)
{
    const Guard lock(m_lock);
    m_sessionLow = static_cast<uint32_t>(value);
    m_sessionHigh = static_cast<uint32_t>(value >> 32);
}

void ORVANetClientNode::setAnnouncement(const ORVANetNodeAnnouncement& announcement)
{
    const Guard lock(m_lock);
    m_announcement = announcement;
}

ORVANetNodeAnnouncement ORVANetClientNode::getAnnouncement() const
{
    const Guard lock(m_lock);
    return m_announcement;
}

void ORVANetClientNode::setAnnouncedName(const std::string& name)
{
    const Guard lock(m_lock);
    m_name = name;
}

void ORVANetClientNode::setHoldingClient(const ORVANetHoldingClient& holder)
{
    const Guard lock(m_lock);
    m_holder = holder;
}

ORVANetHoldingClient ORVANetClientNode::getHoldingClient() const
{
    const Guard lock(m_lock);
    return m_holder;
}

// These getters take no lock of their own: getAnnouncement locks m_lock and returns a copy, from
// which one field is picked. Locking here as well would deadlock.
std::string ORVANetClientNode::getApiVersion() const { return getAnnouncement().apiVersion; }
std::string ORVANetClientNode::getDriverVersion() const { return getAnnouncement().driverVersion; }
std::string ORVANetClientNode::getFirmwareVersion() const { return getAnnouncement().firmwareVersion; }
std::string ORVANetClientNode::getServerVersion() const { return getAnnouncement().serverVersion; }
std::string ORVANetClientNode::getEnclosureDriverVersion() const { return getAnnouncement().enclosureDriverVersion; }
int32_t ORVANetClientNode::getDhcpFlag() const { return getAnnouncement().dhcp; }

// Gives a pointer into m_boards, or nullptr beyond the last board. propertiesXml is replaced under
// m_lock when documents are read again, so getBoardPropertiesXml is the way to read that field.
ORVANetBoardInfo* ORVANetClientNode::getBoard(uint32_t index)
{
    return index < m_boardCount.load() ? &m_boards[index] : nullptr;
}

std::string ORVANetClientNode::getBoardPropertiesXml(uint32_t index) const
{
    if (index >= m_boardCount.load())
        return {};
    // The text is copied under the lock because readBoardDocuments may replace it while another
    // thread asks.
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_boards[index].propertiesXml;
}

// Like the enclosure getters below, tests the published count before indexing; those give an empty
// string or 0 where this gives nullptr.
ORVANetEnclosureInfo* ORVANetClientNode::getEnclosure(uint32_t index)
{
    return index < m_enclosureCount.load() ? &m_enclosures[index] : nullptr;
}

std::string ORVANetClientNode::getEnclosureName(uint32_t index) const
{
    return index < m_enclosureCount.load() ? m_enclosures[index].name : std::string();
}

std::string ORVANetClientNode::getEnclosureSerial(uint32_t index) const
{
    return index < m_enclosureCount.load() ? m_enclosures[index].serial : std::string();
}

uint32_t ORVANetClientNode::getEnclosureSlotCount(uint32_t index) const
{
    return index < m_enclosureCount.load() ? m_enclosures[index].slotCount : 0;
}

// True for the caller that raises the count from 0. A caller that gets false has been counted as
// well, so it too owes an unclaim().
bool ORVANetClientNode::claim() { return m_claims.fetch_add(1) == 0; }

// Lowers the count but stops at 0. A failed exchange reloads claims with the current value, and
// the loop tests it again. A plain subtraction at 0 would wrap to 4294967295, and the next claim()
// would then not see 0.
void ORVANetClientNode::unclaim()
{
    uint32_t claims = m_claims.load();
    while (claims != 0 && !m_claims.compare_exchange_weak(claims, claims - 1)) {
    }
}

// ---------------------------------------------------------------- service commands

int ORVANetClientNode::restartServer() { return m_client ? m_client->restartServer(m_nodeId) : kNotConnected; }
// The service commands go through the client by node id rather than over this node's control
// connection, so they need neither connect() nor m_requestLock. Here kNotConnected means that the
// node has no client.
int ORVANetClientNode::rebootSystem() { return m_client ? m_client->rebootSystem(m_nodeId) : kNotConnected; }

int ORVANetClientNode::setIpConfig(int mode, const std::string& address, const std::string& netmask)
{
    return m_client ? m_client->setIpConfig(m_nodeId, mode, address, netmask) : kNotConnected;
}

// ---------------------------------------------------------------- answers

// Every field is checked against the answer's payload length: a short
// answer reads as failed, never beyond what arrived.
class ORVANetClientNode::Answer {
public:
    // Borrows the bytes without copying them. answer() points it into m_requestBuffer, so the next
    // requestRegion, sendRequest or restoreRequestBuffer ends its use; fields needed later are
    // copied out first.
    Answer(const uint8_t* data, uint32_t length) : m_data(data), m_length(length) {}

    // A field beyond the payload reads as 0 and clears m_ok for good. Callers can therefore read
    // all their fields in a row and ask ok() once at the end.
    uint32_t u32(uint32_t offset)
    {
        if (!has(offset, 4)) {
            m_ok = false;
            return 0;
        }
        return bytes::get32(m_data + offset);
    }
    int32_t i32(uint32_t offset) { return static_cast<int32_t>(u32(offset)); }
    // The low word comes first: words 1 and 2 give 0x200000001. A payload that ends between the
    // two halves fails as a whole.
    int64_t i64(uint32_t offset)
    {
        const uint64_t low = u32(offset);
        const uint64_t high = u32(offset + 4);
        return static_cast<int64_t>(low | (high << 32));
    }
    // u32 n at offset, then n bytes.
    bool text(uint32_t offset, std::string& out)
    {
        const uint32_t n = u32(offset);
        // A field that failed earlier fails the text too, and out stays as it was. With a 10-byte
        // payload and the text at offset 4, a length of 2 just fits (8 + 2) and a length of 3
        // fails.
        if (!m_ok || !has(offset + 4, n)) {
            m_ok = false;
            return false;
        }
        out.assign(reinterpret_cast<const char*>(m_data) + offset + 4, n);
        return true;
    }
    bool ok() const { return m_ok; }

private:
    // The sum is made in 64 bits so that a huge length from the answer cannot wrap: offset 8 with
    // size 0xFFFFFFFF gives 0x100000007, which fails, where 32 bits would give 7 and pass.
    bool has(uint64_t offset, uint64_t size) const { return offset + size <= m_length; }

    const uint8_t* m_data;
    uint32_t m_length;
    bool m_ok = true;
};

namespace {

// Accepts a raw CAN frame into out, or drops it (no channel bit, or header
// bit 31); a frame with a channel counts in that channel's time stamp.
bool decodeCanFrame(ORVANetBoardInfo& record, const uint8_t* raw, BOARD_CAN_FRAME& out)
{
    // Data bytes beyond the frame's length stay 0, and nothing remains of a dropped frame that was
    // decoded into the same slot before.
    std::memset(&out, 0, sizeof out);
    const uint32_t header = bytes::get32(raw);
    const uint32_t control = bytes::get32(raw + 4);
    const uint32_t stamp = bytes::get32(raw + 8);
    int channel = -1;
    // The top four bits hold one bit per channel: 4 means channel 2. Two bits at once, such as 3,
    // drop the frame just as no bit does.
    switch (control >> 28) {
    case 1: channel = 0; break;
    case 2: channel = 1; break;
    case 4: channel = 2; break;
    case 8: channel = 3; break;
    default: return false;
    }
    // Has to run before canCounter is read for TimeStampEx below, and before the test of bit 31,
    // so that a dropped frame still moves its channel's time on.
    record.updateCanCounter(channel, stamp);
    if (header & 0x80000000u)
        return false;
    const bool extended = (header & 0x40000000u) != 0;
    // The four-bit length can say up to 15. Values above 8 are cut to 8, which keeps the copy loop
    // within a frame's eight data bytes.
    const uint32_t length = std::min<uint32_t>(8, (control >> 24) & 0xF);
    out.Port = static_cast<uint8_t>(channel);
    // An extended identifier is the low 29 bits of the header, a standard one the 11 bits from bit
    // 18 up: header 0x048C0000 gives 0x123.
    out.Identifier = extended ? header & 0x1FFFFFFFu : (header >> 18) & 0x7FFu;
    // The data starts at raw byte 12. For a length of 3 the loop below reads raw[14], raw[13] and
    // raw[12] into Data[0], Data[1] and Data[2].
    out.DataLength = length;
    // The data bytes arrive last one first.
    for (uint32_t i = 0; i < length; ++i)
        out.Data[i] = raw[11 + length - i];
    out.Extended = extended ? 1 : 0;
    out.Remote = (header >> 29) & 1;
    out.TimeStamp = stamp;
    out.Info = control & 0xFFFFFF;
    // The channel's running counter, which updateCanCounter above has already moved on to this
    // frame's stamp.
    out.TimeStampEx = record.canCounter(channel);
    return true;
}

// Rebuilds the full time of one received byte from its 24-bit stamp and the board's running clock.
// The first word carries the data byte in its low 8 bits and the stamp above it.
void decodeUartFrame(ORVANetBoardInfo& record, const uint8_t* raw, UartFrame& out)
{
    std::memset(&out, 0, sizeof out);
    const uint32_t word0 = bytes::get32(raw);
    const uint32_t stamp = word0 >> 8;
    // Moves the board's clock on with the frame's second word; uartCounter then gives the 64-bit
    // value, so the two calls must keep this order.
    record.updateUartCounter(bytes::get32(raw + 4));
    const uint64_t clock = record.uartCounter();
    // Only the bits above the stamp's 24 are taken from time. With clock 0x2000010 and stamp
    // 0xFFFFF0 the low part 0x10 is not above the stamp, so 1000000 is subtracted, giving
    // 0x1F0BDD0. Its upper bits joined with the stamp make 0x1FFFFF0, just before the clock.
    uint64_t time = clock;
    // The byte's stamp lies in the previous second of the clock; a clock
    // still below that second clamps at 0 instead of wrapping.
    if ((clock & 0xFFFFFF) <= stamp)
        time = clock >= 1000000 ? clock - 1000000 : 0;
    out.Data = static_cast<uint8_t>(word0);
    out.ByteTimeLow = (static_cast<uint32_t>(time) & 0xFF000000u) | stamp;
    out.ByteTimeHigh = static_cast<uint32_t>(time >> 32) & 0xFFFFFF;
    out.TimeStampLow = static_cast<uint32_t>(clock);
    out.TimeStampHigh = static_cast<uint32_t>(clock >> 32);
}

// Decodes count raw frames of size bytes lying from first to end and on at
// second, a frame across the wrap put together from both runs.
template <typename Frame, typename Decode>
int decodeRuns(const uint8_t* first, const uint8_t* second, const uint8_t* end, uint32_t count, size_t size,
               Frame* frames, Decode decode)
{
    // If end does not lie after first, the first run is empty and every frame is read from second.
    const size_t firstRun = end > first ? static_cast<size_t>(end - first) : 0;
    int accepted = 0;
    // Each frame is copied here first, so the decoder sees contiguous bytes whether or not the
    // frame crosses the wrap.
    std::vector<uint8_t> raw(size);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t offset = i * size;
        if (offset + size <= firstRun) {
            std::memcpy(raw.data(), first + offset, size);
        } else {
            // Example with 16-byte frames and a first run of 40 bytes: frame 2 starts at 32, so 8
            // bytes come from first and 8 from the start of second. Frame 3 starts at 48, so head
            // is 0 and it is read from second + 8.
            const size_t head = offset < firstRun ? firstRun - offset : 0;
            if (head)
                std::memcpy(raw.data(), first + offset, head);
            std::memcpy(raw.data() + head, second + (offset + head - firstRun), size - head);
        }
        // A rejected frame leaves accepted unchanged and the next one overwrites its slot, so the
        // accepted frames lie without gaps. Since accepted cannot exceed i, count slots are
        // enough.
        if (decode(raw.data(), frames[accepted]))
            ++accepted;
    }
    return accepted;
}

} // namespace

// Decoding moves the record's channel counters on, so raw frames have to pass through here once
// each and in the order they arrived.
int ORVANetClientNode::decodeCanFrames(ORVANetBoardInfo& record, const uint8_t* first, const uint8_t* second,
                                       const uint8_t* end, uint32_t count, BOARD_CAN_FRAME* frames)
{
    return decodeRuns(first, second, end, count, sizeof(BOARD_CAN_RAW_FRAME), frames,
                      [&](const uint8_t* raw, BOARD_CAN_FRAME& out) { return decodeCanFrame(record, raw, out); });
}

// No UART frame is dropped, so the result equals count. The board's clock moves on with each
// frame, which makes the order matter here as well.
int ORVANetClientNode::decodeUartFrames(ORVANetBoardInfo& record, const uint8_t* first, const uint8_t* second,
                                        const uint8_t* end, uint32_t count, UartFrame* frames)
{
    return decodeRuns(first, second, end, count, sizeof(UartRawFrame), frames,
                      [&](const uint8_t* raw, UartFrame& out) {
                          decodeUartFrame(record, raw, out);
                          return true;
                      });
}

// ---------------------------------------------------------------- request exchange

size_t ORVANetClientNode::packetBufferSize() const
{
    // Must stay in step with the constructor's choice of size, since restoreRequestBuffer brings
    // the buffer back to this value.
    const int size = m_client ? m_client->getBufferSize() : 0;
    return size > 0 ? static_cast<size_t>(size) : kDefaultBufferSize;
}

// Null for a node without a client, so callers test it before use.
ORVANetDataClient* ORVANetClientNode::dataClient() const { return m_client ? &m_client->dataClient() : nullptr; }

// Prepares the first length bytes for a payload and returns their start. The caller holds
// m_requestLock. The last answer is overwritten and growing may move the buffer, so earlier
// payload pointers and Answer objects must not be used afterwards.
uint8_t* ORVANetClientNode::requestRegion(uint32_t length)
{
    if (m_requestBuffer.size() < length)
        m_requestBuffer.resize(length);
    // Bytes the protocol leaves unset carry nothing of earlier requests.
    std::fill_n(m_requestBuffer.begin(), length, 0);
    return m_requestBuffer.data();
}

// Gives back the memory of an unusually long document. It may cut off or move the answer, so it is
// called after the answer's fields have been copied out.
void ORVANetClientNode::restoreRequestBuffer()
{
    const size_t size = packetBufferSize();
    if (m_requestBuffer.size() != size) {
        m_requestBuffer.resize(size);
        m_requestBuffer.shrink_to_fit();
    }
}

// The received length is capped at the buffer's size, so the checks in Answer also hold against
// the memory really there. Meaningful after a successful sendRequest and until the buffer is used
// again.
ORVANetClientNode::Answer ORVANetClientNode::answer() const
{
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(m_answerLength, m_requestBuffer.size()));
    return Answer(m_requestBuffer.data(), length);
}

// Sends the payload lying in m_requestBuffer and waits for the matching answer, which is read into
// that same buffer over the request. The caller holds m_requestLock. A result above 0 means that
// an answer is ready for answer(); 0 or below means there is none.
int ORVANetClientNode::sendRequest(uint16_t command, uint32_t length)
{
    if (!m_socket.isOpen()) {
        UNI_LOG(oncn, UNI_LOG_WARNING) << "node " << m_nodeId << ": sendRequest socket not open";
        return -2;
    }
    // Cleared first, so that after a failed exchange answer() has an empty payload and any field
    // read from it fails.
    m_answerLength = 0;
    const int sent = writeControlPacket(&m_socket, m_requestBuffer, command, length);
    if (sent <= 0) {
        UNI_LOG(oncn, UNI_LOG_WARNING) << "node " << m_nodeId << ": sendCmd error: " << sent;
        return sent;
    }
    // The answer carries the request's own command word plus a flag, and a heartbeat the same word
    // with another flag, so both can be matched to the running request.
    const uint16_t answerCommand = static_cast<uint16_t>(command | kAnswerFlag);
    const uint16_t heartbeat = static_cast<uint16_t>(command | kHeartbeatFlag);
    // Heartbeats and packets of other commands are read and dropped until the answer comes. An
    // error or the end of the connection is the other way out.
    for (;;) {
        uint16_t received = 0;
        uint32_t receivedLength = 0;
        const int read = readControlPacket(&m_socket, m_requestBuffer, received, receivedLength);
        if (read <= 0) {
            UNI_LOG(oncn, UNI_LOG_WARNING) << "node " << m_nodeId << ": receiveCmd error: " << read;
            if (m_client)
                m_client->writeLog("##ONCN## sendRequest: receive error " + std::to_string(read));
            // The descriptor is withdrawn before the close, because the system may reuse its
            // number and disconnectControl would then find one that belongs to something else.
            // m_connected stays set; m_broken makes connect() report the failure until the node is
            // disconnected.
            m_liveDescriptor.store(-1);
            m_socket.close();
            m_broken.store(true);
            return read;
        }
        if (received == answerCommand) {
            m_answerLength = receivedLength;
            return read;
        }
        if (received == heartbeat && m_client) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", received);
            m_client->writeLog(std::string("##ONCN## sendRequest: heartbeat received cmd: 0x") + hex);
        }
    }
}

// Sends a document as four zero bytes, its length and its text. The spare byte keeps a zero behind
// the text but is not sent: 5 characters take 14 bytes of buffer and 13 on the wire. A result of 0
// says only that an answer came; the caller still reads the node's code from answer() and restores
// the buffer.
int ORVANetClientNode::sendXMLRequest(uint16_t command, const std::string& text)
{
    const uint32_t n = static_cast<uint32_t>(text.size());
    uint8_t* payload = requestRegion(n + kTextHeader + 1);
    bytes::put32(payload + 4, n);
    std::memcpy(payload + kTextHeader, text.data(), n);
    if (sendRequest(command, n + kTextHeader) > 0)
        return 0;
    UNI_LOG(oncn, UNI_LOG_ERROR) << "sendXMLRequest failed";
    return kNoAnswer;
}

std::string ORVANetClientNode::commandDocument(const std::vector<std::pair<std::string, std::string>>& elements)
{
    return commandDocument("", elements);
}

std::string ORVANetClientNode::commandDocument(const std::string& below,
                                               const std::vector<std::pair<std::string, std::string>>& elements)
{
    // The root is Cmd, with one element named by below in between when it is not empty. The pairs
    // follow in the order given. An empty value leaves an element without text, so the receiver
    // still sees its name.
    pugi::xml_document document;
    pugi::xml_node parent = document.append_child("Cmd");
    if (!below.empty())
        parent = parent.append_child(below.c_str());
    for (const auto& [name, value] : elements) {
        pugi::xml_node element = parent.append_child(name.c_str());
        if (!value.empty())
            element.text().set(value.c_str());
    }
    // Written raw, without indentation or line breaks. pugixml escapes special characters in the
    // values while saving, so callers pass plain text.
    std::ostringstream out;
    document.save(out, "", pugi::format_raw);
    return out.str();
}

// For calls that need the node itself; the connection is tested first, so a removed node that is
// not connected gives kNotConnected. setParam and getParam make the two tests apart because some
// of their commands are still served for a removed node.
int ORVANetClientNode::checkRemote() const
{
    if (!m_connected.load())
        return kNotConnected;
    if (m_removed.load())
        return kRemoved;
    return 0;
}

int ORVANetClientNode::checkBoard(int board) const
{
    // The cast lets one comparison reject negative numbers too: -1 becomes 4294967295, which is
    // above any board count in use.
    return static_cast<uint32_t>(board) < m_boardCount.load() ? 0 : kBoardNotFound;
}

// ---------------------------------------------------------------- connection

void ORVANetClientNode::startNode()
{
    // Only configures the socket; connect() opens it. It has to run first, and a node already
    // connected is left alone so that its open socket is not given other addresses.
    UNI_LOG(oncn, UNI_LOG_DEBUG) << "startNode " << m_nodeId;
    if (m_connected.load()) {
        UNI_LOG(oncn, UNI_LOG_WARNING) << "startNode " << m_nodeId << ": Already connected";
        return;
    }
    // m_requestLock comes before m_lock, as in the requests that update the record. Taking them
    // the other way round could deadlock with one of those.
    const std::lock_guard<std::mutex> request(m_requestLock);
    const Guard lock(m_lock);
    UNI_LOG(oncn, UNI_LOG_DEBUG) << "startNode " << m_nodeId << " configure socket: ip = " << m_localAddress.address()
                                 << " mask = " << m_address.netMask() << " port = " << m_ports.basePort;
    m_socket.setNetMask(m_address.netMask());
    m_socket.setLocalAddress(m_localAddress.address(), 0);
    m_socket.setRemoteAddress(m_address.address(), static_cast<uint16_t>(m_ports.basePort));
    m_socket.setReceiveTimeout(kReceiveTimeoutMs);
}

// Opens the control connection, tells the client, reads the properties document of each board and
// finally sends the node's id and recording flag. A failure after the handshake does not undo the
// connection here, so ending it is left to the caller.
int ORVANetClientNode::connect()
{
    UNI_LOG(oncn, UNI_LOG_INFO) << "connect: " << m_nodeId;
    if (m_connected.load())
        // A receive error closed the socket: the caller disconnects and
        // connects again rather than being told the node is fine.
        return m_broken.load() ? kNoAnswer : 0;
    if (!isOnline())
        return kNotConnected;
    const int controlled = connectControl();
    if (controlled != 0 || !m_connected.load())
        return controlled != 0 ? controlled : kNoAnswer;
    if (m_client)
        m_client->nodeConnected(m_nodeId);

    {
        // This block has to end before nodeDocument is called, because that takes m_requestLock
        // itself.
        const std::lock_guard<std::mutex> request(m_requestLock);
        if (const int failed = readBoardDocuments(0, m_boardCount.load()))
            return failed;
    }
    return nodeDocument({{"id", std::to_string(m_nodeId)}, {"recording", getRecording() ? "1" : "0"}});
}

// Reads the documents of the boards from first up to but not including end, cut at the board
// count; board 2 alone is the range 2 to 3. The caller holds m_requestLock. It stops at the first
// failure, and documents read before it are kept.
int ORVANetClientNode::readBoardDocuments(uint32_t first, uint32_t end)
{
    for (uint32_t board = first; board < end && board < m_boardCount.load(); ++board) {
        bytes::put32(requestRegion(16), board);
        std::string document;
        if (sendRequest(CTRL_BOARD_PROPERTIES, 16) <= 0 || !answer().text(4, document)) {
            restoreRequestBuffer();
            return kNoAnswer;
        }
        // m_lock is held just for the store, not for the exchange, so threads reading the record
        // do not wait for the network.
        const std::lock_guard<std::mutex> lock(m_lock);
        m_boards[board].propertiesXml = std::move(document);
    }
    restoreRequestBuffer();
    return 0;
}

// Opens the socket, introduces this client to the node and takes over the session value the node
// answers. m_connected ends up true only while the socket is open.
int ORVANetClientNode::connectControl()
{
    UNI_LOG(oncn, UNI_LOG_INFO) << "connectControl";
    int code = 0;
    {
        const std::lock_guard<std::mutex> request(m_requestLock);
        if (m_socket.isOpen()) {
            UNI_LOG(oncn, UNI_LOG_ERROR) << "connectControl failed -> socket already open";
            m_connected.store(true);
            return 0;
        }
        const int opened = m_socket.connect();
        if (opened != 0) {
            m_connected.store(false);
            // The sockets give -1 to -20 (never -21, which would read as
            // the removed node's 700021).
            return opened < 0 ? kSocketErrorBase - opened : kNoAnswer;
        }
        m_broken.store(false);
        // Published before the first request, so that disconnectControl on another thread can
        // already interrupt the handshake.
        m_liveDescriptor.store(m_socket.descriptor());

        PortRecord ports;
        if (m_client)
            ports = m_client->currentConfig().ports;
        const uint64_t session = m_client ? m_client->getSession(getAddress()) : 0;
        // getLocalAddress and getLocalNetMask lock m_lock themselves, so it must not be held here.
        // A node without a client sends the default ports and session 0.
        const std::string document = commandDocument(
            "Client", {{"cmd-version", std::to_string(kCommandVersion)},
                       {"sw-version", std::to_string(kSoftwareVersion)},
                       {"net-addr", getLocalAddress()},
                       {"net-mask", getLocalNetMask()},
                       {"ctrl_port", std::to_string(ports.ctrl_port)},
                       {"data_port", std::to_string(ports.data_port)},
                       {"session", std::to_string(session)},
                       {"scan-time", std::to_string(ORVANetBaseClient::kScanPeriodMs)}});
        code = sendXMLRequest(CTRL_CLIENT_INFO, document);
        if (code == 0) {
            // The answer holds the result code, then the session's low and high words. The session
            // is stored only with code 0; a payload below 12 bytes counts as no answer.
            Answer fields = answer();
            const int32_t result = fields.i32(0);
            const uint32_t low = fields.u32(4);
            const uint32_t high = fields.u32(8);
            code = fields.ok() ? result : kNoAnswer;
            if (code == 0)
                setSessionValue((uint64_t{high} << 32) | low);
        }
        restoreRequestBuffer();
        // Taken from the socket and not from code, since sendRequest closes the socket after a
        // receive error. The block ends here because closeConnection below locks m_requestLock
        // again through disconnectControl.
        m_connected.store(m_socket.isOpen());
    }
    // A failed connect closes what it opened but leaves its caller's claim
    // alone: the caller still reads the node and gives the claim back itself.
    if (code != 0)
        closeConnection();
    return code;
}

// Ends the connection but keeps the claim. The client is told last, when m_connected is already
// false and the session value is 0.
void ORVANetClientNode::closeConnection()
{
    UNI_LOG(oncn, UNI_LOG_INFO) << "disconnect: " << m_nodeId;
    disconnectControl();
    setSessionValue(0);
    if (m_client)
        m_client->nodeDisconnected(m_nodeId);
}

void ORVANetClientNode::disconnect()
{
    closeConnection();
    // The caller's claim is given back last: an idle node that left the client's
    // list may be freed at once, so nothing of it is touched after this.
    unclaim();
}

void ORVANetClientNode::disconnectControl()
{
    UNI_LOG(oncn, UNI_LOG_INFO) << "disconnectControl";
    // Tried without waiting first: if no request is running, there is nothing to interrupt and the
    // connection can be closed in the normal way.
    std::unique_lock<std::mutex> request(m_requestLock, std::try_to_lock);
    if (!request.owns_lock()) {
        // A request waits for its answer: ending the connection's receive
        // lets it leave with a receive error, and the socket is closed
        // only once it has.
        const int descriptor = m_liveDescriptor.load();
        // Works on the bare descriptor because m_socket belongs to the thread holding
        // m_requestLock. With -1 there is nothing to interrupt, and the lock below simply waits.
        if (descriptor >= 0)
            ::shutdown(descriptor, SHUT_RDWR);
        request.lock();
    }
    m_liveDescriptor.store(-1);
    // The interrupted request may already have closed the socket on its receive error. CTRL_CLOSE
    // goes out only if it is still open, with no payload and without waiting for an answer.
    if (m_socket.isOpen()) {
        requestRegion(0);
        writeControlPacket(&m_socket, m_requestBuffer, CTRL_CLOSE, 0);
        m_socket.close();
    }
    // Cleared after the socket is closed and still under m_requestLock. From here startNode and
    // connect() no longer take the node for connected.
    m_connected.store(false);
    m_broken.store(false);
}

// Sends elements under Node and returns the node's own code, or kNoAnswer if the answer is too
// short to hold one. It locks m_requestLock itself, so callers must hold neither that lock nor
// m_lock.
int ORVANetClientNode::nodeDocument(const std::vector<std::pair<std::string, std::string>>& elements)
{
    const std::lock_guard<std::mutex> request(m_requestLock);
    int code = sendXMLRequest(CTRL_NODE_INFO, commandDocument("Node", elements));
    if (code == 0) {
        Answer fields = answer();
        const int32_t result = fields.i32(0);
        code = fields.ok() ? result : kNoAnswer;
    }
    restoreRequestBuffer();
    return code;
}

int ORVANetClientNode::setName(const std::string& name)
{
    if (const int refused = checkRemote())
        return refused;
    {
        // The record takes the name before the node is asked and keeps it whatever the node
        // answers. The guard ends before nodeDocument, so m_lock is not held during the exchange.
        const Guard lock(m_lock);
        m_name = name;
    }
    return nodeDocument({{"name", name}});
}

int ORVANetClientNode::setRecording(bool recording)
{
    if (const int refused = checkRemote())
        return refused;
    {
        // Stored in the record as well because connect() sends the flag again, which carries it
        // over a disconnect and a new connect.
        const Guard lock(m_lock);
        m_recording = recording;
    }
    return nodeDocument({{"recording", recording ? "1" : "0"}});
}

// ---------------------------------------------------------------- numeric commands

int ORVANetClientNode::SetParam_i32(int board, int command, int value) { return setParam(board, command, value, false); }
int ORVANetClientNode::SetParam_i64(int board, int command, int64_t value) { return setParam(board, command, value, true); }

int ORVANetClientNode::GetParam_i32(int board, int command, int* value)
{
    if (!value)
        return kNoFrames;
    // Starts as the caller's value, so a failure that sets nothing leaves *value unchanged.
    int64_t wide = *value;
    const int result = getParam(board, command, wide, false);
    *value = static_cast<int>(wide);
    return result;
}

int ORVANetClientNode::GetParam_i64(int board, int command, int64_t* value)
{
    return value ? getParam(board, command, *value, true) : kNoFrames;
}

// Freeing samples goes to the data client; other commands go to the node, and some of them need a
// follow-up in afterSet. Positive codes of the node are errors and are returned at once.
int ORVANetClientNode::setParam(int board, int32_t command, int64_t value, bool wide)
{
    if (!m_connected.load())
        return kNotConnected;
    if (const int missing = checkBoard(board))
        return missing;
    ORVANetDataClient* data = dataClient();
    const auto index = static_cast<uint32_t>(board);
    // Handled before the test for a removed node and without a request, so samples still lying in
    // the ring can be released after the node is gone.
    if (command == CMD_BUFFER_FREE_NO_SAMPLE)
        return data ? data->freeSamples(m_nodeId, index, static_cast<uint32_t>(value)) : kBadChannel;
    if (m_removed.load())
        return kRemoved;

    // Held until afterSet has returned, because its follow-up requests use the same buffer and
    // socket and do not lock again.
    const std::lock_guard<std::mutex> request(m_requestLock);
    uint8_t* payload = requestRegion(32);
    bytes::put32(payload, index);
    bytes::put32(payload + 4, static_cast<uint32_t>(command));
    bytes::put32(payload + 8, static_cast<uint32_t>(value));
    // The high word of a wide value stands behind the low one: 0x100000002 puts 2 at byte 8 and 1
    // at byte 12. For a 32-bit command byte 12 stays 0 from requestRegion.
    if (wide)
        bytes::put32(payload + 12, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    // Called before the start goes out; startAcquisition follows in afterSet once the node has
    // answered without an error.
    if (command == CMD_START_ACQUISITION && data)
        data->prepareStartAcquisition(m_nodeId, index);
    if (sendRequest(wide ? CTRL_SET_PARAM_I64 : CTRL_SET_PARAM_I32, 32) <= 0)
        return kNoAnswer;
    Answer fields = answer();
    const int32_t code = fields.i32(0);
    if (!fields.ok())
        return kNoAnswer;
    if (code > 0)
        return code;
    // A warning of the system is not passed on: the follow-up's result is.
    return afterSet(index, command);
}

// Brings the board record and the data client in line with a command the node has accepted. It
// runs inside setParam's m_requestLock and may reuse the request buffer, so the answer of the set
// command must have been read by then.
int ORVANetClientNode::afterSet(uint32_t board, int32_t command)
{
    ORVANetDataClient* data = dataClient();
    ORVANetBoardInfo& record = m_boards[board];
    switch (command) {
    // A board answers its properties document once it is open: the one
    // kept from a connect to a closed board is empty.
    case CMD_OPEN_BOARD:
        return readBoardDocuments(board, board + 1);
    case CMD_OPEN_BOARD_ALL:
        return readBoardDocuments(0, m_boardCount.load());
    case CMD_START_ACQUISITION:
        record.acquisitionRunning = true;
        if (data)
            data->startAcquisition(m_nodeId, board);
        return 0;
    case CMD_STOP_ACQUISITION:
        record.acquisitionRunning = false;
        if (data)
            data->stopAcquisition(m_nodeId, board);
        return 0;
    case CMD_UPDATE_PARAM_ALL:
    case CMD_UPDATE_PARAM_ACQ_ALL:
    case CMD_UPDATE_PARAM_ACQ: {
        // Asks for the board's buffer layout again. The numbers go both into the record, where
        // localGet finds them later, and to the data client.
        bytes::put32(requestRegion(16), board);
        if (sendRequest(CTRL_BUFFER_INFO, 16) <= 0)
            return kNoAnswer;
        Answer fields = answer();
        const int32_t code = fields.i32(0);
        const uint32_t word = fields.u32(4);
        const int32_t scan = fields.i32(8);
        const int32_t total = fields.i32(12);
        const int32_t block = fields.i32(16);
        const uint32_t extra0 = fields.u32(20);
        const uint32_t extra1 = fields.u32(24);
        // All seven words are read before this test, so a payload below 28 bytes changes nothing
        // in the record.
        if (!fields.ok())
            return kNoAnswer;
        // Any other code, a warning included, is returned with the former layout kept.
        if (code == 0) {
            record.bufferInfo = word;
            record.scanSize = scan;
            record.memorySize = total;
            record.blockSize = block;
            record.bufferExtra0 = extra0;
            record.bufferExtra1 = extra1;
            if (data)
                data->configureBoard(m_nodeId, board, static_cast<int32_t>(word), static_cast<uint32_t>(scan),
                                     static_cast<uint64_t>(static_cast<int64_t>(total)), block);
        }
        return code;
    }
    default:
        return 0;
    }
}

// Serves commands that need no request, from the data client or the board record. answered tells
// getParam whether the command was one of these; if it is false, value is untouched and the result
// means nothing.
int ORVANetClientNode::localGet(uint32_t board, int32_t command, int64_t& value, bool wide, bool& answered)
{
    answered = true;
    ORVANetDataClient* data = dataClient();
    const ORVANetBoardInfo& record = m_boards[board];
    switch (command) {
    case CMD_BUFFER_START_POINTER:
    case CMD_BUFFER_END_POINTER:
    case CMD_BUFFER_ACT_SAMPLE_POS: {
        // answered stays true here, so getParam returns this result instead of passing the command
        // on to the node.
        if (!data)
            return kBadChannel;
        uint64_t address = 0;
        const int result = command == CMD_BUFFER_START_POINTER ? data->getBufferStartPointer(m_nodeId, board, address)
                           : command == CMD_BUFFER_END_POINTER ? data->getBufferEndPointer(m_nodeId, board, address)
                                                               : data->getActualSamplePosition(m_nodeId, board, address);
        if (result != 0)
            return result;
        // A 32-bit caller gets the ring's address only when it fits.
        if (!wide && address > 0xFFFFFFFFu)
            return kValueTooLarge;
        value = static_cast<int64_t>(address);
        return 0;
    }
    case CMD_BUFFER_AVAIL_NO_SAMPLE: {
        // Set first, so that without a data client the caller reads 0 samples along with the
        // error.
        value = 0;
        if (!data)
            return kBadChannel;
        uint64_t samples = 0;
        const int result = data->getAvailableSamples(m_nodeId, board, samples);
        value = static_cast<int32_t>(samples);
        return result;
    }
    // These three come from the record as the last CTRL_BUFFER_INFO answer left it, so they change
    // with an update command and not with a get.
    case CMD_BUFFER_TOTAL_MEM_SIZE: value = record.memorySize; return 0;
    case CMD_BUFFER_ONE_BLOCK_SIZE: value = record.blockSize; return 0;
    case CMD_BUFFER_ONE_SCAN_SIZE: value = record.scanSize; return 0;
    default: answered = false; return 0;
    }
}

// Tries three sources in turn: localGet, the data client's sample count, then a request to the
// node. The first also serves a removed node; the other two refuse it.
int ORVANetClientNode::getParam(int board, int32_t command, int64_t& value, bool wide)
{
    if (!m_connected.load())
        return kNotConnected;
    if (const int missing = checkBoard(board))
        return missing;
    const auto index = static_cast<uint32_t>(board);
    bool answered = false;
    const int local = localGet(index, command, value, wide, answered);
    if (answered)
        return local;
    if (m_removed.load())
        return kRemoved;
    // The count is fetched by the data client and not over this control connection, so
    // m_requestLock is not taken for it.
    if (command == CMD_BOARD_ACT_SAMPLE_COUNT) {
        ORVANetDataClient* data = dataClient();
        if (!data)
            return kBadChannel;
        int64_t count = 0;
        const int result = data->getBoardSampleCount(m_nodeId, index, count);
        value = wide ? count : static_cast<int32_t>(count);
        return result;
    }

    const std::lock_guard<std::mutex> request(m_requestLock);
    uint8_t* payload = requestRegion(32);
    bytes::put32(payload, index);
    bytes::put32(payload + 4, static_cast<uint32_t>(command));
    if (sendRequest(wide ? CTRL_GET_PARAM_I64 : CTRL_GET_PARAM_I32, 32) <= 0)
        return kNoAnswer;
    Answer fields = answer();
    const int32_t code = fields.i32(0);
    // The value stands at byte 8 in both forms. A 32-bit value is read as signed before it is
    // widened, so 0xFFFFFFFF becomes -1.
    const int64_t answered64 = wide ? fields.i64(8) : fields.i32(8);
    if (!fields.ok())
        return kNoAnswer;
    // value changes only with code 0; other codes leave the caller's number as it was.
    if (code == 0)
        value = answered64;
    return code;
}

// ---------------------------------------------------------------- string and XML commands

int ORVANetClientNode::textRequest(uint16_t command, const std::vector<std::pair<std::string, std::string>>& elements,
                                   std::string* text, int* length, bool textOnWarning)
{
    // Callers pass text, length or neither, not both. In the answer the word after the code is the
    // text's length, so the length commands read that word alone, and the set commands read just
    // the code.
    const std::lock_guard<std::mutex> request(m_requestLock);
    int result = sendXMLRequest(command, commandDocument(elements));
    if (result == 0) {
        Answer fields = answer();
        const int32_t code = fields.i32(0);
        std::string answered;
        uint32_t answeredLength = 0;
        if (text)
            fields.text(4, answered);
        else if (length)
            answeredLength = fields.u32(4);
        if (!fields.ok()) {
            result = kNoAnswer;
        } else {
            result = code;
            // A warning hands over the text only if the caller asked for that with textOnWarning,
            // as GetParamStruct_str does. In all other cases *text keeps its old content.
            if (text && (code == 0 || (textOnWarning && code < 0)))
                *text = std::move(answered);
            if (length && code == 0)
                *length = static_cast<int>(answeredLength);
        }
    }
    // Documents and answers may have grown the buffer far beyond a packet. By now the answer's
    // text has been moved into its own string.
    restoreRequestBuffer();
    return result;
}

// Answers the two board property items from the documents read at connect or board opening. True
// means the call is settled and result holds its outcome; false sends the caller on to the node.
// Target "boardid2" with item "boardproperties" gives the document of board 2, as case does not
// matter.
bool ORVANetClientNode::cachedBoardItem(const std::string& target, const std::string& item, std::string* value,
                                        int* length, int& result)
{
    static const std::string kPrefix = "BoardID";
    if (target.size() < kPrefix.size() || !equalsNoCase(target.substr(0, kPrefix.size()), kPrefix))
        return false;
    const bool properties = equalsNoCase(item, "BoardProperties");
    const bool file = equalsNoCase(item, "BoardPropertiesFile");
    if (!properties && !file)
        return false;
    // The board number ends at the first character that is no digit; none,
    // or one beyond 32 bits, names no board.
    uint64_t index = 0;
    size_t at = kPrefix.size();
    // The loop ends once index passes 32 bits, so the 64-bit value cannot overflow: the largest it
    // can reach is 4294967295 * 10 + 9.
    for (; at < target.size() && std::isdigit(static_cast<unsigned char>(target[at])) && index <= 0xFFFFFFFFu; ++at)
        index = index * 10 + static_cast<uint64_t>(target[at] - '0');
    if (at == kPrefix.size() || index >= m_boardCount.load()) {
        result = kBoardNotFound;
        return true;
    }
    std::string document;
    {
        // Copied under the lock, so the file below is written without holding it.
        const std::lock_guard<std::mutex> lock(m_lock);
        document = m_boards[index].propertiesXml;
    }
    result = 0;
    // A non-null length means that only the length is wanted and value may be null. The file item
    // reports 0, as it returns no text.
    if (length) {
        *length = properties ? static_cast<int>(document.size()) : 0;
        return true;
    }
    if (properties) {
        *value = document;
        return true;
    }
    // The caller's string names the file; a file not written whole is a
    // failure, not a success.
    FILE* out = std::fopen(value->c_str(), "wb");
    if (!out) {
        result = kNoAccess;
        return true;
    }
    // fclose is checked as well because buffered bytes may reach the disk only then. The two
    // results are taken separately so that the file is closed even after a short write. An empty
    // document makes an empty file and counts as written.
    const bool written = std::fwrite(document.data(), 1, document.size(), out) == document.size();
    const bool closed = std::fclose(out) == 0;
    result = written && closed ? 0 : kNoAccess;
    return true;
}

int ORVANetClientNode::SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value)
{
    if (const int refused = checkRemote())
        return refused;
    return textRequest(CTRL_SET_PARAM_STRUCT, {{"target", target}, {"command", item}, {"string", value}}, nullptr,
                       nullptr, false);
}

// value goes both ways: its content is sent as the string element and then replaced by the answer.
// For the item BoardPropertiesFile it names the file to write and is left as it is.
int ORVANetClientNode::GetParamStruct_str(const std::string& target, const std::string& item, std::string& value)
{
    if (const int refused = checkRemote())
        return refused;
    int cached = 0;
    if (cachedBoardItem(target, item, &value, nullptr, cached))
        return cached;
    return textRequest(CTRL_GET_PARAM_STRUCT, {{"target", target}, {"command", item}, {"string", value}}, &value,
                       nullptr, true);
}

int ORVANetClientNode::GetParamStruct_strLEN(const std::string& target, const std::string& item, int* length)
{
    if (const int refused = checkRemote())
        return refused;
    // Has to come before cachedBoardItem, which takes a null length as a request for the text and
    // would then write through the null value pointer.
    if (!length)
        return kNoFrames;
    int cached = 0;
    if (cachedBoardItem(target, item, nullptr, length, cached))
        return cached;
    return textRequest(CTRL_GET_PARAM_STRUCT_LEN, {{"target", target}, {"command", item}}, nullptr, length, false);
}

int ORVANetClientNode::SetParamXML_str(const std::string& target, const std::string& item, const std::string& document)
{
    if (const int refused = checkRemote())
        return refused;
    return textRequest(CTRL_SET_PARAM_XML, {{"target", target}, {"command", item}, {"string", document}}, nullptr,
                       nullptr, false);
}

// Always asks the node, without the cached documents. On a warning the code is returned and
// document stays unchanged.
int ORVANetClientNode::GetParamXML_str(const std::string& target, const std::string& item, std::string& document)
{
    if (const int refused = checkRemote())
        return refused;
    return textRequest(CTRL_GET_PARAM_XML, {{"target", target}, {"command", item}}, &document, nullptr, false);
}

int ORVANetClientNode::GetParamXML_strLEN(const std::string& target, const std::string& item, int* length)
{
    if (const int refused = checkRemote())
        return refused;
    if (!length)
        return kNoFrames;
    return textRequest(CTRL_GET_PARAM_XML_LEN, {{"target", target}, {"command", item}}, nullptr, length, false);
}

// Goes to the node only for codes the client's table does not know, so known codes can be
// translated without a connection.
int ORVANetClientNode::ErrorConstantToString(int code, std::string& text)
{
    // The client's own table answers without traffic.
    if (m_client && m_client->getErrorText(code, text) == 0)
        return 0;
    if (const int refused = checkRemote())
        return refused;
    const std::lock_guard<std::mutex> request(m_requestLock);
    bytes::put32(requestRegion(4), static_cast<uint32_t>(code));
    if (sendRequest(CTRL_ERROR_TEXT, 4) <= 0)
        return kNoAnswer;
    std::string answered;
    // This answer starts with the text itself, its length at offset 0, and carries no result code
    // in front.
    if (!answer().text(0, answered))
        return kNoAnswer;
    text = std::move(answered);
    return 0;
}

// ---------------------------------------------------------------- CAN and UART

int ORVANetClientNode::boardRequest(uint16_t command, int board, int32_t word, int32_t* value, bool* answered)
{
    // Sends a board number and one word, and returns the node's code. answered tells an answer
    // carrying an error code from no answer at all, which closing and stopping treat differently.
    const std::lock_guard<std::mutex> request(m_requestLock);
    uint8_t* payload = requestRegion(8);
    bytes::put32(payload, static_cast<uint32_t>(board));
    bytes::put32(payload + 4, static_cast<uint32_t>(word));
    if (answered)
        *answered = false;
    if (sendRequest(command, 8) <= 0)
        return kNoAnswer;
    Answer fields = answer();
    const int32_t code = fields.i32(0);
    // Read only when the caller wants it, so an answer of just the four-byte code is enough for
    // the others.
    const int32_t second = value ? fields.i32(4) : 0;
    if (!fields.ok())
        return kNoAnswer;
    if (answered)
        *answered = true;
    if (value && code == 0)
        *value = second;
    return code;
}

// What differs between the CAN and the UART channels of a board.
struct ORVANetClientNode::ChannelKind {
    // Command words of the node, followed by the matching data client and board record methods.
    // The shared channel functions take one of these tables, so CAN and UART follow the same
    // steps.
    uint16_t open, close, start, stop, write;
    // Bytes one frame takes in a write request, which is not the size of the caller's frame
    // struct.
    uint32_t recordSize;
    void (ORVANetDataClient::*openBoard)(uint32_t, uint32_t);
    void (ORVANetDataClient::*closeBoard)(uint32_t, uint32_t);
    void (ORVANetDataClient::*startBoard)(uint32_t, uint32_t);
    void (ORVANetDataClient::*stopBoard)(uint32_t, uint32_t);
    void (ORVANetBoardInfo::*startChannel)(int);
    void (ORVANetBoardInfo::*stopChannel)(int);
    bool (ORVANetBoardInfo::*anyStarted)() const;
    int (ORVANetDataClient::*readFrames)(uint32_t, uint32_t, uint32_t&, uint8_t*&, uint8_t*&, uint8_t*&, int);
    int (ORVANetDataClient::*freeFrames)(uint32_t, uint32_t, uint32_t);
};

// The entries follow the member order of ChannelKind. Many neighbours share a type, so two swapped
// entries would still compile and call the wrong method.
const ORVANetClientNode::ChannelKind ORVANetClientNode::kCan = {
    CTRL_OPEN_CAN, CTRL_CLOSE_CAN, CTRL_START_CAN, CTRL_STOP_CAN, CTRL_WRITE_CAN, kCanWriteRecordSize,
    &ORVANetDataClient::openCanBoard, &ORVANetDataClient::closeCanBoard, &ORVANetDataClient::startCanBoard,
    &ORVANetDataClient::stopCanBoard, &ORVANetBoardInfo::startCanPort, &ORVANetBoardInfo::stopCanPort,
    &ORVANetBoardInfo::isCanAnyStarted, &ORVANetDataClient::readCanFrames, &ORVANetDataClient::freeCanFrames};

const ORVANetClientNode::ChannelKind ORVANetClientNode::kUart = {
    CTRL_OPEN_UART, CTRL_CLOSE_UART, CTRL_START_UART, CTRL_STOP_UART, CTRL_WRITE_UART, kUartWriteRecordSize,
    &ORVANetDataClient::openUartBoard, &ORVANetDataClient::closeUartBoard, &ORVANetDataClient::startUartBoard,
    &ORVANetDataClient::stopUartBoard, &ORVANetBoardInfo::startUartChannel, &ORVANetBoardInfo::stopUartChannel,
    &ORVANetBoardInfo::isUartAnyStarted, &ORVANetDataClient::readUartFrames, &ORVANetDataClient::freeUartFrames};

int ORVANetClientNode::checkRemoteBoard(int board) const
{
    const int refused = checkRemote();
    return refused ? refused : checkBoard(board);
}

void ORVANetClientNode::tellDataClient(void (ORVANetDataClient::*event)(uint32_t, uint32_t), int board)
{
    // Without a client there is nobody to tell, and the call does nothing.
    if (ORVANetDataClient* data = dataClient())
        (data->*event)(m_nodeId, static_cast<uint32_t>(board));
}

int ORVANetClientNode::openChannels(const ChannelKind& kind, int board)
{
    if (const int refused = checkRemoteBoard(board))
        return refused;
    const int code = boardRequest(kind.open, board, 0);
    // The data client hears of the opening only after the node has accepted it.
    if (code == 0)
        tellDataClient(kind.openBoard, board);
    return code;
}

int ORVANetClientNode::closeChannels(const ChannelKind& kind, int board)
{
    if (const int refused = checkRemoteBoard(board))
        return refused;
    bool answered = false;
    const int code = boardRequest(kind.close, board, 0, nullptr, &answered);
    // Any answer counts, even one with an error code: the data client and all channels of the
    // board are then closed on this side. Without an answer the local state stays as it was.
    if (answered) {
        tellDataClient(kind.closeBoard, board);
        (m_boards[board].*kind.stopChannel)(ORVANetBoardInfo::kAll);
    }
    return code;
}

int ORVANetClientNode::startChannel(const ChannelKind& kind, int board, int channel)
{
    if (const int refused = checkRemoteBoard(board))
        return refused;
    // kAll is the lowest value let through and stands for all channels of the board; other values
    // have to lie below kPortCount.
    if (channel < ORVANetBoardInfo::kAll || channel >= ORVANetBoardInfo::kPortCount)
        return kBadChannel;
    const int code = boardRequest(kind.start, board, channel);
    if (code == 0) {
        ORVANetBoardInfo& record = m_boards[board];
        // Tested before the channel is marked as started, so the data client is told for the first
        // channel only. Starting channel 0 and then channel 2 calls startBoard once.
        if (!(record.*kind.anyStarted)())
            tellDataClient(kind.startBoard, board);
        (record.*kind.startChannel)(channel);
    }
    return code;
}

int ORVANetClientNode::stopChannel(const ChannelKind& kind, int board, int channel)
{
    if (const int refused = checkRemoteBoard(board))
        return refused;
    if (channel < ORVANetBoardInfo::kAll || channel >= ORVANetBoardInfo::kPortCount)
        return kBadChannel;
    bool answered = false;
    const int code = boardRequest(kind.stop, board, channel, nullptr, &answered);
    // The reverse of startChannel: the channel is marked as stopped first, and the data client
    // stops the board once no channel is left. As with closing, an answer with an error code is
    // enough.
    if (answered) {
        ORVANetBoardInfo& record = m_boards[board];
        (record.*kind.stopChannel)(channel);
        if (!(record.*kind.anyStarted)())
            tellDataClient(kind.stopBoard, board);
    }
    return code;
}

// Sends *count frames in one request and sets *count to the number the node reports as written.
// The null test applies even to a count of 0. On any code but 0, *count keeps the number asked
// for.
int ORVANetClientNode::writeFrames(const ChannelKind& kind, int board, const void* frames, int* count,
                                   const std::function<void(uint8_t*, uint32_t)>& fill)
{
    if (const int refused = checkRemoteBoard(board))
        return refused;
    if (!frames || !count)
        return kNoFrames;
    if (*count < 0)
        return kBadChannel;
    const auto n = static_cast<uint32_t>(*count);
    const std::lock_guard<std::mutex> request(m_requestLock);
    const uint32_t length = 8 + kind.recordSize * n;
    uint8_t* payload = requestRegion(length);
    bytes::put32(payload, static_cast<uint32_t>(board));
    bytes::put32(payload + 4, n);
    // fill writes record i at byte 8 + recordSize * i. requestRegion has cleared the area, so
    // bytes that fill does not set go out as 0.
    for (uint32_t i = 0; i < n; ++i)
        fill(payload + 8 + kind.recordSize * i, i);
    if (sendRequest(kind.write, length) <= 0)
        return kNoAnswer;
    Answer fields = answer();
    const int32_t code = fields.i32(0);
    const uint32_t written = fields.u32(4);
    if (!fields.ok())
        return kNoAnswer;
    if (code == 0)
        *count = static_cast<int>(written);
    return code;
}

int ORVANetClientNode::OpenCAN(int board) { return openChannels(kCan, board); }
int ORVANetClientNode::CloseCAN(int board) { return closeChannels(kCan, board); }
int ORVANetClientNode::StartCAN(int board, int channel) { return startChannel(kCan, board, channel); }
int ORVANetClientNode::StopCAN(int board, int channel) { return stopChannel(kCan, board, channel); }
int ORVANetClientNode::OpenDmaUart(int board) { return openChannels(kUart, board); }
int ORVANetClientNode::CloseDmaUart(int board) { return closeChannels(kUart, board); }
int ORVANetClientNode::StartDmaUart(int board, int channel) { return startChannel(kUart, board, channel); }
int ORVANetClientNode::StopDmaUart(int board, int channel) { return stopChannel(kUart, board, channel); }

int ORVANetClientNode::ErrorCntCAN(int board, int channel, int* errorCount)
{
    if (const int refused = checkRemoteBoard(board))
        return refused;
    if (!errorCount)
        return kNoFrames;
    // *errorCount is written only when the node answers with code 0.
    return boardRequest(CTRL_ERROR_CNT_CAN, board, channel, errorCount);
}

int ORVANetClientNode::WriteCAN(int board, const BOARD_CAN_FRAME* frames, int* count)
{
    // Bytes 1 to 3 of a record stay 0. All eight data bytes are sent whatever DataLength says, so
    // the fields behind them keep fixed places.
    return writeFrames(kCan, board, frames, count, [&](uint8_t* record, uint32_t i) {
        const BOARD_CAN_FRAME& frame = frames[i];
        record[0] = frame.Port;
        bytes::put32(record + 4, frame.Identifier);
        bytes::put32(record + 8, frame.DataLength);
        std::memcpy(record + 12, frame.Data, 8);
        bytes::put32(record + 20, frame.Extended);
        bytes::put32(record + 24, frame.Remote);
    });
}

int ORVANetClientNode::WriteDmaUart(int board, const UartFrame* frames, int* count)
{
    return writeFrames(kUart, board, frames, count, [&](uint8_t* record, uint32_t i) {
        // The frame's second, third and fifth words around its data byte.
        const auto* frame = reinterpret_cast<const uint8_t*>(&frames[i]);
        // Copies by byte position: frame bytes 4 to 7, 8 to 11 and 16 to 19 land at record bytes
        // 0, 8 and 12. This depends on the memory layout of UartFrame, so moving its fields would
        // change what is sent.
        std::memcpy(record, frame + 4, 4);
        record[4] = frames[i].Data;
        std::memcpy(record + 8, frame + 8, 4);
        std::memcpy(record + 12, frame + 16, 4);
    });
}

int ORVANetClientNode::readFrames(const ChannelKind& kind, int board, const void* frames, int* count,
                                  const std::function<int(ORVANetBoardInfo&, const uint8_t*, const uint8_t*,
                                                          const uint8_t*, uint32_t)>& decode)
{
    // There is no test for a removed node, so frames already in the ring can still be read after
    // it is gone.
    if (!m_connected.load())
        return kNotConnected;
    if (!frames || !count)
        return kNoFrames;
    if (const int missing = checkBoard(board))
        return missing;
    ORVANetDataClient* data = dataClient();
    // *count comes in as the room in the caller's array and is set to 0 next, so every later
    // failure reports no frames. A negative count is taken as no room.
    const uint32_t capacity = *count > 0 ? static_cast<uint32_t>(*count) : 0;
    *count = 0;
    if (!data)
        return kBadChannel;
    uint32_t taken = capacity;
    uint8_t *first = nullptr, *second = nullptr, *end = nullptr;
    const auto index = static_cast<uint32_t>(board);
    const int result = (data->*kind.readFrames)(m_nodeId, index, taken, first, second, end, 1);
    // Decoding has to come before freeing, since the pointers lead into the ring. The number freed
    // is what was taken, not what was accepted: with 10 taken and 2 dropped, *count is 8 and 10
    // leave the ring.
    if (result != 0)
        return result;
    *count = decode(m_boards[index], first, second, end, std::min(taken, capacity));
    // Dropped frames leave the ring as well.
    (data->*kind.freeFrames)(m_nodeId, index, taken);
    return 0;
}

// Hands out a pointer into the ring instead of decoded copies. The frames stay occupied until
// returnFrames gives them back, and the pointer must not be used after that. The board's time
// counters do not move, because nothing is decoded.
int ORVANetClientNode::lendFrames(const ChannelKind& kind, int board, void** frames, int* count)
{
    if (!m_connected.load())
        return kNotConnected;
    if (!frames || !count)
        return kNoFrames;
    if (const int missing = checkBoard(board))
        return missing;
    ORVANetDataClient* data = dataClient();
    if (!data)
        return kBadChannel;
    uint32_t taken = *count > 0 ? static_cast<uint32_t>(*count) : 0;
    uint8_t *first = nullptr, *second = nullptr, *end = nullptr;
    const int result = (data->*kind.readFrames)(m_nodeId, static_cast<uint32_t>(board), taken, first, second, end, 0);
    // Only success writes to the caller's pointer and count; readFrames, in contrast, sets the
    // count to 0 before it asks.
    if (result == 0) {
        *frames = first;
        *count = static_cast<int>(taken);
    }
    return result;
}

// count is the number of raw frames to release, normally what lendFrames reported.
int ORVANetClientNode::returnFrames(const ChannelKind& kind, int board, int count)
{
    if (!m_connected.load())
        return kNotConnected;
    ORVANetDataClient* data = dataClient();
    return data ? (data->*kind.freeFrames)(m_nodeId, static_cast<uint32_t>(board), static_cast<uint32_t>(count))
                : kBadChannel;
}

int ORVANetClientNode::ReadCAN(int board, BOARD_CAN_FRAME* frames, int* count)
{
    // readFrames uses frames only for its null test; the lambda holds the typed pointer and does
    // the writing.
    return readFrames(kCan, board, frames, count,
                      [&](ORVANetBoardInfo& record, const uint8_t* first, const uint8_t* second, const uint8_t* end,
                          uint32_t n) { return decodeCanFrames(record, first, second, end, n, frames); });
}

int ORVANetClientNode::ReadDmaUart(int board, UartFrame* frames, int* count)
{
    return readFrames(kUart, board, frames, count,
                      [&](ORVANetBoardInfo& record, const uint8_t* first, const uint8_t* second, const uint8_t* end,
                          uint32_t n) { return decodeUartFrames(record, first, second, end, n, frames); });
}

int ORVANetClientNode::ReadCANRawFrame(int board, BOARD_CAN_RAW_FRAME** frames, int* count)
{
    // The frames are lent and not copied, so each successful call is followed by FreeFramesCAN
    // once they have been used.
    return lendFrames(kCan, board, reinterpret_cast<void**>(frames), count);
}

int ORVANetClientNode::ReadDmaUartRawFrame(int board, UartRawFrame** frames, int* count)
{
    // As with the raw CAN frames, the pointer leads into the ring; FreeDmaUartRawFrame releases
    // what was read.
    return lendFrames(kUart, board, reinterpret_cast<void**>(frames), count);
}

int ORVANetClientNode::FreeFramesCAN(int board, int count) { return returnFrames(kCan, board, count); }
int ORVANetClientNode::FreeDmaUartRawFrame(int board, int count) { return returnFrames(kUart, board, count); }

} // namespace orvanet_api
