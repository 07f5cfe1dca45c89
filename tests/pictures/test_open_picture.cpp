// Opening through the real main window offscreen: the dialog answered, the texts, the canvas,
// the window's size rule and its place.
#include <csignal>

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "editing/handlers.h"
#include "editing/picture_texts.h"
#include "picture_fixtures.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/platform/platform.h"
#include "tests/support/test_support.h"

namespace {

// The smallest window the size rule gives: 474 wide and 500 high. A file that shows no picture
// ends here, and so does any picture too small to push either side up, such as the 9 x 7 bitmap
// below.
constexpr QSize kFailureWindowSize(474, 500);

QString text(const rt::OptionalText& stored) {
    return rt::read(stored).toQString();
}

// Runs the event loop until the window has had an update request of ours. Whatever was pending
// before it has arrived by then: posted events, the window system's events and the window's own
// update request, with which ours is merged. With nothing to repaint it paints nothing.
bool settled(QWindow* window) {
    // A filter local to this call. It returns false, so the window still handles its update
    // request and repaints as it would without the filter.
    class UpdateSeen : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* event) override {
            // Once set, the flag stays set: a later event of another type must not clear it before
            // the wait looks again.
            seen = seen || event->type() == QEvent::UpdateRequest;
            return false;
        }
        bool seen = false;
    } update;
    // The filter goes in before the request, so that the update event cannot pass unseen.
    window->installEventFilter(&update);
    window->requestUpdate();
    // Gives up at qWaitFor's default timeout. The false result then reaches the caller's QVERIFY
    // instead of hanging the test.
    const bool arrived = QTest::qWaitFor([&update] { return update.seen; });
    // The filter lives on this stack frame, so it comes off the window before the frame ends,
    // whether or not the event arrived.
    window->removeEventFilter(&update);
    return arrived;
}

} // namespace

// Each test starts from a new window and ends by looking at three places that must agree: the
// stored texts, the controls and the window itself. Files come from writeJpeg or writeFile, go in
// through openThroughDialog, dropFiles or a direct call of pictureDropped, and verifyShown
// compares the outcome. The folder of test files is shared by all tests and rows, so a file
// written again under the same name replaces the earlier one.
class TestOpenPicture : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and each data row. The stored texts and the
    // picture cache live outside the window, so they are reset here as well; otherwise a row could
    // see what the row before it left behind.
    void init() {
        editing::releaseStoredPictureTexts();
        rt::pictures::clearCache();
        window_ = testsupport::makeMainWindow();
        // When this fails, QtTest does not run the test function, so the tests may use window_
        // without checking it.
        QVERIFY(window_);
    }
    // Destroys the window after each row, so that no two main windows exist at once.
    void cleanup() { window_.reset(); }

    void sizeRule_data();
    void sizeRule();
    void namesOfAnyCharacters_data();
    void namesOfAnyCharacters();
    void fileThatIsNoPicture_data();
    void fileThatIsNoPicture();
    void twoBitBmpShowsItsPicture();
    void bmpRunLengthGapsShowTheBackgroundColour();
    void cancelAfterAnOpenChangesNothing();
    void secondOpenReplacesTheTexts();
    void oneDecodePerOpen();
    void transparentPartsShowTheBackgroundColour();
    void maskedIconPartsShowTheBackgroundColour_data();
    void maskedIconPartsShowTheBackgroundColour();
    void oddlyLaidOutPicturesShowOnTheCanvas_data();
    void oddlyLaidOutPicturesShowOnTheCanvas();
    void grownWindowPaintsThePictureOnce();
    void grownWindowShowsTheWholeWindow_data();
    void grownWindowShowsTheWholeWindow();
    void dialogOffersEveryFileFromTheLastOne();
    void droppedFileOpensAsIfChosen_data();
    void droppedFileOpensAsIfChosen();
    void dropWithoutAFileIsRefused();
    void busyCursorWhileALargePictureOpens_data();
    void busyCursorWhileALargePictureOpens();
    void photoOnItsSideOpensUpright_data();
    void photoOnItsSideOpensUpright();
    void openStoppedByTheEndChangesNothing();

