// Node discovery:
//   - BM_AnswerOfAKnownSystem: ORVANetClient::onDiscoveryMessage for the
//     scan answer of a system with 2 enclosures and 16 boards that is
//     already listed (matched by its first enclosure's serial; the text
//     parsed, every value read and checked, the node updated); the
//     reference is a plain pugixml parse of the same text
//     (BM_PugixmlParse_Reference); goal within 3x.

#include "client_test_support.h"

#include "orvanet_bytes.h"
#include "orvanet_protocol.h"

#include "uni_log.h"

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

const bool kLogReady = uni::log::init();

// The answer comes from the system's own address to the configured
// loopback address.
const std::string kSender = "127.0.0.2";
const uint32_t kArrival = uni::ipv4::toAddress("127.0.0.1");

std::string AnswerText()
{
    std::string text = "<Cmd><NetBase><cmd-version>65793</cmd-version><sw-version>2.5.1</sw-version>"
                       "<net-addr>127.0.0.2</net-addr><net-mask>255.0.0.0</net-mask><ctrl_port>9237</ctrl_port>"
                       "<data_port>9247</data_port><mode>0</mode><client-addr>127.0.0.1</client-addr></NetBase>"
                       "<Node><board_cnt>16</board_cnt><simulation>0</simulation><enc_cnt>2</enc_cnt>"
                       "<name>rack system</name><sync_state>1</sync_state><firmware>F7</firmware><api>2.5.0</api>"
                       "<driver>1.4</driver><enc_access>pci</enc_access><BoardList>";
    for (int board = 0; board < 16; ++board)
        text += "<Board><board_name>AI-16 " + std::to_string(board) + "</board_name><board_serial>S" +
                std::to_string(1000 + board) + "</board_serial><board_firmware>0123</board_firmware><slot_idx>" +
                std::to_string(2 + board % 8) + "</slot_idx><enc_idx>" + std::to_string(board / 8) +
                "</enc_idx></Board>";
    text += "</BoardList><EnclosureList>";
    for (int enclosure = 0; enclosure < 2; ++enclosure)
        text += "<Enclosure><enc_name>ORVAN-ENC-17</enc_name><enc_serial>E" + std::to_string(enclosure) +
                "</enc_serial><slot_cnt>9</slot_cnt></Enclosure>";
    return text + "</EnclosureList></Node></Cmd>";
}

std::vector<uint8_t> Payload(const std::string& text)
{
    std::vector<uint8_t> payload(4 + text.size());
    orvanet_api::bytes::put32(payload.data(), static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), payload.begin() + 4);
    return payload;
}

// A client whose hook the benchmark calls; its thread never runs.
class BenchClient : public client_test::TestClient {
public:
    using TestClient::TestClient;
    using ORVANetClient::onDiscoveryMessage;
};

void BM_PugixmlParse_Reference(benchmark::State& state)
{
    const std::string text = AnswerText();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
    }
}

void BM_AnswerOfAKnownSystem(benchmark::State& state)
{
    const std::vector<uint8_t> payload = Payload(AnswerText());
    BenchClient client(client_test::LoopbackConfig(client_test::FreeBasePort()));
    uni::EventQueue queue;
    client.attachEventQueue(&queue);
    // The first answer lists the system.
    client.onDiscoveryMessage(orvanet_api::discovery::SCAN_ANSWER, static_cast<uint32_t>(payload.size()),
                              payload.data(), kSender, kArrival);
    uint32_t id = 0, length = 0;
    if (queue.wait(id, length, 0) < 0 || id != orvanet_api::EVENT_GOV_NODE_ADDED) {
        state.SkipWithError("the system was not listed");
        return;
    }
    queue.done();
    for (auto _ : state)
        client.onDiscoveryMessage(orvanet_api::discovery::SCAN_ANSWER, static_cast<uint32_t>(payload.size()),
                                  payload.data(), kSender, kArrival);
    // A known system with the same values posts nothing more.
    if (queue.wait(id, length, 0) >= 0)
        state.SkipWithError("the known system posted an event");
}

BENCHMARK(BM_PugixmlParse_Reference);
BENCHMARK(BM_AnswerOfAKnownSystem);

} // namespace

BENCHMARK_MAIN();
