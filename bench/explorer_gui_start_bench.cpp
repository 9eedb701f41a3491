// The explorer's main window on the offscreen platform: from the window's
// construction to its first paint after MainWindow::initialize (the local
// start-up behind the progress box, the trees, the node list, the settings
// store) beside v2e::SystemModel::initLocalSystem alone on the same demo
// configuration (BM_*_Reference). Goal: the window's start within 1.5x of
// the reference. Beside it, CTreeViewModel::setRootNode on a tree of 16
// enclosures with 32 slots, each slot a board with four detail rows,
// against a plain walk of the same ModelNode tree that reads each node's
// caption and lines (the reference).

#include "MainWindow.h"
#include "SystemModel.h"
#include "TreeViewModel.h"
#include "model_tree_builder.h"
#include "bench_environment.h"

#include <QApplication>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui_MainWindow.h"

namespace {

bench::Environment& Environment()
{
    static auto* environment = [] {
        auto* e = new bench::Environment;
        setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
        setenv("XDG_CONFIG_HOME", (e->root() / "config").c_str(), 1);
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, e->root() / "tmp" / "vtpxi_api_config.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        return e;
    }();
    return *environment;
}

// Notes the first paint of a widget.
class PaintSpy : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_WindowStart(benchmark::State& state)
{
    Environment();
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>();
        window->setCrashReporting(false);
        window->setNetClientFactory([](const NetClientConfig&) { return std::unique_ptr<ExplorerNetClient>(); });
        window->show();
        if (!window->initialize())
            std::abort();
        PaintSpy spy;
        window->form()->m_Tree_HardwareView->viewport()->installEventFilter(&spy);
        window->form()->m_Tree_HardwareView->viewport()->update();
        while (!spy.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The shutdown is not part of the start.
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void BM_WindowStart_Reference(benchmark::State& state)
{
    Environment();
    for (auto _ : state) {
        auto model = std::make_unique<v2e::SystemModel>(false);
        if (model->initLocalSystem() != 0)
            std::abort();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

void buildLargeTree(RootNode& root)
{
    root.clear();
    root.text = "Local System";
    for (int e = 0; e < 16; ++e) {
        auto* enclosure = adopt(root, new EnclosureNode(root.systemKind, 32));
        enclosure->number = e;
        enclosure->lines = {"ORVAN-ENC-17"};
        for (int s = 0; s < 32; ++s) {
            auto* slot = adopt(*enclosure, new SlotNode(root.systemKind));
            slot->nodeKind = NODE_BOARD_SLOT;
            slot->lines = {"ORVAN-dSTG"};
            for (const char* caption : {"Serial", "Firmware", "Range", "Temperature"}) {
                auto* detail = adopt(*slot, new ModelNode(root.systemKind, NODE_DETAIL));
                detail->text = caption;
                detail->unit = "V";
                detail->lines = {"0x1000", "WARNING: Firmware old."};
            }
        }
    }
}

struct LargeTree {
    LargeTree() { buildLargeTree(system.localRoot()); }
    v2e::SystemModel system{false};
};

LargeTree& Tree()
{
    static auto* tree = new LargeTree;
    return *tree;
}

void BM_SetRootNode16x32(benchmark::State& state)
{
    std::array<QIcon, kTreeIconCount> icons;
    CTreeViewModel model(icons.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(model.setRootNode(&Tree().system, SYSTEM_LOCAL));
}

size_t walk(const ModelNode& node)
{
    size_t size = node.text.size();
    for (const std::string& line : node.lines)
        size += line.size();
    for (const ModelNode* child : node.children)
        size += walk(*child);
    return size;
}

void BM_SetRootNode16x32_Reference(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(Tree().system.localRoot()));
}

BENCHMARK(BM_WindowStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowStart_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRootNode16x32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetRootNode16x32_Reference)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
