// The program's window written as plain Qt Widgets code, started by bench_startup as the fair
// baseline: the same controls at the same places, the same faces, Fusion, and the canvas picture
// from a Qt resource; none of the program's own code.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Wrap also chooses the alignment: wrapped text starts at the top left of its rectangle, a single
// line is centred vertically in it. The parent owns the label, so a caller may drop the returned
// pointer.
QLabel* label(QWidget* parent, const QRect& place, const QString& text, const QColor& colour,
              bool wrap) {
    auto* made = new QLabel(text, parent);
    made->setGeometry(place);
    made->setWordWrap(wrap);
    made->setAlignment(wrap ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    // A copy of the label's own palette with one role changed: QLabel draws plain text in
    // WindowText, and the other colours stay as they were.
    QPalette colours = made->palette();
    colours.setColor(QPalette::WindowText, colour);
    made->setPalette(colours);
    return made;
}

QComboBox* list(QWidget* parent, const QRect& place, const QStringList& entries, int selected) {
    auto* made = new QComboBox(parent);
    made->setGeometry(place);
    made->addItems(entries);
    // Must follow addItems, as an index beyond the entries present selects nothing. It counts from
    // 0, so the size list's 2 picks "10".
    made->setCurrentIndex(selected);
    // Focus comes by mouse click only; Tab passes the box by.
    made->setFocusPolicy(Qt::ClickFocus);
    return made;
}

QLineEdit* numberBox(QWidget* parent, const QRect& place, const QString& text) {
    auto* made = new QLineEdit(text, parent);
    made->setGeometry(place);
    // Disabled, so the box shows its number but takes neither typing nor focus.
    made->setEnabled(false);
    return made;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Style and font are both set before the first widget is built, so the controls start out with
    // them and need no restyling. The application takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font;
    // Families in order of preference: a later one serves when an earlier one is not installed or
    // lacks a character.
    font.setFamilies({QStringLiteral("WenQuanYi Bitmap Song"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    QApplication::setFont(font);

    // Declared after the application, so it is destroyed before it, as Qt needs of widgets. It
    // deletes its child controls, which is why nothing made with new below is deleted here.
    QWidget window;
    window.setWindowTitle(QStringLiteral("plain"));
    window.setFixedSize(463, 491);
    const QColor black(0, 0, 0), teal(0, 128, 128), darkRed(128, 0, 0);

    auto* caption = new QPlainTextEdit(
        QStringLiteral("这里写入图片要加的内容\n\n  可以拉住本控键(图片上的字) 移动到图片各处\n\n"
                       " msn:dovrik@example.com"),
        &window);
    caption->setGeometry(9, 8, 288, 70);
    caption->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    caption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    caption->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    caption->setFocusPolicy(Qt::ClickFocus);
    // Starts as a copy, so the 12 pixel size and the antialiasing choice carry over and only the
    // families differ.
    QFont outline = font;
    outline.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
    caption->setFont(outline);

    label(&window, {305, 13, 27, 16}, QStringLiteral("字体:"), black, false);
    list(&window, {337, 11, 119, 20},
         {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("楷体_GB2312"),
          QStringLiteral("黑体"), QStringLiteral("Arial"), QStringLiteral("Courier New"),
          QStringLiteral("Georgia"), QStringLiteral("Tahoma"), QStringLiteral("Times New Roman"),
          QStringLiteral("Verdana"), QStringLiteral("impact")},
         0);
    label(&window, {305, 38, 30, 16}, QStringLiteral("大小:"), black, false);
    list(&window, {337, 37, 44, 20},
         {QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
          QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
          QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("26"), QStringLiteral("32"),
          QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60")},
         2);
    label(&window, {386, 39, 28, 16}, QStringLiteral("颜色:"), black, false);
    auto* colour = new QPushButton(&window);
    colour->setGeometry(416, 36, 41, 21);
    QPalette swatch = colour->palette();
    swatch.setColor(QPalette::Button, darkRed);
    colour->setPalette(swatch);

    // Overwritten on each pass, so it ends on the third box, which is given the focus at the end.
    QCheckBox* last = nullptr;
    // The third box runs to 401 + 80 = 481, past the window's width of 463, so its right end is
    // cut off.
    for (const auto& [text, place] :
         {std::pair{QStringLiteral("加粗"), QRect(306, 65, 48, 16)},
          std::pair{QStringLiteral("倾斜"), QRect(355, 65, 44, 16)},
          std::pair{QStringLiteral("下划线"), QRect(401, 65, 80, 16)}}) {
        last = new QCheckBox(text, &window);
        last->setGeometry(place);
    }
    label(
        &window, {8, 80, 440, 48},
        QStringLiteral("简要说明：打开要加字的图片后，在上面输入要加的字。\n\n"
                       "拉住图片上的字，可以移动，点还原加字标签位置按键，加字标签回到初始位置。"),
        teal, true);
    for (const auto& [text, place] :
         {std::pair{QStringLiteral("打开本地图片..."), QRect(9, 136, 134, 28)},
          std::pair{QStringLiteral("保存修改后的图片到..."), QRect(150, 136, 147, 28)},
          std::pair{QStringLiteral("还原加字标签位置"), QRect(306, 136, 149, 28)}}) {
        auto* button = new QPushButton(text, &window);
        button->setGeometry(place);
        button->setFocusPolicy(Qt::ClickFocus);
    }
    auto* line = new QFrame(&window);
    line->setGeometry(9, 167, 446, 4);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);

    auto* canvas = new QLabel(&window);
    canvas->setGeometry(24, 184, 400, 268);
    canvas->setPixmap(QPixmap(QStringLiteral(":/canvas.jpg")));
    // A child of the canvas, so its place counts from the canvas's corner: (6, 8) here is (30,
    // 192) in the window. The canvas clips it, being 268 high against the label's 528.
    auto* onPicture = label(canvas, {6, 8, 386, 528},
                            QStringLiteral("这里写入图片要加的内容\n\n"
                                           "  可以拉住本控键(图片上的字) 移动到图片各处\n\n"
                                           "msn:dovrik@example.com"),
                            darkRed, false);
    // Without wrap, label() centres the text vertically. In a box 528 high that is around y = 8 +
    // 264 = 272, below the canvas's bottom edge at 268, so the text is moved to the top.
    onPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Beyond the window's right edge, as in the program.
    label(&window, {470, 11, 57, 24}, QStringLiteral("图片宽度:"), black, false);
    numberBox(&window, {536, 12, 34, 23}, QStringLiteral("214"));
    label(&window, {471, 40, 57, 24}, QStringLiteral("图片高度:"), black, false);
    numberBox(&window, {536, 48, 34, 23}, QStringLiteral("280"));
    label(&window, {584, 25, 160, 48}, QStringLiteral("Orlenna.???\n\n  付出 / 回报 ?  10.11.5"),
          black, true);

    window.show();
    window.activateWindow();
    // Comes after showing and activating; if the window is not active yet, Qt remembers the choice
    // and gives the box the focus on activation.
    last->setFocus();
    return QApplication::exec();
}