private:
    // Writes a baseline JPEG of four coloured quadrants, which lets a test tell by one pixel which
    // corner it sees. The colours are only near their exact values after the lossy coding, so
    // tests compare them with a tolerance. A failed write gives a warning, and the path is
    // returned all the same.
    QString writeJpeg(const QString& name, QSize size) {
        QString path = directory_.filePath(name);
        const QByteArray bytes = fixtures::jpeg(fixtures::quadrants(size.width(), size.height()),
                                                fixtures::JpegKind::Baseline, 80);
        if (!rt::files::writeWhole(rt::Text::fromQString(path), bytes))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }
    // Writes the bytes as they are, whatever the name says, so that a test can give a file an
    // ending that does not match its content. The file is closed by its destructor on return,
    // which flushes the bytes before the caller opens the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QString path = directory_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
    // Clicks 按钮1 with the next file dialog answered; false when no dialog came.
    bool openThroughDialog(const QString& path) {
        // The answer is set up before the click, because the click is handled, dialog included,
        // before mouseClick returns. For the same reason the flag can be read straight afterwards.
        const auto answered = testsupport::acceptNextFileDialog(path);
        QTest::mouseClick(window_->按钮1, Qt::LeftButton);
        return *answered;
    }
    // Drags the files over the canvas and drops them there, as the window system hands a drop to
    // the widget under the pointer; then lets the event loop run the open. False when the
    // window refused the drag or the drop.
    bool dropFiles(const QList<QUrl>& urls) {
        // The mime data is only pointed to by both events, so it stays on this frame until the
        // event loop has run.
        QMimeData data;
        data.setUrls(urls);
        QWidget* under = window_->画板1;
        // The middle of the canvas in its own coordinates, for example (250, 150) on a canvas of
        // 500 x 300.
        const QPointF at(under->width() / 2.0, under->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // The drag enter must come before the drop: QApplication remembers the widget that
        // accepted it and delivers the drop there. Drop events start out ignored, so isAccepted()
        // is true only if a handler took this one.
        QApplication::sendEvent(under, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &drop);
        if (!drop.isAccepted())
            return false;
        // Accepting the drop does not yet show the picture. Without this turn of the event loop
        // the caller would compare the state from before the open.
        QCoreApplication::processEvents();
        return true;
    }
    // Compares everything an open sets, apart from the file name and the pixels, with the
    // picture's size and the expected window size. QCOMPARE returns from this helper only: after a
    // failure here the calling test goes on, so it must still check a picture pointer before using
    // it.
    void verifyShown(QSize picture, QSize windowSize) {
        const ui::MainWindow& w = *window_;
        QCOMPARE(text(editing::storedPictureTexts().heightText), QString::number(picture.height()));
        QCOMPARE(text(editing::storedPictureTexts().widthText), QString::number(picture.width()));
        QCOMPARE(w.画板1->size(), picture);
        // 编辑框5 holds the height and 编辑框4 the width, so pictures with unequal sides show up a swap
        // of the two.
        QCOMPARE(w.编辑框5->text().toQString(), QString::number(picture.height()));
        QCOMPARE(w.编辑框4->text().toQString(), QString::number(picture.width()));
        // The size is read in two ways, from the window's own outer size and from Qt's frame
        // geometry, which must agree. Both include the frame.
        QCOMPARE(QSize(w.window->outerWidth(), w.window->outerHeight()), windowSize);
        QCOMPARE(w.window->frameGeometry().size(), windowSize);
        // The window is centred anew for its new size. An open that resized it but left it in its
        // old place would fail here.
        QCOMPARE(w.window->frameGeometry().topLeft(), rt::gui::Window::centredPosition(windowSize));
    }

    // Declared before window_, so the window is destroyed first and the folder with its files
    // outlives it.
    QTemporaryDir directory_;
    std::unique_ptr<ui::MainWindow> window_;
};

// The rows pin down both cuts of the rule. The width is 474 for pictures narrower than 474 and the
// picture's width plus 40 from there on; the height is 500 for pictures lower than 280 and the
// picture's height plus 225 from there on. So 800 x 600 gives 840 x 825.
void TestOpenPicture::sizeRule_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("400 x 268") << QSize(400, 268) << QSize(474, 500);
    QTest::newRow("800 x 600") << QSize(800, 600) << QSize(840, 825);
    // This row and the next fix the cut at 280. At 279 the sum would be 504, yet the window stays
    // at 500; at 280 the sum of 505 applies. A plain maximum of 500 and the sum would fail the
    // first of them.
    QTest::newRow("height 279") << QSize(500, 279) << QSize(540, 500);
    QTest::newRow("height 280") << QSize(500, 280) << QSize(540, 505);
    // 275 + 225 is exactly 500, so the fixed height and the sum agree here.
    QTest::newRow("height 275 still below") << QSize(500, 275) << QSize(540, 500);
    // The same jump for the width: 473 stays at 474 although 473 + 40 is 513, and 474 goes to 514.
    QTest::newRow("width 473") << QSize(473, 300) << QSize(474, 525);
    QTest::newRow("width 474") << QSize(474, 300) << QSize(514, 525);
    // 434 + 40 is exactly 474, the width's counterpart of the row with height 275.
    QTest::newRow("width 434 still below") << QSize(434, 300) << QSize(474, 525);
}

void TestOpenPicture::sizeRule() {
    QFETCH(QSize, picture);
    QFETCH(QSize, windowSize);
    const QString path = writeJpeg(QStringLiteral("picture.jpg"), picture);
    QVERIFY(openThroughDialog(path));
    QCOMPARE(text(editing::storedPictureTexts().fileName), QDir::toNativeSeparators(path));
    verifyShown(picture, windowSize);
    // The canvas shows the picture itself, at its own size.
    const rt::pictures::Picture& shown = window_->画板1->backgroundPicture();
    // The canvas may hold no picture, so the pointer is checked before the lines below follow it.
    QVERIFY(shown);
    QCOMPARE(shown->size(), picture);
    // Three quarters across and one quarter down is the middle of the green top right quadrant;
    // for 400 x 268 that is (300, 67). The wide bounds leave room for JPEG losses.
    const QColor topRight = shown->pixelColor(3 * picture.width() / 4, picture.height() / 4);
    QVERIFY(topRight.green() > 200 && topRight.red() < 60);
}

void TestOpenPicture::namesOfAnyCharacters_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("chinese") << QStringLiteral("风景照片.jpg");
    QTest::newRow("outside gbk") << QStringLiteral("旅行😀.jpg");
    // The content decides, not the ending: a JPEG under a text file's name must open like any
    // other.
    QTest::newRow("jpeg named txt") << QStringLiteral("photo.txt");
}

