#include "runtime/gui/edit_box.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "runtime/gui/fonts.h"
#include "runtime/gui/values.h"

namespace rt::gui {

EditBox::EditBox(QWidget* parent, Lines lines, Border border)
    : QWidget(parent), lines_(lines), border_(border) {
    QWidget* inner = nullptr;
    if (lines == Lines::Multi) {
        multi_ = new QPlainTextEdit(this);
        multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        multi_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        multi_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        multi_->setTabChangesFocus(true);
        // Its lines are as tall as the face that draws them, and bitmap strikes have taller ones
        // than the layout's fonts: the outline face keeps the lines the box was laid out for.
        multi_->setFont(outlineFont(font()));
        connect(multi_, &QPlainTextEdit::textChanged, this, &EditBox::contentChanged);
        inner = multi_;
    } else {
        single_ = new QLineEdit(this);
        connect(single_, &QLineEdit::textChanged, this, &EditBox::contentChanged);
        inner = single_;
    }
    applyColours();
    if (multi_)
        connect(multi_, &QPlainTextEdit::selectionChanged, this, &EditBox::applyColours);
    else
        connect(single_, &QLineEdit::selectionChanged, this, &EditBox::applyColours);
    inner->setFocusPolicy(Qt::ClickFocus);
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(inner);
    applyBorder();
}

QWidget* EditBox::editor() const {
    if (multi_)
        return multi_;
    return single_;
}

void EditBox::applyColours() {
    QWidget* inner = editor();
    QPalette colours = inner->palette();
    colours.setColor(QPalette::Active, QPalette::Base, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
    colours.setColor(QPalette::Active, QPalette::Text, Qt::black);
    colours.setColor(QPalette::Inactive, QPalette::Text, Qt::black);
    // Qt draws an unfocused box's selection in the inactive colours: none, so it is hidden.
    // Without a selection both groups stay alike, or every activation of the window would
    // paint the box again for nothing, the first one right after the window's first paint.
    const bool selected = multi_ ? multi_->textCursor().hasSelection() : single_->hasSelectedText();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     selected ? QColor(Qt::white)
                              : colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     selected ? QColor(Qt::black)
                              : colours.color(QPalette::Active, QPalette::HighlightedText));
    inner->setPalette(colours);
}

void EditBox::applyBorder() {
    // Both borders are style-drawn panels, so the visual style reaches them; a thin line is the
    // plain variant.
    if (multi_)
        multi_->setFrameStyle(QFrame::StyledPanel |
                              (border_ == Border::ThinLine ? QFrame::Plain : QFrame::Sunken));
}

void EditBox::setText(const Text& text) {
    const QString shown = text.toQString();
    if (multi_) {
        multi_->setPlainText(toWidgetLines(shown));
        multi_->moveCursor(QTextCursor::Start);
    } else {
        single_->setText(shown);
        single_->setCursorPosition(0);
    }
}

Text EditBox::text() const {
    if (multi_)
        return Text::fromQString(toProgramLines(multi_->toPlainText()));
    return Text::fromQString(single_->text());
}

void EditBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    editor()->setGeometry(rect());
}

} // namespace rt::gui
