// The snapshot against the widgets' own painting, over sizes that take one band or many.
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "tests/support/file_checks.h"

#include "picture_fixtures.h"
#include "runtime/core/pictures/bmp_writer.h"
#include "runtime/gui/canvas_snapshot.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::differingPixels;

// Red changes every 3 columns, green every 2 rows and blue with each step either way, so a picture
// shifted by one pixel shows. Pixel (3, 2) is 1, 1, 5.
QImage pictureOfSize(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x / 3) & 0xFF, (y / 2) & 0xFF, (x + y) & 0xFF));
    return picture;
}

// Brings a saved file to the 32-bit format in which the tests build their own pictures.
QImage decoded(const rt::Bytes& file) {
    return QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Compares saved snapshots with what the widgets paint. Each test, and each data row, gets a new
// window from init and loses it in cleanup, so changes to the canvas or caption do not carry over.
// The accessors dereference the window unchecked and rely on init having succeeded; Qt Test does
// not run the test function when init fails.
class TestCanvasSnapshot : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { window_.reset(); }
    void sameAsWidgetsPaint_data();
    void sameAsWidgetsPaint();
    void otherChildrenAsTheyPaint();
    void transparentPictureShowsBackgroundColour();
    void fileInMemoryAndOnDiskAgree();
    void zeroMeansOwnSize();
    void otherSizeScalesWholeCanvas();
    void refusals_data();
    void refusals();

private:
    rt::gui::Canvas& canvas() { return *window_->画板1; }
    rt::gui::TransparentLabel& caption() { return *window_->透明标签1; }
    // As opening a picture of that size would leave the canvas.
    void openPictureOfSize(QSize size);

    std::unique_ptr<ui::MainWindow> window_;
};

void TestCanvasSnapshot::init() {
    window_ = testsupport::makeMainWindow();
    QVERIFY(window_);
}

void TestCanvasSnapshot::openPictureOfSize(QSize size) {
    // The picture is handed over as the bytes of an encoded BMP file, so these tests also depend
    // on the BMP writer.
    const auto file = rt::pictures::encodeBmp(pictureOfSize(size));
    QVERIFY(file.ok());
    canvas().setOuterWidth(size.width());
    canvas().setOuterHeight(size.height());
    canvas().setBackgroundPicture(file.value());
}

void TestCanvasSnapshot::sameAsWidgetsPaint_data() {
    QTest::addColumn<QSize>("canvasSize"); // empty: the layout's canvas and picture
    QTest::addColumn<QPoint>("captionAt");
    QTest::addColumn<int>("pointSize");
    // A point size of 0 leaves the caption's font as the layout set it.
    QTest::newRow("layout canvas, caption in place") << QSize() << QPoint(6, 8) << 0;
    // The negative position puts part of the caption outside the canvas, so it has to be clipped
    // just as the widgets clip it.
    QTest::newRow("401 x 300, caption off the left and top")
        << QSize(401, 300) << QPoint(-40, -5) << 20;
    QTest::newRow("401 x 300, caption off the right and bottom")
        << QSize(401, 300) << QPoint(250, 240) << 20;
    // 87 rows per band: the large glyphs cross band edges.
    QTest::newRow("6000 x 400, many bands") << QSize(6000, 400) << QPoint(5700, 30) << 48;
    QTest::newRow("1 x 1") << QSize(1, 1) << QPoint(0, 0) << 0;
}

