/*
 * Checks the BMP decoder against hand-built files, one table row per case. Each function ending in
 * _data fills a table, and Qt Test runs the slot of the same name once for each row, passing the
 * columns in through QFETCH. variants() holds decodeBmp to exact pixels and image format, then
 * repeats the decode through decodeFresh. The quadrant and refusal slots leave the checking to
 * shared helpers. The packed DIB slots feed decodeDib the same bytes without the 14-byte file
 * header and hold it to what decodeBmp gives, or to a refusal.
 */
#include <cstdint>

#include <QTest>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/bmp_decoder.h"
#include "runtime/core/pictures/picture.h"

using namespace rt::pictures;
using fixtures::bgr;
using fixtures::bytes;
using fixtures::little16;
using fixtures::little32;
using rt::Result;

namespace {

// Sixteen colours of no pattern, so that a wrong index shows.
constexpr QRgb kPalette[16] = {
    0xFF0A141E, 0xFFC86432, 0xFF3C8C28, 0xFF1E50B4, 0xFFF0DC14, 0xFF8C1478, 0xFF14B4AA, 0xFF646464,
    0xFFFA96C8, 0xFF283C50, 0xFFAAAA00, 0xFF00AAAA, 0xFF5A0000, 0xFF005A00, 0xFF00005A, 0xFFDCDCDC};
// Black is expected where a pixel names an index past its palette. Clear is expected where
// run-length data never paints a pixel, or where alpha is 0: premultiplying by 0 takes the colour
// to 0 as well.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kClear = 0x00000000;

// The braces hold two pointers, which cannot convert to QRgb, so they pick the iterator-range
// constructor and copy the first entries colours. The count is not checked: it has to stay within
// 0 to 16 or the copy reads past kPalette.
QList<QRgb> palette(int entries) {
    return {std::begin(kPalette), std::begin(kPalette) + entries};
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs its slot declared
// here, and its table function must bear the same name plus _data.
class TestBmpDecoder : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function and again before every table row, so no row
    // can lean on what an earlier decode left in the cache.
    void init() { clearCache(); }

    void variants_data();
    void variants();
    void quadrants_data();
    // Reads the columns declared by checks::addQuadrantColumns(), so the table function has to
    // call that before it adds rows.
    void quadrants() { checks::checkQuadrants(); }
    void refuses_data();
    void refuses() { checks::checkRefusal(); }
    void packedDibReadsAsItsFile_data();
    void packedDibReadsAsItsFile();
    void packedDibRefused_data();
    void packedDibRefused();
};

// Each row streams content, size, pixels and opaque in the order of the columns. The pixel list
// needs width × height entries, as variants() checks just as many pixels as the list holds.
void TestBmpDecoder::variants_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("pixels"); // the top row first, as shown
    // Picks the image format to expect: RGB32 when true, premultiplied ARGB32 when false. It is
    // false as soon as one pixel may be less than opaque, including pixels that run-length data
    // skips.
    QTest::addColumn<bool>("opaque");
    using fixtures::Bmp;
    // P[n] is the colour a pixel of index n should show, so an expected list reads as the indices
    // in the file, top row first.
    const QList<QRgb> P = palette(16);
    const QSize size(4, 2);

