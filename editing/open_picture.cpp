#include "editing/open_picture.h"

#include "editing/handlers.h"
#include "editing/picture_texts.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/jpeg_decoder.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/platform/platform.h"
#include "runtime/core/text.h"
#include "runtime/gui/busy_cursor.h"
#include "ui/main_window.h"

namespace editing {
namespace {

// The main window's size rule, in outer pixels.
constexpr double kWindowHeightThreshold = 280;
constexpr double kWindowHeightAddition = 225;
constexpr int kWindowHeightBelowThreshold = 500;
constexpr double kWindowWidthThreshold = 474;
constexpr double kWindowWidthAddition = 40;
constexpr int kWindowWidthBelowThreshold = 474;
constexpr double kSizeTolerance = 0.0000001;

int windowSizeFor(double pictureSize, double threshold, double addition, int belowThreshold) {
    // The tolerance lets a size equal to the threshold count as reaching it. A height of 280 gives
    // 280 + 225 = 505, while 279 gives the fixed 500; a width of 474 gives 514, while 473 gives
    // 474.
    if (pictureSize - threshold >= -kSizeTolerance)
        return rt::truncateToInt(pictureSize + addition);
    return belowThreshold;
}

// Known before anything is decoded: a large file, or a JPEG whose frame is large (a flat picture
// is small in bytes and still decodes for seconds).
bool openTakesLong(rt::files::SharedRead& file) {
    const rt::Bytes bytes = file.bytes().valueOr({});
    if (bytes.size() >= rt::gui::kBusyFileBytes)
        return true;
    const auto content = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size()));
    if (rt::pictures::recognise(content) != rt::pictures::Format::Jpeg)
        return false;
    const rt::Result<QSize> size = rt::pictures::jpegFrameSize(content);
    return size && rt::gui::BusyCursor::takesLong(std::int64_t{size.value().width()} *
                                                  size.value().height());
}

} // namespace

void openPicture(ui::MainWindow& window) {
    rt::gui::BusyCursor::prepare();
    if (!window.通用对话框1->show(window.window.get()))
        return;
    openChosenPicture(window);
}

void pictureDropped(ui::MainWindow& window, const rt::Text& path) {
    window.通用对话框1->setFileName(path);
    openChosenPicture(window);
}

void openChosenPicture(ui::MainWindow& window) {
    // One read serves the busy-cursor check, both queries and the canvas while the file stays as
    // it was.
    rt::files::SharedRead file(window.通用对话框1->fileName());
    const rt::gui::BusyCursor busy(openTakesLong(file));
    StoredPictureTexts& stored = storedPictureTexts();

    // The queries decode; a decode stopped because the program is asked to end leaves everything
    // as it was, and the event loop then ends the program.
    const rt::Text fileName = window.通用对话框1->fileName();
    const int queriedHeight = rt::pictures::pictureHeight(file.bytes());
    if (rt::platform::endRequested())
        return;
    const int queriedWidth = rt::pictures::pictureWidth(file.bytes());
    if (rt::platform::endRequested())
        return;
    rt::replace(stored.fileName, fileName);
    rt::replace(stored.heightText, rt::fromInteger(queriedHeight));
    rt::replace(stored.widthText, rt::fromInteger(queriedWidth));
    showPictureOfStoredSize(window, [&window, &file] {
        const rt::Text path = window.通用对话框1->fileName();
        // A file that cannot be read shows no picture, as an empty one does.
        return (path == file.path() ? file.bytes() : rt::files::readWhole(path)).valueOr({});
    });
}

void showPictureOfStoredSize(ui::MainWindow& window, const std::function<rt::Bytes()>& picture) {
    const StoredPictureTexts& stored = storedPictureTexts();
    window.画板1->setOuterHeight(rt::truncateToInt(rt::toNumber(rt::read(stored.heightText))));
    window.画板1->setOuterWidth(rt::truncateToInt(rt::toNumber(rt::read(stored.widthText))));

    const double height = rt::toNumber(rt::read(stored.heightText));
    window.window->setOuterHeight(windowSizeFor(
        height, kWindowHeightThreshold, kWindowHeightAddition, kWindowHeightBelowThreshold));
    const double width = rt::toNumber(rt::read(stored.widthText));
    window.window->setOuterWidth(windowSizeFor(width, kWindowWidthThreshold, kWindowWidthAddition,
                                               kWindowWidthBelowThreshold));

    window.画板1->setBackgroundPicture(picture());

    window.编辑框5->setText(rt::read(stored.heightText));
    window.编辑框4->setText(rt::read(stored.widthText));

    window.window->setPositionProperty(rt::gui::WindowPosition::Centred);
}

} // namespace editing
