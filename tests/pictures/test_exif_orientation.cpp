/*
 * Checks how a JPEG's EXIF orientation is found, read and applied, in layers. Small payloads and
 * marker sequences, often one valid block with a byte or two patched, go straight to
 * exifOrientation and jpegOrientation, where 1 means as stored. Whole files then go through
 * decodeFresh, and the result is compared with the same file stripped of its first APP1 segment,
 * decoded likewise and turned by Qt's own transforms. turnUpright is also tried alone, on pictures
 * that never were JPEGs. The decoder thus supplies the stored pixels, and Qt decides what upright
 * means.
 */
#include <cstdint>

#include <QTest>
#include <QTransform>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/exif_orientation.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/upright_turn.h"

using namespace rt::pictures;
using fixtures::exifOrientationBlock;
using fixtures::withApp1;

namespace {

// A 32 × 16 JPEG of four quadrants (red, green; blue, white), written by cjpeg -quality 90 from
// libjpeg-turbo 2.1.5, then given its EXIF by exiftool 12.57 (-Orientation#=6 -Make=Tessivo
// -Model=Fixture -DateTimeOriginal=...): APP0, then an APP1 of big-endian TIFF with eight IFD0
// entries and an Exif IFD, as a camera lays it out.
const QByteArray kCameraLayout = QByteArray::fromRawData(
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xE1\x00"
    "\xEC"
    "\x45\x78\x69\x66\x00\x00\x4D\x4D\x00\x2A\x00\x00\x00\x08\x00\x08\x01\x0F\x00\x02\x00\x00\x00"
    "\x08"
    "\x00\x00\x00\x6E\x01\x10\x00\x02\x00\x00\x00\x08\x00\x00\x00\x76\x01\x12\x00\x03\x00\x00\x00"
    "\x01"
    "\x00\x06\x00\x00\x01\x1A\x00\x05\x00\x00\x00\x01\x00\x00\x00\x7E\x01\x1B\x00\x05\x00\x00\x00"
    "\x01"
    "\x00\x00\x00\x86\x01\x28\x00\x03\x00\x00\x00\x01\x00\x01\x00\x00\x02\x13\x00\x03\x00\x00\x00"
    "\x01"
    "\x00\x01\x00\x00\x87\x69\x00\x04\x00\x00\x00\x01\x00\x00\x00\x8E\x00\x00\x00\x00\x54\x65\x73"
    "\x73"
    "\x69\x76\x6F\x00\x46\x69\x78\x74\x75\x72\x65\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"
    "\x01"
    "\x00\x00\x00\x01\x00\x05\x90\x00\x00\x07\x00\x00\x00\x04\x30\x32\x33\x32\x90\x03\x00\x02\x00"
    "\x00"
    "\x00\x14\x00\x00\x00\xD0\x91\x01\x00\x07\x00\x00\x00\x04\x01\x02\x03\x00\xA0\x00\x00\x07\x00"
    "\x00"
    "\x00\x04\x30\x31\x30\x30\xA0\x01\x00\x03\x00\x00\x00\x01\xFF\xFF\x00\x00\x00\x00\x00\x00\x32"
    "\x30"
    "\x32\x37\x3A\x30\x31\x3A\x30\x34\x20\x30\x38\x3A\x34\x35\x3A\x30\x30\x00\xFF\xDB\x00\x43\x00"
    "\x03"
    "\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04\x04\x05\x0A\x07\x07"
    "\x06"
    "\x08\x0C\x0A\x0C\x0C\x0B\x0A\x0B\x0B\x0D\x0E\x12\x10\x0D\x0E\x11\x0E\x0B\x0B\x10\x16\x10\x11"
    "\x13"
    "\x14\x15\x15\x15\x0C\x0F\x17\x18\x16\x14\x18\x12\x14\x15\x14\xFF\xDB\x00\x43\x01\x03\x04\x04"
    "\x05"
    "\x04\x05\x09\x05\x05\x09\x14\x0D\x0B\x0D\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\xFF\xC0\x00\x11\x08\x00\x10\x00\x20\x03\x01"
    "\x22"
    "\x00\x02\x11\x01\x03\x11\x01\xFF\xC4\x00\x1F\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00"
    "\x00"
    "\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\xFF\xC4\x00\xB5\x10\x00\x02"
    "\x01"
    "\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7D\x01\x02\x03\x00\x04\x11\x05\x12\x21\x31"
    "\x41"
    "\x06\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xA1\x08\x23\x42\xB1\xC1\x15\x52\xD1\xF0\x24\x33"
    "\x62"
    "\x72\x82\x09\x0A\x16\x17\x18\x19\x1A\x25\x26\x27\x28\x29\x2A\x34\x35\x36\x37\x38\x39\x3A\x43"
    "\x44"
    "\x45\x46\x47\x48\x49\x4A\x53\x54\x55\x56\x57\x58\x59\x5A\x63\x64\x65\x66\x67\x68\x69\x6A\x73"
    "\x74"
    "\x75\x76\x77\x78\x79\x7A\x83\x84\x85\x86\x87\x88\x89\x8A\x92\x93\x94\x95\x96\x97\x98\x99\x9A"
    "\xA2"
    "\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xC2\xC3\xC4\xC5\xC6\xC7"
    "\xC8"
    "\xC9\xCA\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xF1\xF2"
    "\xF3"
    "\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFF\xC4\x00\x1F\x01\x00\x03\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x00"
    "\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\xFF\xC4\x00\xB5\x11\x00\x02"
    "\x01"
    "\x02\x04\x04\x03\x04\x07\x05\x04\x04\x00\x01\x02\x77\x00\x01\x02\x03\x11\x04\x05\x21\x31\x06"
    "\x12"
    "\x41\x51\x07\x61\x71\x13\x22\x32\x81\x08\x14\x42\x91\xA1\xB1\xC1\x09\x23\x33\x52\xF0\x15\x62"
    "\x72"
    "\xD1\x0A\x16\x24\x34\xE1\x25\xF1\x17\x18\x19\x1A\x26\x27\x28\x29\x2A\x35\x36\x37\x38\x39\x3A"
    "\x43"
    "\x44\x45\x46\x47\x48\x49\x4A\x53\x54\x55\x56\x57\x58\x59\x5A\x63\x64\x65\x66\x67\x68\x69\x6A"
    "\x73"
    "\x74\x75\x76\x77\x78\x79\x7A\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x92\x93\x94\x95\x96\x97\x98"
    "\x99"
    "\x9A\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xC2\xC3\xC4\xC5"
    "\xC6"
    "\xC7\xC8\xC9\xCA\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xF2"
    "\xF3"
    "\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\xF9\xD2"
    "\x8A"
    "\xF0\x2A\x2B\xF7\x0F\xF8\x96\x5F\xFA\x9C\x7F\xE5\x0F\xFE\xEC\x7F\x46\xFF\x00\xC4\xC3\x7F\xD4"
    "\xAB"
    "\xFF\x00\x2B\x7F\xF7\x23\xF5\x0E\x8A\xFD\x18\xA2\xBF\x87\xFF\x00\xE2\x19\xFF\x00\xD4\x67\xFE"
    "\x53"
    "\xFF\x00\xED\xCF\xF3\x8F\xFE\x20\xF7\xFD\x47\xFF\x00\xE5\x2F\xFE\xE8\x7F\xFF\xD9",
    932);
// The low byte of its Orientation value.
constexpr qsizetype kCameraOrientationByte = 0x49;

// Gives the camera file another Orientation. Its TIFF data is big-endian, so the low byte is the
// second of the SHORT; the values 1 to 8 fit in it and the high byte stays zero.
QByteArray cameraLayout(int orientation) {
    // kCameraLayout points at the string literal, so the bytes are copied here before one of them
    // is overwritten.
    QByteArray file(kCameraLayout.constData(), kCameraLayout.size());
    file[kCameraOrientationByte] = char(orientation);
    return file;
}

// The file without its first APP1 segment: what it stores, as a reader of no EXIF shows it.
QByteArray withoutApp1(const QByteArray& jpeg) {
    // The first 0xFF 0xE1 pair in the file is taken for the marker. That holds for files whose
    // APP1 stands near the start, ahead of the tables and the scan.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xE1", 2));
    if (at < 0)
        return jpeg;
    // A segment's length is big-endian and counts its own two bytes but not the marker. A payload
    // of 32 bytes gives 34, so at + 2 + 34 is the next marker and 36 bytes go. The casts keep
    // bytes above 0x7F from turning negative where char is signed.
    const int length = (std::uint8_t(jpeg[at + 2]) << 8) | std::uint8_t(jpeg[at + 3]);
    return jpeg.left(at) + jpeg.mid(at + 2 + length);
}

// The upright picture by Qt's own mirrors and exact quarter turns.
QImage referenceUpright(const QImage& stored, int orientation) {
    // Positive angles turn clockwise on the screen, since y grows downwards in an image.
    const auto turned = [](const QImage& image, int degrees) {
        return image.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return turned(stored, 180);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        // Mirrored left to right and then turned by 270 degrees, rows become columns: a b / c d
        // goes to b a / d c and then to a c / b d. The order matters: turning first would give the
        // picture of orientation 7.
        return turned(stored.mirrored(true, false), 270);
    case 6:
        return turned(stored, 90);
    case 7:
        // The flip about the other diagonal: a b / c d ends as d b / c a.
        return turned(stored.mirrored(true, false), 90);
    case 8:
        return turned(stored, 270);
    default:
        return stored;
    }
}

QImage decoded(const QByteArray& file) {
    // A failed decode becomes a null image, which the callers see as a null or wrongly sized
    // picture.
    const rt::Result<Picture> picture = decodeFresh(rt::asSpan(file));
    if (!picture)
        return {};
    // QImage's equality also requires equal formats, so pictures to be compared are brought to
    // one.
    return picture.value()->convertToFormat(QImage::Format_RGB32);
}

// The block with one byte replaced (offsets as exifOrientationBlock lays it out).
QByteArray patched(QByteArray block, qsizetype at, int value) {
    // The block is taken by value, so the caller's valid block stays as it was for the next row.
    block[at] = char(value);
    return block;
}

// These offsets fit the little-endian block, where a field's low byte comes first: kIfd0Offset is
// the low byte of a four-byte field and kIfd0OffsetHigh, three further on, its top byte.
constexpr qsizetype kIfd0Offset = 10;
constexpr qsizetype kIfd0OffsetHigh = 13;
constexpr qsizetype kCountLow = 14;
constexpr qsizetype kTypeLow = 18;
constexpr qsizetype kEntryCountLow = 20;
constexpr qsizetype kValueLow = 24;
constexpr qsizetype kValueHigh = 25;
constexpr qsizetype kNextIfdLow = 28;

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// named before the suffix, which then runs once for each row.
class TestExifOrientation : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and again before each data row, so the cache is
    // cleared between rows too.
    void init() { clearCache(); }

