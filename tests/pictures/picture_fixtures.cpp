/*
 * Builds small picture files in memory, byte by byte or through libjpeg and Qt: JPEG, BMP, PCX,
 * GIF, and icon or cursor files. Simple pictures come from the painters of quadrants, solid colour
 * and noise, and the format writers turn them, or bare sizes and index functions, into a
 * QByteArray. The binary writers share the little-endian helpers, which append to the array, so
 * the order of the calls is the layout of the file. Some functions instead take a finished JPEG
 * and patch its size, repeat its last scan or insert a segment. Nothing is kept between calls, so
 * equal arguments describe the same file.
 */
#include "picture_fixtures.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <jpeglib.h>

namespace fixtures {

// Low byte first, and anything above 16 bits is dropped: 0x1234 becomes 34 12. A negative value
// goes out as its two's complement.
void put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
// The low half goes first, so that with put16's own order all four bytes are little-endian:
// 0x12345678 becomes 78 56 34 12.
void put32(QByteArray& out, std::uint32_t v) {
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}

namespace {

// libjpeg compressing into memory, its defaults set for the size and colour space.
class MemoryJpeg {
public:
    // The order matters: the error manager must be in place before jpeg_create_compress, which
    // reports through it, and the input colour space must be set before jpeg_set_defaults, which
    // derives the file's colour space from it. With buffer_ null and size_ zero, jpeg_mem_dest
    // allocates the output itself.
    MemoryJpeg(int width, int height, int components, J_COLOR_SPACE space) {
        cinfo.err = jpeg_std_error(&errors_);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer_, &size_);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = components;
        cinfo.in_color_space = space;
        jpeg_set_defaults(&cinfo);
    }
    // jpeg_destroy_compress frees libjpeg's own pools but not the output buffer, which belongs to
    // the caller of jpeg_mem_dest and came from malloc, hence std::free.
    ~MemoryJpeg() {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer_);
    }
    // cinfo holds pointers to errors_, buffer_ and size_ of this very object, so a copy would
    // point into the original and free the same buffer twice.
    MemoryJpeg(const MemoryJpeg&) = delete;
    MemoryJpeg& operator=(const MemoryJpeg&) = delete;
    // buffer_ and size_ get their final values only when jpeg_finish_compress flushes the
    // destination, so they are read after it. The bytes are copied into the result, which
    // therefore outlives this object.
    QByteArray finish() {
        jpeg_finish_compress(&cinfo);
        return QByteArray(reinterpret_cast<const char*>(buffer_), qsizetype(size_));
    }

    // Open to the callers, who adjust the settings between construction and the start of
    // compression.
    jpeg_compress_struct cinfo{};

private:
    jpeg_error_mgr errors_{};
    unsigned char* buffer_ = nullptr;
    unsigned long size_ = 0;
};

// Matches the whole QRgb exactly, alpha included, and gives the position in kQuadrantColours. A
// colour that is not among the four counts as index 0, so the indexed writers below need pictures
// made of exactly these colours.
int quadrantIndex(const QImage& picture, int x, int y) {
    const QRgb colour = picture.pixel(x, y);
    for (int i = 0; i < 4; ++i)
        if (colour == kQuadrantColours[i])
            return i;
    return 0;
}

} // namespace

// The index is 0 and 1 for the top row, 2 and 3 for the bottom one. With an odd size the right and
// lower parts get the extra pixel: at width 5 the left half is columns 0 and 1, the right one 2 to
// 4.
QImage quadrants(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, kQuadrantColours[(y >= height / 2 ? 2 : 0) + (x >= width / 2)]);
    return picture;
}

QImage solid(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// A linear congruential generator with a fixed seed, so the picture is the same on every run. The
// unsigned product wraps modulo 2^32 by design of such generators.
QImage noise(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Takes the upper 24 bits for the colour, since the low bits of such a generator
            // repeat after a short period, and forces the alpha to opaque.
            picture.setPixel(x, y, 0xFF000000 | (seed >> 8));
        }
    return picture;
}

// Each value is cut to its low byte. Callers rely on this when they pass a whole number next to
// its shifted high part, as in {v >> 8, v}.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray little16(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        put16(out, v);
    return out;
}

QByteArray little32(std::initializer_list<std::uint32_t> values) {
    QByteArray out;
    for (std::uint32_t v : values)
        put32(out, v);
    return out;
}

QByteArray bigEndian32(std::uint32_t value) {
    return bytes(
        {int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)});
}

