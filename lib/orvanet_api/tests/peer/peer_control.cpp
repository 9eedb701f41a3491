#include "peer_control.h"

#include "ORVANetIfClientNode.h"
#include "orvan_client_node_wrapper.h"
#include "orvanet_base.h"
#include "orvanet_bytes.h"

#include "uni_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sstream>
#include <unordered_map>

namespace orvanet_peer {

namespace {

using ::ORVANetBase;
using orvanet_api::bytes::get32;
using orvanet_api::bytes::put16;
using orvanet_api::bytes::put32;

constexpr uint16_t kAnswerBit = 0x4000;
constexpr uint16_t kHeartbeatBit = 0x2000;

// The control command codes.
using enum ::ORVANetBase::ControlCommands;

// The fields of an answer, in order: the result code, 4 zero bytes (a word
// the client does not read), a 32-bit or 64-bit value (the next of the
// outcome's values) and a text (u32 length, then the bytes).
enum class Field { Result, Zero, Value32, Value64, Text };

struct Layout {
    uint16_t command;
    std::vector<Field> fields;
};

const std::vector<Layout>& layouts()
{
    using F = Field;
    static const std::vector<Layout> table = {
        {CTRL_CLIENT_INFO, {F::Result, F::Value32, F::Value32}},
        {CTRL_BOARD_PROPERTIES, {F::Result, F::Text}},
        {CTRL_BUFFER_INFO, {F::Result, F::Value32, F::Value32, F::Value32, F::Value32, F::Value32, F::Value32}},
        {CTRL_NODE_INFO, {F::Result}},
        {CTRL_SET_PARAM_I32, {F::Result}},
        {CTRL_GET_PARAM_I32, {F::Result, F::Zero, F::Value32}},
        {CTRL_SET_PARAM_I64, {F::Result}},
        {CTRL_GET_PARAM_I64, {F::Result, F::Zero, F::Value64}},
        {CTRL_SET_PARAM_STRUCT, {F::Result}},
        {CTRL_GET_PARAM_STRUCT, {F::Result, F::Text}},
        {CTRL_GET_PARAM_STRUCT_LEN, {F::Result, F::Value32}},
        {CTRL_SET_PARAM_XML, {F::Result}},
        {CTRL_GET_PARAM_XML, {F::Result, F::Text}},
        {CTRL_GET_PARAM_XML_LEN, {F::Result, F::Value32}},
        {CTRL_OPEN_CAN, {F::Result}},
        {CTRL_CLOSE_CAN, {F::Result}},
        {CTRL_START_CAN, {F::Result}},
        {CTRL_STOP_CAN, {F::Result}},
        {CTRL_WRITE_CAN, {F::Result, F::Value32}},
        {CTRL_ERROR_CNT_CAN, {F::Result, F::Value32}},
        {CTRL_OPEN_UART, {F::Result}},
        {CTRL_CLOSE_UART, {F::Result}},
        {CTRL_START_UART, {F::Result}},
        {CTRL_STOP_UART, {F::Result}},
        {CTRL_WRITE_UART, {F::Result, F::Value32}},
        {CTRL_ERROR_TEXT, {F::Text}},
    };
    return table;
}

// Every request looks its layout up, so the table is indexed once.
const Layout* layoutOf(uint16_t command)
{
    static const std::unordered_map<uint16_t, const Layout*> index = [] {
        std::unordered_map<uint16_t, const Layout*> built;
        for (const Layout& layout : layouts())
            built.emplace(layout.command, &layout);
        return built;
    }();
    const auto found = index.find(command);
    return found == index.end() ? nullptr : found->second;
}

bool isTextRequest(uint16_t command)
{
    switch (command) {
    case CTRL_CLIENT_INFO:
    case CTRL_NODE_INFO:
    case CTRL_SET_PARAM_STRUCT:
    case CTRL_GET_PARAM_STRUCT:
    case CTRL_GET_PARAM_STRUCT_LEN:
    case CTRL_SET_PARAM_XML:
    case CTRL_GET_PARAM_XML:
    case CTRL_GET_PARAM_XML_LEN:
        return true;
    default:
        return false;
    }
}

// The 32-bit word at offset of a request, 0 past its end (the client's
// unset bytes are never needed, and a short request must not over-read).
uint32_t word(const Bytes& request, size_t offset)
{
    return offset + 4 <= request.size() ? get32(request.data() + offset) : 0;
}

// The frame records a write request really holds (board, count, records),
// however many its count claims.
size_t recordCount(const Bytes& request, size_t recordSize)
{
    const size_t present = request.size() > 8 ? (request.size() - 8) / recordSize : 0;
    return std::min<size_t>(word(request, 4), present);
}

// The records of a frame write, each decoded into a cleared frame.
template <typename Frame, typename Decode>
std::vector<Frame> decodeRecords(const Bytes& request, size_t recordSize, Decode decode)
{
    std::vector<Frame> frames(recordCount(request, recordSize));
    for (size_t i = 0; i < frames.size(); ++i) {
        std::memset(&frames[i], 0, sizeof(Frame));
        decode(request.data() + 8 + i * recordSize, frames[i]);
    }
    return frames;
}

int64_t word64(const Bytes& request, size_t offset)
{
    return static_cast<int64_t>(uint64_t{word(request, offset)} | (uint64_t{word(request, offset + 4)} << 32));
}

// What the peer prints of a request besides its header.
std::string requestFields(uint16_t command, const Bytes& request)
{
    const auto signedWord = [&](size_t offset) { return std::to_string(static_cast<int32_t>(word(request, offset))); };
    const std::string board = " board=" + std::to_string(word(request, 0));
    switch (command) {
    case CTRL_SET_PARAM_I32:
        return board + " word=" + std::to_string(word(request, 4)) + " value=" + signedWord(8);
    case CTRL_SET_PARAM_I64:
        return board + " word=" + std::to_string(word(request, 4)) + " value=" + std::to_string(word64(request, 8));
    case CTRL_GET_PARAM_I32:
    case CTRL_GET_PARAM_I64:
        return board + " word=" + std::to_string(word(request, 4));
    case CTRL_BOARD_PROPERTIES:
    case CTRL_BUFFER_INFO:
    case CTRL_OPEN_CAN:
    case CTRL_CLOSE_CAN:
    case CTRL_OPEN_UART:
    case CTRL_CLOSE_UART:
        return board;
    case CTRL_START_CAN:
    case CTRL_STOP_CAN:
    case CTRL_ERROR_CNT_CAN:
    case CTRL_START_UART:
    case CTRL_STOP_UART:
        return board + " channel=" + signedWord(4);
    case CTRL_WRITE_CAN:
    case CTRL_WRITE_UART:
        return board + " frames=" + std::to_string(word(request, 4));
    case CTRL_ERROR_TEXT:
        return " code=" + signedWord(0);
    default: {
        const std::string text = isTextRequest(command) ? requestText(request) : "";
        return text.empty() ? "" : " " + text;
    }
    }
}

// The answer's fields into out, which keeps its storage from one answer to
// the next.
void encode(const Layout& layout, int32_t result, const std::vector<int64_t>& values, const std::string& text,
            Bytes& out)
{
    out.clear();
    size_t next = 0;
    const auto put = [&](uint64_t value, size_t size) {
        for (size_t i = 0; i < size; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    for (const Field field : layout.fields) {
        switch (field) {
        case Field::Result:
            put(static_cast<uint32_t>(result), 4);
            break;
        case Field::Zero:
            put(0, 4);
            break;
        case Field::Value32:
        case Field::Value64:
            put(static_cast<uint64_t>(next < values.size() ? values[next] : 0), field == Field::Value32 ? 4 : 8);
            ++next;
            break;
        case Field::Text:
            put(text.size(), 4);
            out.insert(out.end(), text.begin(), text.end());
            break;
        }
    }
}

// One framed control packet into packet: header, payload, digest.
void frame(uint16_t command, const Bytes& payload, uint32_t announced, Bytes& packet)
{
    packet.resize(ORVANetBase::kControlHeaderSize + payload.size() + ORVANetBase::kDigestSize);
    put16(packet.data(), ORVANetBase::newPacketId());
    put16(packet.data() + 2, command);
    put32(packet.data() + 4, static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), packet.begin() + ORVANetBase::kControlHeaderSize);
    static const uint8_t kNothing = 0;
    ORVANetBase::computeControlDigest(packet.data() + ORVANetBase::kControlHeaderSize + payload.size(), packet.data(),
                                      payload.empty() ? &kNothing : payload.data(),
                                      static_cast<uint32_t>(payload.size()));
    put32(packet.data() + 4, announced);
}

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::Silence:
        return "silence";
    case Fault::CloseMidAnswer:
        return "close-mid-answer";
    case Fault::BadDigest:
        return "bad-digest";
    case Fault::Short:
        return "short";
    case Fault::OversizedLength:
        return "oversized-length";
    case Fault::WrongAnswerCommand:
        return "wrong-answer-command";
    }
    return "?";
}

bool parseFault(const std::string& name, Fault& fault)
{
    for (const Fault f : {Fault::None, Fault::Silence, Fault::CloseMidAnswer, Fault::BadDigest, Fault::Short,
                          Fault::OversizedLength, Fault::WrongAnswerCommand}) {
        if (name == faultName(f)) {
            fault = f;
            return true;
        }
    }
    return false;
}

bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t& value)
{
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > limit)
        return false;
    value = parsed;
    return true;
}

