// The main window as built: every control as its layout row says (kind, parent, place, size,
// states, stacking order), the texts a user reads, and the window's own attributes.
#include <QScreen>
#include <QTest>

#include "tests/support/test_support.h"
#include "ui/layout.h"

namespace {

// Builds the main window anew for each test and compares it with two sources: the rows of
// ui::controlRows() for kind, parent, place and states, and expected values written out here for
// texts, colours, dialog settings and the frame. The helpers ahead of the class turn controls into
// comparable values: a layout kind into a class check, a control into its text, a grabbed label
// into inked rows and then lines of text. The data-driven tests name each row after a control and
// find the widget by that tag.
constexpr QSize kWindowOuterSize(463, 491);

using testsupport::utf8;

// The control class that a layout kind is built as.
bool isOfKind(QObject* object, ui::Kind kind) {
    // Each cast gives null for an object of another class, and the pointer turns into the bool
    // result. There is no default case, so a compiler can warn when a new kind is left out.
    switch (kind) {
    case ui::Kind::Label:
        return qobject_cast<rt::gui::Label*>(object);
    case ui::Kind::SplitterBar:
        return qobject_cast<rt::gui::SplitterBar*>(object);
    case ui::Kind::EditBox:
    case ui::Kind::MultiLineEditBox: {
        // Both edit kinds share one class, so the cast alone cannot tell them apart and the line
        // mode decides. The null check has to come first.
        auto* edit = qobject_cast<rt::gui::EditBox*>(object);
        const auto lines = kind == ui::Kind::EditBox ? rt::gui::EditBox::Lines::Single
                                                     : rt::gui::EditBox::Lines::Multi;
        return edit && edit->lines() == lines;
    }
    case ui::Kind::PushButton:
        return qobject_cast<rt::gui::PushButton*>(object);
    case ui::Kind::TransparentLabel:
        return qobject_cast<rt::gui::TransparentLabel*>(object);
    case ui::Kind::ColourPicker:
        return qobject_cast<rt::gui::ColourPicker*>(object);
    case ui::Kind::CheckBox:
        return qobject_cast<rt::gui::CheckBox*>(object);
    case ui::Kind::DropDownList:
        return qobject_cast<rt::gui::DropDownList*>(object);
    case ui::Kind::SaveDialog:
    case ui::Kind::OpenDialog: {
        // Open and save dialogs also share a class and differ by their own kind. They are no
        // widgets, which is why this function takes a QObject.
        auto* dialog = qobject_cast<rt::gui::CommonDialog*>(object);
        const auto dialogKind = kind == ui::Kind::SaveDialog ? rt::gui::CommonDialog::Kind::Save
                                                             : rt::gui::CommonDialog::Kind::Open;
        return dialog && dialog->kind() == dialogKind;
    }
    case ui::Kind::Canvas:
        return qobject_cast<rt::gui::Canvas*>(object);
    }
    return false;
}

// The text a control shows, whatever its kind; empty for kinds without one.
QString shownText(QWidget* control) {
    // A failed cast gives null and passes control on to the next kind. A null control fails every
    // cast and yields the empty text.
    if (auto* label = qobject_cast<rt::gui::Label*>(control))
        return label->text().toQString();
    if (auto* caption = qobject_cast<rt::gui::TransparentLabel*>(control))
        return caption->text().toQString();
    if (auto* button = qobject_cast<rt::gui::PushButton*>(control))
        return button->text().toQString();
    if (auto* box = qobject_cast<rt::gui::CheckBox*>(control))
        return box->text().toQString();
    if (auto* edit = qobject_cast<rt::gui::EditBox*>(control))
        return edit->text().toQString();
    if (auto* list = qobject_cast<rt::gui::DropDownList*>(control))
        return list->currentText().toQString();
    return {};
}

// Rows of a grabbed label that hold ink, that is anything but the background.
struct Ink {
    QList<int> rows;
    QColor strongest; // the pixel furthest from the background: the text colour, unblended
};

// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white. Alpha is ignored.
int distance(QColor one, QColor other) {
    return std::abs(one.red() - other.red()) + std::abs(one.green() - other.green()) +
           std::abs(one.blue() - other.blue());
}

Ink inkOf(const QImage& image, QColor background) {
    Ink ink;
    // Starting from the background gives a distance of 0, so the first pixel of another colour
    // replaces it. On a blank image it stays the background and the rows stay empty.
    ink.strongest = background;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // An exact comparison: even a faint antialiased pixel makes its row count as inked.
            inked = inked || pixel != background;
            if (distance(pixel, background) > distance(ink.strongest, background))
                ink.strongest = pixel;
        }
        if (inked)
            ink.rows << y;
    }
    return ink;
}

