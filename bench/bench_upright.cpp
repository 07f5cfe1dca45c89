// A 6000 × 4000 photo stored on its side (EXIF orientation 6) against the same photo with
// orientation 1, each measured in turn with the other in one run:
//   - the quarter turn as the decoder makes it (tiles into a second picture) against a turn in
//     place (three passes through a strip of the picture), which would need no second picture;
//   - the open handler's steps after the dialog for both files, and the decode alone;
//   - reading the orientation, against the decode it precedes;
//   - in child processes of their own, the open's peak memory against its budget: the picture,
//     and for the turn a second one, plus the file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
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

// The candidate turned down: a transpose in place, in three passes over the picture that need
// only a strip of it beside (the decomposition of Catanzaro, Keller and Garland, "A decomposition
// for in-place matrix transposition", 2014, derived anew here), then each row reversed
// (orientation 6). With c = gcd(rows, columns) and b = columns / c, in a picture of rows × columns:
//   1. column j rotated up by j / b;
//   2. in row i, column j moves to (j × rows + (i + j / b) mod rows) mod columns;
//   3. in column j', row i'' takes row (D mod rows − (D / rows) / b) mod rows, D = i'' × columns
//      + j'.
// Columns go strip by strip, kStrip at a time, through a buffer of rows × kStrip pixels.
constexpr int kStrip = 16;

void transposeInPlace(QRgb* pixels, int rows, int columns) {
    const std::size_t m = std::size_t(rows), n = std::size_t(columns);
    const std::size_t c = std::gcd(m, n), b = n / c;
    std::vector<QRgb> strip(m * kStrip), line(n);
    const auto at = [pixels, n](std::size_t i, std::size_t j) -> QRgb& {
        return pixels[i * n + j];
    };
    const auto gather = [&](std::size_t first, std::size_t width) {
        for (std::size_t i = 0; i < m; ++i)
            std::memcpy(&strip[i * kStrip], &at(i, first), width * sizeof(QRgb));
    };
    if (c > 1) {
        for (std::size_t first = 0; first < n; first += kStrip) {
            const std::size_t width = std::min<std::size_t>(kStrip, n - first);
            gather(first, width);
            for (std::size_t s = 0; s < width; ++s) {
                const std::size_t q = (first + s) / b;
                for (std::size_t i = 0, source = q % m; i < m; ++i) {
                    at(i, first + s) = strip[source * kStrip + s];
                    if (++source == m)
                        source = 0;
                }
            }
        }
    }
    for (std::size_t i = 0; i < m; ++i) {
        QRgb* row = &at(i, 0);
        std::size_t base = 0; // j × rows mod columns
        const std::size_t step = m % n;
        for (std::size_t q = 0; q < c; ++q) {
            const std::size_t shift = ((i + q) % m) % n;
            for (std::size_t j = q * b; j < q * b + b; ++j) {
                std::size_t target = base + shift;
                if (target >= n)
                    target -= n;
                line[target] = row[j];
                base += step;
                if (base >= n)
                    base -= n;
            }
        }
        std::memcpy(row, line.data(), n * sizeof(QRgb));
    }
    const std::size_t rowStep = n % m, columnStep = n / m;
    for (std::size_t first = 0; first < n; first += kStrip) {
        const std::size_t width = std::min<std::size_t>(kStrip, n - first);
        gather(first, width);
        for (std::size_t s = 0; s < width; ++s) {
            const std::size_t jp = first + s;
            // D = i'' × columns + j': its row i and column j in the stored shape, j's block q.
            std::size_t i = jp % m, j = jp / m, q = j / b, inBlock = j % b;
            for (std::size_t ipp = 0; ipp < m; ++ipp) {
                at(ipp, jp) = strip[(i >= q ? i - q : i + m - q) * kStrip + s];
                i += rowStep;
                std::size_t carry = columnStep;
                if (i >= m) {
                    i -= m;
                    ++carry;
                }
                inBlock += carry;
                while (inBlock >= b) {
                    inBlock -= b;
                    ++q;
                }
            }
        }
    }
}

void quarterTurnInPlace(QRgb* pixels, int width, int height) {
    transposeInPlace(pixels, height, width);
    for (int y = 0; y < width; ++y)
        std::reverse(pixels + std::size_t(y) * std::size_t(height),
                     pixels + std::size_t(y + 1) * std::size_t(height));
}

// Whether the candidate turns as the decoder does, on sizes of every kind of gcd.
bool inPlaceAgrees() {
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(6, 4), QSize(40, 24), QSize(17, 17),
                             QSize(300, 2), QSize(2, 300), QSize(600, 400)}) {
        const QImage stored = fixtures::noise(size.width(), size.height());
        std::vector<QRgb> pixels(std::size_t(size.width()) * std::size_t(size.height()));
        std::memcpy(pixels.data(), stored.constBits(), pixels.size() * sizeof(QRgb));
        quarterTurnInPlace(pixels.data(), size.width(), size.height());
        const QImage upright =
            rt::pictures::turnUpright(stored, rt::pictures::Orientation::QuarterTurnClockwise)
                .value();
        if (std::memcmp(pixels.data(), upright.constBits(), pixels.size() * sizeof(QRgb)) != 0)
            return false;
    }
    return true;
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
    if (!inPlaceAgrees()) {
        state.SkipWithError("the turn in place turns otherwise");
        return;
    }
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
