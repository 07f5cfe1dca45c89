// The banded JPEG decode against one thread and against libjpeg-turbo's own djpeg, for files of
// our writer, cjpeg and ImageMagick.
#include <cctype>
#include <cstdint>
#include <utility>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "picture_fixtures.h"
#include "runtime/core/bytes.h"
#include "runtime/core/pictures/jpeg_decoder.h"

using rt::Result;
using rt::pictures::decodeJpegWithThreads;
using rt::pictures::JpegBands;

namespace {

// Smooth areas, edges and a little noise, as a photo has: neither all flat nor all noise.
QImage photoLike(int width, int height) {
    // The seed is fixed, so a given size gives the same picture in each run and a failure can be
    // repeated.
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7. The low bits of such
            // a generator repeat after short periods and would show as a pattern.
            const int grain = int(seed >> 28) - 8;
            // Patches of 37 × 23 pixels, one diagonal in five with a flat blue of 240. Neither
            // side is a multiple of 8, so the edges drift across the blocks.
            const bool edge = ((x / 37) + (y / 23)) % 5 == 0;
            // The mask wraps instead of clamping: at x = 0 a grain of -8 gives 248, which puts
            // sharp specks at the dark and bright ends.
            const int r = (x * 255 / width + grain) & 0xFF;
            const int g = (y * 255 / height + grain) & 0xFF;
            const int b = edge ? 240 : ((x + y) * 3) & 0xFF;
            row[x] = qRgb(r, g, b);
        }
    }
    return picture;
}

// Writes a binary PPM: a text header, then three bytes a pixel with no padding between rows. The
// picture must have 32 bits a pixel, as its rows are read as QRgb.
QByteArray ppm(const QImage& picture) {
    QByteArray out = "P6\n" + QByteArray::number(picture.width()) + ' ' +
                     QByteArray::number(picture.height()) + "\n255\n";
    out.reserve(out.size() + qsizetype(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            out.append(char(qRed(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qBlue(row[x])));
        }
    }
    return out;
}

// A program's standard output for the given standard input, or empty where it failed (djpeg
// exits with 2 after a warning and still writes the whole picture).
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input,
               int mostExitCode = 0) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // The channel closes once the queued input is written. The program sees the end of its input
    // then; without it, it would wait for more.
    process.closeWriteChannel();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        // Waits without a time limit, and input still queued goes on being written meanwhile.
        // Reading while writing keeps the two from blocking each other when both are larger than a
        // pipe holds.
        process.waitForReadyRead(-1);
        output += process.readAllStandardOutput();
    }
    // Takes what arrived between the last read and the program's end.
    output += process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() <= mostExitCode
               ? output
               : QByteArray();
}

// Encodes through a PPM on standard input. A failure or a warning gives an empty array, which the
// tests reject before they decode.
QByteArray cjpeg(const QImage& picture, const QStringList& options) {
    return run(QStringLiteral("cjpeg"), options, ppm(picture));
}

QByteArray convertToJpeg(const QImage& picture, const QStringList& options) {
    // The options stand between input and output, so they act on the picture just read and on how
    // it is written.
    return run(QStringLiteral("convert"), QStringList{"ppm:-"} + options + QStringList{"jpg:-"},
               ppm(picture));
}