// Three bytes for each colour with no padding, blue first, as 24-bit bitmap rows store them. Pure
// red gives 00 00 FF.
QByteArray bgr(std::initializer_list<QRgb> colours) {
    QByteArray out;
    for (QRgb c : colours)
        out.append(bytes({qBlue(c), qGreen(c), qRed(c)}));
    return out;
}

// The reflected CRC-32 that PNG chunks carry, worked out bit by bit without a table. In a chunk it
// covers the type and the data, but not the length field.
std::uint32_t pngCrc32(const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Settings are laid on top of each other in a fixed order: colour space first, then sampling, scan
// script and entropy coding, then the pixels. jpeg_set_colorspace resets the marker flags and
// sampling factors, so changes to those made before it would be lost.
QByteArray jpeg(const QImage& picture, JpegKind kind, int quality, Chroma chroma, int restartRows) {
    const bool gray = kind == JpegKind::Grayscale;
    const bool cmyk = kind == JpegKind::Cmyk || kind == JpegKind::CmykWithoutAdobeMarker ||
                      kind == JpegKind::Ycck;
    const int components = gray ? 1 : cmyk ? 4 : 3;
    const J_COLOR_SPACE space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    MemoryJpeg writer(picture.width(), picture.height(), components, space);
    jpeg_compress_struct& cinfo = writer.cinfo;
    // This call turns the Adobe marker on for CMYK, so the variant without it has to switch the
    // flag off afterwards.
    if (kind == JpegKind::Cmyk || kind == JpegKind::CmykWithoutAdobeMarker)
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
    if (kind == JpegKind::CmykWithoutAdobeMarker) {
        cinfo.write_Adobe_marker = FALSE;
        cinfo.write_JFIF_header = TRUE;
    }
    if (kind == JpegKind::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // The defaults sample luma at 2 x 2 against the chroma's 1 x 1. Making all factors 1 stores
    // every component at full resolution.
    if (chroma == Chroma::Full)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    // The scan script depends on the number of components and the file's colour space, so it is
    // built once both are settled.
    if (kind == JpegKind::Progressive || kind == JpegKind::ArithmeticProgressive)
        jpeg_simple_progression(&cinfo);
    if (kind == JpegKind::Arithmetic || kind == JpegKind::ArithmeticProgressive)
        cinfo.arith_code = TRUE;
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Counted in rows of MCUs, not in pixels. Zero leaves restart markers out.
    cinfo.restart_in_rows = restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    // Four bytes a pixel is the widest case, CMYK. Gray and RGB rows use only the front of the
    // buffer, since the step between pixels is input_components.
    std::vector<unsigned char> row(std::size_t(picture.width()) * 4);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            unsigned char* p = row.data() + std::size_t(x) * std::size_t(cinfo.input_components);
            if (gray) {
                p[0] = (unsigned char)qGray(c);
            } else if (cmyk) {
                // Stored inverted, as Adobe's writers do.
                const int k = 255 - std::max({qRed(c), qGreen(c), qBlue(c)});
                // Equals the largest of the three channels. It is zero for black, where ink()
                // returns 0 instead of dividing and the K channel alone carries the colour.
                const int denominator = 255 - k;
                auto ink = [&](int v) {
                    return denominator ? (255 - v - k) * 255 / denominator : 0;
                };
                // For (128, 64, 0), k is 127 and the denominator 128. The inks are 0, 64 * 255 /
                // 128 = 127 and 255, so 255, 128, 0 and 128 are stored. Pure red is stored as 255,
                // 0, 0, 255.
                p[0] = (unsigned char)(255 - ink(qRed(c)));
                p[1] = (unsigned char)(255 - ink(qGreen(c)));
                p[2] = (unsigned char)(255 - ink(qBlue(c)));
                p[3] = (unsigned char)(255 - k);
            } else {
                p[0] = (unsigned char)qRed(c);
                p[1] = (unsigned char)qGreen(c);
                p[2] = (unsigned char)qBlue(c);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    return writer.finish();
}

// Writes DCT coefficients directly instead of pixels, so no full-size picture is ever built. Only
// the DC term of each block is set, which makes each 8 x 8 block flat: luma steps from left to
// right, both chroma components from top to bottom.
QByteArray progressiveJpegGradient(int width, int height) {
    MemoryJpeg writer(width, height, 3, JCS_YCbCr);
    jpeg_compress_struct& cinfo = writer.cinfo;
    // With equal sampling all three components have the same number of blocks, so one pair of
    // block counts serves every array.
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    auto* common = reinterpret_cast<j_common_ptr>(&cinfo);
    // Rounds up to whole blocks: a width of 17 needs (17 + 7) / 8 = 3.
    const JDIMENSION blocksWide = JDIMENSION(width + 7) / 8;
    const JDIMENSION blocksHigh = JDIMENSION(height + 7) / 8;
    jvirt_barray_ptr arrays[3];
    for (auto& array : arrays)
        array =
            cinfo.mem->request_virt_barray(common, JPOOL_IMAGE, TRUE, blocksWide, blocksHigh, 1);
    // The arrays must be requested before this call, which allocates their storage, and can be
    // filled only after it. The coefficients are not read until jpeg_finish_compress, so the loops
    // below still come in time.
    jpeg_write_coefficients(&cinfo, arrays);
    for (int c = 0; c < 3; ++c)
        for (JDIMENSION row = 0; row < blocksHigh; ++row) {
            JBLOCKARRAY blocks = cinfo.mem->access_virt_barray(common, arrays[c], row, 1, TRUE);
            for (JDIMENSION x = 0; x < blocksWide; ++x) {
                std::memset(blocks[0][x], 0, sizeof(JBLOCK));
                // Luma runs from -30 to just below 30, chroma from -20 to just below 20. With ten
                // blocks across, x = 0 gives -30 and x = 9 gives 54 - 30 = 24. The division is
                // done unsigned, and the offset is subtracted after the cast so that it can go
                // negative.
                blocks[0][x][0] =
                    JCOEF(c == 0 ? int(x * 60 / blocksWide) - 30 : int(row * 40 / blocksHigh) - 20);
            }
        }
    return writer.finish();
}

// Expects a JPEG that ends in the two-byte end marker. Everything from the last start-of-scan
// marker up to that end is one scan. The original stays in place and the copies follow it, so
// times = 3 leaves four equal scans in a row.
QByteArray withLastScanRepeated(const QByteArray& jpeg, int times) {
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
    QByteArray out = jpeg.left(jpeg.size() - 2);
    for (int i = 0; i < times; ++i)
        out.append(scan);
    // The end marker was cut off above and goes back after the copies, otherwise a decoder would
    // stop before reaching them.
    out.append(jpeg.right(2));
    return out;
}

// Changes only the size declared in the frame header and leaves the compressed data as it was. The
// array is taken by value, so the caller's file is untouched. When no frame header is found it
// comes back unchanged.
QByteArray withJpegSize(QByteArray jpeg, int width, int height) {
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        // Frame headers use the markers C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning), which have a different layout.
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xCF &&
            marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // marker, length (2), precision, height (2), width (2)
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

// An APP1 payload of 32 bytes: the Exif signature, then a TIFF structure with a single directory
// entry. Both byte orders have the same layout, and only word and longWord differ. Pass the result
// to withApp1 to put it into a file.
QByteArray exifOrientationBlock(int orientation, bool bigEndian) {
    const auto word = [bigEndian](int v) {
        return bigEndian ? bytes({v >> 8, v}) : bytes({v, v >> 8});
    };
    const auto longWord = [bigEndian](std::uint32_t v) {
        return bigEndian ? bigEndian32(v) : little32({v});
    };
    // The length is given because the signature ends in two zero bytes, where a plain C string
    // would stop. TIFF offsets count from the byte-order mark after it, so the 8 below does not
    // include these six bytes.
    QByteArray out("Exif\0\0", 6);
    out.append(bigEndian ? "MM" : "II");
    out.append(word(42));
    out.append(longWord(8));  // IFD0 right after the header
    out.append(word(1));      // one entry
    out.append(word(0x0112)); // Orientation
    out.append(word(3));      // SHORT
    out.append(longWord(1));
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, so
    // the value is written as a word followed by a zero word, not as one longWord.
    out.append(word(orientation));
    out.append(word(0));     // the rest of the value field
    out.append(longWord(0)); // no next IFD
    return out;
}

QByteArray withApp1(const QByteArray& jpeg, const QByteArray& payload) {
    // The segment length counts its own two bytes but not the marker: a payload of 32 bytes gives
    // 34, written big-endian as 00 22. The field has 16 bits, so the payload may be at most 65533
    // bytes.
    const int length = int(payload.size()) + 2;
    QByteArray out = jpeg.left(2);
    out.append(bytes({0xFF, 0xE1, length >> 8, length}));
    out.append(payload);
    // The segment goes straight after the two-byte start marker, ahead of all the others.
    out.append(jpeg.mid(2));
    return out;
}

QByteArray bmpByQt(const QImage& picture) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    writer.write(picture);
    return out;
}

static QByteArray bmpHeaders(int width, int height, int bits, int paletteEntries,
                             std::uint32_t pixelBytes) {
    QByteArray out("BM");
    // File header, info header and four bytes for each palette entry: with four entries the pixels
    // start at 14 + 40 + 16 = 70.
    const std::uint32_t offset = 14 + 40 + std::uint32_t(paletteEntries) * 4;
    put32(out, offset + pixelBytes); // file size
    put32(out, 0);                   // reserved
    put32(out, offset);              // where the pixels start
    put32(out, 40);                  // info header size
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));
    put16(out, 1);    // planes
    put16(out, bits); // bits per pixel
    put32(out, 0);    // uncompressed
    put32(out, pixelBytes);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, std::uint32_t(paletteEntries));
    put32(out, 0);
    // Equal gray steps: entries 0 to 3 are 000000, 555555, AAAAAA and FFFFFF. The fourth byte
    // stays zero.
    for (int i = 0; i < paletteEntries; ++i)
        put32(out, std::uint32_t(i * 0x555555));
    return out;
}

