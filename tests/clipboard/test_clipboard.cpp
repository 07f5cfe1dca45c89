// The clipboard through the real main window offscreen: a picture pasted opens as an open does,
// text stays the text fields', a copy holds what the save writes, the canvas's menu, and picture
// data dropped on the window.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "editing/picture_texts.h"
#include "runtime/core/files/files.h"
#include "runtime/core/pictures/bmp_decoder.h"
#include "runtime/core/pictures/bmp_writer.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/gui/clipboard.h"
#include "runtime/gui/visual_style.h"
#include "tests/pictures/picture_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::utf8;

constexpr int kPollIntervalMs = 10;
constexpr QSize kFirstPicture(500, 300);
constexpr QSize kFirstWindow(540, 525);

QString text(const rt::OptionalText& stored) {
    return rt::read(stored).toQString();
}

QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

// Left half fully transparent, a band of half alpha, the rest the quadrants.
QImage translucent(int width, int height) {
    // ARGB32 lets setPixel store alpha. At width 640, columns 0 to 159 become red with alpha 0,
    // which must not show, and columns 160 to 319 half-transparent blue, which must blend with
    // whatever lies below.
    QImage image = fixtures::quadrants(width, height).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, x < width / 4 ? 0x00FF0000 : 0x800000FF);
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The canvas alone, without its children: its background colour and picture.
QImage canvasPixels(const rt::gui::Canvas& canvas) {
    QImage shown(canvas.size(), QImage::Format_RGB32);
    // Magenta first, so that a pixel the render leaves unpainted differs from the expected picture
    // instead of matching by chance.
    shown.fill(0xFFFF00FF);
    QPainter painter(&shown);
    canvas.render(painter, canvas.rect());
    return shown;
}

// The picture as a canvas of its size shows it: transparent parts in the canvas colour.
QImage overBackground(const QImage& picture, const QColor& background) {
    // The same format as canvasPixels() gives, since images of different formats need not compare
    // equal even when they look the same.
    QImage shown(picture.size(), QImage::Format_RGB32);
    shown.fill(background);
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
    return shown;
}

// The main window's state that an open sets.
struct Shown {
    QString fileName, heightText, widthText, dialogPath, box4, box5;
    QSize canvas, window;
    QPoint place;
    rt::pictures::Picture picture;
    // Compares every member, so a test that expects nothing to change needs one comparison, and a
    // member added here is covered by it at once.
    bool operator==(const Shown&) const = default;
};

Shown shownIn(const ui::MainWindow& w) {
    const editing::StoredPictureTexts& stored = editing::storedPictureTexts();
    // The values fill Shown by position, in the order its members are declared. Six of them are
    // strings, so two in the wrong order would still compile and only mix up the comparisons.
    return {text(stored.fileName),
            text(stored.heightText),
            text(stored.widthText),
            w.通用对话框1->fileName().toQString(),
            w.编辑框4->text().toQString(),
            w.编辑框5->text().toQString(),
            w.画板1->size(),
            QSize(w.window->outerWidth(), w.window->outerHeight()),
            w.window->frameGeometry().topLeft(),
            w.画板1->backgroundPicture()};
}

// Runs act on the next menu that pops up, from inside its loop.
std::shared_ptr<bool> onNextMenu(std::function<void(QMenu*)> act) {
    // Shared between the timer's callback and the caller, who reads it after the menu has closed,
    // when the timer may already be gone.
    auto acted = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    // A menu runs an event loop of its own and holds up the code that opened it. The timer still
    // fires inside that loop, so polling is how the test gets to act while the menu is open.
    timer->setInterval(kPollIntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, acted, act = std::move(act)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        // Stopped before act runs: act sends keys and may grab the menu, and a further tick
        // meanwhile would run it a second time.
        timer->stop();
        timer->deleteLater();
        *acted = true;
        act(menu);
    });
    timer->start();
    // Without a menu the timer is given up after the timeout and the flag stays false, so the
    // caller's check fails rather than the poll going on into later tests. The timer is also the
    // context object, so this shot is dropped if the timer has been deleted first.
    QTimer::singleShot(testsupport::kDialogTimeoutMs, timer, [timer] { timer->deleteLater(); });
    return acted;
}

} // namespace

