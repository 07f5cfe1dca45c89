// The control kinds on their own: what the program relies on from each.
#include <QAbstractItemView>
#include <QBuffer>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "runtime/gui/fonts.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"
#include "tests/support/test_support.h"

namespace {

// The expected positions in the centring rows are worked out for this screen size; on another
// screen that test is skipped.
constexpr QSize kOffscreenScreen(800, 800);

using testsupport::utf8;

// BMP keeps each pixel exactly, so tests can compare painted colours with the fill colour without
// any tolerance.
rt::Bytes bmpBytes(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    rt::Bytes bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A swatch of the open palette, by its colour value.
QAbstractButton* swatch(rt::gui::ColourPicker& picker, rt::gui::ColourValue colour) {
    // Swatches exist as children of the popup, so there is nothing to search while it is closed.
    QWidget* popup = picker.palettePopup();
    if (!popup)
        return nullptr;
    // The colour is written as six hexadecimal digits with leading zeros: 0x000080 looks for
    // swatch-000080.
    return popup->findChild<QAbstractButton*>(
        QStringLiteral("swatch-%1").arg(colour, 6, 16, QLatin1Char('0')));
}

// Cancels the file dialog once the message box over it has been answered: after a refused name
// or a declined overwrite the dialog stays, and the test ends it so.
void cancelFileDialogAfter(QObject* context, const testsupport::Answered& answered) {
    // Registration waits for the next round of events, so this handler comes after the answers
    // that the test sets up directly before show().
    QTimer::singleShot(0, context, [answered] {
        // Both lambdas hold their own copy of the flag, since the reference passed in may be gone
        // when they run.
        testsupport::onNextModal([answered](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // Returning false passes the file dialog over while its message box is still to be
            // answered; rejecting it earlier would end the test before the refusal was seen.
            if (!dialog || !*answered)
                return false;
            // The queued call closes the dialog after the handler is done with it.
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return true;
        });
    });
}

// A window of its own, shown, with a colour picker of the layout's size holding dark red.
struct PickerWindow {
    PickerWindow() {
        picker->setGeometry(10, 10, 41, 21);
        // The low byte is red, so this value is red 128 with no green or blue.
        picker->setColour(0x000080);
        window.show();
    }
    // Declared ahead of the picker because the picker's initialiser needs the window as parent;
    // the window then deletes the picker.
    rt::gui::Window window{200, 200};
    rt::gui::ColourPicker* picker = new rt::gui::ColourPicker(&window);
};

} // namespace

// The tests build their own widgets, so they do not depend on each other's windows. What they
// share is the visual style, which is global: initTestCase() sets it, and the test that turns it
// off checks that it has come back.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::OliveGreen); }

    void windowOuterSizeIsClamped_data();
    void windowOuterSizeIsClamped();
    void centringTruncatesTowardZero_data();
    void centringTruncatesTowardZero();
    void centringRestoresAMinimisedWindow();
    void closingOrder();
    void iconFromIcoBytes();

    void canvasPaintsPictureAndBackground();
    void canvasWithoutDecodablePicture();
    void canvasPaintsABigPictureIntoTheWindow();
    void canvasTakesWhatItIsGivenAfterDecodeAhead_data();
    void canvasTakesWhatItIsGivenAfterDecodeAhead();
    void captionLabelDrawsNoBackground();
    void captionLabelReportsLeftPresses();

    void editBoxTextsAndChanges();
    void dropDownListSelection();
    void dropDownListSizes_data();
    void dropDownListSizes();

    void paletteChoices();
    void paletteEscapeChoosesNothing();
    void otherColourDialog();

