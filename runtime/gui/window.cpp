#include "runtime/gui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "runtime/core/platform/platform.h"
#include "runtime/gui/paint_memory.h"
#include "runtime/gui/values.h"
#include "runtime/gui/viewport.h"
#include "runtime/gui/window_move_loop.h"
#include "runtime/gui/window_system.h"
#include "runtime/sound/background_music.h"

namespace rt::gui {

namespace {

constexpr Qt::WindowFlags kFixedFrameFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool canTakeFocus(const QWidget* widget) {
    return widget && widget->isEnabled() && widget->isVisibleTo(widget->window()) &&
           widget->focusPolicy() != Qt::NoFocus;
}

// The first file of a drop that lies on this machine and is no folder; empty when there is none.
QString firstDroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            return QDir::toNativeSeparators(path);
    }
    return {};
}

// Gathers what the widgets of one window paint while it is installed on the application.
// A grown window's backing store is fresh memory, and the window's own background (the strips
// beside the controls, a few pages of every row) is filled before any control paints: when the
// window's own paint starts, helpers put the whole store's pages in place for the paint.
class PaintedArea final : public QObject {
public:
    explicit PaintedArea(QWidget& window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintedArea() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintedArea(const PaintedArea&) = delete;
    PaintedArea& operator=(const PaintedArea&) = delete;

    const QRegion& area() const { return area_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == &window_ && !warmUp_ && window_.backingStore() != nullptr)
                warmUp_ = warmUpPaintDevice(window_.backingStore()->paintDevice());
            if (widget->window() == &window_)
                area_ += static_cast<const QPaintEvent*>(event)->region().translated(
                    widget->mapTo(&window_, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget& window_;
    QRegion area_;
    std::unique_ptr<platform::PageWarmUp> warmUp_;
};

} // namespace

Window::Window(int outerWidth, int outerHeight)
    : QWidget(nullptr, kFixedFrameFlags), music_(std::make_unique<sound::BackgroundMusic>()) {
    setLimitedOuterWidth(outerWidth);
    setLimitedOuterHeight(outerHeight);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, buttonFaceColour());
    setPalette(face);
    applyOuterSize();
    move(centredPosition(QSize(outerWidth_, outerHeight_)));
}

Window::~Window() = default;

QSize Window::largestOuterSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(kMaxOuterSize, kMaxOuterSize);
}

void Window::setLimitedOuterWidth(int width) {
    const int wanted = clampOuterSize(width);
    outerWidth_ = std::min(wanted, largestOuterSize().width());
    widthLimited_ = wanted > outerWidth_;
}

void Window::setLimitedOuterHeight(int height) {
    const int wanted = clampOuterSize(height);
    outerHeight_ = std::min(wanted, largestOuterSize().height());
    heightLimited_ = wanted > outerHeight_;
}

void Window::scrollWhenLimited(QWidget& control) {
    viewportKeeper_ = std::make_unique<ViewportKeeper>(*this, control);
    viewportKeeper_->setWindowLimited(isLimited());
}

Viewport* Window::viewport() const {
    return viewportKeeper_ ? viewportKeeper_->viewport() : nullptr;
}

void Window::setTitle(const Text& title) {
    setWindowTitle(title.toQString());
}

Text Window::title() const {
    return Text::fromQString(windowTitle());
}