void TestCanvasSnapshot::sameAsWidgetsPaint() {
    QFETCH(QSize, canvasSize);
    QFETCH(QPoint, captionAt);
    QFETCH(int, pointSize);
    if (!canvasSize.isEmpty())
        openPictureOfSize(canvasSize);
    // Placed after the picture is opened, so the position applies to the canvas at its final size.
    caption().move(captionAt);
    if (pointSize > 0) {
        caption().setFontMember(rt::gui::FontDescription::kBold, 1);
        caption().setFontMember(rt::gui::FontDescription::kSize, pointSize);
    }

    const auto snapshot = rt::gui::CanvasSnapshot::take(canvas(), 0, 0);
    QVERIFY(snapshot.ok());
    QCOMPARE(snapshot.value().size(), canvas().size());
    const auto file = snapshot.value().bmpFile();
    QVERIFY(file.ok());
    const QImage saved = decoded(file.value());
    const QImage shown = testsupport::grabExact(canvas());
    // No tolerance: a single differing pixel fails, including one at a band edge.
    QCOMPARE(differingPixels(saved, shown), 0);

    // The caption is in it where it lies on the canvas: without it the picture differs.
    if (canvas().width() > 1) {
        // Without this check, a caption that painted nothing in either image would go unnoticed.
        // The 1 x 1 canvas is left out of it.
        caption().hide();
        const QImage withoutCaption = testsupport::grabExact(canvas());
        QVERIFY(differingPixels(saved, withoutCaption) > 0);
    }
}

void TestCanvasSnapshot::otherChildrenAsTheyPaint() {
    openPictureOfSize(QSize(6000, 400));
    // Across the edge of the first two bands, and one hidden: hidden children are not shown.
    auto* shown = new QLabel(QStringLiteral("Tessivo"), &canvas());
    // Rows 60 to 119. At this canvas width a band has 87 rows, so the label is drawn partly in the
    // first band and partly in the second.
    shown->setGeometry(20, 60, 200, 60);
    shown->setAutoFillBackground(true);
    shown->setPalette(QPalette(Qt::cyan));
    shown->show();
    auto* hidden = new QLabel(QStringLiteral("hidden"), &canvas());
    hidden->setGeometry(300, 60, 200, 60);
    hidden->setAutoFillBackground(true);
    hidden->hide();
    const QImage saved =
        decoded(rt::gui::CanvasSnapshot::take(canvas(), 0, 0).value().bmpFile().value());
    QCOMPARE(differingPixels(saved, testsupport::grabExact(canvas())), 0);
    // Hiding the label must change the grab, which shows that it was really visible in the saved
    // picture.
    shown->hide();
    QVERIFY(differingPixels(saved, testsupport::grabExact(canvas())) > 0);
}

void TestCanvasSnapshot::transparentPictureShowsBackgroundColour() {
    // An icon whose left half is clear and whose right half is half see-through red.
    QImage icon(64, 48, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = icon.width() / 2; x < icon.width(); ++x)
            icon.setPixel(x, y, qRgba(255, 0, 0, 128));
    canvas().setOuterWidth(icon.width());
    canvas().setOuterHeight(icon.height());
    canvas().setBackgroundPicture(fixtures::icon({{icon, 0}}));
    caption().hide();

    const auto file = rt::gui::CanvasSnapshot::take(canvas(), 0, 0).value().bmpFile();
    QVERIFY(file.ok());
    const QImage saved = decoded(file.value());
    // The expected picture is built without the canvas: its background colour first, then the icon
    // blended over it. The left half stays plain background and the right half is about half red.
    QImage expected(icon.size(), QImage::Format_RGB32);
    expected.fill(canvas().backgroundColour());
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is compared.
    QPainter(&expected).drawImage(0, 0, icon);
    QCOMPARE(differingPixels(saved, expected), 0);
    QCOMPARE(differingPixels(saved, testsupport::grabExact(canvas())), 0);
}

void TestCanvasSnapshot::fileInMemoryAndOnDiskAgree() {
    // At 87 rows a band, 200 rows split into 87, 87 and 26.
    openPictureOfSize(QSize(6000, 200)); // three bands, the last one partial
    const auto snapshot = rt::gui::CanvasSnapshot::take(canvas(), 0, 0);
    QVERIFY(snapshot.ok());
    const auto inMemory = snapshot.value().bmpFile();
    QVERIFY(inMemory.ok());
    QTemporaryDir folder;
    // The name ends in .jpg, yet the contents must equal the BMP bytes: the extension does not
    // choose the format.
    const QString path = folder.filePath(QStringLiteral("s.jpg"));
    QVERIFY(snapshot.value().writeBmpFile(rt::Text::fromQString(path)).ok());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == inMemory.value());
}

