#include "runtime/gui/canvas_snapshot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <QPainter>
#include <QScreen>

#include "runtime/core/pictures/bmp_writer.h"
#include "runtime/core/pictures/picture_scaling.h"
#include "runtime/gui/canvas.h"
#include "runtime/gui/transparent_label.h"

namespace rt::gui {

namespace {

// Bands of about this many bytes: large enough that setting up the painting of a band does not
// count, small enough to stay in the processor's cache between drawing and storing.
constexpr qsizetype kBandBytes = qsizetype{2} * 1024 * 1024;
// Where the system cannot tell the display's depth, assume a true-colour display.
constexpr int kAssumedDisplayDepth = 32;

int rowsPerBand(QSize size) {
    const qsizetype rowBytes = 4 * qsizetype{std::max(size.width(), 1)};
    return static_cast<int>(
        std::clamp<qsizetype>(kBandBytes / rowBytes, 1, std::max(size.height(), 1)));
}

// Rows first .. first + count - 1 of the picture, without copying them.
QImage rowsOf(const QImage& picture, int first, int count) {
    return QImage(picture.constScanLine(first), picture.width(), count, picture.bytesPerLine(),
                  picture.format());
}

int displayDepth(const Canvas& canvas) {
    const QScreen* screen = canvas.screen();
    return screen ? screen->depth() : kAssumedDisplayDepth;
}

} // namespace

void paintCanvasArea(const Canvas& canvas, QImage& target, const QRect& area) {
    const QRect visible = area.intersected(canvas.rect());
    // A painter in canvas coordinates, clipped to the canvas's part of the area.
    auto paintInCanvasCoordinates = [&](auto&& paint) {
        QPainter painter(&target);
        painter.translate(-area.topLeft());
        painter.setClipRect(visible);
        paint(painter);
    };
    paintInCanvasCoordinates([&](QPainter& painter) { canvas.render(painter, visible); });
    // Children in stacking order, bottom first; hidden ones are not displayed.
    for (QObject* object : canvas.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden() ||
            !child->geometry().intersects(visible))
            continue;
        if (auto* label = qobject_cast<TransparentLabel*>(child)) {
            paintInCanvasCoordinates(
                [&](QPainter& painter) { label->render(painter, label->geometry()); });
        } else {
            // Other kinds through their own paint events, straight onto the image. Qt puts the
            // top-left corner of the region rendered at the offset given.
            const QRegion childArea = QRegion(visible.translated(-child->pos())) & child->rect();
            const QPoint offset =
                child->pos() + childArea.boundingRect().topLeft() - area.topLeft();
            child->render(&target, offset, childArea,
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
}

Result<CanvasSnapshot> CanvasSnapshot::take(const Canvas& canvas, int width, int height) {
    if (width < 0 || height < 0)
        return Error::InvalidArgument;
    const QSize size(width == 0 ? canvas.width() : width, height == 0 ? canvas.height() : height);
    if (!pictures::bmpFileSize(size.width(), size.height()))
        return Error::TooLarge;
    if (size == canvas.size() || size.isEmpty())
        return CanvasSnapshot(canvas, size, QImage());
    if (canvas.size().isEmpty())
        return Error::Empty;

    QImage whole(canvas.size(), QImage::Format_RGB32);
    if (whole.isNull())
        return Error::OutOfMemory;
    paintCanvasArea(canvas, whole, canvas.rect());
    QImage scaled =
        pictures::scaledWhole(whole, size, pictures::scalingForDisplayDepth(displayDepth(canvas)));
    if (scaled.isNull())
        return Error::OutOfMemory;
    return CanvasSnapshot(canvas, size, std::move(scaled));
}

// Calls store(rows, top) for bands of the picture's rows from the bottom band up, the order of
// the file, until one gives an error.
template <class Store> Status CanvasSnapshot::forEachBand(Store&& store) const {
    if (size_.isEmpty())
        return success();
    const int bandRows = rowsPerBand(size_);
    const int bottomBandTop = (size_.height() - 1) / bandRows * bandRows;
    QImage band;
    if (scaled_.isNull()) {
        band = QImage(size_.width(), bandRows, QImage::Format_RGB32);
        if (band.isNull())
            return Error::OutOfMemory;
    }
    for (int top = bottomBandTop; top >= 0; top -= bandRows) {
        const int rows = std::min(bandRows, size_.height() - top);
        Status stored = success();
        if (scaled_.isNull()) {
            paintCanvasArea(*canvas_, band, QRect(0, top, size_.width(), bandRows));
            stored = store(rowsOf(band, 0, rows), top);
        } else {
            stored = store(rowsOf(scaled_, top, rows), top);
        }
        if (!stored)
            return stored;
    }
    return success();
}

Result<QImage> CanvasSnapshot::image() const {
    QImage picture(size_, QImage::Format_RGB32);
    if (picture.isNull() && !size_.isEmpty())
        return Error::OutOfMemory;
    const Status drawn = forEachBand([&](const QImage& band, int top) -> Status {
        // What the file stores of each pixel: its colour without alpha.
        const QImage rows = band.format() == QImage::Format_RGB32
                                ? band
                                : band.convertToFormat(QImage::Format_RGB32);
        if (rows.isNull())
            return Error::OutOfMemory;
        const auto rowBytes = static_cast<std::size_t>(4 * size_.width());
        for (int y = 0; y < rows.height(); ++y)
            std::memcpy(picture.scanLine(top + y), rows.constScanLine(y), rowBytes);
        return success();
    });
    if (!drawn)
        return drawn.error();
    return picture;
}

Result<Bytes> CanvasSnapshot::bmpFile() const {
    const auto headers = pictures::bmpHeaders(size_.width(), size_.height());
    if (!headers)
        return Error::TooLarge;
    const auto stride = static_cast<qsizetype>(pictures::bmpRowLength(size_.width()));
    Bytes file;
    try {
        file = Bytes(pictures::kBmpHeadersSize + stride * size_.height(), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    std::memcpy(file.data(), headers->constData(), pictures::kBmpHeadersSize);
    auto* rows = reinterpret_cast<std::uint8_t*>(file.data() + pictures::kBmpHeadersSize);
    const Status drawn = forEachBand([&](const QImage& band, int top) {
        const qsizetype fileRow = size_.height() - top - band.height();
        return pictures::storeBmpRows(band, rows + fileRow * stride);
    });
    if (!drawn)
        return drawn.error();
    return file;
}

Status CanvasSnapshot::writeBmpFile(const Text& path, files::WriteFailure* failure) const {
    const auto headers = pictures::bmpHeaders(size_.width(), size_.height());
    if (!headers)
        return Error::TooLarge;
    files::Replacement file(path);
    if (!file.append(*headers))
        return file.commit(failure);
    const auto stride = static_cast<qsizetype>(pictures::bmpRowLength(size_.width()));
    Bytes rows;
    try {
        rows = Bytes(stride * rowsPerBand(size_), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    const Status drawn = forEachBand([&](const QImage& band, int) -> Status {
        const Status stored =
            pictures::storeBmpRows(band, reinterpret_cast<std::uint8_t*>(rows.data()));
        if (stored && !file.append(rows.constData(), stride * band.height()))
            return Error::WriteFailed;
        return stored;
    });
    // A failed write is kept by the file, and commit says why.
    if (!drawn && drawn.error() != Error::WriteFailed)
        return drawn.error();
    return file.commit(failure);
}

} // namespace rt::gui
