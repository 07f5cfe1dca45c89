// Pictures larger than the screen: the window stays on the screen with every control, and the
// picture scrolls under the tools, by the wheel, with the caption dragged and saved on it.
// Runs on an 800 x 600 offscreen screen (see CMakeLists.txt).
#include <QScreen>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "editing/picture_texts.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/bmp_writer.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/gui/viewport.h"
#include "tests/support/test_support.h"

namespace {

constexpr QSize kScreen(800, 600);
// Where the layout puts the canvas in the window.
constexpr QPoint kCanvasHome(24, 184);
// A notch of the wheel: the system's three lines of 20 pixels.
constexpr int kNotchPixels = 60;
// Scrolled as far as the picture goes.
constexpr QPoint kToTheEnd(-1, -1);

// Every pixel tells where it is, so any part shown or saved can be checked exactly.
QRgb placeColour(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8));
}

QImage placePicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, placeColour(x, y));
    return picture;
}

QString text(const rt::OptionalText& stored) {
    return rt::read(stored).toQString();
}

// The wheel over a point of the window, handed to the window as the window system hands it, so
// that it goes to the widget there and on to its parents.
void turnWheel(QWidget& window, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers) {
    QWindow* handle = window.windowHandle();
    QVERIFY(handle);
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // Only what comes from the window system goes on to the parents of the widget it reaches.
    // (sendEvent would mark it as the program's own), as QTest gives mouse events.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(handle, &event);
}

// What the window system shows of the window.
QImage shown(QWidget& window) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(window.windowHandle()->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestViewport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void limitedWindowKeepsEveryControlOnScreen_data();
    void limitedWindowKeepsEveryControlOnScreen();
    void wheelScrollsThePictureNotTheTools_data();
    void wheelScrollsThePictureNotTheTools();
    void barsScrollThePicture_data();
    void barsScrollThePicture();
    void pictureThatFitsPutsTheCanvasBack();
    void captionDraggedOnTheScrolledPictureIsSavedWhole();
    void wheelDuringADragKeepsTheCaptionUnderThePointer();

private:
    QString writePicture(QSize size) {
        const QString path = directory_.filePath(
            QStringLiteral("picture-%1x%2.bmp").arg(size.width()).arg(size.height()));
        const auto bmp = rt::pictures::encodeBmp(placePicture(size));
        if (!bmp || !rt::files::writeWhole(rt::Text::fromQString(path), bmp.value()))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }
    bool openThroughDialog(const QString& path) {
        const auto answered = testsupport::acceptNextFileDialog(path);
        QTest::mouseClick(window_->按钮1, Qt::LeftButton);
        return *answered;
    }
    rt::gui::Viewport* viewport() const { return window_->window->viewport(); }
    // Scrolls as far as the wheel goes in both directions.
    void wheelToTheEnd() {
        QWidget& window = *window_->window;
        const QPoint over = kCanvasHome + QPoint(5, 5);
        for (int turn = 0; turn < 200; ++turn) {
            turnWheel(window, over, QPoint(0, -120), Qt::NoModifier);
            turnWheel(window, over, QPoint(0, -120), Qt::ShiftModifier);
        }
    }

    QTemporaryDir directory_;
    std::unique_ptr<ui::MainWindow> window_;
};

void TestViewport::initTestCase() {
    QVERIFY(directory_.isValid());
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(QPoint(0, 0), kScreen));
}

void TestViewport::init() {
    editing::releaseStoredPictureTexts();
    rt::pictures::clearCache();
    window_ = testsupport::makeMainWindow();
    QVERIFY(window_);
    QVERIFY(QTest::qWaitForWindowExposed(window_->window.get()));
}

void TestViewport::cleanup() {
    window_.reset();
}