    // Rows as stored: the bottom row first unless the height is negative.
    QTest::newRow("1 bit, bottom-up")
        << fixtures::bmp({.bits = 1, .palette = palette(2), .rows = {bytes({0xA0}), bytes({0x60})}})
        << size << QList<QRgb>{P[0], P[1], P[1], P[0], P[1], P[0], P[1], P[0]} << true;
    // The highest bit is the leftmost pixel, and four pixels use just the upper half of the byte:
    // 0x60 is 0110, giving indices 0 1 1 0, and 0xA0 is 1010, giving 1 0 1 0. With a negative
    // height the first stored row is the top one, so the bytes swap places against the case above
    // and the picture stays the same.
    QTest::newRow("1 bit, top-down")
        << fixtures::bmp({.height = -2,
                          .bits = 1,
                          .palette = palette(2),
                          .rows = {bytes({0x60}), bytes({0xA0})}})
        << size << QList<QRgb>{P[0], P[1], P[1], P[0], P[1], P[0], P[1], P[0]} << true;
    // A one-bit pixel can name only entries 0 and 1; the fourteen more in the table must neither
    // be refused nor change the picture.
    QTest::newRow("1 bit, palette longer than the bit count")
        << fixtures::bmp({.bits = 1,
                          .coloursUsed = 16,
                          .palette = palette(16),
                          .rows = {bytes({0xA0}), bytes({0x60})}})
        << size << QList<QRgb>{P[0], P[1], P[1], P[0], P[1], P[0], P[1], P[0]} << true;
    // Two bits a pixel, highest first: 0xE4 is 11 10 01 00, so the bottom row is 3 2 1 0, and 0x1B
    // is 00 01 10 11, so the top row is 0 1 2 3.
    QTest::newRow("2 bits")
        << fixtures::bmp({.bits = 2, .palette = palette(4), .rows = {bytes({0xE4}), bytes({0x1B})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], P[3], P[2], P[1], P[0]} << true;
    // The high half of a byte is the left pixel: 0x12 0x3F gives 1 2 3 15 on top, and 0xF0 0x00
    // gives 15 0 0 0 below.
    QTest::newRow("4 bits") << fixtures::bmp({.bits = 4,
                                              .palette = palette(16),
                                              .rows = {bytes({0xF0, 0x00}), bytes({0x12, 0x3F})}})
                            << size << QList<QRgb>{P[1], P[2], P[3], P[15], P[15], P[0], P[0], P[0]}
                            << true;
    // Indices 4 and 200 lie past the four entries. They must read as opaque black, not as an error
    // and not as whatever bytes follow the table.
    QTest::newRow("8 bits, palette shorter than the bit count: the rest is black")
        << fixtures::bmp({.bits = 8,
                          .coloursUsed = 4,
                          .palette = palette(4),
                          .rows = {bytes({3, 2, 1, 0}), bytes({0, 3, 4, 200})}})
        << size << QList<QRgb>{P[0], P[3], kBlack, kBlack, P[3], P[2], P[1], P[0]} << true;
    // With no entries at all, even index 0 is past the table, so all eight pixels turn black.
    QTest::newRow("8 bits without palette entries")
        << fixtures::bmp({.bits = 8, .rows = {bytes({3, 2, 1, 0}), bytes({0, 3, 4, 200})}}) << size
        << QList<QRgb>(8, kBlack) << true;
    // The 12-byte header goes with palette entries of three bytes, without the fourth byte the
    // longer headers have. Stepping by four would get the first entry right and shift each one
    // after it, which the eight different indices would show.
    QTest::newRow("core header, 8 bits, 3-byte palette entries")
        << fixtures::bmp({.headerSize = 12,
                          .bits = 8,
                          .palette = palette(16),
                          .rows = {bytes({7, 6, 5, 4}), bytes({0, 1, 2, 3})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], P[7], P[6], P[5], P[4]} << true;
    // The palette starts after all 64 bytes of this header and its entries are four bytes long, as
    // behind a 40-byte one. The pixels are those of the plain 4-bit case.
    QTest::newRow("OS/2 2.x header of 64 bytes, 4 bits")
        << fixtures::bmp({.headerSize = 64,
                          .bits = 4,
                          .palette = palette(16),
                          .rows = {bytes({0xF0, 0x00}), bytes({0x12, 0x3F})}})
        << size << QList<QRgb>{P[1], P[2], P[3], P[15], P[15], P[0], P[0], P[0]} << true;
    // 24 bits under every header size: OS/2 2.x headers cut anywhere, the Windows ones whole.
    for (int headerSize : {16, 20, 24, 37, 40, 52, 56, 64, 108, 124})
        QTest::addRow("24 bits, header of %d bytes", headerSize)
            << fixtures::bmp(
                   {.headerSize = headerSize,
                    .rows = {bgr({kBlack, P[4], P[5], P[6]}), bgr({P[0], P[1], P[2], P[3]})}})
            << size << QList<QRgb>{P[0], P[1], P[2], P[3], kBlack, P[4], P[5], P[6]} << true;
    // The core header keeps width and height as 16-bit numbers, at other places than the longer
    // headers do, so reading 24-bit rows is checked under it as well.
    QTest::newRow("core header, 24 bits")
        << fixtures::bmp({.headerSize = 12,
                          .height = 2,
                          .rows = {bgr({kBlack, P[4], P[5], P[6]}), bgr({P[0], P[1], P[2], P[3]})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], kBlack, P[4], P[5], P[6]} << true;
    // The sign of the height turns round the order of the rows only; within a row the pixels still
    // run from left to right, each stored blue first.
    QTest::newRow("24 bits, top-down")
        << fixtures::bmp({.height = -2,
                          .rows = {bgr({P[0], P[1], P[2], P[3]}), bgr({kBlack, P[4], P[5], P[6]})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], kBlack, P[4], P[5], P[6]} << true;

    // 5-bit channels scaled by value × 255 / 31, rounded: 16 gives 132, 20 gives 165, 1 gives 8.
    QTest::newRow("16 bits, 5-5-5")
        << fixtures::bmp({.bits = 16,
                          .rows = {little16({0x0000, 0x03E0, 0x001F, 0x5294}),
                                   little16({0x7FFF, 0x4210, 0x7C00, 0x0001})}})
        << size << QList<QRgb>{kWhite, qRgb(132, 132, 132), qRgb(255, 0, 0), qRgb(0, 0, 8),
                               kBlack, qRgb(0, 255, 0),     qRgb(0, 0, 255), qRgb(165, 165, 165)}
        << true;
    // 0xFFFF has all fifteen colour bits set and gives white; 0x8000 has only the spare bit set
    // and gives black. Both stay opaque, so the spare bit is not taken for alpha either.
    QTest::newRow("16 bits, 5-5-5, top bit ignored")
        << fixtures::bmp(
               {.width = 2, .height = 1, .bits = 16, .rows = {little16({0xFFFF, 0x8000})}})
        << QSize(2, 1) << QList<QRgb>{kWhite, kBlack} << true;
    // 32 / 63 gives 130 for the 6-bit green.
    for (int headerSize : {40, 52})
        QTest::addRow("16 bits, 5-6-5 bit fields, header of %d bytes", headerSize)
            << fixtures::bmp({.headerSize = headerSize,
                              .height = 1,
                              .bits = 16,
                              .compression = 3,
                              .masks = {0xF800, 0x07E0, 0x001F},
                              .rows = {little16({0xFFFF, 0x8410, 0xF800, 0x07E0})}})
            << QSize(4, 1)
            << QList<QRgb>{kWhite, qRgb(132, 130, 132), qRgb(255, 0, 0), qRgb(0, 255, 0)} << true;
    // 1 / 7 gives 36, 4 / 7 gives 146; 512 / 1023 gives 128, 1 / 1023 gives 0.
    QTest::newRow("16 bits, 3-10-3 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0xE000, 0x1FF8, 0x0007},
                          .rows = {little16({0xFFFF, 0x2008, 0x1000, 0x0004})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(36, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 146)}
        << true;
    // A one-bit channel has just two levels, 0 and 255. The last pixel, 0x8, sets a bit that
    // belongs to no mask, so it must come out black.
    QTest::newRow("16 bits, 1-1-1 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0x4, 0x2, 0x1},
                          .rows = {little16({0x7, 0x4, 0x2, 0x8})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(255, 0, 0), qRgb(0, 255, 0), kBlack} << true;
    // 4-bit alpha: 15 opaque, 0 clear, 10 gives 170.
    QTest::newRow("16 bits, 4-4-4-4 with alpha in a 56-byte header")
        << fixtures::bmp({.headerSize = 56,
                          .height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                          .rows = {little16({0xFFFF, 0x0F00, 0xAF00, 0xF00F})}})
        << QSize(4, 1)
        << QList<QRgb>{kWhite, kClear, qPremultiply(qRgba(255, 0, 0, 170)), qRgb(0, 0, 255)}
        << false;
    // Bytes are stored blue, green, red, so 0x10 0x20 0x30 is red 0x30, green 0x20, blue 0x10.
    // Read as alpha, the fourth bytes 0x00 and 0x7F would make one pixel clear and the other half
    // transparent; both must be opaque.
    QTest::newRow("32 bits: the fourth byte is no alpha")
        << fixtures::bmp({.width = 2,
                          .height = 1,
                          .bits = 32,
                          .rows = {bytes({0x10, 0x20, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0x7F})}})
        << QSize(2, 1) << QList<QRgb>{qRgb(0x30, 0x20, 0x10), kWhite} << true;
    // Masks count only when the compression field asks for bit fields. The fourth byte is 0 here,
    // so using the alpha mask would make the pixel vanish.
    QTest::newRow("32 bits in a 108-byte header, uncompressed: its alpha mask is not used")
        << fixtures::bmp({.headerSize = 108,
                          .width = 1,
                          .height = 1,
                          .bits = 32,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .rows = {bytes({0x10, 0x20, 0x30, 0x00})}})
        << QSize(1, 1) << QList<QRgb>{qRgb(0x30, 0x20, 0x10)} << true;
    // 1024 / 2047 gives 128.
    QTest::newRow("32 bits, 11-11-10 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFFE00000, 0x001FFC00, 0x000003FF},
                          .rows = {little32({0xFFFFFFFF, 0x80000000, 0x001FFC00, 0x000003FF})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(128, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}
        << true;
    // Channels wider than 16 bits scale by the same rounding: 65536 / 131071 gives 128; 7-bit
    // 64 / 127 gives 129, 18-bit 131072 / 262143 gives 128, 7-bit 1 / 127 gives 2.
    QTest::newRow("32 bits, 17-bit channel")
        << fixtures::bmp({.width = 2,
                          .height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0x1FFFF, 0, 0},
                          .rows = {little32({0x1FFFF, 0x10000})}})
        << QSize(2, 1) << QList<QRgb>{qRgb(255, 0, 0), qRgb(128, 0, 0)} << true;
    // Red 0x80000000 shifted down 25 bits is 64, and green 0x01000000 shifted down 7 bits is
    // 131072. 64 × 255 / 127 is about 128.504 and 131072 × 255 / 262143 about 127.5005, so plain
    // truncation would give 128 and 127 in place of 129 and 128.
    QTest::newRow("32 bits, 7-18-7 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFE000000, 0x01FFFF80, 0x0000007F},
                          .rows = {little32({0xFFFFFFFF, 0x80000000, 0x01000000, 0x00000001})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(129, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 2)}
        << true;
    // One channel of all 32 bits: 2^31 / (2^32 − 1) gives 128, 2^24 − 1 gives 1.
    for (int channel = 0; channel < 3; ++channel) {
        // A mask of 0 means the channel is absent, and it reads as 0. The channel under test takes
        // the whole pixel, and 0xFFFFFFFF × 255 does not fit in 32 bits, so the scaling has to use
        // a wider type.
        QList<std::uint32_t> masks = {0, 0, 0};
        masks[channel] = 0xFFFFFFFF;
        // Puts the level into the tested channel and 0 into the other two, so the result is a
        // shade of red, green or blue.
        const auto grey = [channel](int level) {
            return qRgb(channel == 0 ? level : 0, channel == 1 ? level : 0,
                        channel == 2 ? level : 0);
        };
        QTest::addRow("32 bits, one 32-bit channel, %s", channel == 0   ? "red"
                                                         : channel == 1 ? "green"
                                                                        : "blue")
            << fixtures::bmp({.height = 1,
                              .bits = 32,
                              .compression = 3,
                              .masks = masks,
                              .rows = {little32({0xFFFFFFFF, 0x80000000, 0x00FFFFFF, 0})}})
            << QSize(4, 1) << QList<QRgb>{grey(255), grey(128), grey(1), kBlack} << true;
    }
    // Four masks behind a 40-byte header; 2-bit alpha: 2 gives 170.
    QTest::newRow("32 bits, 10-10-10-2 alpha bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 32,
                          .compression = 6,
                          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                          .rows = {little32({0xFFFFFFFF, 0x3FF00000, 0xBFF00000, 0xC00003FF})}})
        << QSize(4, 1)
        << QList<QRgb>{kWhite, kClear, qPremultiply(qRgba(255, 0, 0, 170)), qRgb(0, 0, 255)}
        << false;
    // Compression 3 makes the alpha mask inside the header count, unlike in the uncompressed case
    // above. The first pixel is red 255 with alpha 0x80, expected premultiplied; the second has
    // alpha 0xFF and keeps its colour.
    QTest::newRow("32 bits, bit fields with alpha in a 124-byte header")
        << fixtures::bmp({.headerSize = 124,
                          .width = 2,
                          .height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .rows = {bytes({0x00, 0x00, 0xFF, 0x80, 0x10, 0x20, 0x30, 0xFF})}})
        << QSize(2, 1) << QList<QRgb>{qPremultiply(qRgba(255, 0, 0, 128)), qRgb(0x30, 0x20, 0x10)}
        << false;

    // Run-length data, the bottom row first: (count, index) runs and the escapes 0 0 end of
    // line, 0 1 end of bitmap, 0 2 dx dy jump, 0 n absolute run padded to 16 bits.
    QTest::newRow("RLE8 runs, absolute run, end of line, end of bitmap")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({3, 1, 1, 2, 0, 0, 0, 3, 4, 5, 6, 0, 1, 7, 0, 1})})
        << size << QList<QRgb>{P[4], P[5], P[6], P[7], P[1], P[1], P[1], P[2]} << true;
    // One pixel of index 1 leaves the position at x = 1 in the bottom row. The jump of 2 right and
    // 1 up leads to x = 3 in the top row, where index 3 is painted. The six pixels in between are
    // never written and stay clear, so the image needs alpha.
    QTest::newRow("RLE8 jump leaves pixels clear")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({1, 1, 0, 2, 2, 1, 1, 3, 0, 1})})
        << size << QList<QRgb>{kClear, kClear, kClear, P[3], P[1], kClear, kClear, kClear} << false;
    // Two pixels of index 9 are followed by 0 0, which moves to the start of the next row up. The
    // two left over in the bottom row must be clear, not palette entry 0.
    QTest::newRow("RLE8 early end of line leaves the rest of it clear")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({2, 9, 0, 0, 4, 8, 0, 1})})
        << size << QList<QRgb>{P[8], P[8], P[8], P[8], P[9], P[9], kClear, kClear} << false;
    // The data stops after one run of four, with no end marker. That is no error: the bottom row
    // is kept and the top row stays clear.
    QTest::newRow("RLE8 data that ends early")
        << fixtures::bmp(
               {.bits = 8, .compression = 1, .palette = palette(16), .runLength = bytes({4, 2})})
        << size << QList<QRgb>{kClear, kClear, kClear, kClear, P[2], P[2], P[2], P[2]} << false;
    // The escape announces four indices and only two follow. Those two are painted, and nothing is
    // read beyond the data.
    QTest::newRow("RLE8 absolute run cut by the end of the data")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({0, 4, 1, 2})})
        << size << QList<QRgb>{kClear, kClear, kClear, kClear, P[1], P[2], kClear, kClear} << false;
    // A run of 6 in a row of 4 loses its last two pixels; they must not wrap into the next row.
    // The absolute run of 5 also paints only four, yet its fifth index and the padding byte still
    // have to be consumed, or the bytes after it would be read out of step.
    QTest::newRow("RLE8 run past the end of its line is cut there")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({6, 1, 0, 0, 0, 5, 2, 3, 4, 5, 6, 0, 0, 1})})
        << size << QList<QRgb>{P[2], P[3], P[4], P[5], P[1], P[1], P[1], P[1]} << true;
    // Index 250 is past the four entries and paints black, which is not the same as leaving a
    // pixel clear. All eight pixels are painted, so the picture is opaque although no end marker
    // follows.
    QTest::newRow("RLE8 without end of bitmap, palette index past the palette")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(4),
                          .runLength = bytes({4, 1, 0, 0, 4, 250})})
        << size << QList<QRgb>{kBlack, kBlack, kBlack, kBlack, P[1], P[1], P[1], P[1]} << true;
    // With a negative height the first run fills the top row, and end of line moves down instead
    // of up.
    QTest::newRow("RLE8, top-down")
        << fixtures::bmp({.height = -2,
                          .bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({4, 1, 0, 0, 4, 2, 0, 1})})
        << size << QList<QRgb>{P[1], P[1], P[1], P[1], P[2], P[2], P[2], P[2]} << true;
    // RLE4 runs alternate the two indices of their byte; absolute runs pack two a byte.
    QTest::newRow("RLE4 runs and an absolute run")
        << fixtures::bmp({.bits = 4,
                          .compression = 2,
                          .palette = palette(16),
                          .runLength = bytes({4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 1, 0x60, 0, 1})})
        << size << QList<QRgb>{P[3], P[4], P[5], P[6], P[1], P[2], P[1], P[2]} << true;
    // Five indices take three bytes, 0x9A 0xBC 0xD0, the last half byte unused, and 0x00 pads them
    // to an even number. If the padding were not skipped, 0x00 and the count 1 after it would read
    // as end of bitmap and the sixth pixel, index 14, would be lost.
    QTest::newRow("RLE4 absolute run of odd bytes is padded")
        << fixtures::bmp({.width = 6,
                          .height = 1,
                          .bits = 4,
                          .compression = 2,
                          .palette = palette(16),
                          .runLength = bytes({0, 5, 0x9A, 0xBC, 0xD0, 0x00, 1, 0xE0, 0, 1})})
        << QSize(6, 1) << QList<QRgb>{P[9], P[10], P[11], P[12], P[13], P[14]} << true;
    // A jump of 3 right and 0 up stays in the bottom row, so the single pixel of index 15 lands in
    // its last column.
    QTest::newRow("RLE4 jump") << fixtures::bmp({.bits = 4,
                                                 .compression = 2,
                                                 .palette = palette(16),
                                                 .runLength = bytes({0, 2, 3, 0, 1, 0xF0, 0, 1})})
                               << size << QList<QRgb>{kClear, kClear, kClear, kClear,
                                                      kClear, kClear, kClear, P[15]}
                               << false;
}