void TestOpenPicture::namesOfAnyCharacters() {
    QFETCH(QString, name);
    const QString path = writeJpeg(name, QSize(320, 290));
    QVERIFY(openThroughDialog(path));
    QCOMPARE(text(editing::storedPictureTexts().fileName), QDir::toNativeSeparators(path));
    // The width 320 is under 474 and gives 474; the height is 290 + 225 = 515.
    verifyShown(QSize(320, 290), QSize(474, 515));
}

void TestOpenPicture::fileThatIsNoPicture_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text named jpg") << QByteArray("not a picture at all\n");
    QTest::newRow("empty") << QByteArray();
    // The length is passed because the content holds a zero byte, at which a plain C string would
    // end.
    QTest::newRow("five bytes of jpeg") << QByteArray("\xFF\xD8\xFF\xE0\x00", 5);
    // Laid out like a GIF with a 1 x 1 screen, but its signature is neither GIF87a nor GIF89a. The
    // 14 bytes are 6 of signature, 7 of screen description and the closing semicolon.
    QTest::newRow("gif88a") << QByteArray("GIF88a\x01\x00\x01\x00\x00\x00\x00;", 14);
}

void TestOpenPicture::fileThatIsNoPicture() {
    QFETCH(QByteArray, content);
    // A picture first, so that every value has something to change from.
    QVERIFY(openThroughDialog(writeJpeg(QStringLiteral("before.jpg"), QSize(600, 400))));
    const QString path = writeFile(QStringLiteral("broken.jpg"), content);
    QVERIFY(openThroughDialog(path));
    // The open still counts as the latest one: its file name is stored although nothing could be
    // shown.
    QCOMPARE(text(editing::storedPictureTexts().fileName), QDir::toNativeSeparators(path));
    // Both size texts become 0, and the window shrinks from the 640 x 625 of the first picture to
    // the smallest size.
    verifyShown(QSize(0, 0), kFailureWindowSize);
    // The earlier picture must be gone from the canvas, not merely hidden by the canvas's size of
    // 0 x 0.
    QVERIFY(!window_->画板1->backgroundPicture());
}

// Qt's reader refuses 2 bits a pixel; ours shows it, with the size the queries gave.
void TestOpenPicture::twoBitBmpShowsItsPicture() {
    QVERIFY(openThroughDialog(writeFile(QStringLiteral("two-bit.bmp"), fixtures::bmp2Bit(9, 7))));
    verifyShown(QSize(9, 7), kFailureWindowSize);
    const rt::pictures::Picture& shown = window_->画板1->backgroundPicture();
    QVERIFY(shown);
    // Each byte 0x1B holds the indices 0, 1, 2, 3; entry i is i × 0x555555.
    QCOMPARE(shown->pixel(0, 0), 0xFF000000u);
    QCOMPARE(shown->pixel(1, 0), 0xFF555555u);
    // Row 6 is the last of the 7 rows. Checking it as well as the first shows that each row starts
    // at its own padded place in the file.
    QCOMPARE(shown->pixel(2, 6), 0xFFAAAAAAu);
    QCOMPARE(shown->pixel(3, 6), 0xFFFFFFFFu);
}

// The run-length data reads: 01 00 is one pixel of index 0 at the bottom left; 00 02 02 01 moves 2
// right and 1 up, from column 1 to column 3 of the top row; 01 01 is one pixel of index 1; 00 01
// ends the bitmap. The other six of the 4 x 2 pixels are never written and must show the canvas's
// colour.
void TestOpenPicture::bmpRunLengthGapsShowTheBackgroundColour() {
    // Bottom row: one pixel, then a jump to the top row's last pixel.
    const QByteArray content = fixtures::bmp({.bits = 8,
                                              .compression = 1,
                                              .palette = {0xFF0000FF, 0xFF00FF00},
                                              .runLength = QByteArray("\x01\x00\x00\x02\x02\x01"
                                                                      "\x01\x01\x00\x01",
                                                                      10)});
    QVERIFY(openThroughDialog(writeFile(QStringLiteral("gaps.bmp"), content)));
    const rt::gui::Canvas& canvas = *window_->画板1;
    QCOMPARE(canvas.size(), QSize(4, 2));
    QImage shown(canvas.size(), QImage::Format_RGB32);
    // Magenta is neither a palette colour nor one the checks expect, so a pixel the canvas leaves
    // unpainted gives itself away.
    shown.fill(0xFFFF00FF);
    QPainter painter(&shown);
    canvas.render(painter, canvas.rect());
    // Painting must be over before the pixels are read, since the painter may still be at work on
    // the image until then.
    painter.end();
    const QRgb background = canvas.backgroundColour().rgb();
    // Unwritten pixels are checked in both rows: (0, 0) lies before the jump's target and (1, 1)
    // just after the first pixel.
    QCOMPARE(shown.pixel(0, 0), background);
    QCOMPARE(shown.pixel(3, 0), 0xFF00FF00u);
    QCOMPARE(shown.pixel(0, 1), 0xFF0000FFu);
    QCOMPARE(shown.pixel(1, 1), background);
}

void TestOpenPicture::cancelAfterAnOpenChangesNothing() {
    const QString path = writeJpeg(QStringLiteral("kept.jpg"), QSize(500, 300));
    QVERIFY(openThroughDialog(path));
    // A copy of the shared pointer, not a reference into the canvas. It keeps the picture alive,
    // so a picture decoded anew could not turn up at the same address and pass for the old one.
    const rt::pictures::Picture before = window_->画板1->backgroundPicture();
    const QPoint place = window_->window->frameGeometry().topLeft();

    const testsupport::Answered answered = testsupport::cancelNextFileDialog();
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
    QVERIFY(*answered);

    QCOMPARE(text(editing::storedPictureTexts().fileName), QDir::toNativeSeparators(path));
    verifyShown(QSize(500, 300), QSize(540, 525));
    // Compares the pointers, not the pixels: a cancelled dialog must leave the very same picture
    // in place, not an equal one decoded again.
    QCOMPARE(window_->画板1->backgroundPicture(), before);
    QCOMPARE(window_->window->frameGeometry().topLeft(), place);
    // The dialog keeps the last confirmed path for next time.
    QCOMPARE(window_->通用对话框1->fileName().toQString(), QDir::toNativeSeparators(path));
}

