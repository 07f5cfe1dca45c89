// The caption follows the tool controls through the program's real event table, and the user
// drags it on the canvas.
#include <QAbstractItemView>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "runtime/gui/caption_painter.h"
#include "runtime/gui/fonts.h"
#include "runtime/gui/text_drawing.h"
#include "tests/support/test_support.h"

using rt::gui::ColourValue;
using rt::gui::FontDescription;

namespace {

// The caption's place in the layout, in canvas coordinates. At 528 high it reaches far below the
// canvas, whose last row is 267.
const QRect kHomeRect(6, 8, 386, 528);
// Red sits in the lowest byte, so this is a dark red of 128.
constexpr ColourValue kInitialColour = 0x000080;
constexpr int kDefaultEmHeight = 12;
constexpr int kDefaultWeight = 400;

using testsupport::utf8;

// One thing the user does with a tool control or the caption.
struct Action {
    // The kind decides which of the other fields perform() reads.
    enum Kind { Type, ReplaceText, Face, Size, Box, Colour, Reset, Drag } kind;
    QString text;    // typed text, or the list entry
    int number = 0;  // the box (1 to 3), or the colour value
    QPoint from, to; // a drag, in canvas coordinates
};
using Actions = QList<Action>;

Action type(const QString& text) {
    return {Action::Type, text, 0, {}, {}};
}
Action replaceText(const QString& text) {
    return {Action::ReplaceText, text, 0, {}, {}};
}
Action face(const char* entry) {
    return {Action::Face, utf8(entry), 0, {}, {}};
}
Action size(const char* entry) {
    return {Action::Size, utf8(entry), 0, {}, {}};
}
Action box(int which) {
    return {Action::Box, {}, which, {}, {}};
}
Action colour(ColourValue value) {
    // The value travels in the int that a box number also uses; perform() casts it back to a
    // colour.
    return {Action::Colour, {}, static_cast<int>(value), {}, {}};
}
Action reset() {
    return {Action::Reset, {}, 0, {}, {}};
}
Action drag(QPoint from, QPoint to) {
    return {Action::Drag, {}, 0, from, to};
}

// What the caption label holds. A null text stands for the layout's own.
struct Caption {
    // Null and empty differ: a Caption left as made expects the layout's text, while one assigned
    // "" expects a caption without text.
    QString text;
    bool editTextFollows = false; // the text is followed by the edit box's layout text
    ColourValue colour = kInitialColour;
    // While this is false, the caption must have no font description at all, and the style, height
    // and face below are not compared.
    bool hasFont = false;
    int weight = kDefaultWeight;
    bool italic = false;
    bool underline = false;
    int emHeight = kDefaultEmHeight;
    QString face = utf8("宋体");
    QPoint topLeft = kHomeRect.topLeft();
};

// The canvas as the save path will draw it: the canvas's own picture, then the caption.
QImage composed(ui::MainWindow& w) {
    // The same format as onScreen() returns, because QImage equality compares formats as well as
    // pixels.
    QImage image(w.画板1->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The caption must come second, or the canvas's picture would cover it.
    w.画板1->render(painter, image.rect());
    w.透明标签1->render(painter, w.透明标签1->geometry());
    return image;
}

// What the screen holds for the canvas now, as painted so far: a fresh rendering would hide
// traces an incomplete redraw left behind.
QImage onScreen(ui::MainWindow& w) {
    QWidget* top = w.window.get();
    // The grab is relative to the top-level window, so the canvas's origin has to be mapped into
    // that window first.
    const QPoint at = w.画板1->mapTo(top, QPoint(0, 0));
    const QPixmap shot = top->screen()->grabWindow(top->winId(), at.x(), at.y(), w.画板1->width(),
                                                   w.画板1->height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

// The first half of composed(), without the caption: the background against which tests tell the
// caption's own pixels.
QImage canvasAlone(ui::MainWindow& w) {
    QImage image(w.画板1->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    w.画板1->render(painter, image.rect());
    return image;
}

// Records, in canvas coordinates, what the canvas was asked to paint.
class PaintRecorder : public QObject {
public:
    // Recording starts here, so a test creates the recorder only after the paints it does not want
    // to count.
    explicit PaintRecorder(QWidget* canvas) : canvas_(canvas) { canvas->installEventFilter(this); }
    QRegion painted;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == canvas_ && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // False passes the event on, so the canvas still paints itself while it is being watched.
        return false;
    }

private:
    QWidget* canvas_;
};

} // namespace

// Qt Test carries data columns in QVariant, which needs both types declared to the meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Actions)
Q_DECLARE_METATYPE(Caption)

class TestCaptionHandlers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsAsTheLayoutSays();
    void followsTheToolControls_data();
    void followsTheToolControls();
    void glyphsInTheChosenColourOnlyInsideTheRectangle();
    void ampersandsOnTheCanvas_data();
    void ampersandsOnTheCanvas();
    void keystrokeRedrawsOnlyTheCaptionRectangleAtOnce();
    void resetMovesAcrossThenDown();
    void secondPressOfADoubleClickStartsNoDrag();

private:
    void perform(const Action& action);
    void typeInto(const QString& text);

    std::unique_ptr<ui::MainWindow> w_;
    QString layoutEditText_;
    QString layoutCaptionText_;
};

// Qt Test runs this before each test and before each data row, so a row starts from a fresh window
// and no drag or font choice leaks into the next. The layout's texts are read now, before an
// action can change them.
void TestCaptionHandlers::init() {
    w_ = testsupport::makeMainWindow();
    QVERIFY(w_);
    layoutEditText_ = w_->编辑框1->text().toQString();
    layoutCaptionText_ = w_->透明标签1->text().toQString();
}

void TestCaptionHandlers::cleanup() {
    w_.reset();
}

// Sends keys to the edit box's inner editor one character at a time, at the current caret. A line
// feed is sent as the Return key, the way a user would enter it.
void TestCaptionHandlers::typeInto(const QString& text) {
    QWidget* editor = w_->编辑框1->editor();
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(editor, Qt::Key_Return);
        else
            QTest::keyClicks(editor, QString(c));
    }
}

// Carries out one action through the widget the user would touch, so that the program's own event
// handlers run. Nothing here sets the caption directly.
void TestCaptionHandlers::perform(const Action& action) {
    switch (action.kind) {
    case Action::Type:
        typeInto(action.text);
        break;
    case Action::ReplaceText:
        // Select all and delete first, so that typing starts from an empty box. With an empty
        // replacement the deletion is the whole action.
        QTest::keyClick(w_->编辑框1->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w_->编辑框1->editor(), Qt::Key_Delete);
        typeInto(action.text);
        break;
    case Action::Face:
        testsupport::selectEntry(w_->组合框1, action.text);
        break;
    case Action::Size:
        testsupport::selectEntry(w_->组合框2, action.text);
        break;
    case Action::Box: {
        // Boxes are numbered from 1 and the array from 0: box(2) clicks the second entry, which
        // the rows below expect to be italic.
        rt::gui::CheckBox* boxes[] = {w_->选择框1, w_->选择框2, w_->选择框3};
        QTest::mouseClick(boxes[action.number - 1], Qt::LeftButton);
        break;
    }
    case Action::Colour:
        testsupport::choosePresetColour(w_->颜色选择器1, static_cast<ColourValue>(action.number));
        break;
    case Action::Reset:
        QTest::mouseClick(w_->按钮3, Qt::LeftButton);
        break;
    case Action::Drag:
        testsupport::dragCaption(w_->透明标签1, action.from, action.to);
        break;
    }
}

void TestCaptionHandlers::startsAsTheLayoutSays() {
    rt::gui::TransparentLabel* label = w_->透明标签1;
    QCOMPARE(label->geometry(), kHomeRect);
    QCOMPARE(label->textColour(), kInitialColour);
    QVERIFY(!label->fontDescription());
    // The lists show an entry of their own, which the caption has not taken.
    QCOMPARE(w_->组合框2->currentText().toQString(), utf8("10"));
    // Nothing copied the edit box's text over: the caption's lacks the edit box's space.
    QVERIFY(layoutCaptionText_ != layoutEditText_);
    // The two texts may differ by that one space only. The replacement works on a copy because
    // QString::replace changes the string it is called on.
    QCOMPARE(layoutEditText_, QString(layoutCaptionText_).replace("\r\n\r\nmsn:", "\r\n\r\n msn:"));
    QCOMPARE(onScreen(*w_), composed(*w_));
}

// Each row lists actions and the caption they must lead to. An expected Caption starts with the
// layout's values, so a row sets only what its actions change, and everything left alone is
// checked to have stayed as it was.
void TestCaptionHandlers::followsTheToolControls_data() {
    QTest::addColumn<Actions>("actions");
    QTest::addColumn<Caption>("expected");

    Caption typedX;
    typedX.text = "x"; // the caret starts at the beginning of the edit box's text
    typedX.editTextFollows = true;
    QTest::newRow("typing copies the whole edit text") << Actions{type("x")} << typedX;
    // The typed line feed becomes a Return key press, and the caption must then hold CR LF.
    Caption lines;
    lines.text = "ab\r\ncd";
    QTest::newRow("Enter breaks the line") << Actions{replaceText("ab\ncd")} << lines;
    Caption empty;
    // An assigned "" is empty but not null; without this line the row would expect the layout's
    // text.
    empty.text = "";
    QTest::newRow("cleared") << Actions{replaceText("")} << empty;

    Caption sized;
    sized.hasFont = true;
    // Sizes are in points at 96 dots an inch: 32 * 96 / 72 = 42.67, rounded to 43 pixels.
    sized.emHeight = 43;
    QTest::newRow("size first keeps the default face") << Actions{size("32")} << sized;
    Caption faced;
    faced.hasFont = true;
    faced.face = utf8("黑体");
    QTest::newRow("face first keeps the default height") << Actions{face("黑体")} << faced;
    // The face chosen second must not undo the height chosen first, hence the copy of the
    // size-only expectation.
    Caption both = sized;
    both.face = utf8("impact");
    QTest::newRow("face after size") << Actions{size("32"), face("impact")} << both;
    Caption sizeAgain = faced;
    // 8 points are 10.67 pixels, rounded to 11.
    sizeAgain.emHeight = 11;
    QTest::newRow("size after face") << Actions{face("黑体"), size("8")} << sizeAgain;

    // The entries the lists show at start are choices too: they give the caption its first font.
    Caption shownSize;
    shownSize.hasFont = true;
    shownSize.emHeight = 13; // 10 points
    QTest::newRow("the size shown at start") << Actions{size("10")} << shownSize;
    Caption shownFace;
    // Only hasFont changes: the face is the default one already, but choosing it must still create
    // a description.
    shownFace.hasFont = true;
    QTest::newRow("the face shown at start") << Actions{face("宋体")} << shownFace;

    // The caption goes from 80 pixels to 11. Slanted glyphs can reach past their advance, so a
    // redraw that erased too little would leave pieces that the screen comparison finds.
    Caption shrunk;
    shrunk.hasFont = true;
    shrunk.italic = true;
    shrunk.emHeight = 11;
    QTest::newRow("large italic caption shrunk leaves no trace")
        << Actions{size("60"), box(2), size("8")} << shrunk;

    Caption bold;
    bold.hasFont = true;
    bold.weight = 700;
    QTest::newRow("bold") << Actions{box(1)} << bold;
    Caption unbold = bold;
    // Unticking the box does not bring back the 400 the description starts with.
    unbold.weight = 0;
    QTest::newRow("bold off is weight 0") << Actions{box(1), box(1)} << unbold;
    Caption italic;
    italic.hasFont = true;
    italic.italic = true;
    QTest::newRow("italic") << Actions{box(2)} << italic;
    Caption underline;
    underline.hasFont = true;
    underline.underline = true;
    QTest::newRow("underline") << Actions{box(3)} << underline;

    Caption teal;
    teal.colour = 0x808000;
    QTest::newRow("palette colour") << Actions{colour(0x808000)} << teal;
    // The colour goes to teal and back, so the expected caption is the untouched one, still
    // without a font.
    Caption sameColour;
    QTest::newRow("current colour again")
        << Actions{colour(0x808000), colour(kInitialColour)} << sameColour;

    Caption dragged;
    // The pointer moves by 100 both ways: 6 + 100 and 8 + 100.
    dragged.topLeft = QPoint(106, 108);
    QTest::newRow("drag") << Actions{drag({50, 40}, {150, 140})} << dragged;
    // The drag starts and ends at the same point, so the caption must stay at home.
    Caption still;
    QTest::newRow("press and release without moving") << Actions{drag({50, 40}, {50, 40})} << still;
    Caption atEdge;
    // The pointer is held to the canvas: x = -100 counts as 0 and y = 1000 as 267, which puts the
    // caption at (-44, 235).
    atEdge.topLeft = QPoint(6 - 50, 8 - 40 + 267); // grabbed point at the canvas's bottom edge
    QTest::newRow("pointer outside the canvas") << Actions{drag({50, 40}, {-100, 1000})} << atEdge;
    Caption twice;
    // The second drag starts from (106, 108). Its x of 2000 is held to 399, giving 305, and y
    // moves by 20 to 128.
    twice.topLeft = QPoint(106 + 399 - 200, 108 + 20);
    QTest::newRow("second drag from the new place")
        << Actions{drag({50, 40}, {150, 140}), drag({200, 150}, {2000, 170})} << twice;
    // Default values again: after the reset the caption must be back at its layout position with
    // nothing else changed.
    Caption home;
    QTest::newRow("reset after a drag") << Actions{drag({50, 40}, {150, 140}), reset()} << home;
    Caption emptyDragged;
    emptyDragged.text = "";
    // Moved by 10 each way from (6, 8). With no glyphs to hit, the press has to be taken by the
    // rectangle itself.
    emptyDragged.topLeft = QPoint(16, 18);
    QTest::newRow("an empty caption still drags")
        << Actions{replaceText(""), drag({300, 200}, {310, 210})} << emptyDragged;
}

// Performs the row's actions in order, then compares the label's state field by field and finally
// the screen.
void TestCaptionHandlers::followsTheToolControls() {
    QFETCH(Actions, actions);
    QFETCH(Caption, expected);
    for (const Action& action : actions)
        perform(action);

    rt::gui::TransparentLabel* label = w_->透明标签1;
    QString text = expected.text.isNull() ? layoutCaptionText_ : expected.text;
    // For typing at the start of the box, the caption holds the typed text followed by all that
    // was there before.
    if (expected.editTextFollows)
        text += layoutEditText_;
    QCOMPARE(label->text().toQString(), text);
    QCOMPARE(label->textColour(), expected.colour);
    // A mismatch ends the test here, so the description is dereferenced below only when there is
    // one.
    QCOMPARE(label->fontDescription().has_value(), expected.hasFont);
    if (expected.hasFont) {
        const FontDescription& font = *label->fontDescription();
        QCOMPARE(font.weight(), expected.weight);
        QCOMPARE(font.italic(), expected.italic);
        QCOMPARE(font.underline(), expected.underline);
        QCOMPARE(font.emHeight(), expected.emHeight);
        QCOMPARE(font.faceName().toQString(), expected.face);
    }
    QCOMPARE(label->pos(), expected.topLeft);
    // Fonts and drags must not resize the caption.
    QCOMPARE(label->size(), kHomeRect.size());
    // What the canvas shows is exactly its picture with the caption drawn once over it.
    QCOMPARE(onScreen(*w_), composed(*w_));
}

// Compares the screen with the canvas drawn without its caption. A pixel that differs must lie in
// the caption's rectangle and be a blend of the ink with the background there.
void TestCaptionHandlers::glyphsInTheChosenColourOnlyInsideTheRectangle() {
    const ColourValue chosen = 0x0000FF; // red
    testsupport::selectEntry(w_->组合框2, "26");
    QTest::mouseClick(w_->选择框1, Qt::LeftButton);
    testsupport::choosePresetColour(w_->颜色选择器1, chosen);
    testsupport::dragCaption(w_->透明标签1, {50, 40},
                             {150, 200}); // the rectangle now passes the canvas's edges
    const QRect rect = w_->透明标签1->geometry();
    // Moved by 100 and 160. The right edge would now be at 491 and the bottom at 695, both beyond
    // the canvas.
    QCOMPARE(rect.topLeft(), QPoint(106, 168));

    const QImage shown = onScreen(*w_);
    const QImage beneath = canvasAlone(*w_);
    const QColor ink = rt::gui::toQColor(chosen);
    int inkPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            const QColor under = beneath.pixelColor(x, y);
            if (pixel == under)
                continue;
            QVERIFY2(rect.contains(x, y), qPrintable(QString("changed at %1,%2").arg(x).arg(y)));
            // Counted before the span check below, so that full ink over a reddish background
            // still counts.
            if (pixel == ink)
                ++inkPixels;
            // Edges mix the ink with what lies beneath, the same share in every channel.
            const int span = ink.red() - under.red();
            // The share is a quotient of red differences. Over a background whose red is near the
            // ink's, rounding would swamp it, so such pixels are passed over.
            if (qAbs(span) < 64)
                continue;
            // With red 55 beneath, the span is 200; a pixel of red 155 gives a share of 0.5, so a
            // green of 100 beneath must have become about 50.
            const double share = double(pixel.red() - under.red()) / span;
            QVERIFY(qAbs(pixel.green() - (under.green() + share * (ink.green() - under.green()))) <=
                    3);
            QVERIFY(qAbs(pixel.blue() - (under.blue() + share * (ink.blue() - under.blue()))) <= 3);
        }
    }
    QVERIFY(inkPixels > 0);
}