// Drives the real window with synthetic keys, clicks and drops, and compares Shown snapshots taken
// before and after. Qt Test calls init() and cleanup() around every data row, so no row sees the
// window, clipboard or files of another. Dialogs and menus block their opener, so their answers
// are set up before the event that opens them.
class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The stored texts, the picture cache and the clipboard live outside the window, so a new
        // window alone would not give a fresh start.
        editing::releaseStoredPictureTexts();
        rt::pictures::clearCache();
        clipboard().clear();
        // Each test its own folder: a save never meets an earlier test's file.
        directory_ = std::make_unique<QTemporaryDir>();
        window_ = testsupport::makeMainWindow();
        QVERIFY(window_);
    }
    void cleanup() {
        // Answers still waiting for a dialog are stopped first, while the window is there; the
        // folder goes last, after the window that may have opened files in it.
        testsupport::stopPendingAnswers();
        window_.reset();
        directory_.reset();
    }

    void pasteOpensAsTheFileWould_data();
    void pasteOpensAsTheFileWould();
    void textOnTheClipboardPastesAsText_data();
    void textOnTheClipboardPastesAsText();
    void noUsablePictureChangesNothing_data();
    void noUsablePictureChangesNothing();
    void copyHoldsWhatTheSaveWrites_data();
    void copyHoldsWhatTheSaveWrites();
    void copyWithTextSelectedCopiesTheText();
    void canvasMenu_data();
    void canvasMenu();
    void canvasMenuPastesAndCopies();
    void droppedPictureDataOpensAsAPaste_data();
    void droppedPictureDataOpensAsAPaste();

private:
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = directory_->filePath(name);
        // A failed write only warns and still returns the path; the test then fails where it opens
        // or reads the file.
        if (!rt::files::writeWhole(rt::Text::fromQString(path), bytes))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }
    bool openThroughDialog(const QString& path) {
        // Armed before the click, because the dialog opens within the click and the flag is read
        // as soon as the click returns. False means no dialog was answered.
        const auto answered = testsupport::acceptNextFileDialog(path);
        QTest::mouseClick(window_->按钮1, Qt::LeftButton);
        return *answered;
    }
    // A JPEG opened first, so that every value has something to change from or to keep.
    bool openFirstPicture() {
        const QByteArray jpeg = fixtures::jpeg(
            fixtures::solid(kFirstPicture.width(), kFirstPicture.height(), 0xFF336699),
            fixtures::JpegKind::Baseline);
        return openThroughDialog(writeFile(QStringLiteral("first.jpg"), jpeg));
    }
    // Gives empty bytes both when no dialog was answered and when the file cannot be read; the
    // callers' check on the decoded picture catches either.
    QByteArray saveThroughDialog(const QString& name) {
        const QString path = directory_->filePath(name);
        const auto answered = testsupport::acceptNextFileDialog(path);
        QTest::mouseClick(window_->按钮2, Qt::LeftButton);
        if (!*answered)
            return {};
        return rt::files::readWhole(rt::Text::fromQString(path)).valueOr({});
    }
    // Returns the widget that takes the keys, which for an edit box is its inner editor, or null
    // if the focus does not arrive in time. Callers must send their keys to the result, not to the
    // named control.
    QWidget* focusOn(const QString& name) {
        QWidget* target = testsupport::control(*window_, name);
        if (auto* box = qobject_cast<rt::gui::EditBox*>(target))
            target = box->editor();
        // The window is active again once a dialog has closed, which takes the event loop.
        window_->window->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([target] { return QApplication::focusWidget() == target; })
                   ? target
                   : nullptr;
    }
    // The caption text: the caption label follows it.
    void setCaption(const QString& caption) {
        window_->编辑框1->setText(rt::Text::fromQString(caption));
    }
    bool dropOnCanvas(QMimeData& data) {
        QWidget* under = window_->画板1;
        // Two pixels inside the right edge at half height: a 500 by 300 canvas gives (498, 150).
        // The events go straight to the canvas, so the position does not choose the receiver.
        const QPointF at(under->width() - 2, under->height() / 2.0);
        // Enter, move and drop are sent in the order a real drag brings them, and each must be
        // accepted before the next goes out, since a refused enter or move would never lead to a
        // drop.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &drop);
        if (!drop.isAccepted())
            return false;
        // Lets events that the drop has posted run before the test looks at the window.
        QCoreApplication::processEvents();
        return true;
    }
    // A right click where the user makes it: on the caption when it lies there.
    void rightClickCanvasAt(QPoint at) {
        QWidget* target = window_->画板1;
        // An event sent by hand skips Qt's search for the widget under the mouse, so the caption
        // label is picked here, and the point is moved into its coordinates. With a label at (10,
        // 20), the canvas point (40, 30) would become (30, 10).
        if (window_->透明标签1->geometry().contains(at)) {
            target = window_->透明标签1;
            at -= window_->透明标签1->pos();
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    }
    // An open without a file: the file name and dialog path must stay as they were in `before`,
    // while sizes, texts, window and pixels must follow the picture. windowSize is given by the
    // caller rather than worked out here, so the sizing rule is checked against fixed numbers.
    void verifyOpenedAsPicture(const Shown& before, const QImage& picture, QSize windowSize) {
        const ui::MainWindow& w = *window_;
        const Shown now = shownIn(w);
        QCOMPARE(now.fileName, before.fileName);
        QCOMPARE(now.dialogPath, before.dialogPath);
        QCOMPARE(now.heightText, QString::number(picture.height()));
        QCOMPARE(now.widthText, QString::number(picture.width()));
        QCOMPARE(now.box5, QString::number(picture.height()));
        QCOMPARE(now.box4, QString::number(picture.width()));
        QCOMPARE(now.canvas, picture.size());
        QCOMPARE(now.window, windowSize);
        QCOMPARE(w.window->frameGeometry().size(), windowSize);
        QCOMPARE(now.place, rt::gui::Window::centredPosition(windowSize));
        // Transparent pixels are expected in the canvas's own background colour; the caption is a
        // child widget and so not in this comparison.
        QCOMPARE(canvasPixels(*w.画板1), overBackground(picture, w.画板1->backgroundColour()));
    }

    // Declared before the window, so that the folder outlives it on destruction too, members being
    // destroyed in reverse order.
    std::unique_ptr<QTemporaryDir> directory_;
    std::unique_ptr<ui::MainWindow> window_;
};

