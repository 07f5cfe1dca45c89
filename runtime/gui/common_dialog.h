#pragma once
// The common open and save dialogs: no window of their own until shown, modally, as Qt's own file
// dialog (so the visual style reaches it). The file name holds the proposed name and, after a
// confirmed choice, the chosen file's full path; a cancel keeps it.
#include <QObject>
#include <QPointer>

#include "runtime/core/text.h"

class QWidget;

namespace rt::gui {

class Window;

class CommonDialog : public QObject {
    Q_OBJECT
public:
    enum class Kind { Open, Save };

    CommonDialog(QObject* parent, Kind kind);
    ~CommonDialog() override;

    Kind kind() const { return kind_; }
    void setTitle(const Text& title) { title_ = title; }
    const Text& title() const { return title_; }
    void setFileName(const Text& fileName) { fileName_ = fileName; }
    const Text& fileName() const { return fileName_; }
    // Pairs "description|pattern", joined by further bars; empty lists all files.
    void setFilter(const Text& filter) { filter_ = filter; }
    const Text& filter() const { return filter_; }
    // Appended when the user types a name without an extension.
    void setDefaultExtension(const Text& extension) { defaultExtension_ = extension; }
    const Text& defaultExtension() const { return defaultExtension_; }
    void setFileMustExist(bool must) { fileMustExist_ = must; }
    bool fileMustExist() const { return fileMustExist_; }
    void setFolderMustExist(bool must) { folderMustExist_ = must; }
    bool folderMustExist() const { return folderMustExist_; }
    void setConfirmOverwrite(bool confirm) { confirmOverwrite_ = confirm; }
    bool confirmOverwrite() const { return confirmOverwrite_; }
    // Changes nothing on the screen: Qt's file dialog has no read-only box to hide. It exists so
    // that the builder carries out every setting of the layout's dialog rows, and the layout's
    // value reads back from the dialog like the others.
    void setReadOnlyBoxHidden(bool hidden) { readOnlyBoxHidden_ = hidden; }
    bool readOnlyBoxHidden() const { return readOnlyBoxHidden_; }

    // Modal over parent; true when the user confirmed a file.
    bool show(QWidget* parent);

    // Qt name filters for a "description|pattern|..." text.
    static QStringList qtNameFilters(const QString& filter);

private:
    Kind kind_;
    Text title_;
    Text fileName_;
    Text filter_;
    Text defaultExtension_;
    bool fileMustExist_ = false;
    bool folderMustExist_ = false;
    bool confirmOverwrite_ = false;
    bool readOnlyBoxHidden_ = true;
    QPointer<Window> watchedWindow_;
};

} // namespace rt::gui