// A value field: a signed number, or an unsigned one up to 2^64 - 1
// (taken as its two's complement).
bool parseValue(const std::string& text, int64_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (!text.empty() && errno == 0 && *end == '\0') {
        value = parsed;
        return true;
    }
    uint64_t wide = 0;
    if (!parseUnsigned(text, UINT64_MAX, wide))
        return false;
    value = static_cast<int64_t>(wide);
    return true;
}

bool parseRule(const pugi::xml_node& element, uint16_t& command, ControlRule& rule, std::string& why)
{
    uint64_t code = 0, delay = 0, heartbeat = 0;
    if (!parseUnsigned(element.attribute("command").as_string(), 0xFFFF, code)) {
        why = "control rule without a valid command";
        return false;
    }
    command = static_cast<uint16_t>(code);
    const std::string result = element.attribute("result").as_string("0");
    int64_t resultValue = 0;
    if (!parseValue(result, resultValue) || resultValue < INT32_MIN || resultValue > UINT32_MAX) {
        why = "control rule " + hex16(command) + ": bad result " + result;
        return false;
    }
    rule.result = static_cast<int32_t>(resultValue);
    std::istringstream values(element.attribute("values").as_string());
    for (std::string value; values >> value;) {
        int64_t parsed = 0;
        if (!parseValue(value, parsed)) {
            why = "control rule " + hex16(command) + ": bad value " + value;
            return false;
        }
        rule.values.push_back(parsed);
    }
    // A long delay would outlast any client's patience; ten minutes is plenty.
    if (!parseUnsigned(element.attribute("delay-ms").as_string("0"), 600000, delay) ||
        !parseUnsigned(element.attribute("heartbeat-ms").as_string("0"), 600000, heartbeat)) {
        why = "control rule " + hex16(command) + ": bad delay-ms or heartbeat-ms";
        return false;
    }
    rule.delayMs = static_cast<uint32_t>(delay);
    rule.heartbeatMs = static_cast<uint32_t>(heartbeat);
    if (!parseFault(element.attribute("fault").as_string("none"), rule.fault)) {
        why = "control rule " + hex16(command) + ": unknown fault " + element.attribute("fault").as_string();
        return false;
    }
    rule.text = element.text().as_string();
    return true;
}

} // namespace

