/*
 * Tests what happens around the decoders: recognising a format from its first bytes, asking for a
 * picture's width and height by path, and reusing a decoded picture. The recognition and refusal
 * tests work on bytes in memory; the others write files to a temporary directory and read them
 * back as a caller would. Cache tests compare counters taken before and after, so only differences
 * matter. The cache is emptied before each test and row, without which the expected counts would
 * depend on test order.
 */
#include <optional>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/picture.h"

using namespace rt::pictures;
using fixtures::bytes;
using rt::Result;

// Qt Test keeps row values in QVariant, which has to know the type; the declaration must stand
// before its first use as a column.
Q_DECLARE_METATYPE(std::optional<Format>)

namespace {

rt::Text textOf(const QString& path) {
    return rt::Text::fromQString(path);
}

} // namespace

// The decoding front: the format by content, what the size queries and the canvas get, and the
// cache that lets one open decode once.
class TestPictureRecognition : public QObject {
    Q_OBJECT
private slots:
    void init() { clearCache(); }

    void recognition_data();
    void recognition();
    void unrecognised_data();
    void unrecognised() { checks::checkRefusal(); }
    void refusedDecodeSaysWhy();
    void sizeQueries_data();
    void sizeQueries();
    void threeReadsOfOneOpenCostOneDecode();
    void changedFileIsDecodedAgain();

private:
    // One directory serves the whole run and is removed with the test object. Tests and rows
    // therefore use different file names.
    QTemporaryDir directory_;
};

// Each accepted signature stands beside near misses that differ in one detail, such as length,
// letter case, version or image count. Six bytes are enough to recognise a format, and the JPEG
// row cut to five shows that fewer are not.
void TestPictureRecognition::recognition_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<Format>>("format");
    const std::optional<Format> none;
    QTest::newRow("jpeg") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}) << std::optional(Format::Jpeg);
    QTest::newRow("jpeg of five bytes") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0}) << none;
    QTest::newRow("empty") << QByteArray() << none;
    // The explicit length keeps the zero bytes, which would otherwise end the string after BM.
    QTest::newRow("bmp") << QByteArray("BM\0\0\0\0", 6) << std::optional(Format::Bmp);
    QTest::newRow("bm in lower case") << QByteArray("bm\0\0\0\0", 6) << none;
    // Bytes 2 and 3 hold the type, 1 for icons and 2 for cursors, and bytes 4 and 5 the number of
    // images, low byte first. A count of zero is not recognised.
    QTest::newRow("ico") << bytes({0, 0, 1, 0, 1, 0}) << std::optional(Format::Ico);
    QTest::newRow("ico of no images") << bytes({0, 0, 1, 0, 0, 0}) << none;
    QTest::newRow("cur") << bytes({0, 0, 2, 0, 3, 0}) << std::optional(Format::Cur);
    QTest::newRow("icon type 3") << bytes({0, 0, 3, 0, 1, 0}) << none;
    QTest::newRow("gif87a") << QByteArray("GIF87a") << std::optional(Format::Gif);
    QTest::newRow("gif89a") << QByteArray("GIF89a") << std::optional(Format::Gif);
    QTest::newRow("gif88a") << QByteArray("GIF88a") << none;
    // The bytes are the PCX mark, version, encoding and bits per pixel. Version and depth are
    // judged together: version 5 is accepted with 8 bits but not with 1 bit.
    QTest::newRow("pcx 8 bits version 0")
        << bytes({0x0A, 0, 1, 8, 0, 0}) << std::optional(Format::Pcx);
    QTest::newRow("pcx 8 bits version 5")
        << bytes({0x0A, 5, 1, 8, 0, 0}) << std::optional(Format::Pcx);
    QTest::newRow("pcx 8 bits version 6") << bytes({0x0A, 6, 1, 8, 0, 0}) << none;
    QTest::newRow("pcx unencoded") << bytes({0x0A, 5, 0, 8, 0, 0}) << none;
    QTest::newRow("pcx 1 bit version 3")
        << bytes({0x0A, 3, 1, 1, 0, 0}) << std::optional(Format::Pcx);
    QTest::newRow("pcx 1 bit version 5") << bytes({0x0A, 5, 1, 1, 0, 0}) << none;
    QTest::newRow("pcx 4 bits") << bytes({0x0A, 5, 1, 4, 0, 0}) << none;
    QTest::newRow("text") << QByteArray("hello, world") << none;
}

void TestPictureRecognition::recognition() {
    QFETCH(QByteArray, content);
    QFETCH(std::optional<Format>, format);
    QCOMPARE(recognise(rt::asSpan(content)), format);
}

