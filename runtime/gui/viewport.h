#pragma once
// A window kept smaller than it was asked to be shows one of its controls through a viewport
// where the control runs past the window: the part of the window from the control's place to its
// bottom-right corner becomes a port with scroll bars, and the control scrolls inside it while
// the rest of the window stays put.
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace rt::gui {

class Viewport final : public QWidget {
    Q_OBJECT
public:
    // Takes `content` from `window`, where it stood at `home`, into a port that covers the window
    // from there to its bottom-right corner, in the content's place among its siblings.
    Viewport(QWidget& window, QWidget& content, QPoint home);

    // Puts the content back into the window at its home and in its place among its siblings,
    // unscrolled; the viewport is left empty, for deleting.
    void release();

    // After a change of the window's or the content's size: scroll bars where the content runs
    // past the port, the offset kept within what there is to scroll.
    void layOut();

    // How far the content is scrolled: the part of it at the port's top-left corner.
    QPoint offset() const;
    void scrollTo(QPoint offset);
    // The content's part the port shows, in the content's coordinates.
    QRect shownPart() const;

    const QScrollBar& horizontalBar() const { return *horizontal_; }
    const QScrollBar& verticalBar() const { return *vertical_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void placeContent();

    QPointer<QWidget> content_;
    QPoint home_;
    QWidget* port_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    // Wheel turns smaller than a pixel's scrolling, kept for the next turn.
    QPointF wheelPixels_;
};

// Watches a window and one of its controls and keeps a Viewport for the control exactly while
// the window is limited and the control, at its home, runs past the window.
class ViewportKeeper final : public QObject {
    Q_OBJECT
public:
    ViewportKeeper(QWidget& window, QWidget& control);
    ~ViewportKeeper() override;
    ViewportKeeper(const ViewportKeeper&) = delete;
    ViewportKeeper& operator=(const ViewportKeeper&) = delete;

    void setWindowLimited(bool limited);
    // Null while the control stands in the window itself.
    Viewport* viewport() const { return viewport_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refit();

    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
    QPoint home_;
    bool limited_ = false;
    QPointer<Viewport> viewport_;
};

} // namespace rt::gui
