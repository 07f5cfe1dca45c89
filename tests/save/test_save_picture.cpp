// Saving through the real window: the dialog, the stored size, the pixels as shown, and a
// failed save that keeps the user's file and says so.
#include <optional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "editing/open_picture.h"
#include "editing/picture_texts.h"
#include "picture_fixtures.h"
#include "runtime/core/files/files.h"
#include "tests/support/file_checks.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::contentOf;
using testsupport::differingPixels;
using testsupport::entriesOf;
using testsupport::putFile;

// Period of the timers with which WarningWatcher and some tests look for a modal window. A modal
// dialog runs its own event loop inside the click that opens it, so the test gets no control back
// until it closes; a timer still fires in there.
constexpr int kPollIntervalMs = 10;
// Text rather than a bitmap, so that even the first bytes of a saved picture over it would make a
// comparison fail.
const QByteArray kOldContent = QByteArrayLiteral("the picture the user saved last week");

using testsupport::utf8;

// Reads a little-endian number, as the BMP header stores them: the bytes 90 01 00 00 give 0x190,
// which is 400. All four bytes from offset on must lie inside the array.
quint32 u32At(const QByteArray& bytes, int offset) {
    quint32 value = 0;
    // From the highest byte down, each step shifting what is there up by eight bits. The cast to
    // quint8 matters where char is signed: 0x90 would otherwise widen to a negative number and set
    // all the bits above it.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes[offset + i]);
    return value;
}

// Decodes as BMP even where the test saved under a name ending in .jpg, since the bytes are a
// bitmap either way.
QImage pixelsOf(const QByteArray& file) {
    return QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
}

// Closes every message box that has only an OK button (not the overwrite question) and keeps
// what it said.
class WarningWatcher : public QObject {
public:
    // Polling begins with construction. With this as the connection's context, no poll can come
    // once the watcher is destroyed.
    WarningWatcher() {
        timer_.setInterval(kPollIntervalMs);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    // The three lists grow together, one entry for a box, so the same index in each speaks of the
    // same box. A test that expects no warning compares texts with an empty list.
    QStringList titles;
    QStringList texts;
    QList<Qt::CursorShape> cursors; // the program's override cursor while each box showed

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Boxes to leave alone: none there (or a file dialog on top, which the cast turns into
        // null), one whose queued click has not run yet and would be recorded twice, and one with
        // a Yes button, which is the overwrite question that the test answers itself.
        if (!box || box == answered_ || box->button(QMessageBox::Yes) ||
            !box->button(QMessageBox::Ok))
            return;
        // The QPointer goes null when the box is destroyed, so a later box that happens to get the
        // same address is not taken for this one.
        answered_ = box;
        // Null when no override is set. That is recorded as the arrow, so a box shown with the
        // usual cursor compares as Qt::ArrowCursor.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursors << (cursor ? cursor->shape() : Qt::ArrowCursor);
        titles << box->windowTitle();
        texts << box->text();
        // Queued, so that the click runs after this poll has returned and not from within the
        // timer's callback.
        QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click,
                                  Qt::QueuedConnection);
    }
    QTimer timer_;
    QPointer<QMessageBox> answered_;
};

// How a replace is made to fail.
enum class SaveFault { WriteFailsPartWay, FileHeld };

} // namespace

// Each test works on a fresh window, an empty folder and a new watcher, made by init() and dropped
// by cleanup(). It arms the answers to the dialogs, clicks the real save button, and then judges
// by the bytes on disk, the folder's entries and the warnings recorded.
class TestSavePicture : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void savesTheCanvasAtItsSize_data();
    void savesTheCanvasAtItsSize();
    void savedAsShown_data();
    void savedAsShown();
    void dialogAsTheLayoutSetsIt();
    void nameWithoutExtensionGetsJpg();
    void nextSaveProposesLastPath();
    void cancelWritesNothing();
    void confirmingReplacesWholeFile();
    void decliningReplaceReturnsToDialog();
    void sizeBoxesChangeNothing();
    void failedReplaceKeepsOldFileAndTells_data();
    void failedReplaceKeepsOldFileAndTells();
    void snapshotWithoutPixelsKeepsOldFileAndTells();
    void largeSaveGivesTheCursorBack();
    void savesAPhotoUpright();