// djpeg's picture as RGB32: a PPM, or a PGM for grayscale.
QImage djpeg(const QByteArray& jpeg) {
    // Exit code 2 is let through, since the cut and corrupt files make djpeg warn.
    const QByteArray out = run(QStringLiteral("djpeg"), {}, jpeg, 2);
    QList<QByteArray> fields;
    qsizetype at = 0;
    // Collects the four header fields, such as P6, 613, 419 and 255, however they are spaced.
    while (fields.size() < 4 && at < out.size()) {
        while (at < out.size() && std::isspace(static_cast<unsigned char>(out[at])))
            ++at;
        const qsizetype start = at;
        while (at < out.size() && !std::isspace(static_cast<unsigned char>(out[at])))
            ++at;
        fields.append(out.mid(start, at - start));
    }
    // Exactly one whitespace byte ends the header. Skipping more could swallow pixels, as a colour
    // byte may have the value of a space or line feed.
    ++at;
    if (fields.size() != 4 || (fields[0] != "P6" && fields[0] != "P5"))
        return {};
    const int channels = fields[0] == "P6" ? 3 : 1;
    const int width = fields[1].toInt(), height = fields[2].toInt();
    // Fewer bytes than the header promises would send the loop below past the end of the output.
    if (out.size() - at < qsizetype(width) * height * channels)
        return {};
    QImage picture(width, height, QImage::Format_RGB32);
    const auto* pixel = reinterpret_cast<const unsigned char*>(out.constData() + at);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x, pixel += channels)
            row[x] = channels == 3 ? qRgb(pixel[0], pixel[1], pixel[2])
                                   : qRgb(pixel[0], pixel[0], pixel[0]);
    }
    return picture;
}

// The first differing pixel, for the failure message.
QByteArray firstDifference(const QImage& a, const QImage& b) {
    // Checked first, as the loops below read both pictures at coordinates taken from a. Equal
    // pictures give an empty text.
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QByteArray::number(x) + ',' + QByteArray::number(y) + ": " +
                       QByteArray::number(a.pixel(x, y), 16) + " against " +
                       QByteArray::number(b.pixel(x, y), 16);
    return {};
}

// Bytes flipped inside the entropy data, none of them made a marker.
QByteArray corrupted(QByteArray jpeg) {
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    // Starts a third of the way into the scan and steps by a fifth of it: for 30000 bytes at
    // 10000, 16000, 22000 and 28000. The last two bytes, the end marker of a whole file, are left
    // alone.
    for (qsizetype at = scan + (jpeg.size() - scan) / 3; at < jpeg.size() - 2;
         at += (jpeg.size() - scan) / 5) {
        // A byte behind 0xFF is stuffing or a marker's code, and changing it could make a new
        // marker.
        if (uchar(jpeg[at]) != 0xFF && uchar(jpeg[at - 1]) != 0xFF)
            jpeg[at] = char(uchar(jpeg[at]) ^ 0x5A);
        // Catches a byte that was 0xFF already and one that the flip made so, as 0xA5 ^ 0x5A does.
        if (uchar(jpeg[at]) == 0xFF)
            jpeg[at] = 0x7F;
    }
    return jpeg;
}

// The first restart marker RSTn after the scan header made RSTm (0xFF: made stuffing, 0xFF 0x00).
QByteArray withRestartMarker(QByteArray jpeg, int n, int m) {
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    // In entropy data a 0xFF is followed by a zero or belongs to a marker, so this pair cannot be
    // picture data. Where it is missing, the empty result fails the test instead of passing
    // untouched.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF", 1) + char(0xD0 + n), scan);
    if (scan < 0 || at < 0)
        return {};
    jpeg[at + 1] = char(m == 0xFF ? 0x00 : 0xD0 + m);
    return jpeg;
}

// libjpeg-turbo's programs and ImageMagick are Linux programs here; under wine only our own
// writer's files are compared, one thread against the bands.
#ifdef Q_OS_WIN
constexpr bool kOtherPrograms = false;
#else
constexpr bool kOtherPrograms = true;
#endif

} // namespace

// Both tests take the one-thread decode as their middle term: it must equal djpeg's picture where
// that program is used, and each banded decode must equal it. A failure thus tells a wrong decode
// from a wrong division into bands.
class TestJpegBands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsOneThreadAndDjpeg_data();
    void sameAsOneThreadAndDjpeg();
    void restartBands_data();
    void restartBands();
};