QByteArray bmp2Bit(int width, int height) {
    // Rows are padded to 32 bits: five pixels take 10 bits, (10 + 31) / 32 = 1 word, so 4 bytes.
    const int stride = ((width * 2 + 31) / 32) * 4;
    QByteArray out = bmpHeaders(width, height, 2, 4, std::uint32_t(stride * height));
    // 0x1B is 00 01 10 11 in binary, so each byte holds the indices 0, 1, 2, 3 from left to right.
    // The columns cycle through the four grays, and all rows are alike.
    out.append(QByteArray(qsizetype(stride) * height, char(0x1B)));
    return out;
}

// Declares a picture of any size but carries just 64 bytes of pixel data, so a huge size costs no
// memory here. The stride is computed in 64 bits because width times bits can exceed an int.
QByteArray bmpHeaderOnly(int width, int height, int bits) {
    const std::uint64_t stride = ((std::uint64_t(width) * std::uint64_t(bits) + 31) / 32) * 4;
    QByteArray out =
        bmpHeaders(width, height, bits, 0, std::uint32_t(stride * std::uint64_t(height)));
    out.append(QByteArray(64, '\0'));
    return out;
}

QByteArray bmp(const Bmp& b) {
    // Fields are set at fixed offsets in a zeroed buffer of the largest header, which is cut to
    // length at the end. What is not set stays zero.
    QByteArray header(124, '\0');
    auto set16 = [&](int at, int v) { qToLittleEndian<quint16>(quint16(v), header.data() + at); };
    auto set32 = [&](int at, std::uint32_t v) { qToLittleEndian<quint32>(v, header.data() + at); };
    set32(0, std::uint32_t(b.headerSize));
    // The 12-byte header has 16-bit sizes and ends after the bit count. The longer ones have
    // 32-bit sizes, so a negative height is kept as its two's complement.
    if (b.headerSize == 12) {
        set16(4, b.width);
        set16(6, b.height);
        set16(8, 1);
        set16(10, b.bits);
    } else {
        set32(4, std::uint32_t(b.width));
        set32(8, std::uint32_t(b.height));
        set16(12, 1);
        set16(14, b.bits);
        set32(16, b.compression);
        set32(24, 2835);
        set32(28, 2835);
        set32(32, b.coloursUsed);
    }
    QByteArray pixels = b.runLength;
    for (QByteArray row : b.rows) {
        // Pads to a multiple of four. The outer remainder turns 4 into 0 for a row that already
        // fits: 5 bytes get 3 more, 8 get none.
        row.append(QByteArray((4 - row.size() % 4) % 4, '\0'));
        pixels.append(row);
    }
    if (b.headerSize != 12)
        set32(20, std::uint32_t(pixels.size()));
    int headerBytes = b.headerSize;
    for (qsizetype i = 0; i < b.masks.size(); ++i) {
        set32(40 + 4 * int(i), b.masks[i]);
        // Masks start at offset 40. With a 40-byte header three of them extend the output to 52
        // bytes, while the size field still says 40. In a header of 108 bytes they lie inside, and
        // the length does not change.
        headerBytes = std::max(headerBytes, 44 + 4 * int(i));
    }
    header.truncate(headerBytes);

    QByteArray palette;
    for (QRgb colour : b.palette) {
        palette.append(char(qBlue(colour)));
        palette.append(char(qGreen(colour)));
        palette.append(char(qRed(colour)));
        // Entries take three bytes after the 12-byte header and four after the others.
        if (b.headerSize != 12)
            palette.append(char(0));
    }

    QByteArray out("BM");
    const std::uint32_t offset = std::uint32_t(14 + header.size() + palette.size());
    put32(out, offset + std::uint32_t(pixels.size()));
    put32(out, 0);
    // A pixelOffset of zero or more is written as it is and can differ from where the pixels
    // really lie. The data itself does not move.
    put32(out, b.pixelOffset < 0 ? offset : std::uint32_t(b.pixelOffset));
    out.append(header);
    out.append(palette);
    out.append(pixels);
    return out;
}

