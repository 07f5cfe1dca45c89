#include <QImage>

#include "editing/handlers.h"
#include "editing/open_picture.h"
#include "editing/picture_texts.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/gui/busy_cursor.h"
#include "runtime/gui/canvas_snapshot.h"
#include "runtime/gui/clipboard.h"
#include "ui/main_window.h"

namespace editing {

void pastePicture(ui::MainWindow& window) {
    pictureDataDropped(window, rt::gui::clipboardPicture());
}

// No file was chosen: the stored file name and the open dialog's path stay. A picture that does
// not come through changes nothing, as a cancelled dialog.
void pictureDataDropped(ui::MainWindow& window, QImage picture) {
    const rt::gui::BusyCursor busy(
        rt::gui::BusyCursor::takesLong(std::int64_t{picture.width()} * picture.height()));
    rt::Bytes bytes;
    {
        rt::Result<rt::Bytes> encoded = rt::gui::canvasBytesOf(picture);
        // Held no longer than its bytes need it.
        picture = QImage();
        if (!encoded)
            return;
        bytes = std::move(encoded).value();
    }
    // The canvas's decode of the same bytes gives this picture back.
    QSize size;
    {
        const rt::Result<rt::pictures::Picture> decoded = rt::pictures::decode(bytes);
        if (!decoded)
            return;
        size = decoded.value()->size();
    }
    StoredPictureTexts& stored = storedPictureTexts();
    rt::replace(stored.heightText, rt::fromInteger(size.height()));
    rt::replace(stored.widthText, rt::fromInteger(size.width()));
    showPictureOfStoredSize(window, [&bytes] { return std::exchange(bytes, {}); });
}

void copyPicture(ui::MainWindow& window) {
    // What the save would write: the stored size, never what the size boxes show.
    const StoredPictureTexts& stored = storedPictureTexts();
    const int width = rt::truncateToInt(rt::toNumber(rt::read(stored.widthText)));
    const int height = rt::truncateToInt(rt::toNumber(rt::read(stored.heightText)));
    const rt::gui::BusyCursor busy(rt::gui::BusyCursor::takesLong(std::int64_t{width} * height));
    const auto snapshot = rt::gui::CanvasSnapshot::take(*window.画板1, width, height);
    if (!snapshot || snapshot.value().size().isEmpty())
        return;
    // Drawn now: a later change of the caption leaves the copy as it was.
    const rt::Result<QImage> pixels = snapshot.value().image();
    if (pixels)
        rt::gui::putPictureOnClipboard(pixels.value());
}

} // namespace editing
