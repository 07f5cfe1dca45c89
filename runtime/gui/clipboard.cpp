/*
 * Answers questions about the clipboard's content, encodes pictures into the canvas's bytes, and
 * turns keys, a right click and drops into requests. An event filter sorts what it sees into the
 * key, menu and drop handlers; true from it ends the event's delivery, false leaves the event to
 * its usual receiver. The handlers change no picture themselves and only raise signals. Clipboard
 * state is asked for anew each time, never stored. Window and canvas are held weakly, because a
 * menu's nested loop or a queued call may find them gone.
 */
#include "runtime/gui/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "runtime/core/pictures/bmp_writer.h"
#include "runtime/core/pictures/picture_limits.h"
#include "runtime/gui/canvas.h"
#include "runtime/gui/window.h"
#include "runtime/gui/window_move_loop.h"

namespace rt::gui {

namespace {

// The result stays the clipboard's and may be replaced when its content changes, so callers use it
// at once and never keep it.
const QMimeData* clipboardData() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

// Needs a non-null argument. One local file among several URLs is enough, while an https address
// beside image data gives false, so that drop still counts as a picture.
bool namesLocalFile(const QMimeData* data) {
    if (!data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// The picture types a drop offers that Qt reads, PNG first.
QStringList readablePictureTypes(const QMimeData& data) {
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    QStringList types;
    for (const QString& type : data.formats())
        if (readable.contains(type.toLatin1()))
            types.append(type);
    const QString png = QStringLiteral("image/png");
    // PNG moves to the front only if it was offered: bmp, png, jpeg becomes png, bmp, jpeg.
    if (types.removeAll(png) > 0)
        types.prepend(png);
    return types;
}

// A drop that names a file is the window's own, even when the file is no picture.
bool offersPictureData(const QMimeData* data) {
    return data && !namesLocalFile(data) &&
           (data->hasImage() || !readablePictureTypes(*data).isEmpty());
}

// The bytes of the first picture type that has any; empty when the picture comes only as an
// image of this process.
QByteArray pictureTypeBytes(const QMimeData& data) {
    for (const QString& type : readablePictureTypes(data)) {
        QByteArray bytes = data.data(type);
        // A source may list a type and then deliver nothing for it, so the next type gets its
        // turn.
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

// Climbs from the focused widget to its window. The first text control met decides, even when it
// has no selection.
bool textSelectedAtFocus() {
    for (const QWidget* widget = QApplication::focusWidget(); widget;
         widget = widget->parentWidget()) {
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
            return plain->textCursor().hasSelection();
        if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
            return rich->textCursor().hasSelection();
        if (const auto* line = qobject_cast<const QLineEdit*>(widget))
            return line->hasSelectedText();
        if (widget->isWindow())
            break;
    }
    return false;
}

} // namespace

QImage clipboardPicture() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    QImage picture = clipboard ? clipboard->image() : QImage();
    if (picture.isNull() && clipboardHoldsPicture())
        picture = systemClipboardPicture();
    return picture;
}

bool clipboardHoldsPicture() {
    const QMimeData* data = clipboardData();
    return data && data->hasImage();
}

bool clipboardHoldsText() {
    const QMimeData* data = clipboardData();
    return data && data->hasText();
}

void putPictureOnClipboard(const QImage& picture) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(picture);
}

Result<Bytes> canvasBytesOf(const QImage& picture) {
    // A null picture measures 0 x 0, so it is told apart before the limits are looked at; the
    // limits come before any encoding.
    if (picture.isNull())
        return Error::Empty;
    if (!pictures::withinLimits(picture.width(), picture.height()))
        return Error::TooLarge;
    return pictures::encodeBmpKeepingAlpha(picture);
}

ClipboardCommands::ClipboardCommands(Window& window, Canvas& canvas)
    : QObject(&window), window_(&window), canvas_(&canvas) {
    // The keys go to whichever control has the focus, and the caption box would take them first.
    QCoreApplication::instance()->installEventFilter(this);
    // An event refused at the application's filter can come through here again, so refusing must
    // have no side effects.
    window.installEventFilter(this);
    canvas.installEventFilter(this);
}

ClipboardCommands::~ClipboardCommands() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

QString ClipboardCommands::copyText() {
    return QString::fromUtf8("复制图片");
}

QString ClipboardCommands::pasteText() {
    return QString::fromUtf8("粘贴图片");
}

bool ClipboardCommands::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPressed(watched, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu:
        // Also a right click on the caption, which passes it on to the canvas.
        if (watched != canvas_ || windowMoveLoopRunning())
            return false;
        event->accept();
        showCanvasMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (watched != window_ || !offersPictureData(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop:
        return watched == window_ && dropped(static_cast<QDropEvent*>(event));
    default:
        return false;
    }
}

bool ClipboardCommands::keyPressed(QObject* watched, QKeyEvent* event) {
    // The application's filter also sees events sent to objects that are no widgets, so the type
    // test must precede the cast. Keys typed in another window, such as a dialog, are left alone.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window_ ||
        windowMoveLoopRunning())
        return false;
    if (event->matches(QKeySequence::Paste)) {
        // Text on the clipboard is the focused field's to paste.
        if (clipboardHoldsText() || !clipboardHoldsPicture())
            return false;
        event->accept();
        // Holding the key down raises one request; the repeats are still swallowed, so they do not
        // reach the focused control.
        if (!event->isAutoRepeat())
            emit pastePictureRequested();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (textSelectedAtFocus())
            return false;
        event->accept();
        if (!event->isAutoRepeat())
            emit copyPictureRequested();
        return true;
    }
    return false;
}

void ClipboardCommands::showCanvasMenu(const QPoint& globalPosition) {
    // The menu's loop may outlive the canvas (the window closed meanwhile): it goes with it.
    QPointer<QMenu> menu = new QMenu(canvas_);
    QAction* copy = menu->addAction(copyText());
    QAction* paste = menu->addAction(pasteText());
    paste->setEnabled(clipboardHoldsPicture());
    const QAction* chosen = menu->exec(globalPosition);
    // Tested before any member is read: this object is the window's child and may have been
    // destroyed with it during the loop. The local pointer is still valid then.
    if (!menu)
        return;
    // The menu owns both actions, so the choice is noted before it is deleted. A dismissed menu
    // returns null, which matches neither.
    const bool copyChosen = chosen == copy;
    const bool pasteChosen = chosen == paste;
    delete menu;
    if (!canvas_ || !window_)
        return;
    if (copyChosen)
        emit copyPictureRequested();
    else if (pasteChosen)
        emit pastePictureRequested();
}

bool ClipboardCommands::dropped(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!offersPictureData(data) || !window_->isVisible())
        return false;
    event->acceptProposedAction();
    // Only the transfer happens while the dragging program waits; the decode follows.
    const QByteArray bytes = pictureTypeBytes(*data);
    // The drop's data is not to be relied on after the event, so either the bytes or the image is
    // copied out now.
    const QImage image = bytes.isEmpty() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    // With this object as context, Qt discards the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, bytes, image] {
            // Bytes that cannot be decoded give a null picture, and the signal is raised all the
            // same; receivers must expect that. canvasBytesOf answers it with Empty.
            const QImage picture = bytes.isEmpty() ? image : QImage::fromData(bytes);
            // Checked again because the window may have been hidden or closed since the drop.
            if (window_ && canvas_ && window_->isVisible())
                emit pictureDropped(picture);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace rt::gui
