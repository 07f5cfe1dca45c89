// One keystroke in 编辑框1 until everything it changed is painted, with a small and a large
// picture on the canvas. The caption's redraw covers only its own rectangle, so the picture's
// size must not matter: the large case is reported as a ratio to the small one.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>
#include <benchmark/benchmark.h>

#include "app/program.h"
#include "runtime/gui/fonts.h"

namespace {

constexpr QSize kSmallPicture(400, 268);
constexpr QSize kLargePicture(6000, 4000);
// The window around the canvas as opening a picture sizes it: the tool area above, margins.
constexpr int kWindowExtraWidth = 40;
constexpr int kWindowExtraHeight = 225;
constexpr int kExposeTimeoutMs = 5000;
const char* const kMedianCounter = "median_keystroke_us";

QByteArray bmpOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 120, 200));
    gradient.setColorAt(1, QColor(240, 200, 40));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

std::unique_ptr<ui::MainWindow> windowWithPicture(QSize pictureSize) {
    app::ProgramOptions options;
    options.withMusic = false;
    auto window = app::makeProgramWindow(options);
    if (!window)
        return nullptr;
    window->画板1->setBackgroundPicture(bmpOf(pictureSize));
    window->画板1->setOuterWidth(pictureSize.width());
    window->画板1->setOuterHeight(pictureSize.height());
    window->window->setOuterWidth(pictureSize.width() + kWindowExtraWidth);
    window->window->setOuterHeight(pictureSize.height() + kWindowExtraHeight);
    QElapsedTimer clock;
    clock.start();
    while (!window->window->windowHandle()->isExposed() && clock.elapsed() < kExposeTimeoutMs)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return window;
}

void sendKey(QWidget* editor, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

// Types a letter, then takes it back, one keystroke per iteration, so the text stays the same.
void keystroke(benchmark::State& state, QSize pictureSize) {
    auto window = windowWithPicture(pictureSize);
    if (!window) {
        state.SkipWithError("no main window");
        return;
    }
    QWidget* editor = window->编辑框1->editor();
    editor->setFocus();
    bool typed = false;
    std::vector<double> keystrokeTimes;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        if (typed)
            sendKey(editor, Qt::Key_Backspace, QString());
        else
            sendKey(editor, Qt::Key_A, QStringLiteral("a"));
        typed = !typed;
        // The edit box paints itself later; the keystroke is finished once it has.
        QCoreApplication::processEvents();
        keystrokeTimes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
    }
    // A keystroke that another process preempted says nothing about ours: the median one does.
    if (!keystrokeTimes.empty()) {
        auto middle =
            keystrokeTimes.begin() + static_cast<std::ptrdiff_t>(keystrokeTimes.size() / 2);
        std::nth_element(keystrokeTimes.begin(), middle, keystrokeTimes.end());
        state.counters[kMedianCounter] = *middle;
    }
    state.SetLabel(std::to_string(pictureSize.width()) + "x" +
                   std::to_string(pictureSize.height()));
}

// Prints the large picture's time as a ratio to the small one's, measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" &&
                !run.error_occurred)
                if (const auto median = run.counters.find(kMedianCounter);
                    median != run.counters.end())
                    times_[run.run_name.function_name] = median->second.value;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto small = times_.find("keystroke/small_picture");
        const auto large = times_.find("keystroke/large_picture");
        if (small != times_.end() && large != times_.end() && small->second > 0)
            GetOutputStream()
                << "large / small picture, median keystrokes of the fastest repetition: "
                << large->second / small->second << " (goal at most 1.2)\n";
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

// Other work on the machine only ever adds time: the fastest of several repetitions, in the
// same process, is the one to compare.
constexpr int kRepetitions = 9;
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}
BENCHMARK_CAPTURE(keystroke, small_picture, kSmallPicture)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(keystroke, large_picture, kLargePicture)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    rt::gui::installFontSubstitutions();
    QApplication::setFont(rt::gui::defaultInterfaceFont());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
