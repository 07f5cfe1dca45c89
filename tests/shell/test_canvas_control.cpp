// The canvas and the caption label on it: what they paint and which presses they report.
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "runtime/gui/fonts.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"
#include "tests/pictures/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Encodes a single-colour picture as BMP, which keeps colours exactly, so the tests can compare
// pixels for equality.
rt::Bytes bmpBytes(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return fixtures::bmpByQt(image);
}

} // namespace

// Most tests give a canvas bytes through setBackgroundPicture and read single pixels back from a
// grab. Where no picture covers the canvas, the expected colour is rt::gui::buttonFaceColour().
class TestCanvasControl : public QObject {
    Q_OBJECT

private slots:
    // Set once before all tests, so the canvas paints and the expected face colour is asked under
    // the same scheme.
    void initTestCase() { rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen); }

    void canvasPaintsPictureAndBackground();
    void canvasWithoutDecodablePicture();
    void canvasPaintsABigPictureIntoTheWindow();
    void canvasTakesWhatItIsGivenAfterDecodeAhead_data();
    void canvasTakesWhatItIsGivenAfterDecodeAhead();
    void captionLabelDrawsNoBackground();
    void captionLabelReportsLeftPresses();
};

void TestCanvasControl::canvasPaintsPictureAndBackground() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(6, 5);
    // A 4x3 picture on a 6x5 canvas covers columns 0 to 3 and rows 0 to 2. The points checked
    // below lie on both sides of these edges and show that the picture is neither stretched nor
    // repeated.
    canvas.setBackgroundPicture(bmpBytes(QSize(4, 3), Qt::red));
    QVERIFY(canvas.backgroundPicture());
    const QImage shown = testsupport::grabExact(canvas);
    const QColor face = rt::gui::buttonFaceColour();
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(3, 2), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(4, 0), face);
    QCOMPARE(shown.pixelColor(0, 3), face);
    QCOMPARE(shown.pixelColor(5, 4), face);

    // A region paints only itself, at its own place.
    QImage part(canvas.size(), QImage::Format_RGB32);
    // Blue occurs neither in the picture nor in the face colour, so it marks pixels the canvas did
    // not touch.
    part.fill(Qt::blue);
    QPainter painter(&part);
    // The region covers x 2 to 4 and y 1 to 3: (2, 1) is picture and (4, 3) is face, while (1, 1)
    // and (5, 1) lie just outside and must stay blue.
    canvas.render(painter, QRect(2, 1, 3, 3));
    painter.end();
    QCOMPARE(part.pixelColor(1, 1), QColor(Qt::blue));
    QCOMPARE(part.pixelColor(2, 1), QColor(Qt::red));
    QCOMPARE(part.pixelColor(4, 3), face);
    QCOMPARE(part.pixelColor(5, 1), QColor(Qt::blue));
}

void TestCanvasControl::canvasWithoutDecodablePicture() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(4, 4);
    // A good picture goes first, so that a canvas which merely ignored the bad bytes would still
    // show red and fail.
    canvas.setBackgroundPicture(bmpBytes(QSize(4, 4), Qt::red));
    canvas.setBackgroundPicture(rt::Bytes("\xFF\xD8 no picture", 14));
    QVERIFY(!canvas.backgroundPicture());
    const QImage shown = testsupport::grabExact(canvas);
    QCOMPARE(shown.pixelColor(0, 0), rt::gui::buttonFaceColour());
    QCOMPARE(shown.pixelColor(3, 3), rt::gui::buttonFaceColour());
}

// A picture whose rows fill a fresh backing store of many megabytes: the paint prepares that
// memory while it copies, and every pixel must still arrive where it belongs.
void TestCanvasControl::canvasPaintsABigPictureIntoTheWindow() {
    constexpr QSize kPicture(2400, 1900);
    // An offset from the window's corner makes a copy to the wrong place visible.
    constexpr QPoint kPlace(24, 184);
    QImage picture(kPicture, QImage::Format_RGB32);
    std::uint32_t seed = 3;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // The unsigned product wraps around, which is well defined, and the fixed seed gives
            // the same noise on each run. With neighbours that differ, a shifted or missing row
            // cannot pass for a correct one.
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xFF000000 | (seed >> 8);
        }
    }
    const rt::Bytes bytes = fixtures::bmpByQt(picture);
    QVERIFY(!bytes.isEmpty());
    QWidget window;
    window.resize(kPlace.x() + kPicture.width() + 16, kPlace.y() + kPicture.height() + 41);
    // The window owns the canvas as its child and deletes it.
    auto* canvas = new rt::gui::Canvas(&window);
    canvas->setGeometry(QRect(kPlace, kPicture));
    canvas->setBackgroundPicture(bytes);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Reads the window back from the screen, so the real paint into the backing store is tested.
    // The conversion gives both pictures the same format for the comparison.
    const QImage shown =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), window.size());
    QCOMPARE(shown.copy(QRect(kPlace, kPicture)), picture);
    // The pixel diagonally outside the canvas's top left corner, (23, 183), must still be the
    // window's own.
    QCOMPARE(shown.pixelColor(kPlace - QPoint(1, 1)), window.palette().window().color());
}