// The second picture is smaller on both sides, so the window has to shrink from 840 x 825 to 520 x
// 545, not only grow.
void TestOpenPicture::secondOpenReplacesTheTexts() {
    QVERIFY(openThroughDialog(writeJpeg(QStringLiteral("first.jpg"), QSize(800, 600))));
    const QString second = writeJpeg(QStringLiteral("second.jpg"), QSize(480, 320));
    QVERIFY(openThroughDialog(second));
    QCOMPARE(text(editing::storedPictureTexts().fileName), QDir::toNativeSeparators(second));
    verifyShown(QSize(480, 320), QSize(520, 545));
    QCOMPARE(window_->画板1->backgroundPicture()->size(), QSize(480, 320));
}

void TestOpenPicture::oneDecodePerOpen() {
    const QString path = writeJpeg(QStringLiteral("once.jpg"), QSize(640, 480));
    // The test works with differences from this point, so it does not depend on what the counters
    // stood at before.
    const rt::pictures::CacheCounts before = rt::pictures::cacheCounts();
    QVERIFY(openThroughDialog(path));
    // The texts, the canvas's size and its picture all come from a single decode. A second one for
    // the size alone would make this 2.
    QCOMPARE(rt::pictures::cacheCounts().decodes - before.decodes, 1);
    // The same file opened again is still the same picture.
    QVERIFY(openThroughDialog(path));
    // Still 1 in total: opening the unchanged file again adds no decode.
    QCOMPARE(rt::pictures::cacheCounts().decodes - before.decodes, 1);
    verifyShown(QSize(640, 480), QSize(680, 705));
}

namespace {

// Every region the canvas is asked to paint.
class CanvasPaints : public QObject {
public:
    // The filter sees the event before the canvas does and returns false, so the canvas still
    // paints. The cast holds because events of type Paint are QPaintEvents.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    QList<QRegion> regions;
};

} // namespace

void TestOpenPicture::grownWindowPaintsThePictureOnce() {
    constexpr QSize kPicture(1600, 1200);
    const QString path = writeJpeg(QStringLiteral("big.jpg"), kPicture);
    CanvasPaints paints;
    // Installed before the open, so that a paint during the open is counted too.
    window_->画板1->installEventFilter(&paints);
    QVERIFY(openThroughDialog(path));
    // Waits for the first paint; settled() below then lets any further paint arrive. Counting
    // without that second wait could miss an extra paint that was still queued.
    QTRY_VERIFY(!paints.regions.isEmpty());
    QVERIFY(settled(window_->window->windowHandle()));
    // The window's growth, the canvas's new size and its picture are one paint of the picture.
    QCOMPARE(paints.regions.size(), 1);
    // The one paint must cover the whole canvas from its origin. A smaller region would mean that
    // part of the picture was left for a later paint.
    QCOMPARE(paints.regions.front(), QRegion(QRect(QPoint(0, 0), kPicture)));
}

namespace {

// The backing store's size at each paint of the canvas.
class CanvasPaintMoments : public QObject {
public:
    // The window is only watched, not owned, and must outlive this filter.
    explicit CanvasPaintMoments(QWidget* window) : window_(window) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            stores.append(window_->backingStore()->size());
        return false;
    }
    QList<QSize> stores;

private:
    QWidget* window_;
};

// Every size and place the window system reports back for the window.
class ReportedGeometry : public QObject {
public:
    // Watches the QWindow and not the widget, because a widget gets its own resize and move events
    // as well, which do not come from the window system.
    explicit ReportedGeometry(QWindow* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent*>(event)->size());
        else if (event->type() == QEvent::Move)
            places.append(static_cast<QMoveEvent*>(event)->pos());
        return false;
    }
    QList<QSize> sizes;
    QList<QPoint> places;
};

} // namespace

// The window system ends with the grown window's size and place, the picture is painted once,
// into a backing store of that size, and what the window system shows is the whole window with
// the picture in it.
void TestOpenPicture::grownWindowShowsTheWholeWindow_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("insideScreen");
    // The size rule gives 700 + 40 = 740 and 560 + 225 = 785.
    QTest::newRow("700 x 560") << QSize(700, 560) << QSize(740, 785) << true;
    // A backing store of many megabytes, whose pages are prepared while the canvas paints.
    QTest::newRow("2300 x 1900") << QSize(2300, 1900) << QSize(2340, 2125) << true;
}

