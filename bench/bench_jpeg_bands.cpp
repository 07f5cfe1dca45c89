// The JPEG decoder on one thread against the same decoder in 2 to 8 bands and as decodeJpeg
// chooses (0: up to platform::decodeThreads(), while a band pays), for a 6000 × 4000 photo-like
// picture and for noise, in the same run; prints each one's ratio against one thread. The same
// photo with a restart marker every row of MCUs is decoded in bands that skip and in bands that
// begin at markers, and those two are set against each other too.
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/photo.h"
#include "runtime/core/bytes.h"
#include "runtime/core/pictures/jpeg_decoder.h"
#include "runtime/core/platform/platform.h"

namespace {

// main() fills these three before the runs, and the registered benchmarks hold their addresses, so
// they must not change while the benchmarks run.
QByteArray g_photo;
QByteArray g_noise;
QByteArray g_restart;
// Median times in milliseconds by benchmark name and arguments, such as "photo/4" for the photo on
// 4 threads. MedianReporter fills it and main() reads it after the runs.
std::map<std::string, double> g_medians;

void decode(benchmark::State& state, const QByteArray* file) {
    const int threads = int(state.range(0));
    for (auto _ : state) {
        const rt::Result<QImage> picture =
            threads == 0 ? rt::pictures::decodeJpeg(rt::asSpan(*file))
                         : rt::pictures::decodeJpegWithThreads(rt::asSpan(*file), threads);
        if (!picture) {
            state.SkipWithError("decode failed");
            return;
        }
        // Uses the pixels so that the compiler cannot drop the decode. The picture is freed at the
        // end of the loop body, so its release is part of the measured time.
        benchmark::DoNotOptimize(picture.value().constBits());
    }
}

// Threads, then how the bands begin (rt::pictures::JpegBands).
void decodeBands(benchmark::State& state, const QByteArray* file) {
    const int threads = int(state.range(0));
    // Benchmark arguments are plain integers, so the enum travels as its number. With 0 threads
    // decodeJpeg() is called without it and the value has no effect.
    const auto bands = static_cast<rt::pictures::JpegBands>(state.range(1));
    for (auto _ : state) {
        const rt::Result<QImage> picture =
            threads == 0 ? rt::pictures::decodeJpeg(rt::asSpan(*file))
                         : rt::pictures::decodeJpegWithThreads(rt::asSpan(*file), threads, bands);
        if (!picture) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(picture.value().constBits());
    }
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    // The key joins name and arguments in the form main() looks up. The adjusted time is in the
    // benchmark's own unit, which main() sets to milliseconds.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                g_medians[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    g_photo = bench::photoJpeg();
    g_noise = fixtures::jpeg(fixtures::noise(bench::kWidth, bench::kHeight),
                             fixtures::JpegKind::Baseline, bench::kQuality);
    for (const auto& [name, file] : {std::pair{"photo", &g_photo}, std::pair{"noise", &g_noise}}) {
        auto* benchmark = benchmark::RegisterBenchmark(name, decode, file);
        // The run with 1 is the base that the printed ratios divide by.
        for (const int threads : {1, 0, 2, 3, 4, 6, 8})
            benchmark->Arg(threads);
        // The library works out a median when there are repetitions, and MedianReporter depends on
        // that aggregate.
        benchmark->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
    }
    g_restart = fixtures::jpeg(bench::photoLike(), fixtures::JpegKind::Baseline, bench::kQuality,
                               fixtures::Chroma::Halved, 1);
    // Kept as int because Args() takes integers and median() below builds its keys from the same
    // numbers.
    constexpr auto kSkip = int(rt::pictures::JpegBands::Skip);
    constexpr auto kMarkers = int(rt::pictures::JpegBands::Restart);
    auto* restart = benchmark::RegisterBenchmark("restart", decodeBands, &g_restart);
    // One thread is the base here too. In the second pair the bands' 0 merely fills the place,
    // which makes the key "restart/0/0".
    restart->Args({1, kSkip})->Args({0, 0});
    for (const int threads : {2, 3, 4})
        restart->Args({threads, kSkip})->Args({threads, kMarkers});
    restart->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nhardware threads %u, decodeThreads() %d\n", std::thread::hardware_concurrency(),
                rt::platform::decodeThreads());
    for (const char* name : {"photo", "noise"}) {
        // A benchmark filter on the command line can leave runs out. Without the one-thread median
        // there is nothing to divide by, so the picture gets no line.
        const auto one = g_medians.find(std::string(name) + "/1");
        if (one == g_medians.end())
            continue;
        std::printf("%s (%lld bytes): one thread %.1f ms", name,
                    static_cast<long long>((name[0] == 'p' ? g_photo : g_noise).size()),
                    one->second);
        // Below 1 means faster than one thread: 30 ms in 4 bands against 120 ms on one thread
        // prints 0.25.
        for (const int threads : {0, 2, 3, 4, 6, 8}) {
            const auto banded = g_medians.find(std::string(name) + "/" + std::to_string(threads));
            if (banded == g_medians.end())
                continue;
            if (threads == 0)
                std::printf(", as chosen: %.2f×", banded->second / one->second);
            else
                std::printf(", %d: %.2f×", threads, banded->second / one->second);
        }
        std::printf("\n");
    }
    // Gives 0.0 for a run that was not measured, which is why the base is tested for being above 0
    // before the report divides by it.
    const auto median = [](int threads, int bands) {
        const auto found =
            g_medians.find("restart/" + std::to_string(threads) + "/" + std::to_string(bands));
        return found == g_medians.end() ? 0.0 : found->second;
    };
    if (const double one = median(1, kSkip); one > 0) {
        std::printf("restart (%lld bytes): one thread %.1f ms, as chosen: %.2f×",
                    static_cast<long long>(g_restart.size()), one, median(0, 0) / one);
        // The last figure sets the two ways of beginning a band against each other at the same
        // thread count; below 1, beginning at markers is the faster.
        for (const int threads : {2, 3, 4})
            std::printf(", %d skipping: %.2f×, %d from markers: %.2f× (%.2f× the skipping)",
                        threads, median(threads, kSkip) / one, threads,
                        median(threads, kMarkers) / one,
                        median(threads, kMarkers) / median(threads, kSkip));
        std::printf("\n");
    }
    return 0;
}