private:
    // Opens a JPEG picture of that size with the open handler's steps after its dialog.
    void openPictureOfSize(QSize size);
    // Clicks the save button, the file dialog answered with path.
    void saveAs(const QString& path);
    // Needs folder_, so it works from init() to cleanup(). The result has forward slashes, which
    // is why a comparison with a name from the dialog or a warning goes through
    // QDir::toNativeSeparators first.
    QString pathOf(const char* name) const { return folder_->filePath(utf8(name)); }

    std::unique_ptr<ui::MainWindow> window_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<WarningWatcher> warnings_;
};

void TestSavePicture::init() {
    // These texts live outside the window and outlast it. Without the reset a size stored by one
    // test, such as 100000 by 100000, would set the size of the next test's save.
    editing::storedPictureTexts() = {};
    window_ = testsupport::makeMainWindow();
    QVERIFY(window_);
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // Last, once the window and the folder have been checked, as it starts polling at once.
    warnings_ = std::make_unique<WarningWatcher>();
}

void TestSavePicture::cleanup() {
    // The watcher goes first, so that no poll runs while the window is taken down; the folder goes
    // after the window and takes its files with it.
    warnings_.reset();
    window_.reset();
    folder_.reset();
    editing::storedPictureTexts() = {};
}

// Leaves the window as after a real open, with nothing in the folder. A check that fails in here
// returns from this helper alone: the test is marked as failed but the caller runs on.
void TestSavePicture::openPictureOfSize(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    // Red follows the column, green the row and blue their product, each cut to eight bits: the
    // pixel at (300, 2) gets red 44, green 2 and blue 88. With the colour changing in both
    // directions, a shifted or mirrored picture does not look like the right one.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * y) & 0xFF));
    const QString path = folder_->filePath(QStringLiteral("photo.jpeg"));
    const QByteArray jpeg = fixtures::jpeg(picture, fixtures::JpegKind::Baseline, 90);
    QVERIFY(rt::files::writeWhole(rt::Text::fromQString(path), jpeg));
    // The handler is given the window and no path, so the name has to be in the open dialog before
    // the call.
    window_->通用对话框1->setFileName(rt::Text::fromQString(path));
    editing::openChosenPicture(*window_);
    // The later size and pixel checks rest on the canvas having taken the picture's size, so this
    // is settled here.
    QCOMPARE(window_->画板1->size(), size);
    QVERIFY(QFile::remove(path)); // the folder then holds only what saving writes
}

void TestSavePicture::saveAs(const QString& path) {
    // Armed before the click, because the click does not return until the dialog has closed. A
    // test that expects the overwrite question must likewise arm its answer before calling
    // saveAs().
    const auto answered = testsupport::acceptNextFileDialog(path);
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    // Fails when the click brought up no file dialog to answer; the checks on the file would
    // otherwise blame the wrong thing.
    QVERIFY(*answered);
}

void TestSavePicture::savesTheCanvasAtItsSize_data() {
    QTest::addColumn<QSize>("opened"); // invalid: nothing opened
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("height");
    QTest::addColumn<int>("fileSize"); // header and rows padded to four bytes
    // A pixel takes three bytes. 400 pixels make 1200, already a multiple of four, so the file has
    // 54 + 1200 * 268 = 321654 bytes.
    QTest::newRow("before any open, the layout's canvas")
        << QSize() << 400u << 268u << 54 + 1200 * 268;
    // An odd width, to bring in the padding: 401 pixels make 1203 bytes, filled up to 1204, and
    // the file has 54 + 1204 * 300 = 361254.
    QTest::newRow("after opening, the stored size")
        << QSize(401, 300) << 401u << 300u << 54 + 1204 * 300;
}

void TestSavePicture::savesTheCanvasAtItsSize() {
    QFETCH(QSize, opened);
    QFETCH(quint32, width);
    QFETCH(quint32, height);
    QFETCH(int, fileSize);
    if (opened.isValid())
        openPictureOfSize(opened);
    const QString path = pathOf("a.jpg");
    saveAs(path);
    const QByteArray file = contentOf(path);
    QCOMPARE(file.size(), fileSize);
    // The BMP header holds the width at byte 18 and the height at byte 22. Read as unsigned, a
    // height stored as negative, the form for rows from the top down, would come out as a huge
    // number and fail too.
    QCOMPARE(u32At(file, 18), width);
    QCOMPARE(u32At(file, 22), height);
    QCOMPARE(differingPixels(pixelsOf(file), testsupport::grabExact(*window_->画板1)), 0);
    // A save that succeeds shows no message.
    QCOMPARE(warnings_->texts, QStringList());
}

