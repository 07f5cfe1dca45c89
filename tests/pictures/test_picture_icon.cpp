#include <QBuffer>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/picture.h"

using namespace rt::pictures;
using rt::Result;

namespace {

// Where a directory entry's fields stand, counted from the file's start, for the first entry.
constexpr int kFirstEntryHeight = 6 + 1;
constexpr int kFirstEntryBytes = 6 + 8;

// An 8 × 4 icon by ImageMagick 6.9.11-60:
//   convert -size 8x4 xc:orange -fill navy -draw 'rectangle 2,1 4,2' -alpha set -fill none
//     -draw 'color 0,0 point' -draw 'color 7,3 point' -type PaletteAlpha small.ico
// A 4-bit image of 16 palette entries, its two corners masked.
// clang-format off
const unsigned char kImageMagickIcon[] = {
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, // icon, one image
    0x08, 0x04, 0x10, 0x00, 0x01, 0x00, 0x04, 0x00, // 8 × 4, 16 colours, 1 plane, 4 bits
    0x88, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, // 136 bytes at 22
    0x28, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, // header of 40 bytes, width 8
    0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, // height 4 and the mask's 4, 1 plane, 4 bits
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, // uncompressed, 16 bytes of rows
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // resolution
    0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, // 16 colours used, 16 important
    0x00, 0xa5, 0xff, 0x00, 0x80, 0x00, 0x00, 0x00, // orange, navy
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // black, unused
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x11, 0x10, 0x00, // the rows, bottom first
    0x00, 0x11, 0x10, 0x00, 0x20, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // the mask's rows, bottom first
    0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,
};
// clang-format on

QImage imageMagickIconPicture() {
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 165, 0));
    for (int y = 1; y <= 2; ++y)
        for (int x = 2; x <= 4; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 128));
    picture.setPixel(0, 0, 0);
    picture.setPixel(7, 3, 0);
    return picture;
}

// The quadrants with a fully transparent strip over the left of the top ones, and a corner.
QImage holed(int width = 24, int height = 16) {
    QImage picture = fixtures::quadrants(width, height).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 4; ++x)
            picture.setPixel(x, y, 0x00000000);
    picture.setPixel(width - 1, height - 1, 0x00000000);
    return picture;
}

// Two colours, for a 1-bit image.
QImage holedTwoColours() {
    QImage picture = holed();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0)
                picture.setPixel(x, y, x < picture.width() / 2 ? 0xFFFF0000 : 0xFFFFFFFF);
    return picture;
}

// Alpha of every level, and the hole.
QImage translucent() {
    QImage picture = holed();
    for (int y = picture.height() / 2; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() - 1; ++x)
            picture.setPixel(x, y, qRgba(0x20, 0x80, 0xF0, x * 255 / (picture.width() - 2)));
    return picture;
}

bool transparentSomewhere(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 255)
                return true;
    return false;
}

QByteArray withByte(QByteArray content, int at, int value) {
    content[at] = char(value);
    return content;
}

} // namespace

// Icons and cursors read by our own decoder: masks, header versions, directories that disagree
// with their images, and the same pictures as Qt's reader gives for what it reads right.
class TestIconFormat : public QObject {
    Q_OBJECT
private slots:
    void init() { clearCache(); }

    void pictures_data();
    void pictures();
    void refuses_data();
    void refuses() { checks::checkRefusal(); }
};

void TestIconFormat::pictures_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QImage>("expected");
    // Whether Qt's own icon reader gives the same picture: the files that it reads right.
    QTest::addColumn<bool>("asQtReadsIt");
    const QImage quadrants16 = fixtures::quadrants(16, 16);

    QTest::newRow("24 bits, masked") << fixtures::icon({{holed(), 24}}) << holed() << false;
    QTest::newRow("32 bits with no alpha, masked")
        << fixtures::icon({{holed(), 32, 40, true}}) << holed() << false;
    QTest::newRow("version 5 header")
        << fixtures::icon({{fixtures::quadrants(), 24, 124}}) << fixtures::quadrants() << false;
    // Windows writes the doubled height into the image's header; some writers put it in the
    // directory too. The image's own header wins.
    QTest::newRow("directory of twice the image's height")
        << withByte(fixtures::icon({{quadrants16, 24}}), kFirstEntryHeight, 32) << quadrants16
        << false;
    // A cursor's entry counting fewer bytes than its bitmap takes: read on as far as the file goes.
    QTest::newRow("cursor counting fewer bytes than its bitmap")
        << withByte(fixtures::icon({{fixtures::quadrants(1, 4), 24}}, true), kFirstEntryBytes, 8)
        << fixtures::quadrants(1, 4) << false;

    QTest::newRow("1 bit, masked")
        << fixtures::icon({{holedTwoColours(), 1}}) << holedTwoColours() << true;
    QTest::newRow("4 bits, masked") << fixtures::icon({{holed(), 4}}) << holed() << true;
    QTest::newRow("8 bits, masked") << fixtures::icon({{holed(), 8}}) << holed() << true;
    QTest::newRow("24 bits, no mask")
        << fixtures::icon({{fixtures::quadrants(), 24}}) << fixtures::quadrants() << true;
    QTest::newRow("32 bits with alpha")
        << fixtures::icon({{translucent(), 32}}) << translucent() << true;
    QTest::newRow("cursor of 32 bits with alpha")
        << fixtures::icon({{translucent(), 32}}, true) << translucent() << true;
    QTest::newRow("PNG with alpha")
        << fixtures::icon({{translucent(), 0}}) << translucent() << true;
    QTest::newRow("by ImageMagick")
        << QByteArray(reinterpret_cast<const char*>(kImageMagickIcon), sizeof kImageMagickIcon)
        << imageMagickIconPicture() << true;
}

void TestIconFormat::pictures() {
    QFETCH(QByteArray, content);
    QFETCH(QImage, expected);
    QFETCH(bool, asQtReadsIt);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY2(picture, picture ? "" : rt::toString(picture.error()));
    const QImage& image = *picture.value();
    // One of the two formats the canvas paints without converting, with alpha where it is needed.
    if (transparentSomewhere(expected))
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    else
        QVERIFY(image.format() == QImage::Format_RGB32 ||
                image.format() == QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    if (!asQtReadsIt)
        return;
    const bool cursor = recognise(rt::asSpan(content)) == Format::Cur;
    if (!QImageReader::supportedImageFormats().contains(cursor ? "cur" : "ico"))
        QSKIP("no Qt icon reader here");
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, cursor ? "cur" : "ico");
    const QImage byQt = reader.read();
    QVERIFY2(!byQt.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             byQt.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestIconFormat::refuses_data() {
    checks::addRefusalColumns();
    const QByteArray plain = fixtures::icon({{fixtures::quadrants(), 24}});
    // The image's header at 22: its size, then the bit count at 14.
    QByteArray sixteenBits = plain;
    sixteenBits[22 + 14] = 16;
    QTest::newRow("16 bits") << sixteenBits << rt::Error::Corrupt;
    QByteArray shortHeader = plain;
    shortHeader[22] = 12;
    QTest::newRow("header shorter than Windows 3's") << shortHeader << rt::Error::Corrupt;
    // An entry counting as few bytes as the file then holds, which stops inside the rows.
    QByteArray rowsCut = plain.left(22 + 40 + 3 * 24 * 16 / 2);
    qToLittleEndian<quint32>(quint32(rowsCut.size() - 22), rowsCut.data() + kFirstEntryBytes);
    QTest::newRow("rows cut") << rowsCut << rt::Error::Corrupt;
}

QTEST_GUILESS_MAIN(TestIconFormat)
#include "test_picture_icon.moc"