// PCX run-length coding: a byte with its two top bits set holds a count in the lower six, so a run
// ends at 63. Seventy zero bytes become FF 00 C7 00.
static void encodeRuns(QByteArray& out, const QByteArray& data) {
    for (qsizetype i = 0; i < data.size();) {
        qsizetype run = 1;
        while (i + run < data.size() && run < 63 && data[i + run] == data[i])
            ++run;
        const auto value = static_cast<unsigned char>(data[i]);
        // A single byte of 0xC0 or more would be read as a count, so it needs a count of one in
        // front: C5 is written as C1 C5.
        if (run > 1 || value >= 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(value));
        i += run;
    }
}

// Writes the 128-byte header, then each scanline with its planes one after the other, then the
// 256-colour palette if the kind has one. The indexed kinds get their values from quadrantIndex,
// the others from the pixel's own colour.
QByteArray pcx(const QImage& picture, PcxKind kind, bool runsCrossLines) {
    const int width = picture.width(), height = picture.height();
    const bool bitPlanes = kind == PcxKind::Mono || kind == PcxKind::Ega16;
    const int planes = kind == PcxKind::TrueColour                                  ? 3
                       : kind == PcxKind::TrueColourAlpha || kind == PcxKind::Ega16 ? 4
                                                                                    : 1;
    int bytesPerLine = bitPlanes ? (width + 7) / 8 : width;
    // PCX wants an even number of bytes for each plane's line: 5 pixels of 8 bits take 6 bytes, 9
    // pixels of 1 bit take 2.
    bytesPerLine += bytesPerLine % 2;
    QByteArray out;
    out.append(char(0x0A));              // ZSoft
    out.append(char(bitPlanes ? 3 : 5)); // version
    out.append(char(1));                 // run-length encoded
    out.append(char(bitPlanes ? 1 : 8)); // bits per pixel and plane
    put16(out, 0);
    put16(out, 0);
    put16(out, width - 1);
    put16(out, height - 1);
    put16(out, 72);
    put16(out, 72);
    QByteArray map(48, '\0');
    if (kind == PcxKind::Ega16)
        for (qsizetype i = 0; i < 4; ++i) {
            map[3 * i] = char(qRed(kQuadrantColours[i]));
            map[3 * i + 1] = char(qGreen(kQuadrantColours[i]));
            map[3 * i + 2] = char(qBlue(kQuadrantColours[i]));
        }
    out.append(map);
    out.append(char(0));
    out.append(char(planes));
    put16(out, bytesPerLine);
    put16(out, 1);
    // Fills the header up to its fixed 128 bytes, whatever was written so far.
    out.append(QByteArray(128 - out.size(), '\0'));

    QByteArray all;
    for (int y = 0; y < height; ++y) {
        QByteArray line(qsizetype(bytesPerLine) * planes, '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb c = picture.pixel(x, y);
            const int index = quadrantIndex(picture, x, y);
            switch (kind) {
            case PcxKind::Palette256:
                // Shifted by ten to match the palette at the end, where the four colours sit at
                // entries 10 to 13 and the rest are black.
                line[x] = char(index + 10);
                break;
            case PcxKind::Gray256:
                line[x] = char(qGray(c));
                break;
            case PcxKind::TrueColour:
            case PcxKind::TrueColourAlpha:
                line[x] = char(qRed(c));
                line[bytesPerLine + x] = char(qGreen(c));
                line[2 * bytesPerLine + x] = char(qBlue(c));
                if (planes == 4)
                    line[3 * bytesPerLine + x] = char(qAlpha(c));
                break;
            case PcxKind::Mono:
                if (qGray(c) > 100)
                    line[x / 8] = char(line[x / 8] | (0x80 >> (x % 8)));
                break;
            case PcxKind::Ega16:
                // Bit n of the index goes to plane n, so index 2 sets a bit in plane 1 only.
                // Indices stop at 3, which leaves planes 2 and 3 empty.
                for (int plane = 0; plane < 4; ++plane)
                    if (index & (1 << plane))
                        line[plane * bytesPerLine + x / 8] =
                            char(line[plane * bytesPerLine + x / 8] | (0x80 >> (x % 8)));
                break;
            }
        }
        // Encoding all lines in one go lets a run continue from the end of one line into the next.
        // Encoding each line by itself ends the runs there.
        if (runsCrossLines)
            all.append(line);
        else
            encodeRuns(out, line);
    }
    if (runsCrossLines)
        encodeRuns(out, all);
    if (kind == PcxKind::Palette256) {
        // This marker byte comes directly before the 768 palette bytes, which are the last in the
        // file.
        out.append(char(0x0C));
        QByteArray palette(768, '\0');
        for (qsizetype i = 0; i < 4; ++i) {
            palette[3 * (i + 10)] = char(qRed(kQuadrantColours[i]));
            palette[3 * (i + 10) + 1] = char(qGreen(kQuadrantColours[i]));
            palette[3 * (i + 10) + 2] = char(qBlue(kQuadrantColours[i]));
        }
        out.append(palette);
    }
    return out;
}