void TestSavePicture::savedAsShown_data() {
    // A drag from grab to drop, canvas coordinates; the pointer stays on the canvas throughout.
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("drop");
    // The numbers count from one; savedAsShown() takes one off to index its array of check boxes.
    QTest::addColumn<QList<int>>("boxes"); // 1 bold, 2 italic, 3 underline
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("size");
    QTest::addColumn<quint32>("colour"); // 0: the layout's
    const QList<int> none;
    // The point (0, 0). As both grab and drop it means no drag, just as an empty face or size and
    // a colour of 0 leave the caption's own.
    const QPoint stay;
    // A move by (-66, -12). From its place at (6, 8) the caption goes to (-60, -4) and hangs over
    // both edges, so the file must hold the part that is still on the canvas.
    QTest::newRow("dragged off the left and top") << QPoint(106, 13) << QPoint(40, 1) << none << ""
                                                  << "" << 0u;
    // A move by (300, 240), which takes the caption from (6, 8) to (306, 248) on a canvas of 401
    // by 300.
    QTest::newRow("dragged off the right and bottom")
        << QPoint(16, 13) << QPoint(316, 253) << none << ""
        << "" << 0u;
    QTest::newRow("bold") << stay << stay << QList<int>{1} << ""
                          << "" << 0u;
    QTest::newRow("italic") << stay << stay << QList<int>{2} << ""
                            << "" << 0u;
    QTest::newRow("underline") << stay << stay << QList<int>{3} << ""
                               << "" << 0u;
    // Red is in the low byte: 0x0066FF means red FF, green 66 and blue 00. By the same order the
    // 0xFF0000 of the last row is blue.
    QTest::newRow("colour") << stay << stay << none << ""
                            << "" << quint32(0x0066FF); // orange
    // The default face, 宋体, at 13 and 12 pixels draws from bitmap strikes, bold overstruck.
    QTest::newRow("宋体 10 points") << stay << stay << none << ""
                                    << "10" << 0u;
    QTest::newRow("宋体 9 points bold") << stay << stay << QList<int>{1} << ""
                                        << "9" << 0u;
    QTest::newRow("face and size") << stay << stay << none << "Times New Roman"
                                   << "32" << 0u;
    QTest::newRow("all of them, dragged")
        << QPoint(16, 13) << QPoint(166, 133) << QList<int>{1, 2, 3} << utf8("黑体") << "26"
        << quint32(0xFF0000);
}

// Changes the caption through the window's own controls, saves, and compares the file three ways:
// equal to the canvas as it stands, unlike the canvas before the change, and unlike the canvas
// without its caption. The last two keep the first from passing when nothing was changed or drawn.
void TestSavePicture::savedAsShown() {
    QFETCH(QPoint, grab);
    QFETCH(QPoint, drop);
    QFETCH(QList<int>, boxes);
    QFETCH(QString, face);
    QFETCH(QString, size);
    QFETCH(quint32, colour);
    openPictureOfSize(QSize(401, 300));
    rt::gui::TransparentLabel& caption = *window_->透明标签1;
    // Taken after the picture is open and before any control is touched, so the caption is all
    // that can differ from it later.
    const QImage asLaidOut = testsupport::grabExact(*window_->画板1);

    rt::gui::CheckBox* styleBoxes[] = {window_->选择框1, window_->选择框2, window_->选择框3};
    for (int box : boxes)
        QTest::mouseClick(styleBoxes[box - 1], Qt::LeftButton);
    if (!face.isEmpty())
        testsupport::selectEntry(window_->组合框1, face);
    if (!size.isEmpty())
        testsupport::selectEntry(window_->组合框2, size);
    if (colour != 0) {
        testsupport::choosePresetColour(window_->颜色选择器1, colour);
        // Keeps events running until the label has the colour, or fails at the timeout; the save
        // must not start before that.
        QTRY_COMPARE(window_->透明标签1->textColour(), colour);
    }
    if (grab != drop) {
        // Worked out before the drag, since caption refers to the live label and pos() changes
        // with it. The grab point inside the caption drops out, leaving the shift from grab to
        // drop.
        const QPoint expected = caption.pos() + drop - grab;
        testsupport::dragCaption(window_->透明标签1, grab, drop);
        QCOMPARE(caption.pos(), expected);
    }
    const QString path = pathOf("c.jpg");
    saveAs(path);

    const QImage saved = pixelsOf(contentOf(path));
    QCOMPARE(differingPixels(saved, testsupport::grabExact(*window_->画板1)), 0);
    // The change shows: the file is not the canvas with the caption as laid out.
    QVERIFY(differingPixels(saved, asLaidOut) > 0);
    // And the caption is in it where it lies on the canvas.
    caption.hide();
    // Comes last because hiding the caption alters the canvas that the checks above grab.
    QVERIFY(differingPixels(saved, testsupport::grabExact(*window_->画板1)) > 0);
    QCOMPARE(warnings_->texts, QStringList());
}