    void nameFilters_data();
    void nameFilters();
    void openDialogConfirmAndCancel();
    void saveDialogSettingsAndDefaultExtension();
    void saveDialogOverwriteQuestion();

private:
    // Gives null instead of failing by itself, because QVERIFY returns without a value and so
    // cannot stand in a function with a result. Callers check the pointer before using it.
    std::unique_ptr<rt::gui::Window> shownWindow(QSize outer) {
        auto window = std::make_unique<rt::gui::Window>(outer.width(), outer.height());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
};

// Outer sizes are held between 0 and 32627: the limit itself passes unchanged, while 40000 is cut
// down to it and -5 is raised to 0.
void TestControls::windowOuterSizeIsClamped_data() {
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("outer");
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("ordinary") << 840 << 840;
    QTest::newRow("largest") << 32627 << 32627;
    QTest::newRow("too large") << 40000 << 32627;
}

void TestControls::windowOuterSizeIsClamped() {
    QFETCH(int, requested);
    QFETCH(int, outer);
    rt::gui::Window window(463, 491);
    // Taken before the resizing, to show that a new outer size grows or shrinks the window from
    // its top left corner.
    const QPoint topLeft = window.frameGeometry().topLeft();
    window.setOuterWidth(requested);
    window.setOuterHeight(requested);
    QCOMPARE(window.outerWidth(), outer);
    QCOMPARE(window.outerHeight(), outer);
    QCOMPARE(window.frameGeometry().topLeft(), topLeft);
    // A canvas has the same limits but no frame, so its outer size can be read straight from
    // size().
    rt::gui::Canvas canvas(nullptr);
    canvas.setOuterWidth(requested);
    canvas.setOuterHeight(requested);
    QCOMPARE(canvas.size(), QSize(outer, outer));
}

// Half of the free space, cut toward zero. For 463 x 491 on 800 x 800 that is 337 / 2 = 168 and
// 309 / 2 = 154. The rule shows with windows larger than the screen: -25 / 2 gives -12 and -1 / 2
// gives 0, where rounding down would give -13 and -1.
void TestControls::centringTruncatesTowardZero_data() {
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("layout size") << QSize(463, 491) << QPoint(168, 154);
    QTest::newRow("800 x 600 photo") << QSize(840, 825) << QPoint(-20, -12);
    QTest::newRow("odd excess") << QSize(803, 801) << QPoint(-1, 0);
}

void TestControls::centringTruncatesTowardZero() {
    QFETCH(QSize, outer);
    QFETCH(QPoint, topLeft);
    // The geometry is compared with its origin, since a screen that starts elsewhere would shift
    // the results too.
    if (QGuiApplication::primaryScreen()->geometry() != QRect(QPoint(0, 0), kOffscreenScreen))
        QSKIP("needs the offscreen platform's 800 x 800 screen");
    auto window = shownWindow(QSize(463, 491));
    QVERIFY(window);
    // Moved off centre and resized first, so that the position must come from the size at the
    // moment of centring and not from the one it was built with.
    window->move(10, 20);
    window->setOuterWidth(outer.width());
    window->setOuterHeight(outer.height());
    window->setPositionProperty(rt::gui::WindowPosition::Centred);
    // The window system may apply the move later, so the position is polled; the size is then
    // checked to be untouched.
    QTRY_COMPARE(window->frameGeometry().topLeft(), topLeft);
    QCOMPARE(window->frameGeometry().size(), outer);
}

void TestControls::centringRestoresAMinimisedWindow() {
    auto window = shownWindow(QSize(463, 491));
    QVERIFY(window);
    // A place well away from the centre, so that a window merely restored to where it was would
    // fail.
    window->move(3, 4);
    window->setPositionProperty(rt::gui::WindowPosition::Minimised);
    QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);
    window->setPositionProperty(rt::gui::WindowPosition::Centred);
    QTRY_VERIFY(!(window->windowState() & Qt::WindowMinimized));
    // The size in use is still the one from before minimising, not that of a minimised window.
    QCOMPARE(window->frameGeometry().topLeft(), rt::gui::Window::centredPosition(QSize(463, 491)));

    // A window that was never shown keeps its place when the property is set.
    rt::gui::Window hidden(463, 491);
    hidden.move(3, 4);
    hidden.setPositionProperty(rt::gui::WindowPosition::Centred);
    QCOMPARE(hidden.pos(), QPoint(3, 4));
}

