#include <QTemporaryDir>
#include <QTest>

#include "picture_fixtures.h"
#include "runtime/core/bmp_loader.h"
#include "runtime/core/files.h"
#include "runtime/core/jpeg_decoder.h"
#include "runtime/core/picture.h"
#include "runtime/core/picture_limits.h"
#include "runtime/core/qt_image_formats.h"

using namespace rt::pictures;
using fixtures::kQuadrantColours;
using rt::Result;

Q_DECLARE_METATYPE(rt::Error)
Q_DECLARE_METATYPE(std::optional<Format>)

namespace {

constexpr int kExact = 0;
constexpr int kLossy = 40;

QList<QRgb> quadrantColours() {
    return {std::begin(kQuadrantColours), std::end(kQuadrantColours)};
}

QList<QRgb> grays(const QList<QRgb>& colours) {
    QList<QRgb> out;
    for (QRgb c : colours)
        out.append(qRgb(qGray(c), qGray(c), qGray(c)));
    return out;
}

bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QImage solid(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The CRC of PNG chunks.
std::uint32_t crc32(const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(std::uint32_t value) {
    return bytes(
        {int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)});
}

// A black PCX of one plane, its data runs of 63 zero bytes: as many as given, or just enough to
// cover every line.
QByteArray blackPcx(int width, int height, int bitsPerPixel, qsizetype runs = 0) {
    const int bytesPerLine = (width * bitsPerPixel + 15) / 16 * 2;
    QByteArray out =
        bytes({0x0A, bitsPerPixel == 1 ? 3 : 5, 1, bitsPerPixel, 0, 0, 0, 0, (width - 1) & 0xFF,
               (width - 1) >> 8, (height - 1) & 0xFF, (height - 1) >> 8});
    out.append(QByteArray(65 - out.size(), '\0'));
    out.append(bytes({1, bytesPerLine & 0xFF, bytesPerLine >> 8}));
    out.append(QByteArray(128 - out.size(), '\0'));
    if (runs == 0)
        runs = (qsizetype{bytesPerLine} * height + 62) / 63;
    out.append(QByteArray(2 * runs, '\0'));
    for (qsizetype run = 0; run < runs; ++run)
        out[128 + 2 * run] = char(0xFF);
    return out;
}

rt::Text textOf(const QString& path) {
    return rt::Text::fromQString(path);
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void init() { clearCache(); }

    void recognition_data();
    void recognition();
    void decodes_data();
    void decodes();
    void refuses_data();
    void refuses();
    void truncatedJpegShowsWhatDecodes();
    void iconShowsLargestDeepestImage();
    void iconImageClaimingMoreThanItsBytesIsPassedOver();
    void sizeQueries_data();
    void sizeQueries();
    void threeReadsOfOneOpenCostOneDecode();
    void changedFileIsDecodedAgain();

private:
    QTemporaryDir directory_;
};

void TestPictures::recognition_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<Format>>("format");
    const std::optional<Format> none;
    QTest::newRow("jpeg") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}) << std::optional(Format::Jpeg);
    QTest::newRow("jpeg of five bytes") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0}) << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("bmp") << QByteArray("BM\0\0\0\0", 6) << std::optional(Format::Bmp);
    QTest::newRow("bm in lower case") << QByteArray("bm\0\0\0\0", 6) << none;
    QTest::newRow("ico") << bytes({0, 0, 1, 0, 1, 0}) << std::optional(Format::Ico);
    QTest::newRow("ico of no images") << bytes({0, 0, 1, 0, 0, 0}) << none;
    QTest::newRow("cur") << bytes({0, 0, 2, 0, 3, 0}) << std::optional(Format::Cur);
    QTest::newRow("icon type 3") << bytes({0, 0, 3, 0, 1, 0}) << none;
    QTest::newRow("gif87a") << QByteArray("GIF87a") << std::optional(Format::Gif);
    QTest::newRow("gif89a") << QByteArray("GIF89a") << std::optional(Format::Gif);
    QTest::newRow("gif88a") << QByteArray("GIF88a") << none;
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

void TestPictures::recognition() {
    QFETCH(QByteArray, content);
    QFETCH(std::optional<Format>, format);
    QCOMPARE(recognise(rt::asSpan(content)), format);
}