    // The reader on a segment's payload: damaged blocks are as stored, never more.
    void reader_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("orientation");
        // The valid block that the damaged rows start from. A row usually spoils one field, so a
        // wrong answer points at the check of that field.
        const QByteArray six = exifOrientationBlock(6);
        QTest::newRow("little-endian") << six << 6;
        QTest::newRow("big-endian") << exifOrientationBlock(6, true) << 6;
        QTest::newRow("big-endian 8") << exifOrientationBlock(8, true) << 8;
        QTest::newRow("value 0") << exifOrientationBlock(0) << 1;
        QTest::newRow("value 9") << exifOrientationBlock(9) << 1;
        // The high byte makes the value 262; a reader of the low byte alone would still find 6.
        QTest::newRow("value 0x0106") << patched(six, kValueHigh, 1) << 1;
        // 00 06 read as little-endian is 0x0600.
        QTest::newRow("value in the other byte order")
            << patched(patched(six, kValueLow, 0), kValueHigh, 6) << 1;
        // SHORT is type 3 and LONG type 4. The value's first bytes still read as 6, so the type
        // itself has to be checked.
        QTest::newRow("type LONG") << patched(six, kTypeLow, 4) << 1;
        QTest::newRow("count 2") << patched(six, kEntryCountLow, 2) << 1;
        QTest::newRow("no signature") << six.mid(6) << 1;
        QTest::newRow("signature only") << six.left(6) << 1;
        QTest::newRow("byte order II MM") << patched(six, 7, 'M') << 1;
        QTest::newRow("magic 43") << patched(six, 8, 43) << 1;
        // The cuts fall inside the byte order, IFD0's offset, the entry count, the entry and the
        // next IFD's offset. At 26 and more the value is still whole, yet the block counts as
        // damaged until its last field is complete at 32.
        for (const int length : {7, 13, 15, 22, 26, 29, 31})
            QTest::addRow("cut short to %d bytes", length) << six.left(length) << 1;
        // The top byte makes the offset 0x01000008, some 16 million bytes beyond a block of 32.
        QTest::newRow("IFD0 outside") << patched(six, kIfd0OffsetHigh, 1) << 1;
        // Offsets count from the byte order, so the TIFF part is 32 - 6 = 26 bytes long and 27
        // lies beyond it.
        QTest::newRow("IFD0 just past the end") << patched(six, kIfd0Offset, 27) << 1;
        // The TIFF header takes the first 8 bytes, so an IFD at 4 would overlap it.
        QTest::newRow("IFD0 in the header") << patched(six, kIfd0Offset, 4) << 1;
        QTest::newRow("IFD0 at 0") << patched(six, kIfd0Offset, 0) << 1;
        // Two entries of 12 bytes behind the two-byte count would reach from 14 to 40, and the
        // block ends at 32.
        QTest::newRow("more entries than bytes") << patched(six, kCountLow, 2) << 1;
        QTest::newRow("65535 entries") << patched(patched(six, kCountLow, 0xFF), 15, 0xFF) << 1;
        // IFD0 holds a valid 6 here, but its next offset of 8 is IFD0 itself, and a broken chain
        // spoils the whole block.
        QTest::newRow("IFD0 loops to itself") << patched(six, kNextIfdLow, 8) << 1;
        QTest::newRow("next IFD outside") << patched(six, kNextIfdLow, 200) << 1;
        // IFD0, then an IFD1 of no entries whose next offset leads back to IFD0.
        QByteArray twoIfds = patched(six, kNextIfdLow, 26);
        // Offset 26 is the first byte behind the block, so the appended bytes become IFD1: a count
        // of 0, then the next offset.
        twoIfds.append(fixtures::little16({0}));
        twoIfds.append(fixtures::little32({8}));
        QTest::newRow("IFD1 loops to IFD0") << twoIfds << 1;
        // The same IFD1 with a next offset of 0. It shows that the loop, and not the mere presence
        // of a second IFD, spoils the row above.
        QByteArray ended = patched(six, kNextIfdLow, 26);
        ended.append(fixtures::little16({0}));
        ended.append(fixtures::little32({0}));
        QTest::newRow("IFD1 ends the chain") << ended << 6;
        QByteArray noOrientation = patched(six, 16, 0x13); // tag 0x0113
        QTest::newRow("no Orientation entry") << noOrientation << 1;
    }
    void reader() {
        QFETCH(QByteArray, payload);
        QFETCH(int, orientation);
        QCOMPARE(int(exifOrientation(rt::asSpan(payload))), orientation);
    }

    // Finding the segment among a file's markers.
    void markers_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("orientation");
        const QByteArray plain =
            fixtures::jpeg(fixtures::quadrants(), fixtures::JpegKind::Baseline);
        const QByteArray six = exifOrientationBlock(6);
        QTest::newRow("camera layout, after APP0") << kCameraLayout << 6;
        QTest::newRow("no APP1") << plain << 1;
        QTest::newRow("first APP1") << withApp1(plain, six) << 6;
        // withApp1 inserts right behind the start marker, so the segment added last comes first in
        // the file. The explicit length of 33 keeps the zero byte and what follows it, where the
        // literal would otherwise end.
        QTest::newRow("after an XMP APP1")
            << withApp1(withApp1(plain, six), QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 33))
            << 6;
        // The block holding 0 stands first and settles the answer as 1; the valid 3 behind it is
        // not used.
        QTest::newRow("only the first Exif APP1")
            << withApp1(withApp1(plain, exifOrientationBlock(3)), exifOrientationBlock(0)) << 1;
        QTest::newRow("fill bytes before the marker")
            << plain.left(2) + QByteArray("\xFF\xFF", 2) + withApp1(plain, six).mid(2) << 6;
        // The segment claims 34 bytes from offset 4, up to 38, while the file stops at 30.
        QTest::newRow("segment longer than the file") << withApp1(plain, six).left(30) << 1;
        // A length counts its own two bytes, so 1 cannot be one: the next marker would lie inside
        // the length field.
        QTest::newRow("length 1") << plain.left(2) + QByteArray("\xFF\xE1\x00\x01", 4) << 1;
        // libjpeg skips them too, with a warning.
        QTest::newRow("stray bytes before the marker")
            << plain.left(2) + QByteArray("\x00\x41\xFF\x00", 4) + withApp1(plain, six).mid(2) << 6;
        QTest::newRow("marker cut off") << plain.left(2) + QByteArray("\xFF\xFF", 2) << 1;
        QTest::newRow("length cut off") << plain.left(2) + QByteArray("\xFF\xE1\x00", 3) << 1;
        // withApp1 on a bare start marker, less those two bytes, gives the segment alone. Its
        // valid 6 comes too late in the file to count.
        QTest::newRow("APP1 after the scan, before the end marker")
            << plain.chopped(2) + withApp1(QByteArray("\xFF\xD8", 2), six).mid(2) + plain.right(2)
            << 1;
        QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2) << 1;
        QTest::newRow("not a JPEG") << QByteArray("BM") + six << 1;
    }
    void markers() {
        QFETCH(QByteArray, file);
        QFETCH(int, orientation);
        QCOMPARE(int(jpegOrientation(rt::asSpan(file))), orientation);
    }

    // Each orientation opens upright at the upright size: one camera-made file, its Orientation
    // set to each value, against what it stores turned by Qt; and our own writer's blocks in
    // both byte orders on an odd-sized picture of noise.
    void upright_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("orientation");
        // With chroma halved an MCU is 16 × 16, so 37 × 23 is coded as 48 × 32. The padding right
        // and below must be gone before the turn, or it would show at another edge.
        const QByteArray noise =
            fixtures::jpeg(fixtures::noise(37, 23), fixtures::JpegKind::Baseline);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QTest::addRow("camera layout %d", orientation)
                << cameraLayout(orientation) << orientation;
            QTest::addRow("little-endian %d", orientation)
                << withApp1(noise, exifOrientationBlock(orientation)) << orientation;
            QTest::addRow("big-endian %d", orientation)
                << withApp1(noise, exifOrientationBlock(orientation, true)) << orientation;
        }
        QTest::newRow("progressive 6")
            << withApp1(fixtures::jpeg(fixtures::noise(19, 40), fixtures::JpegKind::Progressive),
                        exifOrientationBlock(6))
            << 6;
    }
    void upright() {
        QFETCH(QByteArray, file);
        QFETCH(int, orientation);
        // Both pictures come from the same entropy data through the same decoder, so they can be
        // compared exactly, with no tolerance for JPEG's loss.
        const QImage stored = decoded(withoutApp1(file));
        QVERIFY(!stored.isNull());
        const QImage expected = referenceUpright(stored, orientation);
        const QImage upright = decoded(file);
        // Orientations 5 to 8 include a quarter turn: 37 × 23 opens as 23 × 37.
        QCOMPARE(upright.size(), orientation >= 5 ? stored.size().transposed() : stored.size());
        QCOMPARE(upright, expected);
    }

    // The quadrants stand where the photographer saw them: a check of the reference itself.
    void cameraLayoutShowsQuadrantsUpright() {
        const QImage upright = decoded(kCameraLayout);
        QCOMPARE(upright.size(), QSize(16, 32));
        // Turned clockwise: blue top left, red top right, white bottom left, green bottom right.
        const QRgb expected[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF, 0xFF00FF00};
        // Upright, each quadrant is 8 × 16, so these are the middles, away from the edges where
        // compression mixes the colours.
        const QPoint centres[4] = {{4, 8}, {12, 8}, {4, 24}, {12, 24}};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(checks::near(upright.pixel(centres[i]), expected[i], checks::kLossy),
                     qPrintable(QString::number(i)));
    }

    // Damaged blocks, and blocks without an Orientation, decode to the very pixels of the file
    // without them.
    void asStored_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray plain =
            fixtures::jpeg(fixtures::noise(37, 23), fixtures::JpegKind::Baseline);
        const QByteArray six = exifOrientationBlock(6);
        // The value at 24 and 25 survives this cut, but the next IFD's offset is lost.
        QTest::newRow("cut short") << withApp1(plain, six.left(26));
        QTest::newRow("IFD0 outside") << withApp1(plain, patched(six, kIfd0OffsetHigh, 1));
        QTest::newRow("looping") << withApp1(plain, patched(six, kNextIfdLow, 8));
        QTest::newRow("value 0") << withApp1(plain, exifOrientationBlock(0));
        QTest::newRow("value 9 big-endian") << withApp1(plain, exifOrientationBlock(9, true));
        QTest::newRow("value 1") << withApp1(plain, exifOrientationBlock(1));
        QTest::newRow("no Orientation entry") << withApp1(plain, patched(six, 16, 0x13));
    }
    void asStored() {
        QFETCH(QByteArray, file);
        // Decoded here and not through decoded(), so that a refusal fails by itself: a damaged
        // block must not cost the picture.
        const rt::Result<Picture> picture = decodeFresh(rt::asSpan(file));
        QVERIFY(picture);
        const QImage stored = decoded(withoutApp1(file));
        QCOMPARE(picture.value()->size(), stored.size());
        QCOMPARE(*picture.value(), stored);
    }

    // The turn itself across its tiles' edges, and on a picture of memory of its own.
    void turn_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        // Four sizes by eight orientations make 32 rows. Sides of one pixel test the loops' ends,
        // and 1100 × 1000 takes 4.4 MB at four bytes a pixel.
        for (const QSize size : {QSize(1, 1), QSize(1, 7), QSize(130, 67), QSize(1100, 1000)})
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%dx%d %d", size.width(), size.height(), orientation)
                    << size << orientation;
    }
    void turn() {
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        const QImage stored = fixtures::noise(size.width(), size.height());
        // A deep copy, since turnUpright is handed the picture to keep, while stored is still
        // needed for the reference.
        QImage copy = stored.copy();
        const rt::Result<QImage> upright =
            turnUpright(std::move(copy), static_cast<Orientation>(orientation));
        QVERIFY(upright);
        QCOMPARE(upright.value(), referenceUpright(stored, orientation));
        // uprightSize answers without turning anything, so it has to agree with the size the turn
        // really gives.
        QCOMPARE(uprightSize(size, static_cast<Orientation>(orientation)), upright.value().size());
    }
};

// No GUI application is needed for QImage. The class is declared in this source file, so moc's
// output for it is included below.
QTEST_GUILESS_MAIN(TestExifOrientation)
#include "test_exif_orientation.moc"