// LZW with a clear code before every third literal, so the code width stays 3 bits.
static QByteArray lzw(const QImage& frame) {
    QByteArray data;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= std::uint32_t(code) << count;
        // Codes are packed from the low bit up, and full bytes are taken off at the bottom. Up to
        // seven bits wait in the accumulator for the next code.
        count += 3;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr int clear = 4, end = 5;
    int sinceClear = 0;
    put(clear);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // After a clear, the first literal adds no table entry to the decoder and the second
            // adds entry 6. A third would add 7, the last 3-bit code, and the decoder would then
            // read 4 bits.
            if (sinceClear == 2) {
                put(clear);
                sinceClear = 0;
            }
            put(quadrantIndex(frame, x, y));
            ++sinceClear;
        }
    put(end);
    if (count > 0)
        data.append(char(bits & 0xFF));
    return data;
}

QByteArray blackPcx(int width, int height, int bitsPerPixel, qsizetype runs) {
    // Rounds a line up to 16 bits: 100 pixels of 1 bit give (100 + 15) / 16 * 2 = 14 bytes.
    const int bytesPerLine = (width * bitsPerPixel + 15) / 16 * 2;
    QByteArray out =
        bytes({0x0A, bitsPerPixel == 1 ? 3 : 5, 1, bitsPerPixel, 0, 0, 0, 0, (width - 1) & 0xFF,
               (width - 1) >> 8, (height - 1) & 0xFF, (height - 1) >> 8});
    out.append(QByteArray(65 - out.size(), '\0'));
    out.append(bytes({1, bytesPerLine & 0xFF, bytesPerLine >> 8}));
    out.append(QByteArray(128 - out.size(), '\0'));
    // Zero asks for just enough runs to cover the picture, rounded up: 14 bytes by 10 lines is
    // 140, which takes 3 runs of 63. Another count is used as given, so the data can be shorter or
    // longer than the picture.
    if (runs == 0)
        runs = (qsizetype{bytesPerLine} * height + 62) / 63;
    out.append(QByteArray(2 * runs, '\0'));
    for (qsizetype run = 0; run < runs; ++run)
        out[128 + 2 * run] = char(0xFF);
    return out;
}

