// Saving a 6000 x 4000 canvas against writing the same number of bytes with one plain write.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "runtime/core/bmp_writer.h"
#include "runtime/core/files.h"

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

QImage canvasPicture() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

// Peak resident memory of the process since the last reset, in bytes (Linux).
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

void plainWrite(benchmark::State& state) {
    const qsizetype size = qsizetype(rt::bmp::fileSize(kWidth, kHeight).value());
    const QByteArray bytes(size, 'x');
    const QString path = target("plain.bmp");
    resetPeakMemory();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size)
            state.SkipWithError("plain write failed");
        file.close();
    }
    state.counters["peak_MB"] = peakMemory() / 1e6;
    state.SetBytesProcessed(state.iterations() * size);
}

void encodeAndReplace(benchmark::State& state) {
    const QImage picture = canvasPicture();
    const rt::Text path = rt::Text::fromQString(target("encoded.bmp"));
    resetPeakMemory();
    for (auto _ : state) {
        const auto bytes = rt::bmp::encode(picture);
        if (!bytes || !rt::files::replaceWhole(path, bytes.value()))
            state.SkipWithError("encoding or writing failed");
    }
    state.counters["peak_MB"] = peakMemory() / 1e6;
}

// The canvas drawn a band at a time and each band's rows written as soon as they are stored, so
// the file never exists whole in memory.
void bandsToReplacement(benchmark::State& state) {
    const QImage picture = canvasPicture();
    const rt::Text path = rt::Text::fromQString(target("bands.bmp"));
    constexpr int kBand = 64;
    const auto stride = static_cast<qsizetype>(rt::bmp::rowLength(kWidth));
    resetPeakMemory();
    for (auto _ : state) {
        QImage band(kWidth, kBand, QImage::Format_RGB32);
        QByteArray rows(stride * kBand, Qt::Uninitialized);
        rt::files::Replacement file(path);
        file.append(rt::bmp::headers(kWidth, kHeight).value());
        for (int top = (kHeight - 1) / kBand * kBand; top >= 0; top -= kBand) {
            const int rowsInBand = std::min(kBand, kHeight - top);
            {
                QPainter painter(&band);
                painter.drawImage(QPoint(0, -top), picture);
            }
            const QImage part = rowsInBand == kBand ? band : band.copy(0, 0, kWidth, rowsInBand);
            if (!rt::bmp::storeRows(part, reinterpret_cast<std::uint8_t*>(rows.data())))
                state.SkipWithError("storing rows failed");
            file.append(rows.constData(), stride * rowsInBand);
        }
        if (!file.commit())
            state.SkipWithError("writing failed");
    }
    state.counters["peak_MB"] = peakMemory() / 1e6;
}

void encodeOnly(benchmark::State& state) {
    const QImage picture = canvasPicture();
    for (auto _ : state) {
        auto bytes = rt::bmp::encode(picture);
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(plainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encodeAndReplace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bandsToReplacement)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints each benchmark's time as a multiple of the plain write measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto baseline = times_.find("plainWrite/real_time");
        if (baseline == times_.end() || baseline->second <= 0)
            return;
        for (const auto& [name, time] : times_)
            std::printf("%-40s %6.2f x plain write\n", name.c_str(), time / baseline->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
