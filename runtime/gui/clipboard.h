#pragma once
// Pictures through the clipboard and through drops of picture data (not files): the keys and the
// canvas's menu that ask for them, and the conversions between Qt's images and the canvas's bytes.
#include <QImage>
#include <QObject>
#include <QPointer>

#include "runtime/core/bytes.h"
#include "runtime/core/result.h"

class QDropEvent;
class QKeyEvent;
class QMimeData;

namespace rt::gui {

class Canvas;
class Window;

// The picture the clipboard holds, as Qt reads it or else as systemClipboardPicture; null when
// it holds none that can be read.
QImage clipboardPicture();
// A picture in the system's own clipboard types that Qt did not read (on Windows a DIB); null
// when there is none. One file a system.
QImage systemClipboardPicture();
bool clipboardHoldsPicture();
bool clipboardHoldsText();
// A copy of the picture on the clipboard, which the system offers in its picture types (PNG on
// X11 and Wayland, DIB and PNG on Windows).
void putPictureOnClipboard(const QImage& picture);

// Bytes that the canvas's decoders read back to the picture's pixels, transparency included.
// Fails with Empty for a null picture, TooLarge over the picture limits, OutOfMemory.
Result<Bytes> canvasBytesOf(const QImage& picture);

// Watches one window: the paste and copy keys wherever its focus is, a right click on its canvas
// (its caption included), drops of picture data on it. Asks for each by a signal; what they do is
// the program's. A drop that names a file on this machine stays the window's own.
class ClipboardCommands : public QObject {
    Q_OBJECT
public:
    ClipboardCommands(Window& window, Canvas& canvas);
    ~ClipboardCommands() override;

    // The canvas's menu texts.
    static QString copyText();
    static QString pasteText();

signals:
    // The paste key while the clipboard holds a picture and no text, or the menu's paste.
    void pastePictureRequested();
    // The copy key while no text is selected where the focus is, or the menu's copy.
    void copyPictureRequested();
    // Picture data dropped on the window; raised from the event loop once the drop has finished.
    void pictureDropped(const QImage& picture);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QObject* watched, QKeyEvent* event);
    void showCanvasMenu(const QPoint& globalPosition);
    bool dropped(QDropEvent* event);

    QPointer<Window> window_;
    QPointer<Canvas> canvas_;
};

} // namespace rt::gui