std::string requestText(const Bytes& payload)
{
    if (payload.size() < 8)
        return "";
    const uint32_t size = get32(payload.data() + 4);
    if (size != payload.size() - 8)
        return "";
    return std::string(reinterpret_cast<const char*>(payload.data()) + 8, size);
}

bool readControl(uni::TCPSocket& connection, const char* role, uint16_t& command, Bytes& payload, std::string& line)
{
    uint8_t header[ORVANetBase::kControlHeaderSize];
    if (connection.receive(header, sizeof header) != static_cast<int>(sizeof header))
        return false;
    const uint16_t id = orvanet_api::bytes::get16(header);
    command = orvanet_api::bytes::get16(header + 2);
    const uint32_t length = get32(header + 4);
    const bool shown = packetLinesShown();
    line.clear();
    if (shown)
        line = std::string("rx ") + role + " cmd=" + hex16(command) + " len=" + std::to_string(length);
    if (length > ORVANetBase::kMaxPayload) {
        if (shown)
            say(line + " oversized, connection closed");
        return false;
    }
    // The payload and its digest follow each other: one receive takes
    // both, and the digest is then cut off the payload's end.
    const uint32_t rest = length + ORVANetBase::kDigestSize;
    payload.resize(rest);
    if (connection.receive(payload.data(), rest) != static_cast<int>(rest))
        return false;
    uint8_t digest[ORVANetBase::kDigestSize], expected[ORVANetBase::kDigestSize];
    std::memcpy(digest, payload.data() + length, sizeof digest);
    payload.resize(length);
    static const uint8_t kNothing = 0;
    ORVANetBase::computeControlDigest(expected, header, length ? payload.data() : &kNothing, length);
    if (shown)
        line += " id=" + hex16(id);
    if (std::memcmp(digest, expected, sizeof digest) != 0) {
        if (shown)
            say(line + " bad digest");
        return false;
    }
    return true;
}

