#pragma once
// What the decoder tests check of a decoded picture, shared by the tests of each format.
#include <cstdlib>

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QTest>

#include "picture_fixtures.h"
#include "runtime/core/pictures/picture.h"

Q_DECLARE_METATYPE(rt::Error)

namespace checks {

inline constexpr int kExact = 0;
inline constexpr int kLossy = 40;

inline QList<QRgb> quadrantColours() {
    return {std::begin(fixtures::kQuadrantColours), std::end(fixtures::kQuadrantColours)};
}

inline QList<QRgb> grays(const QList<QRgb>& colours) {
    QList<QRgb> out;
    for (QRgb c : colours)
        out.append(qRgb(qGray(c), qGray(c), qGray(c)));
    return out;
}

inline bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// The columns of a table of pictures that decode: the colours at the centres of the four
// quadrants, within the tolerance.
inline void addQuadrantColumns() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::addColumn<int>("tolerance");
}

// Checks a row of such a table through the whole decode path.
inline void checkQuadrants() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, colours);
    QFETCH(int, tolerance);
    const rt::Result<rt::pictures::Picture> picture =
        rt::pictures::decodeFresh(rt::asSpan(content));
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

// The columns of a table of pictures with transparent parts: the pixels at some points, alpha
// included, as QImage::pixel gives them.
inline void addPixelColumns() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QRgb>>("pixels");
}

inline void checkPixels() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, pixels);
    const rt::Result<rt::pictures::Picture> picture =
        rt::pictures::decodeFresh(rt::asSpan(content));
    QVERIFY2(picture, picture ? "" : rt::toString(picture.error()));
    const QImage& image = *picture.value();
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY2(image.pixel(points[i]) == pixels[i],
                 qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(image.pixel(points[i]), 8, 16, QChar('0'))
                                .arg(pixels[i], 8, 16, QChar('0'))));
}

// The columns of a table of files refused, and the check of one row.
inline void addRefusalColumns() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<rt::Error>("error");
}

inline void checkRefusal() {
    QFETCH(QByteArray, content);
    QFETCH(rt::Error, error);
    const rt::Result<rt::pictures::Picture> picture =
        rt::pictures::decodeFresh(rt::asSpan(content));
    QVERIFY(!picture);
    QCOMPARE(rt::toString(picture.error()), rt::toString(error));
}

} // namespace checks
