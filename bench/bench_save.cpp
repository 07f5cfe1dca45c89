// Saving a 6000 x 4000 canvas, snapshot and write, against writing the same number of bytes with
// one plain write in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "app/program.h"
#include "runtime/core/bmp_writer.h"
#include "runtime/core/files.h"
#include "runtime/gui/canvas_snapshot.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

QString target(const char* name) {
    return folder().filePath(QString::fromLatin1(name));
}

QImage photo() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

// The program's window with a 6000 x 4000 picture opened on the canvas, caption in place.
ui::MainWindow& programWindow() {
    static std::unique_ptr<ui::MainWindow> window = [] {
        app::ProgramOptions options;
        options.withMusic = false;
        options.show = false;
        auto made = app::makeProgramWindow(options);
        made->画板1->setOuterWidth(kWidth);
        made->画板1->setOuterHeight(kHeight);
        made->画板1->setBackgroundPicture(rt::bmp::encode(photo()).value());
        return made;
    }();
    return *window;
}

// Peak resident memory since the reset, above what was resident at the reset (Linux).
long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}
long residentAtReset = 0;
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    residentAtReset = residentKiB("VmRSS:");
}
void reportMemory(benchmark::State& state) {
    const long peak = residentKiB("VmHWM:");
    state.counters["peak_extra_MB"] = double(peak - residentAtReset) * 1024 / 1e6;
    state.counters["peak_MB"] = double(peak) * 1024 / 1e6;
}

void plainWrite(benchmark::State& state) {
    const auto size = static_cast<qsizetype>(rt::bmp::fileSize(kWidth, kHeight).value());
    const QByteArray bytes(size, 'x');
    const QString path = target("plain.bmp");
    resetPeakMemory();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size)
            state.SkipWithError("plain write failed");
        file.close();
    }
    reportMemory(state);
    state.SetBytesProcessed(state.iterations() * size);
}

// The save handler's snapshot and write steps.
void saveCanvas(benchmark::State& state) {
    const rt::gui::Canvas& canvas = *programWindow().画板1;
    const rt::Text path = rt::Text::fromQString(target("saved.bmp"));
    resetPeakMemory();
    for (auto _ : state) {
        const auto snapshot = rt::gui::CanvasSnapshot::take(canvas, kWidth, kHeight);
        if (!snapshot || !snapshot.value().writeBmpFile(path))
            state.SkipWithError("saving failed");
    }
    reportMemory(state);
}

// For comparison: the whole file made in one block in memory, then written.
void snapshotInOneBlockThenWrite(benchmark::State& state) {
    const rt::gui::Canvas& canvas = *programWindow().画板1;
    const rt::Text path = rt::Text::fromQString(target("block.bmp"));
    resetPeakMemory();
    for (auto _ : state) {
        const auto snapshot = rt::gui::CanvasSnapshot::take(canvas, kWidth, kHeight);
        const auto file =
            snapshot ? snapshot.value().bmpFile() : rt::Result<rt::Bytes>(snapshot.error());
        if (!file || !rt::files::replaceWhole(path, file.value()))
            state.SkipWithError("saving failed");
    }
    reportMemory(state);
}

BENCHMARK(plainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(saveCanvas)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(snapshotInOneBlockThenWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Prints each benchmark's time as a multiple of the plain write measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = times_.find("plainWrite");
        if (baseline == times_.end() || baseline->second <= 0)
            return;
        for (const auto& [name, time] : times_)
            std::printf("%-30s %6.2f x plain write\n", name.c_str(), time / baseline->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    programWindow();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
