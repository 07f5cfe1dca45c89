#include "tests/support/test_support.h"

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/program.h"

namespace testsupport {

namespace {

constexpr int kPollIntervalMs = 10;

// Polls for the active modal widget until act() takes it, or the time is up.
Answered whenModal(std::function<bool(QWidget*)> act) {
    auto answered = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(kPollIntervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answered, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && act(modal)) {
            *answered = true;
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (clock->elapsed() > kDialogTimeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return answered;
}

} // namespace

std::unique_ptr<ui::MainWindow> makeMainWindow(bool show) {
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

Answered acceptNextFileDialog(const QString& path) {
    return whenModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
}

Answered cancelNextFileDialog() {
    return whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
}

Answered answerNextQuestion(bool yes) {
    return whenModal([yes](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        QAbstractButton* button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        if (!button)
            return false;
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    });
}

QImage grabExact(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

} // namespace testsupport