void TestPictures::decodes_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("colours"); // at the centres of the four quadrants
    QTest::addColumn<int>("tolerance");
    using fixtures::JpegKind;
    using fixtures::PcxKind;
    const QImage photo = fixtures::quadrants(64, 32); // quadrants on whole 16 × 16 blocks
    const QImage small = fixtures::quadrants();
    const QList<QRgb> colours = quadrantColours();
    QTest::newRow("jpeg baseline")
        << fixtures::jpeg(photo, JpegKind::Baseline) << photo.size() << colours << kLossy;
    QTest::newRow("jpeg progressive")
        << fixtures::jpeg(photo, JpegKind::Progressive) << photo.size() << colours << kLossy;
    QTest::newRow("jpeg arithmetic")
        << fixtures::jpeg(photo, JpegKind::Arithmetic) << photo.size() << colours << kLossy;
    QTest::newRow("jpeg grayscale")
        << fixtures::jpeg(photo, JpegKind::Grayscale) << photo.size() << grays(colours) << 8;
    QTest::newRow("jpeg cmyk") << fixtures::jpeg(photo, JpegKind::Cmyk) << photo.size() << colours
                               << kLossy;
    QTest::newRow("jpeg ycck") << fixtures::jpeg(photo, JpegKind::Ycck) << photo.size() << colours
                               << kLossy;
    QTest::newRow("jpeg with a scan repeated, below the scan cap")
        << fixtures::withLastScanRepeated(fixtures::jpeg(photo, JpegKind::Progressive), 10)
        << photo.size() << colours << kLossy;
    QTest::newRow("bmp 24 bits") << fixtures::bmpByQt(small) << small.size() << colours << kExact;
    QTest::newRow("bmp 8 bits") << fixtures::bmpByQt(small.convertToFormat(QImage::Format_Indexed8))
                                << small.size() << colours << kExact;
    QTest::newRow("gif89a") << fixtures::gif({small}) << small.size() << colours << kExact;
    QTest::newRow("gif87a") << fixtures::gif({small}, "GIF87a") << small.size() << colours
                            << kExact;
    QTest::newRow("gif shows its first image")
        << fixtures::gif({small, small.mirrored(true, true)}) << small.size() << colours << kExact;
    QTest::newRow("pcx 256 colours")
        << fixtures::pcx(small, PcxKind::Palette256) << small.size() << colours << kExact;
    QTest::newRow("pcx 8 bits without palette is gray")
        << fixtures::pcx(small, PcxKind::Gray256) << small.size() << grays(colours) << kExact;
    QTest::newRow("pcx true colour")
        << fixtures::pcx(small, PcxKind::TrueColour) << small.size() << colours << kExact;
    QTest::newRow("pcx runs across lines")
        << fixtures::pcx(small, PcxKind::TrueColour, true) << small.size() << colours << kExact;
    QTest::newRow("pcx 1 bit is black and white")
        << fixtures::pcx(small, PcxKind::Mono) << small.size()
        << QList<QRgb>{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF} << kExact;
    QTest::newRow("pcx 4 planes of bits with header palette")
        << fixtures::pcx(small, PcxKind::Ega16) << small.size() << colours << kExact;
    const QList<QRgb> black(4, 0xFF000000);
    QTest::newRow("pcx whose runs just cover its lines")
        << blackPcx(100, 63, 8, 100) << QSize(100, 63) << black << kExact;
    QTest::newRow("pcx at the side limit")
        << blackPcx(32767, 2, 8) << QSize(32767, 2) << black << kExact;
    QTest::newRow("ico") << fixtures::icon({{small, 32}}) << small.size() << colours << kExact;
    QTest::newRow("cur") << fixtures::icon({{small, 24}}, true) << small.size() << colours
                         << kExact;
    QTest::newRow("ico of a png image")
        << fixtures::icon({{small, 0}}) << small.size() << colours << kExact;
}

void TestPictures::decodes() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, colours);
    QFETCH(int, tolerance);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY2(picture, picture ? "" : rt::toString(picture.error()));
    const QImage& image = *picture.value();
    QCOMPARE(image.size(), size);
    // One of the two formats the canvas paints without converting.
    QVERIFY(image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied);
    const QPoint centres[4] = {{size.width() / 4, size.height() / 4},
                               {3 * size.width() / 4, size.height() / 4},
                               {size.width() / 4, 3 * size.height() / 4},
                               {3 * size.width() / 4, 3 * size.height() / 4}};
    for (int i = 0; i < 4; ++i) {
        const QRgb actual = image.pixel(centres[i]);
        QVERIFY2(near(actual, colours[i], tolerance),
                 qPrintable(QStringLiteral("quadrant %1: %2, expected %3")
                                .arg(i)
                                .arg(actual, 8, 16)
                                .arg(colours[i], 8, 16)));
    }
}