void TestJpegBands::initTestCase() {
    if (!kOtherPrograms)
        return;
    // A missing program fails here, and Qt Test then runs none of the tests, so the comparisons
    // cannot drop out unnoticed.
    for (const char* program : {"cjpeg", "djpeg", "convert"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(), program);
}

void TestJpegBands::sameAsOneThreadAndDjpeg_data() {
    QTest::addColumn<QByteArray>("content");
    // Neither side is a multiple of 8, so the last blocks across and down are partly padding in
    // each sampling below.
    const QImage photo = photoLike(613, 419);
    using fixtures::JpegKind;
    QTest::newRow("our CMYK") << fixtures::jpeg(photo, JpegKind::Cmyk, 90);
    QTest::newRow("our CMYK without Adobe's marker")
        << fixtures::jpeg(photo, JpegKind::CmykWithoutAdobeMarker, 90);
    QTest::newRow("our YCCK") << fixtures::jpeg(photo, JpegKind::Ycck, 90);
    QTest::newRow("our 4:4:4 noise") << fixtures::jpeg(
        fixtures::noise(300, 200), JpegKind::Baseline, 95, fixtures::Chroma::Full);
    const QByteArray ours = fixtures::jpeg(photo, JpegKind::Baseline, 95);
    // Damaged files still have to give a picture, and the bands must fill the lost part just as
    // one thread does.
    QTest::newRow("ours, cut short") << ours.left(ours.size() * 2 / 3);
    QTest::newRow("ours, corrupt entropy data") << corrupted(ours);
    if (!kOtherPrograms)
        return;
    QTest::newRow("4:2:0") << cjpeg(photo, {"-quality", "90", "-sample", "2x2"});
    QTest::newRow("4:2:2") << cjpeg(photo, {"-sample", "2x1"});
    QTest::newRow("4:4:0") << cjpeg(photo, {"-sample", "1x2"});
    QTest::newRow("4:4:4") << cjpeg(photo, {"-sample", "1x1"});
    QTest::newRow("4:1:1, chroma a quarter across") << cjpeg(photo, {"-sample", "4x1"});
    QTest::newRow("grayscale") << cjpeg(photo, {"-grayscale"});
    QTest::newRow("progressive") << cjpeg(photo, {"-progressive"});
    QTest::newRow("arithmetic") << cjpeg(photo, {"-arithmetic"});
    QTest::newRow("restart every row") << cjpeg(photo, {"-restart", "1"});
    QTest::newRow("restart every 7 MCUs, 4:4:0")
        << cjpeg(photo, {"-restart", "7B", "-sample", "1x2"});
    QTest::newRow("fast integer DCT written") << cjpeg(photo, {"-dct", "fast", "-quality", "60"});
    QTest::newRow("ImageMagick CMYK")
        << convertToJpeg(photo, {"-colorspace", "CMYK", "-quality", "92"});
    QTest::newRow("ImageMagick 4:4:0")
        << convertToJpeg(photo, {"-sampling-factor", "1x2", "-quality", "85"});
    QTest::newRow("17 x 9") << cjpeg(photoLike(17, 9), {});
    QTest::newRow("17 x 33, 4:4:0") << cjpeg(photoLike(17, 33), {"-sample", "1x2"});
    QTest::newRow("6001 x 3999") << cjpeg(photoLike(6001, 3999), {"-quality", "90"});
    const QByteArray whole = cjpeg(photo, {"-quality", "95"});
    QTest::newRow("cut short") << whole.left(whole.size() * 2 / 3);
    QTest::newRow("cut short, restart markers")
        << cjpeg(photo, {"-restart", "2"}).left(whole.size() / 2);
    QTest::newRow("corrupt entropy data") << corrupted(whole);
    QTest::newRow("corrupt entropy data, restart markers")
        << corrupted(cjpeg(photo, {"-restart", "1"}));
}

void TestJpegBands::sameAsOneThreadAndDjpeg() {
    QFETCH(QByteArray, content);
    QVERIFY(!content.isEmpty());
    const Result<QImage> one = decodeJpegWithThreads(rt::asSpan(content), 1);
    QVERIFY2(one, one ? "" : rt::toString(one.error()));
    if (kOtherPrograms) {
        const QImage reference = djpeg(content);
        QVERIFY(!reference.isNull());
        // Equality is exact, so a decoder with another DCT or another way of enlarging chroma than
        // djpeg's fails here even where the eye sees no difference.
        QVERIFY2(one.value() == reference, firstDifference(one.value(), reference).constData());
    }
    for (const int threads : {2, 3, 4}) {
        const Result<QImage> banded = decodeJpegWithThreads(rt::asSpan(content), threads);
        QVERIFY2(banded, banded ? "" : rt::toString(banded.error()));
        QVERIFY2(banded.value() == one.value(), (QByteArray::number(threads) + " threads: " +
                                                 firstDifference(banded.value(), one.value()))
                                                    .constData());
    }
}

// Bands that begin at restart markers, decoding nothing above them: the same pixels as one thread
// and djpeg where the markers stand on the row groups the bands need; the file is refused for
// them where the markers are missing, misnumbered or do not come where the interval puts them,
// and the bands as chosen then still give one thread's picture.
enum class FromMarkers { Always, Never, EitherWay };
// Test data columns carry their values through Qt's metatype system, which learns of the enum
// here. The macro has to stand at global scope.
Q_DECLARE_METATYPE(FromMarkers)

void TestJpegBands::restartBands_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FromMarkers>("fromMarkers");
    const QImage photo = photoLike(613, 419);
    const QByteArray ours =
        fixtures::jpeg(photo, fixtures::JpegKind::Baseline, 90, fixtures::Chroma::Halved, 1);
    QTest::newRow("ours, every row") << ours << FromMarkers::Always;
    // Only the end of the last interval is lost and the restart markers remain, yet decoding from
    // markers must be refused.
    QTest::newRow("ours, every row, cut in the last interval")
        << ours.left(ours.size() - 12) << FromMarkers::Never;
    QTest::newRow("ours, every row, cut short") << ours.left(ours.size() / 2) << FromMarkers::Never;
    if (!kOtherPrograms)
        return;
    const QStringList quality{"-quality", "90"};
    const QByteArray every420 = cjpeg(photo, quality + QStringList{"-restart", "1"});
    QTest::newRow("4:2:0, every row") << every420 << FromMarkers::Always;
    // The sampling sets the MCU's size, and so how many lines a row of MCUs covers: 8 for 2x1, 1x1
    // and 4x1, 16 for 1x2 and 32 for 1x4.
    for (const auto& [name, sample] :
         {std::pair{"4:2:2", "2x1"}, std::pair{"4:4:0", "1x2"}, std::pair{"4:4:4", "1x1"},
          std::pair{"4:1:1", "4x1"}, std::pair{"chroma a quarter down", "1x4"}})
        QTest::addRow("%s, every row", name)
            << cjpeg(photo, quality + QStringList{"-restart", "1", "-sample", sample})
            << FromMarkers::Always;
    QTest::newRow("grayscale, every row")
        << cjpeg(photo, {"-grayscale", "-restart", "1"}) << FromMarkers::Always;
    // 77 × 53 blocks, with a marker between each two, so the marker numbers 0 to 7 come round many
    // times within a row.
    QTest::newRow("grayscale, every block")
        << cjpeg(photo, {"-grayscale", "-restart", "1B"}) << FromMarkers::Always;
    QTest::newRow("4:2:0, every 3 rows") << cjpeg(photo, {"-restart", "3"}) << FromMarkers::Always;
    // 39 MCUs a row: a marker begins every fifth row.
    QTest::newRow("4:2:0, every 5 MCUs") << cjpeg(photo, {"-restart", "5B"}) << FromMarkers::Always;
    // MCUs are 8 pixels wide here, 77 a row, which is 11 intervals of 7: each row begins at a
    // marker.
    QTest::newRow("4:4:0, every 7 MCUs")
        << cjpeg(photo, {"-restart", "7B", "-sample", "1x2"}) << FromMarkers::Always;
    // The picture has 27 rows of MCUs, so an interval of 30 rows ends before its first marker is
    // due.
    QTest::newRow("4:2:0, an interval longer than the picture")
        << cjpeg(photo, {"-restart", "30"}) << FromMarkers::Never;
    // With 39 MCUs a row, row 38 would be the first below the top to begin at a multiple of 38,
    // and there are 27 rows.
    QTest::newRow("4:2:0, markers inside rows only")
        << cjpeg(photo, {"-restart", "38B"}) << FromMarkers::Never;
    QTest::newRow("4:2:0, every row, 6001 x 3999")
        << cjpeg(photoLike(6001, 3999), quality + QStringList{"-restart", "1"})
        << FromMarkers::Always;
    // Two MCUs across and three rows down, the last holding a single line of the picture: fewer
    // rows than the largest number of threads.
    QTest::newRow("4:2:0, every row, 17 x 33")
        << cjpeg(photoLike(17, 33), {"-restart", "1"}) << FromMarkers::Always;
    QTest::newRow("4:4:0, every row, 17 x 33")
        << cjpeg(photoLike(17, 33), {"-restart", "1", "-sample", "1x2"}) << FromMarkers::Always;
    QTest::newRow("grayscale, every row, 17 x 33")
        << cjpeg(photoLike(17, 33), {"-grayscale", "-restart", "1"}) << FromMarkers::Always;
    // The numbers now run 0, 1, 2, 5, 4. The entropy data is whole, so the numbering alone must
    // cause the refusal.
    QTest::newRow("a marker misnumbered")
        << withRestartMarker(every420, 3, 5) << FromMarkers::Never;
    // With its code zeroed the marker reads as a data byte of 0xFF, and two intervals run
    // together.
    QTest::newRow("a marker lost to stuffing")
        << withRestartMarker(every420, 3, 0xFF) << FromMarkers::Never;
    // A changed byte may belong to a marker or just to the data between markers, so the row
    // accepts a refusal as well as a picture.
    QTest::newRow("every row, corrupt entropy data")
        << corrupted(every420) << FromMarkers::EitherWay;
    QTest::newRow("every row, cut short")
        << every420.left(every420.size() * 2 / 3) << FromMarkers::Never;
}