void TestViewport::limitedWindowKeepsEveryControlOnScreen_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("down");
    QTest::newRow("6000 x 4000") << QSize(6000, 4000) << kScreen << true << true << true;
    QTest::newRow("only too wide") << QSize(1000, 300) << QSize(800, 525) << true << true << false;
    QTest::newRow("only too high") << QSize(300, 1000) << QSize(474, 600) << true << false << true;
    // 776 wide fits beside nothing; the bar the height needs takes room from the width.
    QTest::newRow("one bar brings the other") << QSize(776, 420) << kScreen << true << true << true;
    QTest::newRow("limited, the canvas fits")
        << QSize(760, 400) << kScreen << false << false << false;
    QTest::newRow("fits the screen")
        << QSize(700, 350) << QSize(740, 575) << false << false << false;
}

void TestViewport::limitedWindowKeepsEveryControlOnScreen() {
    QFETCH(QSize, picture);
    QFETCH(QSize, windowSize);
    QFETCH(bool, scrolled);
    QFETCH(bool, across);
    QFETCH(bool, down);
    QVERIFY(openThroughDialog(writePicture(picture)));
    const ui::MainWindow& w = *window_;
    rt::gui::Window& window = *w.window;

    // What the program stored and shows keeps the picture's own size.
    QCOMPARE(text(editing::storedPictureTexts().heightText), QString::number(picture.height()));
    QCOMPARE(text(editing::storedPictureTexts().widthText), QString::number(picture.width()));
    QCOMPARE(w.编辑框5->text().toQString(), QString::number(picture.height()));
    QCOMPARE(w.编辑框4->text().toQString(), QString::number(picture.width()));
    QCOMPARE(w.画板1->size(), picture);

    QCOMPARE(window.frameGeometry().size(), windowSize);
    QCOMPARE(QSize(window.outerWidth(), window.outerHeight()), windowSize);
    QTRY_COMPARE(window.frameGeometry().topLeft(), rt::gui::Window::centredPosition(windowSize));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(screen.contains(window.frameGeometry()));
    // Every control the window shows lies whole on the screen.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisible() || control == w.画板1 || control->parentWidget() != &window)
            continue;
        const QRect place = control->geometry();
        if (!window.rect().contains(place))
            continue;
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        QVERIFY2(screen.contains(onScreen), qPrintable(control->objectName()));
    }
    QCOMPARE(viewport() != nullptr, scrolled);
    QCOMPARE(w.画板1->mapTo(&window, QPoint(0, 0)), kCanvasHome);
    if (!scrolled) {
        QCOMPARE(w.画板1->parentWidget(), &window);
        return;
    }
    QCOMPARE(viewport()->horizontalBar().isVisible(), across);
    QCOMPARE(viewport()->verticalBar().isVisible(), down);
    // The bars end at the window's edges, and what they leave the port is what they scroll.
    const QRect port = viewport()->shownPart();
    const QPoint corner =
        viewport()->mapTo(&window, QPoint(viewport()->width(), viewport()->height()));
    QCOMPARE(corner, QPoint(window.width(), window.height()));
    QCOMPARE(viewport()->horizontalBar().maximum(), picture.width() - port.width());
    QCOMPARE(viewport()->verticalBar().maximum(), picture.height() - port.height());
    // The caption keeps its place on the canvas.
    QCOMPARE(w.透明标签1->pos(), QPoint(6, 8));
}

void TestViewport::wheelScrollsThePictureNotTheTools_data() {
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("down") << QPoint(0, -120) << Qt::KeyboardModifiers() << 1
                          << QPoint(0, kNotchPixels);
    QTest::newRow("down twice") << QPoint(0, -120) << Qt::KeyboardModifiers() << 2
                                << QPoint(0, 2 * kNotchPixels);
    QTest::newRow("up at the top")
        << QPoint(0, 120) << Qt::KeyboardModifiers() << 1 << QPoint(0, 0);
    QTest::newRow("half notches add up")
        << QPoint(0, -60) << Qt::KeyboardModifiers() << 2 << QPoint(0, kNotchPixels);
    QTest::newRow("shift: across") << QPoint(0, -120) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                   << 1 << QPoint(kNotchPixels, 0);
    QTest::newRow("horizontal wheel")
        << QPoint(-120, 0) << Qt::KeyboardModifiers() << 1 << QPoint(kNotchPixels, 0);
    // Both ways at once, to the end: the picture's last pixel at the port's last one.
    QTest::newRow("as far as there is")
        << QPoint(-120, -120) << Qt::KeyboardModifiers() << 100 << kToTheEnd;
}

