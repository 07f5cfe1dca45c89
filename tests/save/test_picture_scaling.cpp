/*
 * Checks how a picture is resized to an exact size in two modes, one that blends neighbouring
 * pixels and one that repeats or drops whole pixels. The tests build small images in memory whose
 * right result can be worked out by hand, scale them with scaledWhole and look at single pixels or
 * at the set of colours left. The mode picked from a display's colour depth is tested apart from
 * the scaling. The tests share no state, so they can run in any order.
 */
#include <QSet>
#include <QTest>

#include "runtime/core/pictures/picture_scaling.h"

using rt::pictures::Scaling;

namespace {

// QImage::pixel() gives an RGB32 pixel with alpha FF, so the constants need it too or the
// comparisons would fail.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// An even x + y is black, so (0, 0) is black and (1, 0) is white.
QImage checkerboard(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? kWhite : kBlack);
    return image;
}

// A set drops position and count: it shows whether blending made new colours, not where they lie.
QSet<QRgb> coloursOf(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

} // namespace

class TestPictureScaling : public QObject {
    Q_OBJECT
private slots:
    void modeFollowsDisplayDepth_data();
    void modeFollowsDisplayDepth();
    void sameSizeIsUntouched();
    void repeatingStretchRepeatsWholePixels();
    void repeatingShrinkKeepsEvenSelection();
    void averagingShrinkBlends();
    void averagingStretchInterpolates();
    void wholePictureIsKeptBothWays_data();
    void wholePictureIsKeptBothWays();
    void noAreaGivesNothing();
};

void TestPictureScaling::modeFollowsDisplayDepth_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("averaging");
    QTest::newRow("8") << 8 << false;
    // 16 and 24 pin the two sides of the switch; depths between them are left open.
    QTest::newRow("16") << 16 << false;
    QTest::newRow("24") << 24 << true;
    QTest::newRow("32") << 32 << true;
}

void TestPictureScaling::modeFollowsDisplayDepth() {
    QFETCH(int, depth);
    QFETCH(bool, averaging);
    QCOMPARE(rt::pictures::scalingForDisplayDepth(depth) == Scaling::Averaging, averaging);
}

void TestPictureScaling::sameSizeIsUntouched() {
    const QImage source = checkerboard(5, 3);
    for (Scaling scaling : {Scaling::Averaging, Scaling::Repeating})
        QCOMPARE(rt::pictures::scaledWhole(source, source.size(), scaling), source);
}

void TestPictureScaling::repeatingStretchRepeatsWholePixels() {
    QImage source(3, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 255, 0));
    source.setPixel(2, 0, qRgb(0, 0, 255));
    const QImage scaled = rt::pictures::scaledWhole(source, QSize(6, 2), Scaling::Repeating);
    QCOMPARE(scaled.size(), QSize(6, 2));
    // Columns 0 and 1 must be red, 2 and 3 green, 4 and 5 blue, and both rows come from source row
    // 0.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(scaled.pixel(x, y), source.pixel(x / 2, 0));
}

void TestPictureScaling::repeatingShrinkKeepsEvenSelection() {
    // Picks at (2x, 2y) have an even sum and are black; a pick shifted along one axis alone would
    // be white.
    const QImage source = checkerboard(8, 8);
    const QImage scaled = rt::pictures::scaledWhole(source, QSize(4, 4), Scaling::Repeating);
    QCOMPARE(scaled.size(), QSize(4, 4));
    // Every other pixel of every other row: all of one colour, no blend.
    QCOMPARE(coloursOf(scaled), QSet<QRgb>{kBlack});
}

void TestPictureScaling::averagingShrinkBlends() {
    const QImage scaled =
        rt::pictures::scaledWhole(checkerboard(8, 8), QSize(4, 4), Scaling::Averaging);
    QCOMPARE(scaled.size(), QSize(4, 4));
    for (QRgb colour : coloursOf(scaled)) {
        // A 2 by 2 block holds two black and two white pixels, so its mean is 510 / 4 = 127.5. The
        // tolerance accepts 126 to 130 for either rounding.
        QVERIFY2(qAbs(qRed(colour) - 128) <= 2, qPrintable(QString::number(colour, 16)));
        QCOMPARE(qRed(colour), qGreen(colour));
        QCOMPARE(qRed(colour), qBlue(colour));
    }
}

void TestPictureScaling::averagingStretchInterpolates() {
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, kBlack);
    source.setPixel(1, 0, kWhite);
    const QImage scaled = rt::pictures::scaledWhole(source, QSize(8, 1), Scaling::Averaging);
    QCOMPARE(scaled.size(), QSize(8, 1));
    const QSet<QRgb> colours = coloursOf(scaled);
    // Repeating pixels would leave just black and white; a third colour proves that values between
    // them were made.
    QVERIFY(colours.size() > 2);
    // Dark on the left, light on the right.
    QVERIFY(qRed(scaled.pixel(0, 0)) < qRed(scaled.pixel(7, 0)));
}

void TestPictureScaling::wholePictureIsKeptBothWays_data() {
    QTest::addColumn<Scaling>("scaling");
    QTest::addColumn<QSize>("size");
    // The axes scale by different factors, 100 to 30 and 60 to 20, so a result that kept the
    // proportions would miss the size.
    QTest::newRow("averaging, smaller") << Scaling::Averaging << QSize(30, 20);
    QTest::newRow("averaging, larger") << Scaling::Averaging << QSize(250, 90);
    QTest::newRow("repeating, smaller") << Scaling::Repeating << QSize(30, 20);
    QTest::newRow("repeating, larger") << Scaling::Repeating << QSize(250, 90);
}

void TestPictureScaling::wholePictureIsKeptBothWays() {
    QFETCH(Scaling, scaling);
    QFETCH(QSize, size);
    // Four quadrants of distinct colours: a cropped or shifted result loses a corner.
    QImage source(100, 60, QImage::Format_RGB32);
    const QRgb corners[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    // The right half adds 1 and the lower half adds 2: pixel (99, 0) takes corners[1], pixel (0,
    // 59) corners[2].
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            source.setPixel(x, y, corners[(x >= 50 ? 1 : 0) + (y >= 30 ? 2 : 0)]);
    const QImage scaled = rt::pictures::scaledWhole(source, size, scaling);
    QCOMPARE(scaled.size(), size);
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    // Exact colours hold for averaging too, as a corner's neighbours lie deep inside one 50 by 30
    // quadrant.
    QCOMPARE(scaled.pixel(0, 0), corners[0]);
    QCOMPARE(scaled.pixel(right, 0), corners[1]);
    QCOMPARE(scaled.pixel(0, bottom), corners[2]);
    QCOMPARE(scaled.pixel(right, bottom), corners[3]);
}

void TestPictureScaling::noAreaGivesNothing() {
    const QImage source = checkerboard(4, 4);
    // An empty target or a null source must give a null image.
    QVERIFY(rt::pictures::scaledWhole(source, QSize(0, 4), Scaling::Averaging).isNull());
    QVERIFY(rt::pictures::scaledWhole(source, QSize(4, 0), Scaling::Repeating).isNull());
    QVERIFY(rt::pictures::scaledWhole(QImage(), QSize(4, 4), Scaling::Repeating).isNull());
}

QTEST_GUILESS_MAIN(TestPictureScaling)
#include "test_picture_scaling.moc"
