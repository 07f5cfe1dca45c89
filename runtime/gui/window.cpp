#include "runtime/gui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QCloseEvent>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include "runtime/core/platform.h"
#include "runtime/gui/paint_memory.h"
#include "runtime/gui/values.h"
#include "runtime/gui/window_move_loop.h"
#include "runtime/sound/background_music.h"

namespace rt::gui {

namespace {

constexpr int kStaleExposeMs = 250;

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

} // namespace

Window::Window(int outerWidth, int outerHeight)
    : QWidget(nullptr, kFixedFrameFlags), outerWidth_(clampOuterSize(outerWidth)),
      outerHeight_(clampOuterSize(outerHeight)),
      music_(std::make_unique<sound::BackgroundMusic>()) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, buttonFaceColour());
    setPalette(face);
    applyOuterSize();
    move(centredPosition(QSize(outerWidth_, outerHeight_)));
}

Window::~Window() = default;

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
    if (size != this->size())
        geometryChangedOnScreen();
    setFixedSize(size);
}

void Window::geometryChangedOnScreen() {
    if (isVisible())
        wholePaintPending_ = true;
}

// Qt hands a shown window's every new size and place to the window system at once, while the
// paint at that size comes only once the program returns to the event loop: the window grows on
// the screen undrawn for as long as the program still works (a big picture's decode), and it is
// moved once more afterwards. Qt changes only the widget's own geometry while the widget is not
// visible, so the flag is lowered for the change alone; the window system gets the result in one
// request, right after the next paint (see event()).
template <class Change> void Window::changeGeometry(QSize newSize, Change change) {
    constexpr Qt::WindowStates kSizedStates =
        Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    const QWindow* handle = windowHandle();
    const bool hold = isVisible() && handle && handle->isVisible() &&
                      !(windowState() & kSizedStates) && !newSize.isEmpty() &&
                      !testAttribute(Qt::WA_OutsideWSRange) &&
                      !testAttribute(Qt::WA_DontShowOnScreen);
    if (!hold) {
        change();
        return;
    }
    const QPoint oldPos = pos();
    const QSize oldSize = size();
    awaitedSize_ = QSize();
    setAttribute(Qt::WA_WState_Visible, false);
    change();
    setAttribute(Qt::WA_WState_Visible, true);
    // What Qt does for a shown widget, less the window system's part.
    setAttribute(Qt::WA_PendingMoveEvent, false);
    setAttribute(Qt::WA_PendingResizeEvent, false);
    if (pos() != oldPos || size() != oldSize)
        geometryChangedOnScreen();
    if (pos() != oldPos) {
        QMoveEvent moved(pos(), oldPos);
        QCoreApplication::sendEvent(this, &moved);
    }
    if (size() != oldSize) {
        QResizeEvent resized(size(), oldSize);
        QCoreApplication::sendEvent(this, &resized);
        update();
    }
    if (!geometryHeld_ && geometry() != handle->geometry()) {
        geometryHeld_ = true;
        // At Qt's own priority for update requests, so that it comes after theirs.
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
}

// A grown backing store is fresh memory, and Qt fills the window's own background, the strips
// beside the controls, before any control paints: a few pages of every row, each a fault. Made
// here at its new size, the store's pages are put in place by helpers while the paint runs.
std::unique_ptr<platform::PageWarmUp> Window::warmUpGrownStore() {
    QBackingStore* store = backingStore();
    if (!store || store->size() == size() || size().isEmpty())
        return nullptr;
    store->resize(size());
    return warmUpPaintArea(store->paintDevice());
}

void Window::sendHeldGeometry() {
    if (!geometryHeld_)
        return;
    geometryHeld_ = false;
    QWindow* handle = windowHandle();
    if (!handle || !isVisible())
        return; // shown again, the window takes the widget's geometry
    const QRect target = geometry();
    const QRect shown = handle->geometry();
    if (target == shown)
        return;
    // One request, as Qt sends it for a shown widget.
    if (target.size() == shown.size())
        handle->setPosition(target.topLeft());
    else if (target.topLeft() == shown.topLeft())
        handle->resize(target.size());
    else
        handle->setGeometry(target);
    // The paint's flush was clipped to the old size; the rest follows once the window system
    // reports the new one (see eventFilter()).
    staleExposes_ = QDeadlineTimer();
    QBackingStore* store = backingStore();
    if (target.size() != shown.size() && store && store->size() == size())
        awaitedSize_ = target.size();
}

void Window::setOuterWidth(int width) {
    outerWidth_ = clampOuterSize(width);
    changeGeometry(clientSizeForOuter(), [this] { applyOuterSize(); });
}

void Window::setOuterHeight(int height) {
    outerHeight_ = clampOuterSize(height);
    changeGeometry(clientSizeForOuter(), [this] { applyOuterSize(); });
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
        // A held geometry belongs to the normal window.
        sendHeldGeometry();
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
        if (frameGeometry().topLeft() != target) {
            geometryChangedOnScreen();
            // A window coming back from minimised or maximised is the window system's to draw.
            if (wasSized)
                move(target);
            else
                changeGeometry(size(), [this, target] { move(target); });
        }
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
    case QEvent::Paint:
        // The flush of this paint reaches the window system after every change before it.
        if (wholePaintPending_ && static_cast<QPaintEvent*>(event)->rect().contains(rect())) {
            wholePaintPending_ = false;
            staleExposes_.setRemainingTime(kStaleExposeMs);
        }
        break;
    case QEvent::UpdateRequest:
        if (geometryHeld_) {
            // Paints what is dirty into the backing store, at the widget's size.
            const auto warmUp = warmUpGrownStore();
            const bool done = QWidget::event(event);
            sendHeldGeometry();
            return done;
        }
        break;
    case QEvent::WindowActivate:
        if (!focusWidget())
            focusFirstTabStop();
        break;
    case QEvent::Show:
        if (!watchingExposes_ && windowHandle()) {
            windowHandle()->installEventFilter(this);
            watchingExposes_ = true;
        }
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

// A window grown or moved on the screen is exposed where it grew and where it came into view,
// all inside the window; the window system sends that only after the whole window has been
// painted and sent to it. Qt would send those parts once more: a big picture twice.
// A held geometry's new size goes out with the whole backing store, painted at that size, as
// soon as the window system reports it (a window manager may take a while): ahead of the
// requests to draw the new area, which come behind the report.
bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Resize && awaitedSize_.isValid() &&
        static_cast<QResizeEvent*>(event)->size() == awaitedSize_) {
        awaitedSize_ = QSize();
        QBackingStore* store = backingStore();
        if (store && store->size() == size()) {
            store->flush(QRegion(rect()), windowHandle());
            staleExposes_.setRemainingTime(kStaleExposeMs);
        }
    }
    if (event->type() == QEvent::Expose && !staleExposes_.hasExpired() &&
        windowHandle()->isExposed())
        return true;
    return QWidget::eventFilter(watched, event);
}

void Window::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closing_)
        return;
    closing_ = true;
    hide();
    destroyControlsWhenUnwound();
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
