// A 6000 × 4000 photo stored on its side (EXIF orientation 6) against the same photo with
// orientation 1, each measured in turn with the other in one run:
//   - the quarter turn as the decoder makes it (tiles into a second picture) against a turn in
//     place (following the permutation's cycles, a bit a pixel to mark those moved), which would
//     need no second picture;
//   - the open handler's steps after the dialog for both files, and the decode alone;
//   - reading the orientation, against the decode it precedes;
//   - in child processes of their own, the open's peak memory against its budget: the picture,
//     and for the turn a second one, plus the file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/program.h"
#include "bench/child_memory.h"
#include "bench/photo.h"
#include "editing/open_picture.h"
#include "runtime/core/pictures/exif_orientation.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/upright_turn.h"
#include "tests/pictures/picture_fixtures.h"
#include "ui/main_window.h"

namespace {

using bench::kHeight;
using bench::kWidth;
using Clock = std::chrono::steady_clock;
constexpr double kMemoryMargin = 0.10;

QByteArray g_stored;   // orientation 1
QByteArray g_sideways; // orientation 6
std::string g_storedPath, g_sidewaysPath;
double g_turnRatio = 0, g_openRatio = 0, g_decodeRatio = 0, g_readRatio = 0;

// The candidate turned down: the transpose in place, then each row reversed (orientation 6).
void quarterTurnInPlace(QRgb* pixels, int width, int height) {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    std::vector<std::uint64_t> moved((count + 63) / 64);
    // Row y, column x, index y * width + x, goes to x * height + y.
    for (std::size_t start = 1; start + 1 < count; ++start) {
        if ((moved[start >> 6] >> (start & 63)) & 1)
            continue;
        std::size_t index = start;
        QRgb carried = pixels[index];
        do {
            const std::size_t next =
                (index % std::size_t(width)) * std::size_t(height) + index / std::size_t(width);
            std::swap(carried, pixels[next]);
            moved[next >> 6] |= std::uint64_t{1} << (next & 63);
            index = next;
        } while (index != start);
    }
    for (int y = 0; y < width; ++y)
        std::reverse(pixels + std::size_t(y) * std::size_t(height),
                     pixels + std::size_t(y + 1) * std::size_t(height));
}

template <class Work> double secondsOf(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TurnSecondBufferAgainstInPlaceInTurn(benchmark::State& state) {
    const QImage photo = bench::photoLike();
    std::vector<QRgb> inPlace(std::size_t(kWidth) * kHeight);
    std::memcpy(inPlace.data(), photo.constBits(), inPlace.size() * sizeof(QRgb));
    int width = kWidth, height = kHeight;
    double tiled = 0, cycles = 0;
    for (auto _ : state) {
        tiled += secondsOf([&photo] {
            const auto upright =
                rt::pictures::turnUpright(photo, rt::pictures::Orientation::QuarterTurnClockwise);
            benchmark::DoNotOptimize(upright.value().constBits());
        });
        cycles += secondsOf([&] {
            quarterTurnInPlace(inPlace.data(), width, height);
            std::swap(width, height);
            benchmark::DoNotOptimize(inPlace.data());
        });
    }
    const double rounds = double(state.iterations());
    state.counters["second_buffer_ms"] = tiled / rounds * 1e3;
    state.counters["in_place_ms"] = cycles / rounds * 1e3;
    state.counters["ratio"] = g_turnRatio = tiled > 0 ? cycles / tiled : 0;
}

std::unique_ptr<ui::MainWindow> makeWindow() {
    app::ProgramOptions options;
    options.withMusic = false;
    options.show = false;
    return app::makeProgramWindow(options);
}

void openWithHandler(ui::MainWindow& window, const std::string& path) {
    rt::pictures::clearCache();
    window.通用对话框1->setFileName(rt::Text::fromUtf8(path));
    editing::openChosenPicture(window);
}

void BM_OpenSidewaysAgainstUprightInTurn(benchmark::State& state) {
    auto window = makeWindow();
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    double upright = 0, sideways = 0;
    for (auto _ : state) {
        upright += secondsOf([&] { openWithHandler(*window, g_storedPath); });
        sideways += secondsOf([&] { openWithHandler(*window, g_sidewaysPath); });
    }
    if (window->画板1->width() != kHeight)
        state.SkipWithError("the canvas did not take the upright size");
    const double rounds = double(state.iterations());
    state.counters["orientation_1_ms"] = upright / rounds * 1e3;
    state.counters["orientation_6_ms"] = sideways / rounds * 1e3;
    state.counters["ratio"] = g_openRatio = upright > 0 ? sideways / upright : 0;
}

void BM_DecodeSidewaysAgainstUprightInTurn(benchmark::State& state) {
    double upright = 0, sideways = 0;
    for (auto _ : state) {
        upright += secondsOf(
            [] { benchmark::DoNotOptimize(rt::pictures::decodeFresh(rt::asSpan(g_stored))); });
        sideways += secondsOf(
            [] { benchmark::DoNotOptimize(rt::pictures::decodeFresh(rt::asSpan(g_sideways))); });
    }
    state.counters["ratio"] = g_decodeRatio = upright > 0 ? sideways / upright : 0;
}

// What orientation 1 adds to a decode: the markers scanned for the segment.
void BM_ReadOrientationAgainstDecodeInTurn(benchmark::State& state) {
    double read = 0, decode = 0;
    constexpr int kReadsPerRound = 1000;
    for (auto _ : state) {
        read +=
            secondsOf([] {
                for (int i = 0; i < kReadsPerRound; ++i)
                    benchmark::DoNotOptimize(rt::pictures::jpegOrientation(rt::asSpan(g_stored)));
            }) /
            kReadsPerRound;
        decode += secondsOf(
            [] { benchmark::DoNotOptimize(rt::pictures::decodeFresh(rt::asSpan(g_stored))); });
    }
    state.counters["read_us"] = read / double(state.iterations()) * 1e6;
    state.counters["ratio"] = g_readRatio = decode > 0 ? read / decode : 0;
}

BENCHMARK(BM_TurnSecondBufferAgainstInPlaceInTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_OpenSidewaysAgainstUprightInTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_DecodeSidewaysAgainstUprightInTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_ReadOrientationAgainstDecodeInTurn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::string writeTemp(const QTemporaryDir& directory, const char* name, const QByteArray& bytes) {
    const std::string path = QDir(directory.path()).filePath(QString::fromUtf8(name)).toStdString();
    std::ofstream(path, std::ios::binary).write(bytes.constData(), std::streamsize(bytes.size()));
    return path;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir directory;
    const QByteArray photo = bench::photoJpeg();
    g_stored = fixtures::withApp1(photo, fixtures::exifOrientationBlock(1));
    g_sideways = fixtures::withApp1(photo, fixtures::exifOrientationBlock(6));
    g_storedPath = writeTemp(directory, "upright.jpg", g_stored);
    g_sidewaysPath = writeTemp(directory, "sideways.jpg", g_sideways);

    const double picture = double(kWidth) * kHeight * 4;
    auto openPeak = [argc, argv](const std::string& path) mutable {
        return bench::inChild(
            [&]() mutable {
                QApplication application(argc, argv);
                auto window = makeWindow();
                if (!window)
                    return -1L;
                const long before = bench::statusKilobytes("VmRSS:");
                openWithHandler(*window, path);
                return (bench::statusKilobytes("VmHWM:") - before) * 1024;
            },
            -1L);
    };
    // Before any Qt application exists, so that each child starts from the same state.
    const long uprightPeak = openPeak(g_storedPath);
    const long sidewaysPeak = openPeak(g_sidewaysPath);

    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d x %d, file %.1f MB, picture %.1f MB\n", kWidth, kHeight,
                double(photo.size()) / 1e6, picture / 1e6);
    std::printf("quarter turn, in turn: in place / second buffer = %.2f\n", g_turnRatio);
    std::printf("open handler, in turn: orientation 6 / orientation 1 = %.3f\n", g_openRatio);
    std::printf("decode, in turn: orientation 6 / orientation 1 = %.3f\n", g_decodeRatio);
    std::printf("orientation read / decode = %.1e\n", g_readRatio);
    const auto verdict = [](long peak, double budget) {
        return peak >= 0 && double(peak) <= budget ? "within" : "over";
    };
    const double uprightBudget = (picture + double(photo.size())) * (1 + kMemoryMargin);
    const double sidewaysBudget = (2 * picture + double(photo.size())) * (1 + kMemoryMargin);
    std::printf("peak memory growth of the open: orientation 1 %.1f MB (budget %.1f MB, one "
                "picture + file + %.0f %%): %s\n",
                double(uprightPeak) / 1e6, uprightBudget / 1e6, kMemoryMargin * 100,
                verdict(uprightPeak, uprightBudget));
    std::printf("peak memory growth of the open: orientation 6 %.1f MB (budget %.1f MB, two "
                "pictures + file + %.0f %%): %s\n",
                double(sidewaysPeak) / 1e6, sidewaysBudget / 1e6, kMemoryMargin * 100,
                verdict(sidewaysPeak, sidewaysBudget));
    return 0;
}