void TestCaptionHandlers::ampersandsOnTheCanvas_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("drawnAs");
    QTest::addColumn<bool>("underlined");
    QTest::newRow("one ampersand underlines") << "A&B"
                                              << "AB" << true;
    QTest::newRow("two draw one") << "A&&B"
                                  << "A&B" << false;
}

// Types the text, then draws the expected letters over the bare canvas with no mnemonic handling.
// Two ampersands must match that exactly; a single one may differ only by its underline.
void TestCaptionHandlers::ampersandsOnTheCanvas() {
    QFETCH(QString, typed);
    QFETCH(QString, drawnAs);
    QFETCH(bool, underlined);
    perform(replaceText(typed));
    const QImage shown = onScreen(*w_);

    // The same letters drawn plainly, in the face the screen draws, with an underline where the
    // ampersand asks for one.
    QImage plain = canvasAlone(*w_);
    {
        // The inner scope ends the painter before the image is compared.
        QPainter painter(&plain);
        painter.setClipRect(kHomeRect);
        painter.setFont(rt::gui::drawnFont(rt::gui::defaultInterfaceFont(), 1.0));
        painter.setPen(rt::gui::toQColor(kInitialColour));
        rt::gui::drawTextInRect(painter, kHomeRect, Qt::AlignLeft | Qt::AlignTop, drawnAs);
    }
    if (!underlined) {
        QCOMPARE(shown, plain);
        return;
    }
    // Distance from the top of the line to its baseline. It is taken from the interface font, not
    // from the face drawn on screen, because lines keep that font's baseline.
    const int ascent = QFontMetrics(rt::gui::defaultInterfaceFont()).ascent();
    bool differs = false;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != plain.pixel(x, y)) {
                QVERIFY2(y >= kHomeRect.top() + ascent, "only the underline differs");
                differs = true;
            }
    // Without a difference there would be no underline, and the loop alone would pass.
    QVERIFY(differs);
}