void TestControls::closingOrder() {
    auto window = shownWindow(QSize(463, 491));
    QVERIFY(window);
    // QPointer turns null when the widget is deleted, which lets the handlers below see whether
    // the control still exists.
    QPointer<QWidget> control = new rt::gui::PushButton(window.get());
    QStringList steps;
    // At the first signal the window is already hidden but its controls are still alive, so a
    // handler may still read from them.
    connect(window.get(), &rt::gui::Window::willBeDestroyed, this, [&] {
        steps << QStringLiteral("will be destroyed");
        QVERIFY(control);
        QVERIFY(!window->isVisible());
    });
    // By the second signal the children are gone, though the window object itself lives on in the
    // unique_ptr.
    connect(window.get(), &rt::gui::Window::controlsDestroyed, this, [&] {
        steps << QStringLiteral("controls destroyed");
        QVERIFY(!control);
    });
    QVERIFY(window->close());
    // Compared without waiting: both signals must have been sent before close() returned, once
    // each and in this order.
    QCOMPARE(steps, (QStringList{QStringLiteral("will be destroyed"),
                                 QStringLiteral("controls destroyed")}));
}

void TestControls::iconFromIcoBytes() {
    rt::gui::Window window(100, 100);
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    const QByteArray notAnIcon("\0\0\1\0\1\0 truncated", 16);
    window.setIconFromIco(std::span(reinterpret_cast<const unsigned char*>(notAnIcon.data()),
                                    static_cast<std::size_t>(notAnIcon.size())));
    // Bytes that cannot be read as an icon leave the window without one.
    QVERIFY(window.windowIcon().isNull());

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    // Needs Qt's image plugin for ICO; without it the test stops here and not at a misleading icon
    // check.
    QVERIFY(image.save(&buffer, "ICO"));
    window.setIconFromIco(std::span(reinterpret_cast<const unsigned char*>(ico.constData()),
                                    static_cast<std::size_t>(ico.size())));
    QCOMPARE(window.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});

    // An empty span takes away the icon set just before.
    window.setIconFromIco({});
    QVERIFY(window.windowIcon().isNull());
}

void TestControls::canvasPaintsPictureAndBackground() {
    rt::gui::Canvas canvas(nullptr);
    // Larger than the 4 x 3 picture on both axes, so that both the picture and the bare area
    // beside and below it can be probed.
    canvas.resize(6, 5);
    canvas.setBackgroundPicture(bmpBytes(QSize(4, 3), Qt::red));
    QVERIFY(canvas.backgroundPicture());
    const QImage shown = testsupport::grabExact(canvas);
    const QColor face = rt::gui::buttonFaceColour();
    // The picture lies at the top left at its own size. (3, 2) is its last pixel, while (4, 0) and
    // (0, 3) are the first ones beyond it to the right and below. Scaling or tiling would colour
    // those red.
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(3, 2), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(4, 0), face);
    QCOMPARE(shown.pixelColor(0, 3), face);
    QCOMPARE(shown.pixelColor(5, 4), face);

    // A region paints only itself, at its own place.
    QImage part(canvas.size(), QImage::Format_RGB32);
    // Blue occurs neither in the picture nor as the face colour, so any pixel still blue was not
    // painted.
    part.fill(Qt::blue);
    QPainter painter(&part);
    // The region covers x 2 to 4 and y 1 to 3. The picture reaches x 3 and y 2, so (2, 1) is red
    // and (4, 3) is bare face, while (1, 1) and (5, 1) lie just outside and keep their blue.
    canvas.render(painter, QRect(2, 1, 3, 3));
    painter.end();
    QCOMPARE(part.pixelColor(1, 1), QColor(Qt::blue));
    QCOMPARE(part.pixelColor(2, 1), QColor(Qt::red));
    QCOMPARE(part.pixelColor(4, 3), face);
    QCOMPARE(part.pixelColor(5, 1), QColor(Qt::blue));
}

void TestControls::canvasWithoutDecodablePicture() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(4, 4);
    // A good picture goes in first, so that the failed decode has something to clear: the old
    // picture must not stay on show.
    canvas.setBackgroundPicture(bmpBytes(QSize(4, 4), Qt::red));
    canvas.setBackgroundPicture(rt::Bytes("\xFF\xD8 no picture", 14));
    QVERIFY(!canvas.backgroundPicture());
    const QImage shown = testsupport::grabExact(canvas);
    QCOMPARE(shown.pixelColor(0, 0), rt::gui::buttonFaceColour());
    QCOMPARE(shown.pixelColor(3, 3), rt::gui::buttonFaceColour());
}