void Window::setIconFromIco(std::span<const unsigned char> icoBytes) {
    QIcon icon;
    if (!icoBytes.empty()) {
        QByteArray bytes(reinterpret_cast<const char*>(icoBytes.data()),
                         static_cast<qsizetype>(icoBytes.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        // Named, the format still has Qt load every image plugin ahead of the ICO one to ask it.
        reader.setAutoDetectImageFormat(false);
        const int count = std::max(reader.imageCount(), 1);
        QList<QSize> sizes;
        for (int index = 0; index < count; ++index) {
            if (!reader.jumpToImage(index) && index > 0)
                break;
            const QImage image = reader.read();
            // Qt's reader ignores the transparency mask of 24-bit images, which then show black
            // corners; the palettised image of the same size comes first and keeps its mask.
            if (image.isNull() || sizes.contains(image.size()))
                continue;
            sizes.append(image.size());
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    setWindowIcon(icon);
}

QSize Window::frameExtent() const {
    const QSize outer = frameGeometry().size();
    const QSize inner = geometry().size();
    return QSize(std::max(0, outer.width() - inner.width()),
                 std::max(0, outer.height() - inner.height()));
}

QSize Window::clientSizeForOuter() const {
    const QSize frame = frameExtent();
    return QSize(std::max(0, outerWidth_ - frame.width()),
                 std::max(0, outerHeight_ - frame.height()));
}

void Window::applyOuterSize() {
    const QSize size = clientSizeForOuter();
    // Before the window grows, so that the server never copies a huge window about.
    keepCoveredContents(size);
    setFixedSize(size);
    if (viewportKeeper_)
        viewportKeeper_->setWindowLimited(isLimited());
}

// The server's copy of a window costs it a copy of every pixel at each change of size, and one
// more on the screen at each drawing: a window of a big picture is drawn again by the program.
void Window::keepCoveredContents(QSize size) {
    constexpr qint64 kMostKeptPixels = qint64{1} << 20;
    const bool keep = qint64(size.width()) * size.height() <= kMostKeptPixels;
    if (windowHandle() == nullptr || windowHandle()->winId() == 0 ||
        (keptCovered_.has_value() && *keptCovered_ == keep))
        return;
    keptCovered_ = keep;
    gui::keepCoveredContents(*windowHandle(), keep);
}

void Window::setOuterWidth(int width) {
    setLimitedOuterWidth(width);
    applyOuterSize();
}

void Window::setOuterHeight(int height) {
    setLimitedOuterHeight(height);
    applyOuterSize();
}

QPoint Window::centredPosition(QSize outerSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect whole = screen->geometry();
    // Integer division truncates toward zero, also for a window larger than the screen.
    return whole.topLeft() + QPoint((whole.width() - outerSize.width()) / 2,
                                    (whole.height() - outerSize.height()) / 2);
}

void Window::setPositionProperty(WindowPosition position) {
    constexpr Qt::WindowStates kSizedStates =
        Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    // A hidden window only records its state; it shows when the program shows it.
    const auto changeState = [this, kSizedStates](Qt::WindowStates state) {
        setWindowState((windowState() & ~kSizedStates) | state);
    };
    switch (position) {
    case WindowPosition::Normal:
        changeState(Qt::WindowNoState);
        break;
    case WindowPosition::Centred: {
        if (!isVisible())
            return;
        const bool wasSized = windowState().testAnyFlags(kSizedStates);
        if (wasSized)
            changeState(Qt::WindowNoState);
        const QPoint target = centredPosition(frameGeometry().size());
        if (frameGeometry().topLeft() != target)
            move(target);
        break;
    }
    case WindowPosition::Minimised:
        changeState(Qt::WindowMinimized);
        break;
    case WindowPosition::Maximised:
        changeState(Qt::WindowMaximized);
        break;
    default:
        break;
    }
}

sound::BackgroundMusic& Window::backgroundMusic() {
    Q_ASSERT(music_);
    return *music_;
}

void Window::setTabStops(std::vector<QWidget*> tabStops) {
    tabStops_.assign(tabStops.begin(), tabStops.end());
    // Qt's own focus chain follows the same order, so whatever Qt focuses on its own agrees.
    for (std::size_t index = 1; index < tabStops.size(); ++index)
        QWidget::setTabOrder(tabStops[index - 1], tabStops[index]);
}

void Window::setDefaultButtons(std::vector<QAbstractButton*> buttons) {
    defaultButtons_.assign(buttons.begin(), buttons.end());
}

bool Window::focusFirstTabStop() {
    for (const QPointer<QWidget>& stop : tabStops_) {
        if (canTakeFocus(stop)) {
            stop->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

void Window::raiseCreated() {
    emit created();
}

QWidget* Window::nextTabStop(bool forward) const {
    std::vector<QWidget*> usable;
    for (const QPointer<QWidget>& stop : tabStops_)
        if (canTakeFocus(stop))
            usable.push_back(stop.data());
    if (usable.empty())
        return nullptr;
    const QWidget* focused = QApplication::focusWidget();
    const auto current = std::find_if(usable.begin(), usable.end(), [&](const QWidget* stop) {
        return focused && (focused == stop || stop->isAncestorOf(focused));
    });
    if (current == usable.end())
        return forward ? usable.front() : usable.back();
    const auto index = static_cast<std::size_t>(current - usable.begin());
    const std::size_t count = usable.size();
    return usable[forward ? (index + 1) % count : (index + count - 1) % count];
}

bool Window::focusNextPrevChild(bool next) {
    QWidget* target = nextTabStop(next);
    if (!target)
        return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Window::keyPressEvent(QKeyEvent* event) {
    if (isEnterKey(event->key())) {
        // A focused push button takes Enter itself; here the focus is elsewhere.
        for (const QPointer<QAbstractButton>& button : defaultButtons_) {
            if (button && button->isEnabled()) {
                button->click();
                break;
            }
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Window::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest:
        // Qt paints the dirty widgets into the backing store here and flushes what it painted.
        // The exposes the window system sent before, for the same pixels, need no second flush.
        if (QWindow* handle = windowHandle(); handle != nullptr && QCoreApplication::instance()) {
            flushFollows(*handle);
            bool handled = false;
            QRegion flushed;
            {
                const PaintedArea painted(*this);
                handled = QWidget::event(event);
                flushed = painted.area();
            }
            flushCovered(*handle, flushed);
            emit drawn();
            return handled;
        }
        break;
    case QEvent::WindowActivate:
        if (!focusWidget())
            focusFirstTabStop();
        break;
    case QEvent::Show:
        keepCoveredContents(size());
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        // The frame is known only once the window manager has framed the window.
        if (isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
            frameGeometry().size() != QSize(outerWidth_, outerHeight_))
            applyOuterSize();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void showUncovered(QWidget& window, const QRegion& covered) {
    QBackingStore* store = window.backingStore();
    QWindow* handle = window.windowHandle();
    if (store == nullptr || handle == nullptr || !window.isVisible() || !handle->isExposed())
        return;
    const QRegion area = covered.translated(-window.mapToGlobal(QPoint(0, 0))) & window.rect();
    // What the store holds is what the window last showed there; what changed since follows
    // with the next paint.
    if (!area.isEmpty())
        store->flush(area, handle);
}

void Window::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closing_)
        return;
    closing_ = true;
    hide();
    destroyControlsWhenUnwound();
}

void Window::dragEnterEvent(QDragEnterEvent* event) {
    if (!closing_ && !firstDroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Window::dragMoveEvent(QDragMoveEvent* event) {
    if (!closing_ && !firstDroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Window::dropEvent(QDropEvent* event) {
    const QString path = firstDroppedFile(event->mimeData());
    if (closing_ || path.isEmpty())
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (!closing_)
                emit fileDropped(Text::fromQString(path));
        },
        Qt::QueuedConnection);
}

// A caption drag runs its loop inside a control's own handler: the controls may go only once
// that handler has returned to the event loop.
void Window::destroyControlsWhenUnwound() {
    if (windowMoveLoopRunning()) {
        endWindowMoveLoop();
        QMetaObject::invokeMethod(
            this, [this] { destroyControlsWhenUnwound(); }, Qt::QueuedConnection);
        return;
    }
    destroyControls();
}

void Window::destroyControls() {
    emit willBeDestroyed();
    tabStops_.clear();
    defaultButtons_.clear();
    const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls)
        delete control;
    emit controlsDestroyed();
    music_.reset();
}

void Window::endWithoutClosing() {
    if (closing_)
        return;
    closing_ = true;
    emit willBeDestroyed();
    music_.reset();
}

} // namespace rt::gui