void TestOpenPicture::grownWindowShowsTheWholeWindow() {
    QFETCH(QSize, picture);
    QFETCH(QSize, windowSize);
    QFETCH(bool, insideScreen);
    const QSize kPicture = picture;
    const QSize kWindow = windowSize;
    const QString path = writeJpeg(QStringLiteral("grown.jpg"), kPicture);
    rt::gui::Window& window = *window_->window;
    QWindow* handle = window.windowHandle();
    QVERIFY(handle);
    // The window must be on screen and its first paint done before the filters go in; otherwise
    // the opening paint and the first reported geometry would be counted as part of the growth.
    QTRY_VERIFY(handle->isExposed());
    QVERIFY(settled(handle));
    CanvasPaintMoments paints(&window);
    window_->画板1->installEventFilter(&paints);
    ReportedGeometry reported(handle);

    QVERIFY(openThroughDialog(path));
    // The widget's own size is already right when the open returns. What the window system makes
    // of it may come later and is waited for below.
    QCOMPARE(window.frameGeometry().size(), kWindow);
    // The geometry without the frame, which is what the QWindow, the backing store and the screen
    // grab are measured against.
    const QRect target = window.geometry();

    QTRY_COMPARE(handle->geometry().size(), target.size());
    QVERIFY(settled(handle));
    // Compares the whole list, which checks two things at once: there was exactly one paint, and
    // the backing store already had its final size.
    QCOMPARE(paints.stores, QList<QSize>{target.size()});
    QVERIFY(!reported.sizes.isEmpty());
    // Only the last report counts, since the window system may report other sizes on the way.
    QCOMPARE(reported.sizes.last(), target.size());
    if (insideScreen) {
        QCOMPARE(handle->geometry(), target);
        QVERIFY(!reported.places.isEmpty());
        QCOMPARE(reported.places.last(), target.topLeft());
    }
    // What the window system shows: the whole window, with the picture in it.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(handle->winId()).toImage();
    // The grabbed image counts device pixels and the target logical ones, so they are equal at a
    // device pixel ratio of 1.
    QCOMPARE(shown.size(), target.size());
    // The canvas's origin in window coordinates, which are also the grabbed image's coordinates.
    const QPoint canvas = window_->画板1->mapTo(&window, QPoint(0, 0));
    // The middle of the green quadrant again, shifted by the canvas's place: (525, 140) within a
    // 700 x 560 picture.
    const QColor topRight =
        shown.pixelColor(canvas + QPoint(3 * kPicture.width() / 4, kPicture.height() / 4));
    QVERIFY2(topRight.green() > 200 && topRight.red() < 60, qPrintable(topRight.name()));
    // Renders the widgets afresh as the reference for what the screen shows. The formats are made
    // equal because QImages of different formats do not compare equal.
    const QImage drawn = window.grab().toImage().convertToFormat(shown.format());
    const QPoint corner(shown.width() - 1, shown.height() - 1);
    // The last pixel at the bottom right lies in the newly gained area, so it shows whether the
    // growth reached the screen in full.
    QCOMPARE(shown.pixelColor(corner), drawn.pixelColor(corner));
    // Every control above the canvas as the widgets draw it.
    const QRect above(0, 0, shown.width(), canvas.y());
    QCOMPARE(shown.copy(above), drawn.copy(above));
}

void TestOpenPicture::transparentPartsShowTheBackgroundColour() {
    // An icon whose left half is fully transparent.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(0xFF0000FF);
    // Columns 0 to 15 get alpha 0 but keep a red colour. A canvas that ignored the alpha would
    // show red there instead of its background.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            picture.setPixel(x, y, 0x00FF0000);
    QVERIFY(
        openThroughDialog(writeFile(QStringLiteral("half.ico"), fixtures::icon({{picture, 0}}))));
    const rt::gui::Canvas& canvas = *window_->画板1;
    QCOMPARE(canvas.size(), picture.size());

    // Whatever was there before, such as the last picture shown, must not show through.
    QImage shown(canvas.size(), QImage::Format_RGB32);
    shown.fill(0xFFFF00FF);
    QPainter painter(&shown);
    canvas.render(painter, canvas.rect());
    painter.end();
    // (4, 4) lies in the transparent half and (28, 4) in the opaque one.
    QCOMPARE(shown.pixel(4, 4), canvas.backgroundColour().rgb());
    QCOMPARE(shown.pixel(28, 4), 0xFF0000FFu);
}

void TestOpenPicture::maskedIconPartsShowTheBackgroundColour_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("zeroAlpha");
    QTest::newRow("24 bits") << 24 << false;
    QTest::newRow("32 bits, no alpha") << 32 << true;
    QTest::newRow("8 bits") << 8 << false;
}

void TestOpenPicture::maskedIconPartsShowTheBackgroundColour() {
    QFETCH(int, bits);
    QFETCH(bool, zeroAlpha);
    // A bitmap icon whose AND mask covers its left half.
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(0xFF0000FF);
    // Columns 0 to 15 are cleared and 16 to 31 stay blue, so the edge of the mask falls between
    // columns 15 and 16.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            picture.setPixel(x, y, 0x00000000);
    const QByteArray icon = fixtures::icon({{picture, bits, 40, zeroAlpha}});
    QVERIFY(openThroughDialog(writeFile(QStringLiteral("masked.ico"), icon)));
    const rt::gui::Canvas& canvas = *window_->画板1;
    QCOMPARE(canvas.size(), picture.size());
    QCOMPARE(text(editing::storedPictureTexts().widthText), QStringLiteral("32"));
    // Must be 16 and not 32: the bitmap header inside an icon counts the colour rows and the mask
    // rows together.
    QCOMPARE(text(editing::storedPictureTexts().heightText), QStringLiteral("16"));

    QImage shown(canvas.size(), QImage::Format_RGB32);
    shown.fill(0xFFFF00FF);
    QPainter painter(&shown);
    canvas.render(painter, canvas.rect());
    painter.end();
    QCOMPARE(shown.pixel(4, 4), canvas.backgroundColour().rgb());
    // Column 15 is the last one masked and column 16 the first one shown, so a mask read one pixel
    // off would fail here or on the next line.
    QCOMPARE(shown.pixel(15, 15), canvas.backgroundColour().rgb());
    QCOMPARE(shown.pixel(16, 0), 0xFF0000FFu);
    QCOMPARE(shown.pixel(31, 15), 0xFF0000FFu);
}