// Screen descriptor and the quadrants' palette as the global table.
static QByteArray gifHeader(const char* version, int width, int height) {
    QByteArray out(version);
    put16(out, width);
    put16(out, height);
    out.append(char(0x81)); // global table of 4 colours
    out.append(char(0));
    out.append(char(0));
    for (QRgb c : kQuadrantColours) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    return out;
}

// An image descriptor, then its LZW data in sub-blocks.
static void appendGifImage(QByteArray& out, QRect image, const QByteArray& data) {
    out.append(char(0x2C));
    put16(out, image.x());
    put16(out, image.y());
    put16(out, image.width());
    put16(out, image.height());
    out.append(char(0));
    out.append(char(2)); // LZW code size
    // A sub-block's length is one byte, so it holds at most 255: 600 bytes are split into 255, 255
    // and 90. The zero length written after the loop ends the image data.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
}

QByteArray gif(const QList<QImage>& frames, const char* version) {
    // The first frame sets the screen size, so the list must not be empty. Each frame is placed at
    // the top left corner.
    const QImage& first = frames.front();
    QByteArray out = gifHeader(version, first.width(), first.height());
    for (const QImage& frame : frames)
        appendGifImage(out, frame.rect(), lzw(frame));
    out.append(char(0x3B));
    return out;
}