void TestClipboard::pasteOpensAsTheFileWould_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QSize>("windowSize");
    // The expected window is the picture plus 40 by 225: 800 by 600 gives 840 by 825.
    QTest::newRow("ctrl+v in the caption box")
        << fixtures::quadrants(800, 600) << int(Qt::Key_V)
        << Qt::KeyboardModifiers(Qt::ControlModifier) << utf8("编辑框1") << QSize(840, 825);
    // Here the sum would be 340 by 425, but the window is expected to stop at 474 by 500. The
    // focus is on a check box, where no text field could take the key.
    QTest::newRow("shift+insert on a check box, a small picture")
        << fixtures::quadrants(300, 200) << int(Qt::Key_Insert)
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << utf8("选择框3") << QSize(474, 500);
    // Still the plain sum: 474 + 40 = 514 and 280 + 225 = 505.
    QTest::newRow("at both thresholds")
        << fixtures::noise(474, 280) << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << utf8("颜色选择器1") << QSize(514, 505);
    QTest::newRow("transparent parts")
        << translucent(520, 300) << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ControlModifier)
        << utf8("编辑框1") << QSize(560, 525);
}

// Then the same picture opened from a file: texts, sizes and what the canvas shows, caption
// included, are the same.
void TestClipboard::pasteOpensAsTheFileWould() {
    QFETCH(QImage, picture);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focus);
    QFETCH(QSize, windowSize);
    QVERIFY(openFirstPicture());
    // Taken after the first open, so the file name and dialog path have values that the paste
    // could wrongly change.
    const Shown before = shownIn(*window_);
    const QString caption = window_->编辑框1->text().toQString();
    clipboard().setImage(picture);

    QWidget* focused = focusOn(focus);
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key(key), modifiers);
    verifyOpenedAsPicture(before, picture, windowSize);
    // The caption box took nothing of it.
    QCOMPARE(window_->编辑框1->text().toQString(), caption);
    // This grab includes the caption, unlike canvasPixels(), and is kept to set against the same
    // picture opened from a file.
    const QImage pasted = testsupport::grabExact(*window_->画板1);
    const Shown afterPaste = shownIn(*window_);

    // The alpha has to survive in the file, or the row with transparent parts would compare two
    // different pictures.
    const auto file = rt::pictures::encodeBmpKeepingAlpha(picture);
    QVERIFY(file.ok());
    const QString path = writeFile(QStringLiteral("same.bmp"), file.value());
    QVERIFY(openThroughDialog(path));
    const Shown afterOpen = shownIn(*window_);
    // The file name and dialog path are left out, since only the open has a file behind it.
    QCOMPARE(afterOpen.heightText, afterPaste.heightText);
    QCOMPARE(afterOpen.widthText, afterPaste.widthText);
    QCOMPARE(afterOpen.canvas, afterPaste.canvas);
    QCOMPARE(afterOpen.window, afterPaste.window);
    QCOMPARE(afterOpen.place, afterPaste.place);
    QCOMPARE(testsupport::grabExact(*window_->画板1), pasted);
}