// A picture whose rows fill a fresh backing store of many megabytes: the paint prepares that
// memory while it copies, and every pixel must still arrive where it belongs.
void TestControls::canvasPaintsABigPictureIntoTheWindow() {
    // At four bytes a pixel this makes 2400 x 1900 x 4 = 18,240,000 bytes.
    constexpr QSize kPicture(2400, 1900);
    constexpr QPoint kPlace(24, 184);
    QImage picture(kPicture, QImage::Format_RGB32);
    // A fixed start value gives the same noise in each run. Noise makes a shifted, repeated or
    // missing row show up, which a plain fill would hide.
    std::uint32_t seed = 3;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The shift keeps the upper 24 bits for red, green and blue, and the top byte is set
            // to opaque. The unsigned multiplication above wraps around by definition.
            line[x] = 0xFF000000 | (seed >> 8);
        }
    }
    rt::Bytes bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "BMP"));
    QWidget window;
    // Leaves a margin on each side: 24 + 2400 + 16 = 2440 wide and 184 + 1900 + 41 = 2125 high.
    // The canvas is thus painted at an offset within the window's backing store.
    window.resize(kPlace.x() + kPicture.width() + 16, kPlace.y() + kPicture.height() + 41);
    auto* canvas = new rt::gui::Canvas(&window);
    canvas->setGeometry(QRect(kPlace, kPicture));
    canvas->setBackgroundPicture(bytes);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken from the screen and not by rendering the widget again, so that the real paint into the
    // backing store is what gets compared. The conversion gives both images the same format.
    const QImage shown =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), window.size());
    QCOMPARE(shown.copy(QRect(kPlace, kPicture)), picture);
    // The pixel diagonally before the canvas corner, (23, 183), must still show the window's own
    // background.
    QCOMPARE(shown.pixelColor(kPlace - QPoint(1, 1)), window.palette().window().color());
}

// Each row names the bytes decoded ahead, those then given to the canvas, and the colour it must
// show. The given bytes decide in each case.
void TestControls::canvasTakesWhatItIsGivenAfterDecodeAhead_data() {
    QTest::addColumn<rt::Bytes>("ahead");
    QTest::addColumn<rt::Bytes>("given");
    QTest::addColumn<QColor>("shown");
    const rt::Bytes red = bmpBytes(QSize(4, 4), Qt::red);
    const rt::Bytes noPicture("\xFF\xD8 no picture", 14);
    // Building from pointer and size makes a deep copy, so the two arrays are equal in content but
    // do not share a buffer.
    QTest::newRow("the same bytes")
        << red << rt::Bytes(red.constData(), red.size()) << QColor(Qt::red);
    QTest::newRow("other bytes") << bmpBytes(QSize(4, 4), Qt::blue) << red << QColor(Qt::red);
    QTest::newRow("no picture ahead") << noPicture << red << QColor(Qt::red);
    // With no picture to show the canvas falls back to the face colour; the test also reads this
    // colour as the sign that no picture is expected.
    QTest::newRow("no picture given") << red << noPicture << rt::gui::buttonFaceColour();
}

// The decode on its own thread may end before or after the canvas asks: either way the canvas
// shows the bytes it was given.
void TestControls::canvasTakesWhatItIsGivenAfterDecodeAhead() {
    QFETCH(rt::Bytes, ahead);
    QFETCH(rt::Bytes, given);
    QFETCH(QColor, shown);
    // The rows reuse the same red picture, so without this a decode from an earlier row could
    // answer for the one under test.
    rt::pictures::clearCache();
    // Not waited for, so the next lines may overtake it.
    rt::gui::Canvas::decodeAhead(ahead);
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(4, 4);
    canvas.setBackgroundPicture(given);
    // Comparing with the face colour works as a flag because the picture rows all expect red.
    QCOMPARE(bool(canvas.backgroundPicture()), shown != rt::gui::buttonFaceColour());
    const QImage image = testsupport::grabExact(canvas);
    QCOMPARE(image.pixelColor(0, 0), shown);
    QCOMPARE(image.pixelColor(3, 3), shown);
}

