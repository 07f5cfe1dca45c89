#pragma once
// The canvas as it is displayed, its visible children over it, as a 24-bit BMP file. The pixels
// are drawn by the same painting code as the screen, into images of exact pixel size, so the
// file is right where the window is off screen and under any display scale factor.
#include <QImage>
#include <QSize>

#include "runtime/core/bytes.h"
#include "runtime/core/files/files.h"
#include "runtime/core/result.h"
#include "runtime/core/text.h"

namespace rt::gui {

class Canvas;

class CanvasSnapshot {
public:
    // At width x height, 0 meaning the canvas's own width or height. Another size than the
    // canvas's scales the whole canvas, averaging on displays of more than 16 bits per pixel and
    // repeating whole pixels on the others. Fails with InvalidArgument for a negative size,
    // TooLarge over the file format's limits, Empty when there are no pixels to scale and
    // OutOfMemory.
    static Result<CanvasSnapshot> take(const Canvas& canvas, int width, int height);

    QSize size() const { return size_; }

    // At the canvas's own size the pixels are drawn as the file is made, a band of rows at a
    // time, so the whole picture is never held in memory; nothing can change the canvas in
    // between on the GUI thread. The canvas must outlive the snapshot.

    // The pixels the file holds, as an RGB32 image drawn now; OutOfMemory when it cannot be had.
    Result<QImage> image() const;
    // The whole file in memory; OutOfMemory when the bytes cannot be had.
    Result<Bytes> bmpFile() const;
    // The file written through files::Replacement: on any failure an existing file stays as it
    // was. Fails with OutOfMemory when the pixels cannot be had (nothing is written then), or as
    // Replacement::commit does, `failure` saying why.
    Status writeBmpFile(const Text& path, files::WriteFailure* failure = nullptr) const;

private:
    CanvasSnapshot(const Canvas& canvas, QSize size, QImage scaled)
        : canvas_(&canvas), size_(size), scaled_(std::move(scaled)) {}

    template <class Store> Status forEachBand(Store&& store) const;

    const Canvas* canvas_;
    QSize size_;
    QImage scaled_; // the whole picture when it had to be scaled; null when drawn band by band
};

// The canvas and its visible children over it, clipped to the canvas, for the canvas's region
// `area` into `target`, whose top-left pixel stands for the area's top-left corner.
void paintCanvasArea(const Canvas& canvas, QImage& target, const QRect& area);

} // namespace rt::gui