// Decodes one row's bytes and compares size, format and pixels in that order. A failed check
// returns from the function, so the later ones can rely on the earlier.
void TestBmpDecoder::variants() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, pixels);
    QFETCH(bool, opaque);
    const Result<QImage> decoded = decodeBmp(rt::asSpan(content));
    // The error is asked for only when there is one; a successful result passes an empty message.
    QVERIFY2(decoded, decoded ? "" : rt::toString(decoded.error()));
    const QImage& image = decoded.value();
    QCOMPARE(image.size(), size);
    // The format is part of the result: an opaque picture must not come back in a format with
    // alpha, even if its pixels match.
    QCOMPARE(image.format(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // Turns a place in the list into a position, row by row from the top: with width 4, entry 5 is
    // at x = 1, y = 1.
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const QPoint at(int(i % size.width()), int(i / size.width()));
        // For premultiplied images pixel() returns the stored value as it is, which is why the
        // tables pass translucent colours through qPremultiply: red 255 at alpha 170 is expected
        // as 0xAAAA0000. The message prints both values as eight hex digits, alpha first.
        QVERIFY2(image.pixel(at) == pixels[i],
                 qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(image.pixel(at), 8, 16, QChar('0'))
                                .arg(pixels[i], 8, 16, QChar('0'))));
    }
    // The whole decode path gives the same picture.
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    // Must come before the comparison, which dereferences the value.
    QVERIFY(picture);
    QCOMPARE(*picture.value(), image);
}

