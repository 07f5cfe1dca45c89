/*
 * Drives the program's real window and widgets from tests. A modal dialog blocks the call that
 * shows it, so an answer is set up beforehand: a polling timer under qApp fires inside the
 * dialog's own event loop, hands the dialog to a function, and turns a shared flag true when that
 * function takes it. The file dialog and message box helpers are such functions. The remaining
 * helpers build the window, find and render widgets, and send mouse events, waiting for popups
 * where they must.
 */
#include "tests/support/test_support.h"

#include <functional>
#include <utility>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/program.h"
#include "runtime/gui/lifetime.h"

namespace testsupport {

namespace {

constexpr int kPollIntervalMs = 10;
// stopPendingAnswers() finds the waiting timers by this name.
const char* const kAnswerTimerName = "testsupport-pending-answer";

} // namespace

// Polls for the active modal widget until act() takes it, or the time is up.
Answered onNextModal(std::function<bool(QWidget*)> act) {
    auto answered = std::make_shared<bool>(false);
    // The application as parent makes the timer a direct child that stopPendingAnswers() can find.
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setObjectName(QLatin1String(kAnswerTimerName));
    timer->setInterval(kPollIntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, clock, answered, act = std::move(act)] {
                         QWidget* modal = QApplication::activeModalWidget();
                         // A false from act() leaves the timer running, so a dialog of another
                         // kind is passed over and the next tick looks again.
                         if (modal && act(modal)) {
                             *answered = true;
                             timer->stop();
                             // Deleted later because this code is still running from the timer's
                             // own signal.
                             timer->deleteLater();
                             return;
                         }
                         // Giving up leaves the flag false, which is how the test learns that no
                         // dialog was answered.
                         if (clock->elapsed() > kDialogTimeoutMs) {
                             timer->stop();
                             timer->deleteLater();
                         }
                     });
    timer->start();
    return answered;
}

void stopPendingAnswers() {
    const QList<QTimer*> pending =
        qApp->findChildren<QTimer*>(QLatin1String(kAnswerTimerName), Qt::FindDirectChildrenOnly);
    for (QTimer* timer : pending) {
        timer->stop();
        // Deletion waits for the event loop; without its name the timer is not found by a second
        // call before then.
        timer->setObjectName(QString());
        timer->deleteLater();
    }
}

std::unique_ptr<ui::MainWindow> makeMainWindow(bool show) {
    // A static initialiser runs once in the process, however many windows the tests make.
    static const bool lookSetUp = [] {
        rt::gui::setUpApplicationLook(*qApp);
        return true;
    }();
    (void)lookSetUp;
    app::ProgramOptions options;
    options.withMusic = false;
    options.show = show;
    auto window = app::makeProgramWindow(options);
    if (window && show) {
        window->window->activateWindow();
        if (!QTest::qWaitForWindowActive(window->window.get()))
            qWarning("the main window did not become active");
    }
    return window;
}

QWidget* control(const ui::MainWindow& window, const QString& name) {
    return window.window->findChild<QWidget*>(name);
}

Answered acceptNextFileDialog(const QString& path) {
    return onNextModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // Returning false here and below keeps the answer waiting.
        if (!dialog)
            return false;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        // The dialog prefers what its list has selected to the typed name, and the last
        // confirmed file stays selected there unless the name field has the focus: so select
        // the path as well as type it, and accept at once, before the folder's late loading can
        // select anything else.
        dialog->selectFile(path);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // public in QDialog, protected in QFileDialog
        return true;
    });
}

Answered cancelNextFileDialog() {
    return onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        // Queued, so the dialog closes after the timer's handler has set the flag and stopped the
        // timer.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
}

Answered answerNextMessageBox(QMessageBox::StandardButton which) {
    return onNextModal([which](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        // Null when the box has no such button; the answer then goes on waiting for a box that has
        // it.
        QAbstractButton* button = box->button(which);
        if (!button)
            return false;
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    });
}

QImage grabExact(QWidget& widget) {
    // With a pixel ratio of 1 the image has one pixel for each unit of the widget's size, whatever
    // the screen's scaling.
    QImage image(widget.size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    // A new QImage holds uninitialised pixels, so parts the widget leaves unpainted would differ
    // between runs.
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

void selectEntry(rt::gui::DropDownList* list, const QString& entry) {
    const int row = list->findText(entry);
    // A failed check returns from this function alone; the calling test runs on with the failure
    // recorded.
    QVERIFY2(row >= 0, qPrintable(entry));
    QTest::mouseClick(list, Qt::LeftButton);
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex index = view->model()->index(row, 0);
    // Scroll first, since the rectangle taken next is in viewport coordinates and depends on the
    // scroll position.
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    // The list takes a release only after a move, and a move to where the cursor already is
    // (left there by an earlier choice) is none: come from a point beside it in the same row.
    QTest::mouseMove(view->viewport(), centre + QPoint(1, 0));
    QTest::mouseMove(view->viewport(), centre);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(list->currentText().toQString(), entry);
}

void choosePresetColour(rt::gui::ColourPicker* picker, std::uint32_t colour) {
    QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(picker->palettePopup());
    // The name holds the colour as six hex digits padded with zeros: 0xff looks for
    // "swatch-0000ff".
    auto* swatch = picker->palettePopup()->findChild<QAbstractButton*>(
        QStringLiteral("swatch-%1").arg(colour, 6, 16, QLatin1Char('0')));
    QVERIFY2(swatch, "no such preset colour");
    QTest::mouseClick(swatch, Qt::LeftButton);
}

void dragCaption(rt::gui::TransparentLabel* label, QPoint from, QPoint to) {
    const QPoint middle = (from + to) / 2;
    // Scheduled before the press, because mousePress() does not return until the drag is over.
    QTimer::singleShot(0, label, [label, middle, to] {
        // Mapped anew for each event, as the label may have moved under the cursor since the last
        // one.
        QTest::mouseMove(label, label->mapFromParent(middle));
        QTest::mouseMove(label, label->mapFromParent(to));
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->mapFromParent(to));
    });
    QTest::mousePress(label, Qt::LeftButton, {}, label->mapFromParent(from));
}

} // namespace testsupport