void TestClipboard::textOnTheClipboardPastesAsText_data() {
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("text") << false;
    QTest::newRow("text and a picture") << true;
}

void TestClipboard::textOnTheClipboardPastesAsText() {
    QFETCH(bool, withPicture);
    QVERIFY(openFirstPicture());
    const Shown before = shownIn(*window_);
    // On the heap because the clipboard takes ownership of it in setMimeData().
    auto* data = new QMimeData;
    data->setText(utf8("图片说明"));
    if (withPicture)
        data->setImageData(fixtures::quadrants(800, 600));
    clipboard().setMimeData(data);
    setCaption(QStringLiteral("A "));
    auto* editor = qobject_cast<QPlainTextEdit*>(focusOn(utf8("编辑框1")));
    QVERIFY(editor);
    // With the cursor at the end the pasted text lands after "A ", which shows that it was
    // inserted and did not replace the caption.
    editor->moveCursor(QTextCursor::End);

    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(window_->编辑框1->text().toQString(), utf8("A 图片说明"));
    QCOMPARE(window_->透明标签1->text().toQString(), utf8("A 图片说明"));
    // Even with a picture beside the text nothing is opened. Shown holds no caption, so the pasted
    // text does not upset this comparison.
    QVERIFY(shownIn(*window_) == before);
}

void TestClipboard::noUsablePictureChangesNothing_data() {
    QTest::addColumn<QImage>("picture"); // null: an empty clipboard
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty clipboard, caption box") << QImage() << utf8("编辑框1");
    QTest::newRow("empty clipboard, check box") << QImage() << utf8("选择框1");
    // 32,768 on one side and 1 on the other tests each side's limit alone, with an image of only
    // 128 KiB.
    QTest::newRow("wider than the limit")
        << fixtures::solid(32768, 1, 0xFF00FF00) << utf8("编辑框1");
    QTest::newRow("taller than the limit")
        << fixtures::solid(1, 32768, 0xFF00FF00) << utf8("选择框1");
}

void TestClipboard::noUsablePictureChangesNothing() {
    QFETCH(QImage, picture);
    QFETCH(QString, focus);
    QVERIFY(openFirstPicture());
    const Shown before = shownIn(*window_);
    const QString caption = window_->编辑框1->text().toQString();
    if (!picture.isNull())
        clipboard().setImage(picture);
    QWidget* focused = focusOn(focus);
    QVERIFY(focused);
    // Both paste shortcuts are tried in turn; neither may change the picture state or put anything
    // in the caption.
    QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(focused, Qt::Key_Insert, Qt::ShiftModifier);
    QVERIFY(shownIn(*window_) == before);
    QCOMPARE(window_->编辑框1->text().toQString(), caption);
}

void TestClipboard::copyHoldsWhatTheSaveWrites_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::newRow("ctrl+c in the caption box, nothing selected")
        << true << int(Qt::Key_C) << utf8("编辑框1");
    QTest::newRow("ctrl+insert on a check box") << true << int(Qt::Key_Insert) << utf8("选择框2");
    QTest::newRow("before any open: the canvas's own size")
        << false << int(Qt::Key_C) << utf8("选择框3");
}