void TestPictures::refuses_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<rt::Error>("error");
    using fixtures::JpegKind;
    using fixtures::PcxKind;
    const QImage small = fixtures::quadrants();
    const QByteArray jpeg = fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Baseline);
    QTest::newRow("empty") << QByteArray() << rt::Error::Unrecognised;
    QTest::newRow("text") << QByteArray("just some text\n") << rt::Error::Unrecognised;
    QTest::newRow("gif88a") << fixtures::gif({small}, "GIF88a") << rt::Error::Unrecognised;
    QTest::newRow("jpeg over the side limit")
        << fixtures::withJpegSize(jpeg, 32768, 16) << rt::Error::TooLarge;
    QTest::newRow("jpeg over the pixel limit")
        << fixtures::withJpegSize(jpeg, 20000, 20000) << rt::Error::TooLarge;
    QTest::newRow("jpeg claiming more than its bytes hold")
        << fixtures::withJpegSize(jpeg, 30000, 8000) << rt::Error::TooLarge;
    const QByteArray progressive =
        fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Progressive);
    QTest::newRow("jpeg of more scans than any real file")
        << fixtures::withLastScanRepeated(progressive, rt::pictures::kMaxJpegScans)
        << rt::Error::Corrupt;
    QTest::newRow("jpeg cut inside its header") << jpeg.left(100) << rt::Error::Corrupt;
    QTest::newRow("bmp over the pixel limit")
        << fixtures::bmpHeaderOnly(30000, 30000, 24) << rt::Error::TooLarge;
    QTest::newRow("bmp claiming more than its bytes hold")
        << fixtures::bmpHeaderOnly(1000, 1000, 24) << rt::Error::TooLarge;
    QTest::newRow("bmp cut in its pixels")
        << fixtures::bmpByQt(small).chopped(10) << rt::Error::TooLarge;
    QTest::newRow("bmp cut in its header")
        << fixtures::bmpByQt(small).left(20) << rt::Error::Truncated;
    QByteArray pcxLarge = fixtures::pcx(small, PcxKind::TrueColour);
    pcxLarge[8] = char(0x2F); // xMax = 12079
    pcxLarge[9] = char(0x2F);
    QTest::newRow("pcx wider than its bytes per line") << pcxLarge << rt::Error::Corrupt;
    QByteArray pcxHuge = fixtures::pcx(small, PcxKind::Gray256);
    pcxHuge[8] = char(0x2F);
    pcxHuge[9] = char(0x75); // xMax = 29999
    pcxHuge[10] = char(0x3F);
    pcxHuge[11] = char(0x1F); // yMax = 7999
    pcxHuge[66] = char(0x30); // bytes per line = 30000
    pcxHuge[67] = char(0x75);
    QTest::newRow("pcx claiming more than its bytes hold") << pcxHuge << rt::Error::TooLarge;
    QTest::newRow("pcx one line more than its runs can give")
        << blackPcx(100, 64, 8, 100) << rt::Error::TooLarge;
    QTest::newRow("pcx one past the side limit") << blackPcx(32768, 2, 8) << rt::Error::TooLarge;
    // Data enough for every line, so only the pixel count can refuse it.
    QTest::newRow("pcx one line past the pixel limit")
        << blackPcx(16000, 15626, 1) << rt::Error::TooLarge;
    QByteArray pcxBackwards = fixtures::pcx(small, PcxKind::Mono);
    pcxBackwards[4] = char(100); // xMin beyond xMax
    QTest::newRow("pcx ending before it starts") << pcxBackwards << rt::Error::Corrupt;
    QByteArray pcxTwoPlanes = fixtures::pcx(small, PcxKind::Gray256);
    pcxTwoPlanes[65] = 2;
    QTest::newRow("pcx of two byte planes") << pcxTwoPlanes << rt::Error::Unsupported;
    QTest::newRow("pcx header only")
        << fixtures::pcx(small, PcxKind::Mono).left(60) << rt::Error::Truncated;
    QByteArray gifHuge = fixtures::gif({small});
    gifHuge[6] = gifHuge[7] = gifHuge[8] = gifHuge[9] = char(0xFF);
    QTest::newRow("gif screen over the limits") << gifHuge << rt::Error::TooLarge;
    QByteArray gifLarge = fixtures::gif({small});
    gifLarge[6] = gifLarge[8] = char(0x10);
    gifLarge[7] = gifLarge[9] = char(0x27); // 10000 × 10000 from a few bytes
    QTest::newRow("gif claiming more than its bytes hold") << gifLarge << rt::Error::TooLarge;
    QTest::newRow("gif without image")
        << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14) << rt::Error::Corrupt;
    QByteArray iconFar = fixtures::icon({{small, 32}});
    iconFar[18] = char(0x7F); // the image's offset far past the end
    QTest::newRow("ico entry beyond the end") << iconFar << rt::Error::Corrupt;
    QTest::newRow("ico directory cut")
        << fixtures::icon({{small, 32}, {small, 24}}).left(30) << rt::Error::TooLarge;
}

