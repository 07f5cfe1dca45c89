#pragma once
// The top-level window: fixed frame, minimise and close, an outer size the program sets, its
// background music, and the keyboard rules of a dialog-like window (Tab cycle, Enter).
#include <memory>
#include <span>
#include <vector>

#include <QDeadlineTimer>
#include <QPointer>
#include <QWidget>

#include "runtime/core/text.h"

class QAbstractButton;

namespace rt::sound {
class BackgroundMusic;
}

namespace rt::platform {
class PageWarmUp;
}

namespace rt::gui {

// The window's position property.
enum class WindowPosition : int { Normal = 0, Centred = 1, Minimised = 2, Maximised = 3 };

class Window : public QWidget {
    Q_OBJECT
public:
    // Hidden, at the given outer size, centred on the whole primary screen.
    Window(int outerWidth, int outerHeight);
    ~Window() override;

    void setTitle(const Text& title);
    Text title() const;
    // An ICO file's images; empty bytes (or bytes that are no icon) mean no icon.
    void setIconFromIco(std::span<const unsigned char> icoBytes);

    // Outer size, frame and title bar included; clamped to 0..32627. The top-left stays.
    void setOuterWidth(int width);
    void setOuterHeight(int height);
    int outerWidth() const { return outerWidth_; }
    int outerHeight() const { return outerHeight_; }
    // Centred is on the primary screen; a value outside the four does nothing.
    void setPositionProperty(WindowPosition position);
    // Where centring puts a window of this outer size: the whole primary screen, truncating.
    static QPoint centredPosition(QSize outerSize);

    // Valid until the window closes; closing releases it, which stops the music.
    sound::BackgroundMusic& backgroundMusic();

    // Tab and Shift+Tab cycle through these (in this order) when shown and enabled.
    void setTabStops(std::vector<QWidget*> tabStops);
    // Enter clicks the first enabled one of these unless the focus is on a push button.
    void setDefaultButtons(std::vector<QAbstractButton*> buttons);
    // Focus to the first tab stop that can take it; false when none can.
    bool focusFirstTabStop();

    // Raised by the lifetime once all controls exist and before the window is first shown.
    void raiseCreated();
    // The process ends without a close (the display is gone): the will-be-destroyed event is
    // raised and the music stopped, unless the window is already closing; nothing is destroyed.
    void endWithoutClosing();

signals:
    void created();
    // The window is off the screen; its controls still exist.
    void willBeDestroyed();
    // The controls are gone; the window object follows.
    void controlsDestroyed();
    // Files were dropped on the window: the first local file of the drop, as a native path.
    // Raised from the event loop after the drop has finished, so the dragging program is not
    // kept waiting by what the handler does.
    void fileDropped(const Text& path);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QSize frameExtent() const;
    QSize clientSizeForOuter() const;
    void applyOuterSize();
    void geometryChangedOnScreen();
    // Runs a change of the window's size or place; while the window is shown normally, the
    // window system gets the new geometry only after the next paint, in one request.
    template <class Change> void changeGeometry(QSize newSize, Change change);
    void sendHeldGeometry();
    std::unique_ptr<platform::PageWarmUp> warmUpGrownStore();
    QWidget* nextTabStop(bool forward) const;
    void destroyControlsWhenUnwound();
    void destroyControls();

    int outerWidth_;
    int outerHeight_;
    std::unique_ptr<sound::BackgroundMusic> music_;
    std::vector<QPointer<QWidget>> tabStops_;
    std::vector<QPointer<QAbstractButton>> defaultButtons_;
    bool closing_ = false;
    // A change of size or place on the screen not yet followed by a paint of the whole window.
    bool wholePaintPending_ = false;
    // Until then, the window system's requests to redraw what the paint already covered.
    QDeadlineTimer staleExposes_;
    bool watchingExposes_ = false;
    // The widget's geometry is ahead of what the window system shows.
    bool geometryHeld_ = false;
    // Sent with the backing store already painted at it; not yet reported back.
    QSize awaitedSize_;
};

} // namespace rt::gui