void TestViewport::wheelScrollsThePictureNotTheTools() {
    QFETCH(QPoint, angle);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, turns);
    QFETCH(QPoint, offset);
    QVERIFY(openThroughDialog(writePicture(QSize(2000, 1500))));
    rt::gui::Window& window = *window_->window;
    QVERIFY(viewport());
    const QRect tools(0, 0, window.width(), kCanvasHome.y());
    QTRY_COMPARE(shown(window).pixel(kCanvasHome), placeColour(0, 0));
    const QImage before = shown(window).copy(tools);

    // Over the caption and over the canvas beside it.
    const QPoint overCaption = kCanvasHome + QPoint(20, 20);
    const QPoint overCanvas = kCanvasHome + QPoint(500, 300);
    for (int turn = 0; turn < turns; ++turn)
        turnWheel(window, turn % 2 ? overCanvas : overCaption, angle, modifiers);
    if (offset == kToTheEnd)
        offset = QPoint(2000, 1500) -
                 QPoint(viewport()->shownPart().width(), viewport()->shownPart().height());
    QCOMPARE(viewport()->offset(), offset);

    // The port shows the picture from the offset on; the tools above stay as they were.
    const QRect port = viewport()->shownPart();
    QCOMPARE(port.topLeft(), offset);
    const QPoint last = kCanvasHome + QPoint(port.width() - 1, port.height() - 1);
    QTRY_COMPARE(shown(window).pixel(kCanvasHome), placeColour(offset.x(), offset.y()));
    QTRY_COMPARE(shown(window).pixel(last), placeColour(port.right(), port.bottom()));
    const QImage after = shown(window);
    QCOMPARE(after.pixel(kCanvasHome + QPoint(333, 222)),
             placeColour(offset.x() + 333, offset.y() + 222));
    QCOMPARE(after.copy(tools), before);
    QCOMPARE(window_->透明标签1->pos(), QPoint(6, 8));
}

// A click on a bar's track beyond its slider scrolls a page: the port's extent that way.
void TestViewport::barsScrollThePicture_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("down") << Qt::Vertical;
    QTest::newRow("across") << Qt::Horizontal;
}

void TestViewport::barsScrollThePicture() {
    QFETCH(Qt::Orientation, orientation);
    QVERIFY(openThroughDialog(writePicture(QSize(3000, 2000))));
    QVERIFY(viewport());
    const bool down = orientation == Qt::Vertical;
    QScrollBar* found = nullptr;
    for (QScrollBar* candidate : viewport()->findChildren<QScrollBar*>())
        if (candidate->orientation() == orientation)
            found = candidate;
    QVERIFY(found && found->isVisible());
    QScrollBar& bar = *found;
    const QSize port = viewport()->shownPart().size();
    const QPoint nearTheEnd = down ? QPoint(bar.width() / 2, bar.height() - 30)
                                   : QPoint(bar.width() - 30, bar.height() / 2);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, nearTheEnd);
    const QPoint page = down ? QPoint(0, port.height()) : QPoint(port.width(), 0);
    QCOMPARE(viewport()->offset(), page);
    QCOMPARE(window_->画板1->mapTo(window_->window.get(), QPoint(0, 0)), kCanvasHome - page);
    QTRY_COMPARE(shown(*window_->window).pixel(kCanvasHome), placeColour(page.x(), page.y()));
}