void TestControls::captionLabelDrawsNoBackground() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(40, 30);
    canvas.setBackgroundPicture(bmpBytes(QSize(40, 30), Qt::green));
    auto* caption = new rt::gui::TransparentLabel(&canvas);
    // Far larger than the 40 x 30 canvas, so the label covers all of it from (6, 8) on and a
    // filled background could not be missed.
    caption->setGeometry(6, 8, 386, 528);
    // The lowest byte is red, so the text is pure red.
    caption->setTextColour(0x0000FF);
    // A single full stop marks very few pixels and leaves nearly the whole canvas to the picture.
    caption->setText(rt::Text::fromUtf8("."));
    const QImage shown = testsupport::grabExact(canvas);
    int green = 0;
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            green += pixel == QColor(Qt::green);
            // The wide thresholds also count smoothed edges, where the red text blends into the
            // green beneath it. Green counts exact matches only.
            red += pixel.red() > 128 && pixel.green() < 128;
        }
    QVERIFY(red > 0);
    // Of 1200 pixels more than 1080 must still be the picture's own green.
    QVERIFY(green > shown.width() * shown.height() * 9 / 10);
}

void TestControls::captionLabelReportsLeftPresses() {
    rt::gui::Canvas canvas(nullptr);
    canvas.resize(100, 100);
    auto* caption = new rt::gui::TransparentLabel(&canvas);
    caption->setGeometry(6, 8, 50, 50);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // Connected before any press, so that the right button's press would be counted if it were
    // reported.
    QSignalSpy presses(caption, &rt::gui::TransparentLabel::leftButtonPressed);
    QTest::mousePress(caption, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(caption, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(presses.count(), 0);
    // An empty caption still catches presses anywhere in its rectangle.
    QTest::mousePress(caption, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 45));
    QCOMPARE(presses.count(), 1);
    // The position is relative to the caption: (40, 45), not (46, 53) as it would be on the
    // canvas. The held Shift key makes no difference.
    QCOMPARE(presses.at(0).at(0).toPoint(), QPoint(40, 45));
    // Releases the button so that no press is left hanging when the widgets go.
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(40, 45));
}

void TestControls::editBoxTextsAndChanges() {
    rt::gui::EditBox box(nullptr, rt::gui::EditBox::Lines::Multi,
                         rt::gui::EditBox::Border::ThinLine);
    box.resize(288, 70);
    // Includes an empty line, which must survive the way through the editor. Qt keeps lines as
    // separate blocks, so text() has to put the carriage return and line feed back.
    const rt::Text lines = rt::Text::fromUtf8("第一行\r\n\r\n第三行");
    box.setText(lines);
    QCOMPARE(box.text(), lines);
    auto* editor = qobject_cast<QPlainTextEdit*>(box.editor());
    QVERIFY(editor);
    // Setting the text leaves the cursor at the start with nothing selected, and the typing below
    // builds on that: it goes in front of the first character.
    QCOMPARE(editor->textCursor().position(), 0);
    QVERIFY(!editor->textCursor().hasSelection());

    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    box.setFocus();
    QStringList seen;
    // Connected after setText(), so the list holds just the changes made by keys.
    connect(&box, &rt::gui::EditBox::contentChanged, this, [&] { seen << box.text().toQString(); });
    // The letter goes in at the start, Return breaks the line after it, and Delete removes the
    // first character of the old first line.
    QTest::keyClick(editor, Qt::Key_A);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Delete);
    // Shift+Enter makes Qt's line separator; the program sees a line break like any other.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    // Each key gives exactly one report, and the text read in the slot already holds the change.
    QCOMPARE(seen,
             (QStringList{utf8("a第一行\r\n\r\n第三行"), utf8("a\r\n第一行\r\n\r\n第三行"),
                          utf8("a\r\n一行\r\n\r\n第三行"), utf8("a\r\n\r\n一行\r\n\r\n第三行")}));

    // A second box, disabled this time: asking for the focus must have no effect on it.
    rt::gui::EditBox size(nullptr, rt::gui::EditBox::Lines::Single,
                          rt::gui::EditBox::Border::Sunken);
    size.setEnabled(false);
    size.show();
    size.setFocus();
    QVERIFY(!size.hasFocus());
}