void TestCanvasSnapshot::zeroMeansOwnSize() {
    // One side is 0 and the other is given, so this shows that a zero is replaced for its own side
    // alone. The layout's canvas is 400 x 268.
    const auto snapshot = rt::gui::CanvasSnapshot::take(canvas(), 0, 268);
    QVERIFY(snapshot.ok());
    QCOMPARE(snapshot.value().size(), QSize(400, 268));
    QCOMPARE(rt::gui::CanvasSnapshot::take(canvas(), 400, 0).value().size(), QSize(400, 268));
}

void TestCanvasSnapshot::otherSizeScalesWholeCanvas() {
    // Four quadrants of the picture must all reach the scaled file's corners.
    QImage quadrants(400, 268, QImage::Format_RGB32);
    // Red remains at the top left. The loop paints green at the top right, yellow at the bottom
    // left and blue at the bottom right.
    quadrants.fill(Qt::red);
    for (int y = 0; y < 268; ++y)
        for (int x = 0; x < 400; ++x)
            if (x >= 200 || y >= 134)
                quadrants.setPixel(x, y,
                                   x >= 200 ? (y >= 134 ? 0xFF0000FF : 0xFF00FF00) : 0xFFFFFF00);
    canvas().setBackgroundPicture(rt::pictures::encodeBmp(quadrants).value());
    caption().hide();
    // The width shrinks to a quarter while the height nearly doubles, so the proportions are not
    // kept. A crop, or a scale that kept them, would miss some of the corner colours.
    const auto snapshot = rt::gui::CanvasSnapshot::take(canvas(), 100, 500);
    QVERIFY(snapshot.ok());
    const QImage saved = decoded(snapshot.value().bmpFile().value());
    QCOMPARE(saved.size(), QSize(100, 500));
    // The seams now lie near column 50 and row 250, far from the corners, so smoothing there
    // cannot tint these pixels and exact colours can be expected.
    QCOMPARE(saved.pixel(0, 0), 0xFFFF0000u);
    QCOMPARE(saved.pixel(99, 0), 0xFF00FF00u);
    QCOMPARE(saved.pixel(0, 499), 0xFFFFFF00u);
    QCOMPARE(saved.pixel(99, 499), 0xFF0000FFu);
}

void TestCanvasSnapshot::refusals_data() {
    QTest::addColumn<QSize>("canvasSize");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<rt::Error>("error");
    QTest::newRow("negative width") << QSize() << QSize(-1, 10) << rt::Error::InvalidArgument;
    QTest::newRow("negative height") << QSize() << QSize(10, -1) << rt::Error::InvalidArgument;
    // Rows of 120000 bytes times 40000 make 4800000000 bytes, above the 4294967296 of 4 GiB.
    QTest::newRow("file past 4 GiB") << QSize() << QSize(40000, 40000) << rt::Error::TooLarge;
    QTest::newRow("nothing to scale") << QSize(0, 0) << QSize(10, 10) << rt::Error::Empty;
}

void TestCanvasSnapshot::refusals() {
    QFETCH(QSize, canvasSize);
    QFETCH(QSize, requested);
    QFETCH(rt::Error, error);
    // A default QSize is invalid and keeps the layout's canvas, while QSize(0, 0) is valid and
    // empties it. Testing isEmpty() here would treat both alike and lose the last row's case.
    if (canvasSize.isValid()) {
        canvas().setOuterWidth(canvasSize.width());
        canvas().setOuterHeight(canvasSize.height());
    }
    const auto snapshot =
        rt::gui::CanvasSnapshot::take(canvas(), requested.width(), requested.height());
    QVERIFY(!snapshot.ok());
    QCOMPARE(snapshot.error(), error);
}

// Widgets need a QApplication, which this macro creates when the test is built with Qt Widgets;
// the guiless variant would not do.
QTEST_MAIN(TestCanvasSnapshot)
#include "test_canvas_snapshot.moc"