void TestCanvasControl::canvasTakesWhatItIsGivenAfterDecodeAhead_data() {
    QTest::addColumn<rt::Bytes>("ahead");
    QTest::addColumn<rt::Bytes>("given");
    QTest::addColumn<QColor>("shown");
    const rt::Bytes red = bmpBytes(QSize(4, 4), Qt::red);
    const rt::Bytes noPicture("\xFF\xD8 no picture", 14);
    // A second object with equal content, so a match cannot depend on passing the very same
    // object.
    QTest::newRow("the same bytes")
        << red << rt::Bytes(red.constData(), red.size()) << QColor(Qt::red);
    // If the canvas took the decoded picture without comparing the bytes, blue would show.
    QTest::newRow("other bytes") << bmpBytes(QSize(4, 4), Qt::blue) << red << QColor(Qt::red);
    QTest::newRow("no picture ahead") << noPicture << red << QColor(Qt::red);
    QTest::newRow("no picture given") << red << noPicture << rt::gui::buttonFaceColour();
}

// The decode on its own thread may end before or after the canvas asks: either way the canvas
// shows the bytes it was given.
void TestCanvasControl::canvasTakesWhatItIsGivenAfterDecodeAhead() {
    QFETCH(rt::Bytes, ahead);
    QFETCH(rt::Bytes, given);
    QFETCH(QColor, shown);
    // The rows reuse the same bytes, so a picture cached by an earlier row could otherwise answer
    // for this one.
    rt::pictures::clearCache();
    rt::gui::Canvas::decodeAhead(ahead);
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(4, 4);
    canvas.setBackgroundPicture(given);
    // The face colour in the table doubles as the sign that no picture is expected.
    QCOMPARE(bool(canvas.backgroundPicture()), shown != rt::gui::buttonFaceColour());
    const QImage image = testsupport::grabExact(canvas);
    QCOMPARE(image.pixelColor(0, 0), shown);
    QCOMPARE(image.pixelColor(3, 3), shown);
}

void TestCanvasControl::captionLabelDrawsNoBackground() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(40, 30);
    canvas.setBackgroundPicture(bmpBytes(QSize(40, 30), Qt::green));
    auto* caption = new rt::gui::TransparentLabel(&canvas);
    // Larger than the 40x30 canvas, so the label covers everything right of x = 6 and below y = 8.
    caption->setGeometry(6, 8, 386, 528);
    // The low byte is red here, which is why red pixels are counted below.
    caption->setTextColour(0x0000FF);
    caption->setText(rt::Text::fromUtf8("."));
    const QImage shown = testsupport::grabExact(canvas);
    int green = 0;
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            green += pixel == QColor(Qt::green);
            // Smoothed glyph edges mix with the green behind them, so red is recognised by
            // thresholds, not by equality.
            red += pixel.red() > 128 && pixel.green() < 128;
        }
    QVERIFY(red > 0);
    // More than 1080 of the 1200 pixels must stay green. A label that filled its background would
    // cover 34 * 22 = 748 of them and leave 452 at most.
    QVERIFY(green > shown.width() * shown.height() * 9 / 10);
}

void TestCanvasControl::captionLabelReportsLeftPresses() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(100, 100);
    auto* caption = new rt::gui::TransparentLabel(&canvas);
    caption->setGeometry(6, 8, 50, 50);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // The spy must exist before the first press, because it records only signals sent after its
    // creation.
    QSignalSpy presses(caption, &rt::gui::TransparentLabel::leftButtonPressed);
    QTest::mousePress(caption, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(caption, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(presses.count(), 0);
    // An empty caption still catches presses anywhere in its rectangle.
    QTest::mousePress(caption, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 45));
    QCOMPARE(presses.count(), 1);
    // The position is relative to the label; in the canvas's coordinates it would be (46, 53).
    QCOMPARE(presses.at(0).at(0).toPoint(), QPoint(40, 45));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(40, 45));
}

QTEST_MAIN(TestCanvasControl)
#include "test_canvas_control.moc"