void TestPictureRecognition::unrecognised_data() {
    checks::addRefusalColumns();
    QTest::newRow("empty") << QByteArray() << rt::Error::Unrecognised;
    QTest::newRow("text") << QByteArray("just some text\n") << rt::Error::Unrecognised;
    // A complete GIF with nothing but its signature altered, so the rest of the file must not
    // rescue it.
    QTest::newRow("gif88a") << fixtures::gif({fixtures::quadrants()}, "GIF88a")
                            << rt::Error::Unrecognised;
}

void TestPictureRecognition::refusedDecodeSaysWhy() {
    // The expected message has to be announced before the decode that logs it. If it does not
    // come, the test fails, so this line is itself a check.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^BMP picture of \\d+ bytes not shown: too large$"));
    QVERIFY(!decodeFresh(rt::asSpan(fixtures::bmpHeaderOnly(1000, 1000, 24))));
}

// Names and contents disagree on purpose, since content alone decides. A file that does not decode
// must report 0 × 0.
void TestPictureRecognition::sizeQueries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("decodes");
    const QByteArray jpeg =
        fixtures::jpeg(fixtures::quadrants(40, 30), fixtures::JpegKind::Baseline);
    QTest::newRow("jpeg named txt") << "photo.txt" << jpeg << QSize(40, 30) << true;
    QTest::newRow("text named jpg")
        << "note.jpg" << QByteArray("not a picture") << QSize(0, 0) << false;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << QSize(0, 0) << false;
    QTest::newRow("five bytes") << "five.bmp" << QByteArray("BM\0\0\0", 5) << QSize(0, 0) << false;
    QTest::newRow("2-bit bmp") << "two.bmp" << fixtures::bmp2Bit(7, 5) << QSize(7, 5) << true;
    // The header of this file is whole and states 7 × 5, yet the size must be 0 × 0: a size is
    // given only for a picture that can be shown.
    QTest::newRow("bmp cut in its pixels has no size either")
        << "cut.bmp" << fixtures::bmp2Bit(7, 5).chopped(4) << QSize(0, 0) << false;
    QTest::newRow("chinese name") << QStringLiteral("图片 一.jpg") << jpeg << QSize(40, 30) << true;
    QTest::newRow("name outside gbk")
        << QStringLiteral("照片😀.jpg") << jpeg << QSize(40, 30) << true;
}

void TestPictureRecognition::sizeQueries() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(bool, decodes);
    const QString path = directory_.filePath(name);
    // For empty content the result of writeWhole does not count; the block below creates the empty
    // file itself, and QFile closes it at the end of the block.
    QVERIFY(rt::files::writeWhole(textOf(path), content) || content.isEmpty());
    if (content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(pictureHeight(textOf(path)), size.height());
    QCOMPARE(pictureWidth(textOf(path)), size.width());
    QCOMPARE(bool(decode(rt::files::readWhole(textOf(path)).value())), decodes);
}

// The height query decodes, then the width query and the canvas read find the picture in the
// cache: one decode and two reuses.
void TestPictureRecognition::threeReadsOfOneOpenCostOneDecode() {
    const QString path = directory_.filePath("three.jpg");
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::jpeg(fixtures::quadrants(64, 48),
                                                               fixtures::JpegKind::Progressive)));
    const CacheCounts before = cacheCounts();
    QCOMPARE(pictureHeight(textOf(path)), 48);
    QCOMPARE(pictureWidth(textOf(path)), 64);
    const Result<Picture> canvas = decode(rt::files::readWhole(textOf(path)).value());
    QVERIFY(canvas);
    const CacheCounts after = cacheCounts();
    QCOMPARE(after.decodes - before.decodes, 1);
    QCOMPARE(after.reuses - before.reuses, 2);
}

// A cache keyed by path or by file size would return the old picture after the second write.
void TestPictureRecognition::changedFileIsDecodedAgain() {
    const QString path = directory_.filePath("changing.bmp");
    const QImage first = fixtures::solid(10, 10, 0xFF102030);
    const CacheCounts before = cacheCounts();
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::bmpByQt(first)));
    QCOMPARE(decode(rt::files::readWhole(textOf(path)).value()).value()->pixel(0, 0), 0xFF102030u);
    // Same size, one pixel different: only the content tells them apart.
    QImage second = first;
    // Writing detaches this image from the one it was copied from, so first keeps its colour.
    second.setPixel(0, 0, 0xFF405060);
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::bmpByQt(second)));
    QCOMPARE(decode(rt::files::readWhole(textOf(path)).value()).value()->pixel(0, 0), 0xFF405060u);
    // Two decodes show that the second read was not answered from the cache.
    QCOMPARE(cacheCounts().decodes - before.decodes, 2);
}

QTEST_GUILESS_MAIN(TestPictureRecognition)
#include "test_picture_recognition.moc"