// LZW as an encoder writes it: the table grows, codes widen to 12 bits, a clear code when full.
static QByteArray lzwCoded(int width, int height, const std::function<int(int, int)>& index) {
    constexpr int minimumCodeSize = 2;
    QByteArray data;
    std::uint32_t bits = 0;
    int count = 0;
    int codeWidth = minimumCodeSize + 1;
    auto put = [&](int code) {
        bits |= std::uint32_t(code) << count;
        count += codeWidth;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr int clear = 4, end = 5;
    // Maps a known string plus one more pixel to its code. Pixels must be 0 to 3, as 4 and 5 are
    // the clear and end codes and new strings start at 6.
    std::unordered_map<std::uint32_t, int> table;
    int next = end + 1;
    put(clear);
    int prefix = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int pixel = index(x, y);
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            // The prefix is a code of at most 12 bits, so shifted by eight it never overlaps the
            // pixel. Five pixels of index 0 come out as 4, 0, 6, 6, 5: clear, one pixel, twice the
            // pair, end.
            const std::uint32_t key = std::uint32_t(prefix) << 8 | std::uint32_t(pixel);
            if (const auto found = table.find(key); found != table.end()) {
                prefix = found->second;
                continue;
            }
            put(prefix);
            // Codes end at 4095. The clear code still goes out at 12 bits, and only then do the
            // table and the width start over, as they do in the decoder.
            if (next == 4096) {
                put(clear);
                table.clear();
                next = end + 1;
                codeWidth = minimumCodeSize + 1;
            } else {
                table.emplace(key, next++);
                // The decoder adds each entry one code later than the encoder, so the width grows
                // only once next has passed the power of two: entry 8 makes next 9, and the
                // following code takes 4 bits.
                if (next > (1 << codeWidth) && codeWidth < 12)
                    ++codeWidth;
            }
            prefix = pixel;
        }
    // The last string is still held in prefix, since codes are written only when a match breaks
    // off.
    put(prefix);
    put(end);
    if (count > 0)
        data.append(char(bits & 0xFF));
    return data;
}

QByteArray gifOfIndices(int width, int height, const std::function<int(int x, int y)>& index,
                        int transparentIndex) {
    return gifOnScreen({width, height}, {0, 0, width, height}, index, transparentIndex);
}

// The image may cover only part of the screen or lie off its origin. index is called with
// coordinates inside the image, not on the screen. A negative transparentIndex leaves out the
// graphic control block, and with it transparency.
QByteArray gifOnScreen(QSize screen, QRect image, const std::function<int(int x, int y)>& index,
                       int transparentIndex) {
    QByteArray out = gifHeader("GIF89a", screen.width(), screen.height());
    if (transparentIndex >= 0) {
        out.append(QByteArray("\x21\xF9\x04\x01\x00\x00", 6)); // graphic control, transparent
        out.append(char(transparentIndex));
        out.append(char(0));
    }
    appendGifImage(out, image, lzwCoded(image.width(), image.height(), index));
    out.append(char(0x3B));
    return out;
}

// convert -size 6x4 xc:red -fill blue -draw 'rectangle 3,0 5,3' -page 4000x3000+10+10 gif:-
QByteArray imageMagickPagedGif() {
    static const char kBytes[] = "\x47\x49\x46\x38\x39\x61"         // GIF89a
                                 "\xA0\x0F\xB8\x0B\xF0\x00\x00"     // 4000 × 3000, 2 colours
                                 "\xFF\x00\x00\x00\x00\xFF"         // red, blue
                                 "\x21\xF9\x04\x00\x00\x00\x00\x00" // graphic control
                                 "\x2C\x0A\x00\x0A\x00\x06\x00\x04\x00\x00" // 6 × 4 at (10, 10)
                                 "\x02\x07\x84\x83\x06\x18\xCA\x8E\x0A\x00" // LZW data
                                 "\x3B";
    // The size comes from the array, less the closing zero of the literal, because the data has
    // zero bytes of its own.
    return QByteArray(kBytes, sizeof kBytes - 1);
}