void TestOpenPicture::oddlyLaidOutPicturesShowOnTheCanvas_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("points");
    // 0 for the canvas's background colour.
    QTest::addColumn<QList<QRgb>>("colours");
    // Stands for a colour that is known only once a window exists. It cannot be mistaken for an
    // expected colour, because those are opaque and have 0xFF in their top byte.
    constexpr QRgb kCanvas = 0;
    const QRgb* quadrant = fixtures::kQuadrantColours;

    // The offset 14 + 40 = 54 is where the palette begins. Its 2 entries take 8 bytes, so the
    // pixels really start at 62. The row holds the indices 1 and 0, hence the two colours in
    // reverse order.
    QTest::newRow("bmp whose pixel offset points at its palette")
        << fixtures::bmp({.width = 2,
                          .height = 1,
                          .bits = 8,
                          .coloursUsed = 2,
                          .palette = {quadrant[0], quadrant[1]},
                          .rows = {fixtures::bytes({1, 0})},
                          .pixelOffset = 14 + 40})
        << QSize(2, 1) << QList<QPoint>{{0, 0}, {1, 0}} << QList<QRgb>{quadrant[1], quadrant[0]};
    QImage clearCorner = fixtures::quadrants().convertToFormat(QImage::Format_ARGB32);
    // Only this one pixel is transparent, with red kept under it. Its neighbour (1, 0) is opaque
    // red, so the pair shows that the alpha plane is used pixel by pixel.
    clearCorner.setPixel(0, 0, 0x00FF0000);
    QTest::newRow("pcx with an alpha plane")
        << fixtures::pcx(clearCorner, fixtures::PcxKind::TrueColourAlpha) << clearCorner.size()
        << QList<QPoint>{{0, 0}, {1, 0}, {23, 15}}
        << QList<QRgb>{kCanvas, quadrant[0], quadrant[3]};
    // The image starts at (6, 4) and is 12 x 8, so it covers columns 6 to 17 and rows 4 to 11. The
    // points are its first and last pixel and a neighbour just outside each.
    QTest::newRow("gif image smaller than its screen")
        << fixtures::gifOnScreen({24, 16}, {6, 4, 12, 8}, [](int, int) { return 3; })
        << QSize(24, 16) << QList<QPoint>{{5, 4}, {6, 4}, {17, 11}, {17, 12}}
        << QList<QRgb>{kCanvas, quadrant[3], quadrant[3], kCanvas};
    // The canvas takes the size of the screen, not of the single pixel, and everything but (0, 0)
    // is background.
    QTest::newRow("gif of 1 x 1 on a 2000 x 2000 screen")
        << fixtures::gifOnScreen({2000, 2000}, {0, 0, 1, 1}, [](int, int) { return 2; })
        << QSize(2000, 2000) << QList<QPoint>{{0, 0}, {1, 1}, {1999, 1999}}
        << QList<QRgb>{quadrant[2], kCanvas, kCanvas};
    // The points mark the image's place on its 4000 x 3000 page: it has colour at (10, 10) and
    // (15, 13), and column 16 is background again.
    QTest::newRow("gif paged by ImageMagick")
        << fixtures::imageMagickPagedGif() << QSize(4000, 3000)
        << QList<QPoint>{{0, 0}, {10, 10}, {15, 13}, {16, 13}}
        << QList<QRgb>{kCanvas, 0xFFFF0000, 0xFF0000FF, kCanvas};
}

// Opened through the dialog and painted by the canvas, over a background that must not show.
void TestOpenPicture::oddlyLaidOutPicturesShowOnTheCanvas() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, colours);
    // The name has no ending at all, so the format can be found only from the content.
    QVERIFY(openThroughDialog(writeFile(QStringLiteral("picture"), content)));
    const rt::gui::Canvas& canvas = *window_->画板1;
    QCOMPARE(canvas.size(), size);
    QImage shown(canvas.size(), QImage::Format_RGB32);
    shown.fill(0xFFFF00FF);
    QPainter painter(&shown);
    canvas.render(painter, canvas.rect());
    painter.end();
    const QRgb background = canvas.backgroundColour().rgb();
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Puts the canvas's real background colour in place of the marker 0.
        const QRgb expected = colours[i] == 0 ? background : colours[i];
        // QVERIFY2 instead of QCOMPARE, so that a failure names the point and gives both colours
        // as eight hexadecimal digits.
        QVERIFY2(shown.pixel(points[i]) == expected,
                 qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                .arg(points[i].x())
                                .arg(points[i].y())
                                .arg(shown.pixel(points[i]), 8, 16, QChar('0'))
                                .arg(expected, 8, 16, QChar('0'))));
    }
}

