#pragma once
// The top-level window: fixed frame, minimise and close, an outer size the program sets, its
// background music, and the keyboard rules of a dialog-like window (Tab cycle, Enter).
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "runtime/core/text.h"

class QAbstractButton;

namespace rt::sound {
class BackgroundMusic;
}

namespace rt::gui {

class Viewport;
class ViewportKeeper;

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

    // Outer size, frame and title bar included; clamped to 0..32627 and, as Windows keeps an
    // overlapped window within its largest tracking size, to the primary screen's size. The
    // top-left stays. What the window got is what it reports.
    void setOuterWidth(int width);
    void setOuterHeight(int height);
    int outerWidth() const { return outerWidth_; }
    int outerHeight() const { return outerHeight_; }
    // The largest outer size: the whole primary screen's.
    static QSize largestOuterSize();
    // True while the last size asked for was more than the window could take, in either direction.
    bool isLimited() const { return widthLimited_ || heightLimited_; }
    // While the window is limited and the control runs past it, the window from the control's
    // place to its bottom-right corner shows it through a viewport with scroll bars.
    void scrollWhenLimited(QWidget& control);
    // The viewport in use; null while the control stands in the window itself.
    Viewport* viewport() const;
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
    // After Qt has painted what was dirty and flushed it to the screen.
    void drawn();
    // The controls are gone; the window object follows.
    void controlsDestroyed();
    // Files were dropped on the window: the first local file of the drop, as a native path.
    // Raised from the event loop after the drop has finished, so the dragging program is not
    // kept waiting by what the handler does.
    void fileDropped(const Text& path);

protected:
    bool event(QEvent* event) override;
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
    void keepCoveredContents(QSize size);
    QWidget* nextTabStop(bool forward) const;
    void destroyControlsWhenUnwound();
    void destroyControls();

    void setLimitedOuterWidth(int width);
    void setLimitedOuterHeight(int height);

    int outerWidth_ = 0;
    int outerHeight_ = 0;
    bool widthLimited_ = false;
    bool heightLimited_ = false;
    std::unique_ptr<ViewportKeeper> viewportKeeper_;
    std::unique_ptr<sound::BackgroundMusic> music_;
    std::vector<QPointer<QWidget>> tabStops_;
    std::vector<QPointer<QAbstractButton>> defaultButtons_;
    bool closing_ = false;
    // What the window system was last asked: to keep what covers the window from wiping it.
    std::optional<bool> keptCovered_;
};

// Puts what a window had drawn back onto the screen where something of the program covered it
// (a dialog just closed, in global coordinates), at once: the window system asks for it only once
// the program is back in its event loop, after whatever work the dialog's answer starts.
void showUncovered(QWidget& window, const QRegion& covered);

} // namespace rt::gui