void TestPictures::refuses() {
    QFETCH(QByteArray, content);
    QFETCH(rt::Error, error);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(!picture);
    QCOMPARE(rt::toString(picture.error()), rt::toString(error));
}

void TestPictures::truncatedJpegShowsWhatDecodes() {
    // Red on top, noise below, so that the entropy data outweighs the headers.
    QImage photo(256, 256, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            photo.setPixel(x, y, y < 32 ? 0xFFFF0000 : (0xFF000000 | (seed >> 8)));
        }
    const QByteArray whole = fixtures::jpeg(photo, fixtures::JpegKind::Baseline);
    const Result<Picture> picture = decodeFresh(rt::asSpan(whole.left(whole.size() / 2)));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(256, 256));
    QVERIFY(near(picture.value()->pixel(2, 2), 0xFFFF0000, kLossy));
    // What the file no longer holds comes out gray.
    QVERIFY(near(picture.value()->pixel(128, 250), 0xFF808080, 8));
}

void TestPictures::iconShowsLargestDeepestImage() {
    const QImage small = fixtures::quadrants(16, 16);
    const QImage large = fixtures::quadrants(32, 32);
    const QByteArray content = fixtures::icon({{small, 32},
                                               {solid(32, 32, 0xFF000000), 24},
                                               {large, 32},
                                               {solid(20, 20, 0xFF000000), 0}});
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 2);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(32, 32));
    QCOMPARE(picture.value()->pixel(24, 8), kQuadrantColours[1]);
}

void TestPictures::iconImageClaimingMoreThanItsBytesIsPassedOver() {
    const QImage small = fixtures::quadrants(16, 16);
    QByteArray content = fixtures::icon({{small, 32}, {small, 0}});
    // The PNG image's header made to say 30000 × 8000, its checksum made to match.
    const qsizetype ihdr = content.indexOf("IHDR") + 4;
    content.replace(ihdr, 8, QByteArray("\x00\x00\x75\x30\x00\x00\x1F\x40", 8));
    content.replace(ihdr + 13, 4, bigEndian(crc32(content.mid(ihdr - 4, 17))));
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 0);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(16, 16));
}

void TestPictures::sizeQueries_data() {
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
    QTest::newRow("2-bit bmp only our reader takes")
        << "two.bmp" << fixtures::bmp2Bit(7, 5) << QSize(7, 5) << false;
    QTest::newRow("chinese name") << QStringLiteral("图片 一.jpg") << jpeg << QSize(40, 30) << true;
    QTest::newRow("name outside gbk")
        << QStringLiteral("照片😀.jpg") << jpeg << QSize(40, 30) << true;
}

void TestPictures::sizeQueries() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(bool, decodes);
    const QString path = directory_.filePath(name);
    QVERIFY(rt::files::writeWhole(textOf(path), content) || content.isEmpty());
    if (content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(pictureHeight(textOf(path)), size.height());
    QCOMPARE(pictureWidth(textOf(path)), size.width());
    QCOMPARE(bool(decode(rt::files::readWhole(textOf(path)))), decodes);
}

void TestPictures::threeReadsOfOneOpenCostOneDecode() {
    const QString path = directory_.filePath("three.jpg");
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::jpeg(fixtures::quadrants(64, 48),
                                                               fixtures::JpegKind::Progressive)));
    const CacheCounts before = cacheCounts();
    QCOMPARE(pictureHeight(textOf(path)), 48);
    QCOMPARE(pictureWidth(textOf(path)), 64);
    const Result<Picture> canvas = decode(rt::files::readWhole(textOf(path)));
    QVERIFY(canvas);
    const CacheCounts after = cacheCounts();
    QCOMPARE(after.decodes - before.decodes, 1);
    QCOMPARE(after.reuses - before.reuses, 2);
}

void TestPictures::changedFileIsDecodedAgain() {
    const QString path = directory_.filePath("changing.bmp");
    const QImage first = solid(10, 10, 0xFF102030);
    const CacheCounts before = cacheCounts();
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::bmpByQt(first)));
    QCOMPARE(decode(rt::files::readWhole(textOf(path))).value()->pixel(0, 0), 0xFF102030u);
    // Same size, one pixel different: only the content tells them apart.
    QImage second = first;
    second.setPixel(0, 0, 0xFF405060);
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::bmpByQt(second)));
    QCOMPARE(decode(rt::files::readWhole(textOf(path))).value()->pixel(0, 0), 0xFF405060u);
    QCOMPARE(cacheCounts().decodes - before.decodes, 2);
}

QTEST_GUILESS_MAIN(TestPictures)
#include "test_pictures.moc"
