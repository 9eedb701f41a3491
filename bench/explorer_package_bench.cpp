// The explorer's report package: MainWindow::buildReportPackage (libzip,
// deflate level 9) on a folder of 200 files and 50 MB of text-like data,
// beside `zip -9 -r -q` of the same folder (BM_*_Reference, needs the zip
// program). Goal: the package within 1.5x of the zip command.

#include "MainWindow.h"

#include "bench_environment.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr size_t kTotalBytes = 50u << 20;

// Log-like lines with numbers: data that deflates as configuration
// folders do.
const fs::path& Folder()
{
    static const fs::path folder = [] {
        static bench::Environment environment;
        const fs::path root = environment.root() / "config";
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            const fs::path file = root / ("part" + std::to_string(i % 10)) / ("file" + std::to_string(i) + ".log");
            fs::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            std::string line;
            for (size_t written = 0; written < kTotalBytes / kFiles; written += line.size()) {
                line = "2026-12-30 04:00:00.000 [info] channel " + std::to_string(random() % 64) + " value " +
                       std::to_string(random() % 100000) + " state " + std::to_string(random() % 8) + "\n";
                out << line;
            }
        }
        return root;
    }();
    return folder;
}

void BM_ReportPackage(benchmark::State& state)
{
    const std::string root = Folder().string();
    for (auto _ : state) {
        int result = -1;
        std::string temp;
        bool walkError = false;
        MainWindow::buildReportPackage(root, nullptr, &result, &temp, &walkError);
        if (result != 0)
            state.SkipWithError("the package was not made");
        fs::remove(temp);
    }
}

void BM_ReportPackage_Reference(benchmark::State& state)
{
    const fs::path archive = Folder().parent_path() / "reference.zip";
    const std::string command = "cd '" + Folder().string() + "' && zip -9 -r -q '" + archive.string() + "' .";
    for (auto _ : state) {
        fs::remove(archive);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed (is the zip program installed?)");
    }
}

BENCHMARK(BM_ReportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportPackage_Reference)->Unit(benchmark::kMillisecond)->Iterations(3);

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