void TestSavePicture::dialogAsTheLayoutSetsIt() {
    // Filled in by the timer's callback while the dialog is open. If none appears they stay empty
    // and false, and the comparisons below fail.
    QString title, proposed, suffix;
    QStringList filters;
    bool confirmsOverwrite = false;
    bool saves = false;
    QTimer look;
    look.setInterval(kPollIntervalMs);
    connect(&look, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The name field in the file dialog that Qt draws itself, found by its object name. Until
        // it is there the timer simply tries again.
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return;
        // Stopped before the reject is queued, so that another tick cannot find the same dialog
        // and reject it twice.
        look.stop();
        title = dialog->windowTitle();
        proposed = name->text();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        // Qt's option says not to ask, hence the negation.
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        saves = dialog->acceptMode() == QFileDialog::AcceptSave;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    look.start();
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    QCOMPARE(title, utf8("Tessivo未命名"));
    QCOMPARE(proposed, utf8("Tessivo未命名"));
    QCOMPARE(filters, QStringList{utf8("JPG图片(*.jpg)")});
    QCOMPARE(suffix, QStringLiteral("jpg"));
    QVERIFY(confirmsOverwrite);
    QVERIFY(saves);
    QCOMPARE(entriesOf(folder_->path()), QStringList());
}

void TestSavePicture::nameWithoutExtensionGetsJpg() {
    saveAs(pathOf("named"));
    // The extension must be part of the name written to, not of a second file beside a bare one.
    QVERIFY(!QFile::exists(pathOf("named")));
    const QByteArray file = contentOf(pathOf("named.jpg"));
    QCOMPARE(file.left(2), QByteArray("BM"));
    QCOMPARE(file.size(), 54 + 1200 * 268);
    // The dialog keeps the completed name and not the one typed, so the next save starts from the
    // real file.
    QCOMPARE(window_->通用对话框2->fileName().toQString(),
             QDir::toNativeSeparators(pathOf("named.jpg")));
}

void TestSavePicture::nextSaveProposesLastPath() {
    const QString path = pathOf("first.jpg");
    saveAs(path);
    QString proposed;
    // The callback returns false for a modal window it has no use for and is then asked again;
    // true ends the wait.
    const auto looked = testsupport::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return false;
        proposed = name->text();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    QVERIFY(*looked);
    // The name field shows the file's name alone, though the dialog was left holding the whole
    // path.
    QCOMPARE(proposed, QStringLiteral("first.jpg"));
}

void TestSavePicture::cancelWritesNothing() {
    const QString path = pathOf("kept.jpg");
    putFile(path, kOldContent);
    // With an existing file proposed, a save that went ahead in spite of the cancel would hit it.
    window_->通用对话框2->setFileName(rt::Text::fromQString(path));
    const auto cancelled = testsupport::cancelNextFileDialog();
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    QVERIFY(*cancelled);
    QCOMPARE(contentOf(path), kOldContent);
    // The whole listing is compared, so a temporary file left behind would show as well.
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("kept.jpg")});
    QCOMPARE(warnings_->texts, QStringList());
}