void TestControls::dropDownListSelection() {
    rt::gui::Window window(463, 491);
    auto* list = new rt::gui::DropDownList(&window);
    list->setGeometry(10, 10, 119, 20);
    list->setEntries(
        {rt::Text::fromUtf8("宋体"), rt::Text::fromUtf8("黑体"), rt::Text::fromUtf8("Arial")});
    // Selected before the signal is connected, so the list of reports starts empty whatever this
    // call sends.
    list->select(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList seen;
    connect(list, &rt::gui::DropDownList::entrySelected, this,
            [&] { seen << list->currentText().toQString(); });
    list->showPopup();
    // The entries live in the popup's view and not in the box, so the click has to go to the
    // view's viewport, in whose coordinates visualRect() answers.
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex third = view->model()->index(2, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(third).center());
    QTRY_COMPARE(seen, QStringList{QStringLiteral("Arial")});
    list->setFocus();
    // Up moves from the third entry to the second without opening the list, and the step is
    // reported just like a click.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(seen, (QStringList{QStringLiteral("Arial"), utf8("黑体")}));
}

// The first column is the object name by which the box is found in the main window; the second is
// an entry for the reference box to measure.
void TestControls::dropDownListSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstEntry");
    QTest::newRow("组合框1") << utf8("组合框1") << utf8("宋体");
    QTest::newRow("组合框2") << utf8("组合框2") << QStringLiteral("8");
}

void TestControls::dropDownListSizes() {
    QFETCH(QString, name);
    QFETCH(QString, firstEntry);
    // Built without the themed look and restyled by the created handler, as at start-up.
    rt::gui::setVisualStyle(rt::gui::VisualStyleScheme::Off);
    auto window = testsupport::makeMainWindow();
    // Building the main window must have switched the look on again. This also leaves the style as
    // the other tests expect it.
    QCOMPARE(rt::gui::visualStyle(), rt::gui::VisualStyleScheme::OliveGreen);
    auto* list = window->window->findChild<rt::gui::DropDownList*>(name);
    QVERIFY(list);
    // An ordinary Qt box with one entry serves as the yardstick, so no pixel height is written
    // into the test.
    QComboBox plain;
    plain.addItem(firstEntry);
    // Rows are as tall as the outline face's, also where bitmap strikes draw them.
    plain.setFont(rt::gui::outlineFont(list->font()));
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    // Rows are one pixel taller than Qt's own.
    QCOMPARE(view->sizeHintForRow(0), plain.view()->sizeHintForRow(0) + 1);
    // Neither list fits: box and list fill the whole height, and the list scrolls.
    QWidget* popup = view->window();
    // The drop-down height counts the closed box together with its list, so the popup gets what
    // the box leaves over.
    QCOMPARE(popup->height() + list->height(), rt::gui::DropDownList::kDropDownHeight);
    // A scroll range above zero means that some entries are out of view.
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    list->hidePopup();
}

void TestControls::paletteChoices() {
    PickerWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    rt::gui::ColourPicker* picker = shown.picker;
    std::vector<rt::gui::ColourValue> seen;
    // Reads the colour from the picker inside the slot, so a signal sent before the colour is
    // stored would record the old one.
    connect(picker, &rt::gui::ColourPicker::colourChosen, this,
            [&] { seen.push_back(picker->colour()); });

    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup() && picker->palettePopup()->isVisible());
    QWidget* popup = picker->palettePopup();
    // No entry offers transparency: every entry is a preset swatch or "其它颜色...".
    const QList<QAbstractButton*> entries = popup->findChildren<QAbstractButton*>();
    // The extra entry is the button for other colours; a further button of any kind would break
    // the count.
    QCOMPARE(entries.size(), qsizetype(rt::gui::ColourPicker::presetColours().size()) + 1);
    for (const QAbstractButton* entry : entries)
        QVERIFY2(!entry->text().contains(utf8("透明")), qPrintable(entry->text()));
    QAbstractButton* green = swatch(*picker, 0x00FF00);
    QVERIFY(green);
    QTest::mouseClick(green, Qt::LeftButton);
    // The popup is gone after a choice, so no pointer to one of its buttons may be used past this
    // point.
    QTRY_VERIFY(!picker->palettePopup());
    QCOMPARE(seen, std::vector<rt::gui::ColourValue>{0x00FF00});

    // The colour already current, confirmed with the keyboard, is a choice too.
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    QAbstractButton* same = swatch(*picker, 0x00FF00);
    // The palette opens with the focus on the current colour, here the green chosen a moment ago.
    QTRY_VERIFY(same->hasFocus());
    QTest::keyClick(same, Qt::Key_Return);
    QTRY_VERIFY(!picker->palettePopup());
    // Two equal entries: the signal reports each choice, not just a change of colour.
    QCOMPARE(seen, (std::vector<rt::gui::ColourValue>{0x00FF00, 0x00FF00}));
    // The top byte must be clear, since a colour value is blue, green and red in the low three
    // bytes.
    for (rt::gui::ColourValue preset : rt::gui::ColourPicker::presetColours())
        QCOMPARE(preset & 0xFF000000u, 0u);
}