bool loadControlScenario(const pugi::xml_node& root, ControlScenario& scenario, std::string& why)
{
    for (const pugi::xml_node element : root.children("control")) {
        uint16_t command = 0;
        ControlRule rule;
        if (!parseRule(element, command, rule, why))
            return false;
        if (!scenario.rules.emplace(command, rule).second) {
            why = "two control rules for " + hex16(command);
            return false;
        }
    }
    for (const pugi::xml_node element : root.children("board")) {
        uint64_t index = 0;
        if (!parseUnsigned(element.attribute("index").as_string(), 255, index) ||
            !scenario.boardProperties.emplace(static_cast<uint32_t>(index), element.text().as_string()).second) {
            why = "board document without a valid, unique index";
            return false;
        }
    }
    if (const pugi::xml_node session = root.child("session")) {
        if (!parseUnsigned(session.text().as_string(), UINT64_MAX, scenario.session)) {
            why = "bad session value";
            return false;
        }
    }
    return true;
}

ControlRole::ControlRole(ControlScenario scenario, orvanet_api::ORVANetIfClientNode* deviceApi)
    : m_scenario(std::move(scenario)), m_deviceApi(deviceApi),
      m_listener(std::make_unique<uni::TCPSocket>(uni::Socket::kListening | uni::Socket::kReuseAddress))
{
}

ControlRole::~ControlRole() = default;

int ControlRole::bind(const std::string& address, uint16_t port, std::string& why)
{
    m_listener->setLocalAddress(address, port);
    const int opened = m_listener->open();
    if (opened != 0)
        why = "cannot listen on the control port " + std::to_string(port) + ": " + std::to_string(opened);
    return opened;
}

void ControlRole::run(const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        pollfd p{m_listener->descriptor(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        auto connection = std::make_shared<uni::TCPSocket>(0);
        connection->setReceiveTimeout(5000);
        if (connection->accept(*m_listener) != 0)
            continue;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_connection = connection;
            m_closeAsked = false;
        }
        say("control: connection accepted");
        serve(connection, stop);
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_connection.reset();
        }
        connection->close();
        say("control: connection closed");
    }
}

bool ControlRole::closed()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_closeAsked;
}