void TestOpenPicture::dialogOffersEveryFileFromTheLastOne() {
    const QString path = writeJpeg(QStringLiteral("last.jpg"), QSize(320, 290));
    QVERIFY(openThroughDialog(path));

    // The first three members start with values the checks below reject, and the texts start
    // empty. A dialog that was never looked at can therefore not pass.
    struct Seen {
        bool ownDialog = false;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
        QStringList filters;
        QString folder;
        QString name;
    };
    // Shared with the handler, which holds its own reference, so the record exists for as long as
    // either side needs it.
    auto seen = std::make_shared<Seen>();
    const testsupport::Answered answered = testsupport::onNextModal([seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A modal that is no file dialog is turned down, and nothing is recorded from it.
        if (!dialog)
            return false;
        seen->ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        seen->fileMode = dialog->fileMode();
        seen->acceptMode = dialog->acceptMode();
        seen->filters = dialog->nameFilters();
        seen->folder = dialog->directory().absolutePath();
        // The name Qt gives the line edit in its own dialog; a native dialog has no such child. If
        // it is not found, the name stays empty and the last check fails.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            seen->name = name->text();
        // Everything is read before the dialog is closed. Closing it is what lets the click below
        // return.
        dialog->reject();
        return true;
    });
    QTest::mouseClick(window_->按钮1, Qt::LeftButton);
    QVERIFY(*answered);

    QVERIFY(seen->ownDialog);
    QCOMPARE(seen->acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(seen->fileMode, QFileDialog::ExistingFile);
    // No filter of ours: every file is listed.
    for (const QString& filter : seen->filters)
        QVERIFY2(filter.endsWith(QLatin1String("(*)")), qPrintable(filter));
    // The folder and the name both come from the file opened before, split into its two parts.
    QCOMPARE(seen->folder, QFileInfo(path).absolutePath());
    QCOMPARE(seen->name, QFileInfo(path).fileName());
}

void TestOpenPicture::droppedFileOpensAsIfChosen_data() {
    QTest::addColumn<QStringList>("dropped"); // names in the test folder; "/" for the folder
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QSize>("picture"); // 0 x 0: the open's result for a file that is no picture
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("a picture") << QStringList{"b.jpg"} << "b.jpg" << QSize(500, 300)
                               << QSize(540, 525);
    QTest::newRow("a file that is no picture")
        << QStringList{"text.jpg"} << "text.jpg" << QSize(0, 0) << kFailureWindowSize;
    // Only the first file counts, and the rest of the drop is ignored.
    QTest::newRow("several: the first")
        << QStringList{"a.jpg", "b.jpg"} << "a.jpg" << QSize(320, 290) << QSize(474, 515);
    // The first file is taken even if it turns out to be no picture: the drop does not search on
    // for one that is.
    QTest::newRow("several, the first no picture")
        << QStringList{"text.jpg", "b.jpg"} << "text.jpg" << QSize(0, 0) << kFailureWindowSize;
    // A folder is passed over, unlike a file that is no picture, so the file after it is the one
    // opened.
    QTest::newRow("a folder, then a picture")
        << QStringList{"/", "a.jpg"} << "a.jpg" << QSize(320, 290) << QSize(474, 515);
}

void TestOpenPicture::droppedFileOpensAsIfChosen() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, opened);
    QFETCH(QSize, picture);
    QFETCH(QSize, windowSize);
    writeJpeg(QStringLiteral("a.jpg"), QSize(320, 290));
    writeJpeg(QStringLiteral("b.jpg"), QSize(500, 300));
    writeFile(QStringLiteral("text.jpg"), QByteArray("not a picture at all\n"));
    // Something to change from.
    QVERIFY(openThroughDialog(writeJpeg(QStringLiteral("before.jpg"), QSize(800, 600))));
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls << QUrl::fromLocalFile(name == "/" ? directory_.path() : directory_.filePath(name));
    QVERIFY(dropFiles(urls));

    const QString path = QDir::toNativeSeparators(directory_.filePath(opened));
    QCOMPARE(text(editing::storedPictureTexts().fileName), path);
    verifyShown(picture, windowSize);
    // A size of 0 x 0 is empty, so for those rows the canvas must hold no picture.
    QCOMPARE(bool(window_->画板1->backgroundPicture()), !picture.isEmpty());
    // The open dialog proposes the dropped file next time, as after a choice of its own.
    QCOMPARE(window_->通用对话框1->fileName().toQString(), path);
}

// Three drops with nothing to open: a web address, a folder alone and an empty list. Each must be
// refused and leave the picture, the texts and the window untouched.
void TestOpenPicture::dropWithoutAFileIsRefused() {
    QVERIFY(openThroughDialog(writeJpeg(QStringLiteral("kept.jpg"), QSize(500, 300))));
    QVERIFY(!dropFiles({QUrl(QStringLiteral("https://example.com/picture.jpg"))}));
    QVERIFY(!dropFiles({QUrl::fromLocalFile(directory_.path())}));
    QVERIFY(!dropFiles({}));
    QCOMPARE(text(editing::storedPictureTexts().fileName),
             QDir::toNativeSeparators(directory_.filePath(QStringLiteral("kept.jpg"))));
    verifyShown(QSize(500, 300), QSize(540, 525));
}

void TestOpenPicture::busyCursorWhileALargePictureOpens_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("busy");
    QTest::newRow("small") << QSize(640, 480) << false;
    // A flat picture: a small file that still decodes at length.
    QTest::newRow("twelve megapixels") << QSize(4000, 3000) << true;
}

