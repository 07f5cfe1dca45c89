// Opening a 6000 × 4000 baseline JPEG through the handler's steps after the dialog, against one
// bare libjpeg decode of the same file in the same run, also with the grown window painted into
// its backing store. Prints the time ratios and, measured in child processes of their own, each
// one's peak memory against the picture plus the file. Offscreen by default; with
// QT_QPA_PLATFORM=xcb on an X display the paint goes into the X backing store's shared memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "app/program.h"
#include "bench/child_memory.h"
#include "bench/photo.h"
#include "editing/open_picture.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/picture.h"
#include "ui/main_window.h"

namespace {

using bench::kHeight;
using bench::kWidth;
constexpr double kTimeGoal = 1.25;
constexpr double kMemoryMargin = 0.10;

std::string g_path;
double g_ratio = 0;
double g_paintRatio = 0;
constexpr double kPaintedGoal = 1.5;

// The baseline: the file read whole and decoded by libjpeg into one RGB32 buffer, nothing else.
std::size_t bareDecode(const std::string& path) {
    const rt::Bytes bytes = rt::files::readWhole(rt::Text::fromUtf8(path)).valueOr({});
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 4;
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels[stride * 7 + 13]);
    std::free(pixels);
    return stride * cinfo.output_height;
}

// Pages the GUI thread has touched for the first time so far; helpers' faults do not count.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

std::unique_ptr<ui::MainWindow> makeWindow() {
    app::ProgramOptions options;
    options.withMusic = false;
    options.show = false;
    return app::makeProgramWindow(options);
}

void openWithHandler(ui::MainWindow& window, const std::string& path) {
    // Every round decodes anew, as a first open of the file does.
    rt::pictures::clearCache();
    window.通用对话框1->setFileName(rt::Text::fromUtf8(path));
    editing::openChosenPicture(window);
}

void BM_BareLibjpegDecode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bareDecode(g_path));
}

void BM_OpenHandler(benchmark::State& state) {
    auto window = makeWindow();
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    const std::int64_t decodesBefore = rt::pictures::cacheCounts().decodes;
    for (auto _ : state) {
        openWithHandler(*window, g_path);
        benchmark::DoNotOptimize(window->画板1->backgroundPicture().get());
    }
    if (window->画板1->width() != kWidth)
        state.SkipWithError("the canvas did not take the picture's size");
    state.counters["decodes_per_open"] =
        double(rt::pictures::cacheCounts().decodes - decodesBefore) / double(state.iterations());
}

// Both in turn within each round, so that the load of a shared machine falls on both alike; the
// ratio comes from here.
void BM_OpenAgainstBareInTurn(benchmark::State& state) {
    auto window = makeWindow();
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{}, open{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(bareDecode(g_path));
        const auto middle = Clock::now();
        openWithHandler(*window, g_path);
        const auto end = Clock::now();
        bare += middle - start;
        open += end - middle;
    }
    const double bareSeconds = std::chrono::duration<double>(bare).count();
    const double openSeconds = std::chrono::duration<double>(open).count();
    state.counters["ratio"] = bareSeconds > 0 ? openSeconds / bareSeconds : 0;
    g_ratio = state.counters["ratio"];
}

// Counts the paints a widget receives, and notes when the first began.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && paints++ == 0) {
            firstPaint = std::chrono::steady_clock::now();
            faultsAtFirstPaint = minorFaults();
        }
        return false;
    }
    int paints = 0;
    std::chrono::steady_clock::time_point firstPaint;
    long faultsAtFirstPaint = 0;
};

