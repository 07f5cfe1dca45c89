// Saving a 6000 x 4000 canvas, snapshot and write, against writing the same number of bytes with
// one plain write in the same run: first in turn (the ratio to read), then each on its own over
// the same file every time, with the memory each needs above what was resident before it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/program.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/bmp_writer.h"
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

// The program's window with a 6000 x 4000 picture opened on the canvas, caption in place. It
// goes before the application does.
std::unique_ptr<ui::MainWindow> theWindow;
ui::MainWindow& programWindow() {
    if (!theWindow) {
        app::ProgramOptions options;
        options.withMusic = false;
        options.show = false;
        theWindow = app::makeProgramWindow(options);
        theWindow->画板1->setOuterWidth(kWidth);
        theWindow->画板1->setOuterHeight(kHeight);
        theWindow->画板1->setBackgroundPicture(rt::pictures::encodeBmp(photo()).value());
    }
    return *theWindow;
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
    const auto size = static_cast<qsizetype>(rt::pictures::bmpFileSize(kWidth, kHeight).value());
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

// Save and plain write in turn, each iteration, so that a busy machine slows them alike: the
// median of each and the ratios. The save's atomic replace makes the new file's data durable
// (fdatasync) before it takes the target's name, so a plain write followed by the same sync is
// measured too. Each makes a new file each time (removed untimed): replacing a file that is
// still being written back would time the disk, not the save.
void saveAgainstPlainWriteInTurn(benchmark::State& state) {
    const rt::gui::Canvas& canvas = *programWindow().画板1;
    const auto size = static_cast<qsizetype>(rt::pictures::bmpFileSize(kWidth, kHeight).value());
    const QByteArray bytes(size, 'x');
    const QString path = target("in-turn.bmp");
    using Clock = std::chrono::steady_clock;
    auto writePlain = [&](bool sync) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size ||
            !file.flush() || (sync && ::fdatasync(file.handle()) != 0))
            state.SkipWithError("plain write failed");
    };
    auto save = [&] {
        const auto snapshot = rt::gui::CanvasSnapshot::take(canvas, kWidth, kHeight);
        if (!snapshot || !snapshot.value().writeBmpFile(rt::Text::fromQString(path)))
            state.SkipWithError("saving failed");
    };
    const std::function<void()> ways[] = {[&] { writePlain(false); }, [&] { writePlain(true); },
                                          save};
    std::vector<double> times[3];
    // Which goes first turns round: a later one meets more of the earlier ones' writeback.
    int first = 0;
    for (auto _ : state) {
        for (int step = 0; step < 3; ++step) {
            const int way = (first + step) % 3;
            const auto start = Clock::now();
            ways[way]();
            times[way].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            state.PauseTiming();
            QFile::remove(path);
            state.ResumeTiming();
        }
        first = (first + 1) % 3;
    }
    auto median = [](std::vector<double> all) {
        std::nth_element(all.begin(), all.begin() + std::ptrdiff_t(all.size() / 2), all.end());
        return all[all.size() / 2];
    };
    if (times[0].empty())
        return;
    const double plain = median(times[0]), synced = median(times[1]), saved = median(times[2]);
    state.counters["plain_ms"] = plain;
    state.counters["plain_synced_ms"] = synced;
    state.counters["save_ms"] = saved;
    state.counters["save_per_plain"] = saved / plain;
    state.counters["save_per_synced"] = saved / synced;
}

BENCHMARK(saveAgainstPlainWriteInTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4);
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
            if (name.find("InTurn") == std::string::npos) // its own counters give its ratios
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
    theWindow.reset();
    return 0;
}
