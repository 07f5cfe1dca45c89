// Peak memory of one decode, with the real limits, of hand-made files near the pixel limit: a
// transparent GIF, a progressive 4:4:4 JPEG, an RLE8 BMP and a 1-bit PCX. Each decode runs in a
// child process of its own; its growth of peak resident memory is set against the final picture
// plus what the format needs while decoding plus 64 MB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <jpeglib.h>

#include "bench/child_memory.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/picture_limits.h"
#include "tests/pictures/picture_fixtures.h"

namespace {

constexpr int kWidth = 20000;
constexpr int kHeight = 12500; // 250 megapixels, the pixel limit
constexpr double kAllowance = 64.0 * 1024 * 1024;
constexpr double kMegabyte = 1024.0 * 1024.0;

void put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, std::uint32_t v) {
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}

// Stripes of four colours, one of them transparent; a real LZW coder keeps the file small.
QByteArray transparentGif() {
    QByteArray out("GIF89a");
    put16(out, kWidth);
    put16(out, kHeight);
    out.append(char(0x81)); // global table of 4 colours
    out.append(char(0));
    out.append(char(0));
    out.append(QByteArray("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
    // Graphic control: index 3 is transparent.
    out.append(QByteArray("\x21\xF9\x04\x01\x00\x00\x03\x00", 8));
    out.append(char(0x2C));
    put16(out, 0);
    put16(out, 0);
    put16(out, kWidth);
    put16(out, kHeight);
    out.append(char(0));
    constexpr int minimumCodeSize = 2;
    out.append(char(minimumCodeSize));

    QByteArray data;
    std::uint32_t bits = 0;
    int count = 0;
    int width = minimumCodeSize + 1;
    auto put = [&](int code) {
        bits |= std::uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr int clear = 4, end = 5;
    std::unordered_map<std::uint32_t, int> table;
    int next = end + 1;
    put(clear);
    int prefix = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int pixel = (x / 1000 + y / 1000) % 4;
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            const std::uint32_t key = std::uint32_t(prefix) << 8 | std::uint32_t(pixel);
            if (const auto found = table.find(key); found != table.end()) {
                prefix = found->second;
                continue;
            }
            put(prefix);
            if (next == 4096) {
                put(clear);
                table.clear();
                next = end + 1;
                width = minimumCodeSize + 1;
            } else {
                table.emplace(key, next++);
                if (next > (1 << width) && width < 12)
                    ++width;
            }
            prefix = pixel;
        }
    put(prefix);
    put(end);
    if (count > 0)
        data.append(char(bits & 0xFF));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

// libjpeg writing into memory: three components, 4:4:4, progressive.
class JpegWriter {
public:
    JpegWriter(int width, int height, J_COLOR_SPACE space) {
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = space;
        jpeg_set_defaults(&cinfo);
        for (int c = 0; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        jpeg_simple_progression(&cinfo);
    }
    ~JpegWriter() { jpeg_destroy_compress(&cinfo); }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;
    QByteArray finish() {
        jpeg_finish_compress(&cinfo);
        QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
        std::free(buffer);
        buffer = nullptr;
        return out;
    }
    j_common_ptr common() { return reinterpret_cast<j_common_ptr>(&cinfo); }

    jpeg_compress_struct cinfo{};

private:
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Written from coefficients, so no picture and no DCT are needed: a DC gradient per component.
QByteArray progressiveJpeg444() {
    JpegWriter writer(kWidth, kHeight, JCS_YCbCr);
    const JDIMENSION blocksWide = (kWidth + 7) / 8, blocksHigh = (kHeight + 7) / 8;
    jvirt_barray_ptr arrays[3];
    for (auto& array : arrays)
        array = writer.cinfo.mem->request_virt_barray(writer.common(), JPOOL_IMAGE, TRUE,
                                                      blocksWide, blocksHigh, 1);
    jpeg_write_coefficients(&writer.cinfo, arrays);
    for (int c = 0; c < 3; ++c)
        for (JDIMENSION row = 0; row < blocksHigh; ++row) {
            JBLOCKARRAY blocks =
                writer.cinfo.mem->access_virt_barray(writer.common(), arrays[c], row, 1, TRUE);
            for (JDIMENSION x = 0; x < blocksWide; ++x) {
                std::memset(blocks[0][x], 0, sizeof(JBLOCK));
                blocks[0][x][0] =
                    JCOEF(c == 0 ? int(x * 60 / blocksWide) - 30 : int(row * 40 / blocksHigh) - 20);
            }
        }
    return writer.finish();
}

// A small flat picture, arithmetic-coded, whose frame header then claims 15808 × 15808: its
// coefficient buffers would be allocated before any data is read.
QByteArray tinyArithmeticJpeg() {
    constexpr int side = 64, claimed = 15808;
    JpegWriter writer(side, side, JCS_RGB);
    writer.cinfo.arith_code = TRUE;
    jpeg_start_compress(&writer.cinfo, TRUE);
    std::vector<unsigned char> row(side * 3, 128);
    for (int y = 0; y < side; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&writer.cinfo, rows, 1);
    }
    return fixtures::withJpegSize(writer.finish(), claimed, claimed);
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
    QByteArray out("BM");
    const std::uint32_t offset = 14 + 40 + 4 * 4;
    put32(out, offset + std::uint32_t(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, kWidth);
    put32(out, kHeight);
    put16(out, 1);
    put16(out, 8);
    put32(out, 1); // RLE8
    put32(out, std::uint32_t(pixels.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 4);
    put32(out, 0);
    for (std::uint32_t colour : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu})
        put32(out, colour);
    out.append(pixels);
    return out;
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
    const double coefficients = 3.0 * ((kWidth + 7) / 8) * ((kHeight + 7) / 8) * 64 * 2;
    // The same for the 15808 × 15808 the tiny file claims.
    const double claimedCoefficients = 3.0 * (15808 / 8) * (15808 / 8) * 64 * 2;
    const Case cases[] = {
        {"transparent GIF", transparentGif, 0},
        {"progressive 4:4:4 JPEG", progressiveJpeg444, coefficients},
        {"RLE8 BMP", runLengthBmp, 0},
        // Opens at its claimed size within the budget of any real file of that size.
        {"tiny arithmetic JPEG", tinyArithmeticJpeg, claimedCoefficients},
        {"1-bit PCX", monoPcx, 0},
        // Refused: larger than any icon image may be.
        {"palette PNG icon", [] { return paletteIcon(kWidth, kHeight); }, 0},
        {"palette PNG icon, largest", [] { return paletteIcon(2896, 2896); }, 0},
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