// Runs of consecutive inked rows: the lines of text.
int inkBands(const QList<int>& rows) {
    int bands = 0;
    // A row opens a new band unless it directly follows the one before. Rows 3, 4, 5, 9, 10 give
    // 2: one for the first row and one at 9, which is not 5 + 1. No rows give 0.
    for (qsizetype index = 0; index < rows.size(); ++index)
        bands += index == 0 || rows[index] != rows[index - 1] + 1;
    return bands;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { window_ = testsupport::makeMainWindow(); }
    void cleanup() { window_.reset(); }

    void controlsFollowTheLayoutRows();
    void everyRowHasItsMember();
    void controlTexts_data();
    void controlTexts();
    void labelsDraw_data();
    void labelsDraw();
    void dropDownEntries_data();
    void dropDownEntries();
    void coloursAndChecks();
    void canvasShowsTheInitialPicture();
    void commonDialogSettings();
    void windowFrameTitleAndPlace();

private:
    QWidget* control(const QString& name) const { return testsupport::control(*window_, name); }
    std::unique_ptr<ui::MainWindow> window_;
};

void TestMainWindow::controlsFollowTheLayoutRows() {
    // Qt lists siblings from the bottom of the stack up; the layout lists them from the top.
    QStringList topDown;
    // Only rows placed directly on the window enter the stacking list; controls inside another
    // control have their own sibling order.
    for (const ui::ControlRow& row : ui::controlRows()) {
        const QString name = utf8(row.name);
        // The search is recursive and asks for a plain QObject, so it finds nested controls as
        // well as the dialogs.
        QObject* object = window_->window->findChild<QObject*>(name);
        QVERIFY2(object, qPrintable(name));
        QVERIFY2(isOfKind(object, row.kind), qPrintable(name));
        auto* widget = qobject_cast<QWidget*>(object);
        if (row.kind == ui::Kind::SaveDialog || row.kind == ui::Kind::OpenDialog) {
            // A common dialog has no window of its own in the main window.
            QVERIFY2(!widget, qPrintable(name));
            continue;
        }
        QVERIFY2(widget, qPrintable(name));
        const bool onWindow = row.parent == ui::kMainWindow;
        QWidget* parent = onWindow ? window_->window.get() : control(utf8(row.parent));
        QVERIFY2(widget->parentWidget() == parent, qPrintable(name));
        const QRect place(row.left, row.top, row.width, row.height);
        // A widget's geometry is relative to its parent, so the parent check above settles what
        // these coordinates mean.
        QVERIFY2(widget->geometry() == place, qPrintable(name));
        // isVisible() is true only when every ancestor is shown too, so this needs the window to
        // be on screen already.
        QVERIFY2(widget->isVisible() == row.shown, qPrintable(name));
        QVERIFY2(widget->isEnabled() == row.enabled, qPrintable(name));
        // Checked in one direction only: a row without a tab stop must refuse the Tab key. The
        // cycle itself is covered by the keyboard tests.
        if (!row.tabStop)
            QVERIFY2(!(widget->focusPolicy() & Qt::TabFocus), qPrintable(name));
        if (onWindow)
            topDown << name;
    }
    QStringList bottomUp;
    // Prepending turns the bottom-up order round: children A, B, C become C, B, A. Children that
    // are no widgets, such as the common dialogs, are passed over, as they are in topDown.
    for (QObject* child : window_->window->children())
        if (child->isWidgetType())
            bottomUp.prepend(child->objectName());
    QCOMPARE(bottomUp, topDown);
}

