// Peak memory of one decode, with the real limits, of hand-made files near the pixel limit: a
// transparent GIF, a progressive 4:4:4 JPEG (also stored on its side), an RLE8 BMP and a 1-bit
// PCX, and of icons near the icon limit, a palette PNG image and a 32-bit bitmap. Each decode runs
// in a child process of its own; its growth of peak resident memory is set against the final
// picture plus what the format needs while decoding plus 64 MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "bench/child_memory.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/picture_limits.h"
#include "tests/pictures/picture_fixtures.h"

namespace {

constexpr int kWidth = 20000;
constexpr int kHeight = 12500; // 250 megapixels, the pixel limit
constexpr double kAllowance = 64.0 * 1024 * 1024;
constexpr double kMegabyte = 1024.0 * 1024.0;

using fixtures::put16;
using fixtures::put32;

// Stripes of four colours, one of them transparent; a real LZW coder keeps the file small.
QByteArray transparentGif() {
    return fixtures::gifOfIndices(
        kWidth, kHeight, [](int x, int y) { return (x / 1000 + y / 1000) % 4; }, 3);
}

// Written from coefficients: three components, 4:4:4, progressive.
QByteArray progressiveJpeg444() {
    return fixtures::progressiveJpegGradient(kWidth, kHeight);
}

// A small flat picture, arithmetic-coded, progressive and 4:4:4, whose frame header then claims
// 15808 × 15808 (355 bytes): its coefficient buffers would be allocated before any data is read.
QByteArray tinyArithmeticJpeg() {
    constexpr int side = 64, claimed = 15808;
    QImage flat(side, side, QImage::Format_RGB32);
    flat.fill(0xFF808080);
    return fixtures::withJpegSize(
        fixtures::jpeg(flat, fixtures::JpegKind::ArithmeticProgressive, 75, fixtures::Chroma::Full),
        claimed, claimed);
}

// Runs of 255 pixels that change colour every run, an end of line after each line.
QByteArray runLengthBmp() {
    QByteArray pixels;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 255) {
            pixels.append(char(std::min(255, kWidth - x)));
            pixels.append(char((x / 255 + y) % 4));
        }
        pixels.append(QByteArray("\0\0", 2));
    }
    pixels.append(QByteArray("\0\1", 2));
    return fixtures::bmp({.width = kWidth,
                          .height = kHeight,
                          .bits = 8,
                          .compression = 1, // RLE8
                          .coloursUsed = 4,
                          .palette = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
                          .runLength = pixels});
}

// An icon whose one image is a palette PNG: Qt's reader gives it 8 bits a pixel.
QByteArray paletteIcon(int width, int height) {
    QImage picture(width, height, QImage::Format_Indexed8);
    picture.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)});
    for (int y = 0; y < height; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = uchar((x / 7 + y / 5) % 4);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(1);
    writer.write(picture);
    QByteArray out;
    put16(out, 0);
    put16(out, 1);                   // icon
    put16(out, 1);                   // one image
    out.append(QByteArray(4, '\0')); // width, height 256 or more, no palette, reserved
    put16(out, 1);
    put16(out, 8);
    put32(out, std::uint32_t(png.size()));
    put32(out, 22);
    out.append(png);
    return out;
}

// An icon whose one image is a 32-bit bitmap with alpha.
QByteArray bitmapIcon(int side) {
    return fixtures::icon({{fixtures::noise(side, side), 32}});
}

// One plane of bits, stripes of 63-byte runs.
QByteArray monoPcx() {
    const int bytesPerLine = kWidth / 8;
    QByteArray out;
    out.append(char(0x0A));
    out.append(char(3));
    out.append(char(1));
    out.append(char(1));
    put16(out, 0);
    put16(out, 0);
    put16(out, kWidth - 1);
    put16(out, kHeight - 1);
    put16(out, 72);
    put16(out, 72);
    out.append(QByteArray(49, '\0'));
    out.append(char(1));
    put16(out, bytesPerLine);
    out.append(QByteArray(128 - out.size(), '\0'));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < bytesPerLine; x += 63) {
            out.append(char(0xC0 | std::min(63, bytesPerLine - x)));
            out.append(char(((x / 63 + y / 64) % 2) ? 0xFF : 0x00));
        }
    return out;
}