// Qt's own writer, as most files are made.
void TestBmpDecoder::quadrants_data() {
    // The columns have to exist before the first row is added; each row then streams bytes, size,
    // colours and checks::kExact.
    checks::addQuadrantColumns();
    const QImage small = fixtures::quadrants();
    const QList<QRgb> colours = checks::quadrantColours();
    QTest::newRow("24 bits") << fixtures::bmpByQt(small) << small.size() << colours
                             << checks::kExact;
    // Converting to Indexed8 first makes the file hold palette indices, so the same colours are
    // expected by way of a colour table.
    QTest::newRow("8 bits") << fixtures::bmpByQt(small.convertToFormat(QImage::Format_Indexed8))
                            << small.size() << colours << checks::kExact;
}

// Pairs bad bytes with the error expected for them. In these rows TooLarge stands for a width of 0
// or less, or for pixels the bytes cannot hold; Truncated for headers, masks or a pixel offset
// running past the end; Corrupt for fields that contradict each other; Unsupported for encodings
// and bit counts that are not read.
void TestBmpDecoder::refuses_data() {
    checks::addRefusalColumns();
    const QImage small = fixtures::quadrants();
    // 1000 × 1000 pixels of three bytes claim 3,000,000 bytes, and none of them follow the header.
    QTest::newRow("bmp claiming more than its bytes hold")
        << fixtures::bmpHeaderOnly(1000, 1000, 24) << rt::Error::TooLarge;
    // Missing pixel bytes count as a size the file cannot hold, so the error is TooLarge, not
    // Truncated.
    QTest::newRow("bmp cut in its pixels")
        << fixtures::bmpByQt(small).chopped(10) << rt::Error::TooLarge;
    // Twenty bytes are the 14-byte file header and just 6 of the header that follows.
    QTest::newRow("bmp cut in its header")
        << fixtures::bmpByQt(small).left(20) << rt::Error::Truncated;
    {
        using fixtures::Bmp;
        // The pixel values do not matter in these cases: the fault lies in the header fields, and
        // the rows are there so that missing pixels are not the cause of the refusal.
        const QByteArray row16 = little16({0, 0, 0, 0});
        const QByteArray row32 = little32({0, 0, 0, 0});
        // 0x7C0F sets bits 0 to 3 and 10 to 14. A channel must be one unbroken run of bits, since
        // its value is found by masking and shifting down. No bit is shared with green, so the gap
        // alone is at fault.
        QTest::newRow("bmp mask of two runs of bits")
            << fixtures::bmp({.bits = 16,
                              .compression = 3,
                              .masks = {0x7C0F, 0x03E0, 0},
                              .rows = {row16, row16}})
            << rt::Error::Corrupt;
        // 0x7C00 and 0x07E0 share bit 10, though each is an unbroken run by itself.
        QTest::newRow("bmp masks that overlap") << fixtures::bmp({.bits = 16,
                                                                  .compression = 3,
                                                                  .masks = {0x7C00, 0x07E0, 0x1F},
                                                                  .rows = {row16, row16}})
                                                << rt::Error::Corrupt;
        // 0x1F0000 covers bits 16 to 20, which a 16-bit pixel does not have.
        QTest::newRow("bmp mask outside a 16-bit pixel")
            << fixtures::bmp({.bits = 16,
                              .compression = 3,
                              .masks = {0x1F0000, 0x03E0, 0x1F},
                              .rows = {row16, row16}})
            << rt::Error::Corrupt;
        // Compression 6 brings a fourth mask, for alpha. Here it covers the same eight bits as
        // blue, so the overlap check has to include alpha.
        QTest::newRow("bmp alpha mask overlapping a colour")
            << fixtures::bmp({.bits = 32,
                              .compression = 6,
                              .masks = {0xFF0000, 0xFF00, 0xFF, 0x000000FF},
                              .rows = {row32, row32}})
            << rt::Error::Corrupt;
        // The masks themselves are sound; bit fields go with 16 or 32 bits a pixel only.
        QTest::newRow("bmp bit fields of 24 bits")
            << fixtures::bmp(
                   {.compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .rows = {row32, row32}})
            << rt::Error::Corrupt;
        // Keeps the file header, the 40-byte header and 6 of the 12 bytes that the three masks
        // take, so the second mask is cut in half.
        QTest::newRow("bmp masks cut by the end of the file")
            << fixtures::bmp({.bits = 32, .compression = 3}).left(14 + 40 + 6)
            << rt::Error::Truncated;
        // Compression 1 goes with 8 bits a pixel and compression 2 with 4. This row and the next
        // each cross the two.
        QTest::newRow("bmp RLE8 of 4 bits")
            << fixtures::bmp({.bits = 4, .compression = 1, .runLength = bytes({0, 1})})
            << rt::Error::Corrupt;
        QTest::newRow("bmp RLE4 of 8 bits")
            << fixtures::bmp({.bits = 8, .compression = 2, .runLength = bytes({0, 1})})
            << rt::Error::Corrupt;
        // Under a 64-byte header compression 3 means Huffman coding, while under the Windows
        // headers it means bit fields. The number can be understood only together with the header
        // size.
        QTest::newRow("bmp OS/2 2.x Huffman")
            << fixtures::bmp(
                   {.headerSize = 64, .bits = 1, .compression = 3, .runLength = bytes({0, 1})})
            << rt::Error::Unsupported;
        // Compression 4 depends on the header in the same way: RLE24 here, an embedded JPEG under
        // the 40-byte header.
        QTest::newRow("bmp OS/2 2.x RLE24")
            << fixtures::bmp({.headerSize = 64, .compression = 4, .runLength = bytes({0, 1})})
            << rt::Error::Unsupported;
        // A bit count of 0 belongs to this kind of file, as the embedded JPEG carries its own
        // depth.
        QTest::newRow("bmp holding a JPEG")
            << fixtures::bmp({.bits = 0, .compression = 4, .runLength = bytes({0xFF, 0xD8})})
            << rt::Error::Unsupported;
        QTest::newRow("bmp of 3 bits a pixel")
            << fixtures::bmp({.bits = 3, .rows = {row32, row32}}) << rt::Error::Unsupported;
        // Shorter than the 12 bytes of the smallest header.
        QTest::newRow("bmp header of 8 bytes")
            << fixtures::bmp({.headerSize = 8, .rows = {row32, row32}}) << rt::Error::Corrupt;
        // One byte more than the longest header, which has 124.
        QTest::newRow("bmp header of 125 bytes")
            << fixtures::bmp({.headerSize = 125, .rows = {row32, row32}}) << rt::Error::Corrupt;
        // Bytes 10 to 13 of a file hold the pixel offset, lowest byte first. The headers end at 14
        // + 40 = 54, so an offset of 50 would take header bytes for pixels.
        QByteArray inside = fixtures::bmp({.rows = {row32, row32}});
        inside[10] = char(50); // the pixels said to start inside the header
        QTest::newRow("bmp pixel offset inside the header") << inside << rt::Error::Corrupt;
        // Byte 12 is the third of the offset and counts 65536 for each unit. An offset past the
        // end is reported as Truncated, one inside the header as Corrupt.
        QByteArray past = fixtures::bmp({.rows = {row32, row32}});
        past[12] = char(1); // offset 54 + 65536
        QTest::newRow("bmp pixel offset past the end") << past << rt::Error::Truncated;
        QTest::newRow("bmp of width 0")
            << fixtures::bmp({.width = 0, .rows = {row32, row32}}) << rt::Error::TooLarge;
        // Only the height may be negative, where the sign gives the row order; a width has no such
        // meaning.
        QTest::newRow("bmp of negative width")
            << fixtures::bmp({.width = -4, .rows = {row32, row32}}) << rt::Error::TooLarge;
    }
}