void TestControls::paletteEscapeChoosesNothing() {
    PickerWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    rt::gui::ColourPicker* picker = shown.picker;
    QSignalSpy chosen(picker, &rt::gui::ColourPicker::colourChosen);
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    // Sent to the focused widget, so it also shows that Escape works from wherever the palette
    // puts the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!picker->palettePopup());
    QCOMPARE(chosen.count(), 0);
    // Still the dark red set by PickerWindow.
    QCOMPARE(picker->colour(), rt::gui::ColourValue{0x000080});
}

void TestControls::otherColourDialog() {
    PickerWindow shown;
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    rt::gui::ColourPicker* picker = shown.picker;
    QSignalSpy chosen(picker, &rt::gui::ColourPicker::colourChosen);
    // Filled in by the handler while the dialog is open and checked once it has closed.
    QColor startedAt;
    // The starting value is the failing one, so a handler that never ran cannot pass the check.
    bool native = true;
    auto answered = testsupport::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        if (!dialog)
            return false;
        startedAt = dialog->currentColor();
        native = !dialog->testOption(QColorDialog::DontUseNativeDialog);
        // Three different channel values, so that swapped red and blue would be noticed in the
        // result.
        dialog->setCurrentColor(QColor(10, 20, 30));
        // Accepting is left to the event loop, so the dialog does not close under the running
        // handler.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    auto* other =
        picker->palettePopup()->findChild<QAbstractButton*>(QStringLiteral("otherColour"));
    QVERIFY(other);
    QCOMPARE(other->text(), utf8("其它颜色..."));
    QTest::mouseClick(other, Qt::LeftButton);
    QTRY_VERIFY(*answered);
    // The signal may follow the answer with a delay, so it is waited for before the colours are
    // compared.
    QTRY_COMPARE(chosen.count(), 1);
    QCOMPARE(startedAt, QColor(128, 0, 0));
    QVERIFY(!native);
    // Red 10 is 0x0A in the lowest byte, green 20 is 0x14 in the middle and blue 30 is 0x1E at the
    // top.
    QCOMPARE(picker->colour(), rt::gui::ColourValue{0x1E140A});
}

void TestControls::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qtFilters");
    // A description that already names its pattern goes through unchanged.
    QTest::newRow("pattern in the description")
        << utf8("JPG图片(*.jpg)|*.jpg") << QStringList{utf8("JPG图片(*.jpg)")};
    // Here the pattern is added in brackets, and the semicolon between two patterns becomes a
    // space.
    QTest::newRow("pattern apart") << QStringLiteral("Pictures|*.bmp;*.jpg")
                                   << QStringList{QStringLiteral("Pictures (*.bmp *.jpg)")};
    // The text is read two fields at a time, giving one Qt filter for each pair.
    QTest::newRow("two pairs") << QStringLiteral("A|*.a|B|*.b")
                               << QStringList{QStringLiteral("A (*.a)"), QStringLiteral("B (*.b)")};
    QTest::newRow("none") << QString() << QStringList{};
    // Without its second field a pair is incomplete and is dropped.
    QTest::newRow("description without pattern") << QStringLiteral("A") << QStringList{};
}

void TestControls::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, qtFilters);
    QCOMPARE(rt::gui::CommonDialog::qtNameFilters(filter), qtFilters);
}

