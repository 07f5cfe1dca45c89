#pragma once
// Small picture files made in memory, so each test states the picture it decodes.
#include <cstdint>
#include <functional>
#include <initializer_list>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

namespace fixtures {

// Little-endian fields, as the BMP, GIF, ICO and PCX headers store them.
void put16(QByteArray& out, int v);
void put32(QByteArray& out, std::uint32_t v);

// 24 × 16, four quadrants: red, green (top); blue, white (bottom).
QImage quadrants(int width = 24, int height = 16);
inline constexpr QRgb kQuadrantColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

// One colour all over.
QImage solid(int width, int height, QRgb colour);
// Colours of no pattern, the same for the same size, which compress poorly.
QImage noise(int width, int height);

// Bytes as written, each value taken modulo 256.
QByteArray bytes(std::initializer_list<int> values);
QByteArray little16(std::initializer_list<int> values);
QByteArray little32(std::initializer_list<std::uint32_t> values);
QByteArray bigEndian32(std::uint32_t value);
// Three bytes a colour, blue first, as BMP rows store them.
QByteArray bgr(std::initializer_list<QRgb> colours);
// The CRC of PNG chunks.
std::uint32_t pngCrc32(const QByteArray& data);

enum class JpegKind {
    Baseline,
    Progressive,
    Grayscale,
    Cmyk,
    // Inverted CMYK as above, behind a JFIF marker and without Adobe's marker.
    CmykWithoutAdobeMarker,
    Ycck,
    Arithmetic,
    ArithmeticProgressive
};
// Chroma at half resolution both ways (libjpeg's default, 4:2:0), or at full resolution (4:4:4).
// restartRows: a restart marker every that many rows of MCUs (0: none).
enum class Chroma { Halved, Full };
QByteArray jpeg(const QImage& picture, JpegKind kind, int quality = 95,
                Chroma chroma = Chroma::Halved, int restartRows = 0);
// The last scan of a JPEG repeated, before the end marker.
QByteArray withLastScanRepeated(const QByteArray& jpeg, int times);
// A progressive 4:4:4 JPEG written from coefficients, so that neither a picture nor a DCT is
// needed at sizes too large for a QImage: each block holds only its DC value, a gradient across
// the picture in each component.
QByteArray progressiveJpegGradient(int width, int height);
// Writes the width and height into the first frame header of a JPEG.
QByteArray withJpegSize(QByteArray jpeg, int width, int height);

// The payload of an APP1 "Exif" segment as cameras write it: the signature, a TIFF header in
// either byte order, IFD0 of one Orientation entry (SHORT, count 1), no IFD after it. Its fields
// by offset in the payload: 6 byte order, 8 the number 42, 10 IFD0's offset (8, from the byte
// order), 14 IFD0's entry count, 16 tag, 18 type, 20 count, 24 value, 28 the next IFD's offset.
QByteArray exifOrientationBlock(int orientation, bool bigEndian = false);
// The JPEG with an APP1 segment of that payload right after its start marker, where cameras put
// it.
QByteArray withApp1(const QByteArray& jpeg, const QByteArray& payload);

// Qt's writer: 24 bits for RGB32 pictures, 8 for indexed ones.
QByteArray bmpByQt(const QImage& picture);
// A 2-bit BMP (four colours), which only our own reader takes.
QByteArray bmp2Bit(int width, int height);
QByteArray bmpHeaderOnly(int width, int height, int bits);

// Any BMP, field by field. Rows are given as the file stores them, each padded to 4 bytes here
// unless the compression packs them.
struct Bmp {
    int headerSize = 40; // 12 core (OS/2 1.x), 16..64 OS/2 2.x, 40, 52, 56, 108, 124 Windows
    int width = 4;
    int height = 2; // negative: top-down
    int bits = 24;
    std::uint32_t compression = 0; // 1 RLE8, 2 RLE4, 3 bit fields, 6 alpha bit fields
    std::uint32_t coloursUsed = 0;
    QList<QRgb> palette = {}; // 3 bytes an entry in a core file, else 4
    // Red, green, blue[, alpha]: inside the header where it has room for them, else behind it.
    QList<std::uint32_t> masks = {};
    QList<QByteArray> rows = {}; // uncompressed rows, or runLength as it stands
    QByteArray runLength = {};
    std::int64_t pixelOffset = -1; // the header's offset of the pixels; -1: where they start
};
QByteArray bmp(const Bmp& fields);

// TrueColourAlpha: a fourth plane of 8 bits, the picture's alpha.
enum class PcxKind { Palette256, Gray256, TrueColour, TrueColourAlpha, Mono, Ega16 };
QByteArray pcx(const QImage& picture, PcxKind kind, bool runsCrossLines = false);
// A black PCX of one plane, its data runs of 63 zero bytes: as many as given, or just enough to
// cover every line.
QByteArray blackPcx(int width, int height, int bitsPerPixel, qsizetype runs = 0);

// Every frame a full-screen picture of palette indices 0..3; the palette is the quadrants'.
QByteArray gif(const QList<QImage>& frames, const char* version = "GIF89a");

// One frame of any size, each pixel's palette index (0..3, the quadrants' colours) given by
// index(x, y), coded by a real LZW coder so that long runs stay small; transparentIndex >= 0
// adds a graphic control block that makes that index transparent.
QByteArray gifOfIndices(int width, int height, const std::function<int(int x, int y)>& index,
                        int transparentIndex = -1);
// The same for a first image that covers only part of the logical screen; index(x, y) counts
// from the image's own corner.
QByteArray gifOnScreen(QSize screen, QRect image, const std::function<int(int x, int y)>& index,
                       int transparentIndex = -1);

// A 6 × 4 picture, red with its right half blue, at (10, 10) on a 4000 × 3000 screen, as
// ImageMagick 6.9.11 writes it.
QByteArray imageMagickPagedGif();

// A bitmap entry masks the picture's fully transparent pixels; of 1, 4 or 8 bits, its palette
// holds the picture's colours in the order they first appear.
struct IconEntry {
    QImage picture;
    int bits;               // 1, 4, 8, 24 or 32 for a bitmap entry; 0 for a PNG entry
    int headerSize = 40;    // a bitmap's: 40, 108 (version 4) or 124 (version 5)
    bool zeroAlpha = false; // a 32-bit bitmap's fourth bytes all zero, as older writers leave them
};
QByteArray icon(const QList<IconEntry>& entries, bool cursor = false);

} // namespace fixtures