void TestClipboard::copyHoldsWhatTheSaveWrites() {
    QFETCH(bool, opened);
    QFETCH(int, key);
    QFETCH(QString, focus);
    if (opened)
        QVERIFY(openFirstPicture());
    // The caption and a check box are changed first, so that copy and save have to agree on a
    // state other than the initial one. The line break makes the caption two lines.
    setCaption(utf8("复制的\r\n说明"));
    window_->选择框1->click();
    QWidget* focused = focusOn(focus);
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key(key), Qt::ControlModifier);
    const QImage copied = clipboard().image();
    // Without an open the copy has the size of the canvas in a new window, 400 by 268.
    QCOMPARE(copied.size(), opened ? kFirstPicture : QSize(400, 268));

    const QByteArray saved = saveThroughDialog(QStringLiteral("saved.jpg"));
    // The saved bytes are read as a BMP although the file is named .jpg: the extension does not
    // choose the format. BMP keeps the pixels exact, so the copy can be compared without a
    // tolerance.
    const auto savedPixels = rt::pictures::decodeBmp(rt::asSpan(saved));
    QVERIFY(savedPixels.ok());
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), savedPixels.value());

    // Copied, not linked: a new caption leaves the clipboard as it was.
    setCaption(utf8("后来的说明"));
    QCOMPARE(clipboard().image().convertToFormat(QImage::Format_RGB32), savedPixels.value());
}

void TestClipboard::copyWithTextSelectedCopiesTheText() {
    QVERIFY(openFirstPicture());
    // A picture is there first, so the null image at the end proves that the copied text replaced
    // it.
    clipboard().setImage(fixtures::quadrants(30, 20));
    setCaption(utf8("选中的文字"));
    auto* editor = qobject_cast<QPlainTextEdit*>(focusOn(utf8("编辑框1")));
    QVERIFY(editor);
    // The selection decides: the same key with nothing selected copies the picture, as
    // copyHoldsWhatTheSaveWrites() checks.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard().text(), utf8("选中的文字"));
    QVERIFY(clipboard().image().isNull());
}

void TestClipboard::canvasMenu_data() {
    QTest::addColumn<QString>("held"); // picture, text, nothing
    QTest::addColumn<QPoint>("at");    // in the canvas
    QTest::addColumn<bool>("pasteEnabled");
    // No picture is opened in this test, so the canvas is 400 by 268 and x = 396 lies just inside
    // its right edge, clear of the caption.
    QTest::newRow("a picture, on the caption") << "picture" << QPoint(40, 30) << true;
    QTest::newRow("a picture, beside the caption") << "picture" << QPoint(396, 200) << true;
    QTest::newRow("text only") << "text" << QPoint(40, 30) << false;
    QTest::newRow("nothing") << "nothing" << QPoint(396, 200) << false;
}

