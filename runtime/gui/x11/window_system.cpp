// The window system's part on X11: the server's backing store for a window, and the exposes that
// a flush has answered before Qt sees them. Elsewhere on Linux (Wayland, offscreen) nothing.
#include "runtime/gui/window_system.h"

#include "runtime/core/platform/platform.h"

#include <cstdint>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include "runtime/gui/x11/expose_filter.h"
#endif

namespace rt::gui::x11 {

#if QT_CONFIG(xcb)
namespace {

xcb_connection_t* connection() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

class FlushedExposes final : public QAbstractNativeEventFilter {
public:
    ExposeFilter filter;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            filter.mappedOrUnmapped(static_cast<const xcb_map_notify_event_t*>(message)->window);
            return false;
        case XCB_UNMAP_NOTIFY:
            filter.mappedOrUnmapped(static_cast<const xcb_unmap_notify_event_t*>(message)->window);
            return false;
        case XCB_EXPOSE: {
            const auto* expose = static_cast<const xcb_expose_event_t*>(message);
            return filter.leavesOut(Expose{expose->window, event->full_sequence, expose->x,
                                           expose->y, expose->width, expose->height,
                                           expose->count});
        }
        default:
            return false;
        }
    }
};

FlushedExposes* flushedExposes() {
    static FlushedExposes filter;
    static QCoreApplication* installedOn = nullptr;
    if (QCoreApplication::instance() == nullptr)
        return nullptr;
    if (installedOn != QCoreApplication::instance()) {
        installedOn = QCoreApplication::instance();
        installedOn->installNativeEventFilter(&filter);
    }
    return &filter;
}

} // namespace
#endif

} // namespace rt::gui::x11

namespace rt::gui {

// Without a compositor the X server keeps no copy of a window: what another window covered is
// gone, and the program is asked to draw it again, which it can only do from its event loop.
void keepCoveredContents(const QWindow& window, bool keep) {
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = x11::connection();
    if (connection == nullptr || window.winId() == 0)
        return;
    const std::uint32_t backingStore =
        keep ? XCB_BACKING_STORE_WHEN_MAPPED : XCB_BACKING_STORE_NOT_USEFUL;
    xcb_change_window_attributes(connection, xcb_window_t(window.winId()), XCB_CW_BACKING_STORE,
                                 &backingStore);
#else
    static_cast<void>(window);
    static_cast<void>(keep);
#endif
}

// An event carries the sequence number of the last request of ours the server had handled when
// it made the event. An expose numbered no later than a request sent before a flush came before
// the flush's image: the flush has put back whatever of it the flush covers.
void flushFollows(const QWindow& window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = x11::connection();
    x11::FlushedExposes* exposes = x11::flushedExposes();
    if (connection == nullptr || exposes == nullptr || window.winId() == 0)
        return;
    exposes->filter.flushFollows(std::uint32_t(window.winId()),
                                 xcb_no_operation(connection).sequence, window.devicePixelRatio());
#else
    static_cast<void>(window);
#endif
}

void flushCovered(const QWindow& window, const QRegion& area) {
#if QT_CONFIG(xcb)
    x11::FlushedExposes* exposes = x11::connection() != nullptr ? x11::flushedExposes() : nullptr;
    if (exposes == nullptr || window.winId() == 0)
        return;
    exposes->filter.flushCovered(std::uint32_t(window.winId()), area);
#else
    static_cast<void>(window);
    static_cast<void>(area);
#endif
}

// Qt reads the X connection on a thread of its own and marks it broken there.
void watchForLostDisplay() {
#if QT_CONFIG(xcb)
    platform::setWindowSystemLostCheck([] {
        xcb_connection_t* connection = x11::connection();
        return connection != nullptr && xcb_connection_has_error(connection) != 0;
    });
#endif
}

} // namespace rt::gui