// The whole path a user waits for, in turn with one bare decode: the handler's steps, the
// window's growth, and the paint of the grown window into its backing store.
void BM_OpenAndPaintAgainstBareInTurn(benchmark::State& state) {
    app::ProgramOptions options;
    options.withMusic = false;
    auto window = app::makeProgramWindow(options);
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    QCoreApplication::processEvents();
    PaintCounter counter;
    window->画板1->installEventFilter(&counter);
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{}, open{}, handler{}, untilPaint{}, paint{};
    long handlerFaults = 0, untilPaintFaults = 0, paintFaults = 0;
    int paints = 0;
    for (auto _ : state) {
        // Back to the small initial window, so each round grows it anew.
        window->window->setOuterWidth(474);
        window->window->setOuterHeight(500);
        QCoreApplication::processEvents();
        counter.paints = 0;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(bareDecode(g_path));
        const auto middle = Clock::now();
        const long faultsBefore = minorFaults();
        openWithHandler(*window, g_path);
        const auto handled = Clock::now();
        const long faultsHandled = minorFaults();
        while (counter.paints == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto end = Clock::now();
        const long faultsEnd = minorFaults();
        bare += middle - start;
        open += end - middle;
        handler += handled - middle;
        untilPaint += counter.firstPaint - handled;
        paint += end - counter.firstPaint;
        handlerFaults += faultsHandled - faultsBefore;
        untilPaintFaults += counter.faultsAtFirstPaint - faultsHandled;
        paintFaults += faultsEnd - counter.faultsAtFirstPaint;
        QCoreApplication::processEvents();
        paints += counter.paints;
    }
    const double bareSeconds = std::chrono::duration<double>(bare).count();
    const double openSeconds = std::chrono::duration<double>(open).count();
    const double rounds = double(state.iterations());
    const auto msPerRound = [rounds](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / rounds;
    };
    state.counters["ratio"] = bareSeconds > 0 ? openSeconds / bareSeconds : 0;
    state.counters["canvas_paints"] = double(paints) / rounds;
    // Where the open's time goes: the handler's steps, the event loop until the canvas's paint
    // (the window's growth, a new backing store), and the paint with the flush to the screen;
    // with the pages each touched for the first time.
    state.counters["handler_ms"] = msPerRound(handler);
    state.counters["until_paint_ms"] = msPerRound(untilPaint);
    state.counters["paint_ms"] = msPerRound(paint);
    state.counters["handler_faults"] = double(handlerFaults) / rounds;
    state.counters["until_paint_faults"] = double(untilPaintFaults) / rounds;
    state.counters["paint_faults"] = double(paintFaults) / rounds;
    g_paintRatio = state.counters["ratio"];
}

BENCHMARK(BM_BareLibjpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenHandler)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenAgainstBareInTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_OpenAndPaintAgainstBareInTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0);

// Keeps each benchmark's mean time for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                means[run.run_name.function_name] =
                    run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> means;
};

// Runs work in a child process; gives the growth of its peak resident memory over its resident
// memory just before the work, in bytes.
template <class Work> long peakGrowth(Work work) {
    return bench::inChild(work, -1L);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir directory;
    g_path = QDir(directory.path()).filePath(QStringLiteral("photo.jpg")).toStdString();
    const QByteArray jpeg = bench::photoJpeg();
    std::ofstream(g_path, std::ios::binary).write(jpeg.constData(), std::streamsize(jpeg.size()));
    const double decodedBytes = double(kWidth) * kHeight * 4;
    const double budget = (decodedBytes + double(jpeg.size())) * (1 + kMemoryMargin);

    // Before any Qt application exists, so that each child starts from the same state.
    const long barePeak = peakGrowth([] {
        const long before = bench::statusKilobytes("VmRSS:");
        bareDecode(g_path);
        return (bench::statusKilobytes("VmHWM:") - before) * 1024;
    });
    const long openPeak = peakGrowth([argc, argv]() mutable {
        QApplication application(argc, argv);
        auto window = makeWindow();
        if (!window)
            return -1L;
        const long before = bench::statusKilobytes("VmRSS:");
        openWithHandler(*window, g_path);
        return (bench::statusKilobytes("VmHWM:") - before) * 1024;
    });

    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bare = reporter.means["BM_BareLibjpegDecode"];
    const double open = reporter.means["BM_OpenHandler"];
    std::printf("\nfile %.1f MB, decoded picture %.1f MB\n", double(jpeg.size()) / 1e6,
                decodedBytes / 1e6);
    if (bare > 0 && open > 0)
        std::printf("time, one after the other: open handler / bare decode = %.3f\n", open / bare);
    std::printf("time, in turn: open handler / bare decode = %.3f (goal at most %.2f)\n", g_ratio,
                kTimeGoal);
    std::printf("time, in turn: open, grow and paint into the backing store / bare decode = %.3f "
                "(goal at most %.2f)\n",
                g_paintRatio, kPaintedGoal);
    std::printf("peak memory growth: bare decode %.1f MB, open handler %.1f MB; budget %.1f MB "
                "(picture + file + %.0f %%): %s\n",
                double(barePeak) / 1e6, double(openPeak) / 1e6, budget / 1e6, kMemoryMargin * 100,
                openPeak >= 0 && double(openPeak) <= budget ? "within" : "over");
    return 0;
}
