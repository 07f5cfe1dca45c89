// Time from process start to the main window shown, with the music step and without it, as
// separate processes in the same run. The music may add only the writing and reading back of
// its file; the goal is at most 1.1 times the time without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr int kRuns = 30;
constexpr int kTimeoutMs = 30000;
constexpr double kGoal = 1.1;

QTemporaryDir* programDirectory = nullptr;
std::pair<double, double> medians; // without and with the music
int musicFilesLeft = 0;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A copy of the probe in the temporary program directory, so the build folder stays clean.
QString installedProbe(const char* name) {
    const QString source = QCoreApplication::applicationDirPath() + '/' + QLatin1String(name);
    const QString target = programDirectory->filePath(QLatin1String(name));
    if (!QFile::exists(target))
        QFile::copy(source, target);
    return target;
}

// Milliseconds until the probe reports its window shown, or a negative value on failure.
double startupMilliseconds(const QString& probe) {
    const QString musicFile = programDirectory->filePath(QStringLiteral("liangzhu.mid"));
    if (QFile::exists(musicFile)) {
        ++musicFilesLeft; // a run that finds it would be silent and measure the wrong thing
        QFile::remove(musicFile);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(probe, {});
    // A probe that has already ended makes the wait fail even though its line has arrived.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kTimeoutMs) && !process.canReadLine())
            return -1;
    }
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    process.waitForFinished(kTimeoutMs);
    return process.readLine().trimmed() == "shown" ? elapsed : -1;
}

// Each iteration starts both, in turns of order, so a machine that gets busier or quieter
// during the run weighs on both alike.
void startup(benchmark::State& state) {
    const QString silent = installedProbe("startup_probe_silent");
    const QString music = installedProbe("startup_probe_music");
    startupMilliseconds(silent); // warm the page cache
    startupMilliseconds(music);
    std::vector<double> without, with;
    bool musicFirst = false;
    for (auto _ : state) {
        double ms[2];
        ms[musicFirst ? 1 : 0] = startupMilliseconds(musicFirst ? music : silent);
        ms[musicFirst ? 0 : 1] = startupMilliseconds(musicFirst ? silent : music);
        musicFirst = !musicFirst;
        if (ms[0] < 0 || ms[1] < 0) {
            state.SkipWithError("a probe did not show its window");
            return;
        }
        without.push_back(ms[0]);
        with.push_back(ms[1]);
        state.SetIterationTime(ms[1] / 1000);
    }
    state.counters["without_music_ms"] = median(without);
    state.counters["with_music_ms"] = median(with);
    state.counters["ratio"] = median(with) / median(without);
    medians = {median(without), median(with)};
}

} // namespace

BENCHMARK(startup)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir directory;
    programDirectory = &directory;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto [without, with] = medians;
    if (without <= 0 || with <= 0)
        return 1;
    const double ratio = with / without;
    std::printf("median start-up: %.1f ms without music, %.1f ms with music: %.3fx (goal <= %.1fx)"
                "%s\n",
                without, with, ratio, kGoal, ratio <= kGoal ? "" : "  OVER THE GOAL");
    if (musicFilesLeft > 0)
        std::printf("%d runs left the music file behind\n", musicFilesLeft);
    return 0;
}