struct Measured {
    long peakGrowth = -1; // bytes
    int width = 0, height = 0;
    int error = -1; // -1 decoded
    double seconds = 0;
};

// Decodes in a child process, so that each decode starts from the same memory.
Measured measure(const QByteArray& bytes) {
    return bench::inChild(
        [&bytes] {
            Measured result;
            const long before = bench::statusKilobytes("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            const auto picture =
                rt::pictures::decodeFresh({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           std::size_t(bytes.size())});
            result.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (picture) {
                result.width = picture.value()->width();
                result.height = picture.value()->height();
            } else {
                result.error = int(picture.error());
            }
            result.peakGrowth = (bench::statusKilobytes("VmHWM:") - before) * 1024;
            return result;
        },
        Measured{});
}

struct Case {
    const char* name;
    std::function<QByteArray()> make;
    // What the format needs beside the picture while decoding, in bytes.
    double needs;
};

} // namespace

int main() {
    // As the runtime does at its start.
    rt::pictures::setQtReaderLimit();
    const double picture = double(kWidth) * kHeight * 4;
    // libjpeg's whole coefficient buffer: three components of 8 × 8 blocks of 16-bit values.
    constexpr int blocksWide = (kWidth + 7) / 8, blocksHigh = (kHeight + 7) / 8;
    const double coefficients = 3.0 * blocksWide * blocksHigh * 64 * 2;
    // The same for the 15808 × 15808 the tiny file claims.
    const double claimedCoefficients = 3.0 * (15808 / 8) * (15808 / 8) * 64 * 2;
    const Case cases[] = {
        {"transparent GIF", transparentGif, 0},
        {"progressive 4:4:4 JPEG", progressiveJpeg444, coefficients},
        // Turned upright into a second picture once the coefficients are gone: the larger of the
        // two.
        {"the same, orientation 6",
         [] { return fixtures::withApp1(progressiveJpeg444(), fixtures::exifOrientationBlock(6)); },
         std::max(coefficients, picture)},
        {"RLE8 BMP", runLengthBmp, 0},
        // Opens at its claimed size within the budget of any real file of that size.
        {"tiny arithmetic JPEG", tinyArithmeticJpeg, claimedCoefficients},
        {"1-bit PCX", monoPcx, 0},
        // Refused: larger than any icon image may be.
        {"palette PNG icon", [] { return paletteIcon(kWidth, kHeight); }, 0},
        {"palette PNG icon, largest", [] { return paletteIcon(2896, 2896); }, 0},
        // The format's own largest image, which Qt's reader also took.
        {"32-bit icon, 256 x 256", [] { return bitmapIcon(256); }, 0},
        {"32-bit icon, largest", [] { return bitmapIcon(2896); }, 0},
    };
    std::printf("%d x %d, picture %.0f MB, allowance %.0f MB\n", kWidth, kHeight,
                picture / kMegabyte, kAllowance / kMegabyte);
    std::printf("%-26s %8s %10s %10s %10s %10s %8s  %s\n", "file", "file MB", "picture MB",
                "needs MB", "budget MB", "peak MB", "seconds", "verdict");
    for (const Case& c : cases) {
        const QByteArray bytes = c.make();
        const Measured m = measure(bytes);
        const double shown = m.error < 0 ? double(m.width) * m.height * 4 : picture;
        const double budget = shown + c.needs + kAllowance;
        const char* verdict = m.error >= 0                     ? rt::toString(rt::Error(m.error))
                              : m.peakGrowth < 0               ? "no measurement"
                              : double(m.peakGrowth) <= budget ? "within"
                                                               : "over";
        std::printf("%-26s %8.2f %10.0f %10.0f %10.0f %10.0f %8.2f  %s\n", c.name,
                    double(bytes.size()) / kMegabyte, shown / kMegabyte, c.needs / kMegabyte,
                    budget / kMegabyte, double(m.peakGrowth) / kMegabyte, m.seconds, verdict);
        std::fflush(stdout);
    }
    return 0;
}