void TestControls::openDialogConfirmAndCancel() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(utf8("图片.jpg"));
    QFile file(path);
    // The file must exist on disk before the dialog is asked for it, because a missing one is set
    // to be refused.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    rt::gui::CommonDialog dialog(nullptr, rt::gui::CommonDialog::Kind::Open);
    dialog.setFileMustExist(true);
    dialog.setFolderMustExist(true);

    auto accepted = testsupport::acceptNextFileDialog(path);
    QVERIFY(dialog.show(nullptr));
    QVERIFY(*accepted);
    // The result uses the platform's own separators, while Qt's paths have forward slashes, so the
    // expected path is converted.
    QCOMPARE(dialog.fileName().toQString(), QDir::toNativeSeparators(path));

    auto cancelled = testsupport::cancelNextFileDialog();
    QVERIFY(!dialog.show(nullptr));
    QVERIFY(*cancelled);
    // Cancelling the second round leaves the path of the first in place.
    QCOMPARE(dialog.fileName().toQString(), QDir::toNativeSeparators(path));
}

void TestControls::saveDialogSettingsAndDefaultExtension() {
    // Uses the dialog that belongs to the main window, to check its settings as the program makes
    // them.
    auto window = testsupport::makeMainWindow();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString title;
    QStringList filters;
    QString proposed;
    auto inspected = testsupport::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        // Types a full path without an extension, so that the default extension has to be added on
        // accepting.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(folder.filePath(QStringLiteral("caption")));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    QVERIFY(window->通用对话框2->show(window->window.get()));
    QVERIFY(*inspected);
    QCOMPARE(title, utf8("Tessivo未命名"));
    QCOMPARE(filters, QStringList{utf8("JPG图片(*.jpg)")});
    QCOMPARE(proposed, utf8("Tessivo未命名"));
    // The typed caption has become caption.jpg.
    QCOMPARE(window->通用对话框2->fileName().toQString(),
             QDir::toNativeSeparators(folder.filePath(QStringLiteral("caption.jpg"))));

    // A folder that does not exist is refused, and the dialog stays.
    const rt::Text before = window->通用对话框2->fileName();
    auto refused = testsupport::acceptNextFileDialog(folder.filePath(QStringLiteral("no/such")));
    auto warned = testsupport::answerNextMessageBox(QMessageBox::Ok);
    // Without this the dialog would stay open after the warning and show() would not return.
    cancelFileDialogAfter(this, warned);
    QVERIFY(!window->通用对话框2->show(window->window.get()));
    QVERIFY(*refused);
    QVERIFY(*warned);
    QCOMPARE(window->通用对话框2->fileName(), before);
}

void TestControls::saveDialogOverwriteQuestion() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("old.jpg"));
    QFile file(existing);
    // Opening for writing creates the file; its content does not matter for the question.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    rt::gui::CommonDialog dialog(nullptr, rt::gui::CommonDialog::Kind::Save);
    dialog.setDefaultExtension(rt::Text::fromUtf8("jpg"));
    dialog.setConfirmOverwrite(true);
    dialog.setFolderMustExist(true);

    auto typed = testsupport::acceptNextFileDialog(existing);
    // The question appears over the file dialog after the path has been accepted, so both answers
    // must be waiting before show().
    auto yes = testsupport::answerNextQuestion(true);
    QVERIFY(dialog.show(nullptr));
    QVERIFY(*typed && *yes);
    QCOMPARE(dialog.fileName().toQString(), QDir::toNativeSeparators(existing));

    // Sets the name apart from the path of the first round, so that the last check can tell a kept
    // name from one overwritten by the declined path.
    dialog.setFileName(rt::Text::fromUtf8("kept"));
    auto typedAgain = testsupport::acceptNextFileDialog(existing);
    auto no = testsupport::answerNextQuestion(false);
    cancelFileDialogAfter(this, no);
    // Declining the overwrite returns to the file dialog, which is then cancelled, so show()
    // reports false.
    QVERIFY(!dialog.show(nullptr));
    QVERIFY(*typedAgain && *no);
    QCOMPARE(dialog.fileName().toQString(), QStringLiteral("kept"));
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
