#pragma once
// An edit box: multi-line (Enter breaks the line, lines wrap at the box's width, vertical scroll
// bar, Tab moves the focus) or single-line. Texts carry line breaks as "\r\n".
#include <QWidget>

#include "runtime/core/text.h"

class QLineEdit;
class QPlainTextEdit;

namespace rt::gui {

class EditBox : public QWidget {
    Q_OBJECT
public:
    enum class Lines { Single, Multi };
    enum class Border { ThinLine, Sunken };

    EditBox(QWidget* parent, Lines lines, Border border);

    void setText(const Text& text);
    Text text() const;
    Lines lines() const { return lines_; }
    Border border() const { return border_; }
    // The Qt widget that edits: a QPlainTextEdit or a QLineEdit.
    QWidget* editor() const;

signals:
    // After every change of the text, by the user or the program.
    void contentChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyBorder();
    void applyColours();

    Lines lines_;
    Border border_;
    QPlainTextEdit* multi_ = nullptr;
    QLineEdit* single_ = nullptr;
};

} // namespace rt::gui
