// Finds a top-level window by its exact title on an X display and waits for it, closes it the
// way a window manager would, or photographs it. Made for scripts and tests under Xvfb, where
// no window manager runs.
//
//   xwin wait <title> [timeout-seconds]  prints "<id> <x> <y> <width> <height>" (outer, root)
//   xwin close <title>                    sends WM_DELETE_WINDOW
//   xwin shot <title> <file.png>          saves what the window shows
//
// Exit codes: 0 done, 1 no such window or it failed, 2 wrong arguments, 3 no display.
#include <QImage>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNoDisplay = 3;
constexpr double kDefaultTimeoutSeconds = 10.0;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// A window manager puts the client inside a frame or two; deeper windows are not top-level.
constexpr int kSearchDepth = 3;
constexpr long kLongestTitleInLongs = 4096;

// Windows come and go while we look at them: a vanished one is simply skipped.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

struct Geometry {
    Window id = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {}
    ~Connection() {
        if (display_)
            XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

private:
    Display* display_;
};

std::optional<std::string> utf8Name(const Connection& x, Window window) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display(), window, x.atom("_NET_WM_NAME"), 0, kLongestTitleInLongs,
                           False, x.atom("UTF8_STRING"), &actualType, &format, &count, &after,
                           &data) == Success &&
        data) {
        std::optional<std::string> name;
        if (actualType == x.atom("UTF8_STRING") && format == 8)
            name = std::string(reinterpret_cast<const char*>(data), count);
        XFree(data);
        if (name)
            return name;
    }

    XTextProperty property{};
    if (!XGetWMName(x.display(), window, &property) || !property.value)
        return std::nullopt;
    std::optional<std::string> name;
    char** list = nullptr;
    int items = 0;
    if (Xutf8TextPropertyToTextList(x.display(), &property, &list, &items) >= Success && list) {
        if (items > 0)
            name = std::string(list[0]);
        XFreeStringList(list);
    } else {
        name = std::string(reinterpret_cast<const char*>(property.value), property.nitems);
    }
    XFree(property.value);
    return name;
}

std::vector<Window> childrenOf(const Connection& x, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(x.display(), window, &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

bool isViewable(const Connection& x, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x.display(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

std::optional<Window> findWindow(const Connection& x, Window under, const std::string& title,
                                 int depth) {
    // Topmost first: the last child is on top of the stack.
    const std::vector<Window> children = childrenOf(x, under);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (utf8Name(x, *it) == title && isViewable(x, *it))
            return *it;
        if (depth > 1)
            if (auto found = findWindow(x, *it, title, depth - 1))
                return found;
    }
    return std::nullopt;
}

std::optional<Window> findTopLevel(const Connection& x, const std::string& title) {
    XSync(x.display(), False);
    return findWindow(x, x.root(), title, kSearchDepth);
}

// The outer geometry is that of the window's frame, the ancestor just below the root; without a
// window manager that is the window itself.
std::optional<Geometry> outerGeometry(const Connection& x, Window window) {
    Window frame = window;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x.display(), frame, &root, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display(), frame, &attributes))
        return std::nullopt;
    const auto border = static_cast<unsigned>(2 * attributes.border_width);
    return Geometry{window, attributes.x, attributes.y,
                    static_cast<unsigned>(attributes.width) + border,
                    static_cast<unsigned>(attributes.height) + border};
}

int waitFor(const Connection& x, const std::string& title, double timeoutSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (const auto window = findTopLevel(x, title))
            if (const auto geometry = outerGeometry(x, *window)) {
                std::printf("0x%lx %d %d %u %u\n", geometry->id, geometry->x, geometry->y,
                            geometry->width, geometry->height);
                return kDone;
            }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPollInterval);
    }
    std::fprintf(stderr, "xwin: no window \"%s\" within %g s\n", title.c_str(), timeoutSeconds);
    return kFailed;
}