void TestViewport::pictureThatFitsPutsTheCanvasBack() {
    rt::gui::Window& window = *window_->window;
    const QObjectList stacking = window.children();
    QVERIFY(openThroughDialog(writePicture(QSize(1500, 1000))));
    QVERIFY(viewport());
    turnWheel(window, kCanvasHome + QPoint(5, 5), QPoint(0, -120), Qt::NoModifier);
    QVERIFY(openThroughDialog(writePicture(QSize(300, 200))));
    QVERIFY(!viewport());
    QCOMPARE(window_->画板1->parentWidget(), &window);
    QCOMPARE(window_->画板1->pos(), kCanvasHome);
    QVERIFY(window_->画板1->isVisible());
    QVERIFY(!window.isLimited());
    // In its own place among the controls again, and nothing else is left behind.
    QCOMPARE(window.children(), stacking);
    QTRY_COMPARE(shown(window).pixel(kCanvasHome), placeColour(0, 0));
}

// Scrolled to the lower right, the caption dragged there and saved: the file is the whole
// picture, the parts never shown included, with the caption where it was dropped.
void TestViewport::captionDraggedOnTheScrolledPictureIsSavedWhole() {
    constexpr QSize kPicture(1200, 800);
    // Where the caption is to end up: its text in the picture's lower right corner.
    constexpr QPoint kDropped(900, 715);
    QVERIFY(openThroughDialog(writePicture(kPicture)));
    QVERIFY(viewport());
    rt::gui::TransparentLabel* caption = window_->透明标签1;

    // First as far as the view at the top-left allows, then from the lower right view on.
    testsupport::dragCaption(caption, {200, 60}, {700, 380});
    QCOMPARE(caption->pos(), QPoint(506, 328));
    wheelToTheEnd();
    const QRect view = viewport()->shownPart();
    QCOMPARE(view.bottomRight(), QPoint(kPicture.width() - 1, kPicture.height() - 1));
    const QRect grabbable = caption->geometry().intersected(view);
    QVERIFY(!grabbable.isEmpty());
    const QPoint from = grabbable.topLeft() + QPoint(10, 5);
    const QPoint to = kDropped + (from - caption->pos());
    QVERIFY2(view.contains(to), "the drop point lies in the view");
    testsupport::dragCaption(caption, from, to);
    QCOMPARE(caption->pos(), kDropped);

    const QString path = directory_.filePath(QStringLiteral("saved.jpg"));
    const auto answered = testsupport::acceptNextFileDialog(path);
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    QVERIFY(*answered);
    const QImage saved =
        QImage::fromData(rt::files::readWhole(rt::Text::fromQString(path)).valueOr({}), "BMP")
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), kPicture);
    const QRect captionArea = caption->geometry();
    int captionPixels = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const bool same = saved.pixel(x, y) == placeColour(x, y);
            if (!captionArea.contains(x, y) && !same)
                QFAIL(qPrintable(
                    QStringLiteral("pixel %1, %2 away from the caption differs").arg(x).arg(y)));
            captionPixels += same ? 0 : 1;
        }
    }
    QVERIFY2(captionPixels > 100, qPrintable(QString::number(captionPixels)));
}

void TestViewport::wheelDuringADragKeepsTheCaptionUnderThePointer() {
    QVERIFY(openThroughDialog(writePicture(QSize(1500, 1000))));
    QVERIFY(viewport());
    rt::gui::Window& window = *window_->window;
    rt::gui::TransparentLabel* caption = window_->透明标签1;
    // Grabbed 50, 40 inside, moved to 300, 200 of the window, which it then stays over.
    const QPoint grabbed(50, 40);
    const QPoint pointer(300, 200);
    QPoint whileHeld;
    QTimer::singleShot(0, caption, [&] {
        QTest::mouseMove(caption, caption->mapFrom(&window, pointer));
        turnWheel(window, pointer, QPoint(0, -120), Qt::NoModifier);
        QCoreApplication::processEvents();
        whileHeld = caption->pos();
        QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFrom(&window, pointer));
    });
    QTest::mousePress(caption, Qt::LeftButton, {}, grabbed);
    QCOMPARE(viewport()->offset(), QPoint(0, kNotchPixels));
    const QPoint underPointer = pointer - kCanvasHome + viewport()->offset() - grabbed;
    QCOMPARE(whileHeld, underPointer);
    QCOMPARE(caption->pos(), underPointer);
}

QTEST_MAIN(TestViewport)
#include "test_viewport.moc"