// The clipboard's DIB is the file after its 14-byte header; the rows follow the colour table.
void TestBmpDecoder::packedDibReadsAsItsFile_data() {
    // A single column is enough: the expected picture is what decodeBmp makes of the same file.
    QTest::addColumn<QByteArray>("file");
    using fixtures::Bmp;
    // The bytes of a row all differ, so rows read from a wrong start show up as wrong colours.
    // Four pixels of three bytes make 12, a multiple of 4, so no padding is needed.
    const QByteArray row24 = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Every fourth byte is a different alpha, from 0 to 0xFF, for the case that has an alpha mask.
    const QByteArray row32 = bytes({1, 2, 3, 0x80, 4, 5, 6, 0, 7, 8, 9, 0xFF, 10, 11, 12, 0x40});
    QTest::newRow("24 bits") << fixtures::bmp({.rows = {row24, row24}});
    // 24-bit pixels do not use the colour table, but it still lies between header and rows: the
    // rows start 40 + 3 × 4 = 52 bytes into the DIB, not 40.
    QTest::newRow("24 bits, a colour table of the entries used")
        << fixtures::bmp({.coloursUsed = 3, .palette = palette(3), .rows = {row24, row24}});
    // Without a count of colours the table has all 2^8 = 256 entries. The first 240 are white and
    // index 240 + n shows palette colour n, so 250 gives colour 10 and 255 gives colour 15.
    QTest::newRow("8 bits, every index")
        << fixtures::bmp({.bits = 8,
                          .palette = QList<QRgb>(256, kWhite).mid(0, 240) + palette(16),
                          .rows = {bytes({0, 255, 250, 3}), bytes({241, 2, 1, 0})}});
    // The rows start at 40 + 5 × 4 = 60. Assuming all 16 entries that 4 bits allow would put them
    // at 104.
    QTest::newRow("4 bits, five colours used")
        << fixtures::bmp({.bits = 4,
                          .coloursUsed = 5,
                          .palette = palette(5),
                          .rows = {bytes({0x01, 0x23}), bytes({0x44, 0x10})}});
    // With three-byte entries the rows start at 12 + 2 × 3 = 18.
    QTest::newRow("1 bit, core header") << fixtures::bmp({.headerSize = 12,
                                                          .bits = 1,
                                                          .palette = palette(2),
                                                          .rows = {bytes({0xA0}), bytes({0x60})}});
    // The three masks follow the 40-byte header and take 12 bytes, so the rows start at 52.
    QTest::newRow("32-bit fields behind a Windows 3 header") << fixtures::bmp(
        {.bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .rows = {row32, row32}});
    // This header holds the masks itself, so nothing lies between its 124 bytes and the rows.
    QTest::newRow("32 bits with alpha, top-down, Windows 5 header")
        << fixtures::bmp({.headerSize = 124,
                          .height = -2,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .rows = {row32, row32}});
}