bool acceptsDeleteWindow(const Connection& x, Window window, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    bool accepts = false;
    if (XGetWMProtocols(x.display(), window, &protocols, &count) && protocols) {
        for (int i = 0; i < count; ++i)
            accepts = accepts || protocols[i] == deleteWindow;
        XFree(protocols);
    }
    return accepts;
}

int closeWindow(const Connection& x, const std::string& title) {
    const auto window = findTopLevel(x, title);
    if (!window) {
        std::fprintf(stderr, "xwin: no window \"%s\"\n", title.c_str());
        return kFailed;
    }
    const Atom deleteWindow = x.atom("WM_DELETE_WINDOW");
    if (!acceptsDeleteWindow(x, *window, deleteWindow)) {
        std::fprintf(stderr, "xwin: \"%s\" does not take WM_DELETE_WINDOW\n", title.c_str());
        return kFailed;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = x.atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x.display(), *window, False, NoEventMask, &event) != 0;
    XSync(x.display(), False);
    return sent ? kDone : kFailed;
}

int channelShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    const unsigned long value = (pixel & mask) >> channelShift(mask);
    const unsigned long maximum = mask >> channelShift(mask);
    return static_cast<int>(value * 255 / maximum);
}

int screenshot(const Connection& x, const std::string& title, const char* path) {
    const auto window = findTopLevel(x, title);
    const auto geometry = window ? outerGeometry(x, *window) : std::nullopt;
    if (!geometry) {
        std::fprintf(stderr, "xwin: no window \"%s\"\n", title.c_str());
        return kFailed;
    }
    // Read from the root: it holds the frame too, and children of any depth come out right.
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(x.display(), x.root(), &rootAttributes);
    const int left = std::max(geometry->x, 0);
    const int top = std::max(geometry->y, 0);
    const int right =
        std::min(geometry->x + static_cast<int>(geometry->width), rootAttributes.width);
    const int bottom =
        std::min(geometry->y + static_cast<int>(geometry->height), rootAttributes.height);
    if (right <= left || bottom <= top) {
        std::fprintf(stderr, "xwin: \"%s\" lies off the screen\n", title.c_str());
        return kFailed;
    }
    XImage* pixels =
        XGetImage(x.display(), x.root(), left, top, static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!pixels) {
        std::fprintf(stderr, "xwin: cannot read the pixels of \"%s\"\n", title.c_str());
        return kFailed;
    }
    QImage image(right - left, bottom - top, QImage::Format_RGB32);
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const unsigned long pixel = XGetPixel(pixels, column, row);
            image.setPixel(column, row,
                           qRgb(channel(pixel, pixels->red_mask),
                                channel(pixel, pixels->green_mask),
                                channel(pixel, pixels->blue_mask)));
        }
    XDestroyImage(pixels);
    if (!image.save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "xwin: cannot write %s\n", path);
        return kFailed;
    }
    return kDone;
}

int usage() {
    std::fprintf(stderr, "usage: xwin wait <title> [timeout-seconds]\n"
                         "       xwin close <title>\n"
                         "       xwin shot <title> <file.png>\n");
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::string title = argv[2];
    double timeoutSeconds = kDefaultTimeoutSeconds;
    if (command == "wait" && argc == 4) {
        char* end = nullptr;
        timeoutSeconds = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(timeoutSeconds >= 0))
            return usage();
    } else if (!((command == "wait" && argc == 3) || (command == "close" && argc == 3) ||
                 (command == "shot" && argc == 4))) {
        return usage();
    }

    // Titles in COMPOUND_TEXT convert through the locale's character set.
    std::setlocale(LC_ALL, "");
    XSetErrorHandler(ignoreXError);
    const Connection x;
    if (!x.display()) {
        std::fprintf(stderr, "xwin: cannot open display \"%s\"\n", XDisplayName(nullptr));
        return kNoDisplay;
    }
    if (command == "wait")
        return waitFor(x, title, timeoutSeconds);
    if (command == "close")
        return closeWindow(x, title);
    return screenshot(x, title, argv[3]);
}