// The colour rows bottom-up, then the AND mask's.
static QByteArray iconBitmap(const IconEntry& entry) {
    const QImage& picture = entry.picture;
    const int bits = entry.bits;
    QList<QRgb> palette;
    // Collects the opaque colours in the order they first appear, for 8 bits and less. The picture
    // should have no more than 2^bits of them, as each visible pixel is later looked up here.
    for (int y = 0; bits <= 8 && y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qAlpha(c) != 0 && !palette.contains(c | 0xFF000000) && palette.size() < (1 << bits))
                palette.append(c | 0xFF000000);
        }
    QByteArray out;
    const int width = picture.width(), height = picture.height();
    const int stride = ((width * bits + 31) / 32) * 4;
    const int maskStride = ((width + 31) / 32) * 4;
    put32(out, std::uint32_t(entry.headerSize));
    put32(out, std::uint32_t(width));
    // The header counts the colour rows and the mask rows together, hence twice the picture's
    // height.
    put32(out, std::uint32_t(height * 2));
    put16(out, 1);
    put16(out, bits);
    put32(out, 0);
    // At 16 x 16 and 4 bits, a colour row takes 8 bytes and a mask row 4, so the size is 12 * 16 =
    // 192.
    put32(out, std::uint32_t((stride + maskStride) * height));
    put32(out, 0);
    put32(out, 0);
    put32(out, bits <= 8 ? std::uint32_t(palette.size()) : 0);
    put32(out, 0);
    out.append(QByteArray(entry.headerSize - 40, '\0'));
    for (QRgb c : palette)
        put32(out, c & 0xFFFFFF);
    QByteArray mask;
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        QByteArray maskRow(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb c = picture.pixel(x, y);
            // Black under the mask, as writers leave it: colour there would invert the screen.
            if (qAlpha(c) == 0) {
                // A set bit in the mask means the pixel is transparent.
                maskRow[x / 8] = char(maskRow[x / 8] | (0x80 >> (x % 8)));
                continue;
            }
            if (bits <= 8) {
                const int index = int(palette.indexOf(c | 0xFF000000));
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4 and
                // x = 1 by 0.
                const int shift = 8 - bits - (x * bits) % 8;
                row[x * bits / 8] = char(row[x * bits / 8] | (index << shift));
                continue;
            }
            const int at = x * bits / 8;
            row[at] = char(qBlue(c));
            row[at + 1] = char(qGreen(c));
            row[at + 2] = char(qRed(c));
            if (bits == 32)
                row[at + 3] = char(entry.zeroAlpha ? 0 : qAlpha(c));
        }
        out.append(row);
        mask.append(maskRow);
    }
    out.append(mask);
    return out;
}

// The directory comes first and holds each image's size and offset, so all images are encoded
// before anything is written. An entry with bits of 0 is stored as a PNG, the others as bitmaps
// with a mask.
QByteArray icon(const QList<IconEntry>& entries, bool cursor) {
    QList<QByteArray> images;
    for (const IconEntry& entry : entries) {
        if (entry.bits == 0) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            entry.picture.save(&buffer, "PNG");
            images.append(png);
        } else {
            images.append(iconBitmap(entry));
        }
    }
    QByteArray out;
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, int(entries.size()));
    // The images follow the 6-byte header and 16 bytes for each entry: with two entries the first
    // starts at 38. Offsets then add up in list order, which the final loop must keep.
    std::uint32_t offset = std::uint32_t(6 + 16 * entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QImage& picture = entries[i].picture;
        // The size field is one byte, in which 0 stands for 256.
        out.append(char(picture.width() >= 256 ? 0 : picture.width()));
        out.append(char(picture.height() >= 256 ? 0 : picture.height()));
        out.append(char(0)); // colours in the palette
        out.append(char(0));
        put16(out, cursor ? 0 : 1); // planes, or the hot spot's x
        put16(out,
              cursor ? 0 : (entries[i].bits ? entries[i].bits : 32)); // bits, or the hot spot's y
        put32(out, std::uint32_t(images[i].size()));
        put32(out, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

} // namespace fixtures