// Decodes the same buffer twice, from its start and from byte 14. Both spans point into file,
// which has to stay alive and unchanged until the comparison is done.
void TestBmpDecoder::packedDibReadsAsItsFile() {
    QFETCH(QByteArray, file);
    const auto* bytesOf = reinterpret_cast<const std::uint8_t*>(file.constData());
    const Result<QImage> whole = decodeBmp({bytesOf, std::size_t(file.size())});
    QVERIFY(whole.ok());
    // The file header took the pixel offset with it, so decodeDib has to work out the start of the
    // rows from the header size, the masks and the colour table.
    const Result<QImage> packed = decodeDib({bytesOf + 14, std::size_t(file.size() - 14)});
    QVERIFY(packed.ok());
    QCOMPARE(packed.value(), whole.value());
}

// The rows are cut or altered from one good DIB: 40 bytes of header, 16 × 4 = 64 of colour table
// and 8 of pixels. Only the refusal is checked, so no error is listed.
void TestBmpDecoder::packedDibRefused_data() {
    QTest::addColumn<QByteArray>("dib");
    const QByteArray file = fixtures::bmp({.bits = 8,
                                           .coloursUsed = 16,
                                           .palette = palette(16),
                                           .rows = {bytes({0, 1, 2, 3}), bytes({4, 5, 6, 7})}});
    QTest::newRow("empty") << QByteArray();
    // Leaves 20 of the 40 header bytes.
    QTest::newRow("the header cut") << file.mid(14, 20);
    // Ends exactly where the first row would begin, so header and table are whole and only the
    // pixels are missing.
    QTest::newRow("a colour table without rows") << file.mid(14, 40 + 16 * 4);
    // 2^32 - 1 colours used: the table's end lies far past the bytes, without overflowing.
    QByteArray huge = file.mid(14);
    // Bytes 32 to 35 of the DIB hold the number of colours used. The table would take (2^32 − 1) ×
    // 4 bytes; in 32-bit arithmetic that wraps, and with the 40 of the header the rows would seem
    // to start at byte 36.
    huge.replace(32, 4, QByteArray(4, '\xFF'));
    // Byte 14 is the low byte of the bit count. At 24 bits the pixel size sets no limit on the
    // number of table entries, so the huge count itself has to be compared with the bytes at hand.
    huge[14] = 24;
    QTest::newRow("a colour table larger than the bytes") << huge;
}

// Accepts whichever error decodeDib reports, as long as it gives no picture.
void TestBmpDecoder::packedDibRefused() {
    QFETCH(QByteArray, dib);
    const Result<QImage> packed = decodeDib(
        {reinterpret_cast<const std::uint8_t*>(dib.constData()), std::size_t(dib.size())});
    QVERIFY(!packed.ok());
}

QTEST_GUILESS_MAIN(TestBmpDecoder)
#include "test_picture_bmp.moc"