void TestOpenPicture::busyCursorWhileALargePictureOpens() {
    QFETCH(QSize, picture);
    QFETCH(bool, busy);
    const QString path = writeJpeg(QStringLiteral("picture.jpg"), picture);
    // The canvas takes the picture's size in the middle of the open.
    testsupport::OverrideCursorAt during(window_->画板1, QEvent::Resize);
    // Called directly and not through dropFiles, so the whole open has run when this returns and
    // no turn of the event loop is needed.
    editing::pictureDropped(*window_, rt::Text::fromQString(path));
    QCOMPARE(window_->画板1->size(), picture);
    // Without this check the loop below would pass with nothing recorded.
    QVERIFY(!during.shapes.isEmpty());
    for (const Qt::CursorShape shape : during.shapes)
        QCOMPARE(shape, busy ? Qt::WaitCursor : Qt::ArrowCursor);
    // The busy cursor must be taken back by the time the open returns, or it would stay over the
    // whole program.
    QVERIFY(!QGuiApplication::overrideCursor());
}

// A camera held upright stores its photo sideways and says so in EXIF: the sizes, the canvas
// and the window's size rule all follow the upright picture.
void TestOpenPicture::photoOnItsSideOpensUpright_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QRgb>("topLeft");
    // Stored 600 x 500: red, green (top); blue, white (bottom).
    QTest::newRow("as stored") << 1 << QSize(600, 500) << QSize(640, 725) << QRgb(0xFFFF0000);
    // After a half turn the stored bottom right, white, is at the top left.
    QTest::newRow("half turn") << 3 << QSize(600, 500) << QSize(640, 725) << QRgb(0xFFFFFFFF);
    // Turned clockwise, the stored bottom left, blue, comes to the top left. The sides change
    // places, so the window is 500 + 40 = 540 by 600 + 225 = 825.
    QTest::newRow("quarter turn clockwise")
        << 6 << QSize(500, 600) << QSize(540, 825) << QRgb(0xFF0000FF);
    // Turned anticlockwise, the stored top right, green, comes to the top left.
    QTest::newRow("quarter turn anticlockwise")
        << 8 << QSize(500, 600) << QSize(540, 825) << QRgb(0xFF00FF00);
}

void TestOpenPicture::photoOnItsSideOpensUpright() {
    QFETCH(int, orientation);
    QFETCH(QSize, picture);
    QFETCH(QSize, windowSize);
    QFETCH(QRgb, topLeft);
    const QByteArray stored =
        fixtures::jpeg(fixtures::quadrants(600, 500), fixtures::JpegKind::Baseline, 80);
    // The EXIF block is added to a finished JPEG, so the coded pixels are the same in each row and
    // only the orientation differs.
    const QString path =
        writeFile(QStringLiteral("phone.jpg"),
                  fixtures::withApp1(stored, fixtures::exifOrientationBlock(orientation, true)));
    QVERIFY(openThroughDialog(path));
    verifyShown(picture, windowSize);
    const rt::pictures::Picture& shown = window_->画板1->backgroundPicture();
    QVERIFY(shown);
    QCOMPARE(shown->size(), picture);
    // The middle of the top left quadrant of the upright picture, for example (125, 150) at 500 x
    // 600. The four colours differ by 255 in at least one channel, so a tolerance of 40 absorbs
    // the JPEG losses without mixing them up.
    const QRgb seen = shown->pixel(picture.width() / 4, picture.height() / 4);
    QVERIFY2(qAbs(qRed(seen) - qRed(topLeft)) < 40 && qAbs(qGreen(seen) - qGreen(topLeft)) < 40 &&
                 qAbs(qBlue(seen) - qBlue(topLeft)) < 40,
             qPrintable(QString::number(seen, 16)));
}

// The system asks the program to end while a picture decodes (here: before it starts, so that the
// decode's first look sees it): the open leaves every text, size and picture as it was, the end
// still reaches the event loop, and the stopped decode is not kept for the same file.
void TestOpenPicture::openStoppedByTheEndChangesNothing() {
    QVERIFY(openThroughDialog(writeJpeg(QStringLiteral("kept.jpg"), QSize(500, 300))));
    const rt::pictures::Picture before = window_->画板1->backgroundPicture();
    const QPoint place = window_->window->frameGeometry().topLeft();
    int ends = 0;
    // Must come before the signal is raised: by default SIGTERM ends the process, and the test
    // with it.
    rt::platform::installSessionEndNotifier([&ends] { ++ends; });
    const QString path = writeJpeg(QStringLiteral("stopped.jpg"), QSize(700, 600));

    std::raise(SIGTERM);
    // The request is visible as soon as raise() returns. No event loop runs from here to the open,
    // so the open meets a request that has not been delivered yet.
    QVERIFY(rt::platform::endRequested());
    editing::pictureDropped(*window_, rt::Text::fromQString(path));
    QCOMPARE(text(editing::storedPictureTexts().fileName),
             QDir::toNativeSeparators(directory_.filePath(QStringLiteral("kept.jpg"))));
    verifyShown(QSize(500, 300), QSize(540, 525));
    // The same shared picture as before, not an equal one, as after a cancelled dialog.
    QCOMPARE(window_->画板1->backgroundPicture(), before);
    QCOMPARE(window_->window->frameGeometry().topLeft(), place);

    // The notifier runs from the event loop, so the count is waited for. It must be exactly 1 for
    // the one signal.
    QTRY_COMPARE(ends, 1);
    // Delivering the request also clears it; otherwise the next open would be stopped as well.
    QVERIFY(!rt::platform::endRequested());
    // The same file again, now decoded to its end: 700 x 600 gives a window of 740 x 825. A
    // stopped result kept for this file would show up here.
    editing::pictureDropped(*window_, rt::Text::fromQString(path));
    verifyShown(QSize(700, 600), QSize(740, 825));
}

// Widgets need a QApplication, which this main creates before running the tests.
QTEST_MAIN(TestOpenPicture)
#include "test_open_picture.moc"