void TestJpegBands::restartBands() {
    QFETCH(QByteArray, content);
    QFETCH(FromMarkers, fromMarkers);
    QVERIFY(!content.isEmpty());
    const Result<QImage> one = decodeJpegWithThreads(rt::asSpan(content), 1);
    QVERIFY2(one, one ? "" : rt::toString(one.error()));
    if (kOtherPrograms) {
        const QImage reference = djpeg(content);
        QVERIFY(!reference.isNull());
        QVERIFY2(one.value() == reference, firstDifference(one.value(), reference).constData());
    }
    for (const int threads : {2, 3, 4}) {
        // Any leaves the choice of bands to the decoder and must succeed for each file here;
        // Restart insists on bands that begin at markers and may be refused.
        for (const JpegBands bands : {JpegBands::Any, JpegBands::Restart}) {
            const Result<QImage> banded =
                decodeJpegWithThreads(rt::asSpan(content), threads, bands);
            const QByteArray what =
                QByteArray::number(threads) +
                (bands == JpegBands::Any ? " threads as chosen: " : " threads from markers: ");
            // The refusal is itself the expected result: a picture here would mean that the
            // decoder relied on markers it should not have accepted.
            if (bands == JpegBands::Restart && fromMarkers == FromMarkers::Never) {
                QVERIFY2(!banded, what.constData());
                continue;
            }
            // Just the refusal is excused. If the decode succeeds, its pixels are still compared
            // below.
            if (!banded && bands == JpegBands::Restart && fromMarkers == FromMarkers::EitherWay)
                continue;
            QVERIFY2(banded, (what + (banded ? "" : rt::toString(banded.error()))).constData());
            QVERIFY2(banded.value() == one.value(),
                     (what + firstDifference(banded.value(), one.value())).constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestJpegBands)
#include "test_jpeg_bands.moc"
