// The main window's node events on the offscreen platform: 64 remote nodes
// of the package's network client announced and then refreshed ten times
// each (640 events), from the first post into the client's event queue to
// the last refreshed node-list entry, beside filling the same 640 records
// from the client's nodes without the event thread and the GUI
// (BM_*_Reference). Goal: within 3x of the record fill alone.

#include "MainWindow.h"

#include "bench_environment.h"
#include "seeded_net_client.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "ui_MainWindow.h"

namespace {

constexpr int kNodes = 64;
constexpr int kRounds = 10;

struct Fixture {
    SeededClient* client = nullptr;
    std::unique_ptr<MainWindow> window;
    std::vector<std::shared_ptr<orvanet_api::ORVANetClientNode>> nodes;

    Fixture()
    {
        static bench::Environment environment;
        setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
        setenv("XDG_CONFIG_HOME", (environment.root() / "config").c_str(), 1);
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, environment.root() / "tmp" / "vtpxi_api_config.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        window = std::make_unique<MainWindow>();
        window->setCrashReporting(false);
        window->setNetClientFactory(SeededClientAdapter::factory(client));
        window->show();
        window->initialize();
        for (int i = 0; i < kNodes; ++i)
            nodes.push_back(client->seed({"node" + std::to_string(i), 5, false, "ORVAN-ENC-6", 6, 4}));
    }
};

Fixture& Window()
{
    static auto* fixture = new Fixture;
    return *fixture;
}

void BM_NodeEvents64x10(benchmark::State& state)
{
    Fixture& f = Window();
    QListWidget* list = f.window->form()->m_nodelist;
    int lap = 0;
    for (auto _ : state) {
        // The last node's last refresh carries a name of its own: its entry
        // shows it once every event before it was handled.
        const std::string last = "last" + std::to_string(++lap);
        f.nodes.back()->setAnnouncedName("node" + std::to_string(kNodes - 1));
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kNodes; ++i) {
                if (round == kRounds - 1 && i == kNodes - 1)
                    f.nodes.back()->setAnnouncedName(last);
                f.client->announce(orvanet_api::EVENT_GOV_NODE_ADDED, *f.nodes[static_cast<size_t>(i)]);
            }
        }
        // Handles the queued events as they come, without a polling pause.
        const auto done = [&] { return list->count() == kNodes + 1 && list->item(kNodes)->text().toStdString() == last; };
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

void BM_NodeEvents64x10_Reference(benchmark::State& state)
{
    Fixture& f = Window();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kNodes; ++i) {
                ORVANNode record;
                record.clear();
                record.nodeId = f.nodes[static_cast<size_t>(i)]->getNodeId();
                f.window->updateNodeInfo(&record);
                benchmark::DoNotOptimize(record);
            }
        }
    }
}

BENCHMARK(BM_NodeEvents64x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeEvents64x10_Reference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Window().window.reset();
    return 0;
}