// Its two entries, the paste greyed out without a picture; Esc closes it and nothing happens.
void TestClipboard::canvasMenu() {
    QFETCH(QString, held);
    QFETCH(QPoint, at);
    QFETCH(bool, pasteEnabled);
    if (held == "picture")
        clipboard().setImage(fixtures::quadrants(30, 20));
    else if (held == "text")
        clipboard().setText(QStringLiteral("words"));
    const Shown before = shownIn(*window_);

    struct Seen {
        QStringList texts;
        QList<bool> enabled;
        QColor frame, currentItem;
        QPoint shownAt;
    };
    auto seen = std::make_shared<Seen>();
    // The callback only records. A check failing in here would return before the Escape and leave
    // the menu open, with the right click still waiting on it.
    const auto acted = onNextMenu([seen](QMenu* menu) {
        for (const QAction* action : menu->actions()) {
            seen->texts.append(action->text());
            seen->enabled.append(action->isEnabled());
        }
        seen->shownAt = menu->pos();
        // Makes the first entry current so that its highlight is drawn in the grab; the colours
        // are then read at the left edge for the frame and near the entry's right end, away from
        // its text.
        menu->setActiveAction(menu->actions().value(0));
        const QImage drawn = menu->grab().toImage();
        seen->frame = drawn.pixelColor(0, drawn.height() / 2);
        const QRect item = menu->actionGeometry(menu->actions().value(0));
        seen->currentItem = drawn.pixelColor(item.right() - 4, item.center().y());
        // Ends the menu's loop, which lets rightClickCanvasAt() return.
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    rightClickCanvasAt(at);
    // Checked before the rest, as `seen` is filled only if the menu came up.
    QVERIFY(*acted);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(seen->texts, QStringList({utf8("复制图片"), utf8("粘贴图片")}));
    QCOMPARE(seen->enabled, QList<bool>({true, pasteEnabled}));
    // The menu must open at the clicked point on the screen, also when the click went through the
    // caption with shifted coordinates.
    QCOMPARE(seen->shownAt, window_->画板1->mapToGlobal(at));
    // The window's visual style: framed and lit as its buttons are.
    const QColor scheme = *rt::gui::schemeFrameColour(rt::gui::VisualStyleScheme::OliveGreen);
    // Compared as 8-bit values: darker() and lighter() compute more finely than a grabbed pixel
    // can hold.
    QCOMPARE(seen->frame.rgb(), scheme.darker(140).rgb());
    QCOMPARE(seen->currentItem.rgb(), scheme.lighter(165).rgb());
    QVERIFY(shownIn(*window_) == before);
    QVERIFY(held != "picture" || !clipboard().image().isNull());
}

void TestClipboard::canvasMenuPastesAndCopies() {
    QVERIFY(openFirstPicture());
    const Shown before = shownIn(*window_);
    const QImage picture = fixtures::quadrants(600, 320);
    clipboard().setImage(picture);
    // Entry 0 copies and entry 1 pastes. Each call gives a new flag, so `chosen` must be assigned
    // again before the second right click.
    const auto choose = [](int entry) {
        return onNextMenu([entry](QMenu* menu) {
            menu->setActiveAction(menu->actions().value(entry));
            QTest::keyClick(menu, Qt::Key_Return);
        });
    };
    auto chosen = choose(1);
    rightClickCanvasAt(QPoint(396, 100));
    QVERIFY(*chosen);
    verifyOpenedAsPicture(before, picture, QSize(640, 545));

    // Emptied so that the picture found below can only have come from the menu's copy.
    clipboard().clear();
    chosen = choose(0);
    rightClickCanvasAt(QPoint(100, 100));
    QVERIFY(*chosen);
    const auto saved = rt::pictures::decodeBmp(rt::asSpan(saveThroughDialog("saved.jpg")));
    QVERIFY(saved.ok());
    QCOMPARE(clipboard().image().convertToFormat(QImage::Format_RGB32), saved.value());
}

void TestClipboard::droppedPictureDataOpensAsAPaste_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    QTest::newRow("an image of this program") << "image" << true;
    QTest::newRow("PNG bytes, as a browser drags them") << "png" << true;
    QTest::newRow("PNG bytes that do not decode") << "broken png" << false;
}

void TestClipboard::droppedPictureDataOpensAsAPaste() {
    QFETCH(QString, kind);
    QFETCH(bool, opens);
    QVERIFY(openFirstPicture());
    const Shown before = shownIn(*window_);
    const QImage picture = translucent(640, 300);
    // On the stack, unlike the clipboard's data: drag events only point to it and do not take it
    // over.
    QMimeData data;
    if (kind == "image")
        data.setImageData(picture);
    else if (kind == "png")
        data.setData(QStringLiteral("image/png"), pngOf(picture));
    else
        data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1A\n broken", 16));
    // What a browser offers beside the picture: a link to it, not a file.
    data.setUrls({QUrl(QStringLiteral("https://example.com/picture.png"))});
    // The drop must be accepted in every row, even with bytes that do not decode; the rows differ
    // only in whether a picture is opened afterwards.
    QVERIFY(dropOnCanvas(data));
    if (opens)
        verifyOpenedAsPicture(before, picture, QSize(680, 525));
    else
        QVERIFY(shownIn(*window_) == before);
}

// Creates a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