void TestSavePicture::confirmingReplacesWholeFile() {
    const QString path = pathOf("old.jpg");
    // The new file has 321654 bytes; writing over the start of the old one would leave 178346
    // bytes of it standing.
    putFile(path, QByteArray(500000, 'o')); // longer than the new file: no old tail may stay
    const auto replaced = testsupport::answerNextQuestion(true);
    saveAs(path);
    QVERIFY(*replaced);
    const QByteArray file = contentOf(path);
    QCOMPARE(file.size(), 54 + 1200 * 268);
    QCOMPARE(file.left(2), QByteArray("BM"));
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("old.jpg")});
}

// The whole exchange happens inside one click: the name is accepted, the question is declined, the
// file dialog returns and is cancelled. All three answers must therefore be armed before the
// click.
void TestSavePicture::decliningReplaceReturnsToDialog() {
    const QString path = pathOf("old.jpg");
    putFile(path, kOldContent);
    const auto accepted = testsupport::acceptNextFileDialog(path);
    const auto declined = testsupport::answerNextQuestion(false);
    // Once declined, the file dialog is back: cancel it there.
    bool dialogCameBack = false;
    QTimer again;
    again.setInterval(kPollIntervalMs);
    connect(&again, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The file dialog is the modal window both before and after the question. Waiting for
        // *declined tells the two apart; without it the dialog could be cancelled before the name
        // was entered.
        if (*declined && modal && modal->inherits("QFileDialog")) {
            dialogCameBack = true;
            again.stop();
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        }
    });
    again.start();
    QTest::mouseClick(window_->按钮2, Qt::LeftButton);
    QVERIFY(*accepted);
    QVERIFY(*declined);
    QVERIFY(dialogCameBack);
    QCOMPARE(contentOf(path), kOldContent);
}

void TestSavePicture::sizeBoxesChangeNothing() {
    QTest::keyClicks(window_->编辑框4->editor(), QStringLiteral("123"));
    QTest::keyClicks(window_->编辑框5->editor(), QStringLiteral("45"));
    // Shows that the typing reached the box; if it had not, the sizes below would prove nothing.
    QVERIFY(!window_->编辑框4->text().empty());
    const QString path = pathOf("d.jpg");
    saveAs(path);
    const QByteArray file = contentOf(path);
    QCOMPARE(u32At(file, 18), 400u);
    QCOMPARE(u32At(file, 22), 268u);
    QCOMPARE(file.size(), 54 + 1200 * 268);
}

void TestSavePicture::failedReplaceKeepsOldFileAndTells_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    // A full disk's form: the write fails part-way.
    QTest::newRow("write fails part-way")
        << static_cast<int>(SaveFault::WriteFailsPartWay) << utf8("写入文件时出错");
    // Windows' form: another program holds the file open without sharing.
    QTest::newRow("file held by another program")
        << static_cast<int>(SaveFault::FileHeld) << utf8("无法替换原有的文件");
}

void TestSavePicture::failedReplaceKeepsOldFileAndTells() {
    QFETCH(int, fault);
    QFETCH(QString, reason);
    const QString path = pathOf("old.jpg");
    putFile(path, kOldContent);
    // Declared outside the block, because it is read after the fault has been lifted.
    testsupport::Answered replaced;
    {
        // One of the two is filled, by the row's fault. Leaving the block destroys it and ends the
        // fault, so the old file is read back under normal conditions.
        std::optional<testsupport::FileSizeLimit> limit;
        std::optional<testsupport::ExclusiveHold> hold;
        if (fault == static_cast<int>(SaveFault::WriteFailsPartWay)) {
            // The picture needs 321654 bytes, so the write can begin under this limit but not
            // finish. kOldContent is already on disk by now and far shorter.
            limit.emplace(4096);
            if (!limit->active())
                QSKIP("this system cannot make a write fail part-way (no per-process file size "
                      "limit)");
        } else {
            hold.emplace(path);
            if (!hold->active())
                QSKIP("nothing on this system holds a file against being replaced");
        }
        replaced = testsupport::answerNextQuestion(true);
        saveAs(path);
    }
    QVERIFY(*replaced);
    QCOMPARE(contentOf(path), kOldContent);
    // Neither a half-written file nor a temporary one may stay beside the old picture.
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("old.jpg")});
    QCOMPARE(warnings_->titles, QStringList{QStringLiteral("Tessivo")});
    const QString text = warnings_->texts.value(0);
    // The message opens with the path on its own line, in the form the system shows paths.
    QVERIFY2(text.startsWith(utf8("无法保存图片到：") + QDir::toNativeSeparators(path) + '\n'),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(text.contains(utf8("原有的文件没有改变")), qPrintable(text));
}