void TestCaptionHandlers::keystrokeRedrawsOnlyTheCaptionRectangleAtOnce() {
    // Paints still pending from the window's start are finished first, so the recorder sees only
    // those the keystroke causes.
    QCoreApplication::processEvents();
    const QImage before = onScreen(*w_);
    PaintRecorder recorder(w_->画板1);
    // The caret is at the start of the text, so Delete removes the first character.
    QTest::keyClick(w_->编辑框1->editor(), Qt::Key_Delete);
    // Painted before the keystroke's handling returned, and nothing outside the caption.
    QVERIFY(!recorder.painted.isEmpty());
    QCOMPARE(recorder.painted.subtracted(QRegion(kHomeRect)), QRegion());
    // Any repaint that was merely queued arrives now and must keep to the same rectangle.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.painted.subtracted(QRegion(kHomeRect)), QRegion());
    QVERIFY(onScreen(*w_) != before);
}

// Starts from a dragged caption, then records its moves and the canvas's paints during a reset.
// The caption must first go to x = 6 at its old height and then up to y = 8.
void TestCaptionHandlers::resetMovesAcrossThenDown() {
    testsupport::dragCaption(w_->透明标签1, {50, 40}, {150, 140});
    QCOMPARE(w_->透明标签1->pos(), QPoint(106, 108));
    QList<QPoint> places;
    auto* label = w_->透明标签1;
    PaintRecorder recorder(w_->画板1);
    struct MoveRecorder : QObject {
        QList<QPoint>* places;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Move)
                *places << static_cast<QWidget*>(watched)->pos();
            return false;
        }
    } moves;
    moves.places = &places;
    label->installEventFilter(&moves);
    QTest::mouseClick(w_->按钮3, Qt::LeftButton);
    label->removeEventFilter(&moves);
    QCOMPARE(places, (QList<QPoint>{{6, 108}, {6, 8}}));
    // The old, the intermediate and the final rectangle: the parts of the canvas that the two
    // moves may repaint.
    const QRegion involved = QRegion(QRect({106, 108}, kHomeRect.size()))
                                 .united(QRect({6, 108}, kHomeRect.size()))
                                 .united(kHomeRect);
    QCOMPARE(recorder.painted.subtracted(involved), QRegion());
    QCOMPARE(onScreen(*w_), composed(*w_));
}

