#include "runtime/gui/common_dialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmapCache>
#include <QPointer>
#include <QScopeGuard>

#include "runtime/core/platform/platform.h"
#include "runtime/gui/window.h"

namespace rt::gui {

namespace {

// Qt's save dialog accepts a path in a folder that does not exist; ours refuses it.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, bool folderMustExist)
        : QFileDialog(parent), folderMustExist_(folderMustExist) {}

    void accept() override {
        if (folderMustExist_ && acceptMode() == QFileDialog::AcceptSave) {
            const QStringList chosen = selectedFiles();
            if (!chosen.isEmpty()) {
                const QFileInfo file(chosen.front());
                if (!file.isDir() && !file.absoluteDir().exists()) {
                    const QString message =
                        file.absolutePath() + QLatin1Char('\n') +
                        Text::fromUtf8("路径不存在。请检查路径是否正确。").toQString();
                    QMessageBox::warning(this, windowTitle(), message);
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    bool folderMustExist_;
};

// The dialog last closed, hidden. Its destruction writes Qt's file dialog settings to disk and
// waits for them to reach it, which would hold up whatever the answer sets off; it goes once the
// window has drawn what the answer changed, or before the next dialog is made, so that one reads
// them as before, or with the program.
// TESSIVO_KEEP_CLOSED_DIALOG=0 destroys each dialog as it closes, for comparison; this is the one
// place that reads it.
bool closedDialogKept() {
    static const bool kept = platform::speedStepEnabled("TESSIVO_KEEP_CLOSED_DIALOG");
    return kept;
}

QPointer<FileDialog>& closedDialog() {
    static QPointer<FileDialog> dialog;
    return dialog;
}

void destroyClosedDialog() {
    delete closedDialog().data();
}

// After the window's next drawing, which the answer's handling usually sets off; a dialog
// without such a window goes when the program next waits for events.
void destroyClosedDialogLater(Window* owner) {
    const auto destroy = [] {
        if (FileDialog* dialog = closedDialog().data())
            dialog->deleteLater();
    };
    if (owner != nullptr) {
        QObject::connect(owner, &Window::drawn, closedDialog().data(), destroy,
                         Qt::SingleShotConnection);
        return;
    }
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, closedDialog().data(),
                         destroy, Qt::SingleShotConnection);
}

} // namespace

CommonDialog::CommonDialog(QObject* parent, Kind kind) : QObject(parent), kind_(kind) {}

CommonDialog::~CommonDialog() {
    destroyClosedDialog();
}

QStringList CommonDialog::qtNameFilters(const QString& filter) {
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype index = 0; index + 1 < parts.size(); index += 2) {
        const QString& description = parts[index];
        const QString pattern = parts[index + 1].trimmed();
        const QString patterns = QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses; a description that already ends with
        // them is shown as it stands.
        if (description.endsWith(QLatin1Char('(') + pattern + QLatin1Char(')')))
            filters << description;
        else
            filters << description + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

bool CommonDialog::show(QWidget* parent) {
    destroyClosedDialog();
    const QPointer<FileDialog> dialog = new FileDialog(parent, folderMustExist_);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (kind_ == Kind::Open)
        dialog->setFileMode(fileMustExist_ ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite_);
    if (!title_.empty())
        dialog->setWindowTitle(title_.toQString());
    const QStringList filters = qtNameFilters(filter_.toQString());
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    if (!defaultExtension_.empty())
        dialog->setDefaultSuffix(defaultExtension_.toQString());
    if (!fileName_.empty())
        dialog->selectFile(fileName_.toQString());
    dialog->setModal(true);
    const int result = dialog->exec();
    // Gone with its parent while it ran.
    if (dialog.isNull())
        return false;
    closedDialog() = dialog;
    auto* owner = qobject_cast<Window*>(parent != nullptr ? parent->window() : nullptr);
    // A closing window takes its controls with it, and the dialog it showed.
    if (owner != nullptr && owner != watchedWindow_) {
        connect(owner, &Window::willBeDestroyed, this, [] { destroyClosedDialog(); });
        watchedWindow_ = owner;
    }
    // Kept, it leaves the parent's children as they were.
    const auto putAway = qScopeGuard([&dialog, owner] {
        if (closedDialogKept()) {
            dialog->setParent(nullptr, dialog->windowFlags());
            destroyClosedDialogLater(owner);
        } else {
            destroyClosedDialog();
        }
    });
    // The window behind would draw what the dialog covered only once the program is back in its
    // event loop, after whatever the answer sets off (a big picture's decode). Its completion
    // list, a window of its own, would stay on the screen until then.
    QRegion covered(dialog->frameGeometry());
    for (QWidget* popup : QApplication::topLevelWidgets()) {
        if (popup->isVisible() && popup->windowType() == Qt::Popup) {
            covered += popup->frameGeometry();
            popup->hide();
        }
    }
    if (parent != nullptr)
        showUncovered(*parent->window(), covered);
    // Every file dialog draws its icons anew and Qt keeps each drawing in its pixmap cache; a
    // closed dialog's are never asked for again.
    QPixmapCache::clear();
    if (result != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName_ =
        Text::fromQString(QDir::toNativeSeparators(QFileInfo(chosen.front()).absoluteFilePath()));
    return true;
}

} // namespace rt::gui