void TestSavePicture::snapshotWithoutPixelsKeepsOldFileAndTells() {
    const QString path = pathOf("old.jpg");
    putFile(path, kOldContent);
    // A stored size whose file would pass 4 GiB: the snapshot gives no bytes.
    auto& stored = editing::storedPictureTexts();
    // 100000 pixels make rows of 300000 bytes, and 100000 such rows about 30 thousand million
    // bytes, some seven times 4 GiB. The texts are set directly, as no picture of that size could
    // be opened here.
    stored.widthText = rt::Text::fromUtf8("100000");
    stored.heightText = rt::Text::fromUtf8("100000");
    const auto replaced = testsupport::answerNextQuestion(true);
    saveAs(path);
    QVERIFY(*replaced);
    QCOMPARE(contentOf(path), kOldContent);
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("old.jpg")});
    // Checked before texts[0] is used, since indexing an empty list is not allowed.
    QCOMPARE(warnings_->texts.size(), 1);
    QVERIFY2(warnings_->texts[0].contains(utf8("图片太大")), qPrintable(warnings_->texts[0]));
    // The attempt was long enough for the busy cursor; the warning comes with the usual one.
    QCOMPARE(warnings_->cursors, QList<Qt::CursorShape>{Qt::ArrowCursor});
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The snapshot and the write block the event loop and send no event that could show the cursor
// to a test; what shows is that a long save puts the usual cursor back.
void TestSavePicture::largeSaveGivesTheCursorBack() {
    auto& texts = editing::storedPictureTexts();
    // 4000 by 3000 makes a file of 36000054 bytes, large enough to take a while, without opening a
    // picture of that size.
    texts.widthText = rt::Text::fromUtf8("4000");
    texts.heightText = rt::Text::fromUtf8("3000");
    const QString path = pathOf("saved.bmp");
    saveAs(path);
    // Shows that the stored size was used and not the 400 of the layout's canvas.
    QCOMPARE(u32At(contentOf(path), 18), 4000u);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(warnings_->texts, QStringList());
}

// A photo stored sideways with EXIF orientation 6 is saved as it was shown: upright, caption
// and all.
void TestSavePicture::savesAPhotoUpright() {
    const QString photo = folder_->filePath(QStringLiteral("phone.jpg"));
    // Stored lying, 300 by 200. Orientation 6 calls for a quarter turn clockwise, so the canvas
    // must come out as 200 by 300.
    const QByteArray stored =
        fixtures::jpeg(fixtures::quadrants(300, 200), fixtures::JpegKind::Baseline, 90);
    QVERIFY(rt::files::writeWhole(rt::Text::fromQString(photo),
                                  fixtures::withApp1(stored, fixtures::exifOrientationBlock(6))));
    window_->通用对话框1->setFileName(rt::Text::fromQString(photo));
    editing::openChosenPicture(*window_);
    QCOMPARE(window_->画板1->size(), QSize(200, 300));
    const QString path = pathOf("upright.jpg");
    saveAs(path);
    const QByteArray file = contentOf(path);
    QCOMPARE(u32At(file, 18), 200u);
    QCOMPARE(u32At(file, 22), 300u);
    const QImage saved = pixelsOf(file);
    QCOMPARE(differingPixels(saved, testsupport::grabExact(*window_->画板1)), 0);
    // The stored bottom left, blue, stands at the top left; clear of the caption at (6, 8).
    const QRgb topLeft = saved.pixel(50, 100);
    QVERIFY2(qBlue(topLeft) > 200 && qRed(topLeft) < 60, qPrintable(QString::number(topLeft, 16)));
}

QTEST_MAIN(TestSavePicture)
#include "test_save_picture.moc"