void ControlRole::serve(const std::shared_ptr<uni::TCPSocket>& connection, const std::atomic<bool>& stop)
{
    Bytes payload;
    while (!stop.load() && !closed()) {
        // Idle between requests for as long as the client likes; the
        // receive time-out applies within one packet.
        pollfd p{connection->descriptor(), POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        uint16_t command = 0;
        std::string line;
        if (!readControl(*connection, "control", command, payload, line))
            return;
        if (packetLinesShown())
            line += requestFields(command, payload);
        if (!handle(*connection, command, payload, std::move(line), stop))
            return;
    }
}

bool ControlRole::handle(uni::TCPSocket& connection, uint16_t command, const Bytes& payload, std::string line,
                         const std::atomic<bool>& stop)
{
    if (command == CTRL_CLOSE) {
        if (packetLinesShown())
            say(line);
        say("control: closed by the client");
        return false;
    }
    const Layout* layout = layoutOf(command);
    if (packetLinesShown()) {
        if (!layout)
            line += " unknown command";
        say(line);
    }
    static const ControlRule kDefault;
    const auto found = m_scenario.rules.find(command);
    const ControlRule& rule = found == m_scenario.rules.end() ? kDefault : found->second;
    Outcome& outcome = m_outcome;
    scripted(command, payload, rule, outcome);
    if (m_deviceApi && !fromDeviceApiAlive(connection, command, payload))
        return false;
    if (!delay(connection, command, rule, stop))
        return false;
    // An unknown command still gets its result code, so a client waiting
    // for it does not hang.
    static const Layout kResultOnly{0, {Field::Result}};
    encode(layout ? *layout : kResultOnly, outcome.result, outcome.values, outcome.text, m_answer);
    return deliver(connection, command, m_answer, rule.fault);
}

void ControlRole::scripted(uint16_t command, const Bytes& request, const ControlRule& rule, Outcome& outcome) const
{
    // Assigned, not built: the outcome keeps its storage between answers.
    outcome.result = rule.result;
    outcome.values = rule.values;
    outcome.text = rule.text;
    if (command == CTRL_CLIENT_INFO && rule.values.empty()) {
        // The session value, low word then high word.
        outcome.values = {static_cast<int64_t>(m_scenario.session & 0xFFFFFFFFu),
                          static_cast<int64_t>(m_scenario.session >> 32)};
    } else if (command == CTRL_BOARD_PROPERTIES && rule.text.empty()) {
        const auto document = m_scenario.boardProperties.find(word(request, 0));
        if (document != m_scenario.boardProperties.end())
            outcome.text = document->second;
    }
}

void ControlRole::fromDeviceApi(uint16_t command, const Bytes& request, Outcome& outcome)
{
    orvanet_api::ORVANetIfClientNode& node = *m_deviceApi;
    const int board = static_cast<int>(word(request, 0));
    const int second = static_cast<int>(word(request, 4));
    pugi::xml_document doc;
    const std::string text = isTextRequest(command) ? requestText(request) : "";
    const pugi::xml_node cmd = doc.load_string(text.c_str()) ? doc.child("Cmd") : pugi::xml_node();
    const std::string target = cmd.child("target").text().as_string();
    const std::string item = cmd.child("command").text().as_string();
    const std::string value = cmd.child("string").text().as_string();
    if (!layoutOf(command) || command == CTRL_CLIENT_INFO || command == CTRL_NODE_INFO || command == CTRL_BUFFER_INFO)
        return;
    outcome.values.clear();
    outcome.text.clear();
    int answered = 0;
    using Node = orvanet_api::ORVANetIfClientNode;
    static const std::map<uint16_t, int (Node::*)(int)> boardCalls = {
        {CTRL_OPEN_CAN, &Node::OpenCAN},       {CTRL_CLOSE_CAN, &Node::CloseCAN},
        {CTRL_OPEN_UART, &Node::OpenDmaUart}, {CTRL_CLOSE_UART, &Node::CloseDmaUart},
    };
    static const std::map<uint16_t, int (Node::*)(int, int)> channelCalls = {
        {CTRL_START_CAN, &Node::StartCAN},       {CTRL_STOP_CAN, &Node::StopCAN},
        {CTRL_START_UART, &Node::StartDmaUart}, {CTRL_STOP_UART, &Node::StopDmaUart},
    };
    if (const auto call = boardCalls.find(command); call != boardCalls.end()) {
        outcome.result = (node.*call->second)(board);
        return;
    }
    if (const auto call = channelCalls.find(command); call != channelCalls.end()) {
        outcome.result = (node.*call->second)(board, second);
        return;
    }
    switch (command) {
    case CTRL_SET_PARAM_I32:
        outcome.result = node.SetParam_i32(board, second, static_cast<int32_t>(word(request, 8)));
        return;
    case CTRL_SET_PARAM_I64:
        outcome.result = node.SetParam_i64(board, second, word64(request, 8));
        return;
    case CTRL_GET_PARAM_I32:
        outcome.result = node.GetParam_i32(board, second, &answered);
        outcome.values = {answered};
        return;
    case CTRL_GET_PARAM_I64: {
        int64_t wide = 0;
        outcome.result = node.GetParam_i64(board, second, &wide);
        outcome.values = {wide};
        return;
    }
    case CTRL_SET_PARAM_STRUCT:
        outcome.result = node.SetParamStruct_str(target, item, value);
        return;
    case CTRL_GET_PARAM_STRUCT:
        outcome.text = value;
        outcome.result = node.GetParamStruct_str(target, item, outcome.text);
        return;
    case CTRL_GET_PARAM_STRUCT_LEN:
        outcome.result = node.GetParamStruct_strLEN(target, item, &answered);
        outcome.values = {answered};
        return;
    case CTRL_SET_PARAM_XML:
        outcome.result = node.SetParamXML_str(target, item, value);
        return;
    case CTRL_GET_PARAM_XML:
        outcome.result = node.GetParamXML_str(target, item, outcome.text);
        return;
    case CTRL_GET_PARAM_XML_LEN:
        outcome.result = node.GetParamXML_strLEN(target, item, &answered);
        outcome.values = {answered};
        return;
    case CTRL_BOARD_PROPERTIES:
        outcome.result = node.GetParamStruct_str(orvanet_api::util::makeBoardTarget(static_cast<uint32_t>(board)),
                                                 "BoardProperties", outcome.text);
        return;
    case CTRL_ERROR_TEXT:
        // The request's one word is the code to describe.
        outcome.result = node.ErrorConstantToString(static_cast<int32_t>(word(request, 0)), outcome.text);
        return;
    case CTRL_ERROR_CNT_CAN:
        outcome.result = node.ErrorCntCAN(board, second, &answered);
        outcome.values = {answered};
        return;
    case CTRL_WRITE_CAN: {
        const auto frames = decodeRecords<BOARD_CAN_FRAME>(request, 44, [](const uint8_t* record, BOARD_CAN_FRAME& f) {
            f.Port = record[0];
            f.Identifier = get32(record + 4);
            f.DataLength = get32(record + 8);
            std::memcpy(f.Data, record + 12, 8);
            f.Extended = get32(record + 20);
            f.Remote = get32(record + 24);
        });
        answered = static_cast<int>(frames.size());
        outcome.result = node.WriteCAN(board, frames.data(), &answered);
        outcome.values = {answered};
        return;
    }
    case CTRL_WRITE_UART: {
        const auto frames = decodeRecords<UartFrame>(request, 16, [](const uint8_t* record, UartFrame& f) {
            // Words 1, 2 and 4 of the frame and its data byte.
            std::memcpy(reinterpret_cast<uint8_t*>(&f) + 4, record, 4);
            f.Data = record[4];
            f.ByteTimeLow = get32(record + 8);
            f.TimeStampLow = get32(record + 12);
        });
        answered = static_cast<int>(frames.size());
        outcome.result = node.WriteDmaUart(board, frames.data(), &answered);
        outcome.values = {answered};
        return;
    }
    default:
        // Handshake, node document and buffer information stay scripted.
        return;
    }
}

bool ControlRole::fromDeviceApiAlive(uni::TCPSocket& connection, uint16_t command, const Bytes& request)
{
    std::future<void> work = std::async(std::launch::async, [&] { fromDeviceApi(command, request, m_outcome); });
    const auto interval = std::chrono::milliseconds(kDeviceApiHeartbeatMs);
    bool alive = true;
    // The device API's call is waited for in any case: it uses the outcome.
    while (work.wait_for(interval) != std::future_status::ready)
        alive = alive && heartbeat(connection, command);
    work.get();
    return alive;
}

bool ControlRole::heartbeat(uni::TCPSocket& connection, uint16_t command)
{
    Bytes& packet = m_packet;
    frame(static_cast<uint16_t>(command | kHeartbeatBit), {}, 0, packet);
    if (connection.send(packet.data(), static_cast<uint32_t>(packet.size())) != static_cast<int>(packet.size()))
        return false;
    say("tx control heartbeat cmd=" + hex16(static_cast<uint16_t>(command | kHeartbeatBit)));
    return true;
}

bool ControlRole::delay(uni::TCPSocket& connection, uint16_t command, const ControlRule& rule,
                        const std::atomic<bool>& stop)
{
    if (rule.delayMs == 0) {
        // Nothing to wait for: only whether the connection is to end.
        const std::lock_guard<std::mutex> lock(m_lock);
        return !(m_closeAsked || stop.load());
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(rule.delayMs);
    const auto interval = std::chrono::milliseconds(rule.heartbeatMs);
    Clock::time_point next = start + interval;
    for (;;) {
        const bool beat = rule.heartbeatMs > 0 && next < end;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait_until(lock, beat ? next : end, [&] { return m_closeAsked || stop.load(); });
            if (m_closeAsked || stop.load())
                return false;
        }
        if (!beat || Clock::now() < next) {
            if (Clock::now() >= end)
                return true;
            continue;
        }
        if (!heartbeat(connection, command))
            return false;
        next += interval;
    }
}

bool ControlRole::deliver(uni::TCPSocket& connection, uint16_t command, const Bytes& answer, Fault fault)
{
    uint16_t answerCommand = static_cast<uint16_t>(command | kAnswerBit);
    const Bytes* payloadOf = &answer;
    Bytes half;
    uint32_t announced = static_cast<uint32_t>(answer.size());
    switch (fault) {
    case Fault::Silence:
        say("tx control cmd=" + hex16(answerCommand) + " fault=silence, no answer");
        return true;
    case Fault::Short:
        // A well-framed answer holding only the first half of its fields.
        half.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(answer.size() / 2));
        payloadOf = &half;
        announced = static_cast<uint32_t>(half.size());
        break;
    case Fault::OversizedLength:
        announced = 0xFFFFFFF0u;
        break;
    case Fault::WrongAnswerCommand:
        answerCommand = static_cast<uint16_t>((command + 1) | kAnswerBit);
        break;
    default:
        break;
    }
    const Bytes& payload = *payloadOf;
    Bytes& packet = m_packet;
    frame(answerCommand, payload, announced, packet);
    if (fault == Fault::BadDigest)
        packet.back() ^= 0xFF;
    size_t sendSize = packet.size();
    if (fault == Fault::CloseMidAnswer)
        sendSize = ORVANetBase::kControlHeaderSize + payload.size() / 2;
    const int sent = connection.send(packet.data(), static_cast<uint32_t>(sendSize));
    if (packetLinesShown())
        say("tx control cmd=" + hex16(answerCommand) + " len=" + std::to_string(payload.size()) +
            (fault == Fault::None ? "" : std::string(" fault=") + faultName(fault)));
    if (sent != static_cast<int>(sendSize))
        return false;
    return fault != Fault::CloseMidAnswer;
}

bool ControlRole::closeControl(std::string& why)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!m_connection) {
        why = "no control connection";
        return false;
    }
    m_closeAsked = true;
    shutdown(m_connection->descriptor(), SHUT_RDWR);
    m_wake.notify_all();
    return true;
}

void ControlRole::wake()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_wake.notify_all();
}

} // namespace orvanet_peer