void TestMainWindow::everyRowHasItsMember() {
    QStringList rows;
    for (const ui::ControlRow& row : ui::controlRows())
        rows << utf8(row.name);
    QStringList members;
    // Each member holds the control of its own name.
#define CHECK_MEMBER(kind, name, ...)                                                              \
    members << utf8(#name);                                                                        \
    QVERIFY2(window_->name, #name);                                                                \
    QVERIFY2(static_cast<QObject*>(window_->name) ==                                               \
                 window_->window->findChild<QObject*>(utf8(#name)),                                \
             #name);
    // The layout's list macro applies CHECK_MEMBER to its controls, so a listed name without a
    // member in the window stops the build. The comparison after it holds the macro's names and
    // those of controlRows() to the same order.
    UI_LAYOUT_CONTROLS(CHECK_MEMBER)
#undef CHECK_MEMBER
    QCOMPARE(members, rows);
}

void TestMainWindow::controlTexts_data() {
    QTest::addColumn<QString>("text");
    const char* caption = "这里写入图片要加的内容\r\n\r\n  可以拉住本控键(图片上的字) "
                          "移动到图片各处\r\n\r\nmsn:dovrik@example.com";
    // Not the same text as the caption: here a space precedes the last line. The two must stay
    // separate strings.
    const char* editText = "这里写入图片要加的内容\r\n\r\n  可以拉住本控键(图片上的字) "
                           "移动到图片各处\r\n\r\n msn:dovrik@example.com";
    // clang-format off
    QTest::newRow("标签1") << utf8("图片宽度:");
    QTest::newRow("标签2") << utf8("图片高度:");
    QTest::newRow("标签3") << utf8("字体:");
    QTest::newRow("标签4") << utf8("大小:");
    QTest::newRow("标签5") << utf8("颜色:");
    QTest::newRow("标签6") << utf8("简要说明：打开要加字的图片后，在上面输入要加的字。\r\n\r\n"
                                   "拉住图片上的字，可以移动，点还原加字标签位置按键，加字标签回到初始位置。");
    QTest::newRow("标签7") << utf8("Orlenna.???\r\n\r\n  付出 / 回报 ?  10.11.5");
    QTest::newRow("透明标签1") << utf8(caption);
    QTest::newRow("编辑框1") << utf8(editText);
    QTest::newRow("编辑框4") << utf8("214");
    QTest::newRow("编辑框5") << utf8("280");
    QTest::newRow("按钮1") << utf8("打开本地图片...");
    QTest::newRow("按钮2") << utf8("保存修改后的图片到...");
    QTest::newRow("按钮3") << utf8("还原加字标签位置");
    QTest::newRow("选择框1") << utf8("加粗");
    QTest::newRow("选择框2") << utf8("倾斜");
    QTest::newRow("选择框3") << utf8("下划线");
    // For a drop-down list the expected text is its selected entry: the first one here, the third
    // one (8, 9, 10) in 组合框2.
    QTest::newRow("组合框1") << utf8("宋体");
    QTest::newRow("组合框2") << utf8("10");
    // clang-format on
}

void TestMainWindow::controlTexts() {
    QFETCH(QString, text);
    // The row's tag is the control's name in UTF-8, so a renamed control needs its row renamed as
    // well.
    QWidget* widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(shownText(widget), text);
}

void TestMainWindow::labelsDraw_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("lines"); // 1: one line centred vertically; more: from the top edge
    // clang-format off
    QTest::newRow("标签1") << QColor(Qt::black) << 1;
    QTest::newRow("标签3") << QColor(Qt::black) << 1;
    QTest::newRow("标签5") << QColor(Qt::black) << 1;
    QTest::newRow("标签6") << QColor(0, 128, 128) << 2;
    QTest::newRow("标签7") << QColor(Qt::black) << 2;
    // clang-format on
}

void TestMainWindow::labelsDraw() {
    QFETCH(QColor, colour);
    QFETCH(int, lines);
    QWidget* label = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(label);
    const Ink ink = inkOf(testsupport::grabExact(*label), rt::gui::buttonFaceColour());
    QVERIFY(!ink.rows.isEmpty());
    // Antialiasing blends thin strokes into the background: the strongest ink must be the text
    // colour laid at least halfway over it, the same share in every channel.
    const QColor background = rt::gui::buttonFaceColour();
    // One line per channel, each holding the background, the full text colour and the strongest
    // ink measured.
    const int channels[3][3] = {{background.red(), colour.red(), ink.strongest.red()},
                                {background.green(), colour.green(), ink.strongest.green()},
                                {background.blue(), colour.blue(), ink.strongest.blue()}};
    double share = 0;
    int spread = 0;
    for (const auto& channel : channels) {
        // The share is taken from the channel where text and background differ most, which keeps
        // rounding errors small and the divisor away from zero. With background 200, text 0 and
        // ink 60 it is (60 - 200) / (0 - 200) = 0.7. If the two colours were equal, the share
        // would stay 0 and fail the next check.
        if (std::abs(channel[1] - channel[0]) > spread) {
            spread = std::abs(channel[1] - channel[0]);
            share = double(channel[2] - channel[0]) / (channel[1] - channel[0]);
        }
    }
    QVERIFY2(share >= 0.5, qPrintable(ink.strongest.name()));
    for (const auto& channel : channels) {
        // Applies that share to every channel. At 0.7, a channel with background 200 and text 128
        // should read 200 - 0.7 * 72 = 149.6, and measured values from 134 to 165 pass. Ink of
        // another hue fails here even when it is dark enough.
        const double expected = channel[0] + share * (channel[1] - channel[0]);
        QVERIFY2(std::abs(expected - channel[2]) <= 16, qPrintable(ink.strongest.name()));
    }
    // "\r\n\r\n" leaves an empty line between the two texts of the word-wrap labels.
    QCOMPARE(inkBands(ink.rows), lines);
    // first() and last() need a non-empty list, which the check after the grab has ensured.
    const int above = ink.rows.first();
    // Counts the blank rows under the text: in a label 20 high whose last inked row is 15, that is
    // 20 - 1 - 15 = 4.
    const int below = label->height() - 1 - ink.rows.last();
    // Ink seldom fills a font's line height evenly, so a centred line may be off by two rows.
    if (lines == 1)
        QVERIFY2(std::abs(above - below) <= 2,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
    else
        QVERIFY2(above <= 3, qPrintable(QString::number(above)));
}

void TestMainWindow::dropDownEntries_data() {
    QTest::addColumn<QStringList>("entries");
    // Whole lists are compared, so order, spelling and letter case all count, including the
    // lower-case last entry.
    QTest::newRow("组合框1") << QStringList{
        utf8("宋体"), utf8("新宋体"), utf8("楷体_GB2312"), utf8("黑体"), "Arial", "Courier New",
        "Georgia",    "Tahoma",       "Times New Roman",   "Verdana",    "impact"};
    QTest::newRow("组合框2") << QStringList{"8",  "9",  "10", "11", "12", "14", "16", "18",
                                            "20", "22", "26", "32", "40", "50", "60"};
}

void TestMainWindow::dropDownEntries() {
    QFETCH(QStringList, entries);
    auto* list =
        qobject_cast<rt::gui::DropDownList*>(control(QString::fromUtf8(QTest::currentDataTag())));
    QVERIFY(list);
    QVERIFY(!list->isEditable());
    QStringList shown;
    for (int index = 0; index < list->count(); ++index)
        shown << list->itemText(index);
    QCOMPARE(shown, entries);
}

void TestMainWindow::coloursAndChecks() {
    // A ColourValue holds red in its lowest byte, so this is a dark red, not a dark blue. The
    // value expected of 标签6 below, 0x808000, is the colour that labelsDraw_data() writes as
    // QColor(0, 128, 128).
    QCOMPARE(window_->颜色选择器1->colour(), rt::gui::ColourValue{0x000080});
    QCOMPARE(window_->透明标签1->textColour(), rt::gui::ColourValue{0x000080});
    QVERIFY(!window_->透明标签1->fontDescription());
    QCOMPARE(window_->标签6->textColour(), rt::gui::ColourValue{0x808000});
    QVERIFY(window_->标签6->wordWrap());
    QVERIFY(window_->标签7->wordWrap());
    QVERIFY(!window_->标签1->wordWrap());
    QCOMPARE(window_->标签1->textColour(), rt::gui::ColourValue{0});
    for (rt::gui::CheckBox* box : {window_->选择框1, window_->选择框2, window_->选择框3})
        QVERIFY(!box->checked());
    // All three buttons report the default state at once, so it does not tell which of them Enter
    // clicks from another control; the keyboard tests expect 按钮3.
    for (rt::gui::PushButton* button : {window_->按钮1, window_->按钮2, window_->按钮3})
        QVERIFY(button->isDefault());
    QCOMPARE(window_->编辑框1->lines(), rt::gui::EditBox::Lines::Multi);
    QCOMPARE(window_->编辑框4->lines(), rt::gui::EditBox::Lines::Single);
}

void TestMainWindow::canvasShowsTheInitialPicture() {
    const rt::pictures::Picture& picture = window_->画板1->backgroundPicture();
    // Checked before the picture is dereferenced below.
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(400, 268));
    // Unscaled from the top-left corner, no border: below the caption's text every pixel of the
    // canvas is the picture's own.
    const QImage shown = testsupport::grabExact(*window_->画板1);
    // In a picture of 400 by 268 the last column is 399 and the last row 267, so two of the points
    // are its bottom corners. Scaling or an offset would show there first.
    for (const QPoint point :
         {QPoint(0, 267), QPoint(200, 200), QPoint(399, 267), QPoint(399, 150)})
        QCOMPARE(shown.pixelColor(point), picture->pixelColor(point));
}

void TestMainWindow::commonDialogSettings() {
    // The open dialog starts with blank title, file name and filter, while the save dialog below
    // has all three filled in.
    const rt::gui::CommonDialog& open = *window_->通用对话框1;
    QCOMPARE(open.kind(), rt::gui::CommonDialog::Kind::Open);
    QVERIFY(open.title().empty());
    QVERIFY(open.fileName().empty());
    QVERIFY(open.filter().empty());
    QVERIFY(open.fileMustExist());
    QVERIFY(open.folderMustExist());
    QVERIFY(open.readOnlyBoxHidden());
    const rt::gui::CommonDialog& save = *window_->通用对话框2;
    QCOMPARE(save.kind(), rt::gui::CommonDialog::Kind::Save);
    QCOMPARE(save.title().toQString(), utf8("Tessivo未命名"));
    QCOMPARE(save.fileName().toQString(), utf8("Tessivo未命名"));
    // The filter pairs a description with its pattern, divided by a bar. The default extension
    // below is written without a dot.
    QCOMPARE(save.filter().toQString(), utf8("JPG图片(*.jpg)|*.jpg"));
    QCOMPARE(save.defaultExtension().toQString(), QStringLiteral("jpg"));
    QVERIFY(save.confirmOverwrite());
    QVERIFY(save.folderMustExist());
    QVERIFY(save.readOnlyBoxHidden());
}

void TestMainWindow::windowFrameTitleAndPlace() {
    rt::gui::Window& window = *window_->window;
    QCOMPARE(window.windowTitle(), utf8("Tessivo工具V1.2 - dovrik"));
    // frameGeometry() includes the title bar and borders, whereas size() would give the client
    // area alone.
    QCOMPARE(window.frameGeometry().size(), kWindowOuterSize);
    // The whole screen rather than the area left free by panels, so a task bar does not shift the
    // expected place.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Integer division drops the half pixel. On a 1024 by 768 screen at the origin, (1024 - 463) /
    // 2 gives 280 and (768 - 491) / 2 gives 138.
    const QPoint centred(screen.x() + (screen.width() - kWindowOuterSize.width()) / 2,
                         screen.y() + (screen.height() - kWindowOuterSize.height()) / 2);
    QCOMPARE(window.frameGeometry().topLeft(), centred);
    // A fixed frame: the size cannot be dragged; minimise and close, no maximise.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    // An ordinary top-level window, so it has its task-bar button (a tool window has none).
    QCOMPARE(window.windowType(), Qt::Window);
    QVERIFY(!(flags & Qt::FramelessWindowHint));
    // The program icon's images: 16, 32 and 48 pixels square.
    const QList<QSize> iconSizes = window.windowIcon().availableSizes();
    // The stored sizes are checked before pixmap() is used, because QIcon can scale a larger image
    // down to a size that it does not hold.
    for (int side : {16, 32, 48})
        QVERIFY2(iconSizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    // Every size keeps its transparent corners.
    for (int side : {16, 32, 48}) {
        const QImage image = window.windowIcon().pixmap(QSize(side, side)).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
    // The second column lies beyond the client area's right edge.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             window_->标签1, window_->标签2, window_->编辑框4, window_->编辑框5, window_->标签7})
        QVERIFY(hidden->x() >= window.width());
}

// Supplies main() with a QApplication and runs the private slots, calling init() and cleanup()
// around each data row. The .moc include is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
