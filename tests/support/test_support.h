#pragma once
// What GUI tests of the program share.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QString>

#include "ui/main_window.h"

class QWidget;

namespace testsupport {

// Long enough for a slow machine under the sanitizers; a dialog that never comes fails the test
// by its own check, not by hanging.
inline constexpr int kDialogTimeoutMs = 20000;

// The program's main window with the real event table bound and the created handler run
// (visual style on), without the music: nothing is written to the program directory. With
// show set it is shown, active and focused as at start-up.
std::unique_ptr<ui::MainWindow> makeMainWindow(bool show = true);
// The control of that layout name; nothing when the window has none.
QWidget* control(const ui::MainWindow& window, const QString& name);

// The tests write the program's names and texts as UTF-8, as the layout does.
inline QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each answers the next modal dialog of its kind that comes up within kDialogTimeoutMs; call it
// before the call that shows the dialog. The flag turns true once it has answered.
using Answered = std::shared_ptr<const bool>;
// Types the path into the file dialog's name field and accepts it.
Answered acceptNextFileDialog(const QString& path);
Answered cancelNextFileDialog();
// Clicks that button of the next message box (the overwrite confirmation: Yes or No).
Answered answerNextMessageBox(QMessageBox::StandardButton button);
inline Answered answerNextQuestion(bool yes) {
    return answerNextMessageBox(yes ? QMessageBox::Yes : QMessageBox::No);
}
// The general form: act is offered the active modal widget until it returns true.
Answered onNextModal(std::function<bool(QWidget* modal)> act);
// Drops every answer still waiting for its dialog, so none is left to catch a later one.
void stopPendingAnswers();

// The program's override cursor each time the watched object gets an event of that type:
// Qt::ArrowCursor when there is none.
class OverrideCursorAt : public QObject {
public:
    OverrideCursorAt(QObject* watched, QEvent::Type type) : type_(type) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapes.append(cursor ? cursor->shape() : Qt::ArrowCursor);
        }
        return false;
    }
    QList<Qt::CursorShape> shapes;

private:
    QEvent::Type type_;
};

// The widget and its children as shown, in exactly the widget's pixel size.
QImage grabExact(QWidget& widget);

// The user's ways with the tool controls and the caption, through the real widgets. Each
// records a test failure when the control does not answer as it should.
void selectEntry(rt::gui::DropDownList* list, const QString& entry);
void choosePresetColour(rt::gui::ColourPicker* picker, std::uint32_t colour);
// Press at from, move through the middle to to, release there; points in the canvas's
// coordinates. The press runs the window-move loop, so the rest comes from inside it.
void dragCaption(rt::gui::TransparentLabel* label, QPoint from, QPoint to);

} // namespace testsupport