// A drag holds control in an event loop of its own until the release. The test queues moves on a
// timer, which can fire only while an event loop runs, and so learns whether the second press
// started one.
void TestCaptionHandlers::secondPressOfADoubleClickStartsNoDrag() {
    rt::gui::TransparentLabel* label = w_->透明标签1;
    // Mouse events go to the label, so the canvas point is turned into label coordinates: (50, 40)
    // becomes (44, 32).
    const QPoint grabbed = label->mapFromParent(QPoint(50, 40));
    // As Qt delivers a double-click to a widget: press, release, double-click, release.
    testsupport::dragCaption(w_->透明标签1, {50, 40}, {50, 40});
    // Were a drag running, these would move the caption from inside it.
    bool movesSent = false;
    QTimer::singleShot(0, label, [label, grabbed, &movesSent] {
        QTest::mouseMove(label, grabbed + QPoint(40, 30));
        QTest::mouseRelease(label, Qt::LeftButton, {}, grabbed + QPoint(40, 30));
        movesSent = true;
    });
    QTest::mouseDClick(label, Qt::LeftButton, {}, grabbed);
    // Kept before the wait below, which runs the event loop and lets the timer set the flag in any
    // case.
    const bool sentDuringTheDoubleClick = movesSent;
    QTRY_VERIFY(movesSent);
    QVERIFY(!sentDuringTheDoubleClick);
    QCOMPARE(label->pos(), kHomeRect.topLeft());

    // A further press drags again.
    testsupport::dragCaption(w_->透明标签1, {50, 40}, {90, 70});
    // The drag by (40, 30) moves the caption from (6, 8).
    QCOMPARE(label->pos(), QPoint(46, 38));
}

QTEST_MAIN(TestCaptionHandlers)
#include "test_caption_handlers.moc"
